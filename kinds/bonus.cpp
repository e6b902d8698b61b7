/*
 * Defines the bonus kind's record layout, defaults and file format, and the capsule entity's own
 * behaviour. The format ties the field table, the defaults, the collision row test and the
 * 32-entity, 17-configuration storage into one module that registerBonusKind hands to the kind
 * template. createBonus makes an unspawned capsule and keeps the caller's configuration handle,
 * which defaultConfigIndex later returns. applyOwnConfig and storeOwnConfig carry the capsule bit
 * between record kindFlags bit 17 and bonusFlags in opposite directions, so a record read into a
 * capsule and written back keeps it.
 */
#include "kinds/bonus.h"

#include "entity/controller.h"
#include "entity/entity_lib.h"
#include "entity/node_instances.h"
#include "kinds/state_bits.h"
#include "level/instances.h"

namespace {

// kindFlags bit 17: the capsule bit.
constexpr uint32_t CAPSULE_KIND_BIT = 1u << 17;

// Offsets run from 128 to 156 inside the 160-byte record, after the head field. Each copy field
// names both the record member and the BonusEntity member, and copyFieldsToTarget and
// copyFieldsToRecord move the value between them.
const KindField BONUS_FIELDS[] = {
    KIND_HEAD_FIELD(BonusConfig),
    KIND_CHAIN_FIELDS(BonusConfig, 128),
    KIND_STD_FIELD(BonusConfig, kindFlags, 136, U32, STD_KIND_FLAGS),
    KIND_STD_FIELD(BonusConfig, points, 140, U32, STD_POINTS),
    KIND_STD_FIELD(BonusConfig, timer, 144, U16, STD_TIMER),
    KIND_STD_FIELD(BonusConfig, mapCollisionId, 146, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(BonusConfig, mindId, 148, U16, STD_MIND),
    KIND_STD_FIELD(BonusConfig, entityCollisionId, 150, U16, STD_ENTITY_COLLISION),
    KIND_COPY_FIELD(BonusConfig, BonusEntity, "grenadeBonus", 152, U8, 1, grenadeBonus, grenadeBonus, VALUE),
    KIND_COPY_FIELD(BonusConfig, BonusEntity, "lifeBonus", 153, U8, 1, lifeBonus, lifeBonus, VALUE),
    KIND_STD_FIELD(BonusConfig, lifetime, 154, U16, STD_LIFETIME),
    KIND_COPY_FIELD(BonusConfig, BonusEntity, "ammoBonus", 156, S16, 1, ammoBonus, ammoBonus, VALUE),
};

// Capsules meet the players: characters and crafts.
uint8_t bonusRow(const EntityKindDesc *other)
{
    // The row value is 1 for a character or a craft and 0 for every other kind.
    return other->id == KIND_CHARACTER || other->id == KIND_CRAFT;
}

// Only the tail controllers, lifetime, timer and points and the three bonus amounts are set.
// Anything else in the record stays as the caller passed it.
void setBonusDefaults(void *record)
{
    BonusConfig *c = static_cast<BonusConfig *>(record);
    KindTail &tail = c->common.tail;
    tail.mapCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_MAP);
    tail.mindId = getControllerIdByName("MIND_CTRL_NONE", CTRL_MIND);
    tail.entityCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_ENTITY);
    tail.lifetime = 240;
    tail.timer = 32;
    tail.points = 0;
    c->grenadeBonus = 20;
    c->lifeBonus = 1;
    c->ammoBonus = 40;
}

} // namespace

// Files of versions 257 to 262 are read as older formats besides the current 263. poolSize 32 and
// configCount 17 are the same numbers given to KindStorage below, and the two places must agree.
const KindFormat BONUS_FORMAT = {
    .id = KIND_BONUS,
    .name = "bonus",
    .extension = ".bonus",
    .tag = 0x424F4E55,
    .version = 263,
    .olderVersions = {257, 258, 259, 260, 261, 262},
    .recordBytes = 160,
    .poolSize = 32,
    .configCount = 17,
    .fields = BONUS_FIELDS,
    .fieldCount = std::size(BONUS_FIELDS),
    .flagMap = &KIND_FLAGS_STANDARD,
    .bounceShift = 18,
    .defaultScene = "repere.znscene",
    .rowTest = bonusRow,
};

namespace {

KindStorage<BonusEntity, BonusConfig, 32, 17> bonusStore;
KindModule bonusModule = kindModuleOf(BONUS_FORMAT, bonusStore, setBonusDefaults);

} // namespace

void registerBonusKind(void) { KindCallbacks<bonusModule>::registerKind(); }

BonusEntity *asBonus(Entity *entity)
{
    return entity != nullptr && entity->kind == KIND_BONUS ? static_cast<BonusEntity *>(entity) : nullptr;
}

BonusEntity *createBonus(Entity *parent, int handle)
{
    // configChoice is a signed byte taken as a handle by getConfig: only
    // the kind's own handles are stored.
    if (handle < 0 || handle >= (int)BONUS_FORMAT.configCount)
        return nullptr;
    // Passing createEntity's result through asBonus turns a failed creation into nullptr.
    // configChoice is therefore written only on a real capsule.
    BonusEntity *capsule = asBonus(createEntity(KIND_BONUS, parent, 0));
    if (capsule != nullptr)
        capsule->configChoice = (int8_t)handle;
    return capsule;
}

// ---- BonusEntity ----

void BonusEntity::spawnPlaced()
{
    // A capsule spawns upright.
    orientation = localOrientation = PACKED_IDENTITY;
}

int BonusEntity::display()
{
    // A capsule whose life or bounces are over stays until it is killed,
    // unseen.
    if ((stateBits & (STATE_DEAD | STATE_HIT)) != 0)
        return 0;
    // A capsule still alive and unbounced draws like any other template entity.
    return KindEntity::display();
}

int BonusEntity::remove()
{
    destroyEntityInstance(this);
    storeEntityInInstance(this);
    // The capsule's swing negates this speed back and forth; the
    // configuration keeps it positive.
    if (speedTracks[2].turnRate < 0)
        speedTracks[2].turnRate = (int16_t)-speedTracks[2].turnRate;
    // storeConfig runs after the sign correction, so the record always receives the non-negative
    // turn rate.
    storeConfig(config);
    return 0;
}

void BonusEntity::applyOwnConfig(const void *record)
{
    const BonusConfig *c = static_cast<const BonusConfig *>(record);
    // Only the BONUS_CAPSULE bit is replaced; the other bits of bonusFlags are kept. For example,
    // kindFlags 0x00020000 sets bit 0x01, and kindFlags 0 clears it.
    bonusFlags = (uint8_t)((bonusFlags & ~BONUS_CAPSULE) | ((c->common.tail.kindFlags & CAPSULE_KIND_BIT) ? BONUS_CAPSULE : 0));
    copyFieldsToTarget(BONUS_FORMAT, c, this);
}

void BonusEntity::storeOwnConfig(void *record) const
{
    BonusConfig *c = static_cast<BonusConfig *>(record);
    KindTail &tail = c->common.tail;
    // This is the reverse of applyOwnConfig: only kindFlags bit 17 changes, and every other flag
    // in the record is kept.
    tail.kindFlags = (bonusFlags & BONUS_CAPSULE) ? (tail.kindFlags | CAPSULE_KIND_BIT)
                                                  : (tail.kindFlags & ~CAPSULE_KIND_BIT);
    copyFieldsToRecord(BONUS_FORMAT, this, c);
}

int BonusEntity::defaultConfigIndex() const
{
    // Returns the handle stored by createBonus, so a capsule created at run time uses its
    // creator's configuration instead of a fixed default.
    return configChoice;
}
