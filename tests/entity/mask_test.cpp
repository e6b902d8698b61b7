/*
 * Tests the mask store: reading mask files of versions 256 and 257, sharing one slot among
 * repeated loads, and compacting the shared data area when a mask is freed. It also covers
 * refusing malformed files without keeping a slot, creating and copying masks, writing them back
 * byte for byte, and the scratch block from which mask names are taken. The fixture writes each
 * file into a temporary directory and reads the library's counters, so each test can check slot
 * and data use after every step. Bits 3 and up of a mask's flags count its users, and a release
 * drops the slot only when the last user goes.
 */
#include "entity_fixture.h"

#include <cstdio>

#include "entity/mask.h"
#include "fs/filesystem.h"
#include "entity/kind_file_writer.h"
#include "support/temp_dir.h"

using namespace entitytest;
using namespace testsupport;
using namespace writers;

namespace {

class MaskTest : public EntityLibTest {
protected:
    std::string put(const std::string &name, const Bytes &bytes)
    {
        // Writes the bytes under name in the temporary directory and returns the path, since the
        // loaders take a path.
        std::string path = dir.file(name);
        EXPECT_TRUE(writeFile(path, bytes.data(), bytes.size()));
        return path;
    }

    EntityLibConfig counters()
    {
        EntityLibConfig c{};
        getEntityLibConfig(&c);
        return c;
    }

    TempDir dir;
};

// Eight names and two set bits: row 25 with false gives bit 3 of data[50], and row 63 with true
// gives bit 7 of data[127].
MaskFileDesc eightAnimations(const std::string &storedName = "stored")
{
    MaskFileDesc desc;
    desc.storedName = storedName;
    for (int i = 0; i < 8; ++i)
        desc.animNames.push_back("anim" + std::to_string(i));
    setMaskBit(desc.data, 0, 25, true, 3);
    setMaskBit(desc.data, 0, 63, false, 7);
    return desc;
}

TEST_F(MaskTest, Version257ReadsHeaderSlotNamesAndData)
{
    Bytes bytes = writeMaskFile(eightAnimations());
    bytes.push_back(0xEE); // a byte after the chunk
    // One mask file is 1328 bytes: a 56-byte header and slot, 8 × 31 = 248 bytes of names and 1024
    // bytes of data; the extra byte shows that the reader stops at the chunk's end.
    ASSERT_EQ(bytes.size(), 1329u);
    std::string path = put("hero.neur", bytes);
    ZnFile *file = znFileOpen(path.c_str());
    ASSERT_NE(file, nullptr);
    int16_t h = readMask(file, "hero");
    EXPECT_EQ(znFileTell(file), 1328);
    znFileClose(file);
    ASSERT_GE(h, 0);
    const MaskSlot *m = getMask(h);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->count, 8);
    EXPECT_EQ(maskMode(*m), 0);
    // Flags 9 means mode 0 in the low bits plus one user counted from bit 3.
    EXPECT_EQ(m->flags, 9);
    // The slot keeps the file's name, not the one stored inside it.
    EXPECT_STREQ(m->name, "hero");
    EXPECT_EQ(findMask("stored"), -1);
    EXPECT_STREQ(getMaskAnimationName(h, 7), "anim7");
    // Indices outside 0 to count - 1 give null.
    EXPECT_EQ(getMaskAnimationName(h, 8), nullptr);
    EXPECT_EQ(getMaskAnimationName(h, -1), nullptr);
    EXPECT_EQ(m->data[25 * 2], 1ull << 3);
    EXPECT_EQ(m->data[63 * 2 + 1], 1ull << 7);
    // In mode 0 each set takes a single 64-bit word, so the data come to 1024 bytes.
    EXPECT_EQ(maskDataSize(m), 1024u);
    EXPECT_EQ(maskWordsPerSet(m), 1u);
}

TEST_F(MaskTest, LoadingTheSameFileTwiceSharesOneSlot)
{
    std::string path = put("hero.neur", writeMaskFile(eightAnimations()));
    int16_t a = loadMask(path.c_str());
    ASSERT_GE(a, 0);
    int16_t b = loadMask(path.c_str());
    EXPECT_EQ(a, b);
    // Loading a second time only raises the user count to 2; the data counter still reads 2048 for
    // the one slot.
    EXPECT_EQ(getMask(a)->flags >> 3, 2);
    EXPECT_EQ(counters().maskDataUsed, 2048u);
    EXPECT_EQ(counters().maskSlotsUsed, 1u);
    releaseMask(a);
    // The first release leaves the slot in place; the second one frees it and its data.
    EXPECT_NE(getMask(a), nullptr);
    releaseMask(a);
    EXPECT_EQ(getMask(a), nullptr);
    EXPECT_EQ(counters().maskDataUsed, 0u);
    // Out-of-range handles and an already-freed slot leave the counters unchanged.
    releaseMask(-1);
    releaseMask(16);
    releaseMask(a); // already free
    EXPECT_EQ(counters().maskSlotsUsed, 0u);
    EXPECT_EQ(loadMask(nullptr), -1);
    EXPECT_EQ(loadMask(dir.file("absent.neur").c_str()), -1);
}

TEST_F(MaskTest, Version256AlwaysUsesModeOne)
{
    MaskFileDesc desc = eightAnimations();
    desc.version = 256;
    // A version-256 file is given 2048 data bytes; the last byte is marked to show they are copied
    // whole.
    desc.data.assign(2048, 0);
    desc.data[2047] = 0x80;
    std::string path = put("old.neur", writeMaskFile(desc));
    int16_t h = loadMask(path.c_str());
    ASSERT_GE(h, 0);
    const MaskSlot *m = getMask(h);
    // Flags 11 is mode 1 plus one user, whatever mode the file states.
    EXPECT_EQ(m->flags, 11);
    EXPECT_EQ(m->count, 8);
    EXPECT_STREQ(m->name, "old");
    EXPECT_STREQ(getMaskAnimationName(h, 2), "anim2");
    EXPECT_EQ(((const uint8_t *)m->data)[2047], 0x80);
}

TEST_F(MaskTest, TheDataAreaHoldsFourMasksAndStaysCompact)
{
    int16_t h[4];
    for (int i = 0; i < 4; ++i) {
        MaskFileDesc desc = eightAnimations();
        // Each mask's data are filled with its own byte, so a moved block can be checked for its
        // contents.
        desc.data.assign(1024, (uint8_t)(0x10 + i));
        h[i] = loadMask(put("m" + std::to_string(i) + ".neur", writeMaskFile(desc)).c_str());
        ASSERT_GE(h[i], 0);
    }
    // A fifth mask does not fit once four are loaded.
    EXPECT_EQ(loadMask(put("m4.neur", writeMaskFile(eightAnimations())).c_str()), -1);
    EXPECT_EQ(counters().maskSlotsUsed, 4u);
    const uint64_t *second = getMask(h[1])->data;
    const uint64_t *third = getMask(h[2])->data;

    releaseMask(h[0]);
    // Freeing the first block moves each later block down by 256 words (2048 bytes), and their
    // contents stay intact.
    EXPECT_EQ(getMask(h[1])->data + 256, second);
    EXPECT_EQ(getMask(h[2])->data + 256, third);
    for (int i = 1; i < 4; ++i) {
        const uint8_t *bytes = (const uint8_t *)getMask(h[i])->data;
        EXPECT_EQ(bytes[0], 0x10 + i);
        EXPECT_EQ(bytes[1023], 0x10 + i);
    }
    EXPECT_EQ(counters().maskDataUsed, 3u * 2048u);
    // The freed block is already closed up: compacting moves nothing.
    EXPECT_EQ(compactMaskData(), 0);
    EXPECT_EQ(getMask(h[1])->data + 256, second);
    EXPECT_EQ(counters().maskDataUsed, 3u * 2048u);
    EXPECT_GE(loadMask(put("m5.neur", writeMaskFile(eightAnimations())).c_str()), 0);
}

TEST_F(MaskTest, MalformedMasksAreRefusedWithNothingKept)
{
    struct Case {
        const char *name;
        Bytes bytes;
    };
    auto desc = [](auto change) {
        MaskFileDesc s = eightAnimations();
        change(s);
        return writeMaskFile(s);
    };
    auto cut = [](Bytes b, size_t n) {
        b.resize(n);
        return b;
    };
    std::vector<std::string> many;
    for (int i = 0; i < 100; ++i)
        many.push_back("a");
    // Each case breaks a single thing: the tag, the version, the mode, the stored count against
    // the names, a header count that is too large, or one whose product with the 31-byte name
    // width overflows, or the file is cut within the slot, the names or the data.
    const Case cases[] = {
        {"empty", {}},
        {"header cut", cut(writeMaskFile(eightAnimations()), 11)},
        {"tag KSAM reversed", desc([](MaskFileDesc &s) { s.tag = 0x4B53414D; })},
        {"version 258", desc([](MaskFileDesc &s) { s.version = 258; })},
        {"version 255", desc([](MaskFileDesc &s) { s.version = 255; })},
        {"mode 2", desc([](MaskFileDesc &s) { s.mode = 2; })},
        {"mode 3", desc([](MaskFileDesc &s) { s.mode = 3; })},
        {"stored count differs", desc([](MaskFileDesc &s) { s.storedCount = 7; })},
        {"header count 200", desc([](MaskFileDesc &s) { s.headerCount = 200; })},
        {"header count huge", desc([](MaskFileDesc &s) { s.headerCount = 0xFFFFFFFF; })},
        {"header count overflows x31", desc([](MaskFileDesc &s) { s.headerCount = 0x08421085; })},
        {"100 animations in mode 0", desc([&](MaskFileDesc &s) {
             // A hundred names cannot fit in mode 0.
             s.animNames = many;
             s.mode = 0;
         })},
        {"slot cut", cut(writeMaskFile(eightAnimations()), 40)},
        {"names cut", cut(writeMaskFile(eightAnimations()), 56 + 100)},
        {"data cut", cut(writeMaskFile(eightAnimations()), 56 + 248 + 1000)},
        {"v256 data cut", desc([](MaskFileDesc &s) {
             s.version = 256;
             // Version 256 data of 100 bytes, shortened by one more byte in the loop below.
             s.data.assign(100, 0);
         })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.bytes;
        if (std::string(c.name) == "v256 data cut")
            bytes.resize(bytes.size() - 1);
        EXPECT_EQ(loadMask(put("bad.neur", bytes).c_str()), -1);
        // A refused file keeps no slot and no data, and its name cannot be found afterwards.
        EXPECT_EQ(counters().maskSlotsUsed, 0u);
        EXPECT_EQ(counters().maskDataUsed, 0u);
        EXPECT_EQ(findMask("bad"), -1);
    }
}

TEST_F(MaskTest, CreateShareAndNames)
{
    int16_t a = createMask("walker", 100);
    ASSERT_GE(a, 0);
    // A count of 100 selects mode 1, in which each set takes two words.
    EXPECT_EQ(maskMode(*getMask(a)), 1);
    EXPECT_EQ(maskWordsPerSet(getMask(a)), 2u);
    EXPECT_EQ(createMask("walker", 3), a);
    // Creating the same name again returns the same handle and counts a second user (16 in bits 3
    // and up).
    EXPECT_EQ(getMask(a)->flags, 2 | 1 | 16);
    EXPECT_EQ(createMask(nullptr, 1), -1);
    // A 32-character name, a null name and a count of 129 are refused, while a 31-character name
    // with count 0 is accepted.
    EXPECT_EQ(createMask(std::string(32, 'n').c_str(), 1), -1);
    EXPECT_EQ(createMask("big", 129), -1);
    EXPECT_GE(createMask(std::string(31, 'n').c_str(), 0), 0);
    EXPECT_EQ(maskDataSize(nullptr), 0u);

    MaskSlot copy{};
    // getMaskSlot copies the slot out and setMaskSlot writes the copy back; both return false for
    // an unused or invalid handle.
    ASSERT_TRUE(getMaskSlot(a, &copy));
    EXPECT_STREQ(copy.name, "walker");
    copy.count = 50;
    ASSERT_TRUE(setMaskSlot(a, &copy));
    EXPECT_EQ(getMask(a)->count, 50);
    EXPECT_FALSE(getMaskSlot(9, &copy));
    EXPECT_FALSE(setMaskSlot(-1, &copy));
}

TEST_F(MaskTest, WrittenMasksReadBackTheSame)
{
    int16_t h = createMask("writer", 8);
    ASSERT_GE(h, 0);
    MaskSlot m{};
    getMaskSlot(h, &m);
    for (int i = 0; i < 8; ++i)
        std::snprintf(m.names + i * 31, 31, "anim%d", i);
    MaskFileDesc expected = eightAnimations("writer");
    std::memcpy(m.data, expected.data.data(), 1024);

    std::string path = dir.file("writer.neur");
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(writeMask(f, &m), 1);
    std::fclose(f);
    Bytes want = writeMaskFile(expected);
    std::string got = readFile(path);
    ASSERT_EQ(got.size(), want.size());
    // The written file must match byte for byte the file the test writer produces for the same
    // description.
    EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0);
    // writeMask returns 1 on success and 0 when the file or the mask is null.
    EXPECT_EQ(writeMask(nullptr, &m), 0);
    EXPECT_EQ(writeMask(stdout, nullptr), 0);
}

TEST_F(MaskTest, ScratchBlockHandsOutAndResets)
{
    EXPECT_EQ(allocEntityScratch(0), nullptr);
    void *a = allocEntityScratch(32000);
    ASSERT_NE(a, nullptr);
    // The scratch block holds 32768 bytes: after 32000, 769 more fail but 768 fit exactly.
    EXPECT_EQ(allocEntityScratch(769), nullptr);
    EXPECT_NE(allocEntityScratch(768), nullptr);
    EXPECT_EQ(counters().scratchUsed, 32768u);
    EXPECT_EQ(allocEntityScratch(0xFFFFFFFFu), nullptr);
    resetEntityScratch();
    EXPECT_EQ(counters().scratchUsed, 0u);
    // A reset hands out the block again from its start.
    EXPECT_EQ(allocEntityScratch(10), a);
    // A mask whose names find no room gives its block back.
    EXPECT_EQ(allocEntityScratch(32768 - 10 - 30), (uint8_t *)a + 10);
    EXPECT_EQ(createMask("noroom", 1), -1);
    EXPECT_EQ(counters().maskDataUsed, 0u);
}

} // namespace
