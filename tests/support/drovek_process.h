// The real program run as a player runs it, for the tests that drive it:
// started in a folder of its own with its own runtime folder, what it
// writes on standard error, its exit status, its window on the display and
// the moment its start-up has ended.
#pragma once

// GoogleTest before Xlib, whose macro None would break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "support/patient_connection.h"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testsupport {

// The title the game's window takes once its start-up has ended: from then
// on a signal ends it as "quit" does, before that at once.
constexpr const char *STARTED_WINDOW_TITLE = "[-DROVEK 1.6-]";

inline double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// How a run of a program is started.
struct ProgramRun {
    std::string program;       // the program file
    std::string folder;        // its start directory
    std::string runtimeFolder; // XDG_RUNTIME_DIR (the lock's folder)
    rlim_t fileSizeLimit = 0;  // bytes, 0 for none: past it writes fail as on a full disk
    std::vector<std::pair<std::string, std::string>> setVariables;
    std::vector<std::string> unsetVariables;
    std::string outputFile; // where its standard output goes; none: nowhere
};

// Puts the tests' stand-in for xdg-open first on the path: the exit page
// the game opens is noted in its runtime folder ("opened-pages") instead of
// starting a browser.
inline void useFakeOpener()
{
    const char *path = getenv("PATH");
    std::string withFake = std::string(DROVEK_SOURCE_DIR) + "/tests/support/fake-bin:" + (path ? path : "/usr/bin:/bin");
    setenv("PATH", withFake.c_str(), 1);
}

// The test's own connection to the tests' display (made with patience),
// nullptr when it cannot be had.
inline Display *openTestDisplay()
{
    return connectPatiently([] { return XOpenDisplay(nullptr); });
}

// A display that has a client never starts itself anew, so the programs a
// test starts find it taking connections (they do not try again): the test
// holds a connection of its own from its first start of a program on.
inline void holdTestDisplay()
{
    static Display *held = getenv("DISPLAY") != nullptr ? openTestDisplay() : nullptr;
    (void)held;
}

// Starts the program. Its standard output goes to the run's output file
// (else nowhere), its standard error nowhere unless errors is given: then into a pipe (a file would be cut by the
// file-size limit) whose reading end *errors receives.
inline pid_t startProgram(const ProgramRun &run, int *errors = nullptr)
{
    holdTestDisplay();
    int pipeEnds[2] = {-1, -1};
    if (errors != nullptr && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(run.folder.c_str()) != 0)
            _exit(100);
        if (run.fileSizeLimit > 0) {
            rlimit limit{run.fileSizeLimit, run.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(102);
        }
        setenv("XDG_RUNTIME_DIR", run.runtimeFolder.c_str(), 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        useFakeOpener();
        for (const auto &variable : run.setVariables)
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        for (const std::string &variable : run.unsetVariables)
            unsetenv(variable.c_str());
        int devNull = open("/dev/null", O_WRONLY);
        int output = run.outputFile.empty() ? devNull
                                            : open(run.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (output >= 0)
            dup2(output, 1);
        if (pipeEnds[1] >= 0)
            dup2(pipeEnds[1], 2);
        else if (devNull >= 0)
            dup2(devNull, 2);
        execl(run.program.c_str(), "drovek", (char *)nullptr);
        _exit(101);
    }
    if (errors != nullptr) {
        close(pipeEnds[1]);
        fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
        *errors = pipeEnds[0];
    }
    return pid;
}

// Adds what is waiting in a pipe to text.
inline void drainPipe(int pipe, std::string *text)
{
    char buffer[4096];
    ssize_t got;
    while (pipe >= 0 && text != nullptr && (got = read(pipe, buffer, sizeof buffer)) > 0)
        text->append(buffer, (size_t)got);
}

// The exit status (128 + n: ended by signal n), or -1 when the program is
// still running after timeout seconds. Given the pipe of its standard
// error, what it writes there meanwhile is added to errorText.
inline int waitProgram(pid_t pid, double timeout, int errors = -1, std::string *errorText = nullptr)
{
    double end = now() + timeout;
    for (;;) {
        drainPipe(errors, errorText);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            drainPipe(errors, errorText);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (now() >= end)
            return -1;
        usleep(20000);
    }
}

inline void stopProgram(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Kills the program when a test leaves early, so none outlives its test.
struct ProgramGuard {
    pid_t pid;
    ~ProgramGuard()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0)
            stopProgram(pid);
    }
};

// While one lives, a request on a window that is gone fails quietly (its
// call returns its failure) instead of ending the process through Xlib's
// default error handler: the display is shared with other tests, whose
// windows come and go between the moment a search lists them and the
// moment it reads them. Other errors go to the handler that was there.
class GoneWindowsTolerated {
public:
    explicit GoneWindowsTolerated(Display *display) : display_(display)
    {
        XSync(display_, False);
        XErrorHandler before = XSetErrorHandler(onError);
        outermost_ = before != onError;
        if (outermost_)
            previous() = before;
    }
    ~GoneWindowsTolerated()
    {
        XSync(display_, False);
        if (outermost_)
            XSetErrorHandler(previous());
    }
    GoneWindowsTolerated(const GoneWindowsTolerated &) = delete;
    GoneWindowsTolerated &operator=(const GoneWindowsTolerated &) = delete;

private:
    static XErrorHandler &previous()
    {
        static XErrorHandler handler = nullptr;
        return handler;
    }
    static int onError(Display *display, XErrorEvent *error)
    {
        // Reading a window's attributes asks for its geometry too: a window
        // gone is a bad drawable there.
        if (error->error_code == BadWindow || error->error_code == BadDrawable || previous() == nullptr)
            return 0;
        return previous()(display, error);
    }
    Display *display_;
    bool outermost_;
};

// The process id a window carries in _NET_WM_PID, or 0.
inline pid_t windowPid(Display *display, Window window)
{
    Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None)
        return 0;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        pid = (pid_t) * reinterpret_cast<unsigned long *>(data);
    if (data != nullptr)
        XFree(data);
    return pid;
}

// The program's own mapped top-level window (other tests may have windows
// on the same display, which may go meanwhile), or 0 after timeout seconds.
inline Window findProgramWindow(Display *display, pid_t program, double timeout)
{
    double end = now() + timeout;
    while (now() < end) {
        GoneWindowsTolerated tolerated(display);
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; i++) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                    windowPid(display, children[i]) == program) {
                    Window found = children[i];
                    XFree(children);
                    return found;
                }
            }
            if (children)
                XFree(children);
        }
        usleep(100000);
    }
    return 0;
}

inline int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

// The title the display shows on the program's window (on a connection of
// its own), "(no window)" when it has none within timeout seconds.
inline std::string programWindowTitle(pid_t program, double timeout = 10)
{
    Display *display = openTestDisplay();
    if (display == nullptr)
        return "(no display)";
    std::string text = "(no window)";
    {
        GoneWindowsTolerated tolerated(display);
        Window window = findProgramWindow(display, program, timeout);
        char *name = nullptr;
        if (window != 0 && XFetchName(display, window, &name) && name != nullptr)
            text = name;
        if (name != nullptr)
            XFree(name);
    }
    XCloseDisplay(display);
    return text;
}

// The game's window once its start-up has ended (its title says so), or 0
// when that does not come within timeout seconds.
inline Window waitGameStarted(Display *display, pid_t game, double timeout)
{
    GoneWindowsTolerated tolerated(display); // a mode change replaces the window
    double end = now() + timeout;
    Window window = findProgramWindow(display, game, timeout);
    while (window != 0 && now() < end) {
        char *title = nullptr;
        bool started = XFetchName(display, window, &title) && title && strcmp(title, STARTED_WINDOW_TITLE) == 0;
        if (title)
            XFree(title);
        if (started)
            return window;
        usleep(100000);
        // A mode change during start-up replaces the window.
        Window current = findProgramWindow(display, game, 1);
        if (current != 0)
            window = current;
    }
    return 0;
}

extern "C" char **environ;

// Runs a program found on the PATH with its arguments, no shell; its exit
// status, or -1 when it could not run. Its standard output goes to *out
// when given, else nowhere; its standard error nowhere.
inline int runTool(const std::vector<std::string> &args, std::string *out = nullptr)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    if (out != nullptr && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out != nullptr)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out != nullptr) {
        close(pipeEnds[1]);
        char buffer[256];
        ssize_t n;
        while (!failed && (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0)
            if (n > 0)
                out->append(buffer, (size_t)n);
            else if (errno != EINTR)
                break;
        close(pipeEnds[0]);
    }
    if (failed)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport
