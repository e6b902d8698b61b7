// The rasteriser: everything the game draws goes through this OpenGL layer.
// Its frame (configuration, memory block, start-up, driver identification,
// render path), the render-state cache, matrices and projections, monitor
// modes and gamma, video modes and per-frame operations. Textures are in
// raster/texture.h.
//
// Colours given as one value are packed 0xAARRGGBB; the colour getters
// return red, green, blue, alpha from the low byte up. Operations take the
// rasteriser's own codes and table indices, never GL enumerants, and report
// failure by 0, -1 or a null result without printing.
#pragma once

#include <cstdint>

struct RasterConfig {
    int32_t textures;     // TextureSlot records
    int32_t textureUnits; // units the rasteriser keeps state for
    int32_t shadowMaps;   // entries of the shadow-texture binding table
    int32_t vertexMemory; // bytes of vertex-array-range memory to request
    int32_t lists;        // RasterList descriptors
    int32_t lists2D;      // two-dimensional list descriptors
    int32_t shadowWidth;  // area copied into a shadow texture
    int32_t shadowHeight;
    int32_t memorySize; // out of znRasterMemorySize, in to znRasterInit
    void *memoryBase;
};

enum { RASTER_DRIVER_TEXT_SIZE = 256 };

struct RasterInfo {
    char driverText[RASTER_DRIVER_TEXT_SIZE];
    int32_t textures;
    int32_t vertexMemory;
    int32_t lists;
    int32_t lists2D;
    int32_t memorySize; // the fixed need of the block, the pool excluded
    void *memoryBase;
    int32_t textureUnits;
    int32_t minTextureWidth;
    int32_t minTextureHeight;
    int32_t maxTextureWidth;
    int32_t maxTextureHeight;
    int32_t reserved0; // 64
    int32_t reserved1; // 0
    int32_t reserved2; // 64
    int32_t max3DWidth;
    int32_t max3DHeight;
    int32_t max3DDepth;
    int32_t depthBits;
    uint8_t reserved[1060];
    int32_t vertexCache;
    int32_t vertexCacheUsed;
    uint32_t caps;
    uint32_t caps2;
    int32_t listsDrawn;
    int32_t lists2DDrawn; // running count, not cleared per frame
    int32_t verticesDrawn;
    int32_t primitivesDrawn[5]; // points, lines, triangles, strips, fans
    int32_t reserved3[2];
    int32_t textureBinds;
    int32_t texturesInUse;
    int32_t unitsUsed;
    int32_t textureMemoryUsed;
    int32_t keptCopies; // bytes of the texture pool in use
};

// caps bits.
enum : uint32_t {
    RASTER_CAPS_HARDWARE = 1u << 0,
    RASTER_CAPS_CLIPPING = 1u << 1,
    RASTER_CAPS_FAST_ACCUM = 1u << 2,
    RASTER_CAPS_WINDOWED = 1u << 3,
    RASTER_CAPS_LIGHTS_SHIFT = 4, // 3 bits
    RASTER_CAPS_TEXTURING = 1u << 7,
    RASTER_CAPS_BLEND_CHANNELS_SHIFT = 8,
    RASTER_CAPS_UNITS_SHIFT = 11, // 3 bits
    RASTER_CAPS_ALWAYS = 1u << 17,
    RASTER_CAPS_SQUARE_ONLY = 1u << 18,
    RASTER_CAPS_DEPTH_FUNCS = 0xFFu << 20,
    RASTER_CAPS_FRAMEBUFFER_ACCESS = 1u << 28,
    RASTER_CAPS_ZBUFFER_ACCESS = 1u << 29,
    RASTER_CAPS_ALPHA_TEST = 1u << 30,
};

// caps2 bits.
enum : uint32_t {
    RASTER_CAPS2_COMBINE_MODES = 0x7Fu,
    RASTER_CAPS2_PALETTE16 = 1u << 10,
    RASTER_CAPS2_PALETTE256 = 1u << 11,
    RASTER_CAPS2_COMPRESSED_PALETTE = 3u << 12,
    RASTER_CAPS2_1555 = 1u << 14,
    RASTER_CAPS2_565 = 1u << 15,
    RASTER_CAPS2_8888 = 1u << 16,
    RASTER_CAPS2_COMPRESSED = 1u << 17,
    RASTER_CAPS2_LIST_MODE_SHIFT = 18, // 3 bits
    RASTER_CAPS2_EMULATION_MONITOR = 1u << 21,
    RASTER_CAPS2_ARCADE_MONITOR = 1u << 22,
};

// Render paths.
enum {
    RENDER_PATH_GL11 = 0,
    RENDER_PATH_GL12 = 1,
    RENDER_PATH_GL13 = 2,
    RENDER_PATH_VERTEX_ARRAY_RANGE = 3,
    RENDER_PATH_BUFFER_OBJECTS = 4,
};

// State codes of znEnable, znDisable and znIsEnabled.
enum {
    ZN_RESET_STATES = 0,
    ZN_SCISSOR_TEST = 1,
    ZN_CULL_FACE = 2,
    ZN_DEPTH_TEST = 3,
    ZN_DEPTH_WRITE = 4,
    ZN_BLEND = 5,
    ZN_FOG = 6,
    ZN_ALPHA_TEST = 7,
    ZN_FLAG_8 = 8,
    ZN_FLAG_9 = 9,
    ZN_FLAG_10 = 10,
    ZN_FLAG_11 = 11,
    ZN_LIGHTING = 12,
    ZN_FACE_NORMALS = 13,
    ZN_STANDARD_MONITOR = 14,
    ZN_ARCADE_EMULATION_MONITOR = 15,
    ZN_ARCADE_MONITOR = 16,
    ZN_DISPLAY_LISTS = 17,
    ZN_VERTEX_ARRAY_LISTS = 18,
    ZN_COMMAND_LISTS = 19,
    ZN_VERTEX_ARRAY_RANGE_LISTS = 20,
    ZN_VERTEX_BUFFER_OBJECT_LISTS = 21,
    ZN_NO_LISTS = 22,
};

// State-word bits.
enum : uint32_t {
    ZN_STATE_BLEND = 1u << 1,
    ZN_STATE_CULL = 1u << 2,
    ZN_STATE_FOG = 1u << 3,
    ZN_STATE_SCISSOR = 1u << 4,
    ZN_STATE_DEPTH_TEST = 1u << 5,
    ZN_STATE_DEPTH_WRITE = 1u << 6,
    ZN_STATE_ALPHA_TEST = 1u << 7,
    ZN_STATE_FLAG_8 = 1u << 8,
    ZN_STATE_FLAG_9 = 1u << 9,
    ZN_STATE_LIGHTING = 1u << 10,
    ZN_STATE_FACE_NORMALS = 1u << 11,
    ZN_STATE_FLAG_10 = 1u << 13,
    ZN_STATE_FLAG_11 = 1u << 14,
};

// Table sizes of the codes taken from callers and data.
enum {
    ZN_SHADE_MODELS = 2,
    ZN_BLEND_FACTORS = 9,
    ZN_DEPTH_FUNCS = 8,
    ZN_TEXTURE_ENVS = 8,
    ZN_ACCUM_OPS = 5,
};

// Texture environment modes.
enum {
    ZN_TEXENV_REPLACE = 0,
    ZN_TEXENV_MODULATE = 1,
    ZN_TEXENV_MODULATE2X = 2,
    ZN_TEXENV_MODULATE4X = 3,
    ZN_TEXENV_ADD = 4,
    ZN_TEXENV_ADD2X = 5,
    ZN_TEXENV_ADD4X = 6,
    ZN_TEXENV_BLEND = 7,
};

// ---- Start-up, shutdown, driver identification (memory of the block) ----

// The block size the configuration needs on this host, at least the
// budget below; 1, or 0 when config is null.
int znRasterMemorySize(RasterConfig *config);
// The budget formula: 1180 x textures + 80 x units + 20 x lists + 20 x 2D
// lists + 4 x shadow maps + 16 (negative counts taken as 0).
int64_t znRasterMemoryBudget(const RasterConfig *config);
// The fixed need of the block on this host (the texture pool excluded).
int64_t znRasterFixedNeed(const RasterConfig *config);
int znRasterInit(RasterConfig *config);
void znRasterShutdown(void);
void znGetRasterInfo(RasterInfo *out);
void znIdentifyDriver(void);
int znTestAccumSpeed(void);
void znProbeTextureFormats(RasterInfo *info);
// Replaces the accumulation speed test (null: the real test). Its timing
// means nothing on a software driver.
void znSetAccumSpeedTest(int (*test)(void));
// Whether accumulating is at least half as fast as a frame-buffer copy
// (RASTER_CAPS_FAST_ACCUM). The identification leaves the answer open, as
// only the accumulated passes need it: the first ask on a context runs the
// speed test there, which clears the colour and accumulation buffers, and
// sets the caps bit; the texture binding and texturing of the active unit
// are put back as they were.
int znIsAccumFast(void);
int znGetRenderPath(void);
// 1 when the renderer text named a software renderer.
int znIsSoftwareRenderer(void);

// ---- Render-state cache ----

int znEnable(int code);
int znDisable(int code);
int znIsEnabled(int code);
uint32_t znGetStateFlags(void);
void znSetStateFlags(uint32_t word);
uint32_t znGetModeFlags(void);
// Applies a whole mode word: monitor bits, list mode, depth function,
// shade model and blend factors through their setters.
void znSetModeFlags(uint32_t word);
void znSetShadeModel(int index);
void znSetDepthFunc(int index);
void znSetBlendFunc(int source, int destination);
void znSetModeBit(int flag);
void znSetTextureEnv(int unit, int mode);
// The environment mode recorded for a unit (-1 for a unit out of range).
int znGetTextureEnv(int unit);
void znSetClearColor(uint32_t argb);
void znSetClearColorF(float a, float r, float g, float b);
uint32_t znGetClearColor(void);
void znSetAmbientLight(uint32_t argb);
void znSetAmbientLightF(float a, float r, float g, float b);
uint32_t znGetAmbientLight(void);
void znSetFog(float start, float end, int a, int r, int g, int b);
void znSetFogF(float start, float end, float a, float r, float g, float b);
uint32_t znGetFogColor(void);
float znGetFogStart(void);
float znGetFogEnd(void);
void znSetClearDepth(float depth);
float znGetClearDepth(void);

// ---- Matrices, projection, monitor modes and gamma ----

// The values the perspective set-ups write for the game's culling code.
struct RasterFrustumValues {
    float halfAngleX; // radians, half the field of view
    float halfAngleY;
    float negNear;
    float negNearHalfWidth; // -near x tan(half angle)
    float nearHalfHeight;   // near x aspect x tan(half angle)
    float negNearAgain;
};
// Called with the values at every perspective set-up (the entity engine
// copies them into its view-frustum record); null for none.
void znSetFrustumSink(void (*sink)(const RasterFrustumValues *values));
const RasterFrustumValues *znGetFrustumValues(void);

float *znSetPerspective(int x, int y, int width, int height, float nearZ, float farZ, float fov, float aspect,
                        const float *modelview, const float *projection, float shiftX, float shiftY, float eyeX,
                        float eyeY, float focus);
float *znSetCameraPerspective(int x, int y, int width, int height, float nearZ, float farZ, float fov,
                              float aspect, const float *camera, const float *a, const float *b);
void znLoadCameraMatrix(const float *modelview, const float *projection);
float *znSetOrthoProjection(float left, float right, float bottom, float top, float nearZ, float farZ,
                            float roll);
float *znGetProjectionMatrix(void);
float *znGetModelviewMatrix(void);
void znLoadProjectionMatrix(const float *matrix);
void znLoadModelviewMatrix(const float *matrix);
// Inverts in place by Gauss-Jordan elimination; a singular matrix is left
// unchanged. Returns 1 when inverted.
int znInvertMatrix(float *matrix);
// The tangent of the half angle of a full field of view in degrees, by the
// truncated series the projections use.
float znTanHalfAngle(float fov);
// The aspect (height / width) of the arcade screen, a portrait 3:4.
constexpr float ZN_ARCADE_ASPECT = 4.0f / 3.0f;
// The field of view (degrees, across the screen) a view of fov degrees takes
// on a screen of the given aspect: fov is the view across the arcade screen,
// and a wider screen keeps the view's height and widens it. Every view built
// from a camera takes it, so what a camera frames shows whole on either.
float znViewFov(float fov, float aspect);

void znSetGamma(float gamma);
float znGetGamma(void);
// Copies the working ramp (red, green, blue; 256 entries each).
void znGetWorkingGammaRamp(uint16_t *out);
// The display's ramp, 3 x 256 entries; a null ramp does nothing.
void getGammaRamp(uint16_t *ramp);
void setGammaRamp(const uint16_t *ramp);

// ---- Video modes, default GL state and frame operations ----

struct RasterBitmap;

struct VideoModeInfo {
    int32_t width, height; // logical
    int32_t pitch;
    int32_t bitsPerPixel;
    int32_t refresh;
    int32_t fullScreen;
    void *pixels; // always null
};

struct RasterVideoMode {
    int32_t width, height;
    int32_t reserved;
    int32_t colourBits;
    int32_t refresh;
};

int znSetVideoMode(int width, int height, int bits, int refresh, int fullScreen);
int znEnumVideoModes(int (*callback)(const RasterVideoMode *mode));
void znGetScreenDesc(RasterBitmap *out);
void znGetVideoModeInfo(VideoModeInfo *out);
void znToScreenPixels(int *outX, int *outY, float fx, float fy);
void znToScreenPixelsF(float *outX, float *outY, float fx, float fy);
void setViewportScissor(int x, int y, int width, int height);
// The rectangle of the last setViewportScissor (x, y, width, height).
void znGetViewport(int *out);
// The screen aspect (height / width) and the projection aspect.
float znGetScreenAspect(void);
float znGetProjectionAspect(void);
// The projection aspect until the next video mode sets it (0.75, or 4/3 on
// the arcade monitor).
void znSetProjectionAspect(float aspect);
void znClear(int bits);
void znSetClearAccum(float r, float g, float b, float a);
void znAccum(int operation, float value);
void znSwapBuffers(int noWait);
void znWaitVbl(void);
void znFinish(void);
// effectMode 1..3 turns a frame effect on for the frame (raster has them
// below); 0 and other values draw none.
void znRasterBeginFrame(int effectMode);
void znRasterEndFrame(void);

// ---- Kept screen ----

// 1 when the screen holds nothing but its last clear: znClear cleared its
// colour and depth whole (no scissor, depth and colour writes on) and
// nothing has been drawn since (any draw, an accumulation returned, a
// screen image, a kept copy put back, a swap). Then the clear's colour (red
// in the low byte, as znGetClearColor) and depth are given.
int znScreenIsClear(uint32_t *clearColour, float *clearDepth);
// Copies the screen's colour and depth into the kept copy (made at the
// window's size: the whole window, also where an arcade monitor's screen
// does not reach). 1, or 0 when the driver has no framebuffer objects or
// refuses the copy (then it is not asked again until the copy is released).
int znKeepScreen(void);
// Puts the kept copy back over the whole window, colour and depth: 1, or 0
// when there is none of the window's size.
int znRestoreScreen(void);
// Deletes the kept copy.
void znReleaseKeptScreen(void);

// ---- Frame effects ----

// The frame is taken at its end into 256 x 256 tiles at full, half,
// quarter and eighth size (the grids follow the viewport) and redrawn from
// them: mode 1 adds the blurred sizes over the frame (glow), mode 2 mixes
// the four sizes (soft focus), mode 3 blends the previous finished frame
// over the new one (trail).
enum { ZN_FRAME_EFFECT_LEVELS = 4 };
struct RasterFrameEffect {
    float glow[ZN_FRAME_EFFECT_LEVELS]; // mode 1: weights of the frame and its half, quarter, eighth copies
    float soft[ZN_FRAME_EFFECT_LEVELS]; // mode 2: the same; a sum of 1 keeps the brightness
    float trail;                        // mode 3: share of the previous frame in the new one
};
void znSetFrameEffect(const RasterFrameEffect *params);
void znGetFrameEffect(RasterFrameEffect *out);
// Tiles across and up of a level's grid (0 when there is none).
void znGetFrameEffectTiles(int level, int *columns, int *rows);
// Deletes every tile texture; the next frame with an effect makes them again.
void znReleaseFrameEffectTiles(void);

// ---- Screen images ----

// Draws width x height RGBA bytes (bottom row first) at the viewport's
// lower left, one pixel per texel, as glDrawPixels at raster position
// (-1, -1) with every render state off would. The texture it goes through
// is kept for the next image of the same size, so that a full-screen
// picture redrawn again and again costs an upload and a quad, not a new
// texture each time. Returns 0, having drawn nothing, when the driver
// refuses a texture of that size (or between znBegin and znEnd).
int znDrawScreenImage(int width, int height, const void *pixels);
