// The file system every loader reads through: the mounted archives first,
// the plain file system second. Open files form a stack of at most 11;
// only the most recently opened file may be read, and files close in
// reverse order of opening. The archive itself is in fs/archive.h, its
// builders in fs/archive_builder.h, name helpers and folder walks in
// fs/filename.h.
#pragma once

#include <cstdint>

// Opaque handle: an archive's stream, an image member or a plain file.
struct ZnFile;

struct ZnFsConfig {
    int32_t directoryEntries; // capacity of directory scans and new archives
    int32_t archiveCount;     // mount slots, clamped to 2
    int32_t archiveCapacity0; // entry slots of mount slot 0
    int32_t archiveCapacity1; // entry slots of mount slot 1
    int32_t nameLength;       // bytes per name in the directory-scan pool
    int32_t memorySize;       // out: the computed need in bytes
    void *memoryBlock;        // the block handed over by the start-up
};

int znFsComputeSize(ZnFsConfig *config);
int znFsInit(ZnFsConfig *config);
void znFsGetConfig(ZnFsConfig *out);
void znFsShutdown();

// Called after every 32 KB window refill with the byte count (nullptr clears).
using LoadProgressFn = void (*)(int bytes);
void setLoadProgressCallback(LoadProgressFn fn);

ZnFile *znFileOpen(const char *path);
// Returns itemSize x itemCount when every byte was read, else 0.
int znFileRead(void *destination, int itemSize, int itemCount, ZnFile *handle);
// The next byte sign-extended (0xFF reads as -1), or -1 on failure. A byte
// 0xFF and the end read alike: loop on a count or on znFileGood, never
// "until -1" over data that may hold 0xFF.
int znFileGetc(ZnFile *handle);
int znFileGood(ZnFile *handle);
int znFileTell(ZnFile *handle);
int znFileSize(ZnFile *handle);
// Seeking may reopen the file, so it takes the handle's address; 0 on success.
int znFileSeek(ZnFile **handle, int offset, int whence);
int znFileClose(ZnFile *handle);
int znFileExists(const char *path);

// Reads that failed because a file's data ended short or would not decode
// (a cut or damaged archive, a file cut while open), counted from the
// start; a read past a file's end is no such failure. The file reads
// nothing more until it is opened again. A loader notes the count before
// its load and asks znFileUnreadableSince afterwards, so a load is not
// taken for whole when a reader let a failed read pass.
int znFileReadFailures();
// The path of the file the last such read failed on when one failed since
// the count was mark; else nullptr.
const char *znFileUnreadableSince(int mark);
int znFileSizeByName(const char *path);
void znSetByteSwap(int on);

// Operating-system wrappers; each returns 0 for a null argument.
int getCurrentDir(char *buffer); // 1023-byte buffer, '/' separators, trailing '/'
int changeDir(const char *path);
int makeDir(const char *path);
int removeDir(const char *path);
int deleteFile(const char *path);
int copyFile(const char *newPath, const char *existingPath);
