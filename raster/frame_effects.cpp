// Frame effects: the frame is copied into 256 x 256 tiles at full size and
// reduced to half, quarter and eighth size, and redrawn from them in
// blended passes. Mode 1 glows (the blurred copies are added over the
// frame), mode 2 softens (the frame becomes a weighted mix of the four
// sizes), mode 3 leaves a trail (the previous finished frame is blended
// over the new one).
//
// The frame begin only sizes the tile grids for the viewport: in the
// game's order the frame is cleared before it begins, so the picture is
// taken at the frame end, after everything was drawn.
//
// Screen images (the loading screen's picture) are drawn by the same
// textured passes, from one texture kept between calls.
#include <cstring>

#include "raster/primitives.h"
#include "raster/raster_local.h"
#include "raster/vertex_list.h"

namespace {

constexpr int TILE = 256;
// The largest viewport the tiles cover, in tiles of the full-size level.
constexpr int MAX_TILE_COLUMNS = 16;
constexpr int MAX_TILE_ROWS = 16;

enum { BLEND_ONE = 0, BLEND_SOURCE_ALPHA = 4, BLEND_ONE_MINUS_SOURCE_ALPHA = 5 };

struct EffectState {
    RasterFrameEffect params;
    GLuint tiles[ZN_FRAME_EFFECT_LEVELS][MAX_TILE_COLUMNS * MAX_TILE_ROWS];
    int columns[ZN_FRAME_EFFECT_LEVELS];
    int rows[ZN_FRAME_EFFECT_LEVELS];
    int width, height; // the viewport size the grids follow; 0 when none
    int trailReady;    // the full-size tiles hold the previous finished frame
};

EffectState effect;

// The texture a screen image is uploaded into: made at the first image of
// a size and written over by the next ones.
struct ScreenImage {
    GLuint name;
    int width, height;
};

ScreenImage screenImage;

const RasterFrameEffect defaultParams = {
    {1.0f, 0.25f, 0.25f, 0.25f},
    {0.25f, 0.25f, 0.25f, 0.25f},
    0.5f,
};

int tilesFor(int pixels)
{
    return (pixels + TILE - 1) / TILE;
}

// Pixels of a level of a viewport side (rounded up).
int levelSize(int pixels, int level)
{
    return (pixels + (1 << level) - 1) >> level;
}

// Forgets the grids without deleting their names (their context is gone).
void forgetTiles()
{
    std::memset(effect.tiles, 0, sizeof effect.tiles);
    std::memset(effect.columns, 0, sizeof effect.columns);
    std::memset(effect.rows, 0, sizeof effect.rows);
    effect.width = 0;
    effect.height = 0;
    effect.trailReady = 0;
}

GLuint newTile()
{
    GLuint name = 0;
    rgl.GenTextures(1, &name);
    rgl.BindTexture(GL_TEXTURE_2D, name);
    // Always linear: the reduction averages neighbouring texels, whatever
    // filter the driver's table gives other textures.
    rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLenum clamp = rasterState.wrapTable[TEX_WRAP_CLAMP - 1];
    rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)clamp);
    rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)clamp);
    rgl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, TILE, TILE, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    return name;
}

// Makes the grids for a viewport of width x height; false (and no grids)
// when GL could not make them.
bool buildTiles(int width, int height)
{
    znReleaseFrameEffectTiles();
    if (width > MAX_TILE_COLUMNS * TILE)
        width = MAX_TILE_COLUMNS * TILE;
    if (height > MAX_TILE_ROWS * TILE)
        height = MAX_TILE_ROWS * TILE;
    rasterDrainGlErrors();
    for (int level = 0; level < ZN_FRAME_EFFECT_LEVELS; level++) {
        effect.columns[level] = tilesFor(levelSize(width, level));
        effect.rows[level] = tilesFor(levelSize(height, level));
        for (int i = 0; i < effect.columns[level] * effect.rows[level]; i++)
            effect.tiles[level][i] = newTile();
    }
    rgl.BindTexture(GL_TEXTURE_2D, 0);
    effect.width = width;
    effect.height = height;
    if (rgl.GetError() != GL_NO_ERROR) {
        znReleaseFrameEffectTiles();
        return false;
    }
    return true;
}

// Copies the viewport-relative area (0, 0, width, height) of the frame
// into a level's tiles.
void copyIntoLevel(int level, int width, int height)
{
    const int *vp = rasterState.viewport;
    for (int r = 0; r < effect.rows[level]; r++)
        for (int c = 0; c < effect.columns[level]; c++) {
            int w = width - c * TILE;
            int h = height - r * TILE;
            if (w <= 0 || h <= 0)
                continue;
            rgl.BindTexture(GL_TEXTURE_2D, effect.tiles[level][r * effect.columns[level] + c]);
            rgl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, vp[0] + c * TILE, vp[1] + r * TILE, w > TILE ? TILE : w,
                                  h > TILE ? TILE : h);
        }
}

// Draws a level's tiles scaled by `scale` from the viewport's lower left
// moved by (dx, dy) pixels, modulated by (weight, weight, weight, alpha).
void drawLevel(int level, float scale, float weight, float alpha, float dx = 0.0f, float dy = 0.0f)
{
    float size = (float)TILE * scale;
    // Half an 8-bit step more makes up for the truncation of each pass's
    // product, so that weights summing to 1 keep a flat area's brightness.
    if (weight < 1.0f)
        weight += 0.5f / 255.0f;
    for (int r = 0; r < effect.rows[level]; r++)
        for (int c = 0; c < effect.columns[level]; c++) {
            rgl.BindTexture(GL_TEXTURE_2D, effect.tiles[level][r * effect.columns[level] + c]);
            float x = (float)c * size + dx;
            float y = (float)r * size + dy;
            znBegin(ZN_TRIANGLE_STRIP, nullptr);
            znSetQuadTexCoords(0, 0.0f, 0.0f, 1.0f, 1.0f);
            for (int corner = 0; corner < 4; corner++)
                znSetQuadColor(alpha, weight, weight, weight);
            znDrawQuad(x, y, x + size, y + size, 0.0f, 0.0f, 0.0f, 0.0f);
            znEnd();
        }
}

// The saved state around the effect's passes.
struct SavedState {
    uint32_t stateWord;
    uint32_t modeWord;
    int env;
};

SavedState beginPasses()
{
    SavedState saved = {znGetStateFlags(), znGetModeFlags(), znGetTextureEnv(0)};
    znDisable(ZN_DEPTH_TEST);
    znDisable(ZN_DEPTH_WRITE);
    znDisable(ZN_LIGHTING);
    znDisable(ZN_FOG);
    znDisable(ZN_CULL_FACE);
    znDisable(ZN_ALPHA_TEST);
    znDisable(ZN_BLEND);
    // Nothing of the texture manager stays bound: the tiles are bound
    // directly on unit 0.
    znBindTexture(0, -128, 0);
    rasterSelectUnit(0);
    rgl.Enable(GL_TEXTURE_2D);
    znSetTextureEnv(0, ZN_TEXENV_MODULATE);
    // A pixel-exact projection of the viewport; the caches stay untouched.
    const int *vp = rasterState.viewport;
    float ortho[16] = {0};
    ortho[0] = 2.0f / (float)vp[2];
    ortho[5] = 2.0f / (float)vp[3];
    ortho[10] = -1.0f;
    ortho[12] = -1.0f;
    ortho[13] = -1.0f;
    ortho[15] = 1.0f;
    rgl.MatrixMode(GL_PROJECTION);
    rgl.PushMatrix();
    rgl.LoadMatrixf(ortho);
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.PushMatrix();
    rgl.LoadIdentity();
    return saved;
}

void endPasses(const SavedState &saved)
{
    rgl.MatrixMode(GL_PROJECTION);
    rgl.PopMatrix();
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.PopMatrix();
    rgl.BindTexture(GL_TEXTURE_2D, 0);
    rgl.Disable(GL_TEXTURE_2D);
    if (saved.env >= 0)
        znSetTextureEnv(0, saved.env);
    znSetBlendFunc((int)((saved.modeWord >> 9) & 15), (int)((saved.modeWord >> 13) & 15));
    znSetStateFlags(saved.stateWord);
}

// Modes 1 and 2: the frame and its reductions, then the sum of the four
// sizes with the mode's weights.
void drawReducedMix(const float *weights)
{
    int width = effect.width;
    int height = effect.height;
    copyIntoLevel(0, width, height);
    // Each level is the one above drawn at half size into the corner of the
    // frame (linear filtering averages 2 x 2 texels) and copied back.
    for (int level = 1; level < ZN_FRAME_EFFECT_LEVELS; level++) {
        drawLevel(level - 1, 0.5f, 1.0f, 1.0f);
        copyIntoLevel(level, levelSize(width, level), levelSize(height, level));
    }
    drawLevel(0, 1.0f, weights[0], 1.0f);
    znEnable(ZN_BLEND);
    znSetBlendFunc(BLEND_ONE, BLEND_ONE);
    // Each reduced size is laid four times, half of its texel off toward
    // each corner, at a quarter of its weight: a wider, smoother spread
    // than its own bilinear enlargement gives.
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int level = 1; level < ZN_FRAME_EFFECT_LEVELS; level++) {
        if (weights[level] <= 0.0f)
            continue;
        float scale = (float)(1 << level);
        for (const auto &corner : corners)
            drawLevel(level, scale, weights[level] * 0.25f, 1.0f, corner[0] * scale * 0.5f, corner[1] * scale * 0.5f);
    }
}

// Mode 3: the previous finished frame over this one, then this result kept.
void drawTrail(float share)
{
    if (effect.trailReady) {
        znEnable(ZN_BLEND);
        znSetBlendFunc(BLEND_SOURCE_ALPHA, BLEND_ONE_MINUS_SOURCE_ALPHA);
        drawLevel(0, 1.0f, 1.0f, share);
    }
    copyIntoLevel(0, effect.width, effect.height);
    effect.trailReady = 1;
}

} // namespace

void rasterResetFrameEffects(void)
{
    rasterState.effectMode = 0;
    effect.params = defaultParams;
    forgetTiles();
}

void rasterForgetFrameEffectTiles(void)
{
    forgetTiles();
}

void rasterPrepareFrameEffect(int mode)
{
    // A trail starts afresh whenever another mode (or none) came between.
    if (mode != 3)
        effect.trailReady = 0;
    if (mode < 1 || mode > 3)
        return;
    const int *vp = rasterState.viewport;
    if (vp[2] <= 0 || vp[3] <= 0) {
        znReleaseFrameEffectTiles();
        return;
    }
    int width = vp[2] < MAX_TILE_COLUMNS * TILE ? vp[2] : MAX_TILE_COLUMNS * TILE;
    int height = vp[3] < MAX_TILE_ROWS * TILE ? vp[3] : MAX_TILE_ROWS * TILE;
    if (width != effect.width || height != effect.height)
        buildTiles(width, height);
}

void rasterDrawFrameEffect(void)
{
    const int *vp = rasterState.viewport;
    int mode = rasterState.effectMode;
    if (mode < 1 || mode > 3 || effect.width <= 0 || znIsImmediate())
        return;
    // A viewport changed during the frame is picked up by the next begin.
    int width = vp[2] < MAX_TILE_COLUMNS * TILE ? vp[2] : MAX_TILE_COLUMNS * TILE;
    int height = vp[3] < MAX_TILE_ROWS * TILE ? vp[3] : MAX_TILE_ROWS * TILE;
    if (width != effect.width || height != effect.height)
        return;
    SavedState saved = beginPasses();
    if (mode == 3)
        drawTrail(effect.params.trail);
    else
        drawReducedMix(mode == 1 ? effect.params.glow : effect.params.soft);
    endPasses(saved);
}

void znSetFrameEffect(const RasterFrameEffect *params)
{
    if (params)
        effect.params = *params;
}

void znGetFrameEffect(RasterFrameEffect *out)
{
    if (out)
        *out = effect.params;
}

void znGetFrameEffectTiles(int level, int *columns, int *rows)
{
    bool valid = (unsigned)level < (unsigned)ZN_FRAME_EFFECT_LEVELS;
    if (columns)
        *columns = valid ? effect.columns[level] : 0;
    if (rows)
        *rows = valid ? effect.rows[level] : 0;
}

void znReleaseFrameEffectTiles(void)
{
    for (int level = 0; level < ZN_FRAME_EFFECT_LEVELS; level++) {
        int n = effect.columns[level] * effect.rows[level];
        if (n > 0)
            rgl.DeleteTextures(n, effect.tiles[level]);
    }
    forgetTiles();
}

// ---- Screen images ----

void rasterForgetScreenImage(void)
{
    screenImage = ScreenImage{};
}

int znDrawScreenImage(int width, int height, const void *pixels)
{
    if (width <= 0 || height <= 0 || !pixels || znIsImmediate())
        return 0;
    const int *vp = rasterState.viewport;
    if (vp[2] <= 0 || vp[3] <= 0)
        return 0;
    SavedState saved = beginPasses();
    rasterDrainGlErrors();
    if (screenImage.name && screenImage.width == width && screenImage.height == height) {
        rgl.BindTexture(GL_TEXTURE_2D, screenImage.name);
        rgl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        if (screenImage.name)
            rgl.DeleteTextures(1, &screenImage.name);
        screenImage = ScreenImage{};
        GLuint name = 0;
        rgl.GenTextures(1, &name);
        rgl.BindTexture(GL_TEXTURE_2D, name);
        rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        rgl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        screenImage = ScreenImage{name, width, height};
    }
    // A driver without textures of any size (or out of memory) refuses the
    // upload: the caller draws the pixels its own way.
    bool uploaded = rgl.GetError() == GL_NO_ERROR;
    if (uploaded) {
        znBegin(ZN_TRIANGLE_STRIP, nullptr);
        znSetQuadTexCoords(0, 0.0f, 0.0f, 1.0f, 1.0f);
        for (int corner = 0; corner < 4; corner++)
            znSetQuadColor(1.0f, 1.0f, 1.0f, 1.0f);
        znDrawQuad(0.0f, 0.0f, (float)width, (float)height, 0.0f, 0.0f, 0.0f, 0.0f);
        znEnd();
    } else {
        rgl.DeleteTextures(1, &screenImage.name);
        screenImage = ScreenImage{};
    }
    endPasses(saved);
    return uploaded ? 1 : 0;
}
