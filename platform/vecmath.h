// Vectors, rotation quaternions, their packed 16-bit forms, Euler angles in
// 4096ths of a turn and rigid matrices. Mat4 element 4r + c is row r,
// column c; points are row vectors multiplied from the left (v' = v . M),
// rows 0..2 are the images of the axes and elements 12..14 the translation.
#pragma once

#include <cstdint>

struct Vec3 {
    float x, y, z;
};

struct Vec4 {
    float x, y, z, w;
};

// x, y, z, w with w the scalar part.
struct Quat {
    float x, y, z, w;
};

struct Mat4 {
    float m[16];
};

// Plain PackedFloat quaternion: the upper 16 bits of each float, x y z w.
struct PackedQuat {
    uint16_t x, y, z, w;
};

// 1.0 as a plain PackedFloat, and the packed identity rotation.
constexpr uint16_t PACKED_ONE = 0x3F80;
constexpr PackedQuat PACKED_IDENTITY = {0, 0, 0, PACKED_ONE};

struct SpeedTrack;
struct AngleTrack;

// One radian in 4096ths of a turn.
constexpr float ANGLE_UNITS_PER_RADIAN = 651.8986f;

// PackedFloat, plain form: the upper half of the IEEE single, sign included.
uint16_t packFloat(float value);
float unpackFloat(uint16_t packed);
// PackedFloat, sign-magnitude form: a negative value is the 16-bit negation
// of the packed magnitude (-1.0 is 0xC080). Never mixed with the plain form.
uint16_t packFloatSM(float value);
float unpackFloatSM(uint16_t packed);

// Radians to a whole Angle: trunc(r x 651.8986 x 65536) >> 16.
int radiansToAngle(float radians);

void vec4Set(Vec4 &v, float a, float b, float c, float d);
void vec3Add(Vec3 &out, const Vec3 &a, const Vec3 &b);
void vec3AddTo(Vec3 &a, const Vec3 &b);
void vec3Sub(Vec3 &out, const Vec3 &a, const Vec3 &b);
void vec3SubFrom(Vec3 &a, const Vec3 &b);
void vec3Scale(Vec3 &out, const Vec3 &v, float s);
void vec3MulComponents(Vec3 &a, const Vec3 &b);
void vec3Negate(Vec3 &v);
float vec3Dot(const Vec3 &a, const Vec3 &b);
void vec3Cross(Vec3 &out, const Vec3 &a, const Vec3 &b);
void vec3Normalize(Vec3 &v);                      // unchanged when zero
void vec3NormalizeTo(Vec3 &out, const Vec3 &v);   // out unchanged when zero
void vec3PackShorts(int16_t out[3], const Vec3 &v);    // sign-magnitude
void vec3UnpackShorts(Vec3 &out, const uint16_t packed[3]);

void quatPack(PackedQuat &out, const Quat &q);
void quatUnpack(Quat &q, const PackedQuat &packed);
void quatMul(Quat &out, const Quat &p, const Quat &q); // out must not alias
void quatMulInPlace(Quat &a, const Quat &b);
void quatNormalize(Quat &q);
Quat *quatNormalizeTo(Quat &out, const Quat &q); // nullptr when zero
void quatInverse(Quat &out, const Quat &q);
void quatToMatrix(Mat4 &m, const Quat &q);        // rotation part only
void quatRotateVector(Vec3 &out, const Vec3 &v, const Quat &q);
void quatRotateVec3(Vec3 &v, const Quat &q);
void matrixRotateVec3(Vec3 &v, const Mat4 &m);
void matrixInvertRigid(Mat4 &m);

void quatFromEuler(Quat &q, int ax, int ay, int az);
void quatToEuler(int out[3], const Quat &q);
// The three Euler angles of quatToEuler in radians, taking the second
// branch when the cosine of the middle angle is not above threshold.
void quatToEulerRadians(float out[3], const Quat &q, float threshold);
void matrixToEuler(int out[3], const Mat4 &m);
void matrixToQuat(Quat &q, const Mat4 &m);

// Steps each moving track once and, when one moved, rebuilds q from the
// three whole angles; returns nullptr (q untouched) when nothing moved.
Quat *updateQuatFromAngleTracks(Quat &q, AngleTrack &tx, AngleTrack &ty, AngleTrack &tz);
int updatePackedQuatFromAngleTracks(PackedQuat &packed, AngleTrack &tx, AngleTrack &ty, AngleTrack &tz);

float atan2Float(float y, float x);
float sinTaylor(float x);
float cosTaylor(float x);
float atanPoly(float x);
