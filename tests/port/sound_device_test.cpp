/*
 * Exercises the sound device layer through its fake, null and ALSA backends. A device is created,
 * buffers are made from a descriptor holding a location flag, a byte size and a wave format, and
 * then buffers are locked and unlocked, played, stopped and asked for their cursors. The fixture
 * resets the fake and selects it for each test; teardown goes back to automatic selection and
 * removes any test clock, so no test's choice leaks into the next. The fake's state struct lets a
 * test read what was written and force any of several calls to fail.
 */
#include "port/sound_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

// Builds 16-bit mono at the given rate: each frame is 2 bytes, so the byte rate is twice the
// sample rate; at 44100 Hz that is 88200 bytes a second.
SoundWaveFormat monoFormat(uint32_t rate)
{
    SoundWaveFormat f{};
    f.formatTag = 1;
    f.channels = 1;
    f.samplesPerSec = rate;
    f.bitsPerSample = 16;
    f.blockAlign = 2;
    f.avgBytesPerSec = rate * 2;
    return f;
}

// The time the null backend reads through fakeClock, so a test sets the time and its cursor
// follows without any waiting.
double fakeSeconds;
double fakeClock() { return fakeSeconds; }

class SoundDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        soundFakeReset();
        soundSelectBackend(SOUND_BACKEND_FAKE);
    }
    void TearDown() override
    {
        soundSelectBackend(SOUND_BACKEND_AUTO);
        soundNullSetClock(nullptr);
    }
};

TEST_F(SoundDeviceTest, FakeBufferLocksWrapAroundAndReportsTheSetCursor)
{
    SoundDevice *device = nullptr;
    ASSERT_EQ(soundDeviceCreate(&device), SOUND_OK);
    EXPECT_STREQ(soundDeviceBackendName(device), "fake");
    SoundWaveFormat format = monoFormat(44100);
    SoundBufferDesc desc{SOUND_BUFFER_LOC_SOFTWARE, 1000, &format};
    SoundBuffer *buffer = nullptr;
    ASSERT_EQ(soundDeviceCreateBuffer(device, &desc, &buffer), SOUND_OK);

    void *p1 = nullptr;
    void *p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    // A 300-byte lock from offset 900 in a 1000-byte buffer wraps: the first part covers 900 to
    // 999 (100 bytes) and the second 0 to 199 (200 bytes).
    ASSERT_EQ(soundBufferLock(buffer, 900, 300, &p1, &n1, &p2, &n2), SOUND_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 200u);
    std::memset(p1, 1, n1);
    std::memset(p2, 2, n2);
    soundBufferUnlock(buffer, p1, n1, p2, n2);
    uint32_t size = 0;
    const uint8_t *data = soundFakeSecondaryData(&size);
    ASSERT_EQ(size, 1000u);
    EXPECT_EQ(data[950], 1);
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(data[199], 2);
    // Byte 200 lies just past the wrapped part and keeps its zero.
    EXPECT_EQ(data[200], 0);

    // Offsets and lengths outside the buffer are refused.
    EXPECT_NE(soundBufferLock(buffer, 1000, 2, &p1, &n1, &p2, &n2), SOUND_OK);
    // Offset 1000 equals the size and 1002 bytes exceed it, so both are refused.
    EXPECT_NE(soundBufferLock(buffer, 0, 1002, &p1, &n1, &p2, &n2), SOUND_OK);

    // The fake reports whatever play cursor the test sets, and fails the query once failPosition
    // is set.
    soundFakeState()->playCursor = 640;
    uint32_t play = 0;
    uint32_t write = 0;
    ASSERT_EQ(soundBufferGetCurrentPosition(buffer, &play, &write), SOUND_OK);
    EXPECT_EQ(play, 640u);
    soundFakeState()->failPosition = 1;
    EXPECT_NE(soundBufferGetCurrentPosition(buffer, &play, &write), SOUND_OK);

    EXPECT_EQ(soundBufferPlay(buffer, SOUND_PLAY_LOOPING), SOUND_OK);
    EXPECT_EQ(soundFakeState()->secondaryPlaying, 1);
    EXPECT_EQ(soundFakeState()->secondaryLooping, 1);
    soundDeviceRelease(device);
    EXPECT_EQ(soundFakeState()->devicesLive, 0);
    // The buffer was never released by itself, so releasing the device is expected to drop it too.
    EXPECT_EQ(soundFakeSecondaryData(&size), nullptr);
}

TEST_F(SoundDeviceTest, FakeRefusesWhatTheTestAsksItToRefuse)
{
    SoundFakeState *fake = soundFakeState();
    SoundDevice *device = nullptr;
    fake->failCreate = 1;
    EXPECT_NE(soundDeviceCreate(&device), SOUND_OK);
    // A failed create must leave the out pointer null.
    EXPECT_EQ(device, nullptr);
    fake->failCreate = 0;
    ASSERT_EQ(soundDeviceCreate(&device), SOUND_OK);

    SoundWaveFormat format = monoFormat(22050);
    SoundBuffer *buffer = nullptr;
    fake->refuseSecondaryFlags = SOUND_BUFFER_GLOBAL_FOCUS;
    SoundBufferDesc flagged{SOUND_BUFFER_GLOBAL_FOCUS, 200, &format};
    EXPECT_NE(soundDeviceCreateBuffer(device, &flagged, &buffer), SOUND_OK);
    SoundBufferDesc plain{0, 200, &format};
    EXPECT_EQ(soundDeviceCreateBuffer(device, &plain, &buffer), SOUND_OK);
    // One refusal was counted, so the plain buffer that succeeded was not refused as well.
    EXPECT_EQ(fake->secondaryRefused, 1);

    // A size that is not whole frames, or no format, is refused.
    SoundBufferDesc odd{0, 201, &format};
    SoundBuffer *other = nullptr;
    // 201 bytes is not a whole number of 2-byte frames.
    EXPECT_NE(soundDeviceCreateBuffer(device, &odd, &other), SOUND_OK);
    SoundBufferDesc noFormat{0, 200, nullptr};
    EXPECT_NE(soundDeviceCreateBuffer(device, &noFormat, &other), SOUND_OK);
    soundDeviceRelease(device);
}

TEST_F(SoundDeviceTest, NullBackendCursorFollowsTheClock)
{
    soundSelectBackend(SOUND_BACKEND_NULL);
    fakeSeconds = 100.0;
    soundNullSetClock(fakeClock);
    SoundDevice *device = nullptr;
    ASSERT_EQ(soundDeviceCreate(&device), SOUND_OK);
    EXPECT_STREQ(soundDeviceBackendName(device), "null");
    SoundWaveFormat format = monoFormat(44100);
    // 28224 bytes is 0.32 seconds at 88200 bytes a second.
    SoundBufferDesc desc{0, 28224, &format};
    SoundBuffer *buffer = nullptr;
    ASSERT_EQ(soundDeviceCreateBuffer(device, &desc, &buffer), SOUND_OK);
    // Starting at 1 shows that the query really wrote 0 for a buffer that has not started playing.
    uint32_t play = 1;
    soundBufferGetCurrentPosition(buffer, &play, nullptr);
    EXPECT_EQ(play, 0u);
    soundBufferPlay(buffer, SOUND_PLAY_LOOPING);
    fakeSeconds = 100.1; // 8820 bytes
    soundBufferGetCurrentPosition(buffer, &play, nullptr);
    // The tolerance of 2 bytes allows for rounding of clock time into bytes; the evenness check
    // below keeps the cursor on whole frames.
    EXPECT_NEAR(static_cast<double>(play), 8820.0, 2.0);
    EXPECT_EQ(play % 2, 0u);
    // 0.5 s at 88200 bytes a second is 44100 bytes, and 44100 - 28224 = 15876 after the loop
    // wraps.
    fakeSeconds = 100.5; // 44100 bytes wrap to 15876
    soundBufferGetCurrentPosition(buffer, &play, nullptr);
    EXPECT_NEAR(static_cast<double>(play), 15876.0, 2.0);
    soundBufferStop(buffer);
    fakeSeconds = 101.0;
    uint32_t stopped = 0;
    soundBufferGetCurrentPosition(buffer, &stopped, nullptr);
    // Once stopped, the cursor stays where it was even as the clock moves on.
    EXPECT_EQ(stopped, play);
    soundDeviceRelease(device);
}

TEST_F(SoundDeviceTest, AutoBackendAlwaysGivesADevice)
{
    soundSelectBackend(SOUND_BACKEND_AUTO);
    SoundDevice *device = nullptr;
    ASSERT_EQ(soundDeviceCreate(&device), SOUND_OK);
    const char *name = soundDeviceBackendName(device);
    // Automatic selection falls back to the null backend, so a device exists even without ALSA.
    EXPECT_TRUE(std::strcmp(name, "alsa") == 0 || std::strcmp(name, "null") == 0) << name;
    SoundWaveFormat format = monoFormat(44100);
    SoundBufferDesc desc{0, 28224, &format};
    SoundBuffer *buffer = nullptr;
    ASSERT_EQ(soundDeviceCreateBuffer(device, &desc, &buffer), SOUND_OK);
    EXPECT_EQ(soundBufferPlay(buffer, SOUND_PLAY_LOOPING), SOUND_OK);
    EXPECT_EQ(soundBufferStop(buffer), SOUND_OK);
    soundDeviceRelease(device);
}

TEST_F(SoundDeviceTest, AlsaPumpMovesTheCursorOnTheNullPcm)
{
    soundSelectBackend(SOUND_BACKEND_AUTO);
    soundAlsaSetDeviceName("null");
    SoundDevice *device = nullptr;
    ASSERT_EQ(soundDeviceCreate(&device), SOUND_OK);
    // Clearing the name right after the create keeps later tests on the default ALSA device.
    soundAlsaSetDeviceName(nullptr);
    if (std::strcmp(soundDeviceBackendName(device), "alsa") != 0) {
        soundDeviceRelease(device);
        GTEST_SKIP() << "no ALSA null device";
    }
    SoundWaveFormat format = monoFormat(44100);
    SoundBufferDesc desc{0, 28224, &format};
    SoundBuffer *buffer = nullptr;
    ASSERT_EQ(soundDeviceCreateBuffer(device, &desc, &buffer), SOUND_OK);
    ASSERT_EQ(soundBufferPlay(buffer, SOUND_PLAY_LOOPING), SOUND_OK);
    uint32_t first = 0;
    soundBufferGetCurrentPosition(buffer, &first, nullptr);
    uint32_t play = first;
    // Polls up to 100 times at 10 ms, about one second in all, for the pump to move the cursor.
    for (int i = 0; i < 100 && play == first; ++i) {
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        soundBufferGetCurrentPosition(buffer, &play, nullptr);
    }
    EXPECT_NE(play, first);
    EXPECT_EQ(play % 2, 0u);
    EXPECT_EQ(soundBufferStop(buffer), SOUND_OK);
    soundDeviceRelease(device);
}

} // namespace
