// Projection and modelview set-ups with their cached copies, the frustum
// values of the game's culling, matrix inversion, monitor switching and the
// display's gamma ramp.
#include <cmath>
#include <cstring>

#include "port/glfw2.h"
#include "raster/raster_local.h"

// Loaded whenever a caller passes a null matrix.
static const float identity16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// out = a x b for column-major matrices (out may not alias a or b).
static void multiply(float *out, const float *a, const float *b)
{
    // Element (row, col) is at col × 4 + row, so out is a × b in the usual sense: b is applied
    // first, then a.
    for (int col = 0; col < 4; col++) {
        for (int row = 0; row < 4; row++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + row] * b[col * 4 + k];
            out[col * 4 + row] = sum;
        }
    }
}

// Caches the GL matrices. znGetProjectionMatrix and znGetModelviewMatrix return these arrays, so
// they stay current only through the set-ups that call this.
static void readBackMatrices(void)
{
    rgl.GetFloatv(GL_PROJECTION_MATRIX, rasterState.projection);
    rgl.GetFloatv(GL_MODELVIEW_MATRIX, rasterState.modelview);
}

static bool rolledScreen(void)
{
    // Monitor 2 in full screen only. In a window nothing is rolled.
    return rasterMonitor() == 2 && rasterState.fullScreen;
}

// Multiplies the current GL matrix by the frustum matrix, then rolls the
// picture on a full-screen arcade monitor.
static void applyFrustum(float l, float r, float b, float t, float n, float f)
{
    // This is the usual frustum matrix, and it is multiplied onto the current one, not loaded.
    float m[16] = {0};
    m[0] = 2.0f * n / (r - l);
    m[5] = 2.0f * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0f;
    m[14] = -2.0f * f * n / (f - n);
    rgl.MultMatrixf(m);
    if (rolledScreen())
        rgl.Rotatef(90.0f, 0.0f, 0.0f, -1.0f);
}

// Selects the projection matrix itself and multiplies the usual orthographic matrix onto whatever
// is loaded, such as the roll from znSetOrthoProjection.
static void applyOrtho(float l, float r, float b, float t, float n, float f)
{
    float m[16] = {0};
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = -2.0f / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    m[15] = 1.0f;
    rgl.MatrixMode(GL_PROJECTION);
    rgl.MultMatrixf(m);
}

void rasterSeriesSinCos(float fov, float *s, float *c)
{
    // 1.5707964 × 0.0055555557 is π/360, so h is half the field of view in radians: fov 90 gives h
    // ≈ 0.785, where both series give about 0.7071.
    float h = fov * 1.5707964f * 0.0055555557f;
    float h2 = h * h;
    *c = 1.0f - h2 / 2.0f + h2 * h2 / 24.0f - h2 * h2 * h2 / 720.0f;
    *s = h - h * h2 / 6.0f + h * h2 * h2 / 120.0f - h * h2 * h2 * h2 / 5040.0f;
}

float znTanHalfAngle(float fov)
{
    float s, c;
    rasterSeriesSinCos(fov, &s, &c);
    // An exactly zero cosine gives the largest float instead of a division by zero.
    if (c == 0.0f)
        return 3.4028235e38f;
    return s / c;
}

float znViewFov(float fov, float aspect)
{
    // A non-positive or NaN aspect, or one at least ZN_ARCADE_ASPECT, keeps fov.
    if (!(aspect > 0.0f) || aspect >= ZN_ARCADE_ASPECT)
        return fov;
    // The half-angle tangent is widened by ZN_ARCADE_ASPECT / aspect. At half that aspect, fov 90
    // gives tan 2 and a result of 2 × atan(2) ≈ 126.9 degrees.
    float widened = znTanHalfAngle(fov) * (ZN_ARCADE_ASPECT / aspect);
    return 2.0f * atanf(widened) * (180.0f / 3.14159265f);
}

static float seriesAtan(float t)
{
    float t2 = t * t;
    // An odd polynomial for atan: t = 1 gives 0.78541, which is about π/4.
    return t * (0.999866f + t2 * (-0.3302995f + t2 * (0.180141f + t2 * (-0.085133f + t2 * 0.0208351f))));
}

static void writeFrustumValues(float nearZ, float fov, float aspect, float tanH)
{
    RasterFrustumValues *v = &rasterState.frustum;
    v->halfAngleX = fov * 1.5707964f * 0.0055555557f;
    // As in the unrolled frustum, aspect scales the vertical extent: the horizontal half-width at
    // near is nearZ × tanH, and the vertical one is nearZ × aspect × tanH.
    v->halfAngleY = seriesAtan(aspect * tanH);
    v->negNear = -nearZ;
    v->negNearHalfWidth = -nearZ * tanH;
    v->nearHalfHeight = nearZ * aspect * tanH;
    v->negNearAgain = -nearZ;
    // The sink, if one is set, sees each new set of values.
    if (rasterState.frustumSink)
        rasterState.frustumSink(v);
}

void znSetFrustumSink(void (*sink)(const RasterFrustumValues *values))
{
    rasterState.frustumSink = sink;
}

const RasterFrustumValues *znGetFrustumValues(void)
{
    return &rasterState.frustum;
}

float *znSetPerspective(int, int, int, int, float nearZ, float farZ, float fov, float aspect, const float *modelview,
                        const float *projection, float shiftX, float shiftY, float eyeX, float eyeY, float focus)
{
    RasterState *rs = &rasterState;
    float w = (float)rs->screen.width;
    float h = (float)rs->screen.height;
    rgl.DepthRange(0.0, 1.0);
    rgl.MatrixMode(GL_PROJECTION);
    // The frustum is multiplied onto the caller's projection, or onto identity.
    rgl.LoadMatrixf(projection ? projection : identity16);

    // A zero height gives ratio 0, which drops shiftY.
    float ratio = h != 0.0f ? w / h : 0.0f;
    float sx = shiftX;
    float sy = shiftY * ratio;
    // A non-zero focus adds the eye offset scaled by nearZ / focus to the shift; the modelview
    // below is moved by the opposite of the eye offset.
    if (focus != 0.0f) {
        sx += nearZ * eyeX / focus;
        sy += nearZ * eyeY / focus;
    }
    float tanH = znTanHalfAngle(fov);
    writeFrustumValues(nearZ, fov, aspect, tanH);
    float n = nearZ;
    float a = aspect;
    // Rolled: the horizontal bounds use the aspect-scaled extent, and both pairs run from high to
    // low before applyFrustum's rotation.
    if (rolledScreen())
        applyFrustum(-sx + n * a * tanH, -sx - n * a * tanH, -sy + n * tanH, -sy - n * tanH, nearZ, farZ);
    else
        applyFrustum(-sx - n * tanH, -sx + n * tanH, -sy - n * a * tanH, -sy + n * a * tanH, nearZ, farZ);

    rgl.MatrixMode(GL_MODELVIEW);
    rgl.LoadMatrixf(modelview ? modelview : identity16);
    rgl.Translatef(-eyeX, -eyeY, 0.0f);
    readBackMatrices();
    return rs->projection;
}

float *znSetCameraPerspective(int, int, int, int, float nearZ, float farZ, float fov, float aspect,
                              const float *camera, const float *a, const float *b)
{
    RasterState *rs = &rasterState;
    // With any matrix null, GL is left untouched and the cached projection is returned.
    if (!camera || !a || !b)
        return rs->projection;
    rgl.DepthRange(0.0, 1.0);
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.LoadIdentity();
    float tanH = znTanHalfAngle(fov);
    writeFrustumValues(nearZ, fov, aspect, tanH);
    float c[16], v[16];
    // v = camera × a × b.
    multiply(c, a, b);
    multiply(v, camera, c);
    float n = nearZ;
    rgl.MatrixMode(GL_PROJECTION);
    rgl.LoadIdentity();
    applyFrustum(-n * tanH, n * tanH, -n * aspect * tanH, n * aspect * tanH, nearZ, farZ);
    // This first read-back caches the projection and the identity modelview loaded above. The
    // second caches the inverted camera.
    readBackMatrices();
    rgl.MatrixMode(GL_MODELVIEW);
    // The result is ignored. A singular v is loaded unchanged, because znInvertMatrix writes
    // nothing when it fails.
    znInvertMatrix(v);
    rgl.LoadMatrixf(v);
    readBackMatrices();
    return rs->projection;
}

// The cached copies are not updated, and the projection mode stays current.
void znLoadCameraMatrix(const float *modelview, const float *projection)
{
    rgl.DepthRange(0.0, 1.0);
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.LoadMatrixf(modelview ? modelview : identity16);
    rgl.MatrixMode(GL_PROJECTION);
    rgl.LoadMatrixf(projection ? projection : identity16);
}

float *znSetOrthoProjection(float left, float right, float bottom, float top, float nearZ, float farZ, float roll)
{
    rgl.DepthRange(0.0, 1.0);
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.LoadIdentity();
    rgl.MatrixMode(GL_PROJECTION);
    rgl.LoadIdentity();
    // Roll 0 means -90. The rotation is loaded before the ortho matrix is multiplied on, so it
    // turns the picture after projection.
    if (rolledScreen())
        rgl.Rotatef(roll == 0.0f ? -90.0f : roll, 0.0f, 0.0f, -1.0f);
    applyOrtho(left, right, bottom, top, nearZ, farZ);
    readBackMatrices();
    return rasterState.projection;
}

float *znGetProjectionMatrix(void)
{
    return rasterState.projection;
}

float *znGetModelviewMatrix(void)
{
    return rasterState.modelview;
}

void znLoadProjectionMatrix(const float *matrix)
{
    if (!matrix)
        return;
    // The cache is updated before loading. A null matrix changes nothing. Unlike the set-ups, the
    // matrix mode is left as set here.
    memcpy(rasterState.projection, matrix, sizeof(rasterState.projection));
    rgl.MatrixMode(GL_PROJECTION);
    rgl.LoadMatrixf(rasterState.projection);
}

void znLoadModelviewMatrix(const float *matrix)
{
    if (!matrix)
        return;
    memcpy(rasterState.modelview, matrix, sizeof(rasterState.modelview));
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.LoadMatrixf(rasterState.modelview);
}

int znInvertMatrix(float *matrix)
{
    if (!matrix)
        return 0;
    // Gauss-Jordan elimination on [M | I], with the column-major input transposed into rows.
    float a[4][8];
    for (int row = 0; row < 4; row++) {
        for (int col = 0; col < 4; col++) {
            a[row][col] = matrix[col * 4 + row];
            a[row][col + 4] = row == col ? 1.0f : 0.0f;
        }
    }
    for (int col = 0; col < 4; col++) {
        // Partial pivoting: the row with the largest magnitude in this column is used.
        int pivot = col;
        for (int row = col + 1; row < 4; row++) {
            if (fabsf(a[row][col]) > fabsf(a[pivot][col]))
                pivot = row;
        }
        // Only an exactly zero pivot fails, and the input is untouched then.
        if (a[pivot][col] == 0.0f)
            return 0;
        if (pivot != col) {
            for (int k = 0; k < 8; k++) {
                float t = a[col][k];
                a[col][k] = a[pivot][k];
                a[pivot][k] = t;
            }
        }
        float inv = 1.0f / a[col][col];
        for (int k = 0; k < 8; k++)
            a[col][k] *= inv;
        for (int row = 0; row < 4; row++) {
            if (row == col)
                continue;
            float factor = a[row][col];
            if (factor == 0.0f)
                continue;
            for (int k = 0; k < 8; k++)
                a[row][k] -= factor * a[col][k];
        }
    }
    // The right half now holds the inverse, written back column-major.
    for (int row = 0; row < 4; row++) {
        for (int col = 0; col < 4; col++)
            matrix[col * 4 + row] = a[row][col + 4];
    }
    return 1;
}

// Monitor switching: the mode word changes first, so the re-opened (or
// reshaped) mode is laid out for the new monitor.
void rasterSwitchMonitor(int monitor)
{
    RasterState *rs = &rasterState;
    int from = rasterMonitor();
    int width = rs->screen.width;
    int height = rs->screen.height;
    int bits = rs->screen.bitsPerPixel;
    int refresh = rs->screen.refresh;
    int full = rs->fullScreen;
    if (from != monitor) {
        // The low two bits of the mode word hold the monitor.
        rs->modeWord = (rs->modeWord & ~3u) | (uint32_t)monitor;
        int reopenWidth = width;
        int reopenHeight = height;
        if (from == 1) {
            // Leaving monitor 1 recomputes the width from the height: 480 gives 640.
            reopenWidth = height * 4 / 3;
        } else if (from == 2) {
            // The mode turned back as it was asked for: in a window too, the
            // portrait window of the arcade monitor becomes landscape again.
            reopenWidth = height;
            reopenHeight = width;
        }
        // A window keeps its context: only its size and layout change.
        if (!rasterReshapeWindow(reopenWidth, reopenHeight, bits, refresh, full))
            znSetVideoMode(reopenWidth, reopenHeight, bits, refresh, full);
    }
    // The capability bits follow the monitor even when it did not change.
    rs->info.caps2 &= ~(RASTER_CAPS2_EMULATION_MONITOR | RASTER_CAPS2_ARCADE_MONITOR);
    if (monitor == 1)
        rs->info.caps2 |= RASTER_CAPS2_EMULATION_MONITOR;
    else if (monitor == 2)
        rs->info.caps2 |= RASTER_CAPS2_ARCADE_MONITOR;
}

void znSetGamma(float gamma)
{
    RasterState *rs = &rasterState;
    rs->gamma = gamma;
    for (int i = 0; i < 256; i++) {
        // entry = i × gamma × 255, clamped to 0…65535, with NaN or negative values becoming 0.
        // Gamma 1 maps 128 to 32640 and 255 to 65025.
        float value = (float)i * gamma * 255.0f;
        uint16_t entry;
        if (!(value >= 0.0f))
            entry = 0;
        else if (value > 65535.0f)
            entry = 65535;
        else
            entry = (uint16_t)value;
        rs->workingRamp[i] = entry;
    }
    // Red, green and blue get the same curve, at 0, 256 and 512.
    memcpy(rs->workingRamp + 256, rs->workingRamp, 256 * sizeof(uint16_t));
    memcpy(rs->workingRamp + 512, rs->workingRamp, 256 * sizeof(uint16_t));
    setGammaRamp(rs->workingRamp);
}

float znGetGamma(void)
{
    return rasterState.gamma;
}

void znGetWorkingGammaRamp(uint16_t *out)
{
    if (out)
        memcpy(out, rasterState.workingRamp, sizeof(rasterState.workingRamp));
}

void getGammaRamp(uint16_t *ramp)
{
    if (!ramp)
        return;
    // ramp must hold 768 entries, with red, green and blue at 0, 256 and 512.
    glfwGetGammaRamp(ramp, ramp + 256, ramp + 512, 256);
}

void setGammaRamp(const uint16_t *ramp)
{
    if (!ramp)
        return;
    glfwSetGammaRamp(ramp, ramp + 256, ramp + 512, 256);
}
