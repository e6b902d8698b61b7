/*
 * Tests how a parent entity spawns and kills child entities from its per-record settings, and how
 * characters join the nearest waypoint. Seam tables replace the node-matrix lookup, checkpoint
 * path links and instance-link writes with static fakes. fakeNodeMatrix answers only for object 5,
 * node 0, and writeLink logs "instance.which=value" strings. The fixture builds a kind-1 parent at
 * (1,2,3) with one node slot on object 5; records() then adds entity and child slots, and
 * childrenOf counts live children by scanning the entity list. TearDown clears both seam tables.
 */
#include "entity_fixture.h"

#include <cmath>

#include "entity/child_entities.h"
#include "entity/node_instances.h"
#include "entity/object_resources.h"
#include "entity/targeting.h"

using namespace entitytest;

namespace {

// Set to the identity in SetUp (indices 0, 5, 10 and 15 are 1), with translation and rotation
// entries changed by individual tests.
float nodeMatrixData[16];
const float *fakeNodeMatrix(int object, int n) { return object == 5 && n == 0 ? nodeMatrixData : nullptr; }

// Indexed by record 0..15; the lookups give -1 or null outside that range.
int recordKinds[16];
int recordKindOf(Entity *, int i) { return i >= 0 && i < 16 ? recordKinds[i] : -1; }
int alwaysRecord(Entity *, int i) { return i >= 0 && i < 16; }
// The two path links that every checkpoint reports, indexed by which.
int pathLinks[2];
int pathLinkOf(Entity *, int which) { return pathLinks[which]; }
// Each write is logged as "instance.which=value", so a test can compare the exact order of writes.
std::vector<std::string> linkWrites;
void writeLink(Entity *, int instance, int which, int value)
{
    linkWrites.push_back(std::to_string(instance) + "." + std::to_string(which) + "=" + std::to_string(value));
}

Vec4 recordPositions[16];
Vec4 *recordPositionOf(Entity *, int i) { return i >= 0 && i < 16 ? &recordPositions[i] : nullptr; }

struct ChildEntitiesTest : EntityLibTest {
    TestEntity *parent = nullptr;
    NodeSlot *node = nullptr;
    void SetUp() override
    {
        EntityLibTest::SetUp();
        for (int k : {0, 1, 3, 14, 15})
            registerTestKind(static_cast<uint32_t>(k));
        runStage2();
        // Pooled entities of kinds 3 and 15 get trackFlags 0x10 on their three speed tracks.
        // Children of kind 3 are launched with these flags, which the velocity checks below depend
        // on.
        for (int k : {3, 15})
            for (TestEntity &e : kindStore[k].pool)
                e.speedTracks[0].trackFlags = e.speedTracks[1].trackFlags = e.speedTracks[2].trackFlags = 0x10;
        EntityChildSeams s{};
        s.nodeMatrix = fakeNodeMatrix;
        s.checkpointPathLink = pathLinkOf;
        s.setInstanceLink = writeLink;
        setEntityChildSeams(&s);
        for (int i = 0; i < 16; ++i)
            nodeMatrixData[i] = i % 5 == 0 ? 1.0f : 0.0f;
        parent = make(1);
        parent->position = Vec4{1, 2, 3, 1};
        // 0x3F80 is the top half of 1.0f, giving w 1 and no rotation.
        parent->orientation = PackedQuat{0, 0, 0, 0x3F80};
        parent->nodeChain = static_cast<int16_t>(createNodeSlots(1, -1));
        node = getNodeSlot(parent->nodeChain, 0);
        node->object = 5;
        linkWrites.clear();
    }
    void TearDown() override
    {
        setEntityChildSeams(nullptr);
        setEntityTargetSeams(nullptr);
        EntityLibTest::TearDown();
    }
    // Gives the parent n records (flag bit 0 kept) and unarmed child slots.
    EntitySlot *records(int n)
    {
        parent->entityChain = static_cast<int16_t>(createEntitySlots(n, -1));
        parent->childChain = static_cast<int16_t>(createChildSlots(n, -1));
        parent->entityCount = static_cast<uint8_t>(n);
        for (int i = 0; i < n; ++i) {
            EntitySlot *r = getEntitySlot(parent->entityChain, i);
            r->entitySlotFlags |= 1;
            r->childKind = 3;
            r->parentSlot = -1;
            r->parentNode = -1;
            r->chainLink = -1;
            r->childScale[0] = r->childScale[1] = r->childScale[2] = 0.0f;
        }
        return getEntitySlot(parent->entityChain, 0);
    }
    // Counts active entities whose parent is the fixture's parent and whose entitySlot is the
    // given record index.
    int childrenOf(int slot)
    {
        int n = 0;
        for (int i = 0; i < getEntityCount(); ++i) {
            Entity *e = getEntityList()[i];
            n += isEntityActive(e) && e->parent == parent && e->entitySlot == slot;
        }
        return n;
    }
};

// Delay 2, burst 1, two spawns, interval 3: calls 1 and 2 wait, call 3 spawns, calls 4..6 wait out
// the interval, and call 7 spawns. After that the two spawns are used up.
TEST_F(ChildEntitiesTest, TimersSpawnOnDelayAndInterval)
{
    EntitySlot *r = records(1);
    r->childValues[0] = 2; // delay
    r->childValues[1] = 1; // burst
    r->childValues[2] = 2; // spawns
    r->childValues[3] = 3; // interval
    resetChildSlots(parent, node, 0);
    std::vector<int> spawnedOn;
    for (int call = 1; call <= 20; ++call) {
        int before = childrenOf(0);
        spawnChildEntity(parent, node, 0);
        if (childrenOf(0) != before)
            spawnedOn.push_back(call);
    }
    EXPECT_EQ(spawnedOn, (std::vector<int>{3, 7}));
    // Without re-arm the used-up counters stay.
    resetChildSlots(parent, node, 0);
    for (int call = 0; call < 10; ++call)
        spawnChildEntity(parent, node, 0);
    EXPECT_EQ(childrenOf(0), 2);
    // With it they restart.
    r->entitySlotFlags |= CHILD_REARM;
    // With CHILD_REARM the counters restart, and the 2-call delay gives a spawn on the third call:
    // 2 + 1 = 3 children.
    resetChildSlots(parent, node, 0);
    for (int call = 0; call < 3; ++call)
        spawnChildEntity(parent, node, 0);
    EXPECT_EQ(childrenOf(0), 3);
    // Null arguments and negative records do nothing.
    spawnChildEntity(parent, nullptr, 0);
    spawnChildEntity(nullptr, node, 0);
    spawnChildEntity(parent, node, -1);
    resetChildSlots(parent, node, -1);
}

// Record 0 spawns endlessly (count -1, no delay or interval), one child per call: 5 calls give 5
// children, and its remaining count stays -1. Record 2 is chained to record 0 and fires with it,
// but its single burst of two gives only 2 children. Record 1, unchained, never fires.
TEST_F(ChildEntitiesTest, NegativeCountsAndTriggerGroups)
{
    EntitySlot *r = records(3);
    r->childValues[1] = 1;
    r->childValues[2] = -1; // endless
    EntitySlot *linked = getEntitySlot(parent->entityChain, 2);
    linked->chainLink = 0;
    linked->childValues[1] = 2;
    linked->childValues[2] = 1;
    resetChildSlots(parent, node, 0);
    for (int call = 0; call < 5; ++call)
        spawnChildEntity(parent, node, 0);
    EXPECT_EQ(childrenOf(0), 5);
    EXPECT_EQ(childrenOf(1), 0);
    EXPECT_EQ(childrenOf(2), 2); // one burst of two
    EXPECT_EQ(getChildSlot(parent->childChain, 0)->childState[2], -1);

    // A negative delay counts down through the whole 16-bit range.
    EntitySlot *slow = getEntitySlot(parent->entityChain, 1);
    slow->childValues[0] = -1;
    slow->childValues[1] = 1;
    slow->childValues[2] = 1;
    resetChildSlots(parent, node, 1);
    for (int call = 0; call < 65535; ++call)
        spawnChildEntity(parent, node, 1);
    EXPECT_EQ(childrenOf(1), 0);
    spawnChildEntity(parent, node, 1);
    EXPECT_EQ(childrenOf(1), 1);
}

// A burst of three children. Child k turns (k+1) quarter turns about z, then the base turn of 512
// about x, and is launched at that rotation applied to offset (0,10,0) plus k velocity steps
// (0,0,2). Its x position is the parent's 1 plus k position steps.
TEST_F(ChildEntitiesTest, BurstTurnsEachChildFurther)
{
    EntitySlot *r = records(1);
    r->childValues[1] = 3;
    r->childValues[2] = 1;
    r->childOrientation[2] = 1024;     // quarter turn per child
    r->childLocalOrientation[0] = 512; // base turn
    r->offset[1] = 10.0f;
    r->positionStep[0] = 1.0f;
    r->velocityStep[2] = 2.0f;
    r->childParams[0] = static_cast<int16_t>(packFloatSM(4.0f));
    resetChildSlots(parent, node, 0);
    spawnChildEntity(parent, node, 0);
    ASSERT_EQ(childrenOf(0), 3);

    Quat qa, qb, q{0, 0, 0, 1};
    // q starts at identity and is multiplied by qa before each child is checked, so even child 0
    // gets one quarter turn.
    quatFromEuler(qa, 0, 0, 1024);
    quatFromEuler(qb, 512, 0, 0);
    int k = 0;
    for (int i = 0; i < getEntityCount(); ++i) {
        Entity *c = getEntityList()[i];
        if (c->parent != parent)
            continue;
        Quat next;
        quatMul(next, q, qa);
        q = next;
        Quat o;
        quatMul(o, q, qb);
        // Launch: M(o) . (offset + k velocity steps).
        Vec3 v{0.0f, 10.0f, 2.0f * static_cast<float>(k)};
        Mat4 m;
        quatToMatrix(m, o);
        float expect[3];
        for (int a = 0; a < 3; ++a)
            expect[a] = m.m[a * 4] * v.x + m.m[a * 4 + 1] * v.y + m.m[a * 4 + 2] * v.z;
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(unpackFloatSM(static_cast<uint16_t>(c->speedTracks[a].speed)), expect[a], 0.05f)
                << "child " << k << " axis " << a;
        // Start at the parent (no node record), offset by k position steps.
        EXPECT_FLOAT_EQ(c->position.x, 1.0f + static_cast<float>(k));
        EXPECT_EQ(c->angleTracks[6].speed, r->childParams[0]);
        ++k;
    }
    EXPECT_EQ(k, 3);
}

// A scroll-text child starts at the parent's position and ignores the passed position (5,5,5); a
// kind-3 child adds it, giving 1 + 5 = 6.
TEST_F(ChildEntitiesTest, ScrollTextKeepsItsStart)
{
    EntitySlot *r = records(1);
    r->childKind = KIND_SCROLL;
    Vec3 p{5, 5, 5}, v{0, 0, 0};
    Entity *c = createChildEntity(parent, node, r, Quat{0, 0, 0, 1}, p, v, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->position.x, 1.0f);
    r->childKind = 3;
    c = createChildEntity(parent, node, r, Quat{0, 0, 0, 1}, p, v, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->position.x, 6.0f);
}

// An attached child is placed at the node matrix's translation (5,6,7). It ignores both the offset
// of 50 and the node's quarter turn, and gets no launch speed and no angle speed.
TEST_F(ChildEntitiesTest, AttachedChildStartsAtItsNodeWithoutLaunch)
{
    EntitySlot *r = records(1);
    r->entitySlotFlags |= CHILD_ATTACHED | CHILD_NODE_ROTATION;
    r->parentSlot = 0;
    r->parentNode = 0;
    r->offset[0] = 50.0f;
    r->childParams[0] = static_cast<int16_t>(packFloatSM(4.0f));
    nodeMatrixData[12] = 5;
    nodeMatrixData[13] = 6;
    nodeMatrixData[14] = 7;
    // A node turned a quarter about z: ignored for an attached child.
    nodeMatrixData[0] = 0, nodeMatrixData[1] = 1, nodeMatrixData[4] = -1, nodeMatrixData[5] = 0;
    parent->speedTracks[0].speed = static_cast<int16_t>(packFloatSM(3.0f));
    Entity *c = createChildEntity(parent, node, r, Quat{0, 0, 0, 1}, Vec3{}, Vec3{}, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->position.x, 5.0f);
    EXPECT_EQ(c->position.z, 7.0f);
    Quat q;
    quatUnpack(q, c->orientation);
    EXPECT_NEAR(q.w, 1.0f, 0.01f);
    EXPECT_EQ(c->speedTracks[0].speed, 0);
    EXPECT_EQ(c->angleTracks[6].speed, 0);

    // Not attached, with the node's rotation: the child takes it.
    r->entitySlotFlags &= static_cast<uint8_t>(~CHILD_ATTACHED);
    // Without CHILD_ATTACHED, CHILD_NODE_ROTATION gives the child the node's quarter turn about z:
    // |q.z| is 0.7071 and angle track 5 is about 1024. The x speed is the offset 50 plus the
    // parent's 3.
    c = createChildEntity(parent, node, r, Quat{0, 0, 0, 1}, Vec3{}, Vec3{}, 0);
    ASSERT_NE(c, nullptr);
    quatUnpack(q, c->orientation);
    EXPECT_NEAR(std::fabs(q.z), 0.7071f, 0.01f);
    EXPECT_NEAR(std::fabs(c->angleTracks[5].value), 1024.0f, 1.0f);
    // 0x10: the parent's impulses are added, not its velocity.
    EXPECT_NEAR(unpackFloatSM(static_cast<uint16_t>(c->speedTracks[0].speed)), 53.0f, 0.5f);

    // A node that cannot be found gives no child; so does a missing node slot.
    r->parentNode = 3;
    EXPECT_EQ(createChildEntity(parent, node, r, Quat{0, 0, 0, 1}, Vec3{}, Vec3{}, 0), nullptr);
    r->parentSlot = 4;
    EXPECT_EQ(createChildEntity(parent, node, r, Quat{0, 0, 0, 1}, Vec3{}, Vec3{}, 0), nullptr);
    EXPECT_EQ(createChildEntity(parent, node, r, Quat{0, 0, 0, 1}, Vec3{}, Vec3{}, -1), nullptr);
    parent->status &= ~ENTITY_STATUS_ACTIVE;
    r->parentSlot = -1;
    r->parentNode = -1;
    EXPECT_EQ(createChildEntity(parent, node, r, Quat{0, 0, 0, 1}, Vec3{}, Vec3{}, 0), nullptr);
}

// The child takes the parent's y speed of 3 and its ENTITY_STATUS_HIDDEN_A bit, and entitySlot
// holds the index passed as the last argument.
TEST_F(ChildEntitiesTest, ChildInheritsTheParentsVelocity)
{
    EntitySlot *r = records(1);
    parent->speedTracks[1].speed = static_cast<int16_t>(packFloatSM(3.0f));
    parent->status |= ENTITY_STATUS_HIDDEN_A;
    Entity *c = createChildEntity(parent, node, r, Quat{0, 0, 0, 1}, Vec3{}, Vec3{}, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(unpackFloatSM(static_cast<uint16_t>(c->speedTracks[1].speed)), 3.0f);
    EXPECT_NE(c->status & ENTITY_STATUS_HIDDEN_A, 0u);
    EXPECT_EQ(c->entitySlot, 0);
}

// Record 0 is attached, record 1 is killed with the animation and chained to 0, and record 2 has
// neither flag. One child of each is made, then the entity lists are compacted.
TEST_F(ChildEntitiesTest, KillRules)
{
    EntitySlot *r = records(3);
    r->entitySlotFlags |= CHILD_ATTACHED;
    EntitySlot *withAnim = getEntitySlot(parent->entityChain, 1);
    withAnim->entitySlotFlags |= CHILD_KILL_WITH_ANIM;
    withAnim->chainLink = 0;
    EntitySlot *free = getEntitySlot(parent->entityChain, 2);
    for (int i = 0; i < 3; ++i)
        createChildEntity(parent, node, getEntitySlot(parent->entityChain, i), Quat{0, 0, 0, 1}, Vec3{}, Vec3{}, i);
    compactEntityLists();
    // The attached one stays while the parent is active; the linked 0x08 record goes.
    killChildren(parent, node, 0);
    EXPECT_EQ(childrenOf(0), 1);
    EXPECT_EQ(childrenOf(1), 0);
    EXPECT_EQ(childrenOf(2), 1);
    // A child created after the arrays were compacted is not found.
    createChildEntity(parent, node, withAnim, Quat{0, 0, 0, 1}, Vec3{}, Vec3{}, 1);
    killChildren(parent, node, 1);
    EXPECT_EQ(childrenOf(1), 1);
    // killAllChildren walks the list: attached and animation-bound children.
    killAllChildren(parent);
    EXPECT_EQ(childrenOf(0), 0);
    EXPECT_EQ(childrenOf(1), 0);
    EXPECT_EQ(childrenOf(2), 1);
    (void)free;
    // killSpawnedChildren removes the remaining child of record 2 and leaves the parent active.
    killSpawnedChildren();
    EXPECT_EQ(childrenOf(2), 0);
    EXPECT_TRUE(isEntityActive(parent));
}

TEST_F(ChildEntitiesTest, AnimationStepDefaultsToTheRealChildFunctions)
{
    // Node instances' release kills the attached children by default.
    EntitySlot *r = records(1);
    r->entitySlotFlags |= CHILD_ATTACHED;
    createChildEntity(parent, node, r, Quat{0, 0, 0, 1}, Vec3{}, Vec3{}, 0);
    // Even with no child or node chains, destroyEntityInstance removes the attached child.
    parent->childChain = -1;
    parent->nodeChain = -1;
    destroyEntityInstance(parent);
    EXPECT_EQ(childrenOf(0), 0);
}

TEST_F(ChildEntitiesTest, JoinNearestWaypoint)
{
    EntityTargetSeams ts{};
    ts.recordKind = recordKindOf;
    ts.hasInstanceRecord = alwaysRecord;
    ts.recordPosition = recordPositionOf;
    setEntityTargetSeams(&ts);
    for (int &k : recordKinds)
        k = KIND_CHARACTER;
    // Each checkpoint is a kind-3 entity with an instance number and target 9, and its record
    // position matches its own position. A checkpoint's kind is looked up through recordKindOf,
    // and every record reports KIND_CHARACTER.
    auto checkpoint = [&](int instance, float x, float y) {
        TestEntity *k = make(3);
        k->instance = static_cast<int16_t>(instance);
        k->target = 9;
        k->position = Vec4{x, y, 0, 1};
        k->orientation = PackedQuat{0, 0, 0, 0x3F80}; // view cone toward +y
        recordPositions[instance] = k->position;
        return k;
    };
    TestEntity *first = checkpoint(1, 10, 0);
    TestEntity *second = checkpoint(2, -10, 0);
    first->behaviour = 0x80;
    pathLinks[0] = 7;
    pathLinks[1] = 8;
    recordPositions[7] = Vec4{0, 100, 0, 1};
    recordPositions[8] = Vec4{0, -100, 0, 1};

    // A kind-14 entity ends with target -1 and joins no waypoint.
    TestEntity *boss = make(14);
    boss->position = Vec4{0, 0, 0, 1};
    joinNearestWaypoint(boss);
    EXPECT_EQ(boss->target, -1);

    // Equal distances: the earlier checkpoint; the character stands beside
    // it (inside its cone), so it heads to the checkpoint's first path link.
    TestEntity *hero = make(0);
    // From the origin both checkpoints are 10 away, and the earlier one (instance 1) wins.
    // Standing inside its cone, the hero targets it with aux 7 (first path link) and takes its
    // behaviour bit 0x80.
    hero->position = Vec4{0, 0, 0, 1};
    joinNearestWaypoint(hero);
    EXPECT_EQ(hero->target, 1);
    EXPECT_EQ(hero->targetAux, 7);
    EXPECT_EQ(hero->behaviour & 0x80, 0x80);

    // Behind the checkpoint's cone: from the checkpoint toward its second link.
    hero->position = Vec4{-10, -5, 0, 1};
    joinNearestWaypoint(hero);
    EXPECT_EQ(hero->targetAux, 2);
    EXPECT_EQ(hero->target, 8);
    EXPECT_EQ(hero->behaviour & 0x80, 0);
    EXPECT_TRUE(linkWrites.empty());

    // A placed character also writes its record's links.
    hero->instance = 4;
    hero->position = Vec4{10, 1, 0, 1};
    joinNearestWaypoint(hero);
    EXPECT_EQ(linkWrites, (std::vector<std::string>{"4.0=1", "4.1=1", "4.1=7"}));
    (void)second;
}

TEST_F(ChildEntitiesTest, NullArgumentsAreIgnored)
{
    // Null entities, records and vectors return without effect, and the lookups that return a
    // value give 0 or null.
    killAllChildren(nullptr);
    killChildren(nullptr, node, 0);
    joinNearestWaypoint(nullptr);
    EXPECT_EQ(hasMaterialInObjects(nullptr, nullptr), 0);
    EXPECT_EQ(createChildEntity(parent, node, nullptr, Quat{0, 0, 0, 1}, Vec3{}, Vec3{}, 0), nullptr);
    Vec3 v{};
    aimAtPlayerNode(&v, nullptr, parent, parent->position, nullptr);
}

} // namespace
