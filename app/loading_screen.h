// The loading screen: while a level loads inside the archive reader and the
// music renderer, it keeps the display and the mixer alive. It is the read
// progress callback: stripes coloured by the bytes just read, a progress
// bar against the level's expected byte total, and "LoADING".
#pragma once

#include <cstdint>

enum { LOADING_PICTURES = 16, LEVEL_TOTALS = 103 };

// The callback, with the bytes just read or rendered.
void drawLoadingScreen(int bytes);
// Called by the level's spawn when loading is complete.
void endLoadingScreen(void);
int loadingScreenActive(void);

// The 16 loading pictures' texture indices (start-up loads them).
void setLoadingPictures(const int textures[LOADING_PICTURES]);

// The level number a level name gives: 101 for "test", 102 for "high",
// else the number after its first five characters, kept within 0..102.
int loadingLevelNumber(const char *levelName);
// Progress 0..1 of bytes against a level's expected total.
float loadingProgress(uint32_t bytes, int levelNumber);
uint32_t loadingLevelTotal(int levelNumber);

// Fills the stripes of one redraw into a width x height RGBA buffer of
// size bytes from a window of bytes; position and index carry over from
// redraw to redraw. Never writes outside the buffer.
void fillLoadingStripes(uint8_t *buffer, uint32_t size, int width, const uint8_t *window, uint32_t *position,
                        uint32_t *index);

// Read-only view for tests.
struct LoadingScreenView {
    int started;
    uint32_t bytesCounted;
    int countdown;
    int redraws;
    int picturesTextured; // of the loading pictures start-up gave, those that became textures
};
LoadingScreenView getLoadingScreenView(void);
