/*
 * Checks the random generator, the table-driven square root, arcsine and sine, the bounded matrix
 * stack, the matrix helpers, the dword fill and the angle scale against fixed numbers. The fixture
 * calls initMathTables before every test. That call also reseeds the generator, so each test's
 * random sequence starts from the same state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/math_tables.h"

namespace {

class MathTables : public testing::Test {
protected:
    void SetUp() override { initMathTables(); }
};

// Returns the float's raw IEEE bits via memcpy, the form fastSqrtFactor takes.
uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST_F(MathTables, GeneratorSequence)
{
    // Each step is state * 8403 mod 2147483647, so seed 1 gives 8403.
    setRandomState(1);
    EXPECT_EQ(randomNext(), 8403u);
    resetRandom();
    EXPECT_EQ(randomNext(), 651654551u);
    // The product wraps at 2^32 before the modulus.
    setRandomState(651654551u);
    uint32_t expected = static_cast<uint32_t>(8403u * 651654551u) % 2147483647u;
    EXPECT_EQ(randomNext(), expected);
}

TEST_F(MathTables, InitSeedsTheGenerator)
{
    setRandomState(99);
    initMathTables();
    EXPECT_EQ(getRandomState(), 0x57F53DADu);
}

TEST_F(MathTables, RandomRangeAndFloat)
{
    // randomRange(a, b) returns a value in [a, a + b); a span of 0 returns a, here 5.
    EXPECT_EQ(randomRange(5, 0), 5);
    for (int i = 0; i < 1000; ++i) {
        int v = randomRange(0, 10);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        float f = randomFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
    // Negative starts and a full unsigned span stay within [a, a + b).
    for (int i = 0; i < 100; ++i) {
        int v = randomRange(-50, 100);
        ASSERT_GE(v, -50);
        ASSERT_LT(v, 50);
    }
}

TEST_F(MathTables, SquareRootFromTables)
{
    struct Case {
        float in, out;
    } cases[] = {{4.0f, 2.0f}, {2.0f, 1.4142135f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {100.0f, 10.0f}};
    for (const Case &c : cases)
        EXPECT_NEAR(fastSqrtFactor(bitsOf(c.in)), c.out, c.out * 0.0005f + 1e-7f) << c.in;
    // The bits split into a biased exponent and a mantissa, each indexing a table. 2.0 has
    // exponent 128 and a zero mantissa, hence entry 128 times entry 0. Exponent 127 maps to 1.0,
    // and 255 maps to infinity.
    EXPECT_FLOAT_EQ(fastSqrtFactor(bitsOf(2.0f)), sqrtExponentTable[128] * sqrtMantissaTable[0]);
    EXPECT_NEAR(fastRsqrt(4.0f), 0.5f, 0.0005f);
    EXPECT_TRUE(std::isinf(sqrtExponentTable[255]));
    EXPECT_EQ(sqrtExponentTable[127], 1.0f);
}

TEST_F(MathTables, ArcsineTable)
{
    const float halfPi = 1.5707964f;
    struct Case {
        float in, out;
    } cases[] = {
        {1.0f, halfPi}, {-1.0f, -halfPi}, {-0.5f, -0.5235988f}, {0.0f, 0.0f},
        {1.5f, 0.0f}, {-1.5f, 0.0f}, {1.0000001f, 0.0f}, {NAN, 0.0f}, {INFINITY, 0.0f},
    };
    // Inputs outside [-1, 1], NaN and infinity all give 0.
    for (const Case &c : cases)
        EXPECT_NEAR(asinFromTable(c.in), c.out, 1e-5f) << c.in;
    EXPECT_FLOAT_EQ(asinTable[4096], halfPi);
}

TEST_F(MathTables, SineTable)
{
    // A full turn is 4096 steps, so 1024 is a quarter turn. sinAngle(4096 + 1024) wraps to that
    // quarter turn, and -1024 gives -1.
    EXPECT_FLOAT_EQ(sineTable[1024], 1.0f);
    EXPECT_NEAR(sineTable[2048], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(cosAngle(0), 1.0f);
    EXPECT_FLOAT_EQ(sinAngle(4096 + 1024), 1.0f);
    EXPECT_FLOAT_EQ(sinAngle(-1024), -1.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(sineTable) % 16, 0u);
}

TEST_F(MathTables, MatrixStackDepthIsBounded)
{
    EXPECT_EQ(matrixStack.depth, 0);
    EXPECT_EQ(std::memcmp(matrixStack.current, &identityMatrix, sizeof(Mat4)), 0);
    matrixStack.current->m[12] = 7.0f;
    // Push copies the current matrix to the new top and returns 1. Depth stops at
    // MATRIX_STACK_DEPTH - 1 however often it is pushed, and pop stops at 0, returning 0 there.
    EXPECT_EQ(matrixStackPush(), 1);
    EXPECT_EQ(matrixStack.current->m[12], 7.0f);
    for (int i = 0; i < 400; ++i)
        matrixStackPush();
    EXPECT_EQ(matrixStack.depth, MATRIX_STACK_DEPTH - 1);
    for (int i = 0; i < 400; ++i)
        matrixStackPop();
    EXPECT_EQ(matrixStack.depth, 0);
    EXPECT_EQ(matrixStackPop(), 0);
}

TEST_F(MathTables, MatrixUtilities)
{
    Mat4 p;
    // A 90-degree field at aspect 1 puts cot(45°) = 1 on the diagonal. The matrix times its
    // inverse must be the identity within 1e-4, and the all-zero matrix is refused.
    mat4Perspective(p, 90.0f, 1.0f, 1.0f, 100.0f);
    EXPECT_NEAR(p.m[0], 1.0f, 1e-5f);
    EXPECT_NEAR(p.m[5], 1.0f, 1e-5f);
    EXPECT_EQ(p.m[11], -1.0f);
    Mat4 inv, product;
    ASSERT_EQ(mat4Invert(inv, p), 1);
    mat4Mul(product, p, inv);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], identityMatrix.m[i], 1e-4f) << i;
    Mat4 singular{};
    EXPECT_EQ(mat4Invert(inv, singular), 0);

    // mat4Mul(out, a, b) applies b first, then a.
    Mat4 t = identityMatrix, s = identityMatrix, ts;
    t.m[12] = 5.0f;  // translate x by 5
    s.m[0] = 2.0f;   // scale x by 2
    mat4Mul(ts, t, s);
    // Translating first would give 10, because the scale would then double the 5.
    EXPECT_EQ(ts.m[12], 5.0f); // scale first, then translate

    Mat4 look;
    mat4LookAt(look, 0, 0, 10, 0, 0, 0, 0, 1, 0);
    EXPECT_NEAR(look.m[14], -10.0f, 1e-5f);
    EXPECT_NEAR(look.m[0], 1.0f, 1e-6f);
}

TEST_F(MathTables, FillDwordsWritesWholeSixteenByteRuns)
{
    alignas(16) uint32_t block[12];
    std::memset(block, 0, sizeof block);
    // A count of 1 still writes a whole run of four dwords and leaves block[4] at 0; a count of 6
    // covers all twelve.
    fillDwords(block, 0xAABBCCDDu, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(block[i], 0xAABBCCDDu);
    EXPECT_EQ(block[4], 0u);
    fillDwords(block, 7u, 6);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(block[i], 7u);
}

TEST_F(MathTables, AngleFromTurns)
{
    // Turns are multiplied by 4096, so 0.25 gives 1024 and -0.5 gives -2048.
    EXPECT_EQ(angleFromTurns(0.25f), 1024);
    EXPECT_EQ(angleFromTurns(-0.5f), -2048);
}

} // namespace
