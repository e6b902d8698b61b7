// Writers of input recordings (".keyb", ".joy1", ".joy2"), the files the
// demo playback reads, with room for the damaged headers readers refuse.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/kind_file_writer.h"

namespace writers {

// One pad state held for `frames` fixed steps.
struct PadChunkDesc {
    uint16_t frames = 1;
    uint16_t buttons = 0;
    int16_t axes[3] = {0, 0, 0};
};

// Keys held down for `frames` fixed steps (game key codes).
struct KeyChunkDesc {
    uint16_t frames = 1;
    std::vector<uint16_t> keys;
};

// The 24-byte header's values; a count of -1 is the chunks after the first.
struct RecordingHeaderDesc {
    uint32_t magic = 0xCACACACAu;
    uint32_t version = 256;
    uint32_t flag = 0;        // ".joy1": bit 0 also replays the keyboard stream
    uint32_t streamFlags = 0; // bits 0-2 are kept with the stream
    int64_t chunkCount = -1;
    int64_t dataLength = -1;  // -1: the chunk bytes written
};

// A ".joy1" or ".joy2" file: header and 16-byte chunks.
Bytes writePadRecording(const std::vector<PadChunkDesc> &chunks, const RecordingHeaderDesc &header = {});
// A ".keyb" file: header and chunks of frames, key count and key codes.
Bytes writeKeyRecording(const std::vector<KeyChunkDesc> &chunks, const RecordingHeaderDesc &header = {});

} // namespace writers
