// The camera modes: a table of cameras and targets stepped N times by each
// mode, the aiming rules, and the way-point follow after a restart.
#include "view_fixture.h"

#include <functional>
#include <string>

#include "entity/controller.h"
#include "entity/entity_step.h"
#include "platform/motion_track.h"

namespace {

using viewtest::lookDirection;
using viewtest::quatOf;
using viewtest::ViewLibs;

constexpr int CAMERA = 1;
constexpr int TARGET = 2;
constexpr int WAYPOINT_A = 5;
constexpr int WAYPOINT_B = 6;

float dot(const Vec3 &a, const Vec3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 unitFrom(const Vec4 &from, const Vec4 &to)
{
    Vec3 d{to.x - from.x, to.y - from.y, to.z - from.z};
    vec3Normalize(d);
    return d;
}

int mindCalls;
int countingMind(Entity *self, NodeSlot *, void *)
{
    mindCalls++;
    self->position.x += 100.0f;
    return 1;
}

class CameraModes : public ViewLibs {
protected:
    void SetUp() override
    {
        ViewLibs::SetUp();
        mindCalls = 0;
        place(WAYPOINT_A, KIND_BACKGROUND, 0, 5000, 0);
        place(WAYPOINT_B, KIND_BACKGROUND, 0, -5000, 0);
    }

    // A camera at `from` looking at a target at `to`, between two way points.
    void build(const Vec4 &from, const Vec4 &to)
    {
        camera = spawnCamera(CAMERA, from.x, from.y, from.z);
        target = spawnTarget(TARGET, to.x, to.y, to.z);
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(target, nullptr);
        target->prevPosition = target->position;
        camera->attachTarget = TARGET;
        camera->target = WAYPOINT_A;
        camera->targetAux = WAYPOINT_B;
        SpeedTrack &z = camera->speedTracks[2];
        z.maxSpeed = packTrackValue(1000.0f);
        z.decel = 0;
    }

    // The target moves by d in a step.
    void moveTarget(const Vec3 &d)
    {
        target->prevPosition = target->position;
        target->position.x += d.x;
        target->position.y += d.y;
        target->position.z += d.z;
    }

    CameraEntity *camera = nullptr;
    Entity *target = nullptr;
};

struct ModeCase {
    const char *name;
    uint32_t mode;
    Vec4 camera, target;
    Vec3 targetStep; // the target's move in each step
    int steps;
    Vec4 position; // where the camera ends
    bool looksAtTarget;
    uint32_t finalMode;
};

// Hold keeps place and turn; aim-and-follow and move-with-target follow the
// target's moves, the first also turning toward it; freeze does nothing.
TEST_F(CameraModes, ModeTable)
{
    const ModeCase cases[] = {
        {"hold", 1, {0, -1000, 0, 1}, {0, 0, 0, 1}, {10, 0, 0}, 4, {0, -1000, 0, 1}, false, 1},
        {"aim and follow", 3, {0, -1000, 0, 1}, {0, 0, 0, 1}, {10, 0, 5}, 5, {50, -1000, 25, 1}, true, 3},
        {"move with target", 5, {0, -1000, 0, 1}, {0, 0, 0, 1}, {5, 5, 5}, 4, {20, -980, 20, 1}, false, 5},
        {"freeze", 6, {0, -1000, 0, 1}, {0, 0, 0, 1}, {10, 0, 0}, 4, {0, -1000, 0, 1}, false, 6},
    };
    for (const ModeCase &m : cases) {
        SCOPED_TRACE(m.name);
        build(m.camera, m.target);
        Quat held;
        quatFromEuler(held, 300, 0, 0);
        quatPack(camera->orientation, held);
        setMode(camera, m.mode);
        step(camera);
        for (int i = 0; i < m.steps; i++) {
            moveTarget(m.targetStep);
            Vec4 before = camera->position;
            step(camera);
            if (m.looksAtTarget && i == m.steps - 1) {
                Vec3 look = lookDirection(quatOf(camera->orientation));
                EXPECT_GT(dot(look, unitFrom(before, target->prevPosition)), 0.9995f);
                Quat shown = objectRotation(cameraObject(camera));
                EXPECT_GT(dot(lookDirection(shown), look), 0.9999f);
            }
        }
        EXPECT_NEAR(camera->position.x, m.position.x, 0.01f);
        EXPECT_NEAR(camera->position.y, m.position.y, 0.01f);
        EXPECT_NEAR(camera->position.z, m.position.z, 0.01f);
        EXPECT_EQ(cameraMode(camera), m.finalMode);
        if (!m.looksAtTarget) {
            Quat q = quatOf(camera->orientation);
            EXPECT_NEAR(q.x, held.x, 0.01f);
            EXPECT_NEAR(q.w, held.w, 0.01f);
        }
        if (m.mode == 1) {
            Quat shown = objectRotation(cameraObject(camera));
            EXPECT_NEAR(shown.x, held.x, 0.01f);
        }
        killEntity(camera);
        killEntity(target);
        compactEntityLists();
    }
}

// Approach: the third translation speed drops by 30 per step and the camera
// runs along its own axis toward the look point; the step on which it is
// within reach the mode becomes 6 and it stays there.
TEST_F(CameraModes, ApproachStopsWithinReach)
{
    build({0, -5000, 0, 1}, {0, 0, 0, 1});
    setMode(camera, 4);
    float speed = 0.0f;
    int steps = 0;
    while (cameraMode(camera) == 4 && steps < 60) {
        Vec4 before = camera->position;
        step(camera);
        steps++;
        if (cameraMode(camera) != 4) {
            EXPECT_EQ(camera->position.y, before.y);
            break;
        }
        speed = unpackTrackValue(packTrackValue(speed - 30.0f));
        EXPECT_EQ(unpackTrackValue(camera->speedTracks[2].speed), speed);
        EXPECT_NEAR(camera->position.y - before.y, -speed, 0.05f);
        EXPECT_NEAR(camera->position.x, 0.0f, 0.05f);
    }
    EXPECT_EQ(cameraMode(camera), 6u);
    EXPECT_EQ(steps, 19);
    EXPECT_LE(std::fabs(camera->position.y), camera->reach);
    Vec4 stopped = camera->position;
    step(camera, 3);
    EXPECT_EQ(camera->position.y, stopped.y);
}

// Mode 2 for the edit camera is an approach that never stops or speeds;
// for another camera its mind runs and the position is kept.
TEST_F(CameraModes, FixedPositionMind)
{
    build({0, -5000, 0, 1}, {0, 0, 0, 1});
    camera->mindCtrl = (uint16_t)registerController(countingMind, "TEST_COUNTING_MIND", CTRL_MIND);
    camera->speedTracks[2].speed = packTrackValue(-50.0f);
    setMode(camera, 2);
    step(camera, 3);
    EXPECT_EQ(mindCalls, 3);
    EXPECT_EQ(camera->position.x, 0.0f);
    EXPECT_EQ(camera->speedTracks[2].speed, 0);

    setMode(camera, 0);
    step(camera);
    EXPECT_EQ(mindCalls, 4);
    EXPECT_EQ(camera->position.x, 100.0f);

    level->editCamera = camera;
    setMode(camera, 2);
    camera->reach = 100000.0f;
    step(camera, 3);
    EXPECT_EQ(cameraMode(camera), 2u);
    EXPECT_EQ(camera->speedTracks[2].speed, 0);
    EXPECT_EQ(mindCalls, 4);
}

// Mode 0 without an instance holds instead of running its mind.
TEST_F(CameraModes, MindModeOfACameraWithoutInstanceHolds)
{
    CameraEntity *c = asCamera(createEntity(KIND_CAMERA, level, 0));
    ASSERT_NE(c, nullptr);
    c->spawn();
    c->mindCtrl = (uint16_t)registerController(countingMind, "TEST_COUNTING_MIND", CTRL_MIND);
    setMode(c, 0);
    step(c, 2);
    EXPECT_EQ(mindCalls, 0);
    Quat shown = objectRotation(cameraObject(c));
    EXPECT_EQ(packFloat(shown.x), 0xBB80);
}

// Edit anchor: measured on the step the mode becomes 7, then left alone;
// the freeze that follows aims once.
TEST_F(CameraModes, EditAnchorThenFreeze)
{
    build({0, -1000, 0, 1}, {0, 0, 0, 1});
    setMode(camera, 1);
    step(camera);
    setMode(camera, 7);
    step(camera);
    EXPECT_NEAR(camera->anchorDistance, 1000.0f, 1.0f);
    EXPECT_NEAR(camera->anchorDirection[1], 1.0f, 1e-6f);
    instanceRecordAt(TARGET)->position[1] = 3000.0f;
    step(camera, 2);
    EXPECT_NEAR(camera->anchorDistance, 1000.0f, 1.0f);

    setMode(camera, 6);
    step(camera);
    Vec3 look = lookDirection(quatOf(camera->orientation));
    EXPECT_GT(look.y, 0.999f);
    EXPECT_GT(dot(lookDirection(objectRotation(cameraObject(camera))), look), 0.9999f);
    target->position.x = 1000.0f;
    target->prevPosition.x = 1000.0f;
    step(camera, 2);
    EXPECT_GT(lookDirection(quatOf(camera->orientation)).y, 0.999f);
}

// Aiming: the look point from the target's facing and offsets, the fixed
// point, no aim at all, and equal way points in play mode.
TEST_F(CameraModes, LookPoints)
{
    build({0, -1000, 0, 1}, {100, 0, 0, 1});
    camera->targetOffset[0] = 300.0f;
    camera->targetOffset[1] = 50.0f;
    target->prevPosition = target->position;

    target->behaviour |= 0x80; // facing left: along the target's +Y
    EXPECT_GT(cameraAimAtTarget(camera, nullptr), 0);
    EXPECT_NEAR(camera->lookPoint.x, 100.0f, 1e-3f);
    EXPECT_NEAR(camera->lookPoint.y, 300.0f, 1e-3f);
    EXPECT_NEAR(camera->lookPoint.z, 50.0f, 1e-3f);
    target->behaviour &= ~0x80;
    int d = cameraAimAtTarget(camera, nullptr);
    EXPECT_NEAR(camera->lookPoint.y, -300.0f, 1e-3f);
    EXPECT_NEAR(d, std::sqrt(100.f * 100.f + 700.f * 700.f + 50.f * 50.f), 2.0f);

    // Without an entity the record's position, orientation and facing.
    detachInstanceEntity(target);
    instanceRecordAt(TARGET)->flags |= 0x80;
    cameraAimAtTarget(camera, nullptr);
    EXPECT_NEAR(camera->lookPoint.y, 300.0f, 1e-3f);

    camera->modeWord = (camera->modeWord & ~CAMERA_AIM_MASK) | (CAMERA_AIM_FIXED_POINT << CAMERA_AIM_SHIFT);
    camera->fixedLookPoint = Vec4{0, 0, 1000, 1};
    cameraAimAtTarget(camera, nullptr);
    EXPECT_EQ(camera->lookPoint.z, 1000.0f);
    Vec3 look = lookDirection(quatOf(camera->localOrientation));
    EXPECT_NEAR(look.z, std::sqrt(0.5f), 0.01f);

    camera->modeWord &= ~CAMERA_AIM_MASK;
    camera->lookPoint = Vec4{7, 7, 7, 7};
    EXPECT_EQ(cameraAimAtTarget(camera, nullptr), 0);
    EXPECT_EQ(camera->lookPoint.x, 7.0f);

    // Equal way points in play mode stop the camera.
    camera->modeWord |= CAMERA_AIM_TARGET << CAMERA_AIM_SHIFT;
    camera->targetAux = camera->target;
    camera->speedTracks[2].speed = packTrackValue(-20.0f);
    EXPECT_EQ(cameraAimAtTarget(camera, nullptr), 0);
    EXPECT_EQ(camera->speedTracks[2].speed, 0);
    EXPECT_EQ(camera->lookPoint.x, 7.0f);
}

// A controlled aim turns through the motion controller and clears its bit
// on arrival.
TEST_F(CameraModes, ControlledAimArrives)
{
    build({0, -1000, 0, 1}, {1000, 0, 0, 1});
    target->prevPosition = target->position;
    camera->flags |= 1u << 13;
    camera->flags = (camera->flags & ~(7u << 14)) | (1u << 14);
    for (AngleTrack *t = camera->angleTracks; t < camera->angleTracks + 3; t++) {
        t->maxSpeed = packTrackValue(40.0f);
        t->turnRate = packTrackValue(8.0f);
        t->decel = packTrackValue(2.0f);
    }
    int steps = 0;
    while ((camera->flags & (1u << 13)) != 0 && steps < 400) {
        cameraAimAtTarget(camera, nullptr);
        steps++;
    }
    EXPECT_EQ(camera->flags & (1u << 13), 0u);
    EXPECT_GT(steps, 1);
    Vec3 look = lookDirection(quatOf(camera->localOrientation));
    EXPECT_GT(dot(look, unitFrom(camera->position, target->position)), 0.999f);
}

// Mode 4 swaps the way points once when the target turns round; right
// Shift held stops modes 3 and 4 but not 5; the edit camera's mode 3
// follows the cursor.
TEST_F(CameraModes, FacingShiftAndTheEditCursor)
{
    build({0, -5000, 0, 1}, {0, 0, 0, 1});
    setMode(camera, 4);
    instanceRecordAt(TARGET)->flags |= 0x80;
    target->behaviour |= 0x80;
    step(camera);
    EXPECT_NE(camera->behaviour & 0x80, 0);
    EXPECT_EQ(camera->target, WAYPOINT_B);
    EXPECT_EQ(camera->targetAux, WAYPOINT_A);
    step(camera);
    EXPECT_EQ(camera->target, WAYPOINT_B);

    setKeyDown(KEY_RIGHT_SHIFT);
    nextKeyFrame();
    setKeyDown(KEY_RIGHT_SHIFT);
    Vec4 kept = camera->position;
    step(camera, 2);
    EXPECT_EQ(camera->position.y, kept.y);
    setMode(camera, 3);
    moveTarget({10, 0, 0});
    step(camera);
    EXPECT_EQ(camera->position.x, kept.x);
    setMode(camera, 5);
    step(camera);
    EXPECT_EQ(camera->position.x, kept.x + 10.0f);
    releaseKeys();

    Entity *cursor = createEntity(KIND_CURSOR, level, 0);
    ASSERT_NE(cursor, nullptr);
    cursor->spawn();
    level->editCursor = cursor;
    level->editCamera = camera;
    setEditMode(true);
    setMode(camera, 3);
    cursor->prevPosition = cursor->position;
    cursor->position.z += 40.0f;
    kept = camera->position;
    camera->postThink();
    EXPECT_EQ(camera->position.z, kept.z + 40.0f);
}

// The way-point follow after a restart: while the target is out of reach
// the camera speeds toward way point A and tracks; a refused step swaps the
// way points; within reach tracking ends.
TEST_F(CameraModes, TrackInstancesAfterARestart)
{
    build({0, 0, 0, 1}, {0, 1000, 0, 1});
    camera->speedTracks[2].turnRate = packTrackValue(50.0f);
    setFocusEntity(camera);
    restartAtInstance(target, TARGET);
    EXPECT_NE(camera->modeWord & CAMERA_TRACKING, 0u);
    EXPECT_EQ(unpackTrackValue(camera->speedTracks[2].speed), -50.0f);
    EXPECT_EQ(camera->target, WAYPOINT_A);

    // The target behind the camera: the step toward A is refused.
    target->position = Vec4{0, -1000, 0, 1};
    cameraTrackInstances(camera);
    EXPECT_EQ(camera->target, WAYPOINT_B);
    EXPECT_EQ(camera->targetAux, WAYPOINT_A);
    EXPECT_NE(camera->behaviour & 0x80, 0);
    EXPECT_EQ(unpackTrackValue(camera->speedTracks[2].speed), -100.0f);
    EXPECT_NE(camera->modeWord & CAMERA_TRACKING, 0u);

    target->position = Vec4{0, 150, 0, 1};
    cameraTrackInstances(camera);
    EXPECT_EQ(camera->modeWord & CAMERA_TRACKING, 0u);

    camera->modeWord |= CAMERA_TRACKING;
    camera->target = 77; // not in use
    cameraTrackInstances(camera);
    EXPECT_EQ(camera->modeWord & CAMERA_TRACKING, 0u);
}

} // namespace
