/*
 * Tests entity targeting: facing frames built from a direction, turning an entity toward another
 * entity, a point or an instance record, and reading instance positions and orientations. It also
 * covers the target-span check, target links, checkpoint activation, camera following and the
 * collision-controller calls. A fake level of eight instance records lives in the global tw. Free
 * functions read it and are installed as the targeting seams in SetUp, which resets tw first, and
 * TearDown clears the seams. Expected orientations are rebuilt with the same frame and quaternion
 * helpers and compared exactly in packed form.
 */
#include "entity_fixture.h"

#include "entity/entity_step.h"
#include "entity/targeting.h"

using namespace entitytest;

namespace {

// A tiny level: instance records 0..7, some bound to entities.
struct TargetWorld {
    // The per-record arrays below are indexed by record 0..7.
    Vec4 recordPos[8];
    // SetUp sets the fourth component to 1 in this array and in recordLocal.
    float recordOrient[8][4];
    float recordLocal[8][4];
    uint32_t recordFlags[8];
    int used[8];
    // SetUp sets every kind to -1.
    int kind[8];
    int dormant[8];
    // When set, the entity bound to a record; lookups then prefer it over the record.
    Entity *bound[8];
    // Returned by every spawn; null stands for a spawn that fails.
    Entity *spawned;
    // Log of spawn, apply and render calls, in call order.
    std::vector<std::string> calls;
    float cameraHeight;
    float cameraDistance;
};
// A single global because each seam gets only an Entity pointer and an index.
TargetWorld tw;

// Every index 0..7 has a record, whether or not it is used.
int hasRecord(Entity *, int i) { return i >= 0 && i < 8; }
int isUsed(Entity *, int i) { return i >= 0 && i < 8 && tw.used[i]; }
Entity *boundEntity(Entity *, int i) { return i >= 0 && i < 8 ? tw.bound[i] : nullptr; }
Vec4 *recordPos(Entity *, int i) { return i >= 0 && i < 8 ? &tw.recordPos[i] : nullptr; }
float *recordOrient(Entity *, int i) { return i >= 0 && i < 8 ? tw.recordOrient[i] : nullptr; }
float *recordLocal(Entity *, int i) { return i >= 0 && i < 8 ? tw.recordLocal[i] : nullptr; }
uint32_t recordFlags(Entity *, int i) { return tw.recordFlags[i]; }
int recordKind(Entity *, int i) { return tw.kind[i]; }
int recordDormant(Entity *, int i) { return tw.dormant[i]; }
Entity *spawn(Entity *, int i)
{
    tw.calls.push_back("spawn" + std::to_string(i));
    return tw.spawned;
}
void apply(Entity *) { tw.calls.push_back("apply"); }
void applyRender(Entity *) { tw.calls.push_back("render"); }
float camHeight(Entity *) { return tw.cameraHeight; }
float camDistance(Entity *) { return tw.cameraDistance; }

std::vector<std::pair<Entity *, void *>> colCalls;
// Logs the entity and the argument of each controller call.
int recordCollision(Entity *self, NodeSlot *, void *arg)
{
    colCalls.emplace_back(self, arg);
    return 1;
}

// Builds the expected packed quaternion the same way the code under test is compared against, so
// samePacked can demand exact equality.
PackedQuat frameQuat(const Vec3 &n, int type)
{
    Mat4 m;
    buildFacingFrame(m, n, type);
    PackedQuat q;
    quatFromAxes(q, m);
    return q;
}

bool samePacked(const PackedQuat &a, const PackedQuat &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

struct TargetingTest : EntityLibTest {
    // SetUp sets e's links, instance and node chain to -1. `other` stands for instance 5.
    Entity e{};
    Entity other{};
    void SetUp() override
    {
        EntityLibTest::SetUp();
        tw = TargetWorld{};
        for (int i = 0; i < 8; ++i) {
            tw.recordOrient[i][3] = 1.0f;
            tw.recordLocal[i][3] = 1.0f;
            tw.kind[i] = -1;
        }
        EntityTargetSeams s{};
        s.hasInstanceRecord = hasRecord;
        s.isInstanceUsed = isUsed;
        s.getInstanceEntity = boundEntity;
        s.recordPosition = recordPos;
        s.recordOrientation = recordOrient;
        s.recordLocalOrientation = recordLocal;
        s.recordFlags = recordFlags;
        s.recordKind = recordKind;
        s.isRecordDormant = recordDormant;
        s.spawnInstance = spawn;
        s.checkpointApply = apply;
        s.checkpointApplyRenderSettings = applyRender;
        s.cameraHeight = camHeight;
        s.cameraDistance = camDistance;
        setEntityTargetSeams(&s);
        e.target = e.targetAux = e.attachTarget = -1;
        e.instance = -1;
        e.nodeChain = -1;
        other.instance = 5;
        colCalls.clear();
    }
    void TearDown() override
    {
        setEntityTargetSeams(nullptr);
        EntityLibTest::TearDown();
    }
};

TEST_F(TargetingTest, FacingFrameTypes)
{
    Vec3 n{0.6f, 0.0f, 0.8f};
    Mat4 m;
    buildFacingFrame(m, n, FACING_TURN_Z);
    EXPECT_FLOAT_EQ(m.m[0], 0.0f);
    EXPECT_FLOAT_EQ(m.m[1], -0.6f);
    EXPECT_FLOAT_EQ(m.m[5], 1.0f);
    EXPECT_FLOAT_EQ(m.m[10], 1.0f);
    // Type 0 turns about z alone, whatever the height of the direction.
    int angles[3];
    buildFacingFrame(m, Vec3{0.0f, 0.6f, 0.8f}, FACING_TURN_Z);
    matrixToEuler(angles, m);
    EXPECT_EQ(angles[0], 0);
    EXPECT_EQ(angles[1], 0);

    // For the full frame the direction (0.6,0,0.8) sits in elements 8 and 10, and element 6 is
    // 0.6² = 0.36.
    buildFacingFrame(m, n, FACING_FULL);
    EXPECT_FLOAT_EQ(m.m[4], -0.6f * 0.8f);
    EXPECT_FLOAT_EQ(m.m[6], 0.36f);
    EXPECT_FLOAT_EQ(m.m[8], 0.6f);
    EXPECT_FLOAT_EQ(m.m[10], 0.8f);

    buildFacingFrame(m, n, FACING_UPRIGHT);
    EXPECT_FLOAT_EQ(m.m[4], 0.6f);
    EXPECT_FLOAT_EQ(m.m[6], 0.8f);
    EXPECT_FLOAT_EQ(m.m[15], 1.0f);

    buildFacingFrame(m, n, 3);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST_F(TargetingTest, TurnTowardEntityAtOnceOrTurning)
{
    e.position = Vec4{0, 0, 0, 1};
    other.position = Vec4{0, -10, 0, 1};
    // Unknown type, at once: identity and zero angles, turning bit cleared.
    e.flags = ENTITY_FLAG_TURN_WORLD;
    e.orientation = PackedQuat{1, 2, 3, 4};
    e.angleTracks[3].value = e.angleTracks[4].value = e.angleTracks[5].value = 99.0f;
    // Type 3 is unknown. Track values 3..5 are preset to 99 to show they are reset to 0.
    turnTowardEntity(&e, &other, 3, 0);
    Mat4 identity;
    // Type 7 is unknown too, so this builds the identity that is expected.
    buildFacingFrame(identity, Vec3{1, 2, 3}, 7);
    PackedQuat unit;
    quatFromAxes(unit, identity);
    EXPECT_TRUE(samePacked(e.orientation, unit));
    EXPECT_EQ(unpackFloat(e.orientation.x), 0.0f);
    EXPECT_NEAR(unpackFloat(e.orientation.w), 1.0f, 0.01f);
    EXPECT_EQ(e.angleTracks[3].value, 0.0f);
    EXPECT_EQ(e.angleTracks[5].value, 0.0f);
    EXPECT_EQ(e.flags & ENTITY_FLAG_TURN_WORLD, 0u);

    // Direction from other to entity is +x; type 0 gives a quarter turn about z.
    other.position = Vec4{-10, 0, 0, 1};
    turnTowardEntity(&e, &other, FACING_TURN_Z, 0);
    EXPECT_TRUE(samePacked(e.orientation, frameQuat(Vec3{1, 0, 0}, FACING_TURN_Z)));
    EXPECT_EQ(e.angleTracks[3].value, 0.0f);
    EXPECT_EQ(std::abs(e.angleTracks[5].value), 1024.0f);
    other.position = Vec4{0, -10, 0, 1};

    // Turning: only the target and the bit change.
    PackedQuat before = e.orientation;
    // The other is back at (0,-10,0), so the direction is +y.
    turnTowardEntity(&e, &other, FACING_FULL, 1);
    EXPECT_TRUE(samePacked(e.orientation, before));
    EXPECT_TRUE(samePacked(e.targetOrientation, frameQuat(Vec3{0, 1, 0}, FACING_FULL)));
    EXPECT_NE(e.flags & ENTITY_FLAG_TURN_WORLD, 0u);

    // Local and animation orientations use their own tracks and bits.
    turnLocalTowardEntity(&e, &other, FACING_FULL, 1);
    EXPECT_NE(e.flags & ENTITY_FLAG_TURN_LOCAL, 0u);
    // Without turning, the animation orientation is written directly and its turning bit stays
    // clear.
    turnAnimTowardEntity(&e, &other, FACING_FULL, 0);
    EXPECT_TRUE(samePacked(e.animOrientation, frameQuat(Vec3{0, 1, 0}, FACING_FULL)));
    EXPECT_EQ(e.flags & ENTITY_FLAG_TURN_ANIM, 0u);

    // Null other or point does nothing.
    e.orientation = PackedQuat{1, 2, 3, 4};
    turnTowardEntity(&e, nullptr, 0, 0);
    turnTowardPoint(&e, nullptr, 0, 0);
    turnTowardInstance(&e, -1, 0, 0);
    EXPECT_TRUE(samePacked(e.orientation, PackedQuat{1, 2, 3, 4}));
}

TEST_F(TargetingTest, StandingOnTargetUsesZeroDirection)
{
    // The entity stands exactly on record 2, so the direction is the zero vector and the frame is
    // built from it as it is.
    e.position = Vec4{3, 4, 5, 1};
    tw.recordPos[2] = e.position;
    turnTowardInstance(&e, 2, FACING_FULL, 0);
    EXPECT_TRUE(samePacked(e.orientation, frameQuat(Vec3{0, 0, 0}, FACING_FULL)));
    float q[4] = {9, 9, 9, 9};
    orientationBetweenPoints(q, &e.position, &tw.recordPos[2], FACING_FULL);
    Quat expect;
    Mat4 m;
    buildFacingFrame(m, Vec3{0, 0, 0}, FACING_FULL);
    matrixToQuat(expect, m);
    EXPECT_EQ(q[3], expect.w);
}

TEST_F(TargetingTest, InstancePositionsPreferTheBoundEntity)
{
    tw.recordPos[1] = Vec4{1, 2, 3, 1};
    EXPECT_EQ(getInstancePosition(&e, 1), &tw.recordPos[1]);
    tw.bound[1] = &other;
    // Once record 1 is bound, the bound entity's position field is returned instead of the
    // record's.
    EXPECT_EQ(getInstancePosition(&e, 1), &other.position);
    EXPECT_EQ(getInstancePosition(&e, -1), nullptr);

    // The two orientation look-ups share one buffer for bound instances.
    other.orientation = PackedQuat{0, 0, 0, 0x3F80};
    other.localOrientation = PackedQuat{0x3F80, 0, 0, 0};
    float *w = getInstanceWorldOrientationPtr(&e, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[3], 1.0f);
    // For a bound instance the local lookup overwrites the buffer the world lookup returned. The
    // earlier pointer then shows the local orientation.
    float *l = getInstanceLocalOrientationPtr(&e, 1);
    EXPECT_EQ(l, w);
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_EQ(w[3], 0.0f);
    // Unbound: the record's own current orientation.
    EXPECT_EQ(getInstanceWorldOrientationPtr(&e, 2), tw.recordOrient[2]);
    EXPECT_EQ(getInstanceLocalOrientationPtr(&e, 2), tw.recordLocal[2]);
}

TEST_F(TargetingTest, TargetSpanIgnoresHeight)
{
    tw.used[1] = tw.used[2] = 1;
    tw.recordPos[1] = Vec4{0, 0, 0, 1};
    tw.recordPos[2] = Vec4{10, 0, 0, 1};
    // Only x and y are compared: x = 8 lies between records at x = 0 and x = 10 even at height
    // 500.
    e.position = Vec4{8, 0, 500, 1};
    EXPECT_EQ(isInsideTargetSpan(&e, 1, 2), 1);
    e.position = Vec4{-1, 0, 0, 1};
    EXPECT_EQ(isInsideTargetSpan(&e, 1, 2), 0);
    // Bit 15 stands for target (a) and targetAux (b).
    e.position = Vec4{8, 0, 0, 1};
    e.target = 1;
    e.targetAux = 2;
    EXPECT_EQ(isInsideTargetSpan(&e, 0x8000, 0x8000), 1);
    // An unused record fails the check, as does a null entity.
    tw.used[2] = 0;
    EXPECT_EQ(isInsideTargetSpan(&e, 1, 2), 0);
    EXPECT_EQ(isInsideTargetSpan(nullptr, 1, 2), 0);
}

TEST_F(TargetingTest, LinksByEntityAndIndex)
{
    // Linking by entity copies its instance index, 5, and a null entity gives -1.
    setEntityTarget(&e, &other);
    setAttachTarget(&e, &other);
    EXPECT_EQ(e.target, 5);
    EXPECT_EQ(e.attachTarget, 5);
    setEntityTarget(&e, nullptr);
    EXPECT_EQ(e.target, -1);
    setEntityTargetIndex(&e, 3);
    // Indices are checked with hasInstanceRecord. Out of 0..7 (9, -2) the link keeps its value.
    setAttachTargetIndex(&e, 9); // no record: unchanged
    EXPECT_EQ(e.target, 3);
    EXPECT_EQ(e.attachTarget, 5);
    setEntityTargetIndex(&e, -2);
    EXPECT_EQ(e.target, 3);
}

TEST_F(TargetingTest, ActivateTargetCheckpointSpawnsDormantCheckpoints)
{
    Entity checkpoint{};
    e.targetAux = 4;
    tw.used[4] = 1;
    tw.kind[4] = KIND_CHECKPOINT;
    // Record 4, linked by targetAux, is a used checkpoint. Nothing happens while it is not
    // dormant.
    activateTargetCheckpoint(&e); // not dormant
    EXPECT_TRUE(tw.calls.empty());
    tw.dormant[4] = 1;
    activateTargetCheckpoint(&e); // spawning fails
    EXPECT_EQ(tw.calls, (std::vector<std::string>{"spawn4"}));
    tw.calls.clear();
    tw.spawned = &checkpoint;
    activateTargetCheckpoint(&e);
    // A dormant record is spawned first. A null spawn stops before apply and render.
    EXPECT_EQ(tw.calls, (std::vector<std::string>{"spawn4", "apply", "render"}));
    tw.calls.clear();
    tw.bound[4] = &checkpoint;
    activateTargetCheckpoint(&e);
    // A bound checkpoint skips the spawn even though it is still marked dormant.
    EXPECT_EQ(tw.calls, (std::vector<std::string>{"apply", "render"}));
    tw.calls.clear();
    tw.kind[4] = KIND_CAMERA;
    // Records of other kinds are ignored.
    activateTargetCheckpoint(&e);
    EXPECT_TRUE(tw.calls.empty());
}

TEST_F(TargetingTest, CameraFollowsAtSignedDistance)
{
    Entity subject{};
    subject.position = Vec4{0, 0, 0, 1};
    subject.orientation = PackedQuat{0, 0, 0, 0x3F80}; // forward +y
    tw.bound[3] = &subject;
    e.kind = KIND_CAMERA;
    e.position = Vec4{0, 0, 0, 1};
    tw.cameraDistance = 10.0f;

    // With bit 0x80 set the followed point is 10 ahead of the subject (+y). The camera looks along
    // the direction from that point to itself, (0,-1,0). With the bit clear the point is behind,
    // and the direction flips.
    subject.behaviour = 0x80; // followed point at +10 y
    followAttachTarget(&e, 3, 0);
    EXPECT_TRUE(samePacked(e.localOrientation, frameQuat(Vec3{0, -1, 0}, FACING_FULL)));
    subject.behaviour = 0; // side bit clear: the other side
    followAttachTarget(&e, 3, 0);
    EXPECT_TRUE(samePacked(e.localOrientation, frameQuat(Vec3{0, 1, 0}, FACING_FULL)));
    EXPECT_EQ(e.flags & ENTITY_FLAG_TURN_LOCAL, 0u);

    // Turning writes the target only; the camera's own alignment is at once.
    followAttachTarget(&e, 3, 1);
    EXPECT_NE(e.flags & ENTITY_FLAG_TURN_LOCAL, 0u);
    e.attachTarget = 3;
    // alignToAttachTarget clears the turning bit that the follow just set.
    alignToAttachTarget(&e);
    EXPECT_EQ(e.flags & ENTITY_FLAG_TURN_LOCAL, 0u);

    // Another kind ignores the distance; an unbound record must be in use.
    e.kind = KIND_BONUS;
    e.position = Vec4{0, 0, 5, 1};
    tw.bound[3] = nullptr;
    tw.recordPos[3] = Vec4{0, 0, 0, 1};
    PackedQuat before = e.localOrientation;
    // Record 3 is unbound and not in use, so nothing changes. Once it is used, the direction from
    // the record at the origin to the entity at z = 5 is +z.
    followAttachTarget(&e, 3, 0);
    EXPECT_TRUE(samePacked(e.localOrientation, before));
    tw.used[3] = 1;
    followAttachTarget(&e, 3, 0);
    EXPECT_TRUE(samePacked(e.localOrientation, frameQuat(Vec3{0, 0, 1}, FACING_FULL)));
}

TEST_F(TargetingTest, CollisionControllersNeedBodies)
{
    int entityIndex = registerController(recordCollision, "COL_TARGET_TEST", CTRL_ENTITY);
    int mapIndex = registerController(recordCollision, "COL_TARGET_MAP", CTRL_MAP);
    ASSERT_GE(entityIndex, 0);
    ASSERT_GE(mapIndex, 0);
    e.entityColCtrl = static_cast<uint16_t>(entityIndex);
    e.mapColCtrl = static_cast<uint16_t>(mapIndex);
    e.bodyVolume.shape = SHAPE_SPHERE;
    other.bodyVolume.shape = SHAPE_NONE;
    // A target whose body shape is SHAPE_NONE gets no call. A null target or a null entity also
    // gets none, so only the box target and the map call are logged. The map call passes a null
    // argument.
    runEntityCollisionController(&e, &other);
    EXPECT_TRUE(colCalls.empty());
    other.bodyVolume.shape = SHAPE_BOX | VOLUME_SIZED;
    runEntityCollisionController(&e, &other);
    runEntityCollisionController(&e, nullptr);
    runMapCollisionController(&e);
    runMapCollisionController(nullptr);
    ASSERT_EQ(colCalls.size(), 2u);
    EXPECT_EQ(colCalls[0].second, &other);
    EXPECT_EQ(colCalls[1].second, nullptr);
}

TEST_F(TargetingTest, AlignToTargetSegmentAndForward)
{
    tw.recordPos[1] = Vec4{0, 0, 0, 1};
    tw.recordPos[2] = Vec4{0, 5, 0, 1};
    // With both links at -1 the orientation stays at its zero value.
    alignToTargetSegment(&e, FACING_TURN_Z, 0); // links unset
    EXPECT_TRUE(samePacked(e.orientation, PackedQuat{}));
    e.target = 1;
    e.targetAux = 2;
    // The direction from record 1 (origin) to record 2 (0,5,0) is +y.
    alignToTargetSegment(&e, FACING_TURN_Z, 0);
    EXPECT_TRUE(samePacked(e.orientation, frameQuat(Vec3{0, 1, 0}, FACING_TURN_Z)));
    e.orientation = PackedQuat{0, 0, 0, 0x3F80};
    Vec3 f{};
    // The packed identity orientation gives forward +y.
    getEntityForward(f, &e);
    EXPECT_FLOAT_EQ(f.x, 0.0f);
    EXPECT_FLOAT_EQ(f.y, 1.0f);
    EXPECT_FLOAT_EQ(f.z, 0.0f);
}

} // namespace
