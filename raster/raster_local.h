// Private to the rasteriser: its one state record, the block layout, the
// GL mapping tables and the operations its files call on one another.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "raster/raster_gl.h"
#include "raster/texture.h"

// One vertex-list descriptor. The list operations (recording, drawing,
// uploaded copies) live beside this frame; the frame only carves the pools
// and calls the start-up, mode-change and shutdown hooks declared below.
struct RasterList {
    uint16_t flags;
    uint16_t vertexCount;
    uint8_t *vertices;
    uintptr_t uploaded; // vertex-array-range address or buffer name; 0 none
    void *deform;
    // A new one with every recording or change of vertices through the
    // rasteriser (as a texture's stamp).
    uint32_t stamp;
};

enum { RASTER_MAX_UNITS = 32 };

struct RasterState {
    int started;
    // Counts from the configuration (negative counts taken as 0).
    int32_t textureCount;
    int32_t unitCount;
    int32_t shadowMapCount;
    int32_t listCount;
    int32_t list2DCount;
    int32_t vertexMemory;

    RasterInfo info;
    int renderPath;
    int softwareRenderer;
    int driverIdentified;
    int fragmentProgram; // GL_ARB_fragment_program present: its enable may be touched
    int (*accumTest)(void);

    // The block and what is carved from it.
    uint8_t *base;
    int64_t blockSize;
    TextureSlot *slots;
    int32_t *listNames;
    RasterList *lists;
    int32_t *list2DNames;
    RasterList *lists2D;
    TextureSlot **unitSlot;
    int16_t *unitIndex;
    int16_t *shadowTable;
    int32_t *unitBindMode;
    int32_t *unitEnvMode;
    float *unitMatrix; // 16 floats per unit
    uint8_t *poolStart;
    uint8_t *poolTop;
    int64_t poolUsed;
    int64_t poolSize;

    // Render-state cache.
    uint32_t stateWord;
    uint32_t modeWord;
    float clearColor[4]; // alpha, red, green, blue
    uint32_t clearPacked;
    float ambient[4]; // alpha, red, green, blue
    uint32_t ambientPacked;
    float fogStart, fogEnd;
    float fogColor[4]; // red, green, blue, alpha
    float clearDepth;
    // The screen holds nothing but its last clear (of colour and depth, of
    // the whole screen), made with this colour (red in the low byte) and
    // depth; colour writes are off during a shadow pass.
    int screenIsClear;
    uint32_t screenClearColour;
    float screenClearDepth;
    int colourWrites;
    // The last stamp handed out to a texture or a list (never reset).
    uint32_t stamps;

    // Matrices and gamma.
    float projection[16];
    float modelview[16];
    RasterFrustumValues frustum;
    void (*frustumSink)(const RasterFrustumValues *values);
    float gamma;
    uint16_t savedRamp[768];
    uint16_t workingRamp[768];

    // Screen.
    RasterBitmap screen;
    RasterBitmap depthDesc;
    RasterBitmap desktop;
    int windowWidth;
    int fullScreen;
    float screenAspect;
    float projectionAspect;
    int viewport[4];
    int effectMode;

    // Tables that follow the driver.
    GLenum wrapTable[TEX_WRAPS];
    GLenum filterTable[TEX_FILTERS];

    // Shadow textures.
    int shadowBaseUnit;
    int lastShadowSlot;
    int shadowWidth, shadowHeight;
    GLenum shadowFilter;
    float lightProjection[ZN_SHADOW_SLOTS][16];
    float lightModelview[ZN_SHADOW_SLOTS][16];
};

extern RasterState rasterState;

// Mapping tables, indexed by the program's codes.
extern const GLenum rasterShadeModels[ZN_SHADE_MODELS];
extern const GLenum rasterBlendFactors[ZN_BLEND_FACTORS];
extern const GLenum rasterDepthFuncs[ZN_DEPTH_FUNCS];
extern const GLenum rasterTextureEnvs[ZN_TEXTURE_ENVS];
extern const GLenum rasterAccumOps[ZN_ACCUM_OPS];

// Field helpers.
inline int rasterListMode(void) { return (int)((rasterState.modeWord >> 2) & 7); }
inline int rasterMonitor(void) { return (int)(rasterState.modeWord & 3); }
// Texture units the driver has (caps bits 11..13).
inline int rasterHardwareUnits(void) { return (int)((rasterState.info.caps >> RASTER_CAPS_UNITS_SHIFT) & 7); }
inline bool rasterValidUnit(int unit) { return (unsigned)unit < (unsigned)rasterState.unitCount; }
inline bool rasterValidTexture(int index) { return (unsigned)index < (unsigned)rasterState.textureCount; }
// Selects a texture unit on render paths 1..4 (path 0 has one unit).
void rasterSelectUnit(int unit);
// Takes every pending GL error so the next check sees only its own.
void rasterDrainGlErrors(void);

// Kept screen (kept_screen.cpp): every drawing operation marks the screen
// drawn; a clear notes whether it left it clear; a context that went away
// took the kept copy with it.
void rasterMarkScreenDrawn(void);
// Gives a texture or a list the next stamp of the rasteriser's count.
void rasterStampTexture(TextureSlot *slot);
inline void rasterStampList(RasterList *l) { l->stamp = ++rasterState.stamps; }
void rasterNoteClear(int bits);
void rasterForgetKeptScreen(void);

// Frame (raster_init.cpp).
int rasterChooseRenderPath(void);
// Frame effects (frame_effects.cpp): start-up defaults; forgetting the
// tiles of a context that went away; sizing the tiles at frame begin and
// drawing the effect at frame end.
void rasterResetFrameEffects(void);
void rasterForgetFrameEffectTiles(void);
// The screen image texture went with the context: the next image makes it again.
void rasterForgetScreenImage(void);
void rasterPrepareFrameEffect(int mode);
void rasterDrawFrameEffect(void);

// Sine and cosine of half a full field of view in degrees, by the truncated
// series the projections use (matrices.cpp).
void rasterSeriesSinCos(float fov, float *s, float *c);

// Monitor switching (matrices.cpp), reached through znEnable 14..16.
void rasterSwitchMonitor(int monitor);

// Textures (texture_manager.cpp, texture_upload.cpp).
void rasterResetTextureSlots(void);
void rasterApplyTextureParams(const TextureSlot *slot, GLenum target);
// Re-specification of a slot's texture from its kept copy. newContext: the
// old GL names died with their context (never deleted); otherwise the
// variants that take a new name delete the old one.
enum {
    RESPEC_2D_REUSE, // into the slot's existing name
    RESPEC_2D,
    RESPEC_ALPHA,
    RESPEC_TWO_HALF,
    RESPEC_CUBE,
    RESPEC_3D,
    RESPEC_SIZE_ONLY, // a new depth copy of the framebuffer
};
void rasterRespecify(TextureSlot *slot, int variant, int newContext);
// Deletes the GL names of a slot (both halves of a two-half texture).
void rasterDeleteSlotNames(TextureSlot *slot);
void rasterResetShadows(void);

// Vertex lists, their memory, draw paths and texture-coordinate generation:
// the hooks this frame calls at start-up, mode changes and shutdown.
void znInitVertexStrides(void);
void znResetLists(void);
void znFreeAllLists(void);
void znSelectListDrawPaths(void);
void znRebuildDisplayLists(void);
void znDropDisplayLists(void);
int znObtainVertexMemory(void);
void znReleaseVertexMemory(void);
void znUploadAllLists(void);
void znReleaseListBuffers(void);
void znResetTexGen(int unit);
