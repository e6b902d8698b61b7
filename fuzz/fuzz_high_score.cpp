// The high-score file "high.score": header, CRC, scrambling and the LZO
// payload, read into a level's table.
#include <memory>

#include "fuzz/harness.h"
#include "level/high_scores.h"
#include "level/level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::unique_ptr<LevelManager> level = [] {
        fuzz::startFileSystem();
        setHighScoreFolder(fuzz::scratchFolder().c_str());
        return std::unique_ptr<LevelManager>(new LevelManager());
    }();
    fuzz::writeInput("high.score", data, size);
    readHighScoreFile(level.get());
    return 0;
}
