// File-name helpers, plain-file tests, folder walks and the name list.
#include "fs/filename.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/fs_local.h"

namespace {

// The summed lengths of path and extension, counted before the extension's leading dots are
// skipped, must stay below this before setFileExtension changes anything, whatever the capacity.
constexpr int PATH_LIMIT = 1023;
// Holds a search's folder part and a trimmed pattern; the joined folder/name path for stat gets
// twice this.
constexpr int WALK_PATH_SIZE = 4096;

// The caller's tables, shared by the sorted walk and the name list. Both fill slots from 0, so a
// sorted walk overwrites names the list holds.
struct FilenameState {
    char *namePool;      // entries x nameLength bytes
    DirRecord *records;  // entries
    int entries;
    int nameLength;
    int nameListCount;
};

FilenameState filenameState;

// The index is widened to size_t before the multiply. For example, i = 3 with nameLength 64 gives
// offset 192.
char *nameSlot(int i) { return filenameState.namePool + static_cast<size_t>(i) * filenameState.nameLength; }

// The last '/' of path, else its last '\', else NULL.
const char *lastSeparator(const char *path)
{
    // Any '/' wins over a later '\'. For example, "a/b\c" splits after "a/".
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash : std::strrchr(path, '\\');
}

// Windows attributes synthesised from a stat record, as DirRecord flags.
uint8_t attributesOf(const char *name, const struct stat *st)
{
    // Folder and plain file exclude each other; other kinds get neither flag. Read-only looks only
    // at the owner's write bit. A leading dot marks a name hidden, except "." and "..".
    uint8_t flags = 0;
    if (S_ISDIR(st->st_mode))
        flags |= DIR_FOLDER;
    else if (S_ISREG(st->st_mode))
        flags |= DIR_ARCHIVE;
    if ((st->st_mode & S_IWUSR) == 0)
        flags |= DIR_READ_ONLY;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        flags |= DIR_HIDDEN;
    return flags;
}

// Windows pattern rules over fnmatch: '*' and '?' match anything including
// dots, and "name.*" also matches "name" with no extension at all.
bool patternMatches(const char *pattern, const char *name)
{
    // With no fnmatch flags, '*' also matches a leading dot and '/'. The fallback runs only for a
    // name with no dot at all. For example, "*.*" retries as "*" and so matches "README".
    if (fnmatch(pattern, name, 0) == 0)
        return true;
    size_t n = std::strlen(pattern);
    if (n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*' && std::strchr(name, '.') == nullptr) {
        char trimmed[WALK_PATH_SIZE];
        // The trimmed pattern plus its terminator must fit.
        if (n - 2 >= sizeof trimmed)
            return false;
        std::memcpy(trimmed, pattern, n - 2);
        trimmed[n - 2] = '\0';
        return fnmatch(trimmed, name, 0) == 0;
    }
    return false;
}

// An open directory search: the folder part of the pattern and the name
// pattern after it.
struct DirSearch {
    DIR *dir;
    char folder[WALK_PATH_SIZE];
    const char *namePattern;
};

bool openSearch(DirSearch *search, const char *pattern)
{
    const char *sep = lastSeparator(pattern);
    if (sep == nullptr) {
        std::snprintf(search->folder, sizeof search->folder, ".");
        search->namePattern = pattern;
    } else {
        size_t n = static_cast<size_t>(sep - pattern);
        // Refuses a folder part that would not fit with its terminator.
        if (n + 1 >= sizeof search->folder)
            return false;
        std::memcpy(search->folder, pattern, n);
        search->folder[n] = '\0';
        if (n == 0)
            std::snprintf(search->folder, sizeof search->folder, "/");
        search->namePattern = sep + 1;
    }
    search->dir = opendir(search->folder);
    return search->dir != nullptr;
}

// The next matching entry with its record; NULL at the end.
const char *nextMatch(DirSearch *search, DirRecord *record)
{
    // Skips names the pattern rejects. The record comes from stat of folder/name and is zeroed
    // when stat fails. Only plain files get a size, cut to 32 bits. The returned name lives in
    // readdir's storage until the next readdir or closedir on this stream.
    while (struct dirent *entry = readdir(search->dir)) {
        if (!patternMatches(search->namePattern, entry->d_name))
            continue;
        char full[WALK_PATH_SIZE * 2];
        std::snprintf(full, sizeof full, "%s/%s", search->folder, entry->d_name);
        struct stat st;
        if (stat(full, &st) == 0) {
            record->attributes = attributesOf(entry->d_name, &st);
            record->size = S_ISREG(st.st_mode) ? static_cast<uint32_t>(st.st_size) : 0;
        } else {
            record->attributes = 0;
            record->size = 0;
        }
        return entry->d_name;
    }
    return nullptr;
}

// Order of the sorted walk: folders first, then the names compared as
// signed characters over the shorter length, the shorter name first when
// one is the other's beginning (so the order is total).
int compareEntries(int a, int b)
{
    // Names compare as signed chars, so bytes of 0x80 and up sort before ASCII. For "ab" against
    // "abc", the loop stops at the terminator of "ab" and returns 0 - 1 = -1. Equal names give 0.
    bool folderA = (filenameState.records[a].attributes & DIR_FOLDER) != 0;
    bool folderB = (filenameState.records[b].attributes & DIR_FOLDER) != 0;
    if (folderA != folderB)
        return folderA ? -1 : 1;
    const signed char *x = reinterpret_cast<const signed char *>(nameSlot(a));
    const signed char *y = reinterpret_cast<const signed char *>(nameSlot(b));
    for (; *x != 0 && *y != 0; ++x, ++y)
        if (*x != *y)
            return *x < *y ? -1 : 1;
    return (*x != 0) - (*y != 0);
}

// Swaps all nameLength bytes of both slots, including the zero padding.
void swapEntries(int a, int b)
{
    char *x = nameSlot(a);
    char *y = nameSlot(b);
    for (int i = 0; i < filenameState.nameLength; ++i) {
        char t = x[i];
        x[i] = y[i];
        y[i] = t;
    }
    DirRecord t = filenameState.records[a];
    filenameState.records[a] = filenameState.records[b];
    filenameState.records[b] = t;
}

// Keeps a max-heap under compareEntries by pushing root toward its larger child until neither
// child is larger. Heap sort then leaves entries in ascending order.
void siftDown(int root, int count)
{
    for (;;) {
        int child = root * 2 + 1;
        if (child >= count)
            return;
        if (child + 1 < count && compareEntries(child, child + 1) < 0)
            ++child;
        if (compareEntries(root, child) >= 0)
            return;
        swapEntries(root, child);
        root = child;
    }
}

// Copies name into pool slot i, cut to nameLength - 1 characters.
void storeName(int i, const char *name)
{
    // The slot is zeroed first, so it always ends in a terminator. With nameLength 13, a
    // 20-character name keeps 12 characters. Names cut to the same start then compare equal.
    char *slot = nameSlot(i);
    std::memset(slot, 0, static_cast<size_t>(filenameState.nameLength));
    size_t n = std::strlen(name);
    size_t limit = static_cast<size_t>(filenameState.nameLength - 1);
    std::memcpy(slot, name, n < limit ? n : limit);
}

// nameLength must leave room for at least one character plus the terminator.
bool tablesReady() { return filenameState.namePool != nullptr && filenameState.entries > 0 && filenameState.nameLength > 1; }

} // namespace

// The caller owns both tables, which must stay valid while in use. This also empties the name
// list.
void filenameSetTables(char *namePool, DirRecord *records, int entries, int nameLength)
{
    filenameState = FilenameState{namePool, records, entries, nameLength, 0};
}

int filenameDirEntries() { return filenameState.entries; }

// Replaces the extension after the last dot of the base name, or appends one. "save/game.bak" with
// ".dat" becomes "save/game.dat". A dot at index 0 is not taken, so ".profile" becomes
// ".profile.dat". The path is left unchanged when the result would not fit in capacity.
char *setFileExtension(char *path, const char *extension, size_t capacity)
{
    if (path == nullptr || extension == nullptr || path[0] == '\0')
        return path;
    size_t pathLength = std::strlen(path);
    size_t extensionLength = std::strlen(extension);
    if (pathLength + extensionLength >= PATH_LIMIT)
        return path;
    while (*extension == '.')
        ++extension;
    size_t keep = pathLength;
    for (size_t i = pathLength - 1; i >= 1; --i) {
        char c = path[i];
        if (c == '/' || c == '\\')
            break;
        if (c == '.') {
            keep = i;
            break;
        }
    }
    size_t bare = std::strlen(extension);
    if (keep + 1 + bare + 1 > capacity)
        return path;
    path[keep] = '.';
    std::memcpy(path + keep + 1, extension, bare + 1);
    return path;
}

// Compares everything from the first dot in the whole path. So "pack.data" matches ".data", but
// "pack.old.data" and "./pack.data" do not.
int hasFileExtension(const char *path, const char *extension)
{
    if (path == nullptr || extension == nullptr)
        return 0;
    const char *dot = std::strchr(path, '.');
    return dot != nullptr && std::strcmp(dot, extension) == 0;
}

// The last dot anywhere in the path, a folder's included, with the dot itself. NULL when there is
// none.
char *getFileExtension(char *path) { return path == nullptr ? nullptr : std::strrchr(path, '.'); }
const char *getFileExtension(const char *path) { return path == nullptr ? nullptr : std::strrchr(path, '.'); }

// Cuts at the last dot anywhere, so "dir.v2/file" becomes "dir".
char *stripFileExtension(char *path)
{
    if (path == nullptr)
        return nullptr;
    char *dot = std::strrchr(path, '.');
    if (dot != nullptr)
        *dot = '\0';
    return path;
}

// The text after the last separator, which is empty when the path ends with one, or the whole
// path.
const char *getFileName(const char *path)
{
    if (path == nullptr)
        return nullptr;
    const char *sep = lastSeparator(path);
    return sep != nullptr ? sep + 1 : path;
}

char *getFileName(char *path) { return const_cast<char *>(getFileName(static_cast<const char *>(path))); }

// Keeps the separator: "a/b.txt" becomes "a/". A path without a separator stays as it is.
char *stripFileName(char *path)
{
    if (path == nullptr)
        return nullptr;
    const char *sep = lastSeparator(path);
    if (sep != nullptr)
        path[sep - path + 1] = '\0';
    return path;
}

// An empty prefix matches; a prefix of 1024 or more characters never does.
int hasPrefix(const char *text, const char *prefix)
{
    if (text == nullptr || prefix == nullptr)
        return 0;
    size_t n = std::strlen(prefix);
    if (n >= 1024)
        return 0;
    return std::strncmp(text, prefix, n) == 0;
}

// Removes one doubled separator at the seam ("a/" + "/b" gives "a/b") but never adds one ("a" +
// "b" gives "ab"). memmove lets out be head. With capacity 4, "ab" + "cd" fails because the
// terminator has no room.
int joinPath(char *out, size_t capacity, const char *head, const char *tail)
{
    if (out == nullptr || head == nullptr || tail == nullptr)
        return 0;
    size_t headLength = std::strlen(head);
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (headLength > 0 && separator(head[headLength - 1]) && separator(tail[0]))
        tail++;
    size_t tailLength = std::strlen(tail);
    if (headLength + tailLength >= capacity)
        return 0;
    std::memmove(out, head, headLength);
    std::memcpy(out + headLength, tail, tailLength + 1);
    return 1;
}

// 1 only when the path opens for reading and is not a folder. An unreadable file counts as absent.
int fileExists(const char *path)
{
    if (path == nullptr)
        return 0;
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return 0;
    struct stat st;
    bool folder = fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
    std::fclose(f);
    return folder ? 0 : 1;
}

// A wildcard in the base name gives the size of the first match in directory order. The result is
// 0 for a missing path, a folder or an empty file.
uint32_t getFileSize(const char *path)
{
    if (path == nullptr || path[0] == '\0')
        return 0;
    struct stat st;
    if (std::strpbrk(getFileName(path), "*?") == nullptr)
        return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint32_t>(st.st_size) : 0;
    DirSearch search;
    if (!openSearch(&search, path))
        return 0;
    DirRecord record{0, 0};
    const char *name = nextMatch(&search, &record);
    closedir(search.dir);
    return name != nullptr ? record.size : 0;
}

// Walks matches in directory order until the callback returns 0. The result is 1 when anything
// matched, even if the callback stopped the walk early.
int forEachFile(const char *pattern, FileNameCallback callback)
{
    if (pattern == nullptr || callback == nullptr)
        return 0;
    DirSearch search;
    if (!openSearch(&search, pattern))
        return 0;
    int found = 0;
    DirRecord record;
    while (const char *name = nextMatch(&search, &record)) {
        found = 1;
        if (callback(name) == 0)
            break;
    }
    closedir(search.dir);
    return found;
}

// Gathers at most entries matches in directory order and drops the rest, then sorts and walks
// them. The callback gets the slot copies, so names may be cut short. The result is 1 when
// anything matched.
int forEachFileSorted(const char *pattern, DirEntryCallback callback)
{
    if (pattern == nullptr || callback == nullptr || !tablesReady())
        return 0;
    DirSearch search;
    if (!openSearch(&search, pattern))
        return 0;
    int count = 0;
    DirRecord record;
    while (count < filenameState.entries) {
        const char *name = nextMatch(&search, &record);
        if (name == nullptr)
            break;
        storeName(count, name);
        filenameState.records[count] = record;
        ++count;
    }
    closedir(search.dir);
    if (count == 0)
        return 0;
    sortDirEntries(count);
    for (int i = 0; i < count; ++i)
        if (callback(nameSlot(i), &filenameState.records[i]) == 0)
            break;
    return 1;
}

// An in-place heap sort, not stable. count is clipped to the table size, and below 2 nothing
// moves. For count 5, heaps are built at roots 1 then 0.
void sortDirEntries(int count)
{
    if (!tablesReady())
        return;
    if (count > filenameState.entries)
        count = filenameState.entries;
    for (int i = count / 2 - 1; i >= 0; --i)
        siftDown(i, count);
    for (int end = count - 1; end > 0; --end) {
        swapEntries(0, end);
        siftDown(0, end);
    }
}

// Calls past the table size are ignored. Zeroed records make every entry a non-folder, so the list
// sorts by name alone.
void nameListAdd(const char *name)
{
    if (name == nullptr || !tablesReady() || filenameState.nameListCount >= filenameState.entries)
        return;
    int i = filenameState.nameListCount++;
    storeName(i, name);
    filenameState.records[i] = DirRecord{0, 0};
}

void nameListSort()
{
    if (tablesReady())
        sortDirEntries(filenameState.nameListCount);
}

// The list empties even when the callback is NULL or stops early, so it is walked once.
void nameListForEach(FileNameCallback callback)
{
    if (callback != nullptr && tablesReady())
        for (int i = 0; i < filenameState.nameListCount; ++i)
            if (callback(nameSlot(i)) == 0)
                break;
    filenameState.nameListCount = 0;
}

// Writes each byte in decimal followed by ", ", with a newline after every 30. For example, 31
// bytes give one line of 30 and a line of 1.
int dumpBytesAsText(const char *fileName, const uint8_t *bytes, int count)
{
    if (fileName == nullptr || (bytes == nullptr && count > 0))
        return 0;
    FILE *f = std::fopen(fileName, "w");
    if (f == nullptr)
        return 0;
    for (int i = 0; i < count; ++i) {
        std::fprintf(f, "%d, ", bytes[i]);
        if ((i + 1) % 30 == 0)
            std::fputc('\n', f);
    }
    return std::fclose(f) == 0;
}

// Appends each byte (0..255) of source in decimal followed by ',', with a newline after every
// 1024. The result is 1 when target closes without error.
int appendFileAsText(const char *source, const char *target)
{
    if (source == nullptr || target == nullptr)
        return 0;
    FILE *in = std::fopen(source, "rb");
    if (in == nullptr)
        return 0;
    FILE *out = std::fopen(target, "at+");
    if (out == nullptr) {
        std::fclose(in);
        return 0;
    }
    int c;
    long written = 0;
    while ((c = std::fgetc(in)) != EOF) {
        std::fprintf(out, "%d,", c);
        if (++written % 1024 == 0)
            std::fputc('\n', out);
    }
    std::fclose(in);
    return std::fclose(out) == 0;
}

// Copies at most capacity - 1 bytes, each XORed with key, and always terminates. NULL text gives
// an empty string. A character equal to key becomes a zero byte, so the result reads as shorter.
char *copyStringXor(char *out, size_t capacity, const char *text, uint8_t key)
{
    if (out == nullptr || capacity == 0)
        return out;
    size_t i = 0;
    if (text != nullptr)
        for (; text[i] != '\0' && i + 1 < capacity; ++i)
            out[i] = static_cast<char>(text[i] ^ key);
    out[i] = '\0';
    return out;
}

// Splits on both '/' and '\' and flags only a whole ".." component. "a/../b" and "..\x" count,
// while "a/..b" does not.
int hasParentComponent(const char *path)
{
    if (path == nullptr)
        return 0;
    for (const char *p = path; *p;) {
        const char *end = p;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return 1;
        p = *end ? end + 1 : end;
    }
    return 0;
}

// Refuses names with a ".." component. For example, folder "saves/", name "slot1" and extension
// ".sav" give "saves/slot1.sav". A NULL extension leaves the joined path as it is.
int joinNameUnder(char *out, size_t capacity, const char *folder, const char *name, const char *extension)
{
    if (name == nullptr || hasParentComponent(name) || !joinPath(out, capacity, folder, name))
        return 0;
    if (extension == nullptr)
        return 1;
    // setFileExtension leaves a path without room for the extension as it
    // is: only a path that ends with it now is the one asked for.
    setFileExtension(out, extension, capacity);
    size_t used = std::strlen(out), wanted = std::strlen(extension);
    return used >= wanted && std::strcmp(out + used - wanted, extension) == 0 ? 1 : 0;
}
