// The game's mixer output driver ("DirectSound Raw", alias "dsRaw"): the
// mixer's software mix goes into one looping secondary buffer of the sound
// device, one 20 ms fragment at a time, kept about half a buffer ahead of
// the play cursor.
#pragma once

#include <cstdint>

struct MDRIVER;
struct SoundDevice;
struct SoundBuffer;

// The record registered with the mixer.
MDRIVER *dsRawDriver();

// Driver operations (called by the mixer).
int dsRawIsPresent();
int dsRawInit();
// Whether the last dsRawInit failed. The stock mixer goes on to the next
// driver after a failed init; the layer turns that into a failed start.
int dsRawInitFailed();
void dsRawClearInitFailed();
void dsRawExit();
int dsRawReset();
int dsRawPlayStart();
void dsRawPlayStop();
void dsRawUpdate();

// Mixes n bytes at the mix position (nothing without a buffer).
void dsRawMix(uint32_t bytes);

// Game-side operations.
void dsRawSetFragments(int count); // 0 or below means 42
void dsRawSetWindow(void *window);
void dsRawRelease();
// The buffer set-up without the software mixer; 1 on success.
int dsRawReopen();
// Sets the buffer up again when a reopen failed and, when playback had
// started, starts it; 1 when a buffer is there afterwards.
int dsRawEnsureBuffer();
void dsRawSetDirectSound(SoundDevice *device);
void dsRawSetPrimaryBuffer(SoundBuffer *buffer);
SoundBuffer *dsRawGetBuffer();
void dsRawClearBuffer();
int dsRawIsPlaying();

// The driver's figures, for the memory report and the tests.
struct DsRawStatus {
    int fragmentCount;
    uint32_t fragmentSize;
    uint32_t bufferSize;
    uint32_t halfSize;
    uint32_t mixPosition;
    uint32_t playCursor;
    int idleCounter;
    int hasDevice;
    int hasBuffer;
};
void dsRawGetStatus(DsRawStatus *out);
// Test hook: moves the mix position (a multiple of the fragment size).
void dsRawSetMixPosition(uint32_t position);
