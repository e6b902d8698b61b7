// The command table, line and batch execution, and the configuration writer.
#include "console/console_local.h"

#include "fs/crc.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "port/user_paths.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>

ConsoleState consoleState;

// Lines of a batch file this long or longer (newline not counted) are not
// executed: the line buffer holds 1023 characters with the newline.
enum { BATCH_LINE_LIMIT = CONSOLE_LINE_SIZE - 3 };

static void copyBounded(char *to, size_t capacity, const char *from)
{
    size_t length = strlen(from);
    if (length > capacity - 1)
        length = capacity - 1;
    memmove(to, from, length);
    to[length] = '\0';
}

// Lower-cases name (ASCII) into buffer; 0 when it does not fit a command name.
static int lowerName(char (&buffer)[CONSOLE_MAX_NAME + 1], const char *name)
{
    size_t length = strlen(name);
    if (length > CONSOLE_MAX_NAME)
        return 0;
    for (size_t i = 0; i < length; i++)
        buffer[i] = (char)tolower((unsigned char)name[i]);
    buffer[length] = '\0';
    return 1;
}

static const ConsoleCommand *findByHash(uint16_t hash)
{
    for (int i = 0; i < consoleState.commandCount; i++) {
        if (consoleState.commands[i].nameHash == hash)
            return &consoleState.commands[i];
    }
    return nullptr;
}

static void clearCommand(void)
{
    if (consoleState.hooks.clearText)
        consoleState.hooks.clearText();
}

int consoleInit(void)
{
    if (!getCurrentDir(consoleState.startDir))
        consoleState.startDir[0] = '\0';
    consoleState.commandCount = 0;
    consoleState.configKept = 0;
    consoleTokenize(nullptr);
    consoleState.state = CONSOLE_IDLE;
    consoleState.input[0] = '\0';
    consoleState.inputCursor = 0;
    consoleState.inputLength = 0;
    copyBounded(consoleState.prompt, sizeof(consoleState.prompt), ">");
    if (consoleState.hooks.reset)
        consoleState.hooks.reset();
    consoleRegisterCommand("clear", "clear console text", clearCommand, nullptr, nullptr);
    consolePrintf("\n*** Welcome to Drovek command center! ***\n");
    consolePrintf("\nPlease press <TAB> key for the complete list of available editor commands...\n");
    return 1;
}

int consoleRegisterCommand(const char *name, const char *help, ConsoleHandler handler, ConsoleHandler listCallback,
                           ConsoleHandler saveCallback)
{
    if (consoleState.commandCount >= CONSOLE_MAX_COMMANDS || !name || !name[0] || !help || !handler ||
        handler == listCallback)
        return 0;
    char lower[CONSOLE_MAX_NAME + 1];
    if (!lowerName(lower, name))
        return 0;
    uint16_t hash = nameHash(lower);
    if (findByHash(hash))
        return 0;
    ConsoleCommand *row = &consoleState.commands[consoleState.commandCount++];
    row->name = name;
    row->help = help;
    row->handler = handler;
    row->listCallback = listCallback;
    row->saveCallback = saveCallback;
    row->nameHash = hash;
    return 0;
}

int consoleGetCommandCount(void)
{
    return consoleState.commandCount;
}

const ConsoleCommand *consoleGetCommand(int index)
{
    if ((unsigned)index >= (unsigned)consoleState.commandCount)
        return nullptr;
    return &consoleState.commands[index];
}

const ConsoleCommand *consoleFindCommandExact(const char *name)
{
    char lower[CONSOLE_MAX_NAME + 1];
    if (!name || !lowerName(lower, name))
        return nullptr;
    return findByHash(nameHash(lower));
}

const ConsoleCommand *consoleFindCommand(const char *name)
{
    char lower[CONSOLE_MAX_NAME + 1];
    if (!name || !lowerName(lower, name))
        return nullptr;
    const ConsoleCommand *row = findByHash(nameHash(lower));
    if (row)
        return row;
    // "gvideomode", "g-videomode" and "G_VIDEOMODE" all find "g_videomode";
    // only names long enough to have that character are changed.
    size_t length = strlen(lower);
    if (lower[0] == 'g' && length >= 2)
        lower[1] = '_';
    else if (lower[0] == 'l' && lower[1] == 'v' && length >= 3)
        lower[2] = '_';
    else
        return nullptr;
    return findByHash(nameHash(lower));
}

static int execLine(const char *line)
{
    if (consoleState.hooks.resetPrompts)
        consoleState.hooks.resetPrompts();
    copyBounded(consoleState.prompt, sizeof(consoleState.prompt), ">");
    if (line != consoleState.input)
        copyBounded(consoleState.input, sizeof(consoleState.input), line ? line : "");
    consoleState.inputLength = (int)strlen(consoleState.input);
    consoleState.inputCursor = consoleState.inputLength;
    consoleTokenize(consoleState.input);
    if (consoleState.tokenCount == 0)
        return 0;
    const ConsoleCommand *row = consoleFindCommand(consoleState.tokens[0]);
    if (!row)
        return 1;
    consoleState.handlerDepth++;
    row->handler();
    consoleState.handlerDepth--;
    if (consoleState.state == CONSOLE_IDLE) {
        consoleState.input[0] = '\0';
        consoleState.inputLength = 0;
        consoleState.inputCursor = 0;
        consoleTokenize(nullptr);
    }
    return 1;
}

int consoleExecLine(const char *line)
{
    if (consoleState.handlerDepth == 0)
        return execLine(line);
    // A handler runs another line: the table comes back as it was, so the
    // handler can still read its own arguments afterwards.
    ConsoleTokens saved;
    consoleSaveTokens(&saved);
    int result = execLine(line);
    consoleRestoreTokens(&saved);
    return result;
}

// Reads the next line of a batch file into line (size bytes): up to and
// including its newline, at most size - 1 bytes. Returns the bytes read,
// every byte counted (a NUL in the line too); 0 at the end of the file.
static size_t readBatchLine(FILE *file, char *line, size_t size)
{
    size_t length = 0;
    int c;
    while (length < size - 1 && (c = getc(file)) != EOF) {
        line[length++] = (char)c;
        if (c == '\n')
            break;
    }
    line[length] = '\0';
    return length;
}

// Skips the rest of a line whose start was already read.
static void skipRestOfLine(FILE *file)
{
    int c;
    while ((c = fgetc(file)) != EOF && c != '\n') {
    }
}

int consoleExecBatch(const char *fileName)
{
    if (!fileName)
        return 0;
    char path[CONSOLE_LINE_SIZE];
    copyBounded(path, sizeof(path), fileName);
    setFileExtension(path, ".cfg");
    // Any regular file is read whole, whatever its size.
    FILE *file = openUserFile(path, LONG_MAX);
    if (!file) {
        if (errno == ENOENT) {
            consolePrintf("file:%s not found.\n", fileName);
            return 0;
        }
        int error = errno;
        consolePrintf("file:%s cannot be read: %s.\n", fileName, userFileError(error));
        errno = error;
        return -1;
    }
    char line[CONSOLE_LINE_SIZE];
    size_t length;
    for (int index = 0; (length = readBatchLine(file, line, sizeof(line))) > 0; index++) {
        int complete = line[length - 1] == '\n';
        // The buffer filled before the line's newline came.
        int full = !complete && length == sizeof(line) - 1;
        if (complete)
            line[--length] = '\0';
        // Files edited on Windows end their lines with "\r\n".
        if (length > 0 && line[length - 1] == '\r')
            line[--length] = '\0';
        if (full || length >= BATCH_LINE_LIMIT) {
            consolePrintf("unable exec line %d, line too long !!\n", index);
            // Only when the newline is still unread: a line that came in whole
            // must not take the next one with it.
            if (full)
                skipRestOfLine(file);
            continue;
        }
        consoleExecLine(line);
    }
    fclose(file);
    return 1;
}

void consoleWriteConfig(const char *fileName)
{
    if (!fileName)
        return;
    char name[CONSOLE_LINE_SIZE];
    copyBounded(name, sizeof(name), fileName);
    setFileExtension(name, ".cfg");
    // Written whole beside the old file and renamed over it: a write that
    // fails (a full disk) keeps the previous configuration. A drovek.cfg
    // that is a link to a file elsewhere stays a link: the file it leads
    // to is written.
    ReplacementFile out;
    if (!beginReplacement(name, &out)) {
        if (out.target[0] == '\0')
            consoleReport("cannot write file:%s (%s), the previous one is kept.\n", fileName, strerror(errno));
        else
            consoleReport("cannot create file:%s.\n", fileName);
        return;
    }
    consoleState.configFile = out.file;
    for (int i = 0; i < consoleState.commandCount; i++) {
        const ConsoleCommand *row = &consoleState.commands[i];
        if (!row->saveCallback)
            continue;
        consoleTokenize(nullptr);
        copyBounded(consoleState.tokens[0], CONSOLE_TOKEN_SIZE, row->name);
        consoleState.tokenCount = 1;
        row->saveCallback();
    }
    consoleState.configFile = nullptr;
    if (!endReplacement(&out, 1))
        consoleReport("cannot write file:%s, the previous one is kept.\n", fileName);
}

void consoleSaveConfig(void)
{
    consoleSaveSettings();
    if (consoleState.hooks.releaseFont)
        consoleState.hooks.releaseFont();
}

void consoleSaveSettings(void)
{
    char path[CONSOLE_LINE_SIZE];
    if (consoleState.configKept)
        consoleReport("drovek.cfg could not be read at start-up: it is kept as it is and the settings are not "
                      "saved.\n");
    else if (getUserFilePath(USER_FOLDER_CONFIG, "drovek.cfg", path, sizeof(path)))
        consoleWriteConfig(path);
    else
        consoleReport("cannot write file:%s, the previous one is kept.\n", "drovek.cfg");
}

void consoleKeepConfig(void)
{
    consoleState.configKept = 1;
}

void configPrintf(const char *format, ...)
{
    if (!consoleState.configFile || !format)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(consoleState.configFile, format, args);
    va_end(args);
}

void consoleOutputBegin(void)
{
}

void consoleOutputEnd(void)
{
}

void consoleOutputFlush(void)
{
}

void consoleSetScreenHooks(const ConsoleScreenHooks *hooks)
{
    if (hooks)
        consoleState.hooks = *hooks;
    else
        memset(&consoleState.hooks, 0, sizeof(consoleState.hooks));
}
