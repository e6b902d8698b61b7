// The mesh and shape colliders: a box platform holds up and carries what
// stands on it, its walls push, a conveyor pushes what it carries, and the
// three shapes act on whom they serve.
#include "collider_fixture.h"

#include "controllers/shape_colliders.h"
#include "kinds/state_bits.h"

namespace {

using namespace kindstest;

constexpr int PLATFORM = 40;
constexpr int SHAPE = 41;

class ShapeColliders : public ColliderLibs {
protected:
    // Riders' boxes reach down to their feet.
    float moverLift() const override { return MOVER_HALF; }

    // A platform whose node object carries a floor strip (half size 200, its
    // top at the object's height) and a wall strip facing -x at x 150; its
    // animation has no body shape, so there is no broad test.
    Entity *platform(Vec3 at, float pushX = 0.0f)
    {
        writers::ObjectRecordDesc slot = markerSlot("crate.znscene", 0);
        slot.anims[0].pushVector[0] = pushX;
        Entity *p = placeExplosion(PLATFORM, pushX != 0.0f ? "tapis" : "platform", slot, at);
        if (p == nullptr)
            return nullptr;
        std::vector<Vec3> floor = stripOf(levelSquare(200, 0, true));
        std::vector<Vec3> wall = stripOf(wallFacingMinusX(200, 150));
        // The wall only rises above the floor.
        for (Vec3 &v : wall)
            v.z = v.z < 0 ? 1.0f : 200.0f;
        floor.insert(floor.end(), floor.back()); // a degenerate joint between the two strips
        floor.insert(floor.end(), wall.front());
        floor.insert(floor.end(), wall.begin(), wall.end());
        attachTriangles(firstNode(p)->object, floor, ZN_PRIM_STRIP);
        p->objectCount = 1;
        return p;
    }

    // A shape: a box body 400 by 400 by 40, its top at the entity's height.
    Entity *shape(Vec3 at)
    {
        writers::ObjectRecordDesc slot = markerSlot("crate.znscene", shapeFlags(2), {400, 40, 400});
        slot.anims[0].bodyOffset[2] = -20;
        Entity *s = placeExplosion(SHAPE, "shape", slot, at);
        if (s != nullptr) {
            s->behaviour &= (uint8_t)~0x3; // standing on the ground
            s->stateBits = 0;
        }
        return s;
    }

    Entity *rider(Vec3 at, bool player)
    {
        Entity *r = mover({at.x, at.y, at.z + 10}, at);
        if (r != nullptr) {
            r->flags = player ? (r->flags | ENTITY_FLAG_PLAYER) : (r->flags & ~ENTITY_FLAG_PLAYER);
            r->stateBits = 0;
            r->pad1.andMask1 = 0;
            r->orientation = PackedQuat{0, 0, 0, 0x3F80};
        }
        return r;
    }
};

TEST_F(ShapeColliders, APlatformHoldsUpWhatStandsOnItEvenByABoxCorner)
{
    Entity *p = platform({0, 0, 0});
    ASSERT_NE(p, nullptr);
    struct Case {
        const char *name;
        float x;
        bool held;
    } cases[] = {
        {"centre over the platform", 100, true},
        {"only a box corner over it", 210, true},
        {"wholly beside it", 240, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Entity *r = rider({c.x, 0, -10}, true);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(COLMESH_box(p, firstNode(p), r), 1);
        EXPECT_NEAR(r->position.z, c.held ? 0.0f : -10.0f, 1e-3f);
        EXPECT_EQ((r->pad1.andMask1 & 0x4) != 0, c.held);
        EXPECT_EQ((r->stateBits & STATE_OBSTACLE_EVENT) != 0, c.held);
        if (c.held) {
            EXPECT_EQ(r->behaviour & 0x3, 0);
        }
        killEntity(r);
        compactEntityLists();
    }
    // Without a box of its own a rider has only its centre probe.
    Entity *boxless = createEntity(KIND_EXPLOSION, level, 0);
    ASSERT_NE(boxless, nullptr);
    boxless->spawn();
    place(boxless, {210, 0, 0}, {210, 0, -10});
    EXPECT_EQ(COLMESH_box(p, firstNode(p), boxless), 1);
    EXPECT_NEAR(boxless->position.z, -10.0f, 1e-3f);
    place(boxless, {100, 0, 0}, {100, 0, -10});
    COLMESH_box(p, firstNode(p), boxless);
    EXPECT_NEAR(boxless->position.z, 0.0f, 1e-3f);
}

TEST_F(ShapeColliders, AMovingPlatformCarriesItsRiderAndItsWallPushes)
{
    Entity *p = platform({0, 0, 0});
    ASSERT_NE(p, nullptr);
    Entity *r = rider({50, 0, 0}, true);
    ASSERT_NE(r, nullptr);
    for (float height : {30.0f, 60.0f, 90.0f}) {
        place(p, {0, 0, height - 30}, {0, 0, height});
        place(p, {0, 0, height}, {0, 0, height});
        COLMESH_box(p, firstNode(p), r);
        EXPECT_NEAR(r->position.z, height, 1e-3f);
    }
    // Walking into the platform's wall at x 150 (the rider's front at x + 20).
    place(r, {110, 0, 95}, {140, 0, 95});
    COLMESH_box(p, firstNode(p), r);
    EXPECT_LE(r->position.x + MOVER_HALF, 150.5f);
    EXPECT_NE(r->contacts & 0x2, 0u);
}

TEST_F(ShapeColliders, AConveyorPushesWhatItCarriesOncePerStep)
{
    Entity *p = platform({0, 0, 0}, 5.0f);
    ASSERT_NE(p, nullptr);
    // Turned a quarter about z: its x push runs along the world's -y (the
    // engine's frame-to-world turn).
    const float h = 0.70710678f;
    quatPack(p->orientation, Quat{0, 0, h, h});
    Entity *r = rider({50, 0, -5}, false);
    ASSERT_NE(r, nullptr);
    for (int step = 1; step <= 3; step++) {
        place(r, {50, 0, 5}, {50, 0, -5});
        EXPECT_EQ(COLMESH_tapis(p, firstNode(p), r), 1);
        EXPECT_NEAR(r->position.z, 0.0f, 1e-3f);
        EXPECT_NEAR(speed(r, 1), -5.0f * (float)step, 0.2f) << step; // packed speeds
        EXPECT_NEAR(speed(r, 0), 0.0f, 0.1f);
    }
}

TEST_F(ShapeColliders, ShapesActOnWhomTheyServe)
{
    struct Case {
        const char *name;
        ControllerFn collider;
        bool player;
        bool moved;
        float speeds[3];
        uint64_t riderBits, shapeBits;
    } cases[] = {
        {"pab, player", COLSHAPE_pab, true, true, {-15, 0, 0}, 0, 0},
        {"pab, computer", COLSHAPE_pab, false, false, {0, 0, 0}, 0, 0},
        {"sentinel, player", COLSHAPE_sentinel, true, true, {-15, 0, 0}, 0, 0},
        {"sentinel, computer", COLSHAPE_sentinel, false, false, {0, 0, 0}, STATE_BLAST_EVENT, STATE_BLAST_EVENT},
        {"trash, player", COLSHAPE_trash, true, true, {0, -20, 10}, STATE_OBSTACLE_EVENT, 0},
        {"trash, computer", COLSHAPE_trash, false, true, {0, -20, 10}, STATE_OBSTACLE_EVENT, 0},
    };
    Entity *s = shape({0, 0, 0});
    ASSERT_NE(s, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The shape lies on the rider's +y side: the rider faces it.
        Entity *r = rider({0, -100, -10}, c.player);
        ASSERT_NE(r, nullptr);
        s->stateBits = 0;
        EXPECT_EQ(c.collider(s, firstNode(s), r), 1);
        EXPECT_NEAR(r->position.z, c.moved ? 0.0f : -10.0f, 1e-3f);
        for (int axis = 0; axis < 3; axis++)
            EXPECT_NEAR(speed(r, axis), c.speeds[axis], 0.1f) << axis;
        EXPECT_EQ(r->stateBits, c.riderBits);
        EXPECT_EQ(s->stateBits, c.shapeBits);
        killEntity(r);
        compactEntityLists();
    }
}

// A sentinel's broad test fails for a player whose animation has no body,
// wherever the two stand (here on the sentinel's own place, the world's
// origin inside its body), and the player is left as it was.
TEST_F(ShapeColliders, ASentinelLeavesAPlayerWithoutABody)
{
    Entity *s = shape({0, 0, 10});
    ASSERT_NE(s, nullptr);
    Entity *bodiless = placeExplosion(43, "bodiless", markerSlot("crate.znscene", 0), {0, 0, 0});
    ASSERT_NE(bodiless, nullptr);
    bodiless->flags |= ENTITY_FLAG_PLAYER;
    bodiless->stateBits = 0;
    EXPECT_EQ(COLSHAPE_sentinel(s, firstNode(s), bodiless), 0);
    EXPECT_NEAR(bodiless->position.z, 0.0f, 1e-3f);
    for (int axis = 0; axis < 3; axis++)
        EXPECT_NEAR(speed(bodiless, axis), 0.0f, 0.1f) << axis;
}

TEST_F(ShapeColliders, StruckFromBehindAndRidersOfMeshesLeftAlone)
{
    Entity *s = shape({0, 0, 0});
    ASSERT_NE(s, nullptr);
    // The shape on the rider's -y side: more than 89 degrees off its +y.
    for (ControllerFn collider : {COLSHAPE_pab, COLSHAPE_trash}) {
        Entity *r = rider({0, 100, -10}, true);
        ASSERT_NE(r, nullptr);
        s->stateBits = 0;
        collider(s, firstNode(s), r);
        EXPECT_NE(r->stateBits & STATE_KUNG_FU, 0u);
        EXPECT_EQ((s->stateBits & STATE_KUNG_FU) != 0, collider == COLSHAPE_pab);
        killEntity(r);
        compactEntityLists();
    }
    // A shape that is moving or already carried carries nobody.
    s->behaviour |= 1;
    Entity *r = rider({0, -100, -10}, true);
    ASSERT_NE(r, nullptr);
    setSpeed(r, 0, 3.0f);
    COLSHAPE_pab(s, firstNode(s), r);
    EXPECT_NEAR(r->position.z, 0.0f, 1e-3f);
    EXPECT_NEAR(speed(r, 0), 3.0f, 0.05f);

    Entity mesh{};
    mesh.bodyVolume.shape = SHAPE_MESH;
    for (ControllerFn collider : {COLSHAPE_pab, COLSHAPE_sentinel, COLSHAPE_trash})
        EXPECT_EQ(collider(s, firstNode(s), &mesh), 1);
    EXPECT_EQ(COLSHAPE_pab(s, firstNode(s), nullptr), 1);
    EXPECT_EQ(COLMESH_box(s, firstNode(s), nullptr), 0);
}

} // namespace
