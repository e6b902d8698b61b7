// game_bench: the game on its real data set (the archive appended to the
// built `drovek`), each figure against a reference measured in the same run.
// Run under a display (xvfb-run -a).
//
// - Start-up to the menu's first presented frame, in fresh processes (five
//   rounds, median and best), against a bare window of the same window
//   library (app_bench_bare).
// - The frame work of a full brick level: the bench writes a level through
//   the data build (the full grid of 22 x 15 bricks and 70 more in a second
//   layer behind its first rows: 400) and times the main loop's frames on a
//   clock that never waits (drawing, presenting, the update step and the
//   collisions), against the 16.7 ms frame and against the same level with
//   no brick.
//
//   game_bench [frames, default 600]
#include "app/frame_timer.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "console/console.h"
#include "entity/entity.h"
#include "level/level.h"
#include "tests/game/road_level.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int ROUNDS = 5;
constexpr int REPORT_FD = 3;
constexpr double FRAME_MS = 1000.0 / 60.0;

double wallSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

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
    setGameArchiveFile(DROVEK_PROGRAM);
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

// Seconds from the spawn of a program to the present it reports; negative
// on failure.
double spawnAndTime(const char *program, const char *mode)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], REPORT_FD);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char *argv[] = {(char *)program, (char *)mode, nullptr};
    double start = wallSeconds();
    pid_t pid;
    int failed = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed) {
        close(fds[0]);
        return -1.0;
    }
    char line[128] = "";
    ssize_t n = read(fds[0], line, sizeof(line) - 1);
    close(fds[0]);
    line[n > 0 ? n : 0] = '\0';
    int status = 0;
    waitpid(pid, &status, 0);
    double presented = strtod(line, nullptr);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || presented <= 0.0)
        return -1.0;
    return presented - start;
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
    char script[40];
    snprintf(script, sizeof(script), "%s.script", name);
    for (int i = 0; i < 120; i++)
        runMainLoopFrame();
    if (strcmp(currentLevel->script.loadedScriptName, script) != 0)
        return f;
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

    std::vector<double> bare, game;
    for (int round = 0; round < ROUNDS; round++) {
        unlink("drovek.cfg");
        bare.push_back(spawnAndTime(BARE_WINDOW, "bare"));
        game.push_back(spawnAndTime(self, "start"));
        if (bare.back() <= 0.0 || game.back() <= 0.0) {
            fprintf(stderr, "game_bench: a start failed (is there a display?)\n");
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
        return 1;
    }
    setFrameClock(benchClock);
    setFrameSleep(benchSleep);
    std::vector<std::string> full(22, "123456123456123");
    std::vector<std::string> none(22, "...............");
    std::string second;
    for (int i = 0; i < 70; i++) {
        char line[96];
        snprintf(line, sizeof(line), "%d setting b%d %d %d -100\n", 1430 + i, 1 + i % 6, 1022 + 120 * (i % 15),
                 6285 - 90 * (i / 15));
        second += line;
    }
    std::string error;
    if (!gametest::writeRoadLevel("level201", gametest::roadLevelSource("level201", full, second), &error) ||
        !gametest::writeRoadLevel("level202", gametest::roadLevelSource("level202", none, ""), &error)) {
        fprintf(stderr, "game_bench: the bench's levels were not made: %s\n", error.c_str());
        return 1;
    }
    FrameFigures empty = timeLevel("level202", count);
    FrameFigures bricks = timeLevel("level201", count);
    if (empty.medianMs < 0.0 || bricks.medianMs < 0.0) {
        fprintf(stderr, "game_bench: a bench level did not load\n");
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
    unlink("drovek.cfg");
    unlink("high.score");
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return 0;
}
