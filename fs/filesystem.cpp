// The file system: the memory block, the stack of open files with their
// saved windows, and the open/read/seek/close interface over the mounted
// archives and the plain file system; thin wrappers over the host's calls.
#include "fs/filesystem.h"

#include <bit>
#include <climits>
#include <cstring>
#include <lzo1x.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/crc.h"
#include "fs/fs_local.h"

namespace {

constexpr int BYTE_ORDER_MARK = 1234;
// Bytes the need formula counts per directory record and per mount slot;
// the host records are never larger.
constexpr int DIR_RECORD_BUDGET = 13;
constexpr int MOUNT_SLOT_BUDGET = 48;
// Each static_assert ties the need formula in znFsComputeSize to the carving in znFsInit: a host
// record larger than its budget would make the carved tables longer than the computed need, and
// znFsInit would then refuse the block.
static_assert(sizeof(DirRecord) <= DIR_RECORD_BUDGET);
static_assert(sizeof(ArchiveDesc) <= MOUNT_SLOT_BUDGET);
// The entry tables are carved as arrays of ArchiveEntry while the need formula counts
// ARCHIVE_ENTRY_SIZE bytes per entry, so the two must agree exactly.
static_assert(sizeof(ArchiveEntry) == ARCHIVE_ENTRY_SIZE);

// Holds all file-system state. levels is indexed by depth, with level 0 as the sentinel;
// savedWindows[d - 2] keeps the shared window as it stood when level d opened, so closing level d
// can give the level below its window back.
struct FsState {
    ZnFsConfig config;
    int depth;
    FileLevel levels[FS_LEVEL_COUNT];
    int byteOrder;
    int byteSwap;
    // Only grows; znFileUnreadableSince compares it with a mark the caller took earlier.
    int readFailures;
    char unreadable[FS_PATH_SIZE]; // the file of the last failed read
    alignas(16) uint8_t savedWindows[FS_MAX_DEPTH - 1][FS_WINDOW_SIZE];
};

FsState fsState;

// Negative config counts are treated as zero, so the size formula and the carving never multiply
// by a negative number.
int clampCount(int32_t value) { return value < 0 ? 0 : value; }

// The mount slot of an image member handle given out by an open level, or
// -1 when handle is none.
int imageSlotOfHandle(const void *handle)
{
    // Searches from the top level down and looks only at image levels; file-backed handles are
    // matched by archiveSlotOfStream instead.
    for (int d = fsState.depth; d >= 1; --d) {
        const FileLevel *level = &fsState.levels[d];
        if (level->kind == FILE_KIND_IMAGE && level->handle == handle)
            return level->slot;
    }
    return -1;
}

// Pushes an open level; the caller has checked the depth. Saves the window
// of the level below.
FileLevel *pushLevel(const char *path, int kind, int slot, void *handle, int32_t size, int64_t parentPos)
{
    // Depth is raised first, so the new level takes index depth. znFileOpen has already refused
    // when depth reached FS_MAX_DEPTH, so the index stays at most 11.
    ++fsState.depth;
    FileLevel *level = &fsState.levels[fsState.depth];
    level->good = 1;
    level->consumed = 0;
    level->windowPos = 0;
    level->size = size;
    level->parentPos = parentPos;
    level->imageOffset = 0;
    level->failed = 0;
    level->kind = kind;
    level->slot = slot;
    level->handle = handle;
    std::snprintf(level->path, sizeof level->path, "%s", path);
    // Level 1 sits on the sentinel and has no window below it to keep. From level 2 on, the
    // parent's window is saved; opening level 3, for example, saves into slot 1, which znFileClose
    // copies back when depth drops to 2.
    if (fsState.depth >= 2)
        std::memcpy(fsState.savedWindows[fsState.depth - 2], archiveWindowBuffer(), FS_WINDOW_SIZE);
    return level;
}

ZnFile *openMember(const char *path, int slot, ArchiveEntry *entry)
{
    ArchiveDesc *desc = archiveSlot(slot);
    // Refused because the level keeps its size and tell as int32_t.
    if (entry->size > static_cast<uint32_t>(INT32_MAX))
        return nullptr;
    int32_t size = static_cast<int32_t>(entry->size);
    archiveSetCurrentSlot(slot);
    if (desc->isImage) {
        // Only an offset inside the image makes an address to hand out.
        if (entry->offset > archiveImageSize(slot))
            return nullptr;
        uint8_t *image = static_cast<uint8_t *>(desc->stream);
        std::printf("\nOpening:%s", getFileName(path));
        desc->currentEntry = entry;
        // An image member's handle is the address of its first byte inside the image;
        // imageSlotOfHandle and znFileRead recognise the member by this address. The level's
        // parentPos holds the slot's base.
        void *handle = image + entry->offset;
        pushLevel(path, FILE_KIND_IMAGE, slot, handle, size, desc->base);
        return static_cast<ZnFile *>(handle);
    }
    FILE *stream = static_cast<FILE *>(desc->stream);
    // A file-archive member shares its archive's FILE, so the stream itself is the handle. Its
    // current position becomes parentPos, and znFileClose seeks back to it for whoever read the
    // stream before.
    off_t parent = ftello(stream);
    // The member's data start base + offset bytes into the archive stream.
    if (parent < 0 || fseeko(stream, static_cast<off_t>(desc->base) + entry->offset, SEEK_SET) != 0)
        return nullptr;
    desc->currentEntry = entry;
    pushLevel(path, FILE_KIND_ARCHIVE, slot, stream, size, parent);
    return reinterpret_cast<ZnFile *>(stream);
}

ZnFile *openPlain(const char *path)
{
    FILE *stream = std::fopen(path, "rb");
    if (stream == nullptr)
        return nullptr;
    struct stat st;
    // fopen may succeed on a folder, so fstat rejects folders; sizes over INT32_MAX are refused
    // because size is stored as int32_t.
    if (fstat(fileno(stream), &st) != 0 || S_ISDIR(st.st_mode) || st.st_size > INT32_MAX) {
        std::fclose(stream);
        return nullptr;
    }
    // The level's slot of -1 marks a plain file.
    archiveSetCurrentSlot(0);
    pushLevel(path, FILE_KIND_PLAIN, -1, stream, static_cast<int32_t>(st.st_size), 0);
    return reinterpret_cast<ZnFile *>(stream);
}

// Reads k bytes forward in pieces of at most 32 KB; 0 on success, 1 when a
// piece fails.
int skipForward(ZnFile *handle, int64_t k)
{
    if (k < 0)
        return 1;
    while (k > 0) {
        // Pieces are capped at the window size so the block buffer takes each one. For example, k
        // = 70000 with a 32768-byte window reads 32768, 32768 and then 4464 bytes.
        int piece = k < FS_WINDOW_SIZE ? static_cast<int>(k) : FS_WINDOW_SIZE;
        if (znFileRead(archiveBlockBuffer(), 1, piece, handle) != piece)
            return 1;
        k -= piece;
    }
    return 0;
}

// Closes the top file and opens its path again; the new handle (possibly
// NULL) is stored through handle.
bool reopenTop(ZnFile **handle)
{
    // The path is copied first because the reopen writes the level's path field while it reads the
    // name.
    char path[FS_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s", fsState.levels[fsState.depth].path);
    // The close lowers depth by one and the open raises it again, so the reopened file takes the
    // same level and starts at tell 0.
    znFileClose(*handle);
    *handle = znFileOpen(path);
    return *handle != nullptr;
}

// Reverses the first unit of a read on big-endian hosts, as stored data
// are little-endian.
void swapFirstUnit(void *destination, int itemSize, int itemCount)
{
    if constexpr (std::endian::native == std::endian::big) {
        // A read of single bytes with a count of 2, 4 or 8 is treated as one unit of that width;
        // otherwise the item size is the unit. Reading 3 items of 4 bytes, for example, reverses
        // bytes 0 to 3 only.
        int unit = itemSize == 1 ? itemCount : itemSize;
        if (fsState.byteOrder == BYTE_ORDER_MARK || !fsState.byteSwap || (unit != 2 && unit != 4 && unit != 8))
            return;
        uint8_t *p = static_cast<uint8_t *>(destination);
        for (int i = 0; i < unit / 2; ++i) {
            uint8_t t = p[i];
            p[i] = p[unit - 1 - i];
            p[unit - 1 - i] = t;
        }
    } else {
        (void)destination;
        (void)itemSize;
        (void)itemCount;
    }
}

} // namespace

FileLevel *fsTopLevel() { return &fsState.levels[fsState.depth]; }
int fsDepth() { return fsState.depth; }

void fsResetDepth()
{
    // Each level above the sentinel becomes kind none with tell -1 and slot -1; level 0 keeps its
    // values.
    for (int d = 1; d < FS_LEVEL_COUNT; ++d)
        fsState.levels[d] = FileLevel{0, -1, 0, 0, 0, 0, 0, FILE_KIND_NONE, -1, nullptr, {}};
    fsState.depth = 0;
}

void fsNoteReadFailure(FileLevel *level)
{
    // The stored path is overwritten by each later failure, so it names the most recent failed
    // file.
    level->failed = 1;
    ++fsState.readFailures;
    std::snprintf(fsState.unreadable, sizeof fsState.unreadable, "%s", level->path);
}

int znFileReadFailures() { return fsState.readFailures; }

const char *znFileUnreadableSince(int mark)
{
    // With failures since mark, this gives the path of the latest one, not the first one after
    // mark.
    return fsState.readFailures != mark ? fsState.unreadable : nullptr;
}

int znFsComputeSize(ZnFsConfig *config)
{
    if (config == nullptr)
        return 0;
    // The caller's config is changed in place, and the lowered count is what the rest of the
    // formula uses.
    if (config->archiveCount > ARCHIVE_MAX_SLOTS)
        config->archiveCount = ARCHIVE_MAX_SLOTS;
    int slots = clampCount(config->archiveCount);
    int64_t capacities = clampCount(config->archiveCapacity0) + (slots > 1 ? clampCount(config->archiveCapacity1) : 0);
    // Computed in 64 bits. With nameLength 32, 100 directory entries and one slot of capacity 50,
    // the need is 45 × 100 + ARCHIVE_ENTRY_SIZE × 50 + 48.
    int64_t need = static_cast<int64_t>(clampCount(config->nameLength) + DIR_RECORD_BUDGET) * clampCount(config->directoryEntries) +
                   static_cast<int64_t>(ARCHIVE_ENTRY_SIZE) * capacities + static_cast<int64_t>(MOUNT_SLOT_BUDGET) * slots;
    if (need > INT32_MAX)
        return 0;
    config->memorySize = static_cast<int32_t>(need);
    return 1;
}

int znFsInit(ZnFsConfig *config)
{
    if (config == nullptr || config->memoryBlock == nullptr || config->memorySize <= 0)
        return 0;
    if (lzo_init() != LZO_E_OK)
        return 0;
    // memorySize first holds what the caller granted; znFsComputeSize overwrites it with the need,
    // so the grant is kept here for the comparison.
    int32_t granted = config->memorySize;
    if (!znFsComputeSize(config) || config->memorySize > granted)
        return 0;
    fsState.config = *config;

    // Carved in an order that keeps each record aligned; the need formula
    // budgets more per directory record than the host record takes, which
    // covers the alignment of the block's start.
    int slots = clampCount(config->archiveCount);
    int capacities[ARCHIVE_MAX_SLOTS] = {clampCount(config->archiveCapacity0), clampCount(config->archiveCapacity1)};
    int entries = clampCount(config->directoryEntries);
    uint8_t *block = static_cast<uint8_t *>(config->memoryBlock);
    uint8_t *end = block + granted;
    // The start is rounded up to ArchiveDesc alignment, since -address & (align - 1) is the gap to
    // the next multiple. An address ending in 0x1003 with alignment 8 skips 5 bytes.
    uint8_t *at = block + (-reinterpret_cast<uintptr_t>(block) & (alignof(ArchiveDesc) - 1));
    ArchiveDesc *slotRecords = reinterpret_cast<ArchiveDesc *>(at);
    at += sizeof(ArchiveDesc) * static_cast<size_t>(slots);
    // The slot records come first, then each slot's entry table in turn, then the directory
    // records and the name pool.
    for (int i = 0; i < slots; ++i) {
        std::memset(&slotRecords[i], 0, sizeof(ArchiveDesc));
        slotRecords[i].entries = reinterpret_cast<ArchiveEntry *>(at);
        at += sizeof(ArchiveEntry) * static_cast<size_t>(capacities[i]);
    }
    DirRecord *records = reinterpret_cast<DirRecord *>(at);
    at += sizeof(DirRecord) * static_cast<size_t>(entries);
    char *namePool = reinterpret_cast<char *>(at);
    at += static_cast<size_t>(clampCount(config->nameLength)) * static_cast<size_t>(entries);
    // Nothing is handed over unless every table ends inside the granted block.
    if (at > end)
        return 0;

    archiveSetSlots(slotRecords, capacities, slots);
    filenameSetTables(namePool, records, entries, clampCount(config->nameLength));
    fsResetDepth();
    // The sentinel is good with tell -1, so with no file open znFileGood reports 1 and znFileTell
    // reports -1.
    fsState.levels[0] = FileLevel{1, -1, 0, 0, 0, 0, 0, FILE_KIND_NONE, -1, nullptr, {}};
    fsState.byteOrder = BYTE_ORDER_MARK;
    fsState.byteSwap = 1;
    archiveSetCurrentSlot(0);
    crcInit();
    return 1;
}

void znFsGetConfig(ZnFsConfig *out)
{
    if (out != nullptr)
        *out = fsState.config;
}

void znFsShutdown() {}

void setLoadProgressCallback(LoadProgressFn fn) { archiveSetProgress(fn); }

ZnFile *znFileOpen(const char *path)
{
    if (path == nullptr)
        return nullptr;
    size_t length = std::strlen(path);
    // Rejects empty names, names ending in '/', and names that would not fit whole in a level's
    // path field.
    if (length == 0 || path[length - 1] == '/' || length >= static_cast<size_t>(FS_PATH_SIZE))
        return nullptr;
    // Checked before pushing: the levels end at the eleventh.
    if (fsState.depth >= FS_MAX_DEPTH)
        return nullptr;
    ArchiveEntry *entry = nullptr;
    // The mounted archives are searched first; the plain file system is tried only when no archive
    // holds the name.
    int slot = archiveLookup(path, &entry);
    if (slot >= 0)
        return openMember(path, slot, entry);
    return openPlain(path);
}

int znFileRead(void *destination, int itemSize, int itemCount, ZnFile *handle)
{
    if (handle == nullptr)
        return 0;
    int result;
    // Dispatches by handle: a file archive's stream first, then an image member, and anything else
    // is read as a plain file. Archives of the block version go through the compressed readers.
    int slot = archiveSlotOfStream(handle);
    if (slot >= 0) {
        archiveSetCurrentSlot(slot);
        FILE *stream = reinterpret_cast<FILE *>(handle);
        result = archiveSlot(slot)->version == ARCHIVE_VERSION_BLOCKS
                     ? packReadCompressedStream(destination, itemSize, itemCount, stream)
                     : packReadRawStream(destination, itemSize, itemCount, stream);
    } else if ((slot = imageSlotOfHandle(handle)) >= 0) {
        archiveSetCurrentSlot(slot);
        const uint8_t *member = reinterpret_cast<const uint8_t *>(handle);
        result = archiveSlot(slot)->version == ARCHIVE_VERSION_BLOCKS
                     ? packReadCompressedImage(destination, itemSize, itemCount, member)
                     : packReadRawImage(destination, itemSize, itemCount, member);
    } else {
        result = packReadRawStream(destination, itemSize, itemCount, reinterpret_cast<FILE *>(handle));
    }
    if (result != 0)
        swapFirstUnit(destination, itemSize, itemCount);
    return result;
}

int znFileGetc(ZnFile *handle)
{
    // Read through a signed char, so a byte 0xFF sign-extends to -1.
    signed char c;
    if (znFileRead(&c, 1, 1, handle) != 1)
        return -1;
    return c;
}

// These three ignore the handle and report the top level's fields, since only the most recently
// opened file is read.
int znFileGood(ZnFile *) { return fsState.levels[fsState.depth].good; }
int znFileTell(ZnFile *) { return fsState.levels[fsState.depth].consumed; }
int znFileSize(ZnFile *) { return fsState.depth >= FS_LEVEL_COUNT ? 0 : fsState.levels[fsState.depth].size; }

int znFileSeek(ZnFile **handle, int offset, int whence)
{
    if (handle == nullptr || *handle == nullptr || fsState.depth <= 0)
        return 1;
    FileLevel *level = &fsState.levels[fsState.depth];
    switch (whence) {
    case 0:
        // With any archive mounted, an absolute seek reopens the file and reads forward offset
        // bytes from its start.
        if (znArchiveMountedCount() > 0) {
            if (!reopenTop(handle))
                return 1;
            return skipForward(*handle, offset);
        }
        if (offset == level->consumed)
            return 0;
        if (offset > level->consumed && static_cast<int64_t>(offset) - level->consumed <= FS_WINDOW_SIZE)
            return skipForward(*handle, static_cast<int64_t>(offset) - level->consumed);
        if (offset < 0)
            return 1;
        {
            // Otherwise the stream goes to the window boundary below offset and the rest is read
            // through. Offset 100000 with a 32768-byte window gives start 98304 and then reads
            // 1696 bytes.
            int32_t start = offset & ~(FS_WINDOW_SIZE - 1);
            if (fseeko(reinterpret_cast<FILE *>(*handle), start, SEEK_SET) != 0)
                return 1;
            // The stream stands at a window boundary again: a refill that
            // failed before no longer holds the file's reads.
            level->consumed = start;
            level->windowPos = 0;
            level->good = 1;
            level->failed = 0;
            return skipForward(*handle, offset - start);
        }
    case 1:
        // Relative seeks go forward only, by reading.
        return offset < 0 ? 1 : skipForward(*handle, offset);
    case 2: {
        // offset counts back from the end: the file is reopened and size - offset bytes are read,
        // so size 5000 with offset 200 lands at 4800.
        int size = znFileSizeByName(level->path);
        if (offset > size)
            return 1;
        if (!reopenTop(handle))
            return 1;
        return skipForward(*handle, static_cast<int64_t>(size) - offset);
    }
    default:
        return 1;
    }
}

int znFileClose(ZnFile *handle)
{
    if (handle == nullptr || fsState.depth <= 0)
        return 0;
    FileLevel *level = &fsState.levels[fsState.depth];
    int result = 0;
    // A file-archive member shares its archive's stream, so the stream is sent back to parentPos
    // rather than closed. An image member owns nothing to close, and only a plain file is passed
    // to fclose.
    int slot = archiveSlotOfStream(handle);
    if (slot >= 0)
        result = fseeko(reinterpret_cast<FILE *>(handle), level->parentPos, SEEK_SET);
    else if (imageSlotOfHandle(handle) < 0)
        std::fclose(reinterpret_cast<FILE *>(handle));
    level->good = 0;
    level->consumed = -1;
    level->kind = FILE_KIND_NONE;
    level->handle = nullptr;
    --fsState.depth;
    // After the pop, the level now on top gets back the window saved when the closed level opened.
    if (fsState.depth >= 1)
        std::memcpy(archiveWindowBuffer(), fsState.savedWindows[fsState.depth - 1], FS_WINDOW_SIZE);
    return result;
}

int znFileExists(const char *path)
{
    if (path == nullptr)
        return 0;
    // When any archive is mounted, only the archives answer; the plain file system is asked only
    // when none is mounted.
    if (znArchiveMountedCount() > 0) {
        ArchiveEntry *entry = nullptr;
        return archiveLookup(path, &entry) >= 0;
    }
    return fileExists(path);
}

int znFileSizeByName(const char *path)
{
    if (path == nullptr || std::strlen(path) > static_cast<size_t>(FS_PATH_SIZE))
        return 0;
    ArchiveEntry *entry = nullptr;
    // An archive entry's size takes precedence over a plain file of the same name.
    uint32_t size = archiveLookup(path, &entry) >= 0 ? entry->size : getFileSize(path);
    return size > static_cast<uint32_t>(INT32_MAX) ? 0 : static_cast<int>(size);
}

void znSetByteSwap(int on) { fsState.byteSwap = on; }

int getCurrentDir(char *buffer)
{
    if (buffer == nullptr)
        return 0;
    // One byte is left free for the appended '/': in a 1023-byte buffer the name ends by index
    // 1021, so '/' and its terminator fit by index 1022.
    if (getcwd(buffer, FS_PATH_SIZE - 1) == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    size_t n = std::strlen(buffer);
    if (n == 0 || buffer[n - 1] != '/') {
        buffer[n] = '/';
        buffer[n + 1] = '\0';
    }
    return 1;
}

int changeDir(const char *path) { return path != nullptr && chdir(path) == 0; }
int makeDir(const char *path) { return path != nullptr && mkdir(path, 0777) == 0; }
int removeDir(const char *path) { return path != nullptr && rmdir(path) == 0; }
int deleteFile(const char *path) { return path != nullptr && unlink(path) == 0; }

int copyFile(const char *newPath, const char *existingPath)
{
    if (newPath == nullptr || existingPath == nullptr)
        return 0;
    FILE *in = std::fopen(existingPath, "rb");
    if (in == nullptr)
        return 0;
    // Copying a file onto itself would truncate it before the first read.
    struct stat from, to;
    // The same device and inode means both names refer to one file.
    if (fstat(fileno(in), &from) != 0 ||
        (stat(newPath, &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)) {
        std::fclose(in);
        return 0;
    }
    FILE *out = std::fopen(newPath, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return 0;
    }
    uint8_t buffer[8192];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = ok && std::fwrite(buffer, 1, n, out) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // The result of closing out counts too, because buffered data may fail to write when the file
    // is closed.
    return std::fclose(out) == 0 && ok;
}
