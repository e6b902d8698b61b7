// Block sets: the ".blocks" loader in its three versions, the slot table,
// the surface flags and the malformed files the loader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/engine_fixture.h"
#include "engine/scene_file.h"
#include "entity/entity_lib.h"
#include "fs/filesystem.h"
#include "level/block_sets.h"
#include "level/level.h"
#include "level/block_file_writer.h"
#include "engine/scene_writer.h"
#include "support/temp_dir.h"
#include "folder_names.h"

namespace {

using blockfile::BlocksFile;
using blockfile::Bytes;

// Puts a material kind in the bits from 22 up, the form makeMaterial takes in the surface-flag
// test; kind 9 gives 9 << 22 = 0x2400000.
constexpr uint32_t kindCode(uint32_t k)
{
    return k << 22;
}

// A library stream of blocks by name. The objects carry no mesh: meshes
// need the rasteriser's lists, and the slot table is the same without.
Bytes libraryStream(const std::vector<std::string> &names)
{
    // Each name becomes one chain whose top object carries that name, so the loaded library fills
    // one slot per name in the order given.
    scenewriter::Scene s;
    for (const std::string &name : names) {
        scenewriter::Chain c;
        c.top.name = name;
        s.objects.push_back(c);
    }
    return scenewriter::writeScene(s);
}

class BlockSetTest : public enginetest::EngineTest {
protected:
    // The math tables come first, then an engine with room for the objects of two libraries and
    // their copies, then the file system, then the level the block services read through
    // currentLevel.
    void SetUp() override
    {
        initMathTables();
        ZnEngineConfig c = enginetest::smallConfig();
        c.maxScenes = 8;
        c.maxObjects = 4400;
        c.maxMaterials = 32;
        c.maxLists = 64;
        c.vertexMemorySize = 1 << 16;
        start(c);
        ZnFsConfig fs{64, 2, 64, 64, 95, 0, nullptr};
        // znFsComputeSize fills fs.memorySize, which sizes the block handed to znFsInit, so the
        // two calls must stay in this order.
        ASSERT_EQ(znFsComputeSize(&fs), 1);
        fsBlock_.assign((size_t)fs.memorySize, 0);
        fs.memoryBlock = fsBlock_.data();
        ASSERT_EQ(znFsInit(&fs), 1);
        // With the start directory at the temporary folder and both data folders empty,
        // loadBlocks("set") finds "set.blocks" saved at the folder's root.
        setStartDirectory((dir_.path() + "/").c_str());
        setDataFolder("", DATA_FOLDER_ROOT);
        setDataFolder("", 0);

        // The first BLOCK_SLOTS entries hold display blocks and the second half collision blocks
        // (collision block 10 is table_[1034]); object -1 marks an empty slot.
        table_.assign(2 * BLOCK_SLOTS, BlockSlot{0, -1});
        groups_.assign(BLOCK_GROUPS, BlockGroup{});
        // The level points into the vectors' storage, so they must not be resized while
        // currentLevel is set.
        level_->blockTable = reinterpret_cast<uint8_t *>(table_.data());
        level_->maxBlocks = 1024;
        level_->blockDescTable = reinterpret_cast<uint8_t *>(groups_.data());
        level_->blockDescCount = BLOCK_GROUPS;
        level_->blockScenes[0] = znNewScene();
        level_->blockScenes[1] = znNewScene();
        currentLevel = level_.get();

        // The placeholder lives in a scene of its own.
        int scene = znNewScene();
        // Empty slots and the empty block get copies of this object, which isPlaceholderCopy
        // recognises by its name "block_vide".
        placeholder_ = makeSceneObject(scene, "block_vide");
        engineState.objects[placeholder_].stateFlags |= ZN_OBJECT_TOP_LEVEL;
        setBlockPlaceholderObject(placeholder_);
    }
    void TearDown() override
    {
        // The placeholder and currentLevel are reset before the engine stops, since level_ and the
        // tables the level points into go away with the fixture.
        setBlockPlaceholderObject(-2);
        currentLevel = nullptr;
        EngineTest::TearDown();
    }

    void save(const std::string &name, const Bytes &bytes)
    {
        // An ASSERT in a helper only returns from the helper, so a failed write shows as a failure
        // but the test goes on.
        ASSERT_TRUE(testsupport::writeFile(dir_.file(name), bytes.data(), bytes.size()));
    }

    // A valid file of the given version with two blocks per library; 0.005 is 1 / 200, the inverse
    // of the cell size.
    BlocksFile twoBlocks(uint32_t version)
    {
        BlocksFile f;
        f.version = version;
        f.blockCount = 2;
        f.cellSize = 200.0f;
        f.inverseCellSize = 0.005f;
        f.name = "stored";
        f.library1 = libraryStream({"brick", "wall"});
        f.library2 = libraryStream({"colbrick", "colwall"});
        return f;
    }

    bool isPlaceholderCopy(const BlockSlot *slot)
    {
        // The slot's index comes from its distance to the table's start; object >= 0 excludes
        // empty slots, which have no name to compare.
        return slot != nullptr && slot->object >= 0 && std::strcmp(getBlockName((int)(slot - table_.data())), "block_vide") == 0;
    }

    testsupport::TempDir dir_;
    std::vector<uint8_t> fsBlock_;
    std::unique_ptr<LevelManager> level_{new LevelManager()};
    std::vector<BlockSlot> table_;
    std::vector<BlockGroup> groups_;
    int placeholder_ = -1;
};

TEST_F(BlockSetTest, Version262LoadsBothLibrariesGroupsAndDescriptor)
{
    BlocksFile f = twoBlocks(262);
    // The file claims 2000 blocks, but the count is capped at 1023 below.
    f.blockCount = 2000;
    f.groups = {{2, 0, "walls", 1}, {1, 1, "more", 1}};
    save("set.blocks", blockfile::writeBlocks(f));
    // The counter sits in the bits from 6 up (7 << 6 = 0x1C0), the paste rotation in the low bits.
    level_->blockSlotWord = 0x1C0 | 0x15; // counter 7, paste rotation 0x15

    ASSERT_EQ(loadBlocks("set"), 1);
    EXPECT_EQ(level_->blocks.blockCount, 1023);
    EXPECT_FLOAT_EQ(level_->blocks.cellSize, 200.0f);
    EXPECT_FLOAT_EQ(level_->blocks.inverseCellSize, 0.005f);
    EXPECT_STREQ(level_->blocks.loadedBlocksName, "set");
    EXPECT_EQ(level_->blocks.groupCount, 2);
    EXPECT_EQ(groups_[1].firstBlock, 1);
    EXPECT_STREQ(groups_[0].name, "walls");
    // The counter comes back, the rotation bits were never touched.
    EXPECT_EQ(level_->blockSlotWord, 0x1C0 | 0x15);

    EXPECT_STREQ(getBlockName(0), "brick");
    EXPECT_STREQ(getBlockName(1), "wall");
    EXPECT_STREQ(getBlockName(1024), "colbrick");
    // Each library holds two blocks, so slot 2 stays empty.
    EXPECT_EQ(getBlockSlot(2)->object, -1);
    // The empty block is always a placeholder copy with no surfaces.
    EXPECT_TRUE(isPlaceholderCopy(getBlockSlot(EMPTY_BLOCK)));
    EXPECT_NE(getBlockSlot(EMPTY_BLOCK)->object, placeholder_);
    EXPECT_EQ(getBlockSlot(EMPTY_BLOCK)->flags, 0u);
    EXPECT_STREQ(getBlockName(5), "none");
}

TEST_F(BlockSetTest, SurfaceFlagsFollowTheMaterialKinds)
{
    // Kinds 0 to 10 each map to one flag; kind 11 maps to none.
    const uint32_t expected[12] = {0x2000, 0x100, 0x400, 0x800, 0x1, 0x4000, 0x1000, 0x8000, 0x10000, 0x80, 0x200, 0};
    int scene = znNewScene();
    for (uint32_t k = 0; k < 12; k++) {
        int object = makeSceneObject(scene, "b");
        addGroup(object, makeMaterial(("m" + std::to_string(k)).c_str(), kindCode(k)), 3);
        EXPECT_EQ(blockSurfaceFlags(object), expected[k]) << "kind " << k;
    }
    // The union over the groups.
    int both = makeSceneObject(scene, "both");
    addGroup(both, makeMaterial("x", kindCode(4)), 3);
    addGroup(both, makeMaterial("y", kindCode(9)), 3);
    addGroup(both, makeMaterial("z", kindCode(200)), 3);
    // Kind 4 gives 0x1 and kind 9 gives 0x80; kind 200 adds nothing, so the union is 0x81.
    EXPECT_EQ(blockSurfaceFlags(both), 0x81u);
    // Without its mesh flag an object has none.
    engineState.objects[both].kindFlags &= (uint8_t)~ZN_OBJECT_HAS_MESH;
    EXPECT_EQ(blockSurfaceFlags(both), 0u);
    // An invalid object index also yields no flags.
    EXPECT_EQ(blockSurfaceFlags(-1), 0u);
}

TEST_F(BlockSetTest, OldVersionsTakeEveryBlockAndNoGroups)
{
    for (uint32_t version : {261u, 260u}) {
        SCOPED_TRACE(version);
        // Cleared before each load so the check below shows that these versions write no group.
        groups_[0].flags = 0;
        BlocksFile f = twoBlocks(version);
        save("old.blocks", blockfile::writeBlocks(f));
        ASSERT_EQ(loadBlocks("old"), 1);
        EXPECT_EQ(level_->blocks.blockCount, 1023);
        EXPECT_EQ(level_->blocks.groupCount, 0);
        EXPECT_EQ(groups_[0].flags, 0);
        EXPECT_FLOAT_EQ(level_->blocks.cellSize, 200.0f);
        EXPECT_STREQ(level_->blocks.loadedBlocksName, "old");
        EXPECT_STREQ(getBlockName(1), "wall");
        EXPECT_STREQ(getBlockName(1025), "colwall");
        // With these versions the collision slot of the empty block stays empty.
        EXPECT_EQ(getBlockSlot(1024 + EMPTY_BLOCK)->object, -1);
        // A collision index equal to the block count is still accepted.
        EXPECT_NE(getCollisionBlockSlot(1023), nullptr);
    }
}

TEST_F(BlockSetTest, SlotServicesCheckTheirIndex)
{
    level_->blocks.blockCount = 10;
    // getBlockSlot accepts any index in the whole table (0 to 2047); getCollisionBlockSlot accepts
    // 0 up to the block count itself and adds 1024.
    EXPECT_EQ(getBlockSlot(-1), nullptr);
    EXPECT_EQ(getBlockSlot(2048), nullptr);
    EXPECT_EQ(getBlockSlot(2047), &table_[2047]);
    EXPECT_EQ(getCollisionBlockSlot(10), &table_[1034]);
    EXPECT_EQ(getCollisionBlockSlot(11), nullptr);
    EXPECT_EQ(getCollisionBlockSlot(-1), nullptr);
    EXPECT_EQ(getBlockGroup(100), nullptr);
    EXPECT_STREQ(getBlockName(4000), "none");

    // Each placeholder setter copies into its own half: display 3 is table_[3], collision 3 is
    // table_[1027].
    setBlockPlaceholder(3);
    EXPECT_TRUE(isPlaceholderCopy(&table_[3]));
    setCollisionBlockPlaceholder(3);
    EXPECT_TRUE(isPlaceholderCopy(&table_[1027]));
    // setBlockPlaceholder accepts only display indices, so 1024 is refused.
    setBlockPlaceholder(1024); // out of range: nothing
    EXPECT_EQ(table_[1024].object, -1);
}

TEST_F(BlockSetTest, ResetFillsBothLibrariesWithPlaceholders)
{
    save("set.blocks", blockfile::writeBlocks(twoBlocks(262)));
    ASSERT_EQ(loadBlocks("set"), 1);
    table_[EMPTY_BLOCK].flags = 0x55;
    // The reset clears the loaded name and the group count, puts copies in display slots 0 to 1022
    // and in collision slot 1024, leaves 2047 empty and zeroes the flags of every slot but the
    // empty block.
    resetBlocks();
    EXPECT_STREQ(level_->blocks.loadedBlocksName, "");
    EXPECT_EQ(level_->blocks.groupCount, 0);
    for (int i : {0, 1, 1022})
        EXPECT_TRUE(isPlaceholderCopy(&table_[i])) << i;
    EXPECT_EQ(table_[EMPTY_BLOCK].flags, 0x55u); // the empty block keeps its flags
    EXPECT_TRUE(isPlaceholderCopy(&table_[1024]));
    EXPECT_EQ(table_[2047].object, -1);
    EXPECT_EQ(table_[0].flags, 0u);
}

TEST_F(BlockSetTest, MoreGroupsThanTheTableHoldAreReadAndDropped)
{
    BlocksFile f = twoBlocks(262);
    // 130 groups are written and only 100 kept; the other 30 must still be read, or the libraries
    // would be read from the middle of the group records.
    for (int i = 0; i < 130; i++)
        f.groups.push_back({1, i, "g" + std::to_string(i), 1});
    save("many.blocks", blockfile::writeBlocks(f));
    ASSERT_EQ(loadBlocks("many"), 1);
    EXPECT_EQ(level_->blocks.groupCount, 100);
    EXPECT_EQ(groups_[99].firstBlock, 99);
    EXPECT_STREQ(getBlockName(0), "brick"); // the libraries follow the dropped groups
}

TEST_F(BlockSetTest, MalformedFilesFail)
{
    struct Case {
        const char *what;
        Bytes bytes;
    };
    BlocksFile good = twoBlocks(262);
    Bytes full = blockfile::writeBlocks(good);
    std::vector<Case> cases;
    Bytes badMagic = full;
    // Flipping one bit of byte 0 or byte 7 breaks one of the two magic values.
    badMagic[0] ^= 1;
    cases.push_back({"wrong first magic", badMagic});
    Bytes badMagic2 = full;
    badMagic2[7] ^= 1;
    cases.push_back({"wrong second magic", badMagic2});
    BlocksFile v263 = good;
    v263.version = 263;
    cases.push_back({"version above 262", blockfile::writeBlocks(v263)});
    BlocksFile v259 = good;
    v259.version = 259;
    cases.push_back({"version below 260", blockfile::writeBlocks(v259)});
    // Cut-off files: 8 bytes end inside the header, 40 inside the descriptor, 100 inside an
    // old-version descriptor.
    cases.push_back({"short header", Bytes(full.begin(), full.begin() + 8)});
    cases.push_back({"short descriptor", Bytes(full.begin(), full.begin() + 40)});
    BlocksFile v260 = good;
    v260.version = 260;
    Bytes old = blockfile::writeBlocks(v260);
    cases.push_back({"short old descriptor", Bytes(old.begin(), old.begin() + 100)});
    BlocksFile groups = good;
    groups.groupCountOverride = 3; // none written: the libraries are read as groups
    groups.library1.clear();
    groups.library2.clear();
    cases.push_back({"groups cut short", blockfile::writeBlocks(groups)});
    BlocksFile noSecond = good;
    noSecond.library2.clear();
    cases.push_back({"second library missing", blockfile::writeBlocks(noSecond)});
    BlocksFile cut = good;
    // Half a library stream ends mid-scene.
    cut.library1.resize(cut.library1.size() / 2);
    cut.library2.clear();
    cases.push_back({"first library cut", blockfile::writeBlocks(cut)});
    BlocksFile junk = good;
    junk.library1 = Bytes(64, 0xFF);
    cases.push_back({"first library junk", blockfile::writeBlocks(junk)});
    // A meshed block whose record states 0x80000000 vertices, and no mesh:
    // the failed library's clean-up must not count them.
    BlocksFile huge = good;
    scenewriter::Scene hugeScene;
    scenewriter::Chain hugeBlock;
    hugeBlock.top.name = "brick";
    hugeBlock.top.hasMesh = true;
    hugeBlock.top.vertexCountOverride = 0x80000000u;
    hugeBlock.top.meshLeftOut = true;
    hugeScene.objects.push_back(hugeBlock);
    huge.library1 = scenewriter::writeScene(hugeScene);
    cases.push_back({"library mesh count 0x80000000", blockfile::writeBlocks(huge)});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case is written to the same name, so each load reads only its own bytes.
        save("bad.blocks", c.bytes);
        EXPECT_EQ(loadBlocks("bad"), 0);
    }
    // After a failed library read both libraries are reset.
    EXPECT_TRUE(isPlaceholderCopy(&table_[0]));
    EXPECT_EQ(table_[2047].object, -1);
    // A null name, a missing file, a ".." component and an absolute path are all refused.
    EXPECT_EQ(loadBlocks(nullptr), 0);
    EXPECT_EQ(loadBlocks("missing"), 0);
    EXPECT_EQ(loadBlocks("../set"), 0);
    EXPECT_EQ(loadBlocks("/etc/set"), 0);
}

// The grid divides by the cell size: a file whose size is not a positive
// number is refused and the set in force stays; the inverse is derived
// from the size, whatever the file's copy says.
TEST_F(BlockSetTest, CellSizeIsCheckedAndItsInverseDerived)
{
    BlocksFile f = twoBlocks(262);
    // The stored inverse is 0, yet the loader yields 1 / 200 = 0.005.
    f.inverseCellSize = 0.0f;
    save("set.blocks", blockfile::writeBlocks(f));
    ASSERT_EQ(loadBlocks("set"), 1);
    EXPECT_FLOAT_EQ(level_->blocks.inverseCellSize, 0.005f);
    for (uint32_t version : {262u, 261u, 260u})
        for (float size : {0.0f, -400.0f, std::nanf(""), INFINITY}) {
            SCOPED_TRACE(testing::Message() << version << " " << size);
            BlocksFile bad = twoBlocks(version);
            bad.cellSize = size;
            save("bad.blocks", blockfile::writeBlocks(bad));
            EXPECT_EQ(loadBlocks("bad"), 0);
            EXPECT_FLOAT_EQ(level_->blocks.cellSize, 200.0f);
            EXPECT_FLOAT_EQ(level_->blocks.inverseCellSize, 0.005f);
            EXPECT_STREQ(level_->blocks.loadedBlocksName, "set");
        }
}

TEST_F(BlockSetTest, TheSlotCounterRunsModulo1024)
{
    std::vector<std::string> names;
    // Block i goes to slot i mod 1024, so the 1025th name, "wrapped", replaces b0 in slot 0.
    for (int i = 0; i < 1025; i++)
        names.push_back(i == 1024 ? "wrapped" : "b" + std::to_string(i));
    BlocksFile f = twoBlocks(262);
    f.library1 = libraryStream(names);
    save("big.blocks", blockfile::writeBlocks(f));
    ASSERT_EQ(loadBlocks("big"), 1);
    EXPECT_STREQ(getBlockName(0), "wrapped");
    EXPECT_STREQ(getBlockName(1022), "b1022");
    EXPECT_TRUE(isPlaceholderCopy(&table_[EMPTY_BLOCK]));
}

TEST_F(BlockSetTest, MergeFillsEmptySlotsAndHonoursKeepBlocks)
{
    save("set.blocks", blockfile::writeBlocks(twoBlocks(262)));
    ASSERT_EQ(loadBlocks("set"), 1);
    // Slot 2 now holds a placeholder copy, which the merge treats as free.
    setBlockPlaceholder(2);
    BlocksFile extra = twoBlocks(262);
    extra.library1 = libraryStream({"new0", "block_vide", "new2", "new3"});
    extra.library2 = libraryStream({"cnew0"});
    Bytes bytes = blockfile::writeBlocks(extra);
    save("extra.blocks", bytes);

    // keepBlocks 1 leaves occupied slots as they are; 0 lets the merge replace them.
    for (uint32_t keep : {1u, 0u}) {
        SCOPED_TRACE(keep);
        level_->keepBlocks = keep;
        // mergeBlocks reads one library stream from the file's current position, which the seek
        // sets.
        ZnFile *file = znFileOpen(dir_.file("extra.blocks").c_str());
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(znFileSeek(&file, 56 + 0, SEEK_SET), 0);
        EXPECT_EQ(mergeBlocks(file), 1);
        znFileClose(file);
        EXPECT_STREQ(getBlockName(0), keep ? "brick" : "new0");
        // A "block_vide" entry leaves the slot at its index untouched.
        EXPECT_STREQ(getBlockName(1), "wall");      // "block_vide" merges nothing
        EXPECT_STREQ(getBlockName(2), "new2");      // a placeholder is replaced
        EXPECT_STREQ(getBlockName(3), "new3");      // an empty slot takes a copy
        EXPECT_STREQ(getBlockName(1024), keep ? "colbrick" : "cnew0");
        // The merge ends with the slot counter at 0 in both passes.
        EXPECT_EQ(getBlockSlotCounter(), 0);
    }
    // A stream that is not a scene fails.
    save("junk.bin", Bytes(64, 0xAB));
    ZnFile *file = znFileOpen(dir_.file("junk.bin").c_str());
    // A stream of 0xAB bytes is not a scene, so the merge reports 0.
    EXPECT_EQ(mergeBlocks(file), 0);
    znFileClose(file);
}

TEST_F(BlockSetTest, WrittenLibrariesLoadBack)
{
    save("set.blocks", blockfile::writeBlocks(twoBlocks(262)));
    ASSERT_EQ(loadBlocks("set"), 1);
    // With the count at 2, the written libraries keep blocks 0 and 1, and slot 2 stays empty when
    // they are loaded back.
    level_->blocks.blockCount = 2;
    BlocksFile head = twoBlocks(262);
    head.library1.clear();
    head.library2.clear();
    // The header alone, without libraries; writeBlockScenes then appends both libraries to it.
    Bytes prefix = blockfile::writeBlocks(head);
    std::string path = dir_.file("out.blocks");
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(prefix.data(), 1, prefix.size(), f);
    EXPECT_EQ(writeBlockScenes(f), 1);
    fclose(f);
    // Writing leaves the empty block as a placeholder copy.
    EXPECT_TRUE(isPlaceholderCopy(&table_[EMPTY_BLOCK]));
    // Without a file the call returns ZN_ERR_SCENE.
    EXPECT_EQ(writeBlockScenes(nullptr), ZN_ERR_SCENE);

    resetBlocks();
    ASSERT_EQ(loadBlocks("out"), 1);
    EXPECT_STREQ(getBlockName(0), "brick");
    EXPECT_STREQ(getBlockName(1), "wall");
    EXPECT_EQ(table_[2].object, -1);
    EXPECT_STREQ(getBlockName(1025), "colwall");
}

TEST_F(BlockSetTest, ShiftMovesObjectsAndGroups)
{
    save("set.blocks", blockfile::writeBlocks(twoBlocks(262)));
    ASSERT_EQ(loadBlocks("set"), 1);
    groups_[0] = BlockGroup{2, 0, "a", 1};
    groups_[1] = BlockGroup{1, 1, "b", 1};
    groups_[2] = BlockGroup{1, 5, "c", 0};
    table_[0].flags = 0x1;
    // From group 0 on, each group in use moves by 2 with its blocks; the slots left behind get
    // placeholder copies, while flags stay with the slot index.
    shiftBlocks(0, 2);
    EXPECT_STREQ(getBlockName(2), "brick");
    EXPECT_STREQ(getBlockName(3), "wall");
    EXPECT_TRUE(isPlaceholderCopy(&table_[0]));
    EXPECT_EQ(table_[0].flags, 0x1u); // flags stay
    EXPECT_EQ(groups_[0].firstBlock, 2);
    EXPECT_EQ(groups_[1].firstBlock, 3);
    EXPECT_EQ(groups_[2].firstBlock, 5); // unused groups keep theirs
    // A negative shift moves the blocks and groups back.
    shiftBlocks(0, -2);
    EXPECT_STREQ(getBlockName(0), "brick");
    EXPECT_STREQ(getBlockName(1), "wall");
    EXPECT_EQ(groups_[0].firstBlock, 0);
    // An unknown group and a shift of 5000 beyond the table change nothing, so block 0 is still
    // "brick".
    shiftBlocks(100, 1); // no such group
    shiftBlocks(0, 5000);
    EXPECT_STREQ(getBlockName(0), "brick");
}

TEST_F(BlockSetTest, OneBlockLoadsIntoTheCountersSlot)
{
    // Single blocks are looked up in the "blocks/" data folder.
    setDataFolder("blocks/", DATA_FOLDER_BLOCKS);
    ASSERT_TRUE(makeDir(dir_.file("blocks").c_str()));
    Bytes one = libraryStream({"single"});
    save("blocks/single.znscene", one);
    save("blocks/colsingle.znscene", libraryStream({"colsingle"}));
    resetBlocks();
    setBlockSlotCounter(7);
    table_[7].flags = 0x40;
    // The block goes into the slot the counter names, keeps that slot's flags, and leaves the
    // counter at 7.
    EXPECT_EQ(loadBlockIntoSlot("single.znscene"), 1);
    EXPECT_STREQ(getBlockName(7), "single");
    EXPECT_EQ(table_[7].flags, 0x40u);
    EXPECT_EQ(loadCollisionBlockIntoSlot("colsingle.znscene"), 1);
    EXPECT_STREQ(getBlockName(1024 + 7), "colsingle");
    EXPECT_EQ(getBlockSlotCounter(), 7);
    EXPECT_EQ(loadCollisionBlockIntoSlot("missing.znscene"), 0);
    // A ".." component and a null name are refused, as for sets.
    EXPECT_EQ(loadBlockIntoSlot("../single.znscene"), 0);
    EXPECT_EQ(loadBlockIntoSlot(nullptr), 0);
}

// Block sets and single blocks may lie in folders of their data folders;
// only a name with a ".." component is refused.
TEST_F(BlockSetTest, NamesMayLieInFoldersOfTheirDataFolders)
{
    setDataFolder("blocks/", DATA_FOLDER_BLOCKS);
    ASSERT_TRUE(makeDir(dir_.file("blocks").c_str()));
    for (const std::string sub : leveltest::NAME_FOLDERS)
        ASSERT_TRUE(makeDir(dir_.file(sub).c_str()) && makeDir(dir_.file("blocks/" + sub).c_str())) << sub;
    save("set.blocks", blockfile::writeBlocks(twoBlocks(262)));
    save("blocks/set.znscene", libraryStream({"climbed"}));
    save("blocks/setc.znscene", libraryStream({"climbed"}));
    int n = 0;
    for (const leveltest::FolderName &c : leveltest::folderNames("set")) {
        SCOPED_TRACE(c.name);
        const bool loads = !c.file.empty();
        // Each case gets its own block name, so a block left from an earlier case cannot make a
        // later check pass.
        const std::string block = "b" + std::to_string(++n);
        if (loads) {
            BlocksFile f = twoBlocks(262);
            f.library1 = libraryStream({block, "wall"});
            save(c.file + ".blocks", blockfile::writeBlocks(f));
            save("blocks/" + c.file + ".znscene", libraryStream({block + "s"}));
            save("blocks/" + c.file + "c.znscene", libraryStream({block + "c"}));
        }
        // After the reset a failed load leaves slot 0 with the placeholder copy, "block_vide".
        resetBlocks();
        EXPECT_EQ(loadBlocks(c.name.c_str()), loads ? 1 : 0);
        EXPECT_STREQ(getBlockName(0), loads ? block.c_str() : "block_vide");
        // A single block's name carries its extension.
        setBlockSlotCounter(5);
        EXPECT_EQ(loadBlockIntoSlot((c.name + ".znscene").c_str()), loads ? 1 : 0);
        EXPECT_EQ(loadCollisionBlockIntoSlot((c.name + "c.znscene").c_str()), loads ? 1 : 0);
        if (loads) {
            EXPECT_STREQ(getBlockName(5), (block + "s").c_str());
            EXPECT_STREQ(getBlockName(BLOCK_SLOTS + 5), (block + "c").c_str());
        }
    }
}

std::string printed;
// Appends length bytes per call, so printed collects the console output of the whole update.
void capturePrint(const char *text, int length)
{
    printed.append(text, (size_t)length);
}

TEST_F(BlockSetTest, UpdateReimportsBlocksFromTheirOwnFiles)
{
    save("set.blocks", blockfile::writeBlocks(twoBlocks(262)));
    ASSERT_EQ(loadBlocks("set"), 1);
    setDataFolder("blocks/", DATA_FOLDER_BLOCKS);
    ASSERT_TRUE(makeDir(dir_.file("blocks").c_str()));
    // Only brick has its own files; wall has none and is skipped.
    save("blocks/brick.znscene", libraryStream({"brick2"}));
    save("blocks/colbrick.znscene", libraryStream({"colbrick2"}));
    char cwd[1024];
    ASSERT_TRUE(getCurrentDir(cwd));
    // The update writes its imported scenes to the current directory, so the test works from the
    // temporary folder and returns to cwd afterwards.
    ASSERT_TRUE(changeDir(dir_.path().c_str()));
    printed.clear();
    consoleSetPrintSink(capturePrint);
    // The counter is set to 9 to show that the update leaves it unchanged.
    setBlockSlotCounter(9);
    updateBlockScenes();
    consoleSetPrintSink(nullptr);
    // Sink and directory are restored before any check, so a failed expectation leaves neither one
    // changed.
    changeDir(cwd);

    EXPECT_STREQ(getBlockName(0), "brick2");
    EXPECT_STREQ(getBlockName(1024), "colbrick2");
    EXPECT_STREQ(getBlockName(1), "wall");
    EXPECT_EQ(getBlockSlotCounter(), 9);
    EXPECT_NE(printed.find("Updating brick.znscene..\n"), std::string::npos) << printed;
    // The skip message names the full path under the blocks data folder.
    EXPECT_NE(printed.find("Skipping.. File not found " + dir_.path() + "/blocks/wall.znscene..\n"),
              std::string::npos) << printed;
    // The imported scenes are written to the current directory.
    EXPECT_FALSE(testsupport::readFile(dir_.file("brick.znscene")).empty());
    EXPECT_FALSE(testsupport::readFile(dir_.file("colbrick.znscene")).empty());
}

} // namespace
