// "DirectSound Raw" mixer output driver over the host sound device.
#include "sound/ds_raw.h"

#include "port/sound_device.h"

#include <mikmod.h>

#include <cstring>

namespace {

// The number of fragments per secondary buffer, unless dsRawSetFragments sets another count.
constexpr int DEFAULT_FRAGMENTS = 42;
// The idle value while stopped; any value of 2 or more makes dsRawIsPlaying report 0.
constexpr int IDLE_STOPPED = 1000;
// The flags tried first for the secondary buffer; setUpBuffers retries with no flags when the
// device refuses them.
constexpr uint32_t SECONDARY_FLAGS = SOUND_BUFFER_CURRENT_POSITION2 | SOUND_BUFFER_GLOBAL_FOCUS |
                                     SOUND_BUFFER_POSITION_NOTIFY | SOUND_BUFFER_LOC_SOFTWARE;

// The driver's single state, shared by the mixer callbacks and the game-side calls; the buffer
// pointers are null when no set-up is in place.
struct DsRawState {
    SoundDevice *device;
    SoundBuffer *primary;
    SoundBuffer *secondary;
    void *window;
    int fragmentCount;
    uint32_t fragmentSize;
    uint32_t bufferSize;
    // Half of bufferSize, the lead of mixed data that is kept ahead of the play cursor.
    uint32_t halfSize;
    // The byte offset in the secondary buffer where the next fragment is mixed.
    uint32_t mixPosition;
    uint32_t playCursor;
    // Counts mixes since play start and stops at 2; it is set to IDLE_STOPPED on stop.
    int idleCounter;
    int playStarted; // between play start and play stop
    int initFailed;  // the last init failed
};

DsRawState dsRawState = {nullptr, nullptr, nullptr, nullptr, DEFAULT_FRAGMENTS, 0, 0, 0, 0, 0, IDLE_STOPPED, 0, 0};

// The mixer's driver record. It holds this driver's present, init, exit, reset, play and update
// operations, and the mixer's software VC_ routines for samples and voices.
MDRIVER dsRawRecord = {
    nullptr,
    "DirectSound Raw",
    "DirectSound Raw Driver v1.2",
    0,
    255,
    "dsRaw",
    nullptr,
    nullptr,
    dsRawIsPresent,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    dsRawInit,
    dsRawExit,
    dsRawReset,
    VC_SetNumVoices,
    dsRawPlayStart,
    dsRawPlayStop,
    dsRawUpdate,
    nullptr,
    VC_VoiceSetVolume,
    VC_VoiceGetVolume,
    VC_VoiceSetFrequency,
    VC_VoiceGetFrequency,
    VC_VoiceSetPanning,
    VC_VoiceGetPanning,
    VC_VoicePlay,
    VC_VoiceStop,
    VC_VoiceStopped,
    VC_VoiceGetPosition,
    VC_VoiceRealVolume,
};

void fillSilence()
{
    if (dsRawState.secondary == nullptr)
        return;
    void *part1 = nullptr;
    void *part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    // The whole buffer is locked; the lock may hand back two parts, and both are filled.
    if (soundBufferLock(dsRawState.secondary, 0, dsRawState.bufferSize, &part1, &bytes1, &part2, &bytes2) !=
        SOUND_OK)
        return;
    // 8-bit output is unsigned, so its silence is 0x80.
    int silence = (md_mode & DMODE_16BITS) ? 0 : 0x80;
    std::memset(part1, silence, bytes1);
    if (part2 != nullptr)
        std::memset(part2, silence, bytes2);
    soundBufferUnlock(dsRawState.secondary, part1, bytes1, part2, bytes2);
}

// Creates the device, primary and secondary buffers for the mixer's current
// rate and mode; false on any device failure.
bool setUpBuffers()
{
    DsRawState &s = dsRawState;
    // A device handed in through dsRawSetDirectSound is kept as it is; only a missing device is
    // created, along with its cooperative level.
    if (s.device == nullptr) {
        if (soundDeviceCreate(&s.device) != SOUND_OK) {
            s.device = nullptr;
            return false;
        }
        if (soundDeviceSetCooperativeLevel(s.device, s.window, SOUND_COOPERATIVE_PRIORITY) != SOUND_OK)
            return false;
    }
    SoundWaveFormat format{};
    format.formatTag = 1;
    format.channels = (md_mode & DMODE_STEREO) ? 2 : 1;
    format.samplesPerSec = md_mixfreq;
    format.bitsPerSample = (md_mode & DMODE_16BITS) ? 16 : 8;
    // Bytes per frame. For example, 44100 Hz stereo 16-bit gives a blockAlign of 4 and 176400
    // bytes per second.
    format.blockAlign = static_cast<uint16_t>(format.bitsPerSample / 8 * format.channels);
    format.avgBytesPerSec = format.blockAlign * format.samplesPerSec;
    format.extraSize = 0;
    // An existing primary buffer, such as one set by dsRawSetPrimaryBuffer, keeps its format; a
    // new one gets the mixer's format and loops.
    if (s.primary == nullptr) {
        SoundBufferDesc primaryDesc{SOUND_BUFFER_PRIMARY, 0, nullptr};
        if (soundDeviceCreateBuffer(s.device, &primaryDesc, &s.primary) != SOUND_OK) {
            s.primary = nullptr;
            return false;
        }
        if (soundBufferSetFormat(s.primary, &format) != SOUND_OK ||
            soundBufferPlay(s.primary, SOUND_PLAY_LOOPING) != SOUND_OK)
            return false;
    }
    // One fragment is 1/50 s of audio. In the example, 176400 / 50 = 3528 bytes, and 42 fragments
    // make a 148176-byte buffer with a 74088-byte half.
    s.fragmentSize = format.avgBytesPerSec / 50;
    uint64_t size = static_cast<uint64_t>(s.fragmentCount) * s.fragmentSize;
    // Refuses a zero rate or fragment count, and any size that would not fit a signed 32-bit
    // length.
    if (s.fragmentSize == 0 || size == 0 || size > 0x7FFFFFFF)
        return false;
    SoundBufferDesc desc{SECONDARY_FLAGS, static_cast<uint32_t>(size), &format};
    // A first refusal is retried without the position, focus and software-location flags.
    if (soundDeviceCreateBuffer(s.device, &desc, &s.secondary) != SOUND_OK) {
        desc.flags = 0;
        if (soundDeviceCreateBuffer(s.device, &desc, &s.secondary) != SOUND_OK) {
            s.secondary = nullptr;
            return false;
        }
    }
    s.bufferSize = static_cast<uint32_t>(size);
    s.halfSize = s.bufferSize / 2;
    void *part1 = nullptr;
    void *part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    // When the lock fails, the new secondary buffer is released, so no half-set-up buffer remains.
    if (soundBufferLock(s.secondary, 0, s.bufferSize, &part1, &bytes1, &part2, &bytes2) != SOUND_OK) {
        soundBufferRelease(s.secondary);
        s.secondary = nullptr;
        return false;
    }
    std::memset(part1, 0, bytes1);
    if (part2 != nullptr)
        std::memset(part2, 0, bytes2);
    soundBufferUnlock(s.secondary, part1, bytes1, part2, bytes2);
    // Mixing starts half a buffer ahead of position 0, where the play cursor starts.
    s.mixPosition = s.halfSize;
    return true;
}

// Primes half a buffer and starts the secondary buffer looping.
void startBuffer()
{
    DsRawState &s = dsRawState;
    // The first half is mixed at offset 0 before play, and then the mix position moves to the
    // half, so the cursor starts with half a buffer of sound ahead.
    s.mixPosition = 0;
    dsRawMix(s.halfSize);
    s.mixPosition = s.halfSize;
    if (s.secondary != nullptr)
        soundBufferPlay(s.secondary, SOUND_PLAY_LOOPING);
}

} // namespace

MDRIVER *dsRawDriver() { return &dsRawRecord; }

int dsRawIsPresent()
{
    SoundDevice *device = nullptr;
    if (soundDeviceCreate(&device) != SOUND_OK)
        return 0;
    soundDeviceRelease(device);
    return 1;
}

int dsRawInit()
{
    dsRawState.initFailed = 0;
    // A failed set-up releases whatever was created and returns 1, a non-zero result the mixer
    // takes as failure, with the failure flag set for dsRawInitFailed.
    if (!setUpBuffers()) {
        dsRawRelease();
        dsRawState.initFailed = 1;
        return 1;
    }
    int result = VC_Init();
    dsRawState.initFailed = result != 0;
    return result;
}

int dsRawInitFailed() { return dsRawState.initFailed; }
void dsRawClearInitFailed() { dsRawState.initFailed = 0; }

void dsRawExit()
{
    // The buffers are released before the software mixer shuts down.
    dsRawRelease();
    dsRawState.playStarted = 0;
    VC_Exit();
}

int dsRawReset() { return 1; }

int dsRawPlayStart()
{
    int result = VC_PlayStart();
    // A reopen that failed after a load is tried again here, so the game
    // does not stay silent until the next load.
    if (dsRawState.secondary == nullptr)
        dsRawReopen();
    dsRawState.playStarted = 1;
    // Runs even when the reopen failed again; in that case startBuffer's mix does nothing and only
    // the mix position is reset.
    startBuffer();
    // Restarts the idle count, so dsRawIsPlaying reports 1 until two mixes have run.
    dsRawState.idleCounter = 0;
    return result;
}

void dsRawPlayStop()
{
    // Silence is written and the cursor set back to 0 before the stop, so a later start replays no
    // old data.
    dsRawClearBuffer();
    if (dsRawState.secondary != nullptr) {
        soundBufferSetCurrentPosition(dsRawState.secondary, 0);
        soundBufferStop(dsRawState.secondary);
    }
    dsRawState.idleCounter = IDLE_STOPPED;
    dsRawState.playStarted = 0;
    VC_PlayStop();
}

void dsRawMix(uint32_t bytes)
{
    DsRawState &s = dsRawState;
    if (s.secondary == nullptr || bytes == 0)
        return;
    // No module loader is ever registered, so the module player is never
    // active; asking the mixer would take the lock it already holds here.
    if (s.idleCounter < 2)
        ++s.idleCounter;
    void *part1 = nullptr;
    void *part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    // The lock from mixPosition may wrap: its second part is the start of the buffer, and each
    // part is mixed in turn.
    if (soundBufferLock(s.secondary, s.mixPosition, bytes, &part1, &bytes1, &part2, &bytes2) != SOUND_OK)
        return;
    VC_WriteBytes(static_cast<SBYTE *>(part1), bytes1);
    if (part2 != nullptr && bytes2 != 0)
        VC_WriteBytes(static_cast<SBYTE *>(part2), bytes2);
    soundBufferUnlock(s.secondary, part1, bytes1, part2, bytes2);
}

void dsRawUpdate()
{
    DsRawState &s = dsRawState;
    if (s.secondary == nullptr)
        return;
    uint32_t play = 0;
    uint32_t write = 0;
    if (soundBufferGetCurrentPosition(s.secondary, &play, &write) != SOUND_OK)
        return;
    s.playCursor = play;
    // The bytes already mixed ahead of the cursor, counted across the wrap. With a 148176-byte
    // buffer, the cursor at 140000 and the mix position at 3528, the lead is 148176 - 136472 =
    // 11704.
    uint32_t lead = play <= s.mixPosition ? s.mixPosition - play : s.bufferSize - (play - s.mixPosition);
    // At most one fragment is mixed per call, and only while the lead is under half a buffer plus
    // a fragment (74088 + 3528 = 77616 in the example). So an 11704-byte lead gets one more
    // fragment.
    if (lead < s.halfSize + s.fragmentSize) {
        dsRawMix(s.fragmentSize);
        s.mixPosition += s.fragmentSize;
        // The mix position wraps to 0 once it reaches the end of the buffer.
        if (s.mixPosition >= s.bufferSize)
            s.mixPosition = 0;
    }
}

// Takes effect at the next buffer set-up, because setUpBuffers reads the count to size the buffer.
void dsRawSetFragments(int count) { dsRawState.fragmentCount = count > 0 ? count : DEFAULT_FRAGMENTS; }
void dsRawSetWindow(void *window) { dsRawState.window = window; }

void dsRawRelease()
{
    DsRawState &s = dsRawState;
    // Only the device is released here; the primary and secondary pointers are just cleared, with
    // no release call of their own.
    if (s.device != nullptr)
        soundDeviceRelease(s.device);
    s.device = nullptr;
    s.primary = nullptr;
    s.secondary = nullptr;
}

int dsRawReopen()
{
    // Unlike dsRawInit, this leaves the software mixer alone, and a failure leaves no device or
    // buffers behind.
    if (setUpBuffers())
        return 1;
    dsRawRelease();
    return 0;
}

int dsRawEnsureBuffer()
{
    if (dsRawState.secondary != nullptr)
        return 1;
    if (!dsRawReopen())
        return 0;
    // Play restarts only while the mixer is between play start and play stop.
    if (dsRawState.playStarted)
        startBuffer();
    return 1;
}

// The device is taken as it is; setUpBuffers then skips creating one and setting its cooperative
// level.
void dsRawSetDirectSound(SoundDevice *device) { dsRawState.device = device; }
void dsRawSetPrimaryBuffer(SoundBuffer *buffer) { dsRawState.primary = buffer; }
SoundBuffer *dsRawGetBuffer() { return dsRawState.secondary; }
void dsRawClearBuffer() { fillSilence(); }
int dsRawIsPlaying() { return dsRawState.idleCounter < 2; }

void dsRawGetStatus(DsRawStatus *out)
{
    if (out == nullptr)
        return;
    const DsRawState &s = dsRawState;
    out->fragmentCount = s.fragmentCount;
    out->fragmentSize = s.fragmentSize;
    out->bufferSize = s.bufferSize;
    out->halfSize = s.halfSize;
    out->mixPosition = s.mixPosition;
    out->playCursor = s.playCursor;
    out->idleCounter = s.idleCounter;
    out->hasDevice = s.device != nullptr;
    out->hasBuffer = s.secondary != nullptr;
}

// No check is made; the value is used as given for the next lock offset.
void dsRawSetMixPosition(uint32_t position) { dsRawState.mixPosition = position; }
