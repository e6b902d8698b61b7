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

void consoleShow(void)
{
    screenState.shown = 1;
}

void consoleHide(void)
{
    screenState.shown = 0;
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

int consoleCountLines(void)
{
    int count = 0;
    for (int pos = screenState.displayStart, end; (end = lineEnd(pos)) >= 0; pos = end + 1)
        count++;
    return count;
}

int consoleSkipLines(int count)
{
    int pos = screenState.displayStart;
    for (int i = 0; i < count; i++) {
        int end = lineEnd(pos);
        if (end < 0)
            break;
        pos = end + 1;
    }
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

// Draws one line word by word, each in the colour of its name; runs of
// tabs and of two or more spaces move the pen to a column of the "8" cell.
static void consoleDrawLine(const char *line, int length, int x, int y)
{
    int cell = glyphAdvance('8');
    int column = 0;
    float pen = (float)x;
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
            pen = (float)(x + (column + 1) * cell);
            p += tabs;
            continue;
        }
        if (spaces >= 2) {
            column += spaces;
            pen = (float)(x + (column + 1) * cell);
            p += spaces;
            continue;
        }
        // A single space stays in front of the next word.
        int start = p;
        int q = p + spaces;
        if (q < length && line[q] == '"') {
            // A quoted run is one word, spaces and all.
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
        drawWord(pen, (float)y, line + start, q - start);
        pen += (float)consoleTextWidthN(line + start, q - start);
        column += q - start;
        p = q;
    }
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
    int lines = consoleCountLines();
    int paging = screenState.paging;
    int skip;
    if (lines < page) {
        screenState.paging = 0;
        skip = 0;
    } else if (!screenState.paging) {
        skip = lines - page;
    } else {
        if (lines - screenState.pagingOffset < page)
            screenState.paging = 0;
        skip = screenState.pagingOffset;
    }
    int pos = consoleSkipLines(skip);
    for (int i = 0; i < page; i++) {
        int end = lineEnd(pos);
        if (end < 0)
            break;
        consoleDrawLine(screenState.text + pos, end - pos, left, y);
        y -= fontHeight;
        pos = end + 1;
    }

    if (paging) {
        if (draw.drawText)
            draw.drawText((float)left, (float)y, 0.7f, 0.7f, 0.7f, PAGING_LINE);
    } else {
        char line[2 * CONSOLE_LINE_SIZE];
        snprintf(line, sizeof(line), "%s%s", consoleState.prompt, consoleState.input);
        if (draw.drawText)
            draw.drawText((float)left, (float)y, 0.7f, 0.7f, 0.7f, line);
        double now = draw.seconds ? draw.seconds() : 0.0;
        if (now - screenState.blinkTime >= 0.1 || now < screenState.blinkTime) {
            screenState.blink = !screenState.blink;
            screenState.blinkTime = now;
        }
        if (screenState.blink && draw.drawText) {
            int x = left + getTextWidth(consoleState.prompt) +
                    consoleTextWidthN(consoleState.input, consoleState.inputCursor);
            draw.drawText((float)x, (float)y, 0.7f, 0.7f, 0.7f, "_");
        }
    }
    if (draw.endConsole)
        draw.endConsole();
}

// ---- Console font ----

int consoleInitFont(void)
{
    char path[2 * CONSOLE_LINE_SIZE];
    const char *name = "tarnolix.ttf";
    if (screenState.fontSet && screenState.draw.fontFileName && screenState.draw.fontFileName()[0])
        name = screenState.draw.fontFileName();
    snprintf(path, sizeof(path), "%s/fonts/%s", consoleState.startDir, name);
    setFileExtension(path, "fnt");
    if (!screenState.draw.loadFontMetrics || !screenState.draw.loadFontMetrics(path))
        return 0;
    setFileExtension(path, "gif");
    if (!screenState.draw.loadFontTexture)
        return 0;
    return screenState.draw.loadFontTexture(path) ? 1 : 0;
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

const char *consoleGetStartDir(void)
{
    return consoleState.startDir;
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
