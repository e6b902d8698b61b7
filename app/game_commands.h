// The game's console commands (settings and tools) and the state they own:
// the current video mode, the frame settings, and the level
// loader they share with start-up. The registration list and the small
// commands are in game_commands.cpp; the video, input and level commands
// in video_commands.cpp, input_commands.cpp and level_commands.cpp.
#pragma once

#include "console/console.h"
#include "raster/raster.h"

enum { VIDEO_MODE_LIST_SIZE = 256, VIDEO_MODE_TEXT_SIZE = 95 };

struct GameSettings {
    VideoModeInfo mode;      // the current video mode; fullScreen 0, 1 or any other (desktop)
    int modeIndex;           // -1 in desktop mode
    char modeText[VIDEO_MODE_TEXT_SIZE];
    int skipFrames;          // "g_skipFrames"
    int loadBars;            // "g_vbl"
    int gpuLimited;
    int soundOn;             // set when the sound library started
    int loaderSample;        // sample handle of "loader.wav", -1 none
    int quitting;            // "quit" ran: the window stays closed
};

extern GameSettings gameSettings;

// The game's web site ("web" opens it; its help shows it) and the download
// page opened at exit when the online table gave no page.
extern const char *const GAME_WEB_SITE;
extern const char *const GAME_DOWNLOAD_PAGE;

// The window's title once the game runs, also after a new mode's window.
extern const char *const GAME_WINDOW_TITLE;
// Titles the window, and every window a later mode opens, with
// GAME_WINDOW_TITLE once the start-up has ended; before that nothing.
void titleGameWindow(void);

// Ends the game as "quit" does: sound paused, a recording finished, the
// window closed, so the main loop ends and the shutdown runs.
void quitGame(void);

// Registers every game command and "font", in their fixed order.
void registerConsoleCommands(void);

// Loads a level configuration by name through the loading screen: 1 when
// it loaded whole. A name without a file changes nothing; a level that
// cannot be loaded leads back to the menu (not loaded again when it is the
// menu that failed), with a message. The first argument is not used.
int loadLevelFile(int unused, const char *name);

// Executes the "font" line that suits a screen width (and the console's
// own font when the console is shown).
void applyFontForWidth(int width);
// The font line for a width, without running it.
const char *fontLineForWidth(int width);

// Mixer output on again after a mode change, unless muted or silent.
void resumeSoundOutput(void);
void pauseSoundOutput(void);

// The text of a mode: "%ux%ux%ux%dHz", or "...x60Hz" for refresh 0.
void formatModeText(char *out, int size, int width, int height, int bits, int refresh);

// The statistics listing of "g_stats".
void printGameStats(void);

// The exit page: the http:// or https:// address the online table gave,
// else the download page.
const char *exitPageAddress(void);
