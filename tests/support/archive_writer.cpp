/*
 * Builds archive images byte by byte for tests. An ArchiveWriter collects table entries and member
 * data as members are added, and bytes() lays out the header, a table of exactly `slots` entries
 * and then the data. Members of version 259 are written as blocks that each carry stored and raw
 * sizes; members of any other version are written as plain bytes. Names are hashed with a CRC-32
 * over a fixed 95-byte buffer. sealArchive appends a trailer, and every number is written
 * little-endian.
 */
#include "support/archive_writer.h"

#include <array>
#include <cstring>

namespace testsupport {

uint32_t crc32Of(const uint8_t *bytes, size_t size)
{
    // The table is built once, on the first call. Entry i is byte i shifted into the top byte and
    // reduced bit by bit with polynomial 0x04C11DB7, most significant bit first.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                v = (v & 0x80000000u) ? (v << 1) ^ 0x04C11DB7u : v << 1;
            t[i] = v;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[(crc >> 24) ^ bytes[i]];
    return crc;
}

uint32_t archiveHashOf(const std::string &baseName)
{
    uint8_t buffer[95] = {};
    // Names longer than 95 bytes are cut and shorter ones are zero-padded, so the hash always
    // covers 95 bytes: "a" hashes 'a' followed by 94 zeros.
    std::memcpy(buffer, baseName.data(), baseName.size() < 95 ? baseName.size() : 95);
    return crc32Of(buffer, sizeof buffer);
}

void sealArchive(std::vector<uint8_t> &archive)
{
    // The CRC and length are taken before the tag is appended, so they cover only the original
    // bytes.
    uint32_t crc = crc32Of(archive.data(), archive.size());
    uint32_t length = static_cast<uint32_t>(archive.size());
    const char tag[] = "ZnArcCRC";
    // Copying tag + 8 leaves out the string's terminating NUL.
    archive.insert(archive.end(), tag, tag + 8);
    appendU32(archive, length);
    appendU32(archive, crc);
}

void appendU32(std::vector<uint8_t> &out, uint32_t value)
{
    // The least significant byte comes first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

ArchiveWriter::ArchiveWriter(uint32_t version, uint32_t slots) : version_(version), slots_(slots) {}

uint32_t ArchiveWriter::nextOffset() const
{
    // The header takes 16 bytes and each slot 12, counted from the start of bytes(): 4 slots and
    // 10 data bytes give 16 + 48 + 10 = 74.
    return 16 + slots_ * 12 + static_cast<uint32_t>(data_.size());
}

void ArchiveWriter::addMember(const std::string &name, const std::vector<uint8_t> &data)
{
    if (version_ != 259) {
        addEntry(archiveHashOf(name), static_cast<uint32_t>(data.size()), nextOffset());
        data_.insert(data_.end(), data.begin(), data.end());
        return;
    }
    std::vector<ArchiveBlock> blocks;
    // The data is split into 32768-byte chunks with stored equal to raw: 70000 bytes give 32768,
    // 32768 and 4464. Empty data gives no blocks.
    for (size_t at = 0; at < data.size(); at += 32768) {
        size_t n = data.size() - at < 32768 ? data.size() - at : 32768;
        blocks.push_back({static_cast<uint32_t>(n), static_cast<uint32_t>(n),
                          std::vector<uint8_t>(data.begin() + at, data.begin() + at + n)});
    }
    addBlocks(name, static_cast<uint32_t>(data.size()), blocks);
}

void ArchiveWriter::addBlocks(const std::string &name, uint32_t size, const std::vector<ArchiveBlock> &blocks)
{
    // The offset is taken before the blocks are appended, and each block adds 8 size bytes ahead
    // of its data.
    addEntry(archiveHashOf(name), size, nextOffset());
    for (const ArchiveBlock &block : blocks) {
        appendU32(data_, block.stored);
        appendU32(data_, block.raw);
        data_.insert(data_.end(), block.bytes.begin(), block.bytes.end());
    }
}

void ArchiveWriter::addEntry(uint32_t hash, uint32_t size, uint32_t offset)
{
    entries_.insert(entries_.end(), {hash, size, offset});
}

std::vector<uint8_t> ArchiveWriter::bytes() const
{
    std::vector<uint8_t> out = {0xDF, 0xDF, 0xCF, 0xCF, 0xBF, 0xBF, 0x7A, 0x7A};
    appendU32(out, version_);
    appendU32(out, slots_);
    // Slots without an entry are zero-filled, and entries beyond slots*3 values are not written.
    for (uint32_t i = 0; i < slots_ * 3; ++i)
        appendU32(out, i < entries_.size() ? entries_[i] : 0);
    out.insert(out.end(), data_.begin(), data_.end());
    return out;
}

} // namespace testsupport
