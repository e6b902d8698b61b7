/*
 * Exercises the sound layer on the fake output device: calls made before start, how init settles
 * the mix rate and voice counts, building looping samples from memory or from a reader that hands
 * out PCM in pieces, taking and freeing voices, play modes and frequency, and the mixed level for
 * given volumes. Most tests run in FakeSoundTest, which starts the system with 64 effect voices;
 * some shut it down and restart with one or two so the voice table can be filled. The helpers
 * build a sample through the memory path and mix one fragment, then read the last 16-bit value
 * written to the fake secondary buffer.
 */
#include "sound/ds_raw.h"
#include "sound/sound_fixture.h"
#include "sound/sound_layer.h"

#include <mikmod.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using soundtest::FakeSoundTest;

// A looping sample of a constant value made through the memory path.
SAMPLE *constantSample(int16_t value, int frames, int rate = 44100)
{
    // Mono 16-bit PCM, so the byte count passed below is frames * 2, and a loop start of 0 makes
    // the whole sample loop.
    std::vector<int16_t> pcm(static_cast<size_t>(frames), value);
    // The memory loader gives nullptr unless this flag is set (see
    // MemorySampleNeedsTheMemoryPath); it is cleared again so later loads in the same test do not
    // inherit it.
    setSampleFromMemory(1);
    SAMPLE *sample = loadSampleFromMemory(pcm.data(), frames * 2, 0, rate);
    setSampleFromMemory(0);
    return sample;
}

// Mixes the fragment after the primed half buffer and returns its last value.
int16_t mixOneFragment()
{
    // Setting the raw mix position and putting the fake play cursor at 0 makes the next update mix
    // the fragment that follows; the fixed offsets are tied to the 44100 Hz setup in the fixture.
    dsRawSetMixPosition(14112);
    soundFakeState()->playCursor = 0;
    updateSoundSystem();
    uint32_t size = 0;
    const uint8_t *data = soundFakeSecondaryData(&size);
    int16_t value;
    // memcpy copies the two bytes into an int16_t, so the value is read without casting the byte
    // pointer; the size filled in above is not used.
    std::memcpy(&value, data + 15876 - 2, 2);
    return value;
}

// Runs without the fixture, so nothing is started: each query must return its empty or failure
// value (nullptr, -1, 0, "") and each stop, resize or update must return without crashing.
TEST(SoundLayerStopped, CallsBeforeStartAreHarmless)
{
    EXPECT_EQ(soundSystemStarted(), 0);
    EXPECT_EQ(getVoiceSample(-1), nullptr);
    EXPECT_EQ(playSampleOnVoice(nullptr, -1, 0, 0, 0), -1);
    EXPECT_EQ(loadWaveSample(nullptr), nullptr);
    EXPECT_EQ(loadWaveSampleFromFile(nullptr), nullptr);
    int16_t pcm[4] = {};
    setSampleFromMemory(1);
    EXPECT_EQ(loadSampleFromMemory(pcm, sizeof pcm, 0, 44100), nullptr);
    setSampleFromMemory(0);
    stopVoice(3);
    stopAllVoices();
    resizeOutputBuffer(384);
    updateSoundSystem();
    EXPECT_STREQ(soundDriverAlias(), "");
}

TEST(SoundLayerInit, RateAndVoiceCounts)
{
    // This test starts the system itself, so it picks the fake backend here and restores AUTO at
    // the end.
    soundSelectBackend(SOUND_BACKEND_FAKE);
    struct Case {
        int rate, music, effects;
        int mixRate, musicOut, effectsOut;
    } cases[] = {
        {0, 0, 64, 22100, 0, 64},   {44100, 0, 64, 44100, 0, 64}, {44100, 20, 30, 44100, 20, 30},
        {44100, 0, 200, 44100, 0, 64}, {44100, 100, 100, 44100, 0, 64}, {44100, 40, 40, 44100, 24, 40},
    };
    // Worked cases: rate 0 falls back to 22100; effects above 64 are capped at 64; music takes
    // only what is left of 64, so 40 + 40 gives 24 music voices, and 100 + 100 caps effects at 64
    // and leaves music 0, while 20 + 30 fit and stay as asked.
    for (const Case &c : cases) {
        // Each case resets the fake device so no state from the previous init is left on it.
        soundFakeReset();
        ASSERT_EQ(initSoundSystem(c.rate, 0, 1, 1, c.music, c.effects, 16), 1);
        EXPECT_EQ(getMixRate(), c.mixRate);
        EXPECT_EQ(getMusicVoices(), c.musicOut) << c.music << "/" << c.effects;
        EXPECT_EQ(getEffectVoices(), c.effectsOut) << c.music << "/" << c.effects;
        // Only the mode bits under the mask are compared, so other bits may vary with the backend.
        EXPECT_EQ(getMixMode() & 0x020F, 0x020D);
        shutdownSoundSystem();
    }
    soundSelectBackend(SOUND_BACKEND_AUTO);
}

// The first load fails because the memory flag is off; the second gives 200 bytes / 2 = 100 frames
// at the requested rate, default volume 64, and a loop from 10 to the end with the loop flag set.
TEST_F(FakeSoundTest, MemorySampleNeedsTheMemoryPath)
{
    int16_t pcm[100] = {};
    EXPECT_EQ(loadSampleFromMemory(pcm, sizeof pcm, 10, 44100), nullptr);
    setSampleFromMemory(1);
    SAMPLE *sample = loadSampleFromMemory(pcm, sizeof pcm, 10, 22050);
    setSampleFromMemory(0);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->length, 100u);
    EXPECT_EQ(sample->speed, 22050u);
    EXPECT_EQ(sample->volume, 64);
    EXPECT_EQ(sample->loopstart, 10u);
    EXPECT_EQ(sample->loopend, 100u);
    EXPECT_EQ(sample->flags & (SF_16BITS | SOUND_PLAY_BITS), SF_16BITS | SOUND_PLAY_LOOP);
    freeMixerSample(sample);
}

// PCM handed out a piece at a time, as a decoder would.
struct PcmSource {
    const std::vector<int16_t> *pcm;
    size_t at;
    // Once at + count would pass this frame, every call returns 0; with giveUpAt 20000 and 30011
    // frames the load cannot finish.
    int64_t giveUpAt; // frames after which it delivers nothing (-1: never)
    int calls;
};

// Counts each call, returns 0 once the give-up point would be crossed, and otherwise copies at
// most the frames still left, so the loader sees a short read only at the give-up point or the end
// of the vector.
int64_t readSource(void *user, int16_t *out, int64_t count)
{
    PcmSource *source = static_cast<PcmSource *>(user);
    source->calls++;
    int64_t left = static_cast<int64_t>(source->pcm->size() - source->at);
    if (source->giveUpAt >= 0 && static_cast<int64_t>(source->at) + count > source->giveUpAt)
        return 0;
    if (count > left)
        count = left;
    std::memcpy(out, source->pcm->data() + source->at, static_cast<size_t>(count) * 2);
    source->at += static_cast<size_t>(count);
    return count;
}

// What a sample alone on a voice mixes to over two fragments.
std::vector<uint8_t> mixedFragments(SAMPLE *sample)
{
    // Plays looping at full volume 255 with frequency 0, which keeps the sample's own rate; the
    // voice is stopped at the end so the next call starts on a free voice.
    int voice = playSampleOnVoice(sample, SOUND_PLAY_LOOP, 128, 255, 0);
    EXPECT_GE(voice, 0);
    std::vector<uint8_t> out;
    for (int i = 0; i < 2; ++i) {
        mixOneFragment();
        uint32_t size = 0;
        const uint8_t *data = soundFakeSecondaryData(&size);
        out.insert(out.end(), data, data + size);
    }
    stopVoice(voice);
    return out;
}

// A sample read from a source in pieces holds the same sound as the one
// made from the whole PCM in memory; a source that falls short gives none.
TEST_F(FakeSoundTest, ASampleReadFromASourceHoldsItsPcm)
{
    // A fixed-seed linear congruential sequence fills the PCM with values that differ from frame
    // to frame, so a single misplaced or dropped frame changes the mixed bytes.
    std::vector<int16_t> pcm(30011);
    uint32_t seed = 99;
    for (int16_t &v : pcm) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<int16_t>(seed >> 16);
    }
    setSampleFromMemory(1);
    SAMPLE *whole = loadSampleFromMemory(pcm.data(), static_cast<int>(pcm.size() * 2), 1000, 44100);
    setSampleFromMemory(0);
    ASSERT_NE(whole, nullptr);
    PcmSource source{&pcm, 0, -1, 0};
    SAMPLE *read = loadSampleFromReader(static_cast<int64_t>(pcm.size()), 1000, 44100, readSource, &source);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(source.at, pcm.size());
    // More than one call shows the loader pulled the PCM in pieces, not in one request.
    EXPECT_GT(source.calls, 1);
    EXPECT_EQ(read->length, whole->length);
    EXPECT_EQ(read->loopstart, 1000u);
    EXPECT_EQ(read->loopend, read->length);
    EXPECT_EQ(read->speed, 44100u);
    EXPECT_EQ(read->flags & (SF_16BITS | SOUND_PLAY_BITS), SF_16BITS | SOUND_PLAY_LOOP);
    std::vector<uint8_t> fromMemory = mixedFragments(whole);
    // Equal mixed output from both samples over two fragments shows the reader path stored the
    // same frames as the memory path.
    EXPECT_EQ(mixedFragments(read), fromMemory);
    freeMixerSample(read);
    freeMixerSample(whole);

    // The source stops delivering at frame 20000, the frame count is 5 more than the source holds,
    // the count is zero, or no reader is given: each load must give nullptr.
    source = PcmSource{&pcm, 0, 20000, 0};
    EXPECT_EQ(loadSampleFromReader(static_cast<int64_t>(pcm.size()), 0, 44100, readSource, &source), nullptr);
    source = PcmSource{&pcm, 0, -1, 0};
    EXPECT_EQ(loadSampleFromReader(static_cast<int64_t>(pcm.size()) + 5, 0, 44100, readSource, &source), nullptr);
    EXPECT_EQ(loadSampleFromReader(0, 0, 44100, readSource, &source), nullptr);
    EXPECT_EQ(loadSampleFromReader(10, 0, 44100, nullptr, &source), nullptr);
}

TEST_F(FakeSoundTest, VoicesTakeCriticalSamplesAndTheTable)
{
    shutdownSoundSystem();
    // Restarts with two effect voices so two plays fill the table.
    ASSERT_EQ(initSoundSystem(44100, 0, 1, 0, 0, 2, 16), 1);
    SAMPLE *sample = constantSample(1000, 4000);
    ASSERT_NE(sample, nullptr);
    int a = playSampleOnVoice(sample, SOUND_PLAY_LOOP, 128, 255, 0);
    int b = playSampleOnVoice(sample, SOUND_PLAY_LOOP, 128, 255, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(getVoiceSample(a), sample);
    // Both voices hold a critical sample that still plays.
    EXPECT_EQ(playSampleOnVoice(sample, SOUND_PLAY_LOOP, 128, 255, 0), -1);
    stopVoice(a);
    EXPECT_EQ(getVoiceSample(a), nullptr);
    EXPECT_EQ(isVoiceStopped(a), 1);
    // The stopped voice is free again, so the next play gets the same slot back.
    EXPECT_EQ(playSampleOnVoice(sample, SOUND_PLAY_LOOP, 128, 255, 0), a);
    // Out-of-table voices are ignored.
    stopVoice(-1);
    // 64 and 1000 lie past the two-voice table and -1 before it; stops there do nothing and
    // queries report no sample and a stopped voice.
    stopVoice(64);
    stopVoice(1000);
    EXPECT_EQ(getVoiceSample(64), nullptr);
    EXPECT_EQ(isVoiceStopped(-1), 1);
    stopAllVoices();
    EXPECT_EQ(isVoiceStopped(a), 1);
    EXPECT_EQ(isVoiceStopped(b), 1);
    freeMixerSample(sample);
}

TEST_F(FakeSoundTest, VoiceIsFreeAgainOnceItsSampleHasEnded)
{
    shutdownSoundSystem();
    // One voice only, with a 20-frame sample played once (mode 0), so the single fragment mixed
    // below runs it to its end.
    ASSERT_EQ(initSoundSystem(44100, 0, 1, 0, 0, 1, 16), 1);
    SAMPLE *shortSample = constantSample(1000, 20);
    ASSERT_NE(shortSample, nullptr);
    int voice = playSampleOnVoice(shortSample, 0, 128, 255, 0);
    ASSERT_GE(voice, 0);
    // Until it has been mixed, the voice counts as playing.
    EXPECT_EQ(playSampleOnVoice(shortSample, 0, 128, 255, 0), -1);
    mixOneFragment();
    EXPECT_EQ(isVoiceStopped(voice), 1);
    // After the sample ended in the mix, the voice counts as stopped and is handed out again.
    EXPECT_EQ(playSampleOnVoice(shortSample, 0, 128, 255, 0), voice);
    // A stop before the first mix holds.
    stopVoice(voice);
    mixOneFragment();
    EXPECT_EQ(isVoiceStopped(voice), 1);
    // With the voice stopped, the mix contains nothing, so the last value of the fragment is 0.
    EXPECT_EQ(mixOneFragment(), 0);
    freeMixerSample(shortSample);
}

TEST_F(FakeSoundTest, PlayModeFrequencyAndLoopEnd)
{
    SAMPLE *sample = constantSample(1000, 500, 22050);
    ASSERT_NE(sample, nullptr);
    // The play call writes the clamped value 500 back into the sample.
    sample->loopend = 9999; // a loop end beyond the sample is limited to its length
    int voice = playSampleOnVoice(sample, SOUND_PLAY_PINGPONG, 128, 200, 0);
    ASSERT_GE(voice, 0);
    EXPECT_EQ(sample->flags & SOUND_PLAY_BITS, SOUND_PLAY_PINGPONG);
    EXPECT_EQ(sample->loopend, 500u);
    // Frequency 0 means the sample's own speed, 22050 here.
    EXPECT_EQ(Voice_GetFrequency(static_cast<SBYTE>(voice)), 22050u);
    stopVoice(voice);
    // Mode -1 keeps the play mode already in the sample's flags (ping-pong from the first play),
    // and 30000 replaces the frequency.
    voice = playSampleOnVoice(sample, -1, 128, 200, 30000);
    EXPECT_EQ(sample->flags & SOUND_PLAY_BITS, SOUND_PLAY_PINGPONG);
    EXPECT_EQ(Voice_GetFrequency(static_cast<SBYTE>(voice)), 30000u);
    stopVoice(voice);
    voice = playSampleOnVoice(sample, SOUND_PLAY_REVERSE, 128, 200, 0);
    EXPECT_GE(voice, 0);
    freeMixerSample(sample);
}

TEST_F(FakeSoundTest, MixedLevelFollowsTheVolumeFormula)
{
    SAMPLE *sample = constantSample(10000, 44100);
    ASSERT_NE(sample, nullptr);
    struct Case {
        int volume, master, effects;
        // Worked: 200 x 128 x 64 / 16384 = 100; with master 200 limited to 128, 255 x 128 x 128 /
        // 16384 = 255; with effects 255 limited to 128, 100 stays 100.
        int outputVolume; // volume x master x effects / 16384, both globals limited to 128
    } cases[] = {
        {255, 128, 128, 255}, {128, 64, 128, 64}, {200, 128, 64, 100}, {255, 200, 128, 255}, {100, 128, 255, 100},
        {0, 128, 128, 0},
    };
    for (const Case &c : cases) {
        setMasterVolume(c.master);
        setEffectsVolume(c.effects);
        int voice = playSampleOnVoice(sample, SOUND_PLAY_LOOP, 128, c.volume, 0);
        ASSERT_GE(voice, 0);
        // The first fragment is mixed and discarded; the level is taken from the second, and for
        // output volume 255 it is expected near 10000 x 255 / 512, about 4980, within 3.
        mixOneFragment();
        int16_t level = mixOneFragment();
        // The mono mix scales a voice of output volume v by v / 512.
        EXPECT_NEAR(level, 10000.0 * c.outputVolume / 512.0, 3.0) << c.volume << " " << c.master << " " << c.effects;
        stopVoice(voice);
    }
    freeMixerSample(sample);
}

} // namespace
