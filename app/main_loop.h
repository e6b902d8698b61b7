// The main loop's body: one displayed frame with its fixed update steps,
// paced to the display, with the statistics texts and the load bars.
#pragma once

enum { FRAME_TEXT_COUNT = 15, FRAME_TEXT_SIZE = 1024 };

// Statistics texts by row.
enum FrameTextRow {
    TEXT_FPS,
    TEXT_CPU,
    TEXT_CPU_LINE,
    TEXT_GPU,
    TEXT_GPU_LINE,
    TEXT_PLAY_MAT,
    TEXT_MANAGE_STACK,
    TEXT_MANAGE_ENT,
    TEXT_MANAGE_COL,
    TEXT_GAME,
    TEXT_DISPLAY_OT,
    TEXT_DISPLAY_CLIP,
    TEXT_END_DISPLAY,
    TEXT_DISPLAY_ENT,
    TEXT_REPLAY,
};

// Runs one iteration of the main loop.
void runMainLoopFrame(void);
// Empties the "end display" text (program entry).
void clearEndDisplayText(void);
const char *getFrameText(int row);

// The loop's counters: the steps the next frame runs and the mixer replays.
struct MainLoopView {
    int steps;
    int replays;
    int divisor;
    unsigned frames;
    unsigned stepsRun;
};
MainLoopView getMainLoopView(void);
// Starts the counters afresh (tests).
void resetMainLoop(void);

// Draws the CPU and GPU bars over the finished frame (the frame timer's
// load-bars drawer).
void drawLoadBars(float cpu, float gpu);
