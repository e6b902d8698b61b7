// game_bench: the game on its real data set (the archive appended to the
// built `drovek`), each figure against a reference measured in the same run.
// Run under a display (xvfb-run -a).
//
// - Start-up to the menu's first presented frame, in fresh processes (five
//   rounds, median and best), against a bare window of the same window
//   library (app_bench_bare).
// - Live frames: the main loop as a player gets it, paced to the display on
//   the real clock (the HUD, the floor, the effects, the present and the
//   pacing), in both monitor settings (the arcade monitor's portrait window
//   and the standard monitor's landscape 640 x 480): the idle menu, and
//   level000 played by scripted keys (a one-player game from the menu, the
//   bar steered under the ball, bricks breaking, chips and capsules flying).
//   Each prints the main thread's CPU per frame as a share of the display
//   period (of which the pacing spun on the clock), and the frames per
//   second.
// - Frame work per brick count: the bench levels of levels/ (built into the
//   program's data set), each the road's field, camera, bar, walls, lights,
//   floor and music, with 0, 100, 200, 400 and 500 bricks (a level holds at
//   most 512 settings: 500 bricks and the road's walls, music holder and
//   floor are about all it takes); the main loop's frames are timed on a clock that never waits (drawing, presenting, the
//   update step and the collisions), the ball waiting on the bar, against
//   the 16.7 ms frame; then the growth per 100 bricks (least squares). The
//   level of 0 bricks is the reference: its one counted brick stands out of
//   the view, where no ball reaches it, so the level never ends.
//
//   game_bench [frames per level, default 600] [seconds per live run, default 10]
//
// - `game_bench frames-of LEVEL|menu [frames, default 30]` only runs those
//   frames of one bench or road level (the ball on the bar) or of the idle
//   menu, inside `framesOf`, on the clock that never waits: on a busy host,
//   where times wander, count their instructions instead, e.g.
//     valgrind --tool=callgrind --collect-atstart=no
//              --toggle-collect='*framesOf*' game_bench frames-of level000
#include "app/frame_timer.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "bench/paced_frames.h"
#include "bench/spawn_timing.h"
#include "console/console.h"
#include "entity/entity.h"
#include "level/instances.h"
#include "level/level.h"
#include "port/glfw2.h"
#include "port/glfw2_fake.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using pacedframes::PacedFrames;
using pacedframes::runPacedFrames;

constexpr int ROUNDS = 5;
constexpr double FRAME_MS = 1000.0 / 60.0;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The clock the pacing reads while frame work is timed: it moves by what
// the pacing sleeps (and a little at each read), so no frame waits.
double benchNow = 0.0;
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

// The level's script without its extension.
std::string levelScript()
{
    std::string name = currentLevel ? std::string(currentLevel->script.loadedScriptName) : std::string();
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".script") == 0)
        name.resize(name.size() - 7);
    return name;
}

// ---- live frames ----

// The live runs' scripted input goes through the window library's test
// fake (keys only: the window, its events and the presents stay real), so
// its clock is set to the real one before each frame; the pacing reads the
// real clock itself.
void followRealClock() { glfw2FakeSetTime(wallSeconds()); }

// Paced frames until `done` holds; false when it does not within `limit`.
template <typename Done> bool pacedUntil(Done done, int limit)
{
    for (int i = 0; i < limit && glfwGetWindowParam(GLFW_OPENED); i++) {
        if (done())
            return true;
        followRealClock();
        runMainLoopFrame();
    }
    return done();
}

void pacedFrames(int count)
{
    pacedUntil([] { return false; }, count);
}

Entity *activeEntity(Entity *e) { return isEntityActive(e) ? e : nullptr; }

Entity *playerBar()
{
    if (!currentLevel)
        return nullptr;
    InstanceRecord *r = getInstanceRecord(currentLevel->playerInstance[currentLevel->currentPlayer & 1]);
    return r ? activeEntity(r->entity) : nullptr;
}

// What the steering follows: the lowest ball, or a capsule falling below
// it (caught before the ball comes down).
Entity *steeringTarget(int *balls, int *capsules)
{
    Entity *target = nullptr;
    Entity **list = getEntityList();
    int count = getEntityCount();
    *balls = *capsules = 0;
    for (int i = 0; i < count; i++) {
        Entity *e = list[i];
        if (!isEntityActive(e) || (e->kind != KIND_PROJECTILE && e->kind != KIND_BONUS))
            continue;
        (e->kind == KIND_PROJECTILE ? *balls : *capsules) += 1;
        if (target == nullptr || e->position.y < target->position.y)
            target = e;
    }
    return target;
}

// What happened on the field while level000 was played.
struct PlayTally {
    int framesWithCapsules;
    int mostChips;
    int mostEntities;
};
PlayTally tally;

// The player's hands: the bar under the target, fire every other second.
void steer()
{
    followRealClock();
    int balls = 0, capsules = 0;
    Entity *target = steeringTarget(&balls, &capsules);
    Entity *bar = playerBar();
    glfw2FakeSetKey(GLFW_KEY_LEFT, 0);
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
    if (bar != nullptr && target != nullptr) {
        float dx = target->position.x - bar->position.x;
        if (dx > 12.0f)
            glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
        else if (dx < -12.0f)
            glfw2FakeSetKey(GLFW_KEY_LEFT, 1);
    }
    glfw2FakeSetKey(GLFW_KEY_SPACE, (getMainLoopView().frames / 60) % 2 == 0);
    tally.framesWithCapsules += capsules > 0;
    tally.mostChips = std::max(tally.mostChips, countEntitiesOfKind(KIND_SMOKE, nullptr));
    tally.mostEntities = std::max(tally.mostEntities, getEntityCount());
}

void releaseKeys()
{
    for (int key = 0; key < 512; key++)
        glfw2FakeSetKey(key, 0);
}

bool backToMenu()
{
    releaseKeys();
    consoleExecLine("g_loadLevel menu.level");
    if (!pacedUntil([] { return levelScript() == "test"; }, 600))
        return false;
    // The menu takes keys once it has faded in and its pieces step.
    pacedFrames(90);
    return true;
}

struct LiveFigures {
    const char *monitor;
    int width, height;
    PacedFrames menu, play;
    int bricksBefore, bricksAfter;
    PlayTally tally;
};

void printLive(const char *what, const PacedFrames &f, const char *goal)
{
    printf("    %-14s %.3f of the period (%.2f ms of %.2f), goal <= %s; the pacing's spin %.2f ms; "
           "process CPU %.2f ms; %.2f frames per second\n",
           what, f.share(), f.perFrame(f.mainCpu) * 1e3, f.period * 1e3, goal, f.perFrame(f.spin) * 1e3,
           f.perFrame(f.cpu) * 1e3, f.framesPerSecond());
}

// One monitor setting: the idle menu, then a game of level000.
bool liveRun(LiveFigures *out, double seconds)
{
    if (!backToMenu()) {
        fprintf(stderr, "game_bench: the menu did not load\n");
        return false;
    }
    glfwGetWindowSize(&out->width, &out->height);
    out->menu = runPacedFrames(seconds, 0, followRealClock);

    glfw2FakeSetKey('1', 1);
    pacedFrames(3);
    glfw2FakeSetKey('1', 0);
    if (!pacedUntil([] { return levelScript() == "level000"; }, 900)) {
        fprintf(stderr, "game_bench: '1' did not start level000 (level \"%s\")\n", levelScript().c_str());
        return false;
    }
    int balls = 0, capsules = 0;
    if (!pacedUntil([&] { return playerBar() != nullptr && steeringTarget(&balls, &capsules) != nullptr; }, 600)) {
        fprintf(stderr, "game_bench: no ball came into play on level000\n");
        return false;
    }
    // The ball launched and the first bricks hit before the timed frames.
    for (int i = 0; i < 180; i++) {
        steer();
        runMainLoopFrame();
    }
    tally = PlayTally{0, 0, 0};
    out->bricksBefore = currentLevel->brickCount;
    out->play = runPacedFrames(seconds, 0, steer);
    out->bricksAfter = currentLevel->brickCount;
    out->tally = tally;
    if (levelScript() != "level000")
        fprintf(stderr, "game_bench: the game left level000 while it was timed (level \"%s\")\n",
                levelScript().c_str());
    return backToMenu();
}

bool liveFrames(double seconds)
{
    setFrameClock(wallSeconds);
    glfw2FakeEnable(1);
    followRealClock();
    LiveFigures runs[2] = {};
    runs[0].monitor = "arcade monitor (the default, portrait)";
    runs[1].monitor = "standard monitor (landscape)";
    bool ok = liveRun(&runs[0], seconds);
    if (ok) {
        consoleExecLine("g_monitor ZN_STANDARD_MONITOR");
        consoleExecLine("g_videomode 0 640x480x24x60Hz");
        ok = liveRun(&runs[1], seconds);
        consoleExecLine("g_monitor ZN_ARCADE_MONITOR");
        pacedFrames(3);
    }
    releaseKeys();
    glfw2FakeEnable(0);
    if (!ok)
        return false;
    printf("live frames, paced to the display on the real clock (%.0f s each), the main thread's CPU per frame:\n",
           seconds);
    for (const LiveFigures &r : runs) {
        printf("  %s, %d x %d:\n", r.monitor, r.width, r.height);
        printLive("idle menu:", r.menu, "0.10");
        printLive("level000 play:", r.play, "0.25");
        printf("    %-14s %d bricks broken while timed (%d to %d), capsules falling in %d of %d frames, "
               "at most %d chips and %d entities\n",
               "", r.bricksBefore - r.bricksAfter, r.bricksBefore, r.bricksAfter, r.tally.framesWithCapsules,
               r.play.frames, r.tally.mostChips, r.tally.mostEntities);
    }
    fflush(stdout);
    return true;
}

// ---- frame work per brick count ----

struct BenchLevel {
    const char *name;
    int bricks;
};
// levels/: the reference first.
constexpr BenchLevel BENCH_LEVELS[] = {
    {"level202", 0}, {"level203", 100}, {"level204", 200}, {"level201", 400}, {"level205", 500},
};

struct FrameFigures {
    double medianMs;
    double worstMs;
    int entities;
    int bricks;
    bool stayed;
};

// Bricks on the field: settings of a brick's configuration (b1 to b8)
// standing inside the play field.
int countBricks()
{
    int n = 0;
    Entity **list = getEntityList();
    for (int i = 0; i < getEntityCount(); i++) {
        Entity *e = list[i];
        InstanceRecord *r = isEntityActive(e) && e->kind == KIND_SETTING ? getInstanceRecord(e->instance) : nullptr;
        if (r == nullptr || r->configName[0] != 'b' || r->configName[1] < '1' || r->configName[1] > '8' ||
            r->configName[2] != '\0')
            continue;
        n += e->position.x >= currentLevel->fieldMinX && e->position.x <= currentLevel->fieldMaxX &&
             e->position.y >= currentLevel->fieldMinY && e->position.y <= currentLevel->fieldMaxY;
    }
    return n;
}

// Loads a level by the console's command and times `count` frames after
// settling; medianMs < 0 when the level did not load.
FrameFigures timeLevel(const char *name, int count)
{
    FrameFigures f = {-1.0, 0.0, 0, 0, false};
    char line[64];
    snprintf(line, sizeof(line), "g_loadLevel %s.level", name);
    consoleExecLine(line);
    for (int i = 0; i < 120; i++)
        runMainLoopFrame();
    if (levelScript() != name) {
        fprintf(stderr, "game_bench: %s loaded \"%s\"\n", name, currentLevel->script.loadedScriptName);
        return f;
    }
    f.entities = getEntityCount();
    f.bricks = countBricks();
    std::vector<double> ms;
    ms.reserve((size_t)count);
    for (int i = 0; i < count; i++) {
        double t = wallSeconds();
        runMainLoopFrame();
        ms.push_back((wallSeconds() - t) * 1e3);
    }
    f.medianMs = median(ms);
    f.worstMs = *std::max_element(ms.begin(), ms.end());
    f.stayed = levelScript() == name && (currentLevel->levelFlags & LEVEL_FLAG_EXIT) == 0;
    return f;
}

// Frames from here on are timed on benchClock, which moves by what the
// pacing sleeps, so no frame waits.
void useClockThatNeverWaits()
{
    benchNow = wallSeconds();
    setFrameClock(benchClock);
    setFrameSleep(benchSleep);
}

// The frames the frames-of mode measures (a separate function, so that an
// instruction counter can collect inside it alone).
__attribute__((noinline)) void framesOf(int count)
{
    for (int i = 0; i < count; i++)
        runMainLoopFrame();
}

// The frames-of mode: the game from its menu, the level loaded (none for
// the menu) and settled, then `count` frames on the clock that never waits.
int runFramesOf(const char *level, int count)
{
    unlink("drovek.cfg");
    if (!startGame())
        return 1;
    pacedFrames(30);
    useClockThatNeverWaits();
    if (strcmp(level, "menu") != 0) {
        char line[64];
        snprintf(line, sizeof(line), "g_loadLevel %s.level", level);
        consoleExecLine(line);
    }
    for (int i = 0; i < 60; i++)
        runMainLoopFrame();
    std::string loaded = levelScript();
    bool ok = strcmp(level, "menu") == 0 || loaded == level;
    if (ok)
        framesOf(count);
    if (ok)
        printf("frames-of %s: %d frames (%d bricks on the field, %d entities)\n", level, count, countBricks(),
               getEntityCount());
    else
        fprintf(stderr, "game_bench: %s did not load (\"%s\" is up)\n", level, loaded.c_str());
    shutdownGame();
    return ok ? 0 : 1;
}

bool frameWork(int count)
{
    useClockThatNeverWaits();
    constexpr int N = sizeof BENCH_LEVELS / sizeof BENCH_LEVELS[0];
    FrameFigures figures[N];
    for (int i = 0; i < N; i++) {
        figures[i] = timeLevel(BENCH_LEVELS[i].name, count);
        if (figures[i].medianMs < 0.0)
            return false;
    }
    setFrameClock(wallSeconds);
    setFrameSleep(nullptr);
    int width = 0, height = 0;
    glfwGetWindowSize(&width, &height);
    printf("frame work (draw, present, update step, collisions; the clock never waits), the ball on the bar, "
           "%d x %d, %d frames a level, median / worst:\n",
           width, height, count);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < N; i++) {
        const FrameFigures &f = figures[i];
        printf("  %s, %3d bricks (%3d on the field, %3d entities): %6.2f / %6.2f ms, ratio to the 16.7 ms frame %.3f, "
               "to the reference %.2f%s%s\n",
               BENCH_LEVELS[i].name, BENCH_LEVELS[i].bricks, f.bricks, f.entities, f.medianMs, f.worstMs,
               f.medianMs / FRAME_MS, figures[0].medianMs > 0.0 ? f.medianMs / figures[0].medianMs : 0.0,
               i == 0 ? " (reference)" : "", f.stayed ? "" : "; LEFT ITS LEVEL while timed");
        double x = BENCH_LEVELS[i].bricks / 100.0;
        sx += x, sy += f.medianMs, sxx += x * x, sxy += x * f.medianMs;
    }
    double slope = (N * sxy - sx * sy) / (N * sxx - sx * sx);
    printf("  growth: %.3f ms per 100 bricks (least squares over the %d levels), %.3f of the frame per 100 bricks\n",
           slope, N, slope / FRAME_MS);
    fflush(stdout);
    bool stayed = true;
    for (const FrameFigures &f : figures)
        stayed = stayed && f.stayed;
    return stayed;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && !strcmp(argv[1], "start"))
        return runStart();
    const char *framesOfLevel = nullptr;
    int framesOfCount = 30;
    if (argc > 2 && !strcmp(argv[1], "frames-of")) {
        framesOfLevel = argv[2];
        if (argc > 3 && atoi(argv[3]) > 0)
            framesOfCount = atoi(argv[3]);
        argc = 1;
    }
    int count = argc > 1 ? atoi(argv[1]) : 600;
    if (count < 10)
        count = 10;
    double liveSeconds = argc > 2 ? atof(argv[2]) : 10.0;
    if (!(liveSeconds >= 1.0))
        liveSeconds = 1.0;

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

    if (framesOfLevel) {
        int status = runFramesOf(framesOfLevel, framesOfCount);
        std::filesystem::remove_all(scratch, ignored);
        return status;
    }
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
    bool ok = liveFrames(liveSeconds);
    if (!ok)
        fprintf(stderr, "game_bench: the live frames did not run\n");
    if (ok && !frameWork(count)) {
        fprintf(stderr, "game_bench: a bench level did not load or did not stay\n");
        ok = false;
    }
    shutdownGame();
    std::filesystem::remove_all(scratch, ignored);
    return ok ? 0 : 1;
}
