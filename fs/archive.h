// The data archive appended to the program file: its format, the mounting
// of up to two archives, member lookup by the hash of the base name, and
// the block readers that fill the shared 32 KB read window.
//
// Every number of the format is an unsigned 32-bit little-endian value and
// every offset counts from the first byte of the magic (the archive base):
//   header   16 bytes: magic 1, magic 2, version, entry count
//   entries  12 bytes each: name hash (0 = free), size, data offset
//   data     version 258: the member's bytes raw;
//            version 259: one block per 32 KB, each {stored, raw} + bytes,
//            LZO1X compressed when stored differs from raw.
//   seal     optional, 16 bytes right after the data, the host's last
//            bytes: the tag "ZnArcCRC", the archive's length from the base
//            to the seal, and the CRC-32 of those bytes.
// Members lie where their entries say, so a reader that does not know the
// seal never reaches it, and an archive without one reads unchecked.
//
// A mount checks the archive against its file before taking it: the
// table fits, every member's data (each block of them) lies after the
// table and inside the archive, no two members share part of their data
// (they may share all of it), and a sealed archive's bytes give its CRC.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint32_t ARCHIVE_VERSION_RAW = 258;
constexpr uint32_t ARCHIVE_VERSION_BLOCKS = 259;
constexpr int ARCHIVE_HEADER_SIZE = 16;
constexpr int ARCHIVE_ENTRY_SIZE = 12;
constexpr int ARCHIVE_BLOCK_SIZE = 32768;
// Bytes of the zero-filled buffer a base name is hashed in; also the
// longest base name an archive can hold.
constexpr int ARCHIVE_NAME_BUFFER = 95;
constexpr int ARCHIVE_MAX_SLOTS = 2;
constexpr int ARCHIVE_SEAL_SIZE = 16;

struct ArchiveHeader {
    uint32_t magic1;
    uint32_t magic2;
    uint32_t version;
    uint32_t count;
};

struct ArchiveEntry {
    uint32_t hash;
    uint32_t size;
    uint32_t offset;
};

// A mount slot; carved from the file system's memory block.
struct ArchiveDesc {
    ArchiveEntry *entries;      // capacity entries
    uint32_t magic1;
    uint32_t magic2;
    uint32_t version;
    uint32_t count;             // entries in use; the capacity before mounting
    uint32_t base;              // file position of the magic in the host file
    uint32_t isImage;           // nonzero for an image held in memory
    ArchiveEntry *currentEntry; // entry most recently opened; set = in use
    void *stream;               // the FILE *, or the image's address
};

// The eight magic bytes as they lie in a file. Built at run time so that
// the program file never holds them as one run before its own archive.
void archiveMagicBytes(uint8_t out[8]);
uint32_t archiveMagic1();
uint32_t archiveMagic2();
// The eight bytes a seal starts with.
void archiveSealTag(uint8_t out[8]);

// CRC-32 of the path's base name in a zero-filled 95-byte buffer; returns
// 0 (the free-slot mark, never a member) when the base name is too long.
uint32_t archiveNameHash(const char *path);

// Opens path, finds the magic and mounts the archive in the next free
// slot. 1 on success, 0 when no slot is free, the file does not open, no
// acceptable header is found or the archive found fails its checks.
int znMountArchive(const char *path);
// What is wrong with the archive the last mount refused after finding it
// (a table cut short, a member outside the archive, a checksum that
// fails); "" when that mount succeeded or found no archive.
const char *znArchiveMountError();
// File position of the first magic from the stream's position (the stream
// is left there), or -1 at end of file or for a NULL stream.
long findArchiveStart(FILE *stream);
// Reads and checks the header and the entry table at the stream's
// position into the current slot. 1, or 0 when refused or short.
int readArchiveHeader(FILE *stream);
// From the start of a table, the file position of the first free entry
// among header->count, or 0 when there is none.
long findFreeArchiveEntry(FILE *stream, const ArchiveHeader *header);
void znUnmountArchives();
// Mounts the archive image set with znSetArchiveImage (none by default).
int znMountArchiveImage();
// Points the image mount at size bytes of memory that stay valid while
// mounted; NULL clears it.
void znSetArchiveImage(const void *image, int size);

int znArchiveMountedCount();

// Block readers: read itemSize x itemCount bytes at the top open level;
// the product on success, else 0.
int packReadCompressedStream(void *destination, int itemSize, int itemCount, FILE *source);
int packReadRawStream(void *destination, int itemSize, int itemCount, FILE *source);
int packReadCompressedImage(void *destination, int itemSize, int itemCount, const uint8_t *source);
int packReadRawImage(void *destination, int itemSize, int itemCount, const uint8_t *source);

// The 32 KB read window: the bytes of the block read last. The loading
// screen colours its stripes from it.
const uint8_t *znArchiveWindow();
