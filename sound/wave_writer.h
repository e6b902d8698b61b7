// Builds WAVE files: the canonical layout by default, with knobs
// for the chunk layouts and header values a reader must accept or refuse.
#pragma once

#include <cstdint>
#include <string>

namespace writers {

struct WaveSpec {
    uint16_t formatTag = 1; // 1 = PCM
    uint16_t channels = 1;
    uint32_t sampleRate = 44100;
    uint16_t blockAlign = 2;
    uint16_t bitsPerSample = 16;
    uint32_t fmtExtra = 0;     // bytes after the 16-byte format record (fmt size = 16 + fmtExtra)
    bool hasList = false;      // a LIST chunk before "fmt "
    std::string listBody;      // its contents; its size is written as is, without a pad byte
    bool hasFact = false;      // a 4-byte fact chunk between "fmt " and "data"
    std::string data;          // the sample bytes
    int64_t dataSize = -1;     // size written in the data chunk; -1 = data.size()
};

// The whole file as bytes.
std::string buildWave(const WaveSpec &spec);

// The canonical 44-byte-header file of data with the given format.
std::string canonicalWave(uint32_t sampleRate, uint16_t blockAlign, uint16_t bitsPerSample,
                          const std::string &data);

// frames x blockAlign bytes of a pattern in which every frame differs from
// its neighbours, so a cut that is off by one frame shows.
std::string patternFrames(uint32_t frames, uint16_t blockAlign);

} // namespace writers
