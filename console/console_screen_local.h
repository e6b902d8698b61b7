// The console screen's state record, shared by its drawing and its line
// editing.
#pragma once

#include "console/console_local.h"
#include "console/console_screen.h"

struct PromptRecord {
    int user;
    char prompt[CONSOLE_LINE_SIZE];
    ConsolePromptFn submit;
    ConsolePromptFn complete; // may be none
    char text[CONSOLE_LINE_SIZE];
};

struct ConsoleScreenState {
    // Lines end at a newline or a terminator; text[textLength] is always a
    // terminator, so the content holds at most CONSOLE_TEXT_SIZE - 1 bytes.
    char text[CONSOLE_TEXT_SIZE];
    int textLength;
    int displayStart;
    int paging;
    int pagingOffset; // lines

    int shown;
    int background;
    int maxInputLength;

    char savedPrompt[CONSOLE_LINE_SIZE];

    // Newest entry last.
    char history[CONSOLE_HISTORY_ENTRIES][CONSOLE_HISTORY_SIZE];
    int historyCount;
    int historyCursor;

    // records[depth] is the current record.
    PromptRecord records[CONSOLE_PROMPT_DEPTH];
    int depth;

    int blink;
    double blinkTime;

    int penX, penY;
    float textColor[3];

    int fontSet;
    char gameFontName[CONSOLE_LINE_SIZE];
    // The console font loaded once at start-up: from then on the fonts
    // follow the console's opening and closing.
    int fontReady;

    ConsoleDrawInterface draw;
};

extern ConsoleScreenState screenState;

// Appends length bytes to the text (what does not fit is dropped) and
// terminates it.
void consoleAppendText(const char *text, int length);
// Screen rows per page for the current screen and font (at least 1).
int consolePageSize(void);
// The start of the first line from which the text takes at most `rows`
// screen rows.
int consoleStartOfLastRows(int rows);
int consoleTextWidthN(const char *text, int length);
// Characters of text (length bytes) that fit room pixels: all when they
// fit; else, with atSpaces, up to the last space that fits, and otherwise
// (a word wider than the room, or without atSpaces) as many as fit, at
// least 1.
int consoleFittingLength(const char *text, int length, int room, int atSpaces);
// Pixels a line has from character column `column` (in cells of the "8"
// glyph, as drawn) to the screen's right edge; 0 when the screen or the
// font is not known.
int consoleRoomFromColumn(int column);
void copyBoundedText(char *to, int capacity, const char *from);
