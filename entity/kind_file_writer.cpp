/*
 * Builds byte images of kind configuration chunks and mask files from descriptor structs,
 * appending to one Bytes buffer in little-endian order. Each chunk writer emits a 12-byte header
 * of tag, version and count, then one fixed-size record per descriptor. An object record is
 * followed at once by its nested animation chunk, and an animation record by its nested controller
 * chunk, so nesting in the output follows the order of the descriptor vectors. Record writes
 * fields at fixed offsets into a zero-filled buffer, so any byte not written stays 0.
 */
#include "entity/kind_file_writer.h"

#include <cstring>

namespace writers {

namespace {

// A fixed-size record filled at stated offsets.
struct Record {
    // The zero fill means every field left unwritten, pointer fields included, reads back as 0.
    explicit Record(size_t size) : bytes(size, 0) {}
    // bytes.at throws std::out_of_range for an offset past the record, so a wrong offset fails at
    // once instead of growing or overrunning the record.
    void u8(size_t at, uint8_t v) { bytes.at(at) = v; }
    void u16(size_t at, uint16_t v)
    {
        bytes.at(at) = (uint8_t)v;
        bytes.at(at + 1) = (uint8_t)(v >> 8);
    }
    // Lowest byte first: 0x11223344 written at offset 4 gives bytes 4 to 7 as 44 33 22 11.
    void u32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.at(at + i) = (uint8_t)(v >> (8 * i));
    }
    // memcpy takes the float's bit pattern unchanged, so 1.0f is stored as 0x3F800000.
    void f32(size_t at, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(at, bits);
    }
    // Copies at most size characters and adds no terminator; the zero fill gives one only when the
    // text is shorter than size.
    void name(size_t at, const std::string &text, size_t size)
    {
        for (size_t i = 0; i < size && i < text.size(); ++i)
            bytes.at(at + i) = (uint8_t)text[i];
    }
    void append(Bytes &out) const { out.insert(out.end(), bytes.begin(), bytes.end()); }
    std::vector<uint8_t> bytes;
};

} // namespace

void putU8(Bytes &out, uint8_t v) { out.push_back(v); }

void putU16(Bytes &out, uint16_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

void putU32(Bytes &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}

void putF32(Bytes &out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(out, bits);
}

// Unlike Record::name, this always appends exactly size bytes.
void putName(Bytes &out, const std::string &name, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        out.push_back(i < name.size() ? (uint8_t)name[i] : 0);
}

void putChunkHeader(Bytes &out, uint32_t tag, uint32_t version, uint32_t count)
{
    putU32(out, tag);
    putU32(out, version);
    putU32(out, count);
}

// Each 12-byte record keeps bytes 0 to 7 zero, the id at 8, and 2i+1 at 10, so three records store
// 1, 3 and 5 there.
void writeCtrlChunk(Bytes &out, const std::vector<CtrlRecordDesc> &records, uint32_t version)
{
    putChunkHeader(out, TAG_CTRL, version, (uint32_t)records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        Record r(12);
        r.u32(0, 0);
        r.u32(4, 0);
        r.u16(8, records[i].ctrlId);
        r.u16(10, (uint16_t)(i * 2 + 1));
        r.append(out);
    }
}

// A controller chunk, when present, comes right after its own animation record and before the next
// one.
void writeAnimChunk(Bytes &out, const std::vector<AnimRecordDesc> &records, uint32_t version)
{
    putChunkHeader(out, TAG_ANMS, version, (uint32_t)records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const AnimRecordDesc &a = records[i];
        Record r(144);
        for (int k = 0; k < 4; ++k)
            r.f32(4 * k, a.pushVector[k]);
        r.u16(16, (uint16_t)i);
        r.u16(18, 9); // a stale sequence handle
        r.u16(36, (uint16_t)a.bodyNode);
        r.u16(38, (uint16_t)a.attackNode);
        r.u16(40, (uint16_t)a.staleSound);
        r.u16(42, a.soundFrame);
        r.f32(44, a.volumeScale);
        for (int k = 0; k < 3; ++k) {
            r.u16(48 + 2 * k, (uint16_t)a.bodySize[k]);
            r.u16(54 + 2 * k, (uint16_t)a.attackSize[k]);
            r.u16(134 + 2 * k, (uint16_t)a.bodyOffset[k]);
        }
        r.u16(60, a.animFlags);
        r.u16(62, 11); // a stale chain handle
        r.name(64, a.animName, 31);
        r.u8(95, (uint8_t)a.childGroup);
        r.name(96, a.soundName, 31);
        // The stored count can differ from the controllers written: ctrlCount 2 with ctrls empty
        // stores 2 and writes no 'CTRL' chunk. Only the low byte is kept.
        int ctrlCount = a.ctrlCount >= 0 ? a.ctrlCount : (int)a.ctrls.size();
        r.u8(127, (uint8_t)ctrlCount);
        r.u16(128, a.attackId);
        r.u16(130, a.bodyId);
        r.u16(132, a.nodeId);
        r.append(out);
        if (!a.ctrls.empty())
            writeCtrlChunk(out, a.ctrls, a.ctrlVersion);
    }
}

// Version 263 uses the 144-byte layout with staleHandle in six fields and envId at 142; other
// versions use 172 bytes for 260 and 176 for the rest, with envName in place of envId.
void writeObjectChunk(Bytes &out, const std::vector<ObjectRecordDesc> &records, uint32_t version)
{
    putChunkHeader(out, TAG_OBJS, version, (uint32_t)records.size());
    for (const ObjectRecordDesc &o : records) {
        int animCount = o.animCount >= 0 ? o.animCount : (int)o.anims.size();
        if (version == 263) {
            Record r(144);
            for (int k = 0; k < 3; ++k)
                r.f32(4 * k, o.scale[k]);
            r.f32(12, o.scaleW);
            r.u16(16, (uint16_t)o.staleHandle);
            r.u16(18, (uint16_t)o.staleHandle);
            r.u16(20, (uint16_t)o.parentSlot);
            r.u16(22, (uint16_t)o.parentNode);
            r.u16(24, (uint16_t)o.staleHandle);
            r.u16(36, (uint16_t)o.staleHandle);
            r.u16(38, (uint16_t)o.staleHandle);
            r.u16(40, (uint16_t)animCount);
            r.u16(42, (uint16_t)o.staleHandle);
            r.name(44, o.sceneName, 31);
            r.u8(75, o.slotFlags);
            r.name(76, o.maskName, 31);
            r.u8(107, o.startAnim);
            r.name(108, o.scene2Name, 32);
            r.u16(140, (uint16_t)o.rootMark);
            r.u16(142, o.envId);
            r.append(out);
        } else {
            // Version 260 has no scaleW, puts scale at 8, 12 and 16 and the parent fields at 4 and
            // 6; 261 and 262 put scale at 0 to 8, scaleW at 12 and the parent fields at 20 and 22.
            Record r(version == 260 ? 172 : 176);
            int scaleAt = version == 260 ? 8 : 0;
            for (int k = 0; k < 3; ++k)
                r.f32(scaleAt + 4 * k, o.scale[k]);
            if (version != 260)
                r.f32(12, o.scaleW);
            r.u16(version == 260 ? 4 : 20, (uint16_t)o.parentSlot);
            r.u16(version == 260 ? 6 : 22, (uint16_t)o.parentNode);
            r.u16(40, (uint16_t)animCount);
            r.name(44, o.sceneName, 31);
            r.u8(75, o.slotFlags);
            r.name(76, o.maskName, 32);
            // Version 262 uses 31-byte name fields, so scene2Name starts at 139 and rootMark fits
            // at 170; other versions use 32-byte fields at 108 and 140 and store no root mark.
            if (version == 262) {
                r.name(108, o.envName, 31);
                r.name(139, o.scene2Name, 31);
                r.u16(170, (uint16_t)o.rootMark);
            } else {
                r.name(108, o.envName, 32);
                r.name(140, o.scene2Name, 32);
            }
            r.append(out);
        }
        // The nested 'ANMS' chunk gets writeAnimChunk's default version whatever this chunk's
        // version is.
        if (!o.anims.empty())
            writeAnimChunk(out, o.anims);
    }
}

// All three layouts share the first 48 bytes; 257 adds a 16-byte local orientation block and 258
// adds that plus velocity and position steps, so later fields move by 16 or 48 bytes: links sit at
// 48, 64 or 96.
void writeEntityChunk(Bytes &out, const std::vector<EntityRecordDesc> &records, uint32_t version)
{
    putChunkHeader(out, TAG_ENTI, version, (uint32_t)records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const EntityRecordDesc &e = records[i];
        Record r(version == 258 ? 224 : version == 257 ? 192 : 176);
        for (int k = 0; k < 4; ++k) {
            r.f32(4 * k, e.offset[k]);
            r.f32(16 + 4 * k, e.childScale[k]);
            r.u32(32 + 4 * k, (uint32_t)e.childOrientation[k]);
        }
        // Each branch below sets all eight offsets before they are used.
        size_t links, values, recording, flags, config, kind, target, params;
        if (version == 258) {
            for (int k = 0; k < 4; ++k) {
                r.u32(48 + 4 * k, (uint32_t)e.childLocalOrientation[k]);
                r.f32(64 + 4 * k, e.velocityStep[k]);
                r.f32(80 + 4 * k, e.positionStep[k]);
            }
            links = 96, values = 112, recording = 120, flags = 151, config = 152, kind = 183, target = 184, params = 216;
            // Only version 258 stores the record's index, at 102, and staleHandle at 108 and 110,
            // after the link fields at 96 to 101.
            r.u16(102, (uint16_t)i);
            r.u16(108, (uint16_t)e.staleHandle);
            r.u16(110, (uint16_t)e.staleHandle);
        } else if (version == 257) {
            for (int k = 0; k < 4; ++k)
                r.u32(48 + 4 * k, (uint32_t)e.childLocalOrientation[k]);
            links = 64, values = 80, recording = 88, flags = 119, config = 120, kind = 151, target = 152, params = 184;
        } else {
            links = 48, values = 64, recording = 72, flags = 103, config = 104, kind = 135, target = 136, params = 168;
        }
        r.u16(links, (uint16_t)e.parentSlot);
        r.u16(links + 2, (uint16_t)e.parentNode);
        r.u16(links + 4, (uint16_t)e.chainLink);
        for (int k = 0; k < 4; ++k) {
            r.u16(values + 2 * k, (uint16_t)e.childValues[k]);
            r.u16(params + 2 * k, (uint16_t)e.childParams[k]);
        }
        r.name(recording, e.recordingName, 31);
        r.u8(flags, e.entitySlotFlags);
        r.name(config, e.configName, 31);
        r.u8(kind, e.childKind);
        r.name(target, e.targetName, 32);
        r.append(out);
    }
}

Bytes writeMaskFile(const MaskFileDesc &desc)
{
    Bytes out;
    // headerCount lets the header's count differ from the names actually written.
    uint32_t count = desc.headerCount >= 0 ? (uint32_t)desc.headerCount : (uint32_t)desc.animNames.size();
    putChunkHeader(out, desc.tag, desc.version, count);
    size_t dataBytes;
    // Version 256 has a 31-byte name after the header and always 2048 data bytes.
    if (desc.version == 256) {
        putName(out, desc.storedName, 31);
        dataBytes = 2048;
    } else {
        size_t names = desc.animNames.size();
        // Mode from the name count: up to 64 gives 0, up to 128 gives 1, up to 256 gives 2, more
        // gives 3; 100 names give mode 1 and 2048 data bytes.
        int mode = desc.mode >= 0 ? desc.mode : names <= 64 ? 0 : names <= 128 ? 1 : names <= 256 ? 2 : 3;
        int storedCount = desc.storedCount >= 0 ? desc.storedCount : (int)count;
        // The 44-byte slot: 4 zero bytes, count, flags, a 32-byte name and 4 zero bytes.
        putU32(out, 0);
        putU16(out, (uint16_t)storedCount);
        // Mode goes in bits 1 and 2 beside bits 0 and 3: mode 1 gives 0x0B.
        putU16(out, (uint16_t)((mode << 1) | 1 | 8));
        putName(out, desc.storedName, 32);
        putU32(out, 0);
        // Data size follows the names written, not headerCount.
        dataBytes = names == 0 ? 0 : (size_t)1024 << mode;
    }
    for (const std::string &name : desc.animNames)
        putName(out, name, 31);
    // Shorter data is padded with zeros and longer data cut to dataBytes.
    for (size_t i = 0; i < dataBytes; ++i)
        out.push_back(i < desc.data.size() ? desc.data[i] : 0);
    return out;
}

// Each state bit owns two sets of (1 << mode) 64-bit words, the set-case set first. Mode 1,
// stateBit 2, whenSet false, animation 70: 2*2*16 + 16 + 8 = 88, then bit 6 of the word at 88.
void setMaskBit(std::vector<uint8_t> &data, int mode, int stateBit, bool whenSet, int animation)
{
    size_t words = (size_t)1 << mode;
    size_t setBytes = words * 8;
    // Growing to the mode's full size keeps the 8-byte access below inside data.
    if (data.size() < 1024u << mode)
        data.resize(1024u << mode, 0);
    size_t at = (size_t)stateBit * 2 * setBytes + (whenSet ? 0 : setBytes) + (size_t)(animation / 64) * 8;
    uint64_t word;
    std::memcpy(&word, &data[at], 8);
    word |= 1ull << (animation % 64);
    std::memcpy(&data[at], &word, 8);
}

} // namespace writers
