// Sample bank: shared, use-counted sound slots and the level-music loader.
#include "sound/sample_bank.h"
#include "sound/music_cache.h"
#include "sound/sid_renderer.h"
#include "sound/sound_layer.h"

#include "fs/filename.h"
#include "fs/filesystem.h"
#include "port/fpu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// No render lasts more than 90 s: each tune is written to loop within its
// row, so a longer render would only repeat it, at 88,200 bytes a second in
// memory and in the cache. Rows cut to 90 s moved a loop point beyond 45 s
// in proportion.
const SidRenderRow sidRenderRows[SID_RENDER_ROWS] = {
    {2, 90, 95, 180, 0},     {0, 90, 125, 950, 0},    {0, 90, 134, 130, 0},    {0, 90, 120, 55, 0},
    {3, 90, 90, 24, 30724},  {0, 90, 185, 165, 0},    {0, 90, 90, 0, 0},       {0, 90, 670, 0, 0},
    {0, 90, 100, 700, 0},    {0, 62, 50, 700, 0},     {0, 90, 90, 660, 0},     {0, 90, 70, 450, 0},
    {0, 81, 90, 81, 500},    {0, 90, 53, 465, 0},     {0, 90, 100, 0, 0},      {0, 31, 100, 255, 0},
    {0, 90, 100, 200, 0},    {0, 90, 40, 50, 0},      {0, 90, 113, 765, 0},    {0, 90, 500, 0, 0},
    {0, 90, 35, 690, 0},     {0, 62, 75, 650, 0},     {0, 90, 110, 0, 0},      {0, 90, 116, 80, 0},
    {2, 90, 80, 25, 0},      {0, 90, 60, 710, 0},     {0, 90, 125, 500, 0},    {4, 90, 175, 575, 0},
    {0, 90, 50, 505, 34540}, {0, 90, 75, 0, 0},       {0, 90, 150, 750, 0},    {0, 90, 40, 88, 0},
    {0, 90, 40, 664, 0},     {0, 90, 58, 370, 0},     {0, 31, 73, 300, 0},     {0, 90, 115, 360, 0},
    {0, 90, 115, 0, 57295},  {0, 62, 93, 635, 0},     {9, 90, 38, 837, 0},     {0, 90, 71, 20, 0},
    {0, 31, 80, 280, 0},     {0, 90, 100, 110, 0},    {5, 90, 50, 450, 0},     {0, 90, 95, 800, 0},
    {0, 90, 93, 30, 0},      {0, 90, 90, 47, 0},      {0, 90, 40, 112, 0},     {0, 90, 100, 662, 15403},
    {0, 90, 210, 0, 0},      {0, 90, 50, 275, 0},     {2, 90, 390, 0, 0},      {0, 90, 50, 670, 12840},
    {4, 90, 50, 100, 15620}, {0, 77, 50, 330, 0},     {0, 90, 50, 0, 0},       {0, 90, 56, 580, 0},
    {0, 90, 50, 0, 0},       {0, 90, 100, 0, 0},      {3, 90, 50, 160, 34589}, {1, 90, 50, 275, 0},
    {2, 47, 60, 985, 0},     {10, 90, 150, 250, 0},   {0, 90, 90, 500, 0},     {0, 90, 160, 107, 580},
    {0, 90, 50, 770, 0},     {2, 90, 50, 91, 165},    {0, 90, 60, 870, 0},     {0, 90, 112, 0, 0},
    {0, 52, 112, 820, 0},    {0, 62, 67, 650, 0},     {0, 90, 322, 0, 0},      {0, 90, 90, 480, 0},
    {7, 31, 60, 320, 0},     {3, 77, 50, 77, 167},    {0, 90, 105, 0, 0},      {0, 90, 50, 950, 0},
    {0, 90, 62, 500, 0},     {0, 90, 91, 340, 0},     {0, 90, 480, 800, 0},    {0, 90, 0, 0, 0},
    {0, 90, 60, 0, 0},       {0, 90, 50, 150, 0},     {0, 90, 36, 0, 0},       {0, 90, 70, 220, 0},
    {0, 79, 80, 79, 380},    {0, 90, 300, 0, 65668},  {0, 77, 150, 260, 0},    {0, 90, 100, 670, 0},
    {0, 90, 90, 0, 58857},   {0, 90, 110, 0, 0},      {3, 46, 73, 0, 0},       {0, 90, 130, 740, 0},
    {0, 69, 70, 0, 0},       {3, 90, 100, 169, 260},  {0, 90, 50, 885, 0},     {0, 90, 100, 0, 0},
    {0, 70, 95, 970, 0},     {0, 39, 40, 650, 0},     {0, 77, 80, 320, 0},     {0, 90, 90, 260, 0},
    {0, 90, 50, 760, 0},     {0, 32, 0, 0, 0},
};

namespace {

constexpr int PATH_LENGTH = 1024;
constexpr int RENDER_ARGS = 10;
constexpr int ARG_LENGTH = PATH_LENGTH + 8;

struct SampleBankState {
    SampleSlot *slots;
    int count;
    int used;
    int16_t cursor;
    SidRenderer renderer;
    int64_t cacheCap;
    char rootFolder[PATH_LENGTH];
    char cacheFolder[PATH_LENGTH]; // "" = the root folder
    char args[RENDER_ARGS][ARG_LENGTH];
    char *argv[RENDER_ARGS + 1];
};

SampleSlot defaultSlots[SAMPLE_BANK_DEFAULT_SLOTS];
// Level music renders through the embedded SID player unless a test
// installs another renderer.
SampleBankState bank = {defaultSlots,
                        SAMPLE_BANK_DEFAULT_SLOTS,
                        0,
                        -1,
                        {sidConsoleMain, sidCaptureBuffer, SID_CAPTURE_CAPACITY, &sidCaptureBytes, &sidRenderFinished},
                        MUSIC_CACHE_DEFAULT_CAP,
                        {},
                        {},
                        {},
                        {}};

const char *cacheFolder()
{
    return bank.cacheFolder[0] != '\0' ? bank.cacheFolder : bank.rootFolder;
}

SampleSlot *usedSlot(int handle)
{
    if (handle < 0 || handle >= bank.count)
        return nullptr;
    SampleSlot *slot = &bank.slots[handle];
    return (slot->flags & SAMPLE_SLOT_USED) ? slot : nullptr;
}


void giveBack(int16_t handle)
{
    SampleSlot *slot = &bank.slots[handle];
    std::memset(slot, 0, sizeof *slot);
    --bank.used;
}

void store(int16_t handle, SAMPLE *sample, const char *name)
{
    SampleSlot *slot = &bank.slots[handle];
    slot->sample = sample;
    slot->index = handle;
    slot->uses = 1;
    std::snprintf(slot->name, sizeof slot->name, "%s", name);
    slot->flags = SAMPLE_SLOT_USED;
}

// The base name without its extension, refused when empty or a dot name.
bool stemOf(const char *baseName, char *out, size_t size)
{
    if (std::snprintf(out, size, "%s", baseName) >= static_cast<int>(size))
        return false;
    char *dot = std::strrchr(out, '.');
    if (dot != nullptr)
        *dot = '\0';
    return out[0] != '\0' && std::strcmp(out, ".") != 0 && std::strcmp(out, "..") != 0;
}

int32_t msToSamples(int32_t ms) { return static_cast<int32_t>(static_cast<int64_t>(ms) * 44100 / 1000); }

// The cached rendering's path, "<cache folder>/<stem>.flac"; false when it
// does not fit.
bool cachePath(const char *stem, char *out, size_t size)
{
    return bank.rootFolder[0] != '\0' &&
           std::snprintf(out, size, "%s/%s.flac", cacheFolder(), stem) < static_cast<int>(size);
}

// A looping 44,100 Hz sample of 16-bit mono PCM, looping from loopStart.
SAMPLE *musicSample(const void *pcm, int64_t frames, int32_t loopStart, int rate)
{
    setSampleFromMemory(1);
    SAMPLE *sample = loadSampleFromMemory(pcm, static_cast<int>(frames * 2), loopStart, rate);
    setSampleFromMemory(0);
    return sample;
}

// The cached file holds the rendering already trimmed; one that is damaged
// or cut loads nothing, so the tune renders again.
SAMPLE *loadCachedRendering(const char *stem, int level)
{
    char path[PATH_LENGTH];
    if (!cachePath(stem, path, sizeof path))
        return nullptr;
    int64_t frames = 0;
    int rate = 0;
    int16_t *pcm = readMusicCache(path, SID_CAPTURE_CAPACITY / 2, &frames, &rate);
    if (pcm == nullptr)
        return nullptr;
    int32_t loopStart = 0;
    if (level >= 0 && sidRenderRows[level].loop != 0)
        loopStart = msToSamples(sidRenderRows[level].loop) - msToSamples(sidRenderRows[level].leadIn);
    SAMPLE *sample = musicSample(pcm, frames, loopStart, rate);
    std::free(pcm);
    return sample;
}

// The trimmed rendering kept in the cache folder, where the next load of
// the level's music finds it instead of rendering again; then the folder is
// trimmed to the cap.
void storeCachedRendering(const char *stem, const uint8_t *pcm, int64_t frames)
{
    char path[PATH_LENGTH];
    if (bank.cacheCap <= 0 || !cachePath(stem, path, sizeof path))
        return;
    if (writeMusicCache(path, pcm, frames, 44100))
        trimMusicCache(cacheFolder(), bank.cacheCap);
}

SAMPLE *renderLevelMusic(const char *stem, int level)
{
    const SidRenderer &r = bank.renderer;
    if (level < 0 || r.consoleMain == nullptr || r.captureBuffer == nullptr || r.captureBytes == nullptr ||
        r.finished == nullptr || bank.rootFolder[0] == '\0')
        return nullptr;
    const SidRenderRow &row = sidRenderRows[level];
    int argc = 9;
    std::snprintf(bank.args[0], ARG_LENGTH, "%s", "g/temp/drovek/sidplay2.exe");
    std::snprintf(bank.args[1], ARG_LENGTH, "%s", "-q");
    std::snprintf(bank.args[2], ARG_LENGTH, "%s", "-f44100");
    std::snprintf(bank.args[3], ARG_LENGTH, "%s", "-os");
    std::snprintf(bank.args[4], ARG_LENGTH, "-o%d", row.subtune);
    std::snprintf(bank.args[5], ARG_LENGTH, "%s", "-ns0");
    std::snprintf(bank.args[6], ARG_LENGTH, "-t%d", row.seconds);
    if (std::snprintf(bank.args[7], ARG_LENGTH, "-w%s/w.wav", cacheFolder()) >= ARG_LENGTH ||
        std::snprintf(bank.args[8], ARG_LENGTH, "%s/%s.sid", bank.rootFolder, stem) >= ARG_LENGTH)
        return nullptr;
    // Tune 48 plays through the alternative player mode; chosen by the
    // parsed level number, not by "048" appearing anywhere in the path.
    if (level == 48) {
        std::snprintf(bank.args[9], ARG_LENGTH, "%s", "-m");
        argc = 10;
    }
    for (int i = 0; i < argc; ++i)
        bank.argv[i] = bank.args[i];
    bank.argv[argc] = nullptr;
    *r.captureBytes = 0;
    *r.finished = false;
    r.consoleMain(argc, bank.argv);
    // The renderer's output file holds only a WAVE header: nothing to keep.
    std::remove(bank.args[7] + 2);
    // A render cut short (the game asked to quit while it ran) is a part of
    // the tune: neither kept nor played.
    if (!*r.finished)
        return nullptr;
    int64_t captured = *r.captureBytes;
    if (captured > r.captureCapacity)
        captured = r.captureCapacity;
    int64_t lead = msToSamples(row.leadIn);
    int64_t tail = msToSamples(row.tail);
    int64_t frames = captured / 2 - lead - tail;
    if (captured <= 0 || frames < 1)
        return nullptr;
    int32_t loopStart = row.loop != 0 ? msToSamples(row.loop) - static_cast<int32_t>(lead) : 0;
    const uint8_t *pcm = r.captureBuffer + 2 * lead;
    storeCachedRendering(stem, pcm, frames);
    return musicSample(pcm, frames, loopStart, 44100);
}

int16_t loadLevelMusic(const char *path, const char *baseName)
{
    int16_t found = findSample(baseName);
    if (found >= 0) {
        ++bank.slots[found].uses;
        return found;
    }
    char stem[PATH_LENGTH];
    if (!stemOf(baseName, stem, sizeof stem))
        return -1;
    int level = levelMusicNumber(baseName);
    int16_t handle = allocSampleSlot();
    if (handle < 0)
        return -1;
    clearSampleLoaderState();
    SAMPLE *sample = nullptr;
    ZnFile *file = znFileOpen(path);
    if (file != nullptr) {
        sample = loadWaveSampleHandle(&file);
        znFileClose(file);
    } else {
        sample = loadCachedRendering(stem, level);
        if (sample == nullptr)
            sample = renderLevelMusic(stem, level);
    }
    clearSampleLoaderState();
    if (sample == nullptr) {
        giveBack(handle);
        return -1;
    }
    store(handle, sample, baseName);
    return handle;
}

} // namespace

void setSidRenderer(const SidRenderer *renderer) { bank.renderer = renderer != nullptr ? *renderer : SidRenderer{}; }

void setSampleBankSlots(SampleSlot *slots, int count)
{
    if (slots == nullptr || count <= 0 || count > 32767) {
        bank.slots = defaultSlots;
        bank.count = SAMPLE_BANK_DEFAULT_SLOTS;
    } else {
        bank.slots = slots;
        bank.count = count;
    }
    clearSampleBank();
}

void clearSampleBank()
{
    std::memset(bank.slots, 0, sizeof(SampleSlot) * static_cast<size_t>(bank.count));
    bank.used = 0;
    bank.cursor = -1;
}

int getSampleSlotCount() { return bank.count; }
int getSampleSlotsUsed() { return bank.used; }
const SampleSlot *getSampleSlot(int handle)
{
    return handle >= 0 && handle < bank.count ? &bank.slots[handle] : nullptr;
}

void setSampleRootFolder(const char *path)
{
    std::snprintf(bank.rootFolder, sizeof bank.rootFolder, "%s", path != nullptr ? path : "");
}

void setSampleCacheFolder(const char *path)
{
    std::snprintf(bank.cacheFolder, sizeof bank.cacheFolder, "%s", path != nullptr ? path : "");
}

void setMusicCacheCap(int64_t bytes)
{
    bank.cacheCap = bytes > 0 ? bytes : 0;
    if (bank.rootFolder[0] != '\0')
        trimMusicCache(cacheFolder(), bank.cacheCap);
}

int64_t getMusicCacheCap() { return bank.cacheCap; }

int16_t allocSampleSlot()
{
    int next = bank.cursor + 1;
    int16_t taken = -1;
    if (next < bank.count && !(bank.slots[next].flags & SAMPLE_SLOT_USED)) {
        taken = static_cast<int16_t>(next);
    } else {
        for (int i = 0; i < bank.count; ++i) {
            if (!(bank.slots[i].flags & SAMPLE_SLOT_USED)) {
                taken = static_cast<int16_t>(i);
                break;
            }
        }
    }
    if (taken < 0)
        return -1;
    bank.cursor = taken;
    SampleSlot *slot = &bank.slots[taken];
    std::memset(slot, 0, sizeof *slot);
    slot->index = taken;
    slot->flags = SAMPLE_SLOT_USED;
    ++bank.used;
    return taken;
}

int16_t findSample(const char *name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < bank.count; ++i) {
        const SampleSlot &slot = bank.slots[i];
        if ((slot.flags & SAMPLE_SLOT_USED) && slot.sample != nullptr && std::strcmp(slot.name, name) == 0)
            return static_cast<int16_t>(i);
    }
    return -1;
}

int levelMusicNumber(const char *baseName)
{
    if (baseName == nullptr || std::strlen(baseName) < 6)
        return -1;
    const char *p = baseName + 5;
    int value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 4) {
        value = value * 10 + (*p - '0');
        ++digits;
        ++p;
    }
    if (digits == 0 || (*p >= '0' && *p <= '9') || value >= SID_RENDER_ROWS)
        return -1;
    return value;
}

int16_t loadSample(const char *path)
{
    if (path == nullptr)
        return -1;
    const char *baseName = getFileName(path);
    // A name that does not fit the slot could never be found again by name.
    if (baseName[0] == '\0' || std::strlen(baseName) >= SAMPLE_NAME_LENGTH)
        return -1;
    if (std::strstr(baseName, "level") != nullptr)
        return loadLevelMusic(path, baseName);
    int16_t found = findSample(baseName);
    if (found >= 0) {
        ++bank.slots[found].uses;
        return found;
    }
    int16_t handle = allocSampleSlot();
    if (handle < 0)
        return -1;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr) {
        giveBack(handle);
        return -1;
    }
    clearSampleLoaderState();
    SAMPLE *sample = loadWaveSampleHandle(&file);
    clearSampleLoaderState();
    znFileClose(file);
    if (sample == nullptr) {
        giveBack(handle);
        return -1;
    }
    store(handle, sample, baseName);
    return handle;
}

void releaseSample(int handle)
{
    SampleSlot *slot = usedSlot(handle);
    if (slot == nullptr)
        return;
    if (--slot->uses > 0)
        return;
    freeMixerSample(slot->sample);
    giveBack(static_cast<int16_t>(handle));
}

int16_t playSample(int handle, uint32_t flags, float pan, float volume, int frequency)
{
    SampleSlot *slot = usedSlot(handle);
    if (slot == nullptr || slot->sample == nullptr)
        return -1;
    int mode = 0;
    if ((flags & SAMPLE_PLAY_LOOP) || std::strstr(slot->name, "level") != nullptr)
        mode |= SOUND_PLAY_LOOP;
    if (flags & SAMPLE_PLAY_PINGPONG)
        mode |= SOUND_PLAY_PINGPONG;
    if (flags & SAMPLE_PLAY_REVERSE)
        mode |= SOUND_PLAY_REVERSE;
    int panByte = truncToInt(pan * 255.0f);
    int volumeByte = truncToInt(volume * 255.0f);
    panByte = panByte < 0 ? 0 : panByte > 255 ? 255 : panByte;
    volumeByte = volumeByte < 0 ? 0 : volumeByte > 255 ? 255 : volumeByte;
    return static_cast<int16_t>(playSampleOnVoice(slot->sample, mode, panByte, volumeByte, frequency));
}

void stopSampleVoice(int voice)
{
    if (voice >= 0)
        stopVoice(voice);
}
