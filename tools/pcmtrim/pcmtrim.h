// pcmtrim: cuts a section out of a mono PCM WAVE file and writes it with a
// canonical 44-byte header. Plain functions over the C standard streams; the
// program's exit status indexes a fixed table of messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Exit statuses; each is also the index of its message.
enum PcmtrimStatus {
    statusOk = 0,
    statusPreviousErrors = 1,
    statusInvalidTime = 2,
    statusInvalidFrequency = 3,
    statusInvalidParameter = 4,
    statusInvalidWave = 5,
    statusUnsupportedWave = 6,
    statusReadError = 7,
    statusWriteError = 8,
    statusOutOfMemory = 9,
    statusInvalidSyntax = 10,
    statusTooManyArguments = 11,
    statusCount = 12
};

// Unit kinds returned by parseValueWithUnit (0 = no value).
enum UnitKind {
    unitNone = 0,
    unitPlain = 1,
    unitSeconds = 2,
    unitFrequency = 4,
    unitRatio = 8,
    unitAngle = 16,
    unitLength = 32,
    unitPoint = 64
};

// One side of the cut: the input being read or the output being written.
struct WaveStream {
    FILE *file;
    uint32_t frames;        // frames in the data chunk (input) or to be written (output)
    uint32_t position;      // frames read or written so far
    uint32_t sampleRate;    // frames per second
    uint32_t bitsPerSample; // copied from input to output, not interpreted
    uint32_t blockAlign;    // bytes per frame, 1 to 4
};

// A start, end or length option as given: its value and unit kind (0 = not given).
struct CutValue {
    double value;
    int kind;
};

struct CutRequest {
    CutValue start;
    CutValue end;
    CutValue length;
};

// Message of a status ("Invalid Wave-File"); null outside the table.
const char *pcmtrimStatusMessage(int status);

// Reads "<number>[prefix][unit]" into *value scaled by prefix and unit.
// Returns the unit kind, or unitNone for text without a finite number or
// with an unknown unit (the value is then left unchanged).
int parseValueWithUnit(const char *text, double *value);

// Reads and checks the header of in->file up to the first sample frame and
// fills the stream's fields. Returns statusOk, statusInvalidWave,
// statusUnsupportedWave or statusReadError; *quiet is set when the read error
// is a short read of one of the leading tags, which ends without a message.
int readWaveHeader(WaveStream *in, bool *quiet);

// Writes the 44-byte header for out's frames, rate, bits and block align.
// Returns statusOk or statusWriteError.
int writeWaveHeader(WaveStream *out);

// Turns the request into the frame range [*start, *end) of the input.
// Returns statusOk, or statusInvalidTime when the range is empty, contradicts
// itself, lies outside the input or would not fit a WAVE file.
int computeCut(const CutRequest *request, const WaveStream *in, uint32_t *start, uint32_t *end);

// Formats the verbose summary line of a cut into buffer (terminated, bounded).
void formatCutSummary(char *buffer, size_t size, uint32_t frames, uint32_t start, uint32_t end,
                      uint32_t sampleRate);

// Reads and drops frames until in->position reaches frame.
// Returns statusOk or statusReadError.
int skipFrames(WaveStream *in, uint32_t frame);

// Copies frames from in to out until out->position reaches out->frames.
// Returns statusOk, statusReadError or statusWriteError; the complete frames
// read before a read error are written.
int copyFrames(WaveStream *in, WaveStream *out);

// The whole program: scans the options, cuts, closes every stream it opened
// and returns the exit status (printing its message as the status asks).
int pcmtrimMain(int argc, char **argv);
