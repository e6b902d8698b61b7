/*
 * Tests how entities turn their object slots into scene instances and push their pose to them.
 * Every engine call is replaced by a fake that records into one InstanceWorld. Before each case
 * the fixture resets that record and installs the instance and step seams, removing them
 * afterwards; it also leaves each entity with empty chains (-1), so tests add only the slots they
 * need. makeObjects builds object slots whose scales (1, 2, 3) show up in the scale written for
 * nodes. Further cases cover track and pad resets, checkpoint restarts, clearing links to a
 * removed slot, and a child entity attached to a parent's node through the engine seams.
 */
#include "entity_fixture.h"

#include "entity/entity_step.h"
#include "entity/node_instances.h"

using namespace entitytest;

namespace {

// Everything the fakes observe; SetUp resets it to defaults, so cases do not see each other's
// calls.
struct InstanceWorld {
    // Scene ids handed out by fakeAdd start here, so the first instance's nodes get 100, 101 and
    // so on.
    int nextObject = 100;
    std::vector<std::string> calls;
    float rotation[4] = {};
    int16_t packed[4] = {};
    float position[3] = {};
    float scale[4] = {};
    int rotationObject = -1;
    Entity *focus = nullptr;
    // The position every instance reports, which restartAtCheckpoint reads.
    Vec4 instancePosition{7, 8, 9, 1};
    int tracked = 0;
    int killed = 0;
};
InstanceWorld iw;

// A negative object gets -1; any other gets the next id.
int fakeAdd(int, int object) { return object < 0 ? -1 : iw.nextObject++; }
void fakeRotation(int object, const float q[4])
{
    iw.rotationObject = object;
    std::memcpy(iw.rotation, q, sizeof iw.rotation);
    // Records which of the two rotation paths ran, so tests can tell the packed path from the
    // float one.
    iw.calls.push_back("rot");
}
void fakeRotationPacked(int object, const int16_t q[4])
{
    iw.rotationObject = object;
    std::memcpy(iw.packed, q, sizeof iw.packed);
    iw.calls.push_back("packed");
}
void fakePosition(int, const float p[3]) { std::memcpy(iw.position, p, sizeof iw.position); }
void fakeScale(int, const float s[4]) { std::memcpy(iw.scale, s, sizeof iw.scale); }
void fakeKillAll(Entity *) { ++iw.killed; }
// Only instances 4 and 6 count as in use, so checkpoint 5 is skipped.
int used(Entity *, int instance) { return instance == 4 || instance == 6; }
// A nonzero flag byte, so a restart that copies it into behaviour is visible.
uint8_t flagsOf(Entity *, int) { return 0x5A; }
Vec4 *positionOf(Entity *, int) { return &iw.instancePosition; }
// A fixed orientation with w 4, which a checkpoint restart is expected to copy.
int orientationOf(Entity *, int, PackedQuat *out)
{
    *out = PackedQuat{1, 2, 3, 4};
    return 1;
}
// The next-instance field of the checkpoint configurations: 11 for
// instance 4; none (-1) when nextField says so; no configuration when
// configured is false.
int16_t nextField = 11;
bool configured = true;
// Returns 0 without writing when configured is false, so the caller's target should stay as it
// was.
int nextOf(Entity *, int, int16_t *next)
{
    if (!configured)
        return 0;
    *next = nextField;
    return 1;
}
void track(Entity *) { ++iw.tracked; }
// The focus camera: null until a test sets iw.focus, and restarts do nothing without it.
Entity *focusOf(Entity *) { return iw.focus; }

struct NodeInstancesTest : EntityLibTest {
    Entity e{};
    void SetUp() override
    {
        EntityLibTest::SetUp();
        iw = InstanceWorld{};
        // These globals live outside iw, so they are reset here too.
        nextField = 11;
        configured = true;
        EntityInstanceSeams s{};
        s.addObjectToScene = fakeAdd;
        s.setObjectRotation = fakeRotation;
        s.setObjectRotationPacked = fakeRotationPacked;
        s.setObjectPosition = fakePosition;
        s.setObjectScale = fakeScale;
        s.killAllChildren = fakeKillAll;
        s.isInstanceUsed = used;
        s.getInstanceFlags = flagsOf;
        s.getInstancePositionPtr = positionOf;
        s.getInstanceOrientation = orientationOf;
        s.getCheckpointNextInstance = nextOf;
        s.cameraTrackInstances = track;
        setEntityInstanceSeams(&s);
        EntityStepSeams step{};
        step.focusEntity = focusOf;
        setEntityStepSeams(&step);
        // -1 marks each chain as empty and the entity as having no slot, attach target or
        // instance.
        e.objectChain = e.nodeChain = e.childChain = e.entityChain = -1;
        e.entitySlot = -1;
        e.attachTarget = -1;
        e.instance = -1;
    }
    void TearDown() override
    {
        setEntityInstanceSeams(nullptr);
        setEntityStepSeams(nullptr);
        EntityLibTest::TearDown();
    }
    // An object chain of n slots with objects 1..n.
    int makeObjects(int n)
    {
        int chain = createObjectSlots(n, -1);
        for (int i = 0; i < n; ++i) {
            ObjectSlot *o = getObjectSlot(chain, i);
            // Each slot gets object 1 + i and no parent or aux object (-1).
            o->object = static_cast<int16_t>(1 + i);
            o->auxObject = -1;
            o->parentSlot = -1;
            o->parentNode = -1;
            o->scaleX = 1.0f;
            o->scaleY = 2.0f;
            o->scaleZ = 3.0f;
        }
        return chain;
    }
};

TEST_F(NodeInstancesTest, TwoEntitiesGetTheirOwnObjectCopies)
{
    int chain = makeObjects(2);
    Entity a = e, b = e;
    a.objectChain = b.objectChain = static_cast<int16_t>(chain);
    a.objectCount = b.objectCount = 2;
    // Both entities share one object chain, but each instance should add its own scene objects: a
    // gets 100 and 101, b gets 102 and 103.
    ASSERT_EQ(createEntityInstance(&a), 1);
    ASSERT_EQ(createEntityInstance(&b), 1);
    ASSERT_GE(a.nodeChain, 0);
    EXPECT_EQ(getNodeSlot(a.nodeChain, 0)->object, 100);
    EXPECT_EQ(getNodeSlot(a.nodeChain, 1)->object, 101);
    EXPECT_EQ(getNodeSlot(b.nodeChain, 0)->object, 102);
    EXPECT_EQ(getNodeSlot(a.nodeChain, 0)->auxObject, -1);
    // Destroying a kills its children once and leaves b's nodes in place.
    destroyEntityInstance(&a);
    EXPECT_EQ(iw.killed, 1);
    EXPECT_EQ(getNodeSlot(b.nodeChain, 1)->object, 103);

    Entity flat = e;
    flat.objectChain = static_cast<int16_t>(chain);
    flat.objectCount = 2;
    // The flat variant is expected to use the chain's own objects (2 for slot 1) rather than
    // adding new ones.
    createEntityInstanceFlat(&flat);
    EXPECT_EQ(getNodeSlot(flat.nodeChain, 1)->object, 2);
}

TEST_F(NodeInstancesTest, AttachTargetShowsOnlyLocalOrientation)
{
    NodeSlot node{};
    node.object = 9;
    Quat l, w;
    quatFromEuler(l, 100, 0, 0);
    quatFromEuler(w, 0, 300, 0);
    quatPack(e.localOrientation, l);
    quatPack(e.orientation, w);
    quatPack(e.animOrientation, Quat{0, 0, 0, 1});
    // A non-negative attach target sends only the local orientation, through the packed rotation
    // seam.
    e.attachTarget = 2;
    applyEntityNodeTransform(&e, &node);
    EXPECT_EQ(iw.calls.back(), "packed");
    EXPECT_EQ(static_cast<uint16_t>(iw.packed[0]), e.localOrientation.x);
    EXPECT_EQ(static_cast<uint16_t>(iw.packed[3]), e.localOrientation.w);

    e.attachTarget = -1;
    // With no attach target, the float rotation is the world orientation times the local one; the
    // animation orientation is identity, so it does not change the product.
    applyEntityNodeTransform(&e, &node);
    EXPECT_EQ(iw.calls.back(), "rot");
    Quat W, L, expect;
    quatUnpack(W, e.orientation);
    quatUnpack(L, e.localOrientation);
    quatMul(expect, W, L);
    EXPECT_NEAR(iw.rotation[0], expect.x, 1e-6);
    EXPECT_NEAR(iw.rotation[1], expect.y, 1e-6);
    EXPECT_NEAR(iw.rotation[2], expect.z, 1e-6);
    EXPECT_NEAR(iw.rotation[3], expect.w, 1e-6);

    // applyOrientationToNode is expected to send the world orientation alone.
    applyOrientationToNode(&e, &node);
    EXPECT_NEAR(iw.rotation[1], W.y, 1e-6);
}

TEST_F(NodeInstancesTest, UpdateWritesFreeNodesOnly)
{
    int chain = makeObjects(2);
    e.objectChain = static_cast<int16_t>(chain);
    e.objectCount = 2;
    createEntityInstance(&e);
    e.position = Vec4{4, 5, 6, 1};
    e.scale[0] = packFloatSM(2.0f);
    e.scale[1] = packFloatSM(1.0f);
    e.scale[2] = packFloatSM(1.0f);
    quatPack(e.orientation, Quat{0, 0, 0, 1});
    quatPack(e.localOrientation, Quat{0, 0, 0, 1});
    quatPack(e.animOrientation, Quat{0, 0, 0, 1});
    // Node 1 is marked attached, so the update should write node 0 only.
    getNodeSlot(e.nodeChain, 1)->nodeFlags |= NODE_ATTACHED;
    updateEntityNodeTransforms(&e);
    EXPECT_EQ(iw.calls.size(), 1u); // only node 0
    EXPECT_EQ(iw.rotationObject, 100);
    EXPECT_EQ(iw.position[1], 5.0f);
    // Scale is the entity scale times the slot scale: (2, 1, 1) times (1, 2, 3) gives (2, 2, 3).
    EXPECT_EQ(iw.scale[0], 2.0f);
    EXPECT_EQ(iw.scale[1], 2.0f);
    EXPECT_EQ(iw.scale[2], 3.0f);
}

TEST_F(NodeInstancesTest, ResetsKeepLimits)
{
    // Both resets accept a null entity.
    resetEntityTracks(nullptr);
    resetEntityPadState(nullptr);
    for (SpeedTrack &t : e.speedTracks) {
        // Fields in declaration order get 1 through 7 and flags 0x11, so each expectation shows
        // which ones survive.
        t = SpeedTrack{1, 2, 3, 4, 5, 6, 7, 0x11, 0};
    }
    for (AngleTrack &t : e.angleTracks) {
        static_cast<SpeedTrack &>(t) = SpeedTrack{1, 2, 3, 4, 5, 6, 7, 0x11, 0};
        t.value = 99.0f;
    }
    resetEntityTracks(&e);
    for (const SpeedTrack &t : e.speedTracks) {
        // Motion state (speed, accel, impulse) is cleared, while the limits and flags are kept.
        EXPECT_EQ(t.speed, 0);
        EXPECT_EQ(t.accel, 0);
        EXPECT_EQ(t.impulse, 0);
        EXPECT_EQ(t.maxSpeed, 1);
        EXPECT_EQ(t.turnRate, 3);
        EXPECT_EQ(t.gravity, 6);
        EXPECT_EQ(t.decel, 7);
        EXPECT_EQ(t.trackFlags, 0x11);
    }
    // Angle tracks also lose their value but keep their limits.
    EXPECT_EQ(e.angleTracks[8].value, 0.0f);
    EXPECT_EQ(e.angleTracks[8].decel, 7);

    e.pad1.current = 5;
    e.pad2.orMask2 = 3;
    e.pad2.axisX = 4;
    resetEntityPadState(&e);
    EXPECT_EQ(e.pad1.current, 0);
    EXPECT_EQ(e.pad2.orMask2, 0);
    EXPECT_EQ(e.pad2.axisX, 0);
    // The pad reset zeroes the state and sets the and-masks to all ones.
    EXPECT_EQ(e.pad1.andMask1, 0xFFFF);
    EXPECT_EQ(e.pad2.andMask3, 0xFFFF);
}

TEST_F(NodeInstancesTest, RestartAtCheckpoint)
{
    Entity level{};
    e.level = &level;
    e.checkpoint = 4;
    e.speedTracks[0].speed = packTrackValue(3.0f);
    e.angleTracks[3].speed = packTrackValue(2.0f);
    // iw.focus is still null here.
    restartAtCheckpoint(&e); // no focus camera: nothing
    EXPECT_EQ(e.behaviour, 0);

    Entity camera{};
    camera.attachTarget = 12;
    iw.focus = &camera;
    e.instance = 12;
    e.checkpoint = 5; // not in use
    restartAtCheckpoint(&e);
    EXPECT_EQ(e.behaviour, 0);
    e.checkpoint = 4;
    restartAtCheckpoint(&e);
    // Checkpoint 4 is in use. Behaviour takes the instance flags, position and orientation come
    // from the instance, and speed tracks stop. The target becomes the next-instance field 11,
    // targetAux keeps the checkpoint, and the camera tracks once.
    EXPECT_EQ(e.behaviour, 0x5A);
    EXPECT_EQ(e.position.y, 8.0f);
    EXPECT_EQ(e.orientation.w, 4);
    EXPECT_EQ(e.speedTracks[0].speed, 0);
    EXPECT_EQ(unpackTrackValue(e.angleTracks[3].speed), 2.0f); // a turn keeps running
    EXPECT_EQ(e.target, 11);
    EXPECT_EQ(e.targetAux, 4);
    EXPECT_EQ(iw.tracked, 1);
    // A checkpoint that names no next instance leaves the entity without a
    // target; one whose configuration is gone leaves the target alone.
    nextField = -1;
    restartAtCheckpoint(&e);
    EXPECT_EQ(e.target, -1);
    configured = false;
    e.target = 9;
    restartAtCheckpoint(&e);
    EXPECT_EQ(e.target, 9);
    EXPECT_EQ(e.targetAux, 4);
    // Both restarts above tracked the camera, even the one that kept the target, taking the count
    // from 1 to 3.
    EXPECT_EQ(iw.tracked, 3);

    e.orientation = PackedQuat{};
    // Restarting at an instance sets the target but leaves the orientation as it was, here all
    // zero, and still tracks the camera.
    restartAtInstance(&e, 6);
    EXPECT_EQ(e.target, 6);
    EXPECT_EQ(e.orientation.w, 0);
    EXPECT_EQ(iw.tracked, 4);
    // A negative instance is ignored.
    restartAtInstance(&e, -1);
    EXPECT_EQ(e.target, 6);
}

TEST_F(NodeInstancesTest, ClearObjectSlotLinks)
{
    int chain = makeObjects(3);
    e.objectChain = static_cast<int16_t>(chain);
    // Slot 1 hangs from slot 0 and slot 2 from slot 1, so only slot 1 should lose its links when
    // slot 0 is cleared.
    getObjectSlot(chain, 1)->parentSlot = 0;
    getObjectSlot(chain, 1)->parentNode = 2;
    getObjectSlot(chain, 2)->parentSlot = 1;
    ASSERT_GE(createAnimSlots(2, chain), 0);
    // The second anim slot, reached through slot 0's anim chain, gets node links that clearing
    // slot 0 should reset.
    AnimSlot *a = getAnimSlot(getObjectSlot(chain, 0)->animChain, 1);
    a->bodyNode = 3;
    a->attackNode = 4;
    clearObjectSlotLinks(&e, 0);
    EXPECT_EQ(getObjectSlot(chain, 1)->parentSlot, -1);
    EXPECT_EQ(getObjectSlot(chain, 1)->parentNode, -1);
    EXPECT_EQ(getObjectSlot(chain, 2)->parentSlot, 1);
    EXPECT_EQ(a->bodyNode, -1);
    EXPECT_EQ(a->attackNode, -1);
    // An index past the chain is skipped.
    clearObjectSlotLinks(&e, 9); // missing slot: skipped
}

} // namespace

namespace {

// Counts calls to the attach seam; each call returns the new count.
int attachCalls = 0;
int fakeAttach(int, int) { return ++attachCalls; }
int fakeDetach(int, int) { return 1; }

TEST_F(NodeInstancesTest, ChildAttachedToParentNodeFollowsParent)
{
    EntityEngineSeams engine{};
    engine.attachObject = fakeAttach;
    engine.detachObject = fakeDetach;
    setEntityEngineSeams(&engine);

    Entity parent = e;
    int pc = makeObjects(1);
    // With this parent slot flag and the entity slot's 0x2 flag below, creating the child is
    // expected to attach it.
    getObjectSlot(pc, 0)->slotFlags |= 1;
    parent.objectChain = static_cast<int16_t>(pc);
    parent.objectCount = 1;
    parent.position = Vec4{5, 6, 7, 1};
    createEntityInstance(&parent);
    int ec = createEntitySlots(1, -1);
    ASSERT_GE(ec, 0);
    parent.entityChain = static_cast<int16_t>(ec);
    EntitySlot *slot = getEntitySlot(ec, 0);
    // The child's entity slot names parent object slot 0 and node 0.
    slot->parentSlot = 0;
    slot->parentNode = 0;
    slot->entitySlotFlags |= 0x2;

    Entity child = e;
    child.parent = &parent;
    child.entitySlot = 0;
    child.objectChain = static_cast<int16_t>(makeObjects(1));
    child.objectCount = 1;
    createEntityInstance(&child);
    // Creating the child attaches it once, flags its first node as attached, and gives it the
    // parent's position (z 7).
    EXPECT_EQ(attachCalls, 1);
    NodeSlot *first = getNodeSlot(child.nodeChain, 0);
    EXPECT_TRUE(first->nodeFlags & NODE_ATTACHED);
    EXPECT_EQ(child.position.z, 7.0f);
    iw.calls.clear();
    updateEntityNodeTransforms(&child);
    // Attached nodes get no transform writes.
    EXPECT_TRUE(iw.calls.empty());

    detachFromParentNode(&child);
    EXPECT_FALSE(first->nodeFlags & NODE_ATTACHED);
    // A free child of an attaching slot takes its parent's pose.
    quatPack(parent.orientation, Quat{0, 0, 0, 1});
    quatPack(parent.localOrientation, Quat{0, 0, 0, 1});
    quatPack(parent.animOrientation, Quat{0, 0, 0, 1});
    child.position = Vec4{1, 1, 1, 1};
    // Once detached, a child of an attaching slot takes its parent's pose: the written position is
    // the parent's x of 5, not the child's 1.
    updateEntityNodeTransforms(&child);
    EXPECT_EQ(iw.position[0], 5.0f);
    // Cleared here because TearDown resets only the instance and step seams.
    setEntityEngineSeams(nullptr);
}

} // namespace
