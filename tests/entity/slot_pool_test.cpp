/*
 * Tests the entity library's fixed-size slot pools for nodes, objects, animations, controllers,
 * entities and child slots. Slots are linked into chains that are walked by position, extended,
 * shortened or freed, and getEntityLibConfig reports how many slots are in use. Deleting slots
 * also clears the parent links that point at them. It hands held resources (sound samples, scenes,
 * input recordings, configurations, scene objects) back through seam callbacks, which each test
 * swaps for recording lambdas. Each test runs on a library restarted with small pools, so running
 * out takes only a few calls.
 */
#include "entity_fixture.h"

using namespace entitytest;

namespace {

// Four node slots, six object slots and four entity slots let the tests reach the end of a pool
// quickly.
class SlotPoolTest : public EntityLibTest {
protected:
    void SetUp() override
    {
        EntityLibTest::SetUp();
        startLibrary([](EntityLibConfig &c) {
            c.nodeSlots = 4;
            c.objectSlots = 6;
            c.entitySlots = 4;
        });
    }
};

TEST_F(SlotPoolTest, AllocationRotatesAndReusesFreedSlots)
{
    // Each slot is marked used by making it a one-slot chain.
    int chains[4];
    // Creations hand out indices in order 0..3. Once all four are taken, both allocNodeSlot and
    // createNodeSlots return -1.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(chains[i] = createNodeSlots(1, -1), i);
    EXPECT_EQ(allocNodeSlot(), -1);
    EXPECT_EQ(createNodeSlots(1, -1), -1);
    // Deletion returns the chain's head afterwards, here -1 because the chain is gone.
    EXPECT_EQ(deleteNodeSlots(chains[1], 0, 0), -1); // the whole one-slot chain
    EXPECT_EQ(allocNodeSlot(), 1);
    // Not marked used, so a later allocation hands it out again.
    EXPECT_EQ(allocNodeSlot(), 1);
    EntityLibConfig report{};
    getEntityLibConfig(&report);
    // A total of 5 matches four creations plus two successful allocations, less the one deletion.
    // The two failed calls add nothing.
    EXPECT_EQ(report.nodeSlotsUsed, 5u); // every taking counts, as the pool keeps it
}

TEST_F(SlotPoolTest, ChainWalks)
{
    int chain = createNodeSlots(3, -1);
    ASSERT_EQ(chain, 0);
    // getNodeSlot walks the given number of links from the head. It returns null past the end, for
    // a negative position, for an index outside the pool (4 of 4) and for a slot not in use.
    EXPECT_NE(getNodeSlot(chain, 2), nullptr);
    EXPECT_EQ(getNodeSlot(chain, 3), nullptr);
    EXPECT_EQ(getNodeSlot(chain, -1), nullptr);
    EXPECT_EQ(getNodeSlot(-1, 0), nullptr);
    EXPECT_EQ(getNodeSlot(4, 0), nullptr);
    EXPECT_EQ(getNodeSlot(3, 0), nullptr); // free slot
    EXPECT_EQ(getLastNodeSlot(chain)->index, 2);
    // Slot 0 links to 1, and the last slot's next is -1.
    EXPECT_EQ(getNextNodeSlotIndex(chain), 1);
    EXPECT_EQ(getNextNodeSlotIndex(2), -1);
    // A fresh node slot starts with object and mask at -1.
    EXPECT_EQ(getNodeSlot(chain, 0)->object, -1);
    EXPECT_EQ(getNodeSlot(chain, 0)->mask, -1);
}

TEST_F(SlotPoolTest, CreateAppendsOrRollsBack)
{
    int chain = createObjectSlots(2, -1);
    ASSERT_EQ(chain, 0);
    // Appending returns the index of the first added slot. A new object slot starts with scaleX 1
    // and rootMark -1.
    EXPECT_EQ(createObjectSlots(2, chain), 2);
    EXPECT_EQ(getObjectSlot(chain, 3)->index, 3);
    EXPECT_FLOAT_EQ(getObjectSlot(chain, 3)->scaleX, 1.0f);
    EXPECT_EQ(getObjectSlot(chain, 3)->rootMark, -1);
    // Three more do not fit in six: nothing is added.
    EXPECT_EQ(createObjectSlots(3, chain), -1);
    EXPECT_EQ(getObjectSlot(chain, 4), nullptr);
    EXPECT_EQ(getLastObjectSlot(chain)->index, 3);
    // Index 6 lies outside the six-slot pool.
    EXPECT_EQ(createObjectSlots(1, 6), -1);
    EXPECT_EQ(createObjectSlots(1, 5), -1); // a free slot is no chain
    EntityLibConfig report{};
    getEntityLibConfig(&report);
    EXPECT_EQ(report.objectSlotsUsed, 4u);
}

TEST_F(SlotPoolTest, DeletingAParentOrphansItsChildren)
{
    int chain = createObjectSlots(3, -1);
    // Both children point at slot 0, one through parentSlot and one through parentNode. Deleting
    // slot 0 must reset each of them to -1.
    getObjectSlot(chain, 1)->parentSlot = 0;
    getObjectSlot(chain, 1)->parentNode = 2;
    getObjectSlot(chain, 2)->parentSlot = 0;
    getObjectSlot(chain, 2)->parentNode = 1;
    int second = getNextObjectSlotIndex(chain);
    // Removing the head makes the former second slot the new head, and that index is returned.
    EXPECT_EQ(deleteObjectSlots(chain, 0, 0), second);
    EXPECT_EQ(getObjectSlot(second, 0)->parentSlot, -1);
    EXPECT_EQ(getObjectSlot(second, 1)->parentNode, -1);
    EXPECT_EQ(getObjectSlot(second, 2), nullptr);
    // Starting at position 5 runs past the two-slot chain. The call returns -1 and the chain keeps
    // both slots.
    EXPECT_EQ(deleteObjectSlots(second, 5, 0), -1); // too short: nothing freed
    EXPECT_NE(getObjectSlot(second, 1), nullptr);
    EXPECT_EQ(deleteObjectSlots(second, 1, 1), second);
    EXPECT_EQ(getObjectSlot(second, 1), nullptr);
    EXPECT_EQ(deleteObjectSlots(-1, 0, 1), -1);
}

TEST_F(SlotPoolTest, DeletingSlotsReleasesWhatTheyHold)
{
    // The lambdas capture nothing, so they record into function-static vectors. The vectors are
    // cleared first because statics outlive each test.
    static std::vector<int> released, unloaded;
    released.clear();
    unloaded.clear();
    EntitySoundSeams sound{};
    sound.releaseSample = [](int h) { released.push_back(h); };
    setEntitySoundSeams(&sound);
    EntityEngineSeams engine{};
    engine.unloadScene = [](int s) { unloaded.push_back(s); };
    setEntityEngineSeams(&engine);

    int chain = createObjectSlots(1, -1);
    // Animation slots hang off the object slot and raise its animCount.
    ASSERT_GE(createAnimSlots(2, chain), 0);
    ObjectSlot *object = getObjectSlot(chain, 0);
    EXPECT_EQ(object->animCount, 2);
    // Controller slots hang off animation 1 of the object. Animation 5 does not exist, so that
    // request fails.
    ASSERT_GE(createCtrlSlots(3, chain, 1), 0);
    AnimSlot *anim = getAnimSlot(object->animChain, 1);
    EXPECT_EQ(anim->ctrlCount, 3);
    EXPECT_EQ(getCtrlSlot(anim->ctrlChain, 2)->indexUsed & 1, 1);
    EXPECT_EQ(createCtrlSlots(1, chain, 5), -1);
    // The object now holds sample 12, flagged as loaded, and scene 4. Deleting the object must
    // hand both back through the seams.
    anim->sound = 12;
    anim->animFlags |= ANIM_SOUND_LOADED;
    object->scene = 4;

    EntityLibConfig before{};
    getEntityLibConfig(&before);
    EXPECT_EQ(before.ctrlSlotsUsed, 3u);
    deleteObjectSlots(chain, 0, 1);
    EXPECT_EQ(released, std::vector<int>{12});
    EXPECT_EQ(unloaded, std::vector<int>{4});
    EntityLibConfig after{};
    getEntityLibConfig(&after);
    // Deleting the object also freed its animation and controller chains, so every counter is back
    // to 0.
    EXPECT_EQ(after.objectSlotsUsed, 0u);
    EXPECT_EQ(after.animSlotsUsed, 0u);
    EXPECT_EQ(after.ctrlSlotsUsed, 0u);
}

TEST_F(SlotPoolTest, EntitySlotsReleaseTheirConfigurationAndRecording)
{
    ASSERT_EQ(registerTestKind(KIND_HIT), 1);
    runStage2();
    knownConfigNames = {"spark"};
    static std::vector<int> recordings;
    recordings.clear();
    EntityLevelSeams level{};
    level.releaseInputRecording = [](int h) { recordings.push_back(h); };
    setEntityLevelSeams(&level);

    int chain = createEntitySlots(2, -1);
    EntitySlot *s = getEntitySlot(chain, 1);
    EXPECT_EQ(s->childValues[2], -1);
    EXPECT_FLOAT_EQ(s->childScale[1], 1.0f);
    s->childKind = KIND_HIT;
    // Acquiring "spark" makes findConfig succeed until the entity slot is deleted. The -1
    // afterwards shows the slot released its hold.
    s->configHandle = (int16_t)acquireConfig("spark", KIND_HIT);
    s->recordingHandle = 2;
    s->childValues[0] = 9;
    int children = createChildSlots(1, -1);
    // initChildSlot copies the childValues of entity slot 1 into the new child's childState.
    initChildSlot(children, getNextEntitySlotIndex(chain));
    EXPECT_EQ(getChildSlot(children, 0)->childState[0], 9);

    deleteEntitySlots(chain, 0, 1);
    EXPECT_EQ(recordings, std::vector<int>{2});
    EXPECT_EQ(findConfig("spark", KIND_HIT), -1);
}

TEST_F(SlotPoolTest, NodeSlotsFollowTheirObjectSlots)
{
    static std::vector<std::pair<int, int>> attached, detached, removed;
    attached.clear();
    detached.clear();
    removed.clear();
    EntityEngineSeams engine{};
    // The first value, object × 10, becomes the node's length (30 for object 3). getChildNodeId's
    // object × 100 + n turns parent object 3, node 4 into 304.
    engine.getObjectAnimState = [](int object, int out[2]) {
        out[0] = object * 10;
        out[1] = 0;
        return 1;
    };
    engine.attachObject = [](int p, int c) {
        attached.push_back({p, c});
        return 1;
    };
    engine.detachObject = [](int p, int c) {
        detached.push_back({p, c});
        return 1;
    };
    engine.removeObjectFromScene = [](int s, int o) { removed.push_back({s, o}); };
    setEntityEngineSeams(&engine);
    EntityPartSeams parts{};
    parts.getChildNodeId = [](int object, int n) { return object * 100 + n; };
    setEntityPartSeams(&parts);

    TestEntity &e = kindStore[0].pool[0];
    e.objectChain = (int16_t)createObjectSlots(2, -1);
    e.objectCount = 2;
    e.nodeChain = (int16_t)createNodeSlots(2, -1);
    ObjectSlot *root = getObjectSlot(e.objectChain, 0);
    ObjectSlot *arm = getObjectSlot(e.objectChain, 1);
    root->object = 3;
    root->scene = 1;
    root->startAnim = 2;
    arm->object = 5;
    arm->scene = 1;
    arm->parentSlot = 0;
    arm->parentNode = 4;
    arm->rootMark = 0;
    // The result is arm's position (1), the one slot given rootMark 0.
    EXPECT_EQ(findRootObjectSlot(e.objectChain), 1);
    initNodeSlots(e.objectChain, e.nodeChain);
    NodeSlot *n0 = getNodeSlot(e.nodeChain, 0);
    NodeSlot *n1 = getNodeSlot(e.nodeChain, 1);
    // Node 0 takes the root's startAnim and the seam's length. Node 1 takes arm's object.
    EXPECT_EQ(n0->anim, 2);
    EXPECT_EQ(n0->length, 30);
    EXPECT_EQ(n1->object, 5);

    // Nodes still on the configuration's own objects are left alone...
    attachNodeSlots(&e);
    EXPECT_TRUE(attached.empty());
    // ...an entity's own copy is attached to the parent node's child.
    n1->object = 8;
    attachNodeSlots(&e);
    // Parent object 3 with parentNode 4 gives child node 304, and entity copy 8 is attached to it.
    // Only node 1 gets NODE_ATTACHED.
    EXPECT_EQ(attached, (std::vector<std::pair<int, int>>{{304, 8}}));
    EXPECT_TRUE(n1->nodeFlags & NODE_ATTACHED);
    EXPECT_FALSE(n0->nodeFlags & NODE_ATTACHED);
    detachNodeSlots(&e);
    EXPECT_EQ(detached, (std::vector<std::pair<int, int>>{{304, 8}}));
    EXPECT_FALSE(n1->nodeFlags & NODE_ATTACHED);
    // Sets NODE_ATTACHED again after the detach; the detached log is not checked here.
    markAttachedNodeSlots(&e);
    EXPECT_TRUE(n1->nodeFlags & NODE_ATTACHED);

    setNodeSlotsAnimation(&e, 6);
    EXPECT_EQ(n1->anim, 6);
    n0->nodeFlags |= NODE_VOICE;
    // Each node's object is removed from scene 1 in chain order. Node 0 loses its object (-1) and
    // its NODE_VOICE bit.
    releaseNodeSlotObjects(e.nodeChain, 0, 1);
    EXPECT_EQ(removed, (std::vector<std::pair<int, int>>{{1, 3}, {1, 8}}));
    EXPECT_EQ(n0->object, -1);
    EXPECT_FALSE(n0->nodeFlags & NODE_VOICE);
}

} // namespace
