#include "controllers/breaker_minds.h"

#include <cstring>

#include "controllers/breaker_collisions_local.h"
#include "controllers/breaker_rules.h"
#include "controllers/controllers.h"
#include "engine/records.h"
#include "engine/scene.h"
#include "entity/controller.h"
#include "entity/entity.h"
#include "entity/entity_step.h"
#include "entity/slot_pool.h"
#include "kinds/craft.h"
#include "kinds/projectile.h"
#include "kinds/setting.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "platform/math_tables.h"
#include "platform/motion_track.h"
#include "platform/vecmath.h"

namespace {

using breaker::nominalSpeed;

constexpr uint32_t DEMO_STEP_MASK = 0xFFF;
constexpr uint32_t DEMO_END_STEP = 0x800;
constexpr uint8_t CONTACT_LOCK = 0x40;
// On "level099" balls are lost only while this piece stands.
constexpr int GUARD_INSTANCE = 1137;

void setTrackSpeed(SpeedTrack &t, float v)
{
    t.speed = packTrackValue(v);
}

void latchPads(Entity *e)
{
    latchPadState(&e->pad1);
    latchPadState(&e->pad2);
}

// The level hook, then the pad step; the hook may take the step over.
int finishMind(Entity *e)
{
    if (updateEntityInLevel(e) != 0)
        return 1;
    updatePadEdges(&e->pad1);
    updatePadEdges(&e->pad2);
    return 1;
}

// The play field counts only while the focus entity has a first node.
bool fieldIsSet()
{
    Entity *focus = getFocusEntity(-1);
    return focus != nullptr && getNodeSlot(focus->nodeChain, 0) != nullptr;
}

Entity *playerOneEntity(LevelManager *level)
{
    return getInstanceEntity(level->playerInstance[0]);
}

void setScaleXYZ(Entity *e, float s)
{
    uint16_t packed = packFloatSM(s);
    e->scale[0] = e->scale[1] = e->scale[2] = packed;
}

// Frames of texture animation: the weapon's blink and the glue's glow.
void setChannelFrame(ZnMaterialChannel *channel, uint16_t frame)
{
    if (channel != nullptr)
        channel->frame = frame;
}

void toggleChannelFrame(ZnMaterialChannel *channel, uint16_t a, uint16_t b)
{
    if (channel != nullptr)
        channel->frame = channel->frame == a ? b : a;
}

// The first object with a mesh chained after the bar's first node object.
ZnMaterialChannel *armedBarChannel(Entity *bar)
{
    NodeSlot *node = getNodeSlot(bar->nodeChain, 0);
    ZnObject *first = node != nullptr ? znGetObject(node->object) : nullptr;
    for (ZnObject *o = first != nullptr ? first->next : nullptr; o != nullptr; o = o->next)
        if (o->firstGroup != nullptr)
            return objectMeshChannel(o->index);
    return nullptr;
}

ZnMaterialChannel *barChannel(Entity *bar)
{
    NodeSlot *node = getNodeSlot(bar->nodeChain, 0);
    return node != nullptr ? objectMeshChannel(node->object) : nullptr;
}

// Whether a ball below the field is lost: on "level099" only while its
// guard piece stands.
bool ballIsLost(LevelManager *level)
{
    if (std::strcmp(level->script.loadedScriptName, "level099") != 0)
        return true;
    Entity *guard = getInstanceEntity(GUARD_INSTANCE);
    if (guard != nullptr)
        return (guard->stateBits & (STATE_DEAD | STATE_HIT)) == 0;
    InstanceRecord *r = getInstanceRecord(GUARD_INSTANCE);
    return r != nullptr && (r->state & INSTANCE_USED) != 0 && (r->state & INSTANCE_DORMANT) == 0;
}

// Steps a power-up timer toward its limit; true once it is there.
bool timerAtLimit(uint16_t &timer, uint16_t limit)
{
    if (timer >= limit)
        return true;
    timer++;
    return false;
}

void stepBallTimers(ProjectileEntity *ball)
{
    if (timerAtLimit(ball->burnTimer, BALL_BURN_STEPS))
        ball->stateBits &= ~STATE_BURNING;
    if (timerAtLimit(ball->ballWeaponTimer, BALL_WEAPON_STEPS))
        ball->stateBits &= ~STATE_WEAPON;
    if (ball->ballSizeTimer >= BALL_SIZE_STEPS) {
        if (ballSizeCode(ball) != SIZE_CODE_NORMAL && ball->ballScaleStep >= BALL_SCALE_STEPS) {
            setBallSizeCode(ball, SIZE_CODE_NORMAL);
            ball->ballScaleStep = 0;
        }
    } else {
        ball->ballSizeTimer++;
    }
}

// One step of a size change toward the size code's factor over `steps`
// steps: once they are done the settled factor becomes the code's; before,
// the scale to show lies `step` / `steps` of the way from the settled
// factor to the code's (true). Shrinking lets every glued ball go; codes
// above 4 end the change.
template <class Step>
bool stepSizeChange(int code, Step &step, Step steps, float &settled, float *scale)
{
    if (step == steps) {
        if (code < SIZE_CODE_COUNT)
            settled = sizeCodeFactor(code);
        return false;
    }
    if (code >= SIZE_CODE_COUNT) {
        step = steps;
        return false;
    }
    float target = sizeCodeFactor(code);
    if (code == 0 || settled > target)
        releaseGluedBalls();
    *scale = settled + step * (1.0f / steps) * (target - settled);
    step++;
    return true;
}

// The ball's size changes on all three axes over 32 steps.
void stepBallScale(ProjectileEntity *ball)
{
    float scale = 0.0f;
    if (stepSizeChange(ballSizeCode(ball), ball->ballScaleStep, BALL_SCALE_STEPS, ball->ballScale, &scale))
        setScaleXYZ(ball, scale);
}

void stepBarWeapon(CraftEntity *bar)
{
    if (timerAtLimit(bar->weaponTimer, CRAFT_WEAPON_STEPS))
        bar->stateBits &= ~STATE_WEAPON;
    if ((bar->stateBits & STATE_WEAPON) == 0) {
        bar->timer = bar->timerReload;
        setChannelFrame(armedBarChannel(bar), 1);
        return;
    }
    int16_t counter = (int16_t)(bar->timer - 1);
    if (counter <= 0) {
        counter = (int16_t)bar->timerReload;
        toggleChannelFrame(armedBarChannel(bar), 1, 3);
    }
    bar->timer = (uint16_t)counter;
}

void stepBarGlue(CraftEntity *bar)
{
    if (bar->craftFlags & CRAFT_GLUE) {
        if (((bar->glueTimer & 0xFF) & 0x2F) == 0x20)
            toggleChannelFrame(barChannel(bar), 1, 0);
    } else {
        bar->stateBits &= ~STATE_START;
        setChannelFrame(barChannel(bar), 1);
    }
    if (timerAtLimit(bar->glueTimer, CRAFT_GLUE_STEPS)) {
        bar->craftFlags &= (uint16_t)~CRAFT_GLUE;
        bar->stateBits &= ~STATE_ANIM_LOCK;
        bar->behaviour &= (uint8_t)~CONTACT_LOCK;
        releaseGluedBalls();
    }
}

// Every 2400 steps the balls speed up (breaker_rules.h).
void stepSpeedUp(CraftEntity *bar)
{
    if (bar->speedUpTimer < CRAFT_SPEED_UP_STEPS) {
        bar->speedUpTimer++;
        return;
    }
    bar->speedUpTimer = 0;
    speedUpBalls();
}

// The bar's size: back to normal 3000 steps after a size capsule, then the
// change of its width.
void stepBarSize(CraftEntity *bar)
{
    int code = craftSizeCode(bar);
    if (bar->sizeTimer >= CRAFT_SIZE_STEPS) {
        if (code != SIZE_CODE_NORMAL && bar->barScaleStep >= CRAFT_SCALE_STEPS) {
            setCraftSizeCode(bar, SIZE_CODE_NORMAL);
            bar->barScaleStep = 0;
            code = SIZE_CODE_NORMAL;
        }
    } else {
        bar->sizeTimer++;
    }
    // The bar's width alone changes, over 16 steps.
    float scale = 0.0f;
    if (stepSizeChange(code, bar->barScaleStep, CRAFT_SCALE_STEPS, bar->barScale, &scale))
        bar->scale[0] = packFloatSM(scale);
}

// True while one of the bar's balls is still above the field's bottom.
bool barHasBallInPlay(Entity *bar, float bottom)
{
    uint32_t n = 0;
    Entity **balls = activeEntitiesOfKind(KIND_PROJECTILE, &n);
    for (uint32_t i = 0; i < n; i++)
        if (isEntityActive(balls[i]) && balls[i]->parent == bar && balls[i]->position.y > bottom)
            return true;
    return false;
}

// True once the bar that owns the ball (its parent) has died: dead, or
// already gone. A dying bar's death animation removes it from the level in
// its own step, so the balls that step after it find it gone, not dead.
bool ownerBarDied(const ProjectileEntity *ball)
{
    const Entity *owner = ball->parent;
    if (owner == nullptr || owner->kind != KIND_CRAFT)
        return false;
    return !isEntityActive(owner) || (owner->stateBits & STATE_DEAD) != 0;
}

// A new drift magnitude for one axis: above 4 it is held at 4 in the
// same direction, at 4 or less the direction turns round.
float redrawDrift(float drift)
{
    float m = 16.0f * randomFloat() + 1.0f;
    float sign = drift > 0.0f ? 1.0f : -1.0f;
    if (m > 4.0f)
        return sign * 4.0f;
    return -sign * m;
}

} // namespace

int BALL_BREAKER(Entity *self, NodeSlot *, void *)
{
    ProjectileEntity *ball = asProjectile(self);
    LevelManager *level = currentLevel;
    if (ball == nullptr || level == nullptr)
        return 0;
    if (ball->stateBits & STATE_DEAD)
        return 1;
    latchPads(ball);
    stepBallTimers(ball);
    stepBallScale(ball);

    Entity *bar = playerOneEntity(level);
    if (bar != nullptr) {
        // A demo ends 2048 steps after its level loaded, then every 4096,
        // or as soon as its bar dies.
        bool demoOver = (getStepCounter() & DEMO_STEP_MASK) == DEMO_END_STEP || (bar->stateBits & STATE_DEAD) != 0;
        if (level->gameType == GAME_DEMO && demoOver)
            startLevelSwitch(LEVEL_SWITCH_DEMO_END);
    }
    // A bar that dies (by Escape or a capsule) takes its balls with it:
    // none plays on into the game-over screen or the next turn.
    if (ownerBarDied(ball)) {
        ball->stateBits |= STATE_DEAD;
        return finishMind(ball);
    }
    if (bar != nullptr) {
        if (bar->stateBits == 0)
            ball->position.z = bar->position.z;
        if (ball->ballFlags & BALL_GLUED) {
            ball->position.x += bar->position.x - bar->prevPosition.x;
            ball->position.y += bar->position.y - bar->prevPosition.y;
            ball->position.z += bar->position.z - bar->prevPosition.z;
            setTrackSpeed(ball->speedTracks[0], 0.0f);
            setTrackSpeed(ball->speedTracks[1], 0.0f);
            ball->ballDirection[0] = 1.0f;
            ball->ballDirection[1] = -1.0f;
            ball->ballSpin[0] = ball->ballSpin[1] = 0.0f;
            return finishMind(ball);
        }
    }

    float *dir = ball->ballDirection;
    if (fieldIsSet()) {
        const Vec4 &p = ball->position;
        if (p.y > level->fieldMaxY && dir[1] < 0.0f)
            dir[1] = -dir[1];
        if (p.x > level->fieldMaxX && dir[0] < 0.0f)
            dir[0] = -dir[0];
        if (p.x < level->fieldMinX && dir[0] > 0.0f)
            dir[0] = -dir[0];
        if (p.y < level->fieldMinY && ballIsLost(level))
            ball->stateBits |= STATE_DEAD;
    }
    setTrackSpeed(ball->speedTracks[0], -(nominalSpeed(ball->speedTracks[1]) * dir[0]));
    setTrackSpeed(ball->speedTracks[1], -(nominalSpeed(ball->speedTracks[0]) * dir[1]));
    return finishMind(ball);
}

int BAR_BREAKER(Entity *self, NodeSlot *, void *)
{
    CraftEntity *bar = asCraft(self);
    LevelManager *level = currentLevel;
    if (bar == nullptr || level == nullptr)
        return 0;
    if (bar->stateBits & STATE_DEAD)
        return 1;
    stepBarWeapon(bar);
    stepBarGlue(bar);
    stepSpeedUp(bar);
    stepBarSize(bar);
    if ((bar->stateBits & STATE_END) == 0)
        clampCraftToField(bar);
    bool resting = (bar->stateBits & (STATE_END | STATE_START)) != 0 || (level->levelFlags & LEVEL_FLAG_GAME_WON) != 0;
    if (!resting && !barHasBallInPlay(bar, level->fieldMinY)) {
        bar->stateBits &= ~STATE_WEAPON;
        bar->stateBits |= STATE_DEAD;
    }
    return finishMind(bar);
}

int ARKANOID(Entity *self, NodeSlot *, void *)
{
    CraftEntity *enemy = asCraft(self);
    LevelManager *level = currentLevel;
    if (enemy == nullptr || level == nullptr)
        return 0;
    if (updateEntityInLevel(enemy) != 0)
        return 1;
    SpeedTrack &xTrack = enemy->speedTracks[0];
    SpeedTrack &yTrack = enemy->speedTracks[1];
    int16_t counter = (int16_t)(enemy->timer - 1);
    if (counter < 0) {
        counter = (int16_t)enemy->timerReload;
        float x = redrawDrift(nominalSpeed(xTrack));
        float y = redrawDrift(nominalSpeed(yTrack));
        xTrack.turnRate = packTrackValue(x);
        yTrack.turnRate = packTrackValue(y);
    }
    enemy->timer = (uint16_t)counter;
    Entity *bar = playerOneEntity(level);
    if (bar != nullptr && (bar->stateBits & STATE_DEAD) == 0)
        enemy->position.z = bar->position.z;
    if (enemy->noBounceSteps > 0)
        enemy->noBounceSteps--;
    if (fieldIsSet()) {
        float x = nominalSpeed(xTrack), y = nominalSpeed(yTrack);
        if (enemy->noBounceSteps == 0) {
            const Vec4 &p = enemy->position;
            if ((p.y > level->fieldMaxY && y < 0.0f) || (p.y < level->fieldMinY && y > 0.0f))
                y = -y;
            if ((p.x > level->fieldMaxX && x < 0.0f) || (p.x < level->fieldMinX && x > 0.0f))
                x = -x;
            xTrack.turnRate = packTrackValue(x);
            yTrack.turnRate = packTrackValue(y);
        }
        setTrackSpeed(xTrack, -x);
        setTrackSpeed(yTrack, -y);
    }
    enemy->pad1.current = enemy->pad1.previous = 0;
    enemy->pad2.current = enemy->pad2.previous = 0;
    for (int k = 6; k < 9; k++) {
        AngleTrack &spin = enemy->angleTracks[k];
        setTrackSpeed(spin, unpackTrackValue(spin.speed) + nominalSpeed(spin));
    }
    updatePadEdges(&enemy->pad1);
    updatePadEdges(&enemy->pad2);
    return 1;
}

int MENU_BONUS_DROVEK(Entity *self, NodeSlot *, void *)
{
    if (asSetting(self) == nullptr)
        return 0;
    return finishMind(self);
}

void registerBreakerMinds(void)
{
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(ARKANOID, CTRL_MIND),
        CONTROLLER_ROW(BALL_BREAKER, CTRL_MIND),
        CONTROLLER_ROW(BAR_BREAKER, CTRL_MIND),
        CONTROLLER_ROW(MENU_BONUS_DROVEK, CTRL_MIND),
    };
    registerControllerRows(rows);
}
