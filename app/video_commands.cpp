// The video commands: the mode and its list, full screen and minimise, the
// monitor, gamma, the rasteriser's list mode and the engine states, the
// OpenGL extensions, and the fonts (the one for a screen width, "font").
#include "app/frame_timer.h"
#include "app/game_commands.h"
#include "app/game_commands_local.h"
#include "app/neighbours.h"
#include "console/console.h"
#include "console/console_screen.h"
#include "engine/engine.h"
#include "engine/text.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "platform/gl_binding.h"
#include "port/glfw2.h"
#include "raster/raster.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Console commands for the video settings: the mode and its list, full screen, minimise, the
// monitor, gamma, the list mode and engine states, the OpenGL extensions and the fonts. Most
// commands come with a TAB completion step (the List functions) and a save step that writes the
// setting back as a configuration line. The mode commands fill the shared commands state with the
// rasteriser's modes and open the window through setMode, which does not reopen when the request
// equals the recorded OpenMode. setMode then copies the opened mode into gameSettings.mode, and
// the callers bring the frame timer, font, level view and input devices up to date. Each
// completion counter grows on every TAB and wraps by modulo, so repeated TABs cycle through the
// choices.
void formatModeText(char *out, int size, int width, int height, int bits, int refresh)
{
    // A refresh of 0 is written as 60Hz, the rate resolvedRefresh falls back to, so a mode with an
    // unknown rate still matches the fallback texts videoModeCommand looks for; e.g. 640, 480, 24
    // bits, refresh 0 gives "640x480x24x60Hz".
    if (refresh == 0)
        snprintf(out, (size_t)size, "%ux%ux%ux60Hz", (unsigned)width, (unsigned)height, (unsigned)bits);
    else
        snprintf(out, (size_t)size, "%ux%ux%ux%dHz", (unsigned)width, (unsigned)height, (unsigned)bits, refresh);
}

// Returns the console line that loads the font for the first threshold the width reaches; e.g. 800
// misses 1200 and 900 but reaches 768, so it gets tarnolix5, and anything below 360 gets
// tarnolix1.
const char *fontLineForWidth(int width)
{
    static const struct {
        int width;
        const char *line;
    } fonts[] = {{1200, "font tarnolix7"}, {900, "font tarnolix6"}, {768, "font tarnolix5"},
                 {576, "font tarnolix4"},  {450, "font tarnolix3"}, {360, "font tarnolix2"}};
    // The table runs from the widest threshold down, so the first hit is the largest one the width
    // reaches.
    for (const auto &f : fonts)
        if (width >= f.width)
            return f.line;
    return "font tarnolix1";
}

void applyFontForWidth(int width)
{
    // This runs first so its name is recorded as the game font, because fontCommand records names
    // containing tarnolix; when the console is shown, the font named "font" is then loaded over
    // it.
    consoleExecLine(fontLineForWidth(width));
    if (consoleIsShown())
        consoleExecLine("font font");
}

namespace gamecommands {

namespace {

// Indexed by the list-mode value read from the raster caps in currentListModeName, so the order
// follows that value, and listModeList cycles through it.
const char *const LIST_MODE_NAMES[6] = {"ZN_COMMAND_LISTS",
                                        "ZN_DISPLAY_LISTS",
                                        "ZN_VERTEX_ARRAY_LISTS",
                                        "ZN_VERTEX_ARRAY_RANGE_LISTS",
                                        "ZN_VERTEX_BUFFER_OBJECT_LISTS",
                                        "ZN_NO_LISTS"};
// Indexed by the two-bit monitor field monitorSave reads, and cycled by monitorList.
const char *const MONITOR_NAMES[3] = {"ZN_STANDARD_MONITOR", "ZN_ARCADE_EMULATION_MONITOR", "ZN_ARCADE_MONITOR"};
const char *const STATE_NAMES[2] = {"ZN_SORT_LIGHTS", "ZN_PARALLELISM"};
// Parallel to STATE_NAMES: the same index gives a state's name and its engine code.
const int STATE_CODES[2] = {ZN_SORT_LIGHTS, ZN_PARALLELISM};

// The mode the window was last opened with, as it was asked for.
struct OpenMode {
    // znSetVideoMode's result; modeIsOpen trusts the other fields only while this is nonzero, so a
    // failed open is retried on the next request.
    int set;
    int width, height, bits, refresh, fullScreen;
    // The monitor bits of the raster caps when the window opened, so a monitor switch makes the
    // same mode open again.
    uint32_t monitor;
};

// One instance shared by every command here; modes and modeTexts are parallel arrays whose first
// modeCount entries enumerateModes filled.
struct VideoCommandState {
    OpenMode openMode;
    RasterVideoMode modes[VIDEO_MODE_LIST_SIZE];
    char modeTexts[VIDEO_MODE_LIST_SIZE][VIDEO_MODE_TEXT_SIZE];
    int modeCount;
    // Nonzero only inside enumerateModes(1), so collectMode prints each mode it stores.
    int printModes;

    // Completion cycles.
    int modeCycle; // -1: collect the list on the next TAB
    int extensionCycle;
    int monitorCycle;
    int listModeCycle;
    int stateCycle;
    // 0 means the next TAB builds the file pattern again; a successful font load sets it back to
    // 0.
    int fontCycle;
};

VideoCommandState commands;

RasterInfo rasterInfo()
{
    RasterInfo info;
    // Zeroed first, so any field the rasteriser leaves unset reads 0.
    memset(&info, 0, sizeof(info));
    znGetRasterInfo(&info);
    return info;
}

} // namespace

void restartVideoModeCycle(void)
{
    // The next TAB on g_videoMode enumerates the modes again.
    commands.modeCycle = -1;
}

// The width fonts are chosen by: 0.75 x the height for the arcade monitor
// in full screen.
static int fontWidthOfMode(void)
{
    // E.g. 1024x768 in full screen on the arcade monitor gives 768 x 0.75 = 576, which selects
    // tarnolix4.
    if (gameSettings.mode.fullScreen && (rasterInfo().caps2 & RASTER_CAPS2_ARCADE_MONITOR))
        return (int)((float)gameSettings.mode.height * 0.75f);
    return gameSettings.mode.width;
}

static void startFrameTimer(void)
{
    // Called after every mode change, so the pacing follows the new mode's refresh.
    initFrameTimer(&gameSettings.mode, znWaitVbl, znSwapBuffers, znFinish);
}

static float levelGamma(void)
{
    // gammaPercent 100 gives 1.0; with no level the neutral 1.0 is used.
    return currentLevel ? (float)currentLevel->gammaPercent * 0.01f : 1.0f;
}

// A full-screen flag other than 0 (a window) and 1 (full screen) is the
// desktop mode, whatever its value.
static bool desktopFlag(int flag)
{
    // E.g. 2, which setMode receives for the desktop, and -1 both count as the desktop.
    return flag != 0 && flag != 1;
}

// ---- g_videomode ----

static int collectMode(const RasterVideoMode *mode)
{
    // Once the list is full, further modes are not stored and this returns 0.
    if (commands.modeCount >= VIDEO_MODE_LIST_SIZE)
        return 0;
    int n = commands.modeCount++;
    commands.modes[n] = *mode;
    formatModeText(commands.modeTexts[n], VIDEO_MODE_TEXT_SIZE, mode->width, mode->height, mode->colourBits,
                   mode->refresh);
    // The printed numbers are the list indexes that g_videoMode takes.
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
    // The list is rebuilt from empty, so it always reflects the latest enumeration.
    commands.modeCount = 0;
    commands.printModes = print;
    znEnumVideoModes(collectMode);
    // A display that lists no usable mode still gets a window.
    if (commands.modeCount == 0) {
        RasterVideoMode fallback = {640, 480, 0, 24, 0};
        collectMode(&fallback);
    }
    // Printing is switched off again, so the enumerations done on TAB stay quiet.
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
    // The open window's refresh rate; if that is also 0, the rate falls back to 60.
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
    // Every field must match, refresh included in its resolved form; e.g. asking for refresh 0
    // matches a window recorded at 60 when the window reports 60 or nothing.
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
    // A window that is closed or failed to open reports no size.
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
        // The request is recorded even when the open fails; set stays 0 then, so the same request
        // is tried again.
        open.set = znSetVideoMode(width, height, bits, refresh, fullScreen);
        open.width = width;
        open.height = height;
        open.bits = bits;
        open.fullScreen = fullScreen;
        open.monitor = monitorBits();
        open.refresh = resolvedRefresh(refresh);
    }
    // With no window open, the requested values are kept, so the settings and the saved
    // configuration still name the mode that was asked for.
    if (!adoptOpenMode(fullScreen)) {
        gameSettings.mode = VideoModeInfo{};
        gameSettings.mode.width = width;
        gameSettings.mode.height = height;
        gameSettings.mode.bitsPerPixel = bits;
        gameSettings.mode.refresh = refresh;
        gameSettings.mode.fullScreen = fullScreen;
    }
}

void videoModeCommand(void)
{
    // Any explicit command restarts the TAB cycle.
    commands.modeCycle = -1;
    consoleResetPage();
    const char *number = arg(1);
    if (!number) {
        enumerateModes(1);
        consolePrintf("\nusage: g_videoMode <modeNumber> , or use 'TAB' to scroll parameters.. ;)\n");
        return;
    }
    char wanted[CONSOLE_TOKEN_SIZE] = "";
    // The second argument is the mode text that videoModeSave writes. When present it decides
    // instead of the number, so a configuration saved on a display with another mode list finds
    // its mode by text.
    if (arg(2))
        snprintf(wanted, sizeof(wanted), "%s", arg(2));
    enumerateModes(0);
    if (commands.modeCount == 0)
        return;
    // A number out of the list (negative ones too) takes mode 0.
    int n = intArg(number);
    // E.g. 7 with five modes, or -1, takes mode 0.
    int index = n >= 0 && n < commands.modeCount ? n : 0;
    int keepRecorded = 0;
    if (wanted[0]) {
        int found = findModeText(wanted);
        if (found < 0)
            found = findModeText("640x480x24x60Hz");
        if (found < 0)
            found = findModeText("640x480x16x60Hz");
        // No mode and neither fallback matched: mode 0 opens, but keepRecorded leaves the saved
        // index and text naming the original mode.
        if (found < 0) {
            found = 0;
            keepRecorded = 1;
        }
        index = found;
    }
    // A listed mode is being chosen, so a desktop flag becomes plain full screen.
    if (desktopFlag(gameSettings.mode.fullScreen))
        gameSettings.mode.fullScreen = 1;
    int fullScreen = gameSettings.mode.fullScreen;
    const RasterVideoMode &entry = commands.modes[index];
    if (!keepRecorded) {
        gameSettings.modeIndex = index;
        snprintf(gameSettings.modeText, sizeof(gameSettings.modeText), "%s", commands.modeTexts[index]);
    }
    setMode(entry.width, entry.height, entry.colourBits, entry.refresh, fullScreen);
    // After the mode opens, the frame timer, font, level view and input devices are updated for
    // it, and sound comes back only after the timer restarts.
    startFrameTimer();
    resumeSoundOutput();
    applyFontForWidth(fontWidthOfMode());
    if (currentLevel)
        setLevelViewSize(currentLevel, &gameSettings.mode);
    recreateInputDevices();
}

void videoModeList(void)
{
    if (commands.modeCycle < 0) {
        enumerateModes(0);
        commands.modeCycle = 0;
    }
    if (commands.modeCount == 0)
        return;
    // The count wraps by modulo; e.g. with three modes, successive TABs give 0, 1, 2, 0.
    int n = commands.modeCycle % commands.modeCount;
    commands.modeCycle = n + 1;
    char number[16];
    snprintf(number, sizeof(number), "%d", n);
    // Both arguments are filled, so the completed line has the same form videoModeSave writes.
    setConsoleArg(1, number);
    setConsoleArg(2, commands.modeTexts[n]);
}

void videoModeSave(void)
{
    configPrintf("%s %d %s\n", arg(0), gameSettings.modeIndex, gameSettings.modeText);
}

// ---- g_fullscreen, g_minimise ----

void fullScreenCommand(void)
{
    VideoModeInfo &mode = gameSettings.mode;
    const char *value = arg(1);
    pauseSoundOutput();
    if (!value) {
        // With no argument the flag toggles: any nonzero flag, desktop values included, goes to
        // windowed, and 0 goes to full screen.
        int flag = mode.fullScreen == 2 ? 1 : mode.fullScreen;
        mode.fullScreen = flag ? 0 : 1;
    } else {
        // Stored as given: any value but 0 and 1 asks for the desktop mode.
        mode.fullScreen = intArg(value);
    }
    if (desktopFlag(mode.fullScreen)) {
        // The desktop mode is not in the list: the index is -1, and the text takes the desktop's
        // size with the current bits and refresh.
        gameSettings.modeIndex = -1;
        GLFWvidmode desktop;
        glfwGetDesktopMode(&desktop);
        snprintf(gameSettings.modeText, sizeof(gameSettings.modeText), "%dx%dx%dx%dHz", desktop.Width,
                 desktop.Height, mode.bitsPerPixel, mode.refresh);
        znClear(3);
        znSetGamma(levelGamma());
        int flag = mode.fullScreen;
        setMode(desktop.Width, desktop.Height, mode.bitsPerPixel, mode.refresh, 2);
        // setMode stored 2 in the settings; the value the user gave is put back, so fullScreenSave
        // writes it as given.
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
            // Windowed mode uses gamma 1.0, and full screen uses the level's gamma, as
            // gammaCommand does.
            znSetGamma(1.0f);
            setMode(mode.width, mode.height, mode.bitsPerPixel, mode.refresh, 0);
            consolePrintf("Switching to windowed mode..\n");
        } else {
            znSetGamma(levelGamma());
            setMode(mode.width, mode.height, mode.bitsPerPixel, mode.refresh, 1);
            consolePrintf("Switching to fullscreen mode..\n");
        }
    }
    titleGameWindow();
    applyFontForWidth(fontWidthOfMode());
    startFrameTimer();
    recreateInputDevices();
    resumeSoundOutput();
}

void fullScreenSave(void)
{
    configPrintf("%s %d\n", arg(0), gameSettings.mode.fullScreen);
}

void minimiseCommand(void)
{
    // Full screen is toggled off first (any nonzero flag toggles to windowed) before the window is
    // iconified with neutral gamma.
    if (gameSettings.mode.fullScreen)
        fullScreenCommand();
    znSetGamma(1.0f);
    glfwIconifyWindow();
}

// ---- g_glviewExtensions ----

void extensionsCommand(void)
{
    consoleResetPage();
    consolePrintf("\n");
    // One flag per known extension name; "ALL" prints every name, and any other argument prints
    // only the available ones.
    static uint8_t flags[GL_EXTENSION_NAME_COUNT];
    getGlExtensionFlags(flags);
    const char *which = arg(1);
    int all = which && !strcmp(which, "ALL");
    for (int i = 0; i < GL_EXTENSION_NAME_COUNT; i++)
        if (all || flags[i])
            consolePrintf("%s\n", glExtensionNames[i]);
}

void extensionsList(void)
{
    static const char *const choices[2] = {"AVAILABLE", "ALL"};
    // Alternates on the counter's low bit.
    setConsoleArg(1, choices[commands.extensionCycle++ & 1]);
}

// ---- g_monitor ----

// A monitor switch can turn the window on its side or reshape it: the
// game's copy of the mode and the level's view, whose aspect the entity
// view test culls by, follow the screen the switch left. (A drovek.cfg
// sets the mode first and the monitor after it: a level's view kept the
// landscape aspect and culled the bar at the foot of the portrait field.)
static void followSwitchedScreen(void)
{
    // The level view follows the screen only when a mode is actually open.
    if (adoptOpenMode(gameSettings.mode.fullScreen) && currentLevel)
        setLevelViewSize(currentLevel, &gameSettings.mode);
}

void monitorCommand(void)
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
    // The arcade monitor with a desktop flag reopens at the desktop size; the user's flag is put
    // back and the frame timer restarted.
    if (arcade && desktopFlag(gameSettings.mode.fullScreen)) {
        GLFWvidmode desktop;
        glfwGetDesktopMode(&desktop);
        int flag = gameSettings.mode.fullScreen;
        setMode(desktop.Width, desktop.Height, gameSettings.mode.bitsPerPixel, gameSettings.mode.refresh, 2);
        gameSettings.mode.fullScreen = flag;
        startFrameTimer();
    }
    // This runs after any reopen, so the mode copy and the level view take the final screen.
    followSwitchedScreen();
    applyFontForWidth(fontWidthOfMode());
}

void monitorList(void)
{
    // Successive TABs give 0, 1, 2, 0 and so on.
    setConsoleArg(1, MONITOR_NAMES[commands.monitorCycle++ % 3]);
}

void monitorSave(void)
{
    // A two-bit field; its fourth value has no name and is saved as the first name.
    uint32_t monitor = (rasterInfo().caps2 >> 21) & 3;
    configPrintf("%s %s\n", arg(0), MONITOR_NAMES[monitor > 2 ? 0 : monitor]);
}

// ---- g_gamma ----

// Gamma values wrap modulo 401: 50..400 are kept, larger ones wrap around.
// A wrapped value below 50 would darken the picture past use (0 blacks it
// out), so it is raised to 50.
static uint32_t wrapGamma(uint32_t v)
{
    // E.g. 400 is kept, 401 wraps to 0 and 450 wraps to 49, and both are raised to 50.
    uint32_t gamma = v % 401;
    return gamma < 50 ? 50 : gamma;
}

void gammaCommand(void)
{
    const char *value = arg(1);
    if (!value || !currentLevel)
        return;
    uint32_t v = unsignedArg(value);
    // Values below 50 become 50 before the wrap. The gamma reaches the screen only in full screen;
    // a window keeps 1.0.
    currentLevel->gammaPercent = wrapGamma(v >= 50 ? v : 50);
    znSetGamma(gameSettings.mode.fullScreen ? (float)currentLevel->gammaPercent * 0.01f : 1.0f);
}

// TAB steps the gamma by one, wrapping as the command does.
void gammaList(void)
{
    if (!currentLevel)
        return;
    uint32_t next;
    if (arg(1)) {
        uint32_t v = unsignedArg(arg(1));
        // One step up from the typed value; a value below 50 goes to 51, and 400 wraps to 401 mod
        // 401 = 0 and is raised to 50, back to the bottom. With no argument the stored value is
        // applied again.
        next = wrapGamma(v < 50 ? 51 : v + 1);
    } else {
        next = currentLevel->gammaPercent;
    }
    currentLevel->gammaPercent = next;
    znSetGamma((float)next * 0.01f);
    char text[16];
    snprintf(text, sizeof(text), "%u", next);
    setConsoleArg(1, text);
}

void gammaSave(void)
{
    // With no level, the neutral 100 is written.
    configPrintf("%s %d\n", arg(0), currentLevel ? (int)currentLevel->gammaPercent : 100);
}

// ---- znEnable, znEnableState, znDisableState ----

void listModeCommand(void)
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
    // A name matching no entry shows the console with the list of choices.
    consoleShow();
    consolePrintf("List of common states:\n");
    consolePrintf("ZN_VERTEX_ARRAY_LISTS\nZN_VERTEX_ARRAY_RANGE_LISTS\nZN_VERTEX_BUFFER_OBJECT_LISTS\n"
                  "ZN_DISPLAY_LISTS\nZN_COMMAND_LISTS\nZN_NO_LISTS\n");
}

void listModeList(void)
{
    setConsoleArg(1, LIST_MODE_NAMES[commands.listModeCycle++ % 6]);
}

const char *currentListModeName(void)
{
    // A field value past 5 is given the first name.
    uint32_t mode = (rasterInfo().caps2 >> RASTER_CAPS2_LIST_MODE_SHIFT) & 7;
    return LIST_MODE_NAMES[mode > 5 ? 0 : mode];
}

void listModeSave(void)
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

void enableStateCommand(void)
{
    engineStateCommand(1);
}

void disableStateCommand(void)
{
    engineStateCommand(0);
}

void stateList(void)
{
    setConsoleArg(1, STATE_NAMES[commands.stateCycle++ & 1]);
}

void enableStateSave(void)
{
    // One line per enabled state, while disableStateSave writes the rest, so the two saves
    // together restore both states.
    for (int i = 0; i < 2; i++)
        if (znGetState(STATE_CODES[i]))
            configPrintf("%s %s\n", arg(0), STATE_NAMES[i]);
}

void disableStateSave(void)
{
    for (int i = 0; i < 2; i++)
        if (!znGetState(STATE_CODES[i]))
            configPrintf("%s %s\n", arg(0), STATE_NAMES[i]);
}

// ---- font ----

static int fontDirectory(char *saved)
{
    // Remembers the current folder so callers can return to it, and enters the console's font
    // folder when it has one; the result says whether there is a folder to return to.
    int ok = getCurrentDir(saved);
    char folder[2 * CONSOLE_LINE_SIZE];
    if (consoleFontFolder(folder, sizeof(folder)))
        changeDir(folder);
    return ok;
}

void fontCommand(void)
{
    char saved[1024];
    int restore = fontDirectory(saved);
    if (!arg(1)) {
        consolePrintf("syntax : font <fontfile>\n");
    } else {
        char name[CONSOLE_LINE_SIZE];
        snprintf(name, sizeof(name), "%s", arg(1));
        // The metrics and the texture share a base name: .fnt is loaded first, then .gif.
        setFileExtension(name, "fnt");
        if (strstr(name, "tarnolix"))
            consoleSetGameFontName(name);
        if (znLoadFontMetrics(name)) {
            setFileExtension(name, "gif");
            if (znLoadFontTexture(name)) {
                // The font set changes only when both files loaded; the cycle then restarts, so
                // the next TAB builds its pattern anew.
                consoleSetFontSet(1);
                commands.fontCycle = 0;
            }
        }
    }
    if (restore)
        changeDir(saved);
}

// State for takeFontMatch during one listing: the count of visible files seen so far, the position
// wanted, and the name found there.
static int fontMatchIndex;
static int fontMatchWanted;
static char fontMatch[CONSOLE_TOKEN_SIZE];

static int takeFontMatch(const char *name, const DirRecord *record)
{
    // Folders and hidden entries are skipped without being counted.
    if (record->attributes & (DIR_FOLDER | DIR_HIDDEN))
        return 1;
    // The file at the wanted position is taken, and 0 is returned for it.
    if (fontMatchIndex++ == fontMatchWanted) {
        snprintf(fontMatch, sizeof(fontMatch), "%s", name);
        return 0;
    }
    return 1;
}

static char fontPattern[CONSOLE_TOKEN_SIZE];

void fontListFiles(void)
{
    int cursor = getConsoleCursorToken();
    // The pattern is built only at the start of a cycle: every .fnt file when the cursor is -1, or
    // the lower-cased first argument with the fnt extension when the cursor is on it.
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
    // Each TAB walks the sorted listing again and takes the next position; past the last file
    // fontMatch stays empty, so the argument is cleared.
    forEachFileSorted(fontPattern, takeFontMatch);
    if (restore)
        changeDir(saved);
    setConsoleArg(1, fontMatch);
    commands.fontCycle++;
}

void fontSave(void)
{
    char name[CONSOLE_LINE_SIZE];
    // While the console is shown, the recorded game font is saved, since the loaded one is "font";
    // otherwise the engine's font is saved. A null or empty name saves nothing.
    const char *recorded = consoleIsShown() ? consoleGameFontName() : znGetFontName();
    snprintf(name, sizeof(name), "%s", recorded ? recorded : "");
    if (!name[0])
        return;
    setFileExtension(name, "fnt");
    configPrintf("%s %s \n", arg(0), name);
}

} // namespace gamecommands
