/*
 * Implements DynString, a NUL-terminated byte string whose length changes all go through
 * stringSetLength, which sizes the buffer with stringCapacityFor, writes the NUL and frees the
 * buffer when the length drops to zero, so an empty string holds no memory. Editing is layered:
 * stringReplaceRange opens or closes room inside the string, stringReplace copies bytes into that
 * room, and appending, trimming, quote taking and line popping are built on those two. A source
 * that points into the string's own buffer is copied out first, since a reallocation may move it.
 * Searching, comparing and number parsing only read; findWrapBreak picks wrap positions that
 * insertLineBreaks fills with break text.
 */
#include "tools/timer/dynstring.h"

#include "tools/timer/console.h"
#include "tools/timer/text.h"

#include <cinttypes>
#include <cstdarg>
#include <cstring>

// The members start empty from their default initializers, so the assignment copies into an empty
// string.
DynString::DynString(const DynString &other)
{
    stringAssignString(this, &other);
}

DynString &DynString::operator=(const DynString &other)
{
    return *stringAssignString(this, &other);
}

DynString::~DynString()
{
    stringFree(this);
}

// Never returns null, so the result can go straight to C text functions.
const char *stringText(const DynString *s)
{
    return (s == nullptr || s->data == nullptr) ? "" : s->data;
}

// The room past the NUL grows with the size: n = 10 gives 11, n = 100 gives 140, n = 20000 gives
// 24096.
int64_t stringCapacityFor(int64_t n)
{
    int64_t capacity;
    if (n < 64)
        capacity = n + 1;
    else if (n < 16384)
        capacity = n + 40;
    else
        capacity = n + 4096;
    return capacity > INT32_MAX ? -1 : capacity;
}

void stringInit(DynString *s)
{
    s->data = nullptr;
    s->length = 0;
    s->capacity = 0;
}

void stringFree(DynString *s)
{
    memFree(s->data);
    // Restores the empty form (null data, zero length and capacity) after the buffer is released.
    stringInit(s);
}

char *stringSetLength(DynString *s, int32_t n)
{
    if (n <= 0) {
        stringFree(s);
        return nullptr;
    }
    if (n == s->length)
        return s->data;
    // Grow when the NUL no longer fits; shrink only when over 1 KB would be wasted.
    if (n >= s->capacity || n < s->capacity - 1024) {
        // Example: with capacity 2040 (sized for 2000 bytes), shrinking to 900 reallocates to 940
        // because 900 < 1016, while shrinking to 1500 keeps the buffer.
        int64_t capacity = stringCapacityFor(n);
        if (capacity < 0)
            return nullptr;
        char *data = (char *)memRealloc(s->data, (size_t)capacity);
        if (data == nullptr)
            return nullptr;
        // The string is updated only after a successful reallocation, so a failure leaves the old
        // buffer and length in place.
        s->data = data;
        s->capacity = (int32_t)capacity;
    }
    s->length = n;
    // Written on every call, so a shrink that keeps the buffer still ends the text at n.
    s->data[n] = 0;
    return s->data;
}

char *stringSetLengthQuiet(DynString *s, int32_t n)
{
    // The previous handler state is restored afterwards, so an outer caller's setting survives.
    bool previous = memSuspendHandler(true);
    char *data = stringSetLength(s, n);
    memSuspendHandler(previous);
    return data;
}

static bool isInsideString(const DynString *s, const char *text)
{
    // Checks against the whole capacity, so a pointer into the unused bytes after the NUL also
    // counts as inside.
    return s->data != nullptr && text >= s->data && text < s->data + s->capacity;
}

bool stringAssign(DynString *s, const char *text, int32_t count)
{
    if (text == nullptr || count <= 0) {
        stringFree(s);
        return true;
    }
    if (count == kWholeText)
        count = textLength(text);
    // Checked again because textLength of an empty text gives 0.
    if (count <= 0) {
        stringFree(s);
        return true;
    }
    if (text == s->data && count == s->length)
        return true;
    // stringSetLength may move or free the buffer the text lies in, so the text is copied out
    // first and the copy's buffer handed to s; stringInit on the copy keeps its destructor from
    // freeing that buffer.
    if (isInsideString(s, text)) {
        DynString copy;
        if (!stringAssign(&copy, text, count))
            return false;
        stringFree(s);
        s->data = copy.data;
        s->length = copy.length;
        s->capacity = copy.capacity;
        stringInit(&copy);
        return true;
    }
    if (stringSetLength(s, count) == nullptr)
        return false;
    memcpy(s->data, text, (size_t)count);
    return true;
}

DynString *stringAssignString(DynString *s, const DynString *other)
{
    if (s != other)
        stringAssign(s, other->data, other->length);
    return s;
}

DynString *stringAssignText(DynString *s, const char *text)
{
    stringAssign(s, text, kWholeText);
    return s;
}

bool stringReplaceRange(DynString *s, int32_t position, int32_t count, int32_t newCount)
{
    int32_t length = s->length;
    if (position < 0 || position > length)
        return false;
    // A count of 0 or less is a pure insertion and needs newCount > 0; otherwise newCount may be 0
    // (a pure deletion) and count is clipped to the bytes after position.
    if (count <= 0) {
        if (newCount <= 0)
            return false;
        count = 0;
    } else {
        if (newCount < 0)
            return false;
        if (count > length - position)
            count = length - position;
    }
    int64_t newLength = (int64_t)length - count + newCount;
    // Refused before anything changes, so the string stays as it was.
    if (newLength > INT32_MAX - 1)
        return false;
    // When the edited range reaches the end nothing moves and only the length changes; a new
    // length of 0 is handled apart because stringSetLength returns null for it, which would read
    // as failure.
    if (position + count == length) {
        if (newLength == 0) {
            stringFree(s);
            return true;
        }
        return stringSetLength(s, (int32_t)newLength) != nullptr;
    }
    // Example: "abcdef" with position 1, count 2 and newCount 4 gives newLength 8 and tail 3; the
    // buffer grows, then "def" moves from index 3 to 5, leaving indices 1 to 4 as unset room.
    int32_t tail = length - position - count;
    // Shrinking moves the tail together with its NUL (hence the + 1) before the buffer may shrink;
    // growing reallocates first, and stringSetLength has already written the new NUL, so only the
    // tail moves. Equal counts move nothing.
    if (count > newCount) {
        memmove(s->data + position + newCount, s->data + position + count, (size_t)tail + 1);
        stringSetLength(s, (int32_t)newLength); // shrinking: the bytes are already in place
    } else if (count < newCount) {
        if (stringSetLength(s, (int32_t)newLength) == nullptr)
            return false;
        memmove(s->data + position + newCount, s->data + position + count, (size_t)tail);
    }
    return true;
}

bool stringReplace(DynString *s, int32_t position, int32_t count, const char *data, int32_t dataCount)
{
    // Null data or a negative count makes this a pure deletion; with count 0 as well,
    // stringReplaceRange refuses it.
    if (data == nullptr || dataCount < 0)
        dataCount = 0;
    if (dataCount > 0 && isInsideString(s, data)) {
        // The bytes may move while the range is edited: work from a copy.
        DynString copy;
        if (!stringAssign(&copy, data, dataCount))
            return false;
        return stringReplace(s, position, count, copy.data, copy.length);
    }
    if (!stringReplaceRange(s, position, count, dataCount))
        return false;
    if (dataCount > 0)
        memcpy(s->data + position, data, (size_t)dataCount);
    return true;
}

int32_t stringReplaceText(DynString *s, int32_t position, int32_t count, const char *text)
{
    int32_t length = textLength(text);
    // Empty text inserts nothing, so this returns -1 unless count removes bytes.
    return stringReplace(s, position, count, text, length) ? length : -1;
}

void stringAppendChar(DynString *s, char c)
{
    stringReplace(s, s->length, 0, &c, 1);
}

void stringAppendText(DynString *s, const char *text)
{
    stringReplaceText(s, s->length, 0, text);
}

static void stringAppendFormatV(DynString *s, const char *format, va_list args)
{
    // The text is formatted into a stack buffer of kFormatBufferSize bytes and then appended.
    char buffer[kFormatBufferSize];
    formatToBufferV(buffer, format, args);
    stringAppendText(s, buffer);
}

void stringAppendFormat(DynString *s, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    stringAppendFormatV(s, format, args);
    va_end(args);
}

void stringSetFormat(DynString *s, const char *format, ...)
{
    // Emptied first, so the formatted text replaces the old content.
    stringFree(s);
    va_list args;
    va_start(args, format);
    stringAppendFormatV(s, format, args);
    va_end(args);
}

DynString stringFormat(const char *format, ...)
{
    DynString s;
    va_list args;
    va_start(args, format);
    stringAppendFormatV(&s, format, args);
    va_end(args);
    return s;
}

bool stringSubstring(const DynString *s, DynString *out, int32_t count, int32_t start)
{
    if (start < 0)
        start = 0;
    if (count <= 0 || start >= s->length) {
        stringFree(out);
        return false;
    }
    if (count > s->length - start)
        count = s->length - start;
    return stringAssign(out, s->data + start, count);
}

int32_t stringRemoveAll(DynString *s, char c, int32_t start, int32_t limit)
{
    if (start < 0)
        start = 0;
    if (start >= s->length || limit < 1)
        return 0;
    int32_t removed = 0;
    // Compacts in place: to never passes from, so each kept byte is copied down over removed ones.
    // Only the first limit matches go: "1,234,567" with limit 1 becomes "1234,567".
    int32_t to = start;
    for (int32_t from = start; from < s->length; from++) {
        if (s->data[from] == c && removed < limit) {
            removed++;
            continue;
        }
        s->data[to++] = s->data[from];
    }
    if (removed > 0) {
        if (to == 0)
            stringFree(s);
        else
            stringSetLength(s, to);
    }
    return removed;
}

bool stringDropLastIf(DynString *s, char c)
{
    if (s->length == 0 || s->data[s->length - 1] != c)
        return false;
    if (s->length == 1)
        stringFree(s);
    else
        stringSetLength(s, s->length - 1);
    return true;
}

static bool inSet(const char *set, char c)
{
    // c != 0 is needed because strchr finds the set's terminating NUL, which would make a NUL byte
    // count as a member.
    return set != nullptr && c != 0 && strchr(set, c) != nullptr;
}

int32_t stringTrimLeft(DynString *s, const char *set)
{
    int32_t count = 0;
    while (count < s->length && inSet(set, s->data[count]))
        count++;
    if (count > 0)
        stringReplaceRange(s, 0, count, 0);
    return count;
}

int32_t stringTrimRight(DynString *s, const char *set)
{
    int32_t count = 0;
    while (count < s->length && inSet(set, s->data[s->length - 1 - count]))
        count++;
    if (count > 0)
        stringReplaceRange(s, s->length - count, count, 0);
    return count;
}

DynString *stringTakeQuoted(DynString *s, DynString *out, char quote, int32_t position)
{
    stringFree(out);
    if (position < 0 || position >= s->length || s->data[position] != quote)
        return out;
    DynString taken;
    int32_t i = position + 1;
    // Example: in x "a""b" y at position 2, out gets a"b and the string becomes x  y. With no
    // closing quote, the rest of the string is taken and removed.
    int32_t end = s->length; // index of the closing quote, or the length
    while (i < s->length) {
        if (s->data[i] == quote) {
            if (i + 1 < s->length && s->data[i + 1] == quote) {
                stringAppendChar(&taken, quote);
                i += 2;
                continue;
            }
            end = i;
            break;
        }
        stringAppendChar(&taken, s->data[i]);
        i++;
    }
    // Includes the closing quote when one was found.
    int32_t removeCount = (end < s->length ? end + 1 : end) - position;
    stringReplaceRange(s, position, removeCount, 0);
    stringAssignString(out, &taken);
    return out;
}

DynString *stringPopLastLine(DynString *s, DynString *out)
{
    int32_t i = s->length - 1;
    while (i >= 0 && s->data[i] != '\r' && s->data[i] != '\n' && s->data[i] != 0)
        i--;
    if (i < 0) {
        stringAssignString(out, s);
        stringFree(s);
        return out;
    }
    stringAssign(out, s->data + i + 1, s->length - i - 1);
    char found = s->data[i];
    // A NUL separator is never paired. Example: "one\r\ntwo" finds the LF at 4, out gets "two",
    // the CR at 3 joins the separator, and the string keeps "one".
    if (found != 0 && i > 0) {
        char other = found == '\r' ? '\n' : '\r';
        if (s->data[i - 1] == other)
            i--;
    }
    if (i == 0)
        stringFree(s);
    else
        stringSetLength(s, i);
    return out;
}

char stringCharAt(const DynString *s, int32_t position)
{
    if (position < 0 || position >= s->length)
        return 0;
    return s->data[position];
}

bool stringStartsWithChar(const DynString *s, char c)
{
    // An empty string matches only c == 0, as if its NUL were read.
    if (s->length == 0)
        return c == 0;
    return s->data[0] == c;
}

bool stringEndsWithChar(const DynString *s, char c)
{
    if (s->length == 0)
        return c == 0;
    return s->data[s->length - 1] == c;
}

int stringCompareN(const DynString *s, const char *text, bool exact, int32_t maximum)
{
    int32_t textLen = textLength(text);
    // An empty text equals only an empty string; an empty string sorts before any non-empty text.
    if (textLen == 0)
        return s->length == 0 ? 0 : 1;
    if (s->length == 0)
        return -1;
    // The extra byte compares the shorter text's NUL with the other's next byte, so "ab" and "abc"
    // differ: count 3 compares 'a', 'b', then NUL with 'c'. A maximum of 2 compares only the first
    // two bytes.
    int32_t count = (s->length < textLen ? s->length : textLen) + 1;
    if (count > maximum)
        count = maximum;
    return exact ? compareBytes(s->data, text, count) : compareBytesNoCase(s->data, text, count);
}

int stringEqualsNoCase(const DynString *s, const char *text)
{
    // Returns 0 when equal, not a truth value.
    return stringCompareN(s, text, false, INT32_MAX);
}

static bool sameChar(char a, char b, unsigned flags)
{
    if (flags & kFoldCase)
        return foldCase((unsigned char)a) == foldCase((unsigned char)b);
    return a == b;
}

int32_t stringFindChar(const DynString *s, char c, int32_t start, unsigned flags)
{
    for (int32_t i = start < 0 ? 0 : start; i < s->length; i++) {
        // With kSkipQuoted, everything from a double quote to the next one, quotes included, is
        // passed over; an unclosed quote skips to the end.
        if ((flags & kSkipQuoted) && s->data[i] == '"') {
            int32_t j = i + 1;
            while (j < s->length && s->data[j] != '"')
                j++;
            i = j; // the loop steps past the closing quote
            continue;
        }
        if (sameChar(s->data[i], c, flags))
            return i;
    }
    return -1;
}

int32_t stringFindLastChar(const DynString *s, char c, int32_t start, unsigned flags)
{
    bool quoted = false;
    // Starts from start clamped to the last byte and walks backward, flipping the quoted state at
    // each double quote.
    for (int32_t i = start < s->length - 1 ? start : s->length - 1; i >= 0; i--) {
        if ((flags & kSkipQuoted) && s->data[i] == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && sameChar(s->data[i], c, flags))
            return i;
    }
    return -1;
}

int64_t stringFirstNumber(const DynString *s)
{
    int32_t i = 0;
    // Example: "Total: 1,234 ms" starts at the 1, giving "1,234 ms", and every comma in the rest
    // is removed, so "1234 ms" goes to parseInt64; with no digit, sign or full stop the result is
    // 0.
    while (i < s->length) {
        char c = s->data[i];
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')
            break;
        i++;
    }
    if (i >= s->length)
        return 0;
    DynString number;
    stringAssign(&number, s->data + i, s->length - i);
    stringRemoveAll(&number, ',', 0, INT32_MAX);
    return parseInt64(number.data);
}

DynString int64ToString(int64_t value)
{
    return stringFormat("%" PRId64, value);
}

static bool isBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

static bool isBreakAfterChar(char c)
{
    return c == ' ' || c == ',' || c == '-' || c == ';' || c == '>' || c == '\t' || c == '\\';
}

bool findWrapBreak(const DynString *s, int32_t *position, int32_t width, unsigned flags)
{
    const int32_t length = s->length;
    const int32_t start = *position;
    // A negative position moves to the end and asks for no break; a position at or past the end
    // changes nothing.
    if (start < 0) {
        *position = length;
        return false;
    }
    if (start >= length)
        return false;
    const char *data = s->data;
    // Computed in 64 bits so start + width cannot overflow; limit is the first column past the
    // line.
    int64_t end = (int64_t)start + width;
    const int32_t limit = end < length ? (int32_t)end : length;
    int32_t p = start;
    // Skipped blanks still count against the limit, which is measured from start.
    if (flags & kWrapSkipLeadingBlanks)
        while (p < length && isBlankOrTab(data[p]))
            p++;
    // While inAddress is set (text that hasUrlPrefix accepts), the limit is not enforced, so the
    // address is not cut.
    bool inAddress = (flags & kWrapKeepAddresses) && hasUrlPrefix(data + p);
    int32_t lastBreak = -1;
    int32_t breakLength = 0;
    bool decide = false;

    for (;;) {
        if (!inAddress && p >= limit) {
            decide = true;
            break;
        }
        if (inAddress && p >= length)
            break;
        char c = data[p];
        // A line break already ends the line: it is consumed, a CR LF or LF CR pair as one break
        // of length 2, and the scan stops.
        if (isLineBreakChar(c)) {
            p++;
            breakLength = 1;
            if (p < length && isLineBreakChar(data[p]) && data[p] != c) {
                p++;
                breakLength = 2;
            }
            break;
        }
        if (inAddress) {
            // A blank ends the address: before the limit, or with no earlier break, it becomes the
            // break point and normal scanning resumes; past the limit with an earlier break, the
            // scan stops to wrap there.
            if (isBlankOrTab(c)) {
                if (p < limit || lastBreak < 0) {
                    lastBreak = p + 1;
                    p++;
                    inAddress = false;
                    continue;
                }
                p++;
                breakLength = 1;
                decide = true;
                break;
            }
            p++;
            continue;
        }
        if (isBreakAfterChar(c)) {
            lastBreak = p + 1;
            p++;
            continue;
        }
        // A new address can only begin right after a break character.
        if ((flags & kWrapKeepAddresses) && p == lastBreak)
            inAddress = hasUrlPrefix(data + p);
        p++;
    }

    if (!decide) {
        // A line break or the end of the text: no insertion unless an
        // address ran past the limit after a break was seen.
        if (!(inAddress && p - breakLength > limit && lastBreak >= 0)) {
            *position = p;
            return false;
        }
    }
    // Example: "hello world foo", width 8, from 0: the blank at 5 sets lastBreak 6, the scan stops
    // at limit 8, segment is 8 and data[8] is 'r', so the break goes at 6, before "world". With no
    // break character, as in "abcdefghij" at width 4, it cuts at the limit.
    int32_t segment = p - breakLength - start;
    // p may equal the length; the NUL there gives 0, which counts as the end.
    char at = data[p];
    if (lastBreak >= 0 && (segment > width || (segment == width && at != 0 && !isWhiteChar(at))))
        p = lastBreak;
    else
        p = limit;
    // One blank after the break is skipped so the new line does not start with it.
    if (p < length && isBlankOrTab(data[p]))
        p++;
    *position = p;
    return p < length && !isLineBreakChar(data[p]);
}

void insertLineBreaks(DynString *s, int32_t width, const char *breakText, unsigned flags)
{
    // A width of INT32_MAX, like one of 0 or less, means no wrapping.
    if (width <= 0 || width == INT32_MAX || isEmptyText(breakText) || s->length == 0)
        return;
    int32_t breakLength = textLength(breakText);
    int32_t position = 0;
    while (position < s->length) {
        int32_t next = position;
        if (findWrapBreak(s, &next, width, flags)) {
            if (stringReplaceText(s, next, 0, breakText) < 0)
                return;
            // Steps past the inserted text so it is not scanned again.
            next += breakLength;
        }
        // Stops if a pass makes no progress, so the loop cannot spin.
        if (next <= position)
            return;
        position = next;
    }
}
