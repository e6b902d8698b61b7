// Input recordings: the pad streams ".joy1" and ".joy2" and the key stream
// ".keyb" of one demo. The input holds the three files, the first two
// after a 16-bit length each; the demo is loaded, played for a while and
// released.
#include <sys/stat.h>

#include <vector>

#include "entity/entity_lib.h"
#include "fuzz/harness.h"
#include "level/input_recording.h"
#include "level/level.h"
#include "level/level_local.h"

namespace {

constexpr int PLAYED_STEPS = 64;

struct Recordings {
    std::vector<uint8_t> sets, streams, scratch;
    // Zeroed: the recordings object has static storage.
    LevelManager level;
    LevelManager player;

    Recordings()
    {
        fuzz::startFileSystem();
        mkdir((fuzz::scratchFolder() + "demos").c_str(), 0755);
        setDataFolder("demos/", RECORDING_FOLDER);
        sets.assign(2 * 72, 0);
        streams.assign(6 * 44, 0);
        scratch.assign(25600 + 1, 0);
        level.recordingSets = sets.data();
        level.recordingStreams = streams.data();
        level.recordingSetCount = 2;
        level.recordingStreamCount = 6;
        level.scratchArea = scratch.data();
        level.scratchBytes = 25600;
        currentLevel = &level;
    }

    void reset()
    {
        level.scratchCursor = scratch.data();
        level.scratchUsed = 0;
        clearRecordingSets();
        clearInputStreams();
        clearPadState(&player.pad1);
        clearPadState(&player.pad2);
        player.flags = 0;
    }
};

// The next part of the input: a 16-bit length, then that many bytes (cut
// to what is left); the last part takes the rest.
void takePart(const uint8_t *&data, size_t &size, bool last, const char *name)
{
    size_t length = size;
    if (!last) {
        length = size >= 2 ? (size_t)(data[0] | data[1] << 8) : 0;
        size_t skip = size >= 2 ? 2 : size;
        data += skip;
        size -= skip;
        if (length > size)
            length = size;
    }
    fuzz::writeInput(name, data, length);
    data += length;
    size -= length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Recordings recordings;
    recordings.reset();
    takePart(data, size, false, "demos/in.joy1");
    takePart(data, size, false, "demos/in.joy2");
    takePart(data, size, true, "demos/in.keyb");
    int set = loadInputRecording("in");
    if (set < 0)
        return 0;
    Entity *player = &recordings.player;
    restartInputRecording(player, set);
    for (int step = 0; step < PLAYED_STEPS; step++)
        stepInputRecording(player, set);
    stopInputRecording(player, set);
    releaseInputRecording(set);
    return 0;
}
