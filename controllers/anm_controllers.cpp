// The general animation list's registration, the helpers its files share,
// and the controllers of flight, waiting, bouncing, lifetimes, the falling
// capsules' sway, the logo, grenades and missiles.
#include "controllers/anm_controllers.h"

#include "console/console_screen.h"
#include "controllers/anm_controllers_local.h"
#include "controllers/controllers.h"
#include "entity/controller.h"
#include "entity/targeting.h"
#include "level/instance_runtime.h"
#include "level/level.h"
#include "platform/motion_track.h"

namespace anm {

void motionStep(Entity *e, NodeSlot *node, bool skipAttached)
{
    if (skipAttached && (node->nodeFlags & NODE_ATTACHED) != 0)
        return;
    runAnimMotionStep(e, node, MOTION_STEP_FULL);
}

void dieNow(Entity *e)
{
    unlockAnimation(e);
    e->behaviour |= DEAD_MARK;
    detachInstanceEntity(e);
}

bool hasLanded(const Entity *e)
{
    return (e->behaviourPrev2 & 3) == 1 && (e->behaviourPrev & 3) == 0;
}

bool isLandedOrResting(const Entity *e)
{
    return (e->behaviourPrev & 3) == 0 && (e->behaviourPrev2 & 3) <= 1;
}

bool consoleShown()
{
    return consoleIsShown() != 0;
}

bool isSelectedInstance(const Entity *e)
{
    return currentLevel != nullptr && e->instance >= 0 && e->instance == currentLevel->selectedInstance;
}

bool levelInEditMode()
{
    return currentLevel != nullptr && levelModeOf(currentLevel) == LEVEL_MODE_EDIT;
}

void swingTimer(Entity *e, int axis, bool bumpSpeed)
{
    SpeedTrack &track = e->speedTracks[axis];
    if (e->timer == 0) {
        e->timer = (uint16_t)(2 * e->timerReload);
        negatePacked(track.turnRate);
    }
    if (bumpSpeed)
        track.speed = (int16_t)(track.speed + track.turnRate);
    e->timer = (uint16_t)(e->timer - 1);
}

} // namespace anm

using namespace anm;

namespace {

// The speed of an axis plus its nominal speed, added as floats.
void addNominalSpeed(SpeedTrack &track)
{
    track.speed = packTrackValue(unpackTrackValue(track.speed) + unpackTrackValue(track.turnRate));
}

// A landing's bounce: the z speed changes sign when flip is set, and the
// bounces left count down; true when they have just run out.
bool countBounce(Entity *e, bool flip)
{
    if (flip)
        negatePacked(e->speedTracks[2].speed);
    return e->bounceCount != 0 && --e->bounceCount == 0;
}

// The lifetime counts down when not 0; true when it has just run out.
bool countLifetime(Entity *e)
{
    if (e->lifeCounter == 0)
        return false;
    e->lifeCounter = (int16_t)(e->lifeCounter - 1);
    return e->lifeCounter == 0;
}

// Bounces on landings, then the lifetime; running out of either ends the
// step with state bit 1, or ends the entity when kill is set.
int bounceThenLive(Entity *e, NodeSlot *node, bool flip, bool kill)
{
    if ((hasLanded(e) && countBounce(e, flip)) || countLifetime(e)) {
        if (kill)
            detachInstanceEntity(e);
        else
            e->stateBits |= STATE_HIT;
        return 1;
    }
    motionStep(e, node, true);
    return 1;
}

} // namespace

void registerAnmControllers(void)
{
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(ANM_CTRL_SPECTATOR, CTRL_ANM),
        CONTROLLER_ROW(ANM_Death, CTRL_ANM),
        CONTROLLER_ROW(ANM_Blast, CTRL_ANM),
        CONTROLLER_ROW(ANM_BlastLife, CTRL_ANM),
        CONTROLLER_ROW(ANM_BlastLifeState1, CTRL_ANM),
        CONTROLLER_ROW(ANM_BlastLifeState2, CTRL_ANM),
        CONTROLLER_ROW(ANM_BlastBounce, CTRL_ANM),
        CONTROLLER_ROW(ANM_Powerup, CTRL_ANM),
        CONTROLLER_ROW(ANM_Cinematic, CTRL_ANM),
        CONTROLLER_ROW(ANM_Wait, CTRL_ANM),
        CONTROLLER_ROW(ANM_Move, CTRL_ANM),
        CONTROLLER_ROW(ANM_Missile, CTRL_ANM),
        CONTROLLER_ROW(ANM_Bounce, CTRL_ANM),
        CONTROLLER_ROW(ANM_BounceLife, CTRL_ANM),
        CONTROLLER_ROW(ANM_BounceLifeDeath, CTRL_ANM),
        CONTROLLER_ROW(ANM_Alpha, CTRL_ANM),
        CONTROLLER_ROW(ANM_AlphaAnim, CTRL_ANM),
        CONTROLLER_ROW(ANM_Effect, CTRL_ANM),
        CONTROLLER_ROW(ANM_EffectAnim, CTRL_ANM),
        CONTROLLER_ROW(ANM_SimpleEffect, CTRL_ANM),
        CONTROLLER_ROW(ANM_SimpleEffectPingPong, CTRL_ANM),
        CONTROLLER_ROW(ANM_Life, CTRL_ANM),
        CONTROLLER_ROW(ANM_BonusLife, CTRL_ANM),
        CONTROLLER_ROW(ANM_BonusDeath, CTRL_ANM),
        CONTROLLER_ROW(ANM_Logo, CTRL_ANM),
        CONTROLLER_ROW(ANM_Grenade, CTRL_ANM),
        CONTROLLER_ROW(ANM_MenuTransition, CTRL_ANM),
        CONTROLLER_ROW(ANM_MenuAuto, CTRL_ANM),
        CONTROLLER_ROW(ANM_MenuSelect, CTRL_ANM),
        CONTROLLER_ROW(ANM_Menu, CTRL_ANM),
    };
    registerControllerRows(rows);
}

// Free flight: the translation tracks only, attached or not.
int ANM_CTRL_SPECTATOR(Entity *e, NodeSlot *node, void *)
{
    if (node == nullptr)
        return 1;
    runAnimMotionStep(e, node, MOTION_STEP_TRANSLATE);
    return 1;
}

// Waiting: UP is no longer held, RIGHT, LEFT and JUMP pass again; state
// bit 17 goes at the end.
int ANM_Wait(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    e->pad1.orMask3 &= (uint16_t)~PAD_UP;
    e->pad1.andMask3 |= 0x103;
    if (atEnd(node))
        e->stateBits &= ~STATE_FIRE_LATCH;
    motionStep(e, node, true);
    return 1;
}

// A missile's or projectile's curve: its nominal y speed taken off its y
// speed every step (as packed integers).
int ANM_Missile(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_PROJECTILE && e->kind != KIND_MISSILE)
        return 0;
    if (node == nullptr)
        return 1;
    SpeedTrack &y = e->speedTracks[1];
    y.speed = (int16_t)(y.speed - y.turnRate);
    motionStep(e, node, false);
    return 1;
}

int ANM_Bounce(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    if (isLandedOrResting(e) && countBounce(e, true)) {
        e->stateBits |= STATE_HIT;
        return 1;
    }
    motionStep(e, node, true);
    return 1;
}

int ANM_BounceLife(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    return bounceThenLive(e, node, true, false);
}

int ANM_BounceLifeDeath(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    return bounceThenLive(e, node, true, true);
}

// A grenade keeps its speed's sign on landing: its map collider bounces it.
int ANM_Grenade(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    return bounceThenLive(e, node, false, false);
}

int ANM_Life(Entity *e, NodeSlot *, void *)
{
    if (e->lifeCounter != 0)
        e->lifeCounter = (int16_t)(e->lifeCounter - 1);
    else
        e->stateBits |= STATE_DEAD;
    return 1;
}

// A falling capsule: it faces player 1, falls slowly and sways along z
// with a period of four timer reloads; state bit 47 when its lifetime ends.
int ANM_BonusLife(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    Entity *player = currentLevel != nullptr ? getInstanceEntity(currentLevel->playerInstance[0]) : nullptr;
    if (player != nullptr)
        turnTowardEntity(e, player, 0, (e->flags >> 18) & 1);
    e->speedTracks[1].speed = packTrackValue(-0.5f);
    swingTimer(e, 2, false);
    addNominalSpeed(e->speedTracks[2]);
    if (countLifetime(e)) {
        e->stateBits |= STATE_SOLID;
        return 1;
    }
    motionStep(e, node, true);
    return 1;
}

// A capsule's death: it swings on until its animation ends, then goes.
int ANM_BonusDeath(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    swingTimer(e, 2, true);
    lockAnimation(e);
    if (atEnd(node) && !consoleShown() && !isSelectedInstance(e)) {
        dieNow(e);
        return 1;
    }
    motionStep(e, node, false);
    return 1;
}

// The logo oscillates along its local x axis.
int ANM_Logo(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    swingTimer(e, 0, false);
    addNominalSpeed(e->speedTracks[0]);
    motionStep(e, node, true);
    return 1;
}
