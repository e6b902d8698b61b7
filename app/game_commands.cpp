// The game's console commands: video mode, display type, monitor, gamma,
// frame pacing, input devices and key bindings, rasteriser list mode and
// engine states, level loading, statistics, the web site and quit; and the
// console's "font" command.
#include "app/game_commands.h"

#include "app/frame_timer.h"
#include "app/loading_screen.h"
#include "app/neighbours.h"
#include "app/startup.h"
#include "console/console.h"
#include "console/console_screen.h"
#include "engine/engine.h"
#include "engine/text.h"
#include "entity/entity_lib.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "level/level_flow.h"
#include "platform/gl_binding.h"
#include "platform/input.h"
#include "port/glfw2.h"
#include "port/shell_open.h"
#include "sound/sample_bank.h"
#include "sound/sound_layer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

GameSettings gameSettings = {{}, 0, "", 0, 0, 0, 0, -1, "", 0};

const char *const GAME_WINDOW_TITLE = "[-DROVEK 1.6-]";

namespace {

enum { NAME_SIZE = 32, ACTION_NAME_SIZE = 16, KEY_NAME_ENTRIES = 320 };

const char *const LIST_MODE_NAMES[6] = {"ZN_COMMAND_LISTS",
                                        "ZN_DISPLAY_LISTS",
                                        "ZN_VERTEX_ARRAY_LISTS",
                                        "ZN_VERTEX_ARRAY_RANGE_LISTS",
                                        "ZN_VERTEX_BUFFER_OBJECT_LISTS",
                                        "ZN_NO_LISTS"};
const char *const MONITOR_NAMES[3] = {"ZN_STANDARD_MONITOR", "ZN_ARCADE_EMULATION_MONITOR", "ZN_ARCADE_MONITOR"};
const char *const STATE_NAMES[2] = {"ZN_SORT_LIGHTS", "ZN_PARALLELISM"};
const int STATE_CODES[2] = {ZN_SORT_LIGHTS, ZN_PARALLELISM};
const char *const DEVICE_NAMES[7] = {"DINPUT_KEYBOARD", "GLFW_KEYBOARD", "DINPUT_JOYSTICK", "DINPUT_PADDLE",
                                     "GLFW_JOYSTICK",   "GLFW_MOUSE",    ""};
const char *const ON_OFF[2] = {"OFF", "ON"};

// A key of a device, as the binding prompts cycle through them.
struct KeyNameEntry {
    uint16_t code;
    char name[30];
};

// The mode the window was last opened with, as it was asked for.
struct OpenMode {
    int set;
    int width, height, bits, refresh, fullScreen;
    uint32_t monitor;
};

struct CommandState {
    OpenMode openMode;
    RasterVideoMode modes[VIDEO_MODE_LIST_SIZE];
    char modeTexts[VIDEO_MODE_LIST_SIZE][VIDEO_MODE_TEXT_SIZE];
    int modeCount;
    int printModes;
    char actionNames[INPUT_ACTION_COUNT][ACTION_NAME_SIZE];

    // Completion cycles.
    int modeCycle; // -1: collect the list on the next TAB
    int extensionCycle;
    int monitorCycle;
    int listModeCycle;
    int stateCycle;
    int deviceCycle;
    int fontCycle;
    int levelCycle;
    char levelPrefix[CONSOLE_TOKEN_SIZE];
    int levelPrefixSet;
    char levelShown[CONSOLE_TOKEN_SIZE]; // the name the last level TAB gave

    // The key-binding prompts.
    KeyNameEntry keyNames[KEY_NAME_ENTRIES];
    int keyNameCount;
    int keyNameIndex;
    int bindAction;
    int bindPort;
    char bindPrompt[CONSOLE_LINE_SIZE];

    // The directory "g_loadLevel" left for the level folder.
    char savedDir[1024];
    int savedDirSet;

    // The width the last font line was chosen for.
    char fontLine[64];
};

CommandState commands;

const char *arg(int i)
{
    return getConsoleArg(i);
}

int upperEquals(const char *text, const char *name)
{
    if (!text)
        return 0;
    for (; *text && *name; text++, name++)
        if (toupper((unsigned char)*text) != *name)
            return 0;
    return *text == '\0' && *name == '\0';
}

// The number a whole argument reads as; false when it is not one.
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

RasterInfo rasterInfo()
{
    RasterInfo info;
    memset(&info, 0, sizeof(info));
    znGetRasterInfo(&info);
    return info;
}

} // namespace

void formatModeText(char *out, int size, int width, int height, int bits, int refresh)
{
    if (refresh == 0)
        snprintf(out, (size_t)size, "%ux%ux%ux60Hz", (unsigned)width, (unsigned)height, (unsigned)bits);
    else
        snprintf(out, (size_t)size, "%ux%ux%ux%dHz", (unsigned)width, (unsigned)height, (unsigned)bits, refresh);
}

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

const char *fontLineForWidth(int width)
{
    static const struct {
        int width;
        const char *line;
    } fonts[] = {{1200, "font tarnolix7"}, {900, "font tarnolix6"}, {768, "font tarnolix5"},
                 {576, "font tarnolix4"},  {450, "font tarnolix3"}, {360, "font tarnolix2"}};
    for (const auto &f : fonts)
        if (width >= f.width)
            return f.line;
    return "font tarnolix1";
}

void applyFontForWidth(int width)
{
    consoleExecLine(fontLineForWidth(width));
    if (consoleIsShown())
        consoleExecLine("font font");
}

// The width fonts are chosen by: 0.75 x the height for the arcade monitor
// in full screen.
static int fontWidthOfMode(void)
{
    if (gameSettings.mode.fullScreen && (rasterInfo().caps2 & RASTER_CAPS2_ARCADE_MONITOR))
        return (int)((float)gameSettings.mode.height * 0.75f);
    return gameSettings.mode.width;
}

static void recreateInputDevices(void)
{
    if (!currentLevel)
        return;
    for (int port = 1; port <= 2; port++) {
        InputDevice *device = getInputDevice((int)currentLevel->inputType[port - 1], port);
        if (!device)
            continue;
        if (port == 1)
            currentLevel->input1 = device;
        else
            currentLevel->input2 = device;
    }
}

static void startFrameTimer(void)
{
    initFrameTimer(&gameSettings.mode, znWaitVbl, znSwapBuffers, znFinish);
}

static float levelGamma(void)
{
    return currentLevel ? (float)currentLevel->gammaPercent * 0.01f : 1.0f;
}

// ---- g_videomode ----

static int collectMode(const RasterVideoMode *mode)
{
    if (commands.modeCount >= VIDEO_MODE_LIST_SIZE)
        return 0;
    int n = commands.modeCount++;
    commands.modes[n] = *mode;
    formatModeText(commands.modeTexts[n], VIDEO_MODE_TEXT_SIZE, mode->width, mode->height, mode->colourBits,
                   mode->refresh);
    if (commands.printModes) {
        if (mode->refresh == 0)
            consolePrintf("mode%2d:   %ux%ux%u\n", n, (unsigned)mode->width, (unsigned)mode->height,
                          (unsigned)mode->colourBits);
        else
            consolePrintf("mode%2d:   %ux%ux%u%dHz\n", n, (unsigned)mode->width, (unsigned)mode->height,
                          (unsigned)mode->colourBits, mode->refresh);
    }
    return 1;
}

static void enumerateModes(int print)
{
    commands.modeCount = 0;
    commands.printModes = print;
    znEnumVideoModes(collectMode);
    // A display that lists no usable mode still gets a window.
    if (commands.modeCount == 0) {
        RasterVideoMode fallback = {640, 480, 0, 24, 0};
        collectMode(&fallback);
    }
    commands.printModes = 0;
}

static int findModeText(const char *text)
{
    for (int i = 0; i < commands.modeCount; i++)
        if (!strcmp(commands.modeTexts[i], text))
            return i;
    return -1;
}

// The refresh rate a request for a mode gets: 0 asks for the display's.
static int resolvedRefresh(int refresh)
{
    if (refresh == 0)
        refresh = glfwGetWindowParam(GLFW_REFRESH_RATE);
    return refresh == 0 ? 60 : refresh;
}

static uint32_t monitorBits(void)
{
    return rasterInfo().caps2 & (RASTER_CAPS2_EMULATION_MONITOR | RASTER_CAPS2_ARCADE_MONITOR);
}

// Whether the window is open with the mode asked for, on the same monitor.
static int modeIsOpen(int width, int height, int bits, int refresh, int fullScreen)
{
    const OpenMode &open = commands.openMode;
    return open.set && glfwGetWindowParam(GLFW_OPENED) && open.width == width && open.height == height &&
           open.bits == bits && open.fullScreen == fullScreen && open.monitor == monitorBits() &&
           open.refresh == resolvedRefresh(refresh);
}

// The mode the rasteriser reports open becomes the game's copy, with the
// full-screen flag the commands keep; false when no mode is open.
static bool adoptOpenMode(int fullScreen)
{
    VideoModeInfo info;
    memset(&info, 0, sizeof(info));
    znGetVideoModeInfo(&info);
    if (info.width <= 0 || info.height <= 0)
        return false;
    gameSettings.mode = info;
    gameSettings.mode.fullScreen = fullScreen;
    return true;
}

static void setMode(int width, int height, int bits, int refresh, int fullScreen)
{
    pauseSoundOutput();
    znClear(3);
    // A mode equal to the open one keeps its window: reopening would only
    // lose the context and its time (drovek.cfg sets the mode, then the
    // same mode again through "g_fullscreen").
    if (!modeIsOpen(width, height, bits, refresh, fullScreen)) {
        OpenMode &open = commands.openMode;
        open.set = znSetVideoMode(width, height, bits, refresh, fullScreen);
        open.width = width;
        open.height = height;
        open.bits = bits;
        open.fullScreen = fullScreen;
        open.monitor = monitorBits();
        open.refresh = resolvedRefresh(refresh);
    }
    if (!adoptOpenMode(fullScreen)) {
        gameSettings.mode = VideoModeInfo{};
        gameSettings.mode.width = width;
        gameSettings.mode.height = height;
        gameSettings.mode.bitsPerPixel = bits;
        gameSettings.mode.refresh = refresh;
        gameSettings.mode.fullScreen = fullScreen;
    }
}

static void videoModeCommand(void)
{
    commands.modeCycle = -1;
    consoleResetPage();
    const char *number = arg(1);
    if (!number) {
        enumerateModes(1);
        consolePrintf("\nusage: g_videoMode <modeNumber> , or use 'TAB' to scroll parameters.. ;)\n");
        return;
    }
    char wanted[CONSOLE_TOKEN_SIZE] = "";
    if (arg(2))
        snprintf(wanted, sizeof(wanted), "%s", arg(2));
    enumerateModes(0);
    if (commands.modeCount == 0)
        return;
    // A number out of the list (negative ones too) takes mode 0.
    double n = -1.0;
    bool listed = numberArg(number, &n) && n >= 0.0 && n < commands.modeCount && n == (int)n;
    int index = listed ? (int)n : 0;
    int keepRecorded = 0;
    if (wanted[0]) {
        int found = findModeText(wanted);
        if (found < 0)
            found = findModeText("640x480x24x60Hz");
        if (found < 0)
            found = findModeText("640x480x16x60Hz");
        if (found < 0) {
            found = 0;
            keepRecorded = 1;
        }
        index = found;
    } else if (!listed) {
        consolePrintf("g_videomode: there is no mode %s, mode 0 is used\n", number);
    }
    if (gameSettings.mode.fullScreen > 1)
        gameSettings.mode.fullScreen = 1;
    int fullScreen = gameSettings.mode.fullScreen;
    const RasterVideoMode &entry = commands.modes[index];
    if (!keepRecorded) {
        gameSettings.modeIndex = index;
        snprintf(gameSettings.modeText, sizeof(gameSettings.modeText), "%s", commands.modeTexts[index]);
    }
    setMode(entry.width, entry.height, entry.colourBits, entry.refresh, fullScreen);
    startFrameTimer();
    resumeSoundOutput();
    applyFontForWidth(fontWidthOfMode());
    if (currentLevel)
        setLevelViewSize(currentLevel, &gameSettings.mode);
    recreateInputDevices();
}

static void videoModeList(void)
{
    if (commands.modeCycle < 0) {
        enumerateModes(0);
        commands.modeCycle = 0;
    }
    if (commands.modeCount == 0)
        return;
    int n = commands.modeCycle % commands.modeCount;
    commands.modeCycle = n + 1;
    char number[16];
    snprintf(number, sizeof(number), "%d", n);
    setConsoleArg(1, number);
    setConsoleArg(2, commands.modeTexts[n]);
}

static void videoModeSave(void)
{
    configPrintf("%s %d %s\n", arg(0), gameSettings.modeIndex, gameSettings.modeText);
}

// ---- g_fullscreen, g_minimise ----

static void fullScreenCommand(void)
{
    VideoModeInfo &mode = gameSettings.mode;
    const char *value = arg(1);
    double wanted = 0.0;
    if (value && !numberArg(value, &wanted)) {
        consolePrintf("g_fullscreen takes 0 (window), 1 (full screen) or 2 (desktop): %s is none of them\n", value);
        return;
    }
    pauseSoundOutput();
    if (!value) {
        int flag = mode.fullScreen == 2 ? 1 : mode.fullScreen;
        mode.fullScreen = flag ? 0 : 1;
    } else if (wanted == 0.0 || wanted == 1.0) {
        mode.fullScreen = (int)wanted;
    } else {
        // Any other value asks for the desktop mode, kept as 2.
        if (wanted != 2.0)
            consolePrintf("g_fullscreen takes 0 (window), 1 (full screen) or 2 (desktop): %s gives 2\n", value);
        mode.fullScreen = 2;
    }
    if (mode.fullScreen != 0 && mode.fullScreen != 1) {
        gameSettings.modeIndex = -1;
        GLFWvidmode desktop;
        glfwGetDesktopMode(&desktop);
        snprintf(gameSettings.modeText, sizeof(gameSettings.modeText), "%dx%dx%dx%dHz", desktop.Width,
                 desktop.Height, mode.bitsPerPixel, mode.refresh);
        znClear(3);
        znSetGamma(levelGamma());
        int flag = mode.fullScreen;
        setMode(desktop.Width, desktop.Height, mode.bitsPerPixel, mode.refresh, 2);
        mode.fullScreen = flag;
        consolePrintf("Switching to desktop mode..\n");
    } else {
        if (mode.refresh == 0)
            snprintf(gameSettings.modeText, sizeof(gameSettings.modeText), "%dx%dx%dx60Hz", mode.width,
                     mode.height, mode.bitsPerPixel);
        else
            snprintf(gameSettings.modeText, sizeof(gameSettings.modeText), "%dx%dx%dx%dHz", mode.width,
                     mode.height, mode.bitsPerPixel, mode.refresh);
        znClear(3);
        if (mode.fullScreen == 0) {
            znSetGamma(1.0f);
            setMode(mode.width, mode.height, mode.bitsPerPixel, mode.refresh, 0);
            consolePrintf("Switching to windowed mode..\n");
        } else {
            znSetGamma(levelGamma());
            setMode(mode.width, mode.height, mode.bitsPerPixel, mode.refresh, 1);
            consolePrintf("Switching to fullscreen mode..\n");
        }
    }
    glfwSetWindowTitle(GAME_WINDOW_TITLE);
    applyFontForWidth(fontWidthOfMode());
    startFrameTimer();
    recreateInputDevices();
    resumeSoundOutput();
}

static void fullScreenSave(void)
{
    configPrintf("%s %d\n", arg(0), gameSettings.mode.fullScreen);
}

static void minimiseCommand(void)
{
    if (gameSettings.mode.fullScreen)
        fullScreenCommand();
    znSetGamma(1.0f);
    glfwIconifyWindow();
}

// ---- g_back, g_vbl, g_skipFrames ----

static void backCommand(void)
{
    const char *value = arg(1);
    if (!value) {
        consoleSetBackground(!consoleGetBackground());
        return;
    }
    double wanted = 0.0;
    if (!numberArg(value, &wanted)) {
        consolePrintf("g_back takes 0 or 1: %s is neither, the background stays %d\n", value, consoleGetBackground());
        return;
    }
    int on = wanted > 0.0 ? 1 : 0;
    if (wanted != on)
        consolePrintf("g_back takes 0 or 1: %s gives %d\n", value, on);
    consoleSetBackground(on);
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

// ---- g_glviewExtensions ----

static void extensionsCommand(void)
{
    consoleResetPage();
    consolePrintf("\n");
    static uint8_t flags[GL_EXTENSION_NAME_COUNT];
    getGlExtensionFlags(flags);
    const char *which = arg(1);
    int all = which && !strcmp(which, "ALL");
    for (int i = 0; i < GL_EXTENSION_NAME_COUNT; i++)
        if (all || flags[i])
            consolePrintf("%s\n", glExtensionNames[i]);
}

static void extensionsList(void)
{
    static const char *const choices[2] = {"AVAILABLE", "ALL"};
    setConsoleArg(1, choices[commands.extensionCycle++ & 1]);
}

// ---- quit, web ----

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

// ---- g_exitPage ----

// The page opened at exit when the online table sent none: an http:// or
// https:// address, or OFF for none (the default).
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

enum { MUSIC_CACHE_MAX_MB = 65536 };

// What the level music rendered into the player's folder may take, in MB
// (0 keeps none); when a new render passes it, the renders played least
// recently go.
static void musicCacheCommand(void)
{
    const char *value = arg(1);
    if (!value) {
        consolePrintf("rendered music kept up to %d MB\n", (int)(getMusicCacheCap() >> 20));
        return;
    }
    char *end = nullptr;
    long mb = strtol(value, &end, 10);
    if (end == value || *end != '\0' || mb < 0 || mb > MUSIC_CACHE_MAX_MB) {
        consolePrintf("usage: g_musicCache <MB>, 0 to %d\n", MUSIC_CACHE_MAX_MB);
        return;
    }
    setMusicCacheCap((int64_t)mb << 20);
}

static void musicCacheSave(void)
{
    configPrintf("%s %d\n", arg(0), (int)(getMusicCacheCap() >> 20));
}

// The page of the exit: the online table's, else the one g_exitPage set.
static void webCommand(void)
{
    const char *page = exitPageAddress();
    if (page) {
        shellOpenUrl(page);
        return;
    }
    consoleShow();
    consolePrintf("no web page is set: g_exitPage <address> sets one\n");
}

// ---- g_monitor ----

// A monitor switch can turn the window on its side or reshape it: the
// game's copy of the mode and the level's view, whose aspect the entity
// view test culls by, follow the screen the switch left. (A drovek.cfg
// sets the mode first and the monitor after it: a level's view kept the
// landscape aspect and culled the bar at the foot of the portrait field.)
static void followSwitchedScreen(void)
{
    if (adoptOpenMode(gameSettings.mode.fullScreen) && currentLevel)
        setLevelViewSize(currentLevel, &gameSettings.mode);
}

static void monitorCommand(void)
{
    pauseSoundOutput();
    consoleResetPage();
    const char *name = arg(1);
    int arcade = 0;
    if (upperEquals(name, "ZN_STANDARD_MONITOR")) {
        consolePrintf("\n");
        znEnable(ZN_STANDARD_MONITOR);
        consolePrintf("initialising ZN_STANDARD_MONITOR..\n");
    } else if (upperEquals(name, "ZN_ARCADE_MONITOR")) {
        znEnable(ZN_ARCADE_MONITOR);
        consolePrintf("initialising ZN_ARCADE_MONITOR..\n");
        arcade = 1;
    } else if (upperEquals(name, "ZN_ARCADE_EMULATION_MONITOR")) {
        znEnable(ZN_ARCADE_EMULATION_MONITOR);
        consolePrintf("initialising ZN_ARCADE_EMULATION_MONITOR..\n");
    } else {
        consoleShow();
        consolePrintf("List of common monitors:\n");
        consolePrintf("ZN_STANDARD_MONITOR\nZN_ARCADE_MONITOR\nZN_ARCADE_EMULATION_MONITOR\n");
    }
    resumeSoundOutput();
    if (arcade && gameSettings.mode.fullScreen > 1) {
        GLFWvidmode desktop;
        glfwGetDesktopMode(&desktop);
        int flag = gameSettings.mode.fullScreen;
        setMode(desktop.Width, desktop.Height, gameSettings.mode.bitsPerPixel, gameSettings.mode.refresh, 2);
        gameSettings.mode.fullScreen = flag;
        startFrameTimer();
    }
    followSwitchedScreen();
    applyFontForWidth(fontWidthOfMode());
}

static void monitorList(void)
{
    setConsoleArg(1, MONITOR_NAMES[commands.monitorCycle++ % 3]);
}

static void monitorSave(void)
{
    uint32_t monitor = (rasterInfo().caps2 >> 21) & 3;
    configPrintf("%s %s\n", arg(0), MONITOR_NAMES[monitor > 2 ? 0 : monitor]);
}

// ---- g_gamma ----

// The gamma is kept within 50..400 hundredths: a value outside takes the
// nearer bound (a negative one read as unsigned became the largest).
static uint32_t clampGamma(double v)
{
    return v < 50.0 ? 50 : v > 400.0 ? 400 : (uint32_t)v;
}

static void gammaCommand(void)
{
    const char *value = arg(1);
    if (!value || !currentLevel)
        return;
    double wanted = 0.0;
    if (!numberArg(value, &wanted)) {
        consolePrintf("g_gamma takes a whole number from 50 to 400: %s is none, the gamma stays %u\n", value,
                      (unsigned)currentLevel->gammaPercent);
        return;
    }
    uint32_t gamma = clampGamma(wanted);
    if (wanted != gamma)
        consolePrintf("g_gamma takes a whole number from 50 to 400: %s gives %u\n", value, (unsigned)gamma);
    currentLevel->gammaPercent = gamma;
    znSetGamma(gameSettings.mode.fullScreen ? (float)currentLevel->gammaPercent * 0.01f : 1.0f);
}

static void gammaList(void)
{
    if (!currentLevel)
        return;
    uint32_t next;
    if (arg(1)) {
        unsigned long v = strtoul(arg(1), nullptr, 10);
        next = v < 50 ? 51 : v >= 400 ? 50 : (uint32_t)v + 1;
    } else {
        next = currentLevel->gammaPercent;
    }
    currentLevel->gammaPercent = next;
    znSetGamma((float)next * 0.01f);
    char text[16];
    snprintf(text, sizeof(text), "%u", next);
    setConsoleArg(1, text);
}

static void gammaSave(void)
{
    configPrintf("%s %d\n", arg(0), currentLevel ? (int)currentLevel->gammaPercent : 100);
}

// ---- znEnable, znEnableState, znDisableState ----

static void listModeCommand(void)
{
    consoleResetPage();
    const char *name = arg(1);
    static const struct {
        const char *name;
        int state;
        const char *message;
    } modes[] = {
        {"ZN_DISPLAY_LISTS", ZN_DISPLAY_LISTS, "Enabling ZN_DISPLAY_LISTS..\n"},
        {"ZN_VERTEX_ARRAY_LISTS", ZN_VERTEX_ARRAY_LISTS, "Enabling ZN_VERTEX_ARRAYS..\n"},
        {"ZN_VERTEX_ARRAY_RANGE_LISTS", ZN_VERTEX_ARRAY_RANGE_LISTS, "Enabling ZN_VERTEX_ARRAY_RANGE_ARRAYS..\n"},
        {"ZN_VERTEX_BUFFER_OBJECT_LISTS", ZN_VERTEX_BUFFER_OBJECT_LISTS,
         "Enabling ZN_VERTEX_BUFFER_OBJECT_LISTS..\n"},
        {"ZN_COMMAND_LISTS", ZN_COMMAND_LISTS, "Enabling ZN_COMMAND_LISTS..\n"},
        {"ZN_NO_LISTS", ZN_NO_LISTS, "Enabling ZN_NO_LISTS.. (display is off!)\n"},
    };
    for (const auto &mode : modes) {
        if (upperEquals(name, mode.name)) {
            consolePrintf("\n");
            znEnable(mode.state);
            consolePrintf("%s", mode.message);
            return;
        }
    }
    consoleShow();
    consolePrintf("List of common states:\n");
    consolePrintf("ZN_VERTEX_ARRAY_LISTS\nZN_VERTEX_ARRAY_RANGE_LISTS\nZN_VERTEX_BUFFER_OBJECT_LISTS\n"
                  "ZN_DISPLAY_LISTS\nZN_COMMAND_LISTS\nZN_NO_LISTS\n");
}

static void listModeList(void)
{
    setConsoleArg(1, LIST_MODE_NAMES[commands.listModeCycle++ % 6]);
}

const char *currentListModeName(void)
{
    uint32_t mode = (rasterInfo().caps2 >> RASTER_CAPS2_LIST_MODE_SHIFT) & 7;
    return LIST_MODE_NAMES[mode > 5 ? 0 : mode];
}

static void listModeSave(void)
{
    configPrintf("%s %s\n", arg(0), currentListModeName());
}

static void engineStateCommand(int enable)
{
    const char *name = arg(1);
    for (int i = 0; i < 2; i++) {
        if (upperEquals(name, STATE_NAMES[i])) {
            if (enable) {
                znEnableState(STATE_CODES[i]);
                consolePrintf("Enabling %s..\n", STATE_NAMES[i]);
            } else {
                znDisableState(STATE_CODES[i]);
                consolePrintf("Disabling %s..\n", STATE_NAMES[i]);
            }
            return;
        }
    }
    consoleShow();
    consolePrintf("List of common states:\n");
    consolePrintf("ZN_SORT_LIGHTS\nZN_PARALLELISM\n");
}

static void enableStateCommand(void)
{
    engineStateCommand(1);
}

static void disableStateCommand(void)
{
    engineStateCommand(0);
}

static void stateList(void)
{
    setConsoleArg(1, STATE_NAMES[commands.stateCycle++ & 1]);
}

static void enableStateSave(void)
{
    for (int i = 0; i < 2; i++)
        if (znGetState(STATE_CODES[i]))
            configPrintf("%s %s\n", arg(0), STATE_NAMES[i]);
}

static void disableStateSave(void)
{
    for (int i = 0; i < 2; i++)
        if (!znGetState(STATE_CODES[i]))
            configPrintf("%s %s\n", arg(0), STATE_NAMES[i]);
}

// ---- g_inputDevice ----

static void inputDeviceCommand(void)
{
    consoleResetPage();
    const char *name = arg(1);
    double wanted = 1.0;
    if (arg(2) && (!numberArg(arg(2), &wanted) || (wanted != 1.0 && wanted != 2.0))) {
        consolePrintf("g_inputDevice takes port 1 or 2: %s is neither, no device is installed\n", arg(2));
        return;
    }
    int port = (int)wanted;
    static const struct {
        const char *name;
        int type;
    } devices[] = {{"GLFW_KEYBOARD", INPUT_KEYBOARD}, {"GLFW_JOYSTICK", INPUT_JOYSTICK}, {"GLFW_MOUSE", INPUT_MOUSE}};
    for (const auto &device : devices) {
        if (upperEquals(name, device.name)) {
            if (currentLevel)
                setLevelInputDevice(currentLevel, device.type, port);
            consolePrintf("Installing %s..\n", device.name);
            return;
        }
    }
    consoleShow();
    consolePrintf("List of common devices:\n");
    consolePrintf("GLFW_KEYBOARD\n\nGLFW_JOYSTICK\nGLFW_MOUSE\n");
}

static void inputDeviceList(void)
{
    int cursor = getConsoleCursorToken();
    if (cursor == 1) {
        commands.deviceCycle = (commands.deviceCycle + 1) % 7;
        setConsoleArg(1, DEVICE_NAMES[commands.deviceCycle]);
    } else if (cursor == 2) {
        const char *port = arg(2);
        setConsoleArg(2, port && !strcmp(port, "2") ? "1" : "2");
    } else if (cursor == -2) {
        setConsoleArg(2, "1");
    } else if (cursor == -1) {
        commands.deviceCycle = 0;
        setConsoleArg(1, DEVICE_NAMES[0]);
    }
}

static const char *deviceName(uint32_t type)
{
    return type < 7 ? DEVICE_NAMES[type] : "";
}

static void inputDeviceSave(void)
{
    for (int port = 1; port <= 2; port++)
        configPrintf("%s %s %d\n", arg(0), deviceName(currentLevel ? currentLevel->inputType[port - 1] : 0), port);
}

// ---- g_inputEntries ----

static InputDevice *portDevice(int port)
{
    if (!currentLevel)
        return nullptr;
    return port == 1 ? currentLevel->input1 : port == 2 ? currentLevel->input2 : nullptr;
}

static void collectKeyName(const InputSource *source, void *)
{
    if (commands.keyNameCount >= KEY_NAME_ENTRIES)
        return;
    KeyNameEntry &entry = commands.keyNames[commands.keyNameCount++];
    entry.code = source->code;
    snprintf(entry.name, sizeof(entry.name), "%s", source->name);
}

static void openBindingPrompt(void);

static void bindingSubmit(int, const char *)
{
    InputDevice *device = portDevice(commands.bindPort);
    if (device && device->ops && device->ops->setBinding && commands.keyNameCount > 0) {
        int index = commands.keyNameIndex % commands.keyNameCount;
        device->ops->setBinding(device, commands.keyNames[index].code, commands.bindAction);
    }
    commands.bindAction++;
    if (commands.bindAction < INPUT_ACTION_COUNT)
        openBindingPrompt();
}

static void bindingComplete(int, const char *)
{
    if (commands.keyNameCount == 0)
        return;
    commands.keyNameIndex = (commands.keyNameIndex + 1) % commands.keyNameCount;
    setConsoleArg(0, commands.keyNames[commands.keyNameIndex].name);
}

static void openBindingPrompt(void)
{
    InputDevice *device = portDevice(commands.bindPort);
    const char *current = "";
    InputSource source;
    if (device && device->ops && device->ops->getBinding && device->ops->getBinding(device, commands.bindAction, &source))
        current = source.name;
    commands.keyNameIndex = 0;
    for (int i = 0; i < commands.keyNameCount; i++)
        if (!strcmp(commands.keyNames[i].name, current))
            commands.keyNameIndex = i;
    snprintf(commands.bindPrompt, sizeof(commands.bindPrompt),
             commands.bindAction == 0 ? "input %s :" : "input %s : ", commands.actionNames[commands.bindAction]);
    consolePrompt(commands.bindPrompt, commands.bindAction, bindingSubmit, bindingComplete, current);
}

static void portSubmit(int, const char *text)
{
    int port = text && text[0] ? (int)strtol(text, nullptr, 10) : 1;
    commands.bindPort = port == 2 ? 2 : 1;
    commands.keyNameCount = 0;
    InputDevice *device = portDevice(commands.bindPort);
    if (device && device->ops && device->ops->listSources)
        device->ops->listSources(device, collectKeyName, nullptr);
    commands.bindAction = 0;
    openBindingPrompt();
}

static void portComplete(int, const char *)
{
    const char *now = getConsoleArg(0);
    setConsoleArg(0, now && !strcmp(now, "1") ? "2" : "1");
}

static void inputEntriesCommand(void)
{
    if (!arg(1)) {
        consolePrompt("port:", 0, portSubmit, portComplete, "1");
        return;
    }
    int port = (int)strtol(arg(1), nullptr, 10);
    InputDevice *device = portDevice(port);
    if (port != 1 && port != 2)
        return;
    // Read every code before binding: binding runs no command, but the
    // arguments are the console's own tokens.
    int codes[INPUT_ACTION_COUNT];
    int given = 0;
    while (given < INPUT_ACTION_COUNT && arg(given + 2)) {
        codes[given] = (int)strtol(arg(given + 2), nullptr, 10);
        given++;
    }
    for (int i = 0; i < INPUT_ACTION_COUNT; i++) {
        if (i >= given) {
            consoleShow();
            consolePrintf("Invalid input entry for port%d!\n", port);
            return;
        }
        if (device && device->ops && device->ops->setBinding)
            device->ops->setBinding(device, codes[i], i);
    }
}

static void inputEntriesSave(void)
{
    for (int port = 1; port <= 2; port++) {
        InputDevice *device = portDevice(port);
        configPrintf("%s %d", arg(0), port);
        for (int action = 0; action < INPUT_ACTION_COUNT; action++) {
            InputSource source;
            int code = 0;
            if (device && device->ops && device->ops->getBinding && device->ops->getBinding(device, action, &source))
                code = source.code;
            configPrintf(" %d", code);
        }
        configPrintf("\n");
    }
}

// ---- g_loadLevel and the level loader ----

static void levelFolder(char *out, size_t size)
{
    EntityKindDesc desc;
    memset(&desc, 0, sizeof(desc));
    getKindDescriptor(KIND_LEVEL, &desc);
    const char *folder = getDataFolder(DATA_FOLDER_ENTITIES, 1);
    snprintf(out, size, "%s%s", folder ? folder : "", desc.folder);
}

static void restoreLevelDirectory(void)
{
    if (commands.savedDirSet) {
        changeDir(commands.savedDir);
        commands.savedDirSet = 0;
    }
}

void loadLevelFile(int, const char *name)
{
    if (!name || !name[0]) {
        consoleShow();
        consolePrintf("invalid filename.\n");
        restoreLevelDirectory();
        return;
    }
    char base[CONSOLE_LINE_SIZE];
    snprintf(base, sizeof(base), "%s", getFileName(name));
    char path[2 * CONSOLE_LINE_SIZE];
    char folder[CONSOLE_LINE_SIZE];
    levelFolder(folder, sizeof(folder));
    snprintf(path, sizeof(path), "%s%s", folder, base);
    setFileExtension(path, "level");
    if (!znFileExists(path)) {
        consoleShow();
        consolePrintf("file not found :%s \n", path);
        // A load that never started leaves no loading screen behind.
        if (loadingScreenActive())
            endLoadingScreen();
        restoreLevelDirectory();
        return;
    }
    pauseSoundOutput();
    resetCraftLevelCounter();
    setLoadProgressCallback(drawLoadingScreen);
    if (currentLevel) {
        // The new configuration is taken before the current level goes, so
        // a failed load leaves it as it was.
        char configName[CONSOLE_LINE_SIZE];
        snprintf(configName, sizeof(configName), "%s", base);
        stripFileExtension(configName);
        char previousName[sizeof(currentLevel->scriptName)];
        memcpy(previousName, currentLevel->scriptName, sizeof(previousName));
        size_t nameLength = strnlen(configName, sizeof(currentLevel->scriptName) - 1);
        memcpy(currentLevel->scriptName, configName, nameLength);
        currentLevel->scriptName[nameLength] = '\0';
        if (!respawnLevelAs(currentLevel, configName)) {
            memcpy(currentLevel->scriptName, previousName, sizeof(previousName));
            consoleShow();
            consolePrintf("cannot load level:%s\n", configName);
            if (loadingScreenActive())
                endLoadingScreen();
            setLoadProgressCallback(nullptr);
        } else if (!(currentLevel->flags & ENTITY_FLAG_PARENT_MODE)) {
            startLevelPlay(currentLevel, 0);
        }
    }
    resumeSoundOutput();
    restoreLevelDirectory();
}

static int levelFileCount;
static char levelFileName[CONSOLE_TOKEN_SIZE];
static int levelFileWanted;
static char levelFileBefore[CONSOLE_TOKEN_SIZE];

// The level files that begin with the prefix, counted in order; the wanted
// one is kept. A name the list holds twice counts once.
static int countLevelFile(const char *name)
{
    if (!strcmp(name, levelFileBefore))
        return 1;
    snprintf(levelFileBefore, sizeof(levelFileBefore), "%s", name);
    char lower[CONSOLE_TOKEN_SIZE];
    snprintf(lower, sizeof(lower), "%s", name);
    for (char *p = lower; *p; p++)
        *p = (char)tolower((unsigned char)*p);
    if (strncmp(lower, commands.levelPrefix, strlen(commands.levelPrefix)) != 0)
        return 1;
    if (levelFileCount == levelFileWanted)
        snprintf(levelFileName, sizeof(levelFileName), "%s", name);
    levelFileCount++;
    return 1;
}

// The level folder of the walk below.
static char levelWalkFolder[CONSOLE_LINE_SIZE];

// Adds a level file the loader finds under the level folder.
static int addLoadableLevel(const char *file)
{
    char path[2 * CONSOLE_LINE_SIZE];
    if (joinPath(path, sizeof(path), levelWalkFolder, file) && znFileExists(path))
        nameListAdd(file);
    return 1;
}

// Walks the file names of the levels g_loadLevel loads, sorted by name: the
// level folder's files, and the archive's levels under the names the game
// gives its levels (an archive keeps no names): the menu, the high-score
// page and the numbered levels of the road.
static void forEachLevelFile(FileNameCallback callback)
{
    levelFolder(levelWalkFolder, sizeof(levelWalkFolder));
    char pattern[2 * CONSOLE_LINE_SIZE];
    if (joinPath(pattern, sizeof(pattern), levelWalkFolder, "*.level"))
        forEachFile(pattern, addLoadableLevel);
    static const char *const NAMED[] = {"menu.level", "high.level"};
    for (const char *named : NAMED)
        addLoadableLevel(named);
    char name[CONSOLE_TOKEN_SIZE];
    for (int n = 0; n <= 999; n++) {
        snprintf(name, sizeof(name), "level%03d.level", n);
        addLoadableLevel(name);
    }
    nameListSort();
    levelFileBefore[0] = '\0';
    nameListForEach(callback);
}

// TAB on a level name: the next level file whose lower-cased name begins
// with what was typed before the first TAB; a text other than the name the
// last TAB gave starts the cycle afresh. nullptr when none begins so.
static const char *nextLevelFile(const char *typed)
{
    typed = typed ? typed : "";
    if (!commands.levelPrefixSet || strcmp(typed, commands.levelShown) != 0) {
        snprintf(commands.levelPrefix, sizeof(commands.levelPrefix), "%s", typed);
        for (char *p = commands.levelPrefix; *p; p++)
            *p = (char)tolower((unsigned char)*p);
        commands.levelPrefixSet = 1;
        commands.levelCycle = 0;
    }
    levelFileCount = 0;
    levelFileName[0] = '\0';
    levelFileWanted = commands.levelCycle;
    forEachLevelFile(countLevelFile);
    if (levelFileCount == 0)
        return nullptr;
    if (levelFileWanted >= levelFileCount) {
        levelFileWanted = 0;
        levelFileCount = 0;
        forEachLevelFile(countLevelFile);
    }
    commands.levelCycle = levelFileWanted + 1;
    snprintf(commands.levelShown, sizeof(commands.levelShown), "%s", levelFileName);
    return levelFileName;
}

static void levelPromptComplete(int, const char *text)
{
    if (const char *file = nextLevelFile(text))
        setConsoleArg(0, file);
}

// Argument completion of "g_loadLevel": the level name, argument 1.
static void loadLevelList(void)
{
    int cursor = getConsoleCursorToken();
    if (cursor != -1 && cursor != 1)
        return;
    const char *typed = cursor == 1 && arg(1) ? arg(1) : "";
    if (const char *file = nextLevelFile(typed))
        setConsoleArg(1, file);
}

static void levelPromptSubmit(int, const char *text)
{
    commands.levelPrefixSet = 0;
    loadLevelFile(0, text);
}

static void loadLevelCommand(void)
{
    if (arg(1)) {
        char name[CONSOLE_TOKEN_SIZE];
        snprintf(name, sizeof(name), "%s", arg(1));
        loadLevelFile(0, name);
        return;
    }
    if (getCurrentDir(commands.savedDir))
        commands.savedDirSet = 1;
    char folder[CONSOLE_LINE_SIZE];
    levelFolder(folder, sizeof(folder));
    changeDir(folder);
    commands.levelPrefixSet = 0;
    consolePrompt("Level configuration:", 0, levelPromptSubmit, levelPromptComplete, nullptr);
}

// ---- g_stats ----

static void statsCommand(void)
{
    consoleResetPage();
    printGameStats();
}

// ---- font ----

static int fontDirectory(char *saved)
{
    int ok = getCurrentDir(saved);
    char folder[2 * CONSOLE_LINE_SIZE];
    snprintf(folder, sizeof(folder), "%s/fonts/", consoleGetStartDir());
    changeDir(folder);
    return ok;
}

static void fontCommand(void)
{
    char saved[1024];
    int restore = fontDirectory(saved);
    if (!arg(1)) {
        consolePrintf("syntax : font <fontfile>\n");
    } else {
        char name[CONSOLE_LINE_SIZE];
        snprintf(name, sizeof(name), "%s", arg(1));
        setFileExtension(name, "fnt");
        if (strstr(name, "tarnolix"))
            consoleSetGameFontName(name);
        if (znLoadFontMetrics(name)) {
            setFileExtension(name, "gif");
            if (znLoadFontTexture(name)) {
                consoleSetFontSet(1);
                commands.fontCycle = 0;
            }
        }
    }
    if (restore)
        changeDir(saved);
}

static int fontMatchIndex;
static int fontMatchWanted;
static char fontMatch[CONSOLE_TOKEN_SIZE];

static int takeFontMatch(const char *name, const DirRecord *record)
{
    if (record->attributes & (DIR_FOLDER | DIR_HIDDEN))
        return 1;
    if (fontMatchIndex++ == fontMatchWanted) {
        snprintf(fontMatch, sizeof(fontMatch), "%s", name);
        return 0;
    }
    return 1;
}

static char fontPattern[CONSOLE_TOKEN_SIZE];

static void fontListFiles(void)
{
    int cursor = getConsoleCursorToken();
    if (commands.fontCycle == 0) {
        if (cursor == -1) {
            snprintf(fontPattern, sizeof(fontPattern), "*.fnt");
        } else if (cursor == 1 && arg(1)) {
            snprintf(fontPattern, sizeof(fontPattern), "%s", arg(1));
            for (char *p = fontPattern; *p; p++)
                *p = (char)tolower((unsigned char)*p);
            setFileExtension(fontPattern, "fnt");
        } else {
            return;
        }
    }
    char saved[1024];
    int restore = fontDirectory(saved);
    fontMatch[0] = '\0';
    fontMatchIndex = 0;
    fontMatchWanted = commands.fontCycle;
    forEachFileSorted(fontPattern, takeFontMatch);
    if (restore)
        changeDir(saved);
    setConsoleArg(1, fontMatch);
    commands.fontCycle++;
}

static void fontSave(void)
{
    char name[CONSOLE_LINE_SIZE];
    const char *recorded = consoleIsShown() ? consoleGameFontName() : znGetFontName();
    snprintf(name, sizeof(name), "%s", recorded ? recorded : "");
    if (!name[0])
        return;
    setFileExtension(name, "fnt");
    configPrintf("%s %s \n", arg(0), name);
}

// ---- Registration ----

void registerConsoleCommands(void)
{
    for (int i = 0; i < INPUT_ACTION_COUNT; i++) {
        const char *name = getActionName(i);
        if (name && name[0])
            snprintf(commands.actionNames[i], ACTION_NAME_SIZE, "%s", name);
        else
            snprintf(commands.actionNames[i], ACTION_NAME_SIZE, "UNDEFINED_%03u", (unsigned)(i - 14));
    }
    commands.modeCycle = -1;

    consoleRegisterCommand("g_videomode", "change video mode.", videoModeCommand, videoModeList, videoModeSave);
    consoleRegisterCommand("g_fullscreen", "swap to fullscreen / windowed modes.", fullScreenCommand, nullptr,
                           fullScreenSave);
    consoleRegisterCommand("g_back", "disable/Enable console background.", backCommand, nullptr, backSave);
    consoleRegisterCommand("g_minimise", "minimise window.", minimiseCommand, nullptr, nullptr);
    consoleRegisterCommand("g_glviewExtensions", "show OpenGL extensions.", extensionsCommand, extensionsList,
                           nullptr);
    consoleRegisterCommand("quit", "exit app", quitCommand, nullptr, nullptr);
    consoleRegisterCommand("exit", "exit app", quitCommand, nullptr, nullptr);
    consoleRegisterCommand("bye", "exit app", quitCommand, nullptr, nullptr);
    consoleRegisterCommand("g_stats", "display current program statistics (memory used, drivers, etc..)",
                           statsCommand, nullptr, nullptr);
    consoleRegisterCommand("g_monitor", "change monitor type.", monitorCommand, monitorList, monitorSave);
    consoleRegisterCommand("g_skipFrames", "frame skipping management ON/OFF .", skipFramesCommand, skipFramesList,
                           skipFramesSave);
    consoleRegisterCommand("g_vbl", "display CPU & GPU rasterbars.", vblCommand, vblList, nullptr);
    consoleRegisterCommand("web", "open the web page g_exitPage or the score server set.", webCommand, nullptr,
                           nullptr);
    consoleRegisterCommand("g_gamma", "set gamma correction (0-255)", gammaCommand, gammaList, gammaSave);
    consoleRegisterCommand("znEnable", "enable a rasteriser state", listModeCommand, listModeList, listModeSave);
    consoleRegisterCommand("znEnableState", "enable an engine state", enableStateCommand, stateList,
                           enableStateSave);
    consoleRegisterCommand("znDisableState", "disable an engine state", disableStateCommand, stateList,
                           disableStateSave);
    consoleRegisterCommand("g_inputDevice", "change input devices", inputDeviceCommand, inputDeviceList,
                           inputDeviceSave);
    consoleRegisterCommand("g_inputEntries", "edit input device entries", inputEntriesCommand, nullptr,
                           inputEntriesSave);
    consoleRegisterCommand("g_loadLevel", "load a level.", loadLevelCommand, loadLevelList, nullptr);
    consoleRegisterCommand("font", "load a .fnt file", fontCommand, fontListFiles, fontSave);
    consoleRegisterCommand("g_exitPage", "web page opened at exit (http/https address or OFF).", exitPageCommand,
                           nullptr, exitPageSave);
    consoleRegisterCommand("g_musicCache", "MB the rendered level music may take on disk (0 keeps none).",
                           musicCacheCommand, nullptr, musicCacheSave);
}
