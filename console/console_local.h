// The console's state record, shared by the files of the console library
// (execution here, the screen and line editing beside it).
#pragma once

#include "console/console.h"

#include <cstdio>

// The token table's contents: the texts, their count and the cursor token.
struct ConsoleTokens {
    char tokens[CONSOLE_MAX_TOKENS][CONSOLE_TOKEN_SIZE];
    int tokenCount;
    int cursorToken;
};

struct ConsoleState {
    ConsoleCommand commands[CONSOLE_MAX_COMMANDS];
    int commandCount;

    char tokens[CONSOLE_MAX_TOKENS][CONSOLE_TOKEN_SIZE];
    int tokenCount;
    int cursorToken;
    // Handlers running: a line executed while one runs is nested in it.
    int handlerDepth;

    int state; // ConsoleStateCode

    // The input line with its cursor and length, and the prompt text.
    char input[CONSOLE_LINE_SIZE];
    int inputCursor;
    int inputLength;
    char prompt[CONSOLE_LINE_SIZE];

    // Open only while the configuration file is written.
    FILE *configFile;
    // Set when "drovek.cfg" is to stay as it is at exit (consoleKeepConfig).
    int configKept;

    // The current directory when the console started ('/' separators,
    // trailing '/').
    char startDir[1024];

    ConsolePrintSink printSink;
    ConsoleScreenHooks hooks;
};

extern ConsoleState consoleState;

// Where a token that starts at text ends (see consoleTokenize).
const char *findTokenEnd(const char *text);
// Copies the token table out and back in.
void consoleSaveTokens(ConsoleTokens *out);
void consoleRestoreTokens(const ConsoleTokens *saved);
