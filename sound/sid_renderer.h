// SID renderer: the console SID player front end built into the game. The
// sample bank calls sidConsoleMain with a fixed command line to render a
// level's tune; every captured second of PCM lands in sidCaptureBuffer.
#pragma once

#include <cstddef>
#include <cstdint>

// Capacity of the capture buffer in bytes (128 MiB).
constexpr int32_t SID_CAPTURE_CAPACITY = 134217728;

// The rendered PCM (16-bit mono at the game's settings) of the last render.
// Only the pages a render wrote take memory, until releaseSidCapture.
extern uint8_t sidCaptureBuffer[SID_CAPTURE_CAPACITY];
// Bytes captured so far; the capture writer resets it when it opens and
// never lets it pass SID_CAPTURE_CAPACITY.
extern int32_t sidCaptureBytes;
// Whether the last sidConsoleMain call played to its stop time: false while
// it runs and after one that was stopped (a signal, the quit keys) or failed.
extern bool sidRenderFinished;

// Gives the capture buffer's pages back to the system once its render has
// been handed over (the mixer holds its own copy): the buffer then reads as
// zeros and takes no memory until the next render writes it.
void releaseSidCapture();

// Called after each captured block with the block's size in bytes (88,200
// for a second of 44,100 Hz 16-bit mono). Same shape as the file system's
// load-progress callback, so the loading screen plugs into both.
using SidProgressFn = void (*)(int bytes);
// Sets, or with null clears, the progress callback.
void setSidProgressCallback(SidProgressFn fn);

// Where the renderer's notices about its settings files go (the game's
// console); null sends them to standard error.
using SidMessageFn = void (*)(const char *text);
void setSidMessageCallback(SidMessageFn fn);

struct SidConsole;

// The renderer's entry, called as a console program's main would be:
// 0 on success (or when only help was shown), 1 on failure.
int sidConsoleMain(int argc, char **argv);

// Reads the command line after the program name into the console's options
// and loads the tune: 1 ready to play, 0 only help shown, -1 error (printed).
int parseArgs(SidConsole *console, int argc, char **argv);

// Bytes of a tune file's start that sidTuneHeaderFits looks at.
constexpr int SID_TUNE_HEADER_BYTES = 0x7C;
// Whether a tune file of length bytes that starts with header (got bytes of
// it read) is one the renderer plays: a PSID or RSID header whose sizes fit
// the file. Anything else is refused before the tune loader sees it.
bool sidTuneHeaderFits(const uint8_t *header, size_t got, int64_t length);

// "[m:]s" with minutes 0..99 and seconds 0..59 when a colon is present,
// else plain seconds; false for an empty text or a value out of range.
bool parseTimeArg(const char *text, uint32_t *seconds);
