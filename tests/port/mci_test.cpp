/*
 * Drives the MCI string interface through a scripted fake CD backend and checks what the host
 * backend answers. The fixture resets the fake's state before selecting it and restores the host
 * backend afterwards, so every test starts from an empty fake and later tests see the default
 * backend. Tests script a disc with start times, send command strings, then check the return
 * codes, the reply text, and the fake's recorded state.
 */
#include "port/mci.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class MciTest : public testing::Test {
protected:
    void SetUp() override
    {
        fakeCdReset();
        mciSelectCdBackend(CD_BACKEND_FAKE);
    }
    void TearDown() override { mciSelectCdBackend(CD_BACKEND_HOST); }

    int send(const char *command)
    {
        // Marks the buffer first so a test can tell that the call wrote or cleared the reply.
        reply[0] = 'x';
        return mciSendString(command, reply, sizeof reply);
    }
    char reply[64];
};

TEST(MciHost, EveryCommandFindsNoCdDrive)
{
    mciSelectCdBackend(CD_BACKEND_HOST);
    // The buffer starts non-empty so the check below proves that a refused command empties the
    // reply.
    char reply[16] = "junk";
    EXPECT_EQ(mciSendString("open cdaudio", reply, sizeof reply), MCI_ERROR_NO_CD_DRIVE);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(mciSendString("status cdaudio media present", reply, sizeof reply), MCI_ERROR_NO_CD_DRIVE);
}

TEST_F(MciTest, ScriptedDiscAnswersStatusQueries)
{
    const int starts[] = {2, 200, 431};
    fakeCdInsertDisc(starts, 3);
    // The fake stores starts in frames at 75 per second, so track 2's 200 seconds plus these 40
    // frames reads back as 03:20:40.
    fakeCdState()->trackStartFrames[2] += 40; // frames are part of the reply
    ASSERT_EQ(send("open cdaudio"), MCI_OK);
    ASSERT_EQ(send("status cdaudio number of tracks"), MCI_OK);
    EXPECT_STREQ(reply, "3");
    ASSERT_EQ(send("status cdaudio position track 2"), MCI_OK);
    EXPECT_STREQ(reply, "03:20:40");
    ASSERT_EQ(send("status cdaudio position track 3"), MCI_OK);
    EXPECT_STREQ(reply, "07:11:00");
    // Only three tracks are scripted, so track 4 is out of range, and the reply is emptied rather
    // than left holding the earlier answer.
    EXPECT_EQ(send("status cdaudio position track 4"), MCI_ERROR_OUT_OF_RANGE);
    EXPECT_STREQ(reply, "");
    ASSERT_EQ(send("status cdaudio mode wait"), MCI_OK);
    EXPECT_STREQ(reply, "stopped");
    ASSERT_EQ(send("play cdaudio from 03:20:00"), MCI_OK);
    // 03:20:00 is 3*60+20 = 200 seconds, or 15000 frames at 75 per second.
    EXPECT_EQ(fakeCdState()->lastPlayFrames, 200 * 75);
    ASSERT_EQ(send("status cdaudio mode wait"), MCI_OK);
    EXPECT_STREQ(reply, "playing");
    ASSERT_EQ(send("pause cdaudio"), MCI_OK);
    ASSERT_EQ(send("status cdaudio mode wait"), MCI_OK);
    EXPECT_STREQ(reply, "paused");
    fakeCdEjectDisc();
    ASSERT_EQ(send("status cdaudio mode wait"), MCI_OK);
    EXPECT_STREQ(reply, "not ready");
    ASSERT_EQ(send("status cdaudio media present"), MCI_OK);
    EXPECT_STREQ(reply, "false");
    // Index 0 is expected to hold the most recently sent command.
    EXPECT_STREQ(fakeCdCommand(0), "status cdaudio media present");
}

TEST_F(MciTest, MalformedCommandsAreRefused)
{
    const int starts[] = {2, 200};
    fakeCdInsertDisc(starts, 2);
    ASSERT_EQ(send("open cdaudio"), MCI_OK);
    const char *bad[] = {
        "",
        "cdaudio",
        "open waveaudio",
        "status cdaudio",
        "status cdaudio position track",
        "status cdaudio position track x2",
        "play cdaudio from 3:99:00",
        "play cdaudio from 03:20",
        "play cdaudio from 03:20:75",
        "play cdaudio from ::",
        "play cdaudio from 0000003:00:00",
        "status cdaudio position track 1 and many more words after it",
        "status cdaudio position track 1111111111111111111111111111111111111111",
        "eject cdaudio",
    };
    for (const char *command : bad)
        EXPECT_NE(send(command), MCI_OK) << command;
    // A null command must be refused rather than read.
    EXPECT_NE(mciSendString(nullptr, reply, sizeof reply), MCI_OK);
    // A short reply buffer gets a bounded, terminated copy.
    char tiny[4];
    ASSERT_EQ(mciSendString("status cdaudio position track 2", tiny, sizeof tiny), MCI_OK);
    // Four bytes hold three characters and the terminator, so "03:20:00" is cut to "03:".
    EXPECT_STREQ(tiny, "03:");
}

TEST_F(MciTest, ClosedDeviceAndRefusalsFromTheScript)
{
    const int starts[] = {2, 200};
    fakeCdInsertDisc(starts, 2);
    // Status queries need an open device even when a disc is inserted.
    EXPECT_EQ(send("status cdaudio number of tracks"), MCI_ERROR_DEVICE_NOT_OPEN);
    fakeCdState()->refuseOpen = 1;
    EXPECT_NE(send("open cdaudio"), MCI_OK);
    fakeCdState()->refuseOpen = 0;
    ASSERT_EQ(send("open cdaudio"), MCI_OK);
    fakeCdState()->refusePlay = 1;
    EXPECT_NE(send("play cdaudio from 00:02:00"), MCI_OK);
    // A refused play must not reach the fake's play counter.
    EXPECT_EQ(fakeCdState()->playCount, 0);
    ASSERT_EQ(send("close cdaudio"), MCI_OK);
    EXPECT_EQ(fakeCdState()->open, 0);
}

} // namespace
