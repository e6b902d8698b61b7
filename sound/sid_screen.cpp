// SID renderer screen and keys: the information box shown when a tune
// opens, and the player keys read from a terminal.
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "sound/sid_console.h"

namespace {

// Inner width of the information box between its two edge characters; rule, field and centred all
// pad or cut to it, so every line of the box comes out the same length.
constexpr int SID_BOX_WIDTH = 54;

// Values follow the standard ANSI colour order; colour() adds 30 to get the foreground code, so
// COLOUR_YELLOW (3) becomes 33.
enum SidColour {
    COLOUR_BLACK = 0,
    COLOUR_RED,
    COLOUR_GREEN,
    COLOUR_YELLOW,
    COLOUR_BLUE,
    COLOUR_MAGENTA,
    COLOUR_CYAN,
    COLOUR_WHITE,
};

// KEY_NONE (0) means the buffered bytes do not yet form a whole sequence; decodeKey then either
// keeps waiting or drops them.
enum SidKeyAction {
    KEY_NONE = 0,
    KEY_NEXT,
    KEY_PREVIOUS,
    KEY_FASTER,
    KEY_NORMAL,
    KEY_FIRST,
    KEY_LAST,
    KEY_PAUSE,
    KEY_QUIT,
};

struct SidKeyEntry {
    const char *sequence;
    int action;
};

// Sequences are compared against the bytes buffered so far, so a sequence may span several bytes:
// the two-byte escape entry needs both bytes before it quits, and a single escape byte is kept as
// a prefix.
const SidKeyEntry SID_KEYS[] = {
    {"6", KEY_NEXT},     {">", KEY_NEXT},     {".", KEY_NEXT},       {"4", KEY_PREVIOUS}, {"<", KEY_PREVIOUS},
    {",", KEY_PREVIOUS}, {"8", KEY_FASTER},   {"2", KEY_NORMAL},     {"7", KEY_FIRST},    {"1", KEY_LAST},
    {"p", KEY_PAUSE},    {"P", KEY_PAUSE},    {"\x1b\x1b", KEY_QUIT},
};
constexpr int SID_KEY_COUNT = (int)(sizeof(SID_KEYS) / sizeof(SID_KEYS[0]));

// Its nine characters match the nine backspaces in the literals decodeKey prints to erase it; the
// printed width there is taken from this text's length.
const char SID_PAUSED_TEXT[] = " [PAUSED]";

// saved holds the terminal settings from before raw input began; active keeps beginKeyInput from
// saving twice and endKeyInput from restoring without a save.
struct SidKeyboardState {
    bool active;
    struct termios saved;
};

// A single file-wide instance, so only one console at a time can hold the terminal in key mode.
SidKeyboardState sidKeyboard;

// Prints nothing when ANSI output is off, so the box falls back to plain characters; otherwise it
// sets bold or normal weight, a black background (40) and foreground 30 + c.
void colour(const SidConsole *console, bool bold, int c)
{
    if (console->settings.ansi)
        printf("\x1b[%d;40;%dm", bold ? 1 : 0, 30 + c);
}

// Draws a full-width line: one left character, SID_BOX_WIDTH horizontals and one right character,
// matching the width of field and centred lines.
void rule(const SidConsole *console, char left, char right)
{
    const SidIniSettings *s = &console->settings;
    colour(console, true, COLOUR_WHITE);
    putchar(left);
    for (int i = 0; i < SID_BOX_WIDTH; ++i)
        putchar(s->horizontal);
    putchar(right);
    putchar('\n');
}

void edge(const SidConsole *console)
{
    colour(console, true, COLOUR_WHITE);
    putchar(console->settings.vertical);
}

// One boxed line: label and value (value text from the tune is printed as
// data), padded or cut to the box's width.
void field(const SidConsole *console, const char *label, const char *value)
{
    // The label is cut first and the value only gets the room left. With the 16-character label "
    // Title        : " there are 38 columns: a 50-character value is cut to 38, and a 10-character
    // one is followed by 28 spaces.
    int used = (int)strlen(label);
    if (used > SID_BOX_WIDTH)
        used = SID_BOX_WIDTH;
    int room = SID_BOX_WIDTH - used;
    int valueLength = (int)strlen(value);
    if (valueLength > room)
        valueLength = room;
    edge(console);
    colour(console, false, COLOUR_GREEN);
    printf("%.*s", used, label);
    colour(console, true, COLOUR_YELLOW);
    printf("%.*s", valueLength, value);
    printf("%*s", room - valueLength, "");
    edge(console);
    putchar('\n');
}

// Centres text, cut to the box width; odd leftover space goes to the right. Example: 21 characters
// leave 33 spaces, 16 on the left and 17 on the right.
void centred(const SidConsole *console, const char *text, bool bold, int c)
{
    int length = (int)strlen(text);
    if (length > SID_BOX_WIDTH)
        length = SID_BOX_WIDTH;
    int left = (SID_BOX_WIDTH - length) / 2;
    edge(console);
    colour(console, bold, c);
    printf("%*s%.*s%*s", left, "", length, text, SID_BOX_WIDTH - length - left, "");
    edge(console);
    putchar('\n');
}

// Minutes are taken modulo 100 to keep two digits: 3725 seconds gives "62:05", while 6000 seconds
// wraps to "00:00".
void formatTime(char *out, size_t size, uint32_t seconds)
{
    snprintf(out, size, "%02u:%02u", (unsigned)(seconds / 60 % 100), (unsigned)(seconds % 60));
}

// Any value not listed yields an empty name.
const char *environmentName(sid2_env_t env)
{
    switch (env) {
    case sid2_envPS:
        return "PlaySID-specific rips";
    case sid2_envTP:
        return "Transparent ROM";
    case sid2_envBS:
        return "Bank Switching";
    case sid2_envR:
        return "Real C64";
    case sid2_envTR:
        return "Sidusage Tracker Mode";
    }
    return "";
}

// Choosing the current track again restarts it; the state word replaces any pause or earlier flag.
void restartTrack(SidConsole *console, uint16_t track)
{
    console->selectedTrack = track;
    console->state = SID_STATE_RESTART | SID_STATE_FAST;
}

} // namespace

// Clears the screen when ANSI output is on, then draws the box from top to bottom: title, version
// line, credits, playlist, length, the verbose details when asked for, and last the status text
// without a newline, flushed so it shows at once.
void showTuneInfo(SidConsole *console)
{
    const SidIniSettings *s = &console->settings;
    const PlayerOptions *o = &console->options;
    const SidTuneInfo &info = console->tune.getInfo();
    const sid2_info_t &engineInfo = console->engine.info();
    char text[160];

    if (s->ansi)
        printf("\x1b[2J\x1b[0;0H");

    rule(console, s->topLeft, s->topRight);
    // The title's parts are coloured separately.
    const char *titleParts[3] = {"   SID", "PLAY", " - Music Player and C64 SID Chip Emulator"};
    // The three parts total 51 characters, so the title line is padded with 3 spaces to reach the
    // box width.
    int titleLength = 0;
    for (const char *part : titleParts)
        titleLength += (int)strlen(part);
    edge(console);
    colour(console, false, COLOUR_WHITE);
    printf("%s", titleParts[0]);
    colour(console, true, COLOUR_BLUE);
    printf("%s", titleParts[1]);
    colour(console, false, COLOUR_WHITE);
    printf("%s%*s", titleParts[2], SID_BOX_WIDTH - titleLength, "");
    edge(console);
    putchar('\n');

    // The engine name is copied, cut to 31 characters, and its first letter upper-cased if it is a
    // lowercase ASCII letter.
    char engineName[32];
    snprintf(engineName, sizeof(engineName), "%s", engineInfo.name ? engineInfo.name : "");
    if (engineName[0] >= 'a' && engineName[0] <= 'z')
        engineName[0] = (char)(engineName[0] - 'a' + 'A');
    snprintf(text, sizeof(text), "%s%s%s%s%s%s%s", "Sidplay", " V", "2.1.1", ", ", engineName, " V",
             engineInfo.version ? engineInfo.version : "");
    centred(console, text, false, COLOUR_WHITE);
    rule(console, s->junctionLeft, s->junctionRight);

    // Exactly three info strings are shown as title, author and release; any other count is listed
    // as description lines, capped at SIDTUNE_MAX_CREDIT_STRINGS.
    if (info.numberOfInfoStrings == 3) {
        field(console, " Title        : ", info.infoString[0]);
        field(console, " Author       : ", info.infoString[1]);
        field(console, " Released     : ", info.infoString[2]);
    } else {
        for (int i = 0; i < info.numberOfInfoStrings && i < SIDTUNE_MAX_CREDIT_STRINGS; ++i)
            field(console, " Description  : ", info.infoString[i]);
    }
    rule(console, s->junctionLeft, s->junctionRight);

    // Example: track 2 of 5 in the playlist, tune 2 of 5, start song 1, looping off, gives "2/5
    // (tune 2/5[1])".
    snprintf(text, sizeof(text), "%u/%u (tune %u/%u[%u])%s", (unsigned)console->selectedTrack,
             (unsigned)console->songs, (unsigned)info.currentSong, (unsigned)info.songs, (unsigned)info.startSong,
             o->loop ? " [LOOPING]" : "");
    field(console, " Playlist     : ", text);

    // With a given length the start offset is taken off the stop time: stopTime 200 and startTime
    // 20 show "03:00 (+00:20)". A zero length shows FOREVER when a length was given, otherwise
    // UNKNOWN.
    uint32_t length = console->stopTime;
    if (length && o->lengthGiven)
        length -= o->startTime;
    if (length)
        formatTime(text, sizeof(text), length);
    else
        snprintf(text, sizeof(text), "%s", o->lengthGiven ? "FOREVER" : "UNKNOWN");
    if (o->startTime) {
        char start[16];
        formatTime(start, sizeof(start), o->startTime);
        size_t used = strlen(text);
        snprintf(text + used, sizeof(text) - used, " (+%s)", start);
    }
    field(console, " Song Length  : ", text);

    if (o->verbose) {
        rule(console, s->junctionLeft, s->junctionRight);
        field(console, " File format  : ", info.formatString ? info.formatString : "");
        snprintf(text, sizeof(text), "%s%s%s", info.dataFileName ? info.dataFileName : "",
                 info.infoFileName && info.infoFileName[0] ? ", " : "", info.infoFileName ? info.infoFileName : "");
        field(console, " Filenames    : ", text);
        field(console, " Condition    : ", info.statusString ? info.statusString : "");
        field(console, " Song Speed   : ", info.speedString ? info.speedString : "");
        // End addresses are inclusive and masked to 16 bits: load address $1000 with 0x200 data
        // bytes shows $1000-$11ff; with no data the range is just the load address.
        unsigned driverEnd = engineInfo.driverLength ? engineInfo.driverAddr + engineInfo.driverLength - 1u : 0u;
        unsigned loadEnd = info.c64dataLen ? info.loadAddr + info.c64dataLen - 1u : info.loadAddr;
        snprintf(text, sizeof(text), "DRIVER = $%04x-$%04x", (unsigned)engineInfo.driverAddr, driverEnd & 0xFFFFu);
        field(console, " Addresses    : ", text);
        snprintf(text, sizeof(text), "LOAD   = $%04x-$%04x", (unsigned)info.loadAddr, loadEnd & 0xFFFFu);
        field(console, "              : ", text);
        if (info.compatibility == SIDTUNE_COMPATIBILITY_BASIC)
            snprintf(text, sizeof(text), "SYS = $%04x", (unsigned)info.initAddr);
        else
            snprintf(text, sizeof(text), "INIT = $%04x, PLAY = $%04x", (unsigned)info.initAddr,
                     (unsigned)info.playAddr);
        field(console, "              : ", text);
        // SID2_MODEL_CORRECT follows the tune: the 8580 if the tune names it, otherwise the
        // configured default model.
        sid2_model_t model = console->engineConfig.sidModel;
        if (model == SID2_MODEL_CORRECT)
            model = info.sidModel == SIDTUNE_SIDMODEL_8580 ? SID2_MOS8580 : console->engineConfig.sidDefault;
        snprintf(text, sizeof(text), "Filter = %s, Model = %s", o->filterEnabled ? "Yes" : "No",
                 model == SID2_MOS8580 ? "8580" : "6581");
        field(console, " SID Details  : ", text);
        // "(forced)" marks an environment that differs from the one the options asked for.
        snprintf(text, sizeof(text), "%s%s", environmentName(engineInfo.environment),
                 engineInfo.environment != o->engine.environment ? " (forced)" : "");
        field(console, " Environment  : ", text);
        snprintf(text, sizeof(text), "%u (cycles at poweron)", (unsigned)engineInfo.powerOnDelay);
        field(console, " Delay        : ", text);
    }
    rule(console, s->bottomLeft, s->bottomRight);

    colour(console, false, COLOUR_WHITE);
    printf("%s", o->recording ? "Creating audio file, please wait..." : "Playing, press ^C to stop...");
    if (o->quiet == 0)
        printf("00:00");
    fflush(stdout);
}

// Refuses when quiet is 2 or more, when key mode is already on, or when standard input is not a
// terminal. It turns off line buffering and echo, and sets VMIN and VTIME to 0, so read returns at
// once with nothing when no key is waiting, which pollKeys depends on.
bool beginKeyInput(const SidConsole *console)
{
    if (console->options.quiet >= 2 || sidKeyboard.active || !isatty(STDIN_FILENO))
        return false;
    if (tcgetattr(STDIN_FILENO, &sidKeyboard.saved) != 0)
        return false;
    struct termios raw = sidKeyboard.saved;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        return false;
    sidKeyboard.active = true;
    return true;
}

// Restores the settings saved by beginKeyInput; it does nothing unless key mode is on, so extra
// calls are harmless.
void endKeyInput()
{
    if (!sidKeyboard.active)
        return;
    tcsetattr(STDIN_FILENO, TCSANOW, &sidKeyboard.saved);
    sidKeyboard.active = false;
}

// Drains every byte waiting on each call, so several keys pressed between polls are all decoded in
// order.
void pollKeys(SidConsole *console)
{
    if (!sidKeyboard.active)
        return;
    unsigned char byte;
    while (read(STDIN_FILENO, &byte, 1) == 1)
        decodeKey(console, byte);
}

// Feeds one byte of key input; a completed sequence acts on the player.
void decodeKey(SidConsole *console, int key)
{
    // When the buffer is full it restarts from empty, always leaving room for the terminator that
    // strcmp and strncmp need.
    if (console->keyCount >= (int)sizeof(console->keyBuffer) - 1)
        console->keyCount = 0;
    console->keyBuffer[console->keyCount++] = (char)key;
    console->keyBuffer[console->keyCount] = '\0';

    int action = KEY_NONE;
    bool prefix = false;
    // An exact match ends the search; otherwise any sequence that starts with the buffered bytes
    // marks them as a prefix to keep. A byte that is neither clears the buffer and is dropped:
    // after one escape byte, a '6' yields a buffer that matches nothing, so the '6' is lost too.
    for (int i = 0; i < SID_KEY_COUNT; ++i) {
        const char *sequence = SID_KEYS[i].sequence;
        if (strcmp(sequence, console->keyBuffer) == 0) {
            action = SID_KEYS[i].action;
            break;
        }
        if (strncmp(sequence, console->keyBuffer, (size_t)console->keyCount) == 0)
            prefix = true;
    }
    if (action == KEY_NONE) {
        if (!prefix)
            console->keyCount = 0;
        return;
    }
    console->keyCount = 0;

    const PlayerOptions *o = &console->options;
    uint16_t track = console->selectedTrack;
    // A song count of 0 is treated as 1, so wrapping never selects track 0.
    uint16_t songs = console->songs ? console->songs : 1;
    switch (action) {
    // Steps to the next track, wrapping from the last back to 1; in single mode the track is kept
    // and restarted.
    case KEY_NEXT:
        if (!o->single)
            track = track >= songs ? 1 : (uint16_t)(track + 1);
        restartTrack(console, track);
        break;
    case KEY_PREVIOUS:
        // Early in a track it goes back one; later it restarts the track.
        if (!o->single && console->currentSecond < 3)
            track = track <= 1 ? songs : (uint16_t)(track - 1);
        restartTrack(console, track);
        break;
    // Speed doubles until it reaches SID_MAX_SPEED; fastForward takes a percentage, so speed 4
    // gives 400.
    case KEY_FASTER:
        if (console->speed < SID_MAX_SPEED)
            console->speed *= 2;
        console->engine.fastForward(100 * (uint)console->speed);
        break;
    case KEY_NORMAL:
        console->speed = 1;
        console->engine.fastForward(100);
        break;
    case KEY_FIRST:
        restartTrack(console, o->single ? track : 1);
        break;
    case KEY_LAST:
        restartTrack(console, o->single ? track : songs);
        break;
    case KEY_PAUSE:
        // Only RUNNING and PAUSED toggle; other states such as a pending restart ignore the key.
        // Unpausing backspaces over " [PAUSED]", overwrites it with nine spaces and backspaces
        // again, leaving the cursor where the text started.
        if (console->state == SID_STATE_PAUSED) {
            int n = (int)sizeof(SID_PAUSED_TEXT) - 1;
            printf("%.*s%*s%.*s", n, "\b\b\b\b\b\b\b\b\b", n, "", n, "\b\b\b\b\b\b\b\b\b");
            console->state = SID_STATE_RUNNING;
        } else if (console->state == SID_STATE_RUNNING) {
            printf("%s", SID_PAUSED_TEXT);
            console->state = SID_STATE_PAUSED;
        }
        fflush(stdout);
        break;
    case KEY_QUIT:
        // FAST is set along with EXIT, as restartTrack does for a restart.
        console->state = SID_STATE_EXIT | SID_STATE_FAST;
        break;
    }
}
