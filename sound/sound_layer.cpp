// Sound layer: mixer start-up, voices and the mixer's global settings.
#include "sound/sound_layer.h"
#include "sound/ds_raw.h"
#include "sound/sound_layer_local.h"

#include <mikmod.h>

#include <cstring>

SoundLayerState soundLayerState;

namespace {

bool voiceInTable(int voice) { return voice >= 0 && voice < SOUND_VOICE_TABLE; }

// Registers the game's driver first and the no-sound driver second; the
// mixer keeps its list across restarts, so each is added once.
void registerDrivers()
{
    if (MikMod_DriverFromAlias("dsRaw") == 0)
        MikMod_RegisterDriver(dsRawDriver());
    if (MikMod_DriverFromAlias("nosound") == 0)
        MikMod_RegisterDriver(&drv_nos);
}

void countMix(unsigned char *, size_t) { ++soundLayerState.mixCount; }

// A voice started by the layer plays until the mixer has mixed it and
// found its end: until the next mix the mixer still reports it stopped.
bool voiceBusy(int voice)
{
    const SoundLayerState &s = soundLayerState;
    if (s.voiceSamples[voice] == nullptr)
        return !Voice_Stopped(static_cast<SBYTE>(voice));
    return s.startMix[voice] == s.mixCount || !Voice_Stopped(static_cast<SBYTE>(voice));
}

int clampVoices(int count, int limit)
{
    if (count < 0)
        return 0;
    return count > limit ? limit : count;
}

// The mixer limits these when it uses them; voice volumes are computed
// from them at the moment they are set.
void limitGlobalVolumes()
{
    if (md_volume > 128)
        md_volume = 128;
    if (md_sndfxvolume > 128)
        md_sndfxvolume = 128;
    if (md_musicvolume > 128)
        md_musicvolume = 128;
    if (md_pansep > 128)
        md_pansep = 128;
}

} // namespace

int initSoundSystem(int rate, int stereo, int sixteenBit, int interpolation, int musicVoices, int effectVoices,
                    int fragments)
{
    SoundLayerState &s = soundLayerState;
    if (s.started)
        shutdownSoundSystem();
    dsRawSetFragments(fragments);
    registerDrivers();
    // No module loader is ever registered, so module music never loads.
    md_mixfreq = static_cast<UWORD>(rate == 0 ? 22100 : rate);
    UWORD mode = DMODE_SOFT_SNDFX | DMODE_SOFT_MUSIC;
    if (stereo)
        mode |= DMODE_STEREO;
    if (sixteenBit)
        mode |= DMODE_16BITS;
    if (interpolation)
        mode |= DMODE_INTERP;
    md_mode = mode;
    dsRawSetWindow(s.window);
    dsRawClearInitFailed();
    // The mixer stores the number of the driver it took in the device
    // setting; keep the caller's choice for the next start.
    UWORD device = md_device;
    int failed = MikMod_Init("");
    md_device = device;
    if (!failed && dsRawInitFailed()) {
        MikMod_Exit();
        failed = 1;
    }
    // Effect voices are numbered after the music voices and both index the
    // 64-entry voice table, so together they are limited to 64.
    int effects = clampVoices(effectVoices, SOUND_VOICE_TABLE);
    int music = clampVoices(musicVoices, SOUND_VOICE_TABLE - effects);
    std::memset(s.voiceSamples, 0, sizeof s.voiceSamples);
    if (failed)
        return 0;
    s.started = 1;
    s.musicVoices = music;
    s.effectVoices = effects;
    s.voicePool = 0;
    s.mixCount = 0;
    std::memset(s.startMix, 0, sizeof s.startMix);
    VC_SetCallback(countMix);
    MikMod_SetNumVoices(music, effects);
    MikMod_EnableOutput();
    return 1;
}

void shutdownSoundSystem()
{
    SoundLayerState &s = soundLayerState;
    if (!s.started)
        return;
    MikMod_Exit();
    s.started = 0;
    s.musicVoices = 0;
    s.effectVoices = 0;
    std::memset(s.voiceSamples, 0, sizeof s.voiceSamples);
}

int soundSystemStarted() { return soundLayerState.started; }
void setSoundWindow(void *window) { soundLayerState.window = window; }

const char *soundDriverAlias()
{
    if (!soundLayerState.started || md_driver == nullptr || md_driver->Alias == nullptr)
        return "";
    return md_driver->Alias;
}

void stopAllVoices()
{
    SoundLayerState &s = soundLayerState;
    if (!s.started)
        return;
    for (int voice = 0; voice < s.musicVoices + s.effectVoices; ++voice)
        stopVoice(voice);
    MikMod_Update();
}

void resizeOutputBuffer(int fragments)
{
    if (!soundLayerState.started || md_driver == nullptr || md_driver->Name == nullptr ||
        std::strstr(md_driver->Name, "DirectSound Raw") == nullptr)
        return;
    // Buffers of that length already play: re-creating them would only
    // open the output device again.
    DsRawStatus status = {};
    dsRawGetStatus(&status);
    if (status.fragmentCount == fragments && status.hasBuffer)
        return;
    dsRawRelease();
    dsRawSetFragments(fragments);
    dsRawReopen();
}

void updateSoundSystem()
{
    if (soundLayerState.started)
        MikMod_Update();
}

void enableSoundOutput()
{
    if (soundLayerState.started)
        MikMod_EnableOutput();
}

void disableSoundOutput()
{
    if (soundLayerState.started)
        MikMod_DisableOutput();
}

int playSampleOnVoice(SAMPLE *sample, int mode, int pan, int volume, int frequency)
{
    SoundLayerState &s = soundLayerState;
    if (sample == nullptr || !s.started || s.effectVoices == 0)
        return -1;
    if (md_driver == dsRawDriver())
        dsRawEnsureBuffer();
    if (mode != -1)
        sample->flags = static_cast<UWORD>((sample->flags & ~SOUND_PLAY_BITS) | (mode & SOUND_PLAY_BITS));
    if (sample->loopend > sample->length)
        sample->loopend = sample->length;
    if (sample->loopstart >= sample->loopend)
        sample->loopstart = 0;
    // Every sample the layer starts is critical: effect voices are taken in
    // rotation, one still playing is never taken, and with none free the
    // start fails. The stock mixer would cut one when all are critical.
    int voice = -1;
    for (int i = 0; i < s.effectVoices; ++i) {
        int pool = (s.voicePool + i) % s.effectVoices;
        if (!voiceBusy(s.musicVoices + pool)) {
            voice = s.musicVoices + pool;
            s.voicePool = (pool + 1) % s.effectVoices;
            break;
        }
    }
    if (!voiceInTable(voice))
        return -1;
    ULONG start = 0;
    if (sample->flags & SOUND_PLAY_REVERSE)
        start = sample->loopend > 0 ? sample->loopend - 1 : 0;
    SBYTE v = static_cast<SBYTE>(voice);
    Voice_Play(v, sample, start);
    s.voiceSamples[voice] = sample;
    s.startMix[voice] = s.mixCount;
    limitGlobalVolumes();
    Voice_SetPanning(v, static_cast<ULONG>(pan));
    Voice_SetVolume(v, static_cast<UWORD>(volume));
    Voice_SetFrequency(v, static_cast<ULONG>(frequency != 0 ? static_cast<ULONG>(frequency) : sample->speed));
    return voice;
}

void stopVoice(int voice)
{
    SoundLayerState &s = soundLayerState;
    if (!voiceInTable(voice))
        return;
    bool unmixed = s.voiceSamples[voice] != nullptr && s.startMix[voice] == s.mixCount;
    s.voiceSamples[voice] = nullptr;
    if (!s.started)
        return;
    // The mixer starts a voice at its next mix and ignores a stop before
    // that; one frame mixed aside lets the stop take.
    if (unmixed) {
        SBYTE scratch[4];
        int frameBytes = ((md_mode & DMODE_16BITS) ? 2 : 1) * ((md_mode & DMODE_STEREO) ? 2 : 1);
        VC_WriteBytes(scratch, static_cast<ULONG>(frameBytes));
    }
    Voice_Stop(static_cast<SBYTE>(voice));
}

SAMPLE *getVoiceSample(int voice) { return voiceInTable(voice) ? soundLayerState.voiceSamples[voice] : nullptr; }

void setVoiceVolume(int voice, int volume)
{
    if (!voiceInTable(voice) || !soundLayerState.started)
        return;
    Voice_SetVolume(static_cast<SBYTE>(voice), static_cast<UWORD>(volume < 0 ? 0 : volume > 255 ? 255 : volume));
}

int isVoiceStopped(int voice)
{
    if (!voiceInTable(voice) || !soundLayerState.started)
        return 1;
    return Voice_Stopped(static_cast<SBYTE>(voice)) ? 1 : 0;
}

void setSoundError(int value) { MikMod_errno = value; }
int getSoundError() { return MikMod_errno; }
void setMasterVolume(int value) { md_volume = static_cast<UBYTE>(value); }
int getMasterVolume() { return md_volume; }
void setMusicVolume(int value) { md_musicvolume = static_cast<UBYTE>(value); }
int getMusicVolume() { return md_musicvolume; }
void setEffectsVolume(int value) { md_sndfxvolume = static_cast<UBYTE>(value); }
int getEffectsVolume() { return md_sndfxvolume; }
void setReverb(int value) { md_reverb = static_cast<UBYTE>(value); }
int getReverb() { return md_reverb; }
void setPanSeparation(int value) { md_pansep = static_cast<UBYTE>(value); }
int getPanSeparation() { return md_pansep; }
void setOutputDevice(int value) { md_device = static_cast<UWORD>(value); }
int getOutputDevice() { return md_device; }
void setMixRate(int value) { md_mixfreq = static_cast<UWORD>(value); }
int getMixRate() { return md_mixfreq; }
void setMixMode(int value) { md_mode = static_cast<UWORD>(value); }
int getMixMode() { return md_mode; }
int getMusicVoices() { return soundLayerState.musicVoices; }
int getEffectVoices() { return soundLayerState.effectVoices; }

void musicUpdateLoop(volatile int *run, volatile int *soundOn, void (*lock)(), void (*unlock)())
{
    while (run != nullptr && *run) {
        if (lock != nullptr)
            lock();
        if (soundOn != nullptr && *soundOn && soundLayerState.started && MikMod_Active())
            MikMod_Update();
        if (unlock != nullptr)
            unlock();
    }
}
