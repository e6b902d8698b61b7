// Row 4 of the shape-pair tables: a moving mesh triangle against a point,
// a box and a sphere, worked in the triangle's frame (the other volume
// moves by the triangle's motion reversed).
#include "entity/shape_local.h"
#include "entity/shape_pairs.h"

using namespace shape;

// The other volume's end point seen one step earlier from the triangle.
static Vec3 relativeStart(const CollisionVolume *triangle, const CollisionVolume *other)
{
    return add(xyz(other->endPoint), motion(triangle));
}

int collideMeshPoint(CollisionVolume *triangle, CollisionVolume *point, ShapeContact *)
{
    Vec3 v0, v1, v2;
    triangleCorners(triangle, v0, v1, v2);
    return segmentCrossesTriangle(relativeStart(triangle, point), xyz(point->position), v0, v1, v2);
}

void contactMeshPoint(CollisionVolume *triangle, CollisionVolume *point, ShapeContact *c)
{
    Vec3 v0, v1, v2;
    triangleCorners(triangle, v0, v1, v2);
    float t;
    Vec4 n{};
    trianglePlaneCrossing(relativeStart(triangle, point), xyz(point->endPoint), v0, v1, v2, t, n);
    store(c->normal, neg(xyz(n)));
    store(c->push, mul(motion(triangle), t));
    c->point = point->endPoint;
}

int collideMeshBox(CollisionVolume *triangle, CollisionVolume *box, ShapeContact *c)
{
    Vec3 lo, hi, v0, v1, v2;
    volumeBox(box, lo, hi);
    triangleCorners(triangle, v0, v1, v2);
    Vec3 n = cross(sub(v1, v0), sub(v2, v0));
    if (dot(sub(xyz(triangle->position), xyz(triangle->endPoint)), n) >= 0.0f)
        return 0;
    return collideBoxTriangle(lo, hi, v0, v1, v2, n, c);
}

void contactMeshBox(CollisionVolume *triangle, CollisionVolume *box, ShapeContact *c)
{
    Vec3 lo, hi, v0, v1, v2;
    volumeBox(box, lo, hi);
    triangleCorners(triangle, v0, v1, v2);
    sweepBoxAgainstTriangle(relativeStart(triangle, box), xyz(box->endPoint), lo, hi, v0, v1, v2, c->push, c->point,
                            c->normal);
    store(c->normal, neg(xyz(c->normal)));
    store(c->push, neg(xyz(c->push)));
    store(c->point, add(xyz(c->point), xyz(c->push)));
}

int collideMeshSphere(CollisionVolume *triangle, CollisionVolume *sphere, ShapeContact *)
{
    return sphereTouchesTriangle(sphere, triangle, neg(motion(triangle)));
}

void contactMeshSphere(CollisionVolume *triangle, CollisionVolume *sphere, ShapeContact *c)
{
    Vec3 v0, v1, v2;
    triangleCorners(triangle, v0, v1, v2);
    Vec3 e2 = xyz(sphere->endPoint);
    // The face stage gets the triangle's own unit normal: the sphere is in
    // front of a triangle moving toward its front.
    Vec3 nHat = unit(cross(sub(v1, v0), sub(v2, v0)));
    float t;
    sweepSphereAgainstTriangle(relativeStart(triangle, sphere), e2, volumeRadius(sphere), v0, v1, v2, nHat, t,
                               c->point);
    Vec3 push = mul(motion(triangle), t);
    store(c->push, push);
    store(c->normal, unit(add(sub(xyz(c->point), e2), push)));
    store(c->point, add(xyz(c->point), push));
}

int collideMeshMesh(CollisionVolume *, CollisionVolume *, ShapeContact *) { return 0; }
void contactMeshMesh(CollisionVolume *, CollisionVolume *, ShapeContact *) {}
