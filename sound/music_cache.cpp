// Level-music cache files: FLAC through libsndfile, stamped in their comment
// with "drovek render frames=<n> crc32=<hex> <key>" over the PCM they hold.
#include "sound/music_cache.h"

#include "fs/crc.h"
#include "port/user_paths.h"

#include <sndfile.h>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int PATH_LENGTH = 1024;
// Room for the fixed part of the stamp plus a key.
constexpr int STAMP_LENGTH = 64 + MUSIC_CACHE_KEY_LENGTH;
constexpr const char *STAMP_FORMAT = "drovek render frames=%" PRId64 " crc32=%08" PRIx32;
// Largest file taken for a render: 128 MiB of PCM compresses to less.
constexpr long MAX_RENDER_FILE = 1l << 30;
// The renderer's file holds a WAVE header and nothing else.
constexpr long RENDERER_FILE_BYTES = 44;

// The checksum of frames of 16-bit PCM, taken in pieces an int32 length holds.
uint32_t pcmChecksum(uint32_t crc, const void *pcm, int64_t frames)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(pcm);
    // Two bytes per frame, since the cache holds mono 16-bit audio. Pieces of at most 1 GiB keep
    // each length within int32, and chaining the crc gives the same result as a single pass.
    int64_t left = frames * 2;
    while (left > 0) {
        int32_t piece = left < (1 << 30) ? static_cast<int32_t>(left) : (1 << 30);
        crc = crc32Update(crc, bytes, piece);
        bytes += piece;
        left -= piece;
    }
    return crc;
}

// A key is one line of printable text that does not start with a space,
// short enough for the stamp.
bool keyFits(const char *key)
{
    // Only printable ASCII from space to tilde is allowed, and the key must be shorter than
    // MUSIC_CACHE_KEY_LENGTH so it fits with its terminator; an empty key passes.
    size_t n = std::strlen(key);
    if (n >= static_cast<size_t>(MUSIC_CACHE_KEY_LENGTH) || key[0] == ' ')
        return false;
    for (size_t i = 0; i < n; ++i)
        if (key[i] < ' ' || key[i] > '~')
            return false;
    return true;
}

bool formatStamp(char *out, size_t size, int64_t frames, uint32_t crc, const char *key)
{
    int n = std::snprintf(out, size, STAMP_FORMAT, frames, crc);
    if (n < 0 || static_cast<size_t>(n) >= size)
        return false;
    // An empty key leaves no trailing space, and parseStamp reads that back as an empty key.
    if (key[0] != '\0')
        n += std::snprintf(out + n, size - static_cast<size_t>(n), " %s", key);
    // Returns false if either step truncates.
    return n > 0 && static_cast<size_t>(n) < size;
}

// The stamp's frame count, checksum and key; false unless the text is
// exactly a stamp as the writer makes it.
bool parseStamp(const char *text, int64_t *frames, uint32_t *crc, char *key)
{
    if (text == nullptr)
        return false;
    long long n = 0;
    unsigned int sum = 0;
    int used = 0;
    // Field widths bound both numbers, %n records where the key part begins, and a zero or
    // negative frame count is refused.
    if (std::sscanf(text, "drovek render frames=%18lld crc32=%8x%n", &n, &sum, &used) != 2 || n <= 0)
        return false;
    const char *rest = text + used;
    key[0] = '\0';
    // After the checksum comes either nothing, or one space followed by a non-empty key that
    // passes keyFits.
    if (*rest == ' ') {
        if (std::snprintf(key, MUSIC_CACHE_KEY_LENGTH, "%s", rest + 1) >= MUSIC_CACHE_KEY_LENGTH || key[0] == '\0' ||
            !keyFits(key))
            return false;
    } else if (*rest != '\0') {
        return false;
    }
    char expected[STAMP_LENGTH];
    // Rebuilding the stamp and comparing it rejects text that sscanf also accepts, such as
    // frames=007 or upper-case hex, so only the writer's exact form parses.
    if (!formatStamp(expected, sizeof expected, n, sum, key) || std::strcmp(text, expected) != 0)
        return false;
    *frames = n;
    *crc = sum;
    return true;
}

// The FLAC file and its stamp; false when any part of it fails.
bool encode(int fd, const void *pcm, int64_t frames, int rate, const char *key)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    // SF_FALSE leaves the descriptor open, so the caller's fclose closes it.
    SNDFILE *file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr)
        return false;
    char stamp[STAMP_LENGTH];
    // The stamp is set before the frames are written, and a short write fails the encode.
    bool ok = formatStamp(stamp, sizeof stamp, frames, pcmChecksum(0, pcm, frames), key) &&
              sf_set_string(file, SF_STR_COMMENT, stamp) == 0 &&
              sf_writef_short(file, static_cast<const short *>(pcm), frames) == frames;
    // The close runs even after a failure, and its result also counts.
    return sf_close(file) == 0 && ok;
}

// An open FLAC file with a well-formed stamp, read without waiting on a
// special file.
struct StampedFile {
    FILE *stream = nullptr;
    SNDFILE *sound = nullptr;
    SF_INFO info{};
    int64_t frames = 0;
    uint32_t crc = 0;
    char key[MUSIC_CACHE_KEY_LENGTH] = "";

    // Can fail with the stream or the sound already open, so every caller closes afterwards.
    bool open(const char *path)
    {
        stream = openUserFile(path, MAX_RENDER_FILE);
        if (stream == nullptr)
            return false;
        sound = sf_open_fd(fileno(stream), SFM_READ, &info, SF_FALSE);
        // The file is accepted only as mono FLAC with a positive rate and a stamp whose frame
        // count equals the file's.
        return sound != nullptr && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && info.channels == 1 &&
               info.samplerate > 0 && parseStamp(sf_get_string(sound, SF_STR_COMMENT), &frames, &crc, key) &&
               frames == info.frames;
    }
    void close()
    {
        if (sound != nullptr)
            sf_close(sound);
        if (stream != nullptr)
            std::fclose(stream);
        sound = nullptr;
        stream = nullptr;
    }
};

// Uses lstat, so a symlink counts as present even when its target is missing.
bool present(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

bool regularFile(const char *path, struct stat *st)
{
    // lstat does not follow links, so a symlink is never taken as a regular file.
    return lstat(path, st) == 0 && S_ISREG(st->st_mode);
}

// Whether a stamp's key is the one wanted; "tune=* <rest>" stands for
// any tune's key with that rest.
bool keyMatches(const char *stamped, const char *wanted)
{
    constexpr const char *ANY_TUNE = "tune=* ";
    // Without the wildcard prefix, the keys must match exactly.
    if (std::strncmp(wanted, ANY_TUNE, std::strlen(ANY_TUNE)) != 0)
        return std::strcmp(stamped, wanted) == 0;
    const char *rest = std::strchr(stamped, ' ');
    // The stamped key must start with tune= and match from its first space on: "tune=* mode=a"
    // matches "tune=7 mode=a" but not "tune=7 mode=b".
    return std::strncmp(stamped, "tune=", 5) == 0 && rest != nullptr &&
           std::strcmp(rest + 1, wanted + std::strlen(ANY_TUNE)) == 0;
}

struct CacheEntry {
    std::string path;
    int64_t bytes;
    timespec used;
};

// Orders by oldest modification time first; equal times fall back to the path, so the order is
// total and the trim is deterministic.
bool olderThan(const CacheEntry &a, const CacheEntry &b)
{
    if (a.used.tv_sec != b.used.tv_sec)
        return a.used.tv_sec < b.used.tv_sec;
    if (a.used.tv_nsec != b.used.tv_nsec)
        return a.used.tv_nsec < b.used.tv_nsec;
    return a.path < b.path;
}

// Calls visit(path, name) for every entry of folder whose name matches pattern.
template <class Visit>
void forEachNamed(const char *folder, const char *pattern, Visit visit)
{
    if (folder == nullptr || folder[0] == '\0')
        return;
    DIR *dir = opendir(folder);
    if (dir == nullptr)
        return;
    while (const dirent *entry = readdir(dir)) {
        if (fnmatch(pattern, entry->d_name, 0) != 0)
            continue;
        // Each matching name is joined to the folder with a slash; the visitor checks the file
        // type itself.
        std::string path = std::string(folder) + "/" + entry->d_name;
        visit(path);
    }
    closedir(dir);
}

// The renderer's file as it leaves it: empty (cut before its first
// second) or a RIFF header alone.
bool renderersFile(const std::string &path)
{
    FILE *f = openUserFile(path.c_str(), RENDERER_FILE_BYTES);
    if (f == nullptr)
        return false;
    char head[4];
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // An empty file or one starting with RIFF counts; a read of 1 to 3 bytes does not.
    return got == 0 || (got == 4 && std::memcmp(head, "RIFF", 4) == 0);
}

} // namespace

// One open read. The path is kept for the final touch, got counts the frames read so far, crc runs
// over them, and failed stays set once a read fails.
struct MusicCacheRead {
    StampedFile file;
    char path[PATH_LENGTH];
    int64_t got;
    uint32_t crc;
    bool failed;
};

bool writeMusicCache(const char *path, const char *key, const void *pcm, int64_t frames, int rate)
{
    char scratch[PATH_LENGTH];
    // Invalid arguments, or a path too long for the .part name, fail with EINVAL.
    if (path == nullptr || key == nullptr || !keyFits(key) || pcm == nullptr || frames <= 0 || rate <= 0 ||
        std::snprintf(scratch, sizeof scratch, "%s.part", path) >= static_cast<int>(sizeof scratch)) {
        errno = EINVAL;
        return false;
    }
    // What stands under either name is replaced only when it is the cache's.
    struct stat st;
    // Fails with EEXIST rather than replace a file at path that is not a valid cache file, or
    // anything other than a regular file under the .part name.
    if ((present(path) && !isMusicCacheFile(path)) || (present(scratch) && !regularFile(scratch, &st))) {
        errno = EEXIST;
        return false;
    }
    // The data is written under the .part name and renamed into place only when complete, so path
    // never holds a partial file.
    FILE *out = createUserFile(scratch);
    if (out == nullptr)
        return false;
    bool written = encode(fileno(out), pcm, frames, rate, key);
    // Keeps encode's errno, or EIO when it left none; a failing fclose or rename supplies the
    // error only if nothing failed before.
    int problem = written ? 0 : (errno != 0 ? errno : EIO);
    if (std::fclose(out) != 0 && problem == 0)
        problem = errno;
    if (problem == 0 && std::rename(scratch, path) != 0)
        problem = errno;
    if (problem != 0) {
        // The scratch file is removed on any failure, and errno is restored because remove may
        // change it.
        std::remove(scratch);
        errno = problem;
        return false;
    }
    return true;
}

bool isMusicCacheFile(const char *path)
{
    struct stat st;
    if (path == nullptr || !regularFile(path, &st))
        return false;
    StampedFile file;
    // The file is closed whether or not the check passed.
    bool ours = file.open(path);
    file.close();
    return ours;
}

MusicCacheRead *openMusicCache(const char *path, const char *key, int64_t maxFrames, int64_t *frames, int *rate)
{
    if (path == nullptr || key == nullptr || frames == nullptr || rate == nullptr)
        return nullptr;
    MusicCacheRead *read = new (std::nothrow) MusicCacheRead();
    if (read == nullptr)
        return nullptr;
    // Fails on a path too long to keep, a file that is not a valid cache file, a key that does not
    // match, or more frames than maxFrames; the handle is freed in each case.
    if (std::snprintf(read->path, sizeof read->path, "%s", path) >= static_cast<int>(sizeof read->path) ||
        !read->file.open(path) || !keyMatches(read->file.key, key) || read->file.frames > maxFrames) {
        read->file.close();
        delete read;
        return nullptr;
    }
    *frames = read->file.frames;
    *rate = read->file.info.samplerate;
    return read;
}

int64_t readMusicCacheFrames(MusicCacheRead *read, int16_t *out, int64_t count)
{
    if (read == nullptr || out == nullptr || read->failed)
        return 0;
    // Requests past the stamped frame count are clamped: with 100 frames left, asking for 150
    // reads 100.
    int64_t left = read->file.frames - read->got;
    if (count > left)
        count = left;
    int64_t done = 0;
    while (done < count) {
        // sf_readf_short may return fewer frames than asked, so the read loops; a zero or negative
        // result marks the read as failed for good.
        sf_count_t n = sf_readf_short(read->file.sound, out + done, count - done);
        if (n <= 0) {
            read->failed = true;
            break;
        }
        done += n;
    }
    // The checksum covers only the frames actually read.
    read->crc = pcmChecksum(read->crc, out, done);
    read->got += done;
    return done;
}

bool closeMusicCache(MusicCacheRead *read)
{
    if (read == nullptr)
        return false;
    short extra;
    // A read counts as whole only when nothing failed, every stamped frame was read, no further
    // frame follows, libsndfile reports no error, and the checksum matches the stamp.
    bool whole = !read->failed && read->got == read->file.frames && sf_readf_short(read->file.sound, &extra, 1) == 0 &&
                 sf_error(read->file.sound) == SF_ERR_NO_ERROR && read->crc == read->file.crc;
    read->file.close();
    if (whole)
        utimensat(AT_FDCWD, read->path, nullptr, 0);
    delete read;
    return whole;
}

int16_t *readMusicCache(const char *path, const char *key, int64_t maxFrames, int64_t *frames, int *rate)
{
    int64_t count = 0;
    int sampleRate = 0;
    MusicCacheRead *read = openMusicCache(path, key, maxFrames, &count, &sampleRate);
    if (read == nullptr)
        return nullptr;
    // Two bytes per mono 16-bit frame; the count is already capped by maxFrames.
    int16_t *pcm = static_cast<int16_t *>(std::malloc(static_cast<size_t>(count) * 2));
    bool whole = pcm != nullptr && readMusicCacheFrames(read, pcm, count) == count;
    // The close runs first, so the handle is freed even when malloc failed or the read fell short.
    whole = closeMusicCache(read) && whole;
    if (!whole) {
        std::free(pcm);
        return nullptr;
    }
    *frames = count;
    *rate = sampleRate;
    return pcm;
}

void trimMusicCache(const char *folder, int64_t capBytes)
{
    std::vector<CacheEntry> renders;
    forEachNamed(folder, "level*.flac", [&](const std::string &path) {
        struct stat st;
        // Only files that pass the full cache check are counted or removed.
        if (regularFile(path.c_str(), &st) && isMusicCacheFile(path.c_str()))
            renders.push_back({path, static_cast<int64_t>(st.st_size), st.st_mtim});
    });
    std::sort(renders.begin(), renders.end(), olderThan);
    int64_t total = 0;
    for (const CacheEntry &e : renders)
        total += e.bytes;
    // Removes files, oldest first, until the total is at most capBytes. For example, files of 40,
    // 30 and 50 MiB, oldest first, with an 80 MiB cap lose only the 40 MiB one. A failed remove
    // leaves the total unchanged and moves on.
    for (const CacheEntry &e : renders) {
        if (total <= capBytes)
            break;
        if (std::remove(e.path.c_str()) == 0)
            total -= e.bytes;
    }
}

void removeMusicCacheLeftovers(const char *folder)
{
    // Any regular .part file is removed, whatever its content.
    forEachNamed(folder, "level*.flac.part", [](const std::string &path) {
        struct stat st;
        if (regularFile(path.c_str(), &st))
            std::remove(path.c_str());
    });
    forEachNamed(folder, "w.wav", [](const std::string &path) {
        struct stat st;
        // w.wav is removed only when it looks like the renderer's own file.
        if (regularFile(path.c_str(), &st) && renderersFile(path))
            std::remove(path.c_str());
    });
}
