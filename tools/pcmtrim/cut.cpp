// The cut arithmetic and its verbose summary.
#include "tools/pcmtrim/pcmtrim.h"

#include <cmath>
#include <cstdio>

// Frames of a given value rounded to the nearest frame: a plain number counts
// frames, a value with any unit is a multiple of the sample rate.
static double toFrames(const CutValue *value, uint32_t sampleRate)
{
    double frames = value->kind == unitPlain ? value->value : value->value * sampleRate;
    return std::floor(frames + 0.5);
}

int computeCut(const CutRequest *request, const WaveStream *in, uint32_t *start, uint32_t *end)
{
    bool hasStart = request->start.kind != unitNone;
    bool hasEnd = request->end.kind != unitNone;
    bool hasLength = request->length.kind != unitNone;

    // The range stays in double until it is known to lie inside the input:
    // huge, negative or infinite values are then refused without ever
    // reaching an integer conversion.
    double first = hasStart ? toFrames(&request->start, in->sampleRate) : 0.0;
    double last = hasEnd ? toFrames(&request->end, in->sampleRate) : static_cast<double>(in->frames);
    if (hasStart && hasEnd) {
        if (hasLength || first >= last)
            return statusInvalidTime;
    } else if (hasLength) {
        double length = toFrames(&request->length, in->sampleRate);
        if (hasEnd)
            first = last - length;
        else
            last = first + length;
    }
    // Written so that a NaN (infinity minus infinity) fails as well.
    if (!(first >= 0.0 && first < last && last <= static_cast<double>(in->frames)))
        return statusInvalidTime;

    // The output's RIFF size is 36 + data bytes in 32 bits; a cut of an input
    // claiming an endless data chunk could otherwise wrap it.
    uint64_t dataBytes = static_cast<uint64_t>(last - first) * in->blockAlign;
    if (dataBytes > 0xFFFFFFFFu - 36)
        return statusInvalidTime;

    *start = static_cast<uint32_t>(first);
    *end = static_cast<uint32_t>(last);
    return statusOk;
}

void formatCutSummary(char *buffer, size_t size, uint32_t frames, uint32_t start, uint32_t end,
                      uint32_t sampleRate)
{
    uint32_t cut = end - start;
    int minutes = 0;
    double seconds = 0.0;
    // A rate of 0 gives the cut no duration; it is shown as zero.
    if (sampleRate != 0) {
        uint64_t perMinute = 60ull * sampleRate;
        minutes = static_cast<int>(cut / perMinute);
        seconds = static_cast<double>(cut % perMinute) / sampleRate;
    }
    std::snprintf(buffer, size, "source has %lu values, cut from pos. %ld to pos. %ld, time: %d:%05.2f s\n",
                  static_cast<unsigned long>(frames), static_cast<long>(start), static_cast<long>(end),
                  minutes, seconds);
}
