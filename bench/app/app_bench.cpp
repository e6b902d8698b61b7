// app_bench: the game's start-up, frame pacing and memory, each against a
// reference measured in the same run. Run under a display (xvfb-run -a).
//
// The program runs copies of itself in a scratch folder, so every start is
// a fresh process: a bare window presenting once (app_bench_bare beside it,
// which links the window library only: the reference), the game
// with no drovek.cfg and the game with the drovek.cfg the previous start
// wrote, eleven rounds of each (medians, and the best as the figure least
// disturbed by other work on the host), then one game that runs its idle
// main loop: 10 s with the sleeping waits (CPU per frame against the frame
// period, frames per second, spread of the presents around their deadlines)
// and 600 frames with pure spinning waits (the spread reference).
//
// `app_bench --before OTHER` also runs another build of this program (an
// earlier version of the game) in the same rounds, between the same bare
// windows, and its idle loop after this one's: before and after measured
// under the same load.
#include "app/arena.h"
#include "app/frame_timer.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "bench/paced_frames.h"
#include "bench/spawn_timing.h"
#include "console/console.h"
#include "port/glfw2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ctime>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

extern char **environ;

namespace {

using pacedframes::PacedFrames;
using pacedframes::runPacedFrames;

constexpr int ROUNDS = 11;
constexpr double LOOP_SECONDS = 10.0;
constexpr int SPIN_FRAMES = 600;

// The q-quantile (0..1) of v.
double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(q * (double)(v.size() - 1) + 0.5);
    return v[i < v.size() ? i : v.size() - 1];
}

// ---- the children ----

// A child writes its figures to REPORT_FD (its standard output carries
// the game's own messages, which the parent drops); the first line is the
// moment its first frame was presented.
FILE *report = nullptr;

void reportFirstPresent(void)
{
    fprintf(report, "%.9f\n", wallSeconds());
    fflush(report);
}

bool startGame(void)
{
    if (!initGame(nullptr))
        return false;
    // The second frame presents the first one drawn.
    runMainLoopFrame();
    runMainLoopFrame();
    reportFirstPresent();
    return true;
}

// How late this host wakes from a sleep of most of a frame (ms, sorted):
// the margin the sleeping waits must keep.
std::vector<double> sleepLateness(int count)
{
    std::vector<double> late;
    for (int i = 0; i < count; i++) {
        double start = wallSeconds();
        timespec ts = {0, 12000000};
        nanosleep(&ts, nullptr);
        late.push_back((wallSeconds() - start - 0.012) * 1e3);
    }
    std::sort(late.begin(), late.end());
    return late;
}

void printGrants(void)
{
    fprintf(report, "arena grants, resident after the run:\n");
    for (int i = 0; i < arenaGrantCount(); i++) {
        const ArenaGrant *g = arenaGrant(i);
        fprintf(report, "  %-34s %8llu KB granted, %8llu KB resident\n", g->name, (unsigned long long)(g->size / 1024),
               (unsigned long long)(arenaResidentBytes(g) / 1024));
    }
}

int runGame(bool loop)
{
    if (!startGame())
        return 1;
    if (loop) {
        runPacedFrames(0.0, 30); // settle
        PacedFrames idle = runPacedFrames(LOOP_SECONDS, 0);
        setFrameWaitMode(FRAME_WAIT_SPIN);
        PacedFrames spin = runPacedFrames(0.0, SPIN_FRAMES);
        setFrameWaitMode(FRAME_WAIT_SLEEP);
        fprintf(report, "idle main loop, %d frames in %.2f s: %.2f frames per second (goal 60 +/- 0.5)\n", idle.frames,
                idle.wall, idle.framesPerSecond());
        fprintf(report,
                "  CPU per idle frame: %.3f ms, ratio to the frame period %.3f (goal <= 0.10); main thread %.3f ms "
                "(%.3f of the period), of which the pacing spun %.3f ms\n",
                idle.perFrame(idle.cpu) * 1e3, idle.perFrame(idle.cpu) / idle.period, idle.perFrame(idle.mainCpu) * 1e3,
                idle.share(), idle.perFrame(idle.spin) * 1e3);
        fprintf(report, "  reference, spinning waits: %.3f ms, ratio %.3f; main thread %.3f ms\n",
                spin.perFrame(spin.cpu) * 1e3, spin.perFrame(spin.cpu) / spin.period, spin.perFrame(spin.mainCpu) * 1e3);
        // Presents against their deadlines: the sleeping waits must keep
        // them as close as the pure spin does.
        std::vector<double> idleSpread, spinSpread;
        for (double o : idle.offsets)
            idleSpread.push_back(fabs(o));
        for (double o : spin.offsets)
            spinSpread.push_back(fabs(o));
        double idle95 = quantile(idleSpread, 0.95), spin95 = quantile(spinSpread, 0.95);
        fprintf(report, "present time - deadline, %zu frames sleeping / %zu spinning:\n", idleSpread.size(),
                spinSpread.size());
        fprintf(report, "  sleeping waits: median %.3f ms, 95th percentile %.3f ms, worst %.3f ms (goal: 95th <= 0.5 ms)\n",
                quantile(idleSpread, 0.5), idle95, quantile(idleSpread, 1.0));
        fprintf(report, "  spinning waits: median %.3f ms, 95th percentile %.3f ms, worst %.3f ms (reference)\n",
                quantile(spinSpread, 0.5), spin95, quantile(spinSpread, 1.0));
        std::vector<double> late = sleepLateness(100);
        fprintf(report, "  spin margin at the end: %.3f ms; this host wakes from a 12 ms sleep late by %.3f ms (median), %.3f ms (95th percentile)\n",
                getFrameTimerView().spinMargin * 1e3, quantile(late, 0.5), quantile(late, 0.95));
        printGrants();
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        fprintf(report, "peak RSS of the running game: %.1f MB\n", usage.ru_maxrss / 1024.0);
    }
    consoleSaveConfig();
    shutdownGame();
    return 0;
}

// ---- the parent ----

// Removes what the games left in the scratch folder (their files, the
// tunes' links and renderings), and the folder.
void removeScratch(const char *scratch)
{
    if (DIR *dir = opendir(".")) {
        while (dirent *entry = readdir(dir))
            if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
                unlink(entry->d_name);
        closedir(dir);
    }
    chdir("/");
    rmdir(scratch);
}

// The games start in the scratch folder, where the game looks for the
// level tunes: they are linked from beside this program.
void linkTunes(const char *self)
{
    std::string folder(self, strrchr(self, '/') - self);
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent *entry = readdir(dir)) {
        size_t n = strlen(entry->d_name);
        if (n > 4 && !strcmp(entry->d_name + n - 4, ".sid"))
            symlink((folder + "/" + entry->d_name).c_str(), entry->d_name);
    }
    closedir(dir);
}

} // namespace

int main(int argc, char **argv)
{
    bool child = argc > 1 && (!strcmp(argv[1], "start") || !strcmp(argv[1], "loop"));
    if (child) {
        report = fdopen(REPORT_FD, "w");
        if (!report)
            return 1;
        return runGame(!strcmp(argv[1], "loop"));
    }

    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return 1;
    self[n] = '\0';
    char barePath[4096 + 16];
    snprintf(barePath, sizeof(barePath), "%s_bare", self);
    char scratch[] = "/tmp/app_bench.XXXXXX";
    if (!mkdtemp(scratch) || chdir(scratch) != 0) {
        fprintf(stderr, "app_bench: no scratch folder\n");
        return 1;
    }

    linkTunes(self);
    const char *before = argc > 2 && !strcmp(argv[1], "--before") ? argv[2] : nullptr;
    std::vector<double> bare, bareCpu;
    // The starts of the game: this build's and the earlier one's, each
    // without and then with the drovek.cfg its own first start saved.
    struct Starts {
        const char *program;
        const char *name;
        std::vector<double> times, cpu;
    } starts[] = {{self, "game, no drovek.cfg:    ", {}, {}},
                  {self, "game, saved drovek.cfg: ", {}, {}},
                  {before, "before, no drovek.cfg:  ", {}, {}},
                  {before, "before, saved drovek.cfg:", {}, {}}};
    int startKinds = before ? 4 : 2;
    ChildUsage cost = {0, 0.0}, startCost = {0, 0.0};
    bool ok = true;
    // A first start renders the menu's tune and keeps it in the folder, as
    // a player's first start does; the rounds read it, as later starts do.
    double firstStart = spawnTimed(self, "start", &cost);
    unlink("drovek.cfg");
    ok = firstStart > 0.0;
    for (int round = 0; round < ROUNDS && ok; round++) {
        bare.push_back(spawnTimed(barePath, "bare", &cost));
        bareCpu.push_back(cost.cpu);
        ok = bare.back() > 0.0;
        for (int k = 0; k < startKinds && ok; k++) {
            if (k % 2 == 0)
                unlink("drovek.cfg");
            starts[k].times.push_back(spawnTimed(starts[k].program, "start", k < 2 ? &startCost : &cost));
            starts[k].cpu.push_back(k < 2 ? startCost.cpu : cost.cpu);
            ok = starts[k].times.back() > 0.0;
        }
    }
    if (!ok) {
        fprintf(stderr, "app_bench: a start failed (is there a display?)\n");
        removeScratch(scratch);
        return 1;
    }
    double bareMedian = quantile(bare, 0.5), bareBest = quantile(bare, 0.0), bareCpuMedian = quantile(bareCpu, 0.5);
    printf("start-up to the first presented frame, from the process start (%d rounds, median / best):\n", ROUNDS);
    printf("  bare window:             %7.1f / %7.1f ms (reference); CPU of the whole run %.1f ms\n",
           bareMedian * 1e3, bareBest * 1e3, bareCpuMedian * 1e3);
    for (int k = 0; k < startKinds; k++) {
        const Starts &game = starts[k];
        printf("  %s%7.1f / %7.1f ms, ratio %.2f / %.2f (goal <= 1.5); CPU %.1f ms, ratio %.2f\n", game.name,
               quantile(game.times, 0.5) * 1e3, quantile(game.times, 0.0) * 1e3,
               quantile(game.times, 0.5) / bareMedian, quantile(game.times, 0.0) / bareBest,
               quantile(game.cpu, 0.5) * 1e3, quantile(game.cpu, 0.5) / bareCpuMedian);
    }
    printf("  peak RSS of a start: %.1f MB\n", startCost.peakKb / 1024.0);
    printf("  the first start, which renders the menu's tune: %.1f ms\n", firstStart * 1e3);
    fflush(stdout);

    unlink("drovek.cfg");
    ok = spawnTimed(self, "loop", &cost) >= 0.0;
    if (!ok)
        fprintf(stderr, "app_bench: the loop run failed\n");
    if (ok && before) {
        printf("before:\n");
        fflush(stdout);
        unlink("drovek.cfg");
        ok = spawnTimed(before, "loop", &cost) >= 0.0;
        if (!ok)
            fprintf(stderr, "app_bench: the loop run of %s failed\n", before);
    }
    removeScratch(scratch);
    return ok ? 0 : 1;
}
