// The sound layer: the game's thin interface to the software mixer
// (libmikmod). It starts the mixer with the game's own output driver,
// loads WAVE files into 16-bit mixer samples, creates samples from PCM in
// memory, and starts and stops them on voices.
#pragma once

#include <cstdint>
#include <cstdio>

struct SAMPLE;
struct ZnFile;

constexpr int SOUND_VOICE_TABLE = 64;

// Mode flags of the mixer.
constexpr int SOUND_MODE_16BITS = 0x0001;
constexpr int SOUND_MODE_STEREO = 0x0002;
constexpr int SOUND_MODE_SOFT_SNDFX = 0x0004;
constexpr int SOUND_MODE_SOFT_MUSIC = 0x0008;
constexpr int SOUND_MODE_INTERP = 0x0200;

// Play-mode bits of a mixer sample.
constexpr int SOUND_PLAY_LOOP = 0x0100;
constexpr int SOUND_PLAY_PINGPONG = 0x0200;
constexpr int SOUND_PLAY_REVERSE = 0x0400;
constexpr int SOUND_PLAY_BITS = SOUND_PLAY_LOOP | SOUND_PLAY_PINGPONG | SOUND_PLAY_REVERSE;

// Starts the mixer (rate 0 = 22100 Hz) with the "DirectSound Raw" driver,
// else the no-sound driver; 1 when the mixer started, else 0 (the game then
// runs silent and every later call is harmless).
int initSoundSystem(int rate, int stereo, int sixteenBit, int interpolation, int musicVoices, int effectVoices,
                    int fragments);
void shutdownSoundSystem();
int soundSystemStarted();
// Window handed to the output driver at the next initSoundSystem.
void setSoundWindow(void *window);
// The alias of the driver the mixer took ("dsRaw", "nosound"), "" when stopped.
const char *soundDriverAlias();

// Stops voices 0 up to music + effect voices - 1, then runs one update.
void stopAllVoices();
// Re-creates the output buffers with a new length in 20 ms fragments
// (only with the "DirectSound Raw" driver).
void resizeOutputBuffer(int fragments);
// One mixer update (the main loop runs two per display period).
void updateSoundSystem();
void enableSoundOutput();
void disableSoundOutput();

// WAVE loading; the file is positioned at the start of a WAVE file.
SAMPLE *loadWaveSample(ZnFile *file);
// The same, keeping the caller's handle current when a seek replaces it.
SAMPLE *loadWaveSampleHandle(ZnFile **file);
SAMPLE *loadWaveSampleFromFile(FILE *stream);
// A looping sample from 16-bit signed mono PCM; needs the memory path on.
SAMPLE *loadSampleFromMemory(const void *data, int byteLength, int loopStart, int rate);
void setSampleFromMemory(int on);
// Delivers the next count frames of a sample into out; the frames given.
using PcmReadFn = int64_t (*)(void *user, int16_t *out, int64_t count);
// A looping sample of frames 16-bit signed mono frames at rate Hz, looping
// from loopStart, that read delivers in order straight into the mixer's
// memory (a decoder's output needs no copy of the whole sound first).
// nullptr when read falls short or the mixer cannot hold the sample.
SAMPLE *loadSampleFromReader(int64_t frames, int loopStart, int rate, PcmReadFn read, void *user);
void clearSampleLoaderState();
// Sets a sample's loop start (0 when it does not lie before the loop end)
// and replaces its play-mode bits.
void setSampleLoop(SAMPLE *sample, int loopStart, int mode);
// Frees a sample made by the loaders (null is ignored).
void freeMixerSample(SAMPLE *sample);

// Starts a sample on a free effect voice; mode -1 keeps the sample's own
// play-mode bits. Returns the voice, or -1.
int playSampleOnVoice(SAMPLE *sample, int mode, int pan, int volume, int frequency);
void stopVoice(int voice);
SAMPLE *getVoiceSample(int voice);
int isVoiceStopped(int voice);
// The volume (0..255) of a playing voice; nothing before the mixer starts.
void setVoiceVolume(int voice, int volume);

// The mixer's global settings.
void setSoundError(int value);
int getSoundError();
void setMasterVolume(int value);
int getMasterVolume();
void setMusicVolume(int value);
int getMusicVolume();
void setEffectsVolume(int value);
int getEffectsVolume();
void setReverb(int value);
int getReverb();
void setPanSeparation(int value);
int getPanSeparation();
void setOutputDevice(int value);
int getOutputDevice();
void setMixRate(int value);
int getMixRate();
void setMixMode(int value);
int getMixMode();
int getMusicVoices();
int getEffectVoices();

// Runs mixer updates while *run and *soundOn are set and the mixer is
// active, each between lock and unlock (either may be null). A thread body
// the game never starts.
void musicUpdateLoop(volatile int *run, volatile int *soundOn, void (*lock)(), void (*unlock)());
