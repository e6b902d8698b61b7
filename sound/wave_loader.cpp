// WAVE loading into mixer samples: libsndfile decodes any format it reads
// to 16-bit signed frames through virtual I/O over the file layer or a
// stdio stream; the RIFF chunk walk then takes the loop of a "smpl" chunk.
#include "sound/sound_layer.h"
#include "sound/sound_layer_local.h"

#include "fs/archive.h"
#include "fs/filesystem.h"

#include <mikmod.h>
#include <sndfile.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Largest sample: its 16-bit bytes must fit the mixer's int length.
constexpr int64_t MAX_SAMPLE_FRAMES = INT_MAX / 2;
constexpr int READ_FRAMES = 4096;
constexpr int MAX_CHANNELS = 64;

// The file being loaded, positions relative to where the WAVE file starts.
struct WaveSource {
    ZnFile **zn;
    FILE *stream;
    int64_t base;
    int64_t size;
};

int64_t sourceTell(WaveSource *src)
{
    if (src->zn != nullptr)
        return static_cast<int64_t>(znFileTell(*src->zn)) - src->base;
    return static_cast<int64_t>(std::ftell(src->stream)) - src->base;
}

bool sourceSeek(WaveSource *src, int64_t position)
{
    if (position < 0 || position > src->size)
        return false;
    int64_t absolute = src->base + position;
    if (src->zn != nullptr) {
        if (absolute > INT_MAX)
            return false;
        // With an archive mounted a seek from the start reopens the file
        // and reads up to the offset: a seek forward (the decoder's usual
        // one) reads on from where the file stands instead.
        int64_t ahead = absolute - znFileTell(*src->zn);
        if (ahead == 0)
            return true;
        if (ahead > 0 && znArchiveMountedCount() > 0)
            return znFileSeek(src->zn, static_cast<int>(ahead), 1) == 0;
        return znFileSeek(src->zn, static_cast<int>(absolute), 0) == 0;
    }
    return std::fseek(src->stream, static_cast<long>(absolute), SEEK_SET) == 0;
}

// Reads up to bytes, fewer at the end of the file.
int64_t sourceRead(WaveSource *src, void *destination, int64_t bytes)
{
    int64_t left = src->size - sourceTell(src);
    if (bytes > left)
        bytes = left;
    if (bytes <= 0)
        return 0;
    if (src->zn != nullptr) {
        if (bytes > INT_MAX)
            bytes = INT_MAX;
        return znFileRead(destination, 1, static_cast<int>(bytes), *src->zn) == bytes ? bytes : 0;
    }
    return static_cast<int64_t>(std::fread(destination, 1, static_cast<size_t>(bytes), src->stream));
}

sf_count_t vioLength(void *user) { return static_cast<WaveSource *>(user)->size; }

// The file layer seeks forward from the current position and backward from
// the end, so every seek is turned into one from the start.
sf_count_t vioSeek(sf_count_t offset, int whence, void *user)
{
    WaveSource *src = static_cast<WaveSource *>(user);
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target = sourceTell(src) + offset;
    else if (whence == SEEK_END)
        target = src->size + offset;
    if (!sourceSeek(src, target))
        return -1;
    return sourceTell(src);
}

sf_count_t vioRead(void *destination, sf_count_t count, void *user)
{
    return sourceRead(static_cast<WaveSource *>(user), destination, count);
}

sf_count_t vioWrite(const void *, sf_count_t, void *) { return 0; }
sf_count_t vioTell(void *user) { return sourceTell(static_cast<WaveSource *>(user)); }

uint32_t readU32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A 16-bit mono sample from the decoded file; several channels are mixed
// down to one so the sample holds exactly its frames at the file's rate.
SAMPLE *decodeSample(SNDFILE *file, const SF_INFO &info, int64_t fileBytes)
{
    if (info.channels < 1 || info.channels > MAX_CHANNELS || info.samplerate <= 0 || info.frames <= 0)
        return nullptr;
    // The header's frame count sizes the buffer (a count no larger than the
    // file's bytes can hold, so a lying header cannot claim a huge one);
    // a longer stream grows it.
    int64_t capacity = info.frames < (1 << 20) ? info.frames : (1 << 20);
    if (info.frames > capacity && info.frames <= fileBytes)
        capacity = info.frames;
    int16_t *mono = static_cast<int16_t *>(std::malloc(static_cast<size_t>(capacity) * 2));
    int16_t *block = static_cast<int16_t *>(std::malloc(static_cast<size_t>(READ_FRAMES) * info.channels * 2));
    int64_t frames = 0;
    bool ok = mono != nullptr && block != nullptr;
    while (ok) {
        sf_count_t got = sf_readf_short(file, block, READ_FRAMES);
        if (got <= 0)
            break;
        if (frames + got > MAX_SAMPLE_FRAMES) {
            ok = false;
            break;
        }
        if (frames + got > capacity) {
            int64_t grown = capacity * 2 < MAX_SAMPLE_FRAMES ? capacity * 2 : MAX_SAMPLE_FRAMES;
            if (grown < frames + got)
                grown = frames + got;
            int16_t *bigger = static_cast<int16_t *>(std::realloc(mono, static_cast<size_t>(grown) * 2));
            if (bigger == nullptr) {
                ok = false;
                break;
            }
            mono = bigger;
            capacity = grown;
        }
        for (sf_count_t i = 0; i < got; ++i) {
            int32_t sum = 0;
            for (int c = 0; c < info.channels; ++c)
                sum += block[i * info.channels + c];
            mono[frames + i] = static_cast<int16_t>(sum / info.channels);
        }
        frames += got;
    }
    SAMPLE *sample = nullptr;
    if (ok && frames > 0)
        sample = Sample_LoadRawMem(reinterpret_cast<const char *>(mono), static_cast<int>(frames * 2),
                                   static_cast<ULONG>(info.samplerate), 1, SF_16BITS | SF_SIGNED);
    std::free(block);
    std::free(mono);
    if (sample != nullptr) {
        sample->volume = 64;
        sample->flags &= static_cast<UWORD>(~SOUND_PLAY_BITS);
    }
    return sample;
}

// Walks the chunks laid end to end from `at` to `end`, calling
// visit(id, dataStart, size) for each whole header until it returns false.
// True when no header is cut short and no chunk walked runs past `end`.
template <class Visit>
bool walkChunks(WaveSource *src, int64_t at, int64_t end, Visit visit)
{
    while (at < end) {
        uint8_t chunk[8];
        if (at + 8 > end || !sourceSeek(src, at) || sourceRead(src, chunk, 8) != 8)
            return false;
        int64_t size = readU32(chunk + 4);
        if (!visit(chunk, at + 8, size))
            return true;
        if (at + 8 + size > end)
            return false;
        at += 8 + size + (size & 1);
    }
    return true;
}

// What one walk over a RIFF WAVE file's chunks finds before it is decoded.
struct ChunkPlan {
    bool listsFit = true; // every LIST chunk fits in the file, its sub-chunks in it
    bool looped = false;  // the first whole "smpl" chunk holds a loop
    uint32_t loopType = 0, loopStart = 0, loopEnd = 0;
};

// The first loop record of a whole "smpl" chunk, read where the walk stands.
void readLoop(WaveSource *src, int64_t data, int64_t size, ChunkPlan *plan)
{
    uint8_t fields[60];
    if (size < 36 || !sourceSeek(src, data) || sourceRead(src, fields, 36) != 36 || readU32(fields + 28) < 1 ||
        size < 60 || sourceRead(src, fields + 36, 24) != 24)
        return;
    plan->looped = true;
    plan->loopType = readU32(fields + 40);
    plan->loopStart = readU32(fields + 44);
    plan->loopEnd = readU32(fields + 48);
}

// The sound file library trusts the sizes inside a LIST chunk: a sub-chunk
// that claims more than its list holds sends it into a loop that takes
// minutes, so such files are refused. Other chunks are the library's to
// judge; the walk ends at one that runs past the file. The walk reads the
// loop as it passes the "smpl" chunk, so that nothing seeks back to it.
ChunkPlan planChunks(WaveSource *src)
{
    ChunkPlan plan;
    uint8_t header[12];
    if (!sourceSeek(src, 0) || sourceRead(src, header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return plan;
    bool smplSeen = false;
    walkChunks(src, 12, src->size, [&](const uint8_t *id, int64_t data, int64_t size) {
        bool whole = data + size <= src->size;
        if (std::memcmp(id, "LIST", 4) == 0 &&
            (size < 4 || !whole ||
             !walkChunks(src, data + 4, data + size, [](const uint8_t *, int64_t, int64_t) { return true; }))) {
            plan.listsFit = false;
            return false;
        }
        if (std::memcmp(id, "smpl", 4) == 0 && !smplSeen && whole) {
            smplSeen = true;
            readLoop(src, data, size, &plan);
        }
        return true;
    });
    return plan;
}

// Applies the loop the plan found; loop points that do not lie inside the
// sample (start < end <= length) are ignored.
void applyLoop(const ChunkPlan &plan, SAMPLE *sample)
{
    if (!plan.looped)
        return;
    uint32_t type = plan.loopType;
    uint32_t start = plan.loopStart;
    uint32_t end = plan.loopEnd;
    UWORD mode = type == 0 ? SOUND_PLAY_LOOP : type == 1 ? SOUND_PLAY_PINGPONG : type == 2 ? SOUND_PLAY_REVERSE : 0;
    sample->flags = static_cast<UWORD>((sample->flags & ~SOUND_PLAY_BITS) | mode);
    if (end > sample->length)
        end = static_cast<uint32_t>(sample->length);
    if (start < end) {
        sample->loopstart = start;
        sample->loopend = end;
    }
}

SAMPLE *loadFromSource(WaveSource *src)
{
    if (!soundLayerState.started)
        return nullptr;
    ChunkPlan plan = planChunks(src);
    if (!plan.listsFit || !sourceSeek(src, 0))
        return nullptr;
    SF_VIRTUAL_IO io{vioLength, vioSeek, vioRead, vioWrite, vioTell};
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    if (src->zn != nullptr)
        znSetByteSwap(0);
    SNDFILE *file = sf_open_virtual(&io, SFM_READ, &info, src);
    SAMPLE *sample = nullptr;
    if (file != nullptr) {
        sample = decodeSample(file, info, src->size);
        sf_close(file);
    }
    if (src->zn != nullptr)
        znSetByteSwap(1);
    if (sample == nullptr)
        return nullptr;
    sample->loopstart = 0;
    sample->loopend = sample->length;
    applyLoop(plan, sample);
    return sample;
}

// The mixer's sample loader reads through a byte stream; this one hands it
// the frames a PcmReadFn delivers, a block at a time, moving only forward.
struct PcmStream {
    MREADER core; // first: the loader passes this record back as its reader
    PcmReadFn read;
    void *user;
    int64_t size;       // bytes of the whole sample
    int64_t position;   // where the loader stands
    int64_t blockStart; // stream byte of block[0]
    int64_t blockBytes;
    bool failed;
    int16_t block[READ_FRAMES];
};

PcmStream *streamOf(MREADER *reader) { return reinterpret_cast<PcmStream *>(reader); }

// Makes the byte at the stream's position the block's; false past the end,
// behind the block (the source cannot go back) or when the source falls short.
bool streamReach(PcmStream *s)
{
    if (s->failed || s->position >= s->size || s->position < s->blockStart)
        return false;
    while (s->position >= s->blockStart + s->blockBytes) {
        int64_t start = s->blockStart + s->blockBytes;
        int64_t frames = (s->size - start) / 2;
        if (frames > READ_FRAMES)
            frames = READ_FRAMES;
        if (frames <= 0 || s->read(s->user, s->block, frames) != frames) {
            s->failed = true;
            return false;
        }
        s->blockStart = start;
        s->blockBytes = frames * 2;
    }
    return true;
}

int streamSeek(MREADER *reader, long offset, int whence)
{
    PcmStream *s = streamOf(reader);
    int64_t target = whence == SEEK_CUR ? s->position + offset : whence == SEEK_END ? s->size + offset : offset;
    if (target < 0 || target > s->size)
        return -1;
    s->position = target;
    return 0;
}

long streamTell(MREADER *reader) { return static_cast<long>(streamOf(reader)->position); }

BOOL streamRead(MREADER *reader, void *destination, size_t bytes)
{
    PcmStream *s = streamOf(reader);
    uint8_t *out = static_cast<uint8_t *>(destination);
    while (bytes > 0) {
        if (!streamReach(s))
            return 0;
        int64_t at = s->position - s->blockStart;
        int64_t piece = s->blockBytes - at;
        if (piece > static_cast<int64_t>(bytes))
            piece = static_cast<int64_t>(bytes);
        std::memcpy(out, reinterpret_cast<const uint8_t *>(s->block) + at, static_cast<size_t>(piece));
        out += piece;
        bytes -= static_cast<size_t>(piece);
        s->position += piece;
    }
    return 1;
}

// The mixer's loader reads a 16-bit sample a byte at a time, two calls a
// frame: a byte of the block at hand is handed over without asking for the
// next block.
int streamGet(MREADER *reader)
{
    PcmStream *s = streamOf(reader);
    int64_t at = s->position - s->blockStart;
    if (s->failed || at < 0 || at >= s->blockBytes) {
        if (!streamReach(s))
            return EOF;
        at = s->position - s->blockStart;
    }
    s->position++;
    return reinterpret_cast<const uint8_t *>(s->block)[at];
}

// A raw sample made a whole-volume loop from loopStart (0 when it does not
// lie inside) to its end.
SAMPLE *loopingSample(SAMPLE *sample, int loopStart)
{
    if (sample == nullptr)
        return nullptr;
    sample->volume = 64;
    sample->flags = static_cast<UWORD>((sample->flags & ~SOUND_PLAY_BITS) | SOUND_PLAY_LOOP);
    sample->loopend = sample->length;
    bool inside = loopStart > 0 && static_cast<ULONG>(loopStart) < sample->length;
    sample->loopstart = inside ? static_cast<ULONG>(loopStart) : 0;
    return sample;
}

BOOL streamEof(MREADER *reader)
{
    PcmStream *s = streamOf(reader);
    return s->failed || s->position >= s->size;
}

} // namespace

SAMPLE *loadWaveSampleHandle(ZnFile **file)
{
    if (file == nullptr || *file == nullptr)
        return nullptr;
    WaveSource src{file, nullptr, znFileTell(*file), 0};
    if (src.base < 0)
        return nullptr;
    src.size = static_cast<int64_t>(znFileSize(*file)) - src.base;
    if (src.size <= 0)
        return nullptr;
    return loadFromSource(&src);
}

SAMPLE *loadWaveSample(ZnFile *file) { return loadWaveSampleHandle(&file); }

SAMPLE *loadWaveSampleFromFile(FILE *stream)
{
    if (stream == nullptr)
        return nullptr;
    long base = std::ftell(stream);
    if (base < 0 || std::fseek(stream, 0, SEEK_END) != 0)
        return nullptr;
    long end = std::ftell(stream);
    if (end < base || std::fseek(stream, base, SEEK_SET) != 0)
        return nullptr;
    WaveSource src{nullptr, stream, base, end - base};
    return loadFromSource(&src);
}

SAMPLE *loadSampleFromMemory(const void *data, int byteLength, int loopStart, int rate)
{
    SoundLayerState &s = soundLayerState;
    if (!s.started || !s.fromMemory || data == nullptr || byteLength < 2 || rate <= 0)
        return nullptr;
    SAMPLE *sample = Sample_LoadRawMem(static_cast<const char *>(data), byteLength & ~1,
                                       static_cast<ULONG>(rate), 1, SF_16BITS | SF_SIGNED);
    return loopingSample(sample, loopStart);
}

SAMPLE *loadSampleFromReader(int64_t frames, int loopStart, int rate, PcmReadFn read, void *user)
{
    if (!soundLayerState.started || frames < 1 || frames > MAX_SAMPLE_FRAMES || rate <= 0 || read == nullptr)
        return nullptr;
    PcmStream *stream = static_cast<PcmStream *>(std::calloc(1, sizeof(PcmStream)));
    if (stream == nullptr)
        return nullptr;
    stream->core.Seek = streamSeek;
    stream->core.Tell = streamTell;
    stream->core.Read = streamRead;
    stream->core.Get = streamGet;
    stream->core.Eof = streamEof;
    stream->read = read;
    stream->user = user;
    stream->size = frames * 2;
    SAMPLE *sample = Sample_LoadRawGeneric(&stream->core, static_cast<ULONG>(rate), 1, SF_16BITS | SF_SIGNED);
    // Every frame must have come, and no more than the sample holds.
    bool whole = !stream->failed && stream->blockStart + stream->blockBytes == stream->size;
    std::free(stream);
    if (sample != nullptr && (!whole || sample->length != static_cast<ULONG>(frames))) {
        freeMixerSample(sample);
        sample = nullptr;
    }
    return loopingSample(sample, loopStart);
}

void setSampleLoop(SAMPLE *sample, int loopStart, int mode)
{
    if (sample == nullptr)
        return;
    if (sample->loopend > sample->length)
        sample->loopend = sample->length;
    bool inside = loopStart > 0 && static_cast<ULONG>(loopStart) < sample->loopend;
    sample->loopstart = inside ? static_cast<ULONG>(loopStart) : 0;
    sample->flags = static_cast<UWORD>((sample->flags & ~SOUND_PLAY_BITS) | (mode & SOUND_PLAY_BITS));
}

void setSampleFromMemory(int on) { soundLayerState.fromMemory = on != 0; }
void clearSampleLoaderState() {}

void freeMixerSample(SAMPLE *sample)
{
    if (sample == nullptr)
        return;
    for (int voice = 0; voice < SOUND_VOICE_TABLE; ++voice) {
        if (soundLayerState.voiceSamples[voice] == sample)
            stopVoice(voice);
    }
    // A sample whose data the mixer never took (its load failed part-way)
    // has no handle to unload.
    if (soundLayerState.started && sample->handle >= 0)
        Sample_Free(sample);
    else
        MikMod_free(sample);
}
