// Host services of the timer's utility library: the millisecond tick
// counter, sleeping, the program's own path, path splitting and joining,
// temporary names and the system's error texts.
#pragma once

#include "tools/timer/dynstring.h"

#include <cstdint>

// Milliseconds since the system started, kept to 32 bits (wraps after ~49.7 days).
uint32_t tickCount();
// Test seams: nullptr restores the real source.
using TickSource = uint32_t (*)();
void setTickSource(TickSource source);
using SleepFunction = void (*)(uint32_t milliseconds);
void setSleepFunction(SleepFunction function);

void sleepMs(uint32_t milliseconds);

// The system error code here is an errno value; 0 means none.
int lastSystemError();
void setLastSystemError(int code);
void clearLastError();
// The system's message for the code, "" for 0.
DynString systemErrorText(int code);
DynString lastErrorText();

// Full path of the program file (at most 500 characters); false when it
// cannot be obtained or does not fit.
bool getProgramPath(DynString *out);
// Test seam: a fixed program path (nullptr restores /proc/self/exe).
void setProgramPathOverride(const char *path);

// Both '/' and '\' separate path parts; a drive "C:" keeps its root.
DynString directoryOfPath(const char *path);
// Joins with the separator the directory already uses ('/' when it has none).
DynString joinPath(const char *directory, const char *name);
DynString pathBesideProgram(const char *name);

DynString tempDirectory();
// Creates a new unique file "KQT..." in the directory (or the temporary
// directory) and returns its path; empty when that fails.
DynString tempFileName(const char *directory);

// Looks up a run-time entry of the system library; null when missing.
void *lookupKernelEntry(const char *name);
