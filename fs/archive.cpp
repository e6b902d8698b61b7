// The data archive: mounting, member lookup and the block readers that
// fill the shared 32 KB window.
#include "fs/archive.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <lzo1x.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/crc.h"
#include "fs/fs_local.h"

namespace {

// The magic's four distinct bytes, each stored twice in a file, kept
// scrambled; the key is read through a volatile so no build can fold the
// run back into the program's constant data.
constexpr uint8_t MAGIC_SCRAMBLED[4] = {0xDF ^ 0x5A, 0xCF ^ 0x5A, 0xBF ^ 0x5A, 0x7A ^ 0x5A};
volatile uint8_t magicKey = 0x5A;
constexpr char SEAL_TAG[8] = {'Z', 'n', 'A', 'r', 'c', 'C', 'R', 'C'};

struct ArchiveState {
    ArchiveDesc *slots;
    int capacities[ARCHIVE_MAX_SLOTS];
    int slotCount;
    int mounted;
    int current;
    int64_t imageSize[ARCHIVE_MAX_SLOTS]; // bytes of a mounted image
    const uint8_t *image;                 // the image znMountArchiveImage takes
    int imageBytes;
    LoadProgressFn progress;
    char mountError[192];
    alignas(16) uint8_t window[FS_WINDOW_SIZE];
    alignas(16) uint8_t blockBuffer[FS_BLOCK_BUFFER_SIZE];
};

ArchiveState archiveState;

void reportProgress(int bytes)
{
    if (archiveState.progress != nullptr)
        archiveState.progress(bytes);
}

// Bytes the next refill must deliver: the rest of the member, at most a
// window. A refill that gives fewer would leave stale bytes in the window.
int32_t bytesDue(const FileLevel *level)
{
    int32_t rest = level->size - level->consumed;
    return rest < FS_WINDOW_SIZE ? rest : FS_WINDOW_SIZE;
}

// Checks a block header and puts its stored bytes (already in the block
// buffer) into the window. 1 on success.
bool decodeBlock(uint32_t stored, uint32_t raw)
{
    if (stored == raw) {
        std::memcpy(archiveState.window, archiveState.blockBuffer, stored);
        return true;
    }
    lzo_uint produced = FS_WINDOW_SIZE;
    int result = lzo1x_decompress_safe(archiveState.blockBuffer, stored, archiveState.window, &produced, nullptr);
    return result == LZO_E_OK && produced == raw;
}

bool blockHeaderFits(const FileLevel *level, uint32_t stored, uint32_t raw)
{
    return stored <= static_cast<uint32_t>(FS_BLOCK_BUFFER_SIZE) && raw <= static_cast<uint32_t>(FS_WINDOW_SIZE) &&
           raw >= static_cast<uint32_t>(bytesDue(level)) && (stored != 0 || raw == 0);
}

bool refillCompressedStream(FileLevel *level, const void *source)
{
    FILE *stream = static_cast<FILE *>(const_cast<void *>(source));
    uint8_t header[8];
    if (std::fread(header, 1, sizeof header, stream) != sizeof header)
        return false;
    uint32_t stored = readU32le(header);
    uint32_t raw = readU32le(header + 4);
    if (!blockHeaderFits(level, stored, raw))
        return false;
    if (std::fread(archiveState.blockBuffer, 1, stored, stream) != stored)
        return false;
    if (!decodeBlock(stored, raw))
        return false;
    reportProgress(static_cast<int>(raw));
    return true;
}

bool refillRawStream(FileLevel *level, const void *source)
{
    FILE *stream = static_cast<FILE *>(const_cast<void *>(source));
    size_t got = std::fread(archiveState.window, 1, FS_WINDOW_SIZE, stream);
    if (got < static_cast<size_t>(bytesDue(level)))
        return false;
    reportProgress(FS_WINDOW_SIZE);
    return true;
}

// The mounted image holding address, with the bytes left from there to
// its end; -1 when none does.
int imageSlotOf(const uint8_t *address, int64_t *bytesLeft)
{
    for (int i = 0; i < archiveState.mounted; ++i) {
        const ArchiveDesc *slot = &archiveState.slots[i];
        if (!slot->isImage)
            continue;
        uintptr_t start = reinterpret_cast<uintptr_t>(slot->stream);
        uintptr_t at = reinterpret_cast<uintptr_t>(address);
        if (at >= start && static_cast<int64_t>(at - start) <= archiveState.imageSize[i]) {
            *bytesLeft = archiveState.imageSize[i] - static_cast<int64_t>(at - start);
            return i;
        }
    }
    return -1;
}

bool refillCompressedImage(FileLevel *level, const void *source)
{
    int64_t left = 0;
    const uint8_t *member = static_cast<const uint8_t *>(source);
    if (imageSlotOf(member, &left) < 0 || left < level->imageOffset + 8LL)
        return false;
    const uint8_t *header = member + level->imageOffset;
    uint32_t stored = readU32le(header);
    uint32_t raw = readU32le(header + 4);
    if (!blockHeaderFits(level, stored, raw) || left < level->imageOffset + 8LL + stored)
        return false;
    std::memcpy(archiveState.blockBuffer, header + 8, stored);
    level->imageOffset += static_cast<int32_t>(8 + stored);
    if (!decodeBlock(stored, raw))
        return false;
    reportProgress(static_cast<int>(raw));
    return true;
}

bool refillRawImage(FileLevel *level, const void *source)
{
    int64_t left = 0;
    const uint8_t *member = static_cast<const uint8_t *>(source);
    if (imageSlotOf(member, &left) < 0)
        return false;
    int64_t available = left - level->imageOffset;
    if (available < bytesDue(level))
        return false;
    size_t n = available < FS_WINDOW_SIZE ? static_cast<size_t>(available) : FS_WINDOW_SIZE;
    std::memcpy(archiveState.window, member + level->imageOffset, n);
    level->imageOffset += FS_WINDOW_SIZE;
    reportProgress(FS_WINDOW_SIZE);
    return true;
}

using RefillFn = bool (*)(FileLevel *level, const void *source);

// The read shared by the four block readers. Bytes come from the window;
// an empty window is refilled from source. The member's end is kept by the
// consumed count against its size: a read past it fails as a whole and
// clears the good flag before anything past the member is fetched. A
// failed refill (a cut or damaged file) fails the read and every later
// one, leaves the good flag set, and is counted for the loaders.
int readThroughWindow(void *destination, int itemSize, int itemCount, const void *source, RefillFn refill)
{
    if (fsDepth() <= 0 || destination == nullptr || source == nullptr || itemSize <= 0 || itemCount <= 0)
        return 0;
    FileLevel *level = fsTopLevel();
    // After a refill failed the stream no longer stands at a block: the
    // file reads nothing more until it is opened again.
    if (level->failed)
        return 0;
    int64_t total = static_cast<int64_t>(itemSize) * itemCount;
    if (total > static_cast<int64_t>(level->size) - level->consumed) {
        level->good = 0;
        return 0;
    }
    uint8_t *out = static_cast<uint8_t *>(destination);
    int32_t n = static_cast<int32_t>(total);
    for (;;) {
        if (level->windowPos == 0) {
            if (level->consumed >= level->size) {
                level->good = 0;
                return 0;
            }
            if (!refill(level, source)) {
                fsNoteReadFailure(level);
                return 0;
            }
        }
        int32_t available = FS_WINDOW_SIZE - level->windowPos;
        if (n <= available) {
            std::memcpy(out, archiveState.window + level->windowPos, static_cast<size_t>(n));
            level->windowPos += n;
            level->consumed += n;
            if (level->consumed > level->size) {
                level->good = 0;
                return 0;
            }
            return static_cast<int>(total);
        }
        std::memcpy(out, archiveState.window + level->windowPos, static_cast<size_t>(available));
        level->consumed += available;
        out += available;
        n -= available;
        level->windowPos = 0;
    }
}

bool readHeaderFields(FILE *stream, ArchiveHeader *header)
{
    uint8_t bytes[ARCHIVE_HEADER_SIZE];
    if (std::fread(bytes, 1, sizeof bytes, stream) != sizeof bytes)
        return false;
    header->magic1 = readU32le(bytes);
    header->magic2 = readU32le(bytes + 4);
    header->version = readU32le(bytes + 8);
    header->count = readU32le(bytes + 12);
    return true;
}

void decodeEntry(const uint8_t *bytes, ArchiveEntry *entry)
{
    entry->hash = readU32le(bytes);
    entry->size = readU32le(bytes + 4);
    entry->offset = readU32le(bytes + 8);
}

void clearSlot(int i)
{
    ArchiveDesc *slot = &archiveState.slots[i];
    slot->magic1 = slot->magic2 = slot->version = 0;
    slot->count = static_cast<uint32_t>(archiveState.capacities[i]);
    slot->base = 0;
    slot->isImage = 0;
    slot->currentEntry = nullptr;
    slot->stream = nullptr;
    archiveState.imageSize[i] = 0;
}

// Reads the header and the entry table at the stream's position into the
// current slot: 1 when read, 0 when the header is refused (no archive
// here), -1 when the table is cut short. header gets the header.
int readHeaderAndTable(FILE *stream, ArchiveHeader *header)
{
    if (stream == nullptr || archiveState.current >= archiveState.slotCount)
        return 0;
    int i = archiveState.current;
    ArchiveDesc *slot = &archiveState.slots[i];
    if (!readHeaderFields(stream, header))
        return 0;
    uint32_t capacity = static_cast<uint32_t>(archiveState.capacities[i]);
    if ((header->version != ARCHIVE_VERSION_RAW && header->version != ARCHIVE_VERSION_BLOCKS) || header->count > capacity)
        return 0;
    for (uint32_t e = 0; e < header->count; ++e) {
        uint8_t bytes[ARCHIVE_ENTRY_SIZE];
        if (std::fread(bytes, 1, sizeof bytes, stream) != sizeof bytes)
            return -1;
        decodeEntry(bytes, &slot->entries[e]);
    }
    slot->magic1 = header->magic1;
    slot->magic2 = header->magic2;
    slot->version = header->version;
    slot->count = header->count;
    return 1;
}

__attribute__((format(printf, 1, 2))) bool refuseArchive(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(archiveState.mountError, sizeof archiveState.mountError, format, args);
    va_end(args);
    return false;
}

// The bytes of an archive being mounted, addressed from its base. Nothing
// is being read while an archive mounts, so the block buffer is free to
// hold the bytes of a file archive that the checks read in small pieces.
struct ArchiveBytes {
    FILE *stream;         // a file archive, nullptr for an image
    const uint8_t *image; // an image
    int64_t base;         // host position of the magic
    int64_t length;       // from the base to the archive's end
    int64_t held;         // the bytes the block buffer holds start here, -1 none
    int64_t heldLength;
};

// Positioned reads, which leave the stream where the header's read left it.
bool readFromFile(const ArchiveBytes &a, int64_t at, uint8_t *out, size_t n)
{
    for (size_t done = 0; done < n;) {
        ssize_t got = pread(fileno(a.stream), out + done, n - done, static_cast<off_t>(a.base + at) + static_cast<off_t>(done));
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool readArchiveBytes(ArchiveBytes &a, int64_t at, void *out, size_t n)
{
    if (at < 0 || at > a.length || static_cast<int64_t>(n) > a.length - at)
        return false;
    if (a.stream == nullptr) {
        std::memcpy(out, a.image + a.base + at, n);
        return true;
    }
    uint8_t *buffer = archiveState.blockBuffer;
    if (n >= static_cast<size_t>(FS_WINDOW_SIZE) || out == buffer)
        return readFromFile(a, at, static_cast<uint8_t *>(out), n);
    if (a.held < 0 || at < a.held || at + static_cast<int64_t>(n) > a.held + a.heldLength) {
        int64_t piece = a.length - at < FS_WINDOW_SIZE ? a.length - at : FS_WINDOW_SIZE;
        a.held = -1;
        if (!readFromFile(a, at, buffer, static_cast<size_t>(piece)))
            return false;
        a.held = at;
        a.heldLength = piece;
    }
    std::memcpy(out, buffer + (at - a.held), n);
    return true;
}

// A seal at the archive's end: 0 when there is none, 1 when the bytes it
// covers give its CRC (the archive's length is then the sealed length),
// -1 when they do not or it covers another length (refused).
int checkSeal(ArchiveBytes *a)
{
    uint8_t seal[ARCHIVE_SEAL_SIZE];
    if (a->length < ARCHIVE_HEADER_SIZE + ARCHIVE_SEAL_SIZE ||
        !readArchiveBytes(*a, a->length - ARCHIVE_SEAL_SIZE, seal, sizeof seal) ||
        std::memcmp(seal, SEAL_TAG, sizeof SEAL_TAG) != 0)
        return 0;
    int64_t length = a->length - ARCHIVE_SEAL_SIZE;
    uint32_t sealed = readU32le(seal + 8);
    uint32_t recorded = readU32le(seal + 12);
    if (sealed != length) {
        refuseArchive("its checksum covers %u bytes, but the archive holds %lld", sealed,
                      static_cast<long long>(length));
        return -1;
    }
    uint8_t *buffer = archiveState.blockBuffer;
    a->held = -1;
    uint32_t value = 0;
    for (int64_t at = 0; at < length;) {
        int64_t n = length - at < FS_BLOCK_BUFFER_SIZE ? length - at : FS_BLOCK_BUFFER_SIZE;
        if (!readArchiveBytes(*a, at, buffer, static_cast<size_t>(n))) {
            refuseArchive("its bytes cannot be read at offset %lld", static_cast<long long>(at));
            return -1;
        }
        value = crc32Update(value, buffer, static_cast<int32_t>(n));
        at += n;
    }
    if (value != recorded) {
        refuseArchive("its checksum fails (CRC-32 %08X where %08X was recorded)", value, recorded);
        return -1;
    }
    a->length = length;
    return 1;
}

// The end (from the base) of entry e's data after checking it lies inside
// the archive, every block of it well formed; -1 when not (refused).
int64_t memberEnd(ArchiveBytes &a, const ArchiveDesc *slot, uint32_t e, int64_t tableEnd)
{
    const ArchiveEntry &entry = slot->entries[e];
    if (entry.size > static_cast<uint32_t>(INT32_MAX)) {
        refuseArchive("member %u (hash %08X) has a size of %u bytes", e, entry.hash, entry.size);
        return -1;
    }
    if (entry.offset < tableEnd) {
        refuseArchive("member %u (hash %08X) has its data at offset %u, inside the header and table (%lld bytes)", e,
                      entry.hash, entry.offset, static_cast<long long>(tableEnd));
        return -1;
    }
    int64_t at = entry.offset;
    if (slot->version == ARCHIVE_VERSION_RAW) {
        at += entry.size;
    } else {
        for (uint32_t rest = entry.size, block = 0; rest > 0; ++block) {
            uint8_t header[8];
            if (!readArchiveBytes(a, at, header, sizeof header)) {
                at = a.length + 1;
                break;
            }
            uint32_t stored = readU32le(header);
            uint32_t raw = readU32le(header + 4);
            uint32_t due = rest < static_cast<uint32_t>(ARCHIVE_BLOCK_SIZE) ? rest : ARCHIVE_BLOCK_SIZE;
            if (raw != due || stored == 0 || stored > static_cast<uint32_t>(FS_BLOCK_BUFFER_SIZE)) {
                refuseArchive("member %u (hash %08X) has a malformed block %u at offset %lld (%u bytes stored, %u raw)",
                              e, entry.hash, block, static_cast<long long>(at), stored, raw);
                return -1;
            }
            at += 8 + static_cast<int64_t>(stored);
            rest -= raw;
        }
    }
    if (at > a.length) {
        refuseArchive("member %u (hash %08X) at offset %u runs past the archive's end (%lld bytes)", e, entry.hash,
                      entry.offset, static_cast<long long>(a.length));
        return -1;
    }
    return at;
}

// Checks the mounted table of slot against the archive's bytes (above).
bool checkArchive(ArchiveBytes a, const ArchiveDesc *slot)
{
    if (checkSeal(&a) < 0)
        return false;
    int64_t tableEnd = ARCHIVE_HEADER_SIZE + static_cast<int64_t>(slot->count) * ARCHIVE_ENTRY_SIZE;
    if (tableEnd > a.length)
        return refuseArchive("its table of %u entries runs past its end", slot->count);
    for (uint32_t e = 0; e < slot->count; ++e) {
        const ArchiveEntry &entry = slot->entries[e];
        if (entry.hash == 0)
            continue;
        int64_t end = memberEnd(a, slot, e, tableEnd);
        if (end < 0)
            return false;
        // Members may share their data whole (equal files kept once), but a
        // member that starts inside another's data, or at its start with
        // another size, is a table gone wrong.
        for (uint32_t o = 0; o < slot->count && end > entry.offset; ++o) {
            const ArchiveEntry &other = slot->entries[o];
            if (o == e || other.hash == 0 || other.size == 0)
                continue;
            bool inside = other.offset > entry.offset && other.offset < end;
            bool sameStart = other.offset == entry.offset && other.size != entry.size;
            if (inside || sameStart)
                return refuseArchive("members %u and %u (hashes %08X and %08X) overlap", e, o, entry.hash, other.hash);
        }
    }
    return true;
}

} // namespace

void archiveMagicBytes(uint8_t out[8])
{
    uint8_t key = magicKey;
    for (int i = 0; i < 4; ++i)
        out[i * 2] = out[i * 2 + 1] = static_cast<uint8_t>(MAGIC_SCRAMBLED[i] ^ key);
}

uint32_t archiveMagic1()
{
    uint8_t magic[8];
    archiveMagicBytes(magic);
    return readU32le(magic);
}

uint32_t archiveMagic2()
{
    uint8_t magic[8];
    archiveMagicBytes(magic);
    return readU32le(magic + 4);
}

void archiveSealTag(uint8_t out[8]) { std::memcpy(out, SEAL_TAG, sizeof SEAL_TAG); }
const char *znArchiveMountError() { return archiveState.mountError; }

uint32_t archiveNameHash(const char *path)
{
    if (path == nullptr)
        return 0;
    const char *base = getFileName(path);
    size_t n = std::strlen(base);
    if (n > static_cast<size_t>(ARCHIVE_NAME_BUFFER))
        return 0;
    char buffer[ARCHIVE_NAME_BUFFER] = {};
    std::memcpy(buffer, base, n);
    return crc32Update(0, buffer, ARCHIVE_NAME_BUFFER);
}

void archiveSetSlots(ArchiveDesc *slots, const int *capacities, int slotCount)
{
    archiveState.slots = slots;
    archiveState.slotCount = slotCount;
    archiveState.mounted = 0;
    archiveState.current = 0;
    archiveState.progress = nullptr;
    for (int i = 0; i < slotCount; ++i) {
        archiveState.capacities[i] = capacities[i];
        clearSlot(i);
    }
}

void archiveSetProgress(LoadProgressFn fn) { archiveState.progress = fn; }
uint8_t *archiveWindowBuffer() { return archiveState.window; }
uint8_t *archiveBlockBuffer() { return archiveState.blockBuffer; }
const uint8_t *znArchiveWindow() { return archiveState.window; }
ArchiveDesc *archiveSlot(int slot) { return &archiveState.slots[slot]; }
int64_t archiveImageSize(int slot) { return archiveState.imageSize[slot]; }
void archiveSetCurrentSlot(int slot) { archiveState.current = slot; }
int archiveCurrentSlot() { return archiveState.current; }
int znArchiveMountedCount() { return archiveState.mounted; }

int archiveLookup(const char *path, ArchiveEntry **entry)
{
    uint32_t hash = archiveNameHash(path);
    if (hash == 0)
        return -1;
    for (int i = 0; i < archiveState.mounted; ++i) {
        ArchiveDesc *slot = &archiveState.slots[i];
        for (uint32_t e = 0; e < slot->count; ++e) {
            if (slot->entries[e].hash == hash) {
                *entry = &slot->entries[e];
                return i;
            }
        }
    }
    return -1;
}

int archiveSlotOfStream(const void *handle)
{
    for (int i = 0; i < archiveState.mounted; ++i) {
        const ArchiveDesc *slot = &archiveState.slots[i];
        if (!slot->isImage && slot->stream == handle && slot->currentEntry != nullptr)
            return i;
    }
    return -1;
}

long findArchiveStart(FILE *stream)
{
    if (stream == nullptr)
        return -1;
    uint8_t magic[8];
    archiveMagicBytes(magic);
    // Longest proper prefix of the magic that is also a suffix of its first
    // k bytes, so a mismatch falls back without dropping a possible start
    // (the bytes df df df cf ... hold a magic from their second byte).
    int border[8] = {0};
    for (int k = 1, b = 0; k < 8; ++k) {
        while (b > 0 && magic[k] != magic[b])
            b = border[b - 1];
        if (magic[k] == magic[b])
            ++b;
        border[k] = b;
    }
    int matched = 0;
    long position = std::ftell(stream);
    if (position < 0)
        return -1;
    // The program file the archive hangs on is megabytes of code: it is
    // read in blocks, and outside a partial match the search jumps to the
    // next byte that can begin one.
    uint8_t block[16384];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            if (matched == 0) {
                const void *next = std::memchr(block + i, magic[0], got - i);
                if (next == nullptr)
                    break;
                i = static_cast<size_t>(static_cast<const uint8_t *>(next) - block);
            }
            uint8_t c = block[i];
            while (matched > 0 && c != magic[matched])
                matched = border[matched - 1];
            if (c == magic[matched])
                ++matched;
            if (matched == 8) {
                long start = position + static_cast<long>(i) + 1 - 8;
                if (std::fseek(stream, start, SEEK_SET) != 0)
                    return -1;
                return start;
            }
        }
        position += static_cast<long>(got);
    }
    return -1;
}

int readArchiveHeader(FILE *stream)
{
    ArchiveHeader header;
    return readHeaderAndTable(stream, &header) == 1;
}

long findFreeArchiveEntry(FILE *stream, const ArchiveHeader *header)
{
    if (stream == nullptr || header == nullptr)
        return 0;
    for (uint32_t e = 0; e < header->count; ++e) {
        long position = std::ftell(stream);
        uint8_t bytes[ARCHIVE_ENTRY_SIZE];
        if (position < 0 || std::fread(bytes, 1, sizeof bytes, stream) != sizeof bytes)
            return 0;
        if (readU32le(bytes) == 0)
            return position;
    }
    return 0;
}

int znMountArchive(const char *path)
{
    archiveState.mountError[0] = '\0';
    if (path == nullptr || archiveState.mounted >= archiveState.slotCount)
        return 0;
    FILE *stream = std::fopen(path, "rb");
    if (stream == nullptr)
        return 0;
    int i = archiveState.mounted;
    archiveState.current = i;
    struct stat host;
    if (fstat(fileno(stream), &host) != 0)
        host.st_size = 0;
    // A run of magic bytes whose header is refused may be chance data in
    // the host file; the real archive can still follow it. A header that
    // is taken makes the archive, which must then pass its checks.
    for (;;) {
        long start = findArchiveStart(stream);
        if (start < 0 || start > static_cast<long>(UINT32_MAX))
            break;
        ArchiveHeader header;
        int read = readHeaderAndTable(stream, &header);
        if (read < 0) {
            refuseArchive("its table of %u entries is cut short", header.count);
            break;
        }
        if (read > 0) {
            ArchiveDesc *slot = &archiveState.slots[i];
            if (!checkArchive(ArchiveBytes{stream, nullptr, start, static_cast<int64_t>(host.st_size) - start, -1, 0}, slot))
                break;
            slot->base = static_cast<uint32_t>(start);
            slot->isImage = 0;
            slot->currentEntry = nullptr;
            slot->stream = stream;
            ++archiveState.mounted;
            return 1;
        }
        clearSlot(i);
        if (std::fseek(stream, start + 1, SEEK_SET) != 0)
            break;
    }
    std::fclose(stream);
    clearSlot(i);
    return 0;
}

void znUnmountArchives()
{
    for (int i = 0; i < archiveState.slotCount; ++i) {
        ArchiveDesc *slot = &archiveState.slots[i];
        if (i < archiveState.mounted && !slot->isImage && slot->stream != nullptr)
            std::fclose(static_cast<FILE *>(slot->stream));
        clearSlot(i);
    }
    archiveState.mounted = 0;
    archiveState.current = 0;
    fsResetDepth();
}

void znSetArchiveImage(const void *image, int size)
{
    archiveState.image = static_cast<const uint8_t *>(image);
    archiveState.imageBytes = image != nullptr && size > 0 ? size : 0;
}

int znMountArchiveImage()
{
    archiveState.mountError[0] = '\0';
    if (archiveState.mounted >= archiveState.slotCount)
        return 0;
    const uint8_t *image = archiveState.image;
    int64_t size = archiveState.imageBytes;
    if (image == nullptr || size < ARCHIVE_HEADER_SIZE)
        return 0;
    int i = archiveState.mounted;
    ArchiveDesc *slot = &archiveState.slots[i];
    uint32_t version = readU32le(image + 8);
    uint32_t count = readU32le(image + 12);
    uint32_t capacity = static_cast<uint32_t>(archiveState.capacities[i]);
    if ((version != ARCHIVE_VERSION_RAW && version != ARCHIVE_VERSION_BLOCKS) || count > capacity) {
        clearSlot(i);
        return 0;
    }
    if (ARCHIVE_HEADER_SIZE + static_cast<int64_t>(count) * ARCHIVE_ENTRY_SIZE > size) {
        refuseArchive("its table of %u entries is cut short", count);
        clearSlot(i);
        return 0;
    }
    archiveState.current = i;
    for (uint32_t e = 0; e < count; ++e)
        decodeEntry(image + ARCHIVE_HEADER_SIZE + static_cast<size_t>(e) * ARCHIVE_ENTRY_SIZE, &slot->entries[e]);
    slot->magic1 = readU32le(image);
    slot->magic2 = readU32le(image + 4);
    slot->version = version;
    slot->count = count;
    if (!checkArchive(ArchiveBytes{nullptr, image, 0, size, -1, 0}, slot)) {
        clearSlot(i);
        return 0;
    }
    slot->base = 0;
    slot->isImage = 1;
    slot->currentEntry = nullptr;
    slot->stream = const_cast<uint8_t *>(image);
    archiveState.imageSize[i] = size;
    ++archiveState.mounted;
    return 1;
}

int packReadCompressedStream(void *destination, int itemSize, int itemCount, FILE *source)
{
    return readThroughWindow(destination, itemSize, itemCount, source, refillCompressedStream);
}

int packReadRawStream(void *destination, int itemSize, int itemCount, FILE *source)
{
    return readThroughWindow(destination, itemSize, itemCount, source, refillRawStream);
}

int packReadCompressedImage(void *destination, int itemSize, int itemCount, const uint8_t *source)
{
    return readThroughWindow(destination, itemSize, itemCount, source, refillCompressedImage);
}

int packReadRawImage(void *destination, int itemSize, int itemCount, const uint8_t *source)
{
    return readThroughWindow(destination, itemSize, itemCount, source, refillRawImage);
}
