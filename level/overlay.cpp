// The overlay's frame: its state, the colour pulses, the end banners and
// the choice of screen.
#include "level/overlay.h"

#include "level/attract.h"
#include "level/instance_runtime.h"

#include "console/console_screen.h"
#include "raster/raster.h"
#include "sound/sample_bank.h"

#include <cstdio>
#include <cstring>

static OverlayState overlayState;

OverlayState *getOverlayState(void)
{
    return &overlayState;
}

void resetOverlayState(void)
{
    overlayState = OverlayState{};
    overlayState.pulseFastRising = true;
    overlayState.pulseMidRising = true;
    overlayState.pulseSlowRising = true;
    overlayState.nameClearPending = 1;
}

// Sets the start values before main runs.
static struct OverlayStart {
    OverlayStart() { resetOverlayState(); }
} overlayStart;

static void stepPulse(int32_t *value, bool *rising, int step, int low)
{
    if (*rising) {
        *value += step;
        if (*value >= 127) {
            *value = 127;
            *rising = false;
        }
    } else {
        *value -= step;
        if (*value <= low) {
            *value = low;
            *rising = true;
        }
    }
}

void updateOverlayPulses(OverlayState *state)
{
    stepPulse(&state->pulseFast, &state->pulseFastRising, 6, 0);
    stepPulse(&state->pulseMid, &state->pulseMidRising, 2, 64);
    stepPulse(&state->pulseSlow, &state->pulseSlowRising, 1, 64);
}

int isHighScoreLevel(const LevelManager *level)
{
    return strcmp(level->scriptName, "high.script") == 0;
}

void overlayTextAt(int x, int y, int r1, int g1, int b1, int r2, int g2, int b2, const char *text)
{
    overlayState.penX = x;
    overlayState.penY = y;
    drawTextGradient(x, y, -300, r1, g1, b1, r2, g2, b2, "%s", text);
}

void overlayTextCentred(float fx, float fy, int r1, int g1, int b1, int r2, int g2, int b2, const char *text)
{
    int x = 0, y = 0;
    znToScreenPixels(&x, &y, fx, fy);
    overlayTextAt(x - getTextWidth(text) / 2, y, r1, g1, b1, r2, g2, b2, text);
}

void overlayPlaySample(const char *name, uint32_t flags)
{
    int16_t sample = findSample(name);
    if (sample >= 0)
        playSample(sample, flags, 0.5f, 1.0f, 0);
}

// The entity of player 1's instance when it plays the level (a ship, the
// bar or the platform hero), nullptr otherwise.
static Entity *levelPlayer(const LevelManager *level)
{
    Entity *player = getInstanceEntity(level->playerInstance[0]);
    return player != nullptr && (player->kind == KIND_CRAFT || player->kind == KIND_CHARACTER) ? player : nullptr;
}

void drawEndBanners(LevelManager *level, OverlayState *state)
{
    if (isHighScoreLevel(level))
        return;
    uint32_t flags = level->levelFlags;
    if ((flags & LEVEL_FLAG_EXIT) && !(flags & LEVEL_FLAG_GAME_WON) && level->banner.exitHold > 80) {
        if (state->bannerSoundPlayed == 0)
            overlayPlaySample("gameover.wav", 0);
        state->bannerSoundPlayed = 1;
        int mid = state->pulseMid;
        overlayTextCentred(0.5f, 0.68f, mid, 255, 255, 255, 255, mid, "game over");
        if (level->gameType != GAME_TWO_PLAYERS) {
            char line[OVERLAY_TEXT_SIZE];
            snprintf(line, sizeof(line), "-=- level %03d -=-", level->playerLevel[0] + 1);
            overlayTextCentred(0.5f, 0.76f, 255, state->pulseSlow, 255, mid, 255, 255, line);
        }
    }
    if (flags & LEVEL_FLAG_GAME_WON) {
        if (state->bannerSoundPlayed == 0)
            overlayPlaySample("win.wav", 0);
        state->bannerSoundPlayed = 1;
        overlayTextCentred(0.5f, 0.68f, 255, 255, 255, 255, 255, 255, "you win!");
    }
}

void drawGameOverlay(void)
{
    LevelManager *level = currentLevel;
    OverlayState *state = &overlayState;
    if (consoleIsShown()) {
        releaseNameEntryCharacters();
        // The console hides the display, not the level's start (a level
        // loaded from it starts behind it): the level number the game-over
        // banner and the high-score table take still follows the level.
        if (level != nullptr && !isHighScoreLevel(level) && level->gameType != GAME_DEMO)
            if (Entity *player = levelPlayer(level))
                keepPlayerLevel(level, player);
        return;
    }
    if (level == nullptr)
        return;
    if (level->levelFlags & LEVEL_FLAG_FADE) {
        state->bannerSoundPlayed = 0;
        return;
    }
    drawEndBanners(level, state);
    readOverlayComfortKeys(level, state);
    updateOverlayPulses(state);
    if (isHighScoreLevel(level)) {
        resetAttractSequence(state);
        drawHighScoreScreen(level, state);
        return;
    }
    releaseNameEntryCharacters();
    state->nameClearPending = 1;
    state->nameCursor = 0;
    Entity *player = getInstanceEntity(level->playerInstance[0]);
    if (player == nullptr)
        return;
    // The attract pages belong to the menu; a level played by a ship, a
    // bar or the platform hero shows the player's display.
    if (levelPlayer(level) == nullptr) {
        drawAttractPage(level, state);
        return;
    }
    resetAttractSequence(state);
    drawInGameDisplay(level, state, player);
}
