// Keyboard editing of the console's input line: history, TAB completion of
// command names and arguments, paging keys and the prompt records.
#include "console/console_screen_local.h"

#include "platform/input.h"
#include "port/glfw2.h"

#include <cctype>
#include <cstring>
#include <strings.h>

// Copies at most 1023 characters and puts the cursor after the last one, where history recall and
// completion expect it.
static void setInput(const char *text)
{
    copyBoundedText(consoleState.input, CONSOLE_LINE_SIZE, text);
    consoleState.inputLength = (int)strlen(consoleState.input);
    consoleState.inputCursor = consoleState.inputLength;
}

static void emptyInput(void)
{
    consoleState.input[0] = '\0';
    consoleState.inputLength = 0;
    consoleState.inputCursor = 0;
}

// Always appends at the end whatever the cursor, then moves the cursor there; a character that
// would pass 1023 is dropped.
static void appendToInput(char c)
{
    if (consoleState.inputLength >= CONSOLE_LINE_SIZE - 1)
        return;
    consoleState.input[consoleState.inputLength++] = c;
    consoleState.input[consoleState.inputLength] = '\0';
    consoleState.inputCursor = consoleState.inputLength;
}

// ---- History ----

static void addToHistory(const char *line)
{
    // The newest line sits in the last slot; a line equal to it is not stored again, so only
    // consecutive repeats are skipped.
    const int newest = CONSOLE_HISTORY_ENTRIES - 1;
    if (screenState.historyCount > 0 && !strcmp(screenState.history[newest], line))
        return;
    // Each older entry moves down one slot and slot 0, the oldest, is lost.
    for (int i = 0; i < newest; i++)
        memcpy(screenState.history[i], screenState.history[i + 1], CONSOLE_HISTORY_SIZE);
    copyBoundedText(screenState.history[newest], CONSOLE_HISTORY_SIZE, line);
    if (screenState.historyCount < CONSOLE_HISTORY_ENTRIES)
        screenState.historyCount++;
    screenState.historyCursor = newest;
}

static void recallHistory(int step)
{
    // History cannot replace the text of an open prompt.
    if (screenState.historyCount == 0 || consoleState.state == CONSOLE_PROMPT_OPEN)
        return;
    const int newest = CONSOLE_HISTORY_ENTRIES - 1;
    // The stored lines fill the last historyCount slots; with three stored, they are ENTRIES-3 to
    // ENTRIES-1.
    const int oldest = CONSOLE_HISTORY_ENTRIES - screenState.historyCount;
    // The entry is loaded before the cursor moves, so the first Up after a new line shows that
    // line; moving past either end wraps to the other.
    setInput(screenState.history[screenState.historyCursor]);
    screenState.historyCursor += step;
    if (screenState.historyCursor < oldest)
        screenState.historyCursor = newest;
    else if (screenState.historyCursor > newest)
        screenState.historyCursor = oldest;
}

// ---- Completion ----

// Rebuilds the input from the tokens, single spaces between them.
static void rebuildInputFromTokens(int cursorToken)
{
    char line[CONSOLE_LINE_SIZE];
    int length = 0;
    int cursor = -1;
    // A negative cursor token, for a cursor in a new token, is used by its absolute value.
    int target = cursorToken < 0 ? -cursorToken : cursorToken;
    for (int i = 0; i < consoleState.tokenCount; i++) {
        const char *token = consoleState.tokens[i];
        int tokenLength = (int)strlen(token);
        // The +1 is the separating space; a token that would pass 1023 characters ends the
        // rebuild, and later tokens are dropped.
        if (length + tokenLength + 1 > CONSOLE_LINE_SIZE - 1)
            break;
        memcpy(line + length, token, (size_t)tokenLength);
        length += tokenLength;
        // Tokens "set" and "abc" with target 1: after "set" length is 3, then 4 with the space, 7
        // after "abc", so the cursor is 7. The trailing space is cut back to 7.
        if (i == target)
            cursor = length;
        line[length++] = ' ';
    }
    // The trailing space is not part of the line.
    if (length > 0)
        length--;
    line[length] = '\0';
    memcpy(consoleState.input, line, (size_t)length + 1);
    consoleState.inputLength = length;
    // A target at or past tokenCount is never reached, so the cursor goes to the end of the line.
    consoleState.inputCursor = cursor < 0 || cursor > length ? length : cursor;
}

// A command and its help in the column; a help too wide for the screen
// (the portrait window is 480 pixels wide) goes on over indented lines.
static void printCommandRow(const ConsoleCommand *row, int column)
{
    int room = consoleRoomFromColumn(column);
    const char *name = row->name;
    const char *help = row->help;
    do {
        int length = (int)strlen(help);
        // With no positive room the whole help goes on one line.
        if (room > 0)
            length = consoleFittingLength(help, length, room, 1);
        // The name is padded to the column, "clear" at column 12 with 7 spaces. Later rows print
        // an empty name, so they start indented by the whole column.
        consolePrintf("%s%*s%.*s\n", name, column - (int)strlen(name), "", length, help);
        help += length;
        // Spaces at a break are dropped so a continuation row does not begin with blanks; the
        // do-while prints one row even for an empty help.
        while (*help == ' ')
            help++;
        name = "";
    } while (*help);
}

static int isBlank(const char *text)
{
    // An empty string counts as blank.
    for (; *text; text++)
        if (*text != ' ')
            return 0;
    return 1;
}

// TAB on a command name: lists every command, completes an exact name with
// a space, or replaces a unique prefix by its command (several are listed).
static void consoleListCommands(void)
{
    consoleResetPage();
    int count = consoleGetCommandCount();
    if (isBlank(consoleState.input)) {
        // The help column starts four characters past the longest name.
        int longest = 0;
        for (int i = 0; i < count; i++) {
            int length = (int)strlen(consoleGetCommand(i)->name);
            if (length > longest)
                longest = length;
        }
        consolePrintf("\ncommands list:\n");
        for (int i = 0; i < count; i++)
            printCommandRow(consoleGetCommand(i), longest + 4);
        return;
    }
    int lead = 0;
    // Leading spaces are cut from the input itself, not just skipped.
    while (consoleState.input[lead] == ' ')
        lead++;
    if (lead)
        setInput(consoleState.input + lead);
    char *name = consoleState.input;
    if (consoleFindCommandExact(name)) {
        // An exact name gets a trailing space, so the cursor stands in a new token and the next
        // TAB goes to argument completion.
        appendToInput(' ');
        return;
    }
    char first = (char)tolower((unsigned char)name[0]);
    // The substitution edits the input buffer, so "g-vid" stays typed as "g_vid". A one-letter
    // "g", a two-letter "lv", or a name starting with neither returns here without any prefix
    // listing.
    if (first == 'g' && name[1]) {
        name[1] = '_';
    } else if (first == 'l' && tolower((unsigned char)name[1]) == 'v' && name[2]) {
        name[2] = '_';
    } else {
        return;
    }
    if (consoleFindCommandExact(name)) {
        appendToInput(' ');
        return;
    }
    size_t prefix = strlen(name);
    int candidates = 0;
    int longest = 0;
    const ConsoleCommand *only = nullptr;
    for (int i = 0; i < count; i++) {
        const ConsoleCommand *row = consoleGetCommand(i);
        // Prefixes match case-blind; candidates and the longest matching name are counted in one
        // pass.
        if (strncasecmp(row->name, name, prefix) != 0)
            continue;
        candidates++;
        only = row;
        int length = (int)strlen(row->name);
        if (length > longest)
            longest = length;
    }
    if (candidates == 1) {
        // A single match replaces the input with the name as registered, with no trailing space.
        setInput(only->name);
    } else if (candidates > 1) {
        for (int i = 0; i < count; i++) {
            const ConsoleCommand *row = consoleGetCommand(i);
            if (strncasecmp(row->name, name, prefix) == 0)
                printCommandRow(row, longest + 4);
        }
    }
    // Length and cursor are refreshed because the substitution may have changed the input in
    // place.
    consoleState.inputLength = (int)strlen(consoleState.input);
    consoleState.inputCursor = consoleState.inputLength;
}

// TAB on an argument: the command's list callback rewrites its arguments.
static void consoleCompleteArgs(void)
{
    // The lookup allows the same 'g' and "lv" substitution as execution.
    consoleTokenize(consoleState.input);
    const ConsoleCommand *row = consoleFindCommand(consoleState.tokens[0]);
    if (!row) {
        consolePrintf("unknown command\n");
        return;
    }
    if (!row->listCallback)
        return;
    int saved = consoleState.state;
    // While the state is CONSOLE_COMPLETING_ARGS, the callback may replace tokens 1 to 31 through
    // setConsoleArg; the earlier state comes back afterwards.
    consoleState.state = CONSOLE_COMPLETING_ARGS;
    row->listCallback();
    consoleState.state = saved;
    // The line is rebuilt from the tokens the callback changed, with the cursor after the token it
    // worked on; the tokens are then split again to match the new input.
    rebuildInputFromTokens(consoleState.cursorToken);
    consoleTokenize(consoleState.input);
}

// ---- Prompts ----

int consolePrompt(const char *prompt, int user, ConsolePromptFn submit, ConsolePromptFn complete,
                  const char *initial)
{
    // Only one prompt can be open; the result is 0 either way.
    if (consoleState.state == CONSOLE_PROMPT_OPEN)
        return 0;
    consoleState.state = CONSOLE_PROMPT_OPEN;
    // The current prompt is kept so that submitting or Escape can restore it.
    copyBoundedText(screenState.savedPrompt, CONSOLE_LINE_SIZE, consoleState.prompt);
    PromptRecord *record = &screenState.records[screenState.depth];
    // The prompt text may be the record's own (a prompt reopened).
    char promptText[CONSOLE_LINE_SIZE];
    copyBoundedText(promptText, CONSOLE_LINE_SIZE, prompt ? prompt : "");
    copyBoundedText(consoleState.prompt, CONSOLE_LINE_SIZE, promptText);
    copyBoundedText(record->prompt, CONSOLE_LINE_SIZE, promptText);
    setInput(initial ? initial : "");
    copyBoundedText(record->text, CONSOLE_LINE_SIZE, consoleState.input);
    // The initial text is shown, but the cursor starts at its beginning.
    consoleState.inputCursor = 0;
    record->user = user;
    record->submit = submit;
    record->complete = complete;
    return 0;
}

static void closePrompt(char (&submitted)[CONSOLE_LINE_SIZE])
{
    consoleTokenize(consoleState.input);
    consolePrintf("%s%s\n", consoleState.prompt, consoleState.input);
    // The state is idle before the submit callback runs, so the callback can open another prompt.
    consoleState.state = CONSOLE_IDLE;
    copyBoundedText(consoleState.prompt, CONSOLE_LINE_SIZE, screenState.savedPrompt);
    copyBoundedText(submitted, CONSOLE_LINE_SIZE, consoleState.input);
    emptyInput();
    // The record keeps the submitted text, so reopening shows what was last entered.
    copyBoundedText(screenState.records[screenState.depth].text, CONSOLE_LINE_SIZE, submitted);
}

static void pushPromptRecord(void)
{
    // At the last depth nothing is pushed, and a prompt opened by the callback writes over the top
    // record.
    if (screenState.depth < CONSOLE_PROMPT_DEPTH - 1) {
        screenState.records[screenState.depth + 1] = screenState.records[screenState.depth];
        screenState.depth++;
    }
}

static void submitPrompt(void)
{
    char submitted[CONSOLE_LINE_SIZE];
    closePrompt(submitted);
    // Copied before the push and the callback, because a prompt the callback opens writes into
    // records[depth].
    PromptRecord record = screenState.records[screenState.depth];
    pushPromptRecord();
    if (record.submit)
        record.submit(record.user, submitted);
}

static void submitPromptAndRepeat(void)
{
    char submitted[CONSOLE_LINE_SIZE];
    closePrompt(submitted);
    PromptRecord record = screenState.records[screenState.depth];
    // From depth 0 this pushes to 1; after the callback, depth drops back to 0 and the same prompt
    // reopens with the submitted text.
    if (screenState.depth == 0)
        pushPromptRecord();
    if (record.submit)
        record.submit(record.user, submitted);
    if (screenState.depth > 0)
        screenState.depth--;
    consolePrompt(record.prompt, record.user, record.submit, record.complete, submitted);
}

static void completePrompt(void)
{
    PromptRecord *record = &screenState.records[screenState.depth];
    if (!record->complete)
        return;
    consoleTokenize(consoleState.input);
    if (consoleState.tokenCount == 0 || consoleState.cursorToken < 0)
        consoleState.cursorToken--;
    int saved = consoleState.state;
    // While the state is CONSOLE_COMPLETING_PROMPT, the callback may replace tokens 0 to 31; it
    // receives a copy of the input, not the buffer.
    consoleState.state = CONSOLE_COMPLETING_PROMPT;
    char line[CONSOLE_LINE_SIZE];
    copyBoundedText(line, CONSOLE_LINE_SIZE, consoleState.input);
    record->complete(record->user, line);
    consoleState.state = saved;
    // tokenCount is past the last token, so the rebuilt line always has the cursor at its end.
    rebuildInputFromTokens(consoleState.tokenCount);
}

// ---- Keys ----

static int keyShiftDown(void)
{
    return isKeyDown(GLFW_KEY_LSHIFT) || isKeyDown(GLFW_KEY_RSHIFT);
}

// Enter outside a prompt: keeps one page of old text, echoes the line and
// runs it.
static void enterLine(void)
{
    int page = consolePageSize();
    // Text before the last page of rows is discarded, and the display goes back to its start.
    if (consoleCountLines() > page) {
        int start = consoleStartOfLastRows(page);
        int keep = screenState.textLength - start;
        memmove(screenState.text, screenState.text + start, (size_t)keep);
        screenState.textLength = keep;
        screenState.text[keep] = '\0';
        screenState.displayStart = 0;
    }
    consoleAppendText(consoleState.prompt, (int)strlen(consoleState.prompt));
    // An empty line echoes only the prompt; it is neither stored in history nor executed.
    if (consoleState.inputLength == 0) {
        consoleAppendText("\n", 1);
        return;
    }
    // The typed line is kept with its terminator, which ends its line.
    consoleAppendText(consoleState.input, consoleState.inputLength + 1);
    addToHistory(consoleState.input);
    consoleExecLine(consoleState.input);
    // When the command opened a prompt, the input holds that prompt's initial text and stays.
    if (consoleState.state != CONSOLE_PROMPT_OPEN)
        emptyInput();
}

static void handlePagingKey(int special, int typed)
{
    int page = consolePageSize();
    if (special == GLFW_KEY_ESC) {
        screenState.paging = 0;
    } else if (special == GLFW_KEY_UP || special == GLFW_KEY_PAGEUP) {
        if (screenState.pagingOffset != 0) {
            // Up and PageUp go back one page, clamped at 0; any other key goes forward one page.
            screenState.pagingOffset -= page;
            if (screenState.pagingOffset < 0)
                screenState.pagingOffset = 0;
        }
    } else if (special || typed) {
        screenState.pagingOffset += page;
    }
}

static void handleTab(void)
{
    // Tokenized first so cursorToken and tokenCount describe the current input.
    consoleTokenize(consoleState.input);
    if (consoleState.state == CONSOLE_PROMPT_OPEN) {
        completePrompt();
        return;
    }
    // TAB does nothing while a completion callback is running.
    if (consoleState.state != CONSOLE_IDLE)
        return;
    // The cursor is in the only token, the command name, so names are completed; otherwise
    // arguments are.
    if (consoleState.tokenCount <= 1 && consoleState.cursorToken == 0)
        consoleListCommands();
    else
        consoleCompleteArgs();
}

static void handleSpecialKey(int key)
{
    switch (key) {
    case GLFW_KEY_ESC:
        // Escape clears the line; on an empty line it closes the console
        // and gives the keys back to the game.
        if (consoleState.state == CONSOLE_PROMPT_OPEN) {
            // Escape closes an open prompt without submitting it; in every case the line is
            // emptied.
            copyBoundedText(consoleState.prompt, CONSOLE_LINE_SIZE, screenState.savedPrompt);
            consoleState.state = CONSOLE_IDLE;
        } else if (consoleState.state == CONSOLE_IDLE && consoleState.inputLength == 0) {
            consoleHide();
            // The Escape that closes the console is not the game's too (it
            // would leave the high-score page or the game).
            swallowKeyPress(GLFW_KEY_ESC);
        }
        emptyInput();
        break;
    case GLFW_KEY_UP:
        recallHistory(-1);
        break;
    case GLFW_KEY_DOWN:
        recallHistory(1);
        break;
    case GLFW_KEY_LEFT:
        if (consoleState.inputCursor > 0)
            consoleState.inputCursor--;
        break;
    case GLFW_KEY_RIGHT:
        if (consoleState.inputCursor < consoleState.inputLength)
            consoleState.inputCursor++;
        break;
    case GLFW_KEY_HOME:
        consoleState.inputCursor = 0;
        break;
    case GLFW_KEY_END:
        consoleState.inputCursor = consoleState.inputLength;
        break;
    case GLFW_KEY_BACKSPACE:
        // Backspace at the start of the line clears the whole line and the tokens.
        if (consoleState.inputCursor <= 0) {
            emptyInput();
            consoleTokenize(nullptr);
        } else {
            char *at = consoleState.input + consoleState.inputCursor;
            // The move includes the terminator: "abc" with the cursor at 1 moves "bc" and its
            // terminator down one, giving "bc" with the cursor at 0.
            memmove(at - 1, at, (size_t)(consoleState.inputLength - consoleState.inputCursor) + 1);
            consoleState.inputCursor--;
            consoleState.inputLength--;
        }
        break;
    case GLFW_KEY_DEL:
        if (consoleState.inputCursor < consoleState.inputLength) {
            char *at = consoleState.input + consoleState.inputCursor;
            // The length - cursor bytes after the cursor include the terminator: "abc" at 1 gives
            // "ac".
            memmove(at, at + 1, (size_t)(consoleState.inputLength - consoleState.inputCursor));
            consoleState.inputLength--;
        }
        break;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
        if (consoleState.state == CONSOLE_PROMPT_OPEN) {
            if (keyShiftDown())
                submitPromptAndRepeat();
            else
                submitPrompt();
        } else {
            enterLine();
        }
        break;
    case GLFW_KEY_TAB:
        handleTab();
        break;
    default:
        break;
    }
}

static void insertCharacter(int c)
{
    int limit = screenState.maxInputLength;
    // maxInputLength is capped at 1023, so the terminator always fits.
    if (limit > CONSOLE_LINE_SIZE - 1)
        limit = CONSOLE_LINE_SIZE - 1;
    if (consoleState.inputLength >= limit)
        return;
    char *at = consoleState.input + consoleState.inputCursor;
    // The tail and its terminator move right by one: "ac" with the cursor at 1, inserting 'b',
    // gives "abc".
    memmove(at + 1, at, (size_t)(consoleState.inputLength - consoleState.inputCursor) + 1);
    *at = (char)c;
    consoleState.inputLength++;
    consoleState.inputCursor++;
}

// Characters the window system typed since the last frame. The key table
// maps keys to characters as on a French keyboard; the window system's
// character input follows the player's own layout (on a French keyboard
// both agree), so text is taken from it whenever it delivered some.
enum { HOST_CHAR_QUEUE = 32 };
static int hostChars[HOST_CHAR_QUEUE];
static int hostCharCount;

static void onHostChar(int character, int action)
{
    // Only presses of printable ASCII, codes 32 to 126, are queued; those beyond 32 in one frame
    // are dropped.
    if (action == GLFW_PRESS && character >= 32 && character < 127 && hostCharCount < HOST_CHAR_QUEUE)
        hostChars[hostCharCount++] = character;
}

void consoleListenForCharacters(void)
{
    // Queued characters are discarded before the callback is installed.
    hostCharCount = 0;
    glfwSetCharCallback(onHostChar);
}

void consoleHandleKeys(void)
{
    if (!screenState.shown) {
        // Characters typed while the console is hidden are discarded, so they do not appear when
        // it opens.
        hostCharCount = 0;
        return;
    }
    uint16_t special[1];
    // Only the first special key of a frame is handled.
    int specialKey = listSpecialKeysPressed(special, 1) ? special[0] : 0;
    // Keys without a character (Shift, the arrows, F keys...) list as 0;
    // they type nothing, so the first key that has one is taken.
    uint16_t typed[16];
    int count = listKeysPressed(typed, 16);
    int character = 0;
    for (int i = 0; i < count && !character; i++)
        character = typed[i];
    int hostCount = hostCharCount;
    hostCharCount = 0;
    // The window system's character wins over the key table's whenever there is one.
    if (hostCount > 0)
        character = hostChars[0];

    if (screenState.paging) {
        // Paging takes the frame's key; queued characters are already cleared and are not
        // inserted.
        handlePagingKey(specialKey, character);
        return;
    }
    // The special key is handled before the characters typed in the same frame are inserted.
    if (specialKey)
        handleSpecialKey(specialKey);
    if (hostCount > 0) {
        for (int i = 0; i < hostCount; i++)
            insertCharacter(hostChars[i]);
    } else if (character >= 32 && character < 127) {
        // The key table's character is inserted only when no host character came in and it is
        // printable.
        insertCharacter(character);
    }
}
