// SID renderer output devices: the null device and the WAV capture writer,
// which copies each rendered second into sidCaptureBuffer.
#include <cstdlib>
#include <cstring>

#include "sound/sid_console.h"

uint8_t sidCaptureBuffer[SID_CAPTURE_CAPACITY];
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
    uint64_t size = config->bufferSize;
    if (size == 0)
        size = (uint64_t)config->frequency * (uint64_t)(config->precision / 8) * (uint64_t)config->channels / 4;
    if (!allocDeviceBuffer(device, size))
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
    // never the header of an earlier one with this one's appended.
    device->file = fopen(name, "wb");
    if (!device->file || ftell(device->file) != 0) {
        if (device->file)
            fclose(device->file);
        device->file = nullptr;
        free(device->buffer);
        device->buffer = nullptr;
        device->error = "WAV ERROR: Unable to open file.";
        return nullptr;
    }
    device->open = true;
    return device->buffer;
}

uint8_t *writeWavCaptureBlock(AudioDevice *device)
{
    if (!device->open || !device->good) {
        device->error = "WAV ERROR: File not open.";
        return nullptr;
    }
    uint32_t size = device->config.bufferSize;
    if (!device->headerWritten) {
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
    if (device->file)
        fclose(device->file);
    device->file = nullptr;
    free(device->buffer);
    device->buffer = nullptr;
    device->open = false;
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
    return device->kind == AUDIO_DEVICE_WAV ? ".wav" : "";
}
