/*
 * Exercises the growable DynString and plain text helpers: capacity growth and shrinking,
 * behaviour when reallocation fails, assignment and in-place replacement from the string's own
 * buffer, formatting with its 4095-character cut, substring, trimming, quoted-text and last-line
 * extraction, comparisons, searches that can skip quoted parts, number parsing and word wrapping.
 * Each case builds its input with make and reads results through str, which uses the stored length
 * so embedded NULs count. Tests that expect the out-of-memory handler to end the program run in a
 * child process.
 */
#include "tools/timer/console.h"
#include "tools/timer/dynstring.h"
#include "tools/timer/text.h"
#include "tools/timer/child_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string str(const DynString &s)
{
    return std::string(stringText(&s), (size_t)s.length);
}

// Copies the given bytes, NULs included, using the explicit length.
DynString make(const std::string &text)
{
    DynString s;
    stringAssign(&s, text.data(), (int32_t)text.size());
    return s;
}

TEST(DynStringTest, CapacityFollowsGrowthAndShrinkRule)
{
    struct Case {
        int32_t from;
        int32_t to;
        int32_t capacity;
    } cases[] = {
        {0, 63, 64},         {0, 64, 104},       {0, 16384, 20480}, {0, 1, 2},
        {3000, 2100, 3040}, // 940 below the capacity: kept
        {3000, 2000, 2040}, // more than 1024 below: reallocated
        {63, 64, 104},       {100, 140, 180},    // reaching the capacity grows
    };
    // Worked example: length 3000 holds capacity 3040; shrinking to 2100 leaves 940 spare and
    // keeps the buffer, while 2000 leaves more than 1024 spare and reallocates to 2040; growing to
    // exactly the old capacity, 64 from 63, also reallocates.
    for (const Case &c : cases) {
        DynString s;
        if (c.from > 0) {
            ASSERT_NE(stringSetLength(&s, c.from), nullptr);
        }
        ASSERT_NE(stringSetLength(&s, c.to), nullptr);
        EXPECT_EQ(s.capacity, c.capacity) << c.from << " -> " << c.to;
        EXPECT_EQ(s.length, c.to);
        // Each length change keeps a terminating NUL at data[length].
        EXPECT_EQ(s.data[c.to], 0);
    }
}

TEST(DynStringTest, EmptyStringHoldsNoBuffer)
{
    DynString s = make("abc");
    // Setting length 0 frees the buffer and returns nullptr, yet stringText still gives "".
    EXPECT_EQ(stringSetLength(&s, 0), nullptr);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.capacity, 0);
    EXPECT_STREQ(stringText(&s), "");
    s = make("x");
    // Dropping the only character also frees the buffer; on an empty string the call returns
    // false.
    EXPECT_TRUE(stringDropLastIf(&s, 'x'));
    EXPECT_EQ(s.data, nullptr);
    EXPECT_FALSE(stringDropLastIf(&s, 'x'));
}

// Realloc hook that always fails, standing in for running out of memory.
void *failingRealloc(void *, size_t)
{
    return nullptr;
}

TEST(DynStringTest, FailedGrowthLeavesStringAndQuietFormReturnsNull)
{
    DynString s = make("keep");
    memSetReallocHook(failingRealloc);
    // With the handler suspended, a failed growth returns nullptr; the quiet form returns nullptr
    // too, and "keep" survives both.
    bool previous = memSuspendHandler(true);
    EXPECT_EQ(stringSetLength(&s, 5000), nullptr);
    memSuspendHandler(previous);
    EXPECT_EQ(stringSetLengthQuiet(&s, 5000), nullptr);
    memSetReallocHook(nullptr);
    EXPECT_EQ(str(s), "keep");
}

TEST(DynStringTest, FailedGrowthUnderTheHandlerEndsTheProgram)
{
    // With the out-of-memory handler installed, a failed growth to length 99 must end the child
    // with status 1 and report a requested size of 139 bytes.
    timertest::ChildResult r = timertest::runInChild([] {
        installOutOfMemoryHandler();
        DynString s;
        memSetReallocHook(failingRealloc);
        stringSetLength(&s, 99);
        return 0;
    });
    EXPECT_FALSE(r.returned);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Requested size = 139 (0x0000008B)"), std::string::npos);
}

TEST(DynStringTest, AssignHandlesSelfAndInsideText)
{
    DynString s = make("hello world");
    // Assigning from the string's own buffer, whole or from an offset inside it, must work;
    // kWholeText as length takes text up to its NUL.
    EXPECT_TRUE(stringAssign(&s, s.data, s.length));
    EXPECT_EQ(str(s), "hello world");
    EXPECT_TRUE(stringAssign(&s, s.data + 6, kWholeText));
    EXPECT_EQ(str(s), "world");
    // A zero length frees the buffer, and a null source also leaves length 0.
    EXPECT_TRUE(stringAssign(&s, "abc", 0));
    EXPECT_EQ(s.data, nullptr);
    EXPECT_TRUE(stringAssign(&s, nullptr, 5));
    EXPECT_EQ(s.length, 0);
    // Copy construction and assignment each allocate a separate buffer.
    DynString a = make("copy");
    DynString b(a);
    DynString c;
    c = a;
    EXPECT_EQ(str(b), "copy");
    EXPECT_EQ(str(c), "copy");
    EXPECT_NE(b.data, a.data);
}

TEST(DynStringTest, ReplaceRangeEditsInPlace)
{
    struct Case {
        const char *text;
        int32_t position, count, newCount;
        bool ok;
        const char *result; // '.' marks opened room, filled by the test
    } cases[] = {
        {"abcdef", 2, 2, 0, true, "abef"},
        {"abcdef", 2, 0, 3, true, "ab...cdef"},
        {"abcdef", 2, 1, 3, true, "ab...def"},
        {"abcdef", 4, 10, 1, true, "abcd."},   // count clipped to the end
        {"abcdef", 6, 0, 2, true, "abcdef.."}, // append
        {"abcdef", 7, 0, 1, false, "abcdef"},
        {"abcdef", -1, 1, 1, false, "abcdef"},
        {"abcdef", 1, 0, 0, false, "abcdef"},
        {"abcdef", 1, 2, -1, false, "abcdef"},
        {"abcdef", 0, 6, 0, true, ""},
    };
    // Count past the end is clipped, a position equal to the length appends, a position past the
    // end or negative fails, and a no-op or negative new count fails with the text unchanged; the
    // loop fills opened room with '.' so its contents do not matter.
    for (const Case &c : cases) {
        DynString s = make(c.text);
        EXPECT_EQ(stringReplaceRange(&s, c.position, c.count, c.newCount), c.ok) << c.text << " " << c.position;
        std::string expected = c.result;
        for (size_t i = 0; i < expected.size(); i++)
            if (expected[i] == '.')
                s.data[i] = '.';
        EXPECT_EQ(str(s), expected) << c.text << " " << c.position << " " << c.count << " " << c.newCount;
    }
}

TEST(DynStringTest, ReplaceWithDataFromTheStringItself)
{
    DynString s = make("0123456789");
    // Grows past the capacity while copying from its own buffer.
    for (int i = 0; i < 6; i++)
        ASSERT_TRUE(stringReplace(&s, 0, 0, s.data, s.length));
    // Inserting the whole string at 0 doubles it each round, 10 bytes becoming 640 after six,
    // while the source is the string's own buffer that growth may move.
    EXPECT_EQ(s.length, 640);
    EXPECT_EQ(str(s).substr(0, 20), "01234567890123456789");
    DynString t = make("abcdef");
    // Replacing "bc" in "abcdef" with the three bytes at offset 3 gives "adefdef";
    // stringReplaceText returns the bytes inserted, and a null source of length 4 inserts nothing,
    // so only the 'a' goes.
    EXPECT_TRUE(stringReplace(&t, 1, 2, t.data + 3, 3));
    EXPECT_EQ(str(t), "adefdef");
    EXPECT_EQ(stringReplaceText(&t, t.length, 0, "!"), 1);
    EXPECT_EQ(str(t), "adefdef!");
    EXPECT_TRUE(stringReplace(&t, 0, 1, nullptr, 4));
    EXPECT_EQ(str(t), "defdef!");
}

TEST(DynStringTest, FormatAppendsAndCutsAt4095)
{
    DynString s;
    stringAppendFormat(&s, "%d-%s", 12, "ab");
    stringAppendChar(&s, '!');
    EXPECT_EQ(str(s), "12-ab!");
    std::string longText(5000, 'x');
    // Formatted output is cut at 4095 characters.
    stringSetFormat(&s, "%s", longText.c_str());
    EXPECT_EQ(s.length, 4095);
    DynString f = stringFormat("%05d", 42);
    EXPECT_EQ(str(f), "00042");
    // INT64_MIN prints all its digits.
    DynString n = int64ToString(INT64_MIN);
    EXPECT_EQ(str(n), "-9223372036854775808");
    n = int64ToString(4294967295LL);
    EXPECT_EQ(str(n), "4294967295");
}

TEST(DynStringTest, SubstringRemoveTrim)
{
    DynString s = make("  ,a,b,,c,  ");
    DynString out;
    // Out-of-range arguments differ: (100, -5) returns the whole string, while (3, 12) fails and
    // clears out.
    EXPECT_TRUE(stringSubstring(&s, &out, 3, 2));
    EXPECT_EQ(str(out), ",a,");
    EXPECT_TRUE(stringSubstring(&s, &out, 100, -5));
    EXPECT_EQ(str(out), str(s));
    EXPECT_FALSE(stringSubstring(&s, &out, 3, 12));
    EXPECT_EQ(out.data, nullptr);
    // Each trim returns how many characters it removed.
    EXPECT_EQ(stringTrimLeft(&s, " \t"), 2);
    EXPECT_EQ(stringTrimRight(&s, " \t"), 2);
    EXPECT_EQ(str(s), ",a,b,,c,");
    // Removal starts at the given position and stops after the given count, returning how many
    // went: from ",a,b,,c," the commas at 2 and 4 go; a start past the end or a count of 0 removes
    // nothing.
    EXPECT_EQ(stringRemoveAll(&s, ',', 2, 2), 2);
    EXPECT_EQ(str(s), ",ab,c,");
    EXPECT_EQ(stringRemoveAll(&s, ',', 0, INT32_MAX), 3);
    EXPECT_EQ(str(s), "abc");
    EXPECT_EQ(stringRemoveAll(&s, 'a', 5, 10), 0);
    EXPECT_EQ(stringRemoveAll(&s, 'a', 0, 0), 0);
    EXPECT_EQ(stringRemoveAll(&s, 'a', 0, 1), 1);
    EXPECT_EQ(str(s), "bc");
}

TEST(DynStringTest, TakeQuotedReducesDoubledQuotes)
{
    struct Case {
        const char *text;
        int32_t position;
        const char *taken;
        const char *left;
    } cases[] = {
        {"\"a b\"\"c\"d", 0, "a b\"c", "d"},
        {"x\"q\"y", 1, "q", "xy"},
        {"\"open", 0, "open", ""},
        {"plain", 0, "", "plain"},
        {"\"\"", 0, "", ""},
    };
    // The quoted text at position moves to out with doubled quotes reduced to one and leaves s
    // together with its quotes; an unclosed quote takes the rest, and no quote at position gives
    // an empty out.
    for (const Case &c : cases) {
        DynString s = make(c.text);
        DynString out = make("stale");
        stringTakeQuoted(&s, &out, '"', c.position);
        EXPECT_EQ(str(out), c.taken) << c.text;
        EXPECT_EQ(str(s), c.left) << c.text;
    }
}

TEST(DynStringTest, PopLastLine)
{
    struct Case {
        std::string text;
        const char *line;
        std::string left;
    } cases[] = {
        {"12\r\n34", "34", "12"},
        {"12\n\r34", "34", "12"},
        {"1234", "1234", ""},
        {"12\r\n", "", "12"},
        {"12\r\r34", "34", "12\r"},
        {"1\n2\n3", "3", "1\n2"},
        {std::string("12\0" "34", 5), "34", "12"},
        {"", "", ""},
        {"\n5", "5", ""},
    };
    // A CRLF or LFCR pair, a single LF or a NUL separates the last line and is dropped with it; in
    // "12\r\r34" only one CR goes.
    for (const Case &c : cases) {
        DynString s = make(c.text);
        DynString line;
        stringPopLastLine(&s, &line);
        EXPECT_EQ(str(line), c.line);
        EXPECT_EQ(str(s), c.left);
    }
}

TEST(DynStringTest, QueriesAndComparisons)
{
    DynString s = make("NoLogo");
    // stringEqualsNoCase returns 0 only on a match of the whole length.
    EXPECT_EQ(stringEqualsNoCase(&s, "nologo"), 0);
    DynString longer = make("nologos");
    EXPECT_NE(stringEqualsNoCase(&longer, "nologo"), 0);
    EXPECT_NE(stringEqualsNoCase(&s, "nolog"), 0);
    // true makes the comparison case-sensitive, so 'N' before 'n' gives -1; the last argument
    // limits how many characters count, and null compares as empty.
    EXPECT_EQ(stringCompareN(&s, "NoLogo", true, INT32_MAX), 0);
    EXPECT_EQ(stringCompareN(&s, "nologo", true, INT32_MAX), -1);
    EXPECT_EQ(stringCompareN(&s, "NoLxxx", true, 3), 0);
    DynString empty;
    EXPECT_EQ(stringCompareN(&empty, "", true, INT32_MAX), 0);
    EXPECT_EQ(stringCompareN(&empty, nullptr, true, INT32_MAX), 0);
    EXPECT_EQ(stringCompareN(&s, nullptr, true, INT32_MAX), 1);
    EXPECT_EQ(stringCompareN(&empty, "a", true, INT32_MAX), -1);

    // Out-of-range indexes give 0, and an empty string starts with the NUL character.
    EXPECT_EQ(stringCharAt(&s, 0), 'N');
    EXPECT_EQ(stringCharAt(&s, 6), 0);
    EXPECT_EQ(stringCharAt(&s, -1), 0);
    EXPECT_TRUE(stringStartsWithChar(&s, 'N'));
    EXPECT_TRUE(stringEndsWithChar(&s, 'o'));
    EXPECT_TRUE(stringStartsWithChar(&empty, 0));
    EXPECT_FALSE(stringEndsWithChar(&empty, 'a'));
}

TEST(DynStringTest, FindCharSkipsQuotedParts)
{
    DynString s = make("a;\"b;c\";D;e");
    // kSkipQuoted skips the ';' inside "b;c" in both directions; a negative start acts as 0 and a
    // start past the end searches from the end.
    EXPECT_EQ(stringFindChar(&s, ';', 0, 0), 1);
    EXPECT_EQ(stringFindChar(&s, ';', 2, 0), 4);
    EXPECT_EQ(stringFindChar(&s, ';', 2, kSkipQuoted), 7);
    EXPECT_EQ(stringFindChar(&s, 'd', 0, 0), -1);
    EXPECT_EQ(stringFindChar(&s, 'd', -4, kFoldCase), 8);
    EXPECT_EQ(stringFindLastChar(&s, ';', 100, 0), 9);
    EXPECT_EQ(stringFindLastChar(&s, ';', 6, 0), 4);
    EXPECT_EQ(stringFindLastChar(&s, ';', 6, kSkipQuoted), 1);
    EXPECT_EQ(stringFindLastChar(&s, 'A', 100, kFoldCase), 0);
    EXPECT_EQ(stringFindLastChar(&s, 'z', 100, 0), -1);
}

TEST(DynStringTest, FirstNumberAndParse)
{
    // "abc 1,234x" gives 1234, while ".5" gives 0 and an overflowing value wraps rather than
    // saturating.
    struct Case {
        const char *text;
        int64_t value;
    } cases[] = {
        {"abc 1,234x", 1234}, {"-12", -12},         {"x", 0},
        {"+7", 7},            {"  4294967295", 4294967295LL},
        {".5", 0},            {"99999999999999999999", (int64_t)7766279631452241919ULL}, // wraps
        {"", 0},
    };
    for (const Case &c : cases) {
        DynString s = make(c.text);
        EXPECT_EQ(stringFirstNumber(&s), c.value) << c.text;
    }
    // parseInt64 stops at the first non-digit; null or a lone sign gives 0.
    EXPECT_EQ(parseInt64(nullptr), 0);
    EXPECT_EQ(parseInt64("-"), 0);
    EXPECT_EQ(parseInt64("12a3"), 12);
}

TEST(TextTest, PlainRoutines)
{
    EXPECT_TRUE(isEmptyText(nullptr));
    EXPECT_TRUE(isEmptyText(""));
    EXPECT_EQ(textLength(nullptr), 0);
    EXPECT_TRUE(textStartsWithNoCase("HTTP://x", "http://"));
    EXPECT_FALSE(textStartsWithNoCase("ab", "abc"));
    EXPECT_FALSE(textStartsWithNoCase("ab", ""));
    for (const char *url : {"http://a", "HTTPS://a", "ftp://a", "mailto:a", "file:///a"})
        EXPECT_TRUE(hasUrlPrefix(url)) << url;
    for (const char *text : {"file://a", "www.x", "", "mail:"})
        EXPECT_FALSE(hasUrlPrefix(text)) << text;
    // compareBytes treats bytes as unsigned, so 0xff sorts after 'a', and a null side compares
    // equal.
    EXPECT_EQ(compareBytes("abc", "abd", 3), -1);
    EXPECT_EQ(compareBytes("\xff", "a", 1), 1);
    EXPECT_EQ(compareBytes(nullptr, "a", 1), 0);
    EXPECT_EQ(compareBytesNoCase("ABC", "abc", 3), 0);
    EXPECT_TRUE(isWhiteChar('\t'));
    EXPECT_FALSE(isWhiteChar('x'));
    EXPECT_TRUE(isLineBreakChar('\r'));
    // formatToBuffer cuts its output at 4095 characters, as stringSetFormat does.
    char buffer[kFormatBufferSize];
    std::string longText(9000, 'y');
    formatToBuffer(buffer, "%s", longText.c_str());
    EXPECT_EQ(textLength(buffer), 4095);
}

TEST(WordWrapTest, InsertLineBreaks)
{
    struct Case {
        const char *text;
        int32_t width;
        unsigned flags;
        const char *wrapped;
    } cases[] = {
        {"aaa bbb", 5, 0, "aaa |bbb"},
        {"abcdefghij", 4, 0, "abcd|efgh|ij"},
        {"ab\r\ncdef", 4, 0, "ab\r\ncdef"},
        {"ab\r\ncdefgh", 4, 0, "ab\r\ncdef|gh"},
        {"ab\n\rcd", 4, 0, "ab\n\rcd"},
        {"one two three", 8, 0, "one two |three"},
        {"a,b,c,d,e,f", 4, 0, "a,b,|c,d,|e,f"},
        {"short", 80, 0, "short"},
        {"see http://example.com/very/long ok", 10, kWrapKeepAddresses, "see |http://example.com/very/long |ok"},
        {"see http://example.com/x", 10, 0, "see |http://exa|mple.com/x"},
        {"aaaa   bbbb", 5, kWrapSkipLeadingBlanks, "aaaa  | bbbb"},
    };
    // In the expected text '|' is the inserted break: breaks follow a blank or comma, overlong
    // words are split at the width, an existing CRLF or LFCR restarts the count, and
    // kWrapKeepAddresses keeps a URL whole.
    for (const Case &c : cases) {
        DynString s = make(c.text);
        insertLineBreaks(&s, c.width, "|", c.flags);
        EXPECT_EQ(str(s), c.wrapped) << c.text << " @" << c.width;
    }
}

TEST(WordWrapTest, NothingToDo)
{
    // A width of 0 or INT32_MAX and an empty or null break text leave the text unchanged.
    DynString s = make("aaa bbb");
    insertLineBreaks(&s, 0, "|", 0);
    insertLineBreaks(&s, INT32_MAX, "|", 0);
    insertLineBreaks(&s, 3, "", 0);
    insertLineBreaks(&s, 3, nullptr, 0);
    EXPECT_EQ(str(s), "aaa bbb");
    int32_t position = -1;
    // When no break is found, findWrapBreak returns false and sets position to the length, 7.
    EXPECT_FALSE(findWrapBreak(&s, &position, 3, 0));
    EXPECT_EQ(position, 7);
}

} // namespace
