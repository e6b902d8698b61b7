// Builds PSID tunes of our own: a test tone (a few bytes of 6502 code that
// sweep one voice's pitch once per frame) and music (a small three-voice
// player routine of ours and the note data it reads).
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

// ---- Music ----

// Notes are semitones from C-0 (16.35 Hz): 0 is C-0, 57 is A-4 (440 Hz);
// the highest is A-7.
constexpr int SID_NOTE_COUNT = 94;
constexpr int SID_INSTRUMENT_COUNT = 16;

// A voice's sound: the control register's waveform bits (0x10 triangle,
// 0x20 saw, 0x40 pulse, 0x80 noise; the gate is the player's), the two
// envelope registers and the 12-bit pulse width.
struct SidInstrument {
    uint8_t waveform = 0x40;
    uint8_t attackDecay = 0x09;
    uint8_t sustainRelease = 0x00;
    uint16_t pulseWidth = 0x0800;
};

// One event of a voice: a note or a rest lasting `frames` player calls
// (1 to 255, 50 a second), or a change of instrument that takes no time.
struct SidEvent {
    enum Type : uint8_t { NOTE, REST, INSTRUMENT } type = REST;
    uint8_t value = 0; // note number or instrument index
    uint8_t frames = 1;
};

// Three voices that each loop back to their start when their events end.
// Every song of the tune plays the same music: the count lets a render
// ask for a later song.
struct SidMusic {
    PsidSpec spec;
    std::vector<SidInstrument> instruments;
    std::vector<SidEvent> voices[3];
};

// The tune file; empty when the music cannot be played: a voice without a
// note or rest, a note or instrument out of range, a duration of 0, or
// more data than the C64's memory below the I/O area holds.
std::vector<uint8_t> buildPsidMusic(const SidMusic &music);

} // namespace writers
