// Writers of the level's block-set (".blocks"), map-block (".mapblock") and
// height-picture (".sp3") files, built from their layout tables, with room
// for malformed fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace blockfile {

using Bytes = std::vector<uint8_t>;

void putU16(Bytes &b, size_t at, uint16_t v);
void putU32(Bytes &b, size_t at, uint32_t v);
void putF32(Bytes &b, size_t at, float v);
void putText(Bytes &b, size_t at, const std::string &text); // no terminator added
void appendBytes(Bytes &to, const Bytes &from);

// The 12-byte header shared by the level's data files.
Bytes levelDataHeader(uint32_t version, uint32_t magic0 = 0xFCFCFDFDu, uint32_t magic1 = 0xFAFAFBFBu);

struct Group {
    int32_t blockCount = 0;
    int32_t firstBlock = 0;
    std::string name;
    uint8_t flags = 1;
};

struct BlocksFile {
    uint32_t version = 262;
    int32_t blockCount = 0;
    float inverseCellSize = 0.0025f;
    float cellSize = 400.0f;
    std::string name;
    std::vector<Group> groups;
    int groupCountOverride = -1; // the count byte as written (-1: groups' size)
    Bytes library1, library2;    // scene streams as written
};

Bytes writeBlocks(const BlocksFile &file);

struct Cell {
    uint16_t layers[4] = {0xFFC0, 0xFFC0, 0xFFC0, 0xFFC0};
    uint32_t lights = 1023u | 1023u << 10 | 1023u << 20;
};

// A version-266 map-block descriptor (608 bytes) with the dimensions and
// their logs set.
Bytes mapblockDescriptor(uint32_t x, uint32_t y, uint32_t z);
// Header, descriptor (or old header) as given, then the cells as given.
Bytes writeMapblock(uint32_t version, const Bytes &descriptor, const Bytes &cells);
Bytes cellBytes(const std::vector<Cell> &cells);
// The 12-byte cells of version 259: four u16 layers, three u8 links, a spare byte.
Bytes oldCellBytes(const std::vector<Cell> &cells);

// A ".sp3" height picture: its 16-byte header (magic, width, height,
// depth) and the pixels as given.
Bytes writeHeightPicture(uint32_t width, uint32_t height, uint32_t depth, const Bytes &pixels);

} // namespace blockfile
