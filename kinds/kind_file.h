// A kind's configuration file as a table: the record's common head and
// tail, the fields of the file layout, the kind's format, the record codec
// and the writer of whole files. The data build and the tools need only
// this side; kinds/kind_template.h adds the run-time side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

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

// A byte colour channel to 0..1 (FieldCopy::COLOUR).
constexpr float COLOUR_SCALE = 1.0f / 255.0f;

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

// How a field's value crosses between the record and the entity that
// keeps it (or the block of the entity a kind names).
enum class FieldCopy : uint8_t {
    NONE,      // the kind's own code copies it, or nothing does
    VALUE,     // the value as it stands, widened or narrowed
    COLOUR,    // a byte colour channel <-> a 0..1 float
    PACKED_SM, // a sign-magnitude PackedFloat <-> a float
    APPLY,     // VALUE on apply only: storing leaves the record's value
};

// One field of a kind's file record: its name in data sources, where it
// lies in the file, its type (the width in the file) and element count,
// and where it lies in the kind's record type and how wide it is there
// (a file word may be held in a narrower or wider member); for a field the
// entity keeps, how it copies and where the entity keeps it.
struct KindField {
    const char *name;
    uint16_t fileOffset;
    FieldType type;
    uint16_t count;
    uint32_t nativeOffset;
    uint32_t nativeSize; // all elements
    uint8_t std;
    FieldCopy copy = FieldCopy::NONE;
    uint32_t targetOffset = 0;
    uint32_t targetSize = 0; // all elements
};

// An entry of a format table: KIND_FIELD(RecordType, "name", file offset,
// type, element count, member path, standard field).
#define KIND_FIELD(Record, name, offset, type, count, member, stdField)                                        \
    KindField                                                                                                  \
    {                                                                                                          \
        name, offset, FieldType::type, count, (uint32_t)offsetof(Record, member),                              \
            (uint32_t)sizeof(((Record *)nullptr)->member), stdField                                             \
    }

// A field the entity keeps: KIND_COPY_FIELD(RecordType, TargetType,
// "name", file offset, type, element count, record member, target member,
// FieldCopy). The target is the entity type or the block of it the kind
// copies into (copyFieldsToTarget); an entity type is not standard-layout,
// but its members lie at fixed offsets all the same.
#define KIND_COPY_FIELD(Record, Target, name, offset, type, count, member, targetMember, how)                   \
    KindField                                                                                                  \
    {                                                                                                          \
        name, offset, FieldType::type, count, (uint32_t)offsetof(Record, member),                              \
            (uint32_t)sizeof(((Record *)nullptr)->member), STD_NONE, FieldCopy::how, [] {                      \
                _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")     \
                return (uint32_t)offsetof(Target, targetMember);                                             \
                _Pragma("GCC diagnostic pop")                                                                 \
            }(),                                                                                               \
            (uint32_t)sizeof(((Target *)nullptr)->targetMember)                                                \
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
// and the values of its template steps. Format records name each value;
// those left out take the defaults here.
struct KindFormat {
    uint8_t id;
    const char *name;      // "bonus"; the folder is name + "/"
    const char *extension; // ".bonus"
    uint32_t tag;
    uint32_t version;           // the one version read
    uint16_t olderVersions[8] = {}; // recognised and refused (0 ends the list)
    uint32_t recordBytes;       // the record's size in the file
    uint32_t poolSize;
    uint32_t configCount;
    const KindField *fields;
    uint32_t fieldCount;
    const KindFlagMap *flagMap = nullptr; // nullptr: the kind configures no entity flags
    int8_t bounceShift = -1;    // first bit of the 4-bit bounce count in kindFlags, -1 none
    uint8_t createSlots = 1;    // object slots of a new record (createConfigSlots)
    bool hasEntitySlots = true; // the file carries an 'ENTI' chunk and the record child fields
    const char *defaultScene;   // the scene of object slot 0 of the built-in default
    KindRowTest rowTest;        // the kind's collision row, rebuilt at every spawn
    bool badTagMessage = false; // print "(load<Kind>Config) Error! Invalid config file!!" on a wrong tag
    // Values of a new record beyond zero and the template's (nullptr: none);
    // the data build starts each configuration from them too.
    void (*recordDefaults)(void *record) = nullptr;
};

// ---- Record <-> file bytes ----

// Reads every table field from a file record into a record in memory;
// fields outside recordBytes are skipped.
void decodeKindRecord(const KindFormat &format, const uint8_t *bytes, void *record);
// Writes every table field of a record into file bytes (recordBytes long;
// bytes no field covers are left as they are).
void encodeKindRecord(const KindFormat &format, const void *record, uint8_t *bytes);
// The copy fields of a record into their target (the entity or the block
// of it the table names) and back.
void copyFieldsToTarget(const KindFormat &format, const void *record, void *target);
void copyFieldsToRecord(const KindFormat &format, const void *target, void *record);
const KindField *findKindField(const KindFormat &format, const char *name);
int kindFieldSize(const KindField &field);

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
