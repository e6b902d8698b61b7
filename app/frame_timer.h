// Frame pacing: presents each frame at the right moment and measures it in
// display periods ("VBL": the refresh period, never shorter than 1/60 s) to
// decide how many fixed update steps the next frame runs.
#pragma once

#include <cstdint>

#include "raster/raster.h" // VideoModeInfo

struct FrameStats {
    int32_t refreshRate;
    int32_t valid;
    int32_t cpuShare; // x100
    int32_t cpuRasterLine;
    int32_t gpuShare; // x100
    int32_t gpuRasterLine;
};

using FrameUpdateFn = void (*)();
using FramePresentFn = void (*)(int noWait);
using FrameFinishFn = void (*)();
using FrameClockFn = double (*)();
// Sleeps for about the given seconds (it may wake later; never much earlier).
using FrameSleepFn = void (*)(double seconds);
// Draws the CPU and GPU load bars; cpu and gpu are frame times in periods.
using LoadBarsFn = void (*)(float cpu, float gpu);

// End-of-frame measurement types.
enum FrameEndType {
    FRAME_END_NONE = 0,
    FRAME_END_NORMAL = 1,
    FRAME_END_GPU_LIMITED = 2,
    FRAME_END_GPU_MIDFRAME = 3,
};

// How the waits pass the time: sleeping until shortly before the deadline
// and spinning only the last stretch, or spinning all the way (the
// reference the benchmark compares against).
enum FrameWaitMode {
    FRAME_WAIT_SLEEP = 0,
    FRAME_WAIT_SPIN = 1,
};

// The clock all pacing reads (monotonic seconds until start-up sets the
// window library's; nullptr restores the default). The current frame
// starts afresh on it.
void setFrameClock(FrameClockFn clock);
// The sleep the waits use (the monotonic clock's; nullptr restores it).
void setFrameSleep(FrameSleepFn sleep);
void setFrameWaitMode(int mode);
void setLoadBarsDrawer(LoadBarsFn drawer);
LoadBarsFn getLoadBarsDrawer(void);
double getSeconds();

double getFrameVbl();
int getFrameRasterLine();

void initFrameTimer(const VideoModeInfo *mode, FrameUpdateFn update, FramePresentFn present, FrameFinishFn finish);
int waitFrameStart(int updateCount, int windowed);
int endFrame(FrameStats *stats, int drawBars, int skipFrames, int type, int unused);
int nextStepCount(int skipFrames);

int startStopwatch(int label);
void showStopwatch(int index);

// Read-only view for the statistics report and tests.
struct FrameTimerView {
    bool initialised;
    bool fastPresent;
    bool catchUp;
    uint32_t slowFrames;
    uint32_t catchUpSteps;
    uint32_t previousSteps;
    double displayPeriod;
    float meanPresentCost;
    double frameStart;      // when the current frame started
    double presentDeadline; // when the last present was due
    double presentTime;     // when the last present was issued
    uint32_t presents;      // presents issued by waitFrameStart
    double spinMargin;      // how long before a deadline the sleep ends
    double spinSeconds;     // spent spinning before deadlines, in all
};
FrameTimerView getFrameTimerView();
