// Projections and matrix read-back on a real context.
#include <cmath>
#include <cstring>

#include "raster_gl_fixture.h"

namespace rastertest {
namespace {

using MatrixTest = RasterGlTest;

// Compares all 16 elements in GL's column-major order. A tolerance of 0 demands exact equality.
void expectMatrixNear(const float *a, const float *b, float tolerance)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// Reads GL's current matrix, not the library's cached copy.
void glMatrix(GLenum which, float *out)
{
    glGetFloatv(which, out);
}

TEST_F(MatrixTest, PerspectiveIsReadBackIntoTheCaches)
{
    const float nearZ = 1.0f, farZ = 100.0f, fov = 90.0f, aspect = 0.75f;
    // The last three arguments are eye x, eye y and focus. Here the eye offsets are 0.5 and 0.25,
    // and the focus is 0.
    float *projection = znSetPerspective(0, 0, 320, 240, nearZ, farZ, fov, aspect, nullptr, nullptr, 0, 0, 0.5f,
                                         0.25f, 0.0f);
    // The returned pointer is the projection cache itself.
    EXPECT_EQ(projection, znGetProjectionMatrix());
    float gl[16];
    glMatrix(GL_PROJECTION_MATRIX, gl);
    expectMatrixNear(projection, gl, 0.0f);
    glMatrix(GL_MODELVIEW_MATRIX, gl);
    expectMatrixNear(znGetModelviewMatrix(), gl, 0.0f);

    // The frustum of (-n tan h, n tan h, -n a tan h, n a tan h).
    float t = znTanHalfAngle(fov);
    // A fov of 90 gives t = tan 45° = 1, so element 0 is 1 and element 5 is 1 / 0.75 ≈ 1.333.
    EXPECT_NEAR(projection[0], 1.0f / t, 1e-5f);
    EXPECT_NEAR(projection[5], 1.0f / (aspect * t), 1e-5f);
    EXPECT_NEAR(projection[8], 0.0f, 1e-6f); // focus 0: the eye offsets do not shift the frustum
    // With n = 1 and f = 100, element 10 is −101/99 ≈ −1.020 and element 14 is −200/99 ≈ −2.020.
    EXPECT_NEAR(projection[10], -(farZ + nearZ) / (farZ - nearZ), 1e-5f);
    EXPECT_NEAR(projection[14], -2.0f * farZ * nearZ / (farZ - nearZ), 1e-4f);
    // ... but the modelview still moves by the eye offsets.
    EXPECT_FLOAT_EQ(znGetModelviewMatrix()[12], -0.5f);
    EXPECT_FLOAT_EQ(znGetModelviewMatrix()[13], -0.25f);

    const RasterFrustumValues *values = znGetFrustumValues();
    EXPECT_NEAR(values->halfAngleX, (float)M_PI / 4.0f, 1e-5f);
    // atan(0.75 × 1) ≈ 0.6435. The tolerance is looser because this value passes through atanf.
    EXPECT_NEAR(values->halfAngleY, atanf(aspect * t), 2e-4f);
    // With near = 1 and t = 1, the values are −1, −1 and 0.75.
    EXPECT_FLOAT_EQ(values->negNear, -1.0f);
    EXPECT_FLOAT_EQ(values->negNearHalfWidth, -t);
    EXPECT_FLOAT_EQ(values->nearHalfHeight, aspect * t);
    EXPECT_FLOAT_EQ(values->negNearAgain, -1.0f);
}

TEST_F(MatrixTest, FocusShiftsTheFrustum)
{
    float *p = znSetPerspective(0, 0, 0, 0, 2.0f, 50.0f, 60.0f, 0.75f, nullptr, nullptr, 0, 0, 1.0f, 0, 4.0f);
    // sx = near x eyeX / focus = 0.5: the frustum moves left by 0.5.
    float t = znTanHalfAngle(60.0f);
    // t = tan 30° ≈ 0.5774, so l ≈ −1.655 and r ≈ 0.655. That makes element 8 = (r + l) / (r − l)
    // ≈ −0.433.
    float l = -0.5f - 2.0f * t, r = -0.5f + 2.0f * t;
    EXPECT_NEAR(p[8], (r + l) / (r - l), 1e-5f);
}

TEST_F(MatrixTest, LoadsKeepTheirMatrixModeCurrent)
{
    // Column-major, so the translation (5, 6, 7) sits in elements 12 to 14.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    znLoadProjectionMatrix(m);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    float gl[16];
    glMatrix(GL_PROJECTION_MATRIX, gl);
    expectMatrixNear(gl, m, 0.0f);
    expectMatrixNear(znGetProjectionMatrix(), m, 0.0f);
    znLoadModelviewMatrix(m);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    expectMatrixNear(znGetModelviewMatrix(), m, 0.0f);
    // The camera load touches GL only.
    float other[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // After this call GL holds other while the cache keeps m, and the matrix mode is back to
    // projection.
    znLoadCameraMatrix(other, nullptr);
    glMatrix(GL_MODELVIEW_MATRIX, gl);
    expectMatrixNear(gl, other, 0.0f);
    expectMatrixNear(znGetModelviewMatrix(), m, 0.0f);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
}

TEST_F(MatrixTest, OrthographicProjection)
{
    float *p = znSetOrthoProjection(0, 320, 0, 240, -1, 1, 0);
    EXPECT_NEAR(p[0], 2.0f / 320, 1e-7f);
    EXPECT_NEAR(p[5], 2.0f / 240, 1e-7f);
    // Elements 12 and 13 are −(r + l) / (r − l) = −1 for both axes.
    EXPECT_NEAR(p[12], -1.0f, 1e-6f);
    EXPECT_NEAR(p[13], -1.0f, 1e-6f);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrixNear(znGetModelviewMatrix(), identity, 0.0f);
}

TEST_F(MatrixTest, CameraPerspectiveLoadsTheInverseView)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    float a[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // camera translates by (1, 2, 3). a turns x onto y, a quarter turn about z.
    znSetCameraPerspective(0, 0, 0, 0, 1.0f, 10.0f, 90.0f, 0.75f, camera, a, identity);
    // camera x a, inverted, times itself is the identity.
    float v[16];
    // v = camera × a in column-major order: each element is a row of camera times a column of a.
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++)
                sum += camera[k * 4 + row] * a[col * 4 + k];
            v[col * 4 + row] = sum;
        }
    const float *mv = znGetModelviewMatrix();
    float product[16];
    // v × modelview equals the identity only if the modelview is the inverse of camera × a. The
    // tolerance of 1e-5 allows for rounding in the inversion.
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++)
                sum += v[k * 4 + row] * mv[col * 4 + k];
            product[col * 4 + row] = sum;
        }
    expectMatrixNear(product, identity, 1e-5f);
}

} // namespace
} // namespace rastertest
