// The ".level" file in its four versions, the built-in default record and
// the record's transfer into and out of the level object.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "entity/entity_fixture.h"
#include "instance_fixture.h"
#include "entity/entity_step.h"
#include "entity/kind_chunks.h"
#include "fs/filesystem.h"
#include "level/level.h"
#include "level/level_config.h"
#include "level/level_file_writer.h"
#include "support/temp_dir.h"

using namespace testsupport;
using namespace writers;

namespace {

// Reads ".level" files that writeLevelConfigFile builds in a temporary folder, in versions 256 to
// 259 and in malformed forms, and checks the built-in default record, deleting a record's chains,
// name lookup confined to the level data folder and the transfer to and from a LevelManager. SetUp
// registers a test kind and the level kind, runs stage 2 and points the data folders at the
// temporary folder, where it creates "entities/level". read writes bytes to one fixed file and
// parses it, while counters snapshots the entity library's slot usage so tests can check that
// chains are released. fullDesc gives every field a distinct non-default value, so a dropped or
// shifted field shows up.
class LevelConfigTest : public entitytest::EntityLibTest {
protected:
    void SetUp() override
    {
        EntityLibTest::SetUp();
        registerTestKind(4);
        registerLevelKind();
        runStage2();
        // The trailing slash lets relative data-folder names join under the temporary folder.
        setStartDirectory((dir.path() + "/").c_str());
        setDataFolder("", DATA_FOLDER_ROOT);
        // loadLevelConfig looks for names inside this folder.
        mkdir((dir.path() + "/entities").c_str(), 0755);
        mkdir((dir.path() + "/entities/level").c_str(), 0755);
        setDataFolder("entities/", DATA_FOLDER_ENTITIES);
    }

    void TearDown() override
    {
        EntityLibTest::TearDown();
        leveltest::parkEntityLibrary();
    }

    // Each call overwrites the same "config.level", so a test can read many byte sequences in
    // turn; returns null when the file is rejected.
    LevelConfig *read(const Bytes &bytes)
    {
        std::string path = dir.file("config.level");
        EXPECT_TRUE(writeFile(path, bytes.data(), bytes.size()));
        ZnFile *file = znFileOpen(path.c_str());
        EXPECT_NE(file, nullptr);
        LevelConfig *c = readLevelConfig(file);
        znFileClose(file);
        return c;
    }

    // Snapshot of slot usage; comparing two snapshots shows whether a chain was allocated or
    // freed.
    EntityLibConfig counters()
    {
        EntityLibConfig c{};
        getEntityLibConfig(&c);
        return c;
    }

    // Two object records with only the first named and one entity record, matching the two counts.
    static LevelConfigDesc fullDesc(uint32_t version)
    {
        LevelConfigDesc d;
        d.version = version;
        d.objectCount = 2;
        d.entityCount = 1;
        d.flags = 0x1B;
        d.musicName = "tune.mod";
        d.slotInstance[0] = 12;
        d.slotInstance[1] = 13;
        d.slotInstance[2] = 14;
        d.slotCameraMode[0] = 3;
        d.slotCameraMode[1] = 4;
        d.slotCameraMode[2] = 5;
        d.cdTrack = 6;
        d.activeSlot = 1;
        d.player1Instance = 20;
        d.player2Instance = 21;
        d.scriptName = "level01";
        d.mapblockName = "map01";
        d.blocksName = "blocks01";
        d.nextLevelName = "level02";
        d.reserved1 = 100;
        d.reserved2 = 200;
        d.reserved3 = 7;
        d.reserved4 = 8;
        d.objects.resize(2);
        d.objects[0].sceneName = "hero";
        d.entities.resize(1);
        d.entities[0].childKind = 4;
        return d;
    }

    TempDir dir;
};

TEST_F(LevelConfigTest, Version259TakesEveryFieldAndFreshChains)
{
    // Advanced first so the read can be seen resetting the counter.
    for (int i = 0; i < 3; i++)
        advanceStepCounter();
    LevelConfig *c = read(writeLevelConfigFile(fullDesc(259)));
    ASSERT_NE(c, nullptr);
    // Reading a file resets the step counter to zero.
    EXPECT_EQ(getStepCounter(), 0u);
    EXPECT_EQ(c->objectCount, 2);
    EXPECT_EQ(c->entityCount, 1);
    ASSERT_GE(c->objectChain, 0);
    EXPECT_NE(c->objectChain, 7);
    ASSERT_GE(c->entityChain, 0);
    EXPECT_STREQ(getObjectSlot(c->objectChain, 0)->sceneName, "hero");
    EXPECT_EQ(getEntitySlot(c->entityChain, 0)->childKind, 4);
    // Only the music name is read; no music is loaded.
    EXPECT_EQ(c->music, nullptr);
    EXPECT_EQ(c->flags, 0x1B);
    EXPECT_STREQ(c->musicName, "tune.mod");
    EXPECT_EQ(c->slotInstance[2], 14);
    EXPECT_EQ(c->slotCameraMode[1], 4);
    EXPECT_EQ(c->cdTrack, 6);
    EXPECT_EQ(c->activeSlot, 1);
    EXPECT_EQ(c->player1Instance, 20);
    EXPECT_EQ(c->player2Instance, 21);
    EXPECT_STREQ(c->scriptName, "level01");
    EXPECT_STREQ(c->mapblockName, "map01");
    EXPECT_STREQ(c->blocksName, "blocks01");
    EXPECT_STREQ(c->nextLevelName, "level02");
    EXPECT_EQ(c->reserved1, 100);
    EXPECT_EQ(c->reserved2, 200);
    EXPECT_EQ(c->reserved3, 7);
    EXPECT_EQ(c->reserved4, 8);
}

// Older versions keep the fields they carry and take defaults for the rest: version 258 keeps slot
// 0, the first camera mode, player 2 and the names, leaving slots 1-2 at -1, camera modes at 0,
// reserved1 at -1 and reserved3 at 1.
TEST_F(LevelConfigTest, OldVersionsConvertWithDefaults)
{
    LevelConfig *c = read(writeLevelConfigFile(fullDesc(258)));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->cdTrack, 6);
    EXPECT_EQ(c->slotInstance[0], 12);
    EXPECT_EQ(c->slotInstance[1], -1);
    EXPECT_EQ(c->slotCameraMode[0], 3);
    EXPECT_EQ(c->slotCameraMode[1], 0);
    EXPECT_EQ(c->player2Instance, 21);
    EXPECT_STREQ(c->mapblockName, "map01");
    EXPECT_STREQ(c->blocksName, "blocks01");
    EXPECT_STREQ(c->nextLevelName, "level02");
    EXPECT_EQ(c->reserved1, -1);
    EXPECT_EQ(c->reserved3, 1);
    EXPECT_GE(c->entityChain, 0);

    c = read(writeLevelConfigFile(fullDesc(257)));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->cdTrack, 6); // from offset 246
    EXPECT_STREQ(c->scriptName, "level01");
    EXPECT_STREQ(c->mapblockName, "map01");
    EXPECT_STREQ(c->blocksName, "blocks01");
    EXPECT_STREQ(c->nextLevelName, "level02");
    EXPECT_EQ(c->entityCount, 1);

    // Version 256 has no entity chunk, second player, track or names, so those read as 0, -1 or
    // empty.
    c = read(writeLevelConfigFile(fullDesc(256)));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->objectCount, 2);
    EXPECT_GE(c->objectChain, 0);
    EXPECT_EQ(c->entityCount, 0);
    EXPECT_EQ(c->entityChain, -1);
    EXPECT_EQ(c->flags, 0x1B);
    EXPECT_STREQ(c->musicName, "tune.mod");
    EXPECT_EQ(c->slotInstance[0], 12);
    EXPECT_EQ(c->player1Instance, 20);
    EXPECT_EQ(c->player2Instance, -1);
    EXPECT_EQ(c->cdTrack, 0);
    EXPECT_STREQ(c->scriptName, "");
    EXPECT_STREQ(c->mapblockName, "");
    EXPECT_STREQ(c->blocksName, "");
    EXPECT_STREQ(c->nextLevelName, "");
}

// Every malformed file must give null and leave slot usage unchanged, so any chain built before
// the failure has been freed.
TEST_F(LevelConfigTest, MalformedFilesGiveNoRecordAndKeepNoChain)
{
    struct Case {
        const char *what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    LevelConfigDesc d = fullDesc(259);
    d.tag = 0x43564C45;
    cases.push_back({"wrong tag", writeLevelConfigFile(d)});
    d = fullDesc(259);
    d.version = 260;
    cases.push_back({"unknown version", writeLevelConfigFile(d)});
    d.version = 255;
    cases.push_back({"version below 256", writeLevelConfigFile(d)});
    // Truncations of this valid file: at 0, 8, 100 and 168 bytes, the last being where the chunks
    // begin.
    Bytes full = writeLevelConfigFile(fullDesc(259));
    cases.push_back({"empty", Bytes()});
    cases.push_back({"header only", Bytes(full.begin(), full.begin() + 8)});
    cases.push_back({"short record", Bytes(full.begin(), full.begin() + 100)});
    cases.push_back({"no chunks", Bytes(full.begin(), full.begin() + 168)});
    Bytes noEnti = full;
    Bytes enti;
    writeEntityChunk(enti, fullDesc(259).entities);
    // The entity chunk comes last, so dropping its length from the end removes exactly that chunk.
    noEnti.resize(full.size() - enti.size());
    cases.push_back({"no entity chunk", noEnti});
    // Cutting 5 bytes leaves the entity chunk incomplete.
    cases.push_back({"entity chunk cut", Bytes(full.begin(), full.end() - 5)});
    Bytes huge = full;
    // Both count bytes 0xFF give a count of 0xFFFF, far beyond the records present.
    huge[168 + 8] = 0xFF; // the object chunk's count
    huge[168 + 9] = 0xFF;
    cases.push_back({"huge object count", huge});
    const EntityLibConfig before = counters(); // the default record's chain
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.bytes), nullptr);
        EntityLibConfig k = counters();
        EXPECT_EQ(k.objectSlotsUsed, before.objectSlotsUsed);
        EXPECT_EQ(k.entitySlotsUsed, before.entitySlotsUsed);
    }
}

// An entity chunk holding no records reads as count 0 with no chain allocated.
TEST_F(LevelConfigTest, ALevelWithoutChildRecordsLoadsWithoutAnEntityChain)
{
    LevelConfigDesc d = fullDesc(259);
    d.entityCount = 0;
    d.entities.clear(); // an 'ENTI' chunk of no records
    LevelConfig *c = read(writeLevelConfigFile(d));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->entityCount, 0);
    EXPECT_EQ(c->entityChain, -1);
    EXPECT_GE(c->objectChain, 0);
}

// Names load only from "entities/level", with ".level" in place of any extension given.
TEST_F(LevelConfigTest, LoadByNameOpensTheLevelFolderOnly)
{
    Bytes bytes = writeLevelConfigFile(fullDesc(259));
    ASSERT_TRUE(writeFile(dir.path() + "/entities/level/first.level", bytes.data(), bytes.size()));
    ASSERT_TRUE(writeFile(dir.path() + "/entities/level/defaultConfig.level", bytes.data(), bytes.size()));
    auto *c = static_cast<LevelConfig *>(loadLevelConfig("first"));
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->scriptName, "level01");
    EXPECT_NE(loadLevelConfig("first.old"), nullptr); // the extension is replaced
    // The name defaultConfig is not read from a file, even though one exists.
    EXPECT_EQ(loadLevelConfig("defaultConfig"), nullptr);
    EXPECT_EQ(loadLevelConfig("missing"), nullptr);
    EXPECT_EQ(loadLevelConfig(nullptr), nullptr);
    EXPECT_EQ(loadLevelConfig("../level/first"), nullptr);
    // Absolute names join under the level folder, so this seeks "etc/first" there and finds
    // nothing.
    EXPECT_EQ(loadLevelConfig("/etc/first"), nullptr);
}

// A name may lie in a folder of the level folder's, an absolute one
// joined under it too; only a ".." component is refused, wherever it is.
TEST_F(LevelConfigTest, NamesMayLieInFoldersOfTheLevelFolder)
{
    Bytes bytes = writeLevelConfigFile(fullDesc(259));
    const std::string folder = dir.path() + "/entities/level";
    ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/sub/deep").c_str(), 0755), 0);
    // Folder and file names with ".." inside a component are allowed.
    ASSERT_EQ(mkdir((folder + "/x..y").c_str(), 0755), 0);
    for (const char *file : {"/sub/first.level", "/sub/deep/first.level", "/a..b.level", "/x..y/first.level"})
        ASSERT_TRUE(writeFile(folder + file, bytes.data(), bytes.size())) << file;
    for (const char *name : {"sub/first", "sub/deep/first", "/sub/first", "a..b.level", "x..y/first"}) {
        auto *c = static_cast<LevelConfig *>(loadLevelConfig(name));
        ASSERT_NE(c, nullptr) << name;
        EXPECT_STREQ(c->scriptName, "level01") << name;
        // Freeing each loaded record's chains keeps slot usage from piling up over the loop.
        deleteObjectSlots(c->objectChain, 0, 1);
        deleteEntitySlots(c->entityChain, 0, 1);
    }
    // Each of these has a component that is exactly "..", with slash or backslash separators or
    // alone, and is refused.
    for (const char *name : {"../level/sub/first", "sub/../sub/first", "x..y/../sub/first", "sub\\..\\sub\\first", ".."})
        EXPECT_EQ(loadLevelConfig(name), nullptr) << name;
}

// The built-in record has 33 object records and no entity chain; records 0 to 19 are named, 20 is
// not, and the last, 32, has a single anim naming a sound.
TEST_F(LevelConfigTest, DefaultRecordCarriesTheBuiltInChain)
{
    auto *c = static_cast<LevelConfig *>(getDefaultLevelConfig());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->objectCount, 33);
    EXPECT_EQ(c->entityCount, 0);
    EXPECT_EQ(c->entityChain, -1);
    EXPECT_EQ(c->player1Instance, -1);
    EXPECT_EQ(c->slotInstance[1], -1);
    EXPECT_EQ(c->reserved2, -1);
    EXPECT_EQ(c->reserved4, 1);
    ASSERT_GE(c->objectChain, 0);
    EXPECT_STREQ(getObjectSlot(c->objectChain, 0)->sceneName, "empty");
    EXPECT_STREQ(getObjectSlot(c->objectChain, 5)->sceneName, "point");
    EXPECT_STREQ(getObjectSlot(c->objectChain, 19)->sceneName, "zone_game");
    EXPECT_STREQ(getObjectSlot(c->objectChain, 20)->sceneName, "");
    ObjectSlot *last = getObjectSlot(c->objectChain, 32);
    ASSERT_NE(last, nullptr);
    // An index past the 33 records gives null.
    EXPECT_EQ(getObjectSlot(c->objectChain, 33), nullptr);
    EXPECT_EQ(last->animCount, 1);
    ASSERT_NE(getAnimSlot(last->animChain, 0), nullptr);
    EXPECT_STREQ(getAnimSlot(last->animChain, 0)->soundName, "bonus_vie");
}

// Deleting a record frees both chains, marks them -1 and returns slot usage to where it was.
TEST_F(LevelConfigTest, DeleteFreesTheRecordsChains)
{
    auto *records = static_cast<uint8_t *>(getLevelConfigArray());
    const EntityLibConfig before = counters();
    LevelConfig *c = read(writeLevelConfigFile(fullDesc(259)));
    ASSERT_NE(c, nullptr);
    // The array is raw bytes in LEVEL_CONFIG_SIZE steps, so the record is copied into position 1
    // byte for byte.
    std::memcpy(records + LEVEL_CONFIG_SIZE, c, sizeof *c);
    deleteLevelConfig(1);
    auto *slot = reinterpret_cast<LevelConfig *>(records + LEVEL_CONFIG_SIZE);
    EXPECT_EQ(slot->objectChain, -1);
    EXPECT_EQ(slot->entityChain, -1);
    EXPECT_EQ(counters().objectSlotsUsed, before.objectSlotsUsed);
    EXPECT_EQ(counters().entitySlotsUsed, before.entitySlotsUsed);
    // Indices -1 and 4 must be harmless.
    deleteLevelConfig(-1);
    deleteLevelConfig(4);
}

TEST_F(LevelConfigTest, ApplyAndStoreCarryEveryField)
{
    std::unique_ptr<LevelManager> level(new LevelManager());
    LevelConfigDesc d = fullDesc(259);
    d.cdTrack = 0;
    LevelConfig *c = read(writeLevelConfigFile(d));
    ASSERT_NE(c, nullptr);
    // A local copy keeps the same chain indices, so chain equality can be checked after apply.
    LevelConfig source = *c;
    level->flags = 0x80000001;
    level->status = 0x8;
    // Apply copies the fields into the level, maps the config flag bits into the level's flags and
    // leaves other flag bits set.
    ASSERT_EQ(applyLevelConfig(level.get(), &source), 1);
    EXPECT_EQ(level->levelConfigFlags, 0x1B);
    // Bits 0-3 (0xB) to entity bits 5-8, bit 4 (1) to bit 9; others kept.
    EXPECT_EQ(level->flags, 0x80000001u | (0xBu << 5) | (1u << 9));
    // Apply turns status 0x8 into 0x4.
    EXPECT_EQ(level->status, 0x4u);
    EXPECT_EQ(level->objectChain, source.objectChain);
    EXPECT_EQ(level->entityCount, 1);
    EXPECT_EQ(level->levelMusic, nullptr);
    EXPECT_EQ(level->playerSlotInstance[1], 13);
    EXPECT_EQ(level->playerSlotCameraMode[2], 5);
    EXPECT_EQ(level->playerSlot, 1);
    EXPECT_EQ(level->playerInstance[1], 21);
    EXPECT_EQ(level->reserved2, 200);
    EXPECT_STREQ(level->musicName, "tune.mod");
    EXPECT_STREQ(level->nextLevelName, "level02");

    LevelConfig back;
    // Store writes over a default-filled record, so each equality below shows a field carried
    // back.
    setLevelConfigDefaults(&back);
    ASSERT_EQ(storeLevelConfig(level.get(), &back), 1);
    EXPECT_EQ(back.flags, source.flags);
    EXPECT_EQ(back.objectChain, source.objectChain);
    EXPECT_EQ(back.entityChain, source.entityChain);
    EXPECT_EQ(back.activeSlot, 1);
    EXPECT_EQ(back.player1Instance, 20);
    EXPECT_EQ(back.slotInstance[0], 12);
    EXPECT_EQ(back.reserved3, 7);
    EXPECT_STREQ(back.scriptName, "level01");
    EXPECT_STREQ(back.mapblockName, "map01");
    EXPECT_STREQ(back.blocksName, "blocks01");
    EXPECT_STREQ(back.musicName, "tune.mod");

    std::unique_ptr<LevelManager> again(new LevelManager());
    ASSERT_EQ(applyLevelConfig(again.get(), &back), 1);
    // Bits 5 to 9 (0x3E0) are the ones apply derives from the config flags, so a second apply of
    // the stored record must reproduce them.
    EXPECT_EQ(again->flags & 0x3E0u, level->flags & 0x3E0u);
    EXPECT_STREQ(again->blocksName, "blocks01");
    // Null records give 0, as does saving to "x" here.
    EXPECT_EQ(applyLevelConfig(level.get(), nullptr), 0);
    EXPECT_EQ(storeLevelConfig(level.get(), nullptr), 0);
    EXPECT_EQ(saveLevelConfig(level.get(), "x"), 0);
}

// Names of 15 and 31 characters come back one shorter, with the final byte holding the terminator.
TEST_F(LevelConfigTest, FullLengthNamesStayTerminated)
{
    LevelConfigDesc d = fullDesc(259);
    d.musicName = std::string(15, 'm');
    d.scriptName = std::string(31, 's');
    d.nextLevelName = std::string(15, 'n');
    LevelConfig *c = read(writeLevelConfigFile(d));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::strlen(c->musicName), 14u);
    EXPECT_EQ(std::strlen(c->scriptName), 30u);
    EXPECT_EQ(std::strlen(c->nextLevelName), 14u);
}

} // namespace
