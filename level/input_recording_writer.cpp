/*
 * Serializes pad and keyboard input recordings into byte buffers. Each writer packs its chunks
 * into a data block, and withHeader then puts six 32-bit header words in front of it. Header
 * fields left at -1 are derived from what was written. A non-negative value is written as given,
 * even when it disagrees with the data.
 */
#include "level/input_recording_writer.h"

namespace writers {

namespace {

Bytes withHeader(const Bytes &data, size_t chunks, const RecordingHeaderDesc &h)
{
    Bytes out;
    putU32(out, h.magic);
    putU32(out, h.version);
    putU32(out, h.flag);
    putU32(out, h.streamFlags);
    // A chunkCount of -1 stores one less than the number of chunks. For example, 4 chunks store 3,
    // and 0 chunks store 0 instead of wrapping below zero.
    uint32_t count = h.chunkCount >= 0 ? (uint32_t)h.chunkCount : (uint32_t)(chunks > 0 ? chunks - 1 : 0);
    putU32(out, count);
    putU32(out, h.dataLength >= 0 ? (uint32_t)h.dataLength : (uint32_t)data.size());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace

Bytes writePadRecording(const std::vector<PadChunkDesc> &chunks, const RecordingHeaderDesc &header)
{
    Bytes data;
    for (const PadChunkDesc &c : chunks) {
        putU16(data, c.frames);
        putU16(data, c.buttons);
        // Frames (2), buttons (2), these six zero bytes and three 2-byte axes make each pad chunk
        // 16 bytes.
        for (int i = 0; i < 6; i++)
            putU8(data, 0);
        for (int16_t axis : c.axes)
            putU16(data, (uint16_t)axis);
    }
    return withHeader(data, chunks.size(), header);
}

Bytes writeKeyRecording(const std::vector<KeyChunkDesc> &chunks, const RecordingHeaderDesc &header)
{
    Bytes data;
    for (const KeyChunkDesc &c : chunks) {
        putU16(data, c.frames);
        // The key count comes before the codes, so a reader knows how many 16-bit codes follow in
        // this chunk.
        putU16(data, (uint16_t)c.keys.size());
        for (uint16_t key : c.keys)
            putU16(data, key);
    }
    return withHeader(data, chunks.size(), header);
}

} // namespace writers
