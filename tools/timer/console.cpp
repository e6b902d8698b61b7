/*
 * Writes text to standard output with raw write calls, wrapping it to the terminal width only when
 * a probe reports a terminal, and caches that answer until conSetProbe resets it. Every fatal path
 * ends in fatalExit, which on its first call drains the registered callbacks, runs the display
 * hook and exits with code 1; later calls skip straight to exit. memAlloc, memRealloc and the
 * replaced operator new share one reallocation hook. Once installOutOfMemoryHandler has run, and
 * while the handler is not suspended, their failures go to outOfMemoryHandler. It builds a message
 * with a stack dump bounded by the stack range recorded at install.
 */
#include "tools/timer/console.h"

#include "tools/timer/containers.h"
#include "tools/timer/dynstring.h"
#include "tools/timer/text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// NotAsked means the probe has not run yet; askConsole moves it to Console or NoConsole, and only
// conSetProbe moves it back.
enum class WidthState { NotAsked, Console, NoConsole };

struct ConsoleState {
    WidthState widthState = WidthState::NotAsked;
    int width = 80;
    ConsoleProbe probe = nullptr; // nullptr: the real terminal
};

struct FatalState {
    // Set before anything else runs, so a callback or hook that itself calls fatalExit goes
    // straight to exit(1) and does not recurse.
    bool inProgress = false;
    FatalCallback displayHook = showFatalMessage;
};

struct MemoryState {
    bool handlerInstalled = false;
    bool suspended = false;
    ReallocFn reallocHook = nullptr;
    // Both stay 0 until installOutOfMemoryHandler reads the thread attributes; with 0 and 0 no
    // address passes the range check, so the dump holds zeros apart from the markers.
    uintptr_t stackLow = 0; // bounds of the thread stack the dump may read
    uintptr_t stackHigh = 0;
};

ConsoleState consoleState;
FatalState fatalState;
MemoryState memoryState;
// constinit makes the list constant-initialized, so it is usable from other static initializers
// whatever their order.
constinit List<FatalCallback> fatalCallbacks;

} // namespace

// Standard output is "a console" when it is a terminal whose size is known.
static bool probeTerminal(int *width)
{
    if (!isatty(STDOUT_FILENO))
        return false;
    struct winsize size = {};
    // A reported width of 0 counts as no console, so wrapping never runs with a width of -2.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return false;
    *width = size.ws_col;
    return true;
}

static void askConsole()
{
    // The probe runs at most once per conSetProbe; later calls reuse the cached state and width.
    if (consoleState.widthState != WidthState::NotAsked)
        return;
    int width = 80;
    ConsoleProbe probe = consoleState.probe ? consoleState.probe : probeTerminal;
    if (probe(&width)) {
        consoleState.widthState = WidthState::Console;
        consoleState.width = width;
    } else {
        consoleState.widthState = WidthState::NoConsole;
    }
}

void conSetProbe(ConsoleProbe probe)
{
    consoleState.probe = probe;
    consoleState.widthState = WidthState::NotAsked;
    consoleState.width = 80;
}

static void writeBytes(const char *bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, count);
        // A write interrupted by a signal is retried; any other error or a zero-byte write drops
        // the remaining bytes.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // a failing write is not reported
        bytes += written;
        count -= (size_t)written;
    }
}

void conWrite(const char *text)
{
    if (isEmptyText(text))
        return;
    writeBytes(text, (size_t)textLength(text));
}

void conWriteLine(const char *text)
{
    conWrite(text);
    conWrite("\r\n");
}

void conPrintf(const char *format, ...)
{
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    formatToBufferV(buffer, format, args);
    va_end(args);
    conWrite(buffer);
}

int conWidth()
{
    askConsole();
    // Redirected output reports 80 even when the probe left a different value behind.
    return consoleState.widthState == WidthState::Console ? consoleState.width : 80;
}

void conWriteWrapped(const char *text)
{
    if (isEmptyText(text))
        return;
    int width = conWidth();
    // Tests the cached state rather than the width, because a real terminal may also be 80 columns
    // wide.
    if (consoleState.widthState != WidthState::Console) {
        // Redirected output keeps the caller's text without inserted breaks.
        conWrite(text);
        return;
    }
    DynString wrapped;
    stringAssignText(&wrapped, text);
    // Two columns are kept free, so an 80-column terminal wraps at 78.
    insertLineBreaks(&wrapped, width - 2, "\r\n", 0);
    conWrite(stringText(&wrapped));
}

void addFatalCallback(FatalCallback callback)
{
    fatalCallbacks.add(callback);
}

void setFatalDisplayHook(FatalCallback hook)
{
    fatalState.displayHook = hook ? hook : showFatalMessage;
}

void runFatalCallbacks(const char *message)
{
    if (fatalCallbacks.count() == 0)
        return;
    // Each callback is removed before it is called, so a throwing one is not retried. Callbacks
    // added while the loop runs are also picked up, up to 100 calls in total.
    for (int i = 0; i < 100; i++) {
        try {
            FatalCallback *first = fatalCallbacks.firstElement();
            if (first == nullptr)
                break;
            FatalCallback callback = *first;
            fatalCallbacks.removeFirst();
            if (callback != nullptr)
                callback(message);
        } catch (...) {
            // A throwing callback does not stop the others.
        }
    }
}

void showFatalMessage(const char *message)
{
    conWrite("\r\n");
    conWriteWrapped(message);
    conWrite("\r\n");
}

void fatalExit(const char *message)
{
    if (!fatalState.inProgress) {
        fatalState.inProgress = true;
        runFatalCallbacks(message);
        if (fatalState.displayHook != nullptr)
            fatalState.displayHook(message);
    }
    exit(1);
}

void fatalf(const char *format, ...)
{
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    formatToBufferV(buffer, format, args);
    va_end(args);
    // Forces termination at the last byte whatever formatToBufferV left there.
    buffer[kFormatBufferSize - 1] = 0;
    fatalExit(buffer);
}

void internalError(const char *module, int line)
{
    fatalf("Internal Fatal Error\r\nModule: %s\r\nLine: %d", module, line);
}

// Copies count 32-bit stack words from address, reading only inside the
// thread's stack; words outside it read as 0.
__attribute__((no_sanitize_address, noinline)) static void readStackWords(uintptr_t address, uint32_t *out, int count)
{
    for (int i = 0; i < count; i++) {
        uintptr_t word = address + 4 * (uintptr_t)i;
        // The whole 4-byte word must lie inside [stackLow, stackHigh). For example, with stackHigh
        // 0x1000 the word at 0xFFC is read, and the word at 0xFFD reads as 0.
        if (word >= memoryState.stackLow && word + 4 <= memoryState.stackHigh)
            out[i] = *(const volatile uint32_t *)word;
        else
            out[i] = 0;
    }
}

void outOfMemoryHandler(size_t size)
{
    // volatile keeps both markers in memory, so their address is a real stack address to dump
    // from.
    volatile uint32_t markers[2] = {0x11223344u, 0x55667788u};
    char message[1024];
    int used = snprintf(message, sizeof message,
                        "Out Of Memory.  Make sure the hard drive is not full.\r\n"
                        "Requested size = %u (0x%08X)\r\n\r\nStack contents:",
                        (unsigned)size, (unsigned)size);
    uint32_t words[80];
    // 80 words, 320 bytes, starting at the first marker and going toward higher addresses.
    readStackWords((uintptr_t)&markers[0], words, 80);
    // The markers open the dump even where locals live off the thread stack.
    words[0] = markers[0];
    words[1] = markers[1];
    // snprintf returns the length it wanted, so once the message fills up, used reaches sizeof
    // message and the loop stops. Every eighth word starts after a carriage return and the others
    // after a space, 9 characters per word.
    for (int i = 0; i < 80 && used >= 0 && used < (int)sizeof message; i++) {
        char separator = (i % 8 == 0) ? '\r' : ' ';
        used += snprintf(message + used, sizeof message - (size_t)used, "%c%08X", separator, (unsigned)words[i]);
    }
    fatalExit(message);
}

void installOutOfMemoryHandler()
{
    memoryState.handlerInstalled = true;
    pthread_attr_t attributes;
    // If the thread attributes cannot be read, the bounds stay 0 and the dump shows only the
    // markers.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void *low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
            memoryState.stackLow = (uintptr_t)low;
            memoryState.stackHigh = (uintptr_t)low + size;
        }
        pthread_attr_destroy(&attributes);
    }
}

bool memSuspendHandler(bool suspend)
{
    bool previous = memoryState.suspended;
    memoryState.suspended = suspend;
    return previous;
}

void memSetReallocHook(ReallocFn fn)
{
    memoryState.reallocHook = fn;
}

void *memRealloc(void *block, size_t size)
{
    // Asking for at least one byte means a null result always signals failure and never a
    // zero-size allocation.
    if (size == 0)
        size = 1;
    void *result = memoryState.reallocHook ? memoryState.reallocHook(block, size) : realloc(block, size);
    // Without the handler, or while it is suspended, null goes back to the caller.
    if (result == nullptr && memoryState.handlerInstalled && !memoryState.suspended)
        outOfMemoryHandler(size);
    return result;
}

void *memAlloc(size_t size)
{
    return memRealloc(nullptr, size);
}

void memFree(void *block)
{
    free(block);
}

// Object creation. The program's own operator new takes its memory where
// memAlloc does, so that a failure reaches outOfMemoryHandler with the size
// asked for. Without the handler it behaves as the standard one: the
// new-handler loop, then std::bad_alloc.
static void *newObject(size_t size, size_t alignment)
{
    if (size == 0)
        size = 1;
    for (;;) {
        void *block;
        // Over-aligned requests bypass the hook. The size is rounded up to a multiple of the
        // alignment, as aligned_alloc requires; for example, 10 bytes at alignment 64 becomes 64.
        if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            block = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        else if (memoryState.reallocHook)
            block = memoryState.reallocHook(nullptr, size);
        else
            block = malloc(size);
        if (block)
            return block;
        // outOfMemoryHandler does not return, so the new-handler loop below runs only when the
        // handler is off or suspended.
        if (memoryState.handlerInstalled && !memoryState.suspended)
            outOfMemoryHandler(size);
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        // The new-handler may free memory, and the allocation is then retried.
        handler();
    }
}

static void *newObjectOrNull(size_t size, size_t alignment) noexcept
{
    try {
        // The nothrow forms turn the bad_alloc of an exhausted new-handler loop into nullptr.
        return newObject(size, alignment);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void *operator new(size_t size) { return newObject(size, 0); }
void *operator new[](size_t size) { return newObject(size, 0); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return newObjectOrNull(size, 0); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return newObjectOrNull(size, 0); }
void *operator new(size_t size, std::align_val_t alignment) { return newObject(size, (size_t)alignment); }
void *operator new[](size_t size, std::align_val_t alignment) { return newObject(size, (size_t)alignment); }
void *operator new(size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return newObjectOrNull(size, (size_t)alignment);
}
void *operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return newObjectOrNull(size, (size_t)alignment);
}
// Every form releases with free and ignores its size and alignment arguments.
void operator delete(void *block) noexcept { free(block); }
void operator delete[](void *block) noexcept { free(block); }
void operator delete(void *block, size_t) noexcept { free(block); }
void operator delete[](void *block, size_t) noexcept { free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { free(block); }
void operator delete(void *block, std::align_val_t) noexcept { free(block); }
void operator delete[](void *block, std::align_val_t) noexcept { free(block); }
void operator delete(void *block, size_t, std::align_val_t) noexcept { free(block); }
void operator delete[](void *block, size_t, std::align_val_t) noexcept { free(block); }
void operator delete(void *block, std::align_val_t, const std::nothrow_t &) noexcept { free(block); }
void operator delete[](void *block, std::align_val_t, const std::nothrow_t &) noexcept { free(block); }
