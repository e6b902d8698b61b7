// The game's console commands: the one list that registers them, the
// argument helpers the topic files share, and the small commands: quit,
// the game's web site and the exit page, statistics, the console
// background, the load bars and frame skipping. The video, input and level
// commands have their own files.
#include "app/game_commands.h"

#include "app/game_commands_local.h"
#include "app/neighbours.h"
#include "app/quit_requests.h"
#include "console/console.h"
#include "console/console_screen.h"
#include "port/glfw2.h"
#include "port/shell_open.h"
#include "sound/sound_layer.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

const char *const GAME_WEB_SITE = "https://drovek.example.org/";
const char *const GAME_DOWNLOAD_PAGE = "https://drovek.example.org/download/";

GameSettings gameSettings = {{}, 0, "", 0, 0, 0, 0, -1, 0};

const char *const GAME_WINDOW_TITLE = "[-DROVEK 1.6-]";

// The title says the start-up has ended (tests and players wait on it), so
// it is set only from then on: a drovek.cfg's "g_fullscreen" runs during
// the start-up. A window a later mode opens takes it too.
void titleGameWindow(void)
{
    if (gameHasStarted())
        glfwSetKeptWindowTitle(GAME_WINDOW_TITLE);
}

namespace gamecommands {

int upperEquals(const char *text, const char *name)
{
    if (!text)
        return 0;
    for (; *text && *name; text++, name++)
        if (toupper((unsigned char)*text) != *name)
            return 0;
    return *text == '\0' && *name == '\0';
}

namespace {

// The digits a text begins with (after any blanks and one sign) as a
// magnitude, and whether the sign was '-': false when no digit comes.
// Beyond what 64 bits hold, the most they hold.
bool leadingMagnitude(const char *text, bool *negative, unsigned long long *magnitude)
{
    const char *p = text;
    while (isspace((unsigned char)*p))
        p++;
    *negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    if (!isdigit((unsigned char)*p))
        return false;
    errno = 0;
    *magnitude = strtoull(p, nullptr, 10);
    if (errno == ERANGE)
        *magnitude = ULLONG_MAX;
    return true;
}

} // namespace

int intArg(const char *text)
{
    bool negative = false;
    unsigned long long magnitude = 0;
    if (!text || !leadingMagnitude(text, &negative, &magnitude))
        return 0;
    if (negative)
        return magnitude > (unsigned long long)INT_MAX + 1 ? INT_MIN : (int)(0 - (long long)magnitude);
    return magnitude > (unsigned long long)INT_MAX ? INT_MAX : (int)magnitude;
}

uint32_t unsignedArg(const char *text)
{
    bool negative = false;
    unsigned long long magnitude = 0;
    if (!text || !leadingMagnitude(text, &negative, &magnitude))
        return 0;
    if (magnitude > UINT32_MAX)
        return UINT32_MAX;
    return negative ? 0u - (uint32_t)magnitude : (uint32_t)magnitude;
}

} // namespace gamecommands

using namespace gamecommands;

namespace {

const char *const ON_OFF[2] = {"OFF", "ON"};

} // namespace

void pauseSoundOutput(void)
{
    if (gameSettings.soundOn)
        disableSoundOutput();
}

void resumeSoundOutput(void)
{
    if (gameSettings.soundOn && !(currentLevel && currentLevel->musicMuted))
        enableSoundOutput();
}

// ---- g_back, g_vbl, g_skipFrames ----

// The background flag becomes the number given (drawn whenever it is not
// 0), else it is toggled.
static void backCommand(void)
{
    const char *value = arg(1);
    if (!value)
        consoleSetBackground(!consoleGetBackground());
    else
        consoleSetBackground(intArg(value));
}

static void backSave(void)
{
    configPrintf("%s %d\n", arg(0), consoleGetBackground());
}

static void vblCommand(void)
{
    if (!arg(1)) {
        gameSettings.gpuLimited = 0;
        gameSettings.loadBars = !gameSettings.loadBars;
    } else {
        gameSettings.loadBars = 1;
        if (upperEquals(arg(1), "GPU_LIMITED"))
            gameSettings.gpuLimited = 1;
    }
    consolePrintf(gameSettings.loadBars ? "Now displaying VBL bar..\n" : "VBL bar is no more..\n");
}

static void vblList(void)
{
    setConsoleArg(1, "GPU_LIMITED");
}

static void skipFramesCommand(void)
{
    if (!arg(1)) {
        consoleShow();
        consolePrintf("Invalid argument! ex:g_skipFrames ON\n");
        return;
    }
    if (!gameSettings.soundOn)
        return;
    // Any other value changes nothing.
    if (upperEquals(arg(1), "ON"))
        gameSettings.skipFrames = 1;
    else if (upperEquals(arg(1), "OFF"))
        gameSettings.skipFrames = 0;
}

static void skipFramesList(void)
{
    gameSettings.skipFrames = !gameSettings.skipFrames;
    setConsoleArg(1, ON_OFF[gameSettings.skipFrames ? 1 : 0]);
}

static void skipFramesSave(void)
{
    configPrintf("%s %s\n", arg(0), ON_OFF[gameSettings.skipFrames ? 1 : 0]);
}

// ---- quit, exit, bye ----

void quitGame(void)
{
    gameSettings.quitting = 1;
    pauseSoundOutput();
    if (currentLevel && currentLevel->recording >= 0)
        finishLevelRecording();
    glfwCloseWindow();
}

static void quitCommand(void)
{
    quitGame();
}

// ---- web, the exit page ----

const char *exitPageAddress(void)
{
    if (currentLevel && currentLevel->websiteFetched && isOpenableUrl(currentLevel->website))
        return currentLevel->website;
    return GAME_DOWNLOAD_PAGE;
}

static void webCommand(void)
{
    shellOpenUrl(GAME_WEB_SITE);
}

// ---- g_stats ----

static void statsCommand(void)
{
    consoleResetPage();
    printGameStats();
}

// ---- Registration ----

namespace {

// A command's row: its name, help, handler, TAB completion and the writer
// of its line in drovek.cfg (nullptr for none).
struct CommandRow {
    const char *name;
    const char *help;
    ConsoleHandler run;
    ConsoleHandler list;
    ConsoleHandler save;
};

// The console lists the commands in this order, and drovek.cfg holds their
// lines in it.
const CommandRow COMMAND_ROWS[] = {
    {"g_videomode", "change video mode.", videoModeCommand, videoModeList, videoModeSave},
    {"g_fullscreen", "swap to fullscreen / windowed modes.", fullScreenCommand, nullptr, fullScreenSave},
    {"g_back", "disable/Enable console background.", backCommand, nullptr, backSave},
    {"g_minimise", "minimise window.", minimiseCommand, nullptr, nullptr},
    {"g_glviewExtensions", "show OpenGL extensions.", extensionsCommand, extensionsList, nullptr},
    {"quit", "exit app", quitCommand, nullptr, nullptr},
    {"exit", "exit app", quitCommand, nullptr, nullptr},
    {"bye", "exit app", quitCommand, nullptr, nullptr},
    {"g_stats", "display current program statistics (memory used, drivers, etc..)", statsCommand, nullptr, nullptr},
    {"g_monitor", "change monitor type.", monitorCommand, monitorList, monitorSave},
    {"g_skipFrames", "frame skipping management ON/OFF .", skipFramesCommand, skipFramesList, skipFramesSave},
    {"g_vbl", "display CPU & GPU rasterbars.", vblCommand, vblList, nullptr},
    {"web", GAME_WEB_SITE, webCommand, nullptr, nullptr},
    {"g_gamma", "set gamma correction (0-255)", gammaCommand, gammaList, gammaSave},
    {"znEnable", "enable a rasteriser state", listModeCommand, listModeList, listModeSave},
    {"znEnableState", "enable an engine state", enableStateCommand, stateList, enableStateSave},
    {"znDisableState", "disable an engine state", disableStateCommand, stateList, disableStateSave},
    {"g_inputDevice", "change input devices", inputDeviceCommand, inputDeviceList, inputDeviceSave},
    {"g_inputEntries", "edit input device entries", inputEntriesCommand, nullptr, inputEntriesSave},
    {"g_loadLevel", "load a level.", loadLevelCommand, loadLevelList, nullptr},
    {"font", "load a .fnt file", fontCommand, fontListFiles, fontSave},
};

} // namespace

void registerConsoleCommands(void)
{
    nameInputActions();
    restartVideoModeCycle();
    for (const CommandRow &row : COMMAND_ROWS)
        consoleRegisterCommand(row.name, row.help, row.run, row.list, row.save);
}
