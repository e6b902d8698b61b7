// Cached level-music renders (stamped FLAC files in the game's cache folder),
// as the sample bank reads them back before it would render a tune again.
#include <cstdlib>

#include "fuzz/harness.h"
#include "sound/music_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz::writeInput("level012.flac", data, size);
    int64_t frames = 0;
    int rate = 0;
    int16_t *pcm = readMusicCache(path.c_str(), "tune=00000000,0 row=0,1,0,0,0", 1 << 22, &frames, &rate);
    std::free(pcm);
    return 0;
}
