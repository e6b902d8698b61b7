// game_bench: the game on its real data set (the archive appended to the
// built `drovek`), each figure against a reference measured in the same run.
// Run under a display (xvfb-run -a).
//
// - Start-up to the menu's first presented frame, in fresh processes (five
//   rounds, median and best), against a bare window of the same window
//   library (app_bench_bare).
// - The frame work of a full brick level: levels/level201.lvl, built into
//   the program's data set (the full grid of 22 x 15 bricks and 70 more in
//   a second layer behind its first rows: 400); the main loop's frames are
//   timed on a clock that never waits (drawing, presenting, the update step
//   and the collisions), against the 16.7 ms frame and against the same
//   level with no brick (level202).
//
//   game_bench [frames, default 600]
#include "app/frame_timer.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "bench/spawn_timing.h"
#include "console/console.h"
#include "entity/entity.h"
#include "level/level.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr int ROUNDS = 5;
constexpr double FRAME_MS = 1000.0 / 60.0;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The clock the pacing reads while frames are timed: it moves by what the
// pacing sleeps (and a little at each read), so no frame waits.
double benchNow = 1000.0;
double benchClock()
{
    benchNow += 1e-6;
    return benchNow;
}
void benchSleep(double seconds)
{
    if (seconds > 0.0)
        benchNow += seconds;
}

bool startGame()
{
    setGameArchiveFile(GAME_PROGRAM);
    return initGame(nullptr) != 0;
}

// Child: starts the game and reports when the menu's first frame was
// presented (the second frame presents the first one drawn).
int runStart()
{
    FILE *report = fdopen(REPORT_FD, "w");
    if (!report || !startGame())
        return 1;
    runMainLoopFrame();
    runMainLoopFrame();
    fprintf(report, "%.9f\n", wallSeconds());
    fclose(report);
    shutdownGame();
    return 0;
}

struct FrameFigures {
    double medianMs;
    double worstMs;
    int entities;
    int bricks;
};

// Loads a level by the console's command and times `count` frames after
// settling; medianMs < 0 when the level did not load.
FrameFigures timeLevel(const char *name, int count)
{
    FrameFigures f = {-1.0, 0.0, 0, 0};
    char line[64];
    snprintf(line, sizeof(line), "g_loadLevel %s.level", name);
    consoleExecLine(line);
    for (int i = 0; i < 120; i++)
        runMainLoopFrame();
    if (strncmp(currentLevel->script.loadedScriptName, name, strlen(name)) != 0) {
        fprintf(stderr, "game_bench: %s loaded \"%s\"\n", name, currentLevel->script.loadedScriptName);
        return f;
    }
    f.entities = getEntityCount();
    f.bricks = countEntitiesOfKind(KIND_SETTING, nullptr);
    std::vector<double> ms;
    ms.reserve((size_t)count);
    for (int i = 0; i < count; i++) {
        double t = wallSeconds();
        runMainLoopFrame();
        ms.push_back((wallSeconds() - t) * 1e3);
    }
    f.medianMs = median(ms);
    f.worstMs = *std::max_element(ms.begin(), ms.end());
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && !strcmp(argv[1], "start"))
        return runStart();
    int count = argc > 1 ? atoi(argv[1]) : 600;
    if (count < 10)
        count = 10;

    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return 1;
    self[n] = '\0';
    char scratch[] = "/tmp/game_bench.XXXXXX";
    if (!mkdtemp(scratch) || chdir(scratch) != 0) {
        fprintf(stderr, "game_bench: no scratch folder\n");
        return 1;
    }
    // The level music's tunes are plain files beside the game.
    std::error_code ignored;
    std::filesystem::copy(GAME_ROOT, scratch, ignored);

    std::vector<double> bare, game;
    ChildUsage cost = {0, 0.0};
    for (int round = 0; round < ROUNDS; round++) {
        unlink("drovek.cfg");
        bare.push_back(spawnTimed(BARE_WINDOW, "bare", &cost));
        game.push_back(spawnTimed(self, "start", &cost));
        if (bare.back() <= 0.0 || game.back() <= 0.0) {
            fprintf(stderr, "game_bench: a start failed (is there a display?)\n");
            std::filesystem::remove_all(scratch, ignored);
            return 1;
        }
    }
    double bareMedian = median(bare), gameMedian = median(game);
    printf("start-up to the menu's first presented frame (%d fresh processes, median / best):\n", ROUNDS);
    printf("  bare window: %7.1f / %7.1f ms (reference)\n", bareMedian * 1e3,
           *std::min_element(bare.begin(), bare.end()) * 1e3);
    printf("  game menu:   %7.1f / %7.1f ms, ratio %.2f\n", gameMedian * 1e3,
           *std::min_element(game.begin(), game.end()) * 1e3, bareMedian > 0.0 ? gameMedian / bareMedian : 0.0);
    fflush(stdout);

    unlink("drovek.cfg");
    if (!startGame()) {
        fprintf(stderr, "game_bench: the game did not start\n");
        std::filesystem::remove_all(scratch, ignored);
        return 1;
    }
    setFrameClock(benchClock);
    setFrameSleep(benchSleep);
    FrameFigures empty = timeLevel("level202", count);
    FrameFigures bricks = timeLevel("level201", count);
    if (empty.medianMs < 0.0 || bricks.medianMs < 0.0) {
        fprintf(stderr, "game_bench: a bench level did not load\n");
        shutdownGame();
        std::filesystem::remove_all(scratch, ignored);
        return 1;
    }
    printf("frame work (draw, present, update step, collisions), %d frames, median / worst:\n", count);
    printf("  level with no brick:  %6.2f / %6.2f ms (%d entities), ratio to the 16.7 ms frame %.3f (reference)\n",
           empty.medianMs, empty.worstMs, empty.entities, empty.medianMs / FRAME_MS);
    printf("  level of 400 bricks:  %6.2f / %6.2f ms (%d entities, %d settings), ratio to the 16.7 ms frame %.3f "
           "(goal < 1), to the empty level %.2f\n",
           bricks.medianMs, bricks.worstMs, bricks.entities, bricks.bricks, bricks.medianMs / FRAME_MS,
           empty.medianMs > 0.0 ? bricks.medianMs / empty.medianMs : 0.0);
    shutdownGame();
    std::filesystem::remove_all(scratch, ignored);
    return 0;
}
