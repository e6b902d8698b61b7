// Private to the shape-pair tests: small vector helpers on x, y, z and the
// decoding of volume fields.
#pragma once

#include <cstdint>
#include <cmath>
#include <cstring>

#include "entity/shape_pairs.h"
#include "platform/math_tables.h"

namespace shape {

inline Vec3 xyz(const Vec4 &v) { return Vec3{v.x, v.y, v.z}; }
inline Vec3 add(const Vec3 &a, const Vec3 &b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 sub(const Vec3 &a, const Vec3 &b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 mul(const Vec3 &a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
inline Vec3 neg(const Vec3 &a) { return Vec3{-a.x, -a.y, -a.z}; }
inline float dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float &at(Vec3 &v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
inline float at(const Vec3 &v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
// Writes x, y, z; w is kept.
inline void store(Vec4 &out, const Vec3 &v)
{
    out.x = v.x;
    out.y = v.y;
    out.z = v.z;
}
inline uint32_t bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
inline bool signSet(float f) { return (bits(f) & 0x80000000u) != 0; }
// The table square root; a negative value (only from rounding) counts as 0.
inline float tableSqrt(float value) { return value > 0.0f ? fastSqrtFactor(bits(value)) : 0.0f; }
// v / |v|, or v itself when its length is 0.
inline Vec3 unit(const Vec3 &v)
{
    float lengthSq = dot(v, v);
    if (lengthSq == 0.0f)
        return v;
    return mul(v, 1.0f / std::sqrt(lengthSq));
}
inline float unpackSM(int16_t v) { return unpackFloatSM(static_cast<uint16_t>(v)); }
inline Vec3 unpack3(const int16_t v[3]) { return Vec3{unpackSM(v[0]), unpackSM(v[1]), unpackSM(v[2])}; }

// World box of a volume: endPoint + boxMin .. endPoint + boxMax.
inline void volumeBox(const CollisionVolume *v, Vec3 &lo, Vec3 &hi)
{
    Vec3 e = xyz(v->endPoint);
    lo = add(e, unpack3(v->boxMin));
    hi = add(e, unpack3(v->boxMax));
}
inline float volumeRadius(const CollisionVolume *v) { return unpackSM(v->boxMin[3]); }
inline Vec3 motion(const CollisionVolume *v) { return sub(xyz(v->endPoint), xyz(v->position)); }
inline const TriangleVolume *triangleOf(const CollisionVolume *v) { return reinterpret_cast<const TriangleVolume *>(v); }
inline void triangleCorners(const CollisionVolume *v, Vec3 &v0, Vec3 &v1, Vec3 &v2)
{
    const TriangleVolume *t = triangleOf(v);
    v0 = unpack3(t->corner0);
    v1 = unpack3(t->corner1);
    v2 = unpack3(t->corner2);
}
inline float inverseOr0(float d) { return d != 0.0f ? 1.0f / d : 0.0f; }

// Earliest qualifying face (smallest negative time down to -1.1) of a
// segment ending at `end` with direction d against a box; -1 when none.
int earliestFace(const Vec3 &end, const Vec3 &d, const Vec3 &lo, const Vec3 &hi, float &best);
// Squared distance from p to the box (0 inside).
float boxDistanceSq(const Vec3 &p, const Vec3 &lo, const Vec3 &hi);

// A quadratic qa t^2 + qb t + qc in the time t of a step, kept with its
// discriminant.
struct Quadratic {
    float qa, qb, disc;
};
inline Quadratic quadratic(float qa, float qb, float qc) { return Quadratic{qa, qb, qb * qb - 4.0f * qa * qc}; }
// |w - d t|^2 = rr: when a point moving by d, w being the way from its
// end to a centre, lies sqrt(rr) from that centre.
inline Quadratic approach(const Vec3 &d, const Vec3 &w, float rr)
{
    return quadratic(dot(d, d), -2.0f * dot(w, d), dot(w, w) - rr);
}
// The roots (-qb - root) / 2qa and (root - qb) / 2qa, root the table square
// root of the discriminant.
struct QuadraticRoots {
    float lower, upper;
};
inline QuadraticRoots roots(const Quadratic &q)
{
    float root = tableSqrt(q.disc);
    return QuadraticRoots{(-q.qb - root) / (2.0f * q.qa), (root - q.qb) / (2.0f * q.qa)};
}

// The time t (in steps from the step's end) at which a point moving by d
// and ending at w from a sphere's centre lay on the sphere of radius r,
// |w + d t| = r: the lower root when it is negative, else the upper one.
float sphereEntryTime(const Vec3 &d, const Vec3 &w, float r);
// Whether a sphere that moved by `relative` against a triangle (toward its
// front, else no touch) touches it at the end of the step: a corner or an
// edge within the radius, or the face within the radius below the centre.
int sphereTouchesTriangle(const CollisionVolume *sphere, const CollisionVolume *triangle, const Vec3 &relative);

constexpr float EARLIEST_TIME = -1.1f;

} // namespace shape
