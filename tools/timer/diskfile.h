// Byte streams over memory and over disk files. DiskFile opens files by a
// numeric mode word (creation, access, sharing, retries, memory image,
// temporary names) and reports failures as one of 17 file error codes
// with fixed texts. Sharing between processes is kept with flock: an open
// that lets others read (and write, when it writes itself) takes a shared
// lock, every other open an exclusive one; a refused lock is a sharing
// violation. Locked ranges are open-file-description record locks, so they
// hold against every other opener, in this process or another; a range
// locked by another opener also refuses this file's reads and writes there,
// as the platform the timer was made for does.
#pragma once

#include "tools/timer/containers.h"
#include "tools/timer/dynstring.h"

#include <cstdint>

class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual bool read(void *buffer, int32_t count) = 0;
    // Reads one byte without advancing.
    virtual bool peek(uint8_t *out) = 0;
    // The next byte, 0 when none; does not advance.
    virtual uint8_t peekByte() = 0;
    virtual bool skip(int32_t distance) = 0;
    // -1 when closed.
    virtual int32_t tell() = 0;
    virtual bool seek(int32_t position) = 0;
    // 0 <= position < size.
    virtual bool isValidPosition() = 0;
};

class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    virtual bool write(const void *buffer, int32_t count) = 0;
};

// A byte stream over a DynString: writing overwrites and extends.
class MemoryFile final : public ByteReader, public ByteWriter {
public:
    int32_t position = 0;
    DynString content;

    // Copies what is there; a short read zero-fills the rest, moves to the
    // end and returns false.
    bool read(void *buffer, int32_t count) override;
    bool peek(uint8_t *out) override;
    uint8_t peekByte() override;
    bool skip(int32_t distance) override;
    int32_t tell() override { return position; }
    bool seek(int32_t to) override;
    bool isValidPosition() override { return position >= 0 && position < content.length; }
    bool write(const void *buffer, int32_t count) override;
    void reset();
    // Removes everything from the position on.
    void truncate();
};

// Mode word bits of fileOpen.
enum : uint32_t {
    kOpenAlways = 0x0,
    kOpenExisting = 0x1,
    kCreateNew = 0x2,
    kCreateAlways = 0x3,
    kCreationMask = 0x3,
    kNoReadAccess = 0x8,
    kNoWriteAccess = 0x10,
    kOpenRequired = 0x20,
    kRetryOnce = 0x40,
    kMemoryImage = 0x80,
    kShareRead = 0x100,
    kShareWrite = 0x200,
    kAppend = 0x400,
    kCloseAfterOpen = 0x800,
    kNoSharingRetry = 0x1000,
    kPathNewTemp = 0x20000000,       // a new temporary file in the temporary directory
    kPathNewTempIn = 0x40000000,     // a new temporary file in the directory given as path
    kPathNewTempBeside = 0x80000000, // a new temporary file beside the given path
    kPathInTemp = 0xC0000000,        // the given name inside the temporary directory
    kPathKindMask = 0xE0000000,
};

// File attributes passed to fileOpen ("normal" in every call of the timer).
constexpr uint32_t kAttributeNormal = 0x80;

enum FileError {
    kFileOk = 0,
    kFileUnknownError = 1,
    kFileBadName = 2,
    kFileNotFound = 3,
    kFileNoDirectory = 4,
    kFileLocked = 5,
    kFileReadFailed = 6,
    kFileWriteFailed = 7,
    kFileTooManyOpen = 8,
    kFileBadParameter = 9,
    kFileExists = 10,
    kFileTooManyIndexed = 11,
    kFileAccessDenied = 12,
    kFileReadOnly = 13,
    kFileCorrupt = 14,
    kFileDeleteFailed = 15,
    kFileTooLarge = 16,
};

// writeTextFile flags.
enum : unsigned {
    kTextAppendLine = 1, // start a new line when the file does not end in CR or LF
    kTextNoRetry = 2,
    kTextMustExist = 4,
};

struct LockedRange {
    uint32_t offset;
    int32_t length;
};

class DiskFile final : public ByteReader, public ByteWriter {
public:
    DiskFile();
    ~DiskFile() override;
    DiskFile(const DiskFile &) = delete;
    DiskFile &operator=(const DiskFile &) = delete;

    bool read(void *buffer, int32_t count) override;
    bool peek(uint8_t *out) override;
    uint8_t peekByte() override;
    bool skip(int32_t distance) override;
    int32_t tell() override;
    bool seek(int32_t position) override;
    bool isValidPosition() override;
    bool write(const void *buffer, int32_t count) override;

    int handle = -1;                // file descriptor; -1 when closed
    DynString path;                 // the path actually opened
    List<int32_t> positionStack;    // last in, first out
    MemoryFile image;               // the whole file while memoryImage is on
    DynString errorText;            // text of the last failure
    List<LockedRange> lockedRanges; // unlocked at close
    // The mapping (its size and whether it may be written) and the one view
    // mapped from it; both released at close.
    int64_t mappingSize = 0; // 0: no mapping
    bool mappingWritable = false;
    uint8_t *mappedView = nullptr; // the page-aligned start of the view
    size_t mappedLength = 0;
    bool memoryImage = false;
    bool imageModified = false;
    bool flushAfterWrite = false;
    bool readable = false;
    bool writable = false;
};

void fileInit(DiskFile *file);
void fileDestroy(DiskFile *file);
// Closes, then opens; returns a FileError code.
int fileOpen(DiskFile *file, const char *path, uint32_t mode, uint32_t attributes);
// fileOpen that stores the code's text on failure, and with kOpenRequired
// ends the program.
int fileOpenRequired(DiskFile *file, const char *path, uint32_t mode, uint32_t attributes);
// Writes back a modified image, unlocks, closes; path and error text stay.
void fileClose(DiskFile *file);
bool fileReadBlock(DiskFile *file, void *buffer, int32_t count);
bool fileWrite(DiskFile *file, const void *buffer, int32_t count);
bool fileSeekFromEnd(DiskFile *file, int32_t distance);
bool fileFlush(DiskFile *file);
bool fileTruncateHere(DiskFile *file);
// -1 with no handle or for a file too large for 32 bits.
int32_t fileSize(DiskFile *file);
int32_t filePushPositionToEnd(DiskFile *file);
// INT32_MIN (and no move) when the stack is empty.
int32_t filePopPosition(DiskFile *file);
// Reads at the offset; the position is unchanged afterwards.
bool fileReadAt(DiskFile *file, int32_t offset, void *buffer, int32_t count);
bool fileLoadImage(DiskFile *file, DynString *target);
bool fileWriteAtEnd(DiskFile *file, const char *text);
bool fileEndsWithLineBreak(DiskFile *file);
void fileSyncImage(DiskFile *file);
// Locks length bytes from offset against every other opener: exclusive
// on a file open for writing, shared (others may still read) on one open
// only for reading. False, with the error text, when the file is not open,
// the length is not positive or another opener holds a conflicting lock.
bool fileLockRange(DiskFile *file, uint32_t offset, int32_t length);
// Unlocks and removes every locked range, last first; returns how many.
int32_t fileUnlockAll(DiskFile *file);

// A mapping of the open file's first size bytes (size 0: the whole file).
// A writable mapping needs write access and grows the file to its size; a
// read-only one must lie inside the file. A mapping made before is
// released first.
bool fileCreateMapping(DiskFile *file, int64_t size, bool writable);
// Maps length bytes of the mapping from offset (length 0: to its end) and
// returns their address; null when there is no mapping or the range does
// not lie inside it. A view mapped before is unmapped first; changes to a
// writable view reach the file.
uint8_t *fileMapView(DiskFile *file, int64_t offset, int64_t length);
// Unmaps the view and forgets the mapping.
void fileReleaseMapping(DiskFile *file);

const char *fileErrorText(int code);
// The Windows error number for an errno of a failed open of path (a missing
// file in an existing directory is 2, a missing directory 3).
int windowsErrorFromErrno(int error, const char *path);
// The file error code for a Windows error number of a failed open.
int fileErrorFromWindows(int windowsError, bool writeAsked, const char *path);

bool writeTextFile(const char *path, const char *text, unsigned flags);
// length kWholeText means up to the NUL.
int writeWholeFile(const char *path, const void *data, int32_t length);
int writeStringToFile(const char *path, const DynString *text);
// Never leaves partial content: on failure out is empty.
int readWholeFile(const char *path, DynString *out);
