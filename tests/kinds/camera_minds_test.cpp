// The camera minds: the play field the brick-breaker's and the shooter's
// cameras write from their view frustum, the shooter's hold on the ship,
// the chase height, the rail camera and the ride camera's start mark.
#include "view_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "entity/controller.h"
#include "platform/motion_track.h"

namespace {

using viewtest::lookDirection;
using viewtest::quatOf;
using viewtest::ViewLibs;

constexpr int CAMERA = 1;
constexpr int PLAYER = 2;
constexpr int WAYPOINT_A = 5;
constexpr int WAYPOINT_B = 6;

int runMind(const char *name, CameraEntity *c)
{
    ControllerFn mind = getControllerByName(name, CTRL_MIND);
    NodeSlot *node = c->nodeChain >= 0 ? getNodeSlot(c->nodeChain, 0) : nullptr;
    return mind(c, node, nullptr);
}

// The play field the camera's view spans: T + s x (the camera's rotation
// of the far corners (-L t, L t a, -L) and (L t, -L t a, -L)).
struct Field {
    float minX, maxY, z1, maxX, minY, z2;
};

Field expectedField(const float *m, float fov, float aspect, float s)
{
    float L = 128.0f * 400.0f;
    float h = fov * 1.5707964f * 0.0055555557f;
    float t = sinTaylor(h) / cosTaylor(h);
    // fov is the view across the arcade screen (aspect 4/3): a wider screen
    // keeps that view's height and widens it.
    if (aspect < 4.0f / 3.0f)
        t *= 4.0f / 3.0f / aspect;
    Vec3 a{-L * t, L * t * aspect, -L}, b{L * t, -L * t * aspect, -L};
    Mat4 M;
    for (int i = 0; i < 16; i++)
        M.m[i] = m[i];
    matrixRotateVec3(a, M);
    matrixRotateVec3(b, M);
    return Field{m[12] + s * a.x, m[13] + s * a.y, m[14] + s * a.z, m[12] + s * b.x, m[13] + s * b.y, m[14] + s * b.z};
}

class CameraMinds : public ViewLibs {
protected:
    // A camera at p whose object stands there with the identity rotation,
    // and the player-1 instance q with a node (an explosion).
    void build(const Vec4 &p, const Vec4 &q)
    {
        camera = spawnCamera(CAMERA, p.x, p.y, p.z);
        ASSERT_NE(camera, nullptr);
        const float at[3] = {p.x, p.y, p.z};
        znSetObjectPosition(cameraObject(camera), at);
        place(PLAYER, KIND_EXPLOSION, q.x, q.y, q.z);
        level->playerInstance[0] = PLAYER;
        player = spawnInstance(PLAYER, nullptr);
        ASSERT_NE(player, nullptr);
        ASSERT_GE(player->nodeChain, 0);
        camera->target = camera->targetAux = -1;
    }

    Field field() const
    {
        return Field{level->fieldMinX, level->fieldMaxY, level->fieldCornerZ1,
                     level->fieldMaxX, level->fieldMinY, level->fieldCornerZ2};
    }

    // Within the series' precision: a widened view's angle goes through
    // degrees and back.
    static void expectField(const Field &got, const Field &want)
    {
        const float tolerance = 1e-4f * std::max({std::fabs(want.minX), std::fabs(want.maxX), std::fabs(want.minY),
                                                  std::fabs(want.maxY), std::fabs(want.z1), 1.0f});
        EXPECT_NEAR(got.minX, want.minX, tolerance);
        EXPECT_NEAR(got.maxY, want.maxY, tolerance);
        EXPECT_NEAR(got.z1, want.z1, tolerance);
        EXPECT_NEAR(got.maxX, want.maxX, tolerance);
        EXPECT_NEAR(got.minY, want.minY, tolerance);
        EXPECT_NEAR(got.z2, want.z2, tolerance);
    }

    CameraEntity *camera = nullptr;
    Entity *player = nullptr;
};

// A fixed brick-breaker camera writes the frustum section 0.1355 of the way
// to the far corners, for both aspect values and a turned camera; the bar's
// four directions pass its second mask.
TEST_F(CameraMinds, BreakerWritesTheFrustumSection)
{
    build({1000, -2000, 3000, 1}, {0, 0, 0, 1});
    for (float aspect : {0.75f, 4.0f / 3.0f}) {
        SCOPED_TRACE(aspect);
        znSetProjectionAspect(aspect);
        player->pad1.andMask2 = 0;
        EXPECT_EQ(runMind("MIND_CAM_BREAKER", camera), 1);
        const float *m = znGetObjectTransform(cameraObject(camera), 0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m[0], 1.0f);
        EXPECT_EQ(m[12], 1000.0f);
        expectField(field(), expectedField(m, 57.0f, aspect, 0.1355f));
        EXPECT_LT(level->fieldMinX, level->fieldMaxX);
        EXPECT_LT(level->fieldMinY, level->fieldMaxY);
        EXPECT_EQ(player->pad1.andMask2, 0x000F);
    }

    // A camera object turned a quarter round its x axis.
    const float turn[4] = {0.70710677f, 0.0f, 0.0f, 0.70710677f};
    znSetObjectRotation(cameraObject(camera), turn);
    runMind("MIND_CAM_BREAKER", camera);
    const float *m = znGetObjectTransform(cameraObject(camera), 0);
    expectField(field(), expectedField(m, 57.0f, 4.0f / 3.0f, 0.1355f));
}

// A tilted camera writes the field of the camera that looks straight down
// from its height onto the point its view axis meets at the field's depth:
// tilting the view shows the pieces' sides without moving the play field.
TEST_F(CameraMinds, BreakerTakesTheFieldFromTheUntiltedView)
{
    const float height = 3000.0f, depth = 0.1355f * 128.0f * 400.0f;
    const Vec3 below{1000.0f, -2000.0f, height - depth}; // the untilted camera's centre of view
    build({below.x, below.y, height, 1}, {0, 0, 0, 1});
    struct Case {
        const char *name;
        float axis[3];
        float degrees;
    } cases[] = {
        {"pitched up the field", {1, 0, 0}, 25.0f},
        {"pitched down the field", {1, 0, 0}, -30.0f},
        {"leaning sideways", {0, 1, 0}, 20.0f},
        {"pitched and turned", {0.6f, 0.8f, 0}, 35.0f},
    };
    for (float aspect : {0.75f, 4.0f / 3.0f}) {
        znSetProjectionAspect(aspect);
        const float straight[4] = {0, 0, 0, 1};
        const float above[3] = {below.x, below.y, height};
        znSetObjectRotation(cameraObject(camera), straight);
        znSetObjectPosition(cameraObject(camera), above);
        runMind("MIND_CAM_BREAKER", camera);
        const Field want = field();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (aspect < 1.0f ? " landscape" : " arcade"));
            float half = c.degrees * 3.14159265f / 360.0f;
            const float turn[4] = {c.axis[0] * std::sin(half), c.axis[1] * std::sin(half),
                                   c.axis[2] * std::sin(half), std::cos(half)};
            // The camera at its height, shifted back along its tilted view
            // axis so that the axis still meets the same point.
            znSetObjectRotation(cameraObject(camera), turn);
            runMind("MIND_CAM_BREAKER", camera);
            const float *m = znGetObjectTransform(cameraObject(camera), 0);
            ASSERT_NE(m, nullptr);
            const float forward[3] = {-m[8], -m[9], -m[10]};
            ASSERT_LT(forward[2], -0.5f);
            float reach = depth / -forward[2];
            const float at[3] = {below.x - reach * forward[0], below.y - reach * forward[1], height};
            // The mind's end turns the object back to the entity's own
            // orientation: turn it again.
            znSetObjectRotation(cameraObject(camera), turn);
            znSetObjectPosition(cameraObject(camera), at);
            runMind("MIND_CAM_BREAKER", camera);
            EXPECT_NEAR(m[12], at[0], 0.5f); // the view itself stays tilted
            expectField(field(), want);
        }
    }
}

// Beside a wider field, the pieces placed beside the arcade screen's field
// (a setting, a checkpoint) keep their distance from its sides; pieces in
// its span, above it or of other kinds stay; back on the arcade screen all
// stand where they were placed.
TEST_F(CameraMinds, BreakerKeepsThePiecesBesideTheFieldBesideIt)
{
    build({1000, -2000, 3000, 1}, {0, 0, 0, 1});
    znSetProjectionAspect(4.0f / 3.0f);
    runMind("MIND_CAM_BREAKER", camera);
    const Field arcade = field();
    struct Case {
        int instance;
        uint32_t kind;
        float x, y;
        int side; // -1 beside the left side, 1 the right one, 0 none
    } cases[] = {
        {10, KIND_SETTING, arcade.minX - 100.0f, -2000.0f, -1},
        {11, KIND_CHECKPOINT, arcade.maxX + 150.0f, -2500.0f, 1},
        {12, KIND_SETTING, arcade.minX + 50.0f, -2000.0f, 0},
        {13, KIND_SETTING, arcade.maxX + 100.0f, arcade.maxY + 50.0f, 0},
        {14, KIND_BACKGROUND, arcade.minX - 100.0f, -2000.0f, 0},
    };
    std::vector<Entity *> pieces;
    for (const Case &c : cases) {
        place(c.instance, c.kind, c.x, c.y, 0.0f);
        pieces.push_back(spawnInstance(c.instance, nullptr));
        ASSERT_NE(pieces.back(), nullptr) << c.instance;
    }
    znSetProjectionAspect(0.75f);
    runMind("MIND_CAM_BREAKER", camera);
    const Field wide = field();
    ASSERT_GT(wide.maxX - wide.minX, (arcade.maxX - arcade.minX) * 1.5f);
    for (size_t i = 0; i < pieces.size(); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.instance);
        float x = pieces[i]->position.x;
        if (c.side < 0)
            EXPECT_NEAR(wide.minX - x, arcade.minX - c.x, 0.5f);
        else if (c.side > 0)
            EXPECT_NEAR(x - wide.maxX, c.x - arcade.maxX, 0.5f);
        else
            EXPECT_EQ(x, c.x);
    }
    znSetProjectionAspect(4.0f / 3.0f);
    runMind("MIND_CAM_BREAKER", camera);
    for (size_t i = 0; i < pieces.size(); i++)
        EXPECT_EQ(pieces[i]->position.x, cases[i].x) << cases[i].instance;
}

// Without the player's entity, or with the edit camera as focus, the field
// stays as it was.
TEST_F(CameraMinds, BreakerLeavesTheFieldWithoutItsBar)
{
    build({0, 0, 0, 1}, {0, 0, 0, 1});
    level->fieldMinX = 12345.0f;
    level->playerInstance[0] = 99;
    EXPECT_EQ(runMind("MIND_CAM_BREAKER", camera), 1);
    EXPECT_EQ(level->fieldMinX, 12345.0f);
    level->playerInstance[0] = PLAYER;
    setFocusEntity(camera);
    level->editCamera = camera;
    EXPECT_EQ(runMind("MIND_CAM_BREAKER", camera), 1);
    EXPECT_EQ(level->fieldMinX, 12345.0f);
}

// The shooter's camera holds the ship inside the field on both axes,
// whichever side of it the ship leaves by; also under a camera turned a
// half turn about its view, whose field gives each axis's bounds in the
// other order.
TEST_F(CameraMinds, ShooterHoldsTheShipInTheField)
{
    build({0, 0, 0, 1}, {0, 0, 0, 1});
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        quatPack(camera->localOrientation, turned ? Quat{0, 0, 1, 0} : Quat{0, 0, 0, 1});
        player->position.x = player->position.y = 0.0f;
        runMind("MIND_CAM_GAME_SHOOT", camera);
        const float *m = znGetObjectTransform(cameraObject(camera), 0);
        ASSERT_NE(m, nullptr);
        expectField(field(), expectedField(m, 57.0f, 0.75f, 0.34f));
        // The hold keeps to the field the mind wrote.
        const Field f = field();
        EXPECT_EQ(f.minX > f.maxX, turned);
        const float left = std::min(f.minX, f.maxX), right = std::max(f.minX, f.maxX);
        const float low = std::min(f.minY, f.maxY), high = std::max(f.minY, f.maxY);
        struct Case {
            float x, y, wantX, wantY;
        };
        const Case cases[] = {
            {100.0f, 0.0f, 100.0f, 0.0f}, // inside: untouched
            {1e6f, -1e6f, right, low},    // right and low
            {-1e6f, 1e6f, left, high},    // left and high
            {5.0f, 1e6f, 5.0f, high},     // right of the camera's axis, high
            {-5.0f, -1e6f, -5.0f, low},   // left of it, low
            {1e6f, 1e6f, right, high},
            {-1e6f, -1e6f, left, low},
        };
        for (const Case &c : cases) {
            player->position.x = c.x;
            player->position.y = c.y;
            runMind("MIND_CAM_GAME_SHOOT", camera);
            EXPECT_FLOAT_EQ(player->position.x, c.wantX) << c.x << ", " << c.y;
            EXPECT_FLOAT_EQ(player->position.y, c.wantY) << c.x << ", " << c.y;
        }
    }
}

// The chase camera stands 1400 along its target's +Y and at the chase
// height, which the target's second pad raises by a growing speed up to
// 1500 and lowers down to -1500.
TEST_F(CameraMinds, ChaseHeightFollowsThePad)
{
    build({0, 0, 0, 1}, {100, 200, 300, 1});
    camera->attachTarget = PLAYER;
    AngleTrack &lift = player->angleTracks[2];
    lift.turnRate = packTrackValue(10.0f);
    lift.maxSpeed = packTrackValue(1000.0f);
    lift.decel = 0;
    lift.speed = 0;
    EXPECT_EQ(runMind("MIND_CAM_GAME_SEDRIMO", camera), 1);
    EXPECT_EQ(camera->position.x, 100.0f);
    EXPECT_NEAR(camera->position.y, 1600.0f, 1e-3f);
    EXPECT_EQ(camera->position.z, 800.0f);

    player->pad2.current = 1u << ACTION_DOWN;
    float height = 500.0f;
    for (int i = 1; i <= 20; i++) {
        runMind("MIND_CAM_GAME_SEDRIMO", camera);
        height = std::min(height + 10.0f * i, 1500.0f);
        EXPECT_EQ(sedrimoCameraOffset(), height) << i;
    }
    EXPECT_EQ(camera->position.z, 1800.0f);
    player->pad2.current = 1u << ACTION_UP;
    for (int i = 0; i < 200; i++)
        runMind("MIND_CAM_GAME_SEDRIMO", camera);
    EXPECT_EQ(sedrimoCameraOffset(), -1500.0f);

    // Without a target entity the camera holds.
    camera->attachTarget = 99;
    camera->position.x = 7;
    EXPECT_EQ(runMind("MIND_CAM_GAME_SEDRIMO", camera), 1);
    EXPECT_EQ(camera->position.x, 7.0f);
}

class RailCamera : public CameraMinds {
protected:
    void SetUp() override
    {
        CameraMinds::SetUp();
        place(WAYPOINT_A, KIND_BACKGROUND, 0, 5000, 0);
        place(WAYPOINT_B, KIND_BACKGROUND, 0, -5000, 0);
        build({0, 0, 0, 1}, {0, 1000, 0, 1});
        camera->attachTarget = PLAYER;
        camera->target = WAYPOINT_A;
        camera->targetAux = WAYPOINT_B;
        SpeedTrack &z = camera->speedTracks[2];
        z.turnRate = packTrackValue(5.0f);
        z.maxSpeed = packTrackValue(1000.0f);
        z.decel = 0;
        player->prevPosition = player->position;
    }

    float speed() const { return unpackTrackValue(camera->speedTracks[2].speed); }
};

// The rail camera speeds toward its hero while the hero is out of reach,
// turning its third axis along the rail.
TEST_F(RailCamera, FollowsTheHeroAlongTheRail)
{
    EXPECT_EQ(runMind("MIND_CAM_GAME_PABU", camera), 1);
    EXPECT_EQ(speed(), -5.0f);
    EXPECT_GT(camera->position.y, 0.0f);
    runMind("MIND_CAM_GAME_PABU", camera);
    EXPECT_EQ(speed(), -10.0f);
    // The rail rotation: the camera looks toward way point A.
    EXPECT_GT(lookDirection(quatOf(camera->orientation)).y, 0.999f);

    // Within reach a still hero leaves the speed alone; a walking one adds
    // the nominal speed.
    player->position.y = camera->position.y + 100.0f;
    runMind("MIND_CAM_GAME_PABU", camera);
    EXPECT_EQ(speed(), -10.0f);
    player->pad1.current = 1u << ACTION_RIGHT;
    runMind("MIND_CAM_GAME_PABU", camera);
    EXPECT_EQ(speed(), -5.0f);
}

// The hero turns round: the camera's facing bit toggles, its speed changes
// sign, the way points swap and the orientation snaps to the new rail.
TEST_F(RailCamera, TurnsWithTheHero)
{
    runMind("MIND_CAM_GAME_PABU", camera);
    runMind("MIND_CAM_GAME_PABU", camera);
    ASSERT_EQ(speed(), -10.0f);
    camera->flags |= 1u << 17; // controlled turns are skipped when turning round
    player->behaviour |= 0x80;
    runMind("MIND_CAM_GAME_PABU", camera);
    EXPECT_NE(camera->behaviour & 0x80, 0);
    EXPECT_EQ(camera->target, WAYPOINT_B);
    EXPECT_EQ(camera->targetAux, WAYPOINT_A);
    // +10 after the sign change, then the step's own approach (-5).
    EXPECT_EQ(speed(), 5.0f);
    EXPECT_LT(lookDirection(quatOf(camera->orientation)).y, -0.999f);
}

// A refused steering step leaves the speed as it was; the catch-up after a
// restart ends within reach or on a refused step.
TEST_F(RailCamera, RefusedStepsAndTheCatchUp)
{
    player->position = Vec4{0, -1000, 0, 1}; // behind: moving toward A goes away
    instanceRecordAt(PLAYER)->position[1] = -1000.0f;
    runMind("MIND_CAM_GAME_PABU", camera);
    EXPECT_EQ(speed(), 0.0f);

    camera->modeWord |= CAMERA_TRACKING;
    runMind("MIND_CAM_GAME_PABU", camera);
    EXPECT_EQ(camera->modeWord & CAMERA_TRACKING, 0u);
    EXPECT_EQ(speed(), 0.0f);

    player->position = Vec4{0, 1000, 0, 1};
    camera->modeWord |= CAMERA_TRACKING;
    runMind("MIND_CAM_GAME_PABU", camera);
    EXPECT_NE(camera->modeWord & CAMERA_TRACKING, 0u);
    EXPECT_EQ(speed(), -5.0f);
    player->position.y = camera->position.y + 50.0f;
    runMind("MIND_CAM_GAME_PABU", camera);
    EXPECT_EQ(camera->modeWord & CAMERA_TRACKING, 0u);
}

// The ride camera turns toward way point A once per spawn.
TEST_F(CameraMinds, RideTurnsOnceTowardItsWayPoint)
{
    place(WAYPOINT_A, KIND_BACKGROUND, 0, 0, 5000);
    build({0, 0, 0, 1}, {0, 0, 0, 1});
    camera->target = WAYPOINT_A;
    EXPECT_EQ(runMind("MIND_CAM_RIDE", camera), 1);
    EXPECT_NE(camera->modeWord & CAMERA_START_MARK, 0u);
    PackedQuat turned = camera->orientation;
    EXPECT_NE(turned.w, 0x3F80);
    camera->orientation = PackedQuat{0, 0, 0, 0x3F80};
    runMind("MIND_CAM_RIDE", camera);
    EXPECT_EQ(camera->orientation.w, 0x3F80);
}

} // namespace
