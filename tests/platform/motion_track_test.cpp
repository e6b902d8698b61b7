/*
 * Steps packed SpeedTrack and AngleTrack values and compares the unpacked results with hand-worked
 * numbers. makeTrack packs speed, deceleration and top speed and leaves every other field zero.
 */
#include <gtest/gtest.h>

#include "platform/motion_track.h"

namespace {

SpeedTrack makeTrack(float speed, float decel, float maxSpeed)
{
    SpeedTrack t{};
    t.speed = packTrackValue(speed);
    t.decel = packTrackValue(decel);
    t.maxSpeed = packTrackValue(maxSpeed);
    return t;
}

TEST(MotionTrack, FrictionNeverOvershoots)
{
    // Friction of 4 takes 10 to 6 and then 2, then stops at 0 rather than -2. A larger friction
    // stops at 0 in one step, and a negative speed rises toward zero.
    SpeedTrack t = makeTrack(10, 4, 100);
    const float expected[] = {6, 2, 0, 0};
    for (float e : expected) {
        updateAxisSpeed(t);
        EXPECT_EQ(unpackTrackValue(t.speed), e);
    }
    SpeedTrack strong = makeTrack(10, 12, 100);
    updateAxisSpeed(strong);
    EXPECT_EQ(unpackTrackValue(strong.speed), 0.0f);
    SpeedTrack negative = makeTrack(-10, 4, 100);
    updateAxisSpeed(negative);
    EXPECT_EQ(unpackTrackValue(negative.speed), -6.0f);
}

TEST(MotionTrack, ImpulseOrderDiffersBetweenTheSteps)
{
    // With speed 5 and top speed 5, updateAxisSpeed adds the impulse of 3 and reports 8.
    // updateAxisMotion ends at 5 and adds that to value. Both clear the impulse.
    SpeedTrack s = makeTrack(5, 0, 5);
    s.impulse = packTrackValue(3);
    updateAxisSpeed(s);
    EXPECT_EQ(unpackTrackValue(s.speed), 8.0f);
    EXPECT_EQ(s.impulse, 0);

    AngleTrack a{};
    static_cast<SpeedTrack &>(a) = makeTrack(5, 0, 5);
    a.impulse = packTrackValue(3);
    updateAxisMotion(a);
    EXPECT_EQ(unpackTrackValue(a.speed), 5.0f);
    EXPECT_EQ(a.impulse, 0);
    EXPECT_EQ(a.value, 5.0f);
}

TEST(MotionTrack, GravityAndMovingTest)
{
    // Gravity does not make a track moving until trackFlags is 1. At -2 per step, speed reaches -4
    // after two steps and is then held at -10, the negated maxSpeed.
    SpeedTrack t = makeTrack(0, 0, 10);
    EXPECT_FALSE(isTrackMoving(t));
    t.gravity = packTrackValue(-2);
    EXPECT_FALSE(isTrackMoving(t));
    t.trackFlags = 1;
    EXPECT_TRUE(isTrackMoving(t));
    updateAxisSpeed(t);
    updateAxisSpeed(t);
    EXPECT_EQ(unpackTrackValue(t.speed), -4.0f);
    for (int i = 0; i < 10; ++i)
        updateAxisSpeed(t);
    EXPECT_EQ(unpackTrackValue(t.speed), -10.0f); // clamped to maxSpeed
}

TEST(MotionTrack, PackingDropsTheLowHalf)
{
    EXPECT_EQ(static_cast<uint16_t>(packTrackValue(1.999f)), 0x3FFF);
    // Negative values pack as the negated magnitude: 1.0f's high half is 0x3F80 = 16256, so -1.0f
    // packs to -16256.
    EXPECT_EQ(packTrackValue(-1.0f), -16256);
    EXPECT_EQ(unpackTrackValue(-16256), -1.0f);
}

} // namespace
