/*
 * Tests the timer's parts directly: formatElapsed, ticksSince with a replaceable tick source,
 * command-line joining and splitting, and timerMain itself. timerMain is driven through runTimer,
 * which calls runInChild with a fake clock and a program path inside a temporary folder, so the
 * start-time file sits beside that path as timer.txt. The ChildResult it returns tells a return
 * (returned, value) apart from an exit (exitCode) and holds everything printed. A TimerMainTest
 * case writes or removes the state file, runs the program, then compares the return value, the
 * output and the file's bytes.
 */
#include "tools/timer/system.h"
#include "tools/timer/timer.h"
#include "tools/timer/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Banner and usage exactly as timerMain prints them, every line ending in CRLF; the usage text
// starts with an empty line.
const std::string kBanner = "Timer 1.1 - Placed in the public domain.\r\n";
const std::string kUsage = "\r\nUsage:  timer [/nologo] [/s]\r\n\r\nSwitches:\r\n/nologo  Hide the program banner.\r\n"
                           "/s       Report elapsed time (instead of starting timer)\r\n";

// Copies length bytes from stringText, so the comparison does not depend on a terminating zero.
std::string str(const DynString &s)
{
    return std::string(stringText(&s), (size_t)s.length);
}

// Read by fakeTicks; setTickSource takes a plain function with no context, so the fake time has to
// live in a global.
uint32_t fakeNow = 0;
uint32_t fakeTicks()
{
    return fakeNow;
}

// Runs timerMain in a child with the program placed in dir and the clock at now.
timertest::ChildResult runTimer(const std::string &program, uint32_t now, std::vector<std::string> args)
{
    // The lambda captures by reference; program and args outlive it because runInChild is called
    // and finished inside this function.
    return timertest::runInChild([&] {
        setProgramPathOverride(program.c_str());
        fakeNow = now;
        setTickSource(fakeTicks);
        std::vector<char *> argv;
        // argv[0] is a fixed name; the state file's place comes from setProgramPathOverride
        // instead.
        argv.push_back((char *)"timer");
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // argc counts the program name, so two arguments give 3.
        return timerMain((int)args.size() + 1, argv.data());
    });
}

// Units change at 1000 ms (seconds with one decimal), 100000 ms (minutes, seconds), 3600000 ms
// (hours, minutes) and 86460000 ms (days, hours); only the leading unit turns singular at 1.
// Example: 2147483648 ms is 24 days (2073600000) plus 73883648 ms, which is 20 whole hours.
TEST(FormatElapsedTest, Examples)
{
    struct Case {
        int64_t ms;
        const char *text;
    } cases[] = {
        {0, "0 milliseconds"},
        {1, "1 millisecond"},
        {999, "999 milliseconds"},
        {1000, "1.0 seconds"},
        {1049, "1.0 seconds"},
        {99949, "99.9 seconds"},
        {100000, "1 minute, 40 seconds"},
        {120000, "2 minutes, 0 seconds"},
        {3599999, "59 minutes, 59 seconds"},
        {3600000, "1 hour, 0 minutes"},
        {7260000, "2 hours, 1 minutes"},
        {86400000, "24 hours, 0 minutes"},
        {86460000, "1 day, 0 hours"},
        {2147483648LL, "24 days, 20 hours"},
        {4 * 86400000LL + 3 * 3600000LL, "4 days, 3 hours"},
    };
    for (const Case &c : cases) {
        DynString text = formatElapsed(c.ms);
        EXPECT_EQ(str(text), c.text) << c.ms;
    }
}

// The cases show the result is now minus start modulo 2^32 up to 0x80000000: 0x100 after
// 0xFFFFFF00 gives 0x200. Past that it is start minus now, so 1000 after a start of 6000 gives
// 5000.
TEST(TicksSinceTest, WrapAroundAndRestart)
{
    struct Case {
        uint32_t start;
        uint32_t now;
        uint32_t elapsed;
    } cases[] = {
        {1000, 1300, 300},
        {0xFFFFFF00u, 0x100u, 0x200u},            // the counter wrapped since the start
        {6000, 1000, 5000},                       // start ahead: the system restarted
        {1, 0x80000001u, 0x80000000u},            // largest elapsed value
        {0x80000002u, 1, 0x7FFFFFFFu},
    };
    for (const Case &c : cases) {
        fakeNow = c.now;
        setTickSource(fakeTicks);
        EXPECT_EQ(ticksSince(c.start), c.elapsed) << c.start << " " << c.now;
    }
    // nullptr is handed to setTickSource so fakeTicks is not left installed for the tests that
    // follow.
    setTickSource(nullptr);
}

// Each argument is trimmed of spaces, tabs, CR and LF, blank ones are dropped, the rest are joined
// with single spaces, and an argument holding a space is wrapped in quotes. Tokens keep their
// quote characters, so "a b" comes back as one token with both quotes.
TEST(CommandLineTest, JoinAndTokens)
{
    struct Case {
        std::vector<std::string> args;
        const char *joined;
        std::vector<std::string> tokens;
    } cases[] = {
        {{"/s", "/nologo"}, "/s /nologo", {"/s", "/nologo"}},
        {{"  /s\t", "\r\n-NOLOGO "}, "/s -NOLOGO", {"/s", "-NOLOGO"}},
        {{"a b"}, "\"a b\"", {"\"a b\""}},
        {{"x\"y z\"w"}, "\"x\"y z\"w\"", {"\"x\"y", "z\"w\""}},
        {{"\"a \"\"q\"\" b\"c"}, "\"\"a \"\"q\"\" b\"c\"", {"\"\"a", "\"\"q\"\"", "b\"c\""}},
        {{"p\"q r\"s"}, "\"p\"q r\"s\"", {"\"p\"q", "r\"s\""}},
        {{"a\"b c"}, "\"a\"b c\"", {"\"a\"b", "c\""}},
        {{"tail\"open"}, "tail\"open", {"tail\"open"}},
        {{"   "}, "", {}},
        {{}, "", {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        std::vector<char *> argv{(char *)"timer"};
        for (std::string &a : args)
            argv.push_back(a.data());
        DynString line = joinCommandLine((int)argv.size(), argv.data());
        EXPECT_EQ(str(line), c.joined);
        std::vector<std::string> tokens;
        DynString token;
        // nextCommandToken removes the leading token and the blanks after it from line, so the
        // loop ends when line is empty.
        while (line.length > 0) {
            nextCommandToken(&line, &token);
            tokens.push_back(str(token));
        }
        EXPECT_EQ(tokens, c.tokens) << c.joined;
    }
    DynString quoted;
    stringAssignText(&quoted, "\"a\"\"b\" c");
    DynString token;
    nextCommandToken(&quoted, &token);
    EXPECT_EQ(str(token), "\"a\"b\""); // doubled quotes inside stand for one
    EXPECT_EQ(str(quoted), "c");
    // A leading '-' counts as a switch prefix and is stripped; once "x" is left there is no
    // prefix, and false is returned.
    stringAssignText(&token, "-x");
    EXPECT_TRUE(takeSwitchPrefix(&token));
    EXPECT_EQ(str(token), "x");
    EXPECT_FALSE(takeSwitchPrefix(&token));
}

// Both paths sit in the same temporary folder, so each test gets its own timer.txt.
class TimerMainTest : public ::testing::Test {
protected:
    std::string program() const { return dir.file("timer"); }
    std::string state() const { return dir.file("timer.txt"); }
    TempDir dir;
};

// Starts stack as lines: 1000, then 5000 after a CRLF. /s reports against the last line and
// removes it (5300 - 5000 = 300), and the next report uses 1000 (7000 - 1000 = 6000), leaving an
// empty file. The return value is the elapsed milliseconds; both switches are case-blind and take
// '-' or '/'.
TEST_F(TimerMainTest, NestedStartsAndReports)
{
    timertest::ChildResult r = runTimer(program(), 1000, {});
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.output, kBanner);
    EXPECT_EQ(readFile(state()), "1000");
    r = runTimer(program(), 5000, {"/nologo"});
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(readFile(state()), "1000\r\n5000");
    r = runTimer(program(), 5300, {"/s"});
    EXPECT_EQ(r.value, 300);
    EXPECT_EQ(r.output, kBanner + "300 milliseconds\r\n");
    EXPECT_EQ(readFile(state()), "1000");
    r = runTimer(program(), 7000, {"-S", "/NOLOGO"});
    EXPECT_EQ(r.value, 6000);
    EXPECT_EQ(r.output, "6.0 seconds\r\n");
    EXPECT_EQ(readFile(state()), "");
}

TEST_F(TimerMainTest, FullElapsedValueIsReturned)
{
    ASSERT_TRUE(writeFile(state(), "1"));
    timertest::ChildResult r = runTimer(program(), 0x80000001u, {"/s", "/nologo"});
    EXPECT_EQ(r.value, INT32_MIN); // 2^31 ms as a 32-bit value
    EXPECT_EQ(r.output, "24 days, 20 hours\r\n");
    // 4294967000 is 2^32 - 296, so at 704 the elapsed time is 296 + 704 = 1000.
    ASSERT_TRUE(writeFile(state(), "4294967000"));
    r = runTimer(program(), 704, {"/s", "/nologo"});
    EXPECT_EQ(r.value, 1000);
}

// A report takes the last line, split at CR, LF or a CR/LF pair. It keeps only the digits ("1,000"
// is 1000) in 32 bits (4294968296 is 2^32 + 1000), and refuses an empty or zero value with -5
// while still removing that line. A file over 1048576 bytes is emptied; "at the limit" is exactly
// 1048576 bytes and is still read.
TEST_F(TimerMainTest, StateFileCases)
{
    struct Case {
        const char *name;
        std::string before; // "\x01" means: no file
        uint32_t now;
        int result;
        std::string output;
        std::string after;
    } cases[] = {
        {"missing", "\x01", 100, -2,
         "Failed to read start time from file:\r\n" + state() + "\r\nThe file was not found.\r\n", "\x01"},
        {"empty", "", 100, -5, "Failed to get start time, code 2\r\n", ""},
        {"final line break", "1000\r\n2000\r\n", 2500, -5, "Failed to get start time, code 2\r\n", "1000\r\n2000"},
        {"then the last line", "1000\r\n2000", 2500, 500, "500 milliseconds\r\n", "1000"},
        {"lone separators", "10\n20\r30", 35, 5, "5 milliseconds\r\n", "10\n20"},
        {"reversed pair", "10\n\r20", 25, 5, "5 milliseconds\r\n", "10"},
        {"zero", "1000\r\n0", 2500, -5, "Failed to get start time, code 2\r\n", "1000"},
        {"no digits", "abc", 2500, -5, "Failed to get start time, code 2\r\n", ""},
        {"commas and text", "start 1,000 ms", 1999, 999, "999 milliseconds\r\n", ""},
        {"low 32 bits", "4294968296", 1500, 500, "500 milliseconds\r\n", ""},
        {"oversized", std::string(1048576, '7') + "\r\n123", 100, -5,
         "The TIMER.TXT file has grown excessively large.  Flushing...\r\nFailed to get start time, code 2\r\n", ""},
        {"at the limit", std::string(1048572, ' ') + "\r\n50", 100, 50, "50 milliseconds\r\n",
         std::string(1048572, ' ')},
    };
    for (const Case &c : cases) {
        // Each case starts from its own file, or from none when before holds the "\x01" marker.
        unlink(state().c_str());
        if (c.before != "\x01") {
            ASSERT_TRUE(writeFile(state(), c.before));
        }
        // Every case reports; none of them starts a timer.
        timertest::ChildResult r = runTimer(program(), c.now, {"/nologo", "/s"});
        EXPECT_TRUE(r.returned) << c.name;
        EXPECT_EQ(r.value, c.result) << c.name;
        EXPECT_EQ(r.output, c.output) << c.name;
        if (c.after == "\x01") {
            EXPECT_NE(access(state().c_str(), F_OK), 0) << c.name;
        } else {
            EXPECT_EQ(readFile(state()), c.after) << c.name;
        }
    }
}

TEST_F(TimerMainTest, StartFailures)
{
    // A tick value of 0 is taken as a failed clock read, and nothing is written.
    timertest::ChildResult r = runTimer(program(), 0, {"/nologo"});
    EXPECT_EQ(r.value, -4);
    EXPECT_EQ(r.output, "Failed to get current time, code 1\r\n");
    EXPECT_NE(access(state().c_str(), F_OK), 0);

    // The folder "missing" does not exist, so creating timer.txt there fails with ENOENT, whose
    // text is printed.
    std::string nowhere = dir.file("missing/timer");
    r = runTimer(nowhere, 1234, {"/nologo"});
    EXPECT_EQ(r.value, -1);
    EXPECT_EQ(r.output, "Failed to create start time file:\r\n" + dir.file("missing/timer.txt") + "\r\n" +
                            strerror(ENOENT) + "\r\n");

    // No CRLF is added when the file already ends in a line break, so "77\n" becomes "77\n1234".
    ASSERT_TRUE(writeFile(state(), "77\n"));
    r = runTimer(program(), 1234, {"/nologo"});
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(readFile(state()), "77\n1234");
}

// Switches are read in order. The banner is skipped only when /nologo came before the point where
// the program stops, and /? shows usage after the whole line is read. A second /s or a /? after /s
// is an invalid switch, and a bad switch or parameter exits with 1. The error text is limited so
// that message plus parameter fit 4095 bytes: "Invalid command line parameter:\r\n" takes 33,
// leaving 4062 of the 5000 p's.
TEST_F(TimerMainTest, HelpAndSwitches)
{
    struct Case {
        std::vector<std::string> args;
        bool returned;
        int result; // return value, or exit code when the program ended
        std::string output;
    } cases[] = {
        {{"/?"}, true, 0, kBanner + kUsage},
        {{"/nologo", "-?"}, true, 0, kUsage},
        {{"/?", "/nologo"}, true, 0, kUsage},
        {{"/s", "/s"}, false, 1, kBanner + kUsage + "\r\nInvalid command line switch:\r\ns\r\n"},
        {{"/s", "/?"}, false, 1, kBanner + kUsage + "\r\nInvalid command line switch:\r\n?\r\n"},
        {{"/x", "/nologo"}, false, 1, kBanner + kUsage + "\r\nInvalid command line switch:\r\nx\r\n"},
        {{"/nologo", "/x"}, false, 1, kUsage + "\r\nInvalid command line switch:\r\nx\r\n"},
        {{"/nologos"}, false, 1, kBanner + kUsage + "\r\nInvalid command line switch:\r\nnologos\r\n"},
        {{"/"}, false, 1, kBanner + kUsage + "\r\nInvalid command line switch:\r\n\r\n"},
        {{"a b"}, false, 1, kBanner + kUsage + "\r\nInvalid command line parameter:\r\n\"a b\"\r\n"},
        {{"/nologo", "now"}, false, 1, kUsage + "\r\nInvalid command line parameter:\r\nnow\r\n"},
        {{std::string(5000, 'p')}, false, 1,
         kBanner + kUsage + "\r\nInvalid command line parameter:\r\n" + std::string(4095 - 33, 'p') + "\r\n"},
    };
    for (const Case &c : cases) {
        timertest::ChildResult r = runTimer(program(), 1000, c.args);
        EXPECT_EQ(r.returned, c.returned) << c.args[0];
        EXPECT_EQ(c.returned ? r.value : r.exitCode, c.result) << c.args[0];
        EXPECT_EQ(r.output, c.output) << c.args[0];
    }
    // The state file is never created, because only help or an error ran.
    EXPECT_NE(access(state().c_str(), F_OK), 0); // no mode ran
}

} // namespace
