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
// Draws the CPU and GPU load bars; cpu and gpu are frame times in periods.
using LoadBarsFn = void (*)(float cpu, float gpu);

// End-of-frame measurement types.
enum FrameEndType {
    FRAME_END_NONE = 0,
    FRAME_END_NORMAL = 1,
    FRAME_END_GPU_LIMITED = 2,
    FRAME_END_GPU_MIDFRAME = 3,
};

// The clock all pacing reads (monotonic seconds until start-up sets the
// window library's; nullptr restores the default).
void setFrameClock(FrameClockFn clock);
void setLoadBarsDrawer(LoadBarsFn drawer);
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
};
FrameTimerView getFrameTimerView();
