/*
 * Builds the byte images of level configuration files and instance script files. Each writer
 * starts an output buffer with header words (putU32, putName), then fills one zero-filled Record
 * per version at fixed offsets and appends it. Record writes every integer low byte first,
 * whatever the host order, and any offset it never touches stays zero. writeLevelConfigFile then
 * adds the object and entity chunks through writeObjectChunk and writeEntityChunk.
 */
#include "level/level_file_writer.h"

#include <cstring>

namespace writers {

namespace {

// A record built at fixed offsets.
struct Record {
    Bytes bytes;
    // Zero-filled, so padding, unwritten fields and the ends of short names all read as zero.
    explicit Record(size_t size) : bytes(size, 0) {}
    void u8(size_t at, uint8_t v) { bytes[at] = v; }
    // Low byte first: 0x1234 at offset 6 gives byte 6 = 0x34 and byte 7 = 0x12.
    void u16(size_t at, uint16_t v)
    {
        bytes[at] = (uint8_t)v;
        bytes[at + 1] = (uint8_t)(v >> 8);
    }
    void u32(size_t at, uint32_t v)
    {
        for (int k = 0; k < 4; k++)
            bytes[at + k] = (uint8_t)(v >> (8 * k));
    }
    // memcpy takes the float's bit pattern without breaking aliasing rules: 1.0f becomes
    // 0x3F800000, stored as 00 00 80 3F.
    void f32(size_t at, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(at, bits);
    }
    // Four consecutive floats, 16 bytes from at.
    void floats(size_t at, const float v[4])
    {
        for (int k = 0; k < 4; k++)
            f32(at + 4 * k, v[k]);
    }
    // A name cut to size bytes; a name of size characters has no terminator.
    void name(size_t at, const std::string &text, size_t size)
    {
        // A shorter name is ended by the zeros the constructor left: "abc" in a 15-byte field
        // gives a, b, c and twelve zero bytes.
        std::memcpy(&bytes[at], text.data(), text.size() < size ? text.size() : size);
    }
};

void append(Bytes &out, const Bytes &more)
{
    out.insert(out.end(), more.begin(), more.end());
}

} // namespace

Bytes writeLevelConfigFile(const LevelConfigDesc &d)
{
    Bytes out;
    putU32(out, d.tag);
    putU32(out, d.version);
    // The 160-byte record has three player slots. The same stale chain value goes to both chain
    // handles at 2 and 6. Bytes 158 and 159 stay zero.
    if (d.version == 259) {
        Record r(160);
        r.u16(0, d.objectCount);
        r.u16(2, (uint16_t)d.staleChain);
        r.u16(4, d.entityCount);
        r.u16(6, (uint16_t)d.staleChain);
        r.u32(8, d.staleMusic);
        r.u8(12, d.flags);
        r.name(13, d.musicName, 15);
        for (int i = 0; i < 3; i++) {
            r.u16(28 + 2 * i, (uint16_t)d.slotInstance[i]);
            r.u8(34 + i, d.slotCameraMode[i]);
        }
        r.u8(37, d.cdTrack);
        r.u8(38, d.activeSlot);
        r.u16(40, (uint16_t)d.player1Instance);
        r.u16(42, (uint16_t)d.player2Instance);
        r.name(44, d.scriptName, 31);
        r.name(75, d.mapblockName, 31);
        r.name(106, d.blocksName, 31);
        r.name(137, d.nextLevelName, 15);
        r.u16(152, (uint16_t)d.reserved1);
        r.u16(154, (uint16_t)d.reserved2);
        r.u8(156, d.reserved3);
        r.u8(157, d.reserved4);
        append(out, r.bytes);
    } else if (d.version == 258 || d.version == 257) {
        bool v258 = d.version == 258;
        Record r(v258 ? 144 : 250);
        r.u16(0, d.objectCount);
        r.u16(2, (uint16_t)d.staleChain);
        r.u16(4, d.entityCount);
        r.u16(6, (uint16_t)d.staleChain);
        r.u32(8, d.staleMusic);
        r.u8(12, d.flags);
        r.name(13, d.musicName, 15);
        r.u16(28, (uint16_t)d.slotInstance[0]);
        r.u8(30, d.slotCameraMode[0]);
        r.u8(v258 ? 31 : 246, d.cdTrack);
        r.u16(32, (uint16_t)d.player1Instance);
        r.u16(34, (uint16_t)d.player2Instance);
        r.name(36, d.scriptName, 31);
        r.name(v258 ? 67 : 68, d.mapblockName, 31);
        r.name(v258 ? 98 : 140, d.blocksName, 31);
        r.name(v258 ? 129 : 171, d.nextLevelName, 15);
        append(out, r.bytes);
    } else if (d.version == 256) {
        Record r(32);
        r.u16(0, d.objectCount);
        r.u16(2, (uint16_t)d.staleChain);
        r.u32(4, d.staleMusic);
        r.u8(8, d.flags);
        r.name(9, d.musicName, 15);
        r.u16(24, (uint16_t)d.slotInstance[0]);
        r.u8(26, d.slotCameraMode[0]);
        r.u16(28, (uint16_t)d.player1Instance);
        append(out, r.bytes);
    }
    // A version outside 256 to 259 gets no record, only the tag and version words before the
    // chunks.
    if (d.withChunks) {
        writeObjectChunk(out, d.objects);
        if (d.version != 256)
            writeEntityChunk(out, d.entities);
    }
    return out;
}

Bytes writeScriptFile(const ScriptFileDesc &d)
{
    Bytes out;
    putU32(out, d.magic1);
    putU32(out, d.magic2);
    putU32(out, d.version);
    // A count other than -1 is written as given, so the header can name more or fewer records than
    // follow.
    putU32(out, (uint32_t)(d.count == -1 ? (int64_t)d.records.size() : d.count));
    putU32(out, d.reserved);
    putName(out, d.name, 32);
    // 266 and 267 records are 176 bytes. Every other version, 268 included, uses 160-byte records.
    bool old = d.version == 266 || d.version == 267;
    bool v268 = d.version == 268;
    for (const ScriptRecordDesc &s : d.records) {
        Record r(old ? 176 : 160);
        r.floats(0, s.startPosition);
        // These versions keep only the start orientation, at 32; bytes 16 to 31 and 48 to 95 stay
        // zero.
        if (old || v268) {
            r.floats(32, s.startOrientation);
        } else {
            r.floats(16, s.position);
            r.floats(32, s.startLocalOrientation);
            r.floats(48, s.startOrientation);
            r.floats(64, s.position);
            r.floats(80, s.position);
            r.u16(98, (uint16_t)s.configHandle);
            r.u16(110, s.flags);
            r.u32(112, 0xDEADBEEF); // a stale entity pointer
            r.u16(148, 7);          // a stale recording index
        }
        // Fields at the same offsets in every version. In a 176-byte record bytes 148 to 175 stay
        // zero.
        r.u16(96, s.kind);
        for (int k = 0; k < 4; k++)
            r.u16(100 + 2 * k, (uint16_t)s.startLinks[k]);
        r.u16(108, s.startFlags);
        r.u8(116, s.state);
        r.name(117, s.configName, 15);
        // A 16-character recording name fills 132 to 147 with no terminator and runs straight into
        // byte 148.
        r.name(132, s.recordingName, 16);
        append(out, r.bytes);
    }
    return out;
}

} // namespace writers
