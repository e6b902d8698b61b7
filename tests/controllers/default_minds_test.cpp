// The default minds: MIND_DEFAULT hands the entity to the level's hook,
// ROAD does nothing, CAM_VIEWER flies a camera with both players' pads.
#include "kinds/view_fixture.h"

#include <cstring>

#include "controllers/default_minds.h"
#include "entity/controller.h"
#include "entity/motion.h"
#include "platform/motion_track.h"

namespace {

using viewtest::quatOf;
using viewtest::ViewLibs;

constexpr uint16_t bit(int action)
{
    return (uint16_t)(1u << action);
}

class DefaultMinds : public ViewLibs {
protected:
    void SetUp() override
    {
        ViewLibs::SetUp();
        camera = spawnCamera(1, 0, 0, 0);
        ASSERT_NE(camera, nullptr);
        for (SpeedTrack &t : camera->speedTracks) {
            t.maxSpeed = packTrackValue(100.0f);
            t.decel = packTrackValue(1.0f);
        }
        clearPadState(&level->pad1);
        clearPadState(&level->pad2);
    }

    int view() { return CAM_VIEWER(camera, getNodeSlot(camera->nodeChain, 0), nullptr); }

    // A speed after the viewer's changes and one speed step.
    static float stepped(float change)
    {
        SpeedTrack t{};
        t.maxSpeed = packTrackValue(100.0f);
        t.decel = packTrackValue(1.0f);
        addTrackSpeed(t, change);
        updateAxisSpeed(t);
        return unpackTrackValue(t.speed);
    }

    CameraEntity *camera = nullptr;
};

// MIND_DEFAULT hands the entity to the level hook (here the edited entity
// of a frozen level, whose pad the hook points at the cursor) and neither
// latches nor masks its pads; ROAD changes nothing.
TEST_F(DefaultMinds, DefaultHandsTheEntityToTheLevelAndRoadDoesNothing)
{
    Entity *edited = spawnTarget(2, 0, 0, 0);
    ASSERT_NE(edited, nullptr);
    Entity *cursor = createEntity(KIND_CURSOR, level, 0);
    cursor->spawn();
    level->editCursor = cursor;
    level->inputFreeze = 1;
    level->selectedInstance = 2;
    edited->pad1.current = 0;
    edited->pad1.previous = 0x55;
    edited->pad1.andMask1 = 0;
    EXPECT_EQ(MIND_DEFAULT(edited, nullptr, nullptr), 1);
    EXPECT_NE(edited->pad1.current & 0x3, 0);
    EXPECT_EQ(edited->pad1.previous, 0x55);

    // Another entity of the frozen level: the hook takes it over, the mind
    // still answers 1 and its pad stays as it was.
    level->selectedInstance = 7;
    edited->pad1.current = 0;
    EXPECT_EQ(MIND_DEFAULT(edited, nullptr, nullptr), 1);
    EXPECT_EQ(edited->pad1.current, 0);

    Vec4 before = edited->position;
    edited->pad1.current = 0x9;
    EXPECT_EQ(ROAD(edited, nullptr, nullptr), 0);
    EXPECT_EQ(edited->pad1.current, 0x9);
    EXPECT_EQ(edited->position.x, before.x);
}

// Player 1 moves the viewer along its own axes; UP and DOWN together
// cancel within the step; idle tracks leave it in place.
TEST_F(DefaultMinds, ViewerMovesWithPlayerOne)
{
    Entity *other = spawnTarget(2, 0, 0, 0);
    EXPECT_EQ(CAM_VIEWER(other, nullptr, nullptr), 0);

    EXPECT_EQ(view(), 1);
    EXPECT_EQ(camera->position.x, 0.0f);
    EXPECT_EQ(camera->position.z, 0.0f);

    level->pad1.current = bit(ACTION_UP) | bit(ACTION_RIGHT);
    EXPECT_EQ(view(), 1);
    EXPECT_EQ(camera->pad1.current, level->pad1.current);
    EXPECT_EQ(unpackTrackValue(camera->speedTracks[2].speed), stepped(-4.05f));
    EXPECT_EQ(unpackTrackValue(camera->speedTracks[0].speed), stepped(4.05f));
    EXPECT_NEAR(camera->position.z, stepped(-4.05f), 1e-4f);
    EXPECT_NEAR(camera->position.x, stepped(4.05f), 1e-4f);

    for (SpeedTrack &t : camera->speedTracks)
        t.speed = 0;
    level->pad1.current = bit(ACTION_UP) | bit(ACTION_DOWN);
    Vec4 before = camera->position;
    view();
    EXPECT_EQ(camera->speedTracks[2].speed, 0);
    EXPECT_EQ(camera->position.z, before.z);
}

// Player 2 turns it by its axes (10 x -1.4 cut toward zero is -13 per
// held direction) and, with THROW, moves and sinks it.
TEST_F(DefaultMinds, ViewerTurnsAndSinksWithPlayerTwo)
{
    camera->orientation = PackedQuat{0, 0, 0, 0x3F80};
    level->pad2.current = bit(ACTION_RIGHT);
    level->pad2.axisX = 10;
    view();
    PackedQuat want;
    Quat q;
    quatFromEuler(q, 0, 0, -13);
    quatPack(want, q);
    EXPECT_EQ(std::memcmp(&camera->orientation, &want, sizeof want), 0);
    Quat shown = objectRotation(cameraObject(camera));
    EXPECT_EQ(packFloat(shown.z), want.z);

    camera->orientation = PackedQuat{0, 0, 0, 0x3F80};
    level->pad2.current = bit(ACTION_RIGHT) | bit(ACTION_LEFT);
    view();
    quatFromEuler(q, 0, 0, -26);
    quatPack(want, q);
    EXPECT_EQ(std::memcmp(&camera->orientation, &want, sizeof want), 0);

    camera->orientation = PackedQuat{0, 0, 0, 0x3F80};
    level->pad2.current = bit(ACTION_UP);
    level->pad2.axisY = -5; // -5 x 1.4 is just above -7 in single precision
    view();
    quatFromEuler(q, -6, 0, 0);
    quatPack(want, q);
    EXPECT_EQ(std::memcmp(&camera->orientation, &want, sizeof want), 0);

    // THROW alone sinks it; with a direction it also moves sideways.
    camera->orientation = PackedQuat{0, 0, 0, 0x3F80};
    for (SpeedTrack &t : camera->speedTracks)
        t.speed = 0;
    level->pad2 = PadState{};
    level->pad2.current = bit(ACTION_THROW) | bit(ACTION_LEFT);
    view();
    EXPECT_EQ(unpackTrackValue(camera->speedTracks[1].speed), stepped(-4.05f));
    EXPECT_EQ(unpackTrackValue(camera->speedTracks[0].speed), stepped(-4.05f));
    level->pad2.current = bit(ACTION_EDITOR_MODE);
    camera->speedTracks[1].speed = 0;
    view();
    EXPECT_EQ(unpackTrackValue(camera->speedTracks[1].speed), stepped(4.05f));
}

} // namespace
