// Level-music cache files: FLAC through libsndfile, stamped in their comment
// with "drovek render frames=<n> crc32=<hex>" over the PCM they hold.
#include "sound/music_cache.h"

#include "fs/crc.h"
#include "port/user_paths.h"

#include <sndfile.h>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int PATH_LENGTH = 1024;
constexpr const char *STAMP_FORMAT = "drovek render frames=%" PRId64 " crc32=%08" PRIx32;

// The checksum of frames of 16-bit PCM, taken in pieces an int32 length holds.
uint32_t pcmChecksum(const void *pcm, int64_t frames)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(pcm);
    int64_t left = frames * 2;
    uint32_t crc = 0;
    while (left > 0) {
        int32_t piece = left < (1 << 30) ? static_cast<int32_t>(left) : (1 << 30);
        crc = crc32Update(crc, bytes, piece);
        bytes += piece;
        left -= piece;
    }
    return crc;
}

// The stamp's frame count and checksum; false unless the text is exactly
// a stamp as the writer makes it.
bool parseStamp(const char *text, int64_t *frames, uint32_t *crc)
{
    if (text == nullptr)
        return false;
    char expected[96];
    long long n = 0;
    unsigned int sum = 0;
    if (std::sscanf(text, "drovek render frames=%18lld crc32=%8x", &n, &sum) != 2 || n <= 0)
        return false;
    std::snprintf(expected, sizeof expected, STAMP_FORMAT, static_cast<int64_t>(n), static_cast<uint32_t>(sum));
    if (std::strcmp(text, expected) != 0)
        return false;
    *frames = n;
    *crc = sum;
    return true;
}

// The FLAC file and its stamp; false when any part of it fails.
bool encode(int fd, const void *pcm, int64_t frames, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr)
        return false;
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, STAMP_FORMAT, frames, pcmChecksum(pcm, frames));
    bool ok = sf_set_string(file, SF_STR_COMMENT, stamp) == 0 &&
              sf_writef_short(file, static_cast<const short *>(pcm), frames) == frames;
    return sf_close(file) == 0 && ok;
}

struct CacheEntry {
    std::string path;
    int64_t bytes;
    timespec used;
};

bool olderThan(const CacheEntry &a, const CacheEntry &b)
{
    if (a.used.tv_sec != b.used.tv_sec)
        return a.used.tv_sec < b.used.tv_sec;
    if (a.used.tv_nsec != b.used.tv_nsec)
        return a.used.tv_nsec < b.used.tv_nsec;
    return a.path < b.path;
}

} // namespace

bool writeMusicCache(const char *path, const void *pcm, int64_t frames, int rate)
{
    char scratch[PATH_LENGTH];
    if (path == nullptr || pcm == nullptr || frames <= 0 || rate <= 0 ||
        std::snprintf(scratch, sizeof scratch, "%s.part", path) >= static_cast<int>(sizeof scratch))
        return false;
    FILE *out = createUserFile(scratch);
    if (out == nullptr)
        return false;
    bool written = encode(fileno(out), pcm, frames, rate);
    written = std::fclose(out) == 0 && written;
    if (!written || std::rename(scratch, path) != 0) {
        std::remove(scratch);
        return false;
    }
    return true;
}

int16_t *readMusicCache(const char *path, int64_t maxFrames, int64_t *frames, int *rate)
{
    if (path == nullptr || frames == nullptr || rate == nullptr)
        return nullptr;
    SF_INFO info{};
    SNDFILE *file = sf_open(path, SFM_READ, &info);
    if (file == nullptr)
        return nullptr;
    int64_t stamped = 0;
    uint32_t crc = 0;
    int16_t *pcm = nullptr;
    bool ok = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && info.channels == 1 && info.samplerate > 0 &&
              parseStamp(sf_get_string(file, SF_STR_COMMENT), &stamped, &crc) && stamped == info.frames &&
              stamped <= maxFrames;
    if (ok) {
        pcm = static_cast<int16_t *>(std::malloc(static_cast<size_t>(stamped) * 2));
        ok = pcm != nullptr;
    }
    int64_t got = 0;
    while (ok && got < stamped) {
        sf_count_t n = sf_readf_short(file, pcm + got, stamped - got);
        if (n <= 0)
            break;
        got += n;
    }
    short extra;
    ok = ok && got == stamped && sf_readf_short(file, &extra, 1) == 0 && sf_error(file) == SF_ERR_NO_ERROR &&
         pcmChecksum(pcm, got) == crc;
    sf_close(file);
    if (!ok) {
        std::free(pcm);
        return nullptr;
    }
    utimensat(AT_FDCWD, path, nullptr, 0);
    *frames = got;
    *rate = info.samplerate;
    return pcm;
}

void trimMusicCache(const char *folder, int64_t capBytes)
{
    if (folder == nullptr || folder[0] == '\0')
        return;
    DIR *dir = opendir(folder);
    if (dir == nullptr)
        return;
    std::vector<CacheEntry> renders;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        bool render = fnmatch("level*.flac", name, 0) == 0;
        bool stale = fnmatch("level*.part", name, 0) == 0 || fnmatch("level*.wav", name, 0) == 0;
        if (!render && !stale)
            continue;
        std::string path = std::string(folder) + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (stale)
            std::remove(path.c_str());
        else
            renders.push_back({path, static_cast<int64_t>(st.st_size), st.st_mtim});
    }
    closedir(dir);
    std::sort(renders.begin(), renders.end(), olderThan);
    int64_t total = 0;
    for (const CacheEntry &e : renders)
        total += e.bytes;
    for (const CacheEntry &e : renders) {
        if (total <= capBytes)
            break;
        if (std::remove(e.path.c_str()) == 0)
            total -= e.bytes;
    }
}
