// Row 1 of the shape-pair tables: a point volume (the segment its point
// swept in the step) against a point, a box, a sphere and a mesh triangle.
#include "entity/shape_local.h"
#include "entity/shape_pairs.h"

using namespace shape;

// Two point volumes never report a touch, and the matching contact entry leaves the record
// unchanged.
int collidePointPoint(CollisionVolume *, CollisionVolume *, ShapeContact *) { return 0; }
void contactPointPoint(CollisionVolume *, CollisionVolume *, ShapeContact *) {}

int collidePointBox(CollisionVolume *point, CollisionVolume *box, ShapeContact *c)
{
    Vec3 lo, hi;
    volumeBox(box, lo, hi);
    return segmentCrossesBox(xyz(point->position), xyz(point->endPoint), lo, hi, c);
}

// Goes back from the end point along the step's motion by the earliest face time. With motion
// (2,0,0), end x = 2 and a face at x = 1, the time -0.5 gives push (-1,0,0) and the point at x =
// 1. When no face is found the normal is zeroed.
void contactPointBox(CollisionVolume *point, CollisionVolume *box, ShapeContact *c)
{
    Vec3 lo, hi;
    volumeBox(box, lo, hi);
    Vec3 end = xyz(point->endPoint);
    Vec3 d = motion(point);
    float best;
    int face = earliestFace(end, d, lo, hi, best);
    Vec3 push = mul(d, best);
    store(c->push, push);
    store(c->point, add(end, push));
    if (face >= 0)
        c->normal = boxFaceNormals[face];
    else
        store(c->normal, Vec3{0.0f, 0.0f, 0.0f});
}

int collidePointSphere(CollisionVolume *point, CollisionVolume *sphere, ShapeContact *c)
{
    return segmentWithinRadius(xyz(point->position), xyz(point->endPoint), xyz(sphere->endPoint),
                               volumeRadius(sphere), c);
}

// The entry time solves |w + t d| = r, with w the end point's offset from the centre; a negative
// lower root is taken, otherwise the upper. The normal points from the centre out through the
// contact point.
void contactPointSphere(CollisionVolume *point, CollisionVolume *sphere, ShapeContact *c)
{
    Vec3 end = xyz(point->endPoint);
    Vec3 centre = xyz(sphere->endPoint);
    Vec3 d = motion(point);
    Vec3 push = mul(d, sphereEntryTime(d, sub(end, centre), volumeRadius(sphere)));
    Vec3 p = add(end, push);
    store(c->push, push);
    store(c->point, p);
    store(c->normal, unit(sub(p, centre)));
}

int collidePointMesh(CollisionVolume *point, CollisionVolume *triangle, ShapeContact *)
{
    Vec3 v0, v1, v2;
    triangleCorners(triangle, v0, v1, v2);
    return segmentCrossesTriangle(xyz(point->position), xyz(point->endPoint), v0, v1, v2);
}

void contactPointMesh(CollisionVolume *point, CollisionVolume *triangle, ShapeContact *c)
{
    Vec3 v0, v1, v2;
    triangleCorners(triangle, v0, v1, v2);
    Vec3 n = unit(cross(sub(v1, v0), sub(v2, v0)));
    store(c->normal, n);
    Vec3 end = xyz(point->endPoint);
    Vec3 d = motion(point);
    // Solves n·(End + t d) = n·v0 for t. The touch test only passes front crossings within the
    // step, so d·n is non-zero here.
    float t = (dot(n, v0) - dot(n, end)) / dot(d, n);
    Vec3 push = mul(d, t);
    store(c->push, push);
    store(c->point, add(end, push));
}
