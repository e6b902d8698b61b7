// SID renderer output devices: the null device, the WAV capture writer,
// which copies each rendered second into sidCaptureBuffer, the sound card
// over the host sound device and the AU file writer.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "sound/sid_console.h"

alignas(4096) uint8_t sidCaptureBuffer[SID_CAPTURE_CAPACITY];
int32_t sidCaptureBytes;

namespace {

// Larger device buffers than this are refused: a second of 16-bit stereo
// at 2 MHz still fits, an absurd frequency does not reach malloc.
constexpr uint64_t SID_MAX_DEVICE_BUFFER = 16u * 1024u * 1024u;

struct SidDeviceState {
    SidProgressFn progress;
};

SidDeviceState sidDeviceState;

const char *const ERR_NO_MEMORY = "ERROR: Not enough memory.";

void putU16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void putU32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Allocates the device's block; false (with the memory error) when the size
// is 0, unreasonably large or the allocation fails.
bool allocDeviceBuffer(AudioDevice *device, uint64_t size)
{
    if (size == 0 || size > SID_MAX_DEVICE_BUFFER) {
        device->error = ERR_NO_MEMORY;
        return false;
    }
    device->buffer = (uint8_t *)malloc((size_t)size);
    if (!device->buffer) {
        device->error = ERR_NO_MEMORY;
        return false;
    }
    device->config.bufferSize = (uint32_t)size;
    return true;
}

void putBe32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

void sleepPoll()
{
    struct timespec ts = {0, 20 * 1000000L};
    nanosleep(&ts, nullptr);
}

// A quarter second of the configuration's sound in whole sample frames, or
// its own buffer size.
uint64_t quarterSecond(const AudioConfig *config)
{
    if (config->bufferSize)
        return config->bufferSize;
    return (uint64_t)(config->frequency / 4) * (uint64_t)(config->precision / 8) * (uint64_t)config->channels;
}

// Closes a file device's file and frees its buffer: it is no longer open.
void releaseFileDevice(AudioDevice *device)
{
    if (device->file)
        fclose(device->file);
    device->file = nullptr;
    free(device->buffer);
    device->buffer = nullptr;
    device->open = false;
}

// Creates (or truncates) a regular file for writing, empty, or opens a
// device such as /dev/null; never waits (a FIFO under the name is refused,
// not opened). nullptr when it cannot.
FILE *createOutputFile(const char *name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st;
    FILE *file = nullptr;
    if (fstat(fd, &st) == 0 && ((S_ISREG(st.st_mode) && st.st_size == 0) || S_ISCHR(st.st_mode)) &&
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
        file = fdopen(fd, "wb");
    if (!file)
        close(fd);
    return file;
}

// Creates (or truncates) a file device's file; false, with the device
// released and the error set, when it does not open empty.
bool openDeviceFile(AudioDevice *device, const char *name, const char *error)
{
    device->file = createOutputFile(name);
    if (!device->file) {
        releaseFileDevice(device);
        device->error = error;
        return false;
    }
    return true;
}

void fillWavHeader(AudioDevice *device)
{
    uint8_t *h = device->header;
    const AudioConfig *c = &device->config;
    uint32_t blockAlign = (uint32_t)c->channels * (uint32_t)c->precision / 8;
    memcpy(h + 0, "RIFF", 4);
    putU32(h + 4, device->total + 36);
    memcpy(h + 8, "WAVE", 4);
    memcpy(h + 12, "fmt ", 4);
    putU32(h + 16, 16);
    putU16(h + 20, 1);
    putU16(h + 22, (uint32_t)c->channels);
    putU32(h + 24, c->frequency);
    putU32(h + 28, c->frequency * blockAlign);
    putU16(h + 32, blockAlign);
    putU16(h + 34, (uint32_t)c->precision);
    memcpy(h + 36, "data", 4);
    putU32(h + 40, device->total);
}

} // namespace

void releaseSidCapture()
{
    // Whole pages only, inside the buffer; they read as zeros when touched again.
    uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t start = ((uintptr_t)sidCaptureBuffer + page - 1) & ~(page - 1);
    uintptr_t end = ((uintptr_t)sidCaptureBuffer + SID_CAPTURE_CAPACITY) & ~(page - 1);
    if (end > start)
        madvise((void *)start, end - start, MADV_DONTNEED);
}

void setSidProgressCallback(SidProgressFn fn)
{
    sidDeviceState.progress = fn;
}

void initAudioDevice(AudioDevice *device)
{
    memset(device, 0, sizeof(*device));
    device->error = "None";
    device->config.frequency = 22050;
    device->config.precision = 8;
    device->config.channels = 1;
    device->config.silence = 128;
    device->config.bufferSize = 0;
}

uint8_t *openNullDevice(AudioDevice *device, const AudioConfig *config)
{
    if (device->open) {
        device->error = "NULL ERROR: Audio device already open.";
        return nullptr;
    }
    device->kind = AUDIO_DEVICE_NULL;
    device->config = *config;
    if (!allocDeviceBuffer(device, quarterSecond(config)))
        return nullptr;
    device->open = true;
    return device->buffer;
}

uint8_t *openWavCapture(AudioDevice *device, const AudioConfig *config, const char *name)
{
    if (device->open)
        closeWavCapture(device);
    device->kind = AUDIO_DEVICE_WAV;
    device->config = *config;
    device->config.silence = config->precision == 8 ? 128 : 0;
    uint64_t size = (uint64_t)config->frequency * (uint64_t)config->channels * (uint64_t)(config->precision / 8);
    sidCaptureBytes = 0;
    if (!allocDeviceBuffer(device, size))
        return nullptr;
    device->total = 0;
    device->headerWritten = false;
    device->good = true;
    fillWavHeader(device);
    // Always truncated: the file holds exactly the header after a render,
    // never the header of an earlier one with this one's appended. The
    // render is captured in memory all the same when the file cannot be
    // made (a read-only or full disk): the capture is what the writer is for.
    device->file = createOutputFile(name);
    if (!device->file) {
        device->good = false;
        char notice[SID_PATH_SIZE + 80];
        snprintf(notice, sizeof(notice), "\n(sidplay) %s cannot be written: the render is captured without it\n",
                 name);
        sidNotice(notice);
    }
    device->open = true;
    return device->buffer;
}

uint8_t *writeWavCaptureBlock(AudioDevice *device)
{
    if (!device->open) {
        device->error = "WAV ERROR: File not open.";
        return nullptr;
    }
    uint32_t size = device->config.bufferSize;
    if (!device->headerWritten && device->good) {
        device->headerWritten = true;
        if (fwrite(device->header, 1, SID_WAV_HEADER_SIZE, device->file) != SID_WAV_HEADER_SIZE)
            device->good = false;
    }
    // The header's sizes are 32-bit: stop counting before they would wrap.
    if (device->total <= 0xFFFFFFFFu - 36 - size)
        device->total += size;
    // Only what fits is captured; once the buffer is full the render goes on
    // (the loading screen still advances) but nothing more is kept.
    int32_t captured = sidCaptureBytes;
    if (captured >= 0 && captured < SID_CAPTURE_CAPACITY) {
        uint32_t room = (uint32_t)(SID_CAPTURE_CAPACITY - captured);
        uint32_t count = size < room ? size : room;
        memcpy(sidCaptureBuffer + captured, device->buffer, count);
        sidCaptureBytes = captured + (int32_t)count;
    }
    if (sidDeviceState.progress)
        sidDeviceState.progress((int)size);
    return device->buffer;
}

// ---- Sound card ----

namespace {

const char *const ERR_SOUNDCARD_OPEN = "AUDIO ERROR: Can't open audio device.";

void releaseSoundCard(AudioDevice *device)
{
    if (device->soundDevice)
        soundDeviceRelease(device->soundDevice);
    device->soundDevice = nullptr;
    device->primary = nullptr;
    device->ring = nullptr;
    device->playing = false;
}

// Fills ring block `block` from `data`, or with silence when data is null.
bool fillRingBlock(AudioDevice *device, uint32_t block, const uint8_t *data)
{
    uint32_t size = device->config.bufferSize;
    void *part1 = nullptr;
    void *part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    if (soundBufferLock(device->ring, block * size, size, &part1, &bytes1, &part2, &bytes2) != SOUND_OK)
        return false;
    if (data)
        memcpy(part1, data, bytes1);
    else
        memset(part1, device->config.silence, bytes1);
    if (part2)
        memset(part2, device->config.silence, bytes2);
    soundBufferUnlock(device->ring, part1, bytes1, part2, bytes2);
    return true;
}

// Counts the blocks the play cursor has left since the last look.
void followPlayback(AudioDevice *device)
{
    if (!device->playing)
        return;
    uint32_t play = 0;
    uint32_t write = 0;
    if (soundBufferGetCurrentPosition(device->ring, &play, &write) != SOUND_OK)
        return;
    uint32_t block = play / device->config.bufferSize % SID_SOUNDCARD_BLOCKS;
    device->played += (block + SID_SOUNDCARD_BLOCKS - device->lastBlock) % SID_SOUNDCARD_BLOCKS;
    device->lastBlock = block;
    // Played past the last block written: the writer fell behind.
    if (device->played > device->written)
        device->played = device->written;
}

uint32_t pendingBlocks(const AudioDevice *device)
{
    return device->written - device->played;
}

bool startPlayback(AudioDevice *device)
{
    if (device->playing)
        return true;
    if (soundBufferPlay(device->ring, SOUND_PLAY_LOOPING) != SOUND_OK)
        return false;
    device->playing = true;
    uint32_t play = 0;
    uint32_t write = 0;
    if (soundBufferGetCurrentPosition(device->ring, &play, &write) == SOUND_OK)
        device->lastBlock = play / device->config.bufferSize % SID_SOUNDCARD_BLOCKS;
    return true;
}

} // namespace

uint8_t *openSoundCard(AudioDevice *device, const AudioConfig *config)
{
    if (device->open) {
        device->error = "AUDIO ERROR: Audio device already open.";
        return nullptr;
    }
    device->kind = AUDIO_DEVICE_SOUNDCARD;
    device->config = *config;
    device->config.silence = config->precision == 8 ? 128 : 0;
    uint64_t size = quarterSecond(config);
    uint32_t blockAlign = (uint32_t)(config->precision / 8) * (uint32_t)config->channels;
    if (blockAlign == 0 || size % blockAlign != 0 || size * SID_SOUNDCARD_BLOCKS > SID_MAX_DEVICE_BUFFER) {
        device->error = ERR_SOUNDCARD_OPEN;
        return nullptr;
    }
    SoundWaveFormat format{};
    format.formatTag = 1;
    format.channels = (uint16_t)config->channels;
    format.samplesPerSec = config->frequency;
    format.bitsPerSample = (uint16_t)config->precision;
    format.blockAlign = (uint16_t)blockAlign;
    format.avgBytesPerSec = blockAlign * config->frequency;
    // The host device is ALSA when one opens, else the silent clock-driven
    // device, as for the game's own sound.
    SoundBufferDesc primaryDesc{SOUND_BUFFER_PRIMARY, 0, nullptr};
    SoundBufferDesc ringDesc{SOUND_BUFFER_GLOBAL_FOCUS | SOUND_BUFFER_CURRENT_POSITION2,
                             (uint32_t)size * SID_SOUNDCARD_BLOCKS, &format};
    if (soundDeviceCreate(&device->soundDevice) != SOUND_OK ||
        soundDeviceSetCooperativeLevel(device->soundDevice, nullptr, SOUND_COOPERATIVE_PRIORITY) != SOUND_OK ||
        soundDeviceCreateBuffer(device->soundDevice, &primaryDesc, &device->primary) != SOUND_OK ||
        soundBufferSetFormat(device->primary, &format) != SOUND_OK ||
        soundBufferPlay(device->primary, SOUND_PLAY_LOOPING) != SOUND_OK ||
        soundDeviceCreateBuffer(device->soundDevice, &ringDesc, &device->ring) != SOUND_OK ||
        !allocDeviceBuffer(device, size)) {
        releaseSoundCard(device);
        device->error = ERR_SOUNDCARD_OPEN;
        return nullptr;
    }
    device->config.bufferSize = (uint32_t)size;
    for (uint32_t block = 0; block < SID_SOUNDCARD_BLOCKS; block++)
        fillRingBlock(device, block, nullptr);
    device->nextBlock = 0;
    device->written = 0;
    device->played = 0;
    device->lastBlock = 0;
    device->open = true;
    return device->buffer;
}

// Queues the buffer in the next ring block, first waiting while every block
// is still to be played; the block after it is silenced when it is free,
// so that a late writer leaves a gap rather than old sound.
uint8_t *writeSoundCardBlock(AudioDevice *device)
{
    if (!device->open) {
        device->error = "AUDIO ERROR: Device not open.";
        return nullptr;
    }
    followPlayback(device);
    for (int polls = 0; pendingBlocks(device) >= SID_SOUNDCARD_BLOCKS; polls++) {
        if (polls == SID_SOUNDCARD_WAIT_POLLS) {
            device->error = "AUDIO ERROR: Device does not play.";
            return nullptr;
        }
        sleepPoll();
        followPlayback(device);
    }
    if (!fillRingBlock(device, device->nextBlock, device->buffer)) {
        device->error = "AUDIO ERROR: Can't lock the audio buffer.";
        return nullptr;
    }
    device->nextBlock = (device->nextBlock + 1) % SID_SOUNDCARD_BLOCKS;
    device->written++;
    if (pendingBlocks(device) < SID_SOUNDCARD_BLOCKS)
        fillRingBlock(device, device->nextBlock, nullptr);
    if (!startPlayback(device)) {
        device->error = "AUDIO ERROR: Can't start the audio device.";
        return nullptr;
    }
    return device->buffer;
}

void pauseAudioDevice(AudioDevice *device)
{
    if (device->kind != AUDIO_DEVICE_SOUNDCARD || !device->open || !device->playing)
        return;
    followPlayback(device);
    soundBufferStop(device->ring);
    device->playing = false;
}

// Lets the queued blocks play out (at most SID_SOUNDCARD_WAIT_POLLS polls)
// before the device goes.
void closeSoundCard(AudioDevice *device)
{
    if (device->open && device->playing) {
        followPlayback(device);
        for (int polls = 0; pendingBlocks(device) > 0 && polls < SID_SOUNDCARD_WAIT_POLLS; polls++) {
            sleepPoll();
            followPlayback(device);
        }
        soundBufferStop(device->ring);
    }
    releaseSoundCard(device);
    free(device->buffer);
    device->buffer = nullptr;
    device->open = false;
}

// ---- AU file ----

uint8_t *openAuFile(AudioDevice *device, const AudioConfig *config, const char *name)
{
    if (device->open)
        closeAuFile(device);
    device->kind = AUDIO_DEVICE_AU;
    device->config = *config;
    device->config.silence = config->precision == 8 ? 128 : 0;
    if (!allocDeviceBuffer(device, quarterSecond(config)))
        return nullptr;
    // Sun AU: big-endian header, data size unknown until the close; 8-bit
    // linear (encoding 2) or 16-bit linear (encoding 3) signed samples.
    uint8_t *h = device->header;
    memcpy(h, ".snd", 4);
    putBe32(h + 4, SID_AU_HEADER_SIZE);
    putBe32(h + 8, 0xFFFFFFFFu);
    putBe32(h + 12, config->precision == 8 ? 2 : 3);
    putBe32(h + 16, config->frequency);
    putBe32(h + 20, (uint32_t)config->channels);
    device->total = 0;
    device->good = true;
    const char *error = "AU ERROR: Unable to open file.";
    if (!openDeviceFile(device, name, error))
        return nullptr;
    if (fwrite(h, 1, SID_AU_HEADER_SIZE, device->file) != SID_AU_HEADER_SIZE) {
        releaseFileDevice(device);
        device->error = error;
        return nullptr;
    }
    device->headerWritten = true;
    device->open = true;
    return device->buffer;
}

// Writes the block in the file's byte order: 16-bit samples big-endian,
// 8-bit samples signed. The engine fills the whole buffer again before the
// next write, so the conversion is made in place.
uint8_t *writeAuBlock(AudioDevice *device)
{
    if (!device->open || !device->good) {
        device->error = "AU ERROR: File not open.";
        return nullptr;
    }
    uint32_t size = device->config.bufferSize;
    uint8_t *b = device->buffer;
    if (device->config.precision == 8) {
        for (uint32_t i = 0; i < size; i++)
            b[i] ^= 0x80;
    } else {
        for (uint32_t i = 0; i + 1 < size; i += 2) {
            uint8_t low = b[i];
            b[i] = b[i + 1];
            b[i + 1] = low;
        }
    }
    if (fwrite(b, 1, size, device->file) != size) {
        device->good = false;
        device->error = "AU ERROR: Unable to write file.";
        return nullptr;
    }
    // Past 32 bits the size stays "unknown".
    if (device->total <= 0xFFFFFFFEu - size)
        device->total += size;
    else
        device->total = 0xFFFFFFFFu;
    return device->buffer;
}

void closeAuFile(AudioDevice *device)
{
    if (device->open && device->good && device->total != 0xFFFFFFFFu) {
        uint8_t size[4];
        putBe32(size, device->total);
        if (fseek(device->file, 8, SEEK_SET) != 0 || fwrite(size, 1, 4, device->file) != 4)
            device->good = false;
        else
            putBe32(device->header + 8, device->total);
    }
    releaseFileDevice(device);
}

uint8_t *writeAudioDevice(AudioDevice *device)
{
    switch (device->kind) {
    case AUDIO_DEVICE_NULL:
        if (!device->open) {
            device->error = "NULL ERROR: Audio device not open.";
            return nullptr;
        }
        return device->buffer;
    case AUDIO_DEVICE_WAV:
        return writeWavCaptureBlock(device);
    case AUDIO_DEVICE_SOUNDCARD:
        return writeSoundCardBlock(device);
    case AUDIO_DEVICE_AU:
        return writeAuBlock(device);
    default:
        return nullptr;
    }
}

// The sound card drops what is queued and starts again from its first
// block; the other devices have nothing queued.
uint8_t *resetAudioDevice(AudioDevice *device)
{
    if (!device->open)
        return nullptr;
    if (device->kind == AUDIO_DEVICE_SOUNDCARD) {
        if (device->playing)
            soundBufferStop(device->ring);
        soundBufferSetCurrentPosition(device->ring, 0);
        device->playing = false;
        for (uint32_t block = 0; block < SID_SOUNDCARD_BLOCKS; block++)
            fillRingBlock(device, block, nullptr);
        device->nextBlock = 0;
        device->written = 0;
        device->played = 0;
        device->lastBlock = 0;
    }
    return device->buffer;
}

void closeWavCapture(AudioDevice *device)
{
    if (device->open && device->good) {
        putU32(device->header + 4, device->total + 36);
        putU32(device->header + 40, device->total);
        if (fseek(device->file, 0, SEEK_SET) != 0
            || fwrite(device->header, 1, SID_WAV_HEADER_SIZE, device->file) != SID_WAV_HEADER_SIZE)
            device->good = false;
    }
    releaseFileDevice(device);
}

void closeAudioDevice(AudioDevice *device)
{
    switch (device->kind) {
    case AUDIO_DEVICE_WAV:
        closeWavCapture(device);
        return;
    case AUDIO_DEVICE_SOUNDCARD:
        closeSoundCard(device);
        return;
    case AUDIO_DEVICE_AU:
        closeAuFile(device);
        return;
    default:
        break;
    }
    free(device->buffer);
    device->buffer = nullptr;
    device->open = false;
}

void destroyAudioDevice(AudioDevice *device)
{
    closeAudioDevice(device);
    initAudioDevice(device);
}

const char *audioDeviceExtension(const AudioDevice *device)
{
    switch (device->kind) {
    case AUDIO_DEVICE_WAV:
        return ".wav";
    case AUDIO_DEVICE_AU:
        return ".au";
    default:
        return "";
    }
}
