#include "sound/sample_bank.h"
#include "sound/sound_fixture.h"
#include "sound/wave_fixture.h"

#include "sound/music_cache.h"
#include "sound/psid_writer.h"
#include "sound/sid_console.h"
#include "sound/sid_renderer.h"
#include "sound/sound_layer.h"
#include "support/temp_dir.h"

#include <mikmod.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using soundtest::FakeSoundTest;
using soundtest::constantFrames;
using soundtest::writeSndfile;

constexpr int32_t SECOND_BYTES = 88200;
// A tenth of a second, the unit of the stand-in renderer's quick renders.
constexpr int32_t TENTH_BYTES = SECOND_BYTES / 10;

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
    int releases = 0;
    int32_t bytesToCapture = 0;
    bool followLength = false;
    // The longest row, 690 s, at a tenth.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(691 * TENTH_BYTES);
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
    testsupport::writeFile(argv[7] + 2, "RIFF" + std::string(40, 'h'));
    fakeRender->captured =
        fakeRender->followLength ? std::atoi(argv[6] + 2) * TENTH_BYTES : fakeRender->bytesToCapture;
    fakeRender->finished = true;
    return 0;
}

void fakeRelease() { fakeRender->releases++; }

bool exists(const std::string &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    while (const dirent *entry = dir != nullptr ? readdir(dir) : nullptr)
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    if (dir != nullptr)
        closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The stamp a kept render carries.
std::string stampOf(const std::string &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return "";
    const char *text = sf_get_string(file, SF_STR_COMMENT);
    std::string stamp = text != nullptr ? text : "";
    sf_close(file);
    return stamp;
}

// The key part of a stamp ("tune=... row=...").
std::string keyOf(const std::string &path)
{
    std::string stamp = stampOf(path);
    size_t at = stamp.find(" tune=");
    return at == std::string::npos ? "" : stamp.substr(at + 1);
}

// The PCM of a kept render, empty when it does not read back whole.
std::vector<int16_t> cachedPcm(const std::string &path)
{
    int64_t frames = 0;
    int rate = 0;
    int16_t *pcm = readMusicCache(path.c_str(), keyOf(path).c_str(), SID_CAPTURE_CAPACITY / 2, &frames, &rate);
    std::vector<int16_t> out;
    if (pcm != nullptr && rate == 44100)
        out.assign(pcm, pcm + frames);
    std::free(pcm);
    return out;
}

// What stands on standard error while body runs.
template <class Body>
std::string stderrOf(Body body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

// The lines of text.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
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
        cache = dir.path() + "/cache";
        mkdir(root.c_str(), 0755);
        setSampleRootFolder(root.c_str());
        setSampleCacheFolder(cache.c_str());
        useFakeRenderer();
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
    void useFakeRenderer()
    {
        SidRenderer renderer{fakeConsoleMain, render->buffer.data(), static_cast<int64_t>(render->buffer.size()),
                             &render->captured, &render->finished, fakeRelease};
        setSidRenderer(&renderer);
    }
    std::string sound(const char *name, int frames = 200)
    {
        std::string path = dir.file(name);
        EXPECT_TRUE(writeSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, constantFrames(frames, 700)));
        return path;
    }
    // The level's tune in the root folder (the stand-in renderer does not
    // read it; the bank keys its renders by it).
    void tune(int level)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/level%03d.sid", level);
        ASSERT_TRUE(writers::writePsidTune(root + name));
    }
    // Loads the level's music by its sound path.
    int16_t music(int level)
    {
        char name[40];
        std::snprintf(name, sizeof name, "/sounds/level%03d.wav", level);
        return loadSample((dir.path() + name).c_str());
    }
    testsupport::TempDir dir;
    std::string root, cache;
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

// The Part's own example: level012's tune rendered with -o0 and -t81 into
// the cache folder's scratch file, 90 ms (3969 samples) cut from the start
// and 81 ms (3572) from the end, looping from 500 ms less the lead-in, that
// is sample 18081. The capture's memory goes back once the sample is made.
TEST_F(SampleBankTest, RenderTrimsAndLoops)
{
    tune(12);
    render->bytesToCapture = 2 * 40000;
    int16_t h = music(12);
    ASSERT_GE(h, 0);
    ASSERT_EQ(render->calls, 1);
    std::vector<std::string> expected = {"g/temp/drovek/sidplay2.exe", "-q", "-f44100", "-os", "-o0", "-ns0", "-t81",
                                         "-w" + cache + "/w.wav", root + "/level012.sid"};
    EXPECT_EQ(render->args, expected);
    EXPECT_EQ(render->releases, 1);
    // The renderer's header-only file is not left behind.
    EXPECT_FALSE(exists(cache + "/w.wav"));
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
        {"sounds/level000.wav", "-o2", "-t96", 9},
        {"sounds/level048.wav", "-o0", "-t251", 10},
        {"sounds/level101.wav", "-o0", "-t32", 9},
        {"sounds/level100.wav", "-o0", "-t684", 9},
        // "048" in the tune's name picks the alternative player mode, in a
        // folder name it does not.
        {"sounds/level013_048.wav", "-o0", "-t690", 10},
        {"take048/level013.wav", "-o0", "-t690", 9},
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
    // Nor does it in the root folder, where the game is installed.
    std::string installed = dir.path() + "/game048";
    mkdir(installed.c_str(), 0755);
    setSampleRootFolder(installed.c_str());
    EXPECT_GE(loadSample((dir.path() + "/sounds/level014.wav").c_str()), 0);
    ASSERT_EQ(render->args.size(), 9u);
    EXPECT_EQ(render->args[8], installed + "/level014.sid");
    EXPECT_EQ(render->releases, render->calls);
}

// Blocks of the real capture writer, one a second for the -t the command
// line gives: the capture of a render, without the emulation.
bool capturedWhole;
int captureBlocks(int argc, char **argv)
{
    EXPECT_EQ(argc, 9);
    fakeRender->calls++;
    fakeRender->args.assign(argv, argv + argc);
    uint32_t seconds = 0;
    EXPECT_TRUE(parseTimeArg(argv[6] + 2, &seconds));
    AudioDevice device;
    initAudioDevice(&device);
    AudioConfig config = {44100, 16, 1, 0, 0};
    uint8_t *block = openWavCapture(&device, &config, argv[7] + 2);
    for (uint32_t i = 0; block != nullptr && i < config.frequency; ++i) {
        int16_t v = static_cast<int16_t>((i * 7) & 0x3FFF);
        std::memcpy(block + 2 * i, &v, 2);
    }
    for (uint32_t second = 0; block != nullptr && second < seconds; ++second) {
        std::memcpy(block, &second, sizeof second);
        writeWavCaptureBlock(&device);
    }
    closeWavCapture(&device);
    capturedWhole = true;
    return 0;
}

// The capture buffer's pages that take memory.
size_t residentCapturePages()
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(SID_CAPTURE_CAPACITY / page);
    if (mincore(sidCaptureBuffer, SID_CAPTURE_CAPACITY, resident.data()) != 0)
        return SIZE_MAX;
    return static_cast<size_t>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

// The longest row, level013's 690 s, fits the capture buffer whole: the
// sample holds every second less the row's 53 ms of lead-in and 465 ms of
// tail. Once the mixer has its copy the buffer takes no memory, and the
// kept render reads back into a sample of the same length.
TEST_F(SampleBankTest, TheLongestRowIsCapturedWholeAndItsBufferGivenBack)
{
    tune(13);
    capturedWhole = false;
    SidRenderer captureOnly{captureBlocks, sidCaptureBuffer, SID_CAPTURE_CAPACITY, &sidCaptureBytes, &capturedWhole,
                            releaseSidCapture};
    setSidRenderer(&captureOnly);
    int16_t h = music(13);
    ASSERT_GE(h, 0);
    EXPECT_EQ(render->args[6], "-t690");
    EXPECT_EQ(sidCaptureBytes, 690 * SECOND_BYTES);
    const uint32_t length = 690u * 44100u - 2337u - 20506u;
    EXPECT_EQ(getSampleSlot(h)->sample->length, length);
    EXPECT_EQ(getSampleSlot(h)->sample->loopstart, 0u);
    EXPECT_EQ(residentCapturePages(), 0u);
    releaseSample(h);

    useFakeRenderer();
    h = music(13);
    ASSERT_GE(h, 0);
    EXPECT_EQ(render->calls, 1);
    EXPECT_EQ(getSampleSlot(h)->sample->length, length);
}

// A ready rendering beside the tunes, "<root>/levelNNN.wav", is taken as it
// stands, looping from the row's loop point less its lead-in, and the game
// never changes or removes it. A special file of that name is passed over.
TEST_F(SampleBankTest, AReadyWaveInTheRootFolderIsReadAsItIs)
{
    std::vector<int16_t> pcm(30000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(i * 13);
    ASSERT_TRUE(writeSndfile(root + "/level012.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, pcm));
    ASSERT_TRUE(writeSndfile(root + "/level003.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, constantFrames(3000, 9)));
    const std::string before12 = testsupport::readFile(root + "/level012.wav");
    const std::string before3 = testsupport::readFile(root + "/level003.wav");
    tune(12);

    int16_t h = music(12);
    ASSERT_GE(h, 0);
    const SAMPLE *sample = getSampleSlot(h)->sample;
    EXPECT_EQ(sample->length, 30000u);
    EXPECT_EQ(sample->loopstart, 18081u); // 22050 - 3969
    EXPECT_EQ(sample->loopend, 30000u);
    EXPECT_EQ(sample->flags & SOUND_PLAY_BITS, SOUND_PLAY_LOOP);
    EXPECT_STREQ(getSampleSlot(h)->name, "level012.wav");
    // A row without a loop point loops from the start.
    int16_t h3 = music(3);
    ASSERT_GE(h3, 0);
    EXPECT_EQ(getSampleSlot(h3)->sample->loopstart, 0u);
    EXPECT_EQ(getSampleSlot(h3)->sample->length, 3000u);
    EXPECT_EQ(render->calls, 0);

    ASSERT_EQ(mkfifo((root + "/level020.wav").c_str(), 0600), 0);
    tune(20);
    render->bytesToCapture = 2 * 40000;
    EXPECT_GE(music(20), 0);
    EXPECT_EQ(render->calls, 1);

    // Released, re-read, trimmed to nothing, its leftovers swept: untouched.
    releaseSample(h);
    EXPECT_GE(music(12), 0);
    setMusicCacheCap(0);
    removeMusicRenderLeftovers();
    EXPECT_EQ(testsupport::readFile(root + "/level012.wav"), before12);
    EXPECT_EQ(testsupport::readFile(root + "/level003.wav"), before3);
    EXPECT_EQ(render->calls, 1);
}

// A render is kept, trimmed and compressed without loss, in the cache
// folder: the next load (the slot given back, as after a restart) reads it,
// with the same loop point, and renders nothing.
TEST_F(SampleBankTest, ARenderIsCachedForTheNextLoad)
{
    tune(12);
    render->bytesToCapture = 2 * 40000;
    int16_t first = music(12);
    ASSERT_GE(first, 0);
    ASSERT_EQ(render->calls, 1);
    const uint32_t length = getSampleSlot(first)->sample->length;
    // The file holds exactly the trimmed render, bit for bit.
    std::vector<int16_t> kept = cachedPcm(cache + "/level012.flac");
    ASSERT_EQ(kept.size(), length);
    EXPECT_EQ(std::memcmp(kept.data(), render->buffer.data() + 2 * 3969, 2 * length), 0);
    EXPECT_LT(testsupport::readFile(cache + "/level012.flac").size(), 2 * length / 4);
    EXPECT_EQ(namesIn(cache), std::vector<std::string>{"level012.flac"});

    releaseSample(first);
    int16_t again = music(12);
    ASSERT_GE(again, 0);
    EXPECT_EQ(render->calls, 1);
    EXPECT_EQ(getSampleSlot(again)->sample->length, length);
    EXPECT_EQ(getSampleSlot(again)->sample->loopstart, 18081u);

    // A render that captures too little leaves no file behind.
    tune(13);
    render->bytesToCapture = 2;
    EXPECT_LT(music(13), 0);
    EXPECT_FALSE(exists(cache + "/level013.flac"));
}

// A kept render is keyed by what was rendered: a changed tune file or a
// changed row renders again, and the new render replaces the old; a tune
// that is gone leaves the row's render to play.
TEST_F(SampleBankTest, AChangedTuneOrRowRendersAgain)
{
    tune(12);
    render->bytesToCapture = 2 * 40000;
    int16_t h = music(12);
    ASSERT_GE(h, 0);
    releaseSample(h);
    const std::string kept = cache + "/level012.flac";
    const std::string key = keyOf(kept);
    EXPECT_EQ(key.rfind("tune=", 0), 0u) << key;
    EXPECT_NE(key.find(" row=0,81,90,81,500"), std::string::npos) << key;

    writers::PsidSpec other;
    other.name = "Another Tune";
    ASSERT_TRUE(writers::writePsidTune(root + "/level012.sid", other));
    h = music(12);
    ASSERT_GE(h, 0);
    releaseSample(h);
    EXPECT_EQ(render->calls, 2);
    const std::string newKey = keyOf(kept);
    EXPECT_NE(newKey, key);

    // The same tune kept under another row.
    std::vector<int16_t> pcm = cachedPcm(kept);
    ASSERT_FALSE(pcm.empty());
    std::string otherRow = newKey.substr(0, newKey.find(" row=")) + " row=0,81,90,81,0";
    ASSERT_TRUE(writeMusicCache(kept.c_str(), otherRow.c_str(), pcm.data(), static_cast<int64_t>(pcm.size()), 44100));
    h = music(12);
    ASSERT_GE(h, 0);
    EXPECT_EQ(render->calls, 3);
    EXPECT_EQ(keyOf(kept), newKey);
    releaseSample(h);

    // With the tune gone, the row's kept render still plays.
    ASSERT_EQ(std::remove((root + "/level012.sid").c_str()), 0);
    h = music(12);
    EXPECT_GE(h, 0);
    EXPECT_EQ(render->calls, 3);
}

// A kept render that does not read back whole is never played cut: the tune
// renders again and the file is replaced by the whole render.
TEST_F(SampleBankTest, ADamagedCachedRenderingRendersAgain)
{
    tune(12);
    render->bytesToCapture = 2 * 40000;
    const std::string cached = cache + "/level012.flac";
    int16_t h = music(12);
    ASSERT_GE(h, 0);
    releaseSample(h);
    const std::string whole = testsupport::readFile(cached);
    const std::vector<int16_t> wholePcm = cachedPcm(cached);
    ASSERT_FALSE(wholePcm.empty());

    std::string flipped = whole;
    flipped[whole.size() / 2] = static_cast<char>(flipped[whole.size() / 2] ^ 0x10);
    // A damaged file that still carries the stamp is the game's and is
    // replaced; an empty one never was (renders are written aside and
    // renamed whole), so it stays and the render is not kept.
    struct Case {
        const char *name;
        std::string bytes;
        bool replaced;
    } cases[] = {
        {"cut to half", whole.substr(0, whole.size() / 2), true},
        {"cut by a byte", whole.substr(0, whole.size() - 1), true},
        {"a byte changed", flipped, true},
        {"empty", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeFile(cached, c.bytes));
        int calls = render->calls;
        std::string said = stderrOf([&] { h = music(12); });
        ASSERT_GE(h, 0);
        EXPECT_EQ(render->calls, calls + 1);
        EXPECT_EQ(getSampleSlot(h)->sample->length, wholePcm.size());
        releaseSample(h);
        if (c.replaced) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(cachedPcm(cached), wholePcm);
        } else {
            EXPECT_NE(said.find("is not the game's render"), std::string::npos) << said;
            EXPECT_EQ(testsupport::readFile(cached), c.bytes);
        }
    }
}

// A render that cannot be kept (the cache folder cannot be made, a file
// that is not the game's stands in its place) is played all the same, and
// one line on standard error says it is not kept. A special file where a
// render is expected is not waited on. Keeping none by choice says nothing.
TEST_F(SampleBankTest, ARenderThatCannotBeKeptPlaysAndSaysSo)
{
    tune(12);
    tune(13);
    render->bytesToCapture = 2 * 40000;
    ASSERT_TRUE(testsupport::writeFile(cache, "not a folder"));
    int16_t h = -1;
    std::string said = stderrOf([&] { h = music(12); });
    EXPECT_GE(h, 0);
    EXPECT_EQ(render->calls, 1);
    std::vector<std::string> lines = linesOf(said);
    ASSERT_EQ(lines.size(), 1u) << said;
    EXPECT_EQ(lines[0], "drovek: level012's music plays but is not kept: the folder " + cache +
                            " cannot be made (Not a directory)");
    EXPECT_EQ(testsupport::readFile(cache), "not a folder");

    ASSERT_EQ(std::remove(cache.c_str()), 0);
    ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((cache + "/level013.flac").c_str(), 0600), 0);
    said = stderrOf([&] { h = music(13); });
    EXPECT_GE(h, 0);
    EXPECT_EQ(render->calls, 2);
    lines = linesOf(said);
    ASSERT_EQ(lines.size(), 1u) << said;
    EXPECT_EQ(lines[0], "drovek: level013's music plays but is not kept: " + cache +
                            "/level013.flac is not the game's render");
    struct stat info {};
    ASSERT_EQ(lstat((cache + "/level013.flac").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    tune(14);
    setMusicCacheCap(0);
    said = stderrOf([&] { h = music(14); });
    EXPECT_GE(h, 0);
    EXPECT_EQ(said, "");
    EXPECT_FALSE(exists(cache + "/level014.flac"));
}

// A tune that is not a PSID or RSID file whose sizes fit it is never handed
// to the tune loader: the level's music is silent, and one line says why.
// A special file in its place is not waited on.
TEST_F(SampleBankTest, ADamagedTuneGivesSilenceAndOneLine)
{
    ASSERT_TRUE(testsupport::writeFile(root + "/level101.sid",
                                       std::string("SIDPLAY INFOFILE\nSIDMODEL=[Emu\xff\xff\xff\xcf", 34)));
    std::vector<uint8_t> cut = writers::buildPsidTune();
    cut.resize(100);
    ASSERT_TRUE(testsupport::writeFile(root + "/level099.sid", cut.data(), cut.size()));
    ASSERT_EQ(mkfifo((root + "/level100.sid").c_str(), 0600), 0);
    render->bytesToCapture = 2 * 40000;
    struct Case {
        int level;
        std::string line;
    } cases[] = {
        {101, "drovek: " + root + "/level101.sid is not a PSID or RSID tune that fits its file: level101's music "
                                  "stays silent"},
        {99, "drovek: " + root + "/level099.sid is not a PSID or RSID tune that fits its file: level099's music "
                                 "stays silent"},
        {100, "drovek: " + root + "/level100.sid cannot be read (not a regular file): level100's music stays silent"},
    };
    for (const Case &c : cases) {
        int16_t h = 0;
        std::string said = stderrOf([&] { h = music(c.level); });
        EXPECT_EQ(h, -1) << c.level;
        EXPECT_EQ(linesOf(said), std::vector<std::string>{c.line});
    }
    EXPECT_EQ(render->calls, 0);
    EXPECT_EQ(getSampleSlotsUsed(), 0);
}

// The root folder as the game gives it, ending with '/': a damaged tune is
// named, and the renderer given its tune, with one '/' before the name.
TEST_F(SampleBankTest, PathsUnderARootEndingWithASlashHoldOneSlash)
{
    setSampleRootFolder((root + "/").c_str());
    ASSERT_TRUE(testsupport::writeFile(root + "/level101.sid",
                                       std::string("SIDPLAY INFOFILE\nSIDMODEL=[Emu\xff\xff\xff\xcf", 34)));
    std::string said = stderrOf([&] { EXPECT_EQ(music(101), -1); });
    EXPECT_EQ(linesOf(said), std::vector<std::string>{"drovek: " + root + "/level101.sid is not a PSID or RSID "
                                                      "tune that fits its file: level101's music stays silent"});
    tune(12);
    render->bytesToCapture = 2 * 40000;
    EXPECT_GE(music(12), 0);
    ASSERT_EQ(render->args.size(), 9u);
    EXPECT_EQ(render->args[8], root + "/level012.sid");
    for (const std::string &arg : render->args)
        EXPECT_EQ(arg.find("//"), std::string::npos) << arg;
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
    SidRenderer game{sidConsoleMain, sidCaptureBuffer, SID_CAPTURE_CAPACITY, &sidCaptureBytes, &sidRenderFinished,
                     releaseSidCapture};
    setSidRenderer(&game);
    tune(15);
    struct sigaction quit {};
    quit.sa_handler = onQuit;
    sigemptyset(&quit.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGTERM, &quit, &before), 0);
    setSidProgressCallback(countRenderedBlock);

    renderedBlocks = 0;
    quitAtBlock = 5;
    quitSignals = 0;
    int16_t cut = music(15);
    EXPECT_EQ(quitSignals, 1);
    EXPECT_EQ(renderedBlocks, 5);
    EXPECT_EQ(cut, -1);
    if (cut >= 0)
        releaseSample(cut);
    EXPECT_EQ(namesIn(cache), std::vector<std::string>{});

    renderedBlocks = 0;
    quitAtBlock = 0;
    int16_t whole = music(15);
    setSidProgressCallback(nullptr);
    sigaction(SIGTERM, &before, nullptr);
    setenv("HOME", savedHome.c_str(), 1);
    ASSERT_GE(whole, 0);
    EXPECT_GE(renderedBlocks, 30);
    // 31 s less the row's 100 ms of lead-in and 255 ms of tail, give or
    // take the last block.
    const uint32_t length = getSampleSlot(whole)->sample->length;
    EXPECT_GE(length, 30u * 44100 - 4410 - 11245);
    EXPECT_EQ(cachedPcm(cache + "/level015.flac").size(), length);
    EXPECT_EQ(namesIn(cache), std::vector<std::string>{"level015.flac"});
}

// What a render cut short by a kill leaves in the cache folder (the
// renderer's file, a scratch file) goes at the next start; the renders kept
// and anything else stay, and nothing outside the folder is looked at.
TEST_F(SampleBankTest, LeftoversOfAKilledRenderGoAtTheNextStart)
{
    tune(12);
    render->bytesToCapture = 2 * 40000;
    ASSERT_GE(music(12), 0);
    ASSERT_TRUE(testsupport::writeFile(cache + "/w.wav", "RIFF" + std::string(40, 'h')));
    ASSERT_TRUE(testsupport::writeFile(cache + "/level013.flac.part", std::string(5000, 'p')));
    ASSERT_TRUE(testsupport::writeFile(cache + "/notes.txt", "mine"));
    ASSERT_TRUE(testsupport::writeFile(root + "/w.wav", "RIFF" + std::string(40, 'r')));
    ASSERT_TRUE(testsupport::writeFile(root + "/level013.flac.part", "the player's"));
    removeMusicRenderLeftovers();
    EXPECT_EQ(namesIn(cache), (std::vector<std::string>{"level012.flac", "notes.txt"}));
    EXPECT_TRUE(exists(root + "/w.wav"));
    EXPECT_TRUE(exists(root + "/level013.flac.part"));
}

// The player's files beside the tunes, whatever their names, are never
// written, replaced or removed: not by a render, nor by trimming the
// cache, nor by the start's sweep.
TEST_F(SampleBankTest, ThePlayersFilesBesideTheTunesAreNeverTouched)
{
    const std::vector<std::string> players = {"level_notes.wav", "level7.wav", "levelmix.wav", "w.wav",
                                              "level1.flac",     "level999.flac", "level_notes.flac",
                                              "level012.flac",   "level013.flac.part"};
    for (const std::string &name : players)
        ASSERT_TRUE(testsupport::writeFile(root + "/" + name, "the player's " + name));
    tune(12);
    tune(13);
    const std::vector<std::string> before = namesIn(root);
    render->bytesToCapture = 2 * 40000;
    ASSERT_GE(music(12), 0);
    ASSERT_GE(music(13), 0);
    EXPECT_EQ(render->calls, 2);
    setMusicCacheCap(1);
    setMusicCacheCap(0);
    removeMusicRenderLeftovers();
    EXPECT_EQ(namesIn(root), before);
    for (const std::string &name : players)
        EXPECT_EQ(testsupport::readFile(root + "/" + name), "the player's " + name) << name;
    // In the cache folder too, a file that carries no stamp stays.
    ASSERT_TRUE(testsupport::writeFile(cache + "/level1.flac", "the player's"));
    setMusicCacheCap(0);
    EXPECT_EQ(namesIn(cache), std::vector<std::string>{"level1.flac"});

    // Without a cache folder a render is played and nothing is written.
    setSampleCacheFolder(nullptr);
    setMusicCacheCap(MUSIC_CACHE_DEFAULT_CAP);
    EXPECT_GE(music(14), 0);
    EXPECT_EQ(render->args[7], "-w/dev/null");
    EXPECT_EQ(namesIn(root), before);
}

// The levels in the cache folder ("levelNNN.flac", ascending) and the bytes
// they take.
std::vector<int> cachedLevels(const std::string &folder, int64_t *bytes)
{
    std::vector<int> levels;
    *bytes = 0;
    for (const std::string &name : namesIn(folder)) {
        int level = -1;
        char tail[8] = "";
        if (std::sscanf(name.c_str(), "level%3d.%5s", &level, tail) == 2 && std::strcmp(tail, "flac") == 0) {
            levels.push_back(level);
            struct stat info {};
            stat((folder + "/" + name).c_str(), &info);
            *bytes += info.st_size;
        }
    }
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
        int16_t h = music(level);
        if (h >= 0)
            releaseSample(h);
        return h >= 0;
    };
    for (int level = 0; level < SID_RENDER_ROWS; ++level)
        tune(level);
    // The longest render (level013's) sets the cap: two of it.
    ASSERT_TRUE(load(13));
    int64_t longest = 0;
    ASSERT_EQ(cachedLevels(cache, &longest), std::vector<int>{13});
    setMusicCacheCap(0);
    const int64_t cap = 2 * longest;
    setMusicCacheCap(cap);

    int64_t bytes = 0;
    for (int level = 0; level < SID_RENDER_ROWS; ++level) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(load(level));
        std::vector<int> kept = cachedLevels(cache, &bytes);
        EXPECT_LE(bytes, cap);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.back(), level);
        EXPECT_EQ(kept.front() + static_cast<int>(kept.size()) - 1, level); // the oldest went first
        EXPECT_FALSE(exists(cache + "/w.wav"));
    }
    EXPECT_EQ(render->calls, SID_RENDER_ROWS + 1);
    std::vector<int> kept = cachedLevels(cache, &bytes);
    ASSERT_GE(kept.size(), 2u);

    // With the cache full to its cap, the oldest render left, played again
    // from the cache, outlives the next one to be written: the one after it
    // goes instead.
    setMusicCacheCap(bytes);
    ASSERT_EQ(cachedLevels(cache, &bytes), kept);
    for (int level : kept) {
        char name[32];
        std::snprintf(name, sizeof name, "/level%03d.flac", level);
        timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (cache + name).c_str(), hourAgo, 0), 0);
    }
    ASSERT_TRUE(load(kept.front()));
    EXPECT_EQ(render->calls, SID_RENDER_ROWS + 1);
    ASSERT_TRUE(load(0));
    const int64_t full = getMusicCacheCap();
    std::vector<int> after = cachedLevels(cache, &bytes);
    EXPECT_LE(bytes, full);
    EXPECT_NE(std::find(after.begin(), after.end(), kept.front()), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), kept[1]), after.end());
}

TEST_F(SampleBankTest, RenderThatCapturesTooLittleLoadsNothing)
{
    render->bytesToCapture = 2 * (3969 + 3572);
    EXPECT_EQ(music(12), -1);
    EXPECT_EQ(getSampleSlotsUsed(), 0);
    EXPECT_EQ(render->releases, 1);
    // Without a renderer, music that is neither archived nor cached does not load.
    setSidRenderer(nullptr);
    EXPECT_EQ(music(13), -1);
    // A number outside the table renders nothing either.
    useFakeRenderer();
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

// The rows as the tunes were written for, up to level013's 690 s; the
// capture buffer holds the longest whole, and every loop point lies inside
// its trimmed render.
TEST(SidRenderTable, RowsAsGiven)
{
    struct Row {
        int level;
        SidRenderRow row;
    } rows[] = {
        {0, {2, 96, 95, 180, 0}},       {4, {3, 138, 90, 24, 30724}},   {12, {0, 81, 90, 81, 500}},
        {13, {0, 690, 53, 465, 0}},     {36, {0, 253, 115, 0, 161062}}, {58, {3, 133, 50, 160, 51115}},
        {61, {10, 192, 150, 250, 0}},   {85, {0, 280, 300, 0, 204300}}, {88, {0, 310, 90, 0, 202730}},
        {100, {0, 684, 50, 760, 0}},    {101, {0, 32, 0, 0, 0}},
    };
    for (const Row &r : rows) {
        const SidRenderRow &row = sidRenderRows[r.level];
        EXPECT_EQ(std::vector<int>({row.subtune, row.seconds, row.leadIn, row.tail, row.loop}),
                  std::vector<int>({r.row.subtune, r.row.seconds, r.row.leadIn, r.row.tail, r.row.loop}))
            << r.level;
    }
    int longest = 0;
    for (const SidRenderRow &row : sidRenderRows) {
        longest = std::max(longest, row.seconds);
        EXPECT_LT(row.loop, row.seconds * 1000 - row.tail);
        EXPECT_LT(row.leadIn + row.tail, row.seconds * 1000);
    }
    EXPECT_EQ(longest, 690);
    EXPECT_LE(int64_t{690} * SECOND_BYTES, int64_t{SID_CAPTURE_CAPACITY});
}

} // namespace
