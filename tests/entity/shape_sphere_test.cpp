// Sphere volumes against points, boxes, spheres and triangles, and the
// sphere sweeps the mesh row shares.
#include "shape_fixture.h"

namespace shapetest {
namespace {

using SpherePairs = ShapeTest;

TEST_F(SpherePairs, DistanceBoundsOfTheRestingTests)
{
    ShapeContact c = emptyContact();
    CollisionVolume a = sphereVolume({}, {}, 1.0f);
    CollisionVolume touching = sphereVolume({}, {3, 0, 0}, 2.0f);
    CollisionVolume apart = sphereVolume({}, {3.01f, 0, 0}, 2.0f);
    EXPECT_EQ(collideShapes(&a, &touching, &c), 1); // r + r2 apart: bound included
    EXPECT_EQ(collideShapes(&a, &apart, &c), 0);

    CollisionVolume box = boxVolume({}, {2, 0, 0}, {1, 1, 1});
    EXPECT_EQ(collideShapes(&a, &box, &c), 0); // centre exactly r from the box
    box.endPoint.x = 1.9f;
    EXPECT_EQ(collideShapes(&a, &box, &c), 1);

    CollisionVolume grazing = pointVolume({-5, 1, 0}, {5, 1, 0});
    CollisionVolume crossing = pointVolume({-5, 0.9f, 0}, {5, 0.9f, 0});
    EXPECT_EQ(collideShapes(&a, &grazing, &c), 0);
    EXPECT_EQ(collideShapes(&a, &crossing, &c), 1);
}

TEST_F(SpherePairs, TriangleNeedsMotionAgainstItsFront)
{
    TriangleVolume floor = floorTriangle();
    ShapeContact c = emptyContact();
    CollisionVolume resting = sphereVolume({0, 0, 0.5f}, {0, 0, 0.5f}, 1.0f);
    CollisionVolume leaving = sphereVolume({0, 0, 0}, {0, 0, 0.5f}, 1.0f);
    CollisionVolume falling = sphereVolume({0, 0, 3}, {0, 0, 0.5f}, 1.0f);
    EXPECT_EQ(collideShapes(&resting, &floor.volume, &c), 0);
    EXPECT_EQ(collideShapes(&leaving, &floor.volume, &c), 0);
    EXPECT_EQ(collideShapes(&falling, &floor.volume, &c), 1);
}

TEST_F(SpherePairs, TriangleTouchedByACornerAnEdgeOrTheFaceEitherWayRound)
{
    // Each case once with the sphere falling onto a resting triangle and
    // once with the triangle rising into a resting sphere.
    struct Case {
        const char *what;
        Vec3 centre;
        float r;
        int touch;
    } cases[] = {
        {"a corner alone within the radius", {0, 1.5f, 0.2f}, 0.6f, 1},
        {"an edge alone within the radius", {0, -1.3f, 0.2f}, 0.5f, 1},
        {"the face alone within the radius", {0, -0.2f, 0.3f}, 0.4f, 1},
        {"nothing within the radius", {0, 3, 0.2f}, 0.5f, 0},
    };
    Vec3 v0{-1, -1, 0}, v1{1, -1, 0}, v2{0, 1, 0};
    TriangleVolume resting = triangleVolume(v0, v1, v2);
    TriangleVolume rising = triangleVolume(v0, v1, v2, {0, 0, -1}, {});
    TriangleVolume sinking = triangleVolume(v0, v1, v2, {0, 0, 1}, {});
    for (const Case &k : cases) {
        Vec3 above{k.centre.x, k.centre.y, k.centre.z + 1};
        CollisionVolume falling = sphereVolume(above, k.centre, k.r);
        CollisionVolume still = sphereVolume(k.centre, k.centre, k.r);
        ShapeContact c = emptyContact();
        EXPECT_EQ(collideShapes(&falling, &resting.volume, &c), k.touch) << k.what;
        EXPECT_EQ(collideShapes(&rising.volume, &still, &c), k.touch) << k.what;
        // Moving apart never touches.
        EXPECT_EQ(collideShapes(&sinking.volume, &still, &c), 0) << k.what;
    }
}

TEST_F(SpherePairs, FallingOntoTheMiddleOfAFaceIsAFaceContact)
{
    TriangleVolume floor = floorTriangle();
    CollisionVolume falling = sphereVolume({0, 0, 3}, {0, 0, 0.5f}, 1.0f);
    ShapeContact c = emptyContact();
    ASSERT_EQ(collideShapes(&falling, &floor.volume, &c), 1);
    computeShapeContact(&falling, &floor.volume, &c);
    EXPECT_VEC3_NEAR(c.push, 0, 0, 0.5f, 1e-5f);
    EXPECT_VEC3_NEAR(c.point, 0, 0, 0, 1e-5f);
    EXPECT_VEC3_NEAR(c.normal, 0, 0, 1, 1e-5f);
}

TEST_F(SpherePairs, ContactWithAPassingPoint)
{
    CollisionVolume sphere = sphereVolume({-5, 0, 0}, {0, 0, 0}, 1.0f);
    CollisionVolume point = pointVolume({0.5f, -5, 0}, {0.5f, 0, 0});
    ShapeContact c = emptyContact();
    ASSERT_EQ(collideShapes(&sphere, &point, &c), 1);
    computeShapeContact(&sphere, &point, &c);
    EXPECT_VEC3_NEAR(c.push, -0.5f, 0, 0, 1e-2f);
    EXPECT_VEC3_NEAR(c.point, 0.5f, 0, 0, 0.0f);
    EXPECT_VEC3_NEAR(c.normal, -1, 0, 0, 1e-5f);
}

// The contact solves for the moment the centres stand half the sum of the
// radii apart and takes the later of the two times, the earlier only when
// it is exactly +0.0: the sphere is carried on along its motion past the
// other's centre, whether it ended short of that distance or within it.
TEST_F(SpherePairs, SphereSphereContactTakesTheLaterRootUnlessTheEarlierIsZero)
{
    struct Case {
        const char *what;
        float start, end, other, r; // along x; both radii r
        float push, normal, point;
    } cases[] = {
        // Centres 15 apart at the end, half the sum 10: at +1/3 of the
        // motion they are 10 apart short of the other's centre, at +5/3
        // 10 apart past it. The push is to the second: +25, to x = 10.
        {"a shallow contact", -30.0f, -15.0f, 0.0f, 10.0f, 25.0f, 1.0f, -20.0f},
        {"still approaching", -5.0f, 0.0f, 1.5f, 1.0f, 2.5f, 1.0f, -0.5f},
        // Within half the sum at the end: the earlier time is negative and
        // the later one is taken all the same.
        {"deep inside", -5.0f, 1.2f, 1.5f, 1.0f, 1.3f, 1.0f, 0.7f},
        // Exactly half the sum apart at the end: the earlier time is +0.0.
        {"at half the sum", -1.5f, 0.5f, 1.5f, 1.0f, 0.0f, -1.0f, 1.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        CollisionVolume a = sphereVolume({k.start, 0, 0}, {k.end, 0, 0}, k.r);
        CollisionVolume b = sphereVolume({}, {k.other, 0, 0}, k.r);
        ShapeContact c = emptyContact();
        ASSERT_EQ(collideShapes(&a, &b, &c), 1);
        computeShapeContact(&a, &b, &c);
        EXPECT_VEC3_NEAR(c.push, k.push, 0, 0, 2e-2f);
        EXPECT_VEC3_NEAR(c.normal, k.normal, 0, 0, 1e-5f);
        EXPECT_VEC3_NEAR(c.point, k.point, 0, 0, 2e-2f);
    }

    // No solution: the first sphere goes back by its whole motion.
    CollisionVolume a = sphereVolume({-5, 0, 0}, {0, 0, 0}, 1.0f);
    CollisionVolume beside = sphereVolume({}, {0, 1.9f, 0}, 1.0f);
    ShapeContact c = emptyContact();
    computeShapeContact(&a, &beside, &c);
    EXPECT_VEC3_NEAR(c.push, -5, 0, 0, 0.0f);

    // A sphere that did not move stays where it is.
    CollisionVolume b = sphereVolume({}, {1.5f, 0, 0}, 1.0f);
    CollisionVolume resting = sphereVolume({1, 0, 0}, {1, 0, 0}, 1.0f);
    computeShapeContact(&resting, &b, &c);
    EXPECT_VEC3_NEAR(c.push, 0, 0, 0, 0.0f);
}

TEST_F(SpherePairs, EdgeAndVertexSweeps)
{
    float t = 1.0f;
    Vec4 point{};
    sweepSphereAgainstEdge({0, -3, 0}, {0, 0.5f, 0}, 1.0f, {-5, 1, 0}, {5, 1, 0}, t, point);
    EXPECT_NEAR(t, -1.0f / 7.0f, 1e-3f);
    EXPECT_VEC3_NEAR(point, 0, 1, 0, 1e-5f);

    sweepSphereAgainstVertex({-3, 0, 0}, {0, 0, 0}, 1.0f, {0.5f, 0, 0}, t);
    EXPECT_NEAR(t, -1.0f / 6.0f, 1e-3f);
    // Only a later touch: no time.
    sweepSphereAgainstVertex({-3, 0, 0}, {0, 0, 0}, 1.0f, {3, 0, 0}, t);
    EXPECT_EQ(t, 0.0f);
    // No motion at all.
    sweepSphereAgainstVertex({0, 0, 0}, {0, 0, 0}, 1.0f, {0.5f, 0, 0}, t);
    EXPECT_EQ(t, 0.0f);
}

TEST_F(SpherePairs, TriangleSweepFallsBackToTheEarliestEdge)
{
    // Falls beside the triangle, past its edge at y = -1.
    Vec3 v0{-1, -1, 0}, v1{1, -1, 0}, v2{0, 1, 0};
    float t = 1.0f;
    Vec4 point{};
    sweepSphereAgainstTriangle({0, -1.6f, 3}, {0, -1.6f, -3}, 1.0f, v0, v1, v2, {0, 0, 1}, t, point);
    EXPECT_LT(t, 0.0f);
    EXPECT_VEC3_NEAR(point, 0, -1, 0, 1e-5f);

    // Nothing touched: time 0.
    sweepSphereAgainstTriangle({10, 10, 3}, {10, 10, -3}, 1.0f, v0, v1, v2, {0, 0, 1}, t, point);
    EXPECT_EQ(t, 0.0f);
}

} // namespace
} // namespace shapetest
