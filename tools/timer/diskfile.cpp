/*
 * Wraps a POSIX descriptor in a file object that reports open failures first as Windows error
 * numbers, then as kFile codes, and keeps a readable error text per file. fileOpen turns access,
 * sharing and creation flags into open, a nonblocking flock and ftruncate, retrying on sharing
 * conflicts. With kMemoryImage the whole file is loaded into a MemoryFile, and reads, writes,
 * seeks and truncation go to that image until fileSyncImage or fileClose writes it back. Byte
 * ranges are locked with open-file-description record locks, and every disk read or write first
 * probes for a lock held by another opener. The whole-file helpers at the end open, transfer and
 * close in one call.
 */
#include "tools/timer/diskfile.h"

#include "tools/timer/console.h"
#include "tools/timer/system.h"
#include "tools/timer/text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Windows error numbers the open failures are expressed in.
enum {
    // Numeric error codes that windowsErrorFromErrno produces and fileErrorFromWindows consumes;
    // fileOpen passes each failure through both.
    kWinFileNotFound = 2,
    kWinPathNotFound = 3,
    kWinTooManyOpenFiles = 4,
    kWinAccessDenied = 5,
    kWinGeneralFailure = 31,
    kWinSharingViolation = 32,
    kWinFileExists = 80,
    kWinInvalidParameter = 87,
    kWinInvalidName = 123,
};

// fileWrite hands the disk at most this many bytes per write call.
constexpr int32_t kWriteChunk = 1048576;

// ---------------------------------------------------------------- MemoryFile

bool MemoryFile::read(void *buffer, int32_t count)
{
    // The null check comes before the count check, so read(nullptr, 0) fails while a zero count
    // with a real buffer succeeds. On a short read the available bytes are copied, the rest of the
    // buffer is zeroed and the position moves to the end. Example: length 10, position 8, count 5
    // copies 2 bytes, zeroes 3, leaves position 10 and returns false.
    if (buffer == nullptr)
        return false;
    if (count <= 0)
        return count == 0;
    int32_t length = content.length;
    // The sum is widened so that a large count cannot overflow past the length check.
    if ((int64_t)position + count <= length) {
        copyBytes(buffer, content.data + position, count);
        position += count;
        return true;
    }
    int32_t available = length - position;
    if (available < 0)
        available = 0;
    copyBytes(buffer, content.data + position, available);
    memset((char *)buffer + available, 0, (size_t)(count - available));
    position = length;
    return false;
}

bool MemoryFile::peek(uint8_t *out)
{
    // Reads the byte at the position without moving it. Both ends are checked, so a position at or
    // past the end fails.
    if (position < 0 || position >= content.length)
        return false;
    *out = (uint8_t)content.data[position];
    return true;
}

uint8_t MemoryFile::peekByte()
{
    uint8_t byte = 0;
    // A zero result means either a zero byte or no byte to read.
    return peek(&byte) ? byte : 0;
}

bool MemoryFile::seek(int32_t to)
{
    // Position equal to the length is allowed: it is the end of the content.
    if (to < 0 || to > content.length)
        return false;
    position = to;
    return true;
}

bool MemoryFile::skip(int32_t distance)
{
    // Widened so that a large distance is rejected instead of wrapping.
    int64_t to = (int64_t)tell() + distance;
    if (to < 0 || to > INT32_MAX)
        return false;
    return seek((int32_t)to);
}

bool MemoryFile::write(const void *buffer, int32_t count)
{
    // A zero count succeeds even with a null buffer.
    if (count <= 0)
        return count == 0;
    if (buffer == nullptr)
        return false;
    int64_t end = (int64_t)position + count;
    // The end is kept below INT32_MAX so that the length still fits in int32_t. Example: length 4,
    // position 2, count 5 gives end 7, so the content grows to 7 bytes before the copy.
    if (end > INT32_MAX - 1)
        return false;
    if (end > content.length && stringSetLength(&content, (int32_t)end) == nullptr)
        return false;
    memmove(content.data + position, buffer, (size_t)count);
    position = (int32_t)end;
    return true;
}

void MemoryFile::reset()
{
    position = 0;
    stringFree(&content);
}

void MemoryFile::truncate()
{
    // Only shrinks the content. A position of zero or less frees it entirely instead of setting
    // the length to zero.
    if (position < content.length) {
        if (position <= 0)
            stringFree(&content);
        else
            stringSetLength(&content, position);
    }
}

// ---------------------------------------------------------------- errors

const char *fileErrorText(int code)
{
    static const char *const texts[] = {
        "The file was successfully opened.",
        "An unknown error occurred.",
        "The filename is invalid.",
        "The file was not found.",
        "The directory does not exist.",
        "The file is locked by another application.",
        "Failed to read the file into memory.",
        "Failed to write data to the file.",
        "Too many files are already open.",
        "An invalid parameter was used.",
        "The file already exists.",
        "Too many indexed files exist.",
        "Access denied.",
        "The file's Read-Only attribute is set.",
        "The file's contents are corrupted.",
        "Deletion failed.",
        "The file is too large to load into memory.",
    };
    // Negative or out-of-range codes get the unknown-error text instead of reading past the table.
    if (code < 0 || code >= (int)(sizeof texts / sizeof texts[0]))
        return texts[kFileUnknownError];
    return texts[code];
}

// Used to tell a missing file from a missing directory.
static bool isDirectory(const char *path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int windowsErrorFromErrno(int error, const char *path)
{
    switch (error) {
    case ENOENT: {
        DynString directory = directoryOfPath(path);
        // An empty directory part means a bare name, which is checked against the current
        // directory. Example: for "a/b.txt" with no directory "a", this gives kWinPathNotFound;
        // with "a" present, kWinFileNotFound.
        return isDirectory(directory.length > 0 ? directory.data : ".") ? kWinFileNotFound : kWinPathNotFound;
    }
    case ENOTDIR:
        return kWinPathNotFound;
    case EMFILE:
    case ENFILE:
        return kWinTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return kWinAccessDenied;
    // flock with LOCK_NB reports a conflicting lock as EWOULDBLOCK; platformOpen also maps EINTR
    // onto it.
    case EWOULDBLOCK:
        return kWinSharingViolation;
    case EEXIST:
        return kWinFileExists;
    case EINVAL:
        return kWinInvalidParameter;
    case ENAMETOOLONG:
    case EILSEQ:
        return kWinInvalidName;
    default:
        return kWinGeneralFailure;
    }
}

// The read-only attribute of this host: a regular file nobody may write.
static bool hasReadOnlyAttribute(const char *path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
}

int fileErrorFromWindows(int windowsError, bool writeAsked, const char *path)
{
    switch (windowsError) {
    case kWinFileNotFound:
        return kFileNotFound;
    case kWinPathNotFound:
        return kFileNoDirectory;
    case kWinTooManyOpenFiles:
        return kFileTooManyOpen;
    case kWinAccessDenied:
        // A refused write to a file with no write permission bits (for example mode 0444) is
        // reported as read-only rather than as access denied.
        return (writeAsked && hasReadOnlyAttribute(path)) ? kFileReadOnly : kFileAccessDenied;
    case kWinSharingViolation:
        return kFileLocked;
    case kWinFileExists:
        return kFileExists;
    case kWinInvalidParameter:
        return kFileBadParameter;
    case kWinInvalidName:
        return kFileBadName;
    default:
        return kFileUnknownError;
    }
}

// ---------------------------------------------------------------- DiskFile

DiskFile::DiskFile()
{
    // Sets only the descriptor, mapping and mode fields; the strings and lists keep their own
    // construction.
    fileInit(this);
}

DiskFile::~DiskFile()
{
    // Going through fileClose means a modified memory image is written back before the object
    // disappears.
    fileDestroy(this);
}

void fileInit(DiskFile *file)
{
    file->handle = -1;
    file->mappingSize = 0;
    file->mappingWritable = false;
    file->mappedView = nullptr;
    file->mappedLength = 0;
    file->memoryImage = false;
    file->imageModified = false;
    file->flushAfterWrite = false;
    file->readable = false;
    file->writable = false;
}

void fileDestroy(DiskFile *file)
{
    // Closing comes first so the image is synced while it still exists; only then is it reset.
    fileClose(file);
    file->positionStack.clear();
    file->lockedRanges.clear();
    file->image.reset();
    stringFree(&file->path);
    stringFree(&file->errorText);
}

static void setErrorText(DiskFile *file, const char *text)
{
    stringAssignText(&file->errorText, text);
}

static void setSystemErrorText(DiskFile *file, int error)
{
    // Also records the error as the last system error, so both channels report the same number.
    setLastSystemError(error);
    DynString text = systemErrorText(error);
    stringAssignString(&file->errorText, &text);
}

// A shared lock where the open lets others read and also write when it
// writes itself; an exclusive lock for every other sharing.
static bool takesSharedLock(bool writeAccess, uint32_t sharing)
{
    // Example: a write open that shares only reading takes an exclusive lock; a read-only open
    // that shares reading takes a shared one.
    return (sharing & kShareRead) && (!writeAccess || (sharing & kShareWrite));
}

// One open attempt; returns the descriptor, or -1 with *error set.
static int platformOpen(const char *path, uint32_t creation, bool readAccess, bool writeAccess,
                        uint32_t sharing, int *error)
{
    // O_CLOEXEC keeps the descriptor out of child processes. O_CREAT uses mode 0666, which the
    // process umask then narrows.
    int flags = O_CLOEXEC;
    if (readAccess && writeAccess)
        flags |= O_RDWR;
    else if (writeAccess)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (creation == kOpenAlways || creation == kCreateAlways)
        flags |= O_CREAT;
    else if (creation == kCreateNew)
        flags |= O_CREAT | O_EXCL;
    int fd = open(path, flags, 0666);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat info;
    // Opening a directory read-only succeeds on POSIX, so it is rejected here to match the
    // access-denied result the mapping expects.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        *error = EISDIR;
        return -1;
    }
    // Nonblocking, so a conflicting lock fails at once and fileOpen decides whether to wait and
    // retry.
    if (flock(fd, (takesSharedLock(writeAccess, sharing) ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        *error = errno == EINTR ? EWOULDBLOCK : errno;
        close(fd);
        return -1;
    }
    // Truncate only once the lock is held, so a refused open changes nothing.
    if (creation == kCreateAlways && ftruncate(fd, 0) != 0) {
        *error = errno;
        close(fd);
        return -1;
    }
    return fd;
}

// Turns the path-kind bits into the name that is actually opened. The temp kinds create a fresh
// name from the given directory, from the directory of the given path, or from the default temp
// directory. kPathInTemp joins the path to the temp directory, and any other kind copies the path
// unchanged.
static DynString resolvePath(const char *path, uint32_t kind)
{
    switch (kind) {
    case kPathNewTemp:
        return tempFileName("");
    case kPathNewTempIn:
        return tempFileName(path);
    case kPathNewTempBeside: {
        DynString directory = directoryOfPath(path);
        return tempFileName(directory.data);
    }
    case kPathInTemp: {
        DynString directory = tempDirectory();
        return joinPath(directory.data, path);
    }
    default: {
        DynString same;
        stringAssignText(&same, path);
        return same;
    }
    }
}

int fileOpen(DiskFile *file, const char *path, uint32_t mode, uint32_t attributes)
{
    (void)attributes; // the host keeps no Windows attributes
    fileClose(file);
    uint32_t kind = mode & kPathKindMask;
    // An empty path is accepted only when the kind shares bits with kPathNewTemp, because then the
    // name is generated.
    if (isEmptyText(path) && !(kind & kPathNewTemp)) {
        stringFree(&file->path);
        return kFileBadName;
    }
    bool readAccess = !(mode & kNoReadAccess);
    bool writeAccess = !(mode & kNoWriteAccess);
    uint32_t sharing = mode & (kShareRead | kShareWrite);
    // A write-only open that shares writing also shares reading, so takesSharedLock gives it a
    // shared lock instead of an exclusive one.
    if (!readAccess && (mode & kShareWrite))
        sharing |= kShareRead;
    if (!writeAccess && (mode & kShareRead))
        sharing |= kShareWrite;
    uint32_t creation = mode & kCreationMask;
    // A generated temp name is always created, and truncated if it already exists.
    if (kind == kPathNewTemp || kind == kPathNewTempIn || kind == kPathNewTempBeside)
        creation = kCreateAlways;

    DynString resolved = resolvePath(path, kind);
    // The resolved name is stored before opening, so error reports show it even when the open
    // fails.
    stringAssignString(&file->path, &resolved);
    const char *openPath = stringText(&resolved);

    int attempts = 0;
    int fd = -1;
    // Both retry rules advance the same attempts counter. Without kRetryOnce, sharing violations
    // give up to six opens about 100 ms apart. With kRetryOnce and repeated sharing violations,
    // the counter runs 1, 3, 5, 7, so there are four opens in all.
    for (;;) {
        int error = 0;
        fd = platformOpen(openPath, creation, readAccess, writeAccess, sharing, &error);
        if (fd >= 0)
            break;
        int windowsError = windowsErrorFromErrno(error, openPath);
        if (mode & kRetryOnce) {
            if (attempts++ == 0) {
                sleepMs(150);
                continue;
            }
        }
        if (windowsError == kWinSharingViolation && !(mode & kNoSharingRetry)) {
            if (attempts++ < 5) {
                sleepMs(100);
                continue;
            }
        }
        // The raw errno is kept as the last system error; the caller gets the translated kFile
        // code.
        setLastSystemError(error);
        return fileErrorFromWindows(windowsError, writeAccess, openPath);
    }

    file->handle = fd;
    file->readable = readAccess;
    file->writable = writeAccess;
    if (mode & kMemoryImage) {
        // Loaded before memoryImage is set, so fileLoadImage reads from the disk, not from the
        // empty image.
        if (!fileLoadImage(file, &file->image.content)) {
            fileClose(file);
            return kFileReadFailed;
        }
        file->image.position = 0;
        file->memoryImage = true;
        file->imageModified = false;
    }
    // With an image loaded, this moves the image position to its end instead of the disk position.
    if (mode & kAppend)
        fileSeekFromEnd(file, 0);
    // Still returns kFileOk. An unmodified image is discarded by the close, so this only tests
    // that the file can be opened.
    if (mode & kCloseAfterOpen)
        fileClose(file);
    return kFileOk;
}

int fileOpenRequired(DiskFile *file, const char *path, uint32_t mode, uint32_t attributes)
{
    int code = fileOpen(file, path, mode, attributes);
    if (code != kFileOk) {
        setErrorText(file, fileErrorText(code));
        // The error text is stored whether or not the open is required; only required opens report
        // it through fatalf.
        if (mode & kOpenRequired)
            fatalf("Failed to open required file:\r\n%s\r\n\r\n%s", stringText(&file->path),
                   stringText(&file->errorText));
    }
    return code;
}

void fileSyncImage(DiskFile *file)
{
    if (file->handle < 0 || !file->memoryImage || !file->imageModified)
        return;
    // The image flags are cleared first so that seek, write and fileTruncateHere below act on the
    // disk descriptor, not on the image. Truncating after the write removes any old bytes beyond
    // the image's length.
    file->memoryImage = false;
    file->imageModified = false;
    if (file->seek(0)) {
        file->write(file->image.content.data, file->image.content.length);
        fileTruncateHere(file);
    }
    file->image.reset();
}

// A request over a range for the open-file-description record locks.
static struct flock lockRegion(short type, uint64_t offset, int64_t length)
{
    // Open-file-description locks require l_pid to be zero.
    struct flock region = {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = (off_t)offset;
    region.l_len = (off_t)length;
    region.l_pid = 0;
    return region;
}

static bool rangesOverlap(uint64_t a, int64_t aLength, uint64_t b, int64_t bLength)
{
    // Ranges are half-open. Example: 10 with length 5 covers 10 to 14, so a range at 15 does not
    // overlap it but one at 14 does.
    return a < b + (uint64_t)bLength && b < a + (uint64_t)aLength;
}

bool fileLockRange(DiskFile *file, uint32_t offset, int32_t length)
{
    if (file->handle < 0) {
        setErrorText(file, "File not open");
        return false;
    }
    if (length <= 0) {
        setErrorText(file, "Illegal lock range");
        return false;
    }
    // A range is locked once: unlocking one of two overlapping ranges would
    // otherwise free the bytes the other still claims.
    Iterator it;
    for (LockedRange *held = file->lockedRanges.iterateFirst(&it); held; held = file->lockedRanges.iterateNext(&it))
        if (rangesOverlap(offset, length, held->offset, held->length)) {
            setErrorText(file, "The range is already locked");
            return false;
        }
    // A write lock requires a descriptor opened for writing, so read-only files take read locks.
    struct flock region = lockRegion(file->writable ? F_WRLCK : F_RDLCK, offset, length);
    if (fcntl(file->handle, F_OFD_SETLK, &region) != 0) {
        // A range that another description holds fails with EAGAIN or EACCES; this is reported as
        // a locked file.
        if (errno == EAGAIN || errno == EACCES)
            setErrorText(file, fileErrorText(kFileLocked));
        else
            setSystemErrorText(file, errno);
        return false;
    }
    file->lockedRanges.add(LockedRange{offset, length});
    return true;
}

int32_t fileUnlockAll(DiskFile *file)
{
    int32_t count = 0;
    // Pops ranges from the end. The list is emptied even when the file is already closed, in which
    // case nothing is sent to fcntl. Returns the number of ranges removed.
    while (LockedRange *range = file->lockedRanges.lastElement()) {
        if (file->handle >= 0) {
            struct flock region = lockRegion(F_UNLCK, range->offset, range->length);
            fcntl(file->handle, F_OFD_SETLK, &region);
        }
        file->lockedRanges.removeLast();
        count++;
    }
    return count;
}

// True when another opener holds a lock over the count bytes from the file
// position that a read (or a write) would touch.
static bool lockedByOthers(DiskFile *file, int32_t count, bool writing)
{
    // Checks count bytes starting at the current position. F_OFD_GETLK ignores locks held through
    // this same description, so the file's own locked ranges never block it. Any failure of the
    // probe counts as not locked.
    off_t at = lseek(file->handle, 0, SEEK_CUR);
    if (at < 0)
        return false;
    struct flock probe = lockRegion(writing ? F_WRLCK : F_RDLCK, (uint64_t)at, count);
    if (fcntl(file->handle, F_OFD_GETLK, &probe) != 0)
        return false;
    return probe.l_type != F_UNLCK;
}

void fileClose(DiskFile *file)
{
    // The view is unmapped before the descriptor is closed.
    fileReleaseMapping(file);
    if (file->memoryImage)
        fileSyncImage(file);
    // The image lives only while the file is open.
    file->memoryImage = false;
    file->imageModified = false;
    file->image.reset();
    // Record locks are dropped explicitly before close, and the bookkeeping list is emptied.
    fileUnlockAll(file);
    if (file->handle >= 0)
        close(file->handle);
    file->handle = -1;
    file->positionStack.clear();
    file->readable = false;
    file->writable = false;
}

bool fileReadBlock(DiskFile *file, void *buffer, int32_t count)
{
    if (!file->readable) {
        setErrorText(file, "Read access denied");
        return false;
    }
    // Image reads never touch the disk or probe for locks.
    if (file->memoryImage) {
        if (!file->image.read(buffer, count)) {
            setErrorText(file, "Read past end of file");
            return false;
        }
        return true;
    }
    if (file->handle < 0) {
        setErrorText(file, "File not open");
        return false;
    }
    if (lockedByOthers(file, count, false)) {
        setErrorText(file, fileErrorText(kFileLocked));
        return false;
    }
    char *to = (char *)buffer;
    int32_t done = 0;
    // Loops because read may return fewer bytes than asked. Interrupted calls are repeated, and a
    // zero return means end of file. Bytes read before the end stay in the buffer even though the
    // call fails.
    while (done < count) {
        ssize_t got = ::read(file->handle, to + done, (size_t)(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            setSystemErrorText(file, errno);
            return false;
        }
        if (got == 0)
            break;
        done += (int32_t)got;
    }
    if (done < count) {
        setErrorText(file, "Read past end of file");
        return false;
    }
    return true;
}

bool DiskFile::read(void *buffer, int32_t count)
{
    // A zero count succeeds before the null-buffer check.
    if (count == 0)
        return true;
    if (count < 0) {
        DynString text = stringFormat("Illegal block size %d", count);
        stringAssignString(&errorText, &text);
        return false;
    }
    if (buffer == nullptr) {
        setErrorText(this, "read(NULL)");
        return false;
    }
    return fileReadBlock(this, buffer, count);
}

bool fileWrite(DiskFile *file, const void *buffer, int32_t count)
{
    if (count == 0)
        return true;
    if (count < 0) {
        setErrorText(file, "Illegal block size");
        return false;
    }
    if (!file->writable) {
        setErrorText(file, "Write access denied");
        return false;
    }
    if (buffer == nullptr) {
        setErrorText(file, "write(NULL)");
        return false;
    }
    // Image writes only mark the image modified; the disk changes at fileSyncImage or fileClose.
    if (file->memoryImage) {
        if (!file->image.write(buffer, count))
            return false;
        file->imageModified = true;
        return true;
    }
    if (file->handle < 0)
        return false;
    if (lockedByOthers(file, count, true)) {
        setErrorText(file, fileErrorText(kFileLocked));
        return false;
    }
    const char *from = (const char *)buffer;
    int32_t done = 0;
    // Writes in kWriteChunk pieces. A partial write counts as failure and is not resumed, and an
    // interrupted call repeats the same chunk.
    while (done < count) {
        int32_t chunk = count - done < kWriteChunk ? count - done : kWriteChunk;
        ssize_t written = ::write(file->handle, from + done, (size_t)chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            setSystemErrorText(file, errno);
            return false;
        }
        if (written < chunk) {
            setErrorText(file, "Not all data could be written");
            return false;
        }
        done += chunk;
    }
    // With flushAfterWrite set, each successful disk write is followed by fsync.
    if (file->flushAfterWrite)
        fileFlush(file);
    return true;
}

bool DiskFile::write(const void *buffer, int32_t count)
{
    return fileWrite(this, buffer, count);
}

int32_t DiskFile::tell()
{
    if (memoryImage)
        return image.tell();
    if (handle < 0)
        return -1;
    off_t at = lseek(handle, 0, SEEK_CUR);
    // Offsets beyond the int32_t range are reported as -1, the same as a closed file.
    return (at < 0 || at > INT32_MAX) ? -1 : (int32_t)at;
}

bool DiskFile::seek(int32_t position)
{
    if (memoryImage)
        return image.seek(position);
    if (handle < 0 || position < 0)
        return false;
    // Success means lseek landed exactly on the requested offset.
    return lseek(handle, position, SEEK_SET) == position;
}

bool DiskFile::skip(int32_t distance)
{
    if (memoryImage)
        return image.skip(distance);
    if (handle < 0)
        return false;
    // Disk skips may move past the end of the file; image skips stop at the image's end.
    return lseek(handle, distance, SEEK_CUR) >= 0;
}

bool DiskFile::peek(uint8_t *out)
{
    // Peeks by reading one byte and stepping back, so it works for both the image and the disk.
    if (!read(out, 1))
        return false;
    skip(-1);
    return true;
}

uint8_t DiskFile::peekByte()
{
    uint8_t byte = 0;
    return peek(&byte) ? byte : 0;
}

bool DiskFile::isValidPosition()
{
    int32_t at = tell();
    // True only for a position that has a byte under it: from 0 up to size minus one.
    return at >= 0 && at < fileSize(this);
}

bool fileSeekFromEnd(DiskFile *file, int32_t distance)
{
    // With distance 0, both branches move to the end of the content.
    if (file->memoryImage)
        return file->image.seek(file->image.content.length - distance);
    if (file->handle < 0)
        return false;
    return lseek(file->handle, distance, SEEK_END) >= 0;
}

bool fileFlush(DiskFile *file)
{
    // Only the disk is synced; a memory image is written out by fileSyncImage.
    if (file->handle < 0)
        return false;
    return fsync(file->handle) == 0;
}

bool fileTruncateHere(DiskFile *file)
{
    if (!file->writable)
        return false;
    // Cuts the image at its own position and marks it modified; the disk is cut when the image is
    // synced.
    if (file->memoryImage) {
        file->image.truncate();
        file->imageModified = true;
        return true;
    }
    if (file->handle < 0)
        return false;
    int32_t at = file->tell();
    // Cutting under a mapping would leave its view over missing pages.
    if (at < 0 || (file->mappingSize > 0 && at < file->mappingSize))
        return false;
    return ftruncate(file->handle, at) == 0;
}

// Returns -1 for a closed file or a failed fstat, so callers can tell it from an empty file.
static int64_t diskSize(DiskFile *file)
{
    struct stat info;
    if (file->handle < 0 || fstat(file->handle, &info) != 0)
        return -1;
    return info.st_size;
}

// Only validates the request and records its size and writability; fileMapView creates the actual
// views. A size of 0 means the current file size. A writable mapping larger than the file extends
// the file first: for example, a 1000-byte file mapped at 4096 becomes 4096 bytes long.
bool fileCreateMapping(DiskFile *file, int64_t size, bool writable)
{
    fileReleaseMapping(file);
    if (file->handle < 0) {
        setErrorText(file, "File not open");
        return false;
    }
    // The image, not the disk, holds the content while it is loaded.
    if (file->memoryImage) {
        setErrorText(file, "The file is held in memory");
        return false;
    }
    if (!file->readable) {
        setErrorText(file, "Read access denied");
        return false;
    }
    if (writable && !file->writable) {
        setErrorText(file, "Write access denied");
        return false;
    }
    int64_t onDisk = diskSize(file);
    if (size < 0 || onDisk < 0) {
        setErrorText(file, "Illegal mapping size");
        return false;
    }
    if (size == 0)
        size = onDisk;
    if (size == 0) {
        setErrorText(file, "Cannot map an empty file");
        return false;
    }
    if (size > onDisk) {
        if (!writable) {
            setErrorText(file, "The mapping is larger than the file");
            return false;
        }
        if (ftruncate(file->handle, (off_t)size) != 0) {
            setSystemErrorText(file, errno);
            return false;
        }
    }
    file->mappingSize = size;
    file->mappingWritable = writable;
    return true;
}

static void unmapView(DiskFile *file)
{
    // A single view is held per file; creating a new view or releasing the mapping unmaps the
    // previous one.
    if (file->mappedView)
        munmap(file->mappedView, file->mappedLength);
    file->mappedView = nullptr;
    file->mappedLength = 0;
}

uint8_t *fileMapView(DiskFile *file, int64_t offset, int64_t length)
{
    unmapView(file);
    if (file->mappingSize <= 0 || file->handle < 0) {
        setErrorText(file, "No file mapping");
        return nullptr;
    }
    // A length of 0 means from the offset to the end of the mapping.
    if (length == 0)
        length = file->mappingSize - offset;
    // Written as a subtraction so that offset plus length cannot overflow.
    if (offset < 0 || length <= 0 || offset > file->mappingSize - length) {
        setErrorText(file, "The view lies outside the mapping");
        return nullptr;
    }
    // Views start on a page; the caller gets the address of its offset.
    int64_t page = sysconf(_SC_PAGESIZE);
    // Example: with 4096-byte pages and offset 5000, the view starts at 4096, spans 904 bytes plus
    // the length, and the caller gets the view address plus 904.
    int64_t start = offset - offset % page;
    size_t span = (size_t)(offset - start + length);
    int protection = PROT_READ | (file->mappingWritable ? PROT_WRITE : 0);
    void *view = mmap(nullptr, span, protection, MAP_SHARED, file->handle, (off_t)start);
    if (view == MAP_FAILED) {
        setSystemErrorText(file, errno);
        return nullptr;
    }
    file->mappedView = (uint8_t *)view;
    file->mappedLength = span;
    return file->mappedView + (offset - start);
}

void fileReleaseMapping(DiskFile *file)
{
    unmapView(file);
    file->mappingSize = 0;
    file->mappingWritable = false;
}

// Answers from the image while one is loaded, so the size includes unsynced writes. Disk sizes
// beyond int32_t are reported as -1.
int32_t fileSize(DiskFile *file)
{
    if (file->memoryImage)
        return file->image.content.length;
    int64_t size = diskSize(file);
    return (size < 0 || size > INT32_MAX) ? -1 : (int32_t)size;
}

// Saves the current position on positionStack and moves to the end; filePopPosition restores it.
// Returns the saved position.
int32_t filePushPositionToEnd(DiskFile *file)
{
    int32_t at = file->tell();
    file->positionStack.add(at);
    fileSeekFromEnd(file, 0);
    return at;
}

int32_t filePopPosition(DiskFile *file)
{
    int32_t *last = file->positionStack.lastElement();
    // INT32_MIN marks an empty stack, since a failed tell already returns -1.
    if (last == nullptr)
        return INT32_MIN;
    int32_t at = *last;
    file->positionStack.removeLast();
    file->seek(at);
    return at;
}

bool fileReadAt(DiskFile *file, int32_t offset, void *buffer, int32_t count)
{
    // Saves the position without moving, then reads at the offset. The pop restores the old
    // position whether or not the read succeeds.
    file->positionStack.add(file->tell());
    bool ok = file->seek(offset) && file->read(buffer, count);
    filePopPosition(file);
    return ok;
}

bool fileLoadImage(DiskFile *file, DynString *target)
{
    if (file->handle < 0)
        return false;
    int32_t size = fileSize(file);
    // An empty file yields a freed target and success; a failed size check yields failure.
    if (size <= 0) {
        stringFree(target);
        return size == 0;
    }
    if (stringSetLengthQuiet(target, size) == nullptr)
        return false;
    // Reads through fileReadAt, so the caller's file position is left unchanged.
    if (!fileReadAt(file, 0, target->data, size)) {
        stringFree(target);
        return false;
    }
    return true;
}

bool fileWriteAtEnd(DiskFile *file, const char *text)
{
    if (file->handle < 0)
        return false;
    if (text == nullptr)
        return true;
    int32_t length = textLength(text);
    // Already at the end, so the text is written in place; otherwise the position is saved and
    // restored around the write.
    if (file->tell() == fileSize(file))
        return file->write(text, length);
    filePushPositionToEnd(file);
    bool ok = file->write(text, length);
    filePopPosition(file);
    return ok;
}

bool fileEndsWithLineBreak(DiskFile *file)
{
    // A closed, empty or unreadable file answers true, so callers appending a line do not add a
    // leading break.
    if (file->handle < 0)
        return true;
    int32_t size = fileSize(file);
    if (size <= 0)
        return true;
    uint8_t last = 0;
    if (!fileReadAt(file, size - 1, &last, 1))
        return true;
    return isLineBreakChar(last);
}

// ---------------------------------------------------------------- whole files

bool writeTextFile(const char *path, const char *text, unsigned flags)
{
    // Opens with kAppend, so the text always goes to the end. A failed open returns at once, but a
    // failed write closes the file and retries, up to ten times 100 ms apart, unless kTextNoRetry
    // is set. On a retry the line-break check runs again; if the break was written before, it is
    // not added a second time.
    if (isEmptyText(path))
        return false;
    uint32_t mode = kAppend | ((flags & kTextMustExist) ? kOpenExisting : kOpenAlways);
    DiskFile file;
    for (int attempt = 0; attempt < 10; attempt++) {
        if (fileOpenRequired(&file, path, mode, kAttributeNormal) != kFileOk)
            return false;
        if ((flags & kTextAppendLine) && !fileEndsWithLineBreak(&file))
            fileWriteAtEnd(&file, "\r\n");
        if (text == nullptr) {
            fileClose(&file);
            return true;
        }
        if (file.write(text, textLength(text))) {
            fileClose(&file);
            return true;
        }
        if (flags & kTextNoRetry) {
            fileClose(&file);
            return false;
        }
        sleepMs(100);
        fileClose(&file);
    }
    return false;
}

// kWholeText asks for the length to be taken from data as text. The mode carries only
// kCreateAlways, so the file is opened for reading and writing with no sharing, under an exclusive
// lock, and is truncated only once that lock is held.
int writeWholeFile(const char *path, const void *data, int32_t length)
{
    if (isEmptyText(path))
        return kFileBadName;
    if (length == kWholeText)
        length = textLength((const char *)data);
    DiskFile file;
    int code = fileOpen(&file, path, kCreateAlways, kAttributeNormal);
    if (code != kFileOk) {
        setErrorText(&file, fileErrorText(code));
        return code;
    }
    if (data != nullptr && length > 0 && !file.write(data, length)) {
        fileClose(&file);
        return kFileWriteFailed;
    }
    fileClose(&file);
    return kFileOk;
}

int writeStringToFile(const char *path, const DynString *text)
{
    // Writes exactly the string's stored length.
    return writeWholeFile(path, text->data, text->length);
}

// out is freed first, so it is empty after any failure. The open is read-only with shared reading,
// so it succeeds alongside other readers. Sizes above INT32_MAX - 1 are refused, and an empty file
// returns kFileOk with a freed string.
int readWholeFile(const char *path, DynString *out)
{
    stringFree(out);
    if (isEmptyText(path))
        return kFileBadName;
    DiskFile file;
    int code = fileOpen(&file, path, kOpenExisting | kNoWriteAccess | kShareRead, kAttributeNormal);
    if (code != kFileOk) {
        setErrorText(&file, fileErrorText(code));
        return code;
    }
    int64_t size = diskSize(&file);
    if (size > INT32_MAX - 1)
        code = kFileTooLarge;
    else if (size > 0 && stringSetLengthQuiet(out, (int32_t)size) == nullptr)
        code = kFileTooLarge;
    else if (size > 0 && !file.read(out->data, (int32_t)size))
        code = kFileReadFailed;
    if (code != kFileOk)
        stringFree(out);
    fileClose(&file);
    return code;
}
