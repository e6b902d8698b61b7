/*
 * Host services for the timer: a millisecond tick counter read from the boot-time clock (falling
 * back to the monotonic clock), sleeping, an errno slot, the program's path from /proc/self/exe,
 * path splitting and joining, and temporary files made with mkstemp. One file-local SystemState
 * holds the test overrides and the last error; the setters take effect at the next call.
 * pathBesideProgram chains getProgramPath, directoryOfPath and joinPath. tempFileName tries the
 * given directory first, then tempDirectory.
 */
#include "tools/timer/system.h"

#include "tools/timer/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// A null override means the host service is used; lastError is written by setLastSystemError,
// including from makeTempFile.
struct SystemState {
    TickSource tickSource = nullptr;
    SleepFunction sleepFunction = nullptr;
    int lastError = 0;
    // Stored as given; the text it points to is read again at each getProgramPath call.
    const char *programPathOverride = nullptr;
};

SystemState systemState;

} // namespace

constexpr int32_t kProgramPathLimit = 500;

// Includes time spent suspended, like the tick counter it stands in for.
static uint32_t hostTicks()
{
    struct timespec now;
    // When both clocks fail the result is 0, which startTimer reports as having no clock.
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0 && clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return 0;
    // Example: tv_sec 5 and tv_nsec 250000000 give 5250; the cast to 32 bits keeps only the low
    // bits, so the count wraps to 0 every 4294967296 ms.
    uint64_t ms = (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
    return (uint32_t)ms;
}

uint32_t tickCount()
{
    return systemState.tickSource ? systemState.tickSource() : hostTicks();
}

void setTickSource(TickSource source)
{
    systemState.tickSource = source;
}

void setSleepFunction(SleepFunction function)
{
    systemState.sleepFunction = function;
}

void sleepMs(uint32_t milliseconds)
{
    if (systemState.sleepFunction) {
        systemState.sleepFunction(milliseconds);
        return;
    }
    // Example: 2500 ms becomes {2 s, 500000000 ns}.
    struct timespec wait = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the time still left into wait, so retrying with the same
    // struct sleeps only the remainder; any other error ends the wait.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

int lastSystemError()
{
    return systemState.lastError;
}

void setLastSystemError(int code)
{
    systemState.lastError = code;
}

void clearLastError()
{
    systemState.lastError = 0;
}

DynString systemErrorText(int code)
{
    DynString text;
    if (code != 0)
        stringAssignText(&text, strerror(code));
    return text;
}

DynString lastErrorText()
{
    return systemErrorText(systemState.lastError);
}

void setProgramPathOverride(const char *path)
{
    systemState.programPathOverride = path;
}

bool getProgramPath(DynString *out)
{
    // Cleared first, so each failure below except the override case leaves out empty.
    stringFree(out);
    if (systemState.programPathOverride != nullptr) {
        stringAssignText(out, systemState.programPathOverride);
        // The override text is assigned even when it is rejected as empty or longer than the
        // limit.
        return out->length > 0 && out->length <= kProgramPathLimit;
    }
    // readlink writes no terminator, so the length is passed explicitly; a result of 501 bytes may
    // have been cut short, and the check below rejects it.
    char buffer[kProgramPathLimit + 2];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // A cut-off path would name another file: treat it as unavailable.
    if (length <= 0 || length > kProgramPathLimit)
        return false;
    return stringAssign(out, buffer, (int32_t)length);
}

static bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

DynString directoryOfPath(const char *path)
{
    DynString text;
    stringAssignText(&text, path);
    // A ';' outside quotes ends the path part, and the backward search for a separator starts
    // there; "/a/b;x" finds the '/' at index 2.
    int32_t end = stringFindChar(&text, ';', 0, kSkipQuoted);
    int32_t from = end >= 0 ? end : text.length - 1;
    int32_t cut = -1;
    for (int32_t i = from; i >= 0; i--) {
        if (isSeparator(text.data[i])) {
            cut = i;
            break;
        }
    }
    // With no separator, a drive colon is used instead, so "C:file" cuts at the colon.
    if (cut < 0)
        cut = stringFindChar(&text, ':', 0, 0);
    // A bare name has no directory, so the result is empty.
    if (cut < 0) {
        stringFree(&text);
        return text;
    }
    // "C:\" and "C:" keep their root, and so does "/".
    bool keepRoot = text.data[cut] == ':' || (cut > 0 && text.data[cut - 1] == ':') || cut == 0;
    // keep counts the characters of the directory: "/a/b" gives cut 2 and keep 2, "/x" gives cut 0
    // and keep 1, and "C:\x" gives cut 2 and keep 3.
    int32_t keep = keepRoot ? cut + 1 : cut;
    DynString directory;
    stringSubstring(&text, &directory, keep, 0);
    return directory;
}

DynString joinPath(const char *directory, const char *name)
{
    DynString joined;
    if (isEmptyText(directory)) {
        stringAssignText(&joined, name);
        return joined;
    }
    stringAssignText(&joined, directory);
    if (isEmptyText(name))
        return joined;
    // The last separator in the directory decides the one added, so "C:\dir" joins with '\'.
    char separator = '/';
    for (int32_t i = joined.length - 1; i >= 0; i--) {
        if (isSeparator(joined.data[i])) {
            separator = joined.data[i];
            break;
        }
    }
    char last = joined.data[joined.length - 1];
    // "/a/" + "/b" gives "/a/b" by dropping one separator. Otherwise a separator is added unless
    // the directory already ends in one or in ':' ("C:" + "x" gives "C:x").
    if (isSeparator(name[0])) {
        if (isSeparator(last) && joined.length > 1)
            stringDropLastIf(&joined, last);
    } else if (last != ':' && !isSeparator(last)) {
        stringAppendChar(&joined, separator);
    }
    stringAppendText(&joined, name);
    return joined;
}

DynString pathBesideProgram(const char *name)
{
    DynString program;
    DynString directory;
    // Without a program path the directory stays empty, and joinPath returns the bare name.
    if (getProgramPath(&program))
        directory = directoryOfPath(program.data);
    return joinPath(directory.data, name);
}

DynString tempDirectory()
{
    DynString directory;
    const char *fromEnvironment = getenv("TMPDIR");
    // TMPDIR counts only when it is non-empty and at most 260 characters long.
    if (!isEmptyText(fromEnvironment) && textLength(fromEnvironment) <= 260)
        stringAssignText(&directory, fromEnvironment);
    else
        stringAssignText(&directory, "/tmp");
    // Trailing separators are removed, but a lone "/" stays.
    while (directory.length > 1 && isSeparator(directory.data[directory.length - 1]))
        stringDropLastIf(&directory, directory.data[directory.length - 1]);
    return directory;
}

static bool makeTempFile(const char *directory, DynString *out)
{
    DynString pattern = joinPath(directory, "KQTXXXXXX");
    if (pattern.length == 0 || pattern.length >= PATH_MAX)
        return false;
    // mkstemp replaces the six trailing X's in place, so pattern ends up holding the name of the
    // file it created.
    int fd = mkstemp(pattern.data);
    if (fd < 0) {
        setLastSystemError(errno);
        return false;
    }
    // Only the descriptor is closed; the empty file stays on disk to reserve the name.
    close(fd);
    stringAssignString(out, &pattern);
    return true;
}

DynString tempFileName(const char *directory)
{
    DynString name;
    DynString fallback = tempDirectory();
    // An empty directory argument means the temporary directory, so on failure that same directory
    // is tried a second time.
    if (makeTempFile(isEmptyText(directory) ? fallback.data : directory, &name))
        return name;
    if (makeTempFile(fallback.data, &name))
        return name;
    // When mkstemp was the call that failed, lastSystemError holds its errno.
    stringFree(&name);
    return name;
}

void *lookupKernelEntry(const char *name)
{
    if (isEmptyText(name))
        return nullptr;
    // RTLD_DEFAULT searches the process's global symbol scope.
    return dlsym(RTLD_DEFAULT, name);
}
