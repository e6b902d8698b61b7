// The command table, the tokenizer, line and batch execution and the
// configuration writer.
#include "console/console.h"
#include "console/console_local.h"
#include "fs/crc.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Everything the console sends to its print sink during a test, appended in order; SetUp empties
// it after consoleInit, so each test sees only the output of its own calls.
std::string printed;

// The sink gets a length with the text, so exactly that many bytes are appended, whether or not a
// terminator follows them.
void captureSink(const char *text, int length)
{
    printed.append(text, (size_t)length);
}

// Each handler records the line it saw, rebuilt from its arguments.
std::vector<std::string> calls;

// Joins the current arguments with single spaces, stopping at the first null argument or after
// CONSOLE_MAX_TOKENS. Quoted tokens keep their quotes, so "outer 3 \"two words\"" comes back
// exactly as typed.
std::string argsLine()
{
    std::string line;
    for (int i = 0; i < CONSOLE_MAX_TOKENS; i++) {
        const char *arg = getConsoleArg(i);
        if (!arg)
            break;
        if (i)
            line += ' ';
        line += arg;
    }
    return line;
}

void recordHandler()
{
    calls.push_back(argsLine());
}
// The "other:" prefix lets an expected calls list tell which handler ran, e.g. that a refused
// second registration with otherHandler never replaced recordHandler.
void otherHandler()
{
    calls.push_back("other:" + argsLine());
}

// The sink is installed before consoleInit, so the welcome text also lands in printed and is then
// cleared. The input cursor is reset because tests set it directly and the cursor token the
// tokenizer reports depends on it.
class Console : public testing::Test {
protected:
    void SetUp() override
    {
        consoleSetScreenHooks(nullptr);
        consoleSetPrintSink(captureSink);
        consoleInit();
        printed.clear();
        calls.clear();
        consoleState.inputCursor = 0;
    }
    // Removing the sink stops console output after the test from landing in this file's buffer.
    void TearDown() override { consoleSetPrintSink(nullptr); }
};

// Copies the tokens out right after consoleTokenize, so later calls to the tokenizer cannot change
// the returned list.
std::vector<std::string> tokensOf(const char *line)
{
    consoleTokenize(line);
    std::vector<std::string> out;
    for (int i = 0; i < getConsoleArgCount(); i++)
        out.push_back(consoleState.tokens[i]);
    return out;
}

struct TokenCase {
    const char *line;
    std::vector<std::string> tokens;
};

// The cases show the rules: spaces, tabs and newlines separate tokens, and '\r' does not. A
// semicolon outside quotes ends the whole line, but not inside quotes ("\"a;b\";c"). A quote
// inside a word opens a run that ends the token at its closing quote ("ab\"c d\"e f" gives "ab\"c
// d\"", "e", "f"). An escaped quote does not close a run, and an unclosed one runs to the end.
TEST_F(Console, TokenizerSplitsOnSeparatorsAndQuotes)
{
    const TokenCase cases[] = {
        {"", {}},
        {"   \t\n ", {}},
        {"g_gamma 1.5", {"g_gamma", "1.5"}},
        {"  a \t\tb\nc   d  ", {"a", "b", "c", "d"}},
        // A semicolon ends the line: the second command is not run.
        {"g_videomode 640x480;g_gamma 2", {"g_videomode", "640x480"}},
        {"g_videomode ; g_gamma 2", {"g_videomode"}},
        {"; g_gamma 2", {}},
        // Quoted runs are one token and keep their quotes.
        {"font \"two words\"", {"font", "\"two words\""}},
        {"say \"a \\\"b\\\" c\" end", {"say", "\"a \\\"b\\\" c\"", "end"}},
        {"x \"no end here", {"x", "\"no end here"}},
        {"ab\"c d\"e f", {"ab\"c d\"", "e", "f"}},
        {"\"a;b\";c", {"\"a;b\""}},
        {"a\r", {"a\r"}},
    };
    for (const TokenCase &c : cases)
        EXPECT_EQ(tokensOf(c.line), c.tokens) << "line: " << c.line;
}

// Forty tokens give thirty-two, t0 to t31. getConsoleArg returns null for index 32 and for -1.
TEST_F(Console, TokenizerLimitsCountAndLength)
{
    std::string line;
    for (int i = 0; i < 40; i++)
        line += "t" + std::to_string(i) + " ";
    std::vector<std::string> tokens = tokensOf(line.c_str());
    ASSERT_EQ(tokens.size(), 32u);
    EXPECT_EQ(tokens[31], "t31");
    EXPECT_EQ(getConsoleArg(32), nullptr);
    EXPECT_EQ(getConsoleArg(-1), nullptr);

    std::string longToken(200, 'x');
    tokens = tokensOf(("cmd " + longToken + " next").c_str());
    ASSERT_EQ(tokens.size(), 3u);
    // The 200 x's are cut to 94 and the rest of that token is skipped, so "next" is the third
    // token and not a fragment of x's.
    EXPECT_EQ(tokens[1], std::string(94, 'x'));
    EXPECT_EQ(tokens[2], "next");

    // A long quoted token is cut too, and what follows it still counts.
    tokens = tokensOf(("\"" + longToken + "\" after").c_str());
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].size(), 94u);
}

// A cursor inside or at the end of a token gives that token's index. A cursor after a trailing
// space gives minus the index the next token would take: -1 after "font " and -2 after "font ab ".
// An empty line at cursor 0 gives 0.
TEST_F(Console, TokenizerTracksTheCursorToken)
{
    struct CursorCase {
        const char *line;
        int cursor;
        int expected;
    } cases[] = {
        {"font", 2, 0},   {"font", 4, 0}, {"font ", 5, -1}, {"font ab", 6, 1},
        {"font ab", 7, 1}, {"font ab ", 8, -2}, {"", 0, 0},   {"a b c", 0, 0},
    };
    for (const CursorCase &c : cases) {
        consoleState.inputCursor = c.cursor;
        consoleTokenize(c.line);
        EXPECT_EQ(getConsoleCursorToken(), c.expected) << c.line << " @" << c.cursor;
    }
}

// setConsoleArg refuses outside the two completing states. While completing arguments it refuses
// argument 0 but accepts one past the last, which raises the count from 2 to 3. While completing a
// prompt it accepts argument 0. Index 32 is always refused, and a 300-character value is cut to
// 94.
TEST_F(Console, SetArgOnlyWhileCompleting)
{
    consoleTokenize("font a");
    EXPECT_EQ(setConsoleArg(1, "b"), 0);
    consoleState.state = CONSOLE_COMPLETING_ARGS;
    EXPECT_EQ(setConsoleArg(0, "x"), 0);
    EXPECT_EQ(setConsoleArg(1, "tarnolix.fnt"), 1);
    EXPECT_EQ(setConsoleArg(2, "more"), 1);
    EXPECT_EQ(getConsoleArgCount(), 3);
    EXPECT_EQ(setConsoleArg(32, "x"), 0);
    consoleState.state = CONSOLE_COMPLETING_PROMPT;
    EXPECT_EQ(setConsoleArg(0, std::string(300, 'y').c_str()), 1);
    EXPECT_EQ(std::string(getConsoleArg(0)), std::string(94, 'y'));
    consoleState.state = CONSOLE_IDLE;
    EXPECT_EQ(argsLine(), std::string(94, 'y') + " tarnolix.fnt more");
}

TEST_F(Console, RegistrationRefusals)
{
    // consoleInit leaves only the built-in "clear" in the table, so new rows start at index 1.
    int base = consoleGetCommandCount(); // "clear"
    EXPECT_EQ(base, 1);
    // Only this row is kept. The later attempts show each refusal: a name repeated in any case, a
    // null or empty name, a null help, a null handler, a list callback equal to the handler, and a
    // 200-character name.
    consoleRegisterCommand("quit", "leave", recordHandler, nullptr, nullptr);
    consoleRegisterCommand("quit", "leave", otherHandler, nullptr, nullptr);
    consoleRegisterCommand("QUIT", "leave", otherHandler, nullptr, nullptr);
    consoleRegisterCommand(nullptr, "h", otherHandler, nullptr, nullptr);
    consoleRegisterCommand("", "h", otherHandler, nullptr, nullptr);
    consoleRegisterCommand("nohelp", nullptr, otherHandler, nullptr, nullptr);
    consoleRegisterCommand("nohandler", "h", nullptr, nullptr, nullptr);
    consoleRegisterCommand("same", "h", otherHandler, otherHandler, nullptr);
    consoleRegisterCommand(std::string(200, 'n').c_str(), "h", otherHandler, nullptr, nullptr);
    EXPECT_EQ(consoleGetCommandCount(), base + 1);
    EXPECT_EQ(consoleGetCommand(base)->handler, recordHandler);
    EXPECT_EQ(consoleGetCommand(base)->nameHash, nameHash("quit"));
    EXPECT_EQ(consoleGetCommand(base + 1), nullptr);
    EXPECT_EQ(consoleGetCommand(-1), nullptr);

    // The table holds 256 rows; later ones are refused.
    static char names[300][8];
    // With "clear" and "quit" already held, c000 to c253 fill the 254 free rows of the 256. So
    // c254 is the first one refused.
    for (int i = 0; i < 300; i++) {
        snprintf(names[i], sizeof(names[i]), "c%03d", i);
        consoleRegisterCommand(names[i], "h", otherHandler, nullptr, nullptr);
    }
    EXPECT_EQ(consoleGetCommandCount(), CONSOLE_MAX_COMMANDS);
    EXPECT_NE(consoleFindCommand("c253"), nullptr);
    EXPECT_EQ(consoleFindCommand("c254"), nullptr);
}

// Lookup ignores case. For names starting "g_" or "lv_", any one character may stand in the
// underscore's place ("gxvideomode", "g videomode", "LVxload"), but it cannot be left out
// ("gvideomode", "lvload"). The prefix letters themselves must match ("lxload" fails). "gx" finds
// "g_", while "g" and "lv" find nothing.
TEST_F(Console, LookupByHashWithTheUnderscoreRule)
{
    consoleRegisterCommand("g_videomode", "mode", recordHandler, nullptr, nullptr);
    consoleRegisterCommand("lv_load", "level", recordHandler, nullptr, nullptr);
    consoleRegisterCommand("g_", "short", recordHandler, nullptr, nullptr);
    consoleRegisterCommand("lv_", "short", recordHandler, nullptr, nullptr);
    const ConsoleCommand *mode = consoleFindCommandExact("g_videomode");
    const ConsoleCommand *load = consoleFindCommandExact("lv_load");
    const ConsoleCommand *shortG = consoleFindCommandExact("g_");
    ASSERT_NE(mode, nullptr);
    struct LookupCase {
        const char *typed;
        const ConsoleCommand *found;
    } cases[] = {
        {"g_videomode", mode}, {"G_VIDEOMODE", mode}, {"gxvideomode", mode}, {"g videomode", mode},
        {"Gvvideomode", mode}, {"gvideomode", nullptr}, {"lv_load", load},   {"LVxload", load},
        {"lvload", nullptr},   {"lxload", nullptr},   {"gx", shortG},       {"g", nullptr},
        {"lv", nullptr},       {"l", nullptr},        {"", nullptr},        {"videomode", nullptr},
    };
    for (const LookupCase &c : cases)
        EXPECT_EQ(consoleFindCommand(c.typed), c.found) << c.typed;
    EXPECT_EQ(consoleFindCommand(std::string(500, 'g').c_str()), nullptr);
    // The exact lookup applies neither case folding nor the underscore rule.
    EXPECT_EQ(consoleFindCommandExact("GXVIDEOMODE"), nullptr);
}

TEST_F(Console, ExecLineRunsOneCommand)
{
    consoleRegisterCommand("g_videomode", "mode", recordHandler, nullptr, nullptr);
    consoleRegisterCommand("g_gamma", "gamma", otherHandler, nullptr, nullptr);
    // Empty, blank, null and semicolon-first lines return 0. Any line with a first token returns
    // 1, even an unknown command, which prints nothing here.
    EXPECT_EQ(consoleExecLine(""), 0);
    EXPECT_EQ(consoleExecLine("   "), 0);
    EXPECT_EQ(consoleExecLine(";g_gamma 2"), 0);
    EXPECT_EQ(consoleExecLine(nullptr), 0);
    EXPECT_EQ(consoleExecLine("unknown 1 2"), 1);
    // The underscore rule finds g_videomode. The handler sees the name as typed, and the semicolon
    // keeps g_gamma from running.
    EXPECT_EQ(consoleExecLine("G-VIDEOMODE 640x480x32x60Hz;g_gamma 2"), 1);
    EXPECT_EQ(calls, std::vector<std::string>({"G-VIDEOMODE 640x480x32x60Hz"}));
    EXPECT_TRUE(printed.empty());
    // After an idle command the input and tokens are emptied.
    EXPECT_EQ(getConsoleArgCount(), 0);
    EXPECT_EQ(consoleState.input[0], '\0');
    EXPECT_STREQ(consoleState.prompt, ">");
}

// Runs further lines first (one of them empty, one unknown), then reads
// its own arguments.
std::string outerSeen;
int outerCursorBefore, outerCursorAfter;
// Runs lines from inside a handler, then reads its own cursor token and arguments. The test
// expects both unchanged, so a nested consoleExecLine must give the outer handler its token table
// back.
void nestingHandler()
{
    outerCursorBefore = getConsoleCursorToken();
    consoleExecLine("inner 7");
    consoleExecLine("");
    consoleExecLine("unknown 1 2 3 4");
    outerCursorAfter = getConsoleCursorToken();
    outerSeen = argsLine() + " (" + std::to_string(getConsoleArgCount()) + ")";
}
// Runs a line whose handler runs lines in turn.
void middleHandler()
{
    consoleExecLine("outer 3 x");
    calls.push_back("middle:" + argsLine());
}

TEST_F(Console, HandlersKeepTheirArgumentsAcrossNestedLines)
{
    consoleRegisterCommand("outer", "o", nestingHandler, nullptr, nullptr);
    consoleRegisterCommand("inner", "i", recordHandler, nullptr, nullptr);
    consoleRegisterCommand("middle", "m", middleHandler, nullptr, nullptr);
    EXPECT_EQ(consoleExecLine("outer 3 \"two words\""), 1);
    EXPECT_EQ(calls, std::vector<std::string>({"inner 7"}));
    // The count of 3 shows the quoted pair stayed one token after the empty and unknown inner
    // lines ran.
    EXPECT_EQ(outerSeen, "outer 3 \"two words\" (3)");
    EXPECT_EQ(outerCursorAfter, outerCursorBefore);
    // The outer line then ends as any other: the table is emptied.
    EXPECT_EQ(getConsoleArgCount(), 0);
    EXPECT_EQ(getConsoleArg(0), nullptr);

    calls.clear();
    EXPECT_EQ(consoleExecLine("middle a b"), 1);
    EXPECT_EQ(calls, std::vector<std::string>({"inner 7", "middle:middle a b"}));
    EXPECT_EQ(outerSeen, "outer 3 x (3)");
    EXPECT_EQ(getConsoleArgCount(), 0);
}

// Count how often the console calls each screen hook.
int clears, promptResets;
void onClear()
{
    clears++;
}
void onPromptReset()
{
    promptResets++;
}

TEST_F(Console, ClearAndPromptResetGoThroughTheScreenHooks)
{
    ConsoleScreenHooks hooks = {};
    hooks.clearText = onClear;
    hooks.resetPrompts = onPromptReset;
    consoleSetScreenHooks(&hooks);
    clears = promptResets = 0;
    // The upper-case "CLEAR" still runs the built-in, which calls each hook once.
    EXPECT_EQ(consoleExecLine("CLEAR"), 1);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(promptResets, 1);
    consoleSetScreenHooks(nullptr);
    // With the hooks removed, clear still succeeds and only the missing hook goes uncalled, so the
    // counter stays at 1.
    EXPECT_EQ(consoleExecLine("clear"), 1);
    EXPECT_EQ(clears, 1);
}

TEST_F(Console, PrintCutsAt1023Characters)
{
    // One formatted message is cut to 1023 characters before it reaches the sink.
    consolePrintf("%s", std::string(5000, 'p').c_str());
    EXPECT_EQ(printed.size(), 1023u);
    printed.clear();
    const char *empty = "";
    consolePrintf(empty, 0);
    consolePrintf(nullptr);
    EXPECT_TRUE(printed.empty());
    consoleInit();
    EXPECT_NE(printed.find("*** Welcome to Drovek command center! ***"), std::string::npos);
}

// Runs the test inside a fresh folder, as the game runs in its start folder.
class ConsoleFiles : public Console {
protected:
    void SetUp() override
    {
        Console::SetUp();
        // getcwd fails if the path needs more than the 4096 bytes of oldDir, and the assertion
        // then stops the test before any chdir.
        ASSERT_TRUE(getcwd(oldDir, sizeof(oldDir)));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(oldDir), 0);
        Console::TearDown();
    }
    testsupport::TempDir dir;
    char oldDir[4096];
};

TEST_F(ConsoleFiles, BatchLinesLongCrlfAndEmpty)
{
    consoleRegisterCommand("echo", "e", recordHandler, nullptr, nullptr);
    // "echo " is 5 characters, so 5 + 1015 = 1020, the longest line that runs; 1021 and 1022 are
    // refused.
    std::string ok1020 = "echo " + std::string(1015, 'a');   // 1020 characters: runs
    std::string long1021 = "echo " + std::string(1016, 'b'); // refused
    std::string long1022 = "echo " + std::string(1017, 'c'); // refused
    std::string long3000 = "echo " + std::string(2995, 'd'); // refused, longer than the buffer
    std::string text = "echo first\r\n"      // 0
                       "\n"                  // 1
                       "\r\n"                // 2
                       + ok1020 + "\n"       // 3
                       + long1021 + "\n"     // 4
                       + long1022 + "\n"     // 5
                       + "echo after1022\n"  // 6
                       + long3000 + "\r\n"   // 7
                       + "echo after3000\n"  // 8
                       + "unknown x\n"       // 9
                       + "echo a;echo b\n"   // 10
                       + "echo last";        // 11, no newline
    ASSERT_TRUE(testsupport::writeFile(dir.file("batch.cfg"), text));
    consoleExecBatch("batch.txt"); // the extension becomes "cfg"
    // Handlers see tokens cut to 94 characters.
    std::vector<std::string> expected = {"echo first", "echo " + std::string(94, 'a'), "echo after1022",
                                         "echo after3000", "echo a", "echo last"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(printed, "unable exec line 4, line too long !!\n"
                       "unable exec line 5, line too long !!\n"
                       "unable exec line 7, line too long !!\n");
}

TEST_F(ConsoleFiles, BatchLineOfExactBufferSizeDoesNotEatTheNext)
{
    consoleRegisterCommand("echo", "e", recordHandler, nullptr, nullptr);
    // 1023 characters fill the buffer with the newline still unread.
    std::string text = "echo " + std::string(1018, 'z') + "\necho next\n" + "echo " + std::string(1017, 'y') +
                       "\r\necho crlf-next\n";
    ASSERT_TRUE(testsupport::writeFile(dir.file("b.cfg"), text));
    consoleExecBatch("b");
    EXPECT_EQ(calls, std::vector<std::string>({"echo next", "echo crlf-next"}));
    EXPECT_EQ(printed, "unable exec line 0, line too long !!\nunable exec line 2, line too long !!\n");
}

// A line's length counts every byte it holds, a NUL too: a line too long
// to run is skipped whole, and no part of it runs as a command of its own
// ("echo tail" comes right after the buffer's 1023 bytes). A short line
// runs up to its NUL.
TEST_F(ConsoleFiles, BatchLineLengthCountsEveryByte)
{
    consoleRegisterCommand("echo", "e", recordHandler, nullptr, nullptr);
    std::string nul(1, '\0');
    std::string text = "echo head" + nul + std::string(1013, 'x') + "echo tail\n" + // 0: 1032 bytes
                       "echo short" + nul + "echo hidden\n" +                          // 1
                       "echo after\n";                                                 // 2
    ASSERT_TRUE(testsupport::writeFile(dir.file("b.cfg"), text));
    consoleExecBatch("b");
    EXPECT_EQ(calls, std::vector<std::string>({"echo short", "echo after"}));
    EXPECT_EQ(printed, "unable exec line 0, line too long !!\n");
}

TEST_F(ConsoleFiles, MissingBatchNamesTheGivenFile)
{
    // A missing file returns 0, and the message names the file as given, extension included.
    EXPECT_EQ(consoleExecBatch("missing.ini"), 0);
    EXPECT_EQ(printed, "file:missing.ini not found.\n");
}

// Only a regular file is run: /dev/zero never ends and a FIFO's open
// waits for a writer, so either held the start-up for ever. They and the files that cannot be opened are told apart from a
// missing file.
TEST_F(ConsoleFiles, BatchThatIsNoRegularFileIsNotRead)
{
    // Each non-regular file makes consoleExecBatch return -1 with no line run. The message uses
    // the name as given, without ".cfg", and for the self-link it carries the system's error text.
    consoleRegisterCommand("echo", "e", recordHandler, nullptr, nullptr);
    struct Case {
        const char *what;
        std::function<bool()> make;
        const char *message;
    } cases[] = {
        {"a link to /dev/zero", [] { return symlink("/dev/zero", "b.cfg") == 0; },
         "file:b cannot be read: not a regular file.\n"},
        {"a FIFO", [] { return mkfifo("b.cfg", 0600) == 0; }, "file:b cannot be read: not a regular file.\n"},
        {"a folder", [] { return mkdir("b.cfg", 0700) == 0; }, "file:b cannot be read: not a regular file.\n"},
        {"a link to itself", [] { return symlink("b.cfg", "b.cfg") == 0; },
         "file:b cannot be read: Too many levels of symbolic links.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case leaves a link, FIFO or folder behind, so it is removed before the next one is
        // made.
        std::filesystem::remove_all(dir.file("b.cfg"));
        ASSERT_TRUE(c.make());
        printed.clear();
        calls.clear();
        EXPECT_EQ(consoleExecBatch("b"), -1);
        EXPECT_EQ(printed, c.message);
        EXPECT_TRUE(calls.empty());
    }
}

// A regular file is read whole whatever its size: the line after 8 MB of
// empty lines runs too.
TEST_F(ConsoleFiles, ALargeBatchFileIsReadWhole)
{
    consoleRegisterCommand("echo", "e", recordHandler, nullptr, nullptr);
    // 8 << 20 is 8,388,608 empty lines between the two commands.
    ASSERT_TRUE(testsupport::writeFile("b.cfg", "echo big\n" + std::string(8 << 20, '\n') + "echo end\n"));
    EXPECT_EQ(consoleExecBatch("b"), 1);
    EXPECT_EQ(calls, std::vector<std::string>({"echo big", "echo end"}));
    EXPECT_EQ(printed, "");
}

// What the player must see reaches standard error too, as one line.
TEST_F(Console, ReportsGoToTheConsoleAndStandardError)
{
    testing::internal::CaptureStderr();
    consoleReport("\nfatal error:(%s) not enough memory!\n", "initGame");
    // Standard error gets the message on one line with a prefix and without the leading newline,
    // while the console gets it unchanged.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "drovek: fatal error:(initGame) not enough memory!\n");
    EXPECT_EQ(printed, "\nfatal error:(initGame) not enough memory!\n");
}

int savedValue;
int savedOther;
// These handlers read argument 1 as the setting's value, so running a written configuration back
// sets savedValue and savedOther.
void valueCommand()
{
    const char *arg = getConsoleArg(1);
    if (arg)
        savedValue = atoi(arg);
}
void valueSave()
{
    // Argument 0 is the command's name during a save, so the line is written under the registered
    // name, "g_Other" keeping its case.
    configPrintf("%s %d\n", getConsoleArg(0), savedValue);
}
void otherCommand()
{
    const char *arg = getConsoleArg(1);
    if (arg)
        savedOther = atoi(arg);
}
// Two lines for one command. Read back, the second one wins, so savedOther ends at 8 and must be
// set to 7 again before the rewrite.
void otherSave()
{
    configPrintf("%s %d \n", getConsoleArg(0), savedOther);
    configPrintf("%s %d \n", getConsoleArg(0), savedOther + 1);
}

TEST_F(ConsoleFiles, ConfigRewriteIsIdempotent)
{
    consoleRegisterCommand("g_value", "v", valueCommand, nullptr, valueSave);
    consoleRegisterCommand("nosave", "n", recordHandler, nullptr, nullptr);
    consoleRegisterCommand("g_Other", "o", otherCommand, nullptr, otherSave);
    savedValue = 42;
    savedOther = 7;
    consoleWriteConfig("drovek.cfg");
    std::string first = testsupport::readFile(dir.file("drovek.cfg"));
    // Only commands with a save callback are written, in registration order, and trailing spaces
    // are kept.
    EXPECT_EQ(first, "g_value 42\ng_Other 7 \ng_Other 8 \n");

    // Read back through the same commands, then written again: identical.
    savedValue = 0;
    savedOther = 0;
    consoleExecBatch("drovek.cfg");
    EXPECT_EQ(savedValue, 42);
    EXPECT_EQ(savedOther, 8);
    savedOther = 7;
    // consoleSaveConfig writes the same file here, and both ways of writing give identical bytes.
    consoleSaveConfig();
    EXPECT_EQ(testsupport::readFile(dir.file("drovek.cfg")), first);
    consoleWriteConfig("drovek.cfg");
    EXPECT_EQ(testsupport::readFile(dir.file("drovek.cfg")), first);

    // Outside a write, configPrintf writes nothing anywhere.
    configPrintf("stray %d\n", 1);
    EXPECT_EQ(testsupport::readFile(dir.file("drovek.cfg")), first);
}

// A write that fails half way (here a full disk, with room for the message
// on standard error but not for the file) keeps the previous file whole,
// leaves no scratch file and says so once.
void longSave()
{
    // The 158-byte line on top of the 10 bytes of "g_value 6\n" passes the 100-byte limit, so the
    // write fails partway through.
    configPrintf("%s %s\n", getConsoleArg(0), std::string(150, 'x').c_str());
}
TEST_F(ConsoleFiles, FailedConfigWriteKeepsThePreviousFile)
{
    consoleRegisterCommand("g_value", "v", valueCommand, nullptr, valueSave);
    consoleRegisterCommand("g_long", "l", recordHandler, nullptr, longSave);
    const std::string longLine = "g_long " + std::string(150, 'x') + "\n";
    savedValue = 5;
    consoleWriteConfig("drovek.cfg");
    std::string previous = testsupport::readFile(dir.file("drovek.cfg"));
    ASSERT_EQ(previous, "g_value 5\n" + longLine);
    savedValue = 6;
    printed.clear();
    testing::internal::CaptureStderr();
    {
        // The limit lasts only for this block. The write after it runs without the limit and must
        // succeed.
        testsupport::FileSizeLimit full(100);
        ASSERT_TRUE(full.ok());
        consoleWriteConfig("drovek.cfg");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "drovek: cannot write file:drovek.cfg, the previous one is kept.\n");
    EXPECT_EQ(testsupport::readFile(dir.file("drovek.cfg")), previous);
    EXPECT_EQ(printed, "cannot write file:drovek.cfg, the previous one is kept.\n");
    // No file ending in ".new" may remain in the folder after the failed write.
    EXPECT_TRUE(testsupport::filesEndingWith(dir.path(), ".new").empty());
    // The next write works again.
    consoleWriteConfig("drovek.cfg");
    EXPECT_EQ(testsupport::readFile(dir.file("drovek.cfg")), "g_value 6\n" + longLine);
}

TEST_F(ConsoleFiles, UncreatableConfigIsReported)
{
    testing::internal::CaptureStderr();
    // A folder that does not exist is reported as a file that cannot be created, on standard error
    // with the prefix and on the console without it.
    consoleWriteConfig("no/such/folder/drovek.txt");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "drovek: cannot create file:no/such/folder/drovek.txt.\n");
    EXPECT_EQ(printed, "cannot create file:no/such/folder/drovek.txt.\n");
}

// A configuration kept at start-up (it could not be read) is not replaced
// at exit, and that is said.
TEST_F(ConsoleFiles, AKeptConfigurationIsNotWritten)
{
    consoleRegisterCommand("g_value", "v", valueCommand, nullptr, valueSave);
    ASSERT_TRUE(testsupport::writeFile(dir.file("drovek.cfg"), std::string("g_value 3\n")));
    // After consoleKeepConfig, consoleSaveConfig leaves the file as it was and explains why on
    // standard error.
    consoleKeepConfig();
    testing::internal::CaptureStderr();
    consoleSaveConfig();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "drovek: drovek.cfg could not be read at start-up: it is kept "
                                                      "as it is and the settings are not saved.\n");
    EXPECT_EQ(testsupport::readFile(dir.file("drovek.cfg")), "g_value 3\n");
    // A console started afresh writes it again.
    consoleInit();
    consoleRegisterCommand("g_value", "v", valueCommand, nullptr, valueSave);
    savedValue = 4;
    consoleSaveConfig();
    EXPECT_EQ(testsupport::readFile(dir.file("drovek.cfg")), "g_value 4\n");
}

} // namespace
