// File-name helpers on path strings ('/' or '\' as separators), tests on
// plain files, folder walks with Windows-style patterns and attributes, and
// the sorted name list. None of these consults the data archive.
#pragma once

#include <cstddef>
#include <cstdint>

// Attribute flags of a DirRecord.
constexpr uint8_t DIR_ARCHIVE = 0x01;
constexpr uint8_t DIR_SYSTEM = 0x02;
constexpr uint8_t DIR_READ_ONLY = 0x04;
constexpr uint8_t DIR_HIDDEN = 0x08;
constexpr uint8_t DIR_FOLDER = 0x10;

// One entry of a sorted walk. On this host: folders 0x10, regular files
// carry the archive flag, names starting with '.' (but "." and "..") are
// hidden and files without the owner's write permission read-only.
struct DirRecord {
    uint8_t attributes;
    uint32_t size; // low 32 bits of the file size
};

// Callbacks return 0 to stop the walk, anything else to go on.
using FileNameCallback = int (*)(const char *name);
using DirEntryCallback = int (*)(const char *name, const DirRecord *record);

// Replaces or appends the extension of path, held in capacity bytes;
// leading dots of extension are skipped. Unchanged when either is NULL,
// path is empty, the lengths add up to 1023 or more, or the result would
// not fit. Returns path.
char *setFileExtension(char *path, const char *extension, size_t capacity);
template <size_t N>
char *setFileExtension(char (&path)[N], const char *extension)
{
    return setFileExtension(path, extension, N);
}
// 1 when the text from the FIRST '.' of path equals extension exactly.
int hasFileExtension(const char *path, const char *extension);
// The last '.' of path, or NULL.
char *getFileExtension(char *path);
const char *getFileExtension(const char *path);
// Cuts path at its last '.'; returns path (NULL for NULL).
char *stripFileExtension(char *path);
// After the last '/', else after the last '\', else path itself.
char *getFileName(char *path);
const char *getFileName(const char *path);
// Ends path just after its last '/' (else '\'); returns path.
char *stripFileName(char *path);
int hasPrefix(const char *text, const char *prefix);
// head followed by tail in out (capacity bytes), with one separator where
// head ends with one and tail begins with '/' or '\\'. 1, or 0 (out
// unchanged) for a NULL argument or a result that does not fit.
int joinPath(char *out, size_t capacity, const char *head, const char *tail);
// 1 when one of path's components (between '/' or '\\' separators) is "..",
// the one way a name taken from data or typed by a player climbs out of the
// folder it is joined under; 0 otherwise (also for NULL).
int hasParentComponent(const char *path);
// folder followed by name (joinPath), for a name taken from data or typed
// by a player: it may hold folder parts, and an absolute name lands under
// folder too. With an extension (".txt"), the extension of the name's last
// component gives way to it. 1, or 0 for a NULL argument, a name with a
// ".." component or a result that does not fit.
int joinNameUnder(char *out, size_t capacity, const char *folder, const char *name,
                  const char *extension = nullptr);

// 1 when the plain file opens for reading (folders do not count).
int fileExists(const char *path);
// Size of the first entry the directory search finds for path (which may
// hold '*' and '?'); 0 when none.
uint32_t getFileSize(const char *path);

// Walks the entries matching pattern ("dir/*.level", "*.*") in the order
// the system returns them. 1, or 0 for NULL or when nothing matches.
int forEachFile(const char *pattern, FileNameCallback callback);
// The same, collected into the scan tables (at most the directory-entry
// count, names cut to name length - 1) and sorted: folders first, then by
// the names' bytes taken as signed characters. Not re-entrant.
int forEachFileSorted(const char *pattern, DirEntryCallback callback);
void sortDirEntries(int count);

// A list of names kept in the scan tables' name pool; a sorted walk must
// not run while it holds names.
void nameListAdd(const char *name);
void nameListSort();
// Calls callback with each name in order until it returns 0, then empties
// the list.
void nameListForEach(FileNameCallback callback);

// Writes count bytes as decimal numbers, each followed by ", ", 30 a line.
int dumpBytesAsText(const char *fileName, const uint8_t *bytes, int count);
// Appends the bytes of source to target as decimal numbers each followed
// by ",", 1024 a line.
int appendFileAsText(const char *source, const char *target);
// Copies text into out (capacity bytes, always terminated), each character
// combined with key by exclusive-or.
char *copyStringXor(char *out, size_t capacity, const char *text, uint8_t key);
