// The render queue's filing side: the two per-frame memories, render
// items filed into buckets by material and distance level with their
// lights, and the textures of the jittered and shadow passes. Drawing the
// queue is in engine/queue_draw.cpp.
#include <cstdio>
#include <cstring>

#include "engine/engine_local.h"
#include "engine/object.h"
#include "engine/render_queue.h"
#include "platform/math_tables.h"
#include "raster/texture.h"

// The memories are granted by their budget record sizes, whatever the
// records take on this host: the last record's worth is never handed out.
enum { ITEM_BUDGET_BYTES = 40, LIGHT_NODE_BUDGET_BYTES = 24 };

void znResetBuckets(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    for (int i = 0; i <= e.config.maxMaterials; ++i)
        for (ZnRenderItem *&head : e.buckets[i])
            head = nullptr;
    for (int i = 0; i < e.config.maxLightSets; ++i)
        e.lightSets[i].first = nullptr;
    e.lightSetsUsed = 0;
}

void znResetRenderMemories(void)
{
    engineState.renderItemsUsed = 0;
    engineState.lightListsUsed = 0;
    engineState.lastLightList = nullptr;
}

ZnRenderItem *znAllocRenderItem(void)
{
    EngineState &e = engineState;
    if (!e.started || e.renderItemsUsed >= e.renderItemCount)
        return nullptr;
    if ((int64_t)(e.renderItemsUsed + 1) * ITEM_BUDGET_BYTES >= e.config.renderItemMemorySize)
        return nullptr;
    ZnRenderItem *item = &e.renderItems[e.renderItemsUsed++];
    item->next = nullptr;
    item->tail = nullptr;
    item->group = nullptr;
    std::memset(&item->lights, 0, sizeof item->lights);
    return item;
}

ZnLightListNode *znAllocLightList(void)
{
    EngineState &e = engineState;
    if (!e.started || e.lightListsUsed >= e.lightListCount)
        return nullptr;
    if ((int64_t)(e.lightListsUsed + 1) * LIGHT_NODE_BUDGET_BYTES >= e.config.lightListMemorySize)
        return nullptr;
    return &e.lightLists[e.lightListsUsed++];
}

int znDistanceLevel(float z)
{
    int levels = engineState.lodCount;
    for (int i = 0; i < levels; ++i)
        if (z > engineLod.distances[i])
            return i;
    return levels;
}

ZnRenderItem *znGetBucket(int material, int level)
{
    EngineState &e = engineState;
    if (!e.started || !znValidMaterial(material) || (unsigned)level >= (unsigned)ZN_BUCKET_LEVELS)
        return nullptr;
    return e.buckets[material][level];
}

// ---- Lights of an item ----

// Whether a light list holds every slot's light and intensity as they are
// now (a list cut short by the memory running out never does).
static bool listHoldsSlots(const ZnLightListNode *list, int slots)
{
    const EngineState &e = engineState;
    const ZnLightListNode *node = list;
    for (int j = 0; j < slots; ++j, node = node->next) {
        if (!node)
            return false;
        int index = e.lightSlots[j];
        const ZnObject *light = (index >= 0 && znValidObject(index)) ? &e.objects[index] : nullptr;
        if (node->light != light || list->key[slots - 1 - j] != e.lightIntensities[j])
            return false;
    }
    return true;
}

void znAttachItemLights(ZnRenderItem *item)
{
    EngineState &e = engineState;
    int slots = e.config.maxLights < ZN_MAX_LIGHTS ? e.config.maxLights : ZN_MAX_LIGHTS;
    if (!e.states[ZN_SORT_LIGHTS]) {
        for (int j = 0; j < ZN_MAX_LIGHTS; ++j)
            item->lights.lightObjects[j] = j < slots ? e.lightSlots[j] : (int16_t)-1;
        return;
    }
    // Items queued one after another under the same lights (a level's
    // pieces under its lamps) read the same list: the lists are never
    // changed once built.
    if (e.lastLightList && listHoldsSlots(e.lastLightList, slots)) {
        item->lights.lightList = e.lastLightList;
        return;
    }
    item->lights.lightList = nullptr;
    ZnLightListNode *first = nullptr;
    ZnLightListNode *last = nullptr;
    for (int j = 0; j < slots; ++j) {
        ZnLightListNode *node = znAllocLightList();
        if (!node)
            break;
        int index = e.lightSlots[j];
        node->light = (index >= 0 && znValidObject(index)) ? &e.objects[index] : nullptr;
        node->next = nullptr;
        std::memset(node->key, 0, sizeof node->key);
        if (!first) {
            first = node;
            item->lights.lightList = node;
        } else {
            last->next = node;
        }
        last = node;
        // Each slot pushes the key's values up by one and goes in front.
        std::memmove(first->key + 1, first->key, sizeof first->key - sizeof first->key[0]);
        first->key[0] = e.lightIntensities[j];
    }
    e.lastLightList = first;
}

// ---- Filing ----

static void appendToBucket(ZnRenderItem *&head, ZnRenderItem *item)
{
    if (!head) {
        head = item;
        return;
    }
    ZnRenderItem *after = head->tail ? head->tail : head;
    after->next = item;
    head->tail = item;
}

static int itemMatrixCount(void)
{
    const EngineState &e = engineState;
    int n = e.jitterCount + 1;
    return n < e.config.maxPasses + 1 ? n : e.config.maxPasses + 1;
}

static void fileGroups(ZnObject *object, uint32_t flags, bool byDistance)
{
    EngineState &e = engineState;
    if (!object || !object->matrices)
        return;
    int matrices = itemMatrixCount();
    for (ZnPrimitiveGroup *g = object->firstGroup; g; g = g->next) {
        // A group whose material lies outside the pool has no bucket.
        if (!znValidMaterial(g->material))
            continue;
        ZnRenderItem *item = znAllocRenderItem();
        if (!item)
            return;
        item->group = g;
        if (item->matrices)
            std::memcpy(item->matrices, object->matrices, sizeof(Mat4) * (size_t)matrices);
        std::memcpy(item->colour, object->colour, sizeof item->colour);
        item->flags = (item->flags & ~0x1Fu) | (flags & 0x1Fu);
        znAttachItemLights(item);
        int level = 0;
        if (byDistance && item->matrices)
            level = znDistanceLevel(item->matrices[0].m[14]);
        appendToBucket(e.buckets[g->material][level], item);
    }
}

void znQueueObjectGroups(ZnObject *object, uint32_t flags)
{
    fileGroups(object, flags, true);
}

void znQueueObjectGroupsFlat(ZnObject *object, uint32_t flags)
{
    fileGroups(object, flags, false);
}

static uint32_t itemFlags(int useColour, int useAlpha, int mirrorX, int mirrorY, int lit)
{
    return (useColour ? ZN_ITEM_COLOUR : 0u) | (useAlpha ? ZN_ITEM_ALPHA : 0u) | (mirrorX ? ZN_ITEM_MIRROR_X : 0u) |
           (mirrorY ? ZN_ITEM_MIRROR_Y : 0u) | (lit ? 0u : ZN_ITEM_UNLIT);
}

// Matrix 0 of a billboard: the inverse view, its axes scaled by the
// object's scale, its translation kept.
static void faceTheCamera(ZnObject *o)
{
    float m[16];
    std::memcpy(m, znGetModelviewMatrix(), sizeof m);
    znInvertMatrix(m);
    const float scale[3] = {o->placementScale.x, o->placementScale.y, o->placementScale.z};
    float *out = o->matrices[0].m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = m[4 * r + c] * scale[r];
}

void znDrawObject(int object, int computeMatrices, int queue, int byDistance, int faceCamera, int, int, int,
                  int useColour, int useAlpha, int mirrorX, int mirrorY, int lit)
{
    EngineState &e = engineState;
    if (!e.started || !znValidObject(object))
        return;
    ZnObject *o = &e.objects[object];
    if (!znObjectUsed(o) || !o->matrices)
        return;
    bool isCamera = object == e.currentCamera;
    Mat4 savedCamera{};
    if (isCamera)
        savedCamera = o->matrices[0];

    if (computeMatrices) {
        int pushed = matrixStackPush();
        // Matrix 0 serves the unjittered (or last) pass, matrix k + 1 pass k.
        znComposeObjectTree(o);
        for (int pass = 0; pass < e.jitterCount; ++pass)
            znComposeObjectTreePass(o, pass);
        if (pushed)
            matrixStackPop();
    }
    if (faceCamera)
        faceTheCamera(o);

    if (queue) {
        uint32_t withMirror = itemFlags(useColour, useAlpha, mirrorX, mirrorY, lit);
        uint32_t withoutMirror = itemFlags(useColour, useAlpha, 0, 0, lit);
        if (!(o->stateFlags & ZN_OBJECT_HIDDEN)) {
            if (byDistance)
                znQueueObjectGroups(o, withMirror);
            else
                znQueueObjectGroupsFlat(o, withoutMirror);
        }
        ZnObject *sub = o->next;
        for (int k = 0; sub && k < o->chainCount; ++k, sub = sub->next) {
            if (sub->stateFlags & ZN_OBJECT_HIDDEN)
                continue;
            if (byDistance)
                znQueueObjectGroups(sub, withMirror);
            else
                znQueueObjectGroupsFlat(sub, withMirror);
        }
    }

    if (isCamera)
        o->matrices[0] = savedCamera;
}

// ---- Shadow maps ----

static int shadowMapCount(void)
{
    return ZN_MAX_LIGHTS * engineState.config.shadowMapsPerLight;
}

void znResetShadowMaps(void)
{
    EngineState &e = engineState;
    for (int i = 0; i < shadowMapCount(); ++i)
        e.shadowMaps[i] = -1;
}

void znReleaseShadowMaps(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    for (int i = 0; i < shadowMapCount(); ++i) {
        if (e.shadowMaps[i] >= 0)
            znReleaseTexture(e.shadowMaps[i]);
        e.shadowMaps[i] = -1;
    }
}

void znRebuildShadowMaps(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    znResetShadowMaps();
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    if (mode.width <= 0 || mode.height <= 0)
        return;
    int perLight = e.config.shadowMapsPerLight;
    int options = znMakeTextureFlags(0, 0, 0, 1, 0, 0);
    for (int slot = 0; slot < ZN_MAX_LIGHTS; ++slot)
        for (int map = 0; map < perLight; ++map) {
            char name[32];
            std::snprintf(name, sizeof name, "shadowMap%2u%2u", (unsigned)slot, (unsigned)map);
            int id = znCreateTexture(nullptr, mode.width, mode.height, TEX_FORMAT_RGBA, name, TEX_FILTER_LINEAR,
                                     TEX_FILTER_LINEAR, TEX_WRAP_CLAMP, TEX_WRAP_CLAMP, options, 1, nullptr, 1);
            if (id < 0)
                return;
            e.shadowMaps[slot * perLight + map] = id;
        }
}

int znGetShadowMap(int map)
{
    EngineState &e = engineState;
    if (!e.started || (unsigned)map >= (unsigned)e.config.shadowMapsPerLight)
        return -1;
    return e.shadowMaps[map];
}

// ---- Pass tiles ----

void znResetPassTextures(void)
{
    EngineState &e = engineState;
    for (auto &pass : e.passTiles)
        for (auto &column : pass)
            for (int16_t &tile : column)
                tile = -1;
    e.passColumns = -1;
    e.passRows = -1;
}

// The last tile index of a screen side: one tile more than the side needs
// (as the grid has always been laid out), within the grid's capacity.
static int lastTileIndex(int size, int limit)
{
    int last = size / 256 + (size % 256 ? 1 : 0);
    return last < limit ? last : limit - 1;
}

// Drops every tile made before, so that a new screen size gets a grid of
// its own instead of textures piling up on every mode change.
static void releasePassTiles(void)
{
    EngineState &e = engineState;
    for (auto &pass : e.passTiles)
        for (auto &column : pass)
            for (int16_t &tile : column) {
                if (tile >= 0)
                    znReleaseTexture(tile);
                tile = -1;
            }
    e.passColumns = -1;
    e.passRows = -1;
}

int znCreatePassTextures(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return 0;
    releasePassTiles();
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    if (mode.width <= 0 || mode.height <= 0)
        return 0;
    e.passColumns = lastTileIndex(mode.width, ZN_MAX_TILE_COLUMNS);
    e.passRows = lastTileIndex(mode.height, ZN_MAX_TILE_ROWS);
    for (int pass = 0; pass < e.jitterCount && pass < ZN_MAX_PASS_TILES; ++pass)
        for (int row = 0; row <= e.passRows; ++row)
            for (int column = 0; column <= e.passColumns; ++column) {
                char name[32];
                std::snprintf(name, sizeof name, "texPass%2u%2d%2d", (unsigned)pass, column, row);
                int id = znCreateTexture(nullptr, 256, 256, TEX_FORMAT_RGBA, name, TEX_FILTER_NEAREST,
                                         TEX_FILTER_NEAREST, TEX_WRAP_REPEAT, TEX_WRAP_REPEAT, 0, 1, nullptr, 1);
                if (id < 0)
                    return 0;
                e.passTiles[pass][column][row] = (int16_t)id;
            }
    return 1;
}

void znReleasePassTextures(void)
{
    releasePassTiles();
}
