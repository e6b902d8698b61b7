// The host's DirectSound stand-in: a sound device with a primary buffer
// (the output format) and looping secondary buffers that the caller locks,
// fills and plays while reading the play cursor.
//
// Backends: ALSA (a pump thread feeds the device from the ring and moves
// the play cursor), a clock-driven null backend (taken when no ALSA device
// opens) and a fake whose play cursor tests set.
#pragma once

#include <cstdint>

struct SoundDevice;
struct SoundBuffer;

enum SoundBackendKind {
    SOUND_BACKEND_AUTO = 0, // ALSA, else null
    SOUND_BACKEND_NULL = 1,
    SOUND_BACKEND_FAKE = 2,
};

// Results of the device calls, in DirectSound's convention.
constexpr int SOUND_OK = 0;
constexpr int SOUND_ERROR = -1;

// Buffer description flags; PRIMARY selects the primary buffer.
constexpr uint32_t SOUND_BUFFER_PRIMARY = 0x00001;
constexpr uint32_t SOUND_BUFFER_LOC_SOFTWARE = 0x00008;
constexpr uint32_t SOUND_BUFFER_POSITION_NOTIFY = 0x00100;
constexpr uint32_t SOUND_BUFFER_GLOBAL_FOCUS = 0x08000;
constexpr uint32_t SOUND_BUFFER_CURRENT_POSITION2 = 0x10000;

constexpr uint32_t SOUND_PLAY_LOOPING = 1;
constexpr int SOUND_COOPERATIVE_PRIORITY = 2;

struct SoundWaveFormat {
    uint16_t formatTag; // 1 = PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

struct SoundBufferDesc {
    uint32_t flags;
    uint32_t bufferBytes;          // 0 for the primary buffer
    const SoundWaveFormat *format; // null for the primary buffer
};

// Backend of the devices created from now on (AUTO at start).
void soundSelectBackend(SoundBackendKind kind);
SoundBackendKind soundSelectedBackend();

int soundDeviceCreate(SoundDevice **out);
int soundDeviceSetCooperativeLevel(SoundDevice *device, void *window, int level);
int soundDeviceCreateBuffer(SoundDevice *device, const SoundBufferDesc *desc, SoundBuffer **out);
// Releases the device together with every buffer made from it.
void soundDeviceRelease(SoundDevice *device);
// "alsa", "null" or "fake"; "" for a null device.
const char *soundDeviceBackendName(const SoundDevice *device);

int soundBufferSetFormat(SoundBuffer *buffer, const SoundWaveFormat *format);
int soundBufferPlay(SoundBuffer *buffer, uint32_t flags);
int soundBufferStop(SoundBuffer *buffer);
int soundBufferGetCurrentPosition(SoundBuffer *buffer, uint32_t *playCursor, uint32_t *writeCursor);
int soundBufferSetCurrentPosition(SoundBuffer *buffer, uint32_t position);
// Locks bytes at offset; a region running past the end wraps into part 2.
int soundBufferLock(SoundBuffer *buffer, uint32_t offset, uint32_t bytes, void **part1, uint32_t *bytes1,
                    void **part2, uint32_t *bytes2);
int soundBufferUnlock(SoundBuffer *buffer, void *part1, uint32_t bytes1, void *part2, uint32_t bytes2);
void soundBufferRelease(SoundBuffer *buffer);

// ALSA device name opened by the AUTO backend ("default" at start; copied
// bounded).
void soundAlsaSetDeviceName(const char *name);

// Null backend clock in seconds (null restores the monotonic clock).
void soundNullSetClock(double (*clock)());

// Fake backend: failures to inject, the play cursor to report and what the
// caller did.
struct SoundFakeState {
    int failCreate;
    int failCooperativeLevel;
    int failPrimary;
    int failSetFormat;
    int failSecondary;              // every secondary buffer is refused
    uint32_t refuseSecondaryFlags;  // a secondary buffer with any of these flags is refused
    int failLock;
    int failPosition;
    uint32_t playCursor;            // reported by the secondary buffer

    int devicesCreated;
    int devicesLive;
    int secondaryCreated;
    int secondaryRefused;
    uint32_t lastSecondaryFlags;
    uint32_t lastSecondaryBytes;
    int primaryPlaying;
    int secondaryPlaying;
    int secondaryLooping;
    SoundWaveFormat primaryFormat;
    SoundWaveFormat secondaryFormat;
    int locks;
    int unlocks;
    void *lastWindow;
    int lastCooperativeLevel;
};

// Clears every field of the fake's state.
void soundFakeReset();
SoundFakeState *soundFakeState();
// The memory of the fake's newest live secondary buffer (null when none).
uint8_t *soundFakeSecondaryData(uint32_t *bytes);
