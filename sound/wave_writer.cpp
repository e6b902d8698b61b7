/*
 * Builds a RIFF WAVE file in memory from a WaveSpec. The chunks go into a body that starts with
 * "WAVE", and the RIFF header, which carries the body's size, is put in front only once the body
 * is whole. Every number is written little-endian, and 32-bit ones go as two 16-bit halves.
 * canonicalWave fills a default spec, and patternFrames makes sample bytes that change from frame
 * to frame.
 */
#include "sound/wave_writer.h"

namespace writers {

namespace {

// Low byte first; only the low 16 bits of v are written.
void putU16(std::string &out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void putU32(std::string &out, uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

} // namespace

std::string buildWave(const WaveSpec &spec)
{
    std::string body = "WAVE";
    if (spec.hasList) {
        body += "LIST";
        putU32(body, static_cast<uint32_t>(spec.listBody.size()));
        body += spec.listBody;
    }
    body += "fmt ";
    putU32(body, 16 + spec.fmtExtra);
    putU16(body, spec.formatTag);
    putU16(body, spec.channels);
    putU32(body, spec.sampleRate);
    // Byte rate is sampleRate times blockAlign, for example 44100 * 2 = 88200; channels does not
    // enter it.
    putU32(body, spec.sampleRate * spec.blockAlign);
    putU16(body, spec.blockAlign);
    putU16(body, spec.bitsPerSample);
    body.append(spec.fmtExtra, '\0'); // an extension record, all zero
    if (spec.hasFact) {
        body += "fact";
        putU32(body, 4);
        // The frame count is the data bytes over blockAlign, so 1000 bytes with blockAlign 2 give
        // 500; a blockAlign of zero writes 0 instead of dividing.
        putU32(body, static_cast<uint32_t>(spec.blockAlign ? spec.data.size() / spec.blockAlign : 0));
    }
    body += "data";
    // A dataSize of zero or more is written as given, even when it differs from the bytes that
    // follow.
    putU32(body, spec.dataSize < 0 ? static_cast<uint32_t>(spec.data.size()) : static_cast<uint32_t>(spec.dataSize));
    body += spec.data;

    std::string file = "RIFF";
    // The RIFF size counts everything after this field, "WAVE" included.
    putU32(file, static_cast<uint32_t>(body.size()));
    return file + body;
}

std::string canonicalWave(uint32_t sampleRate, uint16_t blockAlign, uint16_t bitsPerSample,
                          const std::string &data)
{
    // With no LIST, no fact and no fmtExtra, the header is 12 + 24 + 8 = 44 bytes.
    WaveSpec spec;
    spec.sampleRate = sampleRate;
    spec.blockAlign = blockAlign;
    spec.bitsPerSample = bitsPerSample;
    spec.data = data;
    return buildWave(spec);
}

std::string patternFrames(uint32_t frames, uint16_t blockAlign)
{
    std::string out;
    out.reserve(static_cast<size_t>(frames) * blockAlign);
    for (uint32_t f = 0; f < frames; f++) {
        // The frame index spread over the frame's bytes, mixed so 8-bit
        // frames do not simply repeat every 256 frames in step with a cut.
        uint32_t v = f * 2654435761u;
        for (uint16_t b = 0; b < blockAlign; b++)
            out.push_back(static_cast<char>(b == 0 ? (f ^ (f >> 8) ^ (v >> 24)) & 0xFF : (v >> (8 * b)) & 0xFF));
    }
    return out;
}

} // namespace writers
