// Projected shadow textures: depth passes from each light copied into
// size-only textures, and their binding with eye-linear texture-coordinate
// generation into the light's clip space and depth comparison (ARB_shadow).
#include <cstring>

#include "raster/raster_local.h"

// Keeps one light view per shadow slot and binds shadow textures either as the target of a depth
// pass or for projected lookups. A mode-0 bind records the current matrices as the light's and
// binds on unit 0; znBeginShadowPass then draws depth only, and znEndShadowPass copies the
// framebuffer into that texture and restores state. A nonzero-mode bind puts the texture on unit
// shadowBaseUnit + slot with eye-linear generation and depth comparison. shadowTable remembers
// each slot's texture so repeated binds are skipped.
static const float shadowBorder[4] = {1.0f, 0.0f, 0.0f, 0.0f};
// A column-major scale by 0.5 and offset by 0.5, mapping clip coordinates in -1..1 to texture
// coordinates in 0..1; for example, x = -1 gives 0.5 * -1 + 0.5 = 0.
static const float biasMatrix[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f};

// Marks every slot empty (-1) and the last slot as 0, so the next bind of any texture to any slot
// reaches GL.
void rasterResetShadows(void)
{
    RasterState *rs = &rasterState;
    rs->lastShadowSlot = 0;
    for (int i = 0; i < rs->shadowMapCount; i++)
        rs->shadowTable[i] = -1;
}

// Either output may be null and is then skipped.
void znGetShadowSize(int *width, int *height)
{
    if (width)
        *width = rasterState.shadowWidth;
    if (height)
        *height = rasterState.shadowHeight;
}

// A slot must lie below both the size of the fixed matrix arrays and the configured count; with no
// block the count is 0 and every slot is rejected.
static bool validShadowSlot(int slot)
{
    return slot >= 0 && slot < ZN_SHADOW_SLOTS && slot < rasterState.shadowMapCount;
}

// Border, filters, clamps and the comparison of the bound shadow texture.
static void setShadowParams(int compare)
{
    RasterState *rs = &rasterState;
    rgl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, shadowBorder);
    rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)rs->shadowFilter);
    rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)rs->shadowFilter);
    rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)rs->wrapTable[TEX_WRAP_CLAMP - 1]);
    rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)rs->wrapTable[TEX_WRAP_CLAMP - 1]);
    // Comparison is on only for drawing, so the depth-pass bind leaves the copy target a plain
    // texture. With GL_LEQUAL, the comparison passes where the generated r is no greater than the
    // stored depth.
    rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, compare ? GL_COMPARE_R_TO_TEXTURE_ARB : GL_NONE);
    rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
}

// Computes the column-major 4x4 product out = a × b, as GL stores matrices. out must not alias a
// or b, since it is written while they are still being read.
static void multiply(float *out, const float *a, const float *b)
{
    for (int col = 0; col < 4; col++) {
        for (int row = 0; row < 4; row++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + row] * b[col * 4 + k];
            out[col * 4 + row] = sum;
        }
    }
}

// Used together: coordinate c takes texCoords[c] and its enable texGenEnables[c].
static const GLenum texCoords[4] = {GL_S, GL_T, GL_R, GL_Q};
static const GLenum texGenEnables[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};

// Returns at once when the slot already holds this texture. Otherwise it records the texture and
// slot even for a unit the driver lacks, then sets the unit's identity texture matrix, the
// binding, comparison, modulate environment, polygon offset, and eye planes from the light
// matrices saved by the mode-0 bind.
static void bindForDrawing(int slot, int texture, float offsetFactor, float offsetUnits)
{
    RasterState *rs = &rasterState;
    if (rs->shadowTable[slot] == texture)
        return;
    rs->shadowTable[slot] = (int16_t)texture;
    rs->lastShadowSlot = slot;
    int unit = rs->shadowBaseUnit + slot;
    // A unit the driver lacks gets no GL call.
    int units = rs->renderPath == RENDER_PATH_GL11 ? 1 : rasterHardwareUnits();
    if (unit >= units)
        return;
    rasterSelectUnit(unit);
    rgl.MatrixMode(GL_TEXTURE);
    rgl.LoadIdentity();
    rgl.Enable(GL_TEXTURE_2D);
    rgl.BindTexture(GL_TEXTURE_2D, rs->slots[texture].glName);
    setShadowParams(1);
    rgl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    rgl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    rgl.PolygonOffset(offsetFactor, offsetUnits);

    float pv[16], t[16];
    multiply(pv, rs->lightProjection[slot], rs->lightModelview[slot]);
    // pv is formed first because multiply cannot write into its own input, giving T = bias × light
    // projection × light modelview.
    multiply(t, biasMatrix, pv);
    // The planes are the rows of T, taken into eye space through the
    // caller's modelview (the camera's view).
    for (int c = 0; c < 4; c++) {
        // Row c of the column-major T is elements c, 4 + c, 8 + c and 12 + c.
        const float plane[4] = {t[c], t[4 + c], t[8 + c], t[12 + c]};
        rgl.TexGeni(texCoords[c], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        rgl.TexGenfv(texCoords[c], GL_EYE_PLANE, plane);
        rgl.Enable(texGenEnables[c]);
    }
}

// Returns at once if the slot already records this index and slot 0 was the last used. Otherwise
// it records the index, and mode 0 stops there. In any other mode, unbinding slot 0 also empties
// every other slot. Generation is then turned off with identity planes, and 2D texturing is
// disabled on this slot's unit and each later unit that is both configured and in hardware.
static void unbind(int slot, int texture, int mode)
{
    RasterState *rs = &rasterState;
    if (rs->shadowTable[slot] == (int16_t)texture && rs->lastShadowSlot == 0)
        return;
    rs->shadowTable[slot] = (int16_t)texture;
    if (mode == 0)
        return;
    if (slot == 0) {
        rs->lastShadowSlot = 0;
        for (int i = 1; i < rs->shadowMapCount; i++)
            rs->shadowTable[i] = -1;
    }
    static const float planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Eye planes are given under an identity modelview so they are stored untransformed; the push
    // and pop keep the caller's matrix.
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.PushMatrix();
    rgl.LoadIdentity();
    for (int c = 0; c < 4; c++) {
        rgl.TexGenfv(texCoords[c], GL_EYE_PLANE, planes[c]);
        rgl.Disable(texGenEnables[c]);
    }
    rgl.PopMatrix();
    rs->lastShadowSlot = slot;
    int units = rs->renderPath == RENDER_PATH_GL11 ? 1 : rasterHardwareUnits();
    for (int u = rs->shadowBaseUnit + slot; u < rs->unitCount && u < units; u++) {
        rasterSelectUnit(u);
        rgl.Disable(GL_TEXTURE_2D);
    }
}

// Slots that fail validShadowSlot are ignored, and an invalid texture index unbinds. A nonzero
// mode binds for drawing with the given offsets. Mode 0 prepares a depth pass: it saves the
// current matrices as the light's, then binds the texture on unit 0 with comparison off and an
// identity texture matrix; the offsets are unused in that case.
void znBindShadowTexture(int slot, int texture, int mode, float offsetFactor, float offsetUnits)
{
    RasterState *rs = &rasterState;
    if (!validShadowSlot(slot))
        return;
    if (!rasterValidTexture(texture)) {
        unbind(slot, texture, mode);
        return;
    }
    if (mode != 0) {
        bindForDrawing(slot, texture, offsetFactor, offsetUnits);
        return;
    }
    // This must come before the slot's drawing bind, which builds its eye planes from these
    // copies.
    memcpy(rs->lightProjection[slot], rs->projection, sizeof(rs->projection));
    memcpy(rs->lightModelview[slot], rs->modelview, sizeof(rs->modelview));
    rasterSelectUnit(0);
    rgl.Enable(GL_TEXTURE_2D);
    rgl.BindTexture(GL_TEXTURE_2D, rs->slots[texture].glName);
    setShadowParams(0);
    rgl.MatrixMode(GL_TEXTURE);
    rgl.LoadIdentity();
}

// Call after a mode-0 bind. It draws depth only into the bottom-left shadowWidth × shadowHeight,
// with the last polygon offset given enabled. Lighting and fog are turned off in GL only; their
// state-word bits stay, so znEndShadowPass can restore them.
void znBeginShadowPass(void)
{
    RasterState *rs = &rasterState;
    rgl.Viewport(0, 0, rs->shadowWidth, rs->shadowHeight);
    rgl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    rs->colourWrites = 0;
    rgl.Disable(GL_LIGHTING);
    rgl.Disable(GL_FOG);
    rgl.Enable(GL_POLYGON_OFFSET_FILL);
}

// Earlier errors are taken first so GetError sees only the copy's. The result is 1 when the copy
// into the currently bound texture succeeded. Lighting and fog come back only if the state word
// has them on, and the viewport returns to the screen size.
int znEndShadowPass(void)
{
    RasterState *rs = &rasterState;
    rasterDrainGlErrors();
    rgl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, rs->shadowWidth, rs->shadowHeight);
    int copied = rgl.GetError() == GL_NO_ERROR;
    rasterDrainGlErrors();
    // The drawing state comes back whether or not the copy worked.
    if (rs->stateWord & ZN_STATE_LIGHTING)
        rgl.Enable(GL_LIGHTING);
    if (rs->stateWord & ZN_STATE_FOG)
        rgl.Enable(GL_FOG);
    rgl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    rs->colourWrites = 1;
    rgl.Disable(GL_POLYGON_OFFSET_FILL);
    rgl.Viewport(0, 0, rs->screen.width, rs->screen.height);
    return copied;
}
