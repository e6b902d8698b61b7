// Row 3 of the shape-pair tables: a sphere (centred on its volume's end
// point, moving by its step's motion) against a point, a box, a sphere and
// a mesh triangle, and the sphere sweeps the mesh row shares.
#include "entity/shape_local.h"
#include "entity/shape_pairs.h"

using namespace shape;

// How far in front of the plane (in units of the radius) the sphere's
// deepest point may lie and still count as on the face: at the contact
// time that point lies on the plane exactly, so only rounding decides its
// side.
static constexpr float FACE_PLANE_SLACK = 1.0e-3f;

int pointWithinRadius(const Vec3 &p, const Vec3 &c, float r)
{
    Vec3 w = sub(p, c);
    return dot(w, w) < r * r ? 1 : 0;
}

int segmentWithinRadius(const Vec3 &a, const Vec3 &b, const Vec3 &c, float r, ShapeContact *)
{
    Vec3 d = sub(b, a);
    float s = dot(sub(c, a), d) / dot(d, d);
    // Rejects -0.0 and the NaN of a zero-length segment as well.
    if (s < 0.0f || bits(s) > 0x3F800000u)
        return 0;
    return pointWithinRadius(add(a, mul(d, s)), c, r);
}

namespace shape {

float sphereEntryTime(const Vec3 &d, const Vec3 &w, float r)
{
    QuadraticRoots t = roots(quadratic(dot(d, d), 2.0f * dot(w, d), dot(w, w) - r * r));
    return signSet(t.lower) ? t.lower : t.upper;
}

int sphereTouchesTriangle(const CollisionVolume *sphere, const CollisionVolume *triangle, const Vec3 &relative)
{
    Vec3 v0, v1, v2;
    triangleCorners(triangle, v0, v1, v2);
    Vec3 n = cross(sub(v1, v0), sub(v2, v0));
    if (!(dot(relative, n) < 0.0f))
        return 0;
    Vec3 centre = xyz(sphere->endPoint);
    float r = volumeRadius(sphere);
    if (pointWithinRadius(v0, centre, r) || pointWithinRadius(v1, centre, r) || pointWithinRadius(v2, centre, r))
        return 1;
    if (segmentWithinRadius(v0, v1, centre, r, nullptr) || segmentWithinRadius(v1, v2, centre, r, nullptr) ||
        segmentWithinRadius(v2, v0, centre, r, nullptr))
        return 1;
    return segmentCrossesTriangle(centre, sub(centre, mul(unit(n), r)), v0, v1, v2);
}

} // namespace shape

int collideSpherePoint(CollisionVolume *sphere, CollisionVolume *point, ShapeContact *c)
{
    return collidePointSphere(point, sphere, c);
}

void contactSpherePoint(CollisionVolume *sphere, CollisionVolume *point, ShapeContact *c)
{
    // The point moves against the sphere by the sphere's motion reversed.
    Vec3 e = xyz(sphere->endPoint);
    Vec3 e2 = xyz(point->endPoint);
    Vec3 d = motion(sphere);
    Vec3 push = mul(d, sphereEntryTime(neg(d), sub(e2, e), volumeRadius(sphere)));
    store(c->push, push);
    c->point = point->endPoint;
    store(c->normal, unit(sub(add(e, push), e2)));
}

int collideSphereBox(CollisionVolume *sphere, CollisionVolume *box, ShapeContact *c)
{
    return collideBoxSphere(box, sphere, c);
}

void contactSphereBox(CollisionVolume *sphere, CollisionVolume *box, ShapeContact *c)
{
    Vec3 lo, hi;
    volumeBox(box, lo, hi);
    float t;
    sweepSphereAgainstBox(xyz(sphere->position), xyz(sphere->endPoint), volumeRadius(sphere), lo, hi, t, c->push,
                          c->point, c->normal);
}

int collideSphereSphere(CollisionVolume *a, CollisionVolume *b, ShapeContact *)
{
    Vec3 w = sub(xyz(a->endPoint), xyz(b->endPoint));
    float reach = volumeRadius(a) + volumeRadius(b);
    return dot(w, w) <= reach * reach ? 1 : 0;
}

void contactSphereSphere(CollisionVolume *a, CollisionVolume *b, ShapeContact *c)
{
    Vec3 e = xyz(a->endPoint);
    Vec3 e2 = xyz(b->endPoint);
    float r = volumeRadius(a);
    float r2 = volumeRadius(b);
    Vec3 d = motion(a);
    float reach = r + r2;
    Quadratic meeting = approach(d, sub(e2, e), reach * reach * 0.25f);
    Vec3 push;
    if (meeting.disc < 0.0f) {
        push = neg(d);
    } else if (meeting.qa == 0.0f) {
        // A sphere that did not move has nothing to go back along.
        push = Vec3{0.0f, 0.0f, 0.0f};
    } else {
        // Along its motion the centre passes half the sum of the radii from
        // the other's twice; the contact takes the second, the first only
        // when it falls exactly on the step's end.
        QuadraticRoots t = roots(meeting);
        push = mul(d, bits(t.lower) == 0 ? t.lower : t.upper);
    }
    store(c->push, push);
    Vec3 q = sub(add(e, push), e2);
    store(c->normal, unit(q));
    c->normal.w = c->point.w;
    // Two radii of 0 put the point on the first centre.
    float weight = reach != 0.0f ? r / reach : 0.0f;
    store(c->point, sub(e, mul(q, weight)));
}

int collideSphereMesh(CollisionVolume *sphere, CollisionVolume *triangle, ShapeContact *)
{
    return sphereTouchesTriangle(sphere, triangle, motion(sphere));
}

void contactSphereMesh(CollisionVolume *sphere, CollisionVolume *triangle, ShapeContact *c)
{
    Vec3 v0, v1, v2;
    triangleCorners(triangle, v0, v1, v2);
    Vec3 e = xyz(sphere->endPoint);
    Vec3 d = motion(sphere);
    // The face stage gets the triangle's own unit normal, which faces a
    // sphere moving against the front.
    Vec3 nHat = unit(cross(sub(v1, v0), sub(v2, v0)));
    float t;
    sweepSphereAgainstTriangle(xyz(sphere->position), e, volumeRadius(sphere), v0, v1, v2, nHat, t, c->point);
    Vec3 push = mul(d, t);
    store(c->push, push);
    store(c->normal, unit(sub(add(e, push), xyz(c->point))));
}

void sweepSphereAgainstTriangle(const Vec3 &s, const Vec3 &e, float r, const Vec3 &v0, const Vec3 &v1,
                                const Vec3 &v2, const Vec3 &n, float &t, Vec4 &point)
{
    Vec3 d = sub(e, s);
    t = 0.0f;
    float dn = dot(d, n);
    if (dn != 0.0f) {
        float tf = (dot(sub(v0, e), n) + r) / dn;
        if (signSet(tf) && tf >= EARLIEST_TIME) {
            Vec3 p = add(e, mul(d, tf));
            Vec3 deepest = sub(p, mul(n, r));
            store(point, deepest);
            Vec3 e1 = sub(v1, v0);
            Vec3 e2 = sub(v2, v0);
            Vec3 m = cross(e1, e2);
            Vec3 q = sub(deepest, p);
            float mq = dot(m, q);
            if (mq < 0.0f) {
                Vec3 qHat = unit(q);
                Vec3 h = cross(qHat, e2);
                float det = dot(e1, h);
                Vec3 rel = sub(p, v0);
                float lambda = dot(rel, h);
                float mu = dot(qHat, cross(rel, e1));
                float planeTime = (dot(m, v0) - dot(m, deepest)) / mq;
                if (lambda >= 0.0f && lambda <= det && mu >= 0.0f && lambda + mu <= det && planeTime >= -1.0f &&
                    planeTime <= FACE_PLANE_SLACK) {
                    t = tf;
                    return;
                }
            }
        }
    }
    t = 0.0f;
    const Vec3 *corners[3] = {&v0, &v1, &v2};
    for (int k = 0; k < 3; ++k) {
        float te;
        Vec4 edgePoint = point;
        sweepSphereAgainstEdge(s, e, r, *corners[k], *corners[(k + 1) % 3], te, edgePoint);
        if (te < t) {
            t = te;
            point = edgePoint;
        }
    }
    for (int k = 0; k < 3; ++k) {
        float tv;
        sweepSphereAgainstVertex(s, e, r, *corners[k], tv);
        if (tv < t) {
            t = tv;
            store(point, *corners[k]);
        }
    }
}

void sweepSphereAgainstEdge(const Vec3 &s, const Vec3 &e, float r, const Vec3 &v0, const Vec3 &v1, float &t,
                            Vec4 &point)
{
    Vec3 d = sub(e, s);
    Vec3 edge = sub(v1, v0);
    Vec3 f = sub(v0, e);
    float de = dot(d, edge), dd = dot(d, d), ee = dot(edge, edge), fd = dot(f, d), fe = dot(f, edge);
    float qa = 4.0f * de * de - 4.0f * dd * ee;
    float qb = 8.0f * fd * ee - 8.0f * de * fe;
    float qc = 4.0f * fe * fe - 4.0f * (dot(f, f) - r * r) * ee;
    t = 0.0f;
    Quadratic q = quadratic(qa, qb, qc);
    if (q.disc < 0.0f)
        return;
    if (qa != 0.0f) {
        if (q.disc == 0.0f) {
            t = -qb / (2.0f * qa);
        } else {
            QuadraticRoots both = roots(q);
            float t1 = both.upper;
            float t2 = both.lower;
            if (!signSet(t1) || t1 < EARLIEST_TIME)
                t1 = 0.0f;
            if (!signSet(t2) || t2 < EARLIEST_TIME)
                t2 = 0.0f;
            t = t1 < t2 ? t1 : t2;
        }
        if (t > 0.0f || t < EARLIEST_TIME) {
            t = 0.0f;
            return;
        }
    }
    float along = dot(edge, sub(add(e, mul(d, t)), v0)) / ee;
    if (along >= 0.0f && along <= 1.0f)
        store(point, add(v0, mul(edge, along)));
    else
        t = 0.0f;
}

void sweepSphereAgainstVertex(const Vec3 &s, const Vec3 &e, float r, const Vec3 &v, float &t)
{
    Vec3 d = sub(e, s);
    Quadratic q = approach(d, sub(v, e), r * r);
    if (q.disc < 0.0f) {
        t = 0.0f;
        return;
    }
    if (q.disc == 0.0f) {
        t = -q.qb / (2.0f * q.qa);
    } else {
        QuadraticRoots both = roots(q);
        float t1 = both.upper;
        float t2 = both.lower;
        if (t1 == 0.0f || t1 < EARLIEST_TIME)
            t1 = 0.0f;
        if (t2 == 0.0f || t2 < EARLIEST_TIME)
            t2 = 0.0f;
        t = t1 < t2 ? t1 : t2;
    }
    if (!(t < 0.0f) || t < EARLIEST_TIME)
        t = 0.0f;
}
