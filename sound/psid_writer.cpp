#include "sound/psid_writer.h"

#include <cstdio>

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

// A 6502 program assembled by hand at a base address.
struct Code {
    uint16_t base;
    std::vector<uint8_t> bytes;

    uint16_t here() const { return (uint16_t)(base + bytes.size()); }
    void op(uint8_t b) { bytes.push_back(b); }
    void op(uint8_t b, uint8_t v) { bytes.insert(bytes.end(), {b, v}); }
    void abs(uint8_t b, uint16_t a) { bytes.insert(bytes.end(), {b, (uint8_t)a, (uint8_t)(a >> 8)}); }
    size_t absFixup(uint8_t b)
    {
        abs(b, 0);
        return bytes.size() - 2;
    }
    void fix(size_t at, uint16_t a)
    {
        bytes[at] = (uint8_t)a;
        bytes[at + 1] = (uint8_t)(a >> 8);
    }
};

constexpr uint8_t TAX = 0xAA, LDA_IMM = 0xA9, STA_ABS = 0x8D, LDA_ABS = 0xAD, LDA_ABS_X = 0xBD, INC_ABS = 0xEE,
                  RTS = 0x60;
constexpr uint16_t SID = 0xD400;

} // namespace

std::vector<uint8_t> buildPsidTune(const PsidSpec &spec)
{
    Code c{spec.loadAddress, {}};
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
    size_t counterInit = c.absFixup(STA_ABS);
    size_t wavesRef = c.absFixup(LDA_ABS_X);
    c.abs(STA_ABS, SID + 0x04); // waveform and gate on
    c.op(RTS);
    // play: sweeps the pitch one step per frame.
    uint16_t play = c.here();
    size_t counterInc = c.absFixup(INC_ABS);
    size_t counterLoad = c.absFixup(LDA_ABS);
    c.abs(STA_ABS, SID + 0x01);
    c.op(RTS);
    uint16_t waves = c.here();
    for (uint8_t w : {0x21, 0x11, 0x41, 0x21, 0x11, 0x41, 0x21, 0x11})
        c.op(w);
    uint16_t counter = c.here();
    c.op(0x00);
    c.fix(counterInit, counter);
    c.fix(wavesRef, waves);
    c.fix(counterInc, counter);
    c.fix(counterLoad, counter);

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
    out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    return out;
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

} // namespace writers
