// The console screen: its text buffer, drawing and paging, line editing by
// scripted keys, history, completion and prompts.
#include "console/console.h"
#include "console/console_local.h"
#include "console/console_screen.h"
#include "console/console_screen_local.h"
#include "platform/input.h"
#include "port/glfw2.h"
#include "port/glfw2_fake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A 640x480 screen with an 8x16 font; every text drawn is recorded.
struct DrawnText {
    float x, y;
    float rgb[3];
    std::string text;
};

std::vector<DrawnText> drawn;
int screenWidth = 640, screenHeight = 480;
double fakeNow = 0.0;
std::vector<std::string> fontLoads;
int fontLoadsSucceed = 1;
int screenTextBegun = 0;

int fakeScreenSize(int *w, int *h)
{
    *w = screenWidth;
    *h = screenHeight;
    return screenWidth > 0;
}
double fakeSeconds() { return fakeNow; }
int fakeFontHeight() { return 16; }
int fakeAdvance(int) { return 8; }
int fakeLoadMetrics(char *path)
{
    fontLoads.push_back(path);
    return fontLoadsSucceed;
}
int fakeLoadTexture(char *path)
{
    fontLoads.push_back(path);
    return fontLoadsSucceed;
}
std::string fakeLoadedFont = "tarnolix3.fnt";
const char *fakeFontName() { return fakeLoadedFont.c_str(); }
void fakeDrawText(float x, float y, float r, float g, float b, const char *text)
{
    drawn.push_back({x, y, {r, g, b}, text});
}
void fakeDrawGradient(float x, float y, const int *, const int *, const char *text)
{
    drawn.push_back({x, y, {-1, -1, -1}, text});
}
void fakeBeginScreenText(int, int) { screenTextBegun++; }

const ConsoleDrawInterface fakeDraw = {
    fakeScreenSize, fakeSeconds,  fakeFontHeight, fakeAdvance,     fakeLoadMetrics,     fakeLoadTexture,
    fakeFontName,   nullptr,      nullptr,        nullptr,         fakeBeginScreenText, nullptr,
    fakeDrawText,   fakeDrawGradient,
};

std::vector<std::string> ran;

std::string argsLine()
{
    std::string line;
    for (int i = 0; i < CONSOLE_MAX_TOKENS && getConsoleArg(i); i++)
        line += (i ? " " : "") + std::string(getConsoleArg(i));
    return line;
}

void runHandler() { ran.push_back(argsLine()); }
void otherHandler() { ran.push_back("other:" + argsLine()); }

// Completion of "g_mode": argument 1 cycles a, b, c.
int modeCycle = 0;
void modeList()
{
    static const char *const names[] = {"a", "b", "c"};
    setConsoleArg(1, names[modeCycle++ % 3]);
}

// Presses one key for one frame (with Shift held when asked).
void press(int key, bool shift = false)
{
    if (shift)
        glfw2FakeSetKey(GLFW_KEY_LSHIFT, 1);
    updateKeyboard();
    glfw2FakeSetKey(key, 1);
    updateKeyboard();
    consoleHandleKeys();
    consoleDraw();
    glfw2FakeSetKey(key, 0);
    if (shift)
        glfw2FakeSetKey(GLFW_KEY_LSHIFT, 0);
    updateKeyboard();
}

// The key (and Shift) that types c.
void typeChar(char c)
{
    for (int shifted = 0; shifted < 2; shifted++) {
        for (int code = 32; code < 256; code++) {
            if (getKeyChar(code, shifted) == (unsigned char)c) {
                press(code, shifted != 0);
                return;
            }
        }
    }
    FAIL() << "no key types " << c;
}

void type(const char *text)
{
    for (; *text; text++)
        typeChar(*text);
}

class ConsoleScreen : public testing::Test {
protected:
    void SetUp() override
    {
        glfw2FakeEnable(1);
        glfw2FakeReset();
        clearKeyboardState();
        updateKeyboard();
        consoleSetDrawInterface(&fakeDraw);
        consoleScreenInstall();
        consoleInit();
        consoleRegisterCommand("g_videomode", "change video mode.", runHandler, nullptr, nullptr);
        consoleRegisterCommand("g_mode", "a mode.", otherHandler, modeList, nullptr);
        consoleRegisterCommand("quit", "exit app", runHandler, nullptr, nullptr);
        consoleRegisterCommand("web", "http://example.org/", runHandler, nullptr, nullptr);
        consoleState.state = CONSOLE_IDLE;
        consoleExecLine("clear");
        consoleHide();
        consoleShow();
        consoleDraw();
        drawn.clear();
        ran.clear();
        fontLoads.clear();
        fontLoadsSucceed = 1;
        fakeLoadedFont = "tarnolix3.fnt";
        screenWidth = 640;
        screenHeight = 480;
        modeCycle = 0;
        screenTextBegun = 0;
    }
    void TearDown() override
    {
        glfw2FakeEnable(0);
        consoleSetPrintSink(nullptr);
        consoleSetScreenHooks(nullptr);
        consoleSetDrawInterface(nullptr);
    }

    static std::string text() { return std::string(consoleGetText(), (size_t)consoleGetTextLength()); }
    static std::string input() { return consoleGetInput(); }
    // The texts of the last frame, one per drawn element.
    static std::vector<std::string> frame()
    {
        drawn.clear();
        consoleDraw();
        std::vector<std::string> out;
        for (const DrawnText &d : drawn)
            out.push_back(d.text);
        return out;
    }
};

TEST_F(ConsoleScreen, PrintingAppendsAndNeverOverflows)
{
    consolePrintf("abc %d\n", 7);
    EXPECT_EQ(text(), "abc 7\n");
    EXPECT_EQ(consoleGetText()[consoleGetTextLength()], '\0');
    consolePrintf("%s", "");
    consolePrintf(nullptr);
    EXPECT_EQ(text(), "abc 7\n");

    std::string block(1000, 'x');
    for (int i = 0; i < 300; i++)
        consolePrintf("%s\n", block.c_str());
    EXPECT_EQ(consoleGetTextLength(), CONSOLE_TEXT_SIZE - 1);
    EXPECT_EQ(consoleGetText()[CONSOLE_TEXT_SIZE - 1], '\0');
    // Printing does not depend on the shown flag.
    consoleExecLine("clear");
    consoleHide();
    consolePrintf("hidden\n");
    EXPECT_EQ(text(), "hidden\n");
}

TEST_F(ConsoleScreen, DrawsTheLastPageThenThePromptAndCursor)
{
    for (int i = 0; i < 40; i++)
        consolePrintf("line%d\n", i);
    std::vector<std::string> texts = frame();
    // 480 / 16 - 2 = 28 lines: line12 .. line39, then the prompt and the cursor.
    ASSERT_EQ(texts.size(), 30u);
    EXPECT_EQ(texts[0], "line12");
    EXPECT_EQ(texts[27], "line39");
    EXPECT_EQ(texts[28], ">");
    EXPECT_EQ(texts[29], "_");
    EXPECT_FLOAT_EQ(drawn[0].x, -320);
    EXPECT_FLOAT_EQ(drawn[0].y, 240 - 16);
    EXPECT_FLOAT_EQ(drawn[1].y, 240 - 32);
    EXPECT_EQ(consoleGetMaxInputLength(), 640 / 8 - 1);
    // The cursor blinks every 0.1 s.
    fakeNow += 0.15;
    EXPECT_EQ(frame().size(), 29u);
}

TEST_F(ConsoleScreen, WordsAreColouredAndTabsAlignToColumns)
{
    consolePrintf("readme.txt\trun.bat  [x]\n");
    frame();
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].text, "readme.txt");
    EXPECT_EQ(drawn[0].rgb[0], 1.0f);
    // A tab after 10 columns goes to column 16; the pen to x + 17 cells.
    EXPECT_EQ(drawn[1].text, "run.bat");
    EXPECT_FLOAT_EQ(drawn[1].x, -320 + 17 * 8);
    EXPECT_EQ(drawn[1].rgb[1], 0.0f);
    // Two spaces: column 23 + 2 = 25.
    EXPECT_EQ(drawn[2].text, "[x]");
    EXPECT_FLOAT_EQ(drawn[2].x, -320 + 26 * 8);

    struct ColourCase {
        const char *word;
        float r, g, b;
    } cases[] = {
        {"A.TXT", 1, 1, 1},     {"x.bat", 1, 0, 0},    {"x.exe", 0, 1, 0},   {"x.zip", 1, 0, 1},
        {"makefile.c", .5f, .5f, .5f}, {"x.dsp", .2f, .2f, .2f}, {"x.dsw", .2f, .2f, .2f}, {"x.cpp", .7f, .7f, .7f},
        {"Makefile", .5f, .5f, .5f},   {"<TAB>", 1, 1, 0},  {"[-DROVEK-]", 1, 1, 0}, {"plain", .7f, .7f, .7f},
        {"<only", .7f, .7f, .7f},
    };
    for (const ColourCase &c : cases) {
        float rgb[3];
        setColorForFileName(c.word, rgb);
        EXPECT_FLOAT_EQ(rgb[0], c.r) << c.word;
        EXPECT_FLOAT_EQ(rgb[1], c.g) << c.word;
        EXPECT_FLOAT_EQ(rgb[2], c.b) << c.word;
    }
}

TEST_F(ConsoleScreen, TypingEditingKeysAndExecution)
{
    type("quit");
    EXPECT_EQ(input(), "quit");
    // Shift, an arrow and an F key type nothing.
    press(GLFW_KEY_LSHIFT);
    press(GLFW_KEY_RSHIFT);
    press(GLFW_KEY_F3);
    EXPECT_EQ(input(), "quit");
    press(GLFW_KEY_LEFT);
    press(GLFW_KEY_LEFT);
    EXPECT_EQ(consoleGetInputCursor(), 2);
    typeChar('x');
    EXPECT_EQ(input(), "quxit");
    press(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(input(), "quit");
    press(GLFW_KEY_DEL);
    EXPECT_EQ(input(), "qut");
    press(GLFW_KEY_HOME);
    press(GLFW_KEY_DEL);
    EXPECT_EQ(input(), "ut");
    // Backspace at cursor 0 empties the line.
    press(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(input(), "");
    press(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(input(), "");

    type("quit now");
    press(GLFW_KEY_ENTER);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], "quit now");
    EXPECT_EQ(input(), "");
    // The echoed line is stored with its terminator.
    EXPECT_EQ(text(), std::string(">quit now") + '\0');
    // Enter on an empty line adds a line holding only the prompt.
    press(GLFW_KEY_KP_ENTER);
    EXPECT_EQ(text(), std::string(">quit now") + '\0' + ">\n");
    std::vector<std::string> texts = frame();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], ">quit");
    EXPECT_EQ(texts[1], " now");
    EXPECT_EQ(texts[2], ">");

    // Input stops at the maximum length.
    for (int i = 0; i < 100; i++)
        typeChar('a');
    EXPECT_EQ((int)input().size(), consoleGetMaxInputLength());
    press(GLFW_KEY_ESC);
    EXPECT_EQ(input(), "");
}

// Escape first clears a line; on an empty line it closes the console,
// whose keys then go back to the game.
TEST_F(ConsoleScreen, EscapeOnAnEmptyLineClosesTheConsole)
{
    type("web");
    press(GLFW_KEY_ESC);
    EXPECT_EQ(input(), "");
    EXPECT_TRUE(consoleIsShown());
    press(GLFW_KEY_ESC);
    EXPECT_FALSE(consoleIsShown());
    typeChar('a');
    EXPECT_EQ(input(), "");
    consoleShow();
    typeChar('a');
    EXPECT_EQ(input(), "a");
}

TEST_F(ConsoleScreen, HistoryCyclesThroughHeldEntries)
{
    press(GLFW_KEY_UP);
    EXPECT_EQ(input(), "");
    type("web 1");
    press(GLFW_KEY_ENTER);
    type("web 2");
    press(GLFW_KEY_ENTER);
    type("web 2");
    press(GLFW_KEY_ENTER); // equal to the newest: not added again
    const char *ups[] = {"web 2", "web 1", "web 2"};
    for (const char *expected : ups) {
        press(GLFW_KEY_UP);
        EXPECT_EQ(input(), expected);
    }
    press(GLFW_KEY_DOWN);
    EXPECT_EQ(input(), "web 1");
    press(GLFW_KEY_DOWN);
    EXPECT_EQ(input(), "web 2");
    press(GLFW_KEY_DOWN);
    EXPECT_EQ(input(), "web 1");
    // Only four entries are kept.
    press(GLFW_KEY_ESC);
    for (const char *line : {"web 3", "web 4", "web 5", "web 6"}) {
        type(line);
        press(GLFW_KEY_ENTER);
    }
    std::vector<std::string> seen;
    for (int i = 0; i < 5; i++) {
        press(GLFW_KEY_UP);
        seen.push_back(input());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"web 6", "web 5", "web 4", "web 3", "web 6"}));
}

TEST_F(ConsoleScreen, NameCompletion)
{
    struct Case {
        const char *typed;
        const char *after;
    } cases[] = {
        {"g_vi", "g_videomode"},
        {"gvid", "g_id"},          // the underscore rule, then no match
        {"G_VIDEOMODE", "G_VIDEOMODE "},
        {"gxvideomode", "g_videomode "},
        {"we", "we"},             // neither g nor lv: no further completion
        {"quit", "quit "},
    };
    for (const Case &c : cases) {
        if (!input().empty())
            press(GLFW_KEY_ESC); // clears the line (on an empty one it would close the console)
        type(c.typed);
        press(GLFW_KEY_TAB);
        EXPECT_EQ(input(), c.after) << c.typed;
        EXPECT_EQ(consoleGetInputCursor(), (int)strlen(c.after)) << c.typed;
    }
    // Several candidates are listed, padded to the longest plus 4.
    press(GLFW_KEY_ESC); // the line is not empty
    type("g_");
    press(GLFW_KEY_TAB);
    EXPECT_EQ(input(), "g_");
    EXPECT_EQ(text(), "g_videomode    change video mode.\n"
                      "g_mode         a mode.\n");
}

// In the 480-pixel portrait window a help too wide for the line goes on
// over lines indented to its column: every drawn word stays on screen.
TEST_F(ConsoleScreen, ListingWrapsHelpsToTheWindowWidth)
{
    screenWidth = 480;
    screenHeight = 640;
    consoleRegisterCommand("g_glviewExtensions", "show OpenGL extensions.", runHandler, nullptr, nullptr);
    consoleRegisterCommand("g_stats", "display current program statistics (memory used, drivers, etc..)",
                           runHandler, nullptr, nullptr);
    consoleRegisterCommand("g_long", "averyveryverylongwordthatcannotbreakanywhereatallnowhereatallreally",
                           runHandler, nullptr, nullptr);
    press(GLFW_KEY_TAB);
    std::string listing = text();
    std::string column(22, ' ');
    EXPECT_NE(listing.find("\ng_stats               display current program statistics\n" + column +
                           "(memory used, drivers, etc..)\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("\ng_glviewExtensions    show OpenGL extensions.\n"), std::string::npos);
    frame();
    for (const DrawnText &d : drawn)
        EXPECT_LE(d.x + 8.0f * (float)d.text.size(), 240.0f) << d.text;
}

// Every drawn piece lies within the screen's width (8-pixel glyphs on a
// view centred on the screen).
void expectWithinWidth(int width)
{
    for (const DrawnText &d : drawn) {
        EXPECT_GE(d.x, -width / 2.0f) << d.text;
        EXPECT_LE(d.x + 8.0f * (float)d.text.size(), width / 2.0f) << d.text;
    }
}

std::string withoutBlanks(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n')
            out += c;
    return out;
}

// A line wider than the window goes on over the rows below: at a space, or
// inside a word wider than a row (a long path); tab-aligned figures that
// would pass the edge start the next row. Nothing is lost or cut.
TEST_F(ConsoleScreen, LinesWiderThanTheWindowWrap)
{
    screenWidth = 480;
    screenHeight = 640;
    const std::string lines[] = {
        "file not found :/work/wt/console/build-test/USRDIR/dataDrovek/entities/level01/level/nothing.level \n",
        "\tscenes:\t\t\t\t   4 Kbytes\t used:  12\t(3/100)\n",
        "Please press <TAB> key for the complete list of available editor commands...\n",
        "short line\n",
        "a label of exactly forty characters.....\t\t65 units\n",
    };
    std::string all;
    for (const std::string &line : lines) {
        consolePrintf("%s", line.c_str());
        all += line;
    }
    const std::string path = ":/work/wt/console/build-test/USRDIR/dataDrovek/entities/level01/level/nothing.level";
    EXPECT_EQ(consoleCountLines(), 3 + 2 + 2 + 1 + 2);
    frame();
    expectWithinWidth(480);
    std::string seen;
    for (size_t i = 0; i + 2 < drawn.size(); i++) // the prompt and the cursor last
        seen += drawn[i].text;
    EXPECT_EQ(withoutBlanks(seen), withoutBlanks(all));
    // The path starts the next row two cells in, and goes on below where
    // it stops fitting: 58 characters of 8 pixels from x = 16.
    ASSERT_GE(drawn.size(), 5u);
    EXPECT_EQ(drawn[3].text, path.substr(0, 58));
    EXPECT_EQ(drawn[4].text, path.substr(58));
    EXPECT_FLOAT_EQ(drawn[3].x, -240 + 16);
    EXPECT_FLOAT_EQ(drawn[3].y, drawn[0].y - 16);
    EXPECT_FLOAT_EQ(drawn[4].y, drawn[0].y - 32);
    // The figures after the tabs: " used:" at column 56 would pass the edge
    // and starts the next row, the rest of the line follows it there.
    auto piece = [](const std::string &text) {
        for (const DrawnText &d : drawn)
            if (d.text == text)
                return d;
        ADD_FAILURE() << "no piece " << text;
        return DrawnText{};
    };
    EXPECT_FLOAT_EQ(piece(" Kbytes").y, piece("scenes:").y);
    EXPECT_FLOAT_EQ(piece("used:").y, piece("scenes:").y - 16);
    EXPECT_FLOAT_EQ(piece("used:").x, -240 + 16);
    EXPECT_FLOAT_EQ(piece("(3/100)").y, piece("used:").y);
    EXPECT_FLOAT_EQ(piece("editor").y, piece("Please").y - 16);
    // A figure keeps its unit: "65" would fit after the tabs, " units" not,
    // so both start the next row.
    EXPECT_FLOAT_EQ(piece("65").x, -240 + 16);
    EXPECT_FLOAT_EQ(piece("65").y, piece("a").y - 16);
    EXPECT_FLOAT_EQ(piece(" units").y, piece("65").y);
}

// Paging counts the screen's rows: a listing of lines of two rows each shows
// a page of rows, the notice and a long input line wrap to the window too.
TEST_F(ConsoleScreen, PagingCountsRowsAndTheLastLineWraps)
{
    screenWidth = 320;
    screenHeight = 640;
    consoleResetPage();
    for (int i = 0; i < 30; i++)
        consolePrintf("line%02d %s\n", i, std::string(36, 'x').c_str());
    ASSERT_TRUE(consoleIsPaging());
    EXPECT_EQ(consoleCountLines(), 60);
    std::vector<std::string> texts = frame();
    expectWithinWidth(320);
    // 640 / 16 - 2 = 38 rows: lines 0 to 18, then the notice over two rows.
    ASSERT_EQ(texts.size(), 38u + 2u);
    EXPECT_EQ(texts[36], "line18");
    EXPECT_EQ(texts[38] + " " + texts[39], "<press any key to continue> or <PAGEUP / PAGEDOWN>");
    EXPECT_FLOAT_EQ(drawn[39].y, drawn[38].y - 16);
    // The key's frame draws the rest, from row 38 on.
    drawn.clear();
    typeChar('x');
    EXPECT_EQ(consoleGetPagingOffset(), 38);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].text, "line19");
    EXPECT_FALSE(consoleIsPaging());

    // The longest input: the prompt and 39 characters fill the row, the
    // cursor starts the next.
    for (int i = 0; i < 60; i++)
        typeChar('a');
    ASSERT_EQ(input().size(), 39u);
    texts.clear();
    for (int blink = 0; blink < 2 && (texts.empty() || texts.back() != "_"); blink++) {
        fakeNow += 0.15;
        texts = frame();
    }
    expectWithinWidth(320);
    ASSERT_EQ(texts.back(), "_");
    EXPECT_FLOAT_EQ(drawn.back().x, -160);
    EXPECT_FLOAT_EQ(drawn.back().y, drawn[drawn.size() - 2].y - 16);
    // A prompt and the input over two rows.
    press(GLFW_KEY_ESC);
    consolePrompt("a long question of a prompt:", 0, nullptr, nullptr, std::string(30, 'b').c_str());
    frame();
    expectWithinWidth(320);
    press(GLFW_KEY_ESC);
}

TEST_F(ConsoleScreen, TabOnAnEmptyLineListsEveryCommandAndPages)
{
    for (int i = 0; i < 80; i++) {
        static char names[80][16];
        snprintf(names[i], sizeof(names[i]), "cmd%02d", i);
        consoleRegisterCommand(names[i], "help", runHandler, nullptr, nullptr);
    }
    press(GLFW_KEY_TAB);
    std::string listing = text();
    EXPECT_EQ(listing.substr(0, 15), "\ncommands list:");
    EXPECT_NE(listing.find("\nclear          clear console text\n"), std::string::npos);
    EXPECT_NE(listing.find("\ng_videomode    change video mode.\n"), std::string::npos);
    EXPECT_EQ(consoleCountLines(), 2 + 85);
    ASSERT_TRUE(consoleIsPaging());

    std::vector<std::string> texts = frame();
    EXPECT_EQ(texts.back(), "<press any key to continue> or <PAGEUP / PAGEDOWN>");
    EXPECT_EQ(texts[0], "commands");
    EXPECT_EQ(texts[1], " list:");
    // A typed key pages forward, Page Up back, any other key forward.
    typeChar('x');
    EXPECT_EQ(consoleGetPagingOffset(), 28);
    EXPECT_EQ(input(), "");
    press(GLFW_KEY_PAGEUP);
    EXPECT_EQ(consoleGetPagingOffset(), 0);
    press(GLFW_KEY_PAGEUP);
    EXPECT_EQ(consoleGetPagingOffset(), 0);
    press(GLFW_KEY_PAGEDOWN);
    press(GLFW_KEY_ENTER);
    EXPECT_EQ(consoleGetPagingOffset(), 56);
    EXPECT_TRUE(ran.empty());
    texts = frame();
    EXPECT_EQ(texts[0], "cmd49");
    // 87 - 84 lines is less than a page: paging ends with this page.
    press(GLFW_KEY_DOWN);
    EXPECT_FALSE(consoleIsPaging());
    texts = frame();
    EXPECT_EQ(texts.back(), "_");
    EXPECT_EQ(texts[texts.size() - 2], ">");
    EXPECT_EQ(texts[0], "cmd52");

    press(GLFW_KEY_TAB);
    EXPECT_TRUE(consoleIsPaging());
    press(GLFW_KEY_ESC);
    EXPECT_FALSE(consoleIsPaging());
}

TEST_F(ConsoleScreen, ArgumentCompletionCyclesThroughTheListCallback)
{
    type("g_mode ");
    press(GLFW_KEY_TAB);
    EXPECT_EQ(input(), "g_mode a");
    press(GLFW_KEY_TAB);
    EXPECT_EQ(input(), "g_mode b");
    press(GLFW_KEY_ENTER);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], "other:g_mode b");

    type("nothing ");
    press(GLFW_KEY_TAB);
    EXPECT_NE(text().find("unknown command\n"), std::string::npos);
    press(GLFW_KEY_ESC);
    // No list callback: nothing changes.
    type("quit  x");
    press(GLFW_KEY_TAB);
    EXPECT_EQ(input(), "quit  x");
}

// A chain of two prompts, as the key-binding command opens them.
std::vector<std::string> submitted;
void secondSubmit(int user, const char *text) { submitted.push_back("2:" + std::to_string(user) + ":" + text); }
void firstSubmit(int user, const char *text)
{
    submitted.push_back("1:" + std::to_string(user) + ":" + text);
    consolePrompt("second:", user + 1, secondSubmit, nullptr, "two");
}
void portCompletion(int, const char *)
{
    const char *now = getConsoleArg(0);
    setConsoleArg(0, now && !strcmp(now, "1") ? "2" : "1");
}

TEST_F(ConsoleScreen, PromptsSubmitChainAndRestoreThePrompt)
{
    submitted.clear();
    consolePrompt("port:", 7, firstSubmit, portCompletion, "1");
    EXPECT_EQ(std::string(consoleGetPrompt()), "port:");
    EXPECT_EQ(input(), "1");
    // Another prompt cannot open over it.
    consolePrompt("other:", 0, secondSubmit, nullptr, nullptr);
    EXPECT_EQ(std::string(consoleGetPrompt()), "port:");
    press(GLFW_KEY_TAB);
    EXPECT_EQ(input(), "2");
    press(GLFW_KEY_TAB);
    EXPECT_EQ(input(), "1");
    press(GLFW_KEY_ENTER);
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0], "1:7:1");
    EXPECT_NE(text().find("port:1\n"), std::string::npos);
    EXPECT_EQ(std::string(consoleGetPrompt()), "second:");
    EXPECT_EQ(input(), "two");
    EXPECT_EQ(consoleGetPromptDepth(), 1);
    press(GLFW_KEY_END);
    typeChar('x');
    press(GLFW_KEY_ENTER);
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_EQ(submitted[1], "2:8:twox");
    EXPECT_EQ(std::string(consoleGetPrompt()), ">");

    // Escape closes a prompt and restores the prompt text.
    consolePrompt("ask:", 1, secondSubmit, nullptr, "z");
    press(GLFW_KEY_ESC);
    EXPECT_EQ(std::string(consoleGetPrompt()), ">");
    EXPECT_EQ(input(), "");
    EXPECT_EQ(consoleState.state, CONSOLE_IDLE);
    // An executed line resets the record stack.
    consoleExecLine("web");
    EXPECT_EQ(consoleGetPromptDepth(), 0);
}

TEST_F(ConsoleScreen, ShiftEnterSubmitsAndReopensThePrompt)
{
    submitted.clear();
    consolePrompt("value:", 3, secondSubmit, nullptr, "5");
    press(GLFW_KEY_ENTER, true);
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0], "2:3:5");
    EXPECT_EQ(std::string(consoleGetPrompt()), "value:");
    EXPECT_EQ(input(), "5");
    EXPECT_EQ(consoleState.state, CONSOLE_PROMPT_OPEN);
    EXPECT_EQ(consoleGetPromptDepth(), 0);
    press(GLFW_KEY_ESC);
}

TEST_F(ConsoleScreen, ScreenTextIsSuppressedWhileTheConsoleIsShown)
{
    drawText(10, 20, 0, "score %d", 5);
    drawTextGradient(10, 20, 0, 255, 255, 255, 255, 255, 255, "LoADING");
    EXPECT_TRUE(drawn.empty());
    drawTextForced(10, 20, 0, "forced %s", "x");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "forced x");
    EXPECT_EQ(screenTextBegun, 1);
    consoleHide();
    drawText(10, 20, 0, "score %d", 5);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].text, "score 5");
    // No screen: nothing.
    screenWidth = 0;
    drawText(10, 20, 0, "x");
    EXPECT_EQ(drawn.size(), 2u);

    setTextPos(5, 6);
    printText("ab");
    printText("%s", "c");
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_FLOAT_EQ(drawn[3].x, 5 + 16);
    EXPECT_EQ(getTextWidth("abc\x01\xC8"), 5 * 8);
    EXPECT_EQ(getFontHeight(), 16);
}

TEST_F(ConsoleScreen, FontComesFromTheFontsFolder)
{
    ASSERT_EQ(consoleInitFont(), 1);
    ASSERT_EQ(fontLoads.size(), 2u);
    // The start directory ends with its separator: the fonts folder is
    // joined to it with no second one.
    std::string start = consoleState.startDir;
    ASSERT_EQ(start.back(), '/');
    EXPECT_EQ(fontLoads[0], start + "fonts/tarnolix.fnt");
    EXPECT_EQ(fontLoads[1], start + "fonts/tarnolix.gif");
    fontLoads.clear();
    consoleSetFontSet(1);
    ASSERT_EQ(consoleInitFont(), 1);
    EXPECT_EQ(fontLoads[0], start + "fonts/tarnolix3.fnt");
    consoleSetFontSet(0);
    fontLoadsSucceed = 0;
    EXPECT_EQ(consoleInitFont(), 0);
}

// Once the console font is up, opening the console puts up its own font and
// closing it the game's, each only when another is loaded; before (while
// the configuration runs at start-up, with no window yet) neither loads.
TEST_F(ConsoleScreen, OpeningAndClosingSwapTheConsoleAndGameFonts)
{
    std::string fonts = std::string(consoleState.startDir) + "fonts/";
    consoleSetGameFontName("tarnolix3.fnt");
    screenState.fontReady = 0;
    consoleHide();
    consoleShow();
    EXPECT_TRUE(fontLoads.empty());
    consoleHide();
    ASSERT_EQ(consoleInitFont(), 1);
    fontLoads.clear();

    consoleShow();
    EXPECT_EQ(fontLoads, (std::vector<std::string>{fonts + "font.fnt", fonts + "font.gif"}));
    fakeLoadedFont = "font.fnt";
    fontLoads.clear();
    consoleShow();
    EXPECT_TRUE(fontLoads.empty());
    consoleHide();
    EXPECT_EQ(fontLoads, (std::vector<std::string>{fonts + "tarnolix3.fnt", fonts + "tarnolix3.gif"}));
    fakeLoadedFont = "tarnolix3.fnt";
    fontLoads.clear();
    consoleHide();
    consoleSetGameFontName("");
    consoleShow();
    fakeLoadedFont = "font.fnt";
    fontLoads.clear();
    consoleHide();
    EXPECT_TRUE(fontLoads.empty()) << "no game font named: the loaded one stays";
}

} // namespace

namespace {

// One frame in which the window system typed text (and the keys for it).
void frameWithHostText(const char *text, int key, bool shift)
{
    if (shift)
        glfw2FakeSetKey(GLFW_KEY_LSHIFT, 1);
    updateKeyboard();
    glfw2FakeSetKey(key, 1);
    for (const char *c = text; *c; c++)
        glfw2FakeHostChar((unsigned char)*c);
    updateKeyboard();
    consoleHandleKeys();
    glfw2FakeSetKey(key, 0);
    glfw2FakeSetKey(GLFW_KEY_LSHIFT, 0);
    updateKeyboard();
}

TEST_F(ConsoleScreen, TextFollowsThePlayersKeyboardLayout)
{
    // Shift and the '-' key: the French key table says '6', the player's
    // layout typed '_'; what was typed wins.
    frameWithHostText("_", '-', true);
    EXPECT_EQ(input(), "_");
    // Everything typed within one frame is kept, in order.
    frameWithHostText("stats", 'S', false);
    EXPECT_EQ(input(), "_stats");
    // Characters typed while the console is hidden are dropped.
    consoleHide();
    frameWithHostText("zz", 'Z', false);
    consoleShow();
    frameWithHostText("", GLFW_KEY_F3, false);
    EXPECT_EQ(input(), "_stats");
    // Control characters and non-ASCII text type nothing.
    glfw2FakeHostChar(0x7F);
    glfw2FakeHostChar(0xE9);
    frameWithHostText("", GLFW_KEY_F3, false);
    EXPECT_EQ(input(), "_stats");
}

} // namespace
