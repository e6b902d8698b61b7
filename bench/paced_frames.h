// The main loop's frames as the game runs them: paced to the display by the
// frame timer on the real clock, drawn, presented, stepped. What they cost
// is the CPU time of the main thread per frame against the display period
// (the share of the period the game keeps the processor busy); the process
// figure adds any other thread (the GL driver's, the sound's).
//
// Shared by the benchmarks that measure a running game (bench/app's idle
// loop, bench/game's live frames).
#pragma once

#include "app/frame_timer.h"
#include "app/main_loop.h"
#include "port/glfw2.h"

#include <ctime>
#include <functional>
#include <vector>

namespace pacedframes {

// CPU seconds of the whole process or of the calling thread.
inline double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

inline double monotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

struct PacedFrames {
    int frames = 0;
    double wall = 0.0;    // seconds
    double cpu = 0.0;     // CPU seconds of the process
    double mainCpu = 0.0; // CPU seconds of the main thread
    double spin = 0.0;    // seconds the pacing spun on the clock (main thread)
    double period = 0.0;  // the display period
    std::vector<double> offsets; // each present against its deadline, ms

    double perFrame(double seconds) const { return frames > 0 ? seconds / frames : 0.0; }
    // The main thread's CPU per frame over the display period.
    double share() const { return period > 0.0 ? perFrame(mainCpu) / period : 0.0; }
    double framesPerSecond() const { return wall > 0.0 ? frames / wall : 0.0; }
};

// Runs the main loop for `seconds` of wall time, or for `frames` frames when
// that is above 0 (the window closing ends it early); `beforeFrame`, when
// set, runs before each frame (scripted input) and is part of no figure.
inline PacedFrames runPacedFrames(double seconds, int frames, const std::function<void()> &beforeFrame = nullptr)
{
    PacedFrames f;
    f.offsets.reserve(frames > 0 ? (size_t)frames : (size_t)(seconds * 80.0) + 16);
    f.period = getFrameTimerView().displayPeriod;
    double wall = monotonicSeconds();
    double cpu = cpuSeconds();
    double mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    double spin = getFrameTimerView().spinSeconds;
    double scripted = 0.0;
    while (glfwGetWindowParam(GLFW_OPENED)) {
        if (frames > 0 ? f.frames >= frames : monotonicSeconds() - wall >= seconds)
            break;
        if (beforeFrame) {
            double t = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            beforeFrame();
            scripted += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t;
        }
        runMainLoopFrame();
        f.frames++;
        FrameTimerView view = getFrameTimerView();
        f.offsets.push_back((view.presentTime - view.presentDeadline) * 1e3);
    }
    f.wall = monotonicSeconds() - wall;
    f.cpu = cpuSeconds() - cpu - scripted;
    f.mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainCpu - scripted;
    f.spin = getFrameTimerView().spinSeconds - spin;
    return f;
}

} // namespace pacedframes
