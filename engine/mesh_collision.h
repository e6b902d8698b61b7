// Tests of moving volumes and of whole meshes against the triangles of an
// object's mesh. Each triangle list or strip triangle is reduced to 16-bit
// sign-magnitude precision, presented as a triangle volume and handed to
// the entity engine's shape-pair tests, which the engine reaches through a
// table set at start-up (the entity library comes after the engine).
#pragma once

#include <cstdint>

#include "platform/vecmath.h"

// The entity engine's collision volume, field for field: the segment from
// position to endPoint swept in the last step, box corner offsets and a
// sphere radius as sign-magnitude PackedFloats, the shape word (bits 0-2:
// 1 point, 2 box, 3 sphere, 4 mesh) and the 3D object it follows.
struct ZnCollisionVolume {
    Vec4 position;
    Vec4 endPoint;
    int16_t boxMin[4];
    int16_t boxMax[4];
    uint16_t shape;
    int16_t meshNode;
};

// One mesh triangle as a volume of shape 4: the volume (segment not
// filled), the corners and unit face normal as sign-magnitude PackedFloat
// triples, then the corners as the floats the packing gave back.
struct ZnTriangleVolume {
    ZnCollisionVolume volume;
    int16_t corner0[3];
    int16_t corner1[3];
    int16_t corner2[3];
    int16_t faceNormal[3];
    Vec3 vertices[3];
};

// The contact record of the shape-pair tests (sixteen 32-bit words).
struct ZnShapeContact {
    Vec4 point;
    Vec4 normal;
    int32_t spare;
    float normalMin; // accepted range of the normal's z
    float normalMax;
    uint32_t flags;
    Vec4 push; // displacement back to the moment of contact
};
static_assert(sizeof(ZnShapeContact) == 64, "ZnShapeContact is sixteen words");

enum : uint32_t {
    ZN_CONTACT_FILTER_NORMAL = 1u << 0, // strips: the normal range filter
    ZN_CONTACT_FACING_ONLY = 1u << 1,   // triangle lists: the back-face filter
};

enum { ZN_SHAPE_MESH = 4 };

// The entity engine's shape-pair dispatchers (collideShapes and
// computeShapeContact), handed over at start-up. Without them no triangle
// collides.
struct ZnShapeTests {
    int (*collideShapes)(ZnCollisionVolume *a, ZnCollisionVolume *b, ZnShapeContact *contact);
    int (*computeShapeContact)(ZnCollisionVolume *a, ZnCollisionVolume *b, ZnShapeContact *contact);
};
// Copies the table (null clears it).
void znSetShapeTests(const ZnShapeTests *tests);

// 1 when a triangle of the object's mesh collides with the volume, given
// in the object's own coordinates; the contact record holds the filters on
// entry and the last hit's contact (carried into world coordinates by the
// object's matrix 0) on return. 0 for an index out of range or no mesh.
int znCollideObject(int object, ZnCollisionVolume *volume, ZnShapeContact *contact);
// 1 when a triangle of A's mesh collides with B's mesh; the contact of the
// last hit is written through A's matrix 0.
int znCollideObjects(int objectA, int objectB, ZnCollisionVolume *volume, ZnShapeContact *contact);

// out = v times the 3x3 part of m (row-vector form).
void matrixRotateVec3To(Vec3 &out, const Vec3 &v, const Mat4 &m);
