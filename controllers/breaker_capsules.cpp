/*
 * Carries out what each capsule does when the bar catches it. Every COL_ reaction passes its
 * effect to takeCapsule, which checks the capsule and its taker, scores the capsule and marks it
 * taken before running the effect. An effect changes the taker, every active projectile through
 * forEachBall, or the level's brick records. Most effects zero a timer or a scale step rather than
 * finish their change at once. registerCapsuleEffects adds all fifteen reactions to the controller
 * table as body reactions.
 */
#include "controllers/breaker_capsules.h"

#include <cstdio>
#include <cstring>

#include "controllers/breaker_collisions_local.h"
#include "controllers/breaker_rules.h"
#include "controllers/controllers.h"
#include "entity/config_slot.h"
#include "entity/controller.h"
#include "kinds/bonus.h"
#include "kinds/craft.h"
#include "kinds/projectile.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "platform/vecmath.h"

using namespace breaker;

namespace {

// The bar and the balls grow only up to this code and shrink only down to 0, so a capsule taken at
// a limit still scores but changes no size.
constexpr int SIZE_CODE_LARGEST = SIZE_CODE_COUNT - 1;
// The slow capsule's least ball speed.
constexpr float SLOW_BALL_FLOOR = 5.0f;

using Effect = void (*)(Entity *taker);

// What every capsule does before its effect: only a capsule reacts, only
// a player-controlled taker outside its life-start state takes it, and
// the capsule scores and is marked taken.
int takeCapsule(Entity *self, void *arg, Effect effect)
{
    // 0 tells the collision step that this reaction does not serve self.
    if (asBonus(self) == nullptr)
        return 0;
    Entity *taker = static_cast<Entity *>(arg);
    // 1 with nothing done: the capsule stays untaken and can still be caught later.
    if (!isPlayerControlled(taker) || (taker->stateBits & STATE_START) != 0)
        return 1;
    addPlayerScore(self->points);
    self->stateBits |= STATE_HIT;
    // The effect runs after the capsule is marked taken and scored, so an effect that ends the
    // level or kills the bar has already paid out.
    effect(taker);
    return 1;
}

template <class Fn>
void forEachBall(Fn fn)
{
    // The cast holds because only entities of the projectile kind are visited.
    forEachActive(KIND_PROJECTILE, [&](Entity *e) { fn(static_cast<ProjectileEntity *>(e)); });
}

// A new size for the bar: it starts over from its current width.
void resizeBar(CraftEntity *bar, int code)
{
    // Zeroing the timer and the step starts the resize over even when a resize is already running.
    bar->sizeTimer = 0;
    setCraftSizeCode(bar, code);
    // The starting scale is read from the packed scale[0] after the new code is set.
    bar->barScale = unpackFloatSM(bar->scale[0]);
    bar->barScaleStep = 0;
}

void resizeBall(ProjectileEntity *ball, int code)
{
    ball->ballSizeTimer = 0;
    setBallSizeCode(ball, code);
    ball->ballScale = unpackFloatSM(ball->scale[0]);
    ball->ballScaleStep = 0;
}

void widenBar(Entity *taker)
{
    CraftEntity *bar = asCraft(taker);
    // A non-craft taker or a bar already at the largest code is left as it is.
    if (bar != nullptr && craftSizeCode(bar) < SIZE_CODE_LARGEST)
        resizeBar(bar, craftSizeCode(bar) + 1);
}

void narrowBar(Entity *taker)
{
    CraftEntity *bar = asCraft(taker);
    if (bar != nullptr && craftSizeCode(bar) != 0)
        resizeBar(bar, craftSizeCode(bar) - 1);
}

void growBalls(Entity *)
{
    forEachBall([](ProjectileEntity *ball) {
        if (ballSizeCode(ball) < SIZE_CODE_LARGEST)
            resizeBall(ball, ballSizeCode(ball) + 1);
    });
}

void shrinkBalls(Entity *)
{
    forEachBall([](ProjectileEntity *ball) {
        if (ballSizeCode(ball) > 0)
            resizeBall(ball, ballSizeCode(ball) - 1);
    });
}

// The bar's regular speed-up starts its period over.
void restartSpeedUp(Entity *taker)
{
    // Only a craft has this timer; any other taker is skipped.
    if (CraftEntity *bar = asCraft(taker))
        bar->speedUpTimer = 0;
}

void slowBalls(Entity *taker)
{
    restartSpeedUp(taker);
    forEachBall([](ProjectileEntity *ball) {
        // Track 0 gives y and track 1 gives x. Both are halved, for example tracks of 20 and 12
        // become 10 and 6.
        float y = 0.5f * nominalSpeed(ball->speedTracks[0]);
        float x = 0.5f * nominalSpeed(ball->speedTracks[1]);
        // Only x is checked against the floor, and when it falls below, both tracks take the
        // floor. For example, tracks of 20 and 8 give y 10 and x 4, and both become 5.
        if (x < SLOW_BALL_FLOOR)
            x = y = SLOW_BALL_FLOOR;
        setNominalSpeed(ball->speedTracks[0], y);
        setNominalSpeed(ball->speedTracks[1], x);
    });
}

void speedBalls(Entity *taker)
{
    restartSpeedUp(taker);
    speedUpBalls();
}

void burnBalls(Entity *)
{
    forEachBall([](ProjectileEntity *ball) {
        // Zeroing the timer restarts the burn for balls that were already burning too.
        ball->burnTimer = 0;
        ball->stateBits |= STATE_BURNING;
    });
}

// The weapon holds only while the bar's weapon timer runs.
void armBarKeepingTimer(Entity *taker)
{
    taker->stateBits |= STATE_WEAPON;
}

void armBar(Entity *taker)
{
    // Unlike armBarKeepingTimer, this starts the weapon timer over, so any running weapon time is
    // renewed.
    if (CraftEntity *bar = asCraft(taker))
        bar->weaponTimer = 0;
    taker->stateBits |= STATE_WEAPON;
}

void glueBar(Entity *taker)
{
    if (CraftEntity *bar = asCraft(taker)) {
        bar->craftFlags |= CRAFT_GLUE;
        bar->glueTimer = 0;
    }
}

void killBar(Entity *taker)
{
    taker->stateBits |= STATE_DEAD;
}

void exitLevel(Entity *taker)
{
    LevelManager *level = currentLevel;
    // Only the demo game starts a level switch here; every taker gets STATE_END.
    if (level != nullptr && level->gameType == GAME_DEMO)
        startLevelSwitch(LEVEL_SWITCH_DEMO_END);
    taker->stateBits |= STATE_END;
}

// Every living brick of configuration `from` becomes a brick of `to`: its
// entity goes and its record takes the other configuration, so the level
// spawns it anew. Bricks with a state bit of `spared` stay as they are;
// without a configuration `to` nothing changes.
void rebuildBricks(const char *from, const char *to, uint64_t spared)
{
    // The target configuration is looked up once, before any brick is touched.
    int handle = findConfig(to, KIND_SETTING);
    if (handle < 0)
        return;
    forEachActive(KIND_SETTING, [&](Entity *brick) {
        int instance = brick->instance;
        InstanceRecord *r = instance >= 0 ? getInstanceRecord(instance) : nullptr;
        // A brick is skipped without a record, with a spared state bit, or when its record is
        // unused, dormant or of another configuration.
        if (r == nullptr || (brick->stateBits & spared) != 0 || (r->state & INSTANCE_USED) == 0 ||
            (r->state & INSTANCE_DORMANT) != 0 || std::strncmp(r->configName, from, sizeof r->configName) != 0)
            return;
        detachInstanceEntity(brick);
        // snprintf truncates a longer name to the field and keeps it terminated.
        std::snprintf(r->configName, sizeof r->configName, "%s", to);
        r->configHandle = (int16_t)handle;
    });
}

void explodingBricks(Entity *)
{
    rebuildBricks("brickindes", "bexplos", STATE_DEAD);
}

void indestructibleBricks(Entity *)
{
    // Bricks already struck are spared as well, so a brick hit in the same step is not made
    // indestructible.
    rebuildBricks("bexplos", "brickindes", STATE_DEAD | STATE_HIT);
}

// One more ball beside each ball made during play, leaving mirrored
// sideways, with the size and power-up timers of its source but the
// speeds and state of a new ball.
void multiplyBalls(Entity *)
{
    int handle = findConfig("ballbreaker", KIND_PROJECTILE);
    if (handle < 0)
        return;
    forEachBall([handle](ProjectileEntity *source) {
        // A ball with an instance was placed from a level record; only balls made at run time are
        // copied.
        if (source->instance >= 0)
            return;
        ProjectileEntity *ball = createProjectile(source->parent, handle);
        if (ball == nullptr)
            return;
        joinLevelOf(ball, source);
        ball->position = source->position;
        ball->spawn();
        // The x factor is negated and y kept, so the pair splits left and right from one point.
        ball->ballDirection[0] = -source->ballDirection[0];
        ball->ballDirection[1] = source->ballDirection[1];
        setBallSizeCode(ball, ballSizeCode(source));
        ball->ballScale = source->ballScale;
        ball->ballSizeTimer = source->ballSizeTimer;
        ball->burnTimer = source->burnTimer;
        ball->ballWeaponTimer = source->ballWeaponTimer;
        ball->ballScaleStep = 0;
        const uint16_t scale = packFloatSM(ball->ballScale);
        // One packed value from the copied scale goes to all three axes, matching the source's
        // current size.
        ball->scale[0] = ball->scale[1] = ball->scale[2] = scale;
        // The new ball is freed from the glue even when its source waits on the bar.
        ball->ballFlags &= (uint8_t)~BALL_GLUED;
    });
}

} // namespace

// The node slot is unused; each reaction differs only in the effect it passes.
int COL_BigBar(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, widenBar); }
int COL_SmallBar(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, narrowBar); }
int COL_BigBall(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, growBalls); }
int COL_SmallBall(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, shrinkBalls); }
int COL_SlowBall(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, slowBalls); }
int COL_SpeedBall(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, speedBalls); }
int COL_BurnBall(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, burnBalls); }
int COL_Weapon1Ball(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, armBarKeepingTimer); }
int COL_WeaponBar(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, armBar); }
int COL_GlueBar(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, glueBar); }
int COL_DeadBar(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, killBar); }
int COL_ExitBar(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, exitLevel); }
int COL_BrickExp(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, explodingBricks); }
int COL_BrickInd(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, indestructibleBricks); }
int COL_MultiBall(Entity *self, NodeSlot *, void *other) { return takeCapsule(self, other, multiplyBalls); }

void registerCapsuleEffects(void)
{
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(COL_BigBall, CTRL_BODY),
        CONTROLLER_ROW(COL_SmallBall, CTRL_BODY),
        CONTROLLER_ROW(COL_BrickExp, CTRL_BODY),
        CONTROLLER_ROW(COL_BrickInd, CTRL_BODY),
        CONTROLLER_ROW(COL_BigBar, CTRL_BODY),
        CONTROLLER_ROW(COL_SmallBar, CTRL_BODY),
        CONTROLLER_ROW(COL_DeadBar, CTRL_BODY),
        CONTROLLER_ROW(COL_ExitBar, CTRL_BODY),
        CONTROLLER_ROW(COL_WeaponBar, CTRL_BODY),
        CONTROLLER_ROW(COL_SlowBall, CTRL_BODY),
        CONTROLLER_ROW(COL_SpeedBall, CTRL_BODY),
        CONTROLLER_ROW(COL_BurnBall, CTRL_BODY),
        CONTROLLER_ROW(COL_Weapon1Ball, CTRL_BODY),
        CONTROLLER_ROW(COL_MultiBall, CTRL_BODY),
        CONTROLLER_ROW(COL_GlueBar, CTRL_BODY),
    };
    // The rows take part in collisions only after this call.
    registerControllerRows(rows);
}
