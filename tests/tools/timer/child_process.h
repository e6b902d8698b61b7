// Runs code in a forked child with standard output captured, so that tests
// can see the text and the exit status of paths that end the process.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace timertest {

struct ChildResult {
    bool returned = false; // the function returned instead of ending the process
    int value = 0;         // its return value
    int exitCode = -1;     // the process exit status (when it ended normally)
    std::string output;    // everything written to standard output
};

inline ChildResult runInChild(const std::function<int()> &body)
{
    ChildResult result;
    int outputPipe[2];
    int valuePipe[2];
    if (pipe(outputPipe) != 0 || pipe(valuePipe) != 0)
        return result;
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(outputPipe[0]);
        close(valuePipe[0]);
        dup2(outputPipe[1], STDOUT_FILENO);
        close(outputPipe[1]);
        int value = body();
        ssize_t ignored = write(valuePipe[1], &value, sizeof value);
        (void)ignored;
        _exit(0);
    }
    close(outputPipe[1]);
    close(valuePipe[1]);
    char buffer[4096];
    for (;;) {
        ssize_t got = read(outputPipe[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        result.output.append(buffer, (size_t)got);
    }
    int value = 0;
    result.returned = read(valuePipe[0], &value, sizeof value) == (ssize_t)sizeof value;
    result.value = value;
    close(outputPipe[0]);
    close(valuePipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace timertest
