// Input recordings: loading the three files of a recording into shared
// streams, the recording data area used as a stack of blocks, and playback
// one fixed step at a time.
#include "level/input_recording.h"

#include "level/block_sets.h"
#include "level/instances.h"
#include "level/level_local.h"

#include "entity/entity_lib.h"
#include "entity/entity_seams.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "platform/input.h"
#include "port/glfw2.h"

#include <cstdio>
#include <cstring>

namespace {

// The bytes a stream name can hold, terminator included: 31 from the InputStream layout.
// claimStream builds names into a buffer of this size, and usableName checks names against it.
constexpr int RECORDING_NAME_SIZE = (int)sizeof(InputStream::name);

// Reads a little-endian 16-bit value. For example, the bytes 0x34 0x12 give 0x1234.
uint16_t getU16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

// Reads a little-endian 32-bit value, with byte 0 as the lowest.
uint32_t getU32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Every slot lookup goes through this, so lookups give nullptr or -1 whenever there is no current
// level or it lacks its set or stream table.
LevelManager *arenaLevel()
{
    LevelManager *level = currentLevel;
    if (level == nullptr || level->recordingSets == nullptr || level->recordingStreams == nullptr)
        return nullptr;
    return level;
}

// The use count is the top four bits of flags, so it runs from 0 to 15.
int useCount(const InputStream &s)
{
    return s.flags >> 4;
}

// These are the four header words after the magic and version, at byte offsets 8, 12, 16 and 20 of
// the 24-byte header.
struct RecordingHeader {
    uint32_t flag;
    uint32_t streamFlags;
    uint32_t chunkCount;
    uint32_t dataLength;
};

// Opens "<demos folder><name>" with its extension set to extension (an
// extension the name has is replaced) and reads its header; nullptr (with
// the file closed) when it is missing or not a recording.
ZnFile *openRecordingFile(const char *name, const char *extension, RecordingHeader *header)
{
    char path[DATA_FOLDER_PATH_MAX + 64];
    if (!dataFileInFolder(path, sizeof(path), RECORDING_FOLDER, name, extension))
        return nullptr;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return nullptr;
    uint8_t bytes[RECORDING_HEADER_BYTES];
    // A short read, a wrong magic or a wrong version all count as "not a recording". The file is
    // closed here so the caller never gets a half-checked handle.
    if (znFileRead(bytes, 1, RECORDING_HEADER_BYTES, file) != RECORDING_HEADER_BYTES ||
        getU32(bytes) != RECORDING_MAGIC || getU32(bytes + 4) != RECORDING_VERSION) {
        znFileClose(file);
        return nullptr;
    }
    header->flag = getU32(bytes + 8);
    header->streamFlags = getU32(bytes + 12);
    header->chunkCount = getU32(bytes + 16);
    header->dataLength = getU32(bytes + 20);
    return file;
}

// Claims the stream named name + extension (shared when already loaded).
// Returns the stream index and sets *fresh when its data is still to be
// read; -1 when no slot is free or the use count is full.
int claimStream(const char *name, const char *extension, bool *fresh)
{
    // snprintf cuts the name off at 30 characters. usableName has already made sure that the name
    // plus a five-character extension fits, so no cut happens for usable names.
    char full[RECORDING_NAME_SIZE];
    snprintf(full, sizeof(full), "%s%s", name, extension);
    int index = findInputStream(full);
    if (index >= 0) {
        InputStream *s = getInputStream(index);
        // 15 is the largest count the four bits can hold.
        if (useCount(*s) >= 15)
            return -1;
        // Adding 0x10 raises the use count by one and leaves the loaded bit and the stream flags
        // in bits 0-3 alone.
        s->flags = (uint8_t)(s->flags + 0x10);
        *fresh = false;
        return index;
    }
    index = findFreeInputStream();
    if (index < 0)
        return -1;
    InputStream *s = getInputStream(index);
    // A new slot starts from zero, so its data length is 0 until fillStream runs and releasing it
    // early moves no data.
    memset(s, 0, sizeof(*s));
    memcpy(s->name, full, sizeof(full));
    // 0x11 means loaded (bit 0) with a use count of 1.
    s->flags = 0x1 | 0x10;
    *fresh = true;
    return index;
}

// Fills a freshly claimed stream from its open file: header fields, a data
// block and the data. 0 when the area is full or the file is short.
int fillStream(int index, const RecordingHeader &header, ZnFile *file)
{
    InputStream *s = getInputStream(index);
    s->chunkCount = header.chunkCount;
    // Keeps the loaded bit and the use count (mask 0xF1) and puts the header's low three stream
    // flags into bits 1-3. For example, flags 0x11 with streamFlags 5 gives 0x11 | 0x0A = 0x1B.
    s->flags = (uint8_t)((s->flags & 0xF1) | ((header.streamFlags & 0x7) << 1));
    uint8_t *block = allocRecordingData(header.dataLength);
    if (block == nullptr)
        return 0;
    // The stream stores an offset rather than a pointer, because freeRecordingData moves later
    // blocks down and then adjusts their offsets. The offset and length are set before the read,
    // so a block whose read fails is still given back when the claim is released.
    s->dataOffset = (uint32_t)(block - currentLevel->scratchArea);
    s->dataLength = header.dataLength;
    if (header.dataLength == 0)
        return 1;
    // The read below takes its byte count as an int.
    if (header.dataLength > 0x7FFFFFFFu)
        return 0;
    return znFileRead(block, (int)header.dataLength, 1, file) == (int)header.dataLength;
}

// The name must fit a stream's name with its extension; it may lie in a
// folder of the demos folder's, never above it.
bool usableName(const char *name)
{
    // Rejects a null name or an empty one.
    if (name == nullptr || name[0] == '\0')
        return false;
    size_t length = strnlen(name, RECORDING_NAME_SIZE);
    // strnlen stops at 31, so an unterminated name is rejected too. A 25-character name passes (25
    // + 5 = 30) and a 26-character name fails.
    if (length + strlen(".keyb") >= (size_t)RECORDING_NAME_SIZE)
        return false;
    return !hasParentComponent(name);
}

// Undoes a partial load. Unclaimed rows hold -1, which getInputStream turns into nullptr, so
// releasing them does nothing. The set's flags are zeroed, which makes the set free again.
void releaseClaimed(InputRecording *set)
{
    for (int16_t &stream : set->stream) {
        releaseInputStream(stream);
        stream = -1;
    }
    set->flags = 0;
}

// Applies a pad row's current chunk to the pad.
void applyPad(const InputRecording &set, int row, PadState &pad)
{
    // The previous buttons are kept so that updatePadEdgesAndMasks can work out pressed and
    // released edges.
    pad.previous = pad.current;
    pad.current = (uint16_t)set.buttons[row];
    pad.axisX = set.axes[row];
    // Row 1's axes sit at 1, 3 and 5, and row 0's at 0, 2 and 4.
    pad.axisY = set.axes[2 + row];
    pad.axisZ = set.axes[4 + row];
}

// Plays one step of a pad row; 0 when the row has ended.
int stepPad(InputRecording &set, int index, int row, PadState &pad)
{
    const InputStream *stream = getInputStream(set.stream[row]);
    // restartRow reads the first chunk without counting it. A row therefore ends once the chunks
    // after the first are all used up.
    if (stream == nullptr || set.chunksRead[row] >= stream->chunkCount)
        return 0;
    // Suppose the first chunk lasts 3 frames. Steps 1-3 apply it while framesLeft falls from 3 to
    // 0. Step 4 reads the next chunk and counts it, so chunksRead becomes 1.
    if (set.framesLeft[row] == 0) {
        if (!readPadChunk(index, row))
            return 0;
        set.chunksRead[row]++;
    }
    applyPad(set, row, pad);
    set.framesLeft[row]--;
    return 1;
}

// The first chunk of a row; a row whose first chunk is not in its data
// ends at the first step.
void restartRow(InputRecording &set, int index, int row)
{
    const InputStream *stream = getInputStream(set.stream[row]);
    if (stream == nullptr)
        return;
    // Playback starts again from the beginning of the stream's data.
    set.dataOffset[row] = 0;
    set.chunksRead[row] = 0;
    int ok = row == RECORDING_KEYB ? readKeyChunk(index) : readPadChunk(index, row);
    if (!ok)
        set.chunksRead[row] = stream->chunkCount;
}

} // namespace

// Set slots are 72 bytes apart in the arena; the header's static_assert keeps the struct within
// that size. A negative index is rejected before the unsigned compare.
InputRecording *getRecordingSet(int set)
{
    LevelManager *level = arenaLevel();
    if (level == nullptr || set < 0 || (uint32_t)set >= level->recordingSetCount)
        return nullptr;
    return reinterpret_cast<InputRecording *>(level->recordingSets + (size_t)set * 72);
}

// Stream slots are 44 bytes apart in the arena.
InputStream *getInputStream(int stream)
{
    LevelManager *level = arenaLevel();
    if (level == nullptr || stream < 0 || (uint32_t)stream >= level->recordingStreamCount)
        return nullptr;
    return reinterpret_cast<InputStream *>(level->recordingStreams + (size_t)stream * 44);
}

// Gives nullptr for a stream that is not loaded or has no data. The returned pointer stays valid
// only until freeRecordingData moves the blocks behind a freed one.
const uint8_t *inputStreamData(int stream)
{
    const InputStream *s = getInputStream(stream);
    if (s == nullptr || !(s->flags & 1) || s->dataLength == 0 || currentLevel->scratchArea == nullptr)
        return nullptr;
    return currentLevel->scratchArea + s->dataOffset;
}

int findFreeRecordingSet(void)
{
    LevelManager *level = arenaLevel();
    if (level == nullptr)
        return -1;
    for (uint32_t i = 0; i < level->recordingSetCount; i++)
        if (!(getRecordingSet((int)i)->flags & RECORDING_SET_USED))
            return (int)i;
    return -1;
}

// Marks every set free by clearing its flags; no stream uses are released.
void clearRecordingSets(void)
{
    LevelManager *level = arenaLevel();
    if (level == nullptr)
        return;
    for (uint32_t i = 0; i < level->recordingSetCount; i++)
        getRecordingSet((int)i)->flags = 0;
}

// Compares at most the 31 name bytes, and only against loaded slots.
int findInputStream(const char *name)
{
    LevelManager *level = arenaLevel();
    if (level == nullptr || name == nullptr)
        return -1;
    for (uint32_t i = 0; i < level->recordingStreamCount; i++) {
        const InputStream *s = getInputStream((int)i);
        if ((s->flags & 1) && strncmp(s->name, name, sizeof(s->name)) == 0)
            return (int)i;
    }
    return -1;
}

int findFreeInputStream(void)
{
    LevelManager *level = arenaLevel();
    if (level == nullptr)
        return -1;
    for (uint32_t i = 0; i < level->recordingStreamCount; i++)
        if (!(getInputStream((int)i)->flags & 1))
            return (int)i;
    return -1;
}

// Lowers the use count by one. For example, a count of 2 drops to 1 and the data stays; a count of
// 1 (or 0) frees the data and empties the slot.
void releaseInputStream(int stream)
{
    InputStream *s = getInputStream(stream);
    if (s == nullptr || !(s->flags & 1))
        return;
    int uses = useCount(*s);
    if (uses > 0)
        s->flags = (uint8_t)(s->flags - 0x10);
    if (uses <= 1) {
        freeRecordingData(stream);
        s->flags = 0;
    }
}

// Only the flags are cleared; the data area's used size and cursor are left as they are.
void clearInputStreams(void)
{
    LevelManager *level = arenaLevel();
    if (level == nullptr)
        return;
    for (uint32_t i = 0; i < level->recordingStreamCount; i++)
        getInputStream((int)i)->flags = 0;
}

// Blocks are handed out back to back from the start of the area. The fit test is done in 64 bits
// so that a large n cannot wrap around, and the cursor is set from the used size when it is null.
uint8_t *allocRecordingData(uint32_t n)
{
    LevelManager *level = arenaLevel();
    if (level == nullptr || level->scratchArea == nullptr)
        return nullptr;
    if ((uint64_t)level->scratchUsed + n > level->scratchBytes)
        return nullptr;
    if (level->scratchCursor == nullptr)
        level->scratchCursor = level->scratchArea + level->scratchUsed;
    uint8_t *block = level->scratchCursor;
    level->scratchCursor += n;
    level->scratchUsed += n;
    return block;
}

// Closes the gap left by the freed block. Suppose A is at 0 with 100 bytes, B at 100 with 50 and C
// at 150 with 30. Freeing B moves C to offset 100 and drops the used size from 180 to 130. The
// data length is then set to 0, so a second call does nothing.
void freeRecordingData(int stream)
{
    InputStream *s = getInputStream(stream);
    LevelManager *level = currentLevel;
    if (s == nullptr || s->dataLength == 0 || level->scratchArea == nullptr)
        return;
    uint32_t start = s->dataOffset, length = s->dataLength;
    // A block that does not lie inside the used part is left alone.
    if ((uint64_t)start + length > level->scratchUsed)
        return;
    uint8_t *area = level->scratchArea;
    memmove(area + start, area + start + length, level->scratchUsed - start - length);
    level->scratchUsed -= length;
    level->scratchCursor = area + level->scratchUsed;
    for (uint32_t i = 0; i < level->recordingStreamCount; i++) {
        InputStream *other = getInputStream((int)i);
        if ((other->flags & 1) && other != s && other->dataLength != 0 && other->dataOffset > start)
            other->dataOffset -= length;
    }
    s->dataLength = 0;
}

// A key chunk holds a 16-bit frame count, a 16-bit word whose low 14 bits give the key count, and
// then that many 16-bit keys. Both the fixed part and the keys are checked against the stream's
// data length before anything is stored.
int readKeyChunk(int index)
{
    InputRecording *set = getRecordingSet(index);
    if (set == nullptr)
        return 0;
    const InputStream *stream = getInputStream(set->stream[RECORDING_KEYB]);
    const uint8_t *data = inputStreamData(set->stream[RECORDING_KEYB]);
    if (stream == nullptr || data == nullptr)
        return 0;
    uint64_t at = set->dataOffset[RECORDING_KEYB];
    if (at + 4 > stream->dataLength)
        return 0;
    uint32_t keys = getU16(data + at + 2) & 0x3FFF;
    if (at + 4 + 2ull * keys > stream->dataLength)
        return 0;
    set->framesLeft[RECORDING_KEYB] = getU16(data + at);
    // Bits 0-1 of the set flags are kept, and the key count goes into bits 2-15. The offset then
    // points just past the keys, which is where stepInputRecording looks back for them. For
    // example, a chunk at 0 with 3 keys ends at 10.
    set->flags = (uint16_t)((set->flags & 0x3) | (keys << 2));
    set->dataOffset[RECORDING_KEYB] = (uint32_t)(at + 4 + 2ull * keys);
    return 1;
}

// Only rows 0 and 1 are accepted. Each chunk is 16 bytes: frames at offset 0, buttons at 2 and the
// three axes at 10, 12 and 14. Bytes 4-9 are not read.
int readPadChunk(int index, int row)
{
    InputRecording *set = getRecordingSet(index);
    if (set == nullptr || row < 0 || row > 1)
        return 0;
    const InputStream *stream = getInputStream(set->stream[row]);
    const uint8_t *data = inputStreamData(set->stream[row]);
    if (stream == nullptr || data == nullptr)
        return 0;
    uint64_t at = set->dataOffset[row];
    if (at + RECORDING_PAD_CHUNK_BYTES > stream->dataLength)
        return 0;
    const uint8_t *chunk = data + at;
    set->framesLeft[row] = getU16(chunk);
    set->buttons[row] = getU16(chunk + 2);
    set->axes[row] = (int16_t)getU16(chunk + 10);
    set->axes[2 + row] = (int16_t)getU16(chunk + 12);
    set->axes[4 + row] = (int16_t)getU16(chunk + 14);
    set->dataOffset[row] = (uint32_t)(at + RECORDING_PAD_CHUNK_BYTES);
    return 1;
}

int loadInputRecording(const char *name)
{
    if (!usableName(name))
        return -1;
    int index = findFreeRecordingSet();
    InputRecording *set = getRecordingSet(index);
    if (set == nullptr)
        return -1;
    // All three streams start at -1, so releasing after an early failure only gives back the rows
    // that were actually claimed.
    memset(set, 0, sizeof(*set));
    set->stream[0] = set->stream[1] = set->stream[2] = -1;

    RecordingHeader header{};
    bool fresh = false;
    ZnFile *file = openRecordingFile(name, ".keyb", &header);
    // The keyboard file is optional. Without it, the keyboard stream stays -1.
    if (file != nullptr) {
        int stream = claimStream(name, ".keyb", &fresh);
        set->stream[RECORDING_KEYB] = (int16_t)stream;
        // A stream that is already shared has its data loaded, so only a fresh claim reads the
        // file.
        int ok = stream >= 0 && (!fresh || fillStream(stream, header, file));
        znFileClose(file);
        if (!ok) {
            releaseClaimed(set);
            return -1;
        }
    }

    static const char *const padExtensions[2] = {".joy1", ".joy2"};
    for (int row = 0; row < 2; row++) {
        int stream = claimStream(name, padExtensions[row], &fresh);
        set->stream[row] = (int16_t)stream;
        // Each pad is claimed before its file is opened. A failed claim or a missing pad file
        // makes the whole load fail.
        file = stream >= 0 ? openRecordingFile(name, padExtensions[row], &header) : nullptr;
        if (file == nullptr) {
            releaseClaimed(set);
            return -1;
        }
        if (row == RECORDING_JOY1) {
            // Keyboard replay is decided by bit 0 of the first pad file's header flag, not by
            // whether the keyboard file exists.
            if (header.flag & 1)
                set->flags &= (uint16_t)~RECORDING_NO_KEYBOARD;
            else
                set->flags |= RECORDING_NO_KEYBOARD;
        }
        // A shared pad file is still opened, for its header, but its data is only read when the
        // claim is fresh.
        int ok = !fresh || fillStream(stream, header, file);
        znFileClose(file);
        if (!ok) {
            releaseClaimed(set);
            return -1;
        }
    }
    // The set is marked used only after all three rows have succeeded.
    set->flags |= RECORDING_SET_USED;
    return index;
}

void releaseInputRecording(int index)
{
    InputRecording *set = getRecordingSet(index);
    if (set == nullptr || !(set->flags & RECORDING_SET_USED))
        return;
    releaseInputStream(set->stream[RECORDING_KEYB]);
    releaseInputStream(set->stream[RECORDING_JOY1]);
    releaseInputStream(set->stream[RECORDING_JOY2]);
    set->flags = 0;
}

// Marks the entity as running this set and rereads the first chunk of each row. The keyboard row
// is restarted only when keyboard replay is on and a keyboard stream exists.
void restartInputRecording(Entity *entity, int index)
{
    InputRecording *set = getRecordingSet(index);
    if (entity == nullptr || set == nullptr || !(set->flags & RECORDING_SET_USED))
        return;
    entity->flags |= ENTITY_RECORDING_RUNNING;
    entity->recording = (int16_t)index;
    if (!(set->flags & RECORDING_NO_KEYBOARD) && set->stream[RECORDING_KEYB] >= 0)
        restartRow(*set, index, RECORDING_KEYB);
    restartRow(*set, index, RECORDING_JOY1);
    restartRow(*set, index, RECORDING_JOY2);
}

// Clears only the running flag. The set stays loaded and can be restarted.
void stopInputRecording(Entity *entity, int)
{
    if (entity != nullptr)
        entity->flags &= ~ENTITY_RECORDING_RUNNING;
}

void stepInputRecording(Entity *entity, int index)
{
    InputRecording *set = getRecordingSet(index);
    if (entity == nullptr || set == nullptr || !(set->flags & RECORDING_SET_USED))
        return;
    const InputStream *keyboard = getInputStream(set->stream[RECORDING_KEYB]);
    if (!(set->flags & RECORDING_NO_KEYBOARD) && keyboard != nullptr) {
        bool playing = set->chunksRead[RECORDING_KEYB] < keyboard->chunkCount;
        if (playing && set->framesLeft[RECORDING_KEYB] == 0) {
            // The chunk is counted even when its read fails. In that case playing becomes false
            // and the recording stops.
            playing = readKeyChunk(index) != 0;
            set->chunksRead[RECORDING_KEYB]++;
        }
        if (playing) {
            // The current chunk's keys lie just before the next chunk.
            uint32_t keys = set->flags >> 2;
            const uint8_t *data = inputStreamData(set->stream[RECORDING_KEYB]);
            uint32_t end = set->dataOffset[RECORDING_KEYB];
            // The keys are read back from just before the next chunk's offset. For example, an end
            // of 10 with 3 keys reads them at 4, 6 and 8. The same keys are pressed on every frame
            // of the chunk.
            if (data != nullptr && 2ull * keys <= end)
                for (uint32_t k = 0; k < keys; k++)
                    setKeyDown(getU16(data + end - 2 * keys + 2 * k));
            set->framesLeft[RECORDING_KEYB]--;
        } else {
            stopInputRecording(entity, index);
        }
    }
    // When the first pad ends, the recording stops, but the second pad is still checked and
    // stepped below.
    if (!stepPad(*set, index, RECORDING_JOY1, entity->pad1))
        stopInputRecording(entity, index);
    const InputStream *joy2 = getInputStream(set->stream[RECORDING_JOY2]);
    if (joy2 == nullptr || set->chunksRead[RECORDING_JOY2] >= joy2->chunkCount) {
        stopInputRecording(entity, index);
        return;
    }
    if (!stepPad(*set, index, RECORDING_JOY2, entity->pad2))
        stopInputRecording(entity, index);
}

void updatePadEdgesAndMasks(PadState *pad)
{
    if (pad == nullptr)
        return;
    // Edges come from the raw buttons, before the masks are applied. For example, previous 0x0003
    // and current 0x0006 give pressed 0x0004 and released 0x0001.
    pad->pressed = (uint16_t)(pad->current & ~pad->previous);
    pad->released = (uint16_t)(pad->previous & ~pad->current);
    // The three AND masks clear buttons, and then the three OR masks force buttons on.
    pad->current = (uint16_t)((pad->current & pad->andMask1 & pad->andMask2 & pad->andMask3) | pad->orMask1 |
                              pad->orMask2 | pad->orMask3);
}

void stepEntityRecording(Entity *entity)
{
    if (entity != nullptr)
        stepInputRecording(entity, entity->recording);
}

void updateEntityPadEdges(Entity *entity)
{
    if (entity == nullptr)
        return;
    updatePadEdgesAndMasks(&entity->pad1);
    updatePadEdgesAndMasks(&entity->pad2);
}

// Entities reach these functions through the two operation tables filled here.
void installInputRecordingOps(void)
{
    InstanceRecordingOps ops{};
    ops.loadInputRecording = loadInputRecording;
    ops.releaseInputRecording = releaseInputRecording;
    ops.restartInputRecording = restartInputRecording;
    ops.stepInputRecording = stepEntityRecording;
    ops.updatePadEdgesAndMasks = updateEntityPadEdges;
    setInstanceRecordingOps(&ops);
    // The recordings named by the kinds' child entity slots.
    EntityLevelSeams entities = levelSeams();
    entities.loadInputRecording = loadInputRecording;
    entities.releaseInputRecording = releaseInputRecording;
    setEntityLevelSeams(&entities);
}

namespace {

// Hands a recorded pad to a device as its own recorded input.
void injectPad(InputDevice *device, PadState *pad)
{
    if (device == nullptr || device->ops == nullptr || device->ops->injectInput == nullptr)
        return;
    // A mouse device is given the whole pad state. Other devices are given only the current
    // buttons.
    if (device->type == INPUT_MOUSE)
        device->ops->injectInput(device, pad);
    else
        device->ops->injectInput(device, &pad->current);
}

void endDeviceFrame(InputDevice *device)
{
    // Each device's input frame is ended and then its input is cleared, each step only when the
    // device provides it.
    if (device == nullptr || device->ops == nullptr)
        return;
    if (device->ops->endInputFrame != nullptr)
        device->ops->endInputFrame(device);
    if (device->ops->clearInput != nullptr)
        device->ops->clearInput(device);
}

} // namespace

// One playback step of the level's own recording (the attract demo).
void playbackFrame(LevelManager *level)
{
    if (level == nullptr)
        return;
    // The live keyboard is sampled first, so that Esc can still stop the demo.
    endKeyboardFrame();
    sampleKeyboard();
    // Esc only clears the running flag. The recording step below still runs on this frame.
    if (isKeyDown(GLFW_KEY_ESC))
        stopInputRecording(level, level->recording);
    // Clearing the live keys leaves only the keys the recording sets down.
    clearKeyboardState();
    endDeviceFrame(level->input1);
    endDeviceFrame(level->input2);
    // Devices are ended and cleared before the step, so the injected recorded pads become their
    // only input.
    stepInputRecording(level, level->recording);
    updatePadEdgesAndMasks(&level->pad1);
    updatePadEdgesAndMasks(&level->pad2);
    injectPad(level->input1, &level->pad1);
    injectPad(level->input2, &level->pad2);
    levelConsoleKeys();
}
