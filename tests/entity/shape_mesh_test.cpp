// A moving mesh triangle against points, boxes and spheres.
#include "shape_fixture.h"

namespace shapetest {
namespace {

using MeshPairs = ShapeTest;

// A resting floor facing +z reports a point moving up through it and ignores one moving down, the
// reverse of segmentCrossesTriangle's front-only rule.
TEST_F(MeshPairs, RestingTriangleSeesThePointsPathReversed)
{
    TriangleVolume floor = floorTriangle();
    ShapeContact c = emptyContact();
    CollisionVolume downward = pointVolume({0, 0, 1}, {0, 0, -1});
    CollisionVolume upward = pointVolume({0, 0, -1}, {0, 0, 1});
    EXPECT_EQ(collideShapes(&floor.volume, &downward, &c), 0);
    EXPECT_EQ(collideShapes(&floor.volume, &upward, &c), 1);
}

// Only the triangle rising from z -2 to 0 sweeps past the point resting at -1; the sinking one
// never reaches it.
TEST_F(MeshPairs, RisingTriangleThroughARestingPoint)
{
    TriangleVolume rising = floorTriangle({0, 0, -2}, {0, 0, 0});
    TriangleVolume sinking = floorTriangle({0, 0, 2}, {0, 0, 0});
    CollisionVolume point = pointVolume({0, 0, -1}, {0, 0, -1});
    ShapeContact c = emptyContact();
    EXPECT_EQ(collideShapes(&sinking.volume, &point, &c), 0);
    ASSERT_EQ(collideShapes(&rising.volume, &point, &c), 1);
    computeShapeContact(&rising.volume, &point, &c);
    // The contact speaks from the mesh's side: normal and push point down, pushing the point one
    // unit below the plane.
    EXPECT_VEC3_NEAR(c.normal, 0, 0, -1, 1e-6f);
    EXPECT_VEC3_NEAR(c.push, 0, 0, -1, 1e-5f);
    EXPECT_VEC3_NEAR(c.point, 0, 0, -1, 0.0f);
}

TEST_F(MeshPairs, RisingTriangleIntoASphere)
{
    TriangleVolume rising = floorTriangle({0, 0, -2}, {0, 0, 0});
    TriangleVolume sinking = floorTriangle({0, 0, 2}, {0, 0, 0});
    CollisionVolume sphere = sphereVolume({0, 0, 0.5f}, {0, 0, 0.5f}, 1.0f);
    ShapeContact c = emptyContact();
    EXPECT_EQ(collideShapes(&sinking.volume, &sphere, &c), 0);
    ASSERT_EQ(collideShapes(&rising.volume, &sphere, &c), 1);
    computeShapeContact(&rising.volume, &sphere, &c);
    // The sphere's bottom lies 0.5 below the plane, so it is pushed down by 0.5 and touches at z
    // -0.5.
    EXPECT_VEC3_NEAR(c.push, 0, 0, -0.5f, 1e-5f);
    EXPECT_VEC3_NEAR(c.normal, 0, 0, -1, 1e-5f);
    EXPECT_VEC3_NEAR(c.point, 0, 0, -0.5f, 1e-5f);
}

TEST_F(MeshPairs, RisingTriangleIntoABox)
{
    TriangleVolume rising = floorTriangle({0, 0, -2}, {0, 0, 0});
    TriangleVolume sinking = floorTriangle({0, 0, 2}, {0, 0, 0});
    CollisionVolume box = boxVolume({0, 0, 0.5f}, {0, 0, 0.5f}, {1, 1, 1});
    ShapeContact c = emptyContact();
    EXPECT_EQ(collideShapes(&sinking.volume, &box, &c), 0);
    ASSERT_EQ(collideShapes(&rising.volume, &box, &c), 1);
    computeShapeContact(&rising.volume, &box, &c);
    EXPECT_VEC3_NEAR(c.normal, 0, 0, -1, 1e-6f);
    EXPECT_VEC3_NEAR(c.push, 0, 0, -0.5f, 1e-5f);
    // The contact point is the first box corner below the plane, (-1, -1, -0.5).
    EXPECT_VEC3_NEAR(c.point, -1, -1, -0.5f, 1e-5f);
}

TEST_F(MeshPairs, MeshAgainstMeshNeverTouches)
{
    TriangleVolume a = floorTriangle({0, 0, -2}, {0, 0, 0});
    TriangleVolume b = floorTriangle();
    ShapeContact c = emptyContact();
    // Mesh against mesh is never reported as a hit, even when one sweeps through the other.
    EXPECT_EQ(collideShapes(&a.volume, &b.volume, &c), 0);
}

} // namespace
} // namespace shapetest
