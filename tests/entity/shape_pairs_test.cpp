// Pair dispatch, the contact record and the box row of the pair tables.
#include "shape_fixture.h"

namespace shapetest {
namespace {

using ShapePairs = ShapeTest;

TEST_F(ShapePairs, InitContactSetsOnlyTheFlagsAsked)
{
    EXPECT_EQ(initContact(nullptr, 1, 0.5f, 1.0f), nullptr);

    ShapeContact c{};
    c.flags = 0xF0;
    c.spare = 99;
    c.normalMin = 7.0f;
    c.normalMax = 8.0f;
    c.point.x = 3.0f;
    EXPECT_EQ(initContact(&c, CONTACT_FACING_ONLY, 0.5f, 1.0f), &c);
    EXPECT_EQ(c.flags, CONTACT_FACING_ONLY);
    EXPECT_EQ(c.spare, 0);
    EXPECT_FLOAT_EQ(c.normalMin, 7.0f); // range untouched without bit 0
    EXPECT_FLOAT_EQ(c.point.x, 3.0f);

    initContact(&c, CONTACT_FILTER_NORMAL | CONTACT_FACING_ONLY | 0x10, 0.5f, 1.0f);
    EXPECT_EQ(c.flags, CONTACT_FILTER_NORMAL | CONTACT_FACING_ONLY);
    EXPECT_FLOAT_EQ(c.normalMin, 0.5f);
    EXPECT_FLOAT_EQ(c.normalMax, 1.0f);
}

TEST_F(ShapePairs, ShapeZeroOrUnknownCodesNeverTouch)
{
    CollisionVolume a = boxVolume({}, {}, {1, 1, 1});
    CollisionVolume b = boxVolume({}, {}, {1, 1, 1});
    ShapeContact c = emptyContact();
    EXPECT_EQ(collideShapes(&a, &b, &c), 1);
    for (uint16_t code : {0, 5, 6, 7}) {
        b.shape = static_cast<uint16_t>(code | VOLUME_SIZED);
        EXPECT_EQ(collideShapes(&a, &b, &c), 0) << code;
        EXPECT_EQ(collideShapes(&b, &a, &c), 0) << code;
    }
    // A contact entry of shape 0 writes nothing.
    b.shape = 0;
    c.point.x = 42.0f;
    computeShapeContact(&a, &b, &c);
    EXPECT_FLOAT_EQ(c.point.x, 42.0f);
}

TEST_F(ShapePairs, FaceNormalsInFaceOrder)
{
    const float expect[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_VEC3_NEAR(boxFaceNormals[i], expect[i][0], expect[i][1], expect[i][2], 0.0f);
        EXPECT_EQ(boxFaceNormals[i].w, 0.0f);
    }
}

TEST_F(ShapePairs, BoxesTouchingFacesCollide)
{
    ShapeContact c = emptyContact();
    CollisionVolume a = boxVolume({}, {}, {1, 1, 1});
    CollisionVolume touching = boxVolume({}, {2, 0, 0}, {1, 1, 1});
    CollisionVolume apart = boxVolume({}, {2.5f, 0, 0}, {1, 1, 1});
    EXPECT_EQ(collideShapes(&a, &touching, &c), 1);
    EXPECT_EQ(collideShapes(&a, &apart, &c), 0);
}

TEST_F(ShapePairs, BoxAndSphereAtExactlyTheRadiusDoNotTouch)
{
    ShapeContact c = emptyContact();
    CollisionVolume box = boxVolume({}, {}, {1, 1, 1});
    CollisionVolume atRadius = sphereVolume({}, {2, 0, 0}, 1.0f);
    CollisionVolume inside = sphereVolume({}, {1.5f, 0, 0}, 1.0f);
    EXPECT_EQ(collideShapes(&box, &atRadius, &c), 0);
    EXPECT_EQ(collideShapes(&box, &inside, &c), 1);
}

TEST_F(ShapePairs, MovingBoxMeetsRestingPointFromItsSide)
{
    // The box rises by 3 onto a point at z 0.5 and must go back by 0.5.
    CollisionVolume box = boxVolume({0, 0, -3}, {0, 0, 0}, {1, 1, 1});
    CollisionVolume point = pointVolume({0, 0, 0.5f}, {0, 0, 0.5f});
    ShapeContact c = emptyContact();
    ASSERT_EQ(collideShapes(&box, &point, &c), 1);
    EXPECT_VEC3_NEAR(c.normal, 0, 0, 1, 0.0f);
    computeShapeContact(&box, &point, &c);
    EXPECT_VEC3_NEAR(c.normal, 0, 0, -1, 0.0f);
    EXPECT_VEC3_NEAR(c.push, 0, 0, -0.5f, 1e-5f);
    EXPECT_VEC3_NEAR(c.point, 0, 0, 0.5f, 0.0f);
}

TEST_F(ShapePairs, BoxAndPointMovingTogetherDoNotCross)
{
    // A point carried along with a box (a shot riding a moving platform)
    // stays outside it; moving into it, it crosses whatever both did.
    CollisionVolume box = boxVolume({0, 0, 0}, {10, 0, 0}, {1, 1, 1});
    CollisionVolume carried = pointVolume({0, 0, 1.5f}, {10, 0, 1.5f});
    ShapeContact c = emptyContact();
    EXPECT_EQ(collideShapes(&box, &carried, &c), 0);
    CollisionVolume falling = pointVolume({0, 0, 3}, {10, 0, 0.5f});
    ASSERT_EQ(collideShapes(&box, &falling, &c), 1);
    EXPECT_VEC3_NEAR(c.normal, 0, 0, 1, 0.0f);
    // Resting beside the box's path, the point is not crossed by it.
    CollisionVolume beside = pointVolume({5, 0, 2.5f}, {5, 0, 2.5f});
    EXPECT_EQ(collideShapes(&box, &beside, &c), 0);
}

// The point's movement against the box runs from its start (moved by the
// box's movement) to its end, and entry times reach 10 % before the start:
// a point that stops short of the box by less than a tenth of its movement
// has not reached it, one that starts that near it has.
TEST_F(ShapePairs, BoxAgainstPointCountsTheTenthBeforeTheStart)
{
    struct Case {
        const char *what;
        Vec3 boxFrom, boxTo, pointFrom, pointTo;
        bool hit;
    } cases[] = {
        {"falls onto the box", {}, {}, {0, 0, 11}, {0, 0, 0.5f}, true},
        {"stops 5 % short of the box", {}, {}, {0, 0, 11}, {0, 0, 1.5f}, false},
        {"leaves from 5 % above the box", {}, {}, {0, 0, 1.5f}, {0, 0, 11.5f}, true},
        {"leaves from 20 % above the box", {}, {}, {0, 0, 3}, {0, 0, 13}, false},
        {"box rises to 5 % short of a resting point", {0, 0, -10}, {0, 0, 0}, {0, 0, 1.5f}, {0, 0, 1.5f}, false},
        {"box sinks away from 5 % below a resting point", {0, 0, 0}, {0, 0, -10}, {0, 0, 1.5f}, {0, 0, 1.5f}, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        CollisionVolume box = boxVolume(k.boxFrom, k.boxTo, {1, 1, 1});
        CollisionVolume point = pointVolume(k.pointFrom, k.pointTo);
        ShapeContact c = emptyContact();
        EXPECT_EQ(collideShapes(&box, &point, &c), k.hit ? 1 : 0);
        if (k.hit)
            EXPECT_VEC3_NEAR(c.normal, 0, 0, 1, 0.0f);
    }
}

TEST_F(ShapePairs, FallingBoxOnBoxLatestEntryWins)
{
    CollisionVolume a = boxVolume({0, 0, 5}, {0, 0, 1.5f}, {1, 1, 1});
    CollisionVolume b = boxVolume({}, {}, {1, 1, 1});
    ShapeContact c = emptyContact();
    ASSERT_EQ(collideShapes(&a, &b, &c), 1);
    computeShapeContact(&a, &b, &c);
    EXPECT_VEC3_NEAR(c.normal, 0, 0, 1, 0.0f);
    EXPECT_VEC3_NEAR(c.push, 0, 0, 0.5f, 1e-5f);
    EXPECT_VEC3_NEAR(c.point, 0, 0, 1.0f, 1e-5f);

    // The flag alone turns the filter on: a roof range refuses the top face
    // and writes nothing else.
    ShapeContact roof = emptyContact();
    initContact(&roof, CONTACT_FILTER_NORMAL, -1.0f, -0.6f);
    roof.push = Vec4{9, 9, 9, 9};
    computeShapeContact(&a, &b, &roof);
    EXPECT_VEC3_NEAR(roof.normal, 0, 0, 0, 0.0f);
    EXPECT_VEC3_NEAR(roof.push, 9, 9, 9, 0.0f);
}

TEST_F(ShapePairs, FallingBoxOnSphereSpeaksFromTheBox)
{
    CollisionVolume box = boxVolume({0, 0, 3}, {0, 0, 0.5f}, {1, 1, 1});
    CollisionVolume sphere = sphereVolume({0, 0, -1}, {0, 0, -1}, 1.0f);
    ShapeContact c = emptyContact();
    ASSERT_EQ(collideShapes(&box, &sphere, &c), 1);
    computeShapeContact(&box, &sphere, &c);
    EXPECT_VEC3_NEAR(c.normal, 0, 0, 1, 1e-5f);
    EXPECT_VEC3_NEAR(c.push, 0, 0, 0.5f, 1e-2f);
    EXPECT_VEC3_NEAR(c.point, 0, 0, 0.0f, 1e-2f);
}

TEST_F(ShapePairs, BoxAgainstTriangleNeedsMotionAgainstTheFace)
{
    TriangleVolume floor = floorTriangle();
    ShapeContact c = emptyContact();
    CollisionVolume falling = boxVolume({0, 0, 3}, {0, 0, 0.5f}, {1, 1, 1});
    CollisionVolume rising = boxVolume({0, 0, 0}, {0, 0, 0.5f}, {1, 1, 1});
    CollisionVolume resting = boxVolume({0, 0, 0.5f}, {0, 0, 0.5f}, {1, 1, 1});
    EXPECT_EQ(collideShapes(&falling, &floor.volume, &c), 1);
    EXPECT_EQ(collideShapes(&rising, &floor.volume, &c), 0);
    EXPECT_EQ(collideShapes(&resting, &floor.volume, &c), 0);

    computeShapeContact(&falling, &floor.volume, &c);
    // The first lowest box corner reaches the face.
    EXPECT_VEC3_NEAR(c.normal, 0, 0, 1, 1e-6f);
    EXPECT_VEC3_NEAR(c.push, 0, 0, 0.5f, 1e-5f);
    EXPECT_VEC3_NEAR(c.point, -1, -1, 0, 1e-5f);
}

TEST_F(ShapePairs, TriangleCornerInsideBoxOrEdgeThroughIt)
{
    ShapeContact c = emptyContact();
    Vec3 lo{-1, -1, -1}, hi{1, 1, 1}, n{0, 0, 1};
    // A corner strictly inside.
    EXPECT_EQ(collideBoxTriangle(lo, hi, {0, 0, 0}, {5, 0, 0}, {0, 5, 0}, n, &c), 1);
    // No corner inside, an edge through the box.
    EXPECT_EQ(collideBoxTriangle(lo, hi, {-5, 0, 0}, {5, 0, 0}, {0, 5, 0}, n, &c), 1);
    // Far away.
    EXPECT_EQ(collideBoxTriangle(lo, hi, {10, 10, 0}, {15, 10, 0}, {10, 15, 0}, n, &c), 0);
}

TEST_F(ShapePairs, SegmentCrossesTriangleFromTheFrontOnly)
{
    Vec3 v0{-1, -1, 0}, v1{1, -1, 0}, v2{0, 1, 0};
    EXPECT_EQ(segmentCrossesTriangle({0, 0, 1}, {0, 0, -1}, v0, v1, v2), 1);
    EXPECT_EQ(segmentCrossesTriangle({0, 0, -1}, {0, 0, 1}, v0, v1, v2), 0);
    EXPECT_EQ(segmentCrossesTriangle({5, 0, 1}, {5, 0, -1}, v0, v1, v2), 0);
    // The end on the plane is time 0, outside [-1, 0).
    EXPECT_EQ(segmentCrossesTriangle({0, 0, 1}, {0, 0, 0}, v0, v1, v2), 0);
}

} // namespace
} // namespace shapetest
