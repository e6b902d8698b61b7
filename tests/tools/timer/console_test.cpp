/*
 * Tests the console writer, the fatal-error path and the out-of-memory report. Almost every case
 * runs through runInChild, so the text written to standard output and the exit status can be
 * checked even when the code ends the process. conSetProbe decides whether output counts as a
 * console: with a probe reporting width 80 the text is wrapped, and with a null probe in a child
 * whose output is a pipe it is written unchanged. Fatal callbacks, the display hook and the
 * allocation hooks are process-wide state, so most tests set them inside their own child.
 */
#include "tools/timer/console.h"
#include "tools/timer/child_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Probe that reports a console 80 columns wide; the wrapping checks allow two columns less, 78.
bool fakeConsole80(int *width)
{
    *width = 80;
    return true;
}

// Probe that reports no console and leaves the width unset.
bool noConsole(int *)
{
    return false;
}

// Splits on CR LF pairs only. The text after the last pair becomes a final element even when it is
// empty, so text ending in a pair yields a trailing empty string.
std::vector<std::string> splitCrLf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t at = text.find("\r\n", start);
        if (at == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
}

const char *const kLongMessage =
    "The quick brown fox jumps over the lazy dog while the timer keeps counting the "
    "milliseconds of a batch file that runs far longer than anybody expected, and then "
    "some more words follow so that the message spans at least three lines of text.";

TEST(ConsoleTest, RedirectedOutputIsWrittenUnchanged)
{
    conSetProbe(noConsole);
    // With no console found, conWidth falls back to 80.
    EXPECT_EQ(conWidth(), 80);
    timertest::ChildResult r = timertest::runInChild([] {
        conSetProbe(nullptr); // standard output is a pipe here
        conWriteWrapped(kLongMessage);
        // A null string and an empty string write nothing, as the expected output shows.
        conWrite(nullptr);
        conWrite("");
        // conWriteLine adds CR LF, while printf formatting adds no line break of its own.
        conWriteLine("x");
        conPrintf("%d|%s", 7, "y");
        return conWidth();
    });
    EXPECT_EQ(r.value, 80);
    EXPECT_EQ(r.output, std::string(kLongMessage) + "x\r\n7|y");
    // Restores the default probe, which this test changed in the parent process.
    conSetProbe(nullptr);
}

TEST(ConsoleTest, ConsoleOutputIsWrappedTwoColumnsShort)
{
    timertest::ChildResult r = timertest::runInChild([] {
        conSetProbe(fakeConsole80);
        conWriteWrapped(kLongMessage);
        return conWidth();
    });
    EXPECT_EQ(r.value, 80);
    std::vector<std::string> lines = splitCrLf(r.output);
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (const std::string &line : lines) {
        // Trailing blanks are dropped before measuring, because the blank at each break stays on
        // the line and only the visible text must fit in 78 columns.
        std::string visible = line.substr(0, line.find_last_not_of(' ') + 1);
        EXPECT_LE(visible.size(), 78u) << line;
        joined += line;
    }
    EXPECT_EQ(joined, kLongMessage); // only line breaks were inserted
}

TEST(ConsoleTest, PrintfCutsAt4095Characters)
{
    // 5000 characters go in but only 4095 come out, so the formatting buffer cuts the text without
    // failing.
    std::string longText(5000, 'z');
    timertest::ChildResult r = timertest::runInChild([&] {
        conPrintf("%s", longText.c_str());
        return 0;
    });
    EXPECT_EQ(r.output, std::string(4095, 'z'));
}

TEST(FatalTest, FatalMessageIsShownBetweenLineBreaksAndEndsWithCode1)
{
    timertest::ChildResult r = timertest::runInChild([] {
        conSetProbe(fakeConsole80);
        // fatalf wraps its message like conWriteWrapped and frames it with CR LF before and after,
        // then ends the process with code 1.
        fatalf("%s", kLongMessage);
        return 0;
    });
    EXPECT_FALSE(r.returned);
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_GT(r.output.size(), 4u);
    EXPECT_EQ(r.output.substr(0, 2), "\r\n");
    EXPECT_EQ(r.output.substr(r.output.size() - 2), "\r\n");
    // Strips the two framing pairs so that only the wrapped body is split and measured.
    std::vector<std::string> lines = splitCrLf(r.output.substr(2, r.output.size() - 4));
    EXPECT_GE(lines.size(), 3u);
    for (const std::string &line : lines)
        EXPECT_LE(line.substr(0, line.find_last_not_of(' ') + 1).size(), 78u);
}

TEST(FatalTest, LongMessagesAreCutAndInternalErrorsNamed)
{
    std::string longText(6000, 'q');
    timertest::ChildResult r = timertest::runInChild([&] {
        fatalf("%s", longText.c_str());
        return 0;
    });
    EXPECT_EQ(r.exitCode, 1);
    // The 4095-character cut applies to fatal messages too, with the framing added outside it.
    EXPECT_EQ(r.output, "\r\n" + std::string(4095, 'q') + "\r\n");
    r = timertest::runInChild([] {
        internalError("module.h", 42);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 1);
    // internalError puts the module and the number on separate lines under a fixed heading.
    EXPECT_EQ(r.output, "\r\nInternal Fatal Error\r\nModule: module.h\r\nLine: 42\r\n");
}

void printOne(const char *message)
{
    conPrintf("[one:%s]", message);
}

void printTwo(const char *)
{
    conWrite("[two]");
}

// Callback that throws; the expected output shows the throw is caught and later callbacks still
// run.
void throwing(const char *)
{
    throw 5;
}

void hook(const char *message)
{
    conPrintf("[hook:%s]", message);
}

// Calls fatalf again from inside a fatal callback.
void fatalAgain(const char *)
{
    conWrite("[again]");
    fatalf("inner");
}

int reRegistered = 0;
// Adds itself again each time it runs and counts its runs in reRegistered.
void registerAgain(const char *)
{
    reRegistered++;
    addFatalCallback(registerAgain);
}

TEST(FatalTest, CallbacksRunOnceInOrderThenTheHook)
{
    timertest::ChildResult r = timertest::runInChild([] {
        addFatalCallback(printOne);
        addFatalCallback(nullptr);
        addFatalCallback(throwing);
        addFatalCallback(printTwo);
        setFatalDisplayHook(hook);
        // The null callback is skipped and the throwing one is passed over. With a hook installed,
        // the hook alone shows the message, so no CR LF framing appears.
        fatalf("m%d", 1);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "[one:m1][two][hook:m1]");
}

TEST(FatalTest, FatalInsideACallbackEndsAtOnce)
{
    timertest::ChildResult r = timertest::runInChild([] {
        addFatalCallback(fatalAgain);
        addFatalCallback(printTwo);
        setFatalDisplayHook(hook);
        fatalf("outer");
        return 0;
    });
    EXPECT_EQ(r.exitCode, 1);
    // The inner fatalf ends the process at once: printTwo and the hook never run, and the exit
    // code is still 1.
    EXPECT_EQ(r.output, "[again]");
}

TEST(FatalTest, CallbacksThatRegisterMoreStopAfter100)
{
    timertest::ChildResult r = timertest::runInChild([] {
        addFatalCallback(registerAgain);
        setFatalDisplayHook(hook);
        // runFatalCallbacks returns instead of exiting, so the number of runs comes back as the
        // child's value; it stops at 100.
        runFatalCallbacks("x");
        return reRegistered;
    });
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(r.value, 100);
}

void *failingRealloc(void *, size_t)
{
    return nullptr;
}

TEST(OutOfMemoryTest, ReportShowsSizeAndStackWords)
{
    timertest::ChildResult r = timertest::runInChild([] {
        installOutOfMemoryHandler();
        // From here every reallocation fails, so the first allocation triggers the handler.
        memSetReallocHook(failingRealloc);
        memAlloc(100);
        return 0;
    });
    EXPECT_FALSE(r.returned);
    EXPECT_EQ(r.exitCode, 1);
    // The size is shown in decimal and as eight hex digits, 100 being 0x00000064.
    const std::string head = "\r\nOut Of Memory.  Make sure the hard drive is not full.\r\n"
                             "Requested size = 100 (0x00000064)\r\n\r\nStack contents:";
    ASSERT_EQ(r.output.substr(0, head.size()), head);
    std::string dump = r.output.substr(head.size());
    ASSERT_GE(dump.size(), 2u);
    ASSERT_EQ(dump.substr(dump.size() - 2), "\r\n");
    dump.resize(dump.size() - 2);
    // Ten groups, each a lone CR then eight words separated by blanks.
    ASSERT_EQ(dump.size(), 10u * (1 + 8 * 9 - 1));
    // Each group is 72 characters: one CR, eight words of eight hex digits and seven blanks
    // between them.
    for (int group = 0; group < 10; group++) {
        std::string text = dump.substr((size_t)group * 72, 72);
        EXPECT_EQ(text[0], '\r');
        for (int word = 0; word < 8; word++) {
            if (word > 0) {
                EXPECT_EQ(text[(size_t)word * 9], ' ');
            }
            std::string digits = text.substr((size_t)word * 9 + 1, 8);
            EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << digits;
        }
    }
    EXPECT_EQ(dump.substr(1, 17), "11223344 55667788");
}

void *volatile created;

// A failed object creation reports the size it asked for.
TEST(OutOfMemoryTest, FailedNewReportsItsSize)
{
    // Each case pairs a creation with the report line its byte count should give: 25 eight-byte
    // elements ask for 200 bytes and three four-byte elements ask for 12.
    struct Case {
        const char *line;
        void (*create)();
    } cases[] = {
        {"Requested size = 100 (0x00000064)", [] { created = new char[100]; }},
        {"Requested size = 200 (0x000000C8)", [] { created = new (std::nothrow) uint64_t[25]; }},
        {"Requested size = 12 (0x0000000C)", [] { created = new int32_t[3]{}; }},
    };
    for (const Case &c : cases) {
        timertest::ChildResult r = timertest::runInChild([&] {
            installOutOfMemoryHandler();
            memSetReallocHook(failingRealloc);
            // Once the handler is installed, even the nothrow form ends the process with a report.
            c.create();
            return 0;
        });
        EXPECT_FALSE(r.returned) << c.line;
        EXPECT_EQ(r.exitCode, 1) << c.line;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output.substr(0, 120);
    }
    // Without the handler a failed creation throws, as the standard one does.
    timertest::ChildResult r = timertest::runInChild([] {
        memSetReallocHook(failingRealloc);
        try {
            created = new char[100];
        } catch (const std::bad_alloc &) {
            // Restores normal allocation before returning from the catch.
            memSetReallocHook(nullptr);
            return 7;
        }
        return 0;
    });
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(r.value, 7);
}

TEST(OutOfMemoryTest, SuspendedHandlerLetsAllocationFail)
{
    timertest::ChildResult r = timertest::runInChild([] {
        installOutOfMemoryHandler();
        memSetReallocHook(failingRealloc);
        // Suspending the handler makes memAlloc return null instead of reporting and exiting.
        memSuspendHandler(true);
        return memAlloc(100) == nullptr ? 7 : 0;
    });
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(r.value, 7);
}

} // namespace
