/*
 * Implements the vector, quaternion, matrix and Euler-angle math over the plain float structs of
 * vecmath.h. Quaternions reach matrices, rotated vectors and Euler angles through one 3x3 array
 * built by rotationRows, so all three agree on element layout and signs. Euler angles are whole
 * 4096ths of a turn: radians are cut to whole units by floorFixed16, and quatFromEuler builds the
 * quaternion back from halved units. Packed forms keep only the upper 16 bits of each float, so a
 * pack and unpack round trip drops the low 16 mantissa bits. The track updaters step the caller's
 * AngleTrack state and rebuild a quaternion only when a track moved.
 */
#include "platform/vecmath.h"

#include <cmath>
#include <cstring>

#include "platform/math_tables.h"
#include "platform/motion_track.h"
#include "port/fpu.h"

namespace {

// Copies the bit pattern through memcpy so the float is reinterpreted without pointer casts;
// fromBits is the reverse.
uint32_t bitsOf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float fromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Rotation matrix rows of q (scaled by 2/|q|^2; zero q gives the identity).
void rotationRows(float r[3][3], const Quat &q)
{
    // Dividing by the squared norm lets a quaternion of any length yield a pure rotation. For q =
    // (0,0,0,2), n is 4 and s is 0.5, and every off-diagonal term is 0, so the result is the
    // identity.
    float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    float s = n > 0.0f ? 2.0f / n : 0.0f;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r[0][0] = 1.0f - s * (yy + zz);
    r[0][1] = s * (xy - wz);
    r[0][2] = s * (xz + wy);
    r[1][0] = s * (xy + wz);
    r[1][1] = 1.0f - s * (xx + zz);
    r[1][2] = s * (yz - wx);
    r[2][0] = s * (xz - wy);
    r[2][1] = s * (yz + wx);
    r[2][2] = 1.0f - s * (xx + yy);
}

void rotationToRadians(float out[3], const float r[3][3], float threshold)
{
    // c is the absolute cosine of the middle angle. When it is not above threshold, the first and
    // last angles cannot be separated, so the first is fixed at 0 and the last is taken from
    // elements 1,0 and 1,1. For the identity matrix c is 1 and all three angles come out as 0.
    float c = fastSqrt(r[1][2] * r[1][2] + r[2][2] * r[2][2]);
    if (c > threshold) {
        out[0] = -atan2Float(r[1][2], r[2][2]);
        out[1] = -atan2Float(-r[0][2], c);
        out[2] = atan2Float(r[0][1], r[0][0]);
    } else {
        out[0] = 0.0f;
        out[1] = -atan2Float(-r[0][2], c);
        out[2] = atan2Float(-r[1][0], r[1][1]);
    }
}

void rotationToEuler(int out[3], const float r[3][3])
{
    float radians[3];
    rotationToRadians(radians, r, 0.000016f);
    for (int i = 0; i < 3; ++i)
        out[i] = radiansToAngle(radians[i]);
}

// The quaternion of quatFromEuler from given half-angle sines and cosines.
void quatFromHalfAngles(Quat &q, float sx, float cx, float sy, float cy, float sz, float cz)
{
    q.x = cy * cz * sx - cx * sz * sy;
    q.y = -(sy * cz * cx + cy * sz * sx);
    q.z = cy * cx * sz - cz * sx * sy;
    q.w = sy * sz * sx + cy * cz * cx;
}

} // namespace

uint16_t packFloat(float value)
{
    // Cuts the low 16 mantissa bits rather than rounding: 3.14159 (bits 0x40490FDB) packs to
    // 0x4049 and unpacks as 3.140625.
    return static_cast<uint16_t>(bitsOf(value) >> 16);
}

float unpackFloat(uint16_t packed)
{
    return fromBits(static_cast<uint32_t>(packed) << 16);
}

uint16_t packFloatSM(float value)
{
    // Only values below zero take the negated form; -0.0 and NaN go the plain way. -2.0 packs its
    // magnitude 0x4000 and stores 0xC000.
    if (value < 0.0f)
        return static_cast<uint16_t>(-static_cast<int32_t>(bitsOf(-value) >> 16));
    return static_cast<uint16_t>(bitsOf(value) >> 16);
}

float unpackFloatSM(uint16_t packed)
{
    // A set top bit marks the negated form. 0xC000 negates back to 0x4000, which is 2.0, so the
    // result is -2.0. A plain-packed -0.0 (0x8000) negates to itself and comes back as +0.0.
    if (packed & 0x8000) {
        uint16_t magnitude = static_cast<uint16_t>(-static_cast<int32_t>(packed));
        return -fromBits(static_cast<uint32_t>(magnitude) << 16);
    }
    return fromBits(static_cast<uint32_t>(packed) << 16);
}

int radiansToAngle(float radians)
{
    // floorFixed16 rounds down, so 1.0 rad becomes 651 and -1.0 rad becomes -652.
    return floorFixed16(radians * ANGLE_UNITS_PER_RADIAN);
}

void vec4Set(Vec4 &v, float a, float b, float c, float d)
{
    v = Vec4{a, b, c, d};
}

void vec3Add(Vec3 &out, const Vec3 &a, const Vec3 &b) { out = Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
void vec3AddTo(Vec3 &a, const Vec3 &b) { a.x += b.x; a.y += b.y; a.z += b.z; }
void vec3Sub(Vec3 &out, const Vec3 &a, const Vec3 &b) { out = Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
void vec3SubFrom(Vec3 &a, const Vec3 &b) { a.x -= b.x; a.y -= b.y; a.z -= b.z; }
void vec3Scale(Vec3 &out, const Vec3 &v, float s) { out = Vec3{s * v.x, s * v.y, s * v.z}; }
void vec3MulComponents(Vec3 &a, const Vec3 &b) { a.x *= b.x; a.y *= b.y; a.z *= b.z; }
void vec3Negate(Vec3 &v) { v = Vec3{-v.x, -v.y, -v.z}; }
float vec3Dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void vec3Cross(Vec3 &out, const Vec3 &a, const Vec3 &b)
{
    out = Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void vec3Normalize(Vec3 &v)
{
    vec3NormalizeTo(v, v);
}

void vec3NormalizeTo(Vec3 &out, const Vec3 &v)
{
    // Uses the exact square root, unlike the quaternion routines, which go through fastRsqrt.
    float length = std::sqrt(vec3Dot(v, v));
    if (length == 0.0f)
        return;
    out = Vec3{v.x / length, v.y / length, v.z / length};
}

void vec3PackShorts(int16_t out[3], const Vec3 &v)
{
    // Each int16 holds the sign-magnitude bit pattern unchanged, so vec3UnpackShorts must read it
    // back as uint16.
    out[0] = static_cast<int16_t>(packFloatSM(v.x));
    out[1] = static_cast<int16_t>(packFloatSM(v.y));
    out[2] = static_cast<int16_t>(packFloatSM(v.z));
}

void vec3UnpackShorts(Vec3 &out, const uint16_t packed[3])
{
    out = Vec3{unpackFloatSM(packed[0]), unpackFloatSM(packed[1]), unpackFloatSM(packed[2])};
}

void quatPack(PackedQuat &out, const Quat &q)
{
    out = PackedQuat{packFloat(q.x), packFloat(q.y), packFloat(q.z), packFloat(q.w)};
}

void quatUnpack(Quat &q, const PackedQuat &packed)
{
    q = Quat{unpackFloat(packed.x), unpackFloat(packed.y), unpackFloat(packed.z), unpackFloat(packed.w)};
}

void quatMul(Quat &out, const Quat &p, const Quat &q)
{
    // Hamilton product p*q with w as the scalar. Every output field reads p and q after out is
    // written, which is why out must be a separate object.
    out.w = p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z;
    out.x = p.w * q.x + q.w * p.x + p.y * q.z - p.z * q.y;
    out.y = p.w * q.y + q.w * p.y + p.z * q.x - p.x * q.z;
    out.z = p.w * q.z + q.w * p.z + p.x * q.y - p.y * q.x;
}

void quatMulInPlace(Quat &a, const Quat &b)
{
    // The copy lets a be both an input and the output of quatMul.
    Quat old = a;
    quatMul(a, old, b);
}

void quatNormalize(Quat &q)
{
    quatNormalizeTo(q, q);
}

Quat *quatNormalizeTo(Quat &out, const Quat &q)
{
    float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n == 0.0f)
        return nullptr;
    // The scale comes from fastRsqrt, so the result is unit length only as far as that routine is
    // exact. When the norm is zero, out is left as it was.
    float inv = fastRsqrt(n);
    out = Quat{q.x * inv, q.y * inv, q.z * inv, q.w * inv};
    return &out;
}

void quatInverse(Quat &out, const Quat &q)
{
    float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n == 0.0f) {
        out = Quat{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    float inv = fastRsqrt(n);
    // The conjugate is scaled by 1/|q|, not 1/|q|^2, so the result always has unit length. It
    // equals the true inverse only when q is unit; a zero q gives the all-zero quaternion.
    out = Quat{-q.x * inv, -q.y * inv, -q.z * inv, q.w * inv};
}

void quatToMatrix(Mat4 &m, const Quat &q)
{
    float r[3][3];
    rotationRows(r, q);
    // Writes only elements 0-2, 4-6 and 8-10. The fourth column and the translation row keep
    // whatever m held.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m.m[row * 4 + col] = r[row][col];
}

void quatRotateVector(Vec3 &out, const Vec3 &v, const Quat &q)
{
    float r[3][3];
    rotationRows(r, q);
    // Copies v first so that out may be v itself, which quatRotateVec3 relies on.
    Vec3 in = v;
    out.x = in.x * r[0][0] + in.y * r[1][0] + in.z * r[2][0];
    out.y = in.x * r[0][1] + in.y * r[1][1] + in.z * r[2][1];
    out.z = in.x * r[0][2] + in.y * r[1][2] + in.z * r[2][2];
}

void quatRotateVec3(Vec3 &v, const Quat &q)
{
    quatRotateVector(v, v, q);
}

void matrixRotateVec3(Vec3 &v, const Mat4 &m)
{
    Vec3 in = v;
    // Uses only rows 0 to 2, so the translation in elements 12 to 14 does not affect the vector.
    v.x = in.x * m.m[0] + in.y * m.m[4] + in.z * m.m[8];
    v.y = in.x * m.m[1] + in.y * m.m[5] + in.z * m.m[9];
    v.z = in.x * m.m[2] + in.y * m.m[6] + in.z * m.m[10];
}

void matrixInvertRigid(Mat4 &m)
{
    // Treats the upper 3x3 as orthonormal. Its transpose becomes the new rotation, and the new
    // translation is -t times that transpose. With an identity rotation and t = (1,2,3), the
    // result has translation (-1,-2,-3).
    float r[3][3];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[row][col] = m.m[row * 4 + col];
    Vec3 t{m.m[12], m.m[13], m.m[14]};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m.m[row * 4 + col] = r[col][row];
    for (int i = 0; i < 3; ++i)
        m.m[12 + i] = -(t.x * r[i][0] + t.y * r[i][1] + t.z * r[i][2]);
    m.m[3] = m.m[7] = m.m[11] = 0.0f;
    m.m[15] = 1.0f;
}

void quatFromEuler(Quat &q, int ax, int ay, int az)
{
    // Halving by arithmetic shift rounds down, so an odd angle loses half a unit: 1025 gives 512,
    // and -1 gives -1. The y and z angles are negated before halving.
    int hx = ax >> 1;
    int hy = (-ay) >> 1;
    int hz = (-az) >> 1;
    quatFromHalfAngles(q, sinAngle(hx), cosAngle(hx), sinAngle(hy), cosAngle(hy), sinAngle(hz), cosAngle(hz));
}

void quatToEuler(int out[3], const Quat &q)
{
    float r[3][3];
    rotationRows(r, q);
    rotationToEuler(out, r);
}

void quatToEulerRadians(float out[3], const Quat &q, float threshold)
{
    float r[3][3];
    rotationRows(r, q);
    rotationToRadians(out, r, threshold);
}

void matrixToEuler(int out[3], const Mat4 &m)
{
    float r[3][3];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[row][col] = m.m[row * 4 + col];
    rotationToEuler(out, r);
}

void matrixToQuat(Quat &q, const Mat4 &m)
{
    // Reads the same elements as rotationToRadians with a fixed threshold, but keeps the angles in
    // radians and skips rounding to whole units. z has its sign flipped here, to match the
    // negation that quatFromEuler applies to z.
    float c = fastSqrt(m.m[6] * m.m[6] + m.m[10] * m.m[10]);
    float x, y, z;
    if (c > 0.000016f) {
        x = -atan2Float(m.m[6], m.m[10]);
        y = atan2Float(-m.m[2], c);
        z = -atan2Float(m.m[1], m.m[0]);
    } else {
        x = 0.0f;
        y = atan2Float(-m.m[2], c);
        z = -atan2Float(-m.m[4], m.m[5]);
    }
    // y here is minus the y of matrixToEuler, so its half angle keeps the
    // sign: the result then equals quatFromEuler(matrixToEuler(m)).
    float hx = x * 0.5f, hy = y * 0.5f, hz = z * 0.5f;
    // Half angles of at most pi/2 go through the Taylor series instead of the angle tables used by
    // quatFromEuler.
    quatFromHalfAngles(q, sinTaylor(hx), cosTaylor(hx), sinTaylor(hy), cosTaylor(hy), sinTaylor(hz), cosTaylor(hz));
}

Quat *updateQuatFromAngleTracks(Quat &q, AngleTrack &tx, AngleTrack &ty, AngleTrack &tz)
{
    AngleTrack *tracks[3] = {&tx, &ty, &tz};
    bool moved = false;
    // Every moving track is stepped, not just the first one found.
    for (AngleTrack *t : tracks)
        if (isTrackMoving(*t)) {
            updateAxisMotion(*t);
            moved = true;
        }
    if (!moved)
        return nullptr;
    int angles[3];
    for (int i = 0; i < 3; ++i) {
        // Each angle is rounded down and wrapped into 0..4095, then written back so the track
        // stays in range. 4100.7 becomes 4, and -1.5 rounds down to -2 and wraps to 4094.
        angles[i] = floorFixed16(tracks[i]->value) & 4095;
        tracks[i]->value = static_cast<float>(angles[i]);
    }
    quatFromEuler(q, angles[0], angles[1], angles[2]);
    return &q;
}

int updatePackedQuatFromAngleTracks(PackedQuat &packed, AngleTrack &tx, AngleTrack &ty, AngleTrack &tz)
{
    Quat q;
    // Working on an unpacked copy leaves packed untouched when nothing moves, and the function
    // then returns 0. After a change, repacking drops the low mantissa bits again.
    quatUnpack(q, packed);
    if (updateQuatFromAngleTracks(q, tx, ty, tz) == nullptr)
        return 0;
    quatPack(packed, q);
    return 1;
}

float atan2Float(float y, float x)
{
    return std::atan2(y, x);
}

float sinTaylor(float x)
{
    // The sine series is kept through x^7. At pi/2 it gives about 0.99985 against 1, and the error
    // grows quickly beyond that.
    float x2 = x * x;
    float x3 = x2 * x;
    float x5 = x3 * x2;
    float x7 = x5 * x2;
    return x - x3 * 0.16666667f + x5 * 0.008333334f - x7 * 0.0001984127f;
}

float cosTaylor(float x)
{
    float x2 = x * x;
    float x4 = x2 * x2;
    float x6 = x4 * x2;
    return 1.0f - x2 * 0.5f + x4 * 0.041666668f - x6 * 0.0013888889f;
}

// An odd polynomial in x: atanPoly(0) is 0, and atanPoly(1) sums to about 0.78541, close to pi/4
// (0.78540).
float atanPoly(float x)
{
    float x2 = x * x;
    return x * (0.999866f + x2 * (-0.3302995f + x2 * (0.180141f + x2 * (-0.085133f + x2 * 0.0208351f))));
}
