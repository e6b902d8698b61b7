// Writes data archives byte by byte from the format tables, independent of
// the fs library, so tests can build well-formed and malformed archives:
// header {magic, version, count}, 12-byte entries {hash, size, offset},
// member data raw (version 258) or in {stored, raw} blocks (version 259).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// CRC-32 (0x04C11DB7, most significant bit first, from 0, no inversion)
// of baseName in a zero-filled 95-byte buffer.
uint32_t archiveHashOf(const std::string &baseName);

struct ArchiveBlock {
    uint32_t stored;
    uint32_t raw;
    std::vector<uint8_t> bytes; // written as they are, whatever stored says
};

class ArchiveWriter {
public:
    ArchiveWriter(uint32_t version, uint32_t slots);

    // A member whose bytes are stored raw (version 258) or in blocks that
    // are stored uncompressed (version 259).
    void addMember(const std::string &name, const std::vector<uint8_t> &data);
    // A version-259 member with the given size and blocks.
    void addBlocks(const std::string &name, uint32_t size, const std::vector<ArchiveBlock> &blocks);
    // A table entry pointing wherever the test wants.
    void addEntry(uint32_t hash, uint32_t size, uint32_t offset);
    // The offset the next member's data would get.
    uint32_t nextOffset() const;

    // Header, table (unused slots free) and data.
    std::vector<uint8_t> bytes() const;

private:
    uint32_t version_;
    uint32_t slots_;
    std::vector<uint32_t> entries_; // hash, size, offset triples
    std::vector<uint8_t> data_;
};

void appendU32(std::vector<uint8_t> &out, uint32_t value);

// The CRC-32 of the archive hash over bytes.
uint32_t crc32Of(const uint8_t *bytes, size_t size);

// Seals the archive bytes (header first, nothing after its data): appends
// the tag "ZnArcCRC", their length and their CRC-32.
void sealArchive(std::vector<uint8_t> &archive);

} // namespace testsupport
