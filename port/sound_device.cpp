// Sound device layer: fixed pools of devices and buffers, the clock-driven
// null backend and the fake backend of the tests.
#include "port/sound_device.h"
#include "port/sound_device_internal.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Fixed pool sizes: a fifth live device or a seventeenth live buffer is refused with SOUND_ERROR
// rather than allocated.
constexpr int MAX_DEVICES = 4;
constexpr int MAX_BUFFERS = 16;

struct SoundDeviceState {
    SoundBackendKind backend;
    double (*clock)();
    SoundDevice devices[MAX_DEVICES];
    SoundBuffer buffers[MAX_BUFFERS];
    SoundFakeState fake;
    SoundBuffer *fakeSecondary; // newest live secondary of a fake device
};

// All layer state sits in one zero-initialised static, so the backend starts as AUTO (value 0),
// the clock as null (monotonic) and every pool slot as unused.
SoundDeviceState soundDeviceState;

double monotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double nowSeconds()
{
    return soundDeviceState.clock != nullptr ? soundDeviceState.clock() : monotonicSeconds();
}

// A handle counts only if it points into the pool and its slot is in use, so a released device
// fails every call instead of being touched.
bool deviceValid(const SoundDevice *device)
{
    return device != nullptr && device >= soundDeviceState.devices &&
           device < soundDeviceState.devices + MAX_DEVICES && device->used;
}

bool bufferValid(const SoundBuffer *buffer)
{
    return buffer != nullptr && buffer >= soundDeviceState.buffers &&
           buffer < soundDeviceState.buffers + MAX_BUFFERS && buffer->used;
}

bool isFake(const SoundBuffer *buffer) { return buffer->device->kind == SOUND_KIND_FAKE; }

// ALSA buffers without a stream keep time from the clock like the null backend; that covers every
// secondary after the one that owns the PCM and any whose format ALSA could not take.
bool clockDriven(const SoundBuffer *buffer)
{
    return buffer->device->kind == SOUND_KIND_NULL ||
           (buffer->device->kind == SOUND_KIND_ALSA && buffer->stream == nullptr);
}

// The clock-driven cursor: bytes played since the start, on block boundaries.
uint32_t clockCursor(const SoundBuffer *buffer)
{
    // A stopped buffer reports the position frozen by soundBufferStop or set by
    // soundBufferSetCurrentPosition.
    if (!buffer->playing || buffer->size == 0)
        return buffer->startCursor;
    double elapsed = nowSeconds() - buffer->startTime;
    if (elapsed < 0.0)
        elapsed = 0.0;
    // Example: 176400 bytes per second, blockAlign 4 and 0.1 s elapsed give 17640 bytes; from
    // startCursor 0 in a 16000-byte looping ring that is 1640, while a one-shot buffer past its
    // end reports 0.
    uint64_t bytes = static_cast<uint64_t>(elapsed * buffer->format.avgBytesPerSec);
    uint32_t align = buffer->format.blockAlign != 0 ? buffer->format.blockAlign : 1;
    bytes -= bytes % align;
    if (!buffer->looping && buffer->startCursor + bytes >= buffer->size)
        return 0;
    return static_cast<uint32_t>((buffer->startCursor + bytes) % buffer->size);
}

void releaseBuffer(SoundBuffer *buffer)
{
    SoundDevice *device = buffer->device;
    // The pump thread is stopped and joined here, before the ring it reads is freed below.
    if (buffer->stream != nullptr)
        alsaStreamRelease(buffer);
    // Giving up ownership lets the device's next secondary buffer claim the ALSA stream.
    if (device->pcmOwner == buffer)
        device->pcmOwner = nullptr;
    // Only the newest fake secondary is mirrored into the fake state, so releasing an older one
    // leaves the reported playing flag alone.
    if (isFake(buffer) && !buffer->primary) {
        if (soundDeviceState.fakeSecondary == buffer) {
            soundDeviceState.fakeSecondary = nullptr;
            soundDeviceState.fake.secondaryPlaying = 0;
        }
    }
    std::free(buffer->data);
    buffer->data = nullptr;
    buffer->used = 0;
    buffer->device = nullptr;
}

} // namespace

void soundSelectBackend(SoundBackendKind kind) { soundDeviceState.backend = kind; }
SoundBackendKind soundSelectedBackend() { return soundDeviceState.backend; }
void soundNullSetClock(double (*clock)()) { soundDeviceState.clock = clock; }

int soundDeviceCreate(SoundDevice **out)
{
    if (out == nullptr)
        return SOUND_ERROR;
    *out = nullptr;
    SoundFakeState *fake = &soundDeviceState.fake;
    // Injected creation failure applies only while the fake backend is selected.
    if (soundDeviceState.backend == SOUND_BACKEND_FAKE && fake->failCreate)
        return SOUND_ERROR;
    SoundDevice *device = nullptr;
    for (SoundDevice &d : soundDeviceState.devices) {
        if (!d.used) {
            device = &d;
            break;
        }
    }
    if (device == nullptr)
        return SOUND_ERROR;
    *device = SoundDevice{};
    device->used = 1;
    switch (soundDeviceState.backend) {
    case SOUND_BACKEND_FAKE:
        device->kind = SOUND_KIND_FAKE;
        ++fake->devicesCreated;
        ++fake->devicesLive;
        break;
    case SOUND_BACKEND_NULL:
        device->kind = SOUND_KIND_NULL;
        break;
    case SOUND_BACKEND_AUTO:
        // When no ALSA device opens, AUTO quietly falls back to the clock-driven null kind.
        device->kind = alsaDeviceOpen(device) ? SOUND_KIND_ALSA : SOUND_KIND_NULL;
        break;
    }
    *out = device;
    return SOUND_OK;
}

int soundDeviceSetCooperativeLevel(SoundDevice *device, void *window, int level)
{
    if (!deviceValid(device))
        return SOUND_ERROR;
    // Only the fake records or refuses the level; the other kinds accept any window and level.
    if (device->kind == SOUND_KIND_FAKE) {
        if (soundDeviceState.fake.failCooperativeLevel)
            return SOUND_ERROR;
        soundDeviceState.fake.lastWindow = window;
        soundDeviceState.fake.lastCooperativeLevel = level;
    }
    return SOUND_OK;
}

int soundDeviceCreateBuffer(SoundDevice *device, const SoundBufferDesc *desc, SoundBuffer **out)
{
    // The output pointer is cleared first so every failure leaves the caller with null.
    if (out != nullptr)
        *out = nullptr;
    if (!deviceValid(device) || desc == nullptr || out == nullptr)
        return SOUND_ERROR;
    SoundFakeState *fake = &soundDeviceState.fake;
    bool primary = (desc->flags & SOUND_BUFFER_PRIMARY) != 0;
    if (device->kind == SOUND_KIND_FAKE) {
        if (primary && fake->failPrimary)
            return SOUND_ERROR;
        // Fake refusals are checked and counted before the format, so a test sees them even with a
        // bad description.
        if (!primary && (fake->failSecondary || (desc->flags & fake->refuseSecondaryFlags) != 0)) {
            ++fake->secondaryRefused;
            return SOUND_ERROR;
        }
    }
    if (!primary) {
        const SoundWaveFormat *f = desc->format;
        // Secondary buffers must be PCM with a nonzero block size that divides the buffer size;
        // the later modulo operations by blockAlign and by size rely on both being nonzero.
        if (f == nullptr || f->formatTag != 1 || f->channels == 0 || f->blockAlign == 0 ||
            desc->bufferBytes == 0 || desc->bufferBytes % f->blockAlign != 0)
            return SOUND_ERROR;
    }
    SoundBuffer *buffer = nullptr;
    for (SoundBuffer &b : soundDeviceState.buffers) {
        if (!b.used) {
            buffer = &b;
            break;
        }
    }
    if (buffer == nullptr)
        return SOUND_ERROR;
    // Every field is set one by one rather than assigning a whole SoundBuffer, because the atomic
    // cursor cannot be copied.
    buffer->used = 1;
    buffer->device = device;
    buffer->primary = primary;
    buffer->flags = desc->flags;
    buffer->data = nullptr;
    buffer->size = 0;
    buffer->format = SoundWaveFormat{};
    buffer->playing = 0;
    buffer->looping = 0;
    buffer->startTime = 0.0;
    buffer->startCursor = 0;
    buffer->cursor.store(0);
    buffer->stream = nullptr;
    // A primary buffer keeps no memory and size 0; the position and lock calls refuse it.
    if (!primary) {
        buffer->format = *desc->format;
        buffer->size = desc->bufferBytes;
        // Zero-filled, so a buffer played before it is written plays silence.
        buffer->data = static_cast<uint8_t *>(std::calloc(desc->bufferBytes, 1));
        if (buffer->data == nullptr) {
            buffer->used = 0;
            return SOUND_ERROR;
        }
        // Only the first secondary whose stream configures becomes the PCM owner; the rest stay
        // clock-driven.
        if (device->kind == SOUND_KIND_ALSA && device->pcmOwner == nullptr && alsaStreamCreate(buffer))
            device->pcmOwner = buffer;
        if (device->kind == SOUND_KIND_FAKE) {
            ++fake->secondaryCreated;
            fake->lastSecondaryFlags = desc->flags;
            fake->lastSecondaryBytes = desc->bufferBytes;
            fake->secondaryFormat = *desc->format;
            fake->secondaryPlaying = 0;
            fake->secondaryLooping = 0;
            soundDeviceState.fakeSecondary = buffer;
        }
    }
    *out = buffer;
    return SOUND_OK;
}

void soundDeviceRelease(SoundDevice *device)
{
    if (!deviceValid(device))
        return;
    // Buffers go first, so each pump thread is joined before the PCM handle it writes to is
    // closed.
    for (SoundBuffer &b : soundDeviceState.buffers) {
        if (b.used && b.device == device)
            releaseBuffer(&b);
    }
    if (device->kind == SOUND_KIND_ALSA)
        alsaDeviceClose(device);
    if (device->kind == SOUND_KIND_FAKE) {
        --soundDeviceState.fake.devicesLive;
        soundDeviceState.fake.primaryPlaying = 0;
    }
    device->used = 0;
}

const char *soundDeviceBackendName(const SoundDevice *device)
{
    // Any invalid handle, not only null, yields the empty name.
    if (!deviceValid(device))
        return "";
    switch (device->kind) {
    case SOUND_KIND_ALSA:
        return "alsa";
    case SOUND_KIND_FAKE:
        return "fake";
    case SOUND_KIND_NULL:
        break;
    }
    return "null";
}

int soundBufferSetFormat(SoundBuffer *buffer, const SoundWaveFormat *format)
{
    // Only the primary takes a format; it is stored but not passed to an ALSA device, whose format
    // comes from the secondary buffer.
    if (!bufferValid(buffer) || format == nullptr || !buffer->primary)
        return SOUND_ERROR;
    if (isFake(buffer)) {
        if (soundDeviceState.fake.failSetFormat)
            return SOUND_ERROR;
        soundDeviceState.fake.primaryFormat = *format;
    }
    buffer->format = *format;
    return SOUND_OK;
}

int soundBufferPlay(SoundBuffer *buffer, uint32_t flags)
{
    if (!bufferValid(buffer))
        return SOUND_ERROR;
    // Starting the primary only sets a flag; no data moves through it.
    if (buffer->primary) {
        buffer->playing = 1;
        if (isFake(buffer))
            soundDeviceState.fake.primaryPlaying = 1;
        return SOUND_OK;
    }
    // Playing again while already playing changes nothing, not even the looping flag, and the
    // position keeps running.
    if (buffer->playing)
        return SOUND_OK;
    buffer->looping = (flags & SOUND_PLAY_LOOPING) != 0;
    buffer->playing = 1;
    // startTime restarts but startCursor is kept, so a clock-driven buffer resumes where the last
    // stop froze it.
    buffer->startTime = nowSeconds();
    if (buffer->stream != nullptr)
        alsaStreamStart(buffer);
    if (isFake(buffer) && soundDeviceState.fakeSecondary == buffer) {
        soundDeviceState.fake.secondaryPlaying = 1;
        soundDeviceState.fake.secondaryLooping = buffer->looping;
    }
    return SOUND_OK;
}

int soundBufferStop(SoundBuffer *buffer)
{
    if (!bufferValid(buffer))
        return SOUND_ERROR;
    if (!buffer->primary && buffer->playing) {
        // The position must be captured while playing is still set, since clockCursor returns
        // startCursor once it is cleared.
        if (clockDriven(buffer))
            buffer->startCursor = clockCursor(buffer);
        if (buffer->stream != nullptr)
            alsaStreamStop(buffer);
    }
    buffer->playing = 0;
    if (isFake(buffer)) {
        if (buffer->primary)
            soundDeviceState.fake.primaryPlaying = 0;
        else if (soundDeviceState.fakeSecondary == buffer)
            soundDeviceState.fake.secondaryPlaying = 0;
    }
    return SOUND_OK;
}

int soundBufferGetCurrentPosition(SoundBuffer *buffer, uint32_t *playCursor, uint32_t *writeCursor)
{
    if (!bufferValid(buffer) || buffer->primary)
        return SOUND_ERROR;
    uint32_t play;
    if (isFake(buffer)) {
        if (soundDeviceState.fake.failPosition)
            return SOUND_ERROR;
        // The fake reports whatever the test set, wrapped into the ring.
        play = soundDeviceState.fake.playCursor % buffer->size;
    } else if (clockDriven(buffer)) {
        play = clockCursor(buffer);
    } else {
        // The pump thread advances this cursor by the frames the device accepted.
        play = buffer->cursor.load() % buffer->size;
    }
    if (playCursor != nullptr)
        *playCursor = play;
    if (writeCursor != nullptr) {
        // The write cursor runs 10 ms ahead, rounded down to a block: 176400 bytes per second
        // gives 1764, already a multiple of 4.
        uint32_t ahead = buffer->format.avgBytesPerSec / 100;
        ahead -= ahead % buffer->format.blockAlign;
        *writeCursor = (play + ahead) % buffer->size;
    }
    return SOUND_OK;
}

int soundBufferSetCurrentPosition(SoundBuffer *buffer, uint32_t position)
{
    if (!bufferValid(buffer) || buffer->primary || position >= buffer->size)
        return SOUND_ERROR;
    // Positions are rounded down to a block, so 1023 with blockAlign 4 becomes 1020.
    position -= position % buffer->format.blockAlign;
    if (isFake(buffer)) {
        soundDeviceState.fake.playCursor = position;
    } else if (clockDriven(buffer)) {
        // Timing restarts from the new position, which also holds while the buffer is stopped.
        buffer->startCursor = position;
        buffer->startTime = nowSeconds();
    } else {
        buffer->cursor.store(position);
    }
    return SOUND_OK;
}

int soundBufferLock(SoundBuffer *buffer, uint32_t offset, uint32_t bytes, void **part1, uint32_t *bytes1,
                    void **part2, uint32_t *bytes2)
{
    if (part1 == nullptr || bytes1 == nullptr)
        return SOUND_ERROR;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2 != nullptr)
        *part2 = nullptr;
    if (bytes2 != nullptr)
        *bytes2 = 0;
    // A request larger than the whole ring is refused, so at most one wrap is needed.
    if (!bufferValid(buffer) || buffer->primary || offset >= buffer->size || bytes > buffer->size)
        return SOUND_ERROR;
    if (isFake(buffer)) {
        if (soundDeviceState.fake.failLock)
            return SOUND_ERROR;
        ++soundDeviceState.fake.locks;
    }
    // Example: size 1000, offset 800 and 300 bytes give 200 bytes from 800 in part 1 and the first
    // 100 bytes in part 2.
    uint32_t first = buffer->size - offset;
    if (bytes <= first) {
        *part1 = buffer->data + offset;
        *bytes1 = bytes;
        return SOUND_OK;
    }
    // A wrapping request without part 2 outputs fails and leaves part 1 null.
    if (part2 == nullptr || bytes2 == nullptr)
        return SOUND_ERROR;
    *part1 = buffer->data + offset;
    *bytes1 = first;
    *part2 = buffer->data;
    *bytes2 = bytes - first;
    return SOUND_OK;
}

int soundBufferUnlock(SoundBuffer *buffer, void *, uint32_t, void *, uint32_t)
{
    if (!bufferValid(buffer))
        return SOUND_ERROR;
    // Nothing is copied: callers write straight into the ring, which the pump thread reads from.
    if (isFake(buffer))
        ++soundDeviceState.fake.unlocks;
    return SOUND_OK;
}

void soundBufferRelease(SoundBuffer *buffer)
{
    if (bufferValid(buffer))
        releaseBuffer(buffer);
}

// The pools and the newest-secondary pointer are left as they are.
void soundFakeReset() { soundDeviceState.fake = SoundFakeState{}; }
SoundFakeState *soundFakeState() { return &soundDeviceState.fake; }

uint8_t *soundFakeSecondaryData(uint32_t *bytes)
{
    // Returns the ring itself, so a test can read what the caller wrote.
    SoundBuffer *buffer = soundDeviceState.fakeSecondary;
    if (bytes != nullptr)
        *bytes = buffer != nullptr ? buffer->size : 0;
    return buffer != nullptr ? buffer->data : nullptr;
}
