/*
 * Tests the spatial queries and targeting helpers against a small world. SetUp registers kinds 0,
 * 1 and 3, runs stage 2 and creates the caller, a kind 1 entity at the origin facing +y. at()
 * places sphere-bodied entities of a given kind, and the tests then toggle flags, locks, instances
 * and slots to show which filters the nearest-entity, child, cone, sphere and box queries apply.
 * The step-approach test feeds instance positions through the targeting seam and clears the seam
 * afterwards.
 */
#include "entity_fixture.h"

#include "entity/entity_queries.h"
#include "entity/targeting.h"

using namespace entitytest;

namespace {

// Positions of instances 0..3 handed to the targeting code through the recordPosition seam. Any
// other index gives null.
Vec4 instancePos[4];
Vec4 *positionOf(Entity *, int i) { return i >= 0 && i < 4 ? &instancePos[i] : nullptr; }

struct EntityQueriesTest : EntityLibTest {
    TestEntity *caller = nullptr;
    void SetUp() override
    {
        EntityLibTest::SetUp();
        registerTestKind(0);
        registerTestKind(1);
        registerTestKind(3);
        runStage2();
        caller = make(1);
        caller->position = Vec4{0, 0, 0, 1};
        caller->orientation = PackedQuat{0, 0, 0, 0x3F80}; // forward +y
    }
    TestEntity *at(uint32_t kind, float x, float y, float z)
    {
        TestEntity *e = make(kind);
        e->position = Vec4{x, y, z, 1};
        // A sphere shape is given because the box search skips entities without a body shape.
        e->bodyVolume.shape = SHAPE_SPHERE;
        return e;
    }
};

TEST_F(EntityQueriesTest, NearestEntityFiltersAndBound)
{
    // At 1000 it lies outside the search bound even with a radius of 2000.
    TestEntity *far = at(3, 1000, 0, 0);
    // The search bound wins over a larger radius.
    EXPECT_EQ(findNearestEntity(caller, nullptr, 2000.0f, 0, 0xFF, 0, 0), nullptr);
    TestEntity *b = at(3, 30, 0, 0);
    TestEntity *a = at(3, 0, 20, 0);
    // a at distance 20 beats b at 30, and with a radius of 10 neither qualifies.
    EXPECT_EQ(findNearestEntity(caller, nullptr, 100.0f, 0, 0xFF, 0, 0), a);
    EXPECT_EQ(findNearestEntity(caller, nullptr, 10.0f, 0, 0xFF, 0, 0), nullptr);
    // Kind 3 needs mask bits 0 and 1; the caller (kind 1) is never found.
    EXPECT_EQ(findNearestEntity(caller, nullptr, 100.0f, 0, 0x1, 0, 0), nullptr);
    // 0x103 contains both bits 0 and 1 that kind 3 requires.
    EXPECT_EQ(findNearestEntity(caller, nullptr, 100.0f, 0, 0x103, 0, 0), a);
    // Out of view and inactive entities are skipped unless inactive ones are asked for.
    a->flags |= ENTITY_FLAG_OUT_OF_VIEW;
    EXPECT_EQ(findNearestEntity(caller, nullptr, 100.0f, 0, 0xFF, 0, 0), b);
    b->status &= ~ENTITY_STATUS_ACTIVE;
    EXPECT_EQ(findNearestEntity(caller, nullptr, 100.0f, 0, 0xFF, 0, 0), nullptr);
    EXPECT_EQ(findNearestEntity(caller, nullptr, 100.0f, 0, 0xFF, 1, 0), b);
    // With the fourth argument set, b is found only once it has an instance, because creation
    // leaves instance at -1.
    EXPECT_EQ(findNearestEntity(caller, nullptr, 100.0f, 1, 0xFF, 1, 0), nullptr);
    b->instance = 2;
    EXPECT_EQ(findNearestEntity(caller, nullptr, 100.0f, 1, 0xFF, 1, 0), b);
    // Kind 0 passes any mask.
    TestEntity *c = at(0, 5, 0, 0);
    // c, 5 away, is nearest, and its kind 0 passes mask 0x10.
    EXPECT_EQ(findNearestEntity(caller, nullptr, 100.0f, 0, 0x10, 0, 0), c);
    (void)far;
}

TEST_F(EntityQueriesTest, LessLockedReplacesANearerResult)
{
    TestEntity *nearOne = at(3, 5, 0, 0);
    TestEntity *outside = at(3, 200, 0, 0);
    nearOne->lockCount = 3;
    outside->lockCount = 1;
    EXPECT_EQ(findNearestEntity(caller, nullptr, 50.0f, 0, 0xFF, 0, 0), nearOne);
    // With the last argument set, outside (1 lock) replaces nearOne (3 locks), even though it lies
    // at 200, beyond the radius of 50.
    EXPECT_EQ(findNearestEntity(caller, nullptr, 50.0f, 0, 0xFF, 0, 1), outside);
}

TEST_F(EntityQueriesTest, ChildBySlotAndParent)
{
    TestEntity *a = at(3, 0, 0, 0);
    TestEntity *b = at(0, 0, 0, 0);
    // Both share slot 2 under the caller. Mask 0x3 accepts kind 3's a, and 0x4 rejects kind 3,
    // which leaves b.
    a->parent = b->parent = caller;
    a->entitySlot = 2;
    b->entitySlot = 2;
    EXPECT_EQ(findChildEntity(caller, 2, 0x3), a);
    EXPECT_EQ(findChildEntity(caller, 2, 0x4), b); // kind 0 passes
    EXPECT_EQ(findChildEntity(caller, 1, 0xFF), nullptr);
    // Setting instance to 0 drops a from the slot search. a has no children, so searching under it
    // finds nothing.
    a->instance = 0;
    EXPECT_EQ(findChildEntity(caller, 2, 0xFF), b);
    EXPECT_EQ(findChildEntity(a, 2, 0xFF), nullptr);
}

TEST_F(EntityQueriesTest, ConeSphereAndBoxTests)
{
    struct Case {
        Vec4 point;
        int angle;
        int expected;
    } cases[] = {
        {{0, 10, 0, 1}, 1024, 1},  {{10, 1, 0, 1}, 1024, 1}, {{10, -1, 0, 1}, 1024, 0}, {{0, -10, 0, 1}, 1024, 0},
        {{0, -10, 0, 1}, 0, 1},    {{0, 10, 0, 1}, 2048, 1}, {{1, 10, 0, 1}, 2048, 0},
        {{0, 0, 0, 1}, 1000, 1},   {{0, 0, 0, 1}, 1100, 0},
    };
    // Observed table results: at 1024, points with positive y pass and negative y fail; 0 accepts
    // the point straight behind; 2048 accepts only the exact forward axis; the caller's own
    // position passes at 1000 but not at 1100.
    for (const Case &c : cases)
        EXPECT_EQ(isInViewCone(caller, &c.point, c.angle), c.expected)
            << c.point.x << "," << c.point.y << " a " << c.angle;
    Vec4 apex{0, 0, 0, 1}, axis{0, 0, 5, 1}, up{0, 0, 9, 1}, down{0, 0, -9, 1};
    EXPECT_EQ(isPointInCone(&apex, &axis, &up, 1024), 1);
    EXPECT_EQ(isPointInCone(&apex, &axis, &down, 1024), 0);

    Vec4 p{3, 4, 0, 1};
    // (3,4) lies at squared distance 9 + 16 = 25, so the limit is compared against the squared
    // distance, inclusively: 25 passes and 24.9 fails.
    EXPECT_EQ(isPointInSphere(caller, &p, 25.0f), 1);
    EXPECT_EQ(isPointInSphere(caller, &p, 24.9f), 0);

    float size[3] = {10, 10, 10};
    Vec4 inside{4.9f, -4.9f, 0, 1}, face{5, 0, 0, 1}, faceLow{0, 0, -5, 1};
    // Size 10 gives half-extents of 5. 4.9 is inside, while a point exactly on a face (5 or -5) is
    // outside.
    EXPECT_EQ(isPointInEntityBox(caller, &inside, size), 1);
    EXPECT_EQ(isPointInEntityBox(caller, &face, size), 0);
    EXPECT_EQ(isPointInEntityBox(caller, &faceLow, size), 0);
}

TEST_F(EntityQueriesTest, BoxSearchSkipsAndCones)
{
    float size[3] = {100, 100, 100};
    TestEntity *ahead = at(3, 0, 30, 0);
    TestEntity *behind = at(3, 0, -10, 0);
    TestEntity *noBody = at(3, 0, 1, 0);
    noBody->bodyVolume.shape = SHAPE_NONE;
    TestEntity *excluded = at(3, 0, 2, 0);
    excluded->stateBits = 1;
    TestEntity *outside = at(3, 0, 0, 60);
    (void)outside;
    // noBody (no shape) and excluded (stateBits 1) are skipped, and outside at z = 60 exceeds the
    // half-size of 50. behind, at 10, beats ahead at 30; with the cone argument set, only ahead
    // remains.
    EXPECT_EQ(findNearestEntityInBox(caller, size, 3, 0, 0, 0, 1024, 0), behind);
    EXPECT_EQ(findNearestEntityInBox(caller, size, 3, 0, 1, 0, 1024, 0), ahead);
    EXPECT_EQ(findNearestEntityInBox(caller, size, 3, 1, 0, 0, 1024, 0), behind);
    ahead->lockCount = 0;
    behind->lockCount = 2;
    // Prefer less locked: list order, a later entry with fewer locks wins.
    EXPECT_EQ(findNearestEntityInBox(caller, size, 3, 0, 0, 1, 1024, 0), ahead);
    // Own sector skipped only when asked.
    caller->sector = ahead;
    EXPECT_EQ(findNearestEntityInBox(caller, size, 3, 0, 1, 0, 1024, 1), nullptr);
    EXPECT_EQ(findNearestEntityInBox(caller, size, 3, 0, 1, 0, 1024, 0), ahead);
    caller->sector = nullptr;
    EXPECT_EQ(findNearestEntityInBox(caller, size, 5, 0, 0, 0, 1024, 0), nullptr); // unregistered kind

    // Around: the global list with the doubled kind filter (kind 3 -> 6).
    EXPECT_EQ(findNearestEntityAround(caller, size, 0x3, 0, 0, 0, 1024, 0), nullptr);
    EXPECT_EQ(findNearestEntityAround(caller, size, 0x6, 0, 0, 0, 1024, 0), behind);
    behind->status &= ~ENTITY_STATUS_ACTIVE;
    // Deactivating behind leaves ahead as the only candidate.
    EXPECT_EQ(findNearestEntityAround(caller, size, 0x6, 0, 0, 0, 1024, 0), ahead);
}

TEST_F(EntityQueriesTest, StepApproachLeavesTracks)
{
    EntityTargetSeams s{};
    s.recordPosition = positionOf;
    setEntityTargetSeams(&s);
    instancePos[0] = Vec4{100, 0, 0, 1}; // a
    instancePos[1] = Vec4{-100, 0, 0, 1}; // b: facing away from it is +x
    // The speeds are stored packed. The test then checks that the step only reports a direction
    // and leaves the tracks and position as they were.
    caller->speedTracks[2].speed = static_cast<int16_t>(packFloatSM(5.0f));
    caller->speedTracks[2].impulse = static_cast<int16_t>(packFloatSM(1.0f));
    caller->speedTracks[2].maxSpeed = static_cast<int16_t>(packFloatSM(50.0f));
    SpeedTrack saved[3];
    std::memcpy(saved, caller->speedTracks, sizeof saved);
    Vec4 pos = caller->position;
    int toward = stepApproachesInstance(caller, 0, 0, 1);
    EXPECT_EQ(std::memcmp(saved, caller->speedTracks, sizeof saved), 0);
    EXPECT_EQ(caller->position.x, pos.x);
    EXPECT_EQ(toward, 1);
    // Facing away from b is facing away from a when they are the same.
    EXPECT_EQ(stepApproachesInstance(caller, 0, 1, 1), 0);
    // A null entity, or 7 as the last argument, gives 0.
    EXPECT_EQ(stepApproachesInstance(nullptr, 0, 0, 1), 0);
    EXPECT_EQ(stepApproachesInstance(caller, 0, 0, 7), 0);
    setEntityTargetSeams(nullptr);
}

} // namespace
