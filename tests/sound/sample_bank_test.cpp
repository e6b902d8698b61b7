#include "sound/sample_bank.h"
#include "sound/sound_fixture.h"
#include "sound/wave_fixture.h"

#include "sound/sound_layer.h"
#include "support/temp_dir.h"

#include <mikmod.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using soundtest::FakeSoundTest;
using soundtest::constantFrames;
using soundtest::writeSndfile;

// A stand-in renderer: records its command line and captures a chosen
// number of bytes.
struct FakeRender {
    std::vector<std::string> args;
    int calls = 0;
    int32_t bytesToCapture = 0;
    uint8_t buffer[400000];
    int32_t captured = 0;
};
FakeRender *fakeRender;

int fakeConsoleMain(int argc, char **argv)
{
    fakeRender->calls++;
    fakeRender->args.assign(argv, argv + argc);
    EXPECT_EQ(argv[argc], nullptr);
    EXPECT_EQ(fakeRender->captured, 0);
    for (int32_t i = 0; i < fakeRender->bytesToCapture / 2; ++i) {
        int16_t v = static_cast<int16_t>(i & 0x3FFF);
        std::memcpy(fakeRender->buffer + 2 * i, &v, 2);
    }
    fakeRender->captured = fakeRender->bytesToCapture;
    return 0;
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
        SidRenderer renderer{fakeConsoleMain, render->buffer, sizeof render->buffer, &render->captured};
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
    ASSERT_TRUE(writeSndfile(root + "/level012.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
                             constantFrames(30000, 300)));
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
    ASSERT_TRUE(writeSndfile(root + "/level003.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
                             constantFrames(3000, 300)));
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
    ASSERT_TRUE(writeSndfile(root + "/level003.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
                             constantFrames(3000, 300)));
    ASSERT_TRUE(writeSndfile(cache + "/level004.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
                             constantFrames(2000, 300)));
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
}

// A render is kept, trimmed, as the tune's cached rendering: the next load
// (a new bank, as after a restart) reads it and renders nothing.
TEST_F(SampleBankTest, ARenderIsCachedForTheNextLoad)
{
    std::string cache = dir.path() + "/cache";
    mkdir(cache.c_str(), 0700);
    setSampleCacheFolder(cache.c_str());
    render->bytesToCapture = 2 * 40000;
    int16_t first = loadSample((dir.path() + "/sounds/level012.wav").c_str());
    ASSERT_GE(first, 0);
    ASSERT_EQ(render->calls, 1);
    const uint32_t length = getSampleSlot(first)->sample->length;
    const uint32_t loop = getSampleSlot(first)->sample->loopstart;
    struct stat info {};
    ASSERT_EQ(stat((cache + "/level012.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 44 + 2 * (off_t)length);
    EXPECT_NE(stat((cache + "/level012.wav.part").c_str(), &info), 0);

    clearSampleBank();
    int16_t again = loadSample((dir.path() + "/sounds/level012.wav").c_str());
    ASSERT_GE(again, 0);
    EXPECT_EQ(render->calls, 1);
    EXPECT_EQ(getSampleSlot(again)->sample->length, length);
    EXPECT_EQ(getSampleSlot(again)->sample->loopstart, loop);

    // A render that captures too little leaves no cached file behind.
    render->bytesToCapture = 2;
    EXPECT_LT(loadSample((dir.path() + "/sounds/level013.wav").c_str()), 0);
    EXPECT_NE(stat((cache + "/level013.wav").c_str(), &info), 0);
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
    SidRenderer renderer{fakeConsoleMain, render->buffer, sizeof render->buffer, &render->captured};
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
