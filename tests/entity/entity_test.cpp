/*
 * Tests the entity lifecycle and the per-frame passes over the global entity list. SetUp registers
 * a level kind with a pool of one, a craft kind with 32 and a camera kind with 8, runs stage 2,
 * and creates a level that is its own level and parent. tagged() creates children of that level
 * that log each operation into the fixture's log, so the tests can check the order of think, post,
 * pre-frame and display calls. Other tests cover reserve limits, creation defaults, killing with
 * later compaction and pool reuse, list queries, a capped entity list, the display layers driven
 * by level seams, and object matrix updates.
 */
#include "entity_fixture.h"

using namespace entitytest;

namespace {

class EntityPassTest : public EntityLibTest {
public:
    void SetUp() override
    {
        EntityLibTest::SetUp();
        // A pool of one allows only one level entity.
        ASSERT_EQ(registerTestKind(KIND_LEVEL, 1), 1);
        ASSERT_EQ(registerTestKind(KIND_CRAFT, 32), 1);
        ASSERT_EQ(registerTestKind(KIND_CAMERA, 8), 1);
        runStage2();
        level = make(KIND_LEVEL);
        ASSERT_NE(level, nullptr);
        // The level points at itself, so entities created under it take it as their level, and
        // their sector is the ancestor directly below it.
        level->level = level;
        level->parent = level;
    }

    TestEntity *tagged(uint32_t kind, const char *tag, Entity *parent = nullptr)
    {
        TestEntity *e = make(kind, parent != nullptr ? parent : level);
        if (e != nullptr) {
            std::snprintf(e->tag, sizeof e->tag, "%s", tag);
            e->log = &log;
        }
        return e;
    }

    TestEntity *level = nullptr;
    std::vector<std::string> log;
};

TEST_F(EntityPassTest, ReserveKeepsPoolEntriesBack)
{
    for (int i = 0; i < 30; ++i)
        ASSERT_NE(make(KIND_CRAFT, level, 2), nullptr) << i;
    EXPECT_EQ(make(KIND_CRAFT, level, 2), nullptr);
    // A reserve above the pool size is ignored.
    EXPECT_NE(make(KIND_CRAFT, level, 40), nullptr);
    EXPECT_NE(make(KIND_CRAFT, level, 40), nullptr);
    EXPECT_EQ(make(KIND_CRAFT, level, 40), nullptr);
    EXPECT_EQ(make(KIND_CRAFT, level, 0), nullptr);
    EXPECT_EQ(make(9, level, 0), nullptr); // unregistered kind
}

TEST_F(EntityPassTest, CreationSetsUpTheEntity)
{
    level->flags = 0x6;
    level->orientation = PackedQuat{1, 2, 3, 4};
    TestEntity *a = make(KIND_CRAFT, level);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, KIND_CRAFT);
    EXPECT_EQ(a->parent, level);
    EXPECT_EQ(a->level, level);
    EXPECT_EQ(a->sector, nullptr);
    EXPECT_EQ(a->orientation.w, 4);
    EXPECT_EQ(a->localOrientation.w, 0x3F80);
    // 0x206 is the parent's 0x6 plus the 0x200 that every creation sets, as the parentless camera
    // (0x200) shows. Orientation is copied from the parent, while local orientation starts from
    // the identity value.
    EXPECT_EQ(a->flags, 0x206u);
    EXPECT_EQ(a->status, ENTITY_STATUS_ACTIVE);
    EXPECT_EQ(a->behaviour & 1, 1);
    EXPECT_EQ(a->instance, -1);
    EXPECT_EQ(a->target, -1);
    EXPECT_EQ(a->attachTarget, -1);
    EXPECT_EQ(a->checkpoint, -1);
    EXPECT_EQ(a->entitySlot, -1);
    EXPECT_EQ(a->mindCtrl, 0);
    EXPECT_EQ(a->mapColCtrl, 0);

    // The sector is the ancestor directly under the level.
    TestEntity *b = make(KIND_CRAFT, a);
    TestEntity *c = make(KIND_CRAFT, b);
    EXPECT_EQ(b->sector, a);
    EXPECT_EQ(c->sector, a);

    TestEntity *orphan = make(KIND_CAMERA);
    EXPECT_EQ(orphan->parent, nullptr);
    EXPECT_EQ(orphan->level, nullptr);
    EXPECT_EQ(orphan->flags, 0x200u);
}

TEST_F(EntityPassTest, KillAndCompactionReuseThePoolEntry)
{
    TestEntity *a = tagged(KIND_CRAFT, "A");
    TestEntity *b = tagged(KIND_CRAFT, "B");
    TestEntity *c = tagged(KIND_CRAFT, "C");
    EXPECT_EQ(killEntity(b), 7);
    EXPECT_EQ(b->removes, 1);
    EXPECT_EQ(killEntity(b), 0); // already inactive
    EXPECT_EQ(killEntity(nullptr), 0);
    // The count of 4 includes the level. The killed b is still listed.
    EXPECT_EQ(getEntityCount(), 4); // still listed until compaction

    compactEntityLists();
    // Compaction leaves [level, a, c] and moves b to the craft kind's inactive list.
    ASSERT_EQ(getEntityCount(), 3);
    EXPECT_EQ(getEntityList()[1], a);
    EXPECT_EQ(getEntityList()[2], c);
    EntityKindDesc *crafts = findKind(KIND_CRAFT);
    EXPECT_EQ(crafts->activeCount, 2u);
    EXPECT_EQ(crafts->inactiveCount, 1u);
    EXPECT_EQ(crafts->activeHighWater, 2u);
    EXPECT_EQ(crafts->active[0], a);
    EXPECT_EQ(crafts->inactive[0], b);
    b->mindStep = 5;
    b->mindFlags = 1;
    // Creation reuses b's inactive entry and resets its mind step and flags.
    EXPECT_EQ(make(KIND_CRAFT, level), b);
    // Its mind starts over.
    EXPECT_EQ(b->mindStep, 0);
    EXPECT_EQ(b->mindFlags, 0);
}

TEST_F(EntityPassTest, ThinkPassRunsThinkThenPostThinkAndSeesNewEntities)
{
    TestEntity *a = tagged(KIND_CRAFT, "A");
    TestEntity *b = tagged(KIND_CRAFT, "B");
    TestEntity *c = tagged(KIND_CRAFT, "C");
    // Statics, so the capture-less lambdas can reach them.
    static EntityPassTest *self;
    self = this;
    // A spawns D during its first think; B kills C.
    static TestEntity *victim;
    victim = c;
    b->onThink = [](TestEntity *) {
        killEntity(victim);
        return 0;
    };
    a->onThink = [](TestEntity *e) {
        if (e->thinks == 1)
            self->tagged(KIND_CRAFT, "D");
        return 0;
    };
    thinkEntities();
    std::vector<std::string> expected = {"A:think", "A:post", "B:think", "B:post", "D:think", "D:post"};
    // Each entity runs think then postThink before the next entity. C, killed by B, is skipped,
    // and D, created during the pass, runs in the same pass. The level logs nothing.
    EXPECT_EQ(log, expected);
    EXPECT_EQ(c->thinks, 0);
    // Level, A, B, the killed C and D are all still listed.
    EXPECT_EQ(getEntityCount(), 5);

    log.clear();
    preFrameEntities();
    // The killed C is skipped by the other passes too.
    EXPECT_EQ(log, (std::vector<std::string>{"A:pre", "B:pre", "D:pre"}));
    log.clear();
    postThinkEntities();
    EXPECT_EQ(log, (std::vector<std::string>{"A:post", "B:post", "D:post"}));
}

TEST_F(EntityPassTest, ListCountsAndQueries)
{
    TestEntity *a = tagged(KIND_CRAFT, "A");
    tagged(KIND_CAMERA, "B");
    TestEntity *c = tagged(KIND_CRAFT, "C", a);
    // A null parent counts every craft (A and C), while parent a counts only C.
    EXPECT_EQ(countEntitiesOfKind(KIND_CRAFT, nullptr), 2);
    EXPECT_EQ(countEntitiesOfKind(KIND_CRAFT, a), 1);
    // The list runs level 0, A 1, B 2, C 3. Null gives 0.
    EXPECT_EQ(getEntityListIndex(c), 3);
    EXPECT_EQ(getEntityListIndex(nullptr), 0);
    static int visits;
    visits = 0;
    killEntity(a);
    // Before compaction the killed a is still visited, so 4 entities are seen.
    EXPECT_EQ(forEachEntity([](Entity *) { ++visits; }), 4);
    EXPECT_EQ(visits, 4);
    EXPECT_EQ(appendEntity(nullptr), 0);
}

TEST_F(EntityPassTest, FullListRefusesCreation)
{
    // Restarting with a list of 3 discards SetUp's kinds and entities, so the kind is registered
    // again and stage 2 rerun.
    startLibrary([](EntityLibConfig &c) { c.maxEntities = 3; });
    ASSERT_EQ(registerTestKind(KIND_CRAFT, 8), 1);
    runStage2();
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(make(KIND_CRAFT), nullptr);
    // The fourth creation fails on the list cap although the pool has 8 entries, and used stays at
    // 3.
    EXPECT_EQ(make(KIND_CRAFT), nullptr);
    EXPECT_EQ(findKind(KIND_CRAFT)->used, 3u);
}

TEST_F(EntityPassTest, DisplayMovingKindsSkipsTheOthers)
{
    TestEntity *camera = tagged(KIND_CAMERA, "cam");
    TestEntity *craft = tagged(KIND_CRAFT, "craft");
    // Argument 0 displays the craft but not the camera, and 3 displays neither.
    displayMovingKinds(0);
    EXPECT_EQ(camera->displays, 0);
    EXPECT_EQ(craft->displays, 1);
    displayMovingKinds(3);
    EXPECT_EQ(craft->displays, 1);
}

TEST_F(EntityPassTest, DisplayLayersFollowTheLevelsPlayerSlots)
{
    TestEntity *craft = tagged(KIND_CRAFT, "craft");
    TestEntity *hidden = tagged(KIND_CRAFT, "hidden");
    TestEntity *camera = tagged(KIND_CAMERA, "cam");
    hidden->status |= ENTITY_STATUS_HIDDEN_A;
    compactEntityLists();

    static int playerSlots;
    static int gridDraws;
    static int focusCalls;
    EntityLevelSeams seams{};
    seams.playerSlotsPresent = [](Entity *) { return playerSlots; };
    seams.drawLevelGridAndStats = [](Entity *) { ++gridDraws; };
    seams.focusFirstPlayer = [](Entity *) { ++focusCalls; };
    setEntityLevelSeams(&seams);

    playerSlots = 0;
    gridDraws = focusCalls = 0;
    // With no player slots, the level draws its grid, stats and focus, and hidden entities are
    // skipped.
    displayEntityLayers();
    EXPECT_EQ(level->displays, 1);
    EXPECT_EQ(gridDraws, 1);
    EXPECT_EQ(focusCalls, 1);
    EXPECT_EQ(craft->displays, 1);
    EXPECT_EQ(hidden->displays, 0);
    EXPECT_EQ(camera->displays, 1);

    playerSlots = 1;
    // With a player slot, the grid and stats are not drawn again, and hidden entities are
    // displayed too.
    displayEntityLayers();
    EXPECT_EQ(level->displays, 2);
    EXPECT_EQ(gridDraws, 1);
    EXPECT_EQ(hidden->displays, 1); // hidden ones included
}

TEST_F(EntityPassTest, UpdateEntityObjectsRecomputesUnattachedNodes)
{
    static std::vector<int> updated;
    updated.clear();
    EntityEngineSeams engine{};
    engine.updateObjectMatrix = [](int object) { updated.push_back(object); };
    setEntityEngineSeams(&engine);

    TestEntity *a = tagged(KIND_CRAFT, "A");
    TestEntity *b = tagged(KIND_CRAFT, "B");
    // a's single node names objects 11 and 12. b's node is marked attached, and the level has no
    // chains. Only a's objects are updated, in object then auxObject order.
    a->objectChain = (int16_t)createObjectSlots(1, -1);
    a->nodeChain = (int16_t)createNodeSlots(1, -1);
    getNodeSlot(a->nodeChain, 0)->object = 11;
    getNodeSlot(a->nodeChain, 0)->auxObject = 12;
    b->objectChain = (int16_t)createObjectSlots(1, -1);
    b->nodeChain = (int16_t)createNodeSlots(1, -1);
    getNodeSlot(b->nodeChain, 0)->nodeFlags |= NODE_ATTACHED;
    level->objectChain = -1;
    level->nodeChain = -1;
    updateEntityObjects();
    EXPECT_EQ(updated, (std::vector<int>{11, 12}));
}

} // namespace
