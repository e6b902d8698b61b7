// WAVE fixtures for the sound tests: files written with libsndfile, and
// extra RIFF chunks appended after them ("smpl" loops, odd-sized chunks).
#pragma once

#include "support/temp_dir.h"

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

// Writes interleaved 16-bit frames in a libsndfile format; false on failure.
inline bool writeSndfile(const std::string &path, int format, int channels, int rate,
                         const std::vector<int16_t> &interleaved)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    bool ok = sf_writef_short(file, interleaved.data(), frames) == frames;
    sf_close(file);
    return ok;
}

inline std::vector<int16_t> constantFrames(size_t count, int16_t value) { return std::vector<int16_t>(count, value); }

inline void putU32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Appends a chunk (and its pad byte when the size is odd) and corrects the
// RIFF size; declaredSize overrides the size written in the header.
inline bool appendChunk(const std::string &path, const char *id, const std::string &body,
                        int64_t declaredSize = -1)
{
    std::string file = testsupport::readFile(path);
    if (file.size() < 12)
        return false;
    file.append(id, 4);
    putU32(file, declaredSize >= 0 ? static_cast<uint32_t>(declaredSize) : static_cast<uint32_t>(body.size()));
    file += body;
    if (body.size() & 1)
        file.push_back('\0');
    std::string size;
    putU32(size, static_cast<uint32_t>(file.size() - 8));
    file.replace(4, 4, size);
    return testsupport::writeFile(path, file);
}

// A "smpl" chunk body with loopCount declared and one loop record (unless
// withRecord is false).
inline std::string smplBody(uint32_t loopCount, uint32_t type, uint32_t start, uint32_t end, bool withRecord = true)
{
    std::string body;
    for (int i = 0; i < 7; ++i)
        putU32(body, 0);
    putU32(body, loopCount);
    putU32(body, 0);
    if (withRecord) {
        putU32(body, 0);
        putU32(body, type);
        putU32(body, start);
        putU32(body, end);
        putU32(body, 0);
        putU32(body, 0);
    }
    return body;
}

} // namespace soundtest
