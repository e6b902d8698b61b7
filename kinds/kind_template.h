// The template every entity kind is built on: the configuration record's
// common head and tail, the file layout described as a table of fields,
// the loader, the built-in default, the configuration slots, registration,
// and the standard forms of the thirteen entity operations. A kind module
// gives its format table, its record and entity types, and overrides the
// operations where it departs from the standard forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <vector>

#include "entity/entity.h"

struct ZnFile;
struct EntityKindDesc;

// One motion track's configuration (10 bytes in the file).
struct TrackConfig {
    uint16_t maxSpeed;
    uint16_t nominalSpeed;
    uint16_t gravity;
    uint16_t deceleration;
    uint16_t trackFlags; // the low byte is the track's flag byte
};

// The 128-byte head most records start with: the scale, then the three
// speed tracks and the nine angle tracks.
struct KindHead {
    uint16_t scale[4];
    TrackConfig speedTracks[3];
    TrackConfig angleTracks[9];
};
static_assert(sizeof(KindHead) == 128, "the head is the file's 128 bytes");

// The effect controllers' targets: scales and colours at spawn and at the
// end of the effect.
struct EffectBlock {
    uint16_t startScale[4];
    uint16_t endScale[4];
    uint8_t startColour[4];
    uint8_t endColour[4];
};

// The tail fields every kind draws from; a kind's format table says which
// of them its file holds and where.
struct KindTail {
    uint16_t objectSlotCount;
    int16_t objectSlots;
    uint16_t entitySlotCount;
    int16_t entitySlots;
    uint32_t kindFlags;
    uint16_t mapCollisionId;
    uint16_t mindId;
    uint16_t entityCollisionId;
    uint16_t timer;
    uint16_t lifetime;
    uint16_t lifetimeHigh; // the word after `lifetime` that its 32-bit store fills (0 or 0xFFFF)
    uint32_t points;
    EffectBlock effect;
    uint8_t effectModes;
    int8_t effectModes2;
    uint16_t effectRate; // sign-magnitude PackedFloat
};

// The common part of every configuration record in memory. A kind's record
// type holds it as its first member, named `common`, and adds its own
// fields after it.
struct KindConfig {
    KindHead head;
    KindTail tail;
};

// The largest record any kind keeps in memory (loaders stage a record on
// the stack while nested configurations load).
constexpr size_t KIND_RECORD_MAX = 1024;

// ---- The file layout as a table ----

enum class FieldType : uint8_t { U8, S8, U16, S16, U32, S32, F32 };

// Which standard field a table entry is (apply and store treat these).
enum StdField : uint8_t {
    STD_NONE = 0,
    STD_HEAD,
    STD_TRACKS, // the head's twelve tracks alone, in a record without the scale
    STD_OBJECT_SLOT_COUNT,
    STD_OBJECT_SLOTS,
    STD_ENTITY_SLOT_COUNT,
    STD_ENTITY_SLOTS,
    STD_KIND_FLAGS,
    STD_MAP_COLLISION,
    STD_MIND,
    STD_ENTITY_COLLISION,
    STD_TIMER,
    STD_LIFETIME,
    STD_LIFETIME_HIGH,
    STD_POINTS,
    STD_EFFECT_BLOCK, // marks the block's first entry (startScale)
    STD_EFFECT_MODES,
    STD_EFFECT_MODES2,
    STD_EFFECT_RATE,
    STD_FIELD_COUNT
};

// One field of a kind's file record: its name in data sources, where it
// lies in the file, its type (the width in the file) and element count,
// and where it lies in the kind's record type and how wide it is there
// (a file word may be held in a narrower or wider member).
struct KindField {
    const char *name;
    uint16_t fileOffset;
    FieldType type;
    uint16_t count;
    uint32_t nativeOffset;
    uint32_t nativeSize; // all elements
    uint8_t std;
};

// An entry of a format table: KIND_FIELD(RecordType, "name", file offset,
// type, element count, member path, standard field).
#define KIND_FIELD(Record, name, offset, type, count, member, stdField)                                        \
    KindField                                                                                                  \
    {                                                                                                          \
        name, offset, FieldType::type, count, (uint32_t)offsetof(Record, member),                              \
            (uint32_t)sizeof(((Record *)nullptr)->member), stdField                                             \
    }

// The 128-byte head at offset 0 (the record type's `common.head`).
#define KIND_HEAD_FIELD(Record) KIND_FIELD(Record, "head", 0, U16, 64, common.head, STD_HEAD)
// The twelve motion tracks alone (120 bytes) at offset `at`, for records
// without the scale head (held in the record type's `common.head`).
#define KIND_TRACKS_FIELD(Record, at)                                                                        \
    KindField                                                                                                  \
    {                                                                                                          \
        "tracks", at, FieldType::U16, 60, (uint32_t)offsetof(Record, common.head.speedTracks),                 \
            (uint32_t)(sizeof(TrackConfig) * 12), STD_TRACKS                                                   \
    }
// The 24-byte effect block at offset `at`: startScale, endScale, startColour, endColour.
#define KIND_EFFECT_FIELDS(Record, at)                                                                       \
    KIND_FIELD(Record, "startScale", at, U16, 4, common.tail.effect.startScale, STD_EFFECT_BLOCK),              \
        KIND_FIELD(Record, "endScale", (at) + 8, U16, 4, common.tail.effect.endScale, STD_NONE),                \
        KIND_FIELD(Record, "startColour", (at) + 16, U8, 4, common.tail.effect.startColour, STD_NONE),          \
        KIND_FIELD(Record, "endColour", (at) + 20, U8, 4, common.tail.effect.endColour, STD_NONE)
// The four chain fields: object-slot count and chain, child-record count
// and chain, u16/s16 each from offset `at`.
#define KIND_CHAIN_FIELDS(Record, at)                                                                        \
    KIND_FIELD(Record, "objectSlotCount", at, U16, 1, common.tail.objectSlotCount, STD_OBJECT_SLOT_COUNT),      \
        KIND_FIELD(Record, "objectSlots", (at) + 2, S16, 1, common.tail.objectSlots, STD_OBJECT_SLOTS),         \
        KIND_FIELD(Record, "entitySlotCount", (at) + 4, U16, 1, common.tail.entitySlotCount,                    \
                   STD_ENTITY_SLOT_COUNT),                                                                     \
        KIND_FIELD(Record, "entitySlots", (at) + 6, S16, 1, common.tail.entitySlots, STD_ENTITY_SLOTS)
// A standard tail field by its common name: kindFlags, mapCollisionId,
// mindId, entityCollisionId, timer, lifetime, lifetimeHigh, points,
// effectModes, effectModes2, effectRate.
#define KIND_STD_FIELD(Record, member, offset, type, stdField) \
    KIND_FIELD(Record, #member, offset, type, 1, common.tail.member, stdField)

// The source bit in `kindFlags` of each of the seventeen configured entity
// flag bits 5-9, 12, 14-17, 19-22 and 24-26, in that order.
struct KindFlagMap {
    uint8_t source[17];
};
extern const KindFlagMap KIND_FLAGS_STANDARD; // kindFlags bits 0-16
extern const KindFlagMap KIND_FLAGS_SHIFTED;  // bit 5 is a kind bit: 0-4, 6-17
// The entity flag bits a map feeds, in the same order.
extern const uint8_t KIND_FLAG_TARGETS[17];

using KindRowTest = uint8_t (*)(const EntityKindDesc *other);

// Everything fixed about a kind: its registration values, its file format
// and the values of its template steps.
struct KindFormat {
    uint8_t id;
    const char *name;      // "bonus"; the folder is name + "/"
    const char *extension; // ".bonus"
    uint32_t tag;
    uint32_t version;           // the one version read
    uint16_t olderVersions[8];  // recognised and refused (0 ends the list)
    uint32_t recordBytes;       // the record's size in the file
    uint32_t poolSize;
    uint32_t configCount;
    const KindField *fields;
    uint32_t fieldCount;
    const KindFlagMap *flagMap; // nullptr: the kind configures no entity flags
    int8_t bounceShift;         // first bit of the 4-bit bounce count in kindFlags, -1 none
    uint8_t createSlots;        // object slots of a new record (createConfigSlots)
    bool hasEntitySlots;        // the file carries an 'ENTI' chunk and the record child fields
    const char *defaultScene;   // the scene of object slot 0 of the built-in default
    KindRowTest rowTest;        // the kind's collision row, rebuilt at every spawn
    bool badTagMessage;         // print "(load<Kind>Config) Error! Invalid config file!!" on a wrong tag
    // Values of a new record beyond zero and the template's (nullptr: none);
    // the data build starts each configuration from them too.
    void (*recordDefaults)(void *record) = nullptr;
};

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

// ---- Record <-> file bytes ----

// Reads every table field from a file record into a record in memory;
// fields outside recordBytes are skipped.
void decodeKindRecord(const KindFormat &format, const uint8_t *bytes, void *record);
// Writes every table field of a record into file bytes (recordBytes long;
// bytes no field covers are left as they are).
void encodeKindRecord(const KindFormat &format, const void *record, uint8_t *bytes);
const KindField *findKindField(const KindFormat &format, const char *name);
int kindFieldSize(const KindField &field);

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
// A byte colour channel to 0..1.
constexpr float COLOUR_SCALE = 1.0f / 255.0f;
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

// ---- Writing configuration files (the data build and the tests) ----

// A whole configuration file: tag, version, the record encoded from
// `record`, then the 'OBJS' chunk bytes and, for kinds with child records,
// the 'ENTI' chunk bytes (both written by entity/kind_file_writer.h).
std::vector<uint8_t> writeKindConfigFile(const KindFormat &format, const void *record,
                                         const std::vector<uint8_t> &objectChunk,
                                         const std::vector<uint8_t> &entityChunk);
// A record's values as a built-in default has them, for writers: the
// default track block, scale 1.0 and the default flag bits (no slots).
void fillKindRecordDefaults(const KindFormat &format, KindConfig *record);
