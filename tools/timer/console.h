// Console output and the one fatal path of the timer's utility library.
// Every user-visible text goes to standard output through conWrite; every
// unrecoverable condition (bad command line, out of memory, internal error)
// ends in fatalExit with exit code 1.
#pragma once

#include <cstddef>
#include <cstdint>

// Size of every formatting buffer: at most 4095 characters and a NUL.
constexpr int kFormatBufferSize = 4096;

// Writes the text to standard output; nothing for a null or empty text.
void conWrite(const char *text);
void conWriteLine(const char *text);
void conPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Width of the terminal window in characters, or 80 when output is not a terminal.
int conWidth();
// Writes the text word-wrapped to conWidth() - 2 columns when standard output
// is a terminal; redirected output receives the text unchanged.
void conWriteWrapped(const char *text);

// Reports whether standard output is a terminal and, if so, its width.
using ConsoleProbe = bool (*)(int *width);
// Replaces the terminal probe (nullptr restores the real one) and forgets
// the cached answer, so the next conWidth asks again.
void conSetProbe(ConsoleProbe probe);

using FatalCallback = void (*)(const char *message);

[[noreturn]] void fatalf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Runs the at-fatal callbacks and the display hook once, then exit(1).
[[noreturn]] void fatalExit(const char *message);
// Calls and removes the registered callbacks, first to last, at most 100.
void runFatalCallbacks(const char *message);
// The default display hook: CR LF, the wrapped message, CR LF.
void showFatalMessage(const char *message);
[[noreturn]] void internalError(const char *module, int line);
[[noreturn]] void outOfMemoryHandler(size_t size);
// Routes failed allocations (operator new and memAlloc/memRealloc) into
// outOfMemoryHandler and records the stack bounds its dump may read.
void installOutOfMemoryHandler();

void addFatalCallback(FatalCallback callback);
// nullptr restores showFatalMessage.
void setFatalDisplayHook(FatalCallback hook);

// Library allocation. A failure calls outOfMemoryHandler while it is
// installed and not suspended; otherwise it returns nullptr.
void *memAlloc(size_t size);
void *memRealloc(void *block, size_t size);
void memFree(void *block);
// Returns the previous suspension state.
bool memSuspendHandler(bool suspend);

// Test seam: the reallocation function behind memAlloc/memRealloc and the
// program's operator new (nullptr restores realloc and malloc).
using ReallocFn = void *(*)(void *block, size_t size);
void memSetReallocHook(ReallocFn fn);
