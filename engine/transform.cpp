// World matrices of objects and their trees on the shared matrix stack,
// the camera set-up and the engine's matrix routines.
#include <cmath>
#include <cstring>

#include "engine/engine_local.h"
#include "engine/object.h"
#include "platform/math_tables.h"
#include "raster/texture.h"

// Computes out = a times b for affine matrices in the engine's layout, with translation in
// m[12..14]. Only columns 0 to 2 of out are written, so its column 3 keeps what it held. Column 3
// of a is never read, and row 3 of a is treated as having w = 1. out must be a separate array from
// a and b, because each row of a is still read after the first element of that row is written.
void znMatrixMulAffine(float out[16], const float a[16], const float b[16])
{
    // Only the translation row picks up b's translation. For example, if a translates by (5,0,0)
    // and b is the identity, row 3 of out becomes (5,0,0).
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                             (r == 3 ? b[12 + c] : 0.0f);
}

// Inverts by Gauss–Jordan elimination in double precision on the augmented matrix [in | I]. The
// result is 1 with the inverse in out, or 0 with out untouched when a pivot column is exactly
// zero.
int znMatrixInverse(float out[16], const float in[16])
{
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = in[4 * r + c];
            a[r][c + 4] = (r == c) ? 1.0 : 0.0;
        }
    // For each column, the row with the largest magnitude at or below the diagonal is taken as the
    // pivot, which keeps the division well conditioned.
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (a[pivot][col] == 0.0)
            return 0;
        if (pivot != col)
            for (int c = 0; c < 8; ++c) {
                double t = a[col][c];
                a[col][c] = a[pivot][c];
                a[pivot][c] = t;
            }
        // The pivot row is scaled so its diagonal becomes 1.
        double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] *= inv;
        // That column is then cleared in every other row. Rows already zero there are skipped.
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0.0)
                continue;
            double f = a[r][col];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    // After elimination the left half is the identity and the right half holds the inverse.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = (float)a[r][c + 4];
    return 1;
}

// Points into the shared matrix stack, so a write through it changes the current top for every
// later caller.
static float *stackTop(void)
{
    return matrixStack.current->m;
}

// One object's world matrix under the top of the stack: the top becomes
// the unscaled matrix, matrix n the scaled one. Scale is not inherited.
static void composeWorld(ZnObject *o, int n)
{
    Quat local, q;
    // The rotation is composed in a fixed order: local, then animation, then placement.
    quatMul(local, o->localRotation, o->animRotation);
    quatMul(q, local, o->placementRotation);
    Mat4 l = identityMatrix;
    quatToMatrix(l, q);
    // Only the local position is scaled by the placement scale; placement and animation offsets
    // are added unscaled. For example, local x 2, placement scale 3, placement x 10 and anim x 1
    // give 17.
    l.m[12] = o->localPosition.x * o->placementScale.x + o->placementPosition.x + o->animPosition.x;
    l.m[13] = o->localPosition.y * o->placementScale.y + o->placementPosition.y + o->animPosition.y;
    l.m[14] = o->localPosition.z * o->placementScale.z + o->placementPosition.z + o->animPosition.z;
    // The unscaled product of local and parent replaces the top, so children inherit position and
    // rotation but no scale.
    float *top = stackTop();
    float m[16];
    std::memcpy(m, top, sizeof m);
    znMatrixMulAffine(m, l.m, top);
    std::memcpy(top, m, sizeof m);
    const float scale[3] = {
        o->placementScale.x * o->localScale.x * o->animScale.x,
        o->placementScale.y * o->localScale.y * o->animScale.y,
        o->placementScale.z * o->localScale.z * o->animScale.z,
    };
    float *out = o->matrices[n].m;
    // Each of rows 0 to 2 is multiplied by that axis's combined scale in columns 0 to 2; the
    // translation row is copied unchanged.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = m[4 * r + c] * (c < 3 ? scale[r] : 1.0f);
    for (int c = 0; c < 4; ++c)
        out[12 + c] = m[12 + c];
}

// Walks the sibling list. Each sibling is composed on a pushed level, so popping restores the
// parent's top before the next sibling, and children are composed under their parent's unscaled
// matrix.
static void composeTree(ZnObject *o, int n)
{
    for (; o; o = o->sibling) {
        int pushed = matrixStackPush();
        composeWorld(o, n);
        if (o->child)
            composeTree(o->child, n);
        if (pushed)
            matrixStackPop();
    }
}

// Writes matrix 0 of the tree under whatever the stack top holds now.
void znComposeObjectTree(ZnObject *object)
{
    if (object && object->matrices)
        composeTree(object, 0);
}

void znComposeObjectTreePass(ZnObject *object, int pass)
{
    // Matrix pass + 1 must be one of the object's maxPasses + 1 matrices.
    if (object && object->matrices && pass >= 0 && pass + 1 <= engineState.config.maxPasses)
        composeTree(object, pass + 1);
}

// Composes only this object, on its own level reset to the identity, so its parent and children do
// not enter.
void znComposeObjectRoot(ZnObject *object)
{
    if (!object || !object->matrices)
        return;
    int pushed = matrixStackPush();
    *matrixStack.current = identityMatrix;
    composeWorld(object, 0);
    if (pushed)
        matrixStackPop();
}

// Writes matrix 0 directly from local and animation values only. It uses no placement, no scale
// and no stack.
void znComposeObjectLocal(ZnObject *object)
{
    if (!object || !object->matrices)
        return;
    Quat q;
    quatMul(q, object->localRotation, object->animRotation);
    Mat4 m = identityMatrix;
    quatToMatrix(m, q);
    m.m[12] = object->localPosition.x + object->animPosition.x;
    m.m[13] = object->localPosition.y + object->animPosition.y;
    m.m[14] = object->localPosition.z + object->animPosition.z;
    object->matrices[0] = m;
}

// Null for an index that fails znValidObject or an object not in use.
static ZnObject *usedObject(int object)
{
    if (!znValidObject(object))
        return nullptr;
    ZnObject *o = &engineState.objects[object];
    return znObjectUsed(o) ? o : nullptr;
}

// Without a jitter table, this composes matrix 0. With one, each sample i shifts the placement
// along the top's first two rows, scaled by the aperture, composes matrix i + 1, and then
// subtracts the shift again. The return is matrix 0 in both branches.
float *znComputeObjectMatrix(int object)
{
    EngineState &e = engineState;
    ZnObject *o = usedObject(object);
    if (!o)
        return nullptr;
    int pushed = matrixStackPush();
    int n = e.jitterCount;
    ZnJitterTable table{};
    if (n > 0 && znGetJitterTable(n, &table)) {
        for (int i = 0; i < table.count && i + 1 <= e.config.maxPasses; ++i) {
            const float *top = stackTop();
            // With apertureX 2 and a sample of 0.5, u is -1, so the shift is the negated first row
            // of the top.
            float u = -e.apertureX * table.samples[2 * i];
            float v = -e.apertureY * table.samples[2 * i + 1];
            float dx = u * top[0] + v * top[1];
            float dy = u * top[4] + v * top[5];
            float dz = u * top[8] + v * top[9];
            o->placementPosition.x += dx;
            o->placementPosition.y += dy;
            o->placementPosition.z += dz;
            composeTree(o, i + 1);
            o->placementPosition.x -= dx;
            o->placementPosition.y -= dy;
            o->placementPosition.z -= dz;
        }
    } else {
        composeTree(o, 0);
    }
    if (pushed)
        matrixStackPop();
    return o->matrices[0].m;
}

// Composed from the identity on a level of its own: the game's step calls
// this between frames, and the top it would leave behind (the object's
// world matrix) is the view the next frame's drawing starts from. Every
// matrix a draw uses is composed, the one of each jittered pass too: a
// static object queued without recomputing draws from them.
void znUpdateObjectMatrix(int object)
{
    ZnObject *o = usedObject(object);
    if (!o)
        return;
    int pushed = matrixStackPush();
    *matrixStack.current = identityMatrix;
    composeTree(o, 0);
    // Pass matrices are composed with the same unshifted placement as matrix 0, capped by both the
    // jitter count and maxPasses.
    for (int pass = 0; pass < engineState.jitterCount && pass + 1 <= engineState.config.maxPasses; ++pass)
        composeTree(o, pass + 1);
    if (pushed)
        matrixStackPop();
}

// ---- Camera ----

int znSetCamera(int object, const float *a, const float *b)
{
    // The current camera is set before the index is checked. An unused or invalid object therefore
    // still becomes current; it gets a default 45 degree perspective with near 10 and far 100000
    // and an identity camera matrix, and leaves the scene's camera unchanged. Every path returns
    // 1.
    EngineState &e = engineState;
    int scene = e.currentScene;
    RasterBitmap screen{};
    znLockFrameBuffer(1, &screen);
    int width = screen.width, height = screen.height;
    e.currentCamera = object;
    float aspect = znGetProjectionAspect();
    ZnObject *o = usedObject(object);
    if (!o) {
        const float *projection =
            znSetPerspective(0, 0, width, height, 10.0f, 100000.0f, 45.0f, aspect, nullptr, nullptr, 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f);
        if (projection)
            std::memcpy(e.projection, projection, sizeof e.projection);
        std::memcpy(e.cameraMatrix, identityMatrix.m, sizeof e.cameraMatrix);
        return 1;
    }
    *matrixStack.current = identityMatrix;
    // The top was just reset to the identity, so matrix 0 becomes the camera's own world matrix
    // without its children.
    int pushed = matrixStackPush();
    composeWorld(o, 0);
    if (pushed)
        matrixStackPop();
    float c[16];
    std::memcpy(c, o->matrices[0].m, sizeof c);
    // Near, far and field of view are stored packed. The field of view is passed through znViewFov
    // with the aspect.
    float nearZ = unpackFloat(o->nearZ), farZ = unpackFloat(o->farZ);
    float fov = znViewFov(unpackFloat(o->fov), aspect);
    const float *projection;
    // With a, the world matrix goes to the camera variant together with a and b, using the
    // identity when b is null. Without a, it is inverted into a view matrix first, so cameraMatrix
    // holds whichever c the branch left.
    if (a) {
        projection = znSetCameraPerspective(0, 0, width, height, nearZ, farZ, fov, aspect, c, a,
                                            b ? b : identityMatrix.m);
    } else {
        znInvertMatrix(c);
        projection = znSetPerspective(0, 0, width, height, nearZ, farZ, fov, aspect, c, nullptr, 0.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f);
    }
    // A null projection leaves the previous frame projection in place.
    if (projection)
        std::memcpy(e.projection, projection, sizeof e.projection);
    std::memcpy(e.cameraMatrix, c, sizeof e.cameraMatrix);
    if (znValidScene(scene) && znSceneUsed(&e.scenes[scene]))
        e.scenes[scene].camera = object;
    return 1;
}

int znGetCurrentCamera(void)
{
    return engineState.currentCamera;
}

const float *znGetFrameProjection(void)
{
    return engineState.projection;
}

const float *znGetFrameCameraMatrix(void)
{
    return engineState.cameraMatrix;
}

int znPushIdentity(void)
{
    // The previous camera is returned so the caller can restore it after znPopMatrix. -1 marks
    // that no camera is current.
    int previous = engineState.currentCamera;
    matrixStackPush();
    *matrixStack.current = identityMatrix;
    engineState.currentCamera = -1;
    return previous;
}

void znPopMatrix(void)
{
    matrixStackPop();
}
