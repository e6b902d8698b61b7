#include "controllers/shooter_anm.h"

#include "controllers/anm_controllers_local.h"
#include "controllers/controllers.h"
#include "controllers/shooter_minds_local.h"
#include "engine/object.h"
#include "entity/controller.h"
#include "entity/motion.h"
#include "level/level.h"
#include "platform/motion_track.h"
#include "platform/vecmath.h"

using namespace craft;

namespace {

// A speed changed by its track's nominal speed, in the direction of sign:
// as 16-bit codes (integer step) or on the unpacked floats (float step).
void integerStep(SpeedTrack &track, int sign)
{
    track.speed = (int16_t)(track.speed + sign * track.turnRate);
}

void floatStep(SpeedTrack &track, int sign)
{
    addTrackSpeed(track, (float)sign * unpackTrackValue(track.turnRate));
}

// UP (else DOWN) drives along -y (+y), RIGHT (else LEFT) along -x (+x).
void steerByPad(Entity *e, void (*step)(SpeedTrack &, int))
{
    uint16_t held = e->pad1.current;
    if (held & PAD_UP)
        step(e->speedTracks[1], -1);
    else if (held & PAD_DOWN)
        step(e->speedTracks[1], 1);
    if (held & PAD_RIGHT)
        step(e->speedTracks[0], -1);
    else if (held & PAD_LEFT)
        step(e->speedTracks[0], 1);
}

// Climbs or dives toward player 1's ship: the vertical nominal speed,
// toward player 1's height, turned into the entity's own frame and added
// to its three speeds.
void correctHeight(Entity *e)
{
    Entity *p1 = playerOne();
    if (p1 == nullptr)
        return;
    float nominal = unpackTrackValue(e->speedTracks[2].turnRate);
    float h = 0.0f;
    if (p1->position.z < e->position.z)
        h = -nominal;
    else if (p1->position.z > e->position.z)
        h = nominal;
    Quat q;
    quatUnpack(q, e->orientation);
    Mat4 m;
    quatToMatrix(m, q);
    for (int i = 0; i < 3; i++)
        addTrackSpeed(e->speedTracks[i], m.m[4 * i + 2] * h);
}

// The enemy ships' step. Ships placed by the level script, and every ship
// while the level has no focus camera, are left alone.
int flyEnemyShip(Entity *e, NodeSlot *node, bool big)
{
    if (e->kind != KIND_CRAFT)
        return 0;
    if (node == nullptr || e->instance >= 0 || getFocusEntity(-1) == nullptr)
        return 1;
    if (anm::atEnd(node)) {
        anm::unlockAnimation(e);
        e->stateBits &= ~(STATE_START | STATE_END | STATE_CINEMATIC);
    }
    correctHeight(e);
    steerByPad(e, floatStep);
    if (!big) {
        runAnimMotionStep(e, node, MOTION_STEP_TRANSLATE);
        return 1;
    }
    Quat q;
    quatUnpack(q, e->orientation);
    applyTranslationTracks(e->position, q, &e->speedTracks[0], &e->speedTracks[1], &e->speedTracks[2]);
    const PackedQuat &local = e->localOrientation;
    const int16_t rotation[4] = {(int16_t)local.x, (int16_t)local.y, (int16_t)local.z, (int16_t)local.w};
    znSetObjectRotationPacked(node->object, rotation);
    return 1;
}

// A shot: toward player 1's height; the player's shots also gain their
// nominal y speed every step. A shot hung on a parent node moves with it.
int flyShot(Entity *e, NodeSlot *node, bool accelerating)
{
    if (e->kind != KIND_PROJECTILE)
        return 0;
    if (node == nullptr)
        return 1;
    correctHeight(e);
    if (accelerating)
        integerStep(e->speedTracks[1], 1);
    anm::motionStep(e, node, true);
    return 1;
}

} // namespace

void registerShooterAnmControllers(void)
{
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(ANM_Turet, CTRL_ANM),
        CONTROLLER_ROW(ANM_CraftPhantom, CTRL_ANM),
        CONTROLLER_ROW(ANM_Craft, CTRL_ANM),
        CONTROLLER_ROW(ANM_CraftNmi, CTRL_ANM),
        CONTROLLER_ROW(ANM_CraftBig, CTRL_ANM),
        CONTROLLER_ROW(ANM_TirCraftNmi, CTRL_ANM),
        CONTROLLER_ROW(ANM_TirCraftHero, CTRL_ANM),
    };
    registerControllerRows(rows);
}

int ANM_Turet(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    e->pad1.orMask3 &= (uint16_t)~PAD_UP;
    e->pad1.andMask3 |= PAD_RIGHT | PAD_LEFT | PAD_JUMP;
    bool attached = (node->nodeFlags & NODE_ATTACHED) != 0;
    runAnimMotionStep(e, node, attached ? MOTION_STEP_ROTATE : MOTION_STEP_FULL);
    return 1;
}

int ANM_CraftPhantom(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_BACKGROUND)
        return 0;
    if (node == nullptr)
        return 1;
    SpeedTrack &y = e->speedTracks[1];
    float nominal = unpackTrackValue(y.turnRate);
    float speed = -(unpackTrackValue(y.maxSpeed) - nominal);
    if (e->pad1.current & PAD_UP)
        speed -= nominal;
    y.speed = packTrackValue(speed);
    runAnimMotionStep(e, node, MOTION_STEP_TRANSLATE);
    return 1;
}

int ANM_Craft(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CRAFT && e->kind != KIND_SMOKE)
        return 0;
    if (node == nullptr)
        return 1;
    steerByPad(e, integerStep);
    anm::unlockAnimation(e);
    runAnimMotionStep(e, node, MOTION_STEP_TRANSLATE);
    return 1;
}

int ANM_CraftNmi(Entity *e, NodeSlot *node, void *)
{
    return flyEnemyShip(e, node, false);
}

int ANM_CraftBig(Entity *e, NodeSlot *node, void *)
{
    return flyEnemyShip(e, node, true);
}

int ANM_TirCraftNmi(Entity *e, NodeSlot *node, void *)
{
    return flyShot(e, node, false);
}

int ANM_TirCraftHero(Entity *e, NodeSlot *node, void *)
{
    return flyShot(e, node, true);
}
