/*
 * Checks the vector, quaternion and angle helpers against hand-worked values. It covers 16-bit
 * packed floats, quaternion products and inverses, and rotations under the row-vector rule. It
 * also covers conversions among Euler angles, matrices and quaternions in a 4096-unit turn, the
 * angle tracks that step a rotation, and the series approximations. Every test runs in the VecMath
 * fixture, which calls initMathTables first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math_tables.h"
#include "platform/motion_track.h"
#include "platform/vecmath.h"

namespace {

class VecMath : public testing::Test {
protected:
    void SetUp() override { initMathTables(); }
};

// Compares component by component, so q and -q, though the same rotation, fail here.
void expectQuatNear(const Quat &a, const Quat &b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

TEST_F(VecMath, PackedFloatForms)
{
    // Both forms of one value must unpack to the same float. 1.999f expects 0x3FFF, not 2.0's
    // 0x4000, so the low bits are dropped rather than rounded.
    struct Case {
        float value;
        uint16_t plain, signMagnitude;
    } cases[] = {
        {1.0f, 0x3F80, 0x3F80},
        {-1.0f, 0xBF80, 0xC080},
        {-0.5f, 0xBF00, 0xC100},
        {0.0f, 0x0000, 0x0000},
        {1.999f, 0x3FFF, 0x3FFF},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(packFloat(c.value), c.plain) << c.value;
        EXPECT_EQ(packFloatSM(c.value), c.signMagnitude) << c.value;
        EXPECT_EQ(unpackFloatSM(c.signMagnitude), unpackFloat(c.plain)) << c.value;
    }
    int16_t shorts[3];
    // vec3PackShorts writes the sign-magnitude form, while quatPack below writes the plain one. So
    // -0.5 gives 0xC100 here but 0xBF00 in a PackedQuat.
    vec3PackShorts(shorts, Vec3{-0.5f, 1.0f, -1.0f});
    EXPECT_EQ(static_cast<uint16_t>(shorts[0]), 0xC100);
    EXPECT_EQ(static_cast<uint16_t>(shorts[2]), 0xC080);
    const uint16_t packed[3] = {0xC080, 0x3F80, 0};
    Vec3 v;
    vec3UnpackShorts(v, packed);
    EXPECT_EQ(v.x, -1.0f);
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 0.0f);

    PackedQuat pq;
    quatPack(pq, Quat{0, 0, 0, 1});
    EXPECT_EQ(pq.x, 0);
    EXPECT_EQ(pq.w, 0x3F80);
    quatPack(pq, Quat{-0.5f, 0, 0, 1});
    EXPECT_EQ(pq.x, 0xBF00);
}

TEST_F(VecMath, QuaternionProducts)
{
    Quat q{0.1f, 0.2f, 0.3f, 0.9f}, out;
    // With tolerance 0 these products must be exact. i times j giving k shows that quatMul puts
    // its first operand on the left, and that quatMulInPlace multiplies a on the right.
    quatMul(out, Quat{0, 0, 0, 1}, q);
    expectQuatNear(out, q, 0.0f);
    quatMul(out, Quat{1, 0, 0, 0}, Quat{0, 1, 0, 0});
    expectQuatNear(out, Quat{0, 0, 1, 0}, 0.0f);
    Quat a{1, 0, 0, 0};
    quatMulInPlace(a, Quat{0, 1, 0, 0});
    expectQuatNear(a, Quat{0, 0, 1, 0}, 0.0f);

    Quat n;
    // A zero quaternion returns nullptr, while (0, 0, 0, 2) normalizes to w = 1 and returns
    // non-null.
    EXPECT_EQ(quatNormalizeTo(n, Quat{0, 0, 0, 0}), nullptr);
    ASSERT_NE(quatNormalizeTo(n, Quat{0, 0, 0, 2}), nullptr);
    EXPECT_NEAR(n.w, 1.0f, 1e-3f);
    Quat inv;
    // Zero inverts to zero, and for a unit quaternion the inverse is the conjugate, with x, y and
    // z negated.
    quatInverse(inv, Quat{0, 0, 0, 0});
    expectQuatNear(inv, Quat{0, 0, 0, 0}, 0.0f);
    quatInverse(inv, Quat{0.5f, 0.5f, 0.5f, 0.5f});
    expectQuatNear(inv, Quat{-0.5f, -0.5f, -0.5f, 0.5f}, 1e-3f);
}

TEST_F(VecMath, RotationFollowsTheRowVectorRule)
{
    Vec3 out;
    // A +90-degree turn about z sends +x to -y, not to the +y that the column-vector rule would
    // give.
    quatRotateVector(out, Vec3{1, 0, 0}, Quat{0, 0, 0.70710677f, 0.70710677f});
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.y, -1.0f, 1e-5f);
    EXPECT_NEAR(out.z, 0.0f, 1e-5f);

    Mat4 m{};
    // A zero quaternion still yields ones at m[0] and m[5].
    quatToMatrix(m, Quat{0, 0, 0, 0});
    EXPECT_EQ(m.m[0], 1.0f);
    EXPECT_EQ(m.m[5], 1.0f);

    // A rigid matrix times its inverse is the identity.
    Mat4 rigid = identityMatrix;
    quatToMatrix(rigid, Quat{0.2f, 0.3f, 0.1f, 0.927f});
    rigid.m[12] = 3.0f;
    rigid.m[13] = -4.0f;
    rigid.m[14] = 5.0f;
    Mat4 inverse = rigid, product;
    matrixInvertRigid(inverse);
    mat4Mul(product, rigid, inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], identityMatrix.m[i], 1e-4f) << i;
}

TEST_F(VecMath, EulerConversions)
{
    Quat q;
    quatFromEuler(q, 0, 0, 0);
    expectQuatNear(q, Quat{0, 0, 0, 1}, 0.0f);
    // 2048 units give (1, 0, 0, 0), a half turn about x, so a full turn is 4096 units.
    quatFromEuler(q, 2048, 0, 0);
    expectQuatNear(q, Quat{1, 0, 0, 0});

    int angles[3];
    quatFromEuler(q, 512, 0, 0);
    quatToEuler(angles, q);
    // Float error can leave the recovered angle just under 512, which floors to 511.
    EXPECT_TRUE(angles[0] == 512 || angles[0] == 511) << angles[0];
    EXPECT_EQ(angles[1], 0);
    EXPECT_EQ(angles[2], 0);

    // A quarter turn about y takes the small-cosine branch.
    quatFromEuler(q, 0, 1024, 0);
    quatToEuler(angles, q);
    EXPECT_EQ(angles[0], 0);
    EXPECT_NEAR(std::abs(angles[1]), 1024, 1);

    // Round trips away from the poles.
    const int triples[][3] = {{100, 200, 300}, {-700, 300, 1500}, {1000, -900, -2000}, {0, 0, 777}};
    for (const auto &t : triples) {
        quatFromEuler(q, t[0], t[1], t[2]);
        quatToEuler(angles, q);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(angles[i], t[i], 2) << t[0] << "," << t[1] << "," << t[2] << " axis " << i;
        Mat4 m = identityMatrix;
        quatToMatrix(m, q);
        int fromMatrix[3];
        // matrixToEuler on the matrix of the same rotation must match quatToEuler exactly, not
        // just within 2 units.
        matrixToEuler(fromMatrix, m);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(fromMatrix[i], angles[i]);
        Quat back;
        matrixToQuat(back, m);
        // Same rotation up to the sign of the quaternion.
        float dot = back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 2e-3f);
    }
}

TEST_F(VecMath, RadiansToAngleRoundsDown)
{
    // +2.7 units floors to 2 and -2.7 floors to -3, where truncation would give -2.
    EXPECT_EQ(radiansToAngle(2.7f / ANGLE_UNITS_PER_RADIAN), 2);
    EXPECT_EQ(radiansToAngle(-2.7f / ANGLE_UNITS_PER_RADIAN), -3);
    // Beyond +-32768 units the 32-bit product would overflow; the angle
    // stays right modulo 4096.
    EXPECT_EQ(radiansToAngle(100.0f), 65189);
    EXPECT_EQ(radiansToAngle(-100.0f), -65190);
    EXPECT_EQ(radiansToAngle(-100.0f) & 4095, (-65190) & 4095);
}

TEST_F(VecMath, AngleTracksIntegrate)
{
    AngleTrack tx{}, ty{}, tz{};
    Quat q{9, 9, 9, 9};
    // All-zero tracks mean no motion, so nullptr comes back and q keeps its 9s.
    EXPECT_EQ(updateQuatFromAngleTracks(q, tx, ty, tz), nullptr);
    EXPECT_EQ(q.x, 9.0f);

    tx.value = -1.25f;
    tx.trackFlags = 1; // gravity on with zero gravity: still counts as moving
    tx.maxSpeed = packTrackValue(100.0f);
    ASSERT_NE(updateQuatFromAngleTracks(q, tx, ty, tz), nullptr);
    // 4094 is -1.25 floored to -2 and wrapped by one 4096-unit turn.
    EXPECT_EQ(tx.value, 4094.0f);
    Quat expected;
    quatFromEuler(expected, 4094, 0, 0);
    expectQuatNear(q, expected, 0.0f);

    PackedQuat pq{};
    quatPack(pq, Quat{0, 0, 0, 1});
    AngleTrack a{}, b{}, c{};
    // The packed form returns 0 with no motion and 1 after a step. c's speed of 1024 moves it a
    // quarter turn about z, compared within 1e-2 since packing drops low bits.
    EXPECT_EQ(updatePackedQuatFromAngleTracks(pq, a, b, c), 0);
    c.speed = packTrackValue(1024.0f);
    c.maxSpeed = packTrackValue(2048.0f);
    EXPECT_EQ(updatePackedQuatFromAngleTracks(pq, a, b, c), 1);
    EXPECT_EQ(c.value, 1024.0f);
    Quat unpacked;
    quatUnpack(unpacked, pq);
    quatFromEuler(expected, 0, 0, 1024);
    expectQuatNear(unpacked, expected, 1e-2f);
}

TEST_F(VecMath, SeriesApproximations)
{
    for (float x : {-1.0f, -0.3f, 0.0f, 0.5f, 1.0f}) {
        EXPECT_NEAR(sinTaylor(x), std::sin(x), 1e-3f) << x;
        EXPECT_NEAR(cosTaylor(x), std::cos(x), 1e-3f) << x;
        EXPECT_NEAR(atanPoly(x), std::atan(x), 1e-4f) << x;
    }
    // atan2Float(1, -1) is 3*pi/4, in the second quadrant, where atan(y/x) alone would give -pi/4.
    EXPECT_NEAR(atan2Float(1.0f, -1.0f), 2.3561945f, 1e-6f);
}

TEST_F(VecMath, VectorBasics)
{
    Vec3 v{3, 0, 4};
    vec3Normalize(v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    // A zero vector stays zero, and vec3NormalizeTo given zero leaves its output at (1, 1, 1).
    Vec3 zero{0, 0, 0};
    vec3Normalize(zero);
    EXPECT_EQ(zero.x, 0.0f);
    Vec3 out{1, 1, 1};
    vec3NormalizeTo(out, zero);
    EXPECT_EQ(out.x, 1.0f);
    Vec3 c;
    vec3Cross(c, Vec3{1, 0, 0}, Vec3{0, 1, 0});
    EXPECT_EQ(c.z, 1.0f);
    Mat4 m = identityMatrix;
    // Row 0 holds the image of x, so under row vectors x goes to y.
    m.m[0] = 0; m.m[1] = 1; m.m[4] = -1; m.m[5] = 0; // quarter turn about z
    Vec3 r{1, 0, 0};
    matrixRotateVec3(r, m);
    EXPECT_EQ(r.y, 1.0f);
}

} // namespace
