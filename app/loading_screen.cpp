/*
 * Keeps the display and the mixer alive while a level loads, acting as the read-progress callback.
 * Each call pumps the sound system and adds its bytes to a running count. Every 30th call it
 * repaints an RGBA buffer with palette stripes taken from the archive's read window, a progress
 * bar against the level's expected total and "LoADING", then swaps buffers. All state lives in one
 * file-level record: the first call after endLoadingScreen allocates the buffer and resets the
 * counters. endLoadingScreen frees the buffer, releases the test level's pictures, restores the
 * viewport, clears the callback and applies the deferred font.
 */
#include "app/loading_screen.h"

#include "app/frame_timer.h"
#include "app/game_commands.h"
#include "app/neighbours.h"
#include "console/console_screen.h"
#include "fs/archive.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "platform/math_tables.h"
#include "raster/primitives.h"
#include "raster/texture.h"
#include "raster/vertex_list.h"
#include "sound/sample_bank.h"
#include "sound/sound_layer.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

namespace {

// A countdown of 30 calls between redraws; the first redraw comes on the 30th call.
constexpr int REDRAW_EVERY = 30;
// Bounds the window index within one redraw, so the reads of window[i] and window[i + 1] stay
// below 16385.
constexpr uint32_t WINDOW_INDEX_WRAP = 16384;
constexpr int LEVEL_TEST = 101;
constexpr int LEVEL_HIGH = 102;

// Bytes a complete load of each level counts, by level number; 0 is the
// menu, 101 the test level and 102 the high-score level. The figures
// belong to the data set; levels without data of their own take the
// smallest load.
constexpr uint32_t SMALLEST_LOAD = 15382636;
// The ends of the linear scale that loadingLevelTotal uses for levels 1 to 100.
constexpr uint32_t LARGEST_LOAD = 113355061;

// Indexed by the low four bits of the sum of two adjacent window bytes.
const uint8_t STRIPE_PALETTE[16][3] = {
    {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x88, 0x00, 0x00}, {0xAA, 0xFF, 0xEE}, {0xCC, 0x44, 0xCC}, {0x00, 0xCC, 0x55},
    {0x00, 0x00, 0xAA}, {0xEE, 0xEE, 0x77}, {0xDD, 0x88, 0x55}, {0x66, 0x44, 0x00}, {0xFF, 0x77, 0x77}, {0x33, 0x33, 0x33},
    {0x77, 0x77, 0x77}, {0xAA, 0xFF, 0x66}, {0x00, 0x88, 0xFF}, {0xBB, 0xBB, 0xBB},
};

// position and dataIndex carry the stripe walk from one redraw to the next. fontApplied defers the
// font change to endLoadingScreen. picturesLoaded stays set until the test pictures are released.
struct LoadingScreenState {
    int started;
    uint8_t *buffer;
    uint32_t bufferSize;
    int width, height;
    uint32_t position;
    uint32_t dataIndex;
    uint32_t bytesCounted;
    int countdown;
    int frameCounter;
    int fontApplied;
    int redraws;
    int pictures[LOADING_PICTURES];
    int picturesLoaded;
    int picturesTextured;
};

LoadingScreenState loading = {};

// Two flag bits. Value 1 centres the viewport horizontally; value 2 without TEX_FLAG_WINDOW makes
// drawLoadingScreen end at once.
int displayType(const RasterBitmap &screen)
{
    return (screen.flags >> TEX_FLAG_MONITOR_SHIFT) & 3;
}

// In the centred case the viewport is the mode's width inside the screen's width. For example, a
// 1920 screen and a 1280 mode give x = 320.
void setScreenViewport(const RasterBitmap &screen, const VideoModeInfo &mode)
{
    int screenWidth = screen.videoWidth ? screen.videoWidth : mode.width;
    int screenHeight = screen.videoHeight ? screen.videoHeight : mode.height;
    if (displayType(screen) == 1)
        setViewportScissor((screenWidth - mode.width) / 2, 0, mode.width, screenHeight);
    else
        setViewportScissor(0, 0, screenWidth, screenHeight);
}

// Paints opaque white 4-byte pixels. Rows outside 0..loading.height-1 are skipped and columns are
// cut at width, so a bar placed off a small window draws nothing.
void fillRows(uint8_t *buffer, int width, int row, int rows, int pixels)
{
    for (int y = row; y < row + rows; y++) {
        if (y < 0 || y >= loading.height)
            continue;
        uint8_t *p = buffer + ((size_t)y * (size_t)width) * 4;
        for (int x = 0; x < pixels && x < width; x++, p += 4)
            p[0] = p[1] = p[2] = p[3] = 0xFF;
    }
}

// The low four bits of the frame counter pick the picture, so successive redraws cycle through all
// 16. It is drawn on a quad 640 units wide and half the screen high under an orthographic
// projection centred on the screen.
void drawTestPicture(int screenHeight)
{
    loading.frameCounter++;
    int width = loading.width;
    znSetOrthoProjection(-(float)width / 2, (float)width / 2, -(float)screenHeight / 2, (float)screenHeight / 2,
                         1.0f, 1000.0f, 0.0f);
    znDisable(ZN_CULL_FACE);
    float matrix[16] = {0.8f, 0, 0, 0, 0, 0.4f, 0, 0, 0, 0, 0.8f, 0, 0, 160.0f, 0, 1};
    znBindTexture(0, loading.pictures[loading.frameCounter & 15], 0);
    float s = (float)screenHeight;
    znBegin(3, matrix);
    znColor4f(0, 1, 1, 1);
    znTexCoord2f(0, 1, 1);
    znVertex3f(320, -s / 4, -300);
    znTexCoord2f(0, 1, 0);
    znVertex3f(320, s / 4, -300);
    znTexCoord2f(0, 0, 1);
    znVertex3f(-320, -s / 4, -300);
    znTexCoord2f(0, 0, 0);
    znVertex3f(-320, s / 4, -300);
    znEnd();
    znBindTexture(0, -128, 0);
}

// With no level, the empty name has no "test" or "high" and is no longer than five characters, so
// it gives 0 and the smallest load.
int currentLevelNumber(void)
{
    return loadingLevelNumber(currentLevel ? currentLevel->scriptName : "");
}

} // namespace

// The number is clamped to 0..102, and only 1..100 are interpolated. The product is taken in 64
// bits because 97972425 × 99 exceeds 32 bits. For example, level 50 gives 15382636 + 97972425 × 49
// / 99 = 15382636 + 48491402 = 63874038.
uint32_t loadingLevelTotal(int levelNumber)
{
    if (levelNumber < 0)
        levelNumber = 0;
    if (levelNumber >= LEVEL_TOTALS)
        levelNumber = LEVEL_TOTALS - 1;
    if (levelNumber < 1 || levelNumber > 100)
        return SMALLEST_LOAD;
    // Later levels carry more music and pictures.
    return SMALLEST_LOAD + (uint32_t)((uint64_t)(LARGEST_LOAD - SMALLEST_LOAD) * (uint32_t)(levelNumber - 1) / 99u);
}

// "test" and "high" are searched in the whole path, directories included. Otherwise the file name
// without its extension is read after five characters: "level12.lvl" becomes "level12", giving 12.
// Non-digits there give 0 through strtol.
int loadingLevelNumber(const char *levelName)
{
    if (!levelName)
        return 0;
    if (strstr(levelName, "test"))
        return LEVEL_TEST;
    if (strstr(levelName, "high"))
        return LEVEL_HIGH;
    char name[64];
    snprintf(name, sizeof(name), "%s", getFileName(levelName));
    stripFileExtension(name);
    if (strlen(name) <= 5)
        return 0;
    long number = strtol(name + 5, nullptr, 10);
    // Names outside the totals table count as its ends.
    if (number < 0)
        return 0;
    if (number >= LEVEL_TOTALS)
        return LEVEL_TOTALS - 1;
    return (int)number;
}

// bytes is unsigned, so the result lies in 0..1 once it is capped at 1.
float loadingProgress(uint32_t bytes, int levelNumber)
{
    float progress = (float)bytes / (float)loadingLevelTotal(levelNumber);
    return progress > 1.0f ? 1.0f : progress;
}

// Each step paints a stripe of 2×width bytes from position p, then jumps ahead by (r/3)×width +
// r×4 bytes, where r is a random value in 16..255. For example, r = 30 and width = 640 give 6400 +
// 120 = 6520. With no window nothing is painted, but p still advances.
void fillLoadingStripes(uint8_t *buffer, uint32_t size, int width, const uint8_t *window, uint32_t *position,
                        uint32_t *index)
{
    if (!buffer || width <= 0)
        return;
    uint32_t quarter = (uint32_t)width / 4;
    uint32_t stripe = (uint32_t)width * 2;
    uint32_t p = *position;
    uint32_t i = *index;
    // Stops once a quarter-row would reach the end, and the stripe end is cut at size, so writes
    // stay inside the buffer.
    while ((uint64_t)p + quarter < size) {
        int colour = window ? (window[i] + window[i + 1]) & 15 : 0;
        if (window) {
            const uint8_t *rgb = STRIPE_PALETTE[colour];
            uint32_t end = p + stripe > size ? size : p + stripe;
            for (uint32_t b = p; b < end; b++) {
                uint32_t channel = (b - p) & 3;
                buffer[b] = channel < 3 ? rgb[channel] : 0;
            }
        }
        int r;
        do {
            r = (int)(randomFloat() * 256.0f);
        } while (r < 16);
        p += (uint32_t)(r / 3) * (uint32_t)width + (uint32_t)r * 4;
        if (++i >= WINDOW_INDEX_WRAP)
            i = 0;
    }
    // The stripes scroll: the next redraw starts where this one overshot.
    *position = p >= size ? p - size : p;
    // The last jump can pass the end by more than one buffer on small windows, so the position is
    // reduced again.
    if (*position >= size)
        *position %= size;
    *index = 0;
}

// A negative index counts as untextured. picturesLoaded is set even when none of the pictures
// became textures.
void setLoadingPictures(const int textures[LOADING_PICTURES])
{
    loading.picturesTextured = 0;
    for (int i = 0; i < LOADING_PICTURES; i++) {
        loading.pictures[i] = textures[i];
        loading.picturesTextured += textures[i] >= 0 ? 1 : 0;
    }
    loading.picturesLoaded = 1;
}

int loadingScreenActive(void)
{
    return loading.started;
}

LoadingScreenView getLoadingScreenView(void)
{
    return LoadingScreenView{loading.started, loading.bytesCounted, loading.countdown, loading.redraws,
                             loading.picturesTextured};
}

void drawLoadingScreen(int bytes)
{
    VideoModeInfo mode;
    memset(&mode, 0, sizeof(mode));
    znGetVideoModeInfo(&mode);
    RasterBitmap screen;
    memset(&screen, 0, sizeof(screen));
    znGetScreenDesc(&screen);
    if (!loading.started) {
        znSetStateFlags(0xFFFFFFFFu);
        znSetStateFlags(0);
        int type = displayType(screen);
        // This display type without a window cannot show the screen, so loading proceeds without
        // it.
        if (type == 2 && !(screen.flags & TEX_FLAG_WINDOW)) {
            endLoadingScreen();
            return;
        }
        loading.width = mode.width;
        loading.height = mode.height;
        // 4 bytes per pixel plus 16. With no mode, or with 2 GiB or more, the buffer stays null:
        // redraws are then skipped, but bytes are still counted.
        uint64_t size = (uint64_t)(mode.width > 0 ? mode.width : 0) * (uint64_t)(mode.height > 0 ? mode.height : 0) * 4 + 16;
        loading.buffer = size > 16 && size < (1ull << 31) ? (uint8_t *)calloc(1, (size_t)size) : nullptr;
        loading.bufferSize = (uint32_t)size;
        loading.position = 0;
        loading.dataIndex = 0;
        loading.bytesCounted = 0;
        loading.frameCounter = 0;
        loading.fontApplied = 0;
        // The output buffer is enlarged for the load; endLoadingScreen sets it back to 16.
        if (gameSettings.soundOn) {
            stopAllVoices();
            resizeOutputBuffer(384);
        }
        loading.countdown = REDRAW_EVERY;
        loading.started = 1;
    }
    // Pumped 50 times on every call, not only on redraws, because the load blocks the normal frame
    // loop.
    if (gameSettings.soundOn)
        for (int i = 0; i < 50; i++)
            updateSoundSystem();
    if (bytes > 0)
        loading.bytesCounted += (uint32_t)bytes;
    int level = currentLevelNumber();
    float progress = loadingProgress(loading.bytesCounted, level);
    if (--loading.countdown > 0)
        return;
    loading.countdown = REDRAW_EVERY;
    // Without a window (or its buffer) there is nothing to draw on.
    if (!loading.buffer || loading.width <= 0 || loading.height <= 0)
        return;
    loading.redraws++;
    setViewportScissor(0, 0, screen.videoWidth ? screen.videoWidth : mode.width,
                       screen.videoHeight ? screen.videoHeight : mode.height);

    int width = loading.width, height = loading.height;
    // The test level, once its pictures are set, gets a brown fill and no window, so stripes only
    // advance their position.
    int testPictures = level == LEVEL_TEST && loading.picturesLoaded;
    uint32_t pixels = (uint32_t)width * (uint32_t)height;
    uint8_t fill[4] = {0, 0, 0, 0};
    if (testPictures) {
        fill[0] = 0x3B;
        fill[1] = 0x2A;
        fill[2] = 0x1D;
    }
    for (uint32_t i = 0; i < pixels; i++)
        memcpy(loading.buffer + (size_t)i * 4, fill, 4);
    fillLoadingStripes(loading.buffer, loading.bufferSize, width, testPictures ? nullptr : znArchiveWindow(),
                       &loading.position, &loading.dataIndex);
    fillRows(loading.buffer, width, height / 2 - 20, 1, width);
    fillRows(loading.buffer, width, height / 2 - 16, 32, (int)(progress * (float)width));
    fillRows(loading.buffer, width, height / 2 + 20, 1, width);

    znSetClearColor(0);
    znClear(3);
    znRasterBeginFrame(0);
    // glDrawPixels is used only when the raster cannot draw the screen image itself.
    if (!znDrawScreenImage(width, height, loading.buffer)) {
        glRasterPos2f(-1.0f, -1.0f);
        glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, loading.buffer);
    }
    setScreenViewport(screen, mode);
    static const char word[] = "LoADING";
    drawTextGradient((int)((float)width * 0.5f) - getTextWidth(word) / 2, (int)((float)height * 0.53333336f), 0, 255,
                     255, 255, 255, 255, 255, "%s", word);
    if (testPictures) {
        drawTestPicture(height);
    } else {
        // The font lines read files, which would replace the archive's
        // shared read window under the read in progress: the font for the
        // width is applied once the loading screen ends.
        loading.fontApplied = 1;
    }
    glFlush();
    znFinish();
    znSwapBuffers(1);
}

void endLoadingScreen(void)
{
    free(loading.buffer);
    loading.buffer = nullptr;
    // Read before fontApplied is cleared so the deferred font is still applied below.
    int applyFont = loading.fontApplied;
    loading.fontApplied = 0;
    loading.started = 0;
    if (gameSettings.soundOn) {
        disableSoundOutput();
        resizeOutputBuffer(16);
    }
    // Relies on the current level's name still giving 101, as it did while the pictures were
    // drawn.
    if (loading.picturesLoaded && currentLevelNumber() == LEVEL_TEST) {
        for (int i = 0; i < LOADING_PICTURES; i++)
            znReleaseTexture(loading.pictures[i]);
        loading.picturesLoaded = 0;
    }
    VideoModeInfo mode;
    memset(&mode, 0, sizeof(mode));
    znGetVideoModeInfo(&mode);
    RasterBitmap screen;
    memset(&screen, 0, sizeof(screen));
    znGetScreenDesc(&screen);
    if (mode.width > 0)
        setScreenViewport(screen, mode);
    // Cleared because a callback after started was reset would start the loading screen again.
    setLoadProgressCallback(nullptr);
    if (applyFont)
        applyFontForWidth(mode.width);
    waitFrameStart(0, 0);
}
