/*
 * Exercises the motion code that steps speed and angle tracks and steers them toward a target
 * orientation. Each case sets packed track fields, calls one routine and checks the packed results
 * through unpack. The MotionTest fixture builds the math tables before any quaternion work. It
 * also holds three angle tracks that stand for the x, y and z axes passed to each
 * runMotionController call. Controller cases turn Euler angles into float quaternions with quatOf,
 * set limits with setTurn, then read back accel, speed and impulse; later cases cover track
 * copying, entity rotation sync, track direction and translation steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "entity/entity.h"
#include "entity/motion.h"
#include "platform/math_tables.h"

namespace {

// Packs a float into the track word format, so tests write fields the same way the code under test
// reads them.
int16_t pk(float v)
{
    return packTrackValue(v);
}

// Inverse of pk. Comparisons on its result use exact equality, so the tested values are ones that
// survive the round trip unchanged.
float up(int16_t w)
{
    return unpackTrackValue(w);
}

struct MotionTest : ::testing::Test {
    // Zero-initialised x, y and z tracks shared by the controller cases; setTurn or direct writes
    // give them their limits in each test.
    AngleTrack t[3] = {};
    // The tables must exist before quatFromEuler, quatToAngles or fastSqrt are used in any case.
    void SetUp() override { initMathTables(); }

    // Writes the quaternion in x, y, z, w order, the layout runMotionController and quatToAngles
    // take as float arrays.
    void quatOf(float out[4], int ax, int ay, int az)
    {
        Quat q;
        quatFromEuler(q, ax, ay, az);
        out[0] = q.x;
        out[1] = q.y;
        out[2] = q.z;
        out[3] = q.w;
    }
    // Gives all three tracks the same limits, so whether an axis moves depends on its angle
    // difference, not its settings.
    void setTurn(float turnRate, float maxSpeed = 4.0f, float decel = 0.0f)
    {
        for (AngleTrack &a : t) {
            a.turnRate = pk(turnRate);
            a.maxSpeed = pk(maxSpeed);
            a.decel = pk(decel);
        }
    }
};

TEST_F(MotionTest, TrackStepsFrictionImpulseOrderAndWholeAngles)
{
    SpeedTrack s{};
    s.maxSpeed = pk(100.0f);
    s.speed = pk(10.0f);
    s.decel = pk(4.0f);
    // Speed 10 with decel 4 goes from 10 to 6 to 2, then stops at 0 instead of overshooting to -2,
    // and stays there.
    const float expected[] = {6.0f, 2.0f, 0.0f, 0.0f};
    for (float e : expected) {
        updateAxisSpeed(s);
        EXPECT_EQ(up(s.speed), e);
    }
    s.speed = pk(10.0f);
    // A decel larger than the speed (12 against 10) still ends at exactly 0.
    s.decel = pk(12.0f);
    updateAxisSpeed(s);
    EXPECT_EQ(up(s.speed), 0.0f);

    SpeedTrack a{};
    a.maxSpeed = pk(5.0f);
    a.speed = pk(5.0f);
    a.impulse = pk(3.0f);
    AngleTrack b{};
    // b gets the same speed fields as a, so the two step routines can be compared on equal input.
    static_cast<SpeedTrack &>(b) = a;
    updateAxisSpeed(a);
    updateAxisMotion(b);
    // In updateAxisSpeed the impulse of 3 lands on top of speed 5 even though maxSpeed is 5, while
    // updateAxisMotion ends at 5; both are expected to spend the impulse.
    EXPECT_EQ(up(a.speed), 8.0f);
    EXPECT_EQ(up(b.speed), 5.0f);
    EXPECT_EQ(a.impulse, 0);
    EXPECT_EQ(b.impulse, 0);

    // Whole angles: +0.5 never turns, -0.5 turns one unit per step, -1 wraps.
    struct Row {
        float value, speed;
        float after1, after2;
    };
    const Row rows[] = {{100.0f, 0.5f, 100.0f, 100.0f}, {100.0f, -0.5f, 99.0f, 98.0f}, {0.0f, -1.0f, 4095.0f, 4094.0f}};
    for (const Row &r : rows) {
        AngleTrack x{}, y{}, z{};
        x.maxSpeed = pk(10.0f);
        x.speed = pk(r.speed);
        x.value = r.value;
        Quat q{0, 0, 0, 1};
        // Only x is given a speed, so y and z stay still and each call moves x.value by its
        // whole-angle step.
        ASSERT_NE(updateQuatFromAngleTracks(q, x, y, z), nullptr);
        EXPECT_EQ(x.value, r.after1) << r.value << " " << r.speed;
        updateQuatFromAngleTracks(q, x, y, z);
        EXPECT_EQ(x.value, r.after2) << r.value << " " << r.speed;
    }
    // Pins the packed word of a value just below 2 to a fixed bit pattern.
    EXPECT_EQ(static_cast<uint16_t>(pk(1.999f)), 0x3FFF);
}

TEST_F(MotionTest, WrapShortestAngles)
{
    struct Row {
        int cur, tgt, wantCur, wantTgt;
    };
    // When the two angles have opposite signs, one of them may be shifted by 4096 to bring them
    // closer: 2000 and -2000 are 4000 apart, but 2000 and -2000 + 4096 = 2096 are not.
    const Row rows[] = {
        {2000, -2000, 2000, 2096},  // changed pair 96 apart
        {-100, 100, -100, 100},     // unchanged pair closer
        {-1024, 1024, 3072, 1024},  // tie keeps the changed pair
        {0, -1, 0, -1},             // 0 counts as positive; 1 apart already
        {-5, -7, -5, -7},           // same sign: untouched
    };
    for (const Row &r : rows) {
        // Only the first component carries the case; the other two stay 0 in both arrays.
        int cur[3] = {r.cur, 0, 0}, tgt[3] = {r.tgt, 0, 0};
        wrapShortestAngles(cur, tgt);
        EXPECT_EQ(cur[0], r.wantCur) << r.cur << " " << r.tgt;
        EXPECT_EQ(tgt[0], r.wantTgt) << r.cur << " " << r.tgt;
    }
}

TEST_F(MotionTest, AxisTurnSteps)
{
    struct Row {
        int d;
        int arrived;
        float accel;
    };
    // Each row gives the target offset d from current 10, whether the step reports arrival, and
    // the accel it writes. With tolerance 8, any |d| up to 8 arrives and zeroes accel, while 9 or
    // 100 sets accel to plus or minus the turnRate of 8, following the sign of d.
    const Row rows[] = {{0, 1, 0.0f}, {100, 0, 8.0f}, {-100, 0, -8.0f}, {8, 1, 0.0f}, {-5, 1, 0.0f}, {9, 0, 8.0f}};
    for (const Row &r : rows) {
        SpeedTrack s{};
        s.turnRate = pk(8.0f);
        // The starting accel of 3 differs from every expected value, so each row shows that the
        // step wrote accel.
        s.accel = pk(3.0f);
        EXPECT_EQ(axisTurnStep(10, 10 + r.d, 8.0f, &s), r.arrived) << r.d;
        EXPECT_EQ(up(s.accel), r.accel) << r.d;
    }
    // The exact step arrives only at d = 0 with a non-negative tolerance,
    // and then writes nothing.
    SpeedTrack s{};
    s.turnRate = pk(8.0f);
    s.accel = pk(3.0f);
    EXPECT_EQ(axisTurnStepExact(4, 4, 0.0f, &s), 1);
    EXPECT_EQ(up(s.accel), 3.0f);
    // A negative tolerance refuses arrival even at d = 0, and the zero difference then picks the
    // positive turn rate.
    EXPECT_EQ(axisTurnStepExact(4, 4, -1.0f, &s), 0);
    EXPECT_EQ(up(s.accel), 8.0f);
    EXPECT_EQ(axisTurnStepExact(4, 3, 8.0f, &s), 0);
    EXPECT_EQ(up(s.accel), -8.0f);
}

TEST_F(MotionTest, ControllerZeroAndOutOfRangeIndexArriveAtOnce)
{
    float cur[4], tgt[4];
    quatOf(cur, 0, 0, 0);
    quatOf(tgt, 1000, 0, 0);
    // Index 0 and an index past the last controller both report arrival without touching the
    // tracks, so the zeroed accel stays 0.
    EXPECT_EQ(runMotionController(cur, tgt, &t[0], &t[1], &t[2], 0), 1);
    EXPECT_EQ(runMotionController(cur, tgt, &t[0], &t[1], &t[2], 7), 1);
    EXPECT_EQ(t[0].accel, 0);
}

TEST_F(MotionTest, ControllerOneAcceleratesTowardTargetAndClearsArrivedAxes)
{
    setTurn(8.0f);
    for (AngleTrack &a : t)
        a.speed = pk(2.0f);
    float cur[4], tgt[4];
    quatOf(cur, 0, 0, 0);
    quatOf(tgt, 300, 0, 0);
    // Only x differs between the two orientations. x gets accel +8 toward the target and keeps its
    // speed, while y and z, already at their targets, have their speeds of 2 cleared.
    EXPECT_EQ(runMotionController(cur, tgt, &t[0], &t[1], &t[2], 1), 0);
    EXPECT_EQ(up(t[0].accel), 8.0f);
    EXPECT_EQ(up(t[0].speed), 2.0f);
    EXPECT_EQ(t[1].speed, 0);
    EXPECT_EQ(t[2].speed, 0);
    // The other way round turns with negative acceleration.
    EXPECT_EQ(runMotionController(tgt, cur, &t[0], &t[1], &t[2], 1), 0);
    EXPECT_EQ(up(t[0].accel), -8.0f);
    // Within turnRate: arrived.
    quatOf(tgt, 4, 0, 0);
    EXPECT_EQ(runMotionController(cur, tgt, &t[0], &t[1], &t[2], 1), 1);
    EXPECT_EQ(t[0].speed, 0);
}

TEST_F(MotionTest, ExactControllersArriveOnlyAtEqualWholeDegrees)
{
    setTurn(8.0f);
    float cur[4], nearTgt[4], farTgt[4];
    quatOf(cur, 0, 0, 0);
    quatOf(nearTgt, 5, 0, 0);   // under a degree: same whole degree
    quatOf(farTgt, 341, 0, 0);  // about 30 degrees
    // Controllers 3 and 4 share the far-target behaviour and differ only in what they do on
    // arrival.
    for (int index : {3, 4}) {
        setTurn(8.0f);
        EXPECT_EQ(runMotionController(cur, farTgt, &t[0], &t[1], &t[2], index), 0) << index;
        EXPECT_EQ(up(t[0].accel), 8.0f) << index;
        // Gives x a speed so the arrival branch can be seen to keep or clear it.
        t[0].speed = pk(3.0f);
        EXPECT_EQ(runMotionController(cur, nearTgt, &t[0], &t[1], &t[2], index), 1) << index;
        // Controller 4 clears speed and accel on arrival; controller 3 leaves both as the far step
        // left them.
        if (index == 4) {
            EXPECT_EQ(t[0].speed, 0);
            EXPECT_EQ(t[0].accel, 0);
        } else {
            EXPECT_EQ(up(t[0].speed), 3.0f);
            EXPECT_EQ(up(t[0].accel), 8.0f);
        }
    }
    // Controller 1 does not call 5 units arrived with a turnRate of 1.
    setTurn(1.0f);
    EXPECT_EQ(runMotionController(cur, nearTgt, &t[0], &t[1], &t[2], 1), 0);
}

TEST_F(MotionTest, ControllerFiveSetsEveryAxis)
{
    setTurn(8.0f);
    float cur[4], tgt[4];
    quatOf(cur, 0, 0, 0);
    quatOf(tgt, 200, 0, 0);
    // Controller 5 writes accel on y as well, although only the x angle differs.
    EXPECT_EQ(runMotionController(cur, tgt, &t[0], &t[1], &t[2], 5), 0);
    EXPECT_EQ(up(t[0].accel), 8.0f);
    EXPECT_EQ(up(t[1].accel), 8.0f);
    quatOf(tgt, 6, 0, 0);
    // 6 units is within the turnRate of 8 on every axis, so the controller arrives.
    EXPECT_EQ(runMotionController(cur, tgt, &t[0], &t[1], &t[2], 5), 1);
}

TEST_F(MotionTest, ImpulseControllerWaitsForRestAndKicksFromRest)
{
    // Turn rate 8, maxSpeed 100 and decel 2; the decel feeds the expected kick size below.
    setTurn(8.0f, 100.0f, 2.0f);
    float cur[4], tgt[4];
    quatOf(cur, 0, 0, 0);
    quatOf(tgt, 300, 0, 0);
    int c[3], g[3];
    quatToAngles(c, cur);
    quatToAngles(g, tgt);
    // d is the x angle difference the kick is sized from.
    int d = g[0] - c[0];

    // Any moving axis, here y, makes controller 6 wait and write no impulse.
    t[1].speed = pk(1.0f);
    EXPECT_EQ(runMotionController(cur, tgt, &t[0], &t[1], &t[2], 6), 0);
    EXPECT_EQ(t[0].impulse, 0); // still moving: nothing changes

    t[1].speed = 0;
    EXPECT_EQ(runMotionController(cur, tgt, &t[0], &t[1], &t[2], 6), 0);
    // From rest the kick is fastSqrt(2.1 * decel * d) with the decel of 2, signed toward the
    // target. y has no difference and gets none.
    EXPECT_EQ(t[0].impulse, pk(fastSqrt(2.1f * 2.0f * static_cast<float>(d))));
    EXPECT_EQ(t[1].impulse, 0);
    EXPECT_EQ(runMotionController(tgt, cur, &t[0], &t[1], &t[2], 6), 0);
    EXPECT_EQ(t[0].impulse, pk(-fastSqrt(2.1f * 2.0f * static_cast<float>(d))));

    // At rest on the target: arrived, no kick.
    for (AngleTrack &a : t)
        a.impulse = 0;
    // A current orientation equal to the target, at rest, reports arrival and writes no impulse.
    EXPECT_EQ(runMotionController(tgt, tgt, &t[0], &t[1], &t[2], 6), 1);
    EXPECT_EQ(t[0].impulse, 0);
}

TEST_F(MotionTest, PackedEntriesUnpackTheCurrentOrientation)
{
    setTurn(8.0f);
    float tgt[4];
    quatOf(tgt, 300, 0, 0);
    PackedQuat cur{}, target{};
    Quat q{0, 0, 0, 1};
    // The identity orientation is packed as the current one, so the controller must unpack it to
    // find the x difference to tgt.
    quatPack(cur, q);
    quatPack(target, Quat{tgt[0], tgt[1], tgt[2], tgt[3]});
    // runMotionControllerPacked takes the current orientation packed and the target as floats,
    // while turnTowardTarget takes both packed; each should act like float controller 1.
    EXPECT_EQ(runMotionControllerPacked(cur, tgt, &t[0], &t[1], &t[2], 1), 0);
    EXPECT_EQ(up(t[0].accel), 8.0f);
    // Cleared so the next call is seen to write accel again.
    t[0].accel = 0;
    EXPECT_EQ(turnTowardTarget(cur, target, &t[0], &t[1], &t[2], 1), 0);
    EXPECT_EQ(up(t[0].accel), 8.0f);
    EXPECT_EQ(turnTowardTarget(cur, cur, &t[0], &t[1], &t[2], 1), 1);
}

TEST_F(MotionTest, TrackFillingOperations)
{
    AngleTrack a{}, b{}, c{};
    // The call returns its first track and writes the three values in order.
    EXPECT_EQ(setAngleTrackValues(&a, &b, &c, 1.0f, 2.0f, 3.0f), &a);
    EXPECT_EQ(c.value, 3.0f);

    SpeedTrack src{};
    // Every field gets a distinct value, so memcmp catches any field the copy misses.
    src.maxSpeed = 1;
    src.speed = 2;
    src.turnRate = 3;
    src.accel = 4;
    src.impulse = 5;
    src.gravity = 6;
    src.decel = 7;
    src.trackFlags = 0x11;
    SpeedTrack dst{};
    copySpeedTrack(&dst, &src);
    EXPECT_EQ(std::memcmp(&dst, &src, sizeof dst), 0);

    SpeedTrack on{}, off{}, other{};
    on.trackFlags = 0x10;
    on.speed = pk(2.0f);
    off.speed = pk(2.0f);
    other.speed = pk(-3.0f);
    // Only a track with the 0x10 flag takes the other track's speed: 2 + (-3) = -1 for on, while
    // off keeps 2.
    addTrackImpulse(&on, &other);
    addTrackImpulse(&off, &other);
    EXPECT_EQ(up(on.speed), -1.0f);
    EXPECT_EQ(up(off.speed), 2.0f);
    // The same flag gates addTrackValue: -1 + 4.5 = 3.5.
    addTrackValue(&on, 4.5f);
    addTrackValue(&off, 4.5f);
    EXPECT_EQ(up(on.speed), 3.5f);
    EXPECT_EQ(up(off.speed), 2.0f);

    float q[4];
    quatOf(q, 100, 200, 300);
    int angles[3];
    quatToAngles(angles, q);
    // Each track's value should equal the matching whole angle from quatToAngles, converted to
    // float.
    quatToAngleTracks(&a, &b, &c, q);
    EXPECT_EQ(a.value, static_cast<float>(angles[0]));
    EXPECT_EQ(b.value, static_cast<float>(angles[1]));
    EXPECT_EQ(c.value, static_cast<float>(angles[2]));
}

TEST_F(MotionTest, SyncEntityRotationTracksFillsWorldLocalAndAnimation)
{
    Entity e{};
    Quat w, l, a;
    quatFromEuler(w, 100, 0, 0);
    quatFromEuler(l, 0, 200, 0);
    quatFromEuler(a, 0, 0, 300);
    quatPack(e.orientation, w);
    quatPack(e.localOrientation, l);
    quatPack(e.animOrientation, a);
    // Each target orientation becomes a copy of its current one. The test expects the world x
    // angle in angleTracks[3], the local y angle in [1] and the animation z angle in [8], with [0]
    // untouched.
    syncEntityRotationTracks(&e);
    EXPECT_EQ(std::memcmp(&e.targetOrientation, &e.orientation, sizeof(PackedQuat)), 0);
    EXPECT_EQ(std::memcmp(&e.localTargetOrientation, &e.localOrientation, sizeof(PackedQuat)), 0);
    EXPECT_EQ(std::memcmp(&e.animTargetOrientation, &e.animOrientation, sizeof(PackedQuat)), 0);
    EXPECT_NEAR(e.angleTracks[3].value, 100.0f, 1.0f);
    EXPECT_NEAR(e.angleTracks[1].value, 200.0f, 1.0f);
    EXPECT_NEAR(e.angleTracks[8].value, 300.0f, 1.0f);
    EXPECT_EQ(e.angleTracks[0].value, 0.0f);
}

TEST_F(MotionTest, TrackDirectionAndStopImpulseSize)
{
    Entity e{};
    quatPack(e.orientation, Quat{0, 0, 0, 1});
    e.position = Vec4{1, 2, 3, 1};
    // Preset to 9s, so the checks show the call overwrites the direction even when every track is
    // idle.
    Vec3 dir{9, 9, 9};
    getTrackDirection(dir, &e);
    EXPECT_EQ(dir.x, 0.0f);
    EXPECT_EQ(dir.z, 0.0f);

    e.speedTracks[2].maxSpeed = pk(50.0f);
    e.speedTracks[2].impulse = pk(7.0f);
    // A lone z impulse points the direction along z. The call steps the entity's own track,
    // spending the impulse, yet leaves position alone.
    getTrackDirection(dir, &e);
    EXPECT_NEAR(dir.z, 1.0f, 1e-3);
    EXPECT_NEAR(dir.x, 0.0f, 1e-6);
    EXPECT_EQ(e.speedTracks[2].impulse, 0); // the real track was stepped
    EXPECT_EQ(e.position.z, 3.0f);

    SpeedTrack x{}, y{}, z{};
    x.decel = y.decel = z.decel = pk(10.0f);
    // The difference (1, -10, 2) has squared length 1 + 100 + 4 = 105, and the expected size is
    // the packed fastSqrt of twice that, 210.
    int16_t size = stopImpulseSize(Vec3{0, 0, 0}, Vec3{1, -10, 2}, &x, &y, &z);
    EXPECT_EQ(size, static_cast<int16_t>(packFloat(fastSqrt(210.0f))));
}

// One translation step: idle tracks leave everything as it was; a
// quaternion of any length gives a pure rotation (a zero one none); an
// impulse moves the position in its step and is then spent.
TEST_F(MotionTest, TranslationStepOfTheThreeTracks)
{
    SpeedTrack x{}, y{}, z{};
    x.maxSpeed = y.maxSpeed = z.maxSpeed = pk(100.0f);
    Vec4 p{1, 2, 3, 1};
    // Snapshot to show that an idle step changes no track field either.
    SpeedTrack before[3] = {x, y, z};
    applyTranslationTracks(p, Quat{0, 0, 0, 1}, &x, &y, &z);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.z, 3.0f);
    EXPECT_EQ(std::memcmp(&x, &before[0], sizeof x), 0);
    EXPECT_EQ(std::memcmp(&z, &before[2], sizeof z), 0);

    // Speeds (2, 0, 5) under (0, 0, 0, 2), (0, 0, 0, 1) and the zero quaternion.
    for (Quat q : {Quat{0, 0, 0, 2}, Quat{0, 0, 0, 1}, Quat{0, 0, 0, 0}}) {
        // Each run expects (1, 2, 3) + (2, 0, 5) = (3, 2, 8).
        x.speed = pk(2.0f);
        z.speed = pk(5.0f);
        p = Vec4{1, 2, 3, 1};
        applyTranslationTracks(p, q, &x, &y, &z);
        EXPECT_EQ(p.x, 3.0f) << q.w;
        EXPECT_EQ(p.y, 2.0f) << q.w;
        EXPECT_EQ(p.z, 8.0f) << q.w;
    }

    // A quarter turn about z of length 3 (the frame's x axis is world -y).
    float h = std::sqrt(0.5f) * 3.0f;
    x = SpeedTrack{};
    x.maxSpeed = pk(100.0f);
    x.speed = pk(4.0f);
    z.speed = 0;
    p = Vec4{0, 0, 0, 1};
    applyTranslationTracks(p, Quat{0, 0, h, h}, &x, &y, &z);
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.y, -4.0f, 1e-5f);

    SpeedTrack only{};
    only.maxSpeed = pk(1.0f);
    only.impulse = pk(6.0f);
    SpeedTrack rest{};
    p = Vec4{0, 0, 0, 1};
    // The same idle track is passed as x and z, so only y moves. The impulse of 6 moves y by the
    // full 6 in this step despite maxSpeed 1.
    applyTranslationTracks(p, Quat{0, 0, 0, 1}, &rest, &only, &rest);
    EXPECT_EQ(p.y, 6.0f);
    EXPECT_EQ(only.impulse, 0);
    applyTranslationTracks(p, Quat{0, 0, 0, 1}, &rest, &only, &rest);
    EXPECT_EQ(p.y, 7.0f); // the impulse's speed is held to the maximum in the next step
}

} // namespace
