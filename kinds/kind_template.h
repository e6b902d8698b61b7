// The template every entity kind is built on: the configuration slots,
// the loader, the built-in default, registration, and the standard forms
// of the thirteen entity operations over the file format of
// kinds/kind_file.h. A kind module gives its format table, its record and
// entity types, and overrides the operations where it departs from the
// standard forms.
#pragma once

#include <cstdint>
#include <type_traits>

#include "entity/entity.h"
#include "kinds/kind_file.h"

struct ZnFile;

// The run-time side of a kind: its format, record and entity sizes, its
// storage and its hooks.
struct KindModule {
    const KindFormat *format;
    uint32_t recordSize;  // sizeof the kind's record type
    uint32_t entitySize;  // sizeof the kind's entity type
    void *pool;           // entity 0 of the pool
    void *configs;        // configCount records
    void *staging;        // the record the loader and the default fill
    // set<Kind>DefaultControllers: default controller ids and the kind's
    // own default values.
    void (*setDefaultControllers)(void *record);
    // Optional: the kind's own steps at the end of its built-in default,
    // before the resources load (the light's and cursor's scenes, flags).
    void (*finishDefault)(void *record);
};

// A kind's storage: its entity pool, its configuration records and its
// staging record.
template <class EntityType, class Record, uint32_t Pool, uint32_t Configs>
struct KindStorage {
    EntityType pool[Pool];
    Record configs[Configs];
    Record staging;
};

// The module of a kind over its storage.
template <class Store>
KindModule kindModuleOf(const KindFormat &format, Store &store, void (*defaults)(void *),
                        void (*finishDefault)(void *) = nullptr)
{
    using EntityType = std::remove_reference_t<decltype(store.pool[0])>;
    return KindModule{&format,        sizeof store.staging, sizeof(EntityType), store.pool, store.configs,
                      &store.staging, defaults,             finishDefault};
}

// ---- Template members ----

// A kind's own step of the loader, run on the record once its chunks are
// read and before their resources load (the scroll reads its text there);
// 0 refuses the file.
using KindLoadStep = int (*)(KindModule &module, void *record);

// Reads one configuration file from an open file into the staging record;
// nullptr for a wrong tag or version, a short record or a refusing step
// (the chains already read are freed then).
void *loadKindConfig(KindModule &module, ZnFile *file, KindLoadStep step = nullptr);
// Opens "<entity folder><kind>/<name><extension>" and reads it; nullptr for
// a null name, one holding a path, or a file that cannot be opened or read.
void *loadKindConfigFile(KindModule &module, const char *name, KindLoadStep step = nullptr);
// The built-in default in the staging record.
void *getDefaultKindConfig(KindModule &module);
// Frees the slot chains of configuration handle; an invalid handle prints
// the kind's message and frees nothing.
void deleteKindConfig(KindModule &module, int handle);
// Gives a record its object slots, the first with one animation slot driven
// by "ANM_CTRL_SPECTATOR", and an empty child-record chain.
void createConfigSlots(KindModule &module, KindConfig *record);
// Fills the kind's descriptor and registers it; the result of
// registerEntityKind.
int registerKindModule(KindModule &module, void *(*getPool)(), void *(*getConfigArray)(),
                       void *(*loadConfig)(const char *), void *(*defaultConfig)(), void (*deleteConfig)(int));
// The registered module of a kind id, nullptr when none.
KindModule *findKindModule(uint32_t kindId);
// The record of configuration handle h of a module, nullptr outside 0..configs-1.
void *kindConfigRecord(KindModule &module, int handle);

// The descriptor callbacks of one module, as plain functions.
template <KindModule &M>
struct KindCallbacks {
    static void *getPool() { return M.pool; }
    static void *getConfigArray() { return M.configs; }
    static void *loadConfig(const char *name) { return loadKindConfigFile(M, name); }
    static void *defaultConfig() { return getDefaultKindConfig(M); }
    static void deleteConfig(int handle) { deleteKindConfig(M, handle); }
    static int registerKind()
    {
        return registerKindModule(M, getPool, getConfigArray, loadConfig, defaultConfig, deleteConfig);
    }
};

// ---- Configuration records and entities ----

// The configuration handle getConfig picks for an entity: its instance's,
// else its child record's, else defaultIndex; handles outside the kind's
// configurations give 0.
int kindConfigHandle(KindModule &module, Entity *entity, int defaultIndex);
// applyConfig and storeConfig of the common fields (head, flags, tail).
void applyKindConfig(const KindModule &module, Entity *entity, const KindConfig *record);
void storeKindConfig(const KindModule &module, const Entity *entity, KindConfig *record);
// The configured entity flag bits of a kindFlags word, and the word with
// the entity's bits written back (other bits kept).
uint32_t entityFlagsFromKindFlags(const KindFlagMap &map, uint32_t kindFlags);
uint32_t kindFlagsWithEntityFlags(const KindFlagMap &map, uint32_t kindFlags, uint32_t entityFlags);

// Entity bits the kinds share.
constexpr uint8_t BEHAVIOUR_ANIMATION_LOCK = 0x40;      // `behaviour` bit 6: the animation holds
constexpr uint8_t BEHAVIOUR_FACES_LEFT = 0x80;          // `behaviour` bit 7
constexpr uint32_t ENTITY_STATUS_EFFECT_COLOUR = 0x40;  // an effect controller ran this step
constexpr uint32_t ENTITY_FLAG_AIM_TURNING = 1u << 13;  // the entity turns toward its aim
// The longest configuration path the kinds build.
constexpr int KIND_PATH_BYTES = 1024;

// An entity of a template kind. The standard forms of the operations are
// here; a kind overrides those it departs from. Its module is found
// through the entity's kind id.
struct KindEntity : Entity {
    int spawn() override;       // the standard spawn
    int think() override;       // latch the contact flags, follow the attach target
    int preFrame() override;    // nothing
    int testAttack(Entity *other) override;
    int testBody(Entity *other) override;
    int onAttack(Entity *other) override;
    int onBody(Entity *other) override;
    int collideEntity(Entity *other) override;
    int display() override;     // the display skeleton with displayOptions
    int postThink() override;   // stepEntityControllers
    int remove() override;      // destroy nodes, store into the instance and the configuration
    int applyConfig(void *config) override;
    int storeConfig(void *config) override;

    // The kind's own fields of its record, after the common ones.
    virtual void applyOwnConfig(const void *record);
    virtual void storeOwnConfig(void *record) const;
    // The kind's own step of the standard spawn: the entity is configured
    // and its instance created; its tracks are reset after this.
    virtual void spawnPlaced();
    // getConfig's handle for an entity from neither an instance nor a
    // child record (the kind's default index, or its configChoice).
    virtual int defaultConfigIndex() const;
    // The ten drawEntityMeshes options of an entity in view; option 2 (the
    // matrix recomputation) is -1 to take it from the view test.
    virtual void displayOptions(int options[10]) const;

    KindModule &module() const;
    // Binds the entity to its configuration record and applies it.
    void getConfig();
};

// The standard forms, for kinds that add steps around them. The standard
// spawn runs the entity's spawnPlaced between placing and the track reset.
void standardSpawn(KindEntity *entity);
void standardRemove(KindEntity *entity);
void standardThink(Entity *entity);
// The display skeleton: the view test, then gatherEntityLights,
// drawEntityMeshes with the options (option 2, when -1, from the view test:
// 1 without it, 0 when it already computed the matrices), then the
// collision-volume and (with childBounds) child-bound passes of the level's
// flags. Returns 1 when the entity was drawn in view.
int displaySkeleton(Entity *entity, const int options[10], bool childBounds = true);
// The collision-volume and (with childBounds) child-bound passes the
// level's flags ask for after an entity is drawn.
void drawLevelPasses(Entity *entity, bool childBounds = true);
// The fraction b / c of the collision step's current pass (c passes in the
// status bits 10-14, b in 15-19); false when the entity has no passes.
bool collisionPassFraction(const Entity *entity, float *fraction);
// The point a fraction of the way from a volume's position to its end point.
Vec4 volumePointAt(const CollisionVolume &volume, float fraction);
// The effect option X of the effect kinds: colour mode bit 0 while an
// effect controller ran this step.
int effectDrawOption(const Entity *entity);
// 1 when the two volumes touch (testCollisionVolumes as 0 or 1).
int testVolumes(Entity *self, Entity *other, CollisionVolume *mine, CollisionVolume *theirs);

// The effect fields most built-in defaults share: start and end scales
// 1.0, colours 0, effect modes 0, colour step 1, effect rate 0.0996,
// lifetime 240, timer 32, and no map-collision controller and no mind.
void setKindEffectDefaults(KindConfig *record);

// The active entities of a kind as the entity list's last compaction left
// them; nullptr (count 0) for a kind that is not registered. Entities
// killed since are still listed: test isEntityActive.
Entity **activeEntitiesOfKind(uint32_t kind, uint32_t *count);

// The first channel of the material of a 3D object's first mesh group
// (the texture frame the brick-breaker cycles); nullptr when the object
// has no mesh or its material does not exist.
struct ZnMaterialChannel *objectMeshChannel(int object);
