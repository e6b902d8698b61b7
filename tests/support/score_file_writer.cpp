/*
 * Builds high-score fixtures: scoreTableBytes lays rows into the 110-byte table, and
 * buildScoreFile wraps a payload in four little-endian header words, taking the CRC of the
 * zero-padded 1024-byte buffer before its used part is XOR-scrambled.
 */
#include "support/score_file_writer.h"

#include <algorithm>

namespace testsupport {

namespace {

// Overwrites four bytes at at, low byte first; out must already hold them.
void putU32(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> scoreTableBytes(const std::vector<ScoreRowSpec> &rows)
{
    std::vector<uint8_t> out(110, 0);
    // Rows past ten are ignored and names are cut at six bytes; unset bytes stay zero.
    for (size_t i = 0; i < rows.size() && i < 10; i++) {
        putU32(out, 4 * i, rows[i].score);
        for (size_t c = 0; c < rows[i].name.size() && c < 6; c++)
            out[40 + 6 * i + c] = static_cast<uint8_t>(rows[i].name[c]);
        out[100 + i] = rows[i].level;
    }
    return out;
}

uint32_t scoreFileCrc(const uint8_t *data, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; i++) {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

std::vector<uint8_t> buildScoreFile(const ScoreFileSpec &spec)
{
    std::vector<uint8_t> buffer(spec.payload);
    buffer.resize(1024, 0);
    std::vector<uint8_t> out(16 + 1024, 0);
    putU32(out, 0, spec.magic);
    putU32(out, 4, spec.version);
    putU32(out, 8, spec.used);
    putU32(out, 12, spec.crcOverride ? spec.crc : scoreFileCrc(buffer.data(), buffer.size()));
    // A used above 1024 scrambles the whole buffer, while the header keeps used as given.
    size_t scrambled = std::min<size_t>(spec.used, 1024);
    for (size_t i = 0; i < 1024; i++)
        out[16 + i] = static_cast<uint8_t>(i < scrambled ? buffer[i] ^ spec.scramble : buffer[i]);
    return out;
}

} // namespace testsupport
