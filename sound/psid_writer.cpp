#include "sound/psid_writer.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace writers {

namespace {

void putBe16(std::vector<uint8_t> &out, size_t at, uint16_t v)
{
    out[at] = (uint8_t)(v >> 8);
    out[at + 1] = (uint8_t)v;
}

void putText(std::vector<uint8_t> &out, size_t at, const std::string &text)
{
    for (size_t i = 0; i < text.size() && i < 31; ++i)
        out[at + i] = (uint8_t)text[i];
}

// A 6502 program assembled by hand at a base address, with named labels
// that absolute operands and relative branches may use before they are
// placed.
struct Code {
    uint16_t base;
    std::vector<uint8_t> bytes;
    std::map<std::string, uint16_t> labels;
    struct Fixup {
        size_t at;
        std::string label;
        bool relative;
    };
    std::vector<Fixup> fixups;

    uint16_t here() const { return (uint16_t)(base + bytes.size()); }
    void op(uint8_t b) { bytes.push_back(b); }
    void op(uint8_t b, uint8_t v) { bytes.insert(bytes.end(), {b, v}); }
    void abs(uint8_t b, uint16_t a) { bytes.insert(bytes.end(), {b, (uint8_t)a, (uint8_t)(a >> 8)}); }
    void abs(uint8_t b, const std::string &label, uint16_t offset = 0)
    {
        bytes.insert(bytes.end(), {b, (uint8_t)offset, (uint8_t)(offset >> 8)});
        fixups.push_back({bytes.size() - 2, label, false});
    }
    void branch(uint8_t b, const std::string &label)
    {
        op(b, 0);
        fixups.push_back({bytes.size() - 1, label, true});
    }
    void label(const std::string &name) { labels[name] = here(); }
    void data(const std::vector<uint8_t> &more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    // Resolves every operand; false for an unknown label or a branch out of reach.
    bool link()
    {
        for (const Fixup &f : fixups) {
            auto it = labels.find(f.label);
            if (it == labels.end())
                return false;
            if (f.relative) {
                int distance = (int)it->second - (int)(base + f.at + 1);
                if (distance < -128 || distance > 127)
                    return false;
                bytes[f.at] = (uint8_t)(int8_t)distance;
            } else {
                uint16_t a = (uint16_t)(bytes[f.at] | bytes[f.at + 1] << 8);
                a = (uint16_t)(a + it->second);
                bytes[f.at] = (uint8_t)a;
                bytes[f.at + 1] = (uint8_t)(a >> 8);
            }
        }
        return true;
    }
};

// Opcodes.
constexpr uint8_t TAX = 0xAA, TAY = 0xA8, RTS = 0x60, DEX = 0xCA;
constexpr uint8_t LDA_IMM = 0xA9, LDX_IMM = 0xA2, LDY_IMM = 0xA0, AND_IMM = 0x29, ORA_IMM = 0x09, CMP_IMM = 0xC9;
constexpr uint8_t LDA_ABS = 0xAD, STA_ABS = 0x8D, INC_ABS = 0xEE, STX_ABS = 0x8E, LDX_ABS = 0xAE;
constexpr uint8_t LDA_ABS_X = 0xBD, STA_ABS_X = 0x9D, LDA_ABS_Y = 0xB9, STA_ABS_Y = 0x99, DEC_ABS_X = 0xDE,
                  INC_ABS_X = 0xFE, LDY_ABS_X = 0xBC;
constexpr uint8_t LDA_IND_Y = 0xB1, STA_ZP = 0x85;
constexpr uint8_t JMP = 0x4C, JSR = 0x20, BEQ = 0xF0, BNE = 0xD0, BCC = 0x90, BPL = 0x10, BMI = 0x30;
constexpr uint16_t SID = 0xD400;
constexpr uint8_t ZP_POINTER = 0xFB; // two bytes the player borrows to read its data

// The PSID v2 header and the load address, then the code.
std::vector<uint8_t> psidFile(const PsidSpec &spec, uint16_t init, uint16_t play, const std::vector<uint8_t> &code)
{
    std::vector<uint8_t> out(PSID_HEADER_V2, 0);
    out[0] = 'P';
    out[1] = 'S';
    out[2] = 'I';
    out[3] = 'D';
    putBe16(out, PSID_VERSION, 2);
    putBe16(out, PSID_DATA_OFFSET, PSID_HEADER_V2);
    putBe16(out, PSID_LOAD_ADDRESS, 0); // taken from the data's first two bytes
    putBe16(out, PSID_INIT_ADDRESS, init);
    putBe16(out, PSID_PLAY_ADDRESS, play);
    putBe16(out, PSID_SONGS, spec.songs);
    putBe16(out, PSID_START_SONG, spec.startSong);
    // speed (0x12, 32 bits) stays 0: every song on the vertical blank
    putText(out, 0x16, spec.name);
    putText(out, 0x36, spec.author);
    putText(out, 0x56, spec.released);
    putBe16(out, 0x76, spec.flags);
    out.push_back((uint8_t)spec.loadAddress);
    out.push_back((uint8_t)(spec.loadAddress >> 8));
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

// The SID frequency word of a note on a PAL machine (clock 985,248 Hz).
uint16_t noteFrequency(int note)
{
    double hz = 16.351597831287414 * std::pow(2.0, note / 12.0);
    double word = hz * 16777216.0 / 985248.0 + 0.5;
    return word > 65535.0 ? 65535 : (uint16_t)word;
}

// Stream bytes of one voice: a note n is the byte n and its duration, a rest
// 0x60 and its duration, an instrument k the byte 0x70 + k, and 0xFF sends
// the voice back to its start.
constexpr uint8_t STREAM_REST = 0x60, STREAM_INSTRUMENT = 0x70, STREAM_LOOP = 0xFF;

bool encodeVoice(const std::vector<SidEvent> &events, size_t instruments, std::vector<uint8_t> &out)
{
    bool waits = false;
    for (const SidEvent &e : events) {
        switch (e.type) {
        case SidEvent::NOTE:
            if (e.value >= SID_NOTE_COUNT || e.frames == 0)
                return false;
            out.insert(out.end(), {e.value, e.frames});
            waits = true;
            break;
        case SidEvent::REST:
            if (e.frames == 0)
                return false;
            out.insert(out.end(), {STREAM_REST, e.frames});
            waits = true;
            break;
        case SidEvent::INSTRUMENT:
            if (e.value >= instruments)
                return false;
            out.push_back((uint8_t)(STREAM_INSTRUMENT + e.value));
            break;
        }
    }
    // A voice that never waits would keep the player looping within one call.
    if (!waits)
        return false;
    out.push_back(STREAM_LOOP);
    return true;
}

} // namespace

std::vector<uint8_t> buildPsidTune(const PsidSpec &spec)
{
    Code c{spec.loadAddress, {}, {}, {}};
    // init: A holds the song number minus one.
    uint16_t init = c.here();
    c.op(TAX);
    c.op(LDA_IMM, 0x0F);
    c.abs(STA_ABS, SID + 0x18); // volume
    c.op(LDA_IMM, 0x00);
    c.abs(STA_ABS, SID + 0x05); // attack 0, decay 0
    c.op(LDA_IMM, 0xF0);
    c.abs(STA_ABS, SID + 0x06); // sustain 15, release 0
    c.op(LDA_IMM, 0x08);
    c.abs(STA_ABS, SID + 0x03); // pulse width 50 %
    c.op(LDA_IMM, 0x20);
    c.abs(STA_ABS, SID + 0x00);
    c.abs(STA_ABS, SID + 0x01); // frequency
    c.abs(STA_ABS, "counter");
    c.abs(LDA_ABS_X, "waves");
    c.abs(STA_ABS, SID + 0x04); // waveform and gate on
    c.op(RTS);
    // play: sweeps the pitch one step per frame.
    uint16_t play = c.here();
    c.abs(INC_ABS, "counter");
    c.abs(LDA_ABS, "counter");
    c.abs(STA_ABS, SID + 0x01);
    c.op(RTS);
    c.label("waves");
    c.data({0x21, 0x11, 0x41, 0x21, 0x11, 0x41, 0x21, 0x11});
    c.label("counter");
    c.op(0x00);
    c.link();
    return psidFile(spec, init, play, c.bytes);
}

bool writePsidTune(const std::string &path, const PsidSpec &spec)
{
    std::vector<uint8_t> data = buildPsidTune(spec);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

std::vector<uint8_t> buildPsidMusic(const SidMusic &music)
{
    if (music.instruments.empty() || music.instruments.size() > SID_INSTRUMENT_COUNT)
        return {};
    std::vector<uint8_t> streams[3];
    for (int v = 0; v < 3; ++v)
        if (!encodeVoice(music.voices[v], music.instruments.size(), streams[v]))
            return {};

    Code c{music.spec.loadAddress, {}, {}, {}};
    // init: every voice silent and at the start of its stream, instrument 0.
    uint16_t init = c.here();
    c.op(LDA_IMM, 0x0F);
    c.abs(STA_ABS, SID + 0x18); // volume
    c.op(LDX_IMM, 2);
    c.label("initVoice");
    c.abs(LDA_ABS_X, "startLo");
    c.abs(STA_ABS_X, "pointerLo");
    c.abs(LDA_ABS_X, "startHi");
    c.abs(STA_ABS_X, "pointerHi");
    c.op(LDA_IMM, 1);
    c.abs(STA_ABS_X, "counter"); // the first play call reads the first event
    c.op(LDA_IMM, 0);
    c.abs(STA_ABS, "instrument");
    c.abs(JSR, "setInstrument");
    c.op(DEX);
    c.branch(BPL, "initVoice");
    c.op(RTS);

    // play: for each voice, count its event down; in the last frame of a
    // note the gate opens so the next note starts its envelope afresh.
    uint16_t play = c.here();
    c.op(LDX_IMM, 2);
    c.label("playVoice");
    c.abs(DEC_ABS_X, "counter");
    c.branch(BEQ, "fetch");
    c.abs(LDA_ABS_X, "counter");
    c.op(CMP_IMM, 1);
    c.branch(BEQ, "release");
    c.abs(JMP, "nextVoice");
    c.label("release");
    c.abs(LDY_ABS_X, "voiceOffset");
    c.abs(LDA_ABS_X, "control");
    c.abs(STA_ABS_Y, SID + 0x04); // gate off
    c.abs(JMP, "nextVoice");
    c.label("fetch");
    c.abs(JSR, "readByte");
    c.op(CMP_IMM, STREAM_LOOP);
    c.branch(BNE, "notLoop");
    c.abs(LDA_ABS_X, "startLo");
    c.abs(STA_ABS_X, "pointerLo");
    c.abs(LDA_ABS_X, "startHi");
    c.abs(STA_ABS_X, "pointerHi");
    c.abs(JMP, "fetch");
    c.label("notLoop");
    c.op(CMP_IMM, STREAM_INSTRUMENT);
    c.branch(BCC, "noteOrRest");
    c.op(AND_IMM, 0x0F);
    c.abs(STA_ABS, "instrument");
    c.abs(JSR, "setInstrument");
    c.abs(JMP, "fetch");
    c.label("noteOrRest");
    c.op(CMP_IMM, STREAM_REST);
    c.branch(BNE, "note");
    c.abs(JSR, "readByte");
    c.abs(STA_ABS_X, "counter");
    c.abs(LDY_ABS_X, "voiceOffset");
    c.abs(LDA_ABS_X, "control");
    c.abs(STA_ABS_Y, SID + 0x04); // gate off
    c.abs(JMP, "nextVoice");
    c.label("note");
    c.op(TAY);
    c.abs(LDA_ABS_Y, "frequencyLo");
    c.abs(STA_ABS, "scratchLo");
    c.abs(LDA_ABS_Y, "frequencyHi");
    c.abs(STA_ABS, "scratchHi");
    c.abs(JSR, "readByte");
    c.abs(STA_ABS_X, "counter");
    c.abs(LDY_ABS_X, "voiceOffset");
    c.abs(LDA_ABS, "scratchLo");
    c.abs(STA_ABS_Y, SID + 0x00);
    c.abs(LDA_ABS, "scratchHi");
    c.abs(STA_ABS_Y, SID + 0x01);
    c.abs(LDA_ABS_X, "control");
    c.abs(STA_ABS_Y, SID + 0x04); // gate off, then on: the envelope restarts
    c.op(ORA_IMM, 0x01);
    c.abs(STA_ABS_Y, SID + 0x04);
    c.label("nextVoice");
    c.op(DEX);
    c.branch(BMI, "playDone");
    c.abs(JMP, "playVoice");
    c.label("playDone");
    c.op(RTS);

    // readByte: A = the byte at voice X's pointer, which moves on by one.
    c.label("readByte");
    c.abs(LDA_ABS_X, "pointerLo");
    c.op(STA_ZP, ZP_POINTER);
    c.abs(LDA_ABS_X, "pointerHi");
    c.op(STA_ZP, ZP_POINTER + 1);
    c.op(LDY_IMM, 0);
    c.op(LDA_IND_Y, ZP_POINTER);
    c.abs(INC_ABS_X, "pointerLo");
    c.branch(BNE, "readDone");
    c.abs(INC_ABS_X, "pointerHi");
    c.label("readDone");
    c.op(RTS);

    // setInstrument: voice X takes instrument `instrument`.
    c.label("setInstrument");
    c.abs(STX_ABS, "savedVoice");
    c.abs(LDY_ABS_X, "voiceOffset");
    c.abs(LDX_ABS, "instrument");
    c.abs(LDA_ABS_X, "attackDecay");
    c.abs(STA_ABS_Y, SID + 0x05);
    c.abs(LDA_ABS_X, "sustainRelease");
    c.abs(STA_ABS_Y, SID + 0x06);
    c.abs(LDA_ABS_X, "pulseLo");
    c.abs(STA_ABS_Y, SID + 0x02);
    c.abs(LDA_ABS_X, "pulseHi");
    c.abs(STA_ABS_Y, SID + 0x03);
    c.abs(LDA_ABS_X, "waveform");
    c.abs(LDX_ABS, "savedVoice");
    c.abs(STA_ABS_X, "control");
    c.abs(STA_ABS_Y, SID + 0x04); // gate off with the new waveform
    c.op(RTS);

    // Variables and tables.
    c.label("voiceOffset");
    c.data({0, 7, 14});
    for (const char *name : {"pointerLo", "pointerHi", "counter", "control"}) {
        c.label(name);
        c.data({0, 0, 0});
    }
    for (const char *name : {"instrument", "savedVoice", "scratchLo", "scratchHi"}) {
        c.label(name);
        c.op(0);
    }
    std::vector<uint8_t> ad, sr, pl, ph, wave;
    for (const SidInstrument &in : music.instruments) {
        ad.push_back(in.attackDecay);
        sr.push_back(in.sustainRelease);
        pl.push_back((uint8_t)in.pulseWidth);
        ph.push_back((uint8_t)((in.pulseWidth >> 8) & 0x0F));
        wave.push_back((uint8_t)(in.waveform & 0xFE));
    }
    c.label("attackDecay");
    c.data(ad);
    c.label("sustainRelease");
    c.data(sr);
    c.label("pulseLo");
    c.data(pl);
    c.label("pulseHi");
    c.data(ph);
    c.label("waveform");
    c.data(wave);
    std::vector<uint8_t> lo, hi;
    for (int n = 0; n < SID_NOTE_COUNT; ++n) {
        uint16_t f = noteFrequency(n);
        lo.push_back((uint8_t)f);
        hi.push_back((uint8_t)(f >> 8));
    }
    c.label("frequencyLo");
    c.data(lo);
    c.label("frequencyHi");
    c.data(hi);
    uint16_t starts[3];
    for (int v = 0; v < 3; ++v) {
        starts[v] = c.here();
        c.data(streams[v]);
    }
    c.label("startLo");
    c.data({(uint8_t)starts[0], (uint8_t)starts[1], (uint8_t)starts[2]});
    c.label("startHi");
    c.data({(uint8_t)(starts[0] >> 8), (uint8_t)(starts[1] >> 8), (uint8_t)(starts[2] >> 8)});
    // Everything must lie below the I/O area at 0xD000.
    if (!c.link() || (uint32_t)music.spec.loadAddress + c.bytes.size() > 0xD000)
        return {};
    return psidFile(music.spec, init, play, c.bytes);
}

} // namespace writers
