// Math tables, the shared matrix stack, the global random generator and a
// few 4x4 matrix and memory-block routines.
#pragma once

#include <cstdint>

#include "platform/vecmath.h"

constexpr int SINE_TABLE_SIZE = 4096;
constexpr int ASIN_TABLE_SIZE = 4097;
constexpr int MATRIX_STACK_DEPTH = 256;

// Tables built by initMathTables; read directly by the angle conversions.
extern float sineTable[SINE_TABLE_SIZE];
extern float asinTable[ASIN_TABLE_SIZE];
extern float sqrtMantissaTable[4096];
extern float rsqrtMantissaTable[4096];
extern float sqrtExponentTable[256];
extern float rsqrtExponentTable[256];
extern Mat4 identityMatrix;

// Sine and cosine of an Angle (4096ths of a turn); the index wraps.
inline float sinAngle(int angle) { return sineTable[angle & 4095]; }
inline float cosAngle(int angle) { return sineTable[(angle + 1024) & 4095]; }

// The shared matrix stack of the rasteriser and the 3D engine. Entry 0 is
// the bottom; depth never passes MATRIX_STACK_DEPTH - 1.
struct MatrixStack {
    int depth;
    Mat4 *current;
    Mat4 entries[MATRIX_STACK_DEPTH];
};
extern MatrixStack matrixStack;

// Pushes a copy of the top (only below the deepest entry); returns 1 when pushed.
int matrixStackPush();
// Drops the top when the depth is above 0; returns 1 when popped.
int matrixStackPop();
// Depth 0 with the identity on top.
void matrixStackReset();

void initMathTables();
void shutdownMathTables();

// Global generator x(n+1) = ((8403 x x(n)) mod 2^32) mod (2^31 - 1).
void resetRandom();
void setRandomState(uint32_t state);
uint32_t getRandomState();
uint32_t randomNext();
float randomFloat();                    // [0, 1)
int32_t randomRange(int32_t a, uint32_t b); // [a, a + b)

// Square root of a non-negative float given as its bits, mantissa cut to 12 bits.
float fastSqrtFactor(uint32_t bits);
// Reciprocal square root the same way.
float fastRsqrtFactor(uint32_t bits);
// Convenience forms taking the float itself.
float fastSqrt(float value);
float fastRsqrt(float value);

// Arcsine from the table with the argument floored to 1/4096; 0 outside [-1, 1].
float asinFromTable(float x);

// trunc(x x 4096): a fraction of a turn as an Angle.
int angleFromTurns(float x);

// 4x4 matrices in the row-vector convention of vecmath.h.
void mat4Copy(Mat4 &dst, const Mat4 &src);
void mat4Transpose(Mat4 &dst, const Mat4 &src);
void mat4Add(Mat4 &dst, const Mat4 &a, const Mat4 &b);
void mat4Mul(Mat4 &out, const Mat4 &a, const Mat4 &b); // out = b . a
void mat4Frustum(Mat4 &m, float left, float right, float bottom, float top, float nearZ, float farZ);
void mat4Perspective(Mat4 &m, float fovDegrees, float aspect, float nearZ, float farZ);
void mat4LookAt(Mat4 &m, float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy, float uz);
int mat4Invert(Mat4 &out, const Mat4 &m); // 0 when singular

// Memory-block routines. fillDwords writes 16 bytes per count unit (at
// least 16 bytes); the block must be 16-byte aligned.
void fillDwords(void *block, uint32_t value, int count);
void copyBlocks(void *dst, const void *src, int n);
void copyBlocksPrefetch(void *dst, const void *src, int n);
void copyLargeBlocks(void *dst, const void *src, int n);
int dumpFloatsAsText(const char *fileName, const float *values, int count);
