// Records shared by the sound device layer and its ALSA backend.
#pragma once

#include "port/sound_device.h"

#include <atomic>

struct AlsaStream;

enum SoundDeviceKind { SOUND_KIND_NULL = 0, SOUND_KIND_FAKE = 1, SOUND_KIND_ALSA = 2 };

struct SoundDevice {
    int used;
    SoundDeviceKind kind;
    void *pcm;           // ALSA handle while open
    SoundBuffer *pcmOwner; // the secondary buffer that feeds the ALSA device
};

struct SoundBuffer {
    int used;
    SoundDevice *device;
    int primary;
    uint32_t flags;
    uint8_t *data;
    uint32_t size;
    SoundWaveFormat format;
    int playing;
    int looping;
    // clock-driven cursor (null backend, or an ALSA buffer without a device)
    double startTime;
    uint32_t startCursor;
    // ALSA: the ring position handed to the device so far
    std::atomic<uint32_t> cursor;
    AlsaStream *stream;
};

// ALSA backend (sound_device_alsa.cpp).
bool alsaDeviceOpen(SoundDevice *device);
void alsaDeviceClose(SoundDevice *device);
// Configures the device for the buffer's format; false leaves the buffer clock-driven.
bool alsaStreamCreate(SoundBuffer *buffer);
void alsaStreamStart(SoundBuffer *buffer);
void alsaStreamStop(SoundBuffer *buffer);
void alsaStreamRelease(SoundBuffer *buffer);
