#include <gtest/gtest.h>

#include <vector>

#include "app/frame_timer.h"

namespace {

// A clock that moves forward a little at every read, so busy-waits end.
double fakeNow = 0.0;
double fakeTick = 0.00001;
int clockReads = 0;
double fakeClock()
{
    double t = fakeNow;
    fakeNow += fakeTick;
    clockReads++;
    return t;
}

// A sleep that passes the fake time, waking `oversleep` late.
double oversleep = 0.0;
double slept = 0.0;
int sleeps = 0;
void fakeSleep(double seconds)
{
    fakeNow += seconds + oversleep;
    slept += seconds;
    sleeps++;
}

std::vector<int> presents;
int finishes = 0;
double presentCost = 0.0; // fake seconds a present takes
int slowPresents = -1;     // presents that take presentCost before they cost nothing; -1: all
void onUpdate() {}
void onPresent(int noWait)
{
    presents.push_back(noWait);
    if (slowPresents != 0)
        fakeNow += presentCost;
    if (slowPresents > 0)
        slowPresents--;
}
void onFinish() { ++finishes; }

class FrameTimer : public testing::Test {
protected:
    void SetUp() override
    {
        fakeNow = 100.0;
        fakeTick = 0.00001;
        oversleep = 0.0;
        presentCost = 0.0;
        slowPresents = -1;
        presents.clear();
        finishes = 0;
        setFrameClock(fakeClock);
        setFrameSleep(fakeSleep);
        setFrameWaitMode(FRAME_WAIT_SLEEP);
        // Every test starts from a new calibration.
        initFrameTimer(nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        setFrameClock(nullptr);
        setFrameSleep(nullptr);
    }

    void start(int refresh, int fullScreen = 1)
    {
        VideoModeInfo mode{640, 480, 640 * 4, 32, refresh, fullScreen, nullptr};
        initFrameTimer(&mode, onUpdate, onPresent, onFinish);
        presents.clear();
    }

    // One windowed frame whose work takes the given fake seconds.
    void windowedFrame(double work)
    {
        waitFrameStart(0, 1);
        fakeNow += work;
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

TEST_F(FrameTimer, CatchUpHoldsHalfAPeriodShortOfItsSteps)
{
    start(60);
    for (int i = 0; i < 3; ++i)
        frame(2.5, 1);
    ASSERT_EQ(getFrameTimerView().catchUpSteps, 3u);
    waitFrameStart(0, 0);
    double frameStart = fakeNow;
    sleeps = 0;
    EXPECT_EQ(nextStepCount(1), 3);
    double held = fakeNow - frameStart;
    EXPECT_GE(held, 2.5 / 60.0 - 0.0001);
    EXPECT_LT(held, 2.5 / 60.0 + 0.0001);
    EXPECT_GT(sleeps, 0); // slept through most of it
}

// A windowed frame is presented one period after its own start (the
// start the previous present left), whatever the frames before it did, and
// lands on that moment.
TEST_F(FrameTimer, WindowedFramePresentsOnePeriodAfterItsStart)
{
    // Up to 60 Hz the period is the refresh period (as the timer holds it);
    // above, 1/60 s.
    for (int refresh : {60, 50, 75, 0}) {
        start(refresh, 0);
        double period = refresh > 60 ? 1.0 / 60 : getFrameTimerView().displayPeriod;
        ASSERT_NEAR(period, refresh == 50 ? 1.0 / 50 : 1.0 / 60, 1e-7);
        const double work[] = {0.002, 0.010, 0.0005, 0.015, 0.0};
        for (int n = 0; n < 300; ++n) {
            double frameStart = getFrameTimerView().frameStart;
            windowedFrame(work[n % 5]);
            FrameTimerView view = getFrameTimerView();
            ASSERT_EQ(presents.back(), 1) << refresh << " frame " << n;
            ASSERT_NEAR(view.presentDeadline - frameStart, period, 1e-9) << refresh << " frame " << n;
            ASSERT_GE(view.presentTime, view.presentDeadline) << refresh << " frame " << n;
            ASSERT_LT(view.presentTime - view.presentDeadline, 3 * fakeTick) << refresh << " frame " << n;
            ASSERT_GE(view.frameStart, view.presentTime) << refresh << " frame " << n;
        }
    }
}

// A windowed frame that took a period or more presents at once; the next
// frame waits its period from its own start, the one that present left.
TEST_F(FrameTimer, LateWindowedFramePresentsAtOnceAndTheNextCountsFromItsStart)
{
    for (double taken : {0.5, 0.99, 1.0, 1.5, 2.0, 4.0}) {
        start(60, 0);
        const double period = getFrameTimerView().displayPeriod;
        windowedFrame(0.0);
        double frameStart = getFrameTimerView().frameStart;
        fakeNow = frameStart + taken * period;
        presents.clear();
        waitFrameStart(0, 1);
        FrameTimerView view = getFrameTimerView();
        ASSERT_EQ(presents.size(), 1u) << taken;
        double due = taken < 1.0 ? frameStart + period : frameStart + taken * period;
        EXPECT_GE(view.presentTime, due - 1e-12) << taken;
        EXPECT_LT(view.presentTime - due, 3 * fakeTick) << taken;
        double next = view.frameStart;
        windowedFrame(0.0);
        EXPECT_NEAR(getFrameTimerView().presentDeadline, next + period, 1e-9) << taken;
    }
}

// In full screen the present waits for the vertical blank; one that does
// not (fast presents) leaves the wait to the clock, 1/60 s from the frame's
// start.
TEST_F(FrameTimer, FullScreenWaitsASixtiethOnlyForFastPresents)
{
    for (bool fast : {true, false}) {
        presentCost = fast ? 0.0 : 0.005;
        initFrameTimer(nullptr, nullptr, nullptr, nullptr);
        start(75, 1);
        ASSERT_EQ(getFrameTimerView().fastPresent, fast);
        double frameStart = getFrameTimerView().frameStart;
        waitFrameStart(0, 0);
        ASSERT_EQ(presents, std::vector<int>({0})) << fast;
        double took = getFrameTimerView().frameStart - frameStart;
        if (fast) {
            EXPECT_GE(took, 1.0 / 60);
            EXPECT_LT(took, 1.0 / 60 + 0.0001);
        } else {
            EXPECT_LT(took, 0.005 + 0.0001);
        }
    }
}

TEST_F(FrameTimer, WaitsSleepAndSpinOnlyTheLastStretch)
{
    start(60, 0);
    windowedFrame(0.0);
    slept = 0.0;
    sleeps = 0;
    clockReads = 0;
    windowedFrame(0.0);
    double margin = getFrameTimerView().spinMargin;
    EXPECT_GT(sleeps, 0);
    EXPECT_NEAR(slept, 1.0 / 60 - margin, 0.0002);
    EXPECT_LT(clockReads, (int)(margin / fakeTick) + 20);

    // The reference mode spins the whole wait.
    setFrameWaitMode(FRAME_WAIT_SPIN);
    sleeps = 0;
    clockReads = 0;
    windowedFrame(0.0);
    EXPECT_EQ(sleeps, 0);
    EXPECT_GT(clockReads, (int)(0.9 / 60 / fakeTick));
    EXPECT_GE(getFrameTimerView().presentTime, getFrameTimerView().presentDeadline);
}

TEST_F(FrameTimer, SpinMarginFollowsHowLateTheHostWakes)
{
    start(60, 0);
    for (int i = 0; i < 400; ++i)
        windowedFrame(0.001);
    double quiet = getFrameTimerView().spinMargin;
    EXPECT_LT(quiet, 0.0005); // a host that wakes on time needs little spinning

    // A host that oversleeps by 2 ms: the margin widens within a few
    // frames, and the presents are back on their deadlines.
    oversleep = 0.002;
    for (int i = 0; i < 8; ++i)
        windowedFrame(0.001);
    EXPECT_GT(getFrameTimerView().spinMargin, 0.002);
    for (int i = 0; i < 30; ++i) {
        windowedFrame(0.001);
        FrameTimerView view = getFrameTimerView();
        ASSERT_LT(view.presentTime - view.presentDeadline, 3 * fakeTick) << i;
    }
    EXPECT_LE(getFrameTimerView().spinMargin, 0.004);

    // One stall of the host among punctual wake-ups moves it by a step.
    oversleep = 0.0;
    for (int i = 0; i < 400; ++i)
        windowedFrame(0.001);
    double settled = getFrameTimerView().spinMargin;
    oversleep = 0.010;
    windowedFrame(0.001);
    EXPECT_NEAR(getFrameTimerView().spinMargin, settled + 0.0005, 1e-6);
    oversleep = 0.0;
    for (int i = 0; i < 100; ++i)
        windowedFrame(0.001);
    EXPECT_LT(getFrameTimerView().spinMargin, 0.0005);
}

// A calibration takes the mean of 20 presents, also when the first ones
// already show that presents wait for the display; a mode equal to the one
// calibrated keeps it (the same presents cost the same), another mode
// calibrates anew.
TEST_F(FrameTimer, CalibrationTakesTwentyPresentsAndIsKeptForAnEqualMode)
{
    // Presents that wait for the display (one period each).
    presentCost = 1.0 / 60;
    VideoModeInfo mode{640, 480, 640 * 3, 24, 60, 0, nullptr};
    initFrameTimer(&mode, onUpdate, onPresent, onFinish);
    EXPECT_EQ(presents.size(), 20u);
    EXPECT_FALSE(getFrameTimerView().fastPresent);
    EXPECT_NEAR(getFrameTimerView().meanPresentCost, 1.0, 0.01);

    // The same mode again keeps the calibration; another mode presents anew.
    presents.clear();
    initFrameTimer(&mode, onUpdate, onPresent, onFinish);
    EXPECT_TRUE(presents.empty());
    EXPECT_NEAR(getFrameTimerView().meanPresentCost, 1.0, 0.01);
    presentCost = 0.0;
    mode.fullScreen = 1;
    initFrameTimer(&mode, onUpdate, onPresent, onFinish);
    EXPECT_EQ(presents.size(), 20u);
    EXPECT_TRUE(getFrameTimerView().fastPresent);

    // Three slow presents, then fast ones: the mean of all twenty, 3/20 of
    // a period.
    presents.clear();
    slowPresents = 3;
    presentCost = 1.0 / 60;
    mode.fullScreen = 0;
    initFrameTimer(&mode, onUpdate, onPresent, onFinish);
    EXPECT_EQ(presents.size(), 20u);
    EXPECT_FALSE(getFrameTimerView().fastPresent);
    EXPECT_NEAR(getFrameTimerView().meanPresentCost, 0.15, 0.01);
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
