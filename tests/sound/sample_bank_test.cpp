#include "sound/sample_bank.h"
#include "sound/sound_fixture.h"
#include "sound/wave_fixture.h"

#include "sound/music_cache.h"
#include "sound/psid_writer.h"
#include "sound/sid_renderer.h"
#include "sound/sound_layer.h"
#include "support/temp_dir.h"

#include <mikmod.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using soundtest::FakeSoundTest;
using soundtest::constantFrames;
using soundtest::writeSndfile;

constexpr int32_t SECOND_BYTES = 88200;

// A stand-in renderer: records its command line, writes the header-only
// output file the real one leaves, and captures a chosen number of bytes of
// a sawtooth (or, with followLength, a tenth of the seconds its command line
// asks for: renders that keep the tunes' proportions, quickly).
struct FakeRender {
    FakeRender()
    {
        for (size_t i = 0; i < buffer.size() / 2; ++i) {
            int16_t v = static_cast<int16_t>(i & 0x3FFF);
            std::memcpy(buffer.data() + 2 * i, &v, 2);
        }
    }
    std::vector<std::string> args;
    int calls = 0;
    int32_t bytesToCapture = 0;
    bool followLength = false;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(91 * (SECOND_BYTES / 10));
    int32_t captured = 0;
    bool finished = false;
};
FakeRender *fakeRender;

int fakeConsoleMain(int argc, char **argv)
{
    fakeRender->calls++;
    fakeRender->args.assign(argv, argv + argc);
    EXPECT_EQ(argv[argc], nullptr);
    EXPECT_EQ(fakeRender->captured, 0);
    EXPECT_FALSE(fakeRender->finished);
    testsupport::writeFile(argv[7] + 2, std::string(44, 'h'));
    fakeRender->captured =
        fakeRender->followLength ? std::atoi(argv[6] + 2) * (SECOND_BYTES / 10) : fakeRender->bytesToCapture;
    fakeRender->finished = true;
    return 0;
}

bool exists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The PCM of a cached rendering, empty when it does not read back whole.
std::vector<int16_t> cachedPcm(const std::string &path)
{
    int64_t frames = 0;
    int rate = 0;
    int16_t *pcm = readMusicCache(path.c_str(), SID_CAPTURE_CAPACITY / 2, &frames, &rate);
    std::vector<int16_t> out;
    if (pcm != nullptr && rate == 44100)
        out.assign(pcm, pcm + frames);
    std::free(pcm);
    return out;
}

bool cacheRendering(const std::string &path, size_t frames)
{
    std::vector<int16_t> pcm(frames);
    for (size_t i = 0; i < frames; ++i)
        pcm[i] = static_cast<int16_t>(i * 7);
    return writeMusicCache(path.c_str(), pcm.data(), static_cast<int64_t>(frames), 44100);
}

class SampleBankTest : public FakeSoundTest {
protected:
    void SetUp() override
    {
        FakeSoundTest::SetUp();
        render = new FakeRender();
        fakeRender = render;
        clearSampleBank();
        root = dir.path() + "/root";
        mkdir(root.c_str(), 0755);
        setSampleRootFolder(root.c_str());
        SidRenderer renderer{fakeConsoleMain, render->buffer.data(), static_cast<int64_t>(render->buffer.size()),
                             &render->captured, &render->finished};
        setSidRenderer(&renderer);
    }
    void TearDown() override
    {
        for (int i = 0; i < getSampleSlotCount(); ++i) {
            const SampleSlot *slot = getSampleSlot(i);
            if (slot->flags & SAMPLE_SLOT_USED)
                freeMixerSample(slot->sample);
        }
        setSampleBankSlots(nullptr, 0);
        setSidRenderer(nullptr);
        setSampleRootFolder(nullptr);
        setSampleCacheFolder(nullptr);
        setMusicCacheCap(MUSIC_CACHE_DEFAULT_CAP);
        delete render;
        FakeSoundTest::TearDown();
    }
    std::string sound(const char *name, int frames = 200)
    {
        std::string path = dir.file(name);
        EXPECT_TRUE(writeSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, constantFrames(frames, 700)));
        return path;
    }
    testsupport::TempDir dir;
    std::string root;
    FakeRender *render = nullptr;
};

TEST_F(SampleBankTest, SoundsAreSharedByNameWithUseCounts)
{
    std::string path = sound("hit.wav");
    int16_t a = loadSample(path.c_str());
    ASSERT_GE(a, 0);
    // The same base name from another folder is the same sound.
    std::string other = dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) + "/hit.wav";
    int16_t b = loadSample(other.c_str());
    EXPECT_EQ(a, b);
    EXPECT_EQ(getSampleSlot(a)->uses, 2);
    EXPECT_STREQ(getSampleSlot(a)->name, "hit.wav");
    EXPECT_EQ(getSampleSlotsUsed(), 1);
    EXPECT_EQ(findSample("hit.wav"), a);
    EXPECT_EQ(findSample("Hit.wav"), -1);
    EXPECT_EQ(findSample("hit"), -1);
    releaseSample(a);
    EXPECT_EQ(findSample("hit.wav"), a);
    releaseSample(a);
    EXPECT_EQ(findSample("hit.wav"), -1);
    EXPECT_EQ(getSampleSlotsUsed(), 0);
    releaseSample(a); // a third release changes nothing
    releaseSample(-1);
    releaseSample(64);
    EXPECT_EQ(getSampleSlotsUsed(), 0);
}

TEST_F(SampleBankTest, FailedLoadsLeaveTheSlotFree)
{
    EXPECT_EQ(loadSample(nullptr), -1);
    EXPECT_EQ(loadSample(dir.file("missing.wav").c_str()), -1);
    std::string bad = dir.file("bad.wav");
    testsupport::writeFile(bad, "RIFF0000WAVEjunk");
    EXPECT_EQ(loadSample(bad.c_str()), -1);
    // A base name longer than the slot's 30 characters is refused.
    std::string thirtyOne = std::string(27, 'a') + ".wav";
    EXPECT_EQ(loadSample(sound(thirtyOne.c_str()).c_str()), -1);
    EXPECT_EQ(getSampleSlotsUsed(), 0);
    std::string thirty = std::string(26, 'a') + ".wav";
    int16_t h = loadSample(sound(thirty.c_str()).c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(findSample(thirty.c_str()), h);
    EXPECT_EQ(getSampleSlotsUsed(), 1);
}

TEST_F(SampleBankTest, FullBankAndTheRotatingCursor)
{
    std::vector<int16_t> handles;
    for (int i = 0; i < 64; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "s%02d.wav", i);
        int16_t h = loadSample(sound(name, 20).c_str());
        ASSERT_EQ(h, i);
        handles.push_back(h);
    }
    EXPECT_EQ(getSampleSlotsUsed(), 64);
    EXPECT_EQ(loadSample(sound("extra.wav", 20).c_str()), -1);
    EXPECT_EQ(allocSampleSlot(), -1);
    EXPECT_EQ(getSampleSlotsUsed(), 64);
    releaseSample(handles[17]);
    EXPECT_EQ(loadSample(dir.file("extra.wav").c_str()), 17);
    releaseSample(handles[3]);
    releaseSample(handles[40]);
    // The cursor moves on from the slot handed out last, else searches from 0.
    EXPECT_EQ(loadSample(sound("next.wav", 20).c_str()), 3);
    EXPECT_EQ(loadSample(sound("after.wav", 20).c_str()), 40);
}

TEST_F(SampleBankTest, CarvedSlotsReplaceTheDefaultArray)
{
    SampleSlot slots[3];
    setSampleBankSlots(slots, 3);
    EXPECT_EQ(getSampleSlotCount(), 3);
    for (int i = 0; i < 3; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "c%d.wav", i);
        EXPECT_EQ(loadSample(sound(name, 20).c_str()), i);
    }
    EXPECT_EQ(loadSample(sound("c3.wav", 20).c_str()), -1);
    EXPECT_EQ(slots[1].index, 1);
    EXPECT_STREQ(slots[2].name, "c2.wav");
    for (int i = 0; i < 3; ++i)
        releaseSample(i);
    EXPECT_EQ(getSampleSlotsUsed(), 0);
    setSampleBankSlots(nullptr, 0);
}

TEST_F(SampleBankTest, PlayFlagsAndLevelNamesLoop)
{
    int16_t hit = loadSample(sound("hit.wav").c_str());
    ASSERT_GE(hit, 0);
    EXPECT_EQ(playSample(-1, 0, 0.5f, 1.0f, 0), -1);
    EXPECT_EQ(playSample(64, 0, 0.5f, 1.0f, 0), -1);
    EXPECT_EQ(playSample(5, 0, 0.5f, 1.0f, 0), -1);
    int16_t voice = playSample(hit, 0, 0.5f, 1.0f, 0);
    ASSERT_GE(voice, 0);
    const SAMPLE *sample = getSampleSlot(hit)->sample;
    EXPECT_EQ(sample->flags & SOUND_PLAY_BITS, 0);
    EXPECT_EQ(Voice_GetVolume(static_cast<SBYTE>(voice)), 255);
    stopSampleVoice(voice);
    stopSampleVoice(-1);
    voice = playSample(hit, SAMPLE_PLAY_LOOP | SAMPLE_PLAY_PINGPONG, 0.0f, 2.0f, 11025);
    EXPECT_EQ(sample->flags & SOUND_PLAY_BITS, SOUND_PLAY_LOOP | SOUND_PLAY_PINGPONG);
    EXPECT_EQ(Voice_GetFrequency(static_cast<SBYTE>(voice)), 11025u);
    EXPECT_EQ(Voice_GetVolume(static_cast<SBYTE>(voice)), 255);
    stopSampleVoice(voice);

    int16_t music = loadSample(sound("level005.wav").c_str()); // found on the plain file system
    ASSERT_GE(music, 0);
    voice = playSample(music, 0, 0.5f, 1.0f, 0);
    EXPECT_GE(voice, 0);
    EXPECT_EQ(getSampleSlot(music)->sample->flags & SOUND_PLAY_BITS, SOUND_PLAY_LOOP);
    EXPECT_EQ(render->calls, 0);
}

TEST_F(SampleBankTest, CachedRenderingLoopsAtTheRowsLoopPoint)
{
    ASSERT_TRUE(cacheRendering(root + "/level012.flac", 30000));
    int16_t h = loadSample((dir.path() + "/sounds/level012.wav").c_str());
    ASSERT_GE(h, 0);
    const SAMPLE *sample = getSampleSlot(h)->sample;
    EXPECT_EQ(sample->length, 30000u);
    EXPECT_EQ(sample->loopstart, 18081u); // 22050 - 3969
    EXPECT_EQ(sample->loopend, 30000u);
    EXPECT_EQ(sample->flags & SOUND_PLAY_BITS, SOUND_PLAY_LOOP);
    EXPECT_STREQ(getSampleSlot(h)->name, "level012.wav");
    EXPECT_EQ(render->calls, 0);
    // A row without a loop point loops from the start.
    ASSERT_TRUE(cacheRendering(root + "/level003.flac", 3000));
    h = loadSample((dir.path() + "/sounds/level003.wav").c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(getSampleSlot(h)->sample->loopstart, 0u);
}

TEST_F(SampleBankTest, RenderTrimsAndLoops)
{
    render->bytesToCapture = 2 * 40000;
    int16_t h = loadSample((dir.path() + "/sounds/level012.wav").c_str());
    ASSERT_GE(h, 0);
    ASSERT_EQ(render->calls, 1);
    std::vector<std::string> expected = {"g/temp/drovek/sidplay2.exe", "-q", "-f44100", "-os", "-o0", "-ns0", "-t81",
                                         "-w" + root + "/w.wav", root + "/level012.sid"};
    EXPECT_EQ(render->args, expected);
    // The renderer's header-only file is not left behind.
    EXPECT_FALSE(exists(root + "/w.wav"));
    const SAMPLE *sample = getSampleSlot(h)->sample;
    EXPECT_EQ(sample->length, 40000u - 3969u - 3572u);
    EXPECT_EQ(sample->loopstart, 18081u);
    EXPECT_EQ(sample->loopend, sample->length);
    EXPECT_EQ(sample->speed, 44100u);
    EXPECT_EQ(sample->flags & SOUND_PLAY_BITS, SOUND_PLAY_LOOP);

    // Loading it again shares the slot and renders nothing.
    EXPECT_EQ(loadSample((dir.path() + "/other/level012.wav").c_str()), h);
    EXPECT_EQ(render->calls, 1);

    struct Case {
        const char *name;
        const char *subtune;
        const char *seconds;
        size_t argc;
    } cases[] = {
        {"sounds/level000.wav", "-o2", "-t90", 9},
        {"sounds/level048.wav", "-o0", "-t90", 10},
        {"sounds/level101.wav", "-o0", "-t32", 9},
        // "048" in a folder name does not pick the alternative player mode.
        {"take048/level013.wav", "-o0", "-t90", 9},
    };
    for (const Case &c : cases) {
        int16_t handle = loadSample((dir.path() + "/" + c.name).c_str());
        EXPECT_GE(handle, 0) << c.name;
        ASSERT_EQ(render->args.size(), c.argc) << c.name;
        EXPECT_EQ(render->args[4], c.subtune);
        EXPECT_EQ(render->args[6], c.seconds);
        if (c.argc == 10) {
            EXPECT_EQ(render->args[9], "-m");
        }
    }
}

// An installed game: the tunes in the read-only root, the cached renderings
// and the renderer's output file in the player's own folder.
TEST_F(SampleBankTest, ACacheFolderHoldsTheRenderingsAndTheRenderersFile)
{
    std::string cache = dir.path() + "/cache";
    mkdir(cache.c_str(), 0700);
    setSampleCacheFolder(cache.c_str());
    ASSERT_TRUE(cacheRendering(root + "/level003.flac", 3000));
    ASSERT_TRUE(cacheRendering(cache + "/level004.flac", 2000));
    render->bytesToCapture = 2 * 40000;
    int16_t cached = loadSample((dir.path() + "/sounds/level004.wav").c_str());
    ASSERT_GE(cached, 0);
    EXPECT_EQ(getSampleSlot(cached)->sample->length, 2000u);
    EXPECT_EQ(render->calls, 0);
    // A rendering left in the root is not the player's: the tune renders.
    ASSERT_GE(loadSample((dir.path() + "/sounds/level003.wav").c_str()), 0);
    ASSERT_EQ(render->calls, 1);
    ASSERT_EQ(render->args.size(), 9u);
    EXPECT_EQ(render->args[7], "-w" + cache + "/w.wav");
    EXPECT_EQ(render->args[8], root + "/level003.sid");
    EXPECT_FALSE(exists(cache + "/w.wav"));
    EXPECT_TRUE(exists(cache + "/level003.flac"));
}

// A render is kept, trimmed and compressed without loss, as the tune's
// cached rendering: the next load (a new bank, as after a restart) reads it
// and renders nothing.
TEST_F(SampleBankTest, ARenderIsCachedForTheNextLoad)
{
    std::string cache = dir.path() + "/cache";
    mkdir(cache.c_str(), 0700);
    setSampleCacheFolder(cache.c_str());
    // A rendering of the older WAVE form (perhaps cut short) is not read,
    // and goes once the new one is kept.
    ASSERT_TRUE(writeSndfile(cache + "/level012.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
                             constantFrames(3000, 300)));
    render->bytesToCapture = 2 * 40000;
    int16_t first = loadSample((dir.path() + "/sounds/level012.wav").c_str());
    ASSERT_GE(first, 0);
    ASSERT_EQ(render->calls, 1);
    EXPECT_FALSE(exists(cache + "/level012.wav"));
    const uint32_t length = getSampleSlot(first)->sample->length;
    const uint32_t loop = getSampleSlot(first)->sample->loopstart;
    // The file holds exactly the trimmed render, bit for bit.
    std::vector<int16_t> kept = cachedPcm(cache + "/level012.flac");
    ASSERT_EQ(kept.size(), length);
    EXPECT_EQ(std::memcmp(kept.data(), render->buffer.data() + 2 * 3969, 2 * length), 0);
    EXPECT_LT(testsupport::readFile(cache + "/level012.flac").size(), 2 * length / 4);
    EXPECT_FALSE(exists(cache + "/level012.flac.part"));

    clearSampleBank();
    int16_t again = loadSample((dir.path() + "/sounds/level012.wav").c_str());
    ASSERT_GE(again, 0);
    EXPECT_EQ(render->calls, 1);
    EXPECT_EQ(getSampleSlot(again)->sample->length, length);
    EXPECT_EQ(getSampleSlot(again)->sample->loopstart, loop);

    // A render that captures too little leaves no cached file behind.
    render->bytesToCapture = 2;
    EXPECT_LT(loadSample((dir.path() + "/sounds/level013.wav").c_str()), 0);
    EXPECT_FALSE(exists(cache + "/level013.flac"));
}

// A cached file that does not read back whole is never played cut: the tune
// renders again and the file is replaced by the whole render.
TEST_F(SampleBankTest, ADamagedCachedRenderingRendersAgain)
{
    render->bytesToCapture = 2 * 40000;
    const std::string sound = dir.path() + "/sounds/level012.wav";
    const std::string cached = root + "/level012.flac";
    int16_t h = loadSample(sound.c_str());
    ASSERT_GE(h, 0);
    releaseSample(h);
    const std::string whole = testsupport::readFile(cached);
    const std::vector<int16_t> wholePcm = cachedPcm(cached);
    ASSERT_FALSE(wholePcm.empty());

    std::string flipped = whole;
    flipped[whole.size() / 2] = static_cast<char>(flipped[whole.size() / 2] ^ 0x10);
    ASSERT_TRUE(writeSndfile(dir.file("old.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, wholePcm));
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"cut to half", whole.substr(0, whole.size() / 2)},
        {"cut by a byte", whole.substr(0, whole.size() - 1)},
        {"a byte changed", flipped},
        {"the same sound as a WAVE file", testsupport::readFile(dir.file("old.wav"))},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeFile(cached, c.bytes));
        int calls = render->calls;
        h = loadSample(sound.c_str());
        ASSERT_GE(h, 0);
        EXPECT_EQ(render->calls, calls + 1);
        EXPECT_EQ(getSampleSlot(h)->sample->length, wholePcm.size());
        releaseSample(h);
        EXPECT_EQ(cachedPcm(cached), wholePcm);
    }
}

int renderedBlocks;
int quitAtBlock;
volatile sig_atomic_t quitSignals;

void countRenderedBlock(int)
{
    if (++renderedBlocks == quitAtBlock)
        raise(SIGTERM);
}

void onQuit(int)
{
    quitSignals = quitSignals + 1;
}

// The game's own renderer, asked to quit (SIGTERM) a few seconds into a
// level's render, as the game is when it is told to quit during a level
// load: the quit reaches the game's handler, nothing is kept under the
// tune's name, and the next load renders the tune whole.
TEST_F(SampleBankTest, AQuitDuringARenderKeepsNothingAndTheNextLoadRendersWhole)
{
    const char *home = std::getenv("HOME");
    const std::string savedHome = home != nullptr ? home : "";
    setenv("HOME", dir.path().c_str(), 1); // no settings file: the renderer's defaults
    SidRenderer game{sidConsoleMain, sidCaptureBuffer, SID_CAPTURE_CAPACITY, &sidCaptureBytes, &sidRenderFinished};
    setSidRenderer(&game);
    ASSERT_TRUE(writers::writePsidTune(root + "/level015.sid"));
    struct sigaction quit {};
    quit.sa_handler = onQuit;
    sigemptyset(&quit.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGTERM, &quit, &before), 0);
    setSidProgressCallback(countRenderedBlock);

    const std::string sound = dir.path() + "/sounds/level015.wav";
    renderedBlocks = 0;
    quitAtBlock = 5;
    quitSignals = 0;
    int16_t cut = loadSample(sound.c_str());
    EXPECT_EQ(quitSignals, 1);
    EXPECT_EQ(renderedBlocks, 5);
    EXPECT_EQ(cut, -1);
    if (cut >= 0)
        releaseSample(cut);
    for (const char *name : {"level015.flac", "level015.wav", "level015.flac.part", "w.wav"})
        EXPECT_FALSE(exists(root + "/" + name)) << name;

    renderedBlocks = 0;
    quitAtBlock = 0;
    int16_t whole = loadSample(sound.c_str());
    setSidProgressCallback(nullptr);
    sigaction(SIGTERM, &before, nullptr);
    setenv("HOME", savedHome.c_str(), 1);
    ASSERT_GE(whole, 0);
    EXPECT_GE(renderedBlocks, 30);
    // 31 s less the row's 100 ms of lead-in and 255 ms of tail, give or
    // take the last block.
    const uint32_t length = getSampleSlot(whole)->sample->length;
    EXPECT_GE(length, 30u * 44100 - 4410 - 11245);
    EXPECT_EQ(cachedPcm(root + "/level015.flac").size(), length);
    EXPECT_FALSE(exists(root + "/w.wav"));
}

// The levels in the cache folder ("levelNNN.flac", ascending) and the bytes
// they take.
std::vector<int> cachedLevels(const std::string &folder, int64_t *bytes)
{
    std::vector<int> levels;
    *bytes = 0;
    DIR *dir = opendir(folder.c_str());
    while (const dirent *entry = dir != nullptr ? readdir(dir) : nullptr) {
        int level = -1;
        char tail[8] = "";
        if (std::sscanf(entry->d_name, "level%3d.%5s", &level, tail) == 2 && std::strcmp(tail, "flac") == 0) {
            levels.push_back(level);
            struct stat info {};
            stat((folder + "/" + entry->d_name).c_str(), &info);
            *bytes += info.st_size;
        }
    }
    if (dir != nullptr)
        closedir(dir);
    std::sort(levels.begin(), levels.end());
    return levels;
}

// Every level's music rendered in turn, as along the whole road, under a cap
// that holds a few renders: after each render the cache folder's renders
// take no more than the cap, and those left are the latest ones. A render
// played again counts as new.
TEST_F(SampleBankTest, RenderingTheWholeRoadStaysUnderTheCap)
{
    render->followLength = true;
    auto load = [&](int level) {
        char name[32];
        std::snprintf(name, sizeof name, "/sounds/level%03d.wav", level);
        int16_t h = loadSample((dir.path() + name).c_str());
        if (h >= 0)
            releaseSample(h);
        return h >= 0;
    };
    ASSERT_TRUE(load(0));
    int64_t oneRender = 0;
    ASSERT_EQ(cachedLevels(root, &oneRender), std::vector<int>{0});
    const int64_t cap = 4 * oneRender;
    setMusicCacheCap(cap);

    int64_t bytes = 0;
    for (int level = 1; level < SID_RENDER_ROWS; ++level) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(load(level));
        std::vector<int> kept = cachedLevels(root, &bytes);
        EXPECT_LE(bytes, cap);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.back(), level);
        EXPECT_EQ(kept.front() + static_cast<int>(kept.size()) - 1, level); // the oldest went first
        EXPECT_FALSE(exists(root + "/w.wav"));
    }
    EXPECT_EQ(render->calls, SID_RENDER_ROWS);
    std::vector<int> kept = cachedLevels(root, &bytes);
    ASSERT_GE(kept.size(), 3u);

    // The oldest render left, played again from the cache, outlives the
    // next one to be written: the one after it goes instead.
    for (int level : kept) {
        char name[32];
        std::snprintf(name, sizeof name, "/level%03d.flac", level);
        timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root + name).c_str(), hourAgo, 0), 0);
    }
    ASSERT_TRUE(load(kept.front()));
    EXPECT_EQ(render->calls, SID_RENDER_ROWS);
    ASSERT_TRUE(load(0));
    std::vector<int> after = cachedLevels(root, &bytes);
    EXPECT_LE(bytes, cap);
    EXPECT_NE(std::find(after.begin(), after.end(), kept.front()), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), kept[1]), after.end());
}

TEST_F(SampleBankTest, RenderThatCapturesTooLittleLoadsNothing)
{
    render->bytesToCapture = 2 * (3969 + 3572);
    EXPECT_EQ(loadSample((dir.path() + "/sounds/level012.wav").c_str()), -1);
    EXPECT_EQ(getSampleSlotsUsed(), 0);
    // Without a renderer, music that is neither archived nor cached does not load.
    setSidRenderer(nullptr);
    EXPECT_EQ(loadSample((dir.path() + "/sounds/level013.wav").c_str()), -1);
    // A number outside the table renders nothing either.
    SidRenderer renderer{fakeConsoleMain, render->buffer.data(), static_cast<int64_t>(render->buffer.size()),
                         &render->captured, &render->finished};
    setSidRenderer(&renderer);
    render->bytesToCapture = 100000;
    int calls = render->calls;
    EXPECT_EQ(loadSample((dir.path() + "/sounds/level102.wav").c_str()), -1);
    EXPECT_EQ(loadSample((dir.path() + "/sounds/levelup.wav").c_str()), -1);
    EXPECT_EQ(render->calls, calls);
    EXPECT_EQ(getSampleSlotsUsed(), 0);
}

TEST(LevelMusicNumber, DigitsAfterLevelInRange)
{
    struct Case {
        const char *name;
        int level;
    } cases[] = {
        {"level012.wav", 12}, {"level000.wav", 0}, {"level101.wav", 101}, {"level102.wav", -1},
        {"level.wav", -1},    {"levelup.wav", -1}, {"level7", 7},         {"level99999.wav", -1},
        {"level", -1},        {"", -1},            {"level-01.wav", -1},  {"level0100.wav", 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(levelMusicNumber(c.name), c.level) << c.name;
    EXPECT_EQ(levelMusicNumber(nullptr), -1);
}

TEST(SidRenderTable, RowsAsGiven)
{
    EXPECT_EQ(sidRenderRows[0].subtune, 2);
    EXPECT_EQ(sidRenderRows[4].loop, 30724);
    EXPECT_EQ(sidRenderRows[12].seconds, 81);
    EXPECT_EQ(sidRenderRows[13].seconds, 90);
    EXPECT_EQ(sidRenderRows[61].subtune, 10);
    EXPECT_EQ(sidRenderRows[85].loop, 65668);
    EXPECT_EQ(sidRenderRows[101].seconds, 32);
    // No render passes 90 s (7,938,000 bytes), and each loops inside itself.
    for (const SidRenderRow &row : sidRenderRows) {
        EXPECT_LE(row.seconds, 90);
        EXPECT_LT(row.loop, row.seconds * 1000 - row.tail);
        EXPECT_LT(row.leadIn + row.tail, row.seconds * 1000);
    }
}

} // namespace
