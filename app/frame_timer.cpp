#include "app/frame_timer.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "port/fpu.h"

namespace {

constexpr int STOPWATCH_SLOTS = 32;
constexpr double SIXTIETH = 0.016666666666666666;

// The waits sleep until this long before their deadline and spin the rest.
// The margin follows how late the host wakes from a sleep, plus headroom:
// it widens quickly when a sleep overruns it (by at most a step, so one
// stall of the host does not cost many frames of spinning) and narrows
// slowly while the sleeps end in time. The headroom is small: every spun
// microsecond is CPU the idle game burns, and a present a few microseconds
// late is as good as one on time.
constexpr double SPIN_MARGIN_START = 0.0005;
constexpr double SPIN_MARGIN_MIN = 0.0002;
constexpr double SPIN_MARGIN_MAX = 0.004;
constexpr double SPIN_HEADROOM = 0.00005;
constexpr double MARGIN_WIDEN = 0.5;
constexpr double MARGIN_WIDEN_STEP = 0.0005;
constexpr double MARGIN_NARROW = 0.01;
// No single sleep is longer than this, so a clock set forward or back is
// seen again soon.
constexpr double SLEEP_SLICE = 0.25;
// Presents of a calibration.
constexpr int CALIBRATION_PRESENTS = 20;
constexpr double FAST_PRESENT_LIMIT = 0.002;

struct Stopwatch {
    double start;
    int label;
};

struct FrameTimerState {
    bool initialised;
    VideoModeInfo mode;
    double displayPeriod;
    double frameStart;
    FrameUpdateFn update;
    FramePresentFn present;
    FrameFinishFn finish;
    bool fastPresent;
    float meanPresentCost;
    bool catchUp;
    uint32_t slowFrames;
    uint32_t catchUpSteps;
    uint32_t previousSteps;
    double catchUpStart;
    double presentCost; // mean seconds of a calibration present
    float lastCpu;
    float lastGpu;
    Stopwatch stopwatches[STOPWATCH_SLOTS];
    int stopwatchCount;
    // The last present: when it was due and when it was issued.
    double presentDeadline;
    double presentTime;
    uint32_t presents;
    // Sleeping waits.
    int waitMode;
    double spinMargin;
    double spinSeconds; // spent spinning on the clock, in all
};

// Monotonic seconds; start-up switches to the window library's clock.
double monotonicClock()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Sleeps on the monotonic clock until an absolute time, so a signal that
// interrupts it does not stretch the wait.
void monotonicSleep(double seconds)
{
    if (!(seconds > 0.0))
        return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long nanos = static_cast<long long>(seconds * 1e9);
    timespec until;
    until.tv_sec = now.tv_sec + static_cast<time_t>(nanos / 1000000000LL);
    until.tv_nsec = now.tv_nsec + static_cast<long>(nanos % 1000000000LL);
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec++;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

FrameTimerState startingState()
{
    FrameTimerState state = {};
    state.waitMode = FRAME_WAIT_SLEEP;
    state.spinMargin = SPIN_MARGIN_START;
    return state;
}

FrameTimerState timer = startingState();
FrameClockFn frameClock = monotonicClock;
FrameSleepFn frameSleep = monotonicSleep;
LoadBarsFn loadBarsDrawer = nullptr;

// Periods elapsed since a time: 1/60 s units above 60 Hz, else refresh periods.
double periodsSince(double start)
{
    double elapsed = getSeconds() - start;
    if (timer.mode.refresh > 60 || timer.displayPeriod <= 0.0)
        return elapsed * 60.0;
    return elapsed / timer.displayPeriod;
}

// The frame period in seconds: one display period, never shorter than 1/60 s.
double framePeriod()
{
    if (timer.mode.refresh > 60 || timer.displayPeriod <= 0.0)
        return SIXTIETH;
    return timer.displayPeriod;
}

// A sleep that woke `late` seconds after it was asked to: moves the margin
// toward that lateness plus headroom.
void noteWakeLateness(double late)
{
    double wanted = (late > 0.0 ? late : 0.0) + SPIN_HEADROOM;
    double margin = timer.spinMargin;
    if (wanted > margin) {
        double step = MARGIN_WIDEN * (wanted - margin);
        margin += step < MARGIN_WIDEN_STEP ? step : MARGIN_WIDEN_STEP;
    } else {
        margin += MARGIN_NARROW * (wanted - margin);
    }
    timer.spinMargin = margin < SPIN_MARGIN_MIN ? SPIN_MARGIN_MIN : margin > SPIN_MARGIN_MAX ? SPIN_MARGIN_MAX : margin;
}

// Holds until the clock reaches a time: sleeps to the spin margin before it
// (unless spinning is asked for), then spins on the clock.
void waitUntil(double until)
{
    double now = getSeconds();
    if (timer.waitMode == FRAME_WAIT_SLEEP) {
        while (until - now > timer.spinMargin) {
            double wake = until - timer.spinMargin;
            double slice = wake - now < SLEEP_SLICE ? wake - now : SLEEP_SLICE;
            frameSleep(slice);
            double woke = getSeconds();
            noteWakeLateness(woke - (now + slice));
            now = woke;
        }
    }
    double spun = now;
    while (spun < until)
        spun = getSeconds();
    timer.spinSeconds += spun - now;
}

// Presents CALIBRATION_PRESENTS times to learn what a present costs: the
// mean seconds of one.
double calibratePresent(FramePresentFn present)
{
    double start = getSeconds();
    for (int i = 0; i < CALIBRATION_PRESENTS; i++)
        present(0);
    return (getSeconds() - start) / CALIBRATION_PRESENTS;
}

bool sameMode(const VideoModeInfo &a, const VideoModeInfo &b)
{
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel && a.refresh == b.refresh &&
           a.fullScreen == b.fullScreen;
}

void issuePresent(int noWait, double deadline)
{
    timer.presentDeadline = deadline;
    timer.presentTime = getSeconds();
    timer.presents++;
    timer.present(noWait);
}

int wholePart(double v) { return truncToInt(v); }

void fillCpuStats(FrameStats *stats, double c)
{
    if (stats == nullptr)
        return;
    stats->valid = 1;
    stats->cpuShare = wholePart(c * 100.0);
    stats->cpuRasterLine = wholePart(c * timer.mode.height);
}

void fillGpuStats(FrameStats *stats, double g)
{
    if (stats == nullptr)
        return;
    stats->gpuShare = wholePart(g * 100.0);
    stats->gpuRasterLine = wholePart(g * timer.mode.height);
    stats->refreshRate = timer.mode.refresh;
}

} // namespace

void setFrameClock(FrameClockFn clock)
{
    frameClock = clock != nullptr ? clock : monotonicClock;
    // The frame start read on the old clock means nothing on the new one:
    // the frame starts now.
    timer.frameStart = getSeconds();
}
void setFrameSleep(FrameSleepFn sleep) { frameSleep = sleep != nullptr ? sleep : monotonicSleep; }
void setFrameWaitMode(int mode) { timer.waitMode = mode == FRAME_WAIT_SPIN ? FRAME_WAIT_SPIN : FRAME_WAIT_SLEEP; }
void setLoadBarsDrawer(LoadBarsFn drawer) { loadBarsDrawer = drawer; }
LoadBarsFn getLoadBarsDrawer(void) { return loadBarsDrawer; }
double getSeconds() { return frameClock(); }

double getFrameVbl()
{
    return periodsSince(timer.frameStart);
}

int getFrameRasterLine()
{
    return wholePart(getFrameVbl() * timer.mode.height);
}

void initFrameTimer(const VideoModeInfo *mode, FrameUpdateFn update, FramePresentFn present, FrameFinishFn finish)
{
    VideoModeInfo wanted = mode != nullptr ? *mode : VideoModeInfo{};
    // A refresh rate of 0 (a virtual display) counts as 60 Hz, so the
    // period never divides by zero nor waits forever.
    if (wanted.refresh <= 0)
        wanted.refresh = 60;
    // A mode equal to the one calibrated keeps its calibration: presenting
    // another round would only delay the frame.
    bool keepCalibration = mode != nullptr && timer.initialised && present == timer.present &&
                           sameMode(wanted, timer.mode);
    if (!keepCalibration)
        timer.fastPresent = false;
    timer.update = update;
    timer.present = present;
    timer.finish = finish;
    if (update == nullptr || present == nullptr || finish == nullptr) {
        timer.initialised = false;
        return;
    }
    if (mode == nullptr)
        return;
    timer.catchUp = false;
    timer.slowFrames = 0;
    timer.previousSteps = 1;
    timer.catchUpSteps = 1;
    timer.mode = wanted;
    timer.initialised = true;

    if (!keepCalibration) {
        timer.presentCost = calibratePresent(present);
        if (timer.presentCost < FAST_PRESENT_LIMIT)
            timer.fastPresent = true;
    }

    timer.displayPeriod = static_cast<double>(1.0f / static_cast<float>(timer.mode.refresh));
    timer.frameStart = getSeconds();
    if (timer.mode.refresh > 60)
        timer.meanPresentCost = static_cast<float>(timer.presentCost * 60.0);
    else
        timer.meanPresentCost = static_cast<float>(timer.presentCost / timer.displayPeriod);
}

int waitFrameStart(int updateCount, int windowed)
{
    if (!timer.initialised)
        return 0;
    bool waitSixtieth = true;
    if (windowed) {
        // A windowed frame is presented one period after its own start
        // without waiting for the vertical blank; a frame already two
        // periods late is presented at once.
        double due = timer.frameStart + framePeriod();
        if (getFrameVbl() < 2.0) {
            waitUntil(due);
            issuePresent(1, due);
            waitSixtieth = false;
        } else {
            issuePresent(1, due);
        }
    } else {
        issuePresent(0, getSeconds());
    }
    // A present that does not wait for the display leaves the wait to the
    // clock: at least 1/60 s from the frame's start.
    if (waitSixtieth && timer.fastPresent)
        waitUntil(timer.frameStart + SIXTIETH);
    for (int i = 0; i < updateCount; ++i)
        timer.update();
    timer.frameStart = getSeconds();
    return 0;
}

int endFrame(FrameStats *stats, int drawBars, int skipFrames, int type, int)
{
    int b;
    double c = 0.0, g = 0.0;
    switch (type) {
    case FRAME_END_NONE:
        return 1;
    case FRAME_END_NORMAL:
        c = getFrameVbl();
        fillCpuStats(stats, c);
        if (timer.finish != nullptr)
            timer.finish();
        g = getFrameVbl();
        fillGpuStats(stats, g);
        if (g <= c)
            b = 1 + wholePart(c);
        else if (g < timer.meanPresentCost)
            b = 1;
        else
            b = 1 + wholePart(g);
        break;
    case FRAME_END_GPU_LIMITED:
        c = getFrameVbl();
        fillCpuStats(stats, c);
        b = 1 + wholePart(c);
        break;
    case FRAME_END_GPU_MIDFRAME:
        if (timer.finish != nullptr)
            timer.finish();
        g = getFrameVbl();
        fillGpuStats(stats, g);
        return 1;
    default:
        b = 1;
        break;
    }
    timer.lastCpu = static_cast<float>(c);
    timer.lastGpu = static_cast<float>(g);

    timer.stopwatchCount = 0;
    if (b == 1 || !skipFrames) {
        timer.slowFrames = 0;
    } else if (timer.catchUp) {
        timer.slowFrames = static_cast<uint32_t>(b) > timer.previousSteps ? 1 : 0;
    } else if (++timer.slowFrames > 2) {
        timer.slowFrames = 0;
        timer.catchUpSteps = static_cast<uint32_t>(b);
        timer.catchUp = true;
        timer.catchUpStart = getSeconds();
    }
    timer.previousSteps = static_cast<uint32_t>(b);
    if (drawBars && loadBarsDrawer != nullptr)
        loadBarsDrawer(timer.lastCpu, timer.lastGpu);
    return timer.catchUp ? b : 1;
}

int nextStepCount(int skipFrames)
{
    if (!skipFrames) {
        timer.catchUp = false;
        return 1;
    }
    if (timer.catchUp) {
        double hold = (static_cast<double>(timer.catchUpSteps) - 1.0) * 0.016666668 + 0.008333333333333333;
        waitUntil(timer.frameStart + hold);
        if (getSeconds() - timer.catchUpStart >= 4.0)
            timer.catchUp = false;
    }
    return 1 + wholePart(getFrameVbl());
}

int startStopwatch(int label)
{
    if (timer.stopwatchCount >= STOPWATCH_SLOTS)
        return -1;
    int index = timer.stopwatchCount++;
    timer.stopwatches[index] = Stopwatch{periodsSince(0.0), label};
    return index;
}

void showStopwatch(int index)
{
    if (index < 0 || index >= timer.stopwatchCount)
        return;
    double elapsed = periodsSince(0.0) - timer.stopwatches[index].start;
    if (elapsed < 0.0)
        elapsed = 0.0;
    // Debug aid only: the desktop text output becomes standard error here.
    std::fprintf(stderr, "time:%u/100 \n", static_cast<unsigned>(elapsed * 100.0));
}

FrameTimerView getFrameTimerView()
{
    return FrameTimerView{timer.initialised,  timer.fastPresent,     timer.catchUp,       timer.slowFrames,
                          timer.catchUpSteps, timer.previousSteps,   timer.displayPeriod, timer.meanPresentCost,
                          timer.frameStart,   timer.presentDeadline, timer.presentTime,   timer.presents,
                          timer.spinMargin,   timer.spinSeconds};
}
