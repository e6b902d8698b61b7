/*
 * Holds the three general minds and registers them, with the camera kind's minds, as mind rows.
 * MIND_DEFAULT hands the entity to updateEntityInLevel, and ROAD returns 0 without touching
 * anything. CAM_VIEWER takes the level's pads, adds speed to the camera's three speed tracks and
 * turns its packed orientation through Euler angles. It then moves the position along those tracks
 * in the new orientation and copies the orientation to the node's object. Within each list, a
 * row's position is that mind's record index.
 */
#include "controllers/default_minds.h"

#include "controllers/controllers.h"
#include "engine/object.h"
#include "entity/controller.h"
#include "entity/entity.h"
#include "entity/motion.h"
#include "entity/slot_pool.h"
#include "kinds/camera.h"
#include "level/instance_runtime.h"
#include "platform/input.h"
#include "platform/motion_track.h"
#include "port/fpu.h"

namespace {

// VIEWER_STEP is the speed added to one track for each held direction on each call. VIEWER_TURN
// scales a pad axis into an Euler angle step.
constexpr float VIEWER_STEP = 4.05f;
constexpr float VIEWER_TURN = 1.4f;

bool held(const PadState &pad, int action)
{
    return (pad.current & (1u << action)) != 0;
}

// The turn a held direction gives: the axis times the factor, cut toward
// zero.
int turnOf(int16_t axis, float factor)
{
    // For example, an axis of 3 with the factor 1.4 gives 4.2, which becomes 4. An axis of -3
    // gives -4.
    return truncToInt((float)axis * factor);
}

} // namespace

int MIND_DEFAULT(Entity *self, NodeSlot *, void *)
{
    updateEntityInLevel(self);
    return 1;
}

int ROAD(Entity *, NodeSlot *, void *)
{
    return 0;
}

int CAM_VIEWER(Entity *self, NodeSlot *node, void *)
{
    // A null entity or any kind other than a camera gets no change and returns 0.
    if (self == nullptr || self->kind != KIND_CAMERA)
        return 0;
    // The pads are copied from the level on every call. Without a level, the camera keeps reading
    // the pads it already holds.
    if (self->level != nullptr) {
        self->pad1 = self->level->pad1;
        self->pad2 = self->level->pad2;
    }
    const PadState &p1 = self->pad1, &p2 = self->pad2;
    SpeedTrack *t = self->speedTracks;

    // Player 1 moves the camera along its own axes.
    if (held(p1, ACTION_UP))
        addTrackSpeed(t[2], -VIEWER_STEP);
    if (held(p1, ACTION_DOWN))
        addTrackSpeed(t[2], VIEWER_STEP);
    if (held(p1, ACTION_LEFT))
        addTrackSpeed(t[0], -VIEWER_STEP);
    if (held(p1, ACTION_RIGHT))
        addTrackSpeed(t[0], VIEWER_STEP);

    // Player 2 turns it; both directions of an axis add the same turn.
    Quat q;
    // The orientation goes through Euler angles so each axis can be added to alone. angles[1] is
    // never changed here.
    quatUnpack(q, self->orientation);
    int angles[3];
    quatToEuler(angles, q);
    // For example, axisX = 50 with RIGHT held adds 50 * -1.4 = -70 to angles[2]. The sign comes
    // from the axis, not from the direction held.
    if (held(p2, ACTION_RIGHT))
        angles[2] += turnOf(p2.axisX, -VIEWER_TURN);
    if (held(p2, ACTION_LEFT))
        angles[2] += turnOf(p2.axisX, -VIEWER_TURN);
    if (held(p2, ACTION_UP))
        angles[0] += turnOf(p2.axisY, VIEWER_TURN);
    if (held(p2, ACTION_DOWN))
        angles[0] += turnOf(p2.axisY, VIEWER_TURN);
    quatFromEuler(q, angles[0], angles[1], angles[2]);
    quatPack(self->orientation, q);

    // With THROW held player 2's directions move it too; THROW sinks it and
    // EDITOR MODE lifts it.
    if (held(p2, ACTION_THROW)) {
        if (held(p2, ACTION_RIGHT))
            addTrackSpeed(t[0], VIEWER_STEP);
        if (held(p2, ACTION_LEFT))
            addTrackSpeed(t[0], -VIEWER_STEP);
        if (held(p2, ACTION_UP))
            addTrackSpeed(t[2], -VIEWER_STEP);
        if (held(p2, ACTION_DOWN))
            addTrackSpeed(t[2], VIEWER_STEP);
        addTrackSpeed(t[1], -VIEWER_STEP);
    }
    if (held(p2, ACTION_EDITOR_MODE))
        addTrackSpeed(t[1], VIEWER_STEP);

    quatUnpack(q, self->orientation);
    applyTranslationTracks(self->position, q, &t[0], &t[1], &t[2]);
    // A negative object means the node has no engine object to turn. Each packed component is cast
    // to int16_t for the engine call.
    if (node != nullptr && node->object >= 0) {
        const int16_t packed[4] = {(int16_t)self->orientation.x, (int16_t)self->orientation.y,
                                   (int16_t)self->orientation.z, (int16_t)self->orientation.w};
        znSetObjectRotationPacked(node->object, packed);
    }
    return 1;
}

void registerDefaultMinds(void)
{
    // Appending a row here keeps every earlier mind's index. Moving a row changes what existing
    // configurations name.
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(MIND_DEFAULT, CTRL_MIND),
        CONTROLLER_ROW(ROAD, CTRL_MIND),
        CONTROLLER_ROW(CAM_VIEWER, CTRL_MIND),
    };
    registerControllerRows(rows);
}

// The camera kind's own minds (their code is the camera's, kinds/camera_minds.cpp).
void registerCameraMinds(void)
{
    // MIND_CAM_BREAKER is the fifth row of this list, so new camera minds go after it.
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(MIND_CAM_GAME_SEDRIMO, CTRL_MIND),
        CONTROLLER_ROW(MIND_CAM_GAME_PABU, CTRL_MIND),
        CONTROLLER_ROW(MIND_CAM_GAME_SHOOT, CTRL_MIND),
        CONTROLLER_ROW(MIND_CAM_RIDE, CTRL_MIND),
        CONTROLLER_ROW(MIND_CAM_BREAKER, CTRL_MIND),
    };
    registerControllerRows(rows);
}
