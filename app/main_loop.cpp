/*
 * Runs one displayed frame at a time: it draws the scene first, then runs the game steps chosen by
 * the previous frame's endFrame, then the overlay, the console and the sound updates. Last,
 * endFrame paces to the display and sets the next frame's step and replay counts. All counters and
 * the statistics texts live in one file-level state, which getMainLoopView reads and resetMainLoop
 * sets back to one step, one replay and a divisor of one. Timings are kept in hundredths of a 60
 * Hz display period.
 */
#include "app/main_loop.h"

#include "app/frame_timer.h"
#include "app/game_commands.h"
#include "app/neighbours.h"
#include "console/console_screen.h"
#include "engine/engine.h"
#include "engine/material.h"
#include "engine/render_queue.h"
#include "entity/entity.h"
#include "port/glfw2.h"
#include "raster/primitives.h"
#include "raster/texture.h"
#include "sound/cd_audio.h"
#include "sound/sound_layer.h"

#include <cstdio>
#include <cstring>

namespace {

// Longest sleep of the iconified loop between looks at the window.
constexpr double ICONIFIED_EVENT_WAIT = 0.1;

// Carries the counters between frames; endFrame's result at the end of one frame sets steps,
// replays and divisor for the next.
struct MainLoopState {
    int steps;    // N: counts down while the steps run, -1 after them
    // Passes of the CD and sound updates in the next frame, equal to endFrame's result.
    int replays;  // R
    // Divides the refresh rate for the FPS text: endFrame's result while frames are skipped, else
    // 1.
    int divisor;
    FrameStats stats;
    // Statistics lines indexed by FrameTextRow; snprintf keeps each one terminated within
    // FRAME_TEXT_SIZE.
    char texts[FRAME_TEXT_COUNT][FRAME_TEXT_SIZE];
    // Frames that reached the end of runMainLoopFrame; iconified frames return early and are not
    // counted.
    unsigned frames;
    // Steps that actually ran; steps passed over while the level is paused are not counted.
    unsigned stepsRun;
};

MainLoopState loop = {1, 1, 1, {}, {}, 0, 0};

// Display periods since a time, in hundredths.
unsigned hundredthsSince(double start)
{
    // Example: 5 ms elapsed gives 0.3 periods and returns 30; a clock that did not advance, or
    // went back, gives 0 instead of wrapping the unsigned result.
    double periods = (getSeconds() - start) * 60.0;
    return periods <= 0.0 ? 0u : (unsigned)(periods * 100.0);
}

bool statisticsOn(void)
{
    return currentLevel && (currentLevel->levelFlags & LEVEL_FLAG_STATS);
}

void formatText(int row, const char *format, unsigned value)
{
    snprintf(loop.texts[row], FRAME_TEXT_SIZE, format, value);
}

void applyCursorRule(void)
{
    int show = 0;
    if (!gameSettings.mode.fullScreen && currentLevel) {
        // Shows the cursor only in a window, and there only while the level is paused or exiting,
        // plays a demo, or runs one of the two named scripts. strncmp is bounded by the field's
        // size.
        show = (currentLevel->levelFlags & (LEVEL_FLAG_PAUSE | LEVEL_FLAG_EXIT)) || currentLevel->gameType == GAME_DEMO ||
               !strncmp(currentLevel->scriptName, "test.script", sizeof(currentLevel->scriptName)) ||
               !strncmp(currentLevel->scriptName, "high.script", sizeof(currentLevel->scriptName));
    }
    if (show)
        glfwEnable(GLFW_MOUSE_CURSOR);
    else
        glfwDisable(GLFW_MOUSE_CURSOR);
}

void drawStatistics(void)
{
    static const int rows[] = {0, 1, 2, 3, 4};
    static const int lowerRows[] = {TEXT_PLAY_MAT,   TEXT_MANAGE_STACK, TEXT_MANAGE_ENT, TEXT_MANAGE_COL,
                                    TEXT_GAME,       TEXT_DISPLAY_OT,   TEXT_DISPLAY_CLIP, TEXT_END_DISPLAY,
                                    TEXT_DISPLAY_ENT, TEXT_REPLAY};
    int height = gameSettings.mode.height;
    setTextColor(0, 0.7f, 0.7f, 0.7f);
    // Each row is 0.0233 of the screen height; the lower ten start at row position 23, so at a
    // height of 480 that row lands at y 257.
    for (int k : rows)
        drawText(0, (int)((float)k * 0.023333333f * (float)height), 0, "%s", loop.texts[k]);
    for (int i = 0; i < 10; i++)
        drawText(0, (int)((float)(23 + i) * 0.023333333f * (float)height), 0, "%s", loop.texts[lowerRows[i]]);
}

} // namespace

void clearEndDisplayText(void)
{
    loop.texts[TEXT_END_DISPLAY][0] = '\0';
}

const char *getFrameText(int row)
{
    // The unsigned cast turns a negative row into a large value, so one comparison rejects both
    // ends and yields an empty string.
    return (unsigned)row < FRAME_TEXT_COUNT ? loop.texts[row] : "";
}

MainLoopView getMainLoopView(void)
{
    return MainLoopView{loop.steps, loop.replays, loop.divisor, loop.frames, loop.stepsRun};
}

void resetMainLoop(void)
{
    loop = MainLoopState{1, 1, 1, {}, {}, 0, 0};
}

void runMainLoopFrame(void)
{
    // While iconified, nothing is drawn or stepped: sound output and the CD track pause, the
    // cursor is freed, and the counters stay as they are.
    if (glfwGetWindowParam(GLFW_ICONIFIED)) {
        if (gameSettings.soundOn) {
            disableSoundOutput();
            cdAudioPause();
        }
        glfwEnable(GLFW_MOUSE_CURSOR);
        // Nothing is drawn while iconified: sleep until the window has news.
        glfwWaitEventsTimeout(ICONIFIED_EVENT_WAIT);
        return;
    }
    bool stats = statisticsOn();
    // Switching sound output on each frame undoes the iconified pause, unless the level muted its
    // music.
    if (!(currentLevel && currentLevel->musicMuted) && gameSettings.soundOn)
        enableSoundOutput();
    applyCursorRule();
    if (stats) {
        // These figures come from the previous frame's endFrame; while skipping, the FPS line
        // divides by the steps per frame, e.g. 60 / 2 = 30.
        snprintf(loop.texts[TEXT_FPS], FRAME_TEXT_SIZE, "FPS:%d",
                 loop.stats.refreshRate / (loop.divisor > 0 ? loop.divisor : 1));
        snprintf(loop.texts[TEXT_CPU], FRAME_TEXT_SIZE, "CPU:%03d/100", loop.stats.cpuShare);
        snprintf(loop.texts[TEXT_CPU_LINE], FRAME_TEXT_SIZE, "CPULINE:%03d/%4d", loop.stats.cpuRasterLine,
                 gameSettings.mode.height);
        snprintf(loop.texts[TEXT_GPU], FRAME_TEXT_SIZE, "GPU:%03d/100", loop.stats.gpuShare);
        snprintf(loop.texts[TEXT_GPU_LINE], FRAME_TEXT_SIZE, "GPULINE:%03d/%4d", loop.stats.gpuRasterLine,
                 gameSettings.mode.height);
    }

    VideoModeInfo mode;
    memset(&mode, 0, sizeof(mode));
    znGetVideoModeInfo(&mode);
    waitFrameStart(0, mode.fullScreen ? 0 : 1);
    znClear(3);

    double displayStart = getSeconds();
    znBeginFrame();
    double t = getSeconds();
    znRenderFrame();
    unsigned displayOt = hundredthsSince(t);
    t = getSeconds();
    displayEntityLayers(0);
    unsigned displayEnt = hundredthsSince(t);
    znSubmitFrame();
    znEndFrame();
    // A GPU-limited setup has endFrame take its mid-frame mark here, after the display work and
    // before the game steps.
    if (gameSettings.gpuLimited)
        endFrame(&loop.stats, 0, 0, FRAME_END_GPU_MIDFRAME, 0);
    if (stats) {
        formatText(TEXT_DISPLAY_OT, "displayOt:(%u/100)VBL", displayOt);
        formatText(TEXT_DISPLAY_CLIP, "display+clip:(%u/100)VBL", hundredthsSince(displayStart));
        formatText(TEXT_DISPLAY_ENT, "displayEnt+clip:(%u/100)VBL", displayEnt);
    }

    double gameStart = getSeconds();
    // Runs once per frame, even when no step follows.
    preFrameEntities();
    unsigned playMat = 0, manageStack = 0, manageEnt = 0, manageCol = 0;
    while (loop.steps > 0) {
        loop.steps--;
        // A paused step still counts down, so the loop ends, but nothing advances and stepsRun
        // stays.
        if (currentLevel && (currentLevel->levelFlags & LEVEL_FLAG_PAUSE))
            continue;
        loop.stepsRun++;
        advanceStepCounter();
        t = getSeconds();
        znAnimateMaterials();
        playMat += hundredthsSince(t);
        t = getSeconds();
        compactEntityLists();
        manageStack += hundredthsSince(t);
        t = getSeconds();
        thinkEntities();
        manageEnt += hundredthsSince(t);
        t = getSeconds();
        collisionStep();
        manageCol += hundredthsSince(t);
        // Objects are updated between steps only, not after the last one.
        if (loop.steps > 0)
            updateEntityObjects();
    }
    loop.steps = -1;
    nextStepCount(gameSettings.skipFrames);
    if (stats) {
        formatText(TEXT_PLAY_MAT, "playMat: (%u/100)VBL", playMat);
        formatText(TEXT_MANAGE_STACK, "manageStack: (%u/100)VBL", manageStack);
        formatText(TEXT_MANAGE_ENT, "manageEnt: (%u/100)VBL", manageEnt);
        formatText(TEXT_MANAGE_COL, "manageCol: (%u/100)VBL", manageCol);
        formatText(TEXT_GAME, "game: (%u/100)VBL", hundredthsSince(gameStart));
        drawStatistics();
    }
    drawGameOverlay();
    consoleDraw();

    if (gameSettings.soundOn) {
        t = getSeconds();
        // One pass per step: each pass feeds the CD audio once and the sound system twice.
        for (int i = 0; i < loop.replays; i++) {
            cdAudioUpdate(1);
            updateSoundSystem();
            updateSoundSystem();
        }
        if (stats)
            formatText(TEXT_REPLAY, "replay:(%u/100)VBL", hundredthsSince(t));
    }

    t = getSeconds();
    // endFrame paces to the display and returns how many steps the next frame runs; the same
    // number sets the sound passes.
    int b = endFrame(&loop.stats, gameSettings.loadBars, gameSettings.skipFrames,
                     gameSettings.gpuLimited ? FRAME_END_GPU_LIMITED : FRAME_END_NORMAL, 0);
    loop.steps = b;
    loop.replays = b;
    loop.divisor = gameSettings.skipFrames ? b : 1;
    uint32_t ownFlags = currentLevel ? currentLevel->flags : 0;
    // While the level records, or its flags hold bit 27 with parent mode 2, the next frame runs
    // one step at divisor 1; the sound passes keep endFrame's count.
    if ((currentLevel && currentLevel->recording >= 0) ||
        ((ownFlags & (1u << 27)) && (ownFlags & ENTITY_FLAG_PARENT_MODE) == 2)) {
        loop.divisor = 1;
        loop.steps = 1;
    }
    // Formatted every frame, but only the next frame with statistics on draws it, since
    // drawStatistics already ran in this one.
    formatText(TEXT_END_DISPLAY, "end display:(%u/100)VBL", hundredthsSince(t));
    loop.frames++;
}

void drawLoadBars(float cpu, float gpu)
{
    int width = gameSettings.mode.width, height = gameSettings.mode.height;
    // An unset mode returns here, before the aspect ratio below could divide by zero.
    if (width <= 0 || height <= 0)
        return;
    // Saving and restoring the state flags leaves blending, lighting and culling as the frame had
    // them.
    uint32_t saved = znGetStateFlags();
    znEnable(ZN_BLEND);
    znSetBlendFunc(4, 5);
    znDisable(ZN_LIGHTING);
    znDisable(ZN_CULL_FACE);
    znSetDepthFunc(7);
    znSetPerspective(0, 0, width, height, 100.0f, 10000.0f, 90.0f, (float)height / (float)width, nullptr, nullptr,
                     0, 0, 0, 0, 0);
    znBindTexture(0, -128, 0);
    float left, right, top, cpuBottom, gpuBottom, x;
    znToScreenPixelsF(&left, &top, -1.0f, 1.0f);
    znToScreenPixelsF(&right, &x, -0.1f, 1.0f);
    // Bars hang from the top: a load of 0.5 puts the bottom at normalized y 0, mid-screen; the CPU
    // bar spans x -1 to -0.1 and the GPU bar 0.1 to 1.
    znToScreenPixelsF(&x, &cpuBottom, -1.0f, 1.0f - 2.0f * cpu);
    znToScreenPixelsF(&x, &gpuBottom, 1.0f, 1.0f - 2.0f * gpu);
    float gpuLeft, gpuRight;
    znToScreenPixelsF(&gpuLeft, &x, 0.1f, 1.0f);
    znToScreenPixelsF(&gpuRight, &x, 1.0f, 1.0f);
    znBegin(3, nullptr);
    // Corners: the fixed top edge blue, the moving bottom edge by its time.
    znSetQuadColor(0.35f, 0, 0, 1);
    znSetQuadColor(0.35f, 0, 0, 1);
    znSetQuadColor(0.35f, cpu, 0, 1 - cpu);
    znSetQuadColor(0.35f, cpu, 0, 1 - cpu);
    znDrawQuad(left, top, right, cpuBottom, -400, -400, -400, -400);
    znSetQuadColor(0.35f, 0, 0, 1);
    znSetQuadColor(0.35f, 0, 0, 1);
    znSetQuadColor(0.35f, 0, gpu, 1 - gpu);
    znSetQuadColor(0.35f, 0, gpu, 1 - gpu);
    znDrawQuad(gpuRight, top, gpuLeft, gpuBottom, -400, -400, -400, -400);
    znEnd();
    znSetStateFlags(saved);
}
