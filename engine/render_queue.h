// The render queue: objects filed per primitive group into buckets by
// material and distance level, with the light slots of the moment or a
// light list, drawn material by material at submit or, with
// ZN_PARALLELISM, at the start of the next frame from the frame snapshot
// (there also the jittered passes through the accumulation buffer or pass
// tiles); the shadow passes and the textures they and the passes need.
#pragma once

#include <cstdint>

struct ZnObject;
struct ZnRenderItem;
struct ZnLightListNode;

// Queues a used object and its chained sub-objects; every argument after
// the first is a flag. The three unnamed ints are ignored. An index outside
// the pool or an unused object does nothing.
void znDrawObject(int object, int computeMatrices, int queue, int byDistance, int faceCamera, int, int, int,
                  int useColour, int useAlpha, int mirrorX, int mirrorY, int lit);

// Takes the frame snapshot; draws the queue now when ZN_PARALLELISM is off.
void znSubmitFrame(void);
// Draws the queue at once, only when ZN_PARALLELISM is off.
void znRenderQueueUnlessDeferred(void);
// Draws the queue at once with the engine's matrix stack pushed, then
// empties the item and light-list memories.
void znRenderQueuePushed(void);
// The accumulation passes of znSetAccumPass: for every entry whose kind is
// not 0 and whose low three bits are clear, the accumulation buffer is
// loaded with the entry's colour, the queue is drawn with the snapshot's
// camera, fog, ambient and clear colour and accumulated with the entry's
// weight, and the sum is returned with factor 1. The queue is kept for the
// next entry (znRenderFrame empties it). Returns the passes drawn.
int znRenderAccumPasses(void);
// With ZN_PARALLELISM on draws the queue filed in the previous frame from
// its snapshot (jittered passes included); in every case then empties the
// item and light-list memories.
void znRenderFrame(void);

// Shadow passes into shadow map m: the immediate one does nothing with
// ZN_PARALLELISM on; the deferred one draws only with it on and always
// empties the item memories.
void znRenderShadowPass(int m);
void znRenderShadowPassDeferred(int m);

// Empties every bucket head and the light-set table.
void znResetBuckets(void);

// Shadow-map textures: all -1, then one per light slot and map of the
// screen's size; release drops them all.
void znRebuildShadowMaps(void);
void znReleaseShadowMaps(void);
void znResetShadowMaps(void);
int znGetShadowMap(int map);
// Pass tiles of 256 x 256 for the jittered passes. Creating releases the
// grid made before and sizes the new one from the screen; 1, or 0 when the
// screen has no size or a texture cannot be made.
void znResetPassTextures(void);
int znCreatePassTextures(void);
void znReleasePassTextures(void);

// ---- Internal steps, open to the engine's files and tests ----

// One object's groups into the buckets by distance level, or all into
// level 0; flags are the item's flag bits 0..4.
void znQueueObjectGroups(ZnObject *object, uint32_t flags);
void znQueueObjectGroupsFlat(ZnObject *object, uint32_t flags);
void znAttachItemLights(ZnRenderItem *item);
// A render item (next, tail, group and lights cleared) or null when the
// memory is spent; a light-list node likewise.
ZnRenderItem *znAllocRenderItem(void);
ZnLightListNode *znAllocLightList(void);
// The distance level of a view-space z.
int znDistanceLevel(float z);
// The head of bucket (material, level); null for an index out of range.
ZnRenderItem *znGetBucket(int material, int level);
// Draws and empties the buckets; draws jittered pass `pass` keeping them.
void znRenderQueue(void);
void znRenderQueuePass(int pass);
void znRenderShadowQueue(void);
// One bucket's chain grouped by light key; pass is the matrix drawn, and a
// jittered pass also binds the lights' projected shadow textures.
void znRenderLightSetGroups(ZnRenderItem *chain, int pass, int jittered);
// Empties the render-item and light-list memories.
void znResetRenderMemories(void);
// Kept pixels: whether a material is used and marked kept; and the key of
// what shapes the kept materials' pixels among the first opaqueMaterials
// (their queued items included) over a screen cleared with these values.
// The key steps an animated kept material's channels to this frame, as
// binding it would: a frame that puts the copy back binds nothing.
bool znMaterialKept(int material);
uint64_t znKeptPixelsKey(int opaqueMaterials, uint32_t clearColour, float clearDepth);
// qsort comparison of two render-item pointers by view-space depth: the
// integer part of z of each item's first translation under the rasteriser's
// cached view matrix; the farther item (lower z) first, so a sort gives
// back-to-front order.
int znCompareItemDepth(const void *a, const void *b);

// Render-item flag bits.
enum : uint32_t {
    ZN_ITEM_COLOUR = 1u << 0,
    ZN_ITEM_ALPHA = 1u << 1,
    ZN_ITEM_MIRROR_X = 1u << 2,
    ZN_ITEM_MIRROR_Y = 1u << 3,
    ZN_ITEM_UNLIT = 1u << 4,
};
