// The in-game display: level banner, pause, player start with the music
// credit, the best score and the players' blocks.
#include "level/overlay.h"

#include "console/console_screen.h"
#include "fs/filename.h"
#include "raster/primitives.h"
#include "raster/raster.h"
#include "raster/texture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr uint64_t SERVE_STATE_BIT = 1ull << 53;
// The rows of the players' blocks and of the best score start this far down
// the screen: below the field's top wall, which the top of the screen shows.
constexpr float HUD_TOP = 0.02f;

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

const char *musicCredit(int n)
{
    if (n < 0 || n >= MUSIC_CREDIT_COUNT)
        return "";
    return composerNames[n * 37 / MUSIC_CREDIT_COUNT];
}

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
        if (used + 1 < (size_t)size)
            snprintf(out + used, (size_t)size - used, "%s", musicCredit(n));
    }
}

int levelNumberFromScript(char *loadedName)
{
    stripFileExtension(loadedName);
    if (strlen(loadedName) <= 5)
        return 0;
    return atoi(loadedName + 5);
}

int keepPlayerLevel(LevelManager *level, const Entity *player)
{
    bool serving = player != nullptr && (player->stateBits & SERVE_STATE_BIT) != 0;
    if (!((level->levelFlags & LEVEL_FLAG_START) || serving) || (level->levelFlags & LEVEL_FLAG_EXIT))
        return -1;
    int number = levelNumberFromScript(level->script.loadedScriptName);
    level->playerLevel[level->currentPlayer & 1] = (uint8_t)number;
    return number;
}

int isNewRecord(const LevelManager *level)
{
    return level->bestScore > level->highScores.rows[0].score &&
           level->bestScore == level->playerScore[level->currentPlayer & 1];
}

// The scores and lives sit on dark panels drawn over the scene: whatever
// flies under them (a shooter's ships come down the screen through its
// top rows), the texts stay readable.
constexpr float HUD_PANEL_ALPHA = 0.75f;
constexpr int HUD_PANEL_MARGIN = 6;

// A panel over the pixels x0..x1, y0..y1 (origin top left), blended over
// what the frame holds. Nothing without a screen.
static void drawHudPanel(int x0, int y0, int x1, int y1)
{
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    if (mode.width <= 0 || mode.height <= 0)
        return;
    uint32_t saved = znGetStateFlags();
    const float w = (float)mode.width, h = (float)mode.height;
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    znSetOrthoProjection(-w / 2, w / 2, -h / 2, h / 2, 100.0f, 10000.0f, 0.0f);
    znLoadModelviewMatrix(identity);
    znDisable(ZN_LIGHTING);
    znDisable(ZN_FOG);
    znDisable(ZN_CULL_FACE);
    znDisable(ZN_DEPTH_WRITE);
    znSetDepthFunc(7);
    znEnable(ZN_BLEND);
    znSetBlendFunc(4, 5);
    znBindTexture(0, -128, 0);
    znBegin(3, nullptr);
    for (int i = 0; i < 4; ++i)
        znSetQuadColor(HUD_PANEL_ALPHA, 0.02f, 0.03f, 0.08f);
    znDrawQuad((float)x0 - w / 2, h / 2 - (float)y0, (float)x1 - w / 2, h / 2 - (float)y1, -200, -200, -200, -200);
    znEnd();
    znSetStateFlags(saved);
}

// The panel under a block of rows (screen fractions from HUD_TOP) whose
// texts start at x, or end there when `rightAligned`, `width` pixels wide.
static void drawHudBlockPanel(int x, int width, bool rightAligned, float lastRow)
{
    int top = 0, bottom = 0, unused = 0;
    znToScreenPixels(&unused, &top, 0.0f, HUD_TOP);
    znToScreenPixels(&unused, &bottom, 0.0f, HUD_TOP + lastRow);
    int left = rightAligned ? x - width : x;
    drawHudPanel(left - HUD_PANEL_MARGIN, top - HUD_PANEL_MARGIN, left + width + HUD_PANEL_MARGIN,
                 bottom + getFontHeight() + HUD_PANEL_MARGIN);
}

static void drawPlayerBlock(LevelManager *level, OverlayState *state, int player, bool active)
{
    int fast = state->pulseFast, mid = state->pulseMid, slow = state->pulseSlow;
    int width = 0, height = 0;
    znToScreenPixels(&width, &height, 1.0f, 1.0f);
    char text[OVERLAY_TEXT_SIZE];
    auto xFor = [&](const char *t) { return player == 0 ? 24 : width - 24 - getTextWidth(t); };
    auto yFor = [&](float fy) {
        int x = 0, y = 0;
        znToScreenPixels(&x, &y, 0.0f, HUD_TOP + fy);
        return y;
    };

    snprintf(text, sizeof(text), "%07u", level->playerScore[player]);
    int widest = std::max(getTextWidth(text), getTextWidth("LIVES 00"));
    drawHudBlockPanel(player == 0 ? 24 : width - 24, widest, player != 0, 0.12f);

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
    int number = keepPlayerLevel(level, player);
    if (number >= 0) {
        snprintf(text, sizeof(text), "-=- level %03d -=-", number + 1);
        overlayTextCentred(0.5f, 0.8f, slow, slow, slow, slow, slow, slow, text);
    }
    if (level->levelFlags & LEVEL_FLAG_PAUSE) {
        overlayTextCentred(0.5f, 0.84f, fast, fast, fast, slow, slow, slow, "PAUSE");
    } else if (serving && !exiting) {
        snprintf(text, sizeof(text), "- PLAYER %d START! -", level->currentPlayer + 1);
        overlayTextCentred(0.5f, 0.76f, slow, slow, slow, slow, slow, slow, text);
        buildMusicCreditLine(level->scriptName, text, sizeof(text));
        overlayTextCentred(0.5f, 0.84f, fast, fast, fast, slow, slow, slow, text);
    }
    snprintf(text, sizeof(text), "%u", level->bestScore);
    int centre = 0, unused = 0;
    znToScreenPixels(&centre, &unused, 0.5f, 0.0f);
    int widest = std::max(getTextWidth("HIGH-SCoRE"), getTextWidth(text));
    drawHudBlockPanel(centre - widest / 2, widest, false, 0.04f);
    overlayTextCentred(0.5f, HUD_TOP, mid, mid, mid, fast, mid, 32, "HIGH-SCoRE");
    if (isNewRecord(level))
        overlayTextCentred(0.5f, HUD_TOP + 0.04f, fast, fast, fast, fast, fast, fast, text);
    else
        overlayTextCentred(0.5f, HUD_TOP + 0.04f, fast, mid, mid, mid, mid, 32, text);
    drawPlayerBlock(level, state, 0, level->currentPlayer == 0);
    if (level->gameType == GAME_ONE_PLAYER)
        return;
    drawPlayerBlock(level, state, 1, level->currentPlayer != 0);
}
