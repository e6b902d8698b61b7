// The engine's configuration, memory need and carving, start-up and
// shutdown, the information record, engine states, jitter tables,
// distance levels, the texture folder and the pool allocators.
#include <climits>
#include <cstring>

#include "engine/engine_local.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/render_queue.h"
#include "engine/scene.h"
#include "engine/sequence.h"
#include "platform/math_tables.h"

// The engine's single state record. znInit resets all of it except the light callbacks, and every
// pool helper reads its live configuration and region pointers.
EngineState engineState;

// Holds distance thresholds, texture size limits and LOD channel indices. znInit never touches
// this record, so values set before start-up persist across restarts.
EngineLodSettings engineLod = {
    {-400.0f, -2400.0f, -2800.0f, -100000.0f},
    {1024, 512, 256, 128},
    {0, 1, 2, 3, ZN_FINS_MATERIAL_INDEX, ZN_SHELLS_MATERIAL_INDEX},
};

static const char ENGINE_DRIVER_NAME[] = "3D engine reference driver";

// These are the bytes of budget per render item and per light-list node, and the float count of
// the jitter region. Tables of 2 to 8 samples hold 2+3+...+8 = 35 pairs, which is 70 floats.
enum { RENDER_ITEM_BUDGET_BYTES = 40, LIGHT_LIST_BUDGET_BYTES = 24, JITTER_FLOATS = 70 };

// Clamp of each of the 19 limits, in record order; -1: used as given.
static const int32_t configClamps[ZN_ENGINE_LIMITS] = {
    32767, 32767, 8, 1024, 32767, 16384, -1, -1, 32767, 16384,
    32767, 8, 8, -1, -1, 0x3FFF0001, 0x3FFF8, 0x3FFF0001, 7,
};

// Treats the limit fields as consecutive int32_t members starting at maxScenes, so i counts fields
// in record order. The 19 limits must stay adjacent and in the order of configClamps.
static int32_t *configLimit(ZnEngineConfig *config, int i)
{
    return &config->maxScenes + i;
}

static void clampLimits(ZnEngineConfig *config)
{
    // Each limit is first raised to zero, then lowered to its clamp when it has one. For example,
    // a maxLights of 20 with clamp 8 becomes 8, and -5 becomes 0.
    for (int i = 0; i < ZN_ENGINE_LIMITS; ++i) {
        int32_t *value = configLimit(config, i);
        // A negative count would make negative region sizes; none is meant.
        if (*value < 0)
            *value = 0;
        if (configClamps[i] >= 0 && *value > configClamps[i])
            *value = configClamps[i];
    }
}

static int64_t renderItemCountOf(const ZnEngineConfig *config)
{
    // The count comes from the byte budget by truncating division: 4000 bytes give 100 render
    // items, and 4010 still give 100.
    return config->renderItemMemorySize / RENDER_ITEM_BUDGET_BYTES;
}

static int64_t lightListCountOf(const ZnEngineConfig *config)
{
    return config->lightListMemorySize / LIGHT_LIST_BUDGET_BYTES;
}

static int64_t matrixCountOf(const ZnEngineConfig *config)
{
    // Every object slot and every render item gets a run of maxPasses + 1 matrices. With 100
    // objects, 100 render items and maxPasses 3, this is 200 * 4 = 800 matrices; 64-bit arithmetic
    // keeps the product from overflowing.
    return ((int64_t)config->maxObjects + renderItemCountOf(config)) * ((int64_t)config->maxPasses + 1);
}

static int regionAlignment(int region)
{
    // Vertex memory starts on a 32-byte boundary and every other region on 16. The alignment must
    // be a power of two for carve's rounding to work.
    return region == ZN_REGION_VERTEX_MEMORY ? 32 : 16;
}

// Fills out with the bytes reserved per region, indexed by ZN_REGION_*, and returns their sum; out
// may be null when only the total is wanted. The array order must match the indices carveRegions
// reads back.
int64_t znEngineRegionSizes(const ZnEngineConfig *c, int64_t out[ZN_REGION_COUNT])
{
    // Lists and buckets hold one record more than their limits (maxLists + 1, maxMaterials + 1).
    int64_t bytes[ZN_REGION_COUNT] = {
        (int64_t)sizeof(ZnScene) * c->maxScenes,
        (int64_t)sizeof(ZnObject) * c->maxObjects,
        (int64_t)sizeof(ZnObjectNode) * c->maxObjects,
        (int64_t)sizeof(ZnPrimitiveGroup) * ((int64_t)c->maxLists + 1),
        (int64_t)c->vertexMemorySize,
        (int64_t)sizeof(ZnMaterial) * c->maxMaterials,
        (int64_t)sizeof(ZnMaterialNode) * c->maxChainedMaterials,
        (int64_t)sizeof(ZnMaterialChannel) * c->maxChainedChannels,
        (int64_t)sizeof(ZnSequence) * c->maxSequences,
        (int64_t)sizeof(ZnSequenceNode) * c->maxChainedSequences,
        (int64_t)sizeof(ZnKeyframe) * c->maxKeyframes,
        (int64_t)c->keyMemorySize,
        (int64_t)sizeof(ZnRenderItem) * renderItemCountOf(c),
        (int64_t)sizeof(ZnLightListNode) * lightListCountOf(c),
        (int64_t)sizeof(int16_t) * c->maxLights,
        (int64_t)sizeof(uint16_t) * c->maxLights,
        (int64_t)sizeof(ZnLightSet) * c->maxLightSets,
        (int64_t)sizeof(ZnBucket) * ((int64_t)c->maxMaterials + 1),
        (int64_t)sizeof(Mat4) * matrixCountOf(c),
        (int64_t)sizeof(int32_t) * ZN_MAX_LIGHTS * c->shadowMapsPerLight,
        (int64_t)sizeof(float) * JITTER_FLOATS,
    };
    int64_t total = 0;
    for (int i = 0; i < ZN_REGION_COUNT; ++i) {
        // Each region reserves its alignment on top of its bytes. This lets carve round the start
        // up by as much as align - 1 and still end inside the reservation.
        int64_t reserved = bytes[i] + regionAlignment(i);
        if (out)
            out[i] = reserved;
        total += reserved;
    }
    return total;
}

// Clamps the caller's record in place and stores the block size it needs in memorySize. Returns 0
// for a null record, or when the need is too large, in which case memorySize is left at -1.
int znClampConfig(ZnEngineConfig *config)
{
    if (!config)
        return 0;
    clampLimits(config);
    int64_t total = znEngineRegionSizes(config, nullptr);
    // The need is reported in 32 bits; a larger one cannot be granted.
    if (total > INT32_MAX) {
        config->memorySize = -1;
        return 0;
    }
    config->memorySize = (int32_t)total;
    return 1;
}

static uint8_t *carve(uint8_t **cursor, int64_t reserved, int align)
{
    // Rounds the cursor up to the next multiple of align: with the cursor at 0x1005 and align 16,
    // the region starts at 0x1010. The cursor itself advances by the full reservation from its
    // unrounded value.
    uintptr_t address = ((uintptr_t)*cursor + (uintptr_t)(align - 1)) & ~(uintptr_t)(align - 1);
    *cursor += reserved;
    return (uint8_t *)address;
}

// Lays the regions out back to back from the block's start, in region-index order, and points each
// EngineState field at its region. The sizes must be the reservations from znEngineRegionSizes,
// which include the alignment slack.
static void carveRegions(uint8_t *block, const int64_t sizes[ZN_REGION_COUNT])
{
    EngineState &e = engineState;
    uint8_t *cursor = block;
    uint8_t *base[ZN_REGION_COUNT];
    for (int i = 0; i < ZN_REGION_COUNT; ++i)
        base[i] = carve(&cursor, sizes[i], regionAlignment(i));
    e.scenes = (ZnScene *)base[ZN_REGION_SCENES];
    e.objects = (ZnObject *)base[ZN_REGION_OBJECTS];
    e.objectNodes = (ZnObjectNode *)base[ZN_REGION_OBJECT_NODES];
    e.groups = (ZnPrimitiveGroup *)base[ZN_REGION_LISTS];
    e.vertexMemory = base[ZN_REGION_VERTEX_MEMORY];
    e.materials = (ZnMaterial *)base[ZN_REGION_MATERIALS];
    e.materialNodes = (ZnMaterialNode *)base[ZN_REGION_MATERIAL_NODES];
    e.channels = (ZnMaterialChannel *)base[ZN_REGION_CHANNELS];
    e.sequences = (ZnSequence *)base[ZN_REGION_SEQUENCES];
    e.sequenceNodes = (ZnSequenceNode *)base[ZN_REGION_SEQUENCE_NODES];
    e.keyframes = (ZnKeyframe *)base[ZN_REGION_KEYFRAMES];
    e.keyMemory = base[ZN_REGION_KEY_MEMORY];
    e.renderItems = (ZnRenderItem *)base[ZN_REGION_RENDER_ITEMS];
    e.lightLists = (ZnLightListNode *)base[ZN_REGION_LIGHT_LISTS];
    e.lightSlots = (int16_t *)base[ZN_REGION_LIGHT_SLOTS];
    e.lightIntensities = (uint16_t *)base[ZN_REGION_LIGHT_INTENSITIES];
    e.lightSets = (ZnLightSet *)base[ZN_REGION_LIGHT_SETS];
    e.buckets = (ZnBucket *)base[ZN_REGION_BUCKETS];
    e.matrices = (Mat4 *)base[ZN_REGION_MATRICES];
    e.shadowMaps = (int32_t *)base[ZN_REGION_SHADOW_MAPS];
    e.jitter = (float *)base[ZN_REGION_JITTER];
}

static void fillInfoLimits(ZnEngineInfo *info, const ZnEngineConfig *c)
{
    // Copies the 19 limits as a run of int32_t fields, so the information record must hold them in
    // the configuration's order, starting at maxScenes.
    const int32_t *limits = &c->maxScenes;
    int32_t *target = &info->maxScenes;
    for (int i = 0; i < ZN_ENGINE_LIMITS; ++i)
        target[i] = limits[i];
}

static int32_t clampToInt32(int64_t value)
{
    // Sums of regions can exceed 32 bits even when each region fits, so the information record
    // saturates at INT32_MAX instead of wrapping.
    return value > INT32_MAX ? INT32_MAX : (int32_t)value;
}

// Several information fields sum related regions: objects with their nodes, light slots with
// intensities, materials with nodes and channels, and the sorting memory of buckets, light sets,
// light lists and render items. Every figure includes alignment slack.
static void fillInfoRegions(ZnEngineInfo *info, const int64_t r[ZN_REGION_COUNT])
{
    info->scenesBytes = clampToInt32(r[ZN_REGION_SCENES]);
    info->objectsBytes = clampToInt32(r[ZN_REGION_OBJECTS] + r[ZN_REGION_OBJECT_NODES]);
    info->lightSlotBytes = clampToInt32(r[ZN_REGION_LIGHT_SLOTS] + r[ZN_REGION_LIGHT_INTENSITIES]);
    info->sequencesBytes = clampToInt32(r[ZN_REGION_SEQUENCES]);
    info->keyframesBytes = clampToInt32(r[ZN_REGION_KEYFRAMES]);
    info->listsBytes = clampToInt32(r[ZN_REGION_LISTS]);
    info->materialsBytes =
        clampToInt32(r[ZN_REGION_MATERIALS] + r[ZN_REGION_MATERIAL_NODES] + r[ZN_REGION_CHANNELS]);
    info->sortingBytes = clampToInt32(r[ZN_REGION_BUCKETS] + r[ZN_REGION_LIGHT_SETS] + r[ZN_REGION_LIGHT_LISTS] +
                                      r[ZN_REGION_RENDER_ITEMS]);
    info->matricesBytes = clampToInt32(r[ZN_REGION_MATRICES]);
}

static void setIdentity(float m[16])
{
    std::memcpy(m, identityMatrix.m, sizeof(float) * 16);
}

// Returns 0 only for a null record or an oversized need. With a null memoryBlock it still fills
// the information record and returns 1, but the engine stays unstarted and nothing is carved, so a
// caller can learn the size first. The caller's record is read, never clamped.
int znInit(ZnEngineConfig *config)
{
    if (!config)
        return 0;
    EngineState &e = engineState;
    // The light callbacks can be installed through znSetLightOps before start-up, so they are
    // carried across the reset of the whole record.
    ZnLightOps lightOps = e.lightOps;
    e = EngineState{};
    e.lightOps = lightOps;

    // Step 1: the limits, clamped.
    ZnEngineConfig limits = *config;
    clampLimits(&limits);
    int64_t sizes[ZN_REGION_COUNT];
    int64_t total = znEngineRegionSizes(&limits, sizes);
    // The state has already been reset here, so a failed start leaves the engine stopped with only
    // its light callbacks kept.
    if (total > INT32_MAX)
        return 0;
    limits.memorySize = (int32_t)total;
    limits.memoryBlock = config->memoryBlock;

    // Step 2: counters, cursors and frame settings.
    e.focus = 2500.0f;
    e.apertureX = 19.33f;
    e.apertureY = 19.33f;
    // Cursors of -1 make each pool's first free search begin at slot 0, since znFindFreeSlot tries
    // last + 1 first.
    e.lastScene = e.lastObject = e.lastGroup = e.lastMaterial = e.lastChannel = e.lastSequence = -1;
    e.currentScene = -1;
    e.currentSceneRecord = nullptr;
    e.currentCamera = -1;
    e.currentMaterial = -1;
    // All four states start enabled; znGetState also reports 1 for codes outside 0..3.
    for (int &state : e.states)
        state = 1;
    e.textureMode = 5;
    e.lodCount = 3;
    e.extraMode = 0;

    // Step 3: the information record's limits and the rasteriser's.
    fillInfoLimits(&e.info, &limits);
    znGetRasterInfo(&e.raster);

    // Step 4: regions.
    fillInfoRegions(&e.info, sizes);
    uint8_t *block = (uint8_t *)config->memoryBlock;
    if (block) {
        // The clamped limits become the live configuration only when there is a block. Without
        // one, e.config stays zeroed, so every index check fails and the allocators refuse because
        // started is 0.
        e.config = limits;
        e.renderItemCount = (int32_t)renderItemCountOf(&limits);
        e.lightListCount = (int32_t)lightListCountOf(&limits);
        e.matrixCount = (int32_t)matrixCountOf(&limits);
        e.block = block;
        carveRegions(block, sizes);
    }

    // Step 5: accumulation passes, cursors, cached matrices and raster values.
    for (ZnAccumPass &pass : e.accumPasses)
        pass = ZnAccumPass{0, 0, 1.0f};
    // Key memory is a bump region whose top starts at the region's base, or null without a block.
    e.keyTop = e.keyMemory;
    e.matrixCursor = 0;
    setIdentity(e.projection);
    setIdentity(e.cameraMatrix);
    setIdentity(e.snapshotMatrix);
    e.ambient = znGetAmbientLight();
    e.clearColor = znGetClearColor();
    e.fogColor = znGetFogColor();
    e.fogStart = znGetFogStart();
    e.fogEnd = znGetFogEnd();
    e.fogEnabled = znIsEnabled(ZN_FOG);

    // Step 6.
    e.info.memorySize = limits.memorySize;
    e.info.memoryBlock = config->memoryBlock;
    e.info.driver = 0;
    // snprintf cuts the name to the field's size and always terminates it.
    std::snprintf(e.info.driverName, sizeof e.info.driverName, "%s", ENGINE_DRIVER_NAME);
    e.texturePath[0] = '\0';

    // Step 7: the pools.
    if (block) {
        // Pools are reset only after carving, since each reset writes into its region. Every light
        // slot starts empty (-1) at full intensity 255.
        e.started = 1;
        for (int i = 0; i < e.config.maxLights; ++i) {
            e.lightSlots[i] = -1;
            e.lightIntensities[i] = 255;
        }
        znInitVertexTables();
        znResetScenes();
        znResetMaterials();
        znResetObjects();
        znAssignMatrices();
        znResetGroups();
        znResetSequencePool();
        znResetKeyframePool();
        znResetBuckets();
        znResetPassTextures();
        znResetShadowMaps();
        znResetJitterTables();
    }
    return 1;
}

// Releases shadow maps and unloads scenes only after a start that had a block. The zeroed
// configuration makes every index check fail until the next znInit, while the information record
// and the options are kept.
void znShutdown(void)
{
    EngineState &e = engineState;
    if (e.started) {
        znReleaseShadowMaps();
        znUnloadAllScenes();
    }
    e.started = 0;
    e.block = nullptr;
    e.config = ZnEngineConfig{};
}

// Copies the record filled by the last znInit; before any start, it is the zero-initialised
// global.
void znGetEngineInfo(ZnEngineInfo *out)
{
    if (out)
        *out = engineState.info;
}

// Reports a single driver: the callback runs once on a copy, so changes it makes do not reach the
// engine's record.
void znEnumDrivers(void (*fn)(ZnEngineInfo *info))
{
    if (!fn)
        return;
    ZnEngineInfo copy = engineState.info;
    copy.driver = 0;
    std::snprintf(copy.driverName, sizeof copy.driverName, "%s", ENGINE_DRIVER_NAME);
    fn(&copy);
}

// ---- States ----

static void setState(int code, int on)
{
    // The unsigned cast makes negative codes fail the same test as codes above 3, so both are
    // ignored.
    if ((unsigned)code >= 4u)
        return;
    engineState.states[code] = on;
    // Of the four states, only these two reset the buckets, and they do so on every call, even
    // when the value does not change.
    if (code == ZN_SORT_LIGHTS || code == ZN_PARALLELISM)
        znResetBuckets();
}

void znEnableState(int code)
{
    setState(code, 1);
}

void znDisableState(int code)
{
    setState(code, 0);
}

int znGetState(int code)
{
    if ((unsigned)code >= 4u)
        return 1;
    return engineState.states[code];
}

// ---- Jitter tables ----

// The next draw of the global generator as a fraction in [0, 1).
static double jitterDraw(void)
{
    return (double)randomNext() / 2147483648.0;
}

// Tables are stored by sample count from 2 upward, each holding n (x, y) pairs, so the n-sample
// table starts after 2 + ... + (n - 1) pairs. For n = 4, that is 2 + 3 = 5 pairs, an offset of 10
// floats.
static float *jitterTableOf(int samples)
{
    int offset = 0;
    for (int n = 2; n < samples; ++n)
        offset += n;
    return engineState.jitter + 2 * offset;
}

// Builds each table as an n-rooks pattern: sample i lies in the i-th of n equal strips on both
// axes, then the y values are shuffled so each row and column holds one sample. Draws come from
// the global generator in a fixed order, so the tables depend on its state when this runs.
void znResetJitterTables(void)
{
    for (int n = 2; n <= 8; ++n) {
        float *table = jitterTableOf(n);
        for (int i = 0; i < n; ++i) {
            double u = jitterDraw();
            double v = jitterDraw();
            table[2 * i] = (float)((i + u) / n);
            table[2 * i + 1] = (float)((i + v) / n);
        }
        // Consumes n draws and throws them away between placement and shuffle; removing them would
        // change every shuffle that follows.
        for (int i = 0; i < n; ++i)
            (void)jitterDraw();
        for (int j = 0; j < n; ++j) {
            double w = jitterDraw();
            // Picks k uniformly from j..n-1, as in a Fisher–Yates step; the clamp keeps k below n
            // should the product round up to n - j.
            int k = j + (int)(w * (n - j));
            if (k >= n)
                k = n - 1;
            float y = table[2 * j + 1];
            table[2 * j + 1] = table[2 * k + 1];
            table[2 * k + 1] = y;
        }
    }
}

// Table n holds n + 1 samples, so n = 3 returns the 4-sample table. Before start-up, or for n
// outside 1..ZN_MAX_PASSES, out gets a null table with count 0.
int znGetJitterTable(int n, ZnJitterTable *out)
{
    if (!out)
        return 0;
    if (n < 1 || n > ZN_MAX_PASSES || !engineState.started) {
        *out = ZnJitterTable{nullptr, 0};
        return 0;
    }
    *out = ZnJitterTable{jitterTableOf(n + 1), n + 1};
    return 1;
}

int znGetJitterCount(void)
{
    return engineState.jitterCount;
}

// Clamps to 0..maxPasses of the live configuration (0 before start-up), then creates the pass
// textures; if that fails, the count falls back to 0.
void znSetJitterCount(int n)
{
    if (n < 0)
        n = 0;
    if (n > engineState.config.maxPasses)
        n = engineState.config.maxPasses;
    engineState.jitterCount = n;
    if (!znCreatePassTextures())
        engineState.jitterCount = 0;
}

// ---- Distance levels and texture options ----

void znSetLodCount(int n)
{
    // A material has one bucket head per level 0..3, so at most 3 thresholds.
    if (n < 0)
        n = 0;
    if (n > ZN_BUCKET_LEVELS - 1)
        n = ZN_BUCKET_LEVELS - 1;
    engineState.lodCount = n;
}

void znGetLodCount(int *out)
{
    if (out)
        *out = engineState.lodCount;
}

// The setters ignore indices outside 0..3, and the getters then leave their output untouched.
void znSetLodDistance(int i, float distance)
{
    if ((unsigned)i < 4u)
        engineLod.distances[i] = distance;
}

void znGetLodDistance(int i, float *out)
{
    if (out && (unsigned)i < 4u)
        *out = engineLod.distances[i];
}

// Returns n even when the index is out of range and nothing was stored.
int znSetTextureSizeLimit(int i, int n)
{
    if ((unsigned)i < 4u)
        engineLod.textureSizeLimits[i] = n;
    return n;
}

void znGetTextureSizeLimit(int i, int *out)
{
    if (out && (unsigned)i < 4u)
        *out = engineLod.textureSizeLimits[i];
}

void znSetLodChannel(int i, int n)
{
    if ((unsigned)i < (unsigned)ZN_LOD_CHANNELS)
        engineLod.channels[i] = n;
}

void znGetLodChannel(int i, int *out)
{
    if (out && (unsigned)i < (unsigned)ZN_LOD_CHANNELS)
        *out = engineLod.channels[i];
}

// Folds the type codes into four modes (0, 2, 6 and 8); unknown codes keep the current mode. The
// level count is clamped as in znSetLodCount, and value is stored and returned unchanged.
int znSetTextureOptions(int type, int levelCount, int value)
{
    switch (type) {
    case 0: case 1: case 9:
        engineState.textureMode = 0;
        break;
    case 2: case 3: case 4: case 10:
        engineState.textureMode = 2;
        break;
    case 5: case 6: case 11:
        engineState.textureMode = 6;
        break;
    case 7: case 8: case 12:
        engineState.textureMode = 8;
        break;
    default:
        break;
    }
    znSetLodCount(levelCount);
    engineState.extraMode = value;
    return engineState.extraMode;
}

int znGetTextureMode(void)
{
    return engineState.textureMode;
}

int znSetTexturePath(const char *path)
{
    if (!path)
        return 0;
    // Paths longer than 1023 characters are truncated; a null path leaves the old one in place.
    std::snprintf(engineState.texturePath, sizeof engineState.texturePath, "%s", path);
    return 1;
}

const char *znGetTexturePath(void)
{
    return engineState.texturePath;
}

// ---- Pool allocators ----

static bool groupFree(const ZnPrimitiveGroup *g)
{
    // A released group keeps its list until compaction; it is not free yet.
    return !(g->flags & ZN_GROUP_USED) && g->list < 0;
}

// Returns a cleared group record with list -1, or -1 when the engine is not started, maxLists is 0
// or no record is free. Compaction runs first so that released groups whose vertex runs are gone
// count as free in the search.
int znAllocList(void)
{
    EngineState &e = engineState;
    int count = e.config.maxLists;
    if (!e.started || count <= 0)
        return -1;
    // Released groups keep their records until their vertex runs are gone.
    znCompactVertexMemory();
    int index = znFindFreeSlot(e.groups, count, e.lastGroup, groupFree);
    if (index < 0)
        return -1;
    ZnPrimitiveGroup *g = &e.groups[index];
    *g = ZnPrimitiveGroup{};
    g->list = -1;
    e.lastGroup = index;
    ++e.groupsUsed;
    return index;
}

// Acts as a bump allocator over vertex memory: it returns the current top and advances by stride
// times n, in 64 bits so the capacity check cannot be bypassed by wrapping. The number of runs is
// capped at maxLists as well as by bytes, and n = 0 still counts as a run.
uint8_t *znAllocVertices(int n, int channels, int)
{
    EngineState &e = engineState;
    if (!e.started || n < 0 || (unsigned)channels > 7u)
        return nullptr;
    if (e.vertexRuns >= e.config.maxLists)
        return nullptr;
    int64_t bytes = (int64_t)znVertexStride(channels) * n;
    if ((int64_t)e.vertexUsed + bytes > e.config.vertexMemorySize)
        return nullptr;
    uint8_t *run = e.vertexTop;
    e.vertexTop += bytes;
    e.vertexUsed += (int32_t)bytes;
    ++e.vertexRuns;
    return run;
}

// Matrix runs are never given back; the cursor only grows until znAssignMatrices sets it again.
// The second test is written as a difference so that cursor + n cannot overflow.
Mat4 *znAllocMatrices(int n)
{
    EngineState &e = engineState;
    if (!e.started || n <= 0)
        return nullptr;
    if (e.matrixCursor >= e.matrixCount || n > e.matrixCount - e.matrixCursor)
        return nullptr;
    Mat4 *run = e.matrices + e.matrixCursor;
    e.matrixCursor += n;
    return run;
}

// The number of object slots that have a matrix run: as many as the region
// holds, in slot order, ahead of the render items' runs.
static int objectRunCount(void)
{
    EngineState &e = engineState;
    int perSlot = e.config.maxPasses + 1;
    // For example, 800 matrices at 4 per slot fit 200 runs; with 100 object slots, all 100 get one
    // and the first 400 matrices are theirs.
    int fit = e.matrixCount / perSlot;
    return fit < e.config.maxObjects ? fit : e.config.maxObjects;
}

Mat4 *znObjectMatrixRun(int object)
{
    EngineState &e = engineState;
    if (!e.started || object < 0 || object >= objectRunCount())
        return nullptr;
    // Object k's run starts at k * (maxPasses + 1), because object runs come first, in slot order.
    return e.matrices + (int64_t)object * (e.config.maxPasses + 1);
}

// Starts the cursor just past the object runs and gives each render item the next run; items the
// region has no room for get nullptr. With 100 objects, 100 items and 4 matrices each, the items
// take matrices 400 to 799.
void znAssignMatrices(void)
{
    EngineState &e = engineState;
    int perSlot = e.config.maxPasses + 1;
    e.matrixCursor = objectRunCount() * perSlot;
    for (int i = 0; i < e.renderItemCount; ++i)
        e.renderItems[i].matrices = znAllocMatrices(perSlot);
}
