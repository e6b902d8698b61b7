/*
 * Builds the entity library's memory in two stages and keeps the kind registry and the data-folder
 * table. Stage 1 (initEntityLibStage1 → initEntityLibPools) clamps the counts, then lays out and
 * clears the global entity lists, kind map, kind table, slot pools, mask areas, controller tables
 * and sample bank in one arena. Kinds are then added with registerEntityKind. Stage 2
 * (initEntityLibStage2 → layoutEntityKinds) carves each registered kind's lists, collision row and
 * config slots from a second arena and loads each kind's default config. All state lives in the
 * globals entityLib and folderState, and initEntityLibPools resets entityLib wholesale.
 */
#include "entity/entity_lib.h"

#include <cstdio>
#include <cstring>

#include "entity/config_slot.h"
#include "entity/controller.h"
#include "entity/entity.h"
#include "entity/entity_local.h"
#include "entity/entity_seams.h"
#include "entity/mask.h"
#include "entity/slot_pool.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "port/memory.h"

// Run-time state read by every function here; initEntityLibPools replaces it entirely, so anything
// registered before that call is lost.
EntityLibState entityLib;

namespace {

// startDir is the base the root folder is joined onto; each folders entry is the full path
// setDataFolder last built for that id.
struct DataFolderState {
    char startDir[DATA_FOLDER_PATH_MAX];
    int startDirSet;
    char folders[DATA_FOLDER_COUNT][DATA_FOLDER_PATH_MAX];
};

DataFolderState folderState;

// Used whenever the sound seam reports 0 bytes per sample slot.
constexpr uint32_t DEFAULT_SAMPLE_SLOT_BYTES = 48;
// Slot handles and controller indexes are s16.
constexpr uint32_t MAX_POOL = 32767;
// Kind ids run 0..maxKinds, so the kind map and each collision row hold maxKinds + 1 entries.
constexpr uint32_t MAX_KINDS = 255;

// a must be a power of two, e.g. alignUp(17, 16) = (17 + 15) & ~15 = 32.
uint64_t alignUp(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }

uint32_t clampCount(uint32_t v, uint32_t max) { return v > max ? max : v; }

// Keeps the counts within what the handles can address.
void clampCounts(EntityLibConfig &c)
{
    c.maxKinds = clampCount(c.maxKinds, MAX_KINDS);
    // Entity counts are not tied to s16 handles, so their cap is 1 << 20 rather than MAX_POOL.
    c.maxEntities = clampCount(c.maxEntities, 1u << 20);
    c.entitySlots = clampCount(c.entitySlots, MAX_POOL);
    c.objectSlots = clampCount(c.objectSlots, MAX_POOL);
    c.animSlots = clampCount(c.animSlots, MAX_POOL);
    c.ctrlSlots = clampCount(c.ctrlSlots, MAX_POOL);
    c.sampleSlots = clampCount(c.sampleSlots, MAX_POOL);
    c.nodeSlots = clampCount(c.nodeSlots, MAX_POOL);
    c.childSlots = clampCount(c.childSlots, MAX_POOL);
    c.maskSlots = clampCount(c.maskSlots, MAX_POOL);
    uint32_t *caps[8] = {&c.anmControllers, &c.envControllers, &c.mindControllers, &c.nodeControllers,
                         &c.bodyControllers, &c.attackControllers, &c.mapControllers, &c.entityControllers};
    for (uint32_t *cap : caps)
        *cap = clampCount(*cap, MAX_POOL);
}

// Family 7 and any other value fall to the entity controllers; layoutStage1 and initEntityLibPools
// both walk families 0..7 in this order.
uint32_t familyCapacity(const EntityLibConfig &c, int family)
{
    switch (family) {
    case 0: return c.anmControllers;
    case 1: return c.envControllers;
    case 2: return c.mindControllers;
    case 3: return c.nodeControllers;
    case 4: return c.bodyControllers;
    case 5: return c.attackControllers;
    case 6: return c.mapControllers;
    default: return c.entityControllers;
    }
}

uint32_t sampleSlotBytes()
{
    uint32_t b = soundSeams().sampleSlotBytes;
    return b != 0 ? b : DEFAULT_SAMPLE_SLOT_BYTES;
}

// Offsets of the stage-1 areas from a 16-byte aligned base.
struct Stage1Layout {
    uint64_t lists, kindMap, kinds;
    uint64_t entitySlots, objectSlots, animSlots, ctrlSlots, nodeSlots, childSlots;
    uint64_t maskData, maskSlots, controllers[8], sampleSlots, scratch, end;
};

// Offsets are relative to a 16-aligned base and each area starts on a 16-byte boundary. For
// example, with 1024 entities and 8-byte pointers, the lists take 3 * 1025 * 8 = 24600 bytes, so
// the kind map starts at 24608.
void layoutStage1(const EntityLibConfig &c, Stage1Layout &l)
{
    uint64_t at = 0;
    auto take = [&at](uint64_t bytes) {
        uint64_t start = alignUp(at, 16);
        at = start + bytes;
        return start;
    };
    // The three lists are list, workActive and workInactive, each with one spare entry past
    // maxEntities.
    l.lists = take(3ull * (c.maxEntities + 1) * sizeof(Entity *));
    l.kindMap = take((uint64_t)(c.maxKinds + 1) * sizeof(int32_t));
    l.kinds = take((uint64_t)c.maxKinds * sizeof(EntityKindDesc));
    l.entitySlots = take((uint64_t)c.entitySlots * sizeof(EntitySlot));
    l.objectSlots = take((uint64_t)c.objectSlots * sizeof(ObjectSlot));
    l.animSlots = take((uint64_t)c.animSlots * sizeof(AnimSlot));
    l.ctrlSlots = take((uint64_t)c.ctrlSlots * sizeof(CtrlSlot));
    l.nodeSlots = take((uint64_t)c.nodeSlots * sizeof(NodeSlot));
    l.childSlots = take((uint64_t)c.childSlots * sizeof(ChildSlot));
    l.maskData = take(c.maskDataBytes);
    l.maskSlots = take((uint64_t)c.maskSlots * sizeof(MaskSlot));
    for (int f = 0; f < 8; ++f)
        l.controllers[f] = take((uint64_t)familyCapacity(c, f) * sizeof(ControllerRecord));
    l.sampleSlots = take((uint64_t)c.sampleSlots * sampleSlotBytes());
    l.scratch = take(c.scratchBytes);
    // The sound library's bytes are counted but not carved.
    l.end = at + c.soundBytes;
}

// Stage-1 need: the layout plus the slack that aligns any base to 16.
uint64_t stage1Need(const EntityLibConfig &c)
{
    Stage1Layout l;
    layoutStage1(c, l);
    return l.end + 16;
}

// Saturates rather than wraps, so an oversized layout reports 0xFFFFFFFF instead of a small size.
uint32_t toSize(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)v; }

// The kind map holds -1 for ids that have no kind, and -1 fails the >= 0 test.
bool isRegisteredPosition(int32_t pos) { return pos >= 0 && (uint32_t)pos < entityLib.config.kindCount; }

} // namespace

// Copies at most size - 1 characters and always terminates when size > 0; a null src gives an
// empty string. With size 4, "abcdef" becomes "abc".
void copyName(char *dst, int size, const char *src)
{
    if (size <= 0)
        return;
    int n = 0;
    if (src != nullptr)
        while (n < size - 1 && src[n] != '\0')
            ++n;
    if (n > 0)
        std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Resets every field, including arena and the used counters, before setting the default counts.
void setEntityLibDefaults(EntityLibConfig *c)
{
    if (c == nullptr)
        return;
    *c = EntityLibConfig{};
    c->maxEntities = 1024;
    c->maxKinds = 19;
    c->entitySlots = 512;
    c->objectSlots = 4096;
    c->animSlots = 4096;
    c->ctrlSlots = 4096;
    c->sampleSlots = 64;
    c->nodeSlots = 4096;
    c->childSlots = 2048;
    c->maskSlots = 16;
    c->anmControllers = 74;
    c->envControllers = 8;
    c->mindControllers = 48;
    c->nodeControllers = 4;
    c->bodyControllers = 32;
    c->attackControllers = 32;
    c->mapControllers = 16;
    c->entityControllers = 8;
    c->maskDataBytes = 9216;
    c->soundBytes = 0;
    c->scratchBytes = 32768;
}

// Clamps the caller's config in place, so the stored counts may differ from the ones passed in.
int sizeEntityLibStage1(EntityLibConfig *config)
{
    if (config == nullptr)
        return 0;
    clampCounts(*config);
    config->stage1Size = toSize(stage1Need(*config));
    return 1;
}

// Fails without touching entityLib when the arena is null or the stage-1 need does not fit 32
// bits.
int initEntityLibPools(EntityLibConfig *config)
{
    if (config == nullptr || config->arena == nullptr)
        return 0;
    clampCounts(*config);
    uint64_t need = stage1Need(*config);
    if (need > 0xFFFFFFFFull)
        return 0;
    config->stage1Size = (uint32_t)need;

    // 1-2: clear the run-time state and take the counts.
    entityLib = EntityLibState{};
    EntityLibConfig &c = entityLib.config;
    c = *config;
    c.kindCount = 0;
    c.entitySlotsUsed = c.objectSlotsUsed = c.animSlotsUsed = c.ctrlSlotsUsed = 0;
    c.sampleSlotsUsed = c.nodeSlotsUsed = c.childSlotsUsed = c.maskSlotsUsed = 0;
    c.anmUsed = c.envUsed = c.mindUsed = c.nodeUsed = c.bodyUsed = c.attackUsed = c.mapUsed = c.entityUsed = 0;
    c.maskDataUsed = c.scratchUsed = 0;

    // 3-4: carve and clear.
    Stage1Layout l;
    layoutStage1(c, l);
    // Rounding up can skip up to 15 bytes, which the 16 bytes of slack in stage1Need cover.
    uint8_t *base = (uint8_t *)alignUp((uintptr_t)config->arena, 16);
    // Cleared without committing the pages of a fresh arena block: the
    // slot pools cost memory only as they fill.
    clearMemory(base, l.scratch + c.scratchBytes);

    entityLib.list = (Entity **)(base + l.lists);
    entityLib.workActive = entityLib.list + (c.maxEntities + 1);
    entityLib.workInactive = entityLib.workActive + (c.maxEntities + 1);
    entityLib.kindMap = (int32_t *)(base + l.kindMap);
    // Every id starts unmapped; registerEntityKind fills in positions.
    for (uint32_t i = 0; i <= c.maxKinds; ++i)
        entityLib.kindMap[i] = -1;
    entityLib.kinds = (EntityKindDesc *)(base + l.kinds);

    SlotPoolAreas areas;
    areas.entitySlots = (EntitySlot *)(base + l.entitySlots);
    areas.objects = (ObjectSlot *)(base + l.objectSlots);
    areas.anims = (AnimSlot *)(base + l.animSlots);
    areas.ctrls = (CtrlSlot *)(base + l.ctrlSlots);
    areas.nodes = (NodeSlot *)(base + l.nodeSlots);
    areas.children = (ChildSlot *)(base + l.childSlots);
    // Each product fits 32 bits, because the counts were clamped to MAX_POOL.
    c.entitySlotBytes = (uint32_t)(c.entitySlots * sizeof(EntitySlot));
    c.objectSlotBytes = (uint32_t)(c.objectSlots * sizeof(ObjectSlot));
    c.animSlotBytes = (uint32_t)(c.animSlots * sizeof(AnimSlot));
    c.ctrlSlotBytes = (uint32_t)(c.ctrlSlots * sizeof(CtrlSlot));
    c.nodeSlotBytes = (uint32_t)(c.nodeSlots * sizeof(NodeSlot));
    c.childSlotBytes = (uint32_t)(c.childSlots * sizeof(ChildSlot));
    bindSlotPools(areas);
    bindMaskAreas((MaskSlot *)(base + l.maskSlots), base + l.maskData, base + l.scratch);

    // 5-6: controllers, sample bank, defaults.
    ControllerRecord *tables[8];
    for (int f = 0; f < 8; ++f)
        tables[f] = (ControllerRecord *)(base + l.controllers[f]);
    bindControllerTables(tables);
    // The tables are bound before they are cleared; both happen before the default controllers are
    // registered.
    clearControllers();
    if (soundSeams().bindSampleBank != nullptr)
        soundSeams().bindSampleBank(base + l.sampleSlots, c.sampleSlots);
    if (soundSeams().clearSampleBank != nullptr)
        soundSeams().clearSampleBank();
    entityLib.count = 0;
    entityLib.compactActive = 0;
    entityLib.compactInactive = 0;
    // Set before registerDefaultControllers runs and before any kind can register.
    entityLib.initialised = 1;
    registerDefaultControllers();
    return 1;
}

// Only kinds registered so far are counted, so call this after the last registerEntityKind. Each
// kind is charged for totalConfigs config slots (all kinds' combined count), three lists of
// poolSize + 1 pointers, and a maxKinds + 1 byte collision row plus 16 bytes of alignment slack;
// the starting 8 covers aligning the base.
int sizeEntityLibStage2(EntityLibConfig *config)
{
    if (config == nullptr)
        return 0;
    uint64_t total = 8;
    for (uint32_t k = 0; k < entityLib.config.kindCount; ++k) {
        const EntityKindDesc &kind = entityLib.kinds[k];
        total += (uint64_t)entityLib.totalConfigs * sizeof(ConfigSlot);
        total += 3ull * (kind.poolSize + 1) * sizeof(Entity *);
        total += entityLib.config.maxKinds + 1 + 16;
    }
    config->stage2Size = toSize(total);
    return 1;
}

int layoutEntityKinds(EntityLibConfig *config)
{
    if (config == nullptr || config->arena == nullptr || !entityLib.initialised)
        return 0;
    // Also records the stage-2 size in the library's own config.
    sizeEntityLibStage2(config);
    entityLib.config.stage2Size = config->stage2Size;
    uint8_t *at = (uint8_t *)alignUp((uintptr_t)config->arena, 8);
    uint32_t rowBytes = entityLib.config.maxKinds + 1;
    for (uint32_t k = 0; k < entityLib.config.kindCount; ++k) {
        EntityKindDesc &kind = entityLib.kinds[k];
        size_t listBytes = (size_t)(kind.poolSize + 1) * sizeof(Entity *);
        kind.pool = (Entity **)at;
        kind.active = kind.pool + (kind.poolSize + 1);
        kind.inactive = kind.active + (kind.poolSize + 1);
        // Clears all three lists, including each one's spare entry, so active and inactive start
        // empty.
        std::memset(at, 0, 3 * listBytes);
        at += 3 * listBytes;
        // One byte per kind id, cleared to 0 here; setKindCollisionRow fills it later.
        kind.collisionRow = at;
        std::memset(at, 0, rowBytes);
        at = (uint8_t *)alignUp((uintptr_t)(at + rowBytes), 8);
        for (uint32_t j = 0; j < kind.poolSize; ++j)
            kind.pool[j] = (Entity *)(kind.poolBase + (size_t)j * kind.entitySize);
        kind.configSlots = (ConfigSlot *)at;
        at += (size_t)kind.configCount * sizeof(ConfigSlot);
        at = (uint8_t *)alignUp((uintptr_t)at, 8);
        kind.used = 0;
        for (uint32_t s = 0; s < kind.configCount; ++s) {
            ConfigSlot &slot = kind.configSlots[s];
            slot = ConfigSlot{};
            // Each slot's record sits configSize bytes apart in the kind's config array, or is
            // null when the kind has no array.
            slot.record = kind.configArray != nullptr ? kind.configArray + (size_t)s * kind.configSize : nullptr;
        }
    }
    char saved[DATA_FOLDER_PATH_MAX];
    // For each kind, the working directory moves to the absolute entities folder while the default
    // config loads, then returns to the saved one. If the current directory cannot be read, no
    // restore happens.
    for (uint32_t k = 0; k < entityLib.config.kindCount; ++k) {
        int haveDir = getCurrentDir(saved);
        const char *folder = getDataFolder(DATA_FOLDER_ENTITIES, 1);
        if (folder != nullptr && folder[0] != '\0')
            changeDir(folder);
        acquireConfig("defaultConfig", entityLib.kinds[k].id);
        if (haveDir)
            changeDir(saved);
    }
    return 1;
}

// The cursor moves on by the larger of the need and the budget, and stays put on failure. Data
// folders are set only after the pools succeed.
int initEntityLibStage1(EntityLibConfig *config, uint32_t budget, uint8_t **cursor)
{
    if (config == nullptr || cursor == nullptr || *cursor == nullptr)
        return 0;
    config->arena = *cursor;
    sizeEntityLibStage1(config);
    // A need over 32 bits saturates here, but initEntityLibPools then refuses it, so the cursor is
    // not moved.
    uint32_t grant = config->stage1Size > budget ? config->stage1Size : budget;
    if (!initEntityLibPools(config))
        return 0;
    *cursor += grant;
    setDefaultDataFolders();
    return 1;
}

// Same pattern as stage 1; this fails unless stage 1 has run.
int initEntityLibStage2(EntityLibConfig *config, uint32_t budget, uint8_t **cursor)
{
    if (config == nullptr || cursor == nullptr || *cursor == nullptr)
        return 0;
    config->arena = *cursor;
    sizeEntityLibStage2(config);
    uint32_t grant = config->stage2Size > budget ? config->stage2Size : budget;
    if (!layoutEntityKinds(config))
        return 0;
    *cursor += grant;
    return 1;
}

// Fails when the library is not initialised, when all maxKinds positions are taken, when the id is
// out of range, when getPool is missing, when the entity size is too small, or when getPool
// returns null.
int registerEntityKind(const EntityKindDesc *desc)
{
    EntityLibConfig &c = entityLib.config;
    if (!entityLib.initialised || desc == nullptr || c.kindCount >= c.maxKinds)
        return 0;
    // The id indexes the kind map and every collision row; an entity must
    // hold the base record, or the pool entries would overlap.
    if (desc->id > c.maxKinds || desc->getPool == nullptr || desc->entitySize < sizeof(Entity))
        return 0;
    uint32_t position = c.kindCount;
    EntityKindDesc &kind = entityLib.kinds[position];
    // Copies the descriptor, then forces the three strings to end within their arrays.
    kind = *desc;
    kind.name[sizeof(kind.name) - 1] = '\0';
    kind.folder[sizeof(kind.folder) - 1] = '\0';
    kind.extension[sizeof(kind.extension) - 1] = '\0';
    // A duplicate id remaps to the new position; the older kind stays in the table, reachable only
    // by position.
    int32_t previous = entityLib.kindMap[desc->id];
    entityLib.kindMap[desc->id] = (int32_t)position;
    ++c.kindCount;
    kind.poolBase = (uint8_t *)desc->getPool();
    // Rolls back the count, the previous map entry and the table entry, so a failed register
    // leaves the registry as it was.
    if (kind.poolBase == nullptr) {
        c.kindCount = position;
        entityLib.kindMap[desc->id] = previous;
        kind = EntityKindDesc{};
        return 0;
    }
    kind.configArray = desc->getConfigArray != nullptr ? (uint8_t *)desc->getConfigArray() : nullptr;
    // Lists, counters, config slots and the collision row stay empty until layoutEntityKinds runs.
    kind.pool = kind.active = kind.inactive = nullptr;
    kind.used = kind.activeCount = kind.inactiveCount = 0;
    kind.configsInUse = kind.activeHighWater = 0;
    kind.configSlots = nullptr;
    kind.collisionRow = nullptr;
    // The running total sizes every kind's config charge in sizeEntityLibStage2.
    entityLib.totalConfigs += desc->configCount;
    return 1;
}

EntityKindDesc *findKind(uint32_t kindId)
{
    if (!entityLib.initialised || kindId > entityLib.config.maxKinds)
        return nullptr;
    int32_t pos = entityLib.kindMap[kindId];
    if (!isRegisteredPosition(pos))
        return nullptr;
    return &entityLib.kinds[pos];
}

EntityKindDesc *getKindAt(uint32_t position)
{
    if (!entityLib.initialised || position >= entityLib.config.kindCount)
        return nullptr;
    return &entityLib.kinds[position];
}

uint32_t getKindCount() { return entityLib.initialised ? entityLib.config.kindCount : 0; }

// An id with no kind (map entry -1) copies the kind at position 0, so out is always written once
// the range checks pass.
void getKindDescriptor(uint32_t kindId, EntityKindDesc *out)
{
    if (out == nullptr || !entityLib.initialised || kindId > entityLib.config.maxKinds)
        return;
    if (entityLib.config.maxKinds == 0)
        return;
    int32_t pos = entityLib.kindMap[kindId];
    *out = entityLib.kinds[pos >= 0 ? pos : 0];
}

// Returns 1 in every case, and does nothing until layoutEntityKinds has given the kind a row. For
// each registered kind, sets this kind's row entry at that kind's id to the predicate's result;
// ids with no kind keep 0.
int setKindCollisionRow(uint32_t kindId, uint8_t (*predicate)(const EntityKindDesc *kind))
{
    EntityKindDesc *self = findKind(kindId);
    if (self == nullptr || self->collisionRow == nullptr || predicate == nullptr)
        return 1;
    for (uint32_t k = 0; k < entityLib.config.kindCount; ++k) {
        const EntityKindDesc &other = entityLib.kinds[k];
        self->collisionRow[other.id] = predicate(&other);
    }
    return 1;
}

// Entry i is the text for folder id i; setDataFolder joins each one onto the root folder.
const char *const DEFAULT_DATA_FOLDERS[10] = {
    "/USRDIR/dataDrovek/levels/",     "/USRDIR/dataDrovek/pics/level01/",
    "/USRDIR/dataDrovek/heightmaps/level01/", "/USRDIR/dataDrovek/meshes/",
    "/USRDIR/dataDrovek/anims/",      "/USRDIR/dataDrovek/entities/level01/",
    "/USRDIR/dataDrovek/blocks/",     "/USRDIR/dataDrovek/sa/",
    "/USRDIR/dataDrovek/music/level01/", "/USRDIR/dataDrovek/demos/",
};

void setStartDirectory(const char *path)
{
    if (path == nullptr)
        return;
    copyName(folderState.startDir, DATA_FOLDER_PATH_MAX, path);
    folderState.startDirSet = 1;
}

// The first call captures the current directory as the start directory, when it can be read. The
// root folder joins onto that start directory; every other folder joins onto the root. A refused
// join keeps the folder's earlier path.
void setDataFolder(const char *text, int folderId)
{
    if (text == nullptr || folderId < 0 || folderId >= DATA_FOLDER_COUNT)
        return;
    if (!folderState.startDirSet) {
        char cwd[DATA_FOLDER_PATH_MAX];
        if (getCurrentDir(cwd))
            setStartDirectory(cwd);
    }
    const char *head = folderId == DATA_FOLDER_ROOT ? folderState.startDir : folderState.folders[DATA_FOLDER_ROOT];
    // The start directory ends with '/' and the folders begin with one.
    char joined[DATA_FOLDER_PATH_MAX];
    if (!joinPath(joined, sizeof joined, head, text))
        return; // a path that does not fit is refused, not cut
    // joinPath kept the result within DATA_FOLDER_PATH_MAX, so copying it with its terminator fits
    // the slot.
    std::memcpy(folderState.folders[folderId], joined, std::strlen(joined) + 1);
    // Folder 1 is also handed to the engine's texture-path seam when one is set.
    if (folderId == 1 && engineSeams().setTexturePath != nullptr)
        engineSeams().setTexturePath(folderState.folders[1]);
}

// Returns null for a bad id. When absolute is 0, strips a leading copy of the current directory:
// with cwd "/a" and path "/a/b/", it returns "/b/".
const char *getDataFolder(int folderId, int absolute)
{
    if (folderId < 0 || folderId >= DATA_FOLDER_COUNT)
        return nullptr;
    const char *path = folderState.folders[folderId];
    if (absolute)
        return path;
    char cwd[DATA_FOLDER_PATH_MAX];
    if (!getCurrentDir(cwd))
        return path;
    size_t n = std::strlen(cwd);
    // Only a prefix may be skipped; elsewhere the absolute path still opens.
    if (std::strncmp(path, cwd, n) != 0)
        return path;
    return path + n;
}

void setDefaultDataFolders()
{
    // The root is set first, from an empty text, so it equals the start directory before the other
    // folders join onto it.
    setDataFolder("", DATA_FOLDER_ROOT);
    for (int i = 0; i < 10; ++i)
        setDataFolder(DEFAULT_DATA_FOLDERS[i], i);
}

void getEntityLibConfig(EntityLibConfig *out)
{
    if (out == nullptr)
        return;
    // Keeps the caller's maxKinds and copies every other field from the library.
    uint32_t keep = out->maxKinds;
    *out = entityLib.config;
    out->maxKinds = keep;
    // When the sound seam can count them, the live sample-slot use replaces the stored count.
    if (soundSeams().sampleSlotsInUse != nullptr)
        out->sampleSlotsUsed = soundSeams().sampleSlotsInUse();
}

void destroyAllEntities()
{
    if (!entityLib.initialised)
        return;
    // Walks the global list from the last entity to the first, then compacts the lists and
    // releases config 0 of each kind position.
    for (uint32_t i = entityLib.count; i-- > 0;)
        killEntity(entityLib.list[i]);
    compactEntityLists();
    for (uint32_t k = 0; k < entityLib.config.kindCount; ++k)
        releaseConfig(0, k);
}
