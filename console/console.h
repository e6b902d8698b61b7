// The command center: the command table, the line syntax and its tokens,
// execution of one line and of a batch file, the configuration writer, and
// the print operation every subsystem reports through.
//
// Every setting of the game is a console command; "drovek.cfg" is a list of
// command lines run at start-up and rewritten at exit by asking each command
// to write its own line. Handlers take no arguments and read the token table
// with getConsoleArg.
#pragma once

#include <cstdint>

enum {
    CONSOLE_MAX_COMMANDS = 256,
    CONSOLE_MAX_TOKENS = 32,
    CONSOLE_TOKEN_SIZE = 95, // 94 characters and a terminator
    CONSOLE_LINE_SIZE = 1024,
    CONSOLE_MAX_NAME = 95,
};

// Console state shared by execution and the screen's line editing.
enum ConsoleStateCode {
    CONSOLE_IDLE = 0,
    CONSOLE_PROMPT_OPEN = 1,
    CONSOLE_COMPLETING_ARGS = 2,
    CONSOLE_COMPLETING_PROMPT = 3,
};

typedef void (*ConsoleHandler)(void);

// One row of the command table. Name and help are kept by reference.
struct ConsoleCommand {
    const char *name;
    const char *help;
    ConsoleHandler handler;
    ConsoleHandler listCallback; // argument completion; may be none
    ConsoleHandler saveCallback; // writes the command's configuration line; may be none
    uint16_t nameHash;           // nameHash of the lower-cased name
};

// Empties the command table and the tokens, records the start directory,
// registers "clear" and prints the welcome lines. Returns 1.
int consoleInit(void);

// Adds a row; always returns 0. Refused silently when the table is full, the
// name is none or empty, help or handler is none, the handler is also the
// list callback, or a row with the same (case-blind) name exists.
int consoleRegisterCommand(const char *name, const char *help, ConsoleHandler handler, ConsoleHandler listCallback,
                           ConsoleHandler saveCallback);

// Rows in registration order.
int consoleGetCommandCount(void);
const ConsoleCommand *consoleGetCommand(int index);

// Looks a command up by name: case-blind; when the name is not found and
// begins with 'g' (or "lv") its second (third) character is taken as '_'
// and the name is looked up once more. NULL when unknown.
const ConsoleCommand *consoleFindCommand(const char *name);
// The exact case-blind lookup, without the substitution.
const ConsoleCommand *consoleFindCommandExact(const char *name);

// Executes one command line: 0 when it holds no token, else 1 (also for an
// unknown command, which is ignored). Only the first command of a line runs.
int consoleExecLine(const char *line);

// Runs a batch file (extension replaced by "cfg"), a plain file in the
// current directory, one command line per line. 1 when it ran; 0 when it
// is missing; -1 when it exists but cannot be read: not a regular file
// (a FIFO or a device would hold the caller for ever) or refused by the
// system (errno says which, see userFileError). Both failures print a
// message.
int consoleExecBatch(const char *fileName);

// Writes the configuration file (extension replaced by "cfg"): the save
// callback of every row that has one, in registration order. A file that
// cannot be written is reported (consoleReport) and the previous one kept.
void consoleWriteConfig(const char *fileName);
// Writes "drovek.cfg", then lets the screen release the console font.
void consoleSaveConfig(void);
// Writes "drovek.cfg" alone, touching neither the screen nor GL (the game's
// display may be gone).
void consoleSaveSettings(void);
// From now on consoleSaveConfig and consoleSaveSettings write nothing and
// say so: for a "drovek.cfg" that exists but could not be read, which the
// defaults would otherwise replace.
void consoleKeepConfig(void);
// Formatted write into the configuration file being written; nothing when
// none is open.
void configPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Splits a line into the token table (at most 32 tokens of 94 characters;
// the first ';' ends the line; a double-quoted run is one token and keeps
// its quotes).
void consoleTokenize(const char *line);
// Token i when 0 <= i < 32 and not empty, else NULL.
const char *getConsoleArg(int index);
// Number of tokens of the last tokenize.
int getConsoleArgCount(void);
// Replaces token i while completion runs (arguments: 1..31, prompt: 0..31);
// 1 when done, else 0.
int setConsoleArg(int index, const char *text);
// Index of the token holding the input cursor; negative when the cursor
// stands after the last token, in a new one.
int getConsoleCursorToken(void);

// Brackets that handlers put around their output; they do nothing.
void consoleOutputBegin(void);
void consoleOutputEnd(void);
void consoleOutputFlush(void);

// Formats (at most 1023 characters) and hands the text to the print sink.
// Text from data goes through "%s".
void consolePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// consolePrintf for what the player must learn even when the console is
// never seen (a start-up that fails, a file kept aside, settings not
// saved): the text also goes to standard error, as one line that starts
// with "drovek: ".
void consoleReport(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Where printed text goes: stdout until the console screen takes it.
// NULL restores stdout.
typedef void (*ConsolePrintSink)(const char *text, int length);
void consoleSetPrintSink(ConsolePrintSink sink);

// What the console screen adds to execution; each hook may be none.
struct ConsoleScreenHooks {
    void (*reset)(void);        // consoleInit: history, prompts, font state
    void (*resetPrompts)(void); // each executed line: prompt records back to depth 0
    void (*clearText)(void);    // "clear": text length and display start to 0
    void (*releaseFont)(void);  // after consoleSaveConfig: the font's texture
};
void consoleSetScreenHooks(const ConsoleScreenHooks *hooks);
