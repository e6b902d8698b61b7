/*
 * Defines the record formats, storage and behaviour of six short-lived kinds. Each kind's field
 * table maps byte offsets in its record to the common fields. Its format gives that table, the
 * pool and configuration counts and a collision row test, and a KindModule ties format, storage
 * and default filler together for registration. Explosion, smoke, fire and hit share EffectEntity,
 * which keeps one kindFlags bit in effectFlags bit 0 and, for the explosion, a configuration
 * choice in bits 1-7. The grenade lowers a craft thrower's grenade count at spawn, and the missile
 * unpacks its search box from its record.
 */
#include "kinds/effects.h"

#include <cstring>

#include "entity/controller.h"
#include "entity/entity_lib.h"
#include "entity/entity_step.h"
#include "entity/motion.h"
#include "entity/node_instances.h"
#include "kinds/character.h"
#include "kinds/craft.h"
#include "platform/vecmath.h"

namespace {


// ---- Formats ----

// Explosion, fire and hit share one layout but for the hit's two
// controller ids.
#define EFFECT_COMMON_FIELDS(Record)                                                                  \
    KIND_HEAD_FIELD(Record), KIND_EFFECT_FIELDS(Record, 128), KIND_CHAIN_FIELDS(Record, 152),         \
        KIND_STD_FIELD(Record, kindFlags, 160, U32, STD_KIND_FLAGS),                                  \
        KIND_STD_FIELD(Record, effectModes, 164, U8, STD_EFFECT_MODES),                               \
        KIND_STD_FIELD(Record, effectModes2, 165, S8, STD_EFFECT_MODES2),                             \
        KIND_STD_FIELD(Record, effectRate, 166, U16, STD_EFFECT_RATE),                                \
        KIND_STD_FIELD(Record, lifetime, 168, U16, STD_LIFETIME),                                     \
        KIND_STD_FIELD(Record, lifetimeHigh, 170, U16, STD_LIFETIME_HIGH),                            \
        KIND_STD_FIELD(Record, timer, 172, U16, STD_TIMER)

// Fire uses this table too. The explosion's map collision and mind ids sit at 176 and 178, and the
// hit's sit two bytes earlier at 174 and 176.
const KindField EXPLOSION_FIELDS[] = {
    EFFECT_COMMON_FIELDS(EffectConfig),
    KIND_STD_FIELD(EffectConfig, mapCollisionId, 176, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(EffectConfig, mindId, 178, U16, STD_MIND),
};

const KindField HIT_FIELDS[] = {
    EFFECT_COMMON_FIELDS(EffectConfig),
    KIND_STD_FIELD(EffectConfig, mapCollisionId, 174, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(EffectConfig, mindId, 176, U16, STD_MIND),
};

// The smoke record orders its fields differently: effect modes and rate come before kindFlags, and
// lifetime comes last, with no lifetimeHigh.
const KindField SMOKE_FIELDS[] = {
    KIND_HEAD_FIELD(SmokeConfig),
    KIND_EFFECT_FIELDS(SmokeConfig, 128),
    KIND_CHAIN_FIELDS(SmokeConfig, 152),
    KIND_STD_FIELD(SmokeConfig, effectModes, 160, U8, STD_EFFECT_MODES),
    KIND_STD_FIELD(SmokeConfig, effectModes2, 161, S8, STD_EFFECT_MODES2),
    KIND_STD_FIELD(SmokeConfig, effectRate, 162, U16, STD_EFFECT_RATE),
    KIND_STD_FIELD(SmokeConfig, kindFlags, 164, U32, STD_KIND_FLAGS),
    KIND_STD_FIELD(SmokeConfig, timer, 168, U16, STD_TIMER),
    KIND_STD_FIELD(SmokeConfig, mapCollisionId, 170, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(SmokeConfig, mindId, 172, U16, STD_MIND),
    KIND_STD_FIELD(SmokeConfig, lifetime, 174, U16, STD_LIFETIME),
};

// The grenade record has no effect fields, so its chain follows the head directly at 128.
const KindField GRENADE_FIELDS[] = {
    KIND_HEAD_FIELD(GrenadeConfig),
    KIND_CHAIN_FIELDS(GrenadeConfig, 128),
    KIND_STD_FIELD(GrenadeConfig, kindFlags, 136, U32, STD_KIND_FLAGS),
    KIND_STD_FIELD(GrenadeConfig, lifetime, 140, U16, STD_LIFETIME),
    KIND_STD_FIELD(GrenadeConfig, lifetimeHigh, 142, U16, STD_LIFETIME_HIGH),
    KIND_STD_FIELD(GrenadeConfig, timer, 144, U16, STD_TIMER),
    KIND_STD_FIELD(GrenadeConfig, mapCollisionId, 146, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(GrenadeConfig, mindId, 148, U16, STD_MIND),
};

// The three search-box sizes fill offsets 128-133, so the chain and every later field lie eight
// bytes after the grenade's.
const KindField MISSILE_FIELDS[] = {
    KIND_HEAD_FIELD(MissileConfig),
    KIND_FIELD(MissileConfig, "searchBox", 128, U16, 3, searchBox, STD_NONE),
    KIND_CHAIN_FIELDS(MissileConfig, 136),
    KIND_STD_FIELD(MissileConfig, kindFlags, 144, U32, STD_KIND_FLAGS),
    KIND_STD_FIELD(MissileConfig, lifetime, 148, U16, STD_LIFETIME),
    KIND_STD_FIELD(MissileConfig, lifetimeHigh, 150, U16, STD_LIFETIME_HIGH),
    KIND_STD_FIELD(MissileConfig, timer, 152, U16, STD_TIMER),
    KIND_STD_FIELD(MissileConfig, mapCollisionId, 154, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(MissileConfig, mindId, 156, U16, STD_MIND),
};


// Collision rows: a burning kind meets characters, settings and lights; the grenade adds
// projectiles, grenades and missiles; the missile adds crafts; emptyRow meets no kind.
uint8_t burningRow(const EntityKindDesc *other)
{
    return other->id == KIND_CHARACTER || other->id == KIND_SETTING || other->id == KIND_LIGHT;
}

uint8_t emptyRow(const EntityKindDesc *)
{
    return 0;
}

uint8_t grenadeRow(const EntityKindDesc *other)
{
    return burningRow(other) || other->id == KIND_PROJECTILE || other->id == KIND_GRENADE ||
           other->id == KIND_MISSILE;
}

uint8_t missileRow(const EntityKindDesc *other)
{
    return grenadeRow(other) || other->id == KIND_CRAFT;
}

} // namespace

// Thirty-two explosions with five configurations; each format's pool and configuration counts have
// to match its KindStorage below.
const KindFormat EXPLOSION_FORMAT = {
    .id = KIND_EXPLOSION,
    .name = "explosion",
    .extension = ".exp",
    .tag = 0x45303030,
    .version = 261,
    .olderVersions = {257, 258, 259, 260},
    .recordBytes = 192,
    .poolSize = 32,
    .configCount = 5,
    .fields = EXPLOSION_FIELDS,
    .fieldCount = std::size(EXPLOSION_FIELDS),
    .flagMap = &KIND_FLAGS_SHIFTED,
    .bounceShift = 18,
    .defaultScene = "repere.znscene",
    .rowTest = burningRow,
};
const KindFormat SMOKE_FORMAT = {
    .id = KIND_SMOKE,
    .name = "smoke",
    .extension = ".smoke",
    .tag = 0x53303030,
    .version = 261,
    .olderVersions = {257, 258, 259, 260},
    .recordBytes = 176,
    .poolSize = 128,
    .configCount = 2,
    .fields = SMOKE_FIELDS,
    .fieldCount = std::size(SMOKE_FIELDS),
    .flagMap = &KIND_FLAGS_SHIFTED,
    .bounceShift = 18,
    .defaultScene = "repere.znscene",
    .rowTest = emptyRow,
};
const KindFormat FIRE_FORMAT = {
    .id = KIND_FIRE,
    .name = "fire",
    .extension = ".fire",
    .tag = 0x46303030,
    .version = 261,
    .olderVersions = {257, 258, 259, 260},
    .recordBytes = 192,
    .poolSize = 1,
    .configCount = 1,
    .fields = EXPLOSION_FIELDS,
    .fieldCount = std::size(EXPLOSION_FIELDS),
    .flagMap = &KIND_FLAGS_SHIFTED,
    .bounceShift = 18,
    .defaultScene = "repere.znscene",
    .rowTest = burningRow,
};
// Grenade and missile use the standard flag map with a bounce shift of 17; explosion, smoke and
// fire use the shifted map with 18, and hit uses the standard map with 18.
const KindFormat GRENADE_FORMAT = {
    .id = KIND_GRENADE,
    .name = "grenade",
    .extension = ".gren",
    .tag = 0x47303030,
    .version = 261,
    .olderVersions = {257, 258, 259, 260},
    .recordBytes = 160,
    .poolSize = 1,
    .configCount = 1,
    .fields = GRENADE_FIELDS,
    .fieldCount = std::size(GRENADE_FIELDS),
    .flagMap = &KIND_FLAGS_STANDARD,
    .bounceShift = 17,
    .defaultScene = "repere.znscene",
    .rowTest = grenadeRow,
};
// Hit and missile read version 262 and the five older ones; the other four kinds read 261 and four
// older ones.
const KindFormat HIT_FORMAT = {
    .id = KIND_HIT,
    .name = "hit",
    .extension = ".hit",
    .tag = 0x48303030,
    .version = 262,
    .olderVersions = {257, 258, 259, 260, 261},
    .recordBytes = 192,
    .poolSize = 1,
    .configCount = 1,
    .fields = HIT_FIELDS,
    .fieldCount = std::size(HIT_FIELDS),
    .flagMap = &KIND_FLAGS_STANDARD,
    .bounceShift = 18,
    .defaultScene = "repere.znscene",
    .rowTest = emptyRow,
};
const KindFormat MISSILE_FORMAT = {
    .id = KIND_MISSILE,
    .name = "missile",
    .extension = ".missile",
    .tag = 0x4D303030,
    .version = 262,
    .olderVersions = {257, 258, 259, 260, 261},
    .recordBytes = 160,
    .poolSize = 1,
    .configCount = 1,
    .fields = MISSILE_FIELDS,
    .fieldCount = std::size(MISSILE_FIELDS),
    .flagMap = &KIND_FLAGS_STANDARD,
    .bounceShift = 17,
    .defaultScene = "repere.znscene",
    .rowTest = missileRow,
};

void setEffectRecordDefaults(void *record)
{
    setKindEffectDefaults(static_cast<KindConfig *>(record));
}

namespace {

// The grenade's and missile's defaults.
void setThrownDefaults(void *record)
{
    // Sets only the tail, because grenade and missile records carry no effect fields; both
    // controller ids are looked up by name on each call.
    KindTail &tail = static_cast<KindConfig *>(record)->tail;
    tail.lifetime = 240;
    tail.timer = 32;
    tail.mapCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_MAP);
    tail.mindId = getControllerIdByName("MIND_CTRL_NONE", CTRL_MIND);
}

// The template arguments are entity type, record type, pool size and configuration count, which
// must match each format's poolSize and configCount.
KindStorage<EffectEntity, EffectConfig, 32, 5> explosionStore;
KindStorage<EffectEntity, SmokeConfig, 128, 2> smokeStore;
KindStorage<EffectEntity, EffectConfig, 1, 1> fireStore;
KindStorage<GrenadeEntity, GrenadeConfig, 1, 1> grenadeStore;
KindStorage<EffectEntity, EffectConfig, 1, 1> hitStore;
KindStorage<MissileEntity, MissileConfig, 1, 1> missileStore;

KindModule explosionModule = kindModuleOf(EXPLOSION_FORMAT, explosionStore, setEffectRecordDefaults);
KindModule smokeModule = kindModuleOf(SMOKE_FORMAT, smokeStore, setEffectRecordDefaults);
KindModule fireModule = kindModuleOf(FIRE_FORMAT, fireStore, setEffectRecordDefaults);
KindModule grenadeModule = kindModuleOf(GRENADE_FORMAT, grenadeStore, setThrownDefaults);
KindModule hitModule = kindModuleOf(HIT_FORMAT, hitStore, setEffectRecordDefaults);
KindModule missileModule = kindModuleOf(MISSILE_FORMAT, missileStore, setThrownDefaults);

// The kindFlags bit that holds the facing bit (explosion, fire, smoke) or
// the sorting bit (hit).
int effectFlagBit(uint8_t kind)
{
    // An explosion record with kindFlags 0x20 has bit 5 set, so applyOwnConfig sets effectFlags
    // bit 0; a hit reads bit 17 instead.
    return kind == KIND_HIT ? 17 : 5;
}

} // namespace

void registerExplosionKind(void) { KindCallbacks<explosionModule>::registerKind(); }
void registerSmokeKind(void) { KindCallbacks<smokeModule>::registerKind(); }
void registerFireKind(void) { KindCallbacks<fireModule>::registerKind(); }
void registerGrenadeKind(void) { KindCallbacks<grenadeModule>::registerKind(); }
void registerHitKind(void) { KindCallbacks<hitModule>::registerKind(); }
void registerMissileKind(void) { KindCallbacks<missileModule>::registerKind(); }

void setExplosionConfigChoice(Entity *explosion, int handle)
{
    if (explosion == nullptr || explosion->kind != KIND_EXPLOSION)
        return;
    EffectEntity *e = static_cast<EffectEntity *>(explosion);
    // Bit 0 is kept and the handle's low seven bits go to bits 1-7: handle 3 with bit 0 set gives
    // 0x07, and handle 130 is stored as choice 2.
    e->effectFlags = (uint8_t)((e->effectFlags & 1) | ((handle & 0x7F) << 1));
}

// ---- Explosion, smoke, fire, hit ----

int EffectEntity::testBody(Entity *other)
{
    if (kind == KIND_FIRE)
        return 0;
    return KindEntity::testBody(other);
}

void EffectEntity::applyOwnConfig(const void *record)
{
    const KindConfig *c = static_cast<const KindConfig *>(record);
    // Only bit 0 is replaced, so a configuration choice set before spawn survives the apply.
    effectFlags = (uint8_t)((effectFlags & ~1) | ((c->tail.kindFlags >> effectFlagBit(kind)) & 1));
}

void EffectEntity::storeOwnConfig(void *record) const
{
    KindConfig *c = static_cast<KindConfig *>(record);
    uint32_t bit = 1u << effectFlagBit(kind);
    // Sets or clears just this one kindFlags bit and leaves the record's other flags as they were.
    c->tail.kindFlags = (effectFlags & 1) ? (c->tail.kindFlags | bit) : (c->tail.kindFlags & ~bit);
}

int EffectEntity::defaultConfigIndex() const
{
    // The explosion's choice as stored, so choice 3 gives index 3; every other kind uses 0.
    return kind == KIND_EXPLOSION ? effectFlags >> 1 : 0;
}

void EffectEntity::displayOptions(int options[10]) const
{
    // Both arrays carry the effect's draw option and effectFlags bit 0, at indices 5 and 2 for the
    // hit and at 7 and 3 for the others.
    int x = effectDrawOption(this);
    if (kind == KIND_HIT) {
        const int hit[10] = {1, 1, effectFlags & 1, 0, 0, x, 0, 0, 0, 1};
        std::memcpy(options, hit, sizeof hit);
    } else {
        const int burning[10] = {1, -1, 1, effectFlags & 1, 0, 0, 0, x, 0, 1};
        std::memcpy(options, burning, sizeof burning);
    }
}

// ---- Grenade ----

int GrenadeEntity::spawn()
{
    // The standard spawn runs first, then takeCharacterGrenade is given the parent whatever its
    // kind.
    standardSpawn(this);
    takeCharacterGrenade(parent);
    // A craft thrower gives up one grenade; without any left its JUMP
    // action (its throw) is blocked until a grenade capsule gives more.
    CraftEntity *thrower = asCraft(parent);
    if (thrower != nullptr) {
        // A count already at 0 is not decremented, and the mask is cleared whenever the count is 0
        // after this step, so a grenade spawned by a craft with none left also blocks JUMP.
        if (thrower->hudSubCount != 0)
            thrower->hudSubCount--;
        if (thrower->hudSubCount == 0)
            thrower->pad1.andMask3 &= (uint16_t)~(1u << ACTION_JUMP);
    }
    return 0;
}

int GrenadeEntity::postThink()
{
    // The move direction flags are refreshed before the standard post-think runs.
    updateMoveDirectionFlags(this);
    return KindEntity::postThink();
}

void GrenadeEntity::displayOptions(int options[10]) const
{
    // Grenade and missile use the same fixed table, which holds no effect bits.
    static const int thrown[10] = {1, -1, 1, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(options, thrown, sizeof thrown);
}

// ---- Missile ----

int MissileEntity::spawn()
{
    // The missile's collision row is set again on every spawn, from the test its format names.
    setKindCollisionRow(KIND_MISSILE, MISSILE_FORMAT.rowTest);
    resetEntityPadState(this);
    getConfig();
    stateBits = 0;
    createEntityInstance(this);
    // prevPosition equals position, so the missile starts with zero displacement.
    prevPosition = position;
    localOrientation = PACKED_IDENTITY;
    animOrientation = PACKED_IDENTITY;
    syncEntityRotationTracks(this);
    // stateBits is cleared a second time after the instance and tracks are set up, so the missile
    // starts with none set.
    stateBits = 0;
    missileTarget = nullptr;
    return 0;
}

void MissileEntity::applyOwnConfig(const void *record)
{
    const MissileConfig *c = static_cast<const MissileConfig *>(record);
    // The sign-magnitude packed sizes become floats, and storeOwnConfig packs them back the same
    // way.
    for (int i = 0; i < 3; i++)
        searchBox[i] = unpackFloatSM(c->searchBox[i]);
}

void MissileEntity::storeOwnConfig(void *record) const
{
    MissileConfig *c = static_cast<MissileConfig *>(record);
    for (int i = 0; i < 3; i++)
        c->searchBox[i] = packFloatSM(searchBox[i]);
}

void MissileEntity::displayOptions(int options[10]) const
{
    static const int thrown[10] = {1, -1, 1, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(options, thrown, sizeof thrown);
}
