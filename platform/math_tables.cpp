/*
 * Builds the lookup tables that the header's angle, arcsine and square-root routines read, the
 * identity matrix, and the shared matrix stack, so initMathTables must run before any of those are
 * used. Also holds the global random generator, whose state a caller can save and restore to
 * replay a sequence, and 4x4 matrix helpers in the header's row-vector layout. The remaining block
 * routines fill or copy memory in fixed-size chunks rather than exact byte counts.
 */
#include "platform/math_tables.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/fpu.h"

alignas(16) float sineTable[SINE_TABLE_SIZE];
alignas(16) float asinTable[ASIN_TABLE_SIZE];
alignas(16) float sqrtMantissaTable[4096];
alignas(16) float rsqrtMantissaTable[4096];
alignas(16) float sqrtExponentTable[256];
alignas(16) float rsqrtExponentTable[256];
alignas(16) Mat4 identityMatrix;
MatrixStack matrixStack;

namespace {

constexpr uint32_t RANDOM_SEED = 0x57F53DADu;
uint32_t randomState = RANDOM_SEED;

// memcpy reinterprets the bits without the undefined behaviour of a pointer or union cast.
float floatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bitsFromFloat(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

} // namespace

// Only entry 0 is rewritten; deeper entries keep stale contents until a push copies over them.
void matrixStackReset()
{
    matrixStack.depth = 0;
    matrixStack.entries[0] = identityMatrix;
    matrixStack.current = &matrixStack.entries[0];
}

// The deepest usable index is MATRIX_STACK_DEPTH - 1, so a push at depth 254 succeeds and one at
// 255 is refused. The new top starts as a copy of the old one.
int matrixStackPush()
{
    if (matrixStack.depth >= MATRIX_STACK_DEPTH - 1)
        return 0;
    matrixStack.entries[matrixStack.depth + 1] = matrixStack.entries[matrixStack.depth];
    ++matrixStack.depth;
    matrixStack.current = &matrixStack.entries[matrixStack.depth];
    return 1;
}

// The popped entry is not cleared; current just moves down one entry.
int matrixStackPop()
{
    if (matrixStack.depth <= 0)
        return 0;
    --matrixStack.depth;
    matrixStack.current = &matrixStack.entries[matrixStack.depth];
    return 1;
}

void initMathTables()
{
    // Table entries are correctly rounded whatever mode the caller runs in.
    int savedRounding = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const float step = 0.0015339808f;
    for (int i = 0; i < SINE_TABLE_SIZE; ++i)
        sineTable[i] = static_cast<float>(std::sin(static_cast<double>(static_cast<float>(i) * step)));
    for (int i = 0; i < ASIN_TABLE_SIZE; ++i)
        asinTable[i] = static_cast<float>(std::asin(i / 4096.0));
    for (int i = 0; i < 4096; ++i) {
        double m = std::sqrt(1.0 + i / 4096.0);
        sqrtMantissaTable[i] = static_cast<float>(m);
        rsqrtMantissaTable[i] = static_cast<float>(1.0 / m);
    }
    for (int i = 0; i < 256; ++i) {
        // Entry i is the square root of the float whose biased exponent is i and whose mantissa is
        // 0. Entry 0 is 0, and entry 255 is infinity.
        double e = std::sqrt(static_cast<double>(floatFromBits(static_cast<uint32_t>(i) << 23)));
        sqrtExponentTable[i] = static_cast<float>(e);
        rsqrtExponentTable[i] = static_cast<float>(1.0 / e);
    }
    // The identity must be built before matrixStackReset, which copies it into entry 0.
    identityMatrix = Mat4{};
    identityMatrix.m[0] = identityMatrix.m[5] = identityMatrix.m[10] = identityMatrix.m[15] = 1.0f;
    std::fesetround(savedRounding);
    matrixStackReset();
    // The C library generator gets its own fixed seed here; it is separate from randomState.
    std::srand(1846574);
    resetRandom();
}

void shutdownMathTables()
{
    // The tables are static storage; nothing to release.
}

void resetRandom() { randomState = RANDOM_SEED; }
void setRandomState(uint32_t state) { randomState = state; }
uint32_t getRandomState() { return randomState; }

uint32_t randomNext()
{
    // The product wraps at 2^32 before the modulus, so results lie in 0..2^31 - 2.
    randomState = (8403u * randomState) % 2147483647u;
    return randomState;
}

float randomFloat()
{
    // The largest state, 2^31 - 2, maps just below 1.0.
    return static_cast<float>(randomNext()) * (1.0f / 2147483648.0f);
}

int32_t randomRange(int32_t a, uint32_t b)
{
    uint64_t x = randomNext();
    // The 64-bit product cannot overflow, and because x <= 2^31 - 2 the quotient is below b. For
    // example, b = 10 and x = 2^30 give 5.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>((x * b) / 2147483647u));
}

float fastSqrtFactor(uint32_t bits)
{
    // Example: 9.0f has biased exponent 130 and mantissa 0.125, so mantissa index 512; sqrt(8) *
    // sqrt(1.125) = 3. The sign bit is ignored only for the mantissa, so negative inputs index
    // past the exponent entries meant for non-negative values.
    return sqrtExponentTable[(bits >> 23) & 0xFF] * sqrtMantissaTable[(bits >> 11) & 4095];
}

float fastRsqrtFactor(uint32_t bits)
{
    return rsqrtExponentTable[(bits >> 23) & 0xFF] * rsqrtMantissaTable[(bits >> 11) & 4095];
}

float fastSqrt(float value) { return fastSqrtFactor(bitsFromFloat(value)); }
float fastRsqrt(float value) { return fastRsqrtFactor(bitsFromFloat(value)); }

float asinFromTable(float x)
{
    // NaN and |x| > 1 give 0; the index is then within -4096..4096.
    if (!(std::fabs(x) <= 1.0f))
        return 0.0f;
    int i = floorFixed16(x * 4096.0f);
    // Negative arguments read the table by magnitude and negate the result, since arcsine is odd.
    return i >= 0 ? asinTable[i] : -asinTable[-i];
}

int angleFromTurns(float x)
{
    return truncToInt(static_cast<double>(x * 4096.0f));
}

void mat4Copy(Mat4 &dst, const Mat4 &src) { dst = src; }

void mat4Transpose(Mat4 &dst, const Mat4 &src)
{
    Mat4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[c * 4 + r] = src.m[r * 4 + c];
    // Working in a temporary lets dst be the same matrix as src.
    dst = t;
}

void mat4Add(Mat4 &dst, const Mat4 &a, const Mat4 &b)
{
    for (int i = 0; i < 16; ++i)
        dst.m[i] = a.m[i] + b.m[i];
}

void mat4Mul(Mat4 &out, const Mat4 &a, const Mat4 &b)
{
    Mat4 t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += b.m[i * 4 + k] * a.m[k * 4 + j];
            t.m[i * 4 + j] = s;
        }
    // Accumulating into t lets out alias a or b.
    out = t;
}

void mat4Frustum(Mat4 &m, float l, float r, float b, float t, float n, float f)
{
    // m[15] stays 0 and m[11] is -1, so w becomes -z. Example with n = 1, f = 3: z = -1 maps to -1
    // and z = -3 maps to 1 after the divide.
    m = Mat4{};
    m.m[0] = 2.0f * n / (r - l);
    m.m[5] = 2.0f * n / (t - b);
    m.m[8] = (r + l) / (r - l);
    m.m[9] = (t + b) / (t - b);
    m.m[10] = -(f + n) / (f - n);
    m.m[11] = -1.0f;
    m.m[14] = -2.0f * f * n / (f - n);
}

void mat4Perspective(Mat4 &m, float fovDegrees, float aspect, float nearZ, float farZ)
{
    // e is the half-height of the near plane: the tangent of half the vertical field of view,
    // given in degrees, times nearZ.
    float e = std::tan(fovDegrees * 0.008726646f) * nearZ;
    mat4Frustum(m, -aspect * e, aspect * e, -e, e, nearZ, farZ);
}

void mat4LookAt(Mat4 &m, float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy, float uz)
{
    Vec3 eye{ex, ey, ez};
    // f points from the centre to the eye, so the view looks along -f.
    Vec3 f{ex - cx, ey - cy, ez - cz};
    Vec3 up{ux, uy, uz};
    vec3Normalize(f);
    Vec3 s;
    vec3Cross(s, up, f);
    vec3Normalize(s);
    Vec3 u;
    vec3Cross(u, f, s);
    vec3Normalize(u);
    m = Mat4{};
    m.m[0] = s.x; m.m[4] = s.y; m.m[8] = s.z;
    m.m[1] = u.x; m.m[5] = u.y; m.m[9] = u.z;
    m.m[2] = f.x; m.m[6] = f.y; m.m[10] = f.z;
    m.m[15] = 1.0f;
    // The translation row makes the eye map to the origin.
    m.m[12] = -vec3Dot(eye, s);
    m.m[13] = -vec3Dot(eye, u);
    m.m[14] = -vec3Dot(eye, f);
}

int mat4Invert(Mat4 &out, const Mat4 &src)
{
    float a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = src.m[r * 4 + c];
            a[r][c + 4] = (r == c) ? 1.0f : 0.0f;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // Only an exact zero pivot counts as singular, and out is left untouched then; nearly
        // singular input still returns 1.
        if (a[pivot][col] == 0.0f)
            return 0;
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
                std::swap(a[pivot][c], a[col][c]);
        float inv = 1.0f / a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            float factor = a[r][col];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= factor * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r * 4 + c] = a[r][c + 4];
    return 1;
}

void fillDwords(void *block, uint32_t value, int count)
{
    uint32_t *p = static_cast<uint32_t *>(block);
    int remaining = count;
    // The do-while writes 16 bytes per pass and takes 2 from the count, so count 4 writes 32
    // bytes, count 5 writes 48, and count 0 or less still writes 16.
    do {
        p[0] = p[1] = p[2] = p[3] = value;
        p += 4;
        remaining -= 2;
    } while (remaining > 0);
}

void copyBlocks(void *dst, const void *src, int n)
{
    // n is rounded down to whole 64-byte blocks with at least one block, so n = 130 copies 128
    // bytes and n = 10 copies 64.
    int blocks = n / 64 > 0 ? n / 64 : 1;
    std::memcpy(dst, src, static_cast<size_t>(blocks) * 64);
}

void copyBlocksPrefetch(void *dst, const void *src, int n)
{
    int blocks = n / 64 > 0 ? n / 64 : 1;
    const char *s = static_cast<const char *>(src);
    char *d = static_cast<char *>(dst);
    for (int i = 0; i < blocks; ++i) {
        // The prefetch hint runs four blocks ahead of the copy.
        __builtin_prefetch(s + (i + 4) * 64);
        std::memcpy(d + i * 64, s + i * 64, 64);
    }
}

void copyLargeBlocks(void *dst, const void *src, int n)
{
    alignas(16) static char staging[2048];
    // Only whole 2048-byte blocks are copied; the rest of n is left, so n below 2048 copies
    // nothing.
    int blocks = n / 2048;
    const char *s = static_cast<const char *>(src);
    char *d = static_cast<char *>(dst);
    for (int i = 0; i < blocks; ++i) {
        std::memcpy(staging, s + i * 2048, 2048);
        std::memcpy(d + i * 2048, staging, 2048);
    }
}

int dumpFloatsAsText(const char *fileName, const float *values, int count)
{
    FILE *f = std::fopen(fileName, "w");
    if (f == nullptr)
        return 0;
    for (int i = 0; i < count; ++i) {
        std::fprintf(f, "%f, ", static_cast<double>(values[i]));
        // A newline follows every 32nd value.
        if ((i + 1) % 32 == 0)
            std::fputc('\n', f);
    }
    std::fclose(f);
    return 1;
}
