#include "controllers/platform_anm.h"

#include "controllers/anm_controllers_local.h"
#include "controllers/controllers.h"
#include "entity/collision_volumes.h"
#include "entity/controller.h"
#include "entity/entity_step.h"
#include "entity/motion.h"
#include "entity/targeting.h"
#include "kinds/character.h"
#include "kinds/checkpoint.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "platform/motion_track.h"
#include "platform/vecmath.h"

using namespace anm;

namespace {

// Set by a hard landing's reactions: the landing animation makes it death.
constexpr uint64_t STATE_LANDING_DEATH = stateBit(13);
// Entity flag bit 17: the character turns through its orientation target
// instead of at once.
constexpr uint32_t ENTITY_FLAG_TURN_SMOOTHLY = 1u << 17;
constexpr int TURN_MOTION_SHIFT = 19;
constexpr float AIRBORNE_RUN_SPEED = 4.0f;
constexpr float WALK_LIMIT_STANDING = 8.0f;
constexpr float WALK_LIMIT = 4.0f;
constexpr float SHOOT_RECOIL = 8.0f;
constexpr float RUN_SHOT_PUSH = 0.4f;
constexpr float AIR_SHOT_PUSH = 0.8f;

// Running is along local y, jumping along local z.
SpeedTrack &runTrack(Entity *e) { return e->speedTracks[1]; }
SpeedTrack &liftTrack(Entity *e) { return e->speedTracks[2]; }

uint16_t forwardOf(const Entity *e)
{
    return (e->stateBits & STATE_FACES_RIGHT) != 0 ? PAD_RIGHT : PAD_LEFT;
}

bool held(const Entity *e, uint16_t actions) { return (e->pad1.current & actions) != 0; }
void block(Entity *e, uint16_t actions) { e->pad1.andMask3 &= (uint16_t)~actions; }
void allow(Entity *e, uint16_t actions) { e->pad1.andMask3 |= actions; }
void hold(Entity *e, uint16_t actions) { e->pad1.orMask3 |= actions; }
void release(Entity *e, uint16_t actions) { e->pad1.orMask3 &= (uint16_t)~actions; }

// A player's hero with the first weapon fires once per press: these
// animations let go of the FIRE it may still hold.
bool firesOncePerPress(const Entity *e)
{
    return isPlayerControlled(e) && (e->stateBits & STATE_WEAPON) != 0;
}

void setContactState(Entity *e, uint8_t state)
{
    e->behaviour = (uint8_t)((e->behaviour & ~CONTACT_STATE) | state);
}

void flipFacing(Entity *e)
{
    e->behaviour ^= FACES_LEFT;
    e->stateBits ^= STATE_FACES_RIGHT;
}

// RIGHT or LEFT held: the character runs at the given speed (its speed
// along local y is minus it).
void runAt(Entity *e, float speed)
{
    if (held(e, PAD_RIGHT | PAD_LEFT))
        runTrack(e).speed = packTrackValue(-speed);
}

void runAtNominal(Entity *e)
{
    runAt(e, unpackTrackValue(runTrack(e).turnRate));
}

void push(Entity *e, float amount)
{
    addTrackSpeed(runTrack(e), amount);
}

// The translation step along the three speed tracks, turned by the
// orientation, then the node transform.
void move(Entity *e, NodeSlot *node)
{
    runAnimMotionStep(e, node, MOTION_STEP_TRANSLATE);
}

void moveUnlessAttached(Entity *e, NodeSlot *node)
{
    if ((node->nodeFlags & NODE_ATTACHED) == 0)
        move(e, node);
}

int turnFlag(const Entity *e)
{
    return (e->flags & ENTITY_FLAG_TURN_SMOOTHLY) != 0;
}

// The local orientation takes the body's after it turned: the local turn
// stops and the local and head angle tracks take its angles.
void syncOrientations(Entity *e)
{
    e->localOrientation = e->localTargetOrientation = e->orientation;
    e->flags &= ~ENTITY_FLAG_TURN_LOCAL;
    AngleTrack *t = e->angleTracks;
    packedQuatToAngleTracks(&t[0], &t[1], &t[2], e->localOrientation);
    packedQuatToAngleTracks(&t[6], &t[7], &t[8], e->localOrientation);
}

void swapTargets(Entity *e)
{
    int16_t a = e->target;
    e->target = e->targetAux;
    e->targetAux = a;
}

// A turn in mid-air: the character faces the other way and keeps its
// travel (its speed along local y changes sign with its facing), and
// lines up along its path taken the other way.
void turnInTheAir(Entity *e)
{
    flipFacing(e);
    runTrack(e).speed = runTrack(e).turnRate;
    swapTargets(e);
    alignToTargetSegment(e, FACING_TURN_Z, turnFlag(e));
    syncOrientations(e);
}

// Forward sets the flight speed; the other direction turns in the air.
void airControl(Entity *e)
{
    uint16_t forward = forwardOf(e);
    if (held(e, forward))
        runAtNominal(e);
    else if (held(e, (uint16_t)((PAD_RIGHT | PAD_LEFT) & ~forward)))
        turnInTheAir(e);
}

// A turn ending on a checkpoint it touches takes the checkpoint's path:
// from the checkpoint on toward its previous instance when the two face
// opposite ways, else toward its next.
void takeCheckpointPath(Entity *e)
{
    InstanceRecord *record = getInstanceRecord(e->target);
    if (record == nullptr || record->kind != KIND_CHECKPOINT)
        return;
    CheckpointEntity *cp = asCheckpoint(getInstanceEntity(e->target));
    if (cp == nullptr)
        return;
    CollisionVolume attack, body;
    if (!updateEntityCollisionVolume(cp, &attack, VOLUME_ATTACK) || !updateEntityCollisionVolume(e, &body, VOLUME_BODY) ||
        !testCollisionVolumes(cp, e, &attack, &body, nullptr))
        return;
    bool opposite = ((cp->behaviour ^ e->behaviour) & FACES_LEFT) != 0;
    e->targetAux = cp->instance;
    e->target = opposite ? cp->settings.previous : cp->settings.next;
    alignToTargetSegment(e, FACING_TURN_Z, turnFlag(e));
}

// From half the shot on the body turns toward the instance it shoots at
// (its targetAux), the way it does not run: through its motion controller
// and its world angle tracks (3-5).
void aimAtTarget(Entity *e)
{
    if (getInstancePosition(e, e->targetAux) == nullptr)
        return;
    float toward[4];
    orientationTowardInstance(toward, e, e->targetAux, FACING_TURN_Z);
    const Quat from{toward[0], toward[1], toward[2], toward[3]};
    const Quat halfTurn{0.0f, 0.0f, 1.0f, 0.0f};
    Quat aim;
    quatMul(aim, from, halfTurn);
    const float goal[4] = {aim.x, aim.y, aim.z, aim.w};
    AngleTrack *t = e->angleTracks;
    int controller = (int)((e->flags >> TURN_MOTION_SHIFT) & 7);
    if (runMotionControllerPacked(e->orientation, goal, &t[3], &t[4], &t[5], controller))
        quatPack(e->orientation, aim);
    else
        updatePackedQuatFromAngleTracks(e->orientation, t[3], t[4], t[5]);
    syncOrientations(e);
}

// What the throws, shots and strikes share: each step they hold their
// action, may block forward and JUMP, keep UP held with it and mark the
// strike (state bit 18); at the end they undo it all.
enum : unsigned {
    BLOCKS_FORWARD = 1,
    BLOCKS_JUMP = 2,
    KEEPS_UP = 4,
    STRIKES = 8,
};

// True when the animation ended in this step.
bool runAction(Entity *e, NodeSlot *node, uint16_t action, unsigned how)
{
    if (how & BLOCKS_FORWARD)
        block(e, forwardOf(e));
    if ((how & KEEPS_UP) && held(e, PAD_UP))
        hold(e, PAD_UP);
    hold(e, action);
    if (how & BLOCKS_JUMP)
        block(e, PAD_JUMP);
    if (how & STRIKES)
        e->stateBits |= STATE_KUNG_FU;
    if (!atEnd(node))
        return false;
    if (how & STRIKES)
        e->stateBits &= ~STATE_KUNG_FU;
    release(e, (how & KEEPS_UP) ? (uint16_t)(action | PAD_UP) : action);
    if (how & BLOCKS_FORWARD)
        allow(e, PAD_RIGHT | PAD_LEFT);
    if (how & BLOCKS_JUMP)
        allow(e, PAD_JUMP);
    return true;
}

// From a quarter of the animation on, a shot pushes the shooter back.
void pushFromQuarter(Entity *e, const NodeSlot *node, float amount)
{
    if (node->frame >= node->length / 4)
        push(e, amount);
}

} // namespace

void registerPlatformAnmControllers(void)
{
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(ANM_PabuRun, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuWalk, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuTurn, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuGoDown, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuGoUp, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuJump, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuAirUp, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuAirDown, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuLand, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuGrenade, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuRunGrenade, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuAirGrenade, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuAirRunGrenade, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuShoot, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuRunShoot, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuAirShoot, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuAirRunShoot, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuKungfu, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuRunKungfu, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuAirKungfu, CTRL_ANM),
        CONTROLLER_ROW(ANM_PabuAirRunKungfu, CTRL_ANM),
    };
    registerControllerRows(rows);
}

// Running: on the ground at the nominal speed, in the air at 4.
int ANM_PabuRun(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    float speed = (e->stateBits & STATE_STANDING) != 0 ? unpackTrackValue(runTrack(e).turnRate) : AIRBORNE_RUN_SPEED;
    runAt(e, speed);
    if (held(e, PAD_UP) && held(e, PAD_FIRE))
        hold(e, PAD_UP);
    if (atEnd(node))
        release(e, PAD_UP);
    move(e, node);
    return 1;
}

int ANM_PabuWalk(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    runAtNominal(e);
    float limit = (e->stateBits & STATE_STANDING) != 0 ? WALK_LIMIT_STANDING : WALK_LIMIT;
    runTrack(e).maxSpeed = packTrackValue(limit);
    move(e, node);
    return 1;
}

// The turn stands still, holding the new direction and blocking the old
// one; at its end the character faces the other way, takes its path the
// other way (or a touched checkpoint's) and turns toward it.
int ANM_PabuTurn(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    allow(e, PAD_RIGHT | PAD_LEFT);
    release(e, PAD_FIRE);
    runTrack(e).speed = 0;
    lockAnimation(e);
    uint16_t forward = forwardOf(e);
    uint16_t backward = (uint16_t)((PAD_RIGHT | PAD_LEFT) & ~forward);
    hold(e, backward);
    block(e, forward);
    if (atEnd(node)) {
        unlockAnimation(e);
        release(e, backward);
        allow(e, forward);
        flipFacing(e);
        swapTargets(e);
        takeCheckpointPath(e);
        turnTowardInstance(e, e->target, FACING_TURN_Z, turnFlag(e));
        syncOrientations(e);
    }
    move(e, node);
    return 1;
}

// Crouching: DOWN stays held until the character is down (contact bit 5).
int ANM_PabuGoDown(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    allow(e, PAD_RIGHT | PAD_LEFT);
    hold(e, PAD_DOWN);
    lockAnimation(e);
    e->stateBits &= ~STATE_JUMP;
    if (atEnd(node)) {
        e->behaviour |= LOWERED_MARK;
        unlockAnimation(e);
        release(e, PAD_DOWN);
        e->stateBits &= ~STATE_STANDING;
    }
    moveUnlessAttached(e, node);
    return 1;
}

// Standing up; a JUMP pressed meanwhile is kept for when it is done.
int ANM_PabuGoUp(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    lockAnimation(e);
    if (firesOncePerPress(e))
        release(e, PAD_FIRE);
    if (e->pad1.pressed & PAD_JUMP)
        hold(e, PAD_JUMP);
    if (atEnd(node)) {
        e->stateBits |= STATE_STANDING;
        e->behaviour &= (uint8_t)~LOWERED_MARK;
        unlockAnimation(e);
    }
    moveUnlessAttached(e, node);
    return 1;
}

// The crouch before a jump; the take-off at its end sends the character
// up at its lift track's top speed.
int ANM_PabuJump(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    allow(e, PAD_RIGHT | PAD_LEFT);
    lockAnimation(e);
    if (firesOncePerPress(e))
        release(e, PAD_FIRE);
    hold(e, PAD_JUMP);
    e->pad1.previous = 0;
    if (atEnd(node)) {
        release(e, PAD_JUMP);
        unlockAnimation(e);
        e->stateBits &= ~STATE_STANDING;
        setContactState(e, 1);
        liftTrack(e).speed = liftTrack(e).maxSpeed;
    }
    move(e, node);
    return 1;
}

// Rising: JUMP kept held lifts the character further (its lift track's
// nominal speed added to its speed as packed integers).
int ANM_PabuAirUp(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    airControl(e);
    if (held(e, PAD_JUMP))
        liftTrack(e).speed = (int16_t)(liftTrack(e).speed + liftTrack(e).turnRate);
    move(e, node);
    return 1;
}

int ANM_PabuAirDown(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    airControl(e);
    move(e, node);
    return 1;
}

// Landing: a landing marked deadly (state bit 13) kills; at the end the
// character is on the ground and no longer falling.
int ANM_PabuLand(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    runAtNominal(e);
    if (e->stateBits & STATE_LANDING_DEATH)
        e->stateBits = (e->stateBits & ~STATE_LANDING_DEATH) | STATE_DEAD;
    if (firesOncePerPress(e))
        release(e, PAD_FIRE);
    lockAnimation(e);
    if (atEnd(node)) {
        setContactState(e, 0);
        unlockAnimation(e);
        e->stateBits &= ~(STATE_FALLING | STATE_LANDING_DEATH);
    }
    move(e, node);
    return 1;
}

int ANM_PabuGrenade(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node != nullptr)
        runAction(e, node, PAD_THROW, BLOCKS_FORWARD);
    return 1;
}

// A throw on the run: a hero's next THROW counts as a new press.
int ANM_PabuRunGrenade(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node != nullptr && runAction(e, node, PAD_THROW, 0) && isPlayerControlled(e))
        e->pad1.previous = 0;
    return 1;
}

int ANM_PabuAirGrenade(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node != nullptr)
        runAction(e, node, PAD_THROW, BLOCKS_FORWARD | BLOCKS_JUMP);
    return 1;
}

int ANM_PabuAirRunGrenade(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node != nullptr)
        runAction(e, node, PAD_THROW, BLOCKS_JUMP);
    return 1;
}

// A standing shot: a hero recoils once, an eighth into the animation; from
// its half on the body aims at the target.
int ANM_PabuShoot(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    if (isPlayerControlled(e) && node->frame == node->length / 8)
        push(e, SHOOT_RECOIL);
    if (node->frame >= node->length / 2)
        aimAtTarget(e);
    runAction(e, node, PAD_FIRE, BLOCKS_FORWARD | KEEPS_UP);
    runAnimMotionStep(e, node, 0);
    return 1;
}

int ANM_PabuRunShoot(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    pushFromQuarter(e, node, RUN_SHOT_PUSH);
    runAction(e, node, PAD_FIRE, 0);
    return 1;
}

int ANM_PabuAirShoot(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    pushFromQuarter(e, node, AIR_SHOT_PUSH);
    runAction(e, node, PAD_FIRE, BLOCKS_FORWARD | BLOCKS_JUMP);
    return 1;
}

int ANM_PabuAirRunShoot(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node == nullptr)
        return 1;
    pushFromQuarter(e, node, RUN_SHOT_PUSH);
    runAction(e, node, PAD_FIRE, BLOCKS_JUMP);
    return 1;
}

int ANM_PabuKungfu(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node != nullptr)
        runAction(e, node, PAD_FIRE, BLOCKS_FORWARD | KEEPS_UP | STRIKES);
    return 1;
}

int ANM_PabuRunKungfu(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node != nullptr)
        runAction(e, node, PAD_FIRE, STRIKES);
    return 1;
}

int ANM_PabuAirKungfu(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node != nullptr)
        runAction(e, node, PAD_FIRE, BLOCKS_FORWARD | BLOCKS_JUMP | STRIKES);
    return 1;
}

int ANM_PabuAirRunKungfu(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CHARACTER)
        return 0;
    if (node != nullptr)
        runAction(e, node, PAD_FIRE, BLOCKS_JUMP | STRIKES);
    return 1;
}
