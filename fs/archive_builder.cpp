// Archive builders: new archives, members added in 32 KB blocks (LZO1X-1
// where it pays) or raw, and archives appended to program files.
#include "fs/archive_builder.h"

#include <climits>
#include <cstring>
#include <lzo1x.h>
#include <sys/types.h>
#include <unistd.h>

#include "fs/crc.h"
#include "fs/fs_local.h"

namespace {

enum StepResult { STEP_DONE, STEP_SOURCE_SHORT, STEP_WRITE_FAILED };

int compressLzo1x1(const uint8_t *source, size_t sourceLength, uint8_t *destination, size_t *destinationLength,
                   void *workMemory)
{
    lzo_uint produced = 0;
    int result = lzo1x_1_compress(source, sourceLength, destination, &produced, workMemory);
    *destinationLength = produced;
    return result;
}

struct BuilderState {
    FILE *archive;
    ArchiveHeader header;
    long freeEntry; // file position of the next free table entry
    int added;
    bool raw;
    bool failed; // a write to the archive failed; the walk stops
    PackCompressFn compress;
};

BuilderState builderState{nullptr, {}, 0, 0, false, false, compressLzo1x1};

// LZO1X-1's dictionary holds pointers, so its work memory is sized by the
// library for this host rather than a fixed 64 KB.
lzo_align_t workMemory[(LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t)];

bool writeHeader(FILE *f, uint32_t version, uint32_t count)
{
    uint8_t bytes[ARCHIVE_HEADER_SIZE];
    archiveMagicBytes(bytes);
    writeU32le(bytes + 8, version);
    writeU32le(bytes + 12, count);
    return std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
}

int createArchive(const char *name, int count, uint32_t version)
{
    if (name == nullptr)
        return 0;
    char path[1024];
    if (std::strlen(name) >= sizeof path)
        return 0;
    std::snprintf(path, sizeof path, "%s", name);
    if (!hasFileExtension(path, ".data"))
        setFileExtension(path, ".data");
    int capacity = filenameDirEntries();
    uint32_t slots = static_cast<uint32_t>(count >= 0 && count <= capacity ? count : capacity);
    FILE *f = std::fopen(path, "wb");
    if (f == nullptr)
        return 0;
    bool ok = writeHeader(f, version, slots);
    uint8_t freeEntry[ARCHIVE_ENTRY_SIZE] = {};
    for (uint32_t i = 0; ok && i < slots; ++i)
        ok = std::fwrite(freeEntry, 1, sizeof freeEntry, f) == sizeof freeEntry;
    return (std::fclose(f) == 0 && ok) ? 1 : 0;
}

// The length an archive file's seal covers when the file ends with one
// over the bytes before it; -1 otherwise.
int64_t sealedLength(FILE *f)
{
    uint8_t seal[ARCHIVE_SEAL_SIZE];
    uint8_t tag[8];
    archiveSealTag(tag);
    if (fseeko(f, -ARCHIVE_SEAL_SIZE, SEEK_END) != 0)
        return -1;
    off_t at = ftello(f);
    if (at < 0 || std::fread(seal, 1, sizeof seal, f) != sizeof seal || std::memcmp(seal, tag, sizeof tag) != 0 ||
        readU32le(seal + 8) != static_cast<uint64_t>(at))
        return -1;
    return at;
}

// Opens an archive for adding: its header must be an archive's of the
// builder's version, and a free entry must be left. A seal comes off, as
// members go after the data.
bool openArchive(const char *archivePath, bool raw)
{
    builderState.archive = std::fopen(archivePath, "rb+");
    if (builderState.archive == nullptr)
        return false;
    builderState.raw = raw;
    builderState.failed = false;
    builderState.added = 0;
    uint8_t bytes[ARCHIVE_HEADER_SIZE];
    uint32_t version = raw ? ARCHIVE_VERSION_RAW : ARCHIVE_VERSION_BLOCKS;
    bool ok = std::fread(bytes, 1, sizeof bytes, builderState.archive) == sizeof bytes;
    if (ok) {
        builderState.header = ArchiveHeader{readU32le(bytes), readU32le(bytes + 4), readU32le(bytes + 8), readU32le(bytes + 12)};
        ok = builderState.header.magic1 == archiveMagic1() && builderState.header.magic2 == archiveMagic2() &&
             builderState.header.version == version;
    }
    if (ok) {
        int64_t sealed = sealedLength(builderState.archive);
        if (sealed >= 0)
            ok = std::fflush(builderState.archive) == 0 && ftruncate(fileno(builderState.archive), sealed) == 0;
    }
    if (ok) {
        ok = std::fseek(builderState.archive, ARCHIVE_HEADER_SIZE, SEEK_SET) == 0;
        builderState.freeEntry = findFreeArchiveEntry(builderState.archive, &builderState.header);
        ok = ok && builderState.freeEntry != 0;
    }
    if (!ok) {
        std::fclose(builderState.archive);
        builderState.archive = nullptr;
    }
    return ok;
}

// Closes the archive; false when anything failed to reach the file.
bool closeArchive()
{
    bool ok = std::fclose(builderState.archive) == 0 && !builderState.failed;
    builderState.archive = nullptr;
    return ok;
}

bool writeBlock(uint32_t stored, uint32_t raw, const uint8_t *data)
{
    uint8_t header[8];
    writeU32le(header, stored);
    writeU32le(header + 4, raw);
    FILE *f = builderState.archive;
    return std::fwrite(header, 1, sizeof header, f) == sizeof header && std::fwrite(data, 1, stored, f) == stored;
}

// Writes size bytes of in as version-259 blocks. A piece is stored raw when
// compressing does not shrink it or the compressor fails; after a full
// piece that did not shrink, or a failure, the rest of the file is raw.
StepResult writeBlocks(FILE *in, uint32_t size)
{
    uint8_t *window = archiveWindowBuffer();
    uint8_t *packed = archiveBlockBuffer();
    bool compressing = true;
    for (uint32_t remaining = size; remaining > 0;) {
        uint32_t piece = remaining < static_cast<uint32_t>(ARCHIVE_BLOCK_SIZE) ? remaining : ARCHIVE_BLOCK_SIZE;
        if (std::fread(window, 1, piece, in) != piece)
            return STEP_SOURCE_SHORT;
        const uint8_t *data = window;
        uint32_t stored = piece;
        if (compressing) {
            size_t packedLength = 0;
            int result = builderState.compress(window, piece, packed, &packedLength, workMemory);
            if (result != LZO_E_OK || packedLength > static_cast<size_t>(FS_BLOCK_BUFFER_SIZE)) {
                compressing = false;
            } else if (packedLength >= piece) {
                if (piece == static_cast<uint32_t>(ARCHIVE_BLOCK_SIZE))
                    compressing = false;
            } else {
                data = packed;
                stored = static_cast<uint32_t>(packedLength);
            }
        }
        if (!writeBlock(stored, piece, data))
            return STEP_WRITE_FAILED;
        remaining -= piece;
    }
    return STEP_DONE;
}

StepResult copyRaw(FILE *in, uint32_t size)
{
    uint8_t *window = archiveWindowBuffer();
    for (uint32_t remaining = size; remaining > 0;) {
        uint32_t piece = remaining < static_cast<uint32_t>(FS_WINDOW_SIZE) ? remaining : FS_WINDOW_SIZE;
        if (std::fread(window, 1, piece, in) != piece)
            return STEP_SOURCE_SHORT;
        if (std::fwrite(window, 1, piece, builderState.archive) != piece)
            return STEP_WRITE_FAILED;
        remaining -= piece;
    }
    return STEP_DONE;
}

// Adds the file name (in the current directory) at the end of the archive
// and fills the free entry; then finds the next free entry. 1 to go on,
// 0 when the table is full or the archive cannot be written.
int addOneFile(const char *name)
{
    FILE *archive = builderState.archive;
    uint32_t hash = archiveNameHash(name);
    uint32_t size = getFileSize(name);
    // A name too long for the hash buffer cannot be found again.
    if (hash == 0 || size > static_cast<uint32_t>(INT32_MAX))
        return 1;
    if (fseeko(archive, 0, SEEK_END) != 0)
        return 0;
    off_t offset = ftello(archive);
    if (offset < 0 || offset > static_cast<off_t>(UINT32_MAX))
        return 0;
    if (!hasFileExtension(name, ".data")) {
        FILE *in = std::fopen(name, "rb");
        if (in == nullptr)
            return 1;
        StepResult result = builderState.raw ? copyRaw(in, size) : writeBlocks(in, size);
        std::fclose(in);
        if (result == STEP_DONE) {
            uint8_t entry[ARCHIVE_ENTRY_SIZE];
            writeU32le(entry, hash);
            writeU32le(entry + 4, size);
            writeU32le(entry + 8, static_cast<uint32_t>(offset));
            if (std::fseek(archive, builderState.freeEntry, SEEK_SET) != 0 ||
                std::fwrite(entry, 1, sizeof entry, archive) != sizeof entry) {
                builderState.failed = true;
                return 0;
            }
            ++builderState.added;
        } else {
            // The file changed size under us, or the disk is full: drop the
            // partial data rather than leave an entry that reads wrongly.
            if (std::fflush(archive) != 0 || ftruncate(fileno(archive), offset) != 0 ||
                result == STEP_WRITE_FAILED) {
                builderState.failed = true;
                return 0;
            }
        }
    }
    if (std::fseek(archive, ARCHIVE_HEADER_SIZE, SEEK_SET) != 0)
        return 0;
    builderState.freeEntry = findFreeArchiveEntry(archive, &builderState.header);
    return builderState.freeEntry != 0;
}

int addCallback(const char *name, const DirRecord *record)
{
    if (builderState.archive == nullptr || record == nullptr)
        return 0;
    if ((record->attributes & DIR_FOLDER) != 0 || (record->attributes & DIR_ARCHIVE) == 0)
        return 1;
    return addOneFile(name);
}

int addDirectory(const char *folder, const char *archivePath, bool raw)
{
    if (folder == nullptr || archivePath == nullptr)
        return 0;
    char saved[FS_PATH_SIZE];
    if (!getCurrentDir(saved))
        return 0;
    // The archive path is taken from where the caller stands.
    if (!openArchive(archivePath, raw))
        return 0;
    if (!changeDir(folder)) {
        closeArchive();
        return 0;
    }
    forEachFileSorted("*.*", raw ? packAddFileCallbackRaw : packAddFileCallback);
    bool ok = closeArchive();
    changeDir(saved);
    return ok ? builderState.added : 0;
}

int addFile(const char *path, const char *archivePath, bool raw)
{
    if (path == nullptr || archivePath == nullptr)
        return 0;
    // Split as the reader hashes: after the last '/', else the last '\'.
    const char *base = getFileName(path);
    if (base[0] == '\0')
        return 0;
    char folder[FS_PATH_SIZE];
    size_t folderLength = static_cast<size_t>(base - path);
    if (folderLength >= sizeof folder)
        return 0;
    if (folderLength == 0) {
        std::snprintf(folder, sizeof folder, ".");
    } else {
        std::memcpy(folder, path, folderLength);
        folder[folderLength] = '\0';
    }
    char saved[FS_PATH_SIZE];
    if (!getCurrentDir(saved))
        return 0;
    if (!openArchive(archivePath, raw))
        return 0;
    if (!changeDir(folder)) {
        closeArchive();
        return 0;
    }
    addOneFile(base);
    bool ok = closeArchive();
    changeDir(saved);
    return ok && builderState.added == 1 ? 1 : 0;
}

} // namespace

int packCreate(const char *name, int count) { return createArchive(name, count, ARCHIVE_VERSION_BLOCKS); }
int packCreateRaw(const char *name, int count) { return createArchive(name, count, ARCHIVE_VERSION_RAW); }

int packAddFiles(int mode, const char *source, const char *archivePath)
{
    if (mode == 0)
        return packAddDirectory(source, archivePath);
    if (mode == 1)
        return packAddFile(source, archivePath);
    return 0;
}

int packAddFilesRaw(int mode, const char *source, const char *archivePath)
{
    if (mode == 0)
        return packAddDirectoryRaw(source, archivePath);
    if (mode == 1)
        return packAddFileRaw(source, archivePath);
    return 0;
}

int packAddDirectory(const char *folder, const char *archivePath) { return addDirectory(folder, archivePath, false); }
int packAddDirectoryRaw(const char *folder, const char *archivePath) { return addDirectory(folder, archivePath, true); }
int packAddFileCallback(const char *name, const DirRecord *record) { return addCallback(name, record); }
int packAddFileCallbackRaw(const char *name, const DirRecord *record) { return addCallback(name, record); }
int packAddFile(const char *path, const char *archivePath) { return addFile(path, archivePath, false); }
int packAddFileRaw(const char *path, const char *archivePath) { return addFile(path, archivePath, true); }

int packSeal(const char *archivePath)
{
    if (archivePath == nullptr)
        return 0;
    FILE *f = std::fopen(archivePath, "rb+");
    if (f == nullptr)
        return 0;
    int64_t length = sealedLength(f);
    bool ok = true;
    if (length >= 0)
        ok = std::fflush(f) == 0 && ftruncate(fileno(f), length) == 0;
    ok = ok && fseeko(f, 0, SEEK_END) == 0;
    off_t end = ok ? ftello(f) : -1;
    ok = ok && end >= ARCHIVE_HEADER_SIZE && end <= static_cast<off_t>(UINT32_MAX) && std::fseek(f, 0, SEEK_SET) == 0;
    uint32_t crc = 0;
    uint8_t *buffer = archiveBlockBuffer();
    for (off_t at = 0; ok && at < end;) {
        size_t n = end - at < FS_BLOCK_BUFFER_SIZE ? static_cast<size_t>(end - at) : FS_BLOCK_BUFFER_SIZE;
        ok = std::fread(buffer, 1, n, f) == n;
        crc = crc32Update(crc, buffer, static_cast<int32_t>(n));
        at += static_cast<off_t>(n);
    }
    uint8_t seal[ARCHIVE_SEAL_SIZE];
    archiveSealTag(seal);
    writeU32le(seal + 8, static_cast<uint32_t>(end));
    writeU32le(seal + 12, crc);
    ok = ok && fseeko(f, 0, SEEK_END) == 0 && std::fwrite(seal, 1, sizeof seal, f) == sizeof seal;
    return std::fclose(f) == 0 && ok ? 1 : 0;
}

int appendFile(const char *targetPath, const char *sourcePath)
{
    if (targetPath == nullptr || sourcePath == nullptr)
        return 0;
    uint32_t size = getFileSize(sourcePath);
    FILE *target = std::fopen(targetPath, "rb+");
    if (target == nullptr)
        return 0;
    FILE *source = std::fopen(sourcePath, "rb");
    if (source == nullptr) {
        std::fclose(target);
        return 0;
    }
    bool ok = fseeko(target, 0, SEEK_END) == 0;
    uint8_t buffer[8192];
    int64_t appended = 0;
    while (ok && appended < size) {
        int64_t rest = size - appended;
        size_t want = rest < static_cast<int64_t>(sizeof buffer) ? static_cast<size_t>(rest) : sizeof buffer;
        size_t got = std::fread(buffer, 1, want, source);
        if (got == 0)
            break;
        ok = std::fwrite(buffer, 1, got, target) == got;
        appended += static_cast<int64_t>(got);
    }
    std::fclose(source);
    ok = std::fclose(target) == 0 && ok;
    if (!ok)
        return 0;
    return appended > INT32_MAX ? INT32_MAX : static_cast<int>(appended);
}

void packSetCompressor(PackCompressFn fn) { builderState.compress = fn != nullptr ? fn : compressLzo1x1; }
