// WAVE header reading and writing, and the frame copy.
#include "tools/pcmtrim/pcmtrim.h"

#include <cstring>

namespace {

const uint32_t tagRiff = 0x46464952; // "RIFF"
const uint32_t tagWave = 0x45564157; // "WAVE"
const uint32_t tagList = 0x5453494C; // "LIST"
const uint32_t tagFmt = 0x20746D66;  // "fmt "
const uint32_t tagData = 0x61746164; // "data"
const uint32_t pcmMono = 0x00010001; // format tag 1 (PCM) with 1 channel

// Bytes moved per stream call. A multiple of every block align (1 to 4) so a
// full chunk always holds whole frames; one fixed buffer keeps memory constant
// whatever the length of the input.
const size_t chunkBytes = 196608; // 192 KiB
unsigned char chunk[chunkBytes];

uint32_t getU32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t getU16(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

void putU32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void putU16(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

bool readU32(FILE *file, uint32_t *value)
{
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4)
        return false;
    *value = getU32(bytes);
    return true;
}

// A leading tag or size that is cut short ends the run without a message.
int shortLeadingTag(bool *quiet)
{
    *quiet = true;
    return statusReadError;
}

// Reads and drops exactly count bytes; false when the stream ends first.
bool skipBytes(FILE *file, uint32_t count)
{
    while (count > 0) {
        size_t want = count < chunkBytes ? count : chunkBytes;
        size_t got = std::fread(chunk, 1, want, file);
        if (got != want)
            return false;
        count -= static_cast<uint32_t>(got);
    }
    return true;
}

} // namespace

int readWaveHeader(WaveStream *in, bool *quiet)
{
    FILE *file = in->file;
    uint32_t value;
    *quiet = false;
    if (!readU32(file, &value))
        return shortLeadingTag(quiet);
    if (value != tagRiff)
        return statusInvalidWave;
    if (!readU32(file, &value)) // RIFF size, not used
        return shortLeadingTag(quiet);
    if (!readU32(file, &value))
        return shortLeadingTag(quiet);
    if (value != tagWave)
        return statusInvalidWave;
    if (!readU32(file, &value))
        return shortLeadingTag(quiet);
    if (value == tagList) {
        uint32_t listSize;
        if (!readU32(file, &listSize))
            return shortLeadingTag(quiet);
        if (!skipBytes(file, listSize))
            return statusReadError;
        if (!readU32(file, &value))
            return shortLeadingTag(quiet);
    }
    if (value != tagFmt)
        return statusInvalidWave;

    // fmt size, the 16-byte format record, then the data tag and size.
    unsigned char fmt[28];
    if (std::fread(fmt, 1, sizeof fmt, file) != sizeof fmt || std::ferror(file))
        return statusReadError;
    if (getU32(fmt) != 16)
        return statusInvalidWave;
    if (getU32(fmt + 4) != pcmMono)
        return statusUnsupportedWave;
    uint32_t sampleRate = getU32(fmt + 8);
    uint32_t blockAlign = getU16(fmt + 16);
    if (blockAlign < 1 || blockAlign > 4)
        return statusUnsupportedWave;
    // The output header states rate x block align in 32 bits; a rate that
    // overflows it cannot be written back faithfully.
    if (static_cast<uint64_t>(sampleRate) * blockAlign > 0xFFFFFFFFu)
        return statusUnsupportedWave;
    if (getU32(fmt + 20) != tagData)
        return statusInvalidWave;

    in->sampleRate = sampleRate;
    in->blockAlign = blockAlign;
    in->bitsPerSample = getU16(fmt + 18);
    in->frames = getU32(fmt + 24) / blockAlign;
    in->position = 0;
    return statusOk;
}

int writeWaveHeader(WaveStream *out)
{
    unsigned char header[44];
    uint32_t dataBytes = out->frames * out->blockAlign; // fits: checked by computeCut
    putU32(header + 0, tagRiff);
    putU32(header + 4, 36 + dataBytes);
    putU32(header + 8, tagWave);
    putU32(header + 12, tagFmt);
    putU32(header + 16, 16);
    putU16(header + 20, 1);
    putU16(header + 22, 1);
    putU32(header + 24, out->sampleRate);
    putU32(header + 28, out->sampleRate * out->blockAlign);
    putU16(header + 32, out->blockAlign);
    putU16(header + 34, out->bitsPerSample);
    putU32(header + 36, tagData);
    putU32(header + 40, dataBytes);
    if (std::fwrite(header, 1, sizeof header, out->file) != sizeof header)
        return statusWriteError;
    return statusOk;
}

int skipFrames(WaveStream *in, uint32_t frame)
{
    const uint32_t chunkFrames = static_cast<uint32_t>(chunkBytes / in->blockAlign);
    while (in->position < frame) {
        uint32_t frames = frame - in->position;
        if (frames > chunkFrames)
            frames = chunkFrames;
        size_t want = static_cast<size_t>(frames) * in->blockAlign;
        size_t got = std::fread(chunk, 1, want, in->file);
        in->position += static_cast<uint32_t>(got / in->blockAlign);
        if (got != want)
            return statusReadError;
    }
    return statusOk;
}

int copyFrames(WaveStream *in, WaveStream *out)
{
    const uint32_t chunkFrames = static_cast<uint32_t>(chunkBytes / in->blockAlign);
    while (out->position < out->frames) {
        uint32_t frames = out->frames - out->position;
        if (frames > chunkFrames)
            frames = chunkFrames;
        size_t want = static_cast<size_t>(frames) * in->blockAlign;
        size_t got = std::fread(chunk, 1, want, in->file);
        uint32_t whole = static_cast<uint32_t>(got / in->blockAlign);
        in->position += whole;
        size_t wholeBytes = static_cast<size_t>(whole) * in->blockAlign;
        if (wholeBytes > 0 && std::fwrite(chunk, 1, wholeBytes, out->file) != wholeBytes)
            return statusWriteError;
        out->position += whole;
        if (got != want)
            return statusReadError;
    }
    return statusOk;
}
