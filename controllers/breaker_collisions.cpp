#include "controllers/breaker_collisions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controllers/breaker_capsules.h"
#include "controllers/breaker_collisions_local.h"
#include "controllers/breaker_rules.h"
#include "controllers/controllers.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "entity/collision_volumes.h"
#include "entity/config_slot.h"
#include "entity/controller.h"
#include "entity/entity_step.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "kinds/bonus.h"
#include "kinds/craft.h"
#include "kinds/effects.h"
#include "kinds/projectile.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "platform/math_tables.h"
#include "platform/vecmath.h"
#include "sound/sample_bank.h"

using namespace breaker;

namespace {

// Capsule drops: at most one test every 60 steps, a chance of 68 percent
// and 2 more every ten levels.
constexpr uint32_t DROP_GATE_STEPS = 60;
constexpr int32_t DROP_CHANCE_BASE = 68;
constexpr uint8_t DROP_CYCLE_LAST = 12;
constexpr int CAPSULE_CHOICES = 16;
// Brick hits of normal balls: from the 9th of every 16 the ball is
// nudged sideways, the 17th starts over with a nudge on both axes.
constexpr uint8_t HITS_BEFORE_NUDGE = 8;
constexpr uint8_t HITS_PER_CYCLE = 16;
// The least size of a ball's vertical factor after the 17th hit's nudge.
constexpr float MIN_VERTICAL_FACTOR = 0.25f;
// A burning ball bounces off bricks with more hits than this left.
constexpr int16_t BURN_THROUGH_HITS = 10;
// A ball returned by the bar sits this far (x its scale) above the contact.
constexpr float BALL_LIFT = 20.0f;
constexpr int32_t ENEMY_NO_BOUNCE_STEPS = 60;
// Bricks and the other pieces a level places for the brick-breaker.
constexpr int BRICK_LEVEL_LAST = 1999;

const char *const CAPSULES[CAPSULE_CHOICES] = {"large", "burn",  "min", "weapon1", "glue", "max",
                                               "multi", "speed", "slow", "small",  "ind",  "max",
                                               "exp",   "exit",  "life", "death"};

// Each ball reaction drops capsules with its own alternation: a value of
// the cycle 1, 2, ..., 12, 0, 1, ... and a random value in turn.
struct DropAlternation {
    uint8_t alternate;
    uint8_t cycle;
    uint8_t choice;
};

// Program-wide; the gate step belongs to the level being played.
struct DropState {
    uint32_t gateStep;
    uint32_t gateRestarts; // the step counter's restarts when gateStep was taken
    int32_t chance;
    uint8_t brickHits;
    DropAlternation normal;
    DropAlternation burning;
};

DropState drop;

bool onLastLevels(const LevelManager *level)
{
    const char *name = level->script.loadedScriptName;
    return std::strcmp(name, "level099") == 0 || std::strcmp(name, "level100") == 0;
}

// The capsule drop of a ball reaction at the entity it hit.
void dropCapsule(DropAlternation &alternation, const Entity *at)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    // The gate counts steps of the level being played: a step remembered
    // from another level no longer holds drops back.
    if (drop.gateRestarts != getStepCounterRestarts()) {
        drop.gateRestarts = getStepCounterRestarts();
        drop.gateStep = 0;
    }
    uint32_t now = getStepCounter();
    if (now - drop.gateStep <= DROP_GATE_STEPS)
        return;
    drop.gateStep = now;
    if (100.0f * randomFloat() <= (float)(100 - drop.chance))
        return;
    alternation.alternate ^= 1;
    if (alternation.alternate != 0) {
        alternation.cycle = alternation.cycle >= DROP_CYCLE_LAST ? 0 : (uint8_t)(alternation.cycle + 1);
        alternation.choice = alternation.cycle;
    } else {
        alternation.choice = (uint8_t)((int)(64.0f * randomFloat()) & (CAPSULE_CHOICES - 1));
    }
    // A capsule without a configuration is not made.
    BonusEntity *capsule = createBonus(level, findConfig(capsuleForChoice(alternation.choice), KIND_BONUS));
    if (capsule == nullptr)
        return;
    joinLevelOf(capsule, level);
    capsule->position = at->position;
    capsule->spawn();
    const uint16_t one = packFloatSM(1.0f);
    capsule->scale[0] = capsule->scale[1] = capsule->scale[2] = one;
}

// v plus the amount, or minus it when v is 0.
float nudged(float v, float amount)
{
    return v == 0.0f ? v - amount : v + amount;
}

// The vertical nudge: the amount added to the factor (subtracted from a
// factor of 0), which may turn the ball round. The bar and the walls turn
// the factor's sign but never change its size, so a sum near 0 would leave
// the ball crawling across the field for good: it is lifted to a small
// floor on the sum's side (upward for a sum of exactly 0).
float nudgedVertical(float v, float amount)
{
    float sum = nudged(v, amount);
    if (std::fabs(sum) >= MIN_VERTICAL_FACTOR)
        return sum;
    return sum > 0.0f ? MIN_VERTICAL_FACTOR : -MIN_VERTICAL_FACTOR;
}

// The sides of a brick a ball meets, as a normal from the ball toward the
// brick on x and y: the contact's own normal while the ball's centre is
// outside the brick's box. A ball faster than its radius per pass can end
// a pass with its centre inside the box, where the contact names no side:
// then the sides are those of the box the ball's step began beyond, and
// for a ball whose step began inside (a brick rebuilt over it, a ball grown
// into one) the side nearest its centre.
void sidesMet(const ShapeContact &contact, const CollisionVolume &ball, const CollisionVolume &brick, float normal[2])
{
    normal[0] = contact.normal.x;
    normal[1] = contact.normal.y;
    if (normal[0] != 0.0f || normal[1] != 0.0f)
        return;
    const float centre[2] = {brick.endPoint.x, brick.endPoint.y};
    const float start[2] = {ball.position.x, ball.position.y};
    const float end[2] = {ball.endPoint.x, ball.endPoint.y};
    float lo[2], hi[2];
    for (int axis = 0; axis < 2; axis++) {
        lo[axis] = centre[axis] + unpackFloatSM((uint16_t)brick.boxMin[axis]);
        hi[axis] = centre[axis] + unpackFloatSM((uint16_t)brick.boxMax[axis]);
        normal[axis] = start[axis] < lo[axis] ? 1.0f : start[axis] > hi[axis] ? -1.0f : 0.0f;
    }
    if (normal[0] != 0.0f || normal[1] != 0.0f)
        return;
    int nearest = 0;
    float nearestDepth = 0.0f;
    for (int axis = 0; axis < 2; axis++) {
        float depth = std::min(end[axis] - lo[axis], hi[axis] - end[axis]);
        if (axis == 0 || depth < nearestDepth) {
            nearest = axis;
            nearestDepth = depth;
        }
    }
    normal[nearest] = end[nearest] - lo[nearest] < hi[nearest] - end[nearest] ? 1.0f : -1.0f;
}

// A ball against a brick: turned away from the brick on the sides it met,
// back to where its step began on those axes, scored and maybe a capsule.
// A ball that touches a brick but moves toward it on none of those sides
// is leaving it (its step began against the brick): it goes on, as
// stepping it back would hold it against the brick for ever.
void bounceOffBrick(ProjectileEntity *ball, Entity *brick, DropAlternation &alternation)
{
    // The ball's volume where the collision step's current pass tested it:
    // the pass that found the touch, not the end of the step, which may lie
    // deep inside the brick.
    CollisionVolume mine = projectileSubStepVolume(ball, ball->attackVolume);
    ShapeContact contact{};
    if (!testCollisionVolumes(ball, brick, &mine, &brick->bodyVolume, &contact))
        return;
    // The normal points from the ball to the brick; a positive direction
    // factor moves the ball toward lower coordinates.
    float normal[2];
    sidesMet(contact, mine, brick->bodyVolume, normal);
    bool toward[2] = {false, false};
    for (int axis = 0; axis < 2; axis++)
        toward[axis] = normal[axis] != 0.0f && ball->ballDirection[axis] * normal[axis] < 0.0f;
    if (!toward[0] && !toward[1])
        return;
    brick->stateBits |= STATE_HIT;
    // Back to where the step began on the axes it turns on; along the
    // brick's side the ball goes on, or a ball caught where two bricks meet
    // would be put back in the same place at every step.
    float *position[2] = {&ball->position.x, &ball->position.y};
    const float start[2] = {ball->prevPosition.x, ball->prevPosition.y};
    for (int axis = 0; axis < 2; axis++) {
        if (toward[axis]) {
            *position[axis] = start[axis];
            ball->ballDirection[axis] = -ball->ballDirection[axis];
        }
    }
    ball->attackVolume.endPoint = ball->position;
    updateEntityNodeTransforms(ball);
    ball->speedTracks[0].speed = ball->speedTracks[1].speed = 0;

    if (++drop.brickHits > HITS_PER_CYCLE) {
        drop.brickHits = 0;
        float r1 = randomFloat();
        ball->ballDirection[0] = nudged(ball->ballDirection[0], r1 * 0.5f + 0.25f);
        float r2 = randomFloat();
        ball->ballDirection[1] = nudgedVertical(ball->ballDirection[1], r2);
    } else if (drop.brickHits > HITS_BEFORE_NUDGE) {
        float r = randomFloat();
        ball->ballDirection[0] = nudged(ball->ballDirection[0], r * 0.25f + 0.05f);
    }

    if (isBreakingHit(brick) && (ball->ballFlags & BALL_REACTED) == 0) {
        addPlayerScore(brick->points);
        dropCapsule(alternation, brick);
    }
    ball->ballFlags |= BALL_REACTED;
}

// A ball against the wandering enemy: it is hit and the ball turns back,
// pushed hard unless it waits on the bar.
void bounceOffEnemy(ProjectileEntity *ball, Entity *enemy)
{
    enemy->stateBits |= STATE_HIT;
    addPlayerScore(enemy->points);
    ball->ballDirection[0] = -ball->ballDirection[0];
    ball->ballDirection[1] = -ball->ballDirection[1];
    if ((ball->ballFlags & BALL_GLUED) == 0) {
        ball->ballDirection[0] += std::max(2.1f, 4.0f * randomFloat());
        ball->ballDirection[1] += std::max(2.1f, 4.0f * randomFloat());
    }
}

// The normal ball's reaction, with the drop alternation of its caller.
void ballReaction(ProjectileEntity *ball, Entity *other, DropAlternation &alternation)
{
    if ((other->stateBits & STATE_HIT) != 0)
        return;
    drop.chance = capsuleDropChance();
    if (other->kind == KIND_SETTING)
        bounceOffBrick(ball, other, alternation);
    else if (other->kind == KIND_CRAFT)
        bounceOffEnemy(ball, other);
}

// Half the width of a node's object (its mesh bounds), 0 without one.
float objectHalfWidth(const NodeSlot *node)
{
    ZnObject *object = node != nullptr ? znGetObject(node->object) : nullptr;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (object == nullptr || znGetObjectBounds(lo, hi, object) == 0)
        return 0.0f;
    return 0.5f * (hi[0] - lo[0]);
}

// The bar's glue takes a ball: onto the bar, upward, at the speeds its
// configuration gives.
void glueBall(CraftEntity *bar, ProjectileEntity *ball, float halfWidth)
{
    float reach = halfWidth * unpackFloatSM(bar->scale[0]);
    if (ball->position.x < bar->position.x - reach)
        ball->position.x = bar->position.x - reach;
    else if (ball->position.x > bar->position.x + reach)
        ball->position.x = bar->position.x + reach;
    playSample(findSample("ballglue.wav"), 0, 0.5f, 1.0f, 0);
    ball->ballDirection[0] = 1.0f;
    ball->ballDirection[1] = -1.0f;
    ball->ballSpin[0] = ball->ballSpin[1] = 0.0f;
    const KindConfig *config = static_cast<const KindConfig *>(ball->config);
    if (config != nullptr) {
        ball->speedTracks[1].turnRate = (int16_t)config->head.speedTracks[1].nominalSpeed;
        setNominalSpeed(ball->speedTracks[0],
                        1.5f * unpackTrackValue((int16_t)config->head.speedTracks[0].nominalSpeed));
    }
}

// A brick that is not yet hit burns: an explosion where it stands, its
// points.
void burnBrick(Entity *brick)
{
    if ((brick->stateBits & STATE_HIT) != 0)
        return;
    int handle = findConfig("exploz08", KIND_EXPLOSION);
    Entity *explosion = handle >= 0 ? createEntity(KIND_EXPLOSION, brick, 0) : nullptr;
    if (explosion != nullptr) {
        setExplosionConfigChoice(explosion, handle);
        joinLevelOf(explosion, brick->level);
        explosion->position = brick->position;
        explosion->spawn();
    }
    brick->stateBits |= STATE_HIT;
    addPlayerScore(brick->points);
}

// The enemy's drift along one axis turns away from the brick (the normal
// points from the brick to the enemy; a positive drift moves toward lower
// coordinates).
void driftAway(SpeedTrack &track, float normal)
{
    float drift = nominalSpeed(track);
    if ((normal > 0.0f && drift > 0.0f) || (normal < 0.0f && drift < 0.0f))
        setNominalSpeed(track, -drift);
}

} // namespace

void breaker::joinLevelOf(Entity *e, const Entity *from)
{
    if (from != nullptr) {
        e->level = from->level;
        e->input1 = from->input1;
        e->input2 = from->input2;
    }
    e->flags &= ~ENTITY_FLAG_PLAYER;
}

bool levelHasBrickWithConfig(int handle)
{
    if (handle < 0)
        return false;
    bool found = false;
    forEachActive(KIND_SETTING, [&](Entity *e) {
        if (e->instance < BRICK_INSTANCE_FIRST || e->instance > BRICK_LEVEL_LAST)
            return;
        const InstanceRecord *r = getInstanceRecord(e->instance);
        if (r != nullptr && r->configHandle == handle)
            found = true;
    });
    return found;
}

const char *capsuleForChoice(int choice)
{
    LevelManager *level = currentLevel;
    choice &= CAPSULE_CHOICES - 1;
    bool lastLevels = level != nullptr && onLastLevels(level);
    switch (choice) {
    case 10:
        if (findConfig("ind", KIND_BONUS) < 0 || levelHasBrickWithConfig(findConfig("brickindes", KIND_SETTING)))
            return "multi";
        break;
    case 12:
        if (lastLevels)
            return "multi";
        if (findConfig("exp", KIND_BONUS) < 0 || levelHasBrickWithConfig(findConfig("bexplos", KIND_SETTING)))
            return "speed";
        break;
    case 13:
        if (lastLevels)
            return "multi";
        break;
    default:
        break;
    }
    return CAPSULES[choice];
}

int32_t capsuleDropChance(void)
{
    LevelManager *level = currentLevel;
    int number = level != nullptr ? level->playerLevel[level->currentPlayer ? 1 : 0] : 0;
    return DROP_CHANCE_BASE + 2 * ((number + 1) / 10);
}

int COL_barBreaker(Entity *self, NodeSlot *node, void *arg)
{
    CraftEntity *bar = asCraft(self);
    if (bar == nullptr)
        return 0;
    ProjectileEntity *ball = asProjectile(static_cast<Entity *>(arg));
    if (ball == nullptr || (ball->ballFlags & BALL_REACTED) != 0)
        return 1;
    CollisionVolume mine = craftPassVolume(bar, bar->attackVolume);
    ShapeContact contact{};
    if (!testCollisionVolumes(ball, bar, &ball->attackVolume, &mine, &contact))
        return 1;
    ball->ballFlags |= BALL_REACTED;
    ball->speedTracks[0].speed = ball->speedTracks[1].speed = 0;
    ball->position.y = contact.point.y + BALL_LIFT * unpackFloatSM(ball->scale[0]);
    if ((bar->stateBits & STATE_START) == 0)
        ball->stateBits |= STATE_HIT;

    float halfWidth = objectHalfWidth(node);
    LevelManager *level = currentLevel;
    if (level == nullptr || (level->levelFlags & LEVEL_FLAG_START) == 0) {
        bool glued = (ball->ballFlags & BALL_GLUED) != 0;
        if ((bar->craftFlags & CRAFT_GLUE) != 0 && !glued)
            glueBall(bar, ball, halfWidth);
        else if (isPlayerControlled(ball->parent) && !glued && ball->ballDirection[1] > 0.0f)
            bar->stateBits = (bar->stateBits | STATE_HIT) & ~stateBit(16);
    }
    // The further from the centre, the steeper, toward the side it hit;
    // a bar without width sends the ball straight up.
    ball->ballDirection[0] = halfWidth != 0.0f ? -(ball->position.x - bar->position.x) / halfWidth : 0.0f;
    if (ball->ballDirection[1] > 0.0f)
        ball->ballDirection[1] = -ball->ballDirection[1];
    if ((bar->craftFlags & CRAFT_GLUE) != 0)
        ball->ballFlags |= BALL_GLUED;
    return 1;
}

int COL_ballBreaker(Entity *self, NodeSlot *, void *arg)
{
    ProjectileEntity *ball = asProjectile(self);
    if (ball == nullptr)
        return 0;
    Entity *other = static_cast<Entity *>(arg);
    if (other != nullptr)
        ballReaction(ball, other, drop.normal);
    return 1;
}

int COL_ballBurn(Entity *self, NodeSlot *, void *arg)
{
    ProjectileEntity *ball = asProjectile(self);
    if (ball == nullptr)
        return 0;
    Entity *other = static_cast<Entity *>(arg);
    if (other == nullptr || (other->kind != KIND_SETTING && other->kind != KIND_CRAFT))
        return 1;
    if (other->kind == KIND_SETTING) {
        if (other->lifeCounter > BURN_THROUGH_HITS) {
            ballReaction(ball, other, drop.burning);
            return 1;
        }
        drop.chance = capsuleDropChance();
        burnBrick(other);
    }
    // Whatever burns scores again when this was its breaking hit.
    bool breaking = other->kind == KIND_SETTING ? isBreakingHit(other) : other->lifeCounter == 0;
    if (breaking && (ball->ballFlags & BALL_REACTED) == 0) {
        addPlayerScore(other->points);
        dropCapsule(drop.burning, other);
    }
    ball->ballFlags |= BALL_REACTED;
    if (other->kind == KIND_CRAFT) {
        other->stateBits |= STATE_HIT;
        addPlayerScore(other->points);
    }
    return 1;
}

int COL_ballWeapon1(Entity *self, NodeSlot *, void *arg)
{
    ProjectileEntity *shot = asProjectile(self);
    if (shot == nullptr)
        return 0;
    Entity *other = static_cast<Entity *>(arg);
    if (other == nullptr)
        return 1;
    if (other->kind == KIND_SETTING) {
        ShapeContact contact{};
        if (!testCollisionVolumes(shot, other, &shot->attackVolume, &other->bodyVolume, &contact))
            return 1;
        other->stateBits |= STATE_HIT;
        addPlayerScore(other->points);
        shot->position.x += contact.push.x;
        shot->position.y += contact.push.y;
        shot->position.z += contact.push.z;
        // Away from the brick on the axes the contact names.
        const float normal[2] = {contact.normal.x, contact.normal.y};
        for (int axis = 0; axis < 2; axis++)
            if (normal[axis] != 0.0f)
                shot->ballDirection[axis] = normal[axis] > 0.0f ? 1.0f : -1.0f;
    } else if (other->kind == KIND_CRAFT) {
        other->stateBits |= STATE_HIT;
        addPlayerScore(other->points);
        shot->ballDirection[0] = -shot->ballDirection[0];
        shot->ballDirection[1] = -shot->ballDirection[1];
    }
    return 1;
}

int COL_nmiBreaker(Entity *self, NodeSlot *, void *arg)
{
    CraftEntity *enemy = asCraft(self);
    if (enemy == nullptr)
        return 0;
    Entity *other = static_cast<Entity *>(arg);
    if (other == nullptr)
        return 1;
    if (isPlayerControlled(other)) {
        addPlayerScore(enemy->points);
        enemy->stateBits |= STATE_HIT;
    } else if (other->kind == KIND_SETTING) {
        enemy->craftFlags &= (uint16_t)~CRAFT_TOUCHING_BRICK;
        ShapeContact contact{};
        if (testCollisionVolumes(other, enemy, &other->bodyVolume, &enemy->bodyVolume, &contact)) {
            enemy->craftFlags |= CRAFT_TOUCHING_BRICK;
            enemy->noBounceSteps = ENEMY_NO_BOUNCE_STEPS;
            driftAway(enemy->speedTracks[0], contact.normal.x);
            driftAway(enemy->speedTracks[1], contact.normal.y);
        }
    }
    return 1;
}

// Registering the list also puts the drop state at its start values. The
// wandering enemy's body reaction follows the capsule effects' in its
// family.
void registerBreakerCollisions(void)
{
    drop = DropState{};
    drop.chance = DROP_CHANCE_BASE;
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(COL_barBreaker, CTRL_ATTACK),
        CONTROLLER_ROW(COL_ballBreaker, CTRL_ATTACK),
        CONTROLLER_ROW(COL_ballBurn, CTRL_ATTACK),
        CONTROLLER_ROW(COL_ballWeapon1, CTRL_ATTACK),
        CONTROLLER_ROW(COL_nmiBreaker, CTRL_BODY),
    };
    registerControllerRows(rows);
}
