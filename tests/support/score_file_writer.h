// Fixture writer for the high-score file "high.score": the 110-byte table
// image and the file around a payload buffer, with every header field and
// the scrambling byte open to change for damaged fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct ScoreRowSpec {
    uint32_t score;
    std::string name; // up to six bytes, zero-padded
    uint8_t level;
};

// The table's 110 bytes: scores at 0, six-byte names at 40, levels at 100.
std::vector<uint8_t> scoreTableBytes(const std::vector<ScoreRowSpec> &rows);

// CRC-32, polynomial 0x04C11DB7, most significant bit first, initial 0.
uint32_t scoreFileCrc(const uint8_t *data, size_t size);

struct ScoreFileSpec {
    uint32_t magic = 0xFFAAEEBBu;
    uint32_t version = 262;
    // The payload buffer (padded with zero bytes or cut to 1024).
    std::vector<uint8_t> payload;
    // Its used part: the compressed size, or 1024 for a plain table.
    uint32_t used = 1024;
    bool crcOverride = false;
    uint32_t crc = 0; // stored instead of the payload's CRC when crcOverride
    uint8_t scramble = 0;
};

// The file's bytes: magic, version, used length, CRC-32 of the 1024-byte
// buffer, then the buffer with its first `used` bytes XORed with scramble.
std::vector<uint8_t> buildScoreFile(const ScoreFileSpec &spec);

} // namespace testsupport
