// The render-state cache: the state word and the mode word, the mapping
// tables of the program's codes, texture environments, clear colour,
// ambient light, fog and clear depth.
#include "port/fpu.h"
#include "raster/raster_local.h"
#include "raster/vertex_lists_local.h"

// Maps the program's small integer codes onto GL state and keeps a copy of it in two words of
// rasterState. The state word holds on/off switches set by znEnable and znDisable, most of them
// sent only when their bit changes. The mode word packs the monitor (bits 0..1), list mode (2..4),
// znSetModeBit's bit 5, depth function (6..8), blend factors (9..12, 13..16) and shade model (17).
// znSetStateFlags and znSetModeFlags replay a saved word through the same setters.
const GLenum rasterShadeModels[ZN_SHADE_MODELS] = {GL_FLAT, GL_SMOOTH};
const GLenum rasterBlendFactors[ZN_BLEND_FACTORS] = {
    GL_ONE,       GL_SRC_COLOR,           GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
};
const GLenum rasterDepthFuncs[ZN_DEPTH_FUNCS] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Several codes share a GL mode. On paths above GL 1.1, znSetTextureEnv adds the 2x or 4x scale
// and uses interpolation for blend; the GL 1.1 path sends the entry as it stands.
const GLenum rasterTextureEnvs[ZN_TEXTURE_ENVS] = {GL_REPLACE, GL_MODULATE, GL_MODULATE, GL_MODULATE,
                                                   GL_ADD,     GL_ADD,      GL_ADD,      GL_BLEND};
const GLenum rasterAccumOps[ZN_ACCUM_OPS] = {GL_ACCUM, GL_LOAD, GL_ADD, GL_MULT, GL_RETURN};

// Codes that only record a flag, by code 8..11 and 13.
static uint32_t flagBitOf(int code)
{
    // Any other code gives 0, and setStateBit with 0 changes nothing.
    switch (code) {
    case ZN_FLAG_8:
        return ZN_STATE_FLAG_8;
    case ZN_FLAG_9:
        return ZN_STATE_FLAG_9;
    case ZN_FLAG_10:
        return ZN_STATE_FLAG_10;
    case ZN_FLAG_11:
        return ZN_STATE_FLAG_11;
    case ZN_FACE_NORMALS:
        return ZN_STATE_FACE_NORMALS;
    default:
        return 0;
    }
}

// Writes the list mode into bits 2..4 of the mode word and into caps2, keeping both copies equal;
// mode must be within 0..7.
static void setListMode(int mode)
{
    RasterState *rs = &rasterState;
    rs->modeWord = (rs->modeWord & ~(7u << 2)) | (uint32_t)mode << 2;
    rs->info.caps2 = (rs->info.caps2 & ~(7u << RASTER_CAPS2_LIST_MODE_SHIFT)) |
                     (uint32_t)mode << RASTER_CAPS2_LIST_MODE_SHIFT;
}

// Changes mode only when the code's mode differs from the current one, so repeating a code does
// nothing, except the buffer-object code, which re-uploads whenever its entry point exists.
// Display lists (mode 1) are rebuilt; every other mode drops them.
static void switchListMode(int code)
{
    RasterState *rs = &rasterState;
    int mode = rasterListMode();
    switch (code) {
    case ZN_DISPLAY_LISTS:
        if (mode != 1) {
            setListMode(1);
            znRebuildDisplayLists();
        }
        break;
    case ZN_VERTEX_ARRAY_LISTS:
        if (mode != 2) {
            setListMode(2);
            znDropDisplayLists();
        }
        break;
    case ZN_COMMAND_LISTS:
        if (mode != 0) {
            setListMode(0);
            znDropDisplayLists();
        }
        break;
    case ZN_VERTEX_ARRAY_RANGE_LISTS:
        if (mode != 3) {
            setListMode(3);
            znDropDisplayLists();
            znReleaseListBuffers();
            // A driver with the vertex-array-range entry points takes their
            // path; the lists are uploaded again (without the memory they are
            // drawn from their own vertices).
            if (rlgl.VertexArrayRangeNV) {
                rs->renderPath = RENDER_PATH_VERTEX_ARRAY_RANGE;
                znSelectListDrawPaths();
                znObtainVertexMemory();
                znUploadAllLists();
            }
        }
        break;
    case ZN_VERTEX_BUFFER_OBJECT_LISTS:
        // Buffer objects share list mode 3 with vertex-array range; without BindBufferARB the mode
        // falls to 4, no lists.
        if (mode != 3)
            setListMode(3);
        if (rgl.BindBufferARB) {
            // Vertex-array-range memory and earlier buffers are released before the path changes,
            // and the lists are then uploaded again for the new path.
            znReleaseVertexMemory();
            znReleaseListBuffers();
            rs->renderPath = RENDER_PATH_BUFFER_OBJECTS;
            znSelectListDrawPaths();
            znUploadAllLists();
            znDropDisplayLists();
        } else {
            setListMode(4);
            znDropDisplayLists();
        }
        break;
    case ZN_NO_LISTS:
        if (mode != 4) {
            setListMode(4);
            znDropDisplayLists();
        }
        break;
    default:
        break;
    }
}

static void setStateBit(uint32_t bit, bool on)
{
    if (on)
        rasterState.stateWord |= bit;
    else
        rasterState.stateWord &= ~bit;
}

static void setCapability(GLenum cap, bool on)
{
    if (on)
        rgl.Enable(cap);
    else
        rgl.Disable(cap);
}

static bool stateBitIs(uint32_t bit, bool on)
{
    return ((rasterState.stateWord & bit) != 0) == on;
}

// A cached switch: GL hears of it only when its bit changes.
static void setCachedCapability(uint32_t bit, GLenum cap, bool on)
{
    if (stateBitIs(bit, on))
        return;
    setStateBit(bit, on);
    setCapability(cap, on);
}

// The switches enabling and disabling share; false for any other code.
static bool setSwitch(int code, bool on)
{
    switch (code) {
    // Scissor and culling reach GL on every call; the other switches below go through the bit test
    // first.
    case ZN_SCISSOR_TEST:
        setStateBit(ZN_STATE_SCISSOR, on);
        setCapability(GL_SCISSOR_TEST, on);
        return true;
    case ZN_CULL_FACE:
        setStateBit(ZN_STATE_CULL, on);
        setCapability(GL_CULL_FACE, on);
        return true;
    case ZN_DEPTH_TEST:
        setCachedCapability(ZN_STATE_DEPTH_TEST, GL_DEPTH_TEST, on);
        return true;
    case ZN_DEPTH_WRITE:
        // Cached by hand because depth writes are a mask, not a capability.
        if (!stateBitIs(ZN_STATE_DEPTH_WRITE, on)) {
            setStateBit(ZN_STATE_DEPTH_WRITE, on);
            rgl.DepthMask(on ? GL_TRUE : GL_FALSE);
        }
        return true;
    case ZN_BLEND:
        setCachedCapability(ZN_STATE_BLEND, GL_BLEND, on);
        return true;
    case ZN_FOG:
        setCachedCapability(ZN_STATE_FOG, GL_FOG, on);
        return true;
    case ZN_ALPHA_TEST:
        setCachedCapability(ZN_STATE_ALPHA_TEST, GL_ALPHA_TEST, on);
        return true;
    // These codes only record their bit; GL hears nothing.
    case ZN_FLAG_8:
    case ZN_FLAG_9:
    case ZN_FLAG_10:
    case ZN_FLAG_11:
    case ZN_FACE_NORMALS:
        setStateBit(flagBitOf(code), on);
        return true;
    default:
        return false;
    }
}

// Handles the shared switches first, then the codes only enabling has; unknown codes are ignored.
// Always returns 1.
int znEnable(int code)
{
    RasterState *rs = &rasterState;
    if (setSwitch(code, true))
        return 1;
    switch (code) {
    // The word is zeroed, so every switch reads as off and the first pass below reaches GL.
    // Turning all switches on and then off makes GL and the cache agree with everything off. On GL
    // 1.1, lighting is only disabled.
    case ZN_RESET_STATES:
        rs->stateWord = 0;
        znSetStateFlags(0xFFFFFFFFu);
        znSetStateFlags(0);
        break;
    case ZN_LIGHTING:
        // The GL 1.1 path draws without lighting.
        if (rs->renderPath != RENDER_PATH_GL11) {
            rs->stateWord |= ZN_STATE_LIGHTING;
            rgl.Enable(GL_LIGHTING);
            rgl.Enable(GL_COLOR_MATERIAL);
        }
        break;
    // Monitor codes map to 0, 1 and 2 in the order of these cases.
    case ZN_STANDARD_MONITOR:
        rasterSwitchMonitor(0);
        break;
    case ZN_ARCADE_EMULATION_MONITOR:
        rasterSwitchMonitor(1);
        break;
    case ZN_ARCADE_MONITOR:
        rasterSwitchMonitor(2);
        break;
    case ZN_DISPLAY_LISTS:
    case ZN_VERTEX_ARRAY_LISTS:
    case ZN_COMMAND_LISTS:
    case ZN_VERTEX_ARRAY_RANGE_LISTS:
    case ZN_VERTEX_BUFFER_OBJECT_LISTS:
    case ZN_NO_LISTS:
        switchListMode(code);
        break;
    default:
        break;
    }
    return 1;
}

// Unlike enabling, disabling lighting reaches GL on every path. Other non-switch codes are
// ignored; always returns 1.
int znDisable(int code)
{
    if (setSwitch(code, false))
        return 1;
    if (code == ZN_LIGHTING) {
        rasterState.stateWord &= ~ZN_STATE_LIGHTING;
        rgl.Disable(GL_LIGHTING);
        rgl.Disable(GL_COLOR_MATERIAL);
    }
    return 1;
}

int znIsEnabled(int code)
{
    static const uint32_t bits[13] = {0,
                                      ZN_STATE_SCISSOR,
                                      ZN_STATE_CULL,
                                      ZN_STATE_DEPTH_TEST,
                                      ZN_STATE_DEPTH_WRITE,
                                      ZN_STATE_BLEND,
                                      ZN_STATE_FOG,
                                      ZN_STATE_ALPHA_TEST,
                                      ZN_STATE_FLAG_8,
                                      ZN_STATE_FLAG_9,
                                      ZN_STATE_FLAG_10,
                                      ZN_STATE_FLAG_11,
                                      ZN_STATE_LIGHTING};
    // Codes 1..12 index the table directly and report whether that entry's bit is set. Entry 0 is
    // never read, and any other code answers 1.
    if (code >= 1 && code <= 12)
        return (rasterState.stateWord & bits[code]) ? 1 : 0;
    return 1;
}

uint32_t znGetStateFlags(void)
{
    return rasterState.stateWord;
}

// Replays each listed switch through znEnable or znDisable in table order, so both GL and the
// cache follow word. Bits not listed, such as ZN_STATE_FACE_NORMALS, are neither set nor cleared.
void znSetStateFlags(uint32_t word)
{
    static const struct {
        uint32_t bit;
        int code;
    } order[] = {
        {ZN_STATE_SCISSOR, ZN_SCISSOR_TEST}, {ZN_STATE_CULL, ZN_CULL_FACE},     {ZN_STATE_BLEND, ZN_BLEND},
        {ZN_STATE_DEPTH_WRITE, ZN_DEPTH_WRITE}, {ZN_STATE_DEPTH_TEST, ZN_DEPTH_TEST}, {ZN_STATE_ALPHA_TEST, ZN_ALPHA_TEST},
        {ZN_STATE_FLAG_8, ZN_FLAG_8},        {ZN_STATE_FLAG_9, ZN_FLAG_9},      {ZN_STATE_FLAG_10, ZN_FLAG_10},
        {ZN_STATE_FLAG_11, ZN_FLAG_11},      {ZN_STATE_FOG, ZN_FOG},            {ZN_STATE_LIGHTING, ZN_LIGHTING},
    };
    for (const auto &entry : order) {
        if (word & entry.bit)
            znEnable(entry.code);
        else
            znDisable(entry.code);
    }
}

uint32_t znGetModeFlags(void)
{
    return rasterState.modeWord;
}

// Restores a mode word field by field. The monitor goes straight into the word and caps2, without
// rasterSwitchMonitor. List modes 0..4 go through znEnable; for example, word 12 gives mode 3,
// which selects buffer objects, while 5..7 are skipped. The other fields use their setters, which
// ignore out-of-range values such as blend fields of 9..15.
void znSetModeFlags(uint32_t word)
{
    RasterState *rs = &rasterState;
    uint32_t monitor = word & 3;
    rs->modeWord = (rs->modeWord & ~3u) | monitor;
    rs->info.caps2 &= ~(RASTER_CAPS2_EMULATION_MONITOR | RASTER_CAPS2_ARCADE_MONITOR);
    if (monitor == 1)
        rs->info.caps2 |= RASTER_CAPS2_EMULATION_MONITOR;
    else if (monitor == 2)
        rs->info.caps2 |= RASTER_CAPS2_ARCADE_MONITOR;
    static const int listCodes[5] = {ZN_COMMAND_LISTS, ZN_DISPLAY_LISTS, ZN_VERTEX_ARRAY_LISTS,
                                     ZN_VERTEX_BUFFER_OBJECT_LISTS, ZN_NO_LISTS};
    int listMode = (int)((word >> 2) & 7);
    if (listMode <= 4)
        znEnable(listCodes[listMode]);
    znSetDepthFunc((int)((word >> 6) & 7));
    znSetShadeModel((int)((word >> 17) & 1));
    znSetBlendFunc((int)((word >> 9) & 15), (int)((word >> 13) & 15));
    znSetModeBit((int)((word >> 5) & 1));
}

// An out-of-range index changes neither the word nor GL; the same holds for the depth and blend
// setters below.
void znSetShadeModel(int index)
{
    if ((unsigned)index >= ZN_SHADE_MODELS)
        return;
    rasterState.modeWord = (rasterState.modeWord & ~(1u << 17)) | (uint32_t)index << 17;
    rgl.ShadeModel(rasterShadeModels[index]);
}

void znSetDepthFunc(int index)
{
    if ((unsigned)index >= ZN_DEPTH_FUNCS)
        return;
    rasterState.modeWord = (rasterState.modeWord & ~(7u << 6)) | (uint32_t)index << 6;
    rgl.DepthFunc(rasterDepthFuncs[index]);
}

// Both factors must be valid, or neither is stored.
void znSetBlendFunc(int source, int destination)
{
    if ((unsigned)source >= ZN_BLEND_FACTORS || (unsigned)destination >= ZN_BLEND_FACTORS)
        return;
    rasterState.modeWord = (rasterState.modeWord & ~(0xFFu << 9)) | (uint32_t)source << 9 |
                           (uint32_t)destination << 13;
    rgl.BlendFunc(rasterBlendFactors[source], rasterBlendFactors[destination]);
}

// Only recorded in bit 5; no GL call is made.
void znSetModeBit(int flag)
{
    rasterState.modeWord = (rasterState.modeWord & ~(1u << 5)) | (uint32_t)(flag & 1) << 5;
}

// Argument 0 is the previous stage's colour, 1 the texture colour and 2 the texture alpha.
// Modulate and add use the first two, and interpolate gives previous × alpha + texture × (1 −
// alpha).
static void setCombineArguments(void)
{
    rgl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
    rgl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    rgl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
    rgl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    rgl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_TEXTURE);
    rgl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
}

// On GL 1.1 the single environment is set directly from the table, with no unit check and nothing
// stored. Otherwise the mode is stored for any configured unit, but GL hears of it only for
// hardware units. For example, 4x modulate sends combine with the table's function and an RGB
// scale of 4.
void znSetTextureEnv(int unit, int mode)
{
    RasterState *rs = &rasterState;
    if ((unsigned)mode >= ZN_TEXTURE_ENVS)
        return;
    if (rs->renderPath == RENDER_PATH_GL11) {
        rgl.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLfloat)rasterTextureEnvs[mode]);
        return;
    }
    if (!rasterValidUnit(unit))
        return;
    rs->unitEnvMode[unit] = mode;
    if (unit >= rasterHardwareUnits())
        return;
    rasterSelectUnit(unit);
    switch (mode) {
    case ZN_TEXENV_REPLACE:
    case ZN_TEXENV_MODULATE:
    case ZN_TEXENV_ADD:
        rgl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLint)rasterTextureEnvs[mode]);
        rgl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
        break;
    case ZN_TEXENV_MODULATE2X:
    case ZN_TEXENV_MODULATE4X:
    case ZN_TEXENV_ADD2X:
    case ZN_TEXENV_ADD4X:
        rgl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        rgl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, (GLint)rasterTextureEnvs[mode]);
        setCombineArguments();
        rgl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE,
                    mode == ZN_TEXENV_MODULATE2X || mode == ZN_TEXENV_ADD2X ? 2.0f : 4.0f);
        break;
    default:
        // Blend: the texture alpha chooses between the previous colour and
        // the texture colour.
        rgl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        rgl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
        setCombineArguments();
        rgl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
        break;
    }
}

// Returns -1 for an invalid unit, so always -1 without a block; otherwise the last stored mode,
// including for units GL never heard of.
int znGetTextureEnv(int unit)
{
    if (!rasterValidUnit(unit))
        return -1;
    return rasterState.unitEnvMode[unit];
}

// Scales 0..1 to 0..255 through truncToInt and keeps only the low byte of the result, so values
// outside 0..1 are not clamped.
static uint32_t packFloat(float value, int shift)
{
    return ((uint32_t)truncToInt(value * 255.0f) & 0xFF) << shift;
}

// Exchanges the red and blue bytes of a packed colour.
static uint32_t swapRedBlue(uint32_t c)
{
    // For example, 0x11223344 becomes 0x11443322.
    return (c & 0xFF00FF00u) | (c >> 16 & 0xFF) | (c & 0xFF) << 16;
}

// Puts alpha from the top byte into out[0], then red, green and blue, matching the alpha-first
// float layout.
static void storeArgb(float *out, uint32_t argb)
{
    out[0] = (float)(argb >> 24 & 0xFF) / 255.0f;
    out[1] = (float)(argb >> 16 & 0xFF) / 255.0f;
    out[2] = (float)(argb >> 8 & 0xFF) / 255.0f;
    out[3] = (float)(argb & 0xFF) / 255.0f;
}

static uint32_t packArgb(float a, float r, float g, float b)
{
    return packFloat(a, 24) | packFloat(r, 16) | packFloat(g, 8) | packFloat(b, 0);
}

// Stores a colour given as floats, with its packed form beside it.
static void storeArgbF(float *out, uint32_t *packed, float a, float r, float g, float b)
{
    out[0] = a;
    out[1] = r;
    out[2] = g;
    out[3] = b;
    *packed = packArgb(a, r, g, b);
}

// GL receives the stored red, green and blue with an alpha of 0, whatever the top byte holds.
void znSetClearColor(uint32_t argb)
{
    RasterState *rs = &rasterState;
    rs->clearPacked = argb;
    storeArgb(rs->clearColor, argb);
    rgl.ClearColor(rs->clearColor[1], rs->clearColor[2], rs->clearColor[3], 0.0f);
}

void znSetClearColorF(float a, float r, float g, float b)
{
    RasterState *rs = &rasterState;
    storeArgbF(rs->clearColor, &rs->clearPacked, a, r, g, b);
    rgl.ClearColor(r, g, b, 0.0f);
}

// Returns the stored packed colour with red and blue exchanged; for example, a set of 0x11223344
// reads back as 0x11443322.
uint32_t znGetClearColor(void)
{
    return swapRedBlue(rasterState.clearPacked);
}

// Reorders the alpha-first floats into GL's red, green, blue, alpha order.
static void sendAmbient(void)
{
    const float *c = rasterState.ambient;
    const GLfloat rgba[4] = {c[1], c[2], c[3], c[0]};
    rgl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, rgba);
}

void znSetAmbientLight(uint32_t argb)
{
    rasterState.ambientPacked = argb;
    storeArgb(rasterState.ambient, argb);
    sendAmbient();
}

void znSetAmbientLightF(float a, float r, float g, float b)
{
    RasterState *rs = &rasterState;
    storeArgbF(rs->ambient, &rs->ambientPacked, a, r, g, b);
    sendAmbient();
}

uint32_t znGetAmbientLight(void)
{
    return swapRedBlue(rasterState.ambientPacked);
}

// Sends the whole fog setup every time: linear mode, the range, the colour, and fragment depth as
// the coordinate source.
static void sendFog(void)
{
    RasterState *rs = &rasterState;
    rgl.Fogi(GL_FOG_MODE, GL_LINEAR);
    rgl.Fogf(GL_FOG_START, rs->fogStart);
    rgl.Fogf(GL_FOG_END, rs->fogEnd);
    rgl.Fogfv(GL_FOG_COLOR, rs->fogColor);
    rgl.Fogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FRAGMENT_DEPTH_EXT);
}

// Unlike the clear and ambient colours, fog colour is kept in red, green, blue, alpha order, as GL
// takes it.
void znSetFogF(float start, float end, float a, float r, float g, float b)
{
    RasterState *rs = &rasterState;
    rs->fogStart = start;
    rs->fogEnd = end;
    rs->fogColor[0] = r;
    rs->fogColor[1] = g;
    rs->fogColor[2] = b;
    rs->fogColor[3] = a;
    sendFog();
}

// Each component keeps only its low byte, so 256 becomes 0 and -1 becomes 255.
void znSetFog(float start, float end, int a, int r, int g, int b)
{
    znSetFogF(start, end, (float)(a & 0xFF) / 255.0f, (float)(r & 0xFF) / 255.0f, (float)(g & 0xFF) / 255.0f,
              (float)(b & 0xFF) / 255.0f);
}

// Packs red into the low byte up to alpha in the top byte, the reverse of the alpha-first packed
// colours.
uint32_t znGetFogColor(void)
{
    const float *c = rasterState.fogColor;
    return packFloat(c[0], 0) | packFloat(c[1], 8) | packFloat(c[2], 16) | packFloat(c[3], 24);
}

float znGetFogStart(void)
{
    return rasterState.fogStart;
}

float znGetFogEnd(void)
{
    return rasterState.fogEnd;
}

// Stored for znGetClearDepth and sent to GL at once.
void znSetClearDepth(float depth)
{
    rasterState.clearDepth = depth;
    rgl.ClearDepth(depth);
}

float znGetClearDepth(void)
{
    return rasterState.clearDepth;
}
