// The console's text buffer, its drawing with coloured words and paging,
// the console font, and the game's text-drawing calls.
#include "console/console_screen_local.h"

#include "fs/filename.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

ConsoleScreenState screenState = {};

static const char PAGING_LINE[] = "<press any key to continue> or <PAGEUP / PAGEDOWN>";

void copyBoundedText(char *to, int capacity, const char *from)
{
    if (capacity <= 0)
        return;
    size_t length = from ? strlen(from) : 0;
    if (length > (size_t)capacity - 1)
        length = (size_t)capacity - 1;
    if (length)
        memmove(to, from, length);
    to[length] = '\0';
}

void consoleAppendText(const char *text, int length)
{
    int room = CONSOLE_TEXT_SIZE - 1 - screenState.textLength;
    if (length > room)
        length = room;
    if (length > 0) {
        memcpy(screenState.text + screenState.textLength, text, (size_t)length);
        screenState.textLength += length;
    }
    screenState.text[screenState.textLength] = '\0';
}

static void printSink(const char *text, int length)
{
    consoleAppendText(text, length);
}

static void resetScreen(void)
{
    screenState.historyCount = 0;
    screenState.historyCursor = CONSOLE_HISTORY_ENTRIES - 1;
    memset(screenState.history, 0, sizeof(screenState.history));
    memset(screenState.records, 0, sizeof(screenState.records));
    screenState.depth = 0;
    screenState.savedPrompt[0] = '\0';
    screenState.paging = 0;
    screenState.pagingOffset = 0;
    if (screenState.maxInputLength <= 0)
        screenState.maxInputLength = 32;
}

static void resetPrompts(void)
{
    if (screenState.depth != 0)
        screenState.records[0] = screenState.records[screenState.depth];
    screenState.depth = 0;
}

static void clearText(void)
{
    screenState.textLength = 0;
    screenState.displayStart = 0;
    screenState.text[0] = '\0';
}

static void releaseFont(void)
{
    if (screenState.draw.releaseFont)
        screenState.draw.releaseFont();
}

void consoleScreenInstall(void)
{
    static const ConsoleScreenHooks hooks = {resetScreen, resetPrompts, clearText, releaseFont};
    consoleSetScreenHooks(&hooks);
    consoleSetPrintSink(printSink);
    consoleListenForCharacters();
    if (screenState.maxInputLength <= 0)
        screenState.maxInputLength = 32;
    screenState.background = 1;
    screenState.blink = 1;
    screenState.textColor[0] = screenState.textColor[1] = screenState.textColor[2] = 0.7f;
}

void consoleSetDrawInterface(const ConsoleDrawInterface *draw)
{
    if (draw)
        screenState.draw = *draw;
    else
        memset(&screenState.draw, 0, sizeof(screenState.draw));
}

// Loads the font file `name` (a ".fnt" name) of the fonts folder: its
// metrics, then its picture; 1 when both loaded.
static int loadFontFile(const char *name)
{
    const ConsoleDrawInterface &draw = screenState.draw;
    char folder[2 * CONSOLE_LINE_SIZE];
    char path[2 * CONSOLE_LINE_SIZE];
    if (!consoleFontFolder(folder, sizeof(folder)) || !joinPath(path, sizeof(path), folder, name))
        return 0;
    setFileExtension(path, "fnt");
    if (!draw.loadFontMetrics || !draw.loadFontMetrics(path))
        return 0;
    setFileExtension(path, "gif");
    return draw.loadFontTexture && draw.loadFontTexture(path) ? 1 : 0;
}

// The console draws in its own font while it is open and the game its texts
// in the game's font (the one for the window's width) while it is closed:
// opening and closing it swap them. Otherwise the font would be the one put
// up by the last mode change or level load, which takes the console's font
// when the console happens to be open then: a listing would change its
// layout at a level load, and the game's texts their size.
static void followConsoleVisibility(void)
{
    const ConsoleDrawInterface &draw = screenState.draw;
    if (!screenState.fontReady || !draw.fontFileName)
        return;
    const char *wanted = screenState.shown ? CONSOLE_OWN_FONT : screenState.gameFontName;
    const char *loaded = draw.fontFileName();
    if (wanted[0] && (!loaded || strcmp(loaded, wanted) != 0))
        loadFontFile(wanted);
}

void consoleShow(void)
{
    if (screenState.shown)
        return;
    screenState.shown = 1;
    followConsoleVisibility();
}

void consoleHide(void)
{
    if (!screenState.shown)
        return;
    screenState.shown = 0;
    followConsoleVisibility();
}

int consoleIsShown(void)
{
    return screenState.shown;
}

void consoleResetPage(void)
{
    if (!screenState.shown)
        return;
    clearText();
    screenState.paging = 1;
    screenState.pagingOffset = 0;
}

void consoleSetBackground(int on)
{
    screenState.background = on;
}

int consoleGetBackground(void)
{
    return screenState.background;
}

void consoleSetFontSet(int on)
{
    screenState.fontSet = on;
}

int consoleFontSet(void)
{
    return screenState.fontSet;
}

void consoleSetGameFontName(const char *name)
{
    copyBoundedText(screenState.gameFontName, sizeof(screenState.gameFontName), name);
}

const char *consoleGameFontName(void)
{
    return screenState.gameFontName;
}

// ---- Metrics ----

static int screenSize(int *width, int *height)
{
    *width = *height = 0;
    if (!screenState.draw.screenSize || !screenState.draw.screenSize(width, height))
        return 0;
    return *width > 0 && *height > 0;
}

int getFontHeight(void)
{
    return screenState.draw.fontHeight ? screenState.draw.fontHeight() : 0;
}

static int glyphAdvance(unsigned char c)
{
    if (!screenState.draw.glyphAdvance)
        return 0;
    return screenState.draw.glyphAdvance(c < 32 || c > 127 ? 0 : c);
}

int consoleTextWidthN(const char *text, int length)
{
    int width = 0;
    for (int i = 0; i < length && text[i]; i++)
        width += glyphAdvance((unsigned char)text[i]);
    return width;
}

int consoleRoomFromColumn(int column)
{
    int width, height;
    int cell = glyphAdvance('8');
    if (!screenSize(&width, &height) || cell <= 0)
        return 0;
    // Lines start one cell in from the left edge (see consoleDrawLine).
    int room = width - (column + 1) * cell;
    return room > 0 ? room : 0;
}

int consoleFittingLength(const char *text, int length, int room, int atSpaces)
{
    int fits = 0, width = 0;
    for (; fits < length && text[fits]; fits++) {
        width += glyphAdvance((unsigned char)text[fits]);
        if (width > room)
            break;
    }
    if (fits == length || !text[fits])
        return length;
    if (atSpaces)
        for (int i = fits; i > 0; i--)
            if (text[i] == ' ')
                return i;
    return fits > 0 ? fits : 1;
}

int getTextWidth(const char *text)
{
    if (!text)
        return 0;
    return consoleTextWidthN(text, (int)strlen(text));
}

int consolePageSize(void)
{
    int width, height;
    int fontHeight = getFontHeight();
    if (!screenSize(&width, &height) || fontHeight <= 0)
        return 1;
    int page = height / fontHeight - 2;
    return page < 1 ? 1 : page;
}

// A line starts at pos when pos is inside the text and is no terminator;
// returns its end (the newline or terminator), or -1.
static int lineEnd(int pos)
{
    if (pos < 0 || pos >= screenState.textLength || screenState.text[pos] == '\0')
        return -1;
    const char *start = screenState.text + pos;
    const char *end = start;
    const char *limit = screenState.text + screenState.textLength;
    while (end < limit && *end != '\n' && *end != '\0')
        end++;
    return (int)(end - screenState.text);
}

// ---- Layout ----

// Rows after the first of a line too wide for the screen start this many
// cells in.
enum { WRAP_INDENT = 2 };

// The end of the field that starts at p: its words up to a tab, a run of
// two or more spaces or the line's end.
static int fieldEnd(const char *line, int length, int p)
{
    while (p < length && line[p] != '\t' && !(line[p] == ' ' && (p + 1 >= length || line[p + 1] == ' ')))
        p++;
    return p;
}

// Lays a line out on the screen's rows as it is drawn: words one after the
// other, runs of tabs and of two or more spaces moving the pen to a column of
// the "8" cell (a double-quoted run is one word). What would run past the
// right edge starts a new row: a field (the words between such runs, as a
// figure and its unit) as a whole when it fits a row, else word by word, and
// a word wider than a row is broken where it stops fitting.
// place(row, x, text, length) gets each piece, x from the line's left edge;
// returns the rows the line takes (at least 1). A width of 0 (no screen yet)
// keeps the line on one row.
template <class Place>
static int layoutLine(const char *line, int length, int width, Place &&place)
{
    const int cell = glyphAdvance('8');
    const bool wrap = width > 0 && cell > 0;
    int row = 0, column = 0, pen = 0, rowStart = 0;
    auto newRow = [&] {
        row++;
        column = WRAP_INDENT;
        pen = rowStart = WRAP_INDENT * cell;
    };
    int fieldStart = 1;
    int p = 0;
    while (p < length) {
        int tabs = 0, spaces = 0;
        while (p + tabs < length && line[p + tabs] == '\t')
            tabs++;
        if (tabs == 0)
            while (p + spaces < length && line[p + spaces] == ' ')
                spaces++;
        if (tabs > 0) {
            column = (column / 8 + tabs) * 8;
            pen = (column + 1) * cell;
            p += tabs;
            fieldStart = 1;
            continue;
        }
        if (spaces >= 2) {
            column += spaces;
            pen = (column + 1) * cell;
            p += spaces;
            fieldStart = 1;
            continue;
        }
        if (wrap && fieldStart && pen > rowStart) {
            int field = fieldEnd(line, length, p + spaces);
            int fieldWidth = consoleTextWidthN(line + p, field - p);
            int alone = consoleTextWidthN(line + p + spaces, field - p - spaces);
            if (pen + fieldWidth > width && WRAP_INDENT * cell + alone <= width) {
                newRow();
                p += spaces;
                spaces = 0;
            }
        }
        fieldStart = 0;
        // A single space stays in front of the next word.
        int start = p;
        int q = p + spaces;
        if (q < length && line[q] == '"') {
            char run[CONSOLE_LINE_SIZE];
            int runLength = length - q < (int)sizeof(run) - 1 ? length - q : (int)sizeof(run) - 1;
            memcpy(run, line + q, (size_t)runLength);
            run[runLength] = '\0';
            q += (int)(findTokenEnd(run) - run);
            if (q == p + spaces)
                q++;
        } else {
            while (q < length && line[q] != ' ' && line[q] != '\t')
                q++;
        }
        p = q;
        int w = consoleTextWidthN(line + start, q - start);
        if (wrap && pen + w > width && pen > rowStart) {
            newRow();
            start += spaces; // the space is not carried to the new row
            w = consoleTextWidthN(line + start, q - start);
        }
        while (wrap && pen + w > width) {
            int n = consoleFittingLength(line + start, q - start, width - pen, 0);
            place(row, pen, line + start, n);
            start += n;
            newRow();
            w = consoleTextWidthN(line + start, q - start);
        }
        if (q > start)
            place(row, pen, line + start, q - start);
        pen += w;
        column += q - start;
    }
    return row + 1;
}

static int layoutWidth(void)
{
    int width, height;
    return screenSize(&width, &height) ? width : 0;
}

// Rows of the line from pos to end.
static int lineRows(int pos, int end, int width)
{
    return layoutLine(screenState.text + pos, end - pos, width, [](int, int, const char *, int) {});
}

int consoleCountLines(void)
{
    const int width = layoutWidth();
    int rows = 0;
    for (int pos = screenState.displayStart, end; (end = lineEnd(pos)) >= 0; pos = end + 1)
        rows += lineRows(pos, end, width);
    return rows;
}

// The line that holds row `count` from the display start, and that row's
// index within it.
static int skipRows(int count, int width, int *rowInLine)
{
    int pos = screenState.displayStart;
    for (int end; count > 0 && (end = lineEnd(pos)) >= 0; pos = end + 1) {
        int rows = lineRows(pos, end, width);
        if (rows > count)
            break;
        count -= rows;
    }
    *rowInLine = count > 0 && lineEnd(pos) >= 0 ? count : 0;
    return pos;
}

int consoleStartOfLastRows(int rows)
{
    const int width = layoutWidth();
    int excess = consoleCountLines() - rows;
    int pos = screenState.displayStart;
    for (int end; excess > 0 && (end = lineEnd(pos)) >= 0; pos = end + 1)
        excess -= lineRows(pos, end, width);
    return pos;
}

// ---- Drawing ----

static int containsText(const char *text, const char *part)
{
    return strstr(text, part) != nullptr;
}

void setColorForFileName(const char *word, float rgb[3])
{
    char lower[CONSOLE_LINE_SIZE];
    copyBoundedText(lower, sizeof(lower), word ? word : "");
    for (char *p = lower; *p; p++)
        *p = (char)tolower((unsigned char)*p);
    float grey = 0.7f;
    const char *extension = getFileExtension((const char *)lower);
    auto set = [rgb](float r, float g, float b) {
        rgb[0] = r;
        rgb[1] = g;
        rgb[2] = b;
    };
    if (extension) {
        if (!strcmp(extension, ".txt"))
            return set(1, 1, 1);
        if (!strcmp(extension, ".bat"))
            return set(1, 0, 0);
        if (!strcmp(extension, ".exe"))
            return set(0, 1, 0);
        if (!strcmp(extension, ".zip"))
            return set(1, 0, 1);
        if (containsText(lower, "mak"))
            grey = 0.5f;
        else if (!strcmp(extension, ".dsp") || !strcmp(extension, ".dsw"))
            grey = 0.2f;
        return set(grey, grey, grey);
    }
    if (containsText(lower, "mak"))
        return set(0.5f, 0.5f, 0.5f);
    if ((containsText(lower, "<") && containsText(lower, ">")) || (containsText(lower, "[") && containsText(lower, "]")))
        return set(1, 1, 0);
    set(grey, grey, grey);
}

static void drawWord(float x, float y, const char *word, int length)
{
    if (!screenState.draw.drawText || length <= 0)
        return;
    char text[CONSOLE_LINE_SIZE];
    if (length > (int)sizeof(text) - 1)
        length = (int)sizeof(text) - 1;
    memcpy(text, word, (size_t)length);
    text[length] = '\0';
    float rgb[3];
    setColorForFileName(text, rgb);
    screenState.draw.drawText(x, y, rgb[0], rgb[1], rgb[2], text);
}

// Draws rows firstRow .. firstRow + rows - 1 of a line word by word, each
// word in the colour of its name, the first at pen (x, y); returns the rows
// drawn.
static int consoleDrawLine(const char *line, int length, int x, int y, int firstRow, int rows, int width)
{
    const int fontHeight = getFontHeight();
    int total = layoutLine(line, length, width, [&](int row, int pen, const char *word, int n) {
        if (row >= firstRow && row < firstRow + rows)
            drawWord((float)(x + pen), (float)(y - (row - firstRow) * fontHeight), word, n);
    });
    int drawn = total - firstRow;
    return drawn < rows ? drawn : rows;
}

// The last line: the paging notice, or the prompt, the input and the
// cursor; rows too wide for the screen go on below (the notice at its
// spaces, the input anywhere).
static void drawLastLine(int left, int y, int width, int paging)
{
    const ConsoleDrawInterface &draw = screenState.draw;
    if (!draw.drawText)
        return;
    const int fontHeight = getFontHeight();
    char line[2 * CONSOLE_LINE_SIZE];
    if (paging)
        snprintf(line, sizeof(line), "%s", PAGING_LINE);
    else
        snprintf(line, sizeof(line), "%s%s", consoleState.prompt, consoleState.input);
    const int length = (int)strlen(line);
    const int cursor = paging ? -1 : (int)strlen(consoleState.prompt) + consoleState.inputCursor;
    int cursorRow = 0, cursorX = 0;
    int start = 0, row = 0;
    do {
        int n = width > 0 ? consoleFittingLength(line + start, length - start, width, paging) : length - start;
        char piece[2 * CONSOLE_LINE_SIZE];
        memcpy(piece, line + start, (size_t)n);
        piece[n] = '\0';
        draw.drawText((float)left, (float)(y - row * fontHeight), 0.7f, 0.7f, 0.7f, piece);
        // At a row's end the cursor goes on to the next row's start.
        if (cursor >= start && cursor <= start + n) {
            cursorRow = row;
            cursorX = consoleTextWidthN(line + start, cursor - start);
        }
        start += n;
        while (paging && start < length && line[start] == ' ')
            start++;
        row++;
    } while (start < length);
    if (paging)
        return;
    double now = draw.seconds ? draw.seconds() : 0.0;
    if (now - screenState.blinkTime >= 0.1 || now < screenState.blinkTime) {
        screenState.blink = !screenState.blink;
        screenState.blinkTime = now;
    }
    if (!screenState.blink)
        return;
    // A cursor after a full row stands at the start of the next.
    if (width > 0 && cursorX + glyphAdvance('_') > width) {
        cursorRow++;
        cursorX = 0;
    }
    draw.drawText((float)(left + cursorX), (float)(y - cursorRow * fontHeight), 0.7f, 0.7f, 0.7f, "_");
}

void consoleDraw(void)
{
    int width, height;
    if (!screenState.shown || !screenSize(&width, &height))
        return;
    int cell = glyphAdvance('8');
    if (cell > 0) {
        screenState.maxInputLength = width / cell - 1;
        if (screenState.maxInputLength > CONSOLE_LINE_SIZE - 1)
            screenState.maxInputLength = CONSOLE_LINE_SIZE - 1;
    }
    const ConsoleDrawInterface &draw = screenState.draw;
    if (draw.beginConsole)
        draw.beginConsole(width, height, screenState.background);

    int fontHeight = getFontHeight();
    int left = -width / 2;
    int y = height / 2 - fontHeight;
    int page = consolePageSize();
    int rows = consoleCountLines();
    int paging = screenState.paging;
    int skip;
    if (rows < page) {
        screenState.paging = 0;
        skip = 0;
    } else if (!screenState.paging) {
        skip = rows - page;
    } else {
        if (rows - screenState.pagingOffset < page)
            screenState.paging = 0;
        skip = screenState.pagingOffset;
    }
    int firstRow;
    int pos = skipRows(skip, width, &firstRow);
    for (int remaining = page; remaining > 0;) {
        int end = lineEnd(pos);
        if (end < 0)
            break;
        int drawn = consoleDrawLine(screenState.text + pos, end - pos, left, y, firstRow, remaining, width);
        y -= drawn * fontHeight;
        remaining -= drawn;
        firstRow = 0;
        pos = end + 1;
    }
    drawLastLine(left, y, width, paging);
    if (draw.endConsole)
        draw.endConsole();
}

// ---- Console font ----

int consoleInitFont(void)
{
    char name[CONSOLE_LINE_SIZE];
    copyBoundedText(name, sizeof(name), "tarnolix.ttf");
    if (screenState.fontSet && screenState.draw.fontFileName && screenState.draw.fontFileName()[0])
        copyBoundedText(name, sizeof(name), screenState.draw.fontFileName());
    screenState.fontReady = loadFontFile(name);
    return screenState.fontReady;
}

// ---- Text drawing for the game ----

void setTextColor(int, float r, float g, float b)
{
    screenState.textColor[0] = r;
    screenState.textColor[1] = g;
    screenState.textColor[2] = b;
}

void setTextColorBytes(int, signed char r, signed char g, signed char b)
{
    setTextColor(0, (float)r, (float)g, (float)b);
}

void setTextPos(int x, int y)
{
    screenState.penX = x;
    screenState.penY = y;
}

static int formatText(char (&text)[CONSOLE_LINE_SIZE], const char *format, va_list args)
{
    if (!format || !format[0])
        return 0;
    int length = vsnprintf(text, sizeof(text), format, args);
    return length > 0;
}

void printText(const char *format, ...)
{
    char text[CONSOLE_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int ok = formatText(text, format, args);
    va_end(args);
    if (!ok)
        return;
    if (screenState.draw.drawText)
        screenState.draw.drawText((float)screenState.penX, (float)screenState.penY, screenState.textColor[0],
                                  screenState.textColor[1], screenState.textColor[2], text);
    screenState.penX += getTextWidth(text);
}

void printTextGradient(int r1, int g1, int b1, int r2, int g2, int b2, const char *format, ...)
{
    char text[CONSOLE_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int ok = formatText(text, format, args);
    va_end(args);
    if (!ok)
        return;
    const int top[3] = {r1, g1, b1};
    const int bottom[3] = {r2, g2, b2};
    if (screenState.draw.drawTextGradient)
        screenState.draw.drawTextGradient((float)screenState.penX, (float)screenState.penY, top, bottom, text);
    screenState.penX += getTextWidth(text);
}

static void drawScreenText(int x, int y, const int *top, const int *bottom, const char *text)
{
    int width, height;
    if (!screenSize(&width, &height))
        return;
    const ConsoleDrawInterface &draw = screenState.draw;
    if (draw.beginScreenText)
        draw.beginScreenText(width, height);
    if (top) {
        if (draw.drawTextGradient)
            draw.drawTextGradient((float)x, (float)y, top, bottom, text);
    } else if (draw.drawText) {
        draw.drawText((float)x, (float)y, screenState.textColor[0], screenState.textColor[1],
                      screenState.textColor[2], text);
    }
    if (draw.endScreenText)
        draw.endScreenText();
}

void drawText(int x, int y, int, const char *format, ...)
{
    if (screenState.shown)
        return;
    char text[CONSOLE_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int ok = formatText(text, format, args);
    va_end(args);
    if (ok)
        drawScreenText(x, y, nullptr, nullptr, text);
}

void drawTextForced(int x, int y, int, const char *format, ...)
{
    char text[CONSOLE_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int ok = formatText(text, format, args);
    va_end(args);
    if (ok)
        drawScreenText(x, y, nullptr, nullptr, text);
}

void drawTextGradient(int x, int y, int, int r1, int g1, int b1, int r2, int g2, int b2, const char *format, ...)
{
    if (screenState.shown)
        return;
    char text[CONSOLE_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int ok = formatText(text, format, args);
    va_end(args);
    if (!ok)
        return;
    const int top[3] = {r1, g1, b1};
    const int bottom[3] = {r2, g2, b2};
    drawScreenText(x, y, top, bottom, text);
}

// ---- Views ----

const char *consoleGetText(void)
{
    return screenState.text;
}

int consoleGetTextLength(void)
{
    return screenState.textLength;
}

int consoleIsPaging(void)
{
    return screenState.paging;
}

int consoleGetPagingOffset(void)
{
    return screenState.pagingOffset;
}

int consoleGetMaxInputLength(void)
{
    return screenState.maxInputLength;
}

int consoleFontFolder(char *out, size_t size)
{
    return joinPath(out, size, consoleState.startDir, "/fonts/");
}

const char *consoleGetInput(void)
{
    return consoleState.input;
}

int consoleGetInputCursor(void)
{
    return consoleState.inputCursor;
}

const char *consoleGetPrompt(void)
{
    return consoleState.prompt;
}

int consoleGetPromptDepth(void)
{
    return screenState.depth;
}
