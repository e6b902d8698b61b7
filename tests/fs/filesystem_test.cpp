/*
 * Tests the virtual file layer, which serves reads from a mounted archive or from disk.
 * znFsComputeSize and znFsInit size and place the tables in a caller's memory block, and
 * znFileOpen finds a path among archive members or on disk. Reads, seeks and tells then work on
 * either kind of handle. mountMember builds a one-member archive with ArchiveWriter and mounts it,
 * so the same checks run against both a member and a plain file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fs_fixture.h"
#include "support/archive_writer.h"

namespace {

using fstest::FsTest;
using fstest::randomBytes;
using testsupport::ArchiveWriter;

class FileSystemTest : public FsTest {
protected:
    // Each call overwrites "game.data" with an eight-slot archive of the given version holding one
    // member, then mounts it.
    void mountMember(const std::string &name, const std::vector<uint8_t> &bytes, uint32_t version = 259)
    {
        ArchiveWriter writer(version, 8);
        writer.addMember(name, bytes);
        std::string path = writeBytes("game.data", writer.bytes());
        ASSERT_EQ(znMountArchive(path.c_str()), 1);
    }
};

TEST_F(FileSystemTest, MemoryNeedFollowsTheConfiguration)
{
    ZnFsConfig config{1024, 3, 1024, 0, 95, 0, nullptr};
    ASSERT_EQ(znFsComputeSize(&config), 1);
    // The requested count of 3 comes back as 2.
    EXPECT_EQ(config.archiveCount, 2);
    EXPECT_EQ(config.memorySize, 122976);
    config.archiveCount = 1;
    ASSERT_EQ(znFsComputeSize(&config), 1);
    // Going from two archives to one lowers the need by 48 bytes, from 122976 to 122928.
    EXPECT_EQ(config.memorySize, 122928);
    EXPECT_EQ(znFsComputeSize(nullptr), 0);

    // A block that is smaller than the need, or missing, is refused.
    std::vector<uint8_t> block(122927);
    config.memoryBlock = block.data();
    config.memorySize = 122927;
    // A block one byte short of the computed need is refused.
    EXPECT_EQ(znFsInit(&config), 0);
    config.memoryBlock = nullptr;
    config.memorySize = 122928;
    EXPECT_EQ(znFsInit(&config), 0);
    EXPECT_EQ(znFsInit(nullptr), 0);

    // A block whose start is not aligned still holds the tables.
    std::vector<uint8_t> odd(122928 + 1);
    // The block starts one byte past an allocation, so it is unaligned.
    config.memoryBlock = odd.data() + 1;
    ASSERT_EQ(znFsInit(&config), 1);
    ZnFsConfig kept{};
    znFsGetConfig(&kept);
    EXPECT_EQ(kept.memorySize, 122928);
    EXPECT_EQ(kept.memoryBlock, odd.data() + 1);
    ArchiveWriter writer(259, 1024);
    writer.addMember("m", {9});
    ASSERT_EQ(znMountArchive(writeBytes("a.data", writer.bytes()).c_str()), 1);
    nameListAdd("x");
    nameListForEach([](const char *) { return 1; });
    ZnFile *f = znFileOpen("m");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(znFileGetc(f), 9);
    znFileClose(f);
    znUnmountArchives();
    // Reinitialises with the fixture's settings because the odd vector is freed at the end of the
    // test and must not stay in use.
    ASSERT_TRUE(initFs(1024, 2, 1024, 1024, 95));
}

TEST_F(FileSystemTest, OpenRefusesBadPathsWithoutPushing)
{
    std::string file = writeBytes("x.bin", {1, 2, 3});
    ZnFile *f = znFileOpen(file.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(znFileOpen(nullptr), nullptr);
    EXPECT_EQ(znFileOpen(""), nullptr);
    EXPECT_EQ(znFileOpen((dir_.path() + "/").c_str()), nullptr);
    EXPECT_EQ(znFileOpen(dir_.path().c_str()), nullptr);
    EXPECT_EQ(znFileOpen(dir_.file("missing").c_str()), nullptr);
    // A 1100-character path is refused.
    EXPECT_EQ(znFileOpen(std::string(1100, 'p').c_str()), nullptr);
    EXPECT_EQ(znFileSize(f), 3);
    EXPECT_EQ(znFileGetc(f), 1);
    // Close returns 0 both on success and for a null handle.
    EXPECT_EQ(znFileClose(f), 0);
    EXPECT_EQ(znFileClose(nullptr), 0);
    EXPECT_EQ(znFileRead(nullptr, 1, 1, nullptr), 0);
}

TEST_F(FileSystemTest, DiskFilesOpenBesideAMountedArchive)
{
    std::vector<uint8_t> disk = randomBytes(40000, 3);
    std::string path = writeBytes("loose.bin", disk);
    EXPECT_EQ(znFileExists(path.c_str()), 1);

    mountMember("member", {1, 2});
    ZnFile *f = znFileOpen(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f, 40000), disk);
    EXPECT_EQ(znFileClose(f), 0);
    // With an archive mounted, the existence check on the disk path returns 0, yet open and the
    // size query still reach the disk file.
    EXPECT_EQ(znFileExists(path.c_str()), 0);
    EXPECT_EQ(znFileSizeByName(path.c_str()), 40000);
    // Members are matched by base name, so a folder prefix does not matter.
    EXPECT_EQ(znFileExists("any/member"), 1);
    EXPECT_EQ(znFileSizeByName("member"), 2);
    EXPECT_EQ(znFileSizeByName(dir_.file("missing").c_str()), 0);
    EXPECT_EQ(znFileExists(nullptr), 0);
}

TEST_F(FileSystemTest, ReadsStopExactlyAtTheEnd)
{
    std::vector<uint8_t> data = randomBytes(50, 4);
    for (bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "member" : "plain");
        std::string path = writeBytes("fifty", data);
        if (archive)
            mountMember("fifty", data);
        ZnFile *f = znFileOpen(path.c_str());
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> got(50);
        // The return value counts bytes: 4 × 10 gives 40.
        ASSERT_EQ(znFileRead(got.data(), 4, 10, f), 40);
        // A request for 11 bytes with 10 left reads nothing and marks the handle as not good.
        EXPECT_EQ(znFileRead(got.data() + 40, 1, 11, f), 0);
        EXPECT_EQ(znFileGood(f), 0);
        znFileClose(f);
        f = znFileOpen(path.c_str());
        ASSERT_EQ(znFileRead(got.data(), 4, 10, f), 40);
        // 2 × 5 is exactly the 10 bytes remaining, so all of them are read and the handle stays
        // good.
        EXPECT_EQ(znFileRead(got.data() + 40, 2, 5, f), 10);
        EXPECT_EQ(znFileGood(f), 1);
        EXPECT_EQ(got, data);
        EXPECT_EQ(znFileRead(got.data(), 0, 5, f), 0);
        // A zero element size and a product of 2^32 bytes both read nothing.
        EXPECT_EQ(znFileRead(got.data(), 1 << 20, 1 << 12, f), 0);
        znFileClose(f);
        znUnmountArchives();
    }
}

TEST_F(FileSystemTest, SeekOnAMemberReopensAndReadsForward)
{
    std::vector<uint8_t> data = randomBytes(100000, 5);
    for (uint32_t version : {259u, 258u}) {
        SCOPED_TRACE(version);
        mountMember("seek.bin", data, version);
        ZnFile *f = znFileOpen("seek.bin");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> got(5000);
        ASSERT_EQ(znFileRead(got.data(), 1, 5000, f), 5000);
        auto next = [&] { return static_cast<uint8_t>(znFileGetc(f)); };
        ASSERT_EQ(znFileSeek(&f, 0, 0), 0);
        EXPECT_EQ(znFileTell(f), 0);
        EXPECT_EQ(next(), data[0]);
        // Whence 0 is from the start, 1 from the current position and 2 back from the end. After
        // the read at 40000 the position is 40001, so moving forward 10 reaches 40011.
        ASSERT_EQ(znFileSeek(&f, 40000, 0), 0);
        EXPECT_EQ(next(), data[40000]);
        ASSERT_EQ(znFileSeek(&f, 10, 1), 0);
        EXPECT_EQ(next(), data[40011]);
        ASSERT_EQ(znFileSeek(&f, 100, 2), 0);
        EXPECT_EQ(znFileTell(f), 99900);
        EXPECT_EQ(next(), data[99900]);
        // Seeks that would land before the start, a negative relative offset and an unknown whence
        // of 7 all return 1.
        EXPECT_EQ(znFileSeek(&f, 100001, 2), 1);
        EXPECT_EQ(znFileSeek(&f, -1, 1), 1);
        EXPECT_EQ(znFileSeek(&f, 0, 7), 1);
        ASSERT_EQ(znFileSeek(&f, 100000, 0), 0);
        // Seeking to the very end is allowed, but a step past it is refused.
        EXPECT_EQ(znFileSeek(&f, 1, 1), 1);
        EXPECT_EQ(znFileSeek(nullptr, 0, 0), 1);
        znFileClose(f);
        znUnmountArchives();
    }
}

TEST_F(FileSystemTest, SeekOnAPlainFileRepositionsInWindowSteps)
{
    std::vector<uint8_t> data = randomBytes(200000, 6);
    ZnFile *f = znFileOpen(writeBytes("plain.bin", data).c_str());
    ASSERT_NE(f, nullptr);
    ZnFile *first = f;
    auto next = [&] { return static_cast<uint8_t>(znFileGetc(f)); };
    struct Step {
        int offset;
        int whence;
    };
    const Step steps[] = {{10, 0}, {20000, 0}, {150000, 0}, {5, 0}, {70000, 0}, {99999, 0}, {3, 1}, {1, 2}, {65536, 0}};
    int position = 0;
    for (const Step &s : steps) {
        ASSERT_EQ(znFileSeek(&f, s.offset, s.whence), 0) << s.offset;
        // Tracks the expected position: each read by next() moves it forward one, and whence 2
        // counts back from 200000.
        position = s.whence == 0 ? s.offset : s.whence == 1 ? position + s.offset : 200000 - s.offset;
        EXPECT_EQ(znFileTell(f), position);
        EXPECT_EQ(next(), data[position]) << s.offset;
        ++position;
    }
    // Past the end fails; going back makes the file good again.
    char two[2];
    // The position is now 199999, so a two-byte read fails and clears the good state, while a
    // later absolute seek restores it.
    ASSERT_EQ(znFileSeek(&f, 1, 2), 0);
    EXPECT_EQ(znFileRead(two, 1, 2, f), 0);
    EXPECT_EQ(znFileGood(f), 0);
    ASSERT_EQ(znFileSeek(&f, 0, 0), 0);
    EXPECT_EQ(znFileGood(f), 1);
    EXPECT_EQ(next(), data[0]);
    // A failed seek keeps a usable handle.
    EXPECT_EQ(znFileSeek(&f, -5, 0), 1);
    EXPECT_EQ(znFileSeek(&f, 300000, 0), 1);
    EXPECT_NE(f, nullptr);
    (void)first;
    znFileClose(f);
}

TEST_F(FileSystemTest, ARepositioningSeekReadsAPlainFileAgainAfterAFailedRefill)
{
    // The file is cut while open: the second window cannot be filled.
    std::vector<uint8_t> data = randomBytes(100000, 7);
    std::string path = writeBytes("cut.bin", data);
    ZnFile *f = znFileOpen(path.c_str());
    ASSERT_NE(f, nullptr);
    // Truncated to 40000 bytes after the open, so the first 32768 bytes are still read, but the
    // next byte cannot be filled and getc returns -1.
    ASSERT_EQ(truncate(path.c_str(), 40000), 0);
    std::vector<uint8_t> got(32768);
    ASSERT_EQ(znFileRead(got.data(), 1, 32768, f), 32768);
    EXPECT_EQ(znFileGetc(f), -1);
    EXPECT_EQ(znFileSeek(&f, 1, 1), 1);
    // Back to the start: the stream is repositioned and reads again.
    ASSERT_EQ(znFileSeek(&f, 0, 0), 0);
    ASSERT_EQ(znFileRead(got.data(), 1, 10, f), 10);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 10, data.begin()));
    ASSERT_EQ(znFileSeek(&f, 20000, 0), 0);
    EXPECT_EQ(static_cast<uint8_t>(znFileGetc(f)), data[20000]);
    znFileClose(f);
}

} // namespace
