#include <gtest/gtest.h>

#include <vector>

#include "app/frame_timer.h"

namespace {

// A clock that moves forward a little at every read, so busy-waits end.
double fakeNow = 0.0;
double fakeTick = 0.00001;
double fakeClock()
{
    double t = fakeNow;
    fakeNow += fakeTick;
    return t;
}

std::vector<int> presents;
int finishes = 0;
void onUpdate() {}
void onPresent(int noWait) { presents.push_back(noWait); }
void onFinish() { ++finishes; }

class FrameTimer : public testing::Test {
protected:
    void SetUp() override
    {
        fakeNow = 100.0;
        fakeTick = 0.00001;
        presents.clear();
        finishes = 0;
        setFrameClock(fakeClock);
    }
    void TearDown() override { setFrameClock(nullptr); }

    void start(int refresh)
    {
        VideoModeInfo mode{640, 480, 640 * 4, 32, refresh, 1, nullptr};
        initFrameTimer(&mode, onUpdate, onPresent, onFinish);
        presents.clear();
    }

    // One frame that takes the given number of 1/60 s periods before its end.
    int frame(double periods, int skip)
    {
        waitFrameStart(0, 0);
        fakeNow += periods / 60.0;
        return endFrame(nullptr, 0, skip, FRAME_END_GPU_LIMITED, 0);
    }
};

TEST_F(FrameTimer, SkippingOffAlwaysRunsOneStep)
{
    start(60);
    for (double periods : {0.5, 2.5, 3.5, 4.5, 6.0})
        EXPECT_EQ(frame(periods, 0), 1) << periods;
    EXPECT_FALSE(getFrameTimerView().catchUp);
    EXPECT_EQ(nextStepCount(0), 1);
}

TEST_F(FrameTimer, ThreeSlowFramesStartCatchUp)
{
    start(60);
    EXPECT_EQ(frame(2.5, 1), 1);
    EXPECT_EQ(frame(2.5, 1), 1);
    EXPECT_EQ(frame(0.5, 1), 1); // a fast frame resets the count
    EXPECT_EQ(getFrameTimerView().slowFrames, 0u);
    EXPECT_FALSE(getFrameTimerView().catchUp);

    EXPECT_EQ(frame(2.5, 1), 1);
    EXPECT_EQ(frame(2.5, 1), 1);
    EXPECT_EQ(frame(2.5, 1), 3); // third slow frame: catch-up with its step count
    EXPECT_TRUE(getFrameTimerView().catchUp);
    EXPECT_EQ(getFrameTimerView().catchUpSteps, 3u);
}

TEST_F(FrameTimer, CatchUpEndsAfterFourSecondsOrWhenSkippingStops)
{
    start(60);
    for (int i = 0; i < 3; ++i)
        frame(2.5, 1);
    ASSERT_TRUE(getFrameTimerView().catchUp);
    nextStepCount(1);
    EXPECT_TRUE(getFrameTimerView().catchUp);
    fakeNow += 4.5;
    nextStepCount(1);
    EXPECT_FALSE(getFrameTimerView().catchUp);

    for (int i = 0; i < 3; ++i)
        frame(2.5, 1);
    ASSERT_TRUE(getFrameTimerView().catchUp);
    EXPECT_EQ(nextStepCount(0), 1);
    EXPECT_FALSE(getFrameTimerView().catchUp);
}

TEST_F(FrameTimer, DisplayPeriodNeverShorterThanASixtieth)
{
    struct Case {
        int refresh;
        double period;
    } cases[] = {{75, 1.0 / 75}, {50, 1.0 / 50}, {60, 1.0 / 60}, {0, 1.0 / 60}};
    for (const Case &c : cases) {
        start(c.refresh);
        EXPECT_NEAR(getFrameTimerView().displayPeriod, c.period, 1e-6) << c.refresh;
        // The measurement unit is 1/60 s above 60 Hz, the refresh period below.
        waitFrameStart(0, 0);
        fakeNow += 1.0 / 60.0;
        double expected = c.refresh == 50 ? 50.0 / 60.0 : 1.0;
        EXPECT_NEAR(getFrameVbl(), expected, 0.01) << c.refresh;
    }
}

TEST_F(FrameTimer, LateWindowedFramePresentsAtOnce)
{
    start(60);
    waitFrameStart(0, 1);
    presents.clear();
    fakeNow += 3.0 / 60.0; // already two periods late
    double before = fakeNow;
    waitFrameStart(0, 1);
    ASSERT_EQ(presents.size(), 1u);
    EXPECT_EQ(presents[0], 1);
    EXPECT_LT(fakeNow - before, 1.0 / 60.0 + 0.001);

    // An early windowed frame waits one period before presenting.
    presents.clear();
    before = fakeNow;
    waitFrameStart(0, 1);
    ASSERT_EQ(presents.size(), 1u);
    EXPECT_GE(fakeNow - before, 1.0 / 60.0 - 0.001);
}

TEST_F(FrameTimer, MissingCallbacksLeaveTheTimerInert)
{
    VideoModeInfo mode{640, 480, 0, 32, 60, 0, nullptr};
    initFrameTimer(&mode, onUpdate, nullptr, onFinish);
    EXPECT_FALSE(getFrameTimerView().initialised);
    EXPECT_EQ(waitFrameStart(0, 1), 0);
    EXPECT_TRUE(presents.empty());
}

TEST_F(FrameTimer, NormalEndFillsStatsAndWaitsForTheGpu)
{
    start(60);
    waitFrameStart(0, 0);
    fakeNow += 0.5 / 60.0;
    FrameStats stats{};
    EXPECT_EQ(endFrame(&stats, 0, 0, FRAME_END_NORMAL, 0), 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(stats.valid, 1);
    EXPECT_NEAR(stats.cpuShare, 50, 1);
    EXPECT_EQ(stats.refreshRate, 60);
    EXPECT_EQ(endFrame(&stats, 0, 0, FRAME_END_NONE, 0), 1);
}

} // namespace
