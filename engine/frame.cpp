// Per-frame begin and end of the engine around the program's drawing, the
// statistics copied at the end of each frame and the settings of the
// jittered passes.
#include "engine/engine_local.h"
#include "engine/material.h"
#include "engine/render_queue.h"
#include "platform/math_tables.h"
#include "port/fpu.h"

// Runs a pending material sort with freshly read raster info, so slot order settles before
// anything is bound this frame. It rebuilds the pass textures and shadow maps when the video mode
// changed, clears the per-frame light counters and sets the default render states. It pushes a
// matrix that znEndFrame pops, so the two calls must pair each frame.
void znBeginFrame(void)
{
    EngineState &e = engineState;
    if (e.sortPending) {
        znGetRasterInfo(&e.raster);
        znSortMaterials();
        e.sortPending = 0;
    }
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    // A change in any one of width, height or depth counts as a new mode, and the new mode is
    // stored before the rebuilds below.
    if (mode.width != e.savedMode.width || mode.height != e.savedMode.height ||
        mode.bitsPerPixel != e.savedMode.bitsPerPixel) {
        e.savedMode = mode;
        // If the pass textures cannot be made, the jitter pass count drops to 0 rather than
        // keeping passes that have no textures.
        if (!znCreatePassTextures())
            e.jitterCount = 0;
        znReleaseShadowMaps();
        znRebuildShadowMaps();
    }
    e.highestLightSlot = 0;
    e.lightsProgrammed = 0;
    e.lightSlotCount = 0;
    ++e.frameCounter;

    znSetShadeModel(1);
    znDisable(ZN_SCISSOR_TEST);
    znDisable(ZN_LIGHTING);
    znEnable(ZN_CULL_FACE);
    znEnable(ZN_DEPTH_TEST);
    znEnable(ZN_DEPTH_WRITE);
    znDisable(ZN_FOG);
    znDisable(ZN_BLEND);
    znSetClearDepth(1.0f);
    znSetDepthFunc(1);
    znRasterBeginFrame(0);

    e.currentMaterial = -1;
    // Each slot is emptied to -1 with intensity 255, but only once the engine has started; before
    // that the slots are left alone.
    if (e.started)
        for (int i = 0; i < e.config.maxLights; ++i) {
            e.lightSlots[i] = -1;
            e.lightIntensities[i] = 255;
        }
    matrixStackPush();
}

// Snapshots the pool counters and the raster's draw and texture statistics into info, then ends
// the raster frame and pops the matrix pushed by znBeginFrame. It always returns 1.
int znEndFrame(void)
{
    EngineState &e = engineState;
    RasterInfo raster{};
    znGetRasterInfo(&raster);
    ZnEngineInfo &info = e.info;
    info.scenesUsed = e.scenesUsed;
    info.objectsUsed = e.objectsUsed;
    info.reserved0 = 0;
    info.sequencesUsed = e.sequencesUsed;
    info.keyframesUsed = e.keyframesUsed;
    info.keyBytesUsed = e.keyUsed;
    info.vertexBytesUsed = e.vertexUsed;
    info.materialsUsed = e.materialsUsed;
    info.channelsUsed = e.channelsUsed;
    info.reserved1 = 0;
    info.listsUsed = e.groupsUsed;
    info.texturesInUse = raster.texturesInUse;
    // Byte figures are record counts times record size; for example, 10 items of a 32-byte record
    // would give 320.
    info.renderItemBytesUsed = e.renderItemsUsed * (int32_t)sizeof(ZnRenderItem);
    info.lightListBytesUsed = e.lightListsUsed * (int32_t)sizeof(ZnLightListNode);
    info.materialNodesUsed = e.materialNodesUsed;
    info.channelsUsed2 = e.channelsUsed;
    info.sequenceNodesUsed = e.sequenceNodesUsed;
    info.listsDrawn = raster.listsDrawn;
    info.elementsDrawn = raster.verticesDrawn;
    info.drawsType2 = raster.primitivesDrawn[2];
    info.drawsType3 = raster.primitivesDrawn[3];
    info.drawsType4 = raster.primitivesDrawn[4];
    info.drawsType0 = raster.primitivesDrawn[0];
    info.materialsUsed2 = e.materialsUsed;
    info.lightSlotCount = e.lightSlotCount;
    info.lightsProgrammed = e.lightsProgrammed;
    info.highestLightSlot = e.highestLightSlot;
    info.lightSetsBuilt = e.lightSetsUsed;
    info.textureBinds = raster.textureBinds;
    info.unitsBound = raster.unitsUsed;
    info.reserved2 = 0;
    info.textureMemoryBytes = raster.textureMemoryUsed;
    // The raster statistics above are read before the raster frame ends, while they still hold
    // this frame's values.
    znRasterEndFrame();
    matrixStackPop();
    return 1;
}

int znGetFrameCounter(void)
{
    return engineState.frameCounter;
}

void znSetPixelJitter(float a, float b)
{
    engineState.pixelJitter[0] = a;
    engineState.pixelJitter[1] = b;
}

void znSetDepthOfField(float focus, float apertureX, float apertureY)
{
    engineState.focus = focus;
    engineState.apertureX = apertureX;
    engineState.apertureY = apertureY;
}

void znGetDepthOfField(float out[3])
{
    if (!out)
        return;
    out[0] = engineState.focus;
    out[1] = engineState.apertureX;
    out[2] = engineState.apertureY;
}

// Scales 0..1 to 0..255 by truncation and keeps only the low byte: 1.0 gives 255, and 1.5 gives
// 382 & 0xFF = 126.
static uint32_t colourByte(float value)
{
    return (uint32_t)truncToInt(value * 255.0f) & 0xFFu;
}

void znSetAccumPass(int i, float weight, int kind, float a, float r, float g, float b)
{
    // The unsigned compare also rejects negative indices.
    if ((unsigned)i >= (unsigned)ZN_ACCUM_PASSES)
        return;
    ZnAccumPass &pass = engineState.accumPasses[i];
    pass.weight = weight;
    // Packs the colour as ARGB with alpha in the top byte.
    pass.colour = colourByte(a) << 24 | colourByte(r) << 16 | colourByte(g) << 8 | colourByte(b);
    // Clears the low six bits and stores kind's low three bits in bits 3 to 5, so bits 0 to 2 end
    // up 0; for example, kind 5 gives 0x28.
    pass.word = (pass.word & ~0x3Fu) | ((uint32_t)(kind & 7) << 3);
}

void znGetAccumPass(int i, ZnAccumPass *out)
{
    // Does nothing on a null out or an out-of-range index.
    if (out && (unsigned)i < (unsigned)ZN_ACCUM_PASSES)
        *out = engineState.accumPasses[i];
}
