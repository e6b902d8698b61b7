// Point volumes (swept segments) against boxes, spheres and triangles, and
// the shared sweeps of the point row.
#include "shape_fixture.h"

namespace shapetest {
namespace {

using PointPairs = ShapeTest;

// One table row: a label printed when the row fails, the segment's start s and end e, and the
// result collideShapes must return (1 for a touch, 0 for a miss).
struct SegmentCase {
    const char *name;
    Vec3 s, e;
    int hit;
};

TEST_F(PointPairs, SegmentAgainstUnitBox)
{
    const SegmentCase cases[] = {
        {"falls through the top", {0, 0, 5}, {0, 0, 0.5f}, 1},
        {"top face 5% before the start", {0, 0, 0.995f}, {0, 0, 0.895f}, 1},
        {"top face 20% before the start", {0, 0, 0.98f}, {0, 0, 0.88f}, 0},
        {"ends exactly on the top face", {0, 0, 5}, {0, 0, 1}, 0},
        {"parallel to the x faces, beside the box", {2, -5, 0}, {2, 5, 0}, 0},
        {"grazes an edge", {1, -5, 1}, {1, 0, 1}, 1},
        {"zero length inside", {0, 0, 0}, {0, 0, 0}, 0},
    };
    CollisionVolume box = boxVolume({}, {}, {1, 1, 1});
    for (const SegmentCase &k : cases) {
        CollisionVolume point = pointVolume(k.s, k.e);
        // A fresh contact for each row, so no normal bounds are carried over from an earlier row.
        ShapeContact c = emptyContact();
        EXPECT_EQ(collideShapes(&point, &box, &c), k.hit) << k.name;
    }
}

// With bounds 0.6438..1, entry through the top face (normal 0,0,1) is accepted, while entry
// through the -X face (normal -1,0,0) is rejected. No filter flag is set.
TEST_F(PointPairs, FloorRangeFiltersBoxFacesByBoundsAlone)
{
    CollisionVolume box = boxVolume({}, {}, {1, 1, 1});
    CollisionVolume fromAbove = pointVolume({0, 0, 5}, {0, 0, 0.5f});
    CollisionVolume fromSide = pointVolume({-5, 0, 0}, {0.5f, 0, 0});
    ShapeContact floor = emptyContact();
    floor.normalMin = 0.6438f; // no flag: the bounds alone filter
    floor.normalMax = 1.0f;
    EXPECT_EQ(collideShapes(&fromAbove, &box, &floor), 1);
    EXPECT_VEC3_NEAR(floor.normal, 0, 0, 1, 0.0f);
    EXPECT_EQ(collideShapes(&fromSide, &box, &floor), 0);

    // A zero bound filters nothing, whatever the flags.
    ShapeContact open = emptyContact();
    initContact(&open, CONTACT_FILTER_NORMAL, 0.0f, 1.0f);
    // The same side entry rejected above now hits and reports the -X face.
    EXPECT_EQ(collideShapes(&fromSide, &box, &open), 1);
    EXPECT_VEC3_NEAR(open.normal, -1, 0, 0, 0.0f);
}

TEST_F(PointPairs, ContactPicksTheFaceEnteredFirst)
{
    CollisionVolume box = boxVolume({}, {}, {1, 1, 1});
    // Straight through: the test stops on the exit face (earlier in face
    // order), the contact reports the entry face.
    CollisionVolume through = pointVolume({0, 0, 5}, {0, 0, -5});
    ShapeContact c = emptyContact();
    // collideShapes already leaves a normal in the contact, here the bottom (exit) face.
    ASSERT_EQ(collideShapes(&through, &box, &c), 1);
    EXPECT_VEC3_NEAR(c.normal, 0, 0, -1, 0.0f);
    // computeShapeContact rewrites normal, push and point from the entry. The push runs from the
    // end at z = -5 back to the entry at z = 1, so 1 - (-5) = 6.
    computeShapeContact(&through, &box, &c);
    EXPECT_VEC3_NEAR(c.normal, 0, 0, 1, 0.0f);
    EXPECT_VEC3_NEAR(c.push, 0, 0, 6, 1e-5f);
    EXPECT_VEC3_NEAR(c.point, 0, 0, 1, 1e-5f);

    // Entering exactly at an edge: equal times keep the earlier face (-X).
    CollisionVolume corner = pointVolume({-5, 0, 5}, {0, 0, 0});
    ASSERT_EQ(collideShapes(&corner, &box, &c), 1);
    computeShapeContact(&corner, &box, &c);
    EXPECT_VEC3_NEAR(c.normal, -1, 0, 0, 0.0f);
    EXPECT_VEC3_NEAR(c.push, -1, 0, 1, 1e-5f);
}

// Touching needs the line to pass strictly inside the radius, and the motion must approach the
// centre. A segment that starts inside past the centre and moves outward misses.
TEST_F(PointPairs, SegmentAgainstSphere)
{
    CollisionVolume sphere = sphereVolume({}, {}, 1.0f);
    // One contact is shared by all rows. No bounds are set on it, so reuse does not change the
    // results.
    ShapeContact c = emptyContact();
    const SegmentCase cases[] = {
        {"closest point exactly at the radius", {-5, 1, 0}, {5, 1, 0}, 0},
        {"passes inside", {-5, 0.5f, 0}, {5, 0.5f, 0}, 1},
        {"stops short", {-5, 0, 0}, {-3, 0, 0}, 0},
        {"starts past the centre", {0.5f, 0, 0}, {5, 0, 0}, 0},
        {"zero length", {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const SegmentCase &k : cases) {
        CollisionVolume point = pointVolume(k.s, k.e);
        EXPECT_EQ(collideShapes(&point, &sphere, &c), k.hit) << k.name;
    }
}

TEST_F(PointPairs, ContactOnUnitSphere)
{
    CollisionVolume sphere = sphereVolume({}, {}, 1.0f);
    // The end sits at the centre. The push back along the motion reaches the surface at x = -1.
    CollisionVolume point = pointVolume({-3, 0, 0}, {0, 0, 0});
    ShapeContact c = emptyContact();
    ASSERT_EQ(collideShapes(&point, &sphere, &c), 1);
    computeShapeContact(&point, &sphere, &c);
    EXPECT_VEC3_NEAR(c.point, -1, 0, 0, 2e-3f);
    EXPECT_VEC3_NEAR(c.normal, -1, 0, 0, 2e-3f);
    EXPECT_VEC3_NEAR(c.push, -1, 0, 0, 2e-3f);
}

TEST_F(PointPairs, SegmentAgainstTriangleFront)
{
    TriangleVolume floor = floorTriangle();
    ShapeContact c = emptyContact();
    // Only `down` hits. Moving up through the plane, from behind the +z normal, misses. `beside`
    // crosses the plane far outside the triangle. The push (0,0,1) takes the end z = -1 back to
    // the plane.
    CollisionVolume down = pointVolume({0, 0, 1}, {0, 0, -1});
    CollisionVolume up = pointVolume({0, 0, -1}, {0, 0, 1});
    CollisionVolume beside = pointVolume({150, 0, 1}, {150, 0, -1});
    EXPECT_EQ(collideShapes(&up, &floor.volume, &c), 0);
    EXPECT_EQ(collideShapes(&beside, &floor.volume, &c), 0);
    ASSERT_EQ(collideShapes(&down, &floor.volume, &c), 1);
    computeShapeContact(&down, &floor.volume, &c);
    EXPECT_VEC3_NEAR(c.normal, 0, 0, 1, 1e-6f);
    EXPECT_VEC3_NEAR(c.push, 0, 0, 1, 1e-5f);
    EXPECT_VEC3_NEAR(c.point, 0, 0, 0, 1e-5f);
}

TEST_F(PointPairs, TrianglePlaneCrossingTimeFromTheEnd)
{
    float t = 0.0f;
    Vec4 n{};
    // The crossing time is measured back from the end as a negative fraction. The plane z = 0 is 1
    // unit behind the end z = -1 on a segment 3 long, giving -1/3.
    trianglePlaneCrossing({0, 0, 2}, {0, 0, -1}, {-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, t, n);
    EXPECT_NEAR(t, -1.0f / 3.0f, 1e-6f);
    EXPECT_VEC3_NEAR(n, 0, 0, 1, 1e-6f);
}

TEST_F(PointPairs, EdgeSweepFindsEarliestBoxEdge)
{
    // The starting 5 is overwritten, with the found time or with 0 when nothing is met.
    float t = 5.0f;
    Vec4 n{};
    Vec3 p{};
    sweepEdgeAgainstBoxEdges({0, 0, 0}, {0, 3, 0}, {-5, 2, 0}, {5, 2, 0}, {0, 1, 0}, {-1, -1, -1}, {1, 1, 1}, t, n, p);
    EXPECT_NEAR(t, -1.0f, 1e-6f);
    EXPECT_VEC3_NEAR(n, 0, -1, 0, 0.0f);
    EXPECT_VEC3_NEAR(p, -1, -1, 0, 1e-5f);

    // Moving away: nothing within the window.
    sweepEdgeAgainstBoxEdges({0, 0, 0}, {0, -3, 0}, {-5, 2, 0}, {5, 2, 0}, {0, 1, 0}, {-1, -1, -1}, {1, 1, 1}, t, n, p);
    EXPECT_EQ(t, 0.0f);
}

TEST_F(PointPairs, SphereSweepAgainstBoxFromBelow)
{
    float t = 0.0f;
    Vec4 push{}, point{}, normal{};
    // At the end the sphere's top (z = 0) is 0.5 inside the box bottom (z = -0.5). Moving back 0.5
    // along a 2.5 motion gives t = -0.5/2.5 = -0.2.
    sweepSphereAgainstBox({0, 0, -3.5f}, {0, 0, -1}, 1.0f, {-1, -1, -0.5f}, {1, 1, 1.5f}, t, push, point, normal);
    EXPECT_NEAR(t, -0.2f, 1e-3f);
    EXPECT_VEC3_NEAR(push, 0, 0, -0.5f, 1e-2f);
    EXPECT_VEC3_NEAR(point, 0, 0, -0.5f, 1e-6f);
    EXPECT_VEC3_NEAR(normal, 0, 0, -1, 1e-5f);

    // A resting centre inside the box is met by the all-inside region at
    // time 1.0.
    sweepSphereAgainstBox({0, 0, 0}, {0, 0, 0}, 1.0f, {-1, -1, -1}, {1, 1, 1}, t, push, point, normal);
    EXPECT_EQ(t, 1.0f);
    EXPECT_VEC3_NEAR(push, 0, 0, 0, 0.0f);
}

} // namespace
} // namespace shapetest
