// The in-game display: level banner, pause, player start with the music
// credit, the best score and the players' blocks.
#include "level/overlay.h"

#include "console/console_screen.h"
#include "fs/filename.h"
#include "raster/raster.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Bit 53 of the player entity's stateBits, set while the player waits to serve. keepPlayerLevel
// and drawInGameDisplay both test it.
constexpr uint64_t SERVE_STATE_BIT = 1ull << 53;

// The composers of the levels' tunes; neighbouring levels share one.
static const char *const composerNames[37] = {
    "ZEPHYR",        "NOVA BEAT",    "PIXEL PILOT",  "BYTE RIDER",  "LUNAR TIDE",   "CHIPWAVE",
    "ECHO VALLEY",   "NEON DRIFT",   "IRON LOTUS",   "SILVER FOX",  "DR. OSCILLO",  "VECTOR KID",
    "SQUARE PULSE",  "CRYSTAL KEYS", "NIGHT SHIFT",  "ORBITAL JAM", "BLUE COMET",   "TAPE LOOP",
    "STATIC BLOOM",  "KILOHERTZ",    "MOON RAKER",   "DELTA SEVEN", "RED SHIFT",    "POLYPHONE",
    "SAWTOOTH SAM",  "GLASS TIGER",  "ARCADE ANGEL",  "CIRRUS",      "FREQ MASTER",  "DUNE WALKER",
    "HYPER LOOP",    "MAGNETIC",     "ARC LIGHT",    "BIT SHAMAN",  "COSMIC RAY",   "TRIANGLE TOM",
    "FINAL BOSS",
};

// Spreads the 101 level numbers over the 37 names as n * 37 / 101. Levels 0 to 2 give index 0,
// level 3 gives 111 / 101 = 1, and level 100 gives 3700 / 101 = 36, the last name. No accepted n
// can index past the table.
const char *musicCredit(int n)
{
    if (n < 0 || n >= MUSIC_CREDIT_COUNT)
        return "";
    return composerNames[n * 37 / MUSIC_CREDIT_COUNT];
}

// Every three-digit number from 000 to 100 found anywhere in the script name appends its credit,
// with no separator between names. For "level012.script" only "012" matches, so the line is "MUSIC
// BY " plus the credit of 12, which is 444 / 101 = 4, "LUNAR TIDE".
void buildMusicCreditLine(const char *scriptName, char *out, int size)
{
    if (size <= 0)
        return;
    snprintf(out, (size_t)size, "%s", "MUSIC BY ");
    for (int n = 0; n < MUSIC_CREDIT_COUNT; n++) {
        char digits[4];
        snprintf(digits, sizeof(digits), "%03d", n);
        if (strstr(scriptName, digits) == nullptr)
            continue;
        size_t used = strlen(out);
        // Appends only while room remains beyond the terminator; snprintf then cuts the name short
        // at size.
        if (used + 1 < (size_t)size)
            snprintf(out + used, (size_t)size - used, "%s", musicCredit(n));
    }
}

// Changes the caller's buffer: the extension is removed before the digits are read.
int levelNumberFromScript(char *loadedName)
{
    stripFileExtension(loadedName);
    if (strlen(loadedName) <= 5)
        return 0;
    // atoi stops at the first non-digit. "level012" gives 12, and "levelx" gives 0.
    return atoi(loadedName + 5);
}

int keepPlayerLevel(LevelManager *level, const Entity *player)
{
    bool serving = player != nullptr && (player->stateBits & SERVE_STATE_BIT) != 0;
    // The level number is kept only while the level starts or the player serves, and never while
    // an exit runs.
    if (!((level->levelFlags & LEVEL_FLAG_START) || serving) || (level->levelFlags & LEVEL_FLAG_EXIT))
        return -1;
    int number = levelNumberFromScript(level->script.loadedScriptName);
    // The number is stored as a byte, in the slot of the current player (0 or 1).
    level->playerLevel[level->currentPlayer & 1] = (uint8_t)number;
    return number;
}

int isNewRecord(const LevelManager *level)
{
    // A tie with the table's top is no record. The best score must also be the current player's
    // own, not the other player's.
    return level->bestScore > level->highScores.rows[0].score &&
           level->bestScore == level->playerScore[level->currentPlayer & 1];
}

// Draws one player's four lines: name, lives, "SCoRE" and the score, from y 0.0 down to 0.12.
// Player 0 sits 24 pixels from the left edge and player 1 ends 24 pixels from the right edge,
// measured by each text's width. The active block pulses; the other is drawn in fixed greys.
static void drawPlayerBlock(LevelManager *level, OverlayState *state, int player, bool active)
{
    int fast = state->pulseFast, mid = state->pulseMid, slow = state->pulseSlow;
    int width = 0, height = 0;
    // Converting (1, 1) gives the screen's full width in pixels; player 1's right alignment uses
    // it.
    znToScreenPixels(&width, &height, 1.0f, 1.0f);
    char text[OVERLAY_TEXT_SIZE];
    auto xFor = [&](const char *t) { return player == 0 ? 24 : width - 24 - getTextWidth(t); };
    auto yFor = [&](float fy) {
        int x = 0, y = 0;
        znToScreenPixels(&x, &y, 0.0f, fy);
        return y;
    };

    snprintf(text, sizeof(text), "PLAYER %d", player + 1);
    if (active)
        setTextColorBytes(0, (signed char)fast, (signed char)fast, (signed char)fast);
    else
        setTextColorBytes(0, 16, 16, 16);
    state->penX = xFor(text);
    state->penY = yFor(0.0f);
    drawText(state->penX, state->penY, 0, "%s", text);

    snprintf(text, sizeof(text), "%s", "SCoRE");
    if (active)
        overlayTextAt(xFor(text), yFor(0.08f), mid, mid, slow, mid, mid, 64, text);
    else
        overlayTextAt(xFor(text), yFor(0.08f), 16, 16, 16, 64, 64, 64, text);

    snprintf(text, sizeof(text), "%07u", level->playerScore[player]);
    if (active)
        overlayTextAt(xFor(text), yFor(0.12f), mid, mid, mid, slow, mid, 64, text);
    else
        overlayTextAt(xFor(text), yFor(0.12f), 16, 16, 16, 64, 64, 64, text);

    snprintf(text, sizeof(text), "LIVES %02u", (unsigned)level->playerLives[player]);
    if (active)
        overlayTextAt(xFor(text), yFor(0.04f), mid, mid, mid, mid, slow, 100, text);
    else
        overlayTextAt(xFor(text), yFor(0.04f), 16, 16, 16, 64, 64, 64, text);
}

void drawInGameDisplay(LevelManager *level, OverlayState *state, Entity *player)
{
    int fast = state->pulseFast, mid = state->pulseMid, slow = state->pulseSlow;
    if (level->gameType == GAME_DEMO) {
        overlayTextCentred(0.5f, 0.68f, fast, fast, fast, fast, fast, fast, "demo");
        return;
    }
    char text[OVERLAY_TEXT_SIZE];
    bool serving = player != nullptr && (player->stateBits & SERVE_STATE_BIT) != 0;
    bool exiting = (level->levelFlags & LEVEL_FLAG_EXIT) != 0;
    // Called every frame, so it also updates the current player's stored level number whenever it
    // returns one. The banner shows that number plus one.
    int number = keepPlayerLevel(level, player);
    if (number >= 0) {
        snprintf(text, sizeof(text), "-=- level %03d -=-", number + 1);
        overlayTextCentred(0.5f, 0.8f, slow, slow, slow, slow, slow, slow, text);
    }
    // The pause text and the music credit share y 0.84; pause wins, so the start line and credit
    // show only when not paused.
    if (level->levelFlags & LEVEL_FLAG_PAUSE) {
        overlayTextCentred(0.5f, 0.84f, fast, fast, fast, slow, slow, slow, "PAUSE");
    } else if (serving && !exiting) {
        snprintf(text, sizeof(text), "- PLAYER %d START! -", level->currentPlayer + 1);
        overlayTextCentred(0.5f, 0.76f, slow, slow, slow, slow, slow, slow, text);
        buildMusicCreditLine(level->scriptName, text, sizeof(text));
        overlayTextCentred(0.5f, 0.84f, fast, fast, fast, slow, slow, slow, text);
    }
    // The best score is formatted here but drawn after the fixed "HIGH-SCoRE" label, in one of two
    // colourings.
    snprintf(text, sizeof(text), "%u", level->bestScore);
    overlayTextCentred(0.5f, 0.0f, mid, mid, mid, fast, mid, 32, "HIGH-SCoRE");
    if (isNewRecord(level))
        overlayTextCentred(0.5f, 0.04f, fast, fast, fast, fast, fast, fast, text);
    else
        overlayTextCentred(0.5f, 0.04f, fast, mid, mid, mid, mid, 32, text);
    drawPlayerBlock(level, state, 0, level->currentPlayer == 0);
    if (level->gameType == GAME_ONE_PLAYER)
        return;
    // Player 2's block is active whenever the current player is not 0.
    drawPlayerBlock(level, state, 1, level->currentPlayer != 0);
}
