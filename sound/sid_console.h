// SID renderer internals: the player object, its options and settings, and
// the output devices. Users outside sound/ include sound/sid_renderer.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include <sidplay/sidplay2.h>
#include <sidplay/builders/resid.h>
#include <sidplay/utils/SidDatabase.h>
#include <sidplay/utils/SidFilter.h>
#include <sidplay/utils/SidTuneMod.h>

#include "sound/sid_renderer.h"

constexpr int SID_PATH_SIZE = 1024;
constexpr int SID_WAV_HEADER_SIZE = 44;
// Emulated clock cycles between two timer ticks.
constexpr uint32_t SID_TIMER_CYCLES = 900000;
constexpr int SID_MAX_SPEED = 32;
// Current second before the first tick.
constexpr uint32_t SID_SECOND_NONE = 0xFFFFFFFFu;

enum SidOutputKind {
    SID_OUTPUT_NONE = 0,
    SID_OUTPUT_SOUNDCARD = 1,
    SID_OUTPUT_WAV = 2,
    SID_OUTPUT_AU = 3,
};

enum SidEmulationKind {
    SID_EMULATION_NONE = 0,
    SID_EMULATION_RESID = 2,
};

enum SidPlayerState {
    SID_STATE_ERROR = 0,
    SID_STATE_RUNNING = 1,
    SID_STATE_PAUSED = 2,
    SID_STATE_STOPPED = 3,
    SID_STATE_RESTART = 4,
    SID_STATE_EXIT = 5,
    SID_STATE_FAST = 128, // added to restart and exit
};

// Settings read from "sidplay2.ini".
struct SidIniSettings {
    bool read; // the file opened and every read succeeded
    int version;
    char database[SID_PATH_SIZE]; // song-length database, empty when none
    uint32_t playLength;          // seconds, 0 unknown
    uint32_t recordLength;        // seconds
    bool ansi;
    char topLeft, topRight, bottomLeft, bottomRight;
    char vertical, horizontal, junctionLeft, junctionRight;
    uint32_t frequency;
    int channels;
    int precision;
    sid2_clock_t clockSpeed; // SID2_CLOCK_CORRECT = from the tune
    bool forceSongSpeed;
    sid2_model_t sidModel; // SID2_MODEL_CORRECT = from the tune
    bool useFilter;
    int optimiseLevel;
    bool filter6581Defined;
    bool filter8580Defined;
    SidFilter filter6581;
    SidFilter filter8580;
    bool sidSamples;
};

// What the command line and the settings ask of the player.
struct PlayerOptions {
    int outputKind; // SidOutputKind
    bool recording;
    char outputFile[SID_PATH_SIZE];
    int sidEmulation; // SidEmulationKind; higher values are hardware
    uint16_t firstTrack;
    bool loop;
    bool single;
    uint32_t startTime;
    uint32_t playLength;
    bool lengthGiven;
    int quiet;
    int verbose;
    bool crc;
    bool cpuDebug;
    bool filterEnabled;
    bool filterFromArgs; // the definition came from -nf<name>
    sid2_config_t engine; // sidEmulation stays null here
};

struct AudioConfig {
    uint32_t frequency;
    int precision;
    int channels;
    int silence;
    uint32_t bufferSize; // bytes; 0 asks the device to choose
};

enum AudioDeviceKind {
    AUDIO_DEVICE_NONE = 0,
    AUDIO_DEVICE_NULL = 1,
    AUDIO_DEVICE_WAV = 2,
};

// One output device. The null device swallows blocks; the WAV capture
// writer copies them into sidCaptureBuffer and keeps only the header on
// file. The player makes no other output: asked for the sound card or an
// AU file, it fails.
struct AudioDevice {
    int kind; // AudioDeviceKind; NONE = not created
    const char *error;
    AudioConfig config;
    uint8_t *buffer;
    bool open;
    FILE *file;
    bool good; // no write to the file failed
    bool headerWritten;
    uint32_t total;
    uint8_t header[SID_WAV_HEADER_SIZE];
};

struct SidConsole;

// The engine's timer event; runs onTimerTick for its console.
class SidTimerEvent : public Event {
public:
    SidTimerEvent() : Event("SidConsole Timer"), console(nullptr) {}
    void event() override;
    SidConsole *console;
};

// One player object per sidConsoleMain call.
struct SidConsole {
    SidConsole();

    const char *programName;
    SidTuneMod tune;
    char tuneFile[SID_PATH_SIZE];
    bool engineLoaded; // the engine holds the tune
    sidplay2 engine;
    sid2_config_t engineConfig;
    SidIniSettings settings;
    PlayerOptions options;
    int state; // SidPlayerState

    AudioDevice nullDevice;
    AudioDevice requestedDevice;
    AudioDevice *selectedDevice;
    AudioConfig audio;

    ReSIDBuilder *builder;

    uint16_t selectedTrack;
    uint16_t songs;
    uint32_t stopTime;
    uint32_t currentSecond;
    int speed;

    SidFilter argsFilter;
    const sid_filter_t *filterDefinition;
    SidDatabase database;
    bool databaseOpen;

    SidTimerEvent timerEvent;

    // Key input: bytes of a sequence being matched.
    char keyBuffer[4];
    int keyCount;
};

// Prints "<program>: <text>" on the error stream.
void sidMessage(const SidConsole *console, const char *text);

// A notice that is no failure (a file ignored or not written): to the
// message callback, else standard error.
void sidNotice(const char *text);

// Settings (sid_settings.cpp).
void resetIniSettings(SidIniSettings *settings);
void loadIniSettings(SidIniSettings *settings);
// A regular file of plain INI lines, safe to give libsidutils; a file that
// is not gives one notice (see setSidMessageCallback).
bool isPlainIniFile(const char *path);
// The settings file's path: $HOME, else %windir%, with '\' turned to '/'.
void settingsFilePath(char *out, size_t size);

// Command line (sid_args.cpp).
void setDefaultOptions(PlayerOptions *options, const SidIniSettings *settings);
void printUsage(const SidConsole *console, const char *badArg);
void printDebugUsage(const SidConsole *console);

// Player (sid_player.cpp).
SidConsole *createSidConsole(const char *programName);
void destroySidConsole(SidConsole *console);
bool openTune(SidConsole *console);
bool playStep(SidConsole *console);
void closeTune(SidConsole *console);
void stopPlayer(SidConsole *console);
void onTimerTick(SidConsole *console);
bool openOutputDevice(SidConsole *console, int kind, const SidTuneInfo *info);
bool openSidEmulation(SidConsole *console, int kind);

// Screen and keys (sid_screen.cpp).
void showTuneInfo(SidConsole *console);
void pollKeys(SidConsole *console);
void decodeKey(SidConsole *console, int key);
bool beginKeyInput(const SidConsole *console);
void endKeyInput();

// Output devices (sid_devices.cpp).
void initAudioDevice(AudioDevice *device);
uint8_t *openNullDevice(AudioDevice *device, const AudioConfig *config);
uint8_t *openWavCapture(AudioDevice *device, const AudioConfig *config, const char *name);
uint8_t *writeAudioDevice(AudioDevice *device);
uint8_t *writeWavCaptureBlock(AudioDevice *device);
uint8_t *resetAudioDevice(AudioDevice *device);
void closeWavCapture(AudioDevice *device);
void closeAudioDevice(AudioDevice *device);
// Closes the device and marks it as not created.
void destroyAudioDevice(AudioDevice *device);
const char *audioDeviceExtension(const AudioDevice *device);
