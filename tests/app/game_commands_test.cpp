// The game's console commands: how they read their arguments, the lines
// they save and the names they are found by.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_fixture.h"
#include "app/game_commands.h"
#include "console/console.h"
#include "console/console_screen.h"
#include "level/level.h"
#include "support/temp_dir.h"

namespace {

std::string printed;

void capture(const char *text, int length)
{
    printed.append(text, (size_t)length);
}

// The saving commands read their arguments as numbers (text that is no
// number is 0, what follows a number is ignored) and print nothing of
// their own; a value that would pick no mode or black the picture out
// takes a valid one, a flag keeps the number given, and the configuration
// gets a valid line.
TEST(GameCommands, ArgumentsAreReadAsNumbersAndSaved)
{
    struct Case {
        const char *line;
        const char *saved;   // the command's line in drovek.cfg afterwards
        const char *message; // what the console says, "" for nothing
    } cases[] = {
        // Gamma: (v when v >= 50, else 50) modulo 401, v read as an
        // unsigned number; a result below 50 is raised to 50.
        {"g_gamma 150", "g_gamma 150\n", ""},
        {"g_gamma 30", "g_gamma 50\n", ""},
        {"g_gamma 400", "g_gamma 400\n", ""},
        {"g_gamma 401", "g_gamma 50\n", ""},
        {"g_gamma 450", "g_gamma 50\n", ""},
        {"g_gamma 453", "g_gamma 52\n", ""},
        {"g_gamma -1", "g_gamma 254\n", ""},
        {"g_gamma -1e308", "g_gamma 254\n", ""},
        {"g_gamma 99999999999", "g_gamma 254\n", ""},
        {"g_gamma 1e308", "g_gamma 50\n", ""},
        {"g_gamma 150.5", "g_gamma 150\n", ""},
        {"g_gamma abc", "g_gamma 50\n", ""},
        {"g_gamma 120abc", "g_gamma 120\n", ""},
        {"g_back 0", "g_back 0\n", ""},
        {"g_back 99", "g_back 99\n", ""},
        {"g_back -3", "g_back -3\n", ""},
        {"g_back on", "g_back 0\n", ""},
        {"g_back 0.5", "g_back 0\n", ""},
        {"g_back 99999999999", "g_back 2147483647\n", ""},
        {"g_skipFrames ON", "g_skipFrames ON\n", ""},
        {"g_skipFrames maybe", "g_skipFrames OFF\n", ""},
        // A port other than 1 and 2 installs nothing.
        {"g_inputDevice GLFW_MOUSE 7", "g_inputDevice GLFW_KEYBOARD 1\n", "Installing GLFW_MOUSE..\n"},
        {"g_inputDevice GLFW_MOUSE two", "g_inputDevice GLFW_KEYBOARD 1\n", "Installing GLFW_MOUSE..\n"},
    };
    testsupport::TempDir dir;
    std::string config = dir.file("drovek.cfg");
    std::unique_ptr<LevelManager> level(new LevelManager());
    level->inputType[0] = 1; // GLFW_KEYBOARD
    currentLevel = level.get();
    consoleSetPrintSink(capture);
    consoleInit();
    registerConsoleCommands();
    gameSettings.soundOn = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        level->gammaPercent = 100;
        consoleSetBackground(1);
        gameSettings.skipFrames = 0;
        printed.clear();
        consoleExecLine(c.line);
        EXPECT_EQ(printed, c.message);
        consoleWriteConfig(config.c_str());
        std::string saved = testsupport::readFile(config);
        EXPECT_NE(saved.find(c.saved), std::string::npos) << saved;
    }
    gameSettings.soundOn = 0;
    gameSettings.skipFrames = 0;
    consoleSetPrintSink(nullptr);
    currentLevel = nullptr;
}

// drovek.cfg holds one line per saving command, in the order the game
// registers them, and nothing else: the video mode first (the window opens
// in it), the flags and the screen, the gamma and the render states, the
// input devices, the font. A command that saves nothing (quit, web,
// g_stats, g_loadLevel...) has no line.
using GameCommandRows = apptest::GameCommandTest;

TEST_F(GameCommandRows, TheConfigurationHoldsTheSavingCommandsInTheirOrder)
{
    std::unique_ptr<LevelManager> level(new LevelManager());
    level->inputType[0] = 1; // GLFW_KEYBOARD
    level->gammaPercent = 100;
    currentLevel = level.get();
    testsupport::TempDir dir;
    std::string config = dir.file("drovek.cfg");
    consoleWriteConfig(config.c_str());
    currentLevel = nullptr;

    // The command of each line, a run of lines of one command counted once.
    std::vector<std::string> order;
    std::istringstream lines(testsupport::readFile(config));
    for (std::string line; std::getline(lines, line);) {
        std::string name = line.substr(0, line.find(' '));
        if (order.empty() || order.back() != name)
            order.push_back(name);
    }
    const std::vector<std::string> expected = {
        "g_videomode",    "g_fullscreen",   "g_back",        "g_monitor", "g_skipFrames",
        "g_gamma",        "znEnable",       "znEnableState", "znDisableState", "g_inputDevice",
        "g_inputEntries", "font"};
    std::vector<std::string> kept; // what the file holds of the expected lines, in its order
    for (const std::string &name : order)
        if (std::find(expected.begin(), expected.end(), name) != expected.end())
            kept.push_back(name);
    std::vector<std::string> missing;
    for (const std::string &name : expected)
        if (std::find(order.begin(), order.end(), name) == order.end())
            missing.push_back(name);
    // No render state is enabled by hand here, and "font" saves only a font
    // that was loaded: none is on this console.
    EXPECT_EQ(missing, (std::vector<std::string>{"znEnableState", "font"}));
    std::vector<std::string> inOrder;
    for (const std::string &name : expected)
        if (std::find(kept.begin(), kept.end(), name) != kept.end())
            inOrder.push_back(name);
    EXPECT_EQ(kept, inOrder) << testsupport::readFile(config);
    EXPECT_EQ(kept.size(), order.size()) << "a line of a command that saves nothing:\n" << testsupport::readFile(config);
}

// The console holds 22 commands, "clear" and the game's, in this order.
TEST_F(GameCommandRows, TheConsoleHoldsTwentyTwoCommands)
{
    const std::vector<std::string> expected = {
        "clear",          "g_videomode",   "g_fullscreen", "g_back",         "g_minimise",    "g_glviewExtensions",
        "quit",           "exit",          "bye",          "g_stats",        "g_monitor",     "g_skipFrames",
        "g_vbl",          "web",           "g_gamma",      "znEnable",       "znEnableState", "znDisableState",
        "g_inputDevice",  "g_inputEntries", "g_loadLevel", "font"};
    std::vector<std::string> names;
    for (int i = 0; i < consoleGetCommandCount(); i++)
        names.push_back(consoleGetCommand(i)->name);
    EXPECT_EQ(names, expected);
}

// A command is found whatever the case of its letters, and with any
// character in place of the underscore after a leading g: a typo there
// still finds the setting; a typo elsewhere finds nothing.
TEST_F(GameCommandRows, FoundByTheirNameTypedLoosely)
{
    struct Case {
        const char *typed;
        const char *found; // nullptr: none
    } cases[] = {
        {"g_gamma", "g_gamma"},           {"G_GAMMA", "g_gamma"},         {"g-gamma", "g_gamma"},
        {"gXvideomode", "g_videomode"},   {"g.loadLevel", "g_loadLevel"}, {"G LOADLEVEL", "g_loadLevel"},
        {"g_gamme", nullptr},             {"gamma", nullptr},             {"QUIT", "quit"},
        {"znenablestate", "znEnableState"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const ConsoleCommand *row = consoleFindCommand(c.typed);
        if (c.found == nullptr)
            EXPECT_EQ(row, nullptr) << row->name;
        else if (row == nullptr)
            ADD_FAILURE() << "not found";
        else
            EXPECT_STREQ(row->name, c.found);
    }
}

} // namespace
