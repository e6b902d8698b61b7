// The high-score file "high.score": header, CRC, scrambling and the LZO
// payload, read into a level's table.
#include "fuzz/harness.h"
#include "level/high_scores.h"
#include "level/level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static LevelManager level;
    static bool started = [] {
        fuzz::startFileSystem();
        setHighScoreFolder(fuzz::scratchFolder().c_str());
        return true;
    }();
    (void)started;
    fuzz::writeInput("high.score", data, size);
    readHighScoreFile(&level);
    return 0;
}
