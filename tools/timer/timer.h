// The timer program: a stopwatch for batch files. A start pushes the tick
// counter onto timer.txt beside the program; a report (/s) pops the most
// recent start, prints the elapsed time in words and returns it.
#pragma once

#include "tools/timer/dynstring.h"

#include <cstdint>

// Results of timerMain besides 0 (start or help) and the elapsed milliseconds.
enum : int {
    kTimerBadCommandLine = 1,
    kTimerWriteFailed = -1,
    kTimerReadFailed = -2,
    kTimerNoClock = -4,
    kTimerNoStart = -5,
};

// A state file larger than this is emptied at the next report.
constexpr int32_t kTimerStateLimit = 1048576;

// Runs one mode for the command line; the result is the process exit code.
// Command-line errors end the program with exit code 1.
int timerMain(int argc, char **argv);

// Joins the arguments after the program name: each trimmed, those holding
// a blank wrapped in double quotes, separated by one blank.
DynString joinCommandLine(int argc, char **argv);
// Takes the next token off the front of text into token.
void nextCommandToken(DynString *text, DynString *token);
// Removes a leading "/" or "-"; false when there is none.
bool takeSwitchPrefix(DynString *token);
// Milliseconds from start to now in 32-bit wrap-around arithmetic; a start
// up to 2^31 ms ahead of now gives the distance between the two.
uint32_t ticksSince(uint32_t start);
// "999 milliseconds", "1.0 seconds", "1 minute, 40 seconds", "24 hours, 0 minutes", "1 day, 0 hours".
DynString formatElapsed(int64_t milliseconds);
