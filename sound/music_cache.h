// The level-music cache: whole renders kept as lossless FLAC files in a
// folder of the game's own, each stamped with its frame count, the checksum
// of its PCM and the key of what was rendered (the tune's checksum and its
// render row), so that a damaged or cut file, or one of another tune or
// row, is never taken for the render it names; and a cap on what the
// folder's renders take together, the least recently used going first.
// Only files that carry the stamp are ever removed.
#pragma once

#include <cstdint>

constexpr int64_t MUSIC_CACHE_DEFAULT_CAP = 256ll * 1024 * 1024;
// Longest key text a stamp carries.
constexpr int MUSIC_CACHE_KEY_LENGTH = 96;

// Writes frames of 16-bit mono PCM (native byte order) at rate as path,
// stamped with key (one line of printable text), through a scratch file
// "<path>.part" renamed over it. False, with nothing left behind and errno
// telling why, when any step fails or path holds something that is not a
// render of the cache (a file of the player's, a FIFO, a folder).
bool writeMusicCache(const char *path, const char *key, const void *pcm, int64_t frames, int rate);

// Whether path is a regular file that carries the cache's stamp (whatever
// its key): one of the cache's own files.
bool isMusicCacheFile(const char *path);

// A render being read back, frame by frame, straight to where it goes.
struct MusicCacheRead;

// Opens a render written with key for reading (a key "tune=* <rest>" takes
// the render of any tune with that rest: for a tune that is gone): nullptr
// when the file is
// missing, is no regular file (it is opened without waiting: a FIFO is
// refused at once), is not such a render, carries another key, or holds
// more than maxFrames. Sets frames and rate.
MusicCacheRead *openMusicCache(const char *path, const char *key, int64_t maxFrames, int64_t *frames, int *rate);
// Reads up to count frames into out; the frames read (0 at the end or on
// an error).
int64_t readMusicCacheFrames(MusicCacheRead *read, int16_t *out, int64_t count);
// Closes the file: true when every stamped frame was read, nothing follows
// them and their checksum is the stamp's; the file then counts as just
// used. Null is false.
bool closeMusicCache(MusicCacheRead *read);

// The whole render in a buffer the caller frees with std::free (readers
// that want it in memory: tests, the fuzz target); nullptr as above or
// when it does not read back whole.
int16_t *readMusicCache(const char *path, const char *key, int64_t maxFrames, int64_t *frames, int *rate);

// Removes the cache's renders ("level*.flac" carrying the stamp) from
// folder, the least recently used first, until those left take at most
// capBytes together. Nothing else in the folder is touched.
void trimMusicCache(const char *folder, int64_t capBytes);

// Removes what a render cut short (the game killed) leaves in folder: the
// scratch files of the cache ("level*.flac.part") and the renderer's
// header-only "w.wav". Anything else stays.
void removeMusicCacheLeftovers(const char *folder);
