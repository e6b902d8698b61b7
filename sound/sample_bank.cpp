// Sample bank: shared, use-counted sound slots and the level-music loader.
#include "sound/sample_bank.h"
#include "sound/music_cache.h"
#include "sound/sid_renderer.h"
#include "sound/sound_layer.h"

#include "fs/crc.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "port/fpu.h"
#include "port/user_paths.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The render settings of every level's tune. The longest render, level
// 13's 690 s, captures 60,858,000 bytes: the capture buffer holds it.
const SidRenderRow sidRenderRows[SID_RENDER_ROWS] = {
    {2, 96, 95, 180, 0},       {0, 241, 125, 950, 0},     {0, 253, 134, 130, 0},     {0, 230, 120, 55, 0},
    {3, 138, 90, 24, 30724},   {0, 115, 185, 165, 0},     {0, 276, 90, 0, 0},        {0, 268, 670, 0, 0},
    {0, 154, 100, 700, 0},     {0, 62, 50, 700, 0},       {0, 108, 90, 660, 0},      {0, 171, 70, 450, 0},
    {0, 81, 90, 81, 500},      {0, 690, 53, 465, 0},      {0, 115, 100, 0, 0},       {0, 31, 100, 255, 0},
    {0, 173, 100, 200, 0},     {0, 92, 40, 50, 0},        {0, 246, 113, 765, 0},     {0, 187, 500, 0, 0},
    {0, 165, 35, 690, 0},      {0, 62, 75, 650, 0},       {0, 125, 110, 0, 0},       {0, 412, 116, 80, 0},
    {2, 184, 80, 25, 0},       {0, 574, 60, 710, 0},      {0, 173, 125, 500, 0},     {4, 108, 175, 575, 0},
    {0, 104, 50, 505, 34540},  {0, 384, 75, 0, 0},        {0, 202, 150, 750, 0},     {0, 184, 40, 88, 0},
    {0, 348, 40, 664, 0},      {0, 236, 58, 370, 0},      {0, 31, 73, 300, 0},       {0, 192, 115, 360, 0},
    {0, 253, 115, 0, 161062},  {0, 62, 93, 635, 0},       {9, 269, 38, 837, 0},      {0, 115, 71, 20, 0},
    {0, 31, 80, 280, 0},       {0, 253, 100, 110, 0},     {5, 147, 50, 450, 0},      {0, 339, 95, 800, 0},
    {0, 138, 93, 30, 0},       {0, 161, 90, 47, 0},       {0, 350, 40, 112, 0},      {0, 131, 100, 662, 15403},
    {0, 251, 210, 0, 0},       {0, 277, 50, 275, 0},      {2, 144, 390, 0, 0},       {0, 221, 50, 670, 12840},
    {4, 100, 50, 100, 15620},  {0, 77, 50, 330, 0},       {0, 134, 50, 0, 0},        {0, 399, 56, 580, 0},
    {0, 341, 50, 0, 0},        {0, 520, 100, 0, 0},       {3, 133, 50, 160, 51115},  {1, 437, 50, 275, 0},
    {2, 47, 60, 985, 0},       {10, 192, 150, 250, 0},    {0, 127, 90, 500, 0},      {0, 108, 160, 107, 580},
    {0, 200, 50, 770, 0},      {2, 91, 50, 91, 165},      {0, 158, 60, 870, 0},      {0, 177, 112, 0, 0},
    {0, 52, 112, 820, 0},      {0, 62, 67, 650, 0},       {0, 583, 322, 0, 0},       {0, 150, 90, 480, 0},
    {7, 31, 60, 320, 0},       {3, 77, 50, 77, 167},      {0, 138, 105, 0, 0},       {0, 287, 50, 950, 0},
    {0, 313, 62, 500, 0},      {0, 146, 91, 340, 0},      {0, 170, 480, 800, 0},     {0, 213, 0, 0, 0},
    {0, 109, 60, 0, 0},        {0, 419, 50, 150, 0},      {0, 183, 36, 0, 0},        {0, 345, 70, 220, 0},
    {0, 79, 80, 79, 380},      {0, 280, 300, 0, 204300},  {0, 77, 150, 260, 0},      {0, 131, 100, 670, 0},
    {0, 310, 90, 0, 202730},   {0, 200, 110, 0, 0},       {3, 46, 73, 0, 0},         {0, 103, 130, 740, 0},
    {0, 69, 70, 0, 0},         {3, 169, 100, 169, 260},   {0, 384, 50, 885, 0},      {0, 407, 100, 0, 0},
    {0, 70, 95, 970, 0},       {0, 39, 40, 650, 0},       {0, 77, 80, 320, 0},       {0, 260, 90, 260, 0},
    {0, 684, 50, 760, 0},      {0, 32, 0, 0, 0},
};

namespace {

constexpr int PATH_LENGTH = 1024;
constexpr int RENDER_ARGS = 10;
constexpr int ARG_LENGTH = PATH_LENGTH + 8;
// A PSID or RSID file holds at most 64 KiB of C64 memory and its header.
constexpr long MAX_TUNE_BYTES = 1l << 20;
// A ready rendering larger than this is no level's music.
constexpr long MAX_READY_WAVE_BYTES = 1l << 30;

struct SampleBankState {
    SampleSlot *slots;
    int count;
    int used;
    int16_t cursor;
    SidRenderer renderer;
    int64_t cacheCap;
    char rootFolder[PATH_LENGTH];
    char cacheFolder[PATH_LENGTH]; // "" = none: nothing is kept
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
                        {sidConsoleMain, sidCaptureBuffer, SID_CAPTURE_CAPACITY, &sidCaptureBytes, &sidRenderFinished,
                         releaseSidCapture},
                        MUSIC_CACHE_DEFAULT_CAP,
                        {},
                        {},
                        {},
                        {}};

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

// The loop start of a level's trimmed rendering, in samples: the row's loop
// point less its lead-in, each taken in samples; 0 without a loop point.
int32_t loopStartOf(int level)
{
    if (level < 0 || sidRenderRows[level].loop == 0)
        return 0;
    return msToSamples(sidRenderRows[level].loop) - msToSamples(sidRenderRows[level].leadIn);
}

// "<folder>/<stem><extension>", one '/' after the folder however it ends;
// false when it does not fit.
bool folderPath(const char *folder, const char *stem, const char *extension, char *out, size_t size)
{
    char name[PATH_LENGTH];
    int n = std::snprintf(name, sizeof name, "/%s%s", stem, extension);
    return folder[0] != '\0' && n > 0 && n < static_cast<int>(sizeof name) && joinPath(out, size, folder, name);
}

// A looping 44,100 Hz sample of 16-bit mono PCM, looping from loopStart.
SAMPLE *musicSample(const void *pcm, int64_t frames, int32_t loopStart, int rate)
{
    setSampleFromMemory(1);
    SAMPLE *sample = loadSampleFromMemory(pcm, static_cast<int>(frames * 2), loopStart, rate);
    setSampleFromMemory(0);
    return sample;
}

// One line on standard error.
__attribute__((format(printf, 1, 2))) void say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

// A rendering made beforehand, "<root>/<stem>.wav", already trimmed: read as
// it is (loop start from the level's row), never changed. A special file
// under that name is passed over.
SAMPLE *loadReadyRendering(const char *stem, int level)
{
    char path[PATH_LENGTH];
    if (!folderPath(bank.rootFolder, stem, ".wav", path, sizeof path))
        return nullptr;
    FILE *file = openUserFile(path, MAX_READY_WAVE_BYTES);
    if (file == nullptr)
        return nullptr;
    SAMPLE *sample = loadWaveSampleFromFile(file);
    std::fclose(file);
    setSampleLoop(sample, loopStartOf(level), SOUND_PLAY_LOOP);
    return sample;
}

// The level's tune: what the render is keyed by, or why it cannot play.
enum class TuneFile { MISSING, REFUSED, READ };

// Reads "<root>/<stem>.sid" and sets key to "tune=<crc32>,<size> row=<fields>"
// ("tune=*" for a tune that is missing: any kept render of the row serves).
// A tune that is there but is no regular file of a tune's size, or no PSID
// or RSID file whose sizes fit it, is refused with one line on standard
// error: it is never handed to the tune loader.
TuneFile readTune(const char *stem, int level, char *key, size_t keySize)
{
    const SidRenderRow &row = sidRenderRows[level];
    std::snprintf(key, keySize, "tune=* row=%d,%d,%d,%d,%d", row.subtune, row.seconds, row.leadIn, row.tail,
                  row.loop);
    char path[PATH_LENGTH];
    if (!folderPath(bank.rootFolder, stem, ".sid", path, sizeof path))
        return TuneFile::MISSING;
    FILE *file = openUserFile(path, MAX_TUNE_BYTES);
    if (file == nullptr) {
        if (errno == ENOENT)
            return TuneFile::MISSING;
        say("drovek: %s cannot be read (%s): %s's music stays silent\n", path, userFileError(errno), stem);
        return TuneFile::REFUSED;
    }
    uint8_t *bytes = static_cast<uint8_t *>(std::malloc(MAX_TUNE_BYTES));
    size_t size = bytes != nullptr ? std::fread(bytes, 1, MAX_TUNE_BYTES, file) : 0;
    bool read = bytes != nullptr && !std::ferror(file);
    std::fclose(file);
    TuneFile result = TuneFile::READ;
    if (!read) {
        say("drovek: %s cannot be read: %s's music stays silent\n", path, stem);
        result = TuneFile::REFUSED;
    } else if (!sidTuneHeaderFits(bytes, size, static_cast<int64_t>(size))) {
        say("drovek: %s is not a PSID or RSID tune that fits its file: %s's music stays silent\n", path, stem);
        result = TuneFile::REFUSED;
    } else {
        std::snprintf(key, keySize, "tune=%08" PRIx32 ",%zu row=%d,%d,%d,%d,%d",
                      crc32Update(0, bytes, static_cast<int32_t>(size)), size, row.subtune, row.seconds, row.leadIn,
                      row.tail, row.loop);
    }
    std::free(bytes);
    return result;
}

int64_t readCachedFrames(void *user, int16_t *out, int64_t count)
{
    return readMusicCacheFrames(static_cast<MusicCacheRead *>(user), out, count);
}

// The level's render as the cache keeps it, already trimmed, decoded straight
// into the mixer's sample. One that is damaged, cut or of another tune or
// row loads nothing, so the tune renders again.
SAMPLE *loadCachedRendering(const char *stem, const char *key, int level)
{
    char path[PATH_LENGTH];
    if (!folderPath(bank.cacheFolder, stem, ".flac", path, sizeof path))
        return nullptr;
    int64_t frames = 0;
    int rate = 0;
    MusicCacheRead *read = openMusicCache(path, key, SID_CAPTURE_CAPACITY / 2, &frames, &rate);
    if (read == nullptr)
        return nullptr;
    SAMPLE *sample = loadSampleFromReader(frames, loopStartOf(level), rate, readCachedFrames, read);
    if (!closeMusicCache(read) && sample != nullptr) {
        freeMixerSample(sample);
        sample = nullptr;
    }
    return sample;
}

// Makes the cache folder; false with errno when it cannot be made.
bool makeCacheFolder()
{
    return bank.cacheFolder[0] != '\0' && createUserFolder(bank.cacheFolder);
}

// Keeps the trimmed render in the cache folder, where the next load of the
// level's music finds it instead of rendering again; then trims the folder
// to the cap. A render that cannot be kept is said once, on standard error.
void storeCachedRendering(const char *stem, const char *key, const uint8_t *pcm, int64_t frames)
{
    char path[PATH_LENGTH];
    if (bank.cacheCap <= 0 || !folderPath(bank.cacheFolder, stem, ".flac", path, sizeof path))
        return;
    if (!makeCacheFolder()) {
        say("drovek: %s's music plays but is not kept: the folder %s cannot be made (%s)\n", stem, bank.cacheFolder,
            std::strerror(errno));
        return;
    }
    if (!writeMusicCache(path, key, pcm, frames, 44100)) {
        if (errno == EEXIST)
            say("drovek: %s's music plays but is not kept: %s is not the game's render\n", stem, path);
        else
            say("drovek: %s's music plays but is not kept: %s cannot be written (%s)\n", stem, path,
                std::strerror(errno));
        return;
    }
    trimMusicCache(bank.cacheFolder, bank.cacheCap);
}

// Renders the level's tune (key set when the tune was read) into the
// capture buffer, trims it and makes the looping sample; the capture's
// memory goes back once the mixer holds its copy.
SAMPLE *renderLevelMusic(const char *stem, int level, const char *key)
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
    // The renderer's output file, a WAVE header and nothing the game reads,
    // goes in the game's own folder, never beside the player's files.
    makeCacheFolder();
    const char *scratch = bank.cacheFolder[0] != '\0' ? bank.cacheFolder : nullptr;
    char output[PATH_LENGTH] = "/dev/null";
    if ((scratch != nullptr && !folderPath(scratch, "w", ".wav", output, sizeof output)) ||
        std::snprintf(bank.args[7], ARG_LENGTH, "-w%s", output) >= ARG_LENGTH ||
        !folderPath(bank.rootFolder, stem, ".sid", bank.args[8], ARG_LENGTH))
        return nullptr;
    // A tune whose name holds "048" plays through the alternative player
    // mode; the folders above it (where the game is installed) do not count.
    if (std::strstr(stem, "048") != nullptr) {
        std::snprintf(bank.args[9], ARG_LENGTH, "%s", "-m");
        argc = 10;
    }
    for (int i = 0; i < argc; ++i)
        bank.argv[i] = bank.args[i];
    bank.argv[argc] = nullptr;
    *r.captureBytes = 0;
    *r.finished = false;
    r.consoleMain(argc, bank.argv);
    if (scratch != nullptr)
        removeMusicCacheLeftovers(scratch);
    // A render cut short (the game asked to quit while it ran) is a part of
    // the tune: neither kept nor played.
    int64_t captured = *r.finished ? *r.captureBytes : 0;
    if (captured > r.captureCapacity)
        captured = r.captureCapacity;
    int64_t lead = msToSamples(row.leadIn);
    int64_t frames = captured / 2 - lead - msToSamples(row.tail);
    SAMPLE *sample = nullptr;
    if (frames >= 1) {
        const uint8_t *pcm = r.captureBuffer + 2 * lead;
        sample = musicSample(pcm, frames, loopStartOf(level), 44100);
        if (sample != nullptr && key != nullptr)
            storeCachedRendering(stem, key, pcm, frames);
    }
    if (r.releaseCapture != nullptr)
        r.releaseCapture();
    return sample;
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
        sample = loadReadyRendering(stem, level);
        char key[MUSIC_CACHE_KEY_LENGTH] = "";
        TuneFile tune = sample == nullptr && level >= 0 ? readTune(stem, level, key, sizeof key) : TuneFile::REFUSED;
        if (tune != TuneFile::REFUSED) {
            sample = loadCachedRendering(stem, key, level);
            // A missing tune is the renderer's to report.
            if (sample == nullptr)
                sample = renderLevelMusic(stem, level, tune == TuneFile::READ ? key : nullptr);
        }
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
    // Paths are built as "<folder>/<name>".
    size_t n = std::strlen(bank.cacheFolder);
    while (n > 1 && bank.cacheFolder[n - 1] == '/')
        bank.cacheFolder[--n] = '\0';
}

void setMusicCacheCap(int64_t bytes)
{
    bank.cacheCap = bytes > 0 ? bytes : 0;
    trimMusicCache(bank.cacheFolder, bank.cacheCap);
}

int64_t getMusicCacheCap() { return bank.cacheCap; }

void removeMusicRenderLeftovers() { removeMusicCacheLeftovers(bank.cacheFolder); }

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
