// Line syntax: the token table and its accessors.
#include "console/console_local.h"

#include <cstring>

// Splits a console line into the token table in consoleState and records which token the input
// cursor falls in. consoleTokenize walks the line with findTokenEnd, skipping runs of blanks and
// stopping at the end, at an unquoted ';' or at CONSOLE_MAX_TOKENS tokens; storeToken copies each
// token, cut to CONSOLE_TOKEN_SIZE - 1 bytes. The save and restore pair copies the whole table, so
// a caller can put it back after another line is tokenized. setConsoleArg writes into the table
// only while arguments or a prompt are being completed.
static int isTokenSeparator(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == ';' || c == '"';
}

const char *findTokenEnd(const char *text)
{
    const char *p = text;
    while (*p && !isTokenSeparator(*p))
        p++;
    if (*p != '"')
        return p;
    // A quoted run goes to the next quote not escaped by a backslash; the
    // quotes and backslashes stay in the token.
    const char *q = p + 1;
    while (*q) {
        if (*q == '"' && q[-1] != '\\')
            return q + 1;
        q++;
    }
    // A quote with no closing partner runs to the end of the line.
    return q;
}

static void storeToken(int index, const char *text, size_t length)
{
    if (length > CONSOLE_TOKEN_SIZE - 1)
        length = CONSOLE_TOKEN_SIZE - 1;
    memcpy(consoleState.tokens[index], text, length);
    consoleState.tokens[index][length] = '\0';
}

void consoleTokenize(const char *line)
{
    for (int i = 0; i < CONSOLE_MAX_TOKENS; i++)
        consoleState.tokens[i][0] = '\0';
    consoleState.tokenCount = 0;
    consoleState.cursorToken = 0;
    if (!line)
        return;
    const char *p = line;
    for (;;) {
        const char *end = findTokenEnd(p);
        size_t length = (size_t)(end - p);
        if (length > 0) {
            storeToken(consoleState.tokenCount++, p, length);
            // cursorToken counts the tokens that end before the cursor; for "ab cd" with the
            // cursor at 5 it is 1, the second token.
            if (end - line < consoleState.inputCursor)
                consoleState.cursorToken++;
            if (consoleState.tokenCount == CONSOLE_MAX_TOKENS)
                break;
        }
        char next = *end;
        if (next == '\0' || next == ';')
            break;
        // A quoted run ends just after its quote, on whatever follows.
        p = (next == ' ' || next == '\t' || next == '\n') ? end + 1 : end;
    }
    // A negative value marks the cursor after the last token: "ab cd " with the cursor at 6 gives
    // 2, stored as -2.
    if (consoleState.tokenCount != 0 && consoleState.cursorToken >= consoleState.tokenCount)
        consoleState.cursorToken = -consoleState.cursorToken;
}

void consoleSaveTokens(ConsoleTokens *out)
{
    memcpy(out->tokens, consoleState.tokens, sizeof(out->tokens));
    out->tokenCount = consoleState.tokenCount;
    out->cursorToken = consoleState.cursorToken;
}

void consoleRestoreTokens(const ConsoleTokens *saved)
{
    memcpy(consoleState.tokens, saved->tokens, sizeof(consoleState.tokens));
    consoleState.tokenCount = saved->tokenCount;
    consoleState.cursorToken = saved->cursorToken;
}

const char *getConsoleArg(int index)
{
    // An empty slot reads as nullptr, wherever it lies.
    if (index < 0 || index >= CONSOLE_MAX_TOKENS || consoleState.tokens[index][0] == '\0')
        return nullptr;
    return consoleState.tokens[index];
}

int getConsoleArgCount(void)
{
    return consoleState.tokenCount;
}

int getConsoleCursorToken(void)
{
    return consoleState.cursorToken;
}

int setConsoleArg(int index, const char *text)
{
    // The command name, token 0, may be replaced only while a prompt is completing.
    int allowed = (consoleState.state == CONSOLE_COMPLETING_ARGS && index >= 1 && index < CONSOLE_MAX_TOKENS) ||
                  (consoleState.state == CONSOLE_COMPLETING_PROMPT && index >= 0 && index < CONSOLE_MAX_TOKENS);
    if (!allowed || !text)
        return 0;
    storeToken(index, text, strlen(text));
    // A completion may fill the new token after the last one.
    if (index >= consoleState.tokenCount)
        consoleState.tokenCount = index + 1;
    return 1;
}
