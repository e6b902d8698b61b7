/*
 * Checks the per-kind configuration slot table. Acquiring a name loads its record through the
 * kind's loader once and shares the slot among later users. Releasing counts users down and frees
 * the slot on the last release. Lookups by name, hash and index agree with each other. Every test
 * starts with the bonus kind registered with a loader, the smoke kind registered without one, and
 * slot 0 of the bonus kind filled by runStage2; library warnings are caught through the print
 * hook. The last two tests check reapplying an entity's config and reattaching it to its level,
 * through seams that record the order in which they are called.
 */
#include "entity_fixture.h"

#include "fs/crc.h"

using namespace entitytest;

namespace {

// Holds every text the library prints; SetUp clears it, so each test sees only its own warnings.
std::vector<std::string> printed;

class ConfigSlotTest : public EntityLibTest {
protected:
    void SetUp() override
    {
        EntityLibTest::SetUp();
        printed.clear();
        setEntityPrintFn([](const char *text) { printed.push_back(text); });
        // Both registrations must return 1 before runStage2 runs. The smoke kind is registered
        // with extra arguments, and the tests treat it as a kind with no loader.
        ASSERT_EQ(registerTestKind(KIND_BONUS), 1);
        ASSERT_EQ(registerTestKind(KIND_SMOKE, TEST_POOL, TEST_CONFIGS, false), 1);
        runStage2(); // slot 0 of the bonus kind holds its built-in default
    }
};

TEST_F(ConfigSlotTest, ANameIsSharedWithOrWithoutItsExtension)
{
    knownConfigNames = {"capsule"};
    // The extension is stripped before loading and hashing, so "capsule.bon" and "capsule" both
    // resolve to slot 1, the first slot after the default.
    int a = acquireConfig("capsule.bon", KIND_BONUS);
    ASSERT_EQ(a, 1);
    EXPECT_EQ(acquireConfig("capsule", KIND_BONUS), a);
    EXPECT_EQ(loadedNames.back(), "capsule");
    EXPECT_EQ(kindStore[KIND_BONUS].loads, 2); // the default and capsule, once
    ConfigSlot slot{};
    // The flags keep the used bit in bit 0 and the user count above it, so two users give 1 + 2*2
    // = 5.
    ASSERT_TRUE(getConfigSlotInfo(a, KIND_BONUS, &slot));
    EXPECT_EQ(slot.flags, 5); // used, two users
    EXPECT_EQ(slot.hash, nameHash("capsule"));
    EXPECT_STREQ(kindStore[KIND_BONUS].configs[a].origin, "file:capsule");
    EXPECT_EQ(findConfig("capsule", KIND_BONUS), a);
    EXPECT_EQ(findConfigByHash(nameHash("capsule"), KIND_BONUS), a);
    EXPECT_STREQ(getConfigNameByHash(nameHash("capsule"), KIND_BONUS), "capsule");
    EXPECT_EQ(getConfigHashByName("capsule", KIND_BONUS), nameHash("capsule"));
    // An unknown name gives hash 0, an unknown hash gives a null name, and a null name finds -1.
    EXPECT_EQ(getConfigHashByName("other", KIND_BONUS), 0);
    EXPECT_EQ(getConfigNameByHash(0x1111, KIND_BONUS), nullptr);
    EXPECT_EQ(findConfig(nullptr, KIND_BONUS), -1);
    // The record is returned as an address inside the kind's configs array, not as a copy.
    EXPECT_EQ(getConfigRecord(a, KIND_BONUS), &kindStore[KIND_BONUS].configs[a]);
}

TEST_F(ConfigSlotTest, DefaultConfigFallsBackToTheBuiltInRecord)
{
    ConfigSlot slot{};
    ASSERT_TRUE(getConfigSlotInfo(0, KIND_BONUS, &slot));
    EXPECT_STREQ(slot.name, "defaultConfig");
    // The value 100 plus the kind id marks the record that came from the built-in default.
    EXPECT_EQ(kindStore[KIND_BONUS].configs[0].value, 100 + KIND_BONUS);
    // Only "defaultConfig" falls back; any other missing name fails.
    EXPECT_EQ(acquireConfig("missing", KIND_BONUS), -1);
    // The failed acquire took no slot: only the default is still counted as in use.
    EXPECT_EQ(findKind(KIND_BONUS)->configsInUse, 1u);
    EXPECT_EQ(findConfig("missing", KIND_BONUS), -1);
    // A kind without a loader gets nothing, not even its default.
    EXPECT_EQ(acquireConfig("defaultConfig", KIND_SMOKE), -1);
}

TEST_F(ConfigSlotTest, UsersCountDownAndTheLastReleaseDeletes)
{
    knownConfigNames = {"twice"};
    int s = acquireConfig("twice", KIND_BONUS);
    ASSERT_GE(s, 0);
    ASSERT_EQ(acquireConfig("twice", KIND_BONUS), s);
    // After one of two releases the flags fall to 3, the used bit plus one user.
    releaseConfig(s, KIND_BONUS);
    ConfigSlot slot{};
    ASSERT_TRUE(getConfigSlotInfo(s, KIND_BONUS, &slot));
    EXPECT_EQ(slot.flags, 3);
    releaseConfig(s, KIND_BONUS);
    // The last release frees the slot, so its info is no longer returned, and that slot's deleted
    // counter is incremented once.
    EXPECT_FALSE(getConfigSlotInfo(s, KIND_BONUS, &slot));
    EXPECT_EQ(kindStore[KIND_BONUS].deleted[s], 1);
    // Releasing a slot that is already free changes nothing: deleted stays at 1 and only the
    // default stays in use.
    releaseConfig(s, KIND_BONUS);
    EXPECT_EQ(kindStore[KIND_BONUS].deleted[s], 1);
    EXPECT_EQ(findKind(KIND_BONUS)->configsInUse, 1u);
    // A slot of -1, the index one past the table and an unregistered kind are all ignored without
    // touching any slot.
    releaseConfig(-1, KIND_BONUS);
    releaseConfig(TEST_CONFIGS, KIND_BONUS);
    releaseConfig(0, 19); // unregistered kind
    // getConfigSlotInfo returns 0 for an index past the table and for a null output pointer.
    EXPECT_EQ(getConfigSlotInfo(TEST_CONFIGS, KIND_BONUS, &slot), 0);
    EXPECT_EQ(getConfigSlotInfo(0, KIND_BONUS, nullptr), 0);
}

TEST_F(ConfigSlotTest, NoMoreRoomWarnsButLoadedNamesStillShare)
{
    knownConfigNames = {"a", "b", "c", "d"};
    // The default plus a, b and c fill the table, so there is no free slot left for d.
    ASSERT_GE(acquireConfig("a", KIND_BONUS), 0);
    ASSERT_GE(acquireConfig("b", KIND_BONUS), 0);
    ASSERT_GE(acquireConfig("c", KIND_BONUS), 0);
    int loads = kindStore[KIND_BONUS].loads;
    EXPECT_EQ(acquireConfig("d.bon", KIND_BONUS), -1);
    ASSERT_EQ(printed.size(), 1u);
    // The warning quotes the name exactly as it was passed, extension included.
    EXPECT_EQ(printed[0], "Warning: No more room for config:d.bon!!\n");
    // The loader never ran for a record that could not be kept.
    EXPECT_EQ(kindStore[KIND_BONUS].loads, loads);
    // A name that is already loaded is still shared when the table is full; b sits in slot 2.
    EXPECT_EQ(acquireConfig("b", KIND_BONUS), 2);
}

TEST_F(ConfigSlotTest, LongNamesShareTheSlotOfTheirFirst14Characters)
{
    knownConfigNames = {"fourteenchars1", "subdir/sparks"};
    // Cutting the extension leaves exactly 14 characters.
    int s = acquireConfig("fourteenchars1.cfg", KIND_BONUS);
    ASSERT_GE(s, 0);
    EXPECT_EQ(acquireConfig("fourteenchars1", KIND_BONUS), s);
    EXPECT_STREQ(getConfigNameByHash(nameHash("fourteenchars1"), KIND_BONUS), "fourteenchars1");
    // Fifteen characters and more are loaded, shared and compared by their
    // first fourteen.
    EXPECT_EQ(acquireConfig("fourteenchars12", KIND_BONUS), s);
    EXPECT_EQ(acquireConfig("fourteenchars1XYZ.cfg", KIND_BONUS), s);
    EXPECT_EQ(findConfig("fourteenchars12", KIND_BONUS), s);
    EXPECT_EQ(getConfigHashByName("fourteenchars1XYZ", KIND_BONUS), nameHash("fourteenchars1"));
    ConfigSlot slot{};
    ASSERT_TRUE(getConfigSlotInfo(s, KIND_BONUS, &slot));
    EXPECT_EQ(slot.flags, 9); // used, four users
    EXPECT_EQ(kindStore[KIND_BONUS].loads, 2); // the default and this one
    // A longer name met first is loaded by its cut name.
    releaseConfig(s, KIND_BONUS);
    releaseConfig(s, KIND_BONUS);
    releaseConfig(s, KIND_BONUS);
    releaseConfig(s, KIND_BONUS);
    // After four releases the slot is free and is reused. The loader receives the name cut to 14
    // characters, without the extension.
    ASSERT_EQ(acquireConfig("fourteenchars1Z.cfg", KIND_BONUS), s);
    EXPECT_EQ(loadedNames.back(), "fourteenchars1");

    // A name in a folder of the kind's is a name like any other; only a
    // ".." component, which would leave the kind's folder, is refused.
    int sub = acquireConfig("subdir/sparks.cfg", KIND_BONUS);
    EXPECT_GE(sub, 0);
    EXPECT_EQ(loadedNames.back(), "subdir/sparks");
    int loads = kindStore[KIND_BONUS].loads;
    // The refused cases are a null name, a bare "..", "...", and ".." placed between slashes of
    // either kind.
    const char *refused[] = {nullptr, "../x", "a/../b", "dir\\..\\name", "..", "...", "../../x.cfg"};
    for (const char *name : refused)
        EXPECT_EQ(acquireConfig(name, KIND_BONUS), -1) << (name ? name : "null");
    EXPECT_EQ(kindStore[KIND_BONUS].loads, loads); // no loader ran for them
    // Dots that are no ".." component are allowed.
    releaseConfig(sub, KIND_BONUS);
    knownConfigNames = {"..x", "a..b"};
    EXPECT_GE(acquireConfig("..x.cfg", KIND_BONUS), 0);
    releaseConfig(findConfig("..x", KIND_BONUS), KIND_BONUS);
    EXPECT_GE(acquireConfig("a..b.cfg", KIND_BONUS), 0);
    // Kind ids from data are checked before they index anything.
    EXPECT_EQ(acquireConfig("a", 19), -1);
    EXPECT_EQ(acquireConfig("a", 200), -1);
    EXPECT_EQ(acquireConfig("a", 0xFFFFFFFFu), -1);
}

TEST_F(ConfigSlotTest, AConfigurationNamingItselfIsLoadedOnce)
{
    // The loader of "loop" asks for "loop" again, as a child record would.
    static int nested;
    nested = -2;
    EntityKindDesc *kind = findKind(KIND_BONUS);
    // This loader returns its static record only for "loop" and loads nothing for any other name.
    kind->loadConfig = [](const char *name) -> void * {
        static TestConfig rec;
        if (std::string(name) != "loop")
            return nullptr;
        // The inner acquire runs while the outer one is still loading. It must find the slot
        // already reserved under "loop" rather than load the name again.
        nested = acquireConfig("loop", KIND_BONUS);
        return &rec;
    };
    int s = acquireConfig("loop", KIND_BONUS);
    ASSERT_GE(s, 0);
    EXPECT_EQ(nested, s);
    ConfigSlot slot{};
    ASSERT_TRUE(getConfigSlotInfo(s, KIND_BONUS, &slot));
    // Both the outer and the inner acquire count as users: 1 + 2*2 = 5.
    EXPECT_EQ(slot.flags, 5);
}

TEST_F(ConfigSlotTest, ReapplyRunsApplyConfigThenRespawn)
{
    static int respawns;
    respawns = 0;
    // Records the config pointer it receives and reports success.
    struct Applying : TestEntity {
        void *applied = nullptr;
        int applyConfig(void *c) override
        {
            applied = c;
            return 1;
        }
    };
    static Applying pool[2];
    EntityPartSeams parts{};
    parts.respawnEntity = [](Entity *) { ++respawns; };
    setEntityPartSeams(&parts);
    Applying &e = pool[0];
    e.level = nullptr;
    // With no level set, reapply does not call respawnEntity.
    reapplyEntityConfig(&e);
    EXPECT_EQ(respawns, 0);
    e.level = &pool[1];
    e.config = &kindStore[KIND_BONUS].configs[0];
    // With a level set, the entity's own config pointer reaches applyConfig and respawnEntity runs
    // once.
    reapplyEntityConfig(&e);
    EXPECT_EQ(e.applied, &kindStore[KIND_BONUS].configs[0]);
    EXPECT_EQ(respawns, 1);
}

TEST_F(ConfigSlotTest, ReattachKeepsPlaceAndRebuildsFromTheInstance)
{
    static std::vector<std::string> calls;
    calls.clear();
    struct Rebuilt : TestEntity {
        int spawn() override
        {
            calls.push_back("spawn");
            position = Vec4{0, 0, 0, 1};
            return 1;
        }
        int remove() override
        {
            calls.push_back("remove");
            return 1;
        }
    };
    static Rebuilt level, camera;
    level.kind = KIND_LEVEL;
    camera.kind = KIND_CAMERA;
    camera.level = &level;
    camera.position = Vec4{5, 6, 7, 1};
    camera.orientation = PackedQuat{1, 2, 3, 4};
    EntityLevelSeams seams{};
    // Each seam only appends its own name, so the vector shows the order in which reattach calls
    // them.
    seams.saveInstanceState = [](Entity *) { calls.push_back("save"); };
    seams.reloadInstanceConfig = [](Entity *) { calls.push_back("reload"); };
    seams.getPlayerNodeTransform = [](Entity *, Mat4 *) {
        calls.push_back("getNode");
        return 1;
    };
    seams.setPlayerNodeTransform = [](Entity *, const Mat4 *) { calls.push_back("setNode"); };
    seams.setFocusEntity = [](Entity *, Entity *) { calls.push_back("focus"); };
    setEntityLevelSeams(&seams);
    reattachEntityToLevel(&camera);
    // The expected order is: read the player node transform, save the instance state, remove,
    // reload the instance config, spawn, set focus, and restore the node transform.
    EXPECT_EQ(calls, (std::vector<std::string>{"getNode", "save", "remove", "reload", "spawn", "focus", "setNode"}));
    // spawn moves the camera to the origin, yet the position and orientation it had before
    // reattach are kept.
    EXPECT_EQ(camera.position.y, 6.0f);
    EXPECT_EQ(camera.orientation.w, 4);

    calls.clear();
    // An entity whose level is itself counts as not being under a level object, so no seam is
    // called.
    camera.level = &camera; // not under a level object
    camera.kind = KIND_CAMERA;
    reattachEntityToLevel(&camera);
    EXPECT_TRUE(calls.empty());
}

} // namespace
