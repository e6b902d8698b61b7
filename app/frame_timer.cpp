#include "app/frame_timer.h"

#include <cstdio>

#include "port/fpu.h"
#include <ctime>

namespace {

constexpr int STOPWATCH_SLOTS = 32;
constexpr double SIXTIETH = 0.016666666666666666;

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
    float lastCpu;
    float lastGpu;
    Stopwatch stopwatches[STOPWATCH_SLOTS];
    int stopwatchCount;
};

// Monotonic seconds; start-up switches to the window library's clock.
double monotonicClock()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

FrameTimerState timer = {};
FrameClockFn frameClock = monotonicClock;
LoadBarsFn loadBarsDrawer = nullptr;

// Periods elapsed since a time: 1/60 s units above 60 Hz, else refresh periods.
double periodsSince(double start)
{
    double elapsed = getSeconds() - start;
    if (timer.mode.refresh > 60 || timer.displayPeriod <= 0.0)
        return elapsed * 60.0;
    return elapsed / timer.displayPeriod;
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

void setFrameClock(FrameClockFn clock) { frameClock = clock != nullptr ? clock : monotonicClock; }
void setLoadBarsDrawer(LoadBarsFn drawer) { loadBarsDrawer = drawer; }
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
    timer.mode = *mode;
    // A refresh rate of 0 (a virtual display) counts as 60 Hz, so the
    // period never divides by zero nor waits forever.
    if (timer.mode.refresh <= 0)
        timer.mode.refresh = 60;
    timer.initialised = true;

    double calibrationStart = getSeconds();
    for (int i = 0; i < 20; ++i)
        present(0);
    double mean = (getSeconds() - calibrationStart) * 0.05;
    if (mean < 0.002)
        timer.fastPresent = true;

    timer.displayPeriod = static_cast<double>(1.0f / static_cast<float>(timer.mode.refresh));
    timer.frameStart = getSeconds();
    if (timer.mode.refresh > 60)
        timer.meanPresentCost = static_cast<float>(mean * 60.0);
    else
        timer.meanPresentCost = static_cast<float>(mean / timer.displayPeriod);
}

int waitFrameStart(int updateCount, int windowed)
{
    if (!timer.initialised)
        return 0;
    double v = getFrameVbl();
    bool waitSixtieth = false;
    if (windowed) {
        if (v < 2.0) {
            while (getFrameVbl() < 1.0) {
            }
            timer.present(1);
        } else {
            timer.present(1);
            waitSixtieth = true;
        }
    } else {
        timer.present(0);
        waitSixtieth = true;
    }
    if (waitSixtieth && timer.fastPresent) {
        while (getSeconds() - timer.frameStart < SIXTIETH) {
        }
    }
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
        while (getSeconds() - timer.frameStart < hold) {
        }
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
    return FrameTimerView{timer.initialised, timer.fastPresent, timer.catchUp, timer.slowFrames,
                          timer.catchUpSteps, timer.previousSteps, timer.displayPeriod, timer.meanPresentCost};
}
