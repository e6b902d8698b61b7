/*
 * Checks the archive layer of the file system. It packs folders into archives, mounts them from
 * files, from host files or from in-memory images, and reads members through the ZnFile calls. The
 * fixture builds archives with the packer functions or byte by byte with ArchiveWriter, mounts
 * them, opens members by path and compares what comes back with the bytes that went in. blocksOf
 * parses a written archive directly so tests can check the block layout. In that layout, the word
 * at offset 12 is the entry count, 12-byte entries of hash, size and offset start at 16, and each
 * member's data is a chain of 8-byte block headers, each followed by its stored bytes. Malformed
 * archives are built from a table of cases and must be refused with a given message or must mount
 * and fail their reads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <lzo1x.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "fs_fixture.h"
#include "support/archive_writer.h"

namespace {

using fstest::FsTest;
using fstest::randomBytes;
using fstest::repetitiveBytes;
using testsupport::ArchiveBlock;
using testsupport::ArchiveWriter;

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

class ArchiveTest : public FsTest {
protected:
    // Packs folder into a new archive of the given version and mounts it.
    std::string packAndMount(const std::string &folder, bool raw, int expectedFiles)
    {
        // Each mode writes its own file name in the test directory. The tests label the raw packer
        // calls version 258 and the others version 259.
        std::string archive = dir_.file(raw ? "raw.data" : "blocks.data");
        EXPECT_EQ(raw ? packCreateRaw(archive.c_str(), 64) : packCreate(archive.c_str(), 64), 1);
        // The packer returns how many files it added, which must equal expectedFiles. A mismatch
        // is only reported, so the archive is still mounted and its path returned.
        EXPECT_EQ(raw ? packAddFilesRaw(0, folder.c_str(), archive.c_str()) : packAddFiles(0, folder.c_str(), archive.c_str()),
                  expectedFiles);
        EXPECT_EQ(znMountArchive(archive.c_str()), 1);
        return archive;
    }

    // Writes bytes to a file named name and requires the mount to return expected (1 mounted, 0
    // refused). The path is returned so callers can open it as a plain file too.
    std::string mountBytes(const std::string &name, const std::vector<uint8_t> &bytes, int expected = 1)
    {
        std::string path = writeBytes(name, bytes);
        EXPECT_EQ(znMountArchive(path.c_str()), expected) << name;
        return path;
    }

    // The blocks {stored, raw} of the member baseName in an archive file.
    static std::vector<std::pair<uint32_t, uint32_t>> blocksOf(const std::string &archive, const std::string &baseName)
    {
        std::string bytes = testsupport::readFile(archive);
        // Reads the 32-bit word at byte at, in host byte order, with no bounds check, so only
        // well-formed archives may be passed in.
        auto u32 = [&](size_t at) {
            uint32_t v = 0;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        uint32_t hash = testsupport::archiveHashOf(baseName);
        std::vector<std::pair<uint32_t, uint32_t>> blocks;
        // The count stored at offset 12 bounds the table. Entry e sits at 16 + 12e and holds hash,
        // size and data offset in that order.
        for (uint32_t e = 0; e < u32(12); ++e) {
            size_t at = 16 + e * 12;
            // Every entry whose hash matches contributes, so duplicate names concatenate their
            // block lists.
            if (u32(at) != hash)
                continue;
            uint32_t size = u32(at + 4);
            size_t offset = u32(at + 8);
            // Walks {stored, raw} headers until the raw lengths reach the member's size. The next
            // header lies 8 + stored bytes on. For a 40000-byte member, block 0 gives raw 32768
            // (done 32768), block 1 gives 7232 (done 40000), and the walk stops. A size-0 member
            // yields no blocks.
            for (uint32_t done = 0; done < size;) {
                blocks.emplace_back(u32(offset), u32(offset + 4));
                done += u32(offset + 4);
                offset += 8 + u32(offset);
            }
        }
        return blocks;
    }
};

TEST_F(ArchiveTest, MembersRoundTripByteForByteInBothVersions)
{
    // Sizes around the 32768-byte block cover an empty member, one byte, one block short by a
    // byte, exactly one block and one byte over. Each member gets its own seed.
    const size_t sizes[] = {0, 1, 32767, 32768, 32769};
    Files files;
    for (size_t i = 0; i < std::size(sizes); ++i)
        files.emplace_back("m" + std::to_string(sizes[i]), randomBytes(sizes[i], static_cast<uint32_t>(i)));
    // Two multi-megabyte members, one random and one repetitive, give long chains of blocks with
    // very different content.
    files.emplace_back("random.bin", randomBytes(3 * 1024 * 1024 + 17, 99));
    files.emplace_back("repeat.bin", repetitiveBytes(4 * 1024 * 1024 + 5, 7));
    std::string folder = makeFolder("src", files);

    // The same folder is packed once per version. Archives are unmounted at the end of each pass,
    // so only one is mounted at a time.
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "version 258" : "version 259");
        packAndMount(folder, raw, static_cast<int>(files.size()));
        for (const auto &[name, bytes] : files) {
            SCOPED_TRACE(name);
            int size = static_cast<int>(bytes.size());
            // The directory prefix was never stored in the archive. The member is found because
            // lookup uses the base name.
            ZnFile *f = znFileOpen(("some/folder/" + name).c_str());
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(znFileSize(f), size);
            EXPECT_EQ(fstest::FsTest::readAll(f, size), bytes);
            // After reading exactly size bytes the handle is still good and positioned at size.
            // One more byte returns 0 and clears good.
            EXPECT_EQ(znFileGood(f), 1);
            EXPECT_EQ(znFileTell(f), size);
            char extra;
            EXPECT_EQ(znFileRead(&extra, 1, 1, f), 0);
            EXPECT_EQ(znFileGood(f), 0);

            // Again from the start in pieces that straddle the window.
            ASSERT_EQ(znFileSeek(&f, 0, 0), 0);
            std::vector<uint8_t> again;
            // 4099 does not divide 32768, so pieces cross block boundaries at varying offsets. For
            // example, 8 pieces take 32792 bytes, which is 24 past the first block.
            uint8_t piece[4099];
            for (int left = size; left > 0;) {
                int n = left < 4099 ? left : 4099;
                ASSERT_EQ(znFileRead(piece, 1, n, f), n);
                again.insert(again.end(), piece, piece + n);
                left -= n;
            }
            EXPECT_EQ(again, bytes);
            EXPECT_EQ(znFileClose(f), 0);
        }
        znUnmountArchives();
    }
}

TEST_F(ArchiveTest, BlocksFollowTheFormat)
{
    // mixed is 32768 repetitive bytes, 32768 random bytes, then a copy of the first 32768: 98304
    // bytes in three blocks.
    std::vector<uint8_t> mixed = repetitiveBytes(32768, 1);
    std::vector<uint8_t> noise = randomBytes(32768, 2);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 32768);
    // Worked sizes: ones is 40000 = 32768 + 7232, exact fills one block, over spills a single byte
    // into a second, and empty has no blocks.
    Files files = {
        {"ones", std::vector<uint8_t>(40000, 'x')},
        {"exact", repetitiveBytes(32768, 3)},
        {"over", repetitiveBytes(32769, 4)},
        {"empty", {}},
        {"mixed", mixed},
    };
    std::string archive = packAndMount(makeFolder("src", files), false, 5);

    auto ones = blocksOf(archive, "ones");
    ASSERT_EQ(ones.size(), 2u);
    EXPECT_EQ(ones[0].second, 32768u);
    // A stored length below the raw length shows the block was compressed.
    EXPECT_LT(ones[0].first, 32768u);
    EXPECT_EQ(ones[1].second, 7232u);
    EXPECT_LT(ones[1].first, 7232u);
    EXPECT_EQ(blocksOf(archive, "exact").size(), 1u);
    auto over = blocksOf(archive, "over");
    ASSERT_EQ(over.size(), 2u);
    EXPECT_EQ(over[1].second, 1u);
    EXPECT_TRUE(blocksOf(archive, "empty").empty());
    // Compressed, then raw from the first block that does not shrink on.
    auto blocks = blocksOf(archive, "mixed");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_LT(blocks[0].first, 32768u);
    EXPECT_EQ(blocks[1].first, 32768u);
    // Block 2 holds the same repetitive bytes that compressed in block 0, yet it is stored at full
    // size.
    EXPECT_EQ(blocks[2].first, 32768u);
    for (const auto &[name, bytes] : files) {
        // Each member, whatever its block layout, is opened by bare name and must read back
        // unchanged.
        ZnFile *f = znFileOpen(name.c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readAll(f, static_cast<int>(bytes.size())), bytes) << name;
        znFileClose(f);
    }
}

TEST_F(ArchiveTest, MembersAreFoundByTheirBaseNameOnly)
{
    // Version 259 with 8 table slots, five of them used.
    ArchiveWriter writer(259, 8);
    auto text = [](const char *s) { return std::vector<uint8_t>(s, s + std::strlen(s)); };
    writer.addMember("menu.level", text("lower"));
    // Two names that differ only in case must be told apart.
    writer.addMember("MENU.LEVEL", text("upper"));
    writer.addMember("b\\c.x", text("backslash"));
    writer.addMember("dup", text("first"));
    // A second member with the same name; lookup must return the first.
    writer.addMember("dup", text("second"));
    mountBytes("names.data", writer.bytes());

    struct Case {
        const char *path;
        const char *content;
    };
    // Prefixes using '/', '\\' or both are dropped before lookup. A name written with a backslash
    // is still found under a '/' prefix.
    const Case cases[] = {
        {"menu.level", "lower"},
        {"levels/menu.level", "lower"},
        {"x\\y/menu.level", "lower"},
        {"C:\\game\\MENU.LEVEL", "upper"},
        {"a/b\\c.x", "backslash"},
        {"one/dup", "first"},
        {"other/dup", "first"},
    };
    // Each path is checked three ways: content through an open, existence, and size by name.
    for (const Case &c : cases) {
        ZnFile *f = znFileOpen(c.path);
        ASSERT_NE(f, nullptr) << c.path;
        int n = static_cast<int>(std::strlen(c.content));
        std::vector<uint8_t> got = readAll(f, n);
        EXPECT_EQ(std::string(got.begin(), got.end()), c.content) << c.path;
        znFileClose(f);
        EXPECT_EQ(znFileExists(c.path), 1) << c.path;
        EXPECT_EQ(znFileSizeByName(c.path), n) << c.path;
    }
    // Lookup is case-sensitive, so a mixed-case name matches neither entry.
    EXPECT_EQ(znFileOpen("Menu.level"), nullptr);
    EXPECT_EQ(znFileExists("Menu.level"), 0);
    EXPECT_EQ(archiveNameHash(std::string(96, 'n').c_str()), 0u);
    EXPECT_NE(archiveNameHash(std::string(95, 'n').c_str()), 0u);
}

TEST_F(ArchiveTest, NestedOpensReadOnlyTheInnermostAndCloseInReverse)
{
    // a spans four blocks (100000 > 3 × 32768), b spans three and c lives in a plain file.
    std::vector<uint8_t> a = randomBytes(100000, 1);
    std::vector<uint8_t> b = repetitiveBytes(70000, 2);
    std::vector<uint8_t> c = randomBytes(50000, 3);
    packAndMount(makeFolder("src", {{"a.bin", a}, {"b.bin", b}}), false, 2);
    std::string plain = writeBytes("c.bin", c);

    ZnFile *fa = znFileOpen("a.bin");
    ASSERT_NE(fa, nullptr);
    std::vector<uint8_t> got(a.size());
    // Stopping at 40000 leaves a partway into its second block when b is opened.
    ASSERT_EQ(znFileRead(got.data(), 1, 40000, fa), 40000);

    ZnFile *fb = znFileOpen("b.bin");
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb, fa); // one archive, one stream
    // b starts at 0 even though it shares a's stream, so each open keeps its own position.
    EXPECT_EQ(znFileTell(fb), 0);
    std::vector<uint8_t> gotB(b.size());
    ASSERT_EQ(znFileRead(gotB.data(), 1, 30000, fb), 30000);

    // A plain file opened while two archive opens are nested must read in full.
    ZnFile *fc = znFileOpen(plain.c_str());
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(readAll(fc, static_cast<int>(c.size())), c);
    EXPECT_EQ(znFileClose(fc), 0);

    // b resumes at 30000 after the plain file's read and close.
    ASSERT_EQ(znFileRead(gotB.data() + 30000, 1, 40000, fb), 40000);
    EXPECT_EQ(gotB, b);
    EXPECT_EQ(znFileClose(fb), 0);

    // Closing b restores a's place at 40000, and a's remaining 60000 bytes still match.
    EXPECT_EQ(znFileTell(fa), 40000);
    ASSERT_EQ(znFileRead(got.data() + 40000, 1, 60000, fa), 60000);
    EXPECT_EQ(got, a);
    EXPECT_EQ(znFileClose(fa), 0);
}

TEST_F(ArchiveTest, TheTwelfthNestedOpenFailsCleanly)
{
    std::vector<uint8_t> a = randomBytes(70000, 5);
    packAndMount(makeFolder("src", {{"a.bin", a}}), false, 1);
    std::string plain = writeBytes("plain", {1, 2, 3});
    std::vector<ZnFile *> open;
    std::vector<uint8_t> got(70000);
    // Eleven opens of one member, alternating bare and directory paths. Open i reads i × 3001
    // bytes, so each sits at its own offset, up to 30010 for open 10. Open 0 reads nothing.
    for (int i = 0; i < 11; ++i) {
        ZnFile *f = znFileOpen(i % 2 ? "a.bin" : "dir/a.bin");
        ASSERT_NE(f, nullptr) << i;
        if (i > 0) {
            ASSERT_EQ(znFileRead(got.data(), 1, i * 3001, f), i * 3001);
        }
        open.push_back(f);
    }
    // The twelfth open fails, for an archive member and a plain file alike.
    EXPECT_EQ(znFileOpen("a.bin"), nullptr);
    EXPECT_EQ(znFileOpen(plain.c_str()), nullptr);
    // Closing from the innermost open outwards, each open still reports i × 3001 and its next 1000
    // bytes match a at that offset.
    for (int i = 10; i >= 0; --i) {
        EXPECT_EQ(znFileTell(open[i]), i * 3001) << i;
        ASSERT_EQ(znFileRead(got.data(), 1, 1000, open[i]), 1000) << i;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1000, a.begin() + i * 3001)) << i;
        EXPECT_EQ(znFileClose(open[i]), 0);
    }
}

// A malformed archive is refused at its mount with what is wrong (error
// "" when no archive is found at all), or, when only its compressed data
// are bad, mounts and fails the reads of that member.
struct MalformedCase {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *error; // nullptr: the archive mounts
    // Member opened after a successful mount; size is how many bytes are requested from it.
    const char *member;
    uint32_t size;
};

std::vector<MalformedCase> malformedCases()
{
    std::vector<MalformedCase> cases;
    std::vector<uint8_t> payload = randomBytes(1000, 8);

    ArchiveWriter good(259, 4);
    good.addMember("m", payload);
    std::vector<uint8_t> badMagic = good.bytes();
    // Flipping a bit in byte 3, inside the magic, means no archive is found, hence the empty
    // error.
    badMagic[3] ^= 0x01;
    cases.push_back({"bad magic", badMagic, "", "m", 1000});

    std::vector<uint8_t> badVersion = good.bytes();
    // The version word starts at byte 8. Setting it to 1 makes the header refused, and the mount
    // again reports the empty error.
    badVersion[8] = 1;
    cases.push_back({"wrong version", badVersion, "", "m", 1000});

    ArchiveWriter tooMany(259, 1025);
    tooMany.addMember("m", payload);
    // 1025 table entries get the same empty error as a bad magic.
    cases.push_back({"more entries than the slot holds", tooMany.bytes(), "", "m", 1000});

    std::vector<uint8_t> shortTable = good.bytes();
    // Keeps the 16-byte header, one 12-byte entry and 6 bytes of the next, so the 4-entry table
    // stops mid-entry.
    shortTable.resize(16 + 12 + 6);
    cases.push_back({"truncated entry table", shortTable, "its table of 4 entries is cut short", "m", 1000});

    // Builds a 4-entry archive whose only member m has the given single block. Its data starts at
    // 16 + 4 × 12 = 64, the offset in every message below.
    auto oneBlock = [&](const char *name, uint32_t size, ArchiveBlock block, const char *error) {
        ArchiveWriter w(259, 4);
        w.addBlocks("m", size, {block});
        cases.push_back({name, w.bytes(), error, "m", size});
    };
    oneBlock("huge stored length", 1000, {0xFFFFFFF0u, 1000, payload},
             "member 0 (hash 501C7768) has a malformed block 0 at offset 64 (4294967280 bytes stored, 1000 raw)");
    oneBlock("raw length above 32768", 40000, {40000, 40000, randomBytes(40000, 9)},
             "member 0 (hash 501C7768) has a malformed block 0 at offset 64 (40000 bytes stored, 40000 raw)");
    // 64 bytes before the data, an 8-byte block header and 500 data bytes give the 572-byte file
    // named in the message.
    oneBlock("truncated block", 1000, {1000, 1000, std::vector<uint8_t>(payload.begin(), payload.begin() + 500)},
             "member 0 (hash 501C7768) at offset 64 runs past the archive's end (572 bytes)");
    // Random bytes as LZO data pass the mount's checks, so only the read fails.
    oneBlock("corrupt LZO stream", 1000, {200, 1000, randomBytes(200, 10)}, nullptr);

    // A real LZO stream of 600 bytes that claims 1000.
    std::vector<uint8_t> packed(1000 + 1000 / 16 + 67);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint packedLength = 0;
    std::vector<uint8_t> text = repetitiveBytes(600, 11);
    lzo1x_1_compress(text.data(), text.size(), packed.data(), &packedLength, work.data());
    // Trimmed to the real compressed length, which becomes the block's stored length.
    packed.resize(packedLength);
    oneBlock("LZO stream shorter than its raw length", 1000, {static_cast<uint32_t>(packedLength), 1000, packed},
             nullptr);
    // One 100-byte block for a 1000-byte member: the chain ends before the member's size is
    // reached.
    oneBlock("block shorter than the member's rest", 1000,
             {100, 100, std::vector<uint8_t>(payload.begin(), payload.begin() + 100)},
             "member 0 (hash 501C7768) has a malformed block 0 at offset 64 (100 bytes stored, 100 raw)");
    oneBlock("empty block", 1000, {0, 1000, {}},
             "member 0 (hash 501C7768) has a malformed block 0 at offset 64 (0 bytes stored, 1000 raw)");

    ArchiveWriter header(259, 4);
    // With no blocks the file ends at 64. Three more bytes start a block header that needs eight,
    // for the 67 bytes in the message.
    header.addBlocks("m", 1000, {});
    std::vector<uint8_t> shortHeader = header.bytes();
    shortHeader.insert(shortHeader.end(), {0xE8, 0x03, 0x00});
    cases.push_back({"truncated block header", shortHeader,
                     "member 0 (hash 501C7768) at offset 64 runs past the archive's end (67 bytes)", "m", 1000});

    // The same offset, 0x40000000 (1073741824), is checked in both versions.
    for (uint32_t version : {259u, 258u}) {
        ArchiveWriter far(version, 4);
        far.addEntry(testsupport::archiveHashOf("m"), 1000, 0x40000000u);
        cases.push_back({version == 259 ? "entry offset past the end (259)" : "entry offset past the end (258)",
                         far.bytes(), "member 0 (hash 501C7768) at offset 1073741824 runs past the archive's end", "m",
                         1000});
    }

    ArchiveWriter rawShort(258, 4);
    // nextOffset is 64 here. Only 10 of the 1000 bytes follow, so the file ends at 74.
    rawShort.addEntry(testsupport::archiveHashOf("m"), 1000, rawShort.nextOffset());
    std::vector<uint8_t> rawShortBytes = rawShort.bytes();
    rawShortBytes.insert(rawShortBytes.end(), payload.begin(), payload.begin() + 10);
    cases.push_back({"raw member running past the end", rawShortBytes,
                     "member 0 (hash 501C7768) at offset 64 runs past the archive's end (74 bytes)", "m", 1000});

    // A size that a signed reader would take as negative.
    for (uint32_t version : {259u, 258u}) {
        ArchiveWriter huge(version, 4);
        huge.addEntry(testsupport::archiveHashOf("m"), 0xFFFFFFFFu, huge.nextOffset());
        cases.push_back({version == 259 ? "size of 2^32 - 1 (259)" : "size of 2^32 - 1 (258)", huge.bytes(),
                         "member 0 (hash 501C7768) has a size of 4294967295 bytes", "m", 1000});
    }

    // Data inside the header or the table: the reader would serve them.
    for (uint32_t offset : {0u, 8u, 20u, 63u}) {
        ArchiveWriter inside(258, 4);
        inside.addMember("n", payload);
        inside.addEntry(testsupport::archiveHashOf("m"), 10, offset);
        cases.push_back({"data inside the header or table", inside.bytes(),
                         "member 1 (hash 501C7768) has its data at offset", "m", 10});
    }

    // Two members sharing part of their data: one starting inside the
    // other, or both at one offset with different sizes.
    for (uint32_t version : {258u, 259u}) {
        ArchiveWriter part(version, 4);
        part.addMember("n", payload);
        // n's 1000 bytes start at 64, so offset 564 lies inside them.
        part.addEntry(testsupport::archiveHashOf("m"), 100, 64 + 500);
        cases.push_back({"a member inside another", part.bytes(), "members 0 and 1 (hashes", "m", 100});
        ArchiveWriter prefix(version, 4);
        prefix.addMember("n", payload);
        // Same start as n but a different size; the mount must still refuse the pair.
        prefix.addEntry(testsupport::archiveHashOf("m"), 100, 64);
        cases.push_back({"a member that is another's start", prefix.bytes(), "members 0 and 1 (hashes", "m", 100});
    }

    // A sealed archive whose bytes no longer give its checksum: a byte of
    // the data, of the table, or of the seal's length.
    ArchiveWriter sealedWriter(259, 4);
    sealedWriter.addMember("m", payload);
    std::vector<uint8_t> sealed = sealedWriter.bytes();
    testsupport::sealArchive(sealed);
    // Byte 600 lies in m's data, and byte 16 + 2 lies in the first table entry's hash word.
    for (size_t at : {size_t(600), size_t(16 + 2)}) {
        std::vector<uint8_t> flipped = sealed;
        flipped[at] ^= 0x20;
        cases.push_back({"sealed archive with a flipped byte", flipped, "its checksum fails (CRC-32 ", "m", 1000});
    }
    std::vector<uint8_t> badLength = sealed;
    // The unsealed archive is 64 + 8 + 1000 = 1072 bytes. The flip makes the seal's length field
    // record 1073, as the message shows.
    badLength[badLength.size() - 8] ^= 0x01;
    cases.push_back({"seal of another length", badLength, "its checksum covers 1073 bytes, but the archive holds 1072",
                     "m", 1000});
    // Cut: the seal is gone with the end, and the last block runs past it.
    std::vector<uint8_t> cut(sealed.begin(), sealed.begin() + 700);
    cases.push_back({"sealed archive cut short", cut,
                     "member 0 (hash 501C7768) at offset 64 runs past the archive's end (700 bytes)", "m", 1000});
    return cases;
}

TEST_F(ArchiveTest, MalformedArchivesAreRefusedAtTheMountOrFailTheirReads)
{
    // Each case is mounted once from a file and once as an in-memory image.
    for (bool image : {false, true}) {
        for (const MalformedCase &c : malformedCases()) {
            // An image is not searched for its magic; its header is taken as it is.
            if (image && std::strcmp(c.name, "bad magic") == 0)
                continue;
            SCOPED_TRACE(std::string(c.name) + (image ? " (image)" : " (file)"));
            // An exact-size copy, so reading past its end is caught.
            std::vector<uint8_t> exact(c.bytes);
            exact.shrink_to_fit();
            // A null error means the mount must return 1.
            int expected = c.error == nullptr ? 1 : 0;
            if (image) {
                znSetArchiveImage(exact.data(), static_cast<int>(exact.size()));
                ASSERT_EQ(znMountArchiveImage(), expected);
            } else {
                mountBytes("bad.data", exact, expected);
            }
            if (c.error != nullptr) {
                std::string error = znArchiveMountError();
                // An empty expectation means no archive was found. Otherwise the message must
                // start with c.error (rfind at 0 is a prefix test), since some messages continue
                // with details such as a CRC value.
                if (c.error[0] == '\0')
                    EXPECT_EQ(error, "");
                else
                    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
                // A refused mount must leave nothing mounted.
                EXPECT_EQ(znArchiveMountedCount(), 0);
                EXPECT_EQ(znFileOpen(c.member), nullptr);
            } else {
                EXPECT_STREQ(znArchiveMountError(), "");
                // Snapshot of the failure count, so only this case's failure is looked up.
                int failures = znFileReadFailures();
                ZnFile *f = znFileOpen(c.member);
                ASSERT_NE(f, nullptr);
                std::vector<uint8_t> out(c.size);
                // The whole read returns 0, getc returns -1, and the member's name is recorded as
                // unreadable.
                EXPECT_EQ(znFileRead(out.data(), 1, static_cast<int>(c.size), f), 0);
                EXPECT_EQ(znFileGetc(f), -1);
                EXPECT_STREQ(znFileUnreadableSince(failures), c.member);
                znFileClose(f);
            }
            // Unmount so the next case starts with nothing mounted.
            znUnmountArchives();
        }
    }
}

// A sealed archive mounts and reads, alone, appended to a host file or as
// an image; its seal is past every member. An unsealed one mounts as well,
// and so do members that share their data whole or are empty at the end.
TEST_F(ArchiveTest, SealedAndUnsealedArchivesMount)
{
    std::vector<uint8_t> a = repetitiveBytes(70000, 3);
    std::vector<uint8_t> b = randomBytes(500, 4);
    for (uint32_t version : {259u, 258u}) {
        SCOPED_TRACE(version);
        ArchiveWriter writer(version, 8);
        writer.addMember("a", a);
        writer.addMember("b", b);
        // nextOffset is the end of b. Stepping back 500 bytes in 258, plus b's 8-byte block header
        // in 259, makes same-b share b's data.
        uint32_t bOffset = writer.nextOffset() - (version == 259 ? 508 : 500);
        writer.addEntry(testsupport::archiveHashOf("same-b"), 500, bOffset);
        // A size-0 member placed at the very end of the data.
        writer.addEntry(testsupport::archiveHashOf("empty"), 0, writer.nextOffset());
        std::vector<uint8_t> unsealed = writer.bytes();
        std::vector<uint8_t> sealed = unsealed;
        testsupport::sealArchive(sealed);
        std::vector<uint8_t> hosted = randomBytes(3000, 5);
        // 3000 random bytes in front stand for a host file with the archive appended, so the mount
        // must search for the magic.
        hosted.insert(hosted.end(), sealed.begin(), sealed.end());

        // The unsealed, sealed and hosted forms are each mounted, read and unmounted in turn.
        for (const auto &bytes : {unsealed, sealed, hosted}) {
            mountBytes("ok.data", bytes);
            EXPECT_STREQ(znArchiveMountError(), "");
            for (auto [name, data] : {std::pair{"a", &a}, std::pair{"b", &b}, std::pair{"same-b", &b}}) {
                ZnFile *f = znFileOpen(name);
                ASSERT_NE(f, nullptr) << name;
                EXPECT_EQ(readAll(f, static_cast<int>(data->size())), *data) << name;
                znFileClose(f);
            }
            ZnFile *f = znFileOpen("empty");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(znFileSize(f), 0);
            znFileClose(f);
            znUnmountArchives();
        }
        // The sealed bytes must also mount as an image.
        znSetArchiveImage(sealed.data(), static_cast<int>(sealed.size()));
        ASSERT_EQ(znMountArchiveImage(), 1);
        ZnFile *f = znFileOpen("b");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readAll(f, 500), b);
        znFileClose(f);
        znUnmountArchives();
    }
}

// A block that does not decode fails the read, is counted with the file's
// path, and the file reads nothing more: the blocks after it are not
// served in its place. Opened again it reads up to the bad block. A read
// past a file's end is no such failure.
TEST_F(ArchiveTest, AFailedReadIsCountedAndTheFileReadsNoMore)
{
    std::vector<uint8_t> data = randomBytes(3 * 32768, 6);
    auto block = [&](int i) {
        // block(i) stores the i-th 32768-byte slice uncompressed (stored equals raw).
        return ArchiveBlock{32768, 32768, std::vector<uint8_t>(data.begin() + i * 32768, data.begin() + (i + 1) * 32768)};
    };
    ArchiveWriter writer(259, 4);
    // The middle block is 40 zero bytes claiming 32768 raw and does not decode. The member totals
    // 98304 bytes.
    writer.addBlocks("m", static_cast<uint32_t>(data.size()), {block(0), {40, 32768, std::vector<uint8_t>(40, 0)}, block(2)});
    writer.addMember("good", {1, 2, 3});
    mountBytes("damaged.data", writer.bytes());

    int failures = znFileReadFailures();
    ZnFile *g = znFileOpen("good");
    ASSERT_NE(g, nullptr);
    uint8_t four[4];
    // Asking 4 bytes of a 3-byte member returns 0, yet the failure count is unchanged, so reading
    // past the end is not a failure.
    EXPECT_EQ(znFileRead(four, 1, 4, g), 0);
    znFileClose(g);
    EXPECT_EQ(znFileReadFailures(), failures);
    EXPECT_EQ(znFileUnreadableSince(failures), nullptr);

    // Opened with a directory path, which is the path later recorded as unreadable.
    ZnFile *f = znFileOpen("levels/m");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> got(32768);
    ASSERT_EQ(znFileRead(got.data(), 1, 32768, f), 32768);
    EXPECT_EQ(got, std::vector<uint8_t>(data.begin(), data.begin() + 32768));
    // The second read reaches the bad block: it returns 0 and counts one failure.
    EXPECT_EQ(znFileRead(got.data(), 1, 32768, f), 0);
    EXPECT_EQ(znFileReadFailures(), failures + 1);
    EXPECT_STREQ(znFileUnreadableSince(failures), "levels/m");
    EXPECT_EQ(znFileUnreadableSince(failures + 1), nullptr);
    // Later reads return nothing and count no further failure, so block 2 is never served.
    EXPECT_EQ(znFileRead(got.data(), 1, 100, f), 0);
    EXPECT_EQ(znFileGetc(f), -1);
    EXPECT_EQ(znFileReadFailures(), failures + 1);
    // Seeking back into block 0 works, and getc's result is sign-extended, hence the int8_t cast.
    ASSERT_EQ(znFileSeek(&f, 10, 0), 0);
    EXPECT_EQ(znFileGetc(f), static_cast<int8_t>(data[10]));
    // Offset 40000 lies inside the bad block, which covers 32768 to 65535, so the seek fails.
    EXPECT_NE(znFileSeek(&f, 40000, 0), 0);
    znFileClose(f);

    // A plain file cut while it is open.
    std::string plain = writeBytes("plain.bin", randomBytes(100000, 7));
    f = znFileOpen(plain.c_str());
    ASSERT_NE(f, nullptr);
    // Cut to 40000 after opening. The first 32768 bytes still read, and the next read finds only
    // 7232 bytes, which is counted under the plain path.
    ASSERT_EQ(truncate(plain.c_str(), 40000), 0);
    failures = znFileReadFailures();
    EXPECT_EQ(znFileRead(got.data(), 1, 32768, f), 32768);
    EXPECT_EQ(znFileRead(got.data(), 1, 32768, f), 0);
    EXPECT_STREQ(znFileUnreadableSince(failures), plain.c_str());
    znFileClose(f);
}

TEST_F(ArchiveTest, MagicIsFoundAfterAPartialMatchAndAfterARefusedHeader)
{
    ArchiveWriter writer(259, 4);
    writer.addMember("m", {'o', 'k'});
    std::vector<uint8_t> archive = writer.bytes();

    // One byte ahead of the archive, so the magic is found at offset 1 and the stream is left
    // there.
    std::vector<uint8_t> afterDf = {0xDF};
    afterDf.insert(afterDf.end(), archive.begin(), archive.end());
    std::string path = writeBytes("after-df", afterDf);
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(findArchiveStart(f), 1);
    EXPECT_EQ(std::ftell(f), 1);
    std::fclose(f);

    // Chance magic with a refused header in front of the real archive.
    std::vector<uint8_t> decoy = randomBytes(5000, 4);
    // The real magic followed by version 7 and count 1 gives a refused header. The search must go
    // on to the real archive behind it.
    std::vector<uint8_t> fake(archive.begin(), archive.begin() + 8);
    testsupport::appendU32(fake, 7);
    testsupport::appendU32(fake, 1);
    decoy.insert(decoy.end(), fake.begin(), fake.end());
    decoy.insert(decoy.end(), afterDf.begin(), afterDf.end());

    for (const auto &bytes : {afterDf, decoy}) {
        mountBytes("host", bytes);
        ZnFile *m = znFileOpen("m");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(znFileGetc(m), 'o');
        EXPECT_EQ(znFileGetc(m), 'k');
        znFileClose(m);
        znUnmountArchives();
    }

    // A program file is megabytes: the magic is found wherever it falls
    // against the reader's blocks, also after a partial match that ends
    // a block, and from a stream already moved on.
    struct Placed {
        size_t at;
        long from;
    } placed[] = {{16380, 0}, {16384, 0}, {16376, 0}, {40000, 100}, {40000, 39999}};
    for (const Placed &p : placed) {
        std::vector<uint8_t> host(p.at, 0);
        host.insert(host.end(), afterDf.begin(), afterDf.end());
        std::string name = writeBytes("placed", host);
        f = std::fopen(name.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, p.from, SEEK_SET), 0);
        EXPECT_EQ(findArchiveStart(f), static_cast<long>(p.at) + 1) << p.at << " from " << p.from;
        EXPECT_EQ(std::ftell(f), static_cast<long>(p.at) + 1);
        std::fclose(f);
    }
    // An archive before the stream's position is not found again.
    {
        std::vector<uint8_t> host(100, 0);
        host.insert(host.end(), afterDf.begin(), afterDf.end());
        host.resize(host.size() + 20000, 0);
        std::string name = writeBytes("behind", host);
        f = std::fopen(name.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, 200, SEEK_SET), 0);
        // The archive starts at 101, behind the position of 200, so nothing is found.
        EXPECT_EQ(findArchiveStart(f), -1);
        std::fclose(f);
    }

    std::string none = writeBytes("none", randomBytes(3000, 5));
    f = std::fopen(none.c_str(), "rb");
    // A stream with no magic and a null stream both give -1. Mounting that file, a null path or a
    // missing file returns 0.
    EXPECT_EQ(findArchiveStart(f), -1);
    std::fclose(f);
    EXPECT_EQ(findArchiveStart(nullptr), -1);
    EXPECT_EQ(znMountArchive(none.c_str()), 0);
    EXPECT_EQ(znMountArchive(nullptr), 0);
    EXPECT_EQ(znMountArchive(dir_.file("missing").c_str()), 0);
}

TEST_F(ArchiveTest, MountSlotsAndCapacities)
{
    ArchiveWriter big(259, 1024);
    big.addMember("m", {1});
    std::vector<uint8_t> bytes = big.bytes();
    // Under this setting the 1024-entry archive is refused.
    ASSERT_TRUE(initFs(1024, 1, 1023, 0, 95));
    mountBytes("big.data", bytes, 0);

    // Under this setting two archives mount, the third is refused and the count stays at 2.
    ASSERT_TRUE(initFs(1024, 2, 1024, 1024, 95));
    ArchiveWriter second(258, 4);
    second.addMember("n", {2});
    second.addMember("m", {3});
    mountBytes("big.data", bytes);
    mountBytes("second.data", second.bytes());
    mountBytes("third.data", second.bytes(), 0);
    EXPECT_EQ(znArchiveMountedCount(), 2);
    // Slot order decides between equal names.
    for (auto [name, value] : {std::pair{"m", 1}, std::pair{"n", 2}}) {
        ZnFile *f = znFileOpen(name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(znFileGetc(f), value);
        znFileClose(f);
    }
}

TEST_F(ArchiveTest, ProgressCallbackRunsOncePerRefill)
{
    // Static so the captureless callback lambda can record into it.
    static std::vector<int> calls;
    calls.clear();
    std::vector<uint8_t> data = repetitiveBytes(100000, 6);
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "blocks");
        packAndMount(makeFolder(raw ? "raw" : "blocks", {{"d", data}}), raw, 1);
        setLoadProgressCallback([](int bytes) { calls.push_back(bytes); });
        ZnFile *f = znFileOpen("d");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> got;
        uint8_t piece[10];
        for (int i = 0; i < 10000; ++i) {
            ASSERT_EQ(znFileRead(piece, 1, 10, f), 10);
            got.insert(got.end(), piece, piece + 10);
        }
        EXPECT_EQ(got, data);
        // 100000 = 3 × 32768 + 1696. Block mode reports the 1696-byte last block, while raw mode
        // reports 32768 for every refill.
        std::vector<int> expected = raw ? std::vector<int>{32768, 32768, 32768, 32768}
                                        : std::vector<int>{32768, 32768, 32768, 1696};
        EXPECT_EQ(calls, expected);
        // After the last refill the window holds the data from offset 98304 on.
        EXPECT_EQ(std::memcmp(znArchiveWindow(), data.data() + 98304, 1696), 0);
        znFileClose(f);
        setLoadProgressCallback(nullptr);
        calls.clear();
        znUnmountArchives();
    }
}

TEST_F(ArchiveTest, GetcSignExtendsAndFailsAtTheEnd)
{
    ArchiveWriter writer(259, 4);
    writer.addMember("bytes", {0x41, 0xFF, 0x00, 0x80});
    writer.addMember("empty", {});
    mountBytes("getc.data", writer.bytes());
    ZnFile *f = znFileOpen("bytes");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(znFileGetc(f), 0x41);
    // 0xFF reads as -1, the same value as end of file; only znFileGood tells the two apart.
    EXPECT_EQ(znFileGetc(f), -1);
    EXPECT_EQ(znFileGood(f), 1);
    EXPECT_EQ(znFileGetc(f), 0);
    // 0x80 sign-extends to -128.
    EXPECT_EQ(znFileGetc(f), -128);
    EXPECT_EQ(znFileGetc(f), -1);
    EXPECT_EQ(znFileGood(f), 0);
    znFileClose(f);

    f = znFileOpen("empty");
    ASSERT_NE(f, nullptr);
    // An empty member returns -1 from its first getc and is no longer good.
    EXPECT_EQ(znFileSize(f), 0);
    EXPECT_EQ(znFileGetc(f), -1);
    EXPECT_EQ(znFileGood(f), 0);
    znFileClose(f);
}

TEST_F(ArchiveTest, ImagesReadLikeFiles)
{
    std::vector<uint8_t> data = randomBytes(70000, 12);
    for (uint32_t version : {259u, 258u}) {
        ArchiveWriter writer(version, 4);
        writer.addMember("img", data);
        std::vector<uint8_t> image = writer.bytes();
        znSetArchiveImage(image.data(), static_cast<int>(image.size()));
        ASSERT_EQ(znMountArchiveImage(), 1);
        ZnFile *f = znFileOpen("pics/img");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readAll(f, 70000), data);
        // A read past the image member's end returns 0.
        EXPECT_EQ(znFileRead(image.data(), 1, 1, f), 0);
        // 65536 = 2 × 32768 is the start of the third block.
        ASSERT_EQ(znFileSeek(&f, 65536, 0), 0);
        EXPECT_EQ(znFileGetc(f), static_cast<int8_t>(data[65536]));
        znFileClose(f);
        znUnmountArchives();
    }
    // A null image of size 0 must not mount.
    znSetArchiveImage(nullptr, 0);
    EXPECT_EQ(znMountArchiveImage(), 0);
}

} // namespace
