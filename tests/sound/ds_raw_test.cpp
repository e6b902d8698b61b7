/*
 * Checks the raw output driver against a fake sound device. The tests cover how rate, channels,
 * sample width and fragment count set the fragment and ring sizes, how each update decides from
 * the play cursor whether to mix a fragment, and how resizing, disabling and enabling output
 * recreate the device or keep it. Failures are injected through flags on the fake's state, and the
 * driver's own state is read through dsRawGetStatus. FakeSoundTest tests start from a 28,224-byte
 * ring of 16 fragments of 1,764 bytes.
 */
#include "sound/ds_raw.h"
#include "sound/sound_fixture.h"

#include <gtest/gtest.h>

namespace {

using soundtest::FakeSoundTest;

// Zero-initialised so that any field the driver leaves unset reads as 0.
DsRawStatus status()
{
    DsRawStatus s{};
    dsRawGetStatus(&s);
    return s;
}

// A fragment is rate × bytes per frame / 50, so 44100 × 2 / 50 = 1764, and the ring is fragment ×
// fragments. A rate of 0 opens the primary at 22100 Hz, giving 884. A fragment count of 0 or below
// gives 42 fragments: 1764 × 42 = 74088.
TEST(DsRawFormat, FragmentSizeFollowsRateAndMode)
{
    struct Case {
        int rate, stereo, sixteenBit, fragments;
        uint32_t fragmentSize, bufferSize;
    } cases[] = {
        {44100, 0, 1, 16, 1764, 28224},   {44100, 0, 1, 384, 1764, 677376}, {22050, 0, 1, 16, 882, 14112},
        {44100, 1, 1, 16, 3528, 56448},   {22050, 0, 0, 16, 441, 7056},     {0, 0, 1, 16, 884, 14144},
        {11025, 1, 0, 10, 441, 4410},     {44100, 0, 1, 0, 1764, 74088},    {44100, 0, 1, -5, 1764, 74088},
    };
    // Each case resets and reselects the fake before init, so device counts and recorded formats
    // belong to that case alone.
    for (const Case &c : cases) {
        soundFakeReset();
        soundSelectBackend(SOUND_BACKEND_FAKE);
        ASSERT_EQ(initSoundSystem(c.rate, c.stereo, c.sixteenBit, 0, 0, 64, c.fragments), 1);
        DsRawStatus s = status();
        EXPECT_EQ(s.fragmentSize, c.fragmentSize) << c.rate << " " << c.stereo << " " << c.sixteenBit;
        EXPECT_EQ(s.bufferSize, c.bufferSize) << c.rate << " fragments " << c.fragments;
        EXPECT_EQ(soundFakeState()->lastSecondaryBytes, c.bufferSize);
        EXPECT_EQ(soundFakeState()->primaryFormat.samplesPerSec, static_cast<uint32_t>(c.rate == 0 ? 22100 : c.rate));
        EXPECT_EQ(soundFakeState()->primaryFormat.channels, c.stereo ? 2 : 1);
        shutdownSoundSystem();
    }
    soundSelectBackend(SOUND_BACKEND_AUTO);
}

TEST_F(FakeSoundTest, PlayStartPrimesHalfABufferAndLoops)
{
    DsRawStatus s = status();
    EXPECT_STREQ(soundDriverAlias(), "dsRaw");
    // This is half of the 28,224-byte ring, and the mix position starts there, so the first half
    // is primed before play begins.
    EXPECT_EQ(s.halfSize, 14112u);
    EXPECT_EQ(s.mixPosition, 14112u);
    EXPECT_EQ(s.idleCounter, 0);
    SoundFakeState *fake = soundFakeState();
    // The fake records the flags and cooperative level the driver asked for, and they are compared
    // as given.
    EXPECT_EQ(fake->lastSecondaryFlags, 0x18108u);
    EXPECT_EQ(fake->primaryPlaying, 1);
    EXPECT_EQ(fake->secondaryPlaying, 1);
    EXPECT_EQ(fake->secondaryLooping, 1);
    EXPECT_EQ(fake->lastCooperativeLevel, 2);
}

// The lead is the distance forward from the play cursor to the mix position around the 28,224-byte
// ring. Below 15,876 (half plus one fragment), the driver mixes 1,764 bytes and moves the mix
// position on. The position wraps at the ring's end, so 26460 + 1764 = 28224 becomes 0.
TEST_F(FakeSoundTest, UpdateMixesOneFragmentWhenTheLeadIsShort)
{
    struct Case {
        uint32_t playCursor, mixPosition;
        bool mixes;
        uint32_t nextMixPosition;
    } cases[] = {
        {0, 14112, true, 15876},      // lead 14,112 < 15,876
        {0, 15876, false, 15876},     // lead 15,876 is enough
        {20000, 1764, true, 3528},    // lead around the ring 9,988
        {12000, 26460, true, 0},      // the mix position wraps to 0
        {0, 26460, false, 26460},     // lead 26,460
        {14112, 14112, true, 15876},  // play cursor on the mix position: lead 0
        {28000, 0, true, 1764},       // lead 224
        {1764, 0, false, 0},          // lead 26,460
    };
    for (const Case &c : cases) {
        dsRawSetMixPosition(c.mixPosition);
        soundFakeState()->playCursor = c.playCursor;
        int locks = soundFakeState()->locks;
        updateSoundSystem();
        // Each mix takes exactly one lock, so the change in the lock count shows whether a
        // fragment was mixed.
        EXPECT_EQ(soundFakeState()->locks - locks, c.mixes ? 1 : 0) << c.playCursor << "/" << c.mixPosition;
        EXPECT_EQ(status().mixPosition, c.nextMixPosition) << c.playCursor << "/" << c.mixPosition;
    }
    // A play cursor that cannot be read skips the update.
    dsRawSetMixPosition(14112);
    soundFakeState()->playCursor = 0;
    // With failPosition set, reading the play cursor fails, and the update then neither locks nor
    // moves the mix position.
    soundFakeState()->failPosition = 1;
    int locks = soundFakeState()->locks;
    updateSoundSystem();
    EXPECT_EQ(soundFakeState()->locks, locks);
    EXPECT_EQ(status().mixPosition, 14112u);
}

// 384 fragments make a 677,376-byte ring whose mix position starts at its half, 338,688.
TEST_F(FakeSoundTest, ResizeForALoadAndBack)
{
    resizeOutputBuffer(384);
    DsRawStatus s = status();
    EXPECT_EQ(s.bufferSize, 677376u);
    EXPECT_EQ(s.halfSize, 338688u);
    EXPECT_EQ(s.mixPosition, 338688u);
    // The new buffer stays silent until the mixer's next play start.
    EXPECT_EQ(soundFakeState()->secondaryPlaying, 0);
    // The old device goes as the new one is made, so one stays live.
    EXPECT_EQ(soundFakeState()->devicesLive, 1);
    disableSoundOutput();
    resizeOutputBuffer(16);
    s = status();
    EXPECT_EQ(s.bufferSize, 28224u);
    // A resize while output is disabled leaves the idle counter at 1000.
    EXPECT_EQ(s.idleCounter, 1000);
    enableSoundOutput();
    s = status();
    // Enabling output puts the mix position back at half the ring and starts the buffer.
    EXPECT_EQ(s.mixPosition, 14112u);
    EXPECT_EQ(soundFakeState()->secondaryPlaying, 1);
    EXPECT_EQ(soundFakeState()->devicesCreated, 4); // presence test, init, two reopens
}

TEST_F(FakeSoundTest, ResizeToTheLengthThatPlaysKeepsTheDevice)
{
    EXPECT_EQ(soundFakeState()->devicesCreated, 2); // presence test, init
    resizeOutputBuffer(16);
    // A resize to the length already playing, with a buffer in place, creates no device.
    EXPECT_EQ(soundFakeState()->devicesCreated, 2);
    EXPECT_EQ(status().hasBuffer, 1);
    // Without buffers (a reopen failed) the same length opens the device again.
    soundFakeState()->failSecondary = 1;
    // The failed secondary buffer leaves the driver without one, and that is why the next resize
    // to the same 384 opens the device again.
    resizeOutputBuffer(384);
    EXPECT_EQ(status().hasBuffer, 0);
    soundFakeState()->failSecondary = 0;
    resizeOutputBuffer(384);
    EXPECT_EQ(status().hasBuffer, 1);
    EXPECT_EQ(status().bufferSize, 677376u);
    EXPECT_EQ(soundFakeState()->devicesCreated, 4);
}

TEST_F(FakeSoundTest, SecondBufferAttemptWithoutFlags)
{
    // When the fake refuses the first flags the driver asks for, the driver tries once more with
    // flags 0 and gets a buffer.
    soundFakeState()->refuseSecondaryFlags = 0x18108;
    resizeOutputBuffer(42);
    EXPECT_EQ(soundFakeState()->secondaryRefused, 1);
    EXPECT_EQ(soundFakeState()->lastSecondaryFlags, 0u);
    EXPECT_EQ(status().hasBuffer, 1);
}

TEST_F(FakeSoundTest, FailedReopenIsRetriedAtTheNextPlay)
{
    disableSoundOutput();
    soundFakeState()->failSecondary = 1;
    resizeOutputBuffer(42);
    EXPECT_EQ(status().hasBuffer, 0);
    // With no buffer there is nothing to lock, so the update does nothing.
    updateSoundSystem(); // nothing to mix into
    soundFakeState()->failSecondary = 0;
    enableSoundOutput();
    EXPECT_EQ(status().hasBuffer, 1);
    EXPECT_EQ(soundFakeState()->secondaryPlaying, 1);

    // Failing again while playing: a sample play sets the buffer up and starts it.
    soundFakeState()->failSecondary = 1;
    resizeOutputBuffer(16);
    EXPECT_EQ(status().hasBuffer, 0);
    soundFakeState()->failSecondary = 0;
    static int16_t pcm[64] = {};
    setSampleFromMemory(1);
    SAMPLE *sample = loadSampleFromMemory(pcm, sizeof pcm, 0, 44100);
    setSampleFromMemory(0);
    ASSERT_NE(sample, nullptr);
    EXPECT_GE(playSampleOnVoice(sample, 0, 128, 255, 0), 0);
    EXPECT_EQ(status().hasBuffer, 1);
    EXPECT_EQ(soundFakeState()->secondaryPlaying, 1);
    // The buffer set up at play start has 16 fragments, so mixing begins at its half, 14,112.
    EXPECT_EQ(status().mixPosition, 14112u);
    freeMixerSample(sample);
}

TEST(DsRawDevice, DeviceFailuresChooseTheDriver)
{
    soundSelectBackend(SOUND_BACKEND_FAKE);
    // No device at all: the presence test fails and the no-sound driver plays.
    soundFakeReset();
    // With failCreate set even the presence test fails, so init still succeeds but picks the
    // no-sound driver and never makes a device.
    soundFakeState()->failCreate = 1;
    ASSERT_EQ(initSoundSystem(44100, 0, 1, 0, 0, 64, 16), 1);
    EXPECT_STREQ(soundDriverAlias(), "nosound");
    resizeOutputBuffer(384); // does nothing with the no-sound driver
    EXPECT_EQ(soundFakeState()->devicesCreated, 0);
    shutdownSoundSystem();
    // A device whose buffers fail: the driver's init fails and so does the mixer.
    int SoundFakeState::*failures[] = {&SoundFakeState::failPrimary, &SoundFakeState::failSetFormat,
                                        &SoundFakeState::failSecondary, &SoundFakeState::failLock,
                                        &SoundFakeState::failCooperativeLevel};
    // Each failure flag in turn, on a fresh fake, makes init return 0 and leaves no live device;
    // playing a voice then returns -1.
    for (auto failure : failures) {
        soundFakeReset();
        soundFakeState()->*failure = 1;
        EXPECT_EQ(initSoundSystem(44100, 0, 1, 0, 0, 64, 16), 0);
        EXPECT_EQ(soundSystemStarted(), 0);
        EXPECT_EQ(soundFakeState()->devicesLive, 0);
        EXPECT_EQ(playSampleOnVoice(nullptr, 0, 0, 0, 0), -1);
        stopAllVoices();
    }
    soundSelectBackend(SOUND_BACKEND_AUTO);
    soundFakeReset();
}

TEST(DsRawDevice, NullBackendStartsTheGameWithoutAnAudioDevice)
{
    soundSelectBackend(SOUND_BACKEND_NULL);
    ASSERT_EQ(initSoundSystem(44100, 0, 1, 0, 0, 64, 16), 1);
    EXPECT_STREQ(soundDriverAlias(), "dsRaw");
    for (int i = 0; i < 10; ++i)
        updateSoundSystem();
    shutdownSoundSystem();
    // The same over ALSA's null device, fed by the pump thread.
    soundSelectBackend(SOUND_BACKEND_AUTO);
    // With ALSA's null device named, the automatic backend opens output that the pump thread
    // feeds; the resize, disable and enable sequence must still end with a buffer in place.
    soundAlsaSetDeviceName("null");
    ASSERT_EQ(initSoundSystem(44100, 0, 1, 0, 0, 64, 16), 1);
    EXPECT_STREQ(soundDriverAlias(), "dsRaw");
    for (int i = 0; i < 10; ++i)
        updateSoundSystem();
    resizeOutputBuffer(384);
    disableSoundOutput();
    resizeOutputBuffer(16);
    enableSoundOutput();
    updateSoundSystem();
    EXPECT_EQ(status().hasBuffer, 1);
    shutdownSoundSystem();
    // Clearing the name puts back the default device for the tests that follow.
    soundAlsaSetDeviceName(nullptr);
}

} // namespace
