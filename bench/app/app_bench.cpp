// app_bench: start-up of the game to its first presented frame, and the
// CPU time of one frame of the idle main loop, each against a reference
// measured in the same run: a bare window opened with the same library and
// a bare present loop. Run under a display (xvfb-run) in an empty folder.
#include "app/frame_timer.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "port/glfw2.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

double wallSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

constexpr int FRAMES = 240;

} // namespace

int main()
{
    // Reference: a bare window and presents, with nothing of the game.
    double start = wallSeconds();
    if (!glfwInit() || !glfwOpenWindow(640, 480, 8, 8, 8, 0, 24, 0, GLFW_WINDOW)) {
        fprintf(stderr, "app_bench: no display\n");
        return 1;
    }
    glfwSwapBuffers();
    double bareStart = wallSeconds() - start;
    glfwSwapInterval(0);
    double cpu = cpuSeconds();
    for (int i = 0; i < FRAMES; i++)
        glfwSwapBuffers();
    double barePresent = (cpuSeconds() - cpu) / FRAMES;
    glfwCloseWindow();
    glfwTerminate();

    // The game, from start-up to the first frame presented (the second
    // frame presents the first).
    start = wallSeconds();
    if (!initGame(nullptr)) {
        fprintf(stderr, "app_bench: the game did not start\n");
        return 1;
    }
    runMainLoopFrame();
    runMainLoopFrame();
    double gameStart = wallSeconds() - start;

    double wall = wallSeconds();
    cpu = cpuSeconds();
    for (int i = 0; i < FRAMES && glfwGetWindowParam(GLFW_OPENED); i++)
        runMainLoopFrame();
    double frameCpu = (cpuSeconds() - cpu) / FRAMES;
    double frameWall = (wallSeconds() - wall) / FRAMES;
    shutdownGame();
    unlink("drovek.cfg");

    printf("start-up to first presented frame: %.1f ms (bare window and present: %.1f ms, ratio %.2f)\n",
           gameStart * 1e3, bareStart * 1e3, bareStart > 0 ? gameStart / bareStart : 0.0);
    printf("idle main loop: %.3f ms CPU per frame, %.3f ms per frame (bare present: %.3f ms CPU, ratio %.2f)\n",
           frameCpu * 1e3, frameWall * 1e3, barePresent * 1e3, barePresent > 0 ? frameCpu / barePresent : 0.0);
    printf("(the frame pacing waits by spinning on the clock, so a paced frame costs about its period in CPU)\n");
    return 0;
}
