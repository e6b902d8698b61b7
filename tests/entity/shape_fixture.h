// Builders of collision volumes for the shape-pair tests, and a fixture
// with the math tables and the pair tables ready.
#pragma once

#include <gtest/gtest.h>

#include "entity/entity.h"
#include "entity/shape_pairs.h"
#include "platform/math_tables.h"
#include "platform/vecmath.h"

namespace shapetest {

inline int16_t sm(float v) { return static_cast<int16_t>(packFloatSM(v)); }

// A point volume sweeping from s to e.
inline CollisionVolume pointVolume(Vec3 s, Vec3 e)
{
    CollisionVolume v{};
    v.position = Vec4{s.x, s.y, s.z, 1.0f};
    v.endPoint = Vec4{e.x, e.y, e.z, 1.0f};
    v.boxMax[0] = v.boxMax[1] = v.boxMax[2] = sm(1.0f);
    v.shape = SHAPE_POINT | VOLUME_SIZED;
    return v;
}

// A box with half extents h around its end point e, having moved from s.
inline CollisionVolume boxVolume(Vec3 s, Vec3 e, Vec3 h)
{
    CollisionVolume v = pointVolume(s, e);
    v.boxMin[0] = sm(-h.x);
    v.boxMin[1] = sm(-h.y);
    v.boxMin[2] = sm(-h.z);
    v.boxMax[0] = sm(h.x);
    v.boxMax[1] = sm(h.y);
    v.boxMax[2] = sm(h.z);
    v.shape = SHAPE_BOX | VOLUME_SIZED;
    return v;
}

inline CollisionVolume sphereVolume(Vec3 s, Vec3 e, float r)
{
    CollisionVolume v = boxVolume(s, e, Vec3{r, r, r});
    v.boxMin[3] = sm(r);
    v.shape = SHAPE_SPHERE | VOLUME_SIZED;
    return v;
}

// A triangle volume (front given by the corner order), having moved from
// s to e.
inline TriangleVolume triangleVolume(Vec3 v0, Vec3 v1, Vec3 v2, Vec3 s = {}, Vec3 e = {})
{
    TriangleVolume t{};
    t.volume.position = Vec4{s.x, s.y, s.z, 0.0f};
    t.volume.endPoint = Vec4{e.x, e.y, e.z, 0.0f};
    t.volume.shape = SHAPE_MESH;
    vec3PackShorts(t.corner0, v0);
    vec3PackShorts(t.corner1, v1);
    vec3PackShorts(t.corner2, v2);
    t.vertices[0] = v0;
    t.vertices[1] = v1;
    t.vertices[2] = v2;
    return t;
}

// A large floor triangle in the plane z = 0 facing +z.
inline TriangleVolume floorTriangle(Vec3 s = {}, Vec3 e = {})
{
    return triangleVolume(Vec3{-100.0f, -100.0f, 0.0f}, Vec3{100.0f, -100.0f, 0.0f}, Vec3{0.0f, 100.0f, 0.0f}, s, e);
}

inline ShapeContact emptyContact()
{
    ShapeContact c{};
    return c;
}

class ShapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initMathTables();
        initCollisionTables();
    }
};

#define EXPECT_VEC3_NEAR(v, ex, ey, ez, tol)                                                                         \
    do {                                                                                                             \
        EXPECT_NEAR((v).x, (ex), (tol));                                                                             \
        EXPECT_NEAR((v).y, (ey), (tol));                                                                             \
        EXPECT_NEAR((v).z, (ez), (tol));                                                                             \
    } while (0)

} // namespace shapetest
