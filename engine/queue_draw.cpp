// The render queue's drawing side: buckets drawn material by material with
// their lights (per item or per light set), the jittered passes combined
// in the accumulation buffer or through pass tiles, the frame snapshot and
// the deferred frame, and the shadow passes.
#include <cstring>

#include "engine/engine_local.h"
#include "engine/material.h"
#include "engine/render_queue.h"
#include "platform/math_tables.h"
#include "port/fpu.h"
#include "raster/primitives.h"
#include "raster/texture.h"
#include "raster/vertex_list.h"

enum {
    ACCUM_ACCUMULATE = 0,
    ACCUM_RETURN = 4,
    CLEAR_COLOUR_DEPTH = 3,
    CLEAR_ACCUM = 4,
    BLEND_SOURCE_ALPHA = 4,
    BLEND_ONE_MINUS_SOURCE_ALPHA = 5,
    UNBOUND_TEXTURE = -128,
    LIGHT_OFF = -128,
};

static const uint32_t CAPS2_SHADOW_TEXTURES = 1u << 23;

static int lightSlotCount(void)
{
    int n = engineState.config.maxLights;
    return n < ZN_MAX_LIGHTS ? n : ZN_MAX_LIGHTS;
}

// Materials carry no emboss scale of their own, so the emboss draw path is
// never asked for by the queue.
static int materialEmbossScale(int material)
{
    (void)material;
    return 0;
}

static int passMatrix(int pass)
{
    int last = engineState.config.maxPasses;
    return pass < 0 ? 0 : (pass > last ? last : pass);
}

static void drawItem(const ZnRenderItem *item, int pass, int embossScale)
{
    const ZnPrimitiveGroup *g = item->group;
    // Builder groups (type 7) have no list: nothing to draw.
    if (!g || g->list < 0 || !item->matrices)
        return;
    uint32_t f = item->flags;
    int flags = (int)((f & 3u) | (((f >> 2) & 7u) << 3) | (embossScale ? 4u : 0u));
    znDrawList(g->list, 0, g->vertexCount, znGroupType(g), item->matrices[passMatrix(pass)].m, item->colour,
               embossScale, flags);
}

// The object index a light slot is switched to, or LIGHT_OFF: the object
// must be in use, and in a jittered pass also a light.
static int lightIndexFor(int index, bool jittered)
{
    EngineState &e = engineState;
    if (index < 0 || !znValidObject(index))
        return LIGHT_OFF;
    const ZnObject *o = &e.objects[index];
    if (!znObjectUsed(o))
        return LIGHT_OFF;
    if (jittered && !(o->kindFlags & ZN_OBJECT_LIGHT))
        return LIGHT_OFF;
    return index;
}

static void switchItemLights(const ZnRenderItem *item, bool jittered)
{
    int slots = lightSlotCount();
    for (int j = 0; j < slots; ++j)
        znSetLight(j, lightIndexFor(item->lights.lightObjects[j], jittered), 1, 255);
}

static void switchListLights(const ZnLightListNode *node, bool jittered)
{
    EngineState &e = engineState;
    int slots = lightSlotCount();
    for (int j = 0; j < slots; ++j) {
        int index = LIGHT_OFF;
        if (node) {
            if (node->light)
                index = lightIndexFor((int)(node->light - e.objects), jittered);
            node = node->next;
        }
        znSetLight(j, index, 1, 255);
    }
}

static void bindLightShadows(const ZnLightListNode *node)
{
    znBindShadowTexture(0, -1, 1, 1.1f, 4.0f);
    for (; node; node = node->next) {
        const ZnObject *light = node->light;
        if (!light || !(light->lightFlags & ZN_LIGHT_CASTS_SHADOW))
            continue;
        int unit = (light->lightFlags & ZN_LIGHT_SHADOW_UNIT) ? 1 : 0;
        znBindShadowTexture(unit, znGetShadowMap(unit), 1, unpackFloat(light->shadowParams[0]),
                            unpackFloat(light->shadowParams[1]));
    }
}

// The light set whose key an item's list carries, or -1.
static int lightSetOf(const ZnLightListNode *list)
{
    const EngineState &e = engineState;
    for (int set = 0; set < e.lightSetsUsed; ++set) {
        const ZnLightListNode *first = e.lightSets[set].first->lights.lightList;
        if (first == list || std::memcmp(e.lightSets[set].key, list->key, sizeof e.lightSets[set].key) == 0)
            return set;
    }
    return -1;
}

// Draws a chain set by set: the items of a set (the same light key) under
// the lights of its first item, then the items whose key found no room in
// the table (or that have no list) one by one under their own. The chain
// stays as it is (a jittered frame draws it again), so each set walks it.
void znRenderLightSetGroups(ZnRenderItem *chain, int pass, int jittered)
{
    EngineState &e = engineState;
    e.lightSetsUsed = 0;
    int capacity = e.config.maxLightSets;
    bool ungrouped = false;
    for (ZnRenderItem *item = chain; item; item = item->next) {
        const ZnLightListNode *list = item->lights.lightList;
        if (!list) {
            ungrouped = true;
        } else if (lightSetOf(list) < 0) {
            if (e.lightSetsUsed < capacity) {
                ZnLightSet &set = e.lightSets[e.lightSetsUsed++];
                std::memcpy(set.key, list->key, sizeof set.key);
                set.first = item;
            } else {
                ungrouped = true;
            }
        }
    }
    for (int set = 0; set < e.lightSetsUsed; ++set) {
        const ZnRenderItem *first = e.lightSets[set].first;
        if (jittered)
            bindLightShadows(first->lights.lightList);
        switchListLights(first->lights.lightList, jittered);
        for (const ZnRenderItem *item = first; item; item = item->next) {
            const ZnLightListNode *list = item->lights.lightList;
            if (list && (list == first->lights.lightList ||
                         std::memcmp(e.lightSets[set].key, list->key, sizeof e.lightSets[set].key) == 0))
                drawItem(item, pass, 0);
        }
    }
    if (!ungrouped)
        return;
    for (const ZnRenderItem *item = chain; item; item = item->next) {
        const ZnLightListNode *list = item->lights.lightList;
        if (list && lightSetOf(list) >= 0)
            continue;
        if (jittered)
            bindLightShadows(list);
        switchListLights(list, jittered);
        drawItem(item, pass, 0);
    }
}

// Draws one bucket's chain (emptying the bucket when asked).
static void drawBucket(int material, int level, int pass, bool jittered, bool empty)
{
    EngineState &e = engineState;
    ZnRenderItem *&head = e.buckets[material][level];
    ZnRenderItem *chain = head;
    if (!chain)
        return;
    if (empty)
        head = nullptr;
    int embossScale = znBindMaterial(material, level) ? materialEmbossScale(material) : 0;
    if (e.states[ZN_SORT_LIGHTS]) {
        znRenderLightSetGroups(chain, pass, jittered ? 1 : 0);
        return;
    }
    for (const ZnRenderItem *item = chain; item; item = item->next) {
        switchItemLights(item, jittered);
        drawItem(item, pass, embossScale);
    }
}

static int opaqueMaterialCount(void)
{
    EngineState &e = engineState;
    int n = e.firstBlended;
    return n < 0 ? 0 : (n > e.config.maxMaterials ? e.config.maxMaterials : n);
}

static bool anyKeptItem(int opaque)
{
    EngineState &e = engineState;
    for (int m = 0; m < opaque; ++m)
        if (znMaterialKept(m))
            for (ZnRenderItem *head : e.buckets[m])
                if (head)
                    return true;
    return false;
}

// The kept materials' buckets, before every other one: put back from the
// kept copy when the screen is as cleared and their key is the kept one,
// else drawn, and kept when the same key came two frames running (a view
// that moves every frame never pays for the copy).
static void drawKeptBuckets(int opaque, int pass, bool empty)
{
    EngineState &e = engineState;
    if (!anyKeptItem(opaque))
        return;
    uint32_t clearColour = 0;
    float clearDepth = 0.0f;
    bool clear = znScreenIsClear(&clearColour, &clearDepth);
    uint64_t key = clear ? znKeptPixelsKey(opaque, clearColour, clearDepth) : 0;
    auto &kept = e.keptPixels;
    if (clear && kept.kept && key == kept.key && znRestoreScreen()) {
        if (empty)
            for (int m = 0; m < opaque; ++m)
                if (znMaterialKept(m))
                    for (ZnRenderItem *&head : e.buckets[m])
                        head = nullptr;
        return;
    }
    for (int level = 0; level < ZN_BUCKET_LEVELS; ++level)
        for (int m = 0; m < opaque; ++m)
            if (znMaterialKept(m))
                drawBucket(m, level, pass, false, empty);
    kept.kept = clear && key == kept.key && znKeepScreen();
    kept.key = key;
}

// Opaque buckets level by level, then the blended ones with depth writes
// off; in a frame's own pass (not a jittered one) the kept materials come
// first. Every level head and every material is visited, so a bucket filed
// under a since-lowered level count or an unsorted material is still
// drawn and emptied, never left to point into recycled items.
static void drawBuckets(int pass, bool jittered, bool empty)
{
    EngineState &e = engineState;
    for (int j = 0; j < lightSlotCount(); ++j)
        znSetLight(j, LIGHT_OFF, 0, 255);
    int opaque = opaqueMaterialCount();
    bool keptFirst = !jittered && pass == 0;
    if (keptFirst)
        drawKeptBuckets(opaque, pass, empty);
    for (int level = 0; level < ZN_BUCKET_LEVELS; ++level)
        for (int m = 0; m < opaque; ++m)
            if (!(keptFirst && znMaterialKept(m)))
                drawBucket(m, level, pass, jittered, empty);
    znDisable(ZN_DEPTH_WRITE);
    for (int level = 0; level < ZN_BUCKET_LEVELS; ++level)
        for (int m = opaque; m < e.config.maxMaterials; ++m)
            drawBucket(m, level, pass, jittered, empty);
    znEnable(ZN_DEPTH_WRITE);
}

void znRenderQueue(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    drawBuckets(0, false, true);
    if (e.raster.caps2 & CAPS2_SHADOW_TEXTURES)
        for (int slot = 0; slot < ZN_MAX_LIGHTS; ++slot)
            znBindShadowTexture(slot, UNBOUND_TEXTURE, 1, 1.1f, 4.0f);
}

void znRenderQueuePass(int pass)
{
    if (!engineState.started)
        return;
    drawBuckets(pass, true, false);
}

static int itemDepth(const ZnRenderItem *item, const float *view)
{
    if (!item || !item->matrices)
        return 0;
    const float *m = item->matrices[0].m;
    float z = view[2] * m[12] + view[6] * m[13] + view[10] * m[14] + view[14];
    return truncToInt(z);
}

int znCompareItemDepth(const void *a, const void *b)
{
    const float *view = znGetModelviewMatrix();
    int za = itemDepth(*(const ZnRenderItem *const *)a, view);
    int zb = itemDepth(*(const ZnRenderItem *const *)b, view);
    return (za > zb) - (za < zb);
}

void znRenderShadowQueue(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    for (int j = 0; j < lightSlotCount(); ++j)
        znSetLight(j, LIGHT_OFF, 0, 255);
    int opaque = opaqueMaterialCount();
    for (int level = 0; level < ZN_BUCKET_LEVELS; ++level)
        for (int m = 0; m < e.config.maxMaterials; ++m) {
            ZnRenderItem *chain = e.buckets[m][level];
            if (!chain)
                continue;
            e.buckets[m][level] = nullptr;
            if (m >= opaque)
                continue;
            znBindMaterial(ZN_DEFAULT_MATERIAL_INDEX, level);
            for (const ZnRenderItem *item = chain; item; item = item->next) {
                const ZnPrimitiveGroup *g = item->group;
                if (!g || g->list < 0 || !item->matrices)
                    continue;
                znDrawList(g->list, 0, g->vertexCount, znGroupType(g), item->matrices[0].m, item->colour, 0, 0);
            }
        }
}

// ---- Memories ----

// Also empties the buckets: a chain left in one would point into items
// handed out again.
static void emptyMemories(void)
{
    znResetBuckets();
    znResetRenderMemories();
}

// ---- Snapshot and frames ----

static uint32_t swapRedBlue(uint32_t c)
{
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

void znSubmitFrame(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    ZnFrameSnapshot &s = e.snapshot;
    s.taken = 1;
    s.camera = e.currentCamera;
    std::memcpy(e.snapshotMatrix, matrixStack.current->m, sizeof e.snapshotMatrix);
    std::memcpy(s.view, znGetModelviewMatrix(), sizeof s.view);
    std::memcpy(s.projection, znGetProjectionMatrix(), sizeof s.projection);
    s.aspect = znGetProjectionAspect();
    e.ambient = znGetAmbientLight();
    e.clearColor = znGetClearColor();
    e.fogEnabled = znIsEnabled(ZN_FOG);
    e.fogColor = znGetFogColor();
    e.fogStart = znGetFogStart();
    e.fogEnd = znGetFogEnd();
    s.focus = e.focus;
    s.aperture[0] = e.apertureX;
    s.aperture[1] = e.apertureY;
    s.pixelJitter[0] = e.pixelJitter[0];
    s.pixelJitter[1] = e.pixelJitter[1];
    znGetRasterInfo(&e.raster);
    if (!e.states[ZN_PARALLELISM])
        znRenderQueue();
}

void znRenderQueueUnlessDeferred(void)
{
    if (!engineState.states[ZN_PARALLELISM])
        znRenderQueue();
}

void znRenderQueuePushed(void)
{
    if (!engineState.started)
        return;
    int pushed = matrixStackPush();
    znRenderQueue();
    if (pushed)
        matrixStackPop();
    emptyMemories();
}

// Fog, ambient and clear colour as they were at submit (the getters give
// red in the low byte, the setters take it in the third).
static void restoreRasterValues(void)
{
    const EngineState &e = engineState;
    uint32_t fog = e.fogColor;
    znSetFog(e.fogStart, e.fogEnd, (int)(fog >> 24), (int)(fog & 0xFF), (int)((fog >> 8) & 0xFF),
             (int)((fog >> 16) & 0xFF));
    if (e.fogEnabled)
        znEnable(ZN_FOG);
    else
        znDisable(ZN_FOG);
    znSetAmbientLight(swapRedBlue(e.ambient));
    znSetClearColor(swapRedBlue(e.clearColor));
}

static void loadSnapshotMatrix(void)
{
    std::memcpy(matrixStack.current->m, engineState.snapshotMatrix, sizeof engineState.snapshotMatrix);
}

// Projection of the snapshot camera jittered by sample `sample` of the
// table: a sub-pixel shift and an eye shift converging at the focus.
static void jitteredProjection(const ZnObject *camera, const ZnJitterTable &table, int sample,
                               const VideoModeInfo &mode)
{
    const ZnFrameSnapshot &s = engineState.snapshot;
    float ox = 0.0f, oy = 0.0f;
    if (sample >= 0 && sample < table.count) {
        ox = table.samples[2 * sample];
        oy = table.samples[2 * sample + 1];
    }
    float fov = znViewFov(unpackFloat(camera->fov), s.aspect);
    znSetPerspective(0, 0, mode.width, mode.height, unpackFloat(camera->nearZ), unpackFloat(camera->farZ), fov,
                     s.aspect, s.view, nullptr, ox * s.pixelJitter[0], oy * s.pixelJitter[1], ox * s.aperture[0],
                     oy * s.aperture[1], s.focus);
}

static void accumulatedPasses(const ZnObject *camera, const ZnJitterTable &table, const VideoModeInfo &mode)
{
    EngineState &e = engineState;
    int passes = e.jitterCount;
    // Every pass, the last included, weighs the same: the sum is 1.
    float weight = 1.0f / (float)(passes + 1);
    for (int i = 0; i < passes; ++i) {
        znClear(CLEAR_COLOUR_DEPTH);
        loadSnapshotMatrix();
        jitteredProjection(camera, table, i, mode);
        znRenderQueuePass(i);
        znAccum(ACCUM_ACCUMULATE, weight);
    }
    znClear(CLEAR_COLOUR_DEPTH);
    loadSnapshotMatrix();
    jitteredProjection(camera, table, passes, mode);
    znRenderQueue();
    znAccum(ACCUM_ACCUMULATE, weight);
    znAccum(ACCUM_RETURN, 1.0f);
}

static void overlayPassTiles(const VideoModeInfo &mode)
{
    EngineState &e = engineState;
    float halfWidth = (float)mode.width * 0.5f;
    float halfHeight = (float)mode.height * 0.5f;
    znSetOrthoProjection(-halfWidth, halfWidth, -halfHeight, halfHeight, -1.0f, 1.0f, 0.0f);
    uint32_t savedState = znGetStateFlags();
    znEnable(ZN_BLEND);
    znSetBlendFunc(BLEND_SOURCE_ALPHA, BLEND_ONE_MINUS_SOURCE_ALPHA);
    znDisable(ZN_DEPTH_TEST);
    znDisable(ZN_DEPTH_WRITE);
    znDisable(ZN_LIGHTING);
    for (int unit = 0; unit < ZN_MAX_LIGHTS; ++unit)
        znBindTexture(unit, UNBOUND_TEXTURE, 0);
    float alpha = 1.0f / (float)(e.jitterCount + 1);
    for (int pass = 0; pass < e.jitterCount && pass < ZN_MAX_PASS_TILES; ++pass)
        for (int column = 0; column <= e.passColumns; ++column)
            for (int row = 0; row <= e.passRows; ++row) {
                int tile = e.passTiles[pass][column][row];
                if (tile < 0)
                    continue;
                znSetTextureEnv(0, ZN_TEXENV_MODULATE);
                znBindTexture(0, tile, 0);
                float x0 = -halfWidth + 256.0f * (float)column;
                float y0 = -halfHeight + 256.0f * (float)row;
                znBegin(ZN_TRIANGLE_STRIP, nullptr);
                znSetQuadTexCoords(0, 0.0f, 0.0f, 1.0f, 1.0f);
                for (int corner = 0; corner < 4; ++corner)
                    znSetQuadColor(alpha, 1.0f, 1.0f, 1.0f);
                znDrawQuad(x0, y0, x0 + 256.0f, y0 + 256.0f, 0.0f, 0.0f, 0.0f, 0.0f);
                znEnd();
            }
    znBindTexture(0, UNBOUND_TEXTURE, 0);
    znSetStateFlags(savedState);
}

static void tiledPasses(const ZnObject *camera, const ZnJitterTable &table, const VideoModeInfo &mode)
{
    EngineState &e = engineState;
    const ZnFrameSnapshot &s = e.snapshot;
    for (int i = 0; i < e.jitterCount; ++i) {
        znClear(CLEAR_COLOUR_DEPTH);
        loadSnapshotMatrix();
        jitteredProjection(camera, table, i + 1, mode);
        znRenderQueuePass(i + 1);
        if (i >= ZN_MAX_PASS_TILES)
            continue;
        for (int column = 0; column <= e.passColumns; ++column)
            for (int row = 0; row <= e.passRows; ++row) {
                int tile = e.passTiles[i][column][row];
                if (tile >= 0)
                    znCopyToTexture(tile, column * 256, row * 256, 256, 256);
            }
    }
    znClear(CLEAR_COLOUR_DEPTH);
    loadSnapshotMatrix();
    znLoadCameraMatrix(s.view, s.projection);
    znRenderQueue();
    overlayPassTiles(mode);
}

static const ZnObject *snapshotCamera(void)
{
    EngineState &e = engineState;
    int camera = e.snapshot.camera;
    if (!znValidObject(camera) || !znObjectUsed(&e.objects[camera]))
        return nullptr;
    return &e.objects[camera];
}

static void drawDeferredFrame(void)
{
    EngineState &e = engineState;
    const ZnFrameSnapshot &s = e.snapshot;
    const ZnObject *camera = snapshotCamera();
    ZnJitterTable table{};
    if (camera && e.jitterCount > 0 && znGetJitterTable(e.jitterCount, &table)) {
        // Asked first: a context's first answer comes from a speed test that
        // clears the colour and accumulation buffers.
        int fastAccum = znIsAccumFast();
        VideoModeInfo mode{};
        znGetVideoModeInfo(&mode);
        int pushed = matrixStackPush();
        restoreRasterValues();
        znSetClearAccum(0.0f, 0.0f, 0.0f, 0.0f);
        znClear(CLEAR_ACCUM);
        if (fastAccum)
            accumulatedPasses(camera, table, mode);
        else
            tiledPasses(camera, table, mode);
        if (pushed)
            matrixStackPop();
        return;
    }
    int pushed = matrixStackPush();
    loadSnapshotMatrix();
    znLoadCameraMatrix(s.view, s.projection);
    restoreRasterValues();
    znRenderQueue();
    if (pushed)
        matrixStackPop();
}

int znRenderAccumPasses(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return 0;
    const ZnFrameSnapshot &s = e.snapshot;
    int drawn = 0;
    int pushed = matrixStackPush();
    for (const ZnAccumPass &pass : e.accumPasses) {
        if (((pass.word >> 3) & 7u) == 0 || (pass.word & 7u) != 0)
            continue;
        uint32_t c = pass.colour; // alpha, red, green, blue from the highest byte down
        znSetClearAccum((float)((c >> 16) & 0xFF) / 255.0f, (float)((c >> 8) & 0xFF) / 255.0f,
                        (float)(c & 0xFF) / 255.0f, (float)(c >> 24) / 255.0f);
        znClear(CLEAR_ACCUM);
        restoreRasterValues();
        znClear(CLEAR_COLOUR_DEPTH);
        loadSnapshotMatrix();
        znLoadCameraMatrix(s.view, s.projection);
        drawBuckets(0, false, false);
        znAccum(ACCUM_ACCUMULATE, pass.weight);
        znAccum(ACCUM_RETURN, 1.0f);
        ++drawn;
    }
    if (pushed)
        matrixStackPop();
    return drawn;
}

void znRenderFrame(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    if (e.states[ZN_PARALLELISM] && e.snapshot.taken) {
        znGetRasterInfo(&e.raster);
        drawDeferredFrame();
    }
    emptyMemories();
}

// ---- Shadow passes ----

void znRenderShadowPass(int m)
{
    EngineState &e = engineState;
    if (!e.started || e.states[ZN_PARALLELISM])
        return;
    znBindShadowTexture(m, znGetShadowMap(m), 0, 1.1f, 4.0f);
    znBeginShadowPass();
    znRenderShadowQueue();
    znEndShadowPass();
}

void znRenderShadowPassDeferred(int m)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    if (e.states[ZN_PARALLELISM]) {
        int pushed = matrixStackPush();
        znBeginShadowPass();
        znRenderShadowQueue();
        znBindShadowTexture(m, znGetShadowMap(m), 0, 1.1f, 4.0f);
        znEndShadowPass();
        if (pushed)
            matrixStackPop();
    }
    emptyMemories();
}
