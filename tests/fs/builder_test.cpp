/*
 * Tests the archive builder end to end. packCreate and packCreateRaw write a header and a zeroed
 * slot table, packAddFiles and packAddFilesRaw add members from a folder or a single file,
 * appendFile copies an archive onto a host file, and packSeal adds a length-and-CRC trailer. Each
 * test writes real files under the fixture's temporary folder and checks the raw bytes with u32At.
 * It then mounts the result with znMountArchive and reads members back through znFileOpen, so the
 * stored data are shown to survive. A swappable compressor hook lets one test force a compression
 * error partway through a file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <lzo1x.h>
#include <string>
#include <vector>

#include "fs_fixture.h"
#include "support/archive_writer.h"

namespace {

using fstest::FsTest;
using fstest::randomBytes;
using fstest::repetitiveBytes;

// Reads the four bytes at offset at in host byte order; the caller must keep at + 4 within the
// string.
uint32_t u32At(const std::string &bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

class BuilderTest : public FsTest {
protected:
    // The working directory is saved here and restored in TearDown because some tests change it,
    // and a leaked change would move the relative paths of later tests.
    void SetUp() override
    {
        FsTest::SetUp();
        ASSERT_TRUE(getCurrentDir(saved_));
    }
    void TearDown() override
    {
        changeDir(saved_);
        FsTest::TearDown();
    }

    // On a failed open this returns nine bytes that no member written in these tests holds, so a
    // missing member shows up as a mismatch rather than a crash.
    std::vector<uint8_t> readMember(const char *name)
    {
        ZnFile *f = znFileOpen(name);
        if (f == nullptr)
            return {1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::vector<uint8_t> out = readAll(f, znFileSize(f));
        znFileClose(f);
        return out;
    }

    // Sized like the other 1023-byte directory buffers passed to getCurrentDir in these tests.
    char saved_[1023];
};

TEST_F(BuilderTest, CreateSizesTheTableAndNamesTheFile)
{
    struct Case {
        const char *name;
        int count;
        const char *file;
        uint32_t slots;
    };
    // The slot count comes from the requested count. Negative and over-large counts become 1024,
    // so 5000 gives 1024 slots, 10 stays 10 and 0 stays 0. The extension is replaced by ".data",
    // so "x.bin" becomes "x.data" and "ten.data" keeps its name.
    const Case cases[] = {
        {"minus", -1, "minus.data", 1024}, {"many", 5000, "many.data", 1024},  {"ten.data", 10, "ten.data", 10},
        {"x.bin", 0, "x.data", 0},         {"all", 1024, "all.data", 1024},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(packCreate(dir_.file(c.name).c_str(), c.count), 1) << c.name;
        std::string bytes = testsupport::readFile(dir_.file(c.file));
        // A 16-byte header followed by 12 bytes per slot: 10 slots give 16 + 120 = 136 bytes, and
        // 0 slots give 16.
        ASSERT_EQ(bytes.size(), 16 + 12 * c.slots) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xDF);
        EXPECT_EQ(static_cast<uint8_t>(bytes[7]), 0x7A);
        EXPECT_EQ(u32At(bytes, 8), 259u);
        EXPECT_EQ(u32At(bytes, 12), c.slots);
        // Every slot starts zeroed, so nothing past the header may be non-zero.
        EXPECT_EQ(bytes.find_first_not_of('\0', 16), std::string::npos);
    }
    ASSERT_EQ(packCreateRaw(dir_.file("raw").c_str(), 3), 1);
    // The raw form writes 258 where packCreate writes 259 in the same header field.
    EXPECT_EQ(u32At(testsupport::readFile(dir_.file("raw.data")), 8), 258u);
    EXPECT_EQ(packCreate(nullptr, 3), 0);
    // Creation fails when the folder that would hold the archive does not exist.
    EXPECT_EQ(packCreate(dir_.file("missing/folder/a").c_str(), 3), 0);
}

TEST_F(BuilderTest, FolderWalkSkipsArchivesAndStopsWhenTheTableIsFull)
{
    // The folder holds one name ending in ".data", one with ".data" inside it, three plain names
    // and a 96-character name, plus a subfolder.
    std::string folder = makeFolder("src", {{"a.data", {1}},
                                            {"b.data.txt", {2}},
                                            {"c", {3}},
                                            {"d", {4}},
                                            {"e", {5}},
                                            {std::string(96, 'l'), {6}}});
    makeDir((folder + "/sub").c_str());
    testsupport::writeFile(folder + "/sub/inner", "x");

    // A relative archive path is taken from the caller's directory.
    ASSERT_TRUE(changeDir(dir_.path().c_str()));
    ASSERT_EQ(packCreate("three", 3), 1);
    // Only three slots exist. "a.data" is passed over as an archive, "b.data.txt", "c" and "d"
    // fill the table, and "e" no longer fits.
    EXPECT_EQ(packAddFiles(0, "src", "three.data"), 3);
    char cwd[1023];
    ASSERT_TRUE(getCurrentDir(cwd));
    char real[1023];
    ASSERT_NE(realpath(dir_.path().c_str(), real), nullptr);
    // After the walk the working directory is back where the caller had it, with getCurrentDir
    // adding a trailing slash.
    EXPECT_EQ(std::string(cwd), std::string(real) + "/");
    // The three-slot table is already full, so a second walk adds nothing.
    EXPECT_EQ(packAddFiles(0, "src", "three.data"), 0);

    ASSERT_EQ(znMountArchive("three.data"), 1);
    EXPECT_EQ(readMember("b.data.txt"), std::vector<uint8_t>{2});
    EXPECT_EQ(readMember("c"), std::vector<uint8_t>{3});
    EXPECT_EQ(readMember("d"), std::vector<uint8_t>{4});
    // Neither the skipped archive, the file that did not fit nor the subfolder's file ended up in
    // the archive.
    EXPECT_EQ(znFileExists("a.data"), 0);
    EXPECT_EQ(znFileExists("e"), 0);
    EXPECT_EQ(znFileExists("inner"), 0);
    znUnmountArchives();

    // Names too long for the hash buffer are passed over.
    ASSERT_EQ(packCreate("wide", 10), 1);
    // With ten slots the walk takes "b.data.txt", "c", "d" and "e"; "a.data" and the 96-character
    // name stay out, giving 4.
    EXPECT_EQ(packAddFiles(0, "src", "wide.data"), 4);
    EXPECT_EQ(packAddFiles(2, "src", "wide.data"), 0);
    EXPECT_EQ(packAddFiles(0, nullptr, "wide.data"), 0);
    EXPECT_EQ(packAddFiles(0, "missing", "wide.data"), 0);
    EXPECT_EQ(packAddFiles(0, "src", "missing.data"), 0);
    // A raw walk refuses a block archive, and a block walk a foreign file.
    EXPECT_EQ(packAddFilesRaw(0, "src", "wide.data"), 0);
    // "src/c" is a one-byte plain file, not an archive, so nothing can be added to it.
    EXPECT_EQ(packAddFiles(0, "src", "src/c"), 0);
}

TEST_F(BuilderTest, SingleFilesGoInUnderTheirBaseName)
{
    std::vector<uint8_t> data = repetitiveBytes(100000, 3);
    makeFolder("deep", {});
    makeFolder("deep/er", {{"file.bin", data}});
    std::string archive = dir_.file("single");
    ASSERT_EQ(packCreateRaw(archive.c_str(), 4), 1);
    archive += ".data";
    // A first argument of 1 adds the one named file instead of walking a folder.
    EXPECT_EQ(packAddFilesRaw(1, dir_.file("deep/er/file.bin").c_str(), archive.c_str()), 1);
    EXPECT_EQ(packAddFilesRaw(1, dir_.file("deep/er/none.bin").c_str(), archive.c_str()), 0);
    EXPECT_EQ(packAddFileRaw(dir_.file("deep/er/").c_str(), archive.c_str()), 0);
    char cwd[1023];
    ASSERT_TRUE(getCurrentDir(cwd));
    // Adding a single file leaves the caller's working directory untouched.
    EXPECT_STREQ(cwd, saved_);
    ASSERT_EQ(znMountArchive(archive.c_str()), 1);
    // The member is stored under its base name and found by base name, so any folder prefix on the
    // lookup is ignored.
    EXPECT_EQ(readMember("other/file.bin"), data);
    // Version 258 keeps the bytes as they are, right after the table.
    std::string bytes = testsupport::readFile(archive);
    // The first slot's field at byte 8 holds the data offset: 16 header bytes plus 4 slots of 12
    // give 64.
    EXPECT_EQ(u32At(bytes, 16 + 8), 16u + 4 * 12);
    EXPECT_EQ(bytes.compare(64, data.size(), std::string(data.begin(), data.end())), 0);
}

int failingCalls;
// Compresses normally except on the second call, where it writes 100 bytes of 0xAB, reports 100
// bytes produced and returns an error. The builder must discard that output.
int failOnSecondCall(const uint8_t *source, size_t length, uint8_t *destination, size_t *destinationLength, void *work)
{
    if (++failingCalls == 2) {
        std::memset(destination, 0xAB, 100);
        *destinationLength = 100;
        return LZO_E_ERROR;
    }
    lzo_uint produced = 0;
    int result = lzo1x_1_compress(source, length, destination, &produced, work);
    *destinationLength = produced;
    return result;
}

TEST_F(BuilderTest, ACompressorErrorStoresThePieceRaw)
{
    // 3 × 32768 + 100 = 98404 bytes, cut into four pieces: three of 32768 bytes and one of 100.
    std::vector<uint8_t> data = repetitiveBytes(3 * 32768 + 100, 5);
    std::string folder = makeFolder("src", {{"f", data}});
    std::string archive = dir_.file("err.data");
    failingCalls = 0;
    packSetCompressor(failOnSecondCall);
    ASSERT_EQ(packCreate(archive.c_str(), 2), 1);
    ASSERT_EQ(packAddFiles(0, folder.c_str(), archive.c_str()), 1);
    packSetCompressor(nullptr);
    // The counter stops at 2, so once one piece fails the compressor is not called again for the
    // rest of the file.
    EXPECT_EQ(failingCalls, 2);

    std::string bytes = testsupport::readFile(archive);
    // The first slot's offset points at the first piece. Each piece has an 8-byte header (stored
    // length, then original length) followed by the stored bytes, and the loop steps over both.
    size_t at = u32At(bytes, 16 + 8);
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (int i = 0; i < 4; ++i) {
        blocks.emplace_back(u32At(bytes, at), u32At(bytes, at + 4));
        at += 8 + u32At(bytes, at);
    }
    // The first piece compressed well, so it is shorter than its 32768 original bytes.
    EXPECT_LT(blocks[0].first, 32768u);
    // A piece whose stored length equals its original length is kept as raw bytes. That holds for
    // the failed piece and for both pieces after it.
    EXPECT_EQ(blocks[1], std::make_pair(32768u, 32768u));
    EXPECT_EQ(blocks[2], std::make_pair(32768u, 32768u));
    EXPECT_EQ(blocks[3], std::make_pair(100u, 100u));
    // Walking the four pieces lands exactly on the end of the file, so nothing follows the last
    // piece.
    EXPECT_EQ(at, bytes.size());
    ASSERT_EQ(znMountArchive(archive.c_str()), 1);
    EXPECT_EQ(readMember("f"), data);
}

TEST_F(BuilderTest, AppendPlacesAnArchiveAfterAHostFile)
{
    std::vector<uint8_t> data = randomBytes(50000, 8);
    std::string folder = makeFolder("src", {{"payload", data}});
    std::string archive = dir_.file("app.data");
    ASSERT_EQ(packCreate(archive.c_str(), 8), 1);
    ASSERT_EQ(packAddFiles(0, folder.c_str(), archive.c_str()), 1);
    std::vector<uint8_t> host = randomBytes(123457, 9);
    host[1000] = 0xDF; // a partial magic in the host's own bytes
    host[1001] = 0xDF;
    std::string hostPath = writeBytes("host.bin", host);
    int archiveSize = static_cast<int>(getFileSize(archive.c_str()));
    // The return value is the number of bytes appended, equal to the archive's size.
    EXPECT_EQ(appendFile(hostPath.c_str(), archive.c_str()), archiveSize);
    EXPECT_EQ(getFileSize(hostPath.c_str()), host.size() + archiveSize);
    // A missing host or a missing archive appends nothing and returns 0.
    EXPECT_EQ(appendFile(dir_.file("none").c_str(), archive.c_str()), 0);
    EXPECT_EQ(appendFile(hostPath.c_str(), dir_.file("none").c_str()), 0);

    // The mount finds the archive at the end of the host despite the host's own bytes in front of
    // it.
    ASSERT_EQ(znMountArchive(hostPath.c_str()), 1);
    EXPECT_EQ(readMember("payload"), data);
}

// A seal records the archive's length and CRC-32 after its data; files
// added later take it off (their data go where it was), and sealing again
// covers them. What the seal covers is checked at the mount.
TEST_F(BuilderTest, SealCoversTheArchiveAndComesOffWhenFilesAreAdded)
{
    std::vector<uint8_t> a = repetitiveBytes(40000, 1);
    std::vector<uint8_t> b = randomBytes(3000, 2);
    std::string archive = dir_.file("sealed.data");
    ASSERT_EQ(packCreate(archive.c_str(), 8), 1);
    ASSERT_EQ(packAddFiles(1, writeBytes("a", a).c_str(), archive.c_str()), 1);
    std::string unsealed = testsupport::readFile(archive);
    ASSERT_EQ(packSeal(archive.c_str()), 1);
    std::string sealed = testsupport::readFile(archive);
    // The trailer is 16 bytes: the 8-byte tag, then the unsealed length and then the CRC-32 of
    // everything before it.
    ASSERT_EQ(sealed.size(), unsealed.size() + 16);
    EXPECT_EQ(sealed.compare(0, unsealed.size(), unsealed), 0);
    EXPECT_EQ(sealed.substr(unsealed.size(), 8), "ZnArcCRC");
    EXPECT_EQ(u32At(sealed, unsealed.size() + 8), unsealed.size());
    EXPECT_EQ(u32At(sealed, unsealed.size() + 12),
              testsupport::crc32Of(reinterpret_cast<const uint8_t *>(unsealed.data()), unsealed.size()));
    // Sealing twice seals once.
    ASSERT_EQ(packSeal(archive.c_str()), 1);
    // A second seal finds the trailer already there and leaves the file byte for byte the same.
    EXPECT_EQ(testsupport::readFile(archive), sealed);

    ASSERT_EQ(packAddFiles(1, writeBytes("b", b).c_str(), archive.c_str()), 1);
    std::string added = testsupport::readFile(archive);
    // Adding a file removes the trailer but keeps the 16-byte header as it was.
    EXPECT_EQ(added.compare(0, 16, unsealed, 0, 16), 0);
    EXPECT_EQ(added.find("ZnArcCRC"), std::string::npos);
    ASSERT_EQ(znMountArchive(archive.c_str()), 1);
    EXPECT_EQ(readMember("b"), b);
    znUnmountArchives();
    ASSERT_EQ(packSeal(archive.c_str()), 1);
    ASSERT_EQ(znMountArchive(archive.c_str()), 1);
    EXPECT_EQ(readMember("a"), a);
    EXPECT_EQ(readMember("b"), b);
    znUnmountArchives();

    // One byte of the member's data changed: the mount says the checksum fails.
    std::string bytes = testsupport::readFile(archive);
    // The trailer takes only the last 16 bytes, so 100 bytes from the end lies inside b's stored
    // data.
    bytes[bytes.size() - 100] ^= 0x04;
    std::string damaged = writeBytes("damaged.data", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(znMountArchive(damaged.c_str()), 0);
    // rfind with position 0 tests that the message starts with this text.
    EXPECT_EQ(std::string(znArchiveMountError()).rfind("its checksum fails (CRC-32 ", 0), 0u) << znArchiveMountError();
    EXPECT_EQ(packSeal(nullptr), 0);
    EXPECT_EQ(packSeal(dir_.file("none.data").c_str()), 0);
}

} // namespace
