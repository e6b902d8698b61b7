// Immediate primitives, quads, front material, light positions and the
// per-unit texture-coordinate generation.
#include <cstring>

#include "raster/vertex_lists_local.h"

// Indexed by the callers' which; znMaterialColor and znMaterialColorF reject anything above 3, so
// only the first four entries are reached through them.
const GLenum rasterMaterialParams[ZN_MATERIAL_PARAMS] = {
    GL_DIFFUSE,         GL_AMBIENT,           GL_EMISSION,           GL_SPECULAR,
    GL_SPOT_EXPONENT,   GL_SPOT_CUTOFF,       GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION,
    GL_QUADRATIC_ATTENUATION, GL_POSITION,    GL_SPOT_DIRECTION,
};

// Holds the quad being built: the setters fill the texture coordinates, colours and normals, and
// znDrawQuad reads them and resets the counters.
struct PrimitivesState {
    // Quads.
    float quadTex[4][2][2]; // corner (x index * 2 + y index), unit, s/t
    // The number of units whose coordinates znDrawQuad sends, taken from the last
    // znSetQuadTexCoords call, so setting unit 1 and then unit 0 leaves it at 1.
    int quadUnits;
    float colours[4][4]; // red, green, blue, alpha
    float normals[4][3];
    // The next free slot of colours (normalAt does the same for normals); each runs from 0 to 4
    // and is reset by znDrawQuad.
    int colourAt;
    int normalAt;
    // Reflection mapping and lights.
    float reflectionView[16];
    // Zero-initialised, so a slot that is never set reads as zeros.
    float lightPosition[ZN_MAX_LIGHT_POSITIONS][4];
};

// The reflection view starts as identity: the game never sets it.
static PrimitivesState primitivesState = {
    {}, 0, {}, {}, 0, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {}};

// ---- Immediate primitives ----

void znBegin(int type, const float *matrix)
{
    bool ok;
    GLenum primitive = rasterPrimitive(type, &ok);
    // An invalid type or a znBegin while one is already open does nothing, so only one push is
    // ever outstanding for znEnd to pop.
    if (!ok || listsState.immediate)
        return;
    rasterMarkScreenDrawn();
    // Only the active unit's texture matrix is reset to identity.
    rgl.MatrixMode(GL_TEXTURE);
    rgl.LoadIdentity();
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.PushMatrix();
    // With no matrix the GL modelview is left as it stands; with one, the cached modelview is
    // reloaded first so that matrix multiplies onto it.
    if (matrix) {
        rgl.LoadMatrixf(rasterState.modelview);
        rgl.MultMatrixf(matrix);
    }
    rlgl.Begin(primitive);
    listsState.immediate = 1;
}

void znEnd(void)
{
    // A znEnd with nothing open returns early, which keeps the modelview push and pop balanced.
    if (!listsState.immediate)
        return;
    rlgl.End();
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.PopMatrix();
    listsState.immediate = 0;
}

int znIsImmediate(void)
{
    return listsState.immediate;
}

// ---- Materials ----

void znMaterialColor(int a, int r, int g, int b, int which)
{
    // The unsigned cast also rejects negative values of which.
    if ((unsigned)which > 3)
        return;
    const float k = 1.0f / 255.0f;
    // Each component's low 16 bits are read as signed, so 255 gives 1.0, 128 gives about 0.502 and
    // 0xFFFF gives -1/255; the alpha-first arguments are reordered to RGBA.
    GLfloat colour[4] = {(float)(int16_t)r * k, (float)(int16_t)g * k, (float)(int16_t)b * k, (float)(int16_t)a * k};
    rlgl.Materialfv(GL_FRONT, rasterMaterialParams[which], colour);
}

void znMaterialShininess(float value)
{
    rlgl.Materialf(GL_FRONT, GL_SHININESS, value);
}

void znMaterialColorF(float a, float r, float g, float b, int which)
{
    if ((unsigned)which > 3)
        return;
    GLfloat colour[4] = {r, g, b, a};
    // Sets both faces, where znMaterialColor sets only the front.
    rlgl.Materialfv(GL_FRONT_AND_BACK, rasterMaterialParams[which], colour);
}

void znMaterialShininessByte(int value)
{
    // Only the low byte is used, so 300 gives a shininess of 44.
    rlgl.Materialf(GL_FRONT, GL_SHININESS, (float)(uint8_t)value);
}

// ---- Lights ----

void znSetLightPosition(int slot, float x, float y, float z, float w)
{
    // An out-of-range slot is ignored.
    if ((unsigned)slot >= ZN_MAX_LIGHT_POSITIONS)
        return;
    float *p = primitivesState.lightPosition[slot];
    p[0] = x;
    p[1] = y;
    p[2] = z;
    p[3] = w;
}

void znGetLightPosition(int slot, float *out)
{
    if (!out)
        return;
    // An out-of-range slot yields four zeros rather than leaving out untouched.
    if ((unsigned)slot >= ZN_MAX_LIGHT_POSITIONS) {
        memset(out, 0, 4 * sizeof(float));
        return;
    }
    memcpy(out, primitivesState.lightPosition[slot], 4 * sizeof(float));
}

// ---- Texture-coordinate generation ----

void znSetReflectionViewMatrix(const float *matrix)
{
    // Null gives an all-zero view, not the identity the state starts with.
    if (matrix)
        memcpy(primitivesState.reflectionView, matrix, sizeof(primitivesState.reflectionView));
    else
        memset(primitivesState.reflectionView, 0, sizeof(primitivesState.reflectionView));
}

void znBuildReflectionMatrix(const float *view, float *out)
{
    // Copies the upper 3x3 of the column-major view with its first column negated and drops the
    // translation; the identity view gives diag(-1, 1, 1, 1).
    memset(out, 0, 16 * sizeof(float));
    for (int i = 0; i < 3; i++) {
        out[i] = -view[i];
        out[4 + i] = view[4 + i];
        out[8 + i] = view[8 + i];
    }
    out[15] = 1.0f;
}

static int bindModeOf(int unit)
{
    // With no unit table or an invalid unit the mode is NONE, so znApplyTexGen switches generation
    // off.
    if (!rasterValidUnit(unit) || !rasterState.unitBindMode)
        return TEX_BIND_NONE;
    return rasterState.unitBindMode[unit];
}

// Loads a unit's texture matrix into the GL texture matrix of the active
// unit; the modelview stays the current matrix mode.
void rasterLoadTextureMatrix(int unit)
{
    // The matrix mode is always left as modelview, which the other matrix calls expect.
    rgl.MatrixMode(GL_TEXTURE);
    if (rasterValidUnit(unit) && rasterState.unitMatrix)
        rgl.LoadMatrixf(rasterState.unitMatrix + 16 * unit);
    else
        rgl.LoadIdentity();
    rgl.MatrixMode(GL_MODELVIEW);
}

static void texGenMode(GLenum coord, GLint mode)
{
    rgl.TexGeni(coord, GL_TEXTURE_GEN_MODE, mode);
}

void znApplyTexGen(int unit)
{
    int mode = bindModeOf(unit);
    // On the GL 1.1 path no unit is selected, so it acts on whichever unit is active, and a cube
    // bind falls to default and changes nothing.
    if (rasterState.renderPath == RENDER_PATH_GL11) {
        switch (mode) {
        case TEX_BIND_NONE:
            // The modes go back to eye-linear before being disabled, so a later enable does not
            // inherit sphere mapping.
            texGenMode(GL_S, GL_EYE_LINEAR);
            texGenMode(GL_T, GL_EYE_LINEAR);
            texGenMode(GL_R, GL_EYE_LINEAR);
            texGenMode(GL_Q, GL_EYE_LINEAR);
            rgl.Disable(GL_TEXTURE_GEN_S);
            rgl.Disable(GL_TEXTURE_GEN_T);
            rgl.Disable(GL_TEXTURE_GEN_R);
            rgl.Disable(GL_TEXTURE_GEN_Q);
            rasterLoadTextureMatrix(unit);
            break;
        case TEX_BIND_SPHERE:
            texGenMode(GL_S, GL_SPHERE_MAP);
            texGenMode(GL_T, GL_SPHERE_MAP);
            rgl.Enable(GL_TEXTURE_GEN_S);
            rgl.Enable(GL_TEXTURE_GEN_T);
            break;
        default:
            break;
        }
        return;
    }
    switch (mode) {
    case TEX_BIND_NONE:
        rasterSelectUnit(unit);
        rgl.Disable(GL_TEXTURE_GEN_S);
        rgl.Disable(GL_TEXTURE_GEN_T);
        rgl.Disable(GL_TEXTURE_GEN_R);
        rgl.Disable(GL_TEXTURE_GEN_Q);
        rasterLoadTextureMatrix(unit);
        break;
    case TEX_BIND_SPHERE:
        rasterSelectUnit(unit);
        texGenMode(GL_S, GL_SPHERE_MAP);
        texGenMode(GL_T, GL_SPHERE_MAP);
        rgl.Enable(GL_TEXTURE_GEN_S);
        rgl.Enable(GL_TEXTURE_GEN_T);
        // R and Q are switched off because a cube bind earlier on this unit may have left R on.
        rgl.Disable(GL_TEXTURE_GEN_R);
        rgl.Disable(GL_TEXTURE_GEN_Q);
        break;
    case TEX_BIND_CUBE: {
        rasterSelectUnit(unit);
        texGenMode(GL_S, GL_REFLECTION_MAP);
        texGenMode(GL_T, GL_REFLECTION_MAP);
        texGenMode(GL_R, GL_REFLECTION_MAP);
        rgl.Enable(GL_TEXTURE_GEN_S);
        rgl.Enable(GL_TEXTURE_GEN_T);
        rgl.Enable(GL_TEXTURE_GEN_R);
        float reflection[16];
        // The reflection matrix goes into the texture matrix of the unit just selected.
        znBuildReflectionMatrix(primitivesState.reflectionView, reflection);
        rgl.MatrixMode(GL_TEXTURE);
        rgl.LoadMatrixf(reflection);
        rgl.MatrixMode(GL_MODELVIEW);
        break;
    }
    default:
        break;
    }
}

void znResetTexGen(int unit)
{
    int mode = bindModeOf(unit);
    if (rasterState.renderPath == RENDER_PATH_GL11) {
        // On GL 1.1 only sphere generation is undone, matching what znApplyTexGen turns on there.
        if (mode == TEX_BIND_SPHERE) {
            texGenMode(GL_S, GL_EYE_LINEAR);
            texGenMode(GL_T, GL_EYE_LINEAR);
            rgl.Disable(GL_TEXTURE_GEN_S);
            rgl.Disable(GL_TEXTURE_GEN_T);
        }
        return;
    }
    // Nothing is undone for NONE, because znApplyTexGen already left generation off.
    if (mode == TEX_BIND_SPHERE || mode == TEX_BIND_CUBE) {
        rasterSelectUnit(unit);
        texGenMode(GL_S, GL_EYE_LINEAR);
        texGenMode(GL_T, GL_EYE_LINEAR);
        texGenMode(GL_R, GL_EYE_LINEAR);
        rgl.Disable(GL_TEXTURE_GEN_S);
        rgl.Disable(GL_TEXTURE_GEN_T);
        rgl.Disable(GL_TEXTURE_GEN_R);
    }
}

// ---- Quads ----

void znSetQuadTexCoords(int unit, float s0, float t0, float s1, float t1)
{
    // Only units 0 and 1 are stored.
    if ((unsigned)unit > 1)
        return;
    PrimitivesState *ps = &primitivesState;
    // Corners by (x index, y index): 00, 01, 10, 11.
    ps->quadTex[0][unit][0] = s0;
    ps->quadTex[0][unit][1] = t0;
    ps->quadTex[1][unit][0] = s0;
    ps->quadTex[1][unit][1] = t1;
    ps->quadTex[2][unit][0] = s1;
    ps->quadTex[2][unit][1] = t0;
    ps->quadTex[3][unit][0] = s1;
    ps->quadTex[3][unit][1] = t1;
    // unit + 1 sends every unit up to this one, e.g. unit 1 gives 2.
    ps->quadUnits = unit + 1;
}

void znSetQuadColor(float a, float r, float g, float b)
{
    PrimitivesState *ps = &primitivesState;
    // Four colours make a quad; a fifth has no entry.
    if (ps->colourAt >= 4)
        return;
    float *c = ps->colours[ps->colourAt++];
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

void znSetQuadNormal(float x, float y, float z)
{
    PrimitivesState *ps = &primitivesState;
    // Normals follow the same rule as colours: only four are kept per quad.
    if (ps->normalAt >= 4)
        return;
    float *n = ps->normals[ps->normalAt++];
    n[0] = x;
    n[1] = y;
    n[2] = z;
}

void znDrawQuad(float x0, float y0, float x1, float y1, float z00, float z01, float z10, float z11)
{
    PrimitivesState *ps = &primitivesState;
    // Counters are not zeroed in the arrays themselves, so a quad given fewer than four colours or
    // normals reuses the previous quad's remaining values.
    ps->colourAt = 0;
    ps->normalAt = 0;
    // Strip order: (x0, y0), (x1, y0), (x0, y1), (x1, y1).
    const float xs[4] = {x0, x1, x0, x1};
    const float ys[4] = {y0, y0, y1, y1};
    // Depths follow strip order, so (x1, y0) takes z10.
    const float zs[4] = {z00, z10, z01, z11};
    // Maps strip position k to a corner index (x index * 2 + y index); k = 1 at (x1, y0) is corner
    // 2.
    const int corners[4] = {0, 2, 1, 3};
    for (int k = 0; k < 4; k++) {
        const float *c = ps->colours[k];
        const float *n = ps->normals[k];
        // Colours are stored as r, g, b, a, while znColor4f takes alpha first.
        znColor4f(c[3], c[0], c[1], c[2]);
        znNormal3f(n[0], n[1], n[2]);
        for (int u = 0; u < ps->quadUnits; u++)
            znTexCoord2f(u, ps->quadTex[corners[k]][u][0], ps->quadTex[corners[k]][u][1]);
        znVertex3f(xs[k], ys[k], zs[k]);
    }
    // With quadUnits back at 0, the next quad sends no texture coordinates unless
    // znSetQuadTexCoords is called again.
    ps->quadUnits = 0;
    ps->colourAt = 0;
    ps->normalAt = 0;
}
