// Private to the fs library: the nesting levels of open files, the shared
// read window and block buffer, and the hand-over of the memory block.
#pragma once

#include <cstdint>
#include <cstdio>

#include "fs/archive.h"
#include "fs/filename.h"
#include "fs/filesystem.h"

constexpr int FS_WINDOW_SIZE = ARCHIVE_BLOCK_SIZE;
// A stored block never exceeds LZO1X's worst-case expansion of 32 KB.
constexpr int FS_BLOCK_BUFFER_SIZE = FS_WINDOW_SIZE + FS_WINDOW_SIZE / 16 + 64 + 3;
constexpr int FS_MAX_DEPTH = 11;
constexpr int FS_LEVEL_COUNT = FS_MAX_DEPTH + 1;
constexpr int FS_PATH_SIZE = 1023;

enum FileKind : int32_t {
    FILE_KIND_NONE = 0,
    FILE_KIND_PLAIN,
    FILE_KIND_ARCHIVE,
    FILE_KIND_IMAGE,
};

// One open file; level 0 is the sentinel below the first open.
struct FileLevel {
    int32_t good;
    int32_t consumed;    // the tell; -1 after close
    int32_t windowPos;   // 0 = refill before the next byte
    int32_t size;
    int64_t parentPos;   // archive stream position when the member opened
    int32_t imageOffset; // bytes of an image member consumed so far
    int32_t failed;      // a refill failed: nothing more is read
    int32_t kind;
    int32_t slot;        // mount slot of an archive or image member
    void *handle;        // what znFileOpen gave out
    char path[FS_PATH_SIZE];
};

// filesystem.cpp
FileLevel *fsTopLevel();
int fsDepth();
// Forgets every open level (the archive streams are gone).
void fsResetDepth();
// A refill of the level failed: it reads nothing more, and the failure is
// counted for znFileReadFailures.
void fsNoteReadFailure(FileLevel *level);

// archive.cpp
uint8_t *archiveWindowBuffer();
uint8_t *archiveBlockBuffer();
void archiveSetSlots(ArchiveDesc *slots, const int *capacities, int slotCount);
void archiveSetProgress(LoadProgressFn fn);
// The mounted slot whose data hold the base name of path, with its entry;
// -1 when none does.
int archiveLookup(const char *path, ArchiveEntry **entry);
ArchiveDesc *archiveSlot(int slot);
int64_t archiveImageSize(int slot);
void archiveSetCurrentSlot(int slot);
int archiveCurrentSlot();
// The mounted file archive whose stream handle is and that has had a member
// opened; -1 otherwise.
int archiveSlotOfStream(const void *handle);

// filename.cpp
void filenameSetTables(char *namePool, DirRecord *records, int entries, int nameLength);
int filenameDirEntries();

// Little-endian fields of stored records.
inline uint32_t readU32le(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void writeU32le(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
