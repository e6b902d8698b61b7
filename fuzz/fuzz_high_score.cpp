// The high-score file "high.score": header, CRC, scrambling and the LZO
// payload, read into a level's table. The first byte picks the form: odd,
// the rest of the input is the whole file; even, the rest is the payload
// buffer (its used length, compressed or a plain table when it fills the
// buffer), wrapped in a header with the game's magic, version, scrambling
// and a true checksum, so the decompression and the table see the fuzzer's
// bytes on every input instead of stopping at the checksum.
#include <algorithm>

#include "fuzz/harness.h"
#include "level/high_scores.h"
#include "level/level.h"
#include "support/score_file_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static LevelManager level;
    static bool started = [] {
        fuzz::startFileSystem();
        setHighScoreFolder(fuzz::scratchFolder().c_str());
        return true;
    }();
    (void)started;
    if (size == 0)
        return 0;
    if (data[0] & 1) {
        fuzz::writeInput("high.score", data + 1, size - 1);
    } else {
        testsupport::ScoreFileSpec spec;
        spec.payload.assign(data + 1, data + size);
        spec.used = (uint32_t)std::clamp<size_t>(size - 1, 1, HIGH_SCORE_IMAGE_BYTES);
        spec.scramble = HIGH_SCORE_SCRAMBLE;
        std::vector<uint8_t> file = testsupport::buildScoreFile(spec);
        fuzz::writeInput("high.score", file.data(), file.size());
    }
    readHighScoreFile(&level);
    return 0;
}
