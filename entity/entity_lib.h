// The entity library: its count table, its two start-up stages carved
// from the arena, the kind registry and the data folders.
#pragma once

#include <cstdint>

struct Entity;
struct ConfigSlot;

// Counts, sizes and counters of the library. The start-up fills the counts
// (setEntityLibDefaults gives its values); the pools keep the counters.
struct EntityLibConfig {
    uint32_t maxEntities;
    uint32_t maxKinds;
    uint32_t entitySlots;
    uint32_t objectSlots;
    uint32_t animSlots;
    uint32_t ctrlSlots;
    uint32_t sampleSlots;
    uint32_t nodeSlots;
    uint32_t childSlots;
    uint32_t maskSlots;
    uint32_t anmControllers;
    uint32_t envControllers;
    uint32_t mindControllers;
    uint32_t nodeControllers;
    uint32_t bodyControllers;
    uint32_t attackControllers;
    uint32_t mapControllers;
    uint32_t entityControllers;
    uint32_t maskDataBytes;
    uint32_t soundBytes;
    uint32_t scratchBytes;
    uint32_t kindCount;
    uint32_t entitySlotsUsed, objectSlotsUsed, animSlotsUsed, ctrlSlotsUsed;
    uint32_t sampleSlotsUsed, nodeSlotsUsed, childSlotsUsed, maskSlotsUsed;
    uint32_t anmUsed, envUsed, mindUsed, nodeUsed, bodyUsed, attackUsed, mapUsed, entityUsed;
    uint32_t maskDataUsed, scratchUsed;
    uint32_t entitySlotBytes, objectSlotBytes, animSlotBytes, ctrlSlotBytes, nodeSlotBytes, childSlotBytes;
    uint32_t stage1Size, stage2Size;
    uint8_t *arena;
};

// Budgets the start-up grants at least (it grants the need when larger).
constexpr uint32_t ENTITY_STAGE1_BUDGET = 1638400;
constexpr uint32_t ENTITY_STAGE2_BUDGET = 65536;

// A kind's registration record and the run-time part the library keeps.
struct EntityKindDesc {
    uint32_t id;
    char name[30];
    char folder[31];
    char extension[15];
    uint32_t poolSize;
    uint32_t entitySize;
    void *(*getPool)();
    uint32_t configCount;
    uint32_t configSize;
    void *(*getConfigArray)();
    void *(*loadConfig)(const char *name);
    void *(*defaultConfig)();
    void (*deleteConfig)(int slot);

    uint8_t *poolBase;
    Entity **pool;     // taken entries first, active before inactive after compaction
    Entity **active;
    Entity **inactive;
    uint32_t used;
    uint32_t activeCount;
    uint32_t inactiveCount;
    uint32_t configsInUse;
    uint32_t activeHighWater;
    uint8_t *configArray;
    ConfigSlot *configSlots;
    uint8_t *collisionRow; // maxKinds + 1 bytes, indexed by the other kind's id
};

constexpr int DATA_FOLDER_COUNT = 11;
constexpr int DATA_FOLDER_ROOT = 10;
constexpr int DATA_FOLDER_ENTITIES = 5;
constexpr int DATA_FOLDER_MASKS = 7;
constexpr int DATA_FOLDER_PATH_MAX = 1024;

// The start-up's counts.
void setEntityLibDefaults(EntityLibConfig *config);

// Stage 1: sizes (with this host's record sizes) and carves the entity
// lists, kind table, slot pools, masks, controller tables, sample slots and
// scratch block at config->arena; clears the controllers and registers
// their defaults. Each returns 1, or 0 for a null table.
int sizeEntityLibStage1(EntityLibConfig *config);
int initEntityLibPools(EntityLibConfig *config);
// Stage 2: per-kind pool arrays, collision rows and configuration slots,
// then every kind's "defaultConfig".
int sizeEntityLibStage2(EntityLibConfig *config);
int layoutEntityKinds(EntityLibConfig *config);

// Start-up helpers: carve a stage at *cursor, granting max(budget, need),
// and advance the cursor by the grant. Stage 1 also sets the data folders.
// 0 for a null table or cursor.
int initEntityLibStage1(EntityLibConfig *config, uint32_t budget, uint8_t **cursor);
int initEntityLibStage2(EntityLibConfig *config, uint32_t budget, uint8_t **cursor);

int registerEntityKind(const EntityKindDesc *desc);
// Copies a kind's record with its run-time part; kinds never registered
// copy the first registered kind's record; ids above maxKinds do nothing.
void getKindDescriptor(uint32_t kindId, EntityKindDesc *out);
// The library's record of a registered kind, nullptr for any other id.
EntityKindDesc *findKind(uint32_t kindId);
EntityKindDesc *getKindAt(uint32_t position); // table position < kindCount
uint32_t getKindCount();
int setKindCollisionRow(uint32_t kindId, uint8_t (*predicate)(const EntityKindDesc *kind));

// The start directory every data folder hangs from, with a trailing '/'.
// When never set, folder 10 takes the current directory when it is set.
void setStartDirectory(const char *path);
void setDataFolder(const char *text, int folderId);
// absolute 0: the path relative to the current directory when that is a
// prefix of it, else the absolute path. nullptr for ids outside 0..10.
const char *getDataFolder(int folderId, int absolute);
// The relative paths the start-up gives folders 0..9.
extern const char *const DEFAULT_DATA_FOLDERS[10];
void setDefaultDataFolders();

void getEntityLibConfig(EntityLibConfig *out);
void destroyAllEntities();
