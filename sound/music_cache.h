// The level-music cache: whole renders kept as lossless FLAC files in the
// player's folder, each stamped with its frame count and checksum, so that
// a damaged or cut file is never taken for the render it names; and a cap
// on what the folder's renders take together, the least recently used
// going first.
#pragma once

#include <cstdint>

constexpr int64_t MUSIC_CACHE_DEFAULT_CAP = 256ll * 1024 * 1024;

// Writes frames of 16-bit mono PCM (native byte order) at rate as path,
// through a scratch file renamed over it: false, with nothing left behind,
// when any step fails.
bool writeMusicCache(const char *path, const void *pcm, int64_t frames, int rate);

// Reads a file written by writeMusicCache into a buffer the caller frees
// with std::free, setting frames and rate. nullptr when the file is missing,
// is not such a file, holds more than maxFrames, or is damaged: its frames
// or their checksum differ from its stamp. A file read whole counts as just
// used.
int16_t *readMusicCache(const char *path, int64_t maxFrames, int64_t *frames, int *rate);

// Removes renders ("level*.flac") from folder, the least recently used
// first, until those left take at most capBytes together. Scratch files a
// write left behind and renders of the older WAVE form, which nothing
// reads, go as well.
void trimMusicCache(const char *folder, int64_t capBytes);
