/*
 * Defines the boss kind's record layout, defaults and single-entity format, and the figure's
 * per-step behaviour. spawn loads the configuration, creates the instance, and aligns and syncs
 * the orientation tracks before arming the weapon state. think only latches state flags. postThink
 * steps the controllers, then chooses a look target and turns the head through orientFigure.
 * display either skips the figure, draws it culled, or draws it in full. remove writes the current
 * facing and configuration back. Record loading and saving go through the shared figure helpers,
 * with bossFlags holding the FIGURE_* bits.
 */
#include "kinds/boss.h"

#include "entity/controller.h"
#include "entity/entity_display.h"
#include "entity/entity_lib.h"
#include "entity/entity_queries.h"
#include "entity/entity_step.h"
#include "entity/motion.h"
#include "entity/node_instances.h"
#include "entity/targeting.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"

namespace {

// The boss looks at what lies within 1012 units (about 89 degrees) of
// straight ahead.
constexpr int AHEAD_CONE = 1012;

// Offsets run from 128 to 164 in the 176-byte record. sightBox is three packed 16-bit values. The
// STD_NONE fields (sightBox, ammo and grenades) are the boss's own and take none of the template's
// standard roles.
const KindField BOSS_FIELDS[] = {
    KIND_HEAD_FIELD(BossConfig),
    KIND_FIELD(BossConfig, "sightBox", 128, U16, 3, sightBox, STD_NONE),
    KIND_STD_FIELD(BossConfig, mapCollisionId, 136, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(BossConfig, mindId, 138, U16, STD_MIND),
    KIND_STD_FIELD(BossConfig, timer, 140, U16, STD_TIMER),
    KIND_FIELD(BossConfig, "ammo", 142, U16, 1, ammo, STD_NONE),
    KIND_STD_FIELD(BossConfig, objectSlotCount, 144, U16, STD_OBJECT_SLOT_COUNT),
    KIND_STD_FIELD(BossConfig, objectSlots, 146, S16, STD_OBJECT_SLOTS),
    KIND_STD_FIELD(BossConfig, kindFlags, 148, U32, STD_KIND_FLAGS),
    KIND_STD_FIELD(BossConfig, entitySlotCount, 152, U16, STD_ENTITY_SLOT_COUNT),
    KIND_STD_FIELD(BossConfig, entitySlots, 154, S16, STD_ENTITY_SLOTS),
    KIND_STD_FIELD(BossConfig, lifetime, 156, U16, STD_LIFETIME),
    KIND_STD_FIELD(BossConfig, entityCollisionId, 158, U16, STD_ENTITY_COLLISION),
    KIND_STD_FIELD(BossConfig, points, 160, U32, STD_POINTS),
    KIND_FIELD(BossConfig, "grenades", 164, U8, 1, grenades, STD_NONE),
};

uint8_t bossRow(const EntityKindDesc *other)
{
    // Only characters share a collision row with the boss.
    return other->id == KIND_CHARACTER;
}

// Points and the object and entity slots are not touched here. The timer defaults to 400, against
// 32 for a bonus capsule.
void setBossDefaults(void *record)
{
    BossConfig *c = static_cast<BossConfig *>(record);
    KindTail &tail = c->common.tail;
    tail.mapCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_MAP);
    tail.mindId = getControllerIdByName("MIND_CTRL_NONE", CTRL_MIND);
    tail.entityCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_ENTITY);
    tail.lifetime = 240;
    tail.timer = 400;
    c->ammo = 50;
    c->grenades = 1;
}


} // namespace

// poolSize 1 and configCount 1 match KindStorage<BossEntity, BossConfig, 1, 1> below, so at most
// one boss exists and it has one configuration. The flag map and bounce shift are the figure ones
// rather than the standard kind ones.
const KindFormat BOSS_FORMAT = {
    .id = KIND_BOSS,
    .name = "boss",
    .extension = ".boss",
    .tag = 0x424F5353,
    .version = 257,
    .olderVersions = {256},
    .recordBytes = 176,
    .poolSize = 1,
    .configCount = 1,
    .fields = BOSS_FIELDS,
    .fieldCount = std::size(BOSS_FIELDS),
    .flagMap = &FIGURE_FLAG_MAP,
    .bounceShift = FIGURE_BOUNCE_SHIFT,
    .defaultScene = "repere.znscene",
    .rowTest = bossRow,
};

namespace {

KindStorage<BossEntity, BossConfig, 1, 1> bossStore;
KindModule bossModule = kindModuleOf(BOSS_FORMAT, bossStore, setBossDefaults);

} // namespace

void registerBossKind(void)
{
    KindCallbacks<bossModule>::registerKind();
}

BossEntity *asBoss(Entity *entity)
{
    return entity != nullptr && entity->kind == KIND_BOSS ? static_cast<BossEntity *>(entity) : nullptr;
}

void BossEntity::applyOwnConfig(const void *record)
{
    // The shared figure helper does the work, with bossFlags serving as the FIGURE_* flag byte.
    applyFigureRecord(*this, *static_cast<const BossConfig *>(record), bossFlags);
}

void BossEntity::storeOwnConfig(void *record) const
{
    storeFigureRecord(*this, *static_cast<BossConfig *>(record), bossFlags);
}

int BossEntity::spawn()
{
    // The collision row test is installed again on every spawn, before anything else is set up.
    setKindCollisionRow(KIND_BOSS, bossRow);
    resetEntityPadState(this);
    // The configuration is loaded before stateBits is cleared and the instance is created, so both
    // of those work from the configured values.
    getConfig();
    stateBits = 0;
    createEntityInstance(this);
    resetEntityTracks(this);
    // The orientation is first aligned to the target segment, turning about Z. That result is then
    // copied into the local, target and animation orientations so the rotation tracks sync from
    // it.
    alignToTargetSegment(this, FACING_TURN_Z, 0);
    localOrientation = localTargetOrientation = animOrientation = orientation;
    syncEntityRotationTracks(this);
    // The animation orientation is reset to identity only after the tracks have been synced from
    // the aligned facing.
    animOrientation = PACKED_IDENTITY;
    // The weapon state is set only at the end, after the instance and tracks exist.
    stateBits = STATE_WEAPON;
    bossFlags |= FIGURE_VISIBLE;
    return 0;
}

int BossEntity::think()
{
    latchEntityStateFlags(this);
    return 0;
}

int BossEntity::postThink()
{
    updateMoveDirectionFlags(this);
    stepEntityControllers(this);
    // The turn field of flags is overwritten with 1 on every step, whatever the controllers
    // stepped just above left in it.
    flags = (flags & ~FIGURE_TURN_MASK) | (1u << FIGURE_TURN_SHIFT);
    // A figure without nodes has no head to turn, so no look target is searched for.
    if (!hasFigureNodes(this))
        return 0;
    Entity *lookAt = nullptr;
    if ((flags & ENTITY_FLAG_PLAYER) != 0) {
        // When a player drives the boss, it looks at the nearest explosion inside its sight box
        // and within the AHEAD_CONE of its facing.
        lookAt = findNearestEntityInBox(this, sightBox, KIND_EXPLOSION, 1, 0, 0, AHEAD_CONE, 1);
    } else if (currentLevel != nullptr) {
        // Only the first player instance is considered; with no current level, lookAt stays
        // nullptr.
        Entity *player = getInstanceEntity(currentLevel->playerInstance[0]);
        if (player != nullptr && !isInViewCone(this, &player->position, AHEAD_CONE))
            lookAt = player;
    }
    // Called even when lookAt is nullptr, so the head is updated on every step that the figure has
    // nodes.
    orientFigure(this, lookAt, head, true);
    return 0;
}

int BossEntity::testAttack(Entity *other)
{
    // Entities without the player flag are never hit, and no volume test runs for them.
    if ((other->flags & ENTITY_FLAG_PLAYER) == 0)
        return 0;
    return testVolumes(this, other, &attackVolume, &other->bodyVolume);
}

int BossEntity::display()
{
    LevelManager *level = currentLevel;
    // A suspended level shows no boss at all, not even culled.
    if (level != nullptr && level->levelSuspended == 1)
        return 0;
    int compute = 1;
    // With view culling off, the figure always counts as visible and drawFigure is asked to
    // compute (compute 1).
    if ((flags & ENTITY_FLAG_VIEW_CULLING) == 0) {
        flags &= ~ENTITY_FLAG_OUT_OF_VIEW;
    } else {
        // Bit 0 of updateEntityBounds marks the figure as outside the view; only the culled form
        // is drawn then.
        if (updateEntityBounds(this) & 1) {
            flags |= ENTITY_FLAG_OUT_OF_VIEW;
            drawFigureCulled(this);
            return 0;
        }
        flags &= ~ENTITY_FLAG_OUT_OF_VIEW;
        // compute is 1 only when culling is off, that is, when updateEntityBounds has not run on
        // this path.
        compute = 0;
    }
    drawFigure(this, compute, sightBox, true);
    return 0;
}

int BossEntity::remove()
{
    destroyEntityInstance(this);
    // The local orientation takes the current facing before storeEntityInInstance runs.
    localOrientation = orientation;
    storeEntityInInstance(this);
    storeConfig(config);
    return 0;
}
