// Builds tiny PSID tunes of our own: a header and a few bytes of 6502 code
// that set up the SID and sweep one voice's pitch once per frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

// Header field offsets (big-endian fields) for tests that corrupt a tune.
constexpr size_t PSID_MAGIC = 0x00;
constexpr size_t PSID_VERSION = 0x04;
constexpr size_t PSID_DATA_OFFSET = 0x06;
constexpr size_t PSID_LOAD_ADDRESS = 0x08;
constexpr size_t PSID_INIT_ADDRESS = 0x0A;
constexpr size_t PSID_PLAY_ADDRESS = 0x0C;
constexpr size_t PSID_SONGS = 0x0E;
constexpr size_t PSID_START_SONG = 0x10;
constexpr size_t PSID_HEADER_V2 = 0x7C;

struct PsidSpec {
    uint16_t songs = 1;     // 1 to 8; each song starts a different waveform
    uint16_t startSong = 1;
    uint16_t loadAddress = 0x1000;
    uint16_t flags = 0x0014; // PAL, MOS 6581
    std::string name = "Drovek Test Tone";
    std::string author = "Drovek";
    std::string released = "2024 Drovek";
};

// The whole tune file.
std::vector<uint8_t> buildPsidTune(const PsidSpec &spec = PsidSpec());
bool writePsidTune(const std::string &path, const PsidSpec &spec = PsidSpec());

} // namespace writers
