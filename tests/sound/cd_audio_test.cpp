/*
 * Checks the CD audio layer against a fake drive that records its commands and play count, with a
 * clock that moves only when a test moves it. Discs are given as track start seconds. Once a track
 * plays, each update compares the elapsed fake seconds with the next later track start and plays
 * the track again when that start is reached. Pause, disc swaps, stalls and closing are checked
 * through the recorded commands, read newest first.
 */
#include "sound/cd_audio.h"

#include "port/mci.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The time the layer reads through setCdAudioClock; tests advance it by hand so that elapsed
// seconds are exact.
time_t clockNow;
time_t fakeClock() { return clockNow; }

class CdAudioTest : public testing::Test {
protected:
    // Resetting the fake and setting the clock to 1000 before installing it gives every test the
    // same empty drive and the same starting second.
    void SetUp() override
    {
        fakeCdReset();
        mciSelectCdBackend(CD_BACKEND_FAKE);
        clockNow = 1000;
        setCdAudioClock(fakeClock);
    }
    void TearDown() override
    {
        cdAudioClose();
        mciSelectCdBackend(CD_BACKEND_HOST);
        setCdAudioClock(nullptr);
    }
    void insert(std::initializer_list<int> starts)
    {
        fakeCdInsertDisc(starts.begin(), static_cast<int>(starts.size()));
    }
    int plays() { return fakeCdState()->playCount; }
    // Command 0 is the newest, so this is the play command only when nothing was sent after it; it
    // is empty when no play was ever recorded.
    std::string lastPlay() { return fakeCdState()->lastPlayFrames < 0 ? "" : fakeCdCommand(0); }
    // Runs the follow-up once a second for the given seconds.
    void follow(int seconds)
    {
        // The clock moves before each update, so follow(n) advances exactly n seconds and each
        // second is seen by one update.
        for (int i = 0; i < seconds; ++i) {
            ++clockNow;
            cdAudioUpdate(1);
        }
    }
};

TEST(CdAudioHost, NoCdDriveLeavesCdAudioDisabled)
{
    mciSelectCdBackend(CD_BACKEND_HOST);
    cdAudioOpen();
    EXPECT_EQ(cdAudioEnabled(), 0);
    EXPECT_EQ(cdAudioPlayTrack(1), 0);
    EXPECT_EQ(cdAudioTrackCount(), 0);
    EXPECT_EQ(cdAudioTrackStart(1), 0);
    EXPECT_EQ(cdAudioIsReady(), 0);
    EXPECT_EQ(cdAudioMediaPresent(), 0);
    cdAudioUpdate(1);
    cdAudioPause();
    cdAudioClose();
}

// A disc with a single track leaves the layer disabled, and no later call sends any command to the
// drive.
TEST_F(CdAudioTest, OneTrackDiscStaysDisabled)
{
    insert({2});
    cdAudioOpen();
    EXPECT_EQ(cdAudioEnabled(), 0);
    int commands = fakeCdState()->commandCount;
    EXPECT_EQ(cdAudioPlayTrack(1), 0);
    cdAudioPause();
    cdAudioRewind();
    cdAudioUpdate(1);
    cdAudioClose();
    EXPECT_EQ(fakeCdState()->commandCount, commands);
}

TEST_F(CdAudioTest, PlayingATrackRestartsItAtItsEnd)
{
    insert({2, 62, 180});
    cdAudioOpen();
    ASSERT_EQ(cdAudioEnabled(), 1);
    EXPECT_EQ(cdAudioTrackCount(), 3);
    EXPECT_EQ(cdAudioTrackStart(2), 62);
    EXPECT_EQ(cdAudioTrackStart(4), 0);
    // A bare open follows nothing: no track is played from 00:00.
    follow(3);
    EXPECT_EQ(plays(), 0);
    ASSERT_EQ(cdAudioPlayTrack(2), 1);
    EXPECT_EQ(lastPlay(), "play cdaudio from 01:02:00");
    EXPECT_EQ(cdAudioIsPlaying(), 1);
    // Track 2 runs from 62 s to track 3's start at 180 s, which is 118 s; after 117 one-second
    // updates the position is 179, so there has been no replay yet.
    follow(117); // second 179, one before the end
    EXPECT_EQ(plays(), 1);
    follow(1);
    EXPECT_EQ(plays(), 2);
    EXPECT_EQ(lastPlay(), "play cdaudio from 01:02:00");
    follow(10);
    EXPECT_EQ(plays(), 2);
}

TEST_F(CdAudioTest, TrackEndSkipsATrackStartingAtTheSameSecond)
{
    // Tracks 3 and 4 both start at 200, so track 3's end is taken from track 5's start at 300,
    // which is 100 seconds after play.
    insert({2, 100, 200, 200, 300});
    cdAudioOpen();
    ASSERT_EQ(cdAudioPlayTrack(3), 1);
    EXPECT_EQ(lastPlay(), "play cdaudio from 03:20:00");
    follow(99);
    EXPECT_EQ(plays(), 1);
    follow(1); // track 5's start, second 300
    EXPECT_EQ(plays(), 2);
}

// The last track has no later start, so no end is known and it is never replayed.
TEST_F(CdAudioTest, LastTrackPlaysOut)
{
    insert({2, 100, 200});
    cdAudioOpen();
    ASSERT_EQ(cdAudioPlayTrack(3), 1);
    follow(400);
    EXPECT_EQ(plays(), 1);
}

TEST_F(CdAudioTest, StallStopsTheFollowUp)
{
    insert({2, 100, 200});
    cdAudioOpen();
    ASSERT_EQ(cdAudioPlayTrack(1), 1);
    follow(10);
    // The clock jumps five seconds with no update, which leaves six seconds between two updates;
    // after that gap no replay comes, however long following runs.
    clockNow += 5; // a long level load
    follow(200);
    EXPECT_EQ(plays(), 1);
    // Playing a track again brings the follow-up back.
    ASSERT_EQ(cdAudioPlayTrack(1), 1);
    follow(98);
    EXPECT_EQ(plays(), 3);
}

TEST_F(CdAudioTest, PauseAndResume)
{
    insert({2, 100, 200});
    cdAudioOpen();
    ASSERT_EQ(cdAudioPlayTrack(2), 1);
    follow(30);
    cdAudioPause();
    EXPECT_EQ(fakeCdCommand(0), std::string("pause cdaudio"));
    EXPECT_EQ(cdAudioIsPaused(), 1);
    // Sixty seconds pass while paused, yet the resume plays from 100 + 30 = 130 s (02:10:00), so
    // paused time is not counted and the end at 200 comes 70 updates later.
    clockNow += 60; // iconified for a minute
    cdAudioUpdate(1);
    EXPECT_EQ(lastPlay(), "play cdaudio from 02:10:00");
    EXPECT_EQ(cdAudioIsPlaying(), 1);
    // Following goes on from the resumed position and restarts at the end.
    follow(69);
    EXPECT_EQ(plays(), 2);
    follow(1);
    EXPECT_EQ(plays(), 3);
    EXPECT_EQ(lastPlay(), "play cdaudio from 01:40:00");
}

TEST_F(CdAudioTest, DiscSwapWhilePausedPlaysTheTrackOfTheNewDisc)
{
    insert({2, 100, 200});
    cdAudioOpen();
    ASSERT_EQ(cdAudioPlayTrack(2), 1);
    follow(20);
    cdAudioPause();
    // The new disc's track 2 starts at 150, and the resume plays from that start (02:30:00), not
    // from the old position; its end at 320 is 170 seconds on.
    insert({2, 150, 320, 400});
    cdAudioUpdate(1);
    EXPECT_EQ(lastPlay(), "play cdaudio from 02:30:00");
    follow(169);
    EXPECT_EQ(plays(), 2);
    follow(1);
    EXPECT_EQ(plays(), 3);
}

TEST_F(CdAudioTest, DiscRemovedWhilePausedDisables)
{
    insert({2, 100, 200});
    cdAudioOpen();
    ASSERT_EQ(cdAudioPlayTrack(1), 1);
    cdAudioPause();
    fakeCdEjectDisc();
    cdAudioUpdate(1);
    EXPECT_EQ(cdAudioEnabled(), 0);
    EXPECT_EQ(cdAudioPlayTrack(1), 0);
}

TEST_F(CdAudioTest, CloseStopsAPlayingDevice)
{
    insert({2, 100, 200});
    cdAudioOpen();
    ASSERT_EQ(cdAudioPlayTrack(1), 1);
    cdAudioClose();
    EXPECT_EQ(fakeCdCommand(0), std::string("close cdaudio"));
    // Index 1 is the older command, so stop is sent before close.
    EXPECT_EQ(fakeCdCommand(1), std::string("stop cdaudio"));
    EXPECT_EQ(fakeCdState()->open, 0);
    EXPECT_EQ(cdAudioEnabled(), 0);
    // Rewind sends stop and seek only while enabled.
    cdAudioOpen();
    cdAudioRewind();
    EXPECT_EQ(fakeCdCommand(0), std::string("seek cdaudio to start"));
    EXPECT_EQ(fakeCdCommand(1), std::string("stop cdaudio"));
}

TEST_F(CdAudioTest, RefusedPlayReturnsZero)
{
    insert({2, 100, 200});
    cdAudioOpen();
    // With refusePlay set, the fake refuses the play command and cdAudioPlayTrack reports 0.
    fakeCdState()->refusePlay = 1;
    EXPECT_EQ(cdAudioPlayTrack(2), 0);
}

} // namespace
