// The sample bank: every sound of the game is loaded by path into a shared,
// use-counted slot and played from there. Level music (a sound whose file
// name contains "level") comes from the archive, a ready WAVE file in the
// root folder, a render kept in the game's cache folder, or a render of the
// level's SID tune, and always loops. Only a render that played to its end
// is kept, compressed, in the cache folder.
#pragma once

#include <cstdint>

struct SAMPLE;

constexpr int SAMPLE_NAME_LENGTH = 31;
constexpr int SAMPLE_BANK_DEFAULT_SLOTS = 64;

struct SampleSlot {
    SAMPLE *sample;                 // the mixer's sample, owned while used
    int16_t index;                  // equal to the slot's SampleHandle
    int16_t uses;
    char name[SAMPLE_NAME_LENGTH];  // base name with extension
    uint8_t flags;                  // bit 0 used
};

constexpr uint8_t SAMPLE_SLOT_USED = 0x01;

// Play flags of playSample.
constexpr uint32_t SAMPLE_PLAY_LOOP = 0x1;
constexpr uint32_t SAMPLE_PLAY_PINGPONG = 0x2;
constexpr uint32_t SAMPLE_PLAY_REVERSE = 0x4;

// Render settings of one level's SID tune.
struct SidRenderRow {
    int32_t subtune;  // 0 = the tune's default start tune
    int32_t seconds;  // play length
    int32_t leadIn;   // ms cut from the start
    int32_t tail;     // ms cut from the end
    int32_t loop;     // loop start in ms from the render's start; 0 = from the first sample
};

constexpr int SID_RENDER_ROWS = 102;
extern const SidRenderRow sidRenderRows[SID_RENDER_ROWS];

// The renderer the bank calls for level music that is neither archived nor
// cached. Without one, such music does not load.
struct SidRenderer {
    int (*consoleMain)(int argc, char **argv);
    uint8_t *captureBuffer;   // receives 16-bit mono PCM at 44,100 Hz
    int64_t captureCapacity;  // bytes
    int32_t *captureBytes;    // bytes captured by the last render
    bool *finished;           // the last render played to its stop time
    void (*releaseCapture)(); // gives the buffer's memory back after a render; may be null
};
// Copies the record (null = no renderer).
void setSidRenderer(const SidRenderer *renderer);

// Hands the bank its slot array (carved by the entity library) and clears it.
void setSampleBankSlots(SampleSlot *slots, int count);
// Zeroes every slot, the in-use count 0, the cursor -1; frees no sample.
void clearSampleBank();
int getSampleSlotCount();
int getSampleSlotsUsed();
const SampleSlot *getSampleSlot(int handle);

// The absolute root data folder, where the SID tunes live and ready
// renderings may wait as "<name>.wav" (copied bounded). The game never
// writes there.
void setSampleRootFolder(const char *path);
// The game's own folder for the renders it keeps ("<name>.flac", stamped)
// and the renderer's output file; made when first needed. nullptr or "" =
// none: renders are played and not kept.
void setSampleCacheFolder(const char *path);
// What the kept renders may take together, in bytes (MUSIC_CACHE_DEFAULT_CAP
// at start; 0 keeps none). Setting it trims the cache folder to it at once.
void setMusicCacheCap(int64_t bytes);
int64_t getMusicCacheCap();
// Removes from the cache folder what a render cut short (the game killed)
// left there; the start-up calls it.
void removeMusicRenderLeftovers();

int16_t allocSampleSlot();
int16_t findSample(const char *name);
int16_t loadSample(const char *path);
void releaseSample(int handle);
int16_t playSample(int handle, uint32_t flags, float pan, float volume, int frequency);
void stopSampleVoice(int voice);

// The level number of a level-music base name ("level012.wav" is 12), or -1
// when no digits follow "level" or the number is not a row of the table.
int levelMusicNumber(const char *baseName);
