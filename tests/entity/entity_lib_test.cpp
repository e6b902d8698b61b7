/*
 * Tests library start-up and kind registration: stage 1 sizing and pool carving, the limits and
 * refusals of the kind table, descriptor lookups, collision rows, data folder paths, stage 2
 * default config loading and destroying every entity. Each test starts from the fixture's freshly
 * started library, registers its kinds, and runs stage 2 before it creates entities or reads
 * config slots. The data folder tests work against real directories and restore the current
 * directory when they finish.
 */
#include "entity_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "fs/filesystem.h"
#include "support/temp_dir.h"

using namespace entitytest;

namespace {

TEST_F(EntityLibTest, StageOneCarvesEveryPoolAndGrantsAtLeastTheBudget)
{
    EntityLibConfig c;
    setEntityLibDefaults(&c);
    ASSERT_TRUE(sizeEntityLibStage1(&c));
    // The sum is taken in 64 bits so that slot count times slot size cannot wrap.
    uint64_t pools = (uint64_t)c.objectSlots * sizeof(ObjectSlot) + (uint64_t)c.animSlots * sizeof(AnimSlot) +
                     (uint64_t)c.entitySlots * sizeof(EntitySlot) + (uint64_t)c.ctrlSlots * sizeof(CtrlSlot) +
                     (uint64_t)c.nodeSlots * sizeof(NodeSlot) + (uint64_t)c.childSlots * sizeof(ChildSlot);
    // The size must cover every pool plus the mask data and scratch bytes. GE leaves room for
    // padding.
    EXPECT_GE(c.stage1Size, pools + c.maskDataBytes + c.scratchBytes);

    // The 64 spare bytes absorb the deliberately misaligned start at offset 3.
    std::vector<uint8_t> arena(std::max<uint32_t>(c.stage1Size, ENTITY_STAGE1_BUDGET) + 64);
    uint8_t *cursor = arena.data() + 3; // any alignment
    ASSERT_TRUE(initEntityLibStage1(&c, ENTITY_STAGE1_BUDGET, &cursor));
    // The cursor advances by the larger of stage1Size and the budget, so the budget acts as a
    // floor on what stage 1 takes.
    EXPECT_EQ(cursor - (arena.data() + 3), (ptrdiff_t)std::max<uint32_t>(c.stage1Size, ENTITY_STAGE1_BUDGET));

    EntityLibConfig report{};
    // The preset 77 shows that the report leaves maxKinds untouched.
    report.maxKinds = 77;
    getEntityLibConfig(&report);
    EXPECT_EQ(report.maxKinds, 77u);
    EXPECT_EQ(report.objectSlotBytes, c.objectSlots * sizeof(ObjectSlot));
    EXPECT_EQ(report.anmUsed, 2u);   // the two default animation controllers
    EXPECT_EQ(report.bodyUsed, 1u);
    // Stripping the start directory (folder 10) from folder 5's absolute path leaves folder 5's
    // default path relative to it.
    EXPECT_EQ(std::string(getDataFolder(5, 1)).substr(std::string(getDataFolder(10, 1)).size()),
              "USRDIR/dataDrovek/entities/level01/");
}

TEST_F(EntityLibTest, KindTableHoldsNineteenKinds)
{
    // Ids 0..18 are accepted, and the 20th id is refused although the map has a place for id 19.
    for (uint32_t id = 0; id < 19; ++id)
        ASSERT_EQ(registerTestKind(id), 1) << id;
    EXPECT_EQ(registerTestKind(19), 0);
    EXPECT_EQ(getKindCount(), 19u);
}

TEST_F(EntityLibTest, RegistrationRefusals)
{
    EXPECT_EQ(registerEntityKind(nullptr), 0);
    EXPECT_EQ(registerTestKind(20), 0); // the kind map has ids 0..19 only

    EntityKindDesc noPool = AllKinds::make(3);
    noPool.id = 3;
    noPool.entitySize = sizeof(TestEntity);
    // A pool getter that returns null is refused, and nothing is counted or findable afterwards.
    noPool.getPool = [] { return (void *)nullptr; };
    EXPECT_EQ(registerEntityKind(&noPool), 0);
    EXPECT_EQ(getKindCount(), 0u);
    EXPECT_EQ(findKind(3), nullptr);

    EntityKindDesc small = AllKinds::make(4);
    small.id = 4;
    // An entity size below sizeof(Entity) is refused.
    small.entitySize = sizeof(Entity) - 1;
    EXPECT_EQ(registerEntityKind(&small), 0);

    ASSERT_EQ(registerTestKind(17), 1);
    // Refusals leave no gap, so the first accepted kind sits at index 0.
    EXPECT_EQ(getKindAt(0)->id, 17u);
}

TEST_F(EntityLibTest, KindDescriptorLookups)
{
    ASSERT_EQ(registerTestKind(17), 1);
    ASSERT_EQ(registerTestKind(19), 1);
    EntityKindDesc out{};
    getKindDescriptor(19, &out);
    EXPECT_EQ(out.id, 19u);
    EXPECT_STREQ(out.folder, "folder19");

    // Ids never registered copy the first registered kind.
    out = EntityKindDesc{};
    getKindDescriptor(2, &out);
    EXPECT_EQ(out.id, 17u);

    out = EntityKindDesc{};
    out.id = 1234;
    // An id outside the map leaves out unchanged, and a null out is tolerated.
    getKindDescriptor(20, &out);
    EXPECT_EQ(out.id, 1234u);
    getKindDescriptor(0, nullptr);
}

TEST_F(EntityLibTest, CollisionRowCoversOnlyKindsRegisteredSoFar)
{
    ASSERT_EQ(registerTestKind(17), 1);
    ASSERT_EQ(registerTestKind(0), 1);
    ASSERT_EQ(registerTestKind(4), 1);
    runStage2();
    auto always = [](const EntityKindDesc *) -> uint8_t { return 1; };
    // The predicate is asked once per registered kind, and ids never registered stay 0 in the row.
    EXPECT_EQ(setKindCollisionRow(0, always), 1);
    const uint8_t *row = findKind(0)->collisionRow;
    for (uint32_t id = 0; id <= 19; ++id)
        EXPECT_EQ(row[id], (id == 0 || id == 4 || id == 17) ? 1 : 0) << id;

    auto onlySettings = [](const EntityKindDesc *k) -> uint8_t { return k->id == 4; };
    setKindCollisionRow(4, onlySettings);
    EXPECT_EQ(findKind(4)->collisionRow[4], 1);
    EXPECT_EQ(findKind(4)->collisionRow[0], 0);
    EXPECT_EQ(setKindCollisionRow(9, always), 1); // unregistered: nothing to fill
}

TEST_F(EntityLibTest, DataFoldersHangFromTheStartDirectory)
{
    char cwd[1024];
    ASSERT_TRUE(getCurrentDir(cwd));
    setStartDirectory(cwd);
    setDefaultDataFolders();
    // The start directory's '/' and the folder's meet as one: the folder
    // relative to the start directory is a relative path.
    EXPECT_STREQ(getDataFolder(5, 0), "USRDIR/dataDrovek/entities/level01/");
    EXPECT_EQ(std::string(getDataFolder(5, 1)), std::string(cwd) + "USRDIR/dataDrovek/entities/level01/");
    EXPECT_EQ(std::string(getDataFolder(5, 1)).find("//"), std::string::npos);
    // Folder 10 is the start directory itself, so its relative form is empty. Indices outside
    // 0..10 give null.
    EXPECT_STREQ(getDataFolder(10, 1), cwd);
    EXPECT_STREQ(getDataFolder(10, 0), "");
    EXPECT_EQ(getDataFolder(11, 1), nullptr);
    EXPECT_EQ(getDataFolder(-1, 0), nullptr);

    // Another current directory that is not a prefix: the path stays absolute.
    testsupport::TempDir dir;
    ASSERT_TRUE(changeDir(dir.path().c_str()));
    // From an unrelated current directory, the relative form is the same as the absolute path.
    EXPECT_STREQ(getDataFolder(5, 0), getDataFolder(5, 1));
    ASSERT_TRUE(changeDir(cwd));

    // Folder 1 goes to the 3D engine as its texture path.
    static std::string texturePath;
    EntityEngineSeams engine{};
    engine.setTexturePath = [](const char *folder) { texturePath = folder; };
    setEntityEngineSeams(&engine);
    setDataFolder("pics/", 1);
    EXPECT_EQ(texturePath, std::string(cwd) + "pics/");

    // A path that does not fit is refused whole.
    std::string huge(2000, 'x');
    setDataFolder(huge.c_str(), 3);
    // Folder 3 keeps its previous, default path.
    EXPECT_STREQ(getDataFolder(3, 1), (std::string(cwd) + "USRDIR/dataDrovek/meshes/").c_str());
}

TEST_F(EntityLibTest, StageTwoLoadsEachDefaultConfigFromFolderFive)
{
    testsupport::TempDir dir;
    char cwd[1024];
    ASSERT_TRUE(getCurrentDir(cwd));
    // The start directory is the temp dir with a trailing slash, so folder 5 resolves to its ents/
    // subdirectory.
    setStartDirectory((dir.path() + "/").c_str());
    setDataFolder("", 10);
    setDataFolder("ents/", 5);
    ASSERT_EQ(mkdir((dir.path() + "/ents").c_str(), 0700), 0);

    ASSERT_EQ(registerTestKind(17), 1);
    ASSERT_EQ(registerTestKind(16), 1);
    ASSERT_EQ(registerTestKind(2, TEST_POOL, TEST_CONFIGS, false), 1);
    // Only this name loads. Kinds 17 and 16 get it from their loaders, and kind 2 has no loader.
    knownConfigNames = {"defaultConfig"};
    runStage2();
    char after[1024];
    ASSERT_TRUE(getCurrentDir(after));
    // Stage 2 puts the current directory back after loading.
    EXPECT_STREQ(after, cwd);

    ConfigSlot slot{};
    ASSERT_TRUE(getConfigSlotInfo(0, 17, &slot));
    EXPECT_STREQ(slot.name, "defaultConfig");
    EXPECT_EQ(slot.flags, 3);
    EXPECT_STREQ(kindStore[17].configs[0].origin, "file:defaultCon");
    ASSERT_TRUE(getConfigSlotInfo(0, 16, &slot));
    // A kind without a loader gets no slot 0.
    EXPECT_FALSE(getConfigSlotInfo(0, 2, &slot));
    // Pool entries and config records point straight into the fixture's per-kind storage.
    EXPECT_EQ(findKind(16)->pool[3], &kindStore[16].pool[3]);
    EXPECT_EQ(findKind(16)->configSlots[2].record, &kindStore[16].configs[2]);
}

TEST_F(EntityLibTest, StageTwoFallsBackToTheBuiltInDefault)
{
    // No name is known, so the loader returns null and the kind's built-in default (100 + 5 = 105)
    // fills slot 0.
    ASSERT_EQ(registerTestKind(5), 1);
    runStage2();
    EXPECT_EQ(kindStore[5].configs[0].value, 105);
    EXPECT_STREQ(kindStore[5].configs[0].origin, "builtin");
    EXPECT_EQ(findKind(5)->configsInUse, 1u);
}

TEST_F(EntityLibTest, DestroyAllEntitiesEmptiesTheListsAndReleasesDefaults)
{
    ASSERT_EQ(registerTestKind(17), 1);
    ASSERT_EQ(registerTestKind(0), 1);
    runStage2();
    TestEntity *level = make(17);
    ASSERT_NE(level, nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(make(0, level), nullptr);
    // The level of kind 17 and its three kind-0 children all go. The level's remove runs once and
    // kind 0's pool use drops to 0.
    destroyAllEntities();
    EXPECT_EQ(getEntityCount(), 0);
    EXPECT_EQ(level->removes, 1);
    EXPECT_EQ(findKind(0)->used, 0u);
    // Kind ids 0 and 1 are released (ids below the kind count): kind 0's default.
    EXPECT_EQ(kindStore[0].deleted[0], 1);
}

} // namespace
