// The real program under a virtual display: it starts with its appended
// archive, writes its configuration file at exit, keeps to one instance,
// draws the console when a key opens it, and is played by real key events
// (xdotool) with screenshots taken from the X server (xwd).
#include <gtest/gtest.h>

#include "level/high_scores.h"
#include "support/drovek_process.h"
#include "support/keys.h"
#include "support/screenshot.h"
#include "support/score_file_writer.h"
#include "support/temp_dir.h"


#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>


namespace {

const std::string PROGRAM = std::string(DROVEK_BINARY_DIR) + "/drovek";

using testsupport::findProgramWindow;
using testsupport::ignoreXErrors;
using testsupport::ProgramGuard;
using testsupport::stopProgram;
using testsupport::waitGameStarted;
using testsupport::waitProgram;

// Starts the program in folder; its own lock folder keeps runs apart. A
// file-size limit (bytes, 0 for none) makes its writes fail as on a full disk.
pid_t startGame(const std::string &folder, const std::string &lockFolder, rlim_t fileSizeLimit = 0)
{
    testsupport::ProgramRun run;
    run.program = PROGRAM;
    run.folder = folder;
    run.runtimeFolder = lockFolder;
    run.fileSizeLimit = fileSizeLimit;
    return testsupport::startProgram(run);
}

std::vector<std::string> firstWords(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        words.push_back(word);
    }
    return words;
}

// The commands that save a line, in the order of their rows in drovek.cfg.
const std::vector<std::string> SAVED_COMMANDS = {
    "g_videomode",    "g_fullscreen",  "g_back",        "g_monitor",      "g_skipFrames",
    "g_gamma",        "znEnable",      "znEnableState", "znEnableState",  "g_inputDevice",
    "g_inputDevice",  "g_inputEntries", "g_inputEntries", "font"};

class DrovekProgram : public testing::Test {
protected:
    testsupport::TempDir folder;
    testsupport::TempDir lockFolder;
    // Keys are held until what they do shows: one character each.
    testsupport::KeyRepeat keyRepeat{false};
};

// Whether the program has ended; its status then goes to *status.
bool ended(pid_t pid, int *status)
{
    if (*status < 0)
        *status = waitProgram(pid, 0);
    return *status >= 0;
}

TEST_F(DrovekProgram, QuitInTheConfigurationEndsAndRewritesIt)
{
    ASSERT_TRUE(testsupport::writeFile(folder.file("drovek.cfg"), std::string("quit\n")));
    pid_t pid = startGame(folder.path(), lockFolder.path());
    int status = waitProgram(pid, 120);
    if (status < 0)
        stopProgram(pid);
    ASSERT_EQ(status, 0);
    std::string config = testsupport::readFile(folder.file("drovek.cfg"));
    EXPECT_EQ(firstWords(config), SAVED_COMMANDS) << config;
    EXPECT_NE(config.find("g_skipFrames OFF\n"), std::string::npos);
}

// Settings given in the configuration file come back in the rewritten one.
// The font may instead be the one for the window's width: the start's
// loading screen applies that font, as a mode change does, when it drew
// its stripes before the menu's script was known, which depends on how
// many reads the menu's first files take.
TEST_F(DrovekProgram, SettingsRoundTripThroughTheConfiguration)
{
    struct Case {
        const char *line;
        const char *saved;
    } cases[] = {
        {"g_videomode -3 640x480x24x60Hz", "g_videomode 0 "},
        {"g_gamma 453", "g_gamma 52\n"},
        {"g_back 0", "g_back 0\n"},
        {"g_skipFrames ON", "g_skipFrames OFF\n"},
        {"znDisableState zn_sort_lights", "znDisableState ZN_SORT_LIGHTS\n"},
        {"g_inputDevice glfw_keyboard 2", "g_inputDevice GLFW_KEYBOARD 2\n"},
        {"g_inputEntries 1 65 66", "g_inputEntries 1 65 66 "},
    };
    std::string config;
    for (const Case &c : cases)
        config += std::string(c.line) + "\n";
    config += "font tarnolix5\nquit\n";
    ASSERT_TRUE(testsupport::writeFile(folder.file("drovek.cfg"), config));
    pid_t pid = startGame(folder.path(), lockFolder.path());
    int status = waitProgram(pid, 120);
    if (status < 0)
        stopProgram(pid);
    ASSERT_EQ(status, 0);
    std::string saved = testsupport::readFile(folder.file("drovek.cfg"));
    for (const Case &c : cases)
        EXPECT_NE(saved.find(c.saved), std::string::npos) << c.line << "\n" << saved;
    EXPECT_TRUE(saved.find("font tarnolix5.fnt \n") != std::string::npos ||
                saved.find("font tarnolix4.fnt \n") != std::string::npos)
        << saved;
}


// Sends the window manager's close request (the window's close button).
void pressCloseButton(Display *display, Window window)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Once the game runs, SIGTERM, SIGINT, SIGHUP and the close button end it
// the way "quit" does: exit 0 with the configuration written.
TEST_F(DrovekProgram, SignalsAndTheCloseButtonEndTheGameAsQuitDoes)
{
    Display *display = testsupport::openTestDisplay();
    ASSERT_NE(display, nullptr) << "no display";
    XSetErrorHandler(ignoreXErrors);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, 0}) {
        SCOPED_TRACE(sig ? strsignal(sig) : "close button");
        unlink(folder.file("drovek.cfg").c_str());
        pid_t pid = startGame(folder.path(), lockFolder.path());
        ProgramGuard guard{pid};
        Window window = waitGameStarted(display, pid, 120);
        ASSERT_NE(window, 0u) << "the game did not start";
        if (sig)
            kill(pid, sig);
        else
            pressCloseButton(display, window);
        int status = waitProgram(pid, 60);
        if (status < 0)
            stopProgram(pid);
        ASSERT_EQ(status, 0);
        std::string config = testsupport::readFile(folder.file("drovek.cfg"));
        EXPECT_EQ(firstWords(config), SAVED_COMMANDS) << config;
    }
    XCloseDisplay(display);
}

// Writes that fail (a file-size limit stands for a full disk) keep the
// previous configuration and high scores whole; the game still ends with 0.
TEST_F(DrovekProgram, AFullDiskKeepsThePreviousConfigurationAndScores)
{
    const std::string previous = "g_videomode 0 640x480x24x60Hz\ng_skipFrames OFF\n";
    ASSERT_TRUE(testsupport::writeFile(folder.file("drovek.cfg"), previous));
    testsupport::ScoreFileSpec spec;
    spec.payload = testsupport::scoreTableBytes({{77777, "KEEPME", 9}});
    spec.scramble = HIGH_SCORE_SCRAMBLE;
    std::vector<uint8_t> scores = testsupport::buildScoreFile(spec);
    ASSERT_TRUE(testsupport::writeFile(folder.file("high.score"), scores.data(), scores.size()));
    pid_t pid = startGame(folder.path(), lockFolder.path(), 64);
    ProgramGuard guard{pid};
    Display *display = testsupport::openTestDisplay();
    ASSERT_NE(display, nullptr) << "no display";
    XSetErrorHandler(ignoreXErrors);
    Window window = waitGameStarted(display, pid, 120);
    XCloseDisplay(display);
    ASSERT_NE(window, 0u) << "the game did not start";
    kill(pid, SIGTERM);
    int status = waitProgram(pid, 60);
    if (status < 0)
        stopProgram(pid);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(testsupport::readFile(folder.file("drovek.cfg")), previous);
    EXPECT_EQ(testsupport::readFile(folder.file("high.score")), std::string(scores.begin(), scores.end()));
    EXPECT_TRUE(testsupport::filesEndingWith(folder.path(), ".new").empty());
}

// Top-level windows created on the display while the game runs the given
// configuration to its "quit"; -1 when it does not end.
int windowsCreatedBy(const std::string &folder, const std::string &lockFolder, const std::string &config)
{
    if (!testsupport::writeFile(folder + "/drovek.cfg", config))
        return -1;
    Display *display = testsupport::openTestDisplay();
    if (!display)
        return -1;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    pid_t pid = startGame(folder, lockFolder);
    int status = waitProgram(pid, 120);
    if (status < 0)
        stopProgram(pid);
    XSync(display, False);
    int created = 0;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display))
            created++;
    }
    XCloseDisplay(display);
    return status == 0 ? created : -1;
}

// A mode set again to the mode already open keeps the window.
TEST_F(DrovekProgram, TheSameModeAgainKeepsTheWindow)
{
    const std::string mode = "g_monitor ZN_STANDARD_MONITOR\ng_videomode 0 640x480x24x60Hz\n";
    int once = windowsCreatedBy(folder.path(), lockFolder.path(), mode + "quit\n");
    int again = windowsCreatedBy(folder.path(), lockFolder.path(), mode + "g_fullscreen 0\ng_videomode 0 640x480x24x60Hz\nquit\n");
    ASSERT_GT(once, 0);
    EXPECT_EQ(again, once);
    // Another mode does open a window of its own.
    int other = windowsCreatedBy(folder.path(), lockFolder.path(), mode + "g_videomode 0 800x600x24x60Hz\nquit\n");
    EXPECT_EQ(other, once + 1);
}

TEST_F(DrovekProgram, ProbesRunsFramesShowsTheConsoleAndQuitsByKeys)
{
    Display *display = testsupport::openTestDisplay();
    ASSERT_NE(display, nullptr) << "no display";
    XSetErrorHandler(ignoreXErrors);
    pid_t pid = startGame(folder.path(), lockFolder.path());
    ProgramGuard guard{pid};
    ASSERT_TRUE(keyRepeat.ok()) << "no display";
    Window window = findProgramWindow(display, pid, 60);
    if (!window) {
        stopProgram(pid);
        XCloseDisplay(display);
        FAIL() << "the game window did not appear";
    }

    // A second instance ends at once while the first runs.
    pid_t second = startGame(folder.path(), lockFolder.path());
    ProgramGuard secondGuard{second};
    EXPECT_EQ(waitProgram(second, 30), 0);
    EXPECT_EQ(waitProgram(pid, 0.1), -1);

    // Insert, once the start-up has ended, opens the console: its blue
    // background and the grey text of its greeting.
    window = waitGameStarted(display, pid, 120);
    ASSERT_NE(window, 0u) << "the game did not start";
    char id[32];
    snprintf(id, sizeof(id), "%lu", (unsigned long)window);
    testsupport::runTool({"xdotool", "windowfocus", "--sync", id});
    testsupport::Shot shot;
    EXPECT_TRUE(testsupport::pressUntil("Insert", "the console", [&] {
        return testsupport::grabWindow(display, window, shot) && testsupport::consoleOnScreen(shot);
    }));
    int text = 0;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        text += shot.rgb[i] > 100 && shot.rgb[i + 1] > 100 && shot.rgb[i + 2] > 100;
    EXPECT_GT(text, 500);

    for (const char *key : {"q", "u", "i", "t"})
        ASSERT_TRUE(testsupport::typeIntoConsole(display, window, key));
    int status = -1;
    EXPECT_TRUE(testsupport::pressUntil("Return", "the game's end", [&] { return ended(pid, &status); }));
    if (status < 0)
        status = waitProgram(pid, 60);
    if (status < 0)
        stopProgram(pid);
    XCloseDisplay(display);
    ASSERT_EQ(status, 0);
    std::string config = testsupport::readFile(folder.file("drovek.cfg"));
    EXPECT_NE(config.find("g_skipFrames OFF\n"), std::string::npos) << config;
    EXPECT_NE(config.find(" 640x480x"), std::string::npos) << config;
}

} // namespace

namespace {

using testsupport::runTool;
using testsupport::pressUntil;

using testsupport::Shot;
using testsupport::takeShot;

// Pixels lit above the black background in the band where the menu's title
// and intro stand (the middle half of the window).
int litPixelsInTextBand(const Shot &shot)
{
    int lit = 0;
    for (int y = shot.height / 4; y < shot.height * 3 / 4; y++)
        for (int x = 0; x < shot.width; x++) {
            const uint8_t *p = shot.at(x, y);
            lit += p[0] + p[1] + p[2] > 120;
        }
    return lit;
}

using testsupport::BRICK_COLOUR_PIXELS;
using testsupport::brickColoursSeen;

class DrovekPlayed : public DrovekProgram {
protected:
    std::string shots = std::string(DROVEK_BINARY_DIR) + "/tests/app/screenshots";
};

constexpr int MENU_TEXT_PIXELS = 300;

// Started with no configuration, the game shows its menu; '1' starts the
// first level with its coloured bricks, Escape ends the game and Escape
// leads back through the high-score page to the menu, where it quits with
// 0. Each step's screenshot is kept.
TEST_F(DrovekPlayed, MenuGameAndBackByRealKeys)
{
    ASSERT_EQ(runTool({"xdotool", "version"}), 0) << "xdotool is missing (cmake/setup.sh installs it)";
    std::filesystem::create_directories(shots);
    Display *display = testsupport::openTestDisplay();
    ASSERT_NE(display, nullptr) << "no display";
    XSetErrorHandler(ignoreXErrors);
    pid_t pid = startGame(folder.path(), lockFolder.path());
    ProgramGuard guard{pid};
    // The loading screen's text and stripes would pass for the menu's text
    // and bricks: the menu is looked for once the start-up has ended.
    Window window = waitGameStarted(display, pid, 120);
    ASSERT_NE(window, 0u) << "the game did not start";
    char id[32];
    snprintf(id, sizeof(id), "%lu", (unsigned long)window);
    auto focus = [&] { runTool({"xdotool", "windowfocus", "--sync", id}); };
    // Screenshots until `done` holds for one, at most 30 s.
    Shot shot;
    auto shootUntil = [&](const std::string &name, const std::function<bool()> &done) {
        for (int attempt = 0; attempt < 60; attempt++) {
            usleep(500000);
            if (!takeShot(window, shots, name, shot))
                return false;
            if (done())
                return true;
        }
        return false;
    };

    // The menu: its texts come in over the first seconds.
    EXPECT_TRUE(shootUntil("1-menu", [&] { return litPixelsInTextBand(shot) >= MENU_TEXT_PIXELS; }))
        << "no menu text in " << shots << "/1-menu.ppm";
    EXPECT_LT(brickColoursSeen(shot, BRICK_COLOUR_PIXELS), 3);

    // '1': the first level, its rows of bricks in their colours. A menu
    // still fading in takes no key: '1' is pressed again after a while
    // (in a game it does nothing).
    focus();
    EXPECT_TRUE(pressUntil("1", "the first level's bricks", [&] {
        return takeShot(window, shots, "2-level000", shot) && brickColoursSeen(shot, BRICK_COLOUR_PIXELS) >= 3;
    }, 5)) << shots << "/2-level000.ppm";
    // Escape ends the game: the high-score page, then (a key leaves
    // it) the menu again.
    focus();
    EXPECT_TRUE(pressUntil("Escape", "the game's end", [&] {
        return takeShot(window, shots, "3-game-left", shot) && litPixelsInTextBand(shot) >= MENU_TEXT_PIXELS &&
               brickColoursSeen(shot, BRICK_COLOUR_PIXELS) < 3;
    })) << shots << "/3-game-left.ppm";
    // Escape leaves the high-score page and, in the menu, quits. Each
    // screen takes keys once it has faded in: Escape is pressed again
    // until the program ends.
    int status = -1;
    focus();
    EXPECT_TRUE(pressUntil("Escape", "the program's end", [&] { return ended(pid, &status); }, 3, 60));
    XCloseDisplay(display);
    EXPECT_EQ(status, 0) << "Escape in the menu did not end the game";
}

} // namespace

namespace {

using testsupport::grabWindow;
using testsupport::pressUntil;
using testsupport::runTool;

class DrovekKeys : public DrovekProgram {
protected:
    Display *display = nullptr;
    pid_t pid = -1;
    Window window = 0;
    testsupport::Shot lastShot; // the last picture watchUntil took

    // Keeps the last picture taken as name.ppm among the screenshots; its
    // path.
    std::string keepLastShot(const std::string &name)
    {
        std::string folder = std::string(DROVEK_BINARY_DIR) + "/tests/app/screenshots";
        std::filesystem::create_directories(folder);
        std::string path = folder + "/" + name + ".ppm";
        std::ofstream ppm(path, std::ios::binary);
        ppm << "P6 " << lastShot.width << " " << lastShot.height << " 255\n";
        ppm.write((const char *)lastShot.rgb.data(), (std::streamsize)lastShot.rgb.size());
        return path;
    }

    void TearDown() override
    {
        if (pid > 0 && waitProgram(pid, 0.1) < 0)
            stopProgram(pid);
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // Starts the game and waits for the end of its start-up; false when it
    // did not come.
    bool start()
    {
        if (runTool({"xdotool", "version"}) != 0) {
            ADD_FAILURE() << "xdotool is missing (cmake/setup.sh installs it)";
            return false;
        }
        display = testsupport::openTestDisplay();
        if (display == nullptr) {
            ADD_FAILURE() << "no display";
            return false;
        }
        XSetErrorHandler(ignoreXErrors);
        pid = startGame(folder.path(), lockFolder.path());
        window = waitGameStarted(display, pid, 120);
        if (window == 0) {
            ADD_FAILURE() << "the game did not start";
            return false;
        }
        focus();
        return true;
    }

    void focus()
    {
        char id[32];
        snprintf(id, sizeof(id), "%lu", (unsigned long)window);
        runTool({"xdotool", "windowfocus", "--sync", id});
    }

    // Grabs the window until done() holds for its picture, at most
    // `seconds`; `between` runs between two grabs.
    bool watchUntil(const std::function<bool(const testsupport::Shot &)> &done, double seconds,
                    const std::function<void()> &between = [] { usleep(100000); })
    {
        for (double end = testsupport::now() + seconds; testsupport::now() < end;) {
            if (grabWindow(display, window, lastShot) && done(lastShot))
                return true;
            if (waitProgram(pid, 0) >= 0)
                return false;
            between();
        }
        return false;
    }
};

// Insert opens the console and nothing more: "quit" typed letter by letter
// (each key held until the console shows it) reaches the line whole and ends the game
// with status 0, its configuration written.
TEST_F(DrovekKeys, LettersTypedAfterInsertReachTheConsole)
{
    ASSERT_TRUE(start());
    // The menu takes keys from its first frame on.
    ASSERT_TRUE(pressUntil("Insert", "the console", [&] {
        return grabWindow(display, window, lastShot) && testsupport::consoleOnScreen(lastShot);
    }));
    for (const char *key : {"q", "u", "i", "t"})
        ASSERT_TRUE(testsupport::typeIntoConsole(display, window, key));
    int status = -1;
    EXPECT_TRUE(pressUntil("Return", "the game's end", [&] { return ended(pid, &status); }));
    if (status < 0)
        status = waitProgram(pid, 60);
    EXPECT_EQ(status, 0) << "\"quit\" did not end the game: a letter was lost";
    EXPECT_NE(testsupport::readFile(folder.file("drovek.cfg")).find("g_videomode"), std::string::npos);
}

} // namespace

namespace {

// The high-score page asking for a name: its wall of bluish panels fills the
// window, and the prompt "PLAYER 1 ENTER YOUR NAME" stands in grey in its
// band (82% of the height down); the attract loop's page has no prompt.
bool nameEntryOnScreen(const testsupport::Shot &shot)
{
    int wall = 0, prompt = 0;
    for (int y = 0; y < shot.height; y += 4)
        for (int x = 0; x < shot.width; x += 4) {
            const uint8_t *p = shot.at(x, y);
            wall += p[2] > p[0] + 12 && p[2] > p[1] + 5 && p[2] > 40 && p[2] < 140 && p[0] > 20;
        }
    for (int y = shot.height * 80 / 100; y < shot.height * 87 / 100; y++)
        for (int x = 0; x < shot.width; x += 2) {
            const uint8_t *p = shot.at(x, y);
            int hi = std::max(p[0], std::max(p[1], p[2])), lo = std::min(p[0], std::min(p[1], p[2]));
            prompt += hi > 50 && hi - lo < 16;
        }
    return wall > shot.width * shot.height / 16 / 2 && prompt >= 20;
}

// Writes a high.score whose rows any score enters: scores 10 down to 1.
bool writeTableAnyScoreEnters(const std::string &path)
{
    std::vector<testsupport::ScoreRowSpec> rows;
    for (int i = 0; i < 10; i++)
        rows.push_back({(uint32_t)(10 - i), std::string("ROW") + char('0' + i), 1});
    testsupport::ScoreFileSpec spec;
    spec.payload = testsupport::scoreTableBytes(rows);
    spec.scramble = HIGH_SCORE_SCRAMBLE;
    std::vector<uint8_t> scores = testsupport::buildScoreFile(spec);
    return testsupport::writeFile(path, scores.data(), scores.size());
}

// The table of the folder's high.score; false when it cannot be read.
bool readScores(const std::string &folder, LevelManager *scores)
{
    setHighScoreFolder(folder.c_str());
    int read = readHighScoreFile(scores);
    setHighScoreFolder(nullptr);
    return read == 1;
}

// The row of the folder's high.score that a game entered into a table of
// writeTableAnyScoreEnters (its score above 10), if it was saved.
std::optional<HighScoreRow> gameRowSaved(const std::string &folder)
{
    auto table = std::make_unique<LevelManager>();
    if (readScores(folder, table.get()))
        for (const HighScoreRow &row : table->highScores.rows)
            if (row.score > 10)
                return row;
    return std::nullopt;
}

// Where the light letters of a picture are (the high-score page's names).
uint64_t lightLetterPrint(const testsupport::Shot &shot)
{
    uint64_t print = 1469598103934665603ull;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const uint8_t *p = shot.at(x, y);
            if (std::min(p[0], std::min(p[1], p[2])) > 110)
                print = (print ^ (uint64_t)(y * shot.width + x)) * 1099511628211ull;
        }
    return print;
}

// The game over: the banner "game over" and the level reached, in light
// letters below the bricks (a ball or a capsule there lights far fewer
// pixels), over the level's bricks.
bool gameOverOnScreen(const testsupport::Shot &shot)
{
    int light = 0;
    for (int y = shot.height * 66 / 100; y < shot.height * 80 / 100; y++)
        for (int x = 0; x < shot.width; x++) {
            const uint8_t *p = shot.at(x, y);
            light += std::min(p[0], std::min(p[1], p[2])) > 110 && std::max(p[0], std::max(p[1], p[2])) > 160;
        }
    return light >= 400 && brickColoursSeen(shot, BRICK_COLOUR_PIXELS) >= 3;
}

// A game lost with Space held down (the keyboard repeating it) and the bar
// kept to the left, so its balls fall, to its game over, and Space held on
// through the fade into the name entry and two
// seconds into it: the name is still empty there; the letters typed next
// make it, and no row of the high.score the page saves has a blank name.
// A held Space launches no ball (a new bar's ball waits for a press, or
// for its own time), so while the balls fall Space is let go and pressed
// again each second, and held again at once.
TEST_F(DrovekKeys, SpaceAsTheLastBallFallsTypesNoBlankName)
{
    ASSERT_TRUE(writeTableAnyScoreEnters(folder.file("high.score")));
    ASSERT_TRUE(start());
    ASSERT_TRUE(watchUntil([](const testsupport::Shot &shot) { return litPixelsInTextBand(shot) >= MENU_TEXT_PIXELS; },
                           30))
        << "no menu";
    // '1' once the menu takes keys: the first level's bricks. A menu still
    // fading in takes no key: '1' is pressed again after a while.
    ASSERT_TRUE(pressUntil("1", "the first level's bricks", [&] {
        return grabWindow(display, window, lastShot) && brickColoursSeen(lastShot, BRICK_COLOUR_PIXELS) >= 3;
    }, 5));
    // Space and Left held as a player holds them, the keyboard repeating
    // Space, and Space pressed anew each second: each new bar launches its
    // ball and goes left, so the balls fall.
    keyRepeat.set(true);
    ASSERT_TRUE(keyRepeat.isOn());
    runTool({"xdotool", "keydown", "Left"});
    runTool({"xdotool", "keydown", "space"});
    double pressed = testsupport::now();
    // Pressed anew only while the field shows: on a loaded machine a look
    // at the screen can miss the game-over banner, and a press on the
    // page that follows would type a blank. The page itself then tells
    // that the game is over.
    bool over = watchUntil([](const testsupport::Shot &shot) {
        return gameOverOnScreen(shot) || nameEntryOnScreen(shot);
    }, 240, [&] {
        usleep(100000);
        if (testsupport::now() - pressed >= 1.0 && brickColoursSeen(lastShot, BRICK_COLOUR_PIXELS) >= 3) {
            runTool({"xdotool", "keyup", "space"});
            runTool({"xdotool", "keydown", "space"});
            pressed = testsupport::now();
        }
    });
    bool entry = over && watchUntil(nameEntryOnScreen, 60);
    // Held on into the name entry, for a while.
    if (entry)
        usleep(2000000);
    runTool({"xdotool", "keyup", "space"});
    runTool({"xdotool", "keyup", "Left"});
    keyRepeat.set(false);
    ASSERT_TRUE(over) << "the game did not end: " << keepLastShot("space-game");
    ASSERT_TRUE(entry) << "the game did not end in a name entry: " << keepLastShot("space-entry");
    // Each letter and Return held until the page shows it: its light
    // letters change.
    for (const char *key : {"a", "b", "Return"})
        ASSERT_TRUE(testsupport::pressUntilChanged(display, window, key, lightLetterPrint, 1, "the name's letters"));
    // The Enter that ended the name leaves the page, which saves the table
    // with the game's score (the table's own are 10 and less).
    EXPECT_TRUE(watchUntil([&](const testsupport::Shot &) { return gameRowSaved(folder.path()).has_value(); }, 60));
    std::optional<HighScoreRow> typed = gameRowSaved(folder.path());
    ASSERT_TRUE(typed) << "no high.score with the game's score was written";
    EXPECT_EQ(std::string(typed->name, strnlen(typed->name, 6)), "AB");
    auto table = std::make_unique<LevelManager>();
    ASSERT_TRUE(readScores(folder.path(), table.get()));
    for (const HighScoreRow &row : table->highScores.rows) {
        std::string name(row.name, strnlen(row.name, 6));
        EXPECT_TRUE(name.find_first_not_of(' ') != std::string::npos) << "a blank name for " << row.score;
    }
}

} // namespace

namespace {

// The shooter's deep blue night fills most of the picture.
bool shooterOnScreen(const testsupport::Shot &shot)
{
    int night = 0;
    for (int y = 0; y < shot.height; y += 2)
        for (int x = 0; x < shot.width; x += 2) {
            const uint8_t *p = shot.at(x, y);
            night += p[2] >= 14 && p[2] < 60 && p[2] > p[0] + 6;
        }
    return night > shot.width * shot.height / 4 / 2;
}

// The menu: its title and intro lit over the black, and no high-score page.
bool menuOnScreen(const testsupport::Shot &shot)
{
    int wall = 0;
    for (int y = 0; y < shot.height; y += 4)
        for (int x = 0; x < shot.width; x += 4) {
            const uint8_t *p = shot.at(x, y);
            wall += p[2] > p[0] + 12 && p[2] > p[1] + 5 && p[2] > 40 && p[2] < 140 && p[0] > 20;
        }
    return wall < shot.width * shot.height / 16 / 8 && litPixelsInTextBand(shot) >= MENU_TEXT_PIXELS &&
           brickColoursSeen(shot, BRICK_COLOUR_PIXELS) < 3;
}

// A game that scores, ended on a brick level or on the shooter, gives a
// name entry; Space is held on it for three seconds, "x" and "y" typed,
// then Enter: Enter ends the entry, and with it the page, which saves the
// table and goes back to the menu without another key.
TEST_F(DrovekKeys, EnterEndingTheNameSavesTheTableAndGoesBackToTheMenu)
{
    for (const char *ending : {"level006", "level000"}) {
        SCOPED_TRACE(ending);
        ASSERT_TRUE(writeTableAnyScoreEnters(folder.file("high.score")));
        ASSERT_TRUE(start());
        ASSERT_TRUE(watchUntil(menuOnScreen, 30)) << "no menu: " << keepLastShot("enter-menu");
        ASSERT_TRUE(pressUntil("1", "the first level's bricks", [&] {
            return grabWindow(display, window, lastShot) && brickColoursSeen(lastShot, BRICK_COLOUR_PIXELS) >= 3;
        }, 5));
        // Space launches the ball, which scores on the bricks.
        runTool({"xdotool", "keydown", "space"});
        usleep(4000000);
        runTool({"xdotool", "keyup", "space"});
        if (std::string(ending) == "level006") {
            ASSERT_TRUE(pressUntil("Insert", "the console", [&] {
                return grabWindow(display, window, lastShot) && testsupport::consoleOnScreen(lastShot);
            }));
            ASSERT_TRUE(testsupport::typeLineIntoConsole(display, window, "g_loadLevel level006"));
            ASSERT_TRUE(testsupport::typeIntoConsole(display, window, "Return"));
            ASSERT_TRUE(pressUntil("Escape", "the console closing", [&] {
                return grabWindow(display, window, lastShot) && !testsupport::consoleOnScreen(lastShot);
            }));
            ASSERT_TRUE(watchUntil(shooterOnScreen, 60)) << "no shooter: " << keepLastShot("enter-shooter");
            usleep(1000000);
        }
        // Escape ends the game: its game over, then the name entry.
        ASSERT_TRUE(pressUntil("Escape", "the name entry", [&] {
            return grabWindow(display, window, lastShot) && nameEntryOnScreen(lastShot);
        }, 0, 60)) << keepLastShot("enter-entry");
        keyRepeat.set(true);
        runTool({"xdotool", "keydown", "space"});
        usleep(3000000);
        runTool({"xdotool", "keyup", "space"});
        keyRepeat.set(false);
        for (const char *key : {"x", "y"})
            ASSERT_TRUE(testsupport::pressUntilChanged(display, window, key, lightLetterPrint, 1, "the name's letters"));
        // Enter alone: the table saved with the game's score, then the menu.
        EXPECT_TRUE(pressUntil("Return", "the table saved", [&] { return gameRowSaved(folder.path()).has_value(); },
                               0, 20))
            << keepLastShot("enter-saved");
        EXPECT_TRUE(watchUntil(menuOnScreen, 20)) << "not back in the menu: " << keepLastShot("enter-back");
        std::optional<HighScoreRow> typed = gameRowSaved(folder.path());
        ASSERT_TRUE(typed) << "no high.score with the game's score was written";
        EXPECT_EQ(std::string(typed->name, strnlen(typed->name, 6)), " XY");
        stopProgram(pid);
        pid = -1;
        XCloseDisplay(display);
        display = nullptr;
    }
}

} // namespace
