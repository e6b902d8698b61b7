/*
 * Assembles little-endian byte images of the block-set, map-block and height-picture files in
 * memory. The put helpers write at a given offset and grow the vector with zeros when a write
 * would run past its end. Each writer starts from levelDataHeader's 12 bytes (two magic words,
 * then the version) and appends its descriptor, records and streams exactly as the caller supplies
 * them. Counts and names are written as given, so the caller sets every field, including ones a
 * reader would refuse.
 */
#include "level/block_file_writer.h"

#include "level/level_grid_edit.h"

#include <cstring>

namespace blockfile {

// Little-endian; a write past the end first grows the vector with zero bytes, so fields can be
// written in any order.
void putU16(Bytes &b, size_t at, uint16_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

void putU32(Bytes &b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

void putF32(Bytes &b, size_t at, float v)
{
    uint32_t u;
    memcpy(&u, &v, sizeof u);
    putU32(b, at, u);
}

void putText(Bytes &b, size_t at, const std::string &text)
{
    if (b.size() < at + text.size())
        b.resize(at + text.size());
    memcpy(b.data() + at, text.data(), text.size());
}

void appendBytes(Bytes &to, const Bytes &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

Bytes levelDataHeader(uint32_t version, uint32_t magic0, uint32_t magic1)
{
    Bytes b(12, 0);
    putU32(b, 0, magic0);
    putU32(b, 4, magic1);
    putU32(b, 8, version);
    return b;
}

Bytes writeBlocks(const BlocksFile &f)
{
    Bytes out = levelDataHeader(f.version);
    // Version 260 takes a 108-byte descriptor with up to 95 name bytes. Every other version takes
    // a 44-byte one with up to 30 name bytes and the group count byte at 43, cut to 8 bits, so 300
    // groups writes 44.
    Bytes d(f.version == 260 ? 108 : 44, 0);
    putU32(d, 0, (uint32_t)f.blockCount);
    putF32(d, 4, f.inverseCellSize);
    putF32(d, 8, f.cellSize);
    putText(d, 12, f.name.substr(0, f.version == 260 ? 95 : 30));
    if (f.version != 260)
        d[43] = (uint8_t)(f.groupCountOverride >= 0 ? f.groupCountOverride : (int)f.groups.size());
    appendBytes(out, d);
    // Only version 262 gets 40-byte group records: count, first block, up to 31 name bytes, and
    // flags at byte 39.
    if (f.version == 262)
        for (const Group &g : f.groups) {
            Bytes r(40, 0);
            putU32(r, 0, (uint32_t)g.blockCount);
            putU32(r, 4, (uint32_t)g.firstBlock);
            putText(r, 8, g.name.substr(0, 31));
            r[39] = g.flags;
            appendBytes(out, r);
        }
    appendBytes(out, f.library1);
    appendBytes(out, f.library2);
    return out;
}

// Floor of the base-2 log: 64 gives 6, 100 gives 6, and 0 and 1 give 0.
static uint32_t log2Of(uint32_t v)
{
    uint32_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

Bytes mapblockDescriptor(uint32_t x, uint32_t y, uint32_t z)
{
    Bytes d(608, 0);
    putU32(d, 272, 128);
    putU32(d, 276, x);
    putU32(d, 280, y);
    putU32(d, 284, z);
    putU32(d, 288, log2Of(x));
    putU32(d, 292, log2Of(y));
    putU32(d, 296, log2Of(z));
    putU32(d, 300, log2Of(x) + log2Of(y));
    return d;
}

Bytes writeMapblock(uint32_t version, const Bytes &descriptor, const Bytes &cells)
{
    Bytes out = levelDataHeader(version);
    appendBytes(out, descriptor);
    appendBytes(out, cells);
    return out;
}

Bytes cellBytes(const std::vector<Cell> &cells)
{
    Bytes out;
    for (const Cell &c : cells) {
        size_t at = out.size();
        for (int i = 0; i < 4; i++)
            putU16(out, at + 2 * i, c.layers[i]);
        putU32(out, at + 8, c.lights);
    }
    return out;
}

// Each byte keeps the low 8 bits of one 10-bit lights field, so the default 1023 writes 0xFF; byte
// 11 stays zero.
Bytes oldCellBytes(const std::vector<Cell> &cells)
{
    Bytes out;
    for (const Cell &c : cells) {
        size_t at = out.size();
        for (int i = 0; i < 4; i++)
            putU16(out, at + 2 * i, c.layers[i]);
        out.resize(at + 12, 0);
        for (int i = 0; i < 3; i++)
            out[at + 8 + i] = (uint8_t)(c.lights >> (10 * i));
    }
    return out;
}

Bytes writeHeightPicture(uint32_t width, uint32_t height, uint32_t depth, const Bytes &pixels)
{
    Bytes out;
    putU32(out, 0, HEIGHT_PICTURE_MAGIC);
    putU32(out, 4, width);
    putU32(out, 8, height);
    putU32(out, 12, depth);
    appendBytes(out, pixels);
    return out;
}

} // namespace blockfile
