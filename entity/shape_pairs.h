// Shape-pair tests of collision volumes: the two 5x5 tables (does a pair
// touch; where, along which normal and how far back), the contact record
// and the geometric routines the rows share. A moving volume's segment is
// parametrised from its end, P(t) = End + t (End - Start): the start is
// t = -1, the end t = 0, and entries are accepted back to t = -1.1.
#pragma once

#include <cstdint>

#include "entity/entity.h"
#include "platform/vecmath.h"

// Contact record of the pair tests and of the 3D engine's object tests.
struct ShapeContact {
    Vec4 point;
    Vec4 normal;
    int32_t spare;
    float normalMin; // accepted range of the normal's z
    float normalMax;
    uint32_t flags;
    Vec4 push; // displacement back to the moment of contact
};

constexpr uint32_t CONTACT_FILTER_NORMAL = 0x1;
constexpr uint32_t CONTACT_FACING_ONLY = 0x2; // read by the 3D engine's object tests only

// One mesh triangle presented as a volume of shape 4 (built by the 3D
// engine in the object's frame): corners and unit face normal as
// sign-magnitude PackedFloat triples, then the corners as floats. The pair
// tests decode the packed corners and derive the normal themselves.
struct TriangleVolume {
    CollisionVolume volume;
    int16_t corner0[3];
    int16_t corner1[3];
    int16_t corner2[3];
    int16_t faceNormal[3];
    Vec3 vertices[3];
};

using ShapeTestFn = int (*)(CollisionVolume *a, CollisionVolume *b, ShapeContact *contact);
using ShapeContactFn = void (*)(CollisionVolume *a, CollisionVolume *b, ShapeContact *contact);

// The six box face normals: -X, +X, -Y, +Y, -Z, +Z (w 0).
extern Vec4 boxFaceNormals[6];

// Fills both tables and the face normals; once at start-up.
void initCollisionTables();
// Test entry [a][b]: non-zero when the pair touches. Callers always pass a
// record (some entries write its normal or read its filter).
int collideShapes(CollisionVolume *a, CollisionVolume *b, ShapeContact *contact);
// Contact entry [a][b]; only after collideShapes reported a touch.
int computeShapeContact(CollisionVolume *a, CollisionVolume *b, ShapeContact *contact);
// Clears flags and spare; bit 0 sets the normal-z filter with its range,
// bit 1 the facing-only filter. Null gives null.
ShapeContact *initContact(ShapeContact *contact, uint32_t flags, float normalMin, float normalMax);
// Hands collideShapes and computeShapeContact to the 3D engine's mesh tests.
void registerEngineShapeTests();

int collideNone(CollisionVolume *a, CollisionVolume *b, ShapeContact *contact);
void contactNone(CollisionVolume *a, CollisionVolume *b, ShapeContact *contact);

// Row 1: point (segment from position to endPoint) first.
int collidePointPoint(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
int collidePointBox(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
int collidePointSphere(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
int collidePointMesh(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactPointPoint(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactPointBox(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactPointSphere(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactPointMesh(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
// Row 2: box first.
int collideBoxPoint(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
int collideBoxBox(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
int collideBoxSphere(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
int collideBoxMesh(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactBoxPoint(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactBoxBox(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactBoxSphere(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactBoxMesh(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
// Row 3: sphere first.
int collideSpherePoint(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
int collideSphereBox(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
int collideSphereSphere(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
int collideSphereMesh(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactSpherePoint(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactSphereBox(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactSphereSphere(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactSphereMesh(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
// Row 4: mesh triangle first (the triangle is the mover).
int collideMeshPoint(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
int collideMeshBox(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
int collideMeshSphere(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
int collideMeshMesh(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactMeshPoint(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactMeshBox(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactMeshSphere(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);
void contactMeshMesh(CollisionVolume *a, CollisionVolume *b, ShapeContact *c);

// Shared geometry.
// One-sided: 1 when the segment A->B crosses the front of the triangle
// (corner order gives the front) at a time in [-1, 0) measured from B.
int segmentCrossesTriangle(const Vec3 &a, const Vec3 &b, const Vec3 &v0, const Vec3 &v1, const Vec3 &v2);
// The box face loop for the segment A->B against a world box, with the
// contact's normal-z filter (both bounds non-zero); leaves the hit face's
// normal in the contact.
int segmentCrossesBox(const Vec3 &a, const Vec3 &b, const Vec3 &boxMin, const Vec3 &boxMax, ShapeContact *contact);
int collideBoxTriangle(const Vec3 &boxMin, const Vec3 &boxMax, const Vec3 &v0, const Vec3 &v1, const Vec3 &v2,
                       const Vec3 &n, ShapeContact *contact);
// Earliest contact of a box moving from S to E with a triangle.
void sweepBoxAgainstTriangle(const Vec3 &s, const Vec3 &e, const Vec3 &boxMin, const Vec3 &boxMax, const Vec3 &v0,
                             const Vec3 &v1, const Vec3 &v2, Vec4 &push, Vec4 &point, Vec4 &normal);
// Unit normal of P0 P1 P2 and the time at which line A B meets its plane,
// measured from B along B - A.
void trianglePlaneCrossing(const Vec3 &a, const Vec3 &b, const Vec3 &p0, const Vec3 &p1, const Vec3 &p2, float &t,
                           Vec4 &normal);
// Earliest time (0: none) at which edge P0 P1 moved by t (E - S) crosses a
// box edge, the face normal most opposed to `direction`, and the hit point.
void sweepEdgeAgainstBoxEdges(const Vec3 &s, const Vec3 &e, const Vec3 &p0, const Vec3 &p1, const Vec3 &direction,
                              const Vec3 &boxMin, const Vec3 &boxMax, float &t, Vec4 &normal, Vec3 &point);
// Sphere of radius r with its centre moving from S to E against a box.
void sweepSphereAgainstBox(const Vec3 &s, const Vec3 &e, float r, const Vec3 &boxMin, const Vec3 &boxMax, float &t,
                           Vec4 &push, Vec4 &point, Vec4 &normal);
int pointWithinRadius(const Vec3 &p, const Vec3 &c, float r);
int segmentWithinRadius(const Vec3 &a, const Vec3 &b, const Vec3 &c, float r, ShapeContact *contact);
// Earliest contact of a sphere moving from S to E with a triangle: face
// (with plane normal N facing the sphere), then edges, then corners.
void sweepSphereAgainstTriangle(const Vec3 &s, const Vec3 &e, float r, const Vec3 &v0, const Vec3 &v1,
                                const Vec3 &v2, const Vec3 &n, float &t, Vec4 &point);
void sweepSphereAgainstEdge(const Vec3 &s, const Vec3 &e, float r, const Vec3 &v0, const Vec3 &v1, float &t,
                            Vec4 &point);
void sweepSphereAgainstVertex(const Vec3 &s, const Vec3 &e, float r, const Vec3 &v, float &t);
