// Shape-pair dispatch, the contact record, the box row and the routines the
// box and mesh rows share.
#include "entity/shape_pairs.h"

#include <cstddef>

#include "engine/mesh_collision.h"
#include "entity/shape_local.h"

using namespace shape;

// Outward unit normals of the six box faces: index 2 * axis holds the low face (-1), 2 * axis + 1
// the high face (+1), the order slabTimes uses. All zero until initCollisionTables runs.
Vec4 boxFaceNormals[6];

namespace {

// One test and one contact entry for each ordered pair of shape codes, indexed by pairIndex as
// first * 5 + second; both arrays are null until initCollisionTables fills them.
struct ShapeTables {
    ShapeTestFn test[25];
    ShapeContactFn contact[25];
};

ShapeTables shapeTables;

// Index of a pair; -1 for codes the tables do not hold.
int pairIndex(const CollisionVolume *a, const CollisionVolume *b)
{
    int sa = a->shape & 7;
    int sb = b->shape & 7;
    if (sa > SHAPE_MESH || sb > SHAPE_MESH)
        return -1;
    return sa * 5 + sb;
}

} // namespace

// Must run before collideShapes or computeShapeContact. Codes 1 to 4 hold point, box, sphere and
// mesh, one above the array index: box against sphere is tests[1][2], stored at 2 * 5 + 3 = 13.
// Code 0 keeps the None entries.
void initCollisionTables()
{
    for (int i = 0; i < 25; ++i) {
        shapeTables.test[i] = collideNone;
        shapeTables.contact[i] = contactNone;
    }
    const ShapeTestFn tests[4][4] = {
        {collidePointPoint, collidePointBox, collidePointSphere, collidePointMesh},
        {collideBoxPoint, collideBoxBox, collideBoxSphere, collideBoxMesh},
        {collideSpherePoint, collideSphereBox, collideSphereSphere, collideSphereMesh},
        {collideMeshPoint, collideMeshBox, collideMeshSphere, collideMeshMesh},
    };
    const ShapeContactFn contacts[4][4] = {
        {contactPointPoint, contactPointBox, contactPointSphere, contactPointMesh},
        {contactBoxPoint, contactBoxBox, contactBoxSphere, contactBoxMesh},
        {contactSpherePoint, contactSphereBox, contactSphereSphere, contactSphereMesh},
        {contactMeshPoint, contactMeshBox, contactMeshSphere, contactMeshMesh},
    };
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            shapeTables.test[(a + 1) * 5 + b + 1] = tests[a][b];
            shapeTables.contact[(a + 1) * 5 + b + 1] = contacts[a][b];
        }
    }
    // Odd indices get +1 and even ones -1; indices 0 and 1 set x, 2 and 3 set y, 4 and 5 set z, so
    // i = 3 gives (0, 1, 0, 0).
    for (int i = 0; i < 6; ++i) {
        boxFaceNormals[i] = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
        float value = (i & 1) ? 1.0f : -1.0f;
        if (i < 2)
            boxFaceNormals[i].x = value;
        else if (i < 4)
            boxFaceNormals[i].y = value;
        else
            boxFaceNormals[i].z = value;
    }
}

// Returns 0 for a null volume or an unknown pair. A null contact becomes a zeroed local record, so
// no filter applies and anything written is dropped.
int collideShapes(CollisionVolume *a, CollisionVolume *b, ShapeContact *contact)
{
    if (!a || !b)
        return 0;
    int i = pairIndex(a, b);
    if (i < 0 || !shapeTables.test[i])
        return 0;
    // Some entries write the record's normal or read its filter.
    ShapeContact scratch{};
    return shapeTables.test[i](a, b, contact ? contact : &scratch);
}

// Returns 1 whenever an entry ran, whether or not the volumes touch.
int computeShapeContact(CollisionVolume *a, CollisionVolume *b, ShapeContact *contact)
{
    if (!a || !b)
        return 0;
    int i = pairIndex(a, b);
    if (i < 0 || !shapeTables.contact[i])
        return 0;
    ShapeContact scratch{};
    shapeTables.contact[i](a, b, contact ? contact : &scratch);
    return 1;
}

// Keeps only the two known flag bits. normalMin and normalMax are written only with
// CONTACT_FILTER_NORMAL; otherwise they keep their old values.
ShapeContact *initContact(ShapeContact *contact, uint32_t flags, float normalMin, float normalMax)
{
    if (!contact)
        return nullptr;
    contact->flags = 0;
    contact->spare = 0;
    if (flags & CONTACT_FILTER_NORMAL) {
        contact->flags = CONTACT_FILTER_NORMAL;
        contact->normalMin = normalMin;
        contact->normalMax = normalMax;
    }
    if (flags & CONTACT_FACING_ONLY)
        contact->flags |= CONTACT_FACING_ONLY;
    return contact;
}

int collideNone(CollisionVolume *, CollisionVolume *, ShapeContact *) { return 0; }
void contactNone(CollisionVolume *, CollisionVolume *, ShapeContact *) {}

// ---- The 3D engine's seam ----

static_assert(sizeof(CollisionVolume) == sizeof(ZnCollisionVolume));
// The adapters below pass engine pointers through reinterpret_cast, so these layouts must match
// field for field.
static_assert(offsetof(CollisionVolume, position) == offsetof(ZnCollisionVolume, position));
static_assert(offsetof(CollisionVolume, endPoint) == offsetof(ZnCollisionVolume, endPoint));
static_assert(offsetof(CollisionVolume, boxMin) == offsetof(ZnCollisionVolume, boxMin));
static_assert(offsetof(CollisionVolume, boxMax) == offsetof(ZnCollisionVolume, boxMax));
static_assert(offsetof(CollisionVolume, shape) == offsetof(ZnCollisionVolume, shape));
static_assert(offsetof(CollisionVolume, meshNode) == offsetof(ZnCollisionVolume, meshNode));
static_assert(sizeof(TriangleVolume) == sizeof(ZnTriangleVolume));
static_assert(offsetof(TriangleVolume, corner0) == offsetof(ZnTriangleVolume, corner0));
static_assert(offsetof(TriangleVolume, corner1) == offsetof(ZnTriangleVolume, corner1));
static_assert(offsetof(TriangleVolume, corner2) == offsetof(ZnTriangleVolume, corner2));
static_assert(offsetof(TriangleVolume, faceNormal) == offsetof(ZnTriangleVolume, faceNormal));
static_assert(offsetof(TriangleVolume, vertices) == offsetof(ZnTriangleVolume, vertices));
static_assert(sizeof(ShapeContact) == sizeof(ZnShapeContact) && sizeof(ShapeContact) == 64);
static_assert(offsetof(ShapeContact, point) == offsetof(ZnShapeContact, point));
static_assert(offsetof(ShapeContact, normal) == offsetof(ZnShapeContact, normal));
static_assert(offsetof(ShapeContact, spare) == offsetof(ZnShapeContact, spare));
static_assert(offsetof(ShapeContact, normalMin) == offsetof(ZnShapeContact, normalMin));
static_assert(offsetof(ShapeContact, normalMax) == offsetof(ZnShapeContact, normalMax));
static_assert(offsetof(ShapeContact, flags) == offsetof(ZnShapeContact, flags));
static_assert(offsetof(ShapeContact, push) == offsetof(ZnShapeContact, push));
static_assert(CONTACT_FILTER_NORMAL == ZN_CONTACT_FILTER_NORMAL && CONTACT_FACING_ONLY == ZN_CONTACT_FACING_ONLY);
static_assert(static_cast<int>(SHAPE_MESH) == static_cast<int>(ZN_SHAPE_MESH));

static int engineCollideShapes(ZnCollisionVolume *a, ZnCollisionVolume *b, ZnShapeContact *contact)
{
    return collideShapes(reinterpret_cast<CollisionVolume *>(a), reinterpret_cast<CollisionVolume *>(b),
                         reinterpret_cast<ShapeContact *>(contact));
}

static int engineComputeShapeContact(ZnCollisionVolume *a, ZnCollisionVolume *b, ZnShapeContact *contact)
{
    return computeShapeContact(reinterpret_cast<CollisionVolume *>(a), reinterpret_cast<CollisionVolume *>(b),
                               reinterpret_cast<ShapeContact *>(contact));
}

// Gives the 3D engine the two adapters; their answers are 0 until initCollisionTables has run.
void registerEngineShapeTests()
{
    const ZnShapeTests tests{engineCollideShapes, engineComputeShapeContact};
    znSetShapeTests(&tests);
}

// ---- Box face loops ----

namespace shape {

// Slab times of the six faces for a segment ending at `end` with direction d.
static void slabTimes(float times[6], const Vec3 &end, const Vec3 &d, const Vec3 &lo, const Vec3 &hi)
{
    // t places end + d * t on an axis's low or high plane; -1 is the segment's start and 0 its
    // end. A zero direction component gives 0 or -0, which no caller accepts. Example: end.x 5,
    // d.x 2, lo.x 4 gives (4 - 5) / 2 = -0.5.
    for (int a = 0; a < 3; ++a) {
        float inv = inverseOr0(at(d, a));
        times[2 * a] = (at(lo, a) - at(end, a)) * inv;
        times[2 * a + 1] = (at(hi, a) - at(end, a)) * inv;
    }
}

// Within the box on the two axes other than `axis`, bounds included.
static bool withinOtherAxes(const Vec3 &p, int axis, const Vec3 &lo, const Vec3 &hi)
{
    for (int a = 0; a < 3; ++a) {
        if (a == axis)
            continue;
        if (at(p, a) < at(lo, a) || at(p, a) > at(hi, a))
            return false;
    }
    return true;
}

// best starts at 0 and only smaller times replace it, so the result is the first face met. Times
// before -1.1 are ignored. With no face the result is -1 and best stays 0.
int earliestFace(const Vec3 &end, const Vec3 &d, const Vec3 &lo, const Vec3 &hi, float &best)
{
    float times[6];
    slabTimes(times, end, d, lo, hi);
    int face = -1;
    best = 0.0f;
    for (int i = 0; i < 6; ++i) {
        float t = times[i];
        if (signSet(t) && t >= EARLIEST_TIME && t < best && withinOtherAxes(add(end, mul(d, t)), i >> 1, lo, hi)) {
            best = t;
            face = i;
        }
    }
    return face;
}

// Example: p (3, 0, 0) against lo (0, 0, 0) and hi (1, 1, 1) gives (3 - 1)^2 = 4.
float boxDistanceSq(const Vec3 &p, const Vec3 &lo, const Vec3 &hi)
{
    float sum = 0.0f;
    for (int a = 0; a < 3; ++a) {
        float v = at(p, a);
        if (v < at(lo, a))
            sum += (v - at(lo, a)) * (v - at(lo, a));
        else if (v > at(hi, a))
            sum += (v - at(hi, a)) * (v - at(hi, a));
    }
    return sum;
}

} // namespace shape

// Times run back from b. Faces are tried in index order, and the first one crossed returns 1, not
// the earliest. Its normal stays in the contact; a miss leaves the last face tried, or zero.
int segmentCrossesBox(const Vec3 &a, const Vec3 &b, const Vec3 &boxMin, const Vec3 &boxMax, ShapeContact *contact)
{
    Vec3 d = sub(b, a);
    float times[6];
    slabTimes(times, b, d, boxMin, boxMax);
    for (int i = 0; i < 6; ++i) {
        contact->normal = boxFaceNormals[i];
        // This filter needs both bounds nonzero, whatever the flags. For example, normalMin -0.5
        // and normalMax 1 skip the -z face.
        if (contact->normalMin != 0.0f && contact->normalMax != 0.0f &&
            (contact->normal.z < contact->normalMin || contact->normal.z > contact->normalMax)) {
            store(contact->normal, Vec3{0.0f, 0.0f, 0.0f});
            continue;
        }
        float t = times[i];
        if (t < 0.0f && t >= EARLIEST_TIME && withinOtherAxes(add(b, mul(d, t)), i >> 1, boxMin, boxMax))
            return 1;
    }
    return 0;
}

// ---- Box row ----

// The point's movement as seen from the box at its end position: it ends at
// the point's end point and starts at the point's start shifted by the box's
// own movement. A point at rest sees the box's movement reversed; a point
// carried along with the box sees none.
static void relativeSegment(const CollisionVolume *box, const CollisionVolume *point, Vec3 &start, Vec3 &end)
{
    end = xyz(point->endPoint);
    start = add(xyz(point->position), motion(box));
}

int collideBoxPoint(CollisionVolume *box, CollisionVolume *point, ShapeContact *c)
{
    Vec3 lo, hi;
    volumeBox(box, lo, hi);
    Vec3 start, end;
    relativeSegment(box, point, start, end);
    return segmentCrossesBox(start, end, lo, hi, c);
}

// The contact is timed back from the end of the movement: the earliest face
// crossed gives the normal, and the box goes back by its movement times that
// time, to where it met the point.
void contactBoxPoint(CollisionVolume *box, CollisionVolume *point, ShapeContact *c)
{
    Vec3 lo, hi;
    volumeBox(box, lo, hi);
    Vec3 moved = motion(box);
    Vec3 start, end;
    relativeSegment(box, point, start, end);
    float best;
    int face = earliestFace(end, sub(end, start), lo, hi, best);
    if (face >= 0) {
        c->normal = boxFaceNormals[face];
        store(c->normal, neg(xyz(boxFaceNormals[face])));
    } else {
        // No face in the window: a zero normal, nothing to correct along.
        store(c->normal, Vec3{0.0f, 0.0f, 0.0f});
    }
    // best is 0 without a face, so push is zero. Example: moved (0, 0, 2) and best -0.25 give push
    // (0, 0, -0.5).
    store(c->push, mul(moved, best));
    c->point = point->endPoint;
}

// The test uses the end positions only; boxes that merely touch count.
int collideBoxBox(CollisionVolume *a, CollisionVolume *b, ShapeContact *)
{
    Vec3 aLo, aHi, bLo, bHi;
    volumeBox(a, aLo, aHi);
    volumeBox(b, bLo, bHi);
    for (int i = 0; i < 3; ++i) {
        if (at(aLo, i) > at(bHi, i) || at(bLo, i) > at(aHi, i))
            return 0;
    }
    return 1;
}

void contactBoxBox(CollisionVolume *a, CollisionVolume *b, ShapeContact *c)
{
    Vec3 aLo, aHi, bLo, bHi;
    volumeBox(a, aLo, aHi);
    volumeBox(b, bLo, bHi);
    Vec3 d = motion(a);
    float chosen = EARLIEST_TIME;
    int face = 0;
    for (int axis = 0; axis < 3; ++axis) {
        float inv = inverseOr0(at(d, axis));
        // k = 0 is a's high side reaching b's low face and k = 1 its low side reaching b's high
        // face. Example: d.x 4, aHi.x 10, bLo.x 9 give (9 - 10) / 4 = -0.25.
        float times[2] = {(at(bLo, axis) - at(aHi, axis)) * inv, (at(bHi, axis) - at(aLo, axis)) * inv};
        for (int k = 0; k < 2; ++k) {
            // Keeps the latest negative time above -1.1, the last axis to overlap. With none, face
            // 0 (-x) and time -1.1 remain.
            if (times[k] > chosen && times[k] < 0.0f) {
                chosen = times[k];
                face = 2 * axis + k;
            }
        }
    }
    c->normal = boxFaceNormals[face];
    // Here the filter needs the flag. A rejected face leaves a zero normal, and push and point are
    // unchanged.
    if ((c->flags & CONTACT_FILTER_NORMAL) && (c->normal.z < c->normalMin || c->normal.z > c->normalMax)) {
        store(c->normal, Vec3{0.0f, 0.0f, 0.0f});
        return;
    }
    Vec3 push = mul(d, chosen);
    store(c->push, push);
    Vec3 movedLo = add(aLo, push);
    Vec3 movedHi = add(aHi, push);
    Vec3 point;
    // Takes the middle of the overlap once a is backed up. Example: moved x 2 to 6 and b x 5 to 9
    // give 5.5.
    for (int axis = 0; axis < 3; ++axis) {
        float lo = at(movedLo, axis) > at(bLo, axis) ? at(movedLo, axis) : at(bLo, axis);
        float hi = at(movedHi, axis) < at(bHi, axis) ? at(movedHi, axis) : at(bHi, axis);
        at(point, axis) = (lo + hi) * 0.5f;
    }
    store(c->point, point);
}

// Strict comparison, so a sphere just touching the box does not count.
int collideBoxSphere(CollisionVolume *box, CollisionVolume *sphere, ShapeContact *)
{
    Vec3 lo, hi;
    volumeBox(box, lo, hi);
    float r = volumeRadius(sphere);
    return boxDistanceSq(xyz(sphere->endPoint), lo, hi) < r * r ? 1 : 0;
}

// Sweeps the sphere in the box's frame, then reverses the results so they describe the box.
void contactBoxSphere(CollisionVolume *box, CollisionVolume *sphere, ShapeContact *c)
{
    Vec3 lo, hi;
    volumeBox(box, lo, hi);
    Vec3 centre = xyz(sphere->endPoint);
    float t;
    sweepSphereAgainstBox(add(centre, motion(box)), centre, volumeRadius(sphere), lo, hi, t, c->push, c->point,
                          c->normal);
    store(c->normal, neg(xyz(c->normal)));
    store(c->push, neg(xyz(c->push)));
    store(c->point, add(xyz(c->point), xyz(c->push)));
}

// This cross product equals (v1 - v0) x (v2 - v0). Only a box moving against it, toward the front,
// is tested.
int collideBoxMesh(CollisionVolume *box, CollisionVolume *triangle, ShapeContact *c)
{
    Vec3 lo, hi, v0, v1, v2;
    volumeBox(box, lo, hi);
    triangleCorners(triangle, v0, v1, v2);
    Vec3 n = cross(sub(v1, v0), sub(v2, v1));
    if (dot(motion(box), n) >= 0.0f)
        return 0;
    return collideBoxTriangle(lo, hi, v0, v1, v2, n, c);
}

// World-space sweep of the box; unlike the mesh row, the results are not reversed.
void contactBoxMesh(CollisionVolume *box, CollisionVolume *triangle, ShapeContact *c)
{
    Vec3 lo, hi, v0, v1, v2;
    volumeBox(box, lo, hi);
    triangleCorners(triangle, v0, v1, v2);
    sweepBoxAgainstTriangle(xyz(box->position), xyz(box->endPoint), lo, hi, v0, v1, v2, c->push, c->point,
                            c->normal);
}

// ---- Shared geometry ----

int segmentCrossesTriangle(const Vec3 &a, const Vec3 &b, const Vec3 &v0, const Vec3 &v1, const Vec3 &v2)
{
    Vec3 d = sub(b, a);
    Vec3 e1 = sub(v1, v0);
    Vec3 e2 = sub(v2, v0);
    Vec3 n = cross(e1, e2);
    float nd = dot(n, d);
    // Only a segment entering from the winding's front counts; a zero segment fails too.
    if (!(nd < 0.0f))
        return 0;
    // Ray from A along the unit direction, without division.
    Vec3 u = unit(d);
    // lambda and mu are barycentric weights scaled by det = -u · n. The front test makes det
    // positive, so the bounds below accept the triangle with its edges.
    Vec3 q = cross(u, e2);
    float det = dot(e1, q);
    Vec3 s = sub(a, v0);
    float lambda = dot(s, q);
    if (lambda < 0.0f || lambda > det)
        return 0;
    float mu = dot(u, cross(s, e1));
    if (mu < 0.0f || lambda + mu > det)
        return 0;
    // Example: plane z = 0, a.z 2, b.z -2 gives t = 2 / -4 = -0.5. A crossing exactly at b is
    // rejected.
    float t = (dot(n, v0) - dot(n, b)) / nd;
    return t >= -1.0f && t < 0.0f ? 1 : 0;
}

static bool strictlyInside(const Vec3 &p, const Vec3 &lo, const Vec3 &hi)
{
    return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
}

// The stages are tried in order: a triangle corner strictly inside, a triangle edge through a
// face, then a box edge through the triangle. The edge stage writes the contact's normal and obeys
// its filter.
int collideBoxTriangle(const Vec3 &boxMin, const Vec3 &boxMax, const Vec3 &v0, const Vec3 &v1, const Vec3 &v2,
                       const Vec3 &n, ShapeContact *contact)
{
    if (strictlyInside(v0, boxMin, boxMax) || strictlyInside(v1, boxMin, boxMax) || strictlyInside(v2, boxMin, boxMax))
        return 1;
    if (segmentCrossesBox(v0, v1, boxMin, boxMax, contact) || segmentCrossesBox(v1, v2, boxMin, boxMax, contact) ||
        segmentCrossesBox(v2, v0, boxMin, boxMax, contact))
        return 1;
    // Box edges, each run against the normal on its axis (the triangle
    // test is one-sided).
    for (int axis = 0; axis < 3; ++axis) {
        // u and v are the other two axes; the two bits of k pick one of the four edges.
        int u = axis == 0 ? 1 : 0;
        int v = axis == 2 ? 1 : 2;
        for (int k = 0; k < 4; ++k) {
            Vec3 from, to;
            at(from, u) = at(to, u) = (k & 2) ? at(boxMax, u) : at(boxMin, u);
            at(from, v) = at(to, v) = (k & 1) ? at(boxMax, v) : at(boxMin, v);
            // The box edge must run against n to pass the one-sided test; with n zero on this axis
            // it never counts.
            bool down = at(n, axis) > 0.0f;
            at(from, axis) = down ? at(boxMax, axis) : at(boxMin, axis);
            at(to, axis) = down ? at(boxMin, axis) : at(boxMax, axis);
            if (segmentCrossesTriangle(from, to, v0, v1, v2))
                return 1;
        }
    }
    return 0;
}

// Backs the box up by the most negative time the three stages find: push = d * t. With no hit,
// push and normal are zero and point is unchanged.
void sweepBoxAgainstTriangle(const Vec3 &s, const Vec3 &e, const Vec3 &boxMin, const Vec3 &boxMax, const Vec3 &v0,
                             const Vec3 &v1, const Vec3 &v2, Vec4 &push, Vec4 &point, Vec4 &normal)
{
    const Vec3 zero{0.0f, 0.0f, 0.0f};
    Vec3 d = sub(e, s);
    float best = 0.0f;
    store(push, zero);
    store(normal, zero);
    // 1. Triangle corners, moving relative to the box from Vk + d to Vk.
    const Vec3 *corners[3] = {&v0, &v1, &v2};
    Vec3 back = neg(d);
    int bestFace = -1;
    for (int k = 0; k < 3; ++k) {
        float t;
        // With the corner as end and -d as direction, this finds the first box face the corner
        // enters.
        int face = earliestFace(*corners[k], back, boxMin, boxMax, t);
        if (face >= 0 && t < best) {
            best = t;
            bestFace = face;
            store(point, *corners[k]);
        }
    }
    if (bestFace >= 0) {
        store(normal, neg(xyz(boxFaceNormals[bestFace])));
        store(push, mul(d, best));
    }
    // 2. Triangle edges against the box edges, the movement reversed.
    Vec3 faceUnit = unit(cross(sub(v1, v0), sub(v2, v0)));
    const Vec3 *edges[3][2] = {{&v0, &v1}, {&v1, &v2}, {&v2, &v0}};
    for (auto &edge : edges) {
        float t;
        Vec4 edgeNormal = normal;
        Vec3 hit{};
        // Swapped ends make the edge move by -d. edgeNormal starts as the current normal because a
        // miss leaves it as passed.
        sweepEdgeAgainstBoxEdges(e, s, *edge[0], *edge[1], faceUnit, boxMin, boxMax, t, edgeNormal, hit);
        if (t < best) {
            best = t;
            store(normal, neg(xyz(edgeNormal)));
            store(push, mul(d, t));
            store(point, hit);
        }
    }
    // 3. Box corners against the face.
    for (int k = 0; k < 8; ++k) {
        // Bits 1, 0 and 2 of k pick x, y and z. Each corner sweeps from corner - d; the plane
        // normal is kept unreversed.
        Vec3 corner{(k & 2) ? boxMax.x : boxMin.x, (k & 1) ? boxMax.y : boxMin.y, (k & 4) ? boxMax.z : boxMin.z};
        Vec3 from = sub(corner, d);
        if (!segmentCrossesTriangle(from, corner, v0, v1, v2))
            continue;
        float t;
        Vec4 planeNormal{};
        trianglePlaneCrossing(from, corner, v0, v1, v2, t, planeNormal);
        if (t < best) {
            best = t;
            store(normal, xyz(planeNormal));
            Vec3 p = mul(d, t);
            store(push, p);
            store(point, add(corner, p));
        }
    }
}

// Example: a.z 2 and b.z -2 against z = 0 give t = -0.5.
void trianglePlaneCrossing(const Vec3 &a, const Vec3 &b, const Vec3 &p0, const Vec3 &p1, const Vec3 &p2, float &t,
                           Vec4 &normal)
{
    Vec3 n = unit(cross(sub(p1, p0), sub(p2, p1)));
    store(normal, n);
    t = (dot(n, p0) - dot(n, b)) / dot(n, sub(b, a));
}

// Finds the most negative time in (-1.1, 0) at which the edge, moved by e - s, meets a box edge
// strictly between that edge's ends.
void sweepEdgeAgainstBoxEdges(const Vec3 &s, const Vec3 &e, const Vec3 &p0, const Vec3 &p1, const Vec3 &direction,
                              const Vec3 &boxMin, const Vec3 &boxMax, float &t, Vec4 &normal, Vec3 &point)
{
    Vec3 d = sub(e, s);
    Vec3 edge = sub(p1, p0);
    t = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        int u = axis == 0 ? 1 : 0;
        int v = axis == 2 ? 1 : 2;
        for (int k = 0; k < 4; ++k) {
            float cu = (k & 2) ? at(boxMax, u) : at(boxMin, u);
            float cv = (k & 1) ? at(boxMax, v) : at(boxMin, v);
            float du = at(d, u), dv = at(d, v);
            if (du == 0.0f && dv == 0.0f)
                continue;
            // den is the 2D cross product of edge and motion. Solving p0 + s1 * edge + time * d =
            // (cu, cv) gives s1, then time from a nonzero motion component.
            float den = at(edge, v) * du - at(edge, u) * dv;
            if (den == 0.0f)
                continue; // edge and motion span no plane across this box edge
            float s1 = ((cv - at(p0, v)) * du - (cu - at(p0, u)) * dv) / den;
            float time = du != 0.0f ? (cu - at(p0, u) - s1 * at(edge, u)) / du
                                    : (cv - at(p0, v) - s1 * at(edge, v)) / dv;
            if (signSet(s1) || !(s1 < 1.0f) || !(time > EARLIEST_TIME && time < 0.0f))
                continue;
            Vec3 p = add(add(p0, mul(edge, s1)), mul(d, time));
            if (!(at(p, axis) > at(boxMin, axis) && at(p, axis) < at(boxMax, axis)) || !(time < t))
                continue;
            t = time;
            point = p;
        }
    }
    // The normal becomes the face most opposed to direction; (0, 0, 1) picks -z.
    if (t != 0.0f) {
        float lowest = 0.0f;
        for (const Vec4 &face : boxFaceNormals) {
            float value = dot(xyz(face), direction);
            if (value < lowest) {
                lowest = value;
                normal = face;
            }
        }
    }
}

// Each axis is classed 0 below, 1 within or 2 above the box. x varies fastest, then z, then y, so
// region 5 is x above, z within, y below. The first region whose contact lands in it wins.
void sweepSphereAgainstBox(const Vec3 &s, const Vec3 &e, float r, const Vec3 &boxMin, const Vec3 &boxMax, float &t,
                           Vec4 &push, Vec4 &point, Vec4 &normal)
{
    Vec3 d = sub(e, s);
    Vec3 p = e;
    t = 0.0f;
    int found = -1;
    int cls[3];
    for (int region = 0; region < 27 && found < 0; ++region) {
        cls[0] = region % 3;       // x
        cls[2] = (region / 3) % 3; // z
        cls[1] = region / 9;       // y
        // Only axes outside the box add to the distance, so the nearest feature is a face, edge or
        // corner.
        float qa = 0.0f, qb = 0.0f, qc = -r * r;
        for (int axis = 0; axis < 3; ++axis) {
            if (cls[axis] == 1)
                continue;
            float offset = at(e, axis) - (cls[axis] == 0 ? at(boxMin, axis) : at(boxMax, axis));
            float da = at(d, axis);
            qa += da * da;
            qb += 2.0f * da * offset;
            qc += offset * offset;
        }
        Quadratic q = quadratic(qa, qb, qc);
        if (q.disc < 0.0f)
            continue;
        if (q.disc == 0.0f) {
            t = 1.0f;
            store(push, d);
            p = add(e, d);
        } else {
            // The lower root if not positive, else the upper one; a contact only after the end
            // skips the region.
            QuadraticRoots both = roots(q);
            t = both.lower;
            if (t > 0.0f) {
                t = both.upper;
                if (t > 0.0f)
                    continue;
            }
            Vec3 moved = mul(d, t);
            store(push, moved);
            p = add(e, moved);
        }
        bool holds = true;
        for (int axis = 0; axis < 3 && holds; ++axis) {
            float v = at(p, axis);
            if (cls[axis] == 0)
                holds = v <= at(boxMin, axis);
            else if (cls[axis] == 1)
                holds = at(boxMin, axis) <= v && v <= at(boxMax, axis);
            else
                holds = v >= at(boxMax, axis);
        }
        if (holds)
            found = region;
    }
    // Nearest box point: the region's bound on outside axes, the centre elsewhere. With no region,
    // point keeps the caller's value.
    if (found >= 0) {
        Vec3 nearest;
        for (int axis = 0; axis < 3; ++axis)
            at(nearest, axis) = cls[axis] == 0 ? at(boxMin, axis) : cls[axis] == 2 ? at(boxMax, axis) : at(p, axis);
        store(point, nearest);
    }
    store(normal, unit(sub(p, xyz(point))));
}
