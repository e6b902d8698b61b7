// The visible console: its 256 KB text buffer (the print sink of
// consolePrintf), drawing over the game with coloured words and paging, the
// keyboard editing of the input line with history, TAB completion of command
// names and arguments, the prompts that commands open to ask for values, the
// console font, and the small text-drawing interface the game overlay and
// the loading screen write with.
//
// The console sits below the rasteriser and the 3D engine, so everything it
// draws, and the font it measures with, goes through a ConsoleDrawInterface
// that the program installs at start-up. Without one, nothing is drawn and
// every glyph measures 0.
#pragma once

#include <cstdint>
#include <cstddef>

enum {
    CONSOLE_TEXT_SIZE = 262144,
    CONSOLE_HISTORY_ENTRIES = 4,
    CONSOLE_HISTORY_SIZE = 1023,
    CONSOLE_PROMPT_DEPTH = 32,
};

// What the console needs of the renderer and the bitmap font. Coordinates of
// the console's own drawing are those of an orthographic view centred on the
// screen (x right, y up, pen at the glyphs' baseline-top as the font draws);
// the screen-pixel text calls convert first. Any entry may be none.
struct ConsoleDrawInterface {
    // Screen size in pixels; 0 while there is no screen.
    int (*screenSize)(int *width, int *height);
    double (*seconds)(void);
    // Font metrics: line height and a glyph's advance (code 0..255).
    int (*fontHeight)(void);
    int (*glyphAdvance)(int code);
    // Loads a metrics file or a font picture (the path buffer, 1024 bytes,
    // may be changed); 1 on success. The file name of the last metrics
    // file loaded, and the release of the font's texture.
    int (*loadFontMetrics)(char *path);
    int (*loadFontTexture)(char *path);
    const char *(*fontFileName)(void);
    void (*releaseFont)(void);
    // The console frame: 2D state with the centred orthographic view, the
    // blue background when asked; end restores the previous state.
    void (*beginConsole)(int width, int height, int background);
    void (*endConsole)(void);
    // Screen-pixel text: the same view with the origin at the top left.
    void (*beginScreenText)(int width, int height);
    void (*endScreenText)(void);
    // Text at (x, y) in the current view, flat in the colour or with a
    // vertical gradient (top and bottom colours, bytes 0..255).
    void (*drawText)(float x, float y, float r, float g, float b, const char *text);
    void (*drawTextGradient)(float x, float y, const int top[3], const int bottom[3], const char *text);
};

// Installs the draw interface (copied; nullptr removes it).
void consoleSetDrawInterface(const ConsoleDrawInterface *draw);

// Takes over consolePrintf's output and the console's screen hooks; call
// before consoleInit.
void consoleScreenInstall(void);

// Visibility: consoleShow sets the shown flag; start-up hides the console,
// and so does Escape on an empty line. Once the console font has loaded
// (consoleInitFont), opening the console puts up its own font and closing
// it the game's font (the last "tarnolix" font the "font" command loaded).
constexpr const char CONSOLE_OWN_FONT[] = "font.fnt";
void consoleShow(void);
void consoleHide(void);
int consoleIsShown(void);

// When shown, empties the text and starts a paged listing.
void consoleResetPage(void);

// Draws the console (once per frame, while shown and the screen has a size).
void consoleDraw(void);
// Keyboard handling, once per frame, from the key state of platform/input.h.
void consoleHandleKeys(void);
// Takes the typed text from the window system's character input (the
// player's own keyboard layout); installed by consoleScreenInstall.
void consoleListenForCharacters(void);

// A prompt: the user value, then the text submitted or the input line.
typedef void (*ConsolePromptFn)(int user, const char *text);
// Opens a prompt (nothing while another is open); returns 0.
int consolePrompt(const char *prompt, int user, ConsolePromptFn submit, ConsolePromptFn complete,
                  const char *initial);

// Loads the console font from the fonts folder of the start directory: the
// font the "font" command loaded last when it ran, else "tarnolix". 1 on
// success, 0 on failure.
int consoleInitFont(void);

// The fonts folder, "fonts/" in the start directory the console recorded,
// with a trailing '/'; 0 when it does not fit in size bytes.
int consoleFontFolder(char *out, size_t size);

// The "font" command's records: the font-set flag, and the name of the game
// font (the last "tarnolix" font loaded), which is what gets saved.
void consoleSetFontSet(int on);
int consoleFontSet(void);
void consoleSetGameFontName(const char *name);
const char *consoleGameFontName(void);

// Console background ("g_back"), 1 at start.
void consoleSetBackground(int on);
int consoleGetBackground(void);

// Text drawing for the game, in the console font.
void setTextColor(int ignored, float r, float g, float b);
void setTextColorBytes(int ignored, signed char r, signed char g, signed char b);
void setTextPos(int x, int y);
void printText(const char *format, ...) __attribute__((format(printf, 1, 2)));
void printTextGradient(int r1, int g1, int b1, int r2, int g2, int b2, const char *format, ...)
    __attribute__((format(printf, 7, 8)));
// Text at screen pixel (x, y), origin top left; nothing while the console is
// shown or the screen has no size.
void drawText(int x, int y, int ignored, const char *format, ...) __attribute__((format(printf, 4, 5)));
void drawTextGradient(int x, int y, int ignored, int r1, int g1, int b1, int r2, int g2, int b2, const char *format,
                      ...) __attribute__((format(printf, 10, 11)));
// As drawText, also while the console is shown.
void drawTextForced(int x, int y, int ignored, const char *format, ...) __attribute__((format(printf, 4, 5)));
int getFontHeight(void);
// Sum of the glyph advances; characters outside 32..127 count as glyph 0.
int getTextWidth(const char *text);

// The colour of a word of a console line, from its extension and contents.
void setColorForFileName(const char *word, float rgb[3]);

// Read-only views for the statistics, the loading screen and tests.
const char *consoleGetText(void);
int consoleGetTextLength(void);
int consoleIsPaging(void);
int consoleGetPagingOffset(void);
int consoleGetMaxInputLength(void);
const char *consoleGetInput(void);
int consoleGetInputCursor(void);
const char *consoleGetPrompt(void);
int consoleGetPromptDepth(void);
// The screen rows of the lines (newline or terminator ended) from the
// display start: a line too wide for the screen takes several.
int consoleCountLines(void);
