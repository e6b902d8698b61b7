// The saving commands check their values: a value that would pick no mode
// or harm the picture takes the nearest valid one, a flag keeps the number
// given, text that is no value changes nothing, what changed is said on
// the console, and the configuration gets a valid line.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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

TEST(GameCommands, ValuesAreCheckedSaidAndSaved)
{
    struct Case {
        const char *line;
        const char *saved;   // the command's line in drovek.cfg afterwards
        const char *message; // what the console says, "" for nothing
    } cases[] = {
        {"g_gamma 150", "g_gamma 150\n", ""},
        {"g_gamma 30", "g_gamma 50\n", "g_gamma takes a whole number from 50 to 400: 30 gives 50\n"},
        {"g_gamma 450", "g_gamma 400\n", "g_gamma takes a whole number from 50 to 400: 450 gives 400\n"},
        {"g_gamma -1", "g_gamma 50\n", "g_gamma takes a whole number from 50 to 400: -1 gives 50\n"},
        {"g_gamma -1e308", "g_gamma 50\n", "g_gamma takes a whole number from 50 to 400: -1e308 gives 50\n"},
        {"g_gamma 1e308", "g_gamma 400\n", "g_gamma takes a whole number from 50 to 400: 1e308 gives 400\n"},
        {"g_gamma 150.5", "g_gamma 150\n", "g_gamma takes a whole number from 50 to 400: 150.5 gives 150\n"},
        {"g_gamma abc", "g_gamma 100\n",
         "g_gamma takes a whole number from 50 to 400: abc is none, the gamma stays 100\n"},
        {"g_gamma 12abc", "g_gamma 100\n",
         "g_gamma takes a whole number from 50 to 400: 12abc is none, the gamma stays 100\n"},
        {"g_back 0", "g_back 0\n", ""},
        {"g_back 99", "g_back 99\n", ""},
        {"g_back -3", "g_back -3\n", ""},
        {"g_back on", "g_back 1\n", "g_back takes a whole number (0 for none): on is none, the background stays 1\n"},
        {"g_back 0.5", "g_back 1\n", "g_back takes a whole number (0 for none): 0.5 is none, the background stays 1\n"},
        {"g_skipFrames ON", "g_skipFrames ON\n", ""},
        {"g_skipFrames maybe", "g_skipFrames OFF\n",
         "g_skipFrames takes ON or OFF: maybe is neither, frame skipping stays OFF\n"},
        {"g_inputDevice GLFW_MOUSE 7", "g_inputDevice GLFW_KEYBOARD 1\n",
         "g_inputDevice takes port 1 or 2: 7 is neither, no device is installed\n"},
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

// The console lists the game's commands after its own "clear" in this
// order, which is also the order of their lines in drovek.cfg; each row
// has its completion and its saved line, or none.
using GameCommandRows = apptest::GameCommandTest;

TEST_F(GameCommandRows, InTheirOrderWithTheirCallbacks)
{
    struct Row {
        const char *name;
        bool completes;
        bool saves;
    } rows[] = {
        {"clear", false, false},
        {"g_videomode", true, true},
        {"g_fullscreen", false, true},
        {"g_back", false, true},
        {"g_minimise", false, false},
        {"g_glviewExtensions", true, false},
        {"quit", false, false},
        {"exit", false, false},
        {"bye", false, false},
        {"g_stats", false, false},
        {"g_monitor", true, true},
        {"g_skipFrames", true, true},
        {"g_vbl", true, false},
        {"web", false, false},
        {"g_gamma", true, true},
        {"znEnable", true, true},
        {"znEnableState", true, true},
        {"znDisableState", true, true},
        {"g_inputDevice", true, true},
        {"g_inputEntries", false, true},
        {"g_loadLevel", true, false},
        {"font", true, true},
        {"g_exitPage", false, true},
        {"g_musicCache", false, true},
    };
    ASSERT_EQ(consoleGetCommandCount(), (int)(sizeof(rows) / sizeof(rows[0])));
    for (int i = 0; i < consoleGetCommandCount(); i++) {
        const ConsoleCommand *command = consoleGetCommand(i);
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(command->name, rows[i].name);
        EXPECT_NE(command->help, nullptr);
        EXPECT_NE(command->handler, nullptr);
        EXPECT_EQ(command->listCallback != nullptr, rows[i].completes);
        EXPECT_EQ(command->saveCallback != nullptr, rows[i].saves);
    }
}

} // namespace
