// The game overlay: the texts drawn over the scene once per displayed
// frame (end banners, in-game display, high-score screen and name entry)
// and the comfort keys read with it. drawGameOverlay (level.h) runs it.
#pragma once

#include <cstdint>

#include "level/level.h"

struct OverlayState {
    int32_t penX, penY;
    int32_t pulseFast;
    bool pulseFastRising;
    int32_t pulseMid;
    bool pulseMidRising;
    int32_t pulseSlow;
    bool pulseSlowRising;
    int32_t bannerSoundPlayed;
    uint32_t displayModeToggle;
    uint32_t showcasePage, showcaseFrame;
    uint8_t showcaseFade;
    int32_t showcaseScale;
    int32_t nameCursor;
    int32_t nameClearPending;
};

constexpr int MUSIC_CREDIT_COUNT = 101;
constexpr int OVERLAY_TEXT_SIZE = 256;

OverlayState *getOverlayState(void);
// Back to the start values (program start; tests).
void resetOverlayState(void);

// One frame's move of the three colour pulses.
void updateOverlayPulses(OverlayState *state);
// 1 when the level's script is exactly "high.script".
int isHighScoreLevel(const LevelManager *level);
// The end banners ("game over", "you win!") with their sounds.
void drawEndBanners(LevelManager *level, OverlayState *state);

// Comfort keys: display mode, mute, volume.
void readOverlayComfortKeys(LevelManager *level, OverlayState *state);
// The global volume scale after one frame's step: dir > 0 up, < 0 down,
// held within 0.1 to 1.0.
float stepGlobalVolume(float scale, int dir);

// In-game display. The level number of a loaded script name, which is cut
// at its last '.' in place: the number after its first five characters
// ("level012.script" is 12), 0 when there is none.
int levelNumberFromScript(char *loadedName);
// While the level starts, or its player waits to serve, and no exit runs:
// the current player's level number becomes the loaded script's, which
// is returned; -1 otherwise.
int keepPlayerLevel(LevelManager *level, const Entity *player);
// The credit text of level number n (0..100), "" outside.
const char *musicCredit(int n);
// "MUSIC BY " followed by the credit of each number 000..100 the script
// name holds, bounded to size.
void buildMusicCreditLine(const char *scriptName, char *out, int size);
// 1 when the best score beats the table's top and is the current player's.
int isNewRecord(const LevelManager *level);
void drawInGameDisplay(LevelManager *level, OverlayState *state, Entity *player);

// High-score screen and name entry. One frame's keys of a name entry.
struct NameEntryKeys {
    int enter;          // Enter or keypad Enter pressed
    int erase;          // Delete or Backspace pressed
    int character;      // the typed character, 0 none
    int characterFirst; // with an erase: the character was typed before it
};
// The naming player (0 or 1), or -1 when no row is being named.
int namingPlayer(const LevelManager *level);
// The character a name takes for c (upper-cased), or 0 when refused.
int acceptNameCharacter(int c);
// Applies a frame's keys to row `row`'s name; 1 when the entry is finished.
// Enter finishes; a character and an erase are both taken, in their order.
int applyNameEntryKeys(HighScoreRow *row, OverlayState *state, const NameEntryKeys &keys);
void drawHighScoreScreen(LevelManager *level, OverlayState *state);

// Drawing helpers of the overlay's files: a text centred on (fx, fy), or
// placed at pixel (x, y), in edge (r1, g1, b1) and middle (r2, g2, b2).
void overlayTextCentred(float fx, float fy, int r1, int g1, int b1, int r2, int g2, int b2, const char *text);
void overlayTextAt(int x, int y, int r1, int g1, int b1, int r2, int g2, int b2, const char *text);
// Plays a bank sample by base name (nothing when the bank lacks it).
void overlayPlaySample(const char *name, uint32_t flags);
// Gives the window system's character input back to the console when the
// name entry had taken it.
void releaseNameEntryCharacters(void);
