// The game's console commands: the one list that registers them, the
// argument helpers the topic files share, and the small commands: quit,
// the game's web site and the exit page, the music cache, statistics, the console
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
#include "sound/sample_bank.h"
#include "sound/sound_layer.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#define DOWNLOAD_PAGE "https://drovek.example.org/download/"

const char *const GAME_WEB_SITE = "https://drovek.example.org/";
const char *const GAME_DOWNLOAD_PAGE = DOWNLOAD_PAGE;

GameSettings gameSettings = {{}, 0, "", 0, 0, 0, 0, -1, DOWNLOAD_PAGE, 0};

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

bool numberArg(const char *text, double *value)
{
    if (!text)
        return false;
    char *end = nullptr;
    double v = strtod(text, &end);
    if (end == text || *end != '\0' || v != v)
        return false;
    *value = v;
    return true;
}

bool flagArg(const char *text, int *value)
{
    double v = 0.0;
    if (!numberArg(text, &v) || v < (double)INT_MIN || v > (double)INT_MAX || v != (double)(int)v)
        return false;
    *value = (int)v;
    return true;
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
    if (!value) {
        consoleSetBackground(!consoleGetBackground());
        return;
    }
    int flag = 0;
    if (!flagArg(value, &flag)) {
        consolePrintf("g_back takes a whole number (0 for none): %s is none, the background stays %d\n", value,
                      consoleGetBackground());
        return;
    }
    consoleSetBackground(flag);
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
    if (upperEquals(arg(1), "ON"))
        gameSettings.skipFrames = 1;
    else if (upperEquals(arg(1), "OFF"))
        gameSettings.skipFrames = 0;
    else
        consolePrintf("g_skipFrames takes ON or OFF: %s is neither, frame skipping stays %s\n", arg(1),
                      ON_OFF[gameSettings.skipFrames ? 1 : 0]);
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

// ---- web, g_exitPage ----

const char *exitPageAddress(void)
{
    if (currentLevel && currentLevel->websiteFetched && isOpenableUrl(currentLevel->website))
        return currentLevel->website;
    if (isOpenableUrl(gameSettings.exitPage))
        return gameSettings.exitPage;
    return nullptr;
}

static void webCommand(void)
{
    shellOpenUrl(GAME_WEB_SITE);
}

// The page opened at exit when the online table sent none: the game's
// download page unless set to another http:// or https:// address, or OFF
// for none.
static void exitPageCommand(void)
{
    const char *page = arg(1);
    if (!page) {
        consolePrintf("%s\n", gameSettings.exitPage[0] ? gameSettings.exitPage : "no exit page");
        return;
    }
    if (upperEquals(page, "OFF")) {
        gameSettings.exitPage[0] = '\0';
        return;
    }
    if (!isOpenableUrl(page)) {
        consolePrintf("only http:// and https:// pages can open at exit\n");
        return;
    }
    snprintf(gameSettings.exitPage, sizeof(gameSettings.exitPage), "%s", page);
}

static void exitPageSave(void)
{
    configPrintf("%s %s\n", arg(0), gameSettings.exitPage[0] ? gameSettings.exitPage : "OFF");
}

// ---- g_musicCache ----

constexpr int MUSIC_CACHE_MAX_MB = 65536;

// What the level music the game keeps in its cache folder may take, in MB
// (0 keeps none); when a new render passes it, the renders played least
// recently go. A number out of range takes the nearer bound, a fraction
// its whole megabytes.
static void musicCacheCommand(void)
{
    const char *value = arg(1);
    if (!value) {
        consolePrintf("rendered music kept up to %d MB\n", (int)(getMusicCacheCap() >> 20));
        return;
    }
    double wanted = 0.0;
    if (!numberArg(value, &wanted)) {
        consolePrintf("usage: g_musicCache <MB>, 0 to %d: %s is none, the cap stays %d MB\n", MUSIC_CACHE_MAX_MB, value,
                      (int)(getMusicCacheCap() >> 20));
        return;
    }
    int mb = wanted < 0.0 ? 0 : wanted > (double)MUSIC_CACHE_MAX_MB ? MUSIC_CACHE_MAX_MB : (int)wanted;
    if (wanted != (double)mb)
        consolePrintf("g_musicCache takes a whole number of MB from 0 to %d: %s gives %d\n", MUSIC_CACHE_MAX_MB, value,
                      mb);
    setMusicCacheCap((int64_t)mb << 20);
}

static void musicCacheSave(void)
{
    configPrintf("%s %d\n", arg(0), (int)(getMusicCacheCap() >> 20));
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
    {"g_exitPage", "web page opened at exit (http/https address or OFF).", exitPageCommand, nullptr, exitPageSave},
    {"g_musicCache", "MB the rendered level music may take on disk (0 keeps none).", musicCacheCommand, nullptr,
     musicCacheSave},
};

} // namespace

void registerConsoleCommands(void)
{
    nameInputActions();
    restartVideoModeCycle();
    for (const CommandRow &row : COMMAND_ROWS)
        consoleRegisterCommand(row.name, row.help, row.run, row.list, row.save);
}
