/*
 * Registers the projectile kind and supplies its helpers: the collision row, a pool of 64 entities
 * with eight configurations, the size-code and glue helpers, and the sub-step volume.
 * createProjectile makes an unspawned entity and keeps the chosen configuration handle, which
 * defaultConfigIndex returns. Spawn prepares the tracks and lets the parent shape the shot: a
 * character spends a round, and a craft passes on its glue and resets the ball's size. It then
 * sets four sub-steps in status. The collision tests sweep this entity's own volume through
 * projectileSubStepVolume, and the facing bit travels both ways between kindFlags bit 21 and
 * BALL_FACING.
 */
#include "kinds/projectile.h"

#include <cstring>

#include "entity/config_slot.h"
#include "entity/entity_lib.h"
#include "entity/motion.h"
#include "entity/node_instances.h"
#include "kinds/character.h"
#include "kinds/craft.h"
#include "kinds/state_bits.h"
#include "level/instances.h"
#include "platform/motion_track.h"
#include "platform/vecmath.h"

namespace {

constexpr int16_t PACKED_FORTY = 0x4220;
// kindFlags bit 21: the ball's facing bit.
constexpr uint32_t FACING_KIND_BIT = 1u << 21;
// The collision step's sub-steps: the count in status bits 10-14, the
// current one in bits 15-19.
constexpr uint32_t SUB_STEP_COUNT_MASK = 0x1F << 10;
// Written into status bits 10-14 at spawn: 4 << 10 is 0x1000.
constexpr uint32_t BALL_SUB_STEPS = 4;

// Effect fields from 128 and chain fields from 152, then the common tail from 160 to 178 of the
// 192-byte record.
const KindField PROJECTILE_FIELDS[] = {
    KIND_HEAD_FIELD(ProjectileConfig),
    KIND_EFFECT_FIELDS(ProjectileConfig, 128),
    KIND_CHAIN_FIELDS(ProjectileConfig, 152),
    KIND_STD_FIELD(ProjectileConfig, kindFlags, 160, U32, STD_KIND_FLAGS),
    KIND_STD_FIELD(ProjectileConfig, lifetime, 164, U16, STD_LIFETIME),
    KIND_STD_FIELD(ProjectileConfig, lifetimeHigh, 166, U16, STD_LIFETIME_HIGH),
    KIND_STD_FIELD(ProjectileConfig, effectModes, 168, U8, STD_EFFECT_MODES),
    KIND_STD_FIELD(ProjectileConfig, effectModes2, 169, S8, STD_EFFECT_MODES2),
    KIND_STD_FIELD(ProjectileConfig, effectRate, 170, U16, STD_EFFECT_RATE),
    KIND_STD_FIELD(ProjectileConfig, timer, 172, U16, STD_TIMER),
    KIND_STD_FIELD(ProjectileConfig, mapCollisionId, 174, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(ProjectileConfig, mindId, 176, U16, STD_MIND),
};

// 1 for these six kinds and 0 for the rest, other projectiles included.
uint8_t projectileRow(const EntityKindDesc *other)
{
    switch (other->id) {
    case KIND_CHARACTER:
    case KIND_SETTING:
    case KIND_LIGHT:
    case KIND_GRENADE:
    case KIND_MISSILE:
    case KIND_CRAFT:
        return 1;
    default:
        return 0;
    }
}

// A character's shot takes one of its rounds, and the last one leaves it
// with the first weapon alone. A player's hero already on that weapon
// fires without counting: false then, and the shot keeps no sub-steps.
bool takeCharacterShot(Entity *parent)
{
    // A parent that is not a character always counts as a shot. Running out assigns STATE_WEAPON,
    // replacing every other state bit: ammo 1 becomes 0 and stateBits becomes STATE_WEAPON, while
    // ammo 3 only drops to 2.
    CharacterEntity *shooter = asCharacter(parent);
    if (shooter == nullptr)
        return true;
    if (isPlayerControlled(shooter) && (shooter->stateBits & STATE_WEAPON) != 0)
        return false;
    if (shooter->ammo != 0)
        shooter->ammo--;
    if (shooter->ammo == 0)
        shooter->stateBits = STATE_WEAPON;
    return true;
}

void setProjectileDefaults(void *record)
{
    setKindEffectDefaults(static_cast<KindConfig *>(record));
}

} // namespace

const KindFormat PROJECTILE_FORMAT = {
    .id = KIND_PROJECTILE,
    .name = "projectile",
    .extension = ".proj",
    .tag = 0x50303030,
    .version = 263,
    .olderVersions = {257, 258, 259, 260, 261, 262},
    .recordBytes = 192,
    .poolSize = 64,
    .configCount = 8,
    .fields = PROJECTILE_FIELDS,
    .fieldCount = std::size(PROJECTILE_FIELDS),
    .flagMap = &KIND_FLAGS_STANDARD,
    .bounceShift = 17,
    .defaultScene = "repere.znscene",
    .rowTest = projectileRow,
};

namespace {

KindStorage<ProjectileEntity, ProjectileConfig, 64, 8> projectileStore;
KindModule projectileModule = kindModuleOf(PROJECTILE_FORMAT, projectileStore, setProjectileDefaults);

} // namespace

void registerProjectileKind(void) { KindCallbacks<projectileModule>::registerKind(); }

ProjectileEntity *asProjectile(Entity *entity)
{
    return entity != nullptr && entity->kind == KIND_PROJECTILE ? static_cast<ProjectileEntity *>(entity) : nullptr;
}

ProjectileEntity *createProjectile(Entity *parent, int handle)
{
    // configChoice is one byte: a failed look-up (-1) would read as 255.
    if (handle < 0 || handle >= (int)PROJECTILE_FORMAT.configCount)
        return nullptr;
    ProjectileEntity *ball = asProjectile(createEntity(KIND_PROJECTILE, parent, 0));
    if (ball != nullptr)
        ball->configChoice = (uint8_t)handle;
    return ball;
}

int ballSizeCode(const ProjectileEntity *ball)
{
    // ballFlags 0x05 gives 0x04 >> 2 = 1, the normal size, with the facing bit masked away.
    return (ball->ballFlags & BALL_SIZE_MASK) >> BALL_SIZE_SHIFT;
}

void setBallSizeCode(ProjectileEntity *ball, int code)
{
    // The code is masked to three bits: 5 is stored as 5, and 8 as 0.
    ball->ballFlags = (uint8_t)((ball->ballFlags & ~BALL_SIZE_MASK) | ((code << BALL_SIZE_SHIFT) & BALL_SIZE_MASK));
}

float sizeCodeFactor(int code)
{
    static const float factors[SIZE_CODE_COUNT] = {0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
    return code >= 0 && code < SIZE_CODE_COUNT ? factors[code] : 0.0f;
}

void releaseGluedBalls(void)
{
    uint32_t n = 0;
    Entity **balls = activeEntitiesOfKind(KIND_PROJECTILE, &n);
    for (uint32_t i = 0; i < n; i++)
        if (isEntityActive(balls[i]))
            static_cast<ProjectileEntity *>(balls[i])->ballFlags &= (uint8_t)~BALL_GLUED;
}

CollisionVolume projectileSubStepVolume(const Entity *entity, const CollisionVolume &volume)
{
    CollisionVolume swept = volume;
    float f = 0.0f;
    // When collisionPassFraction reports no fraction, the copy comes back unchanged. Otherwise
    // only the end point's x, y, z move to that fraction along the volume, and w is kept.
    if (collisionPassFraction(entity, &f)) {
        Vec4 end = volumePointAt(volume, f);
        swept.endPoint = Vec4{end.x, end.y, end.z, volume.endPoint.w};
    }
    return swept;
}

// ---- ProjectileEntity ----

int ProjectileEntity::spawn()
{
    setKindCollisionRow(KIND_PROJECTILE, projectileRow);
    resetEntityPadState(this);
    getConfig();
    speedTracks[0].maxSpeed = PACKED_FORTY;
    speedTracks[1].maxSpeed = PACKED_FORTY;
    // Only track 0's turn rate is raised, to 1.5 times the configured value, by unpacking, scaling
    // and repacking.
    speedTracks[0].turnRate = packTrackValue(unpackTrackValue(speedTracks[0].turnRate) * 1.5f);
    stateBits = 0;
    createEntityInstance(this);
    resetEntityTracks(this);
    prevPosition = position;
    localOrientation = PACKED_IDENTITY;
    animOrientation = PACKED_IDENTITY;
    syncEntityRotationTracks(this);
    stateBits = 0;
    // A positive factor moves toward negative coordinates, so the ball starts toward negative x
    // and positive y.
    ballDirection[0] = 1.0f;
    ballDirection[1] = -1.0f;
    ballSpin[0] = ballSpin[1] = 0.0f;
    if (!takeCharacterShot(parent))
        return 0;

    CraftEntity *craft = asCraft(parent);
    if (craft != nullptr) {
        // The craft's glue flag decides whether the new ball waits on the bar.
        ballFlags = (uint8_t)((ballFlags & ~BALL_GLUED) | ((craft->craftFlags & CRAFT_GLUE) ? BALL_GLUED : 0));
        setBallSizeCode(this, SIZE_CODE_NORMAL);
        burnTimer = ballWeaponTimer = ballSizeTimer = 0;
        ballScale = 1.0f;
        updateEntityNodeTransforms(this);
        // The craft's count drops by one per ball but never below 0.
        if (craft->hudCount != 0)
            craft->hudCount--;
    }
    // Only the count bits are replaced; the current sub-step in bits 15-19 is left as it is.
    status = (status & ~SUB_STEP_COUNT_MASK) | (BALL_SUB_STEPS << 10);
    return 0;
}

int ProjectileEntity::postThink()
{
    // Cleared after each think, so BALL_REACTED covers only the step in progress.
    ballFlags &= (uint8_t)~BALL_REACTED;
    return KindEntity::postThink();
}

int ProjectileEntity::remove()
{
    destroyEntityInstance(this);
    storeEntityInInstance(this);
    // Balls and shots made at run time leave their configuration as it was.
    if (instance >= 0)
        storeConfig(config);
    return 0;
}

int ProjectileEntity::testAttack(Entity *other)
{
    // Only this projectile's volume is swept; the other entity's body volume is tested as it
    // stands, in both the attack and the body test.
    CollisionVolume volume = projectileSubStepVolume(this, attackVolume);
    return testVolumes(this, other, &volume, &other->bodyVolume);
}

int ProjectileEntity::testBody(Entity *other)
{
    CollisionVolume volume = projectileSubStepVolume(this, bodyVolume);
    return testVolumes(this, other, &volume, &other->bodyVolume);
}

void ProjectileEntity::applyOwnConfig(const void *record)
{
    const KindConfig *c = static_cast<const KindConfig *>(record);
    // kindFlags bit 21 becomes BALL_FACING; storeOwnConfig writes it back and leaves every other
    // bit as it was.
    ballFlags = (uint8_t)((ballFlags & ~BALL_FACING) | ((c->tail.kindFlags & FACING_KIND_BIT) ? BALL_FACING : 0));
}

void ProjectileEntity::storeOwnConfig(void *record) const
{
    KindConfig *c = static_cast<KindConfig *>(record);
    c->tail.kindFlags = (ballFlags & BALL_FACING) ? (c->tail.kindFlags | FACING_KIND_BIT)
                                                  : (c->tail.kindFlags & ~FACING_KIND_BIT);
}

int ProjectileEntity::defaultConfigIndex() const
{
    return configChoice;
}

void ProjectileEntity::displayOptions(int options[10]) const
{
    // Entry 3 carries the facing bit and entry 7 the effect option; the other entries are fixed.
    const int ball[10] = {1, -1, 1, ballFlags & BALL_FACING, 0, 0, 0, effectDrawOption(this), 0, 1};
    std::memcpy(options, ball, sizeof ball);
}
