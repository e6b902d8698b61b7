// Start-up timing of the benchmarks that start the game in fresh
// processes: a child writes its figures to descriptor REPORT_FD (its
// standard output carries the game's own messages, which are dropped), the
// first line being the moment (monotonic seconds) of its first present.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

constexpr int REPORT_FD = 3;

inline double wallSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// What a child cost: its peak resident size and the CPU seconds of its
// whole run (all threads), a figure other work on the host hardly moves.
struct ChildUsage {
    long peakKb;
    double cpu;
};

// Runs a program with one argument in the current folder; returns the
// seconds from the spawn to its first present (negative on failure) and
// what it cost. The child's report lines after the first are copied to
// standard output.
inline double spawnTimed(const char *program, const char *mode, ChildUsage *cost)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], REPORT_FD);
    if (fds[1] != REPORT_FD)
        posix_spawn_file_actions_addclose(&actions, fds[1]);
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
    FILE *in = fdopen(fds[0], "r");
    double presented = -1.0;
    char line[512];
    if (in && fgets(line, sizeof(line), in))
        presented = strtod(line, nullptr);
    while (in && fgets(line, sizeof(line), in))
        fputs(line, stdout);
    if (in)
        fclose(in);
    int status = 0;
    rusage usage;
    memset(&usage, 0, sizeof(usage));
    wait4(pid, &status, 0, &usage);
    cost->peakKb = usage.ru_maxrss;
    cost->cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 + (double)usage.ru_stime.tv_sec +
                (double)usage.ru_stime.tv_usec * 1e-6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || presented <= 0.0)
        return -1.0;
    return presented - start;
}
