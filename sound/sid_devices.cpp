// SID renderer output devices: the null device and the WAV capture writer,
// which copies each rendered second into sidCaptureBuffer.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
    default:
        return nullptr;
    }
}

// Neither device queues anything: a reset leaves them as they are.
uint8_t *resetAudioDevice(AudioDevice *device)
{
    return device->open ? device->buffer : nullptr;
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
    if (device->kind == AUDIO_DEVICE_WAV) {
        closeWavCapture(device);
        return;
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
    default:
        return "";
    }
}
