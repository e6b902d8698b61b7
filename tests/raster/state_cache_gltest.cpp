// The render-state cache against a recording GL table over a real context.
#include "raster_gl_fixture.h"

namespace rastertest {
namespace {

using testsupport::glRecorderCalls;
using testsupport::glRecorderClear;
using testsupport::glRecorderCount;

using StateCacheTest = RasterGlTest;

// Depth test is cached, so a repeated enable or disable makes no call; scissor is not cached, and
// each of its enables reaches GL.
TEST_F(StateCacheTest, CachedEnableMakesOneCallUncachedTwo)
{
    record();
    znEnable(ZN_DEPTH_TEST);
    znEnable(ZN_DEPTH_TEST);
    EXPECT_EQ(glRecorderCount("Enable", GL_DEPTH_TEST), 1);
    znEnable(ZN_SCISSOR_TEST);
    znEnable(ZN_SCISSOR_TEST);
    EXPECT_EQ(glRecorderCount("Enable", GL_SCISSOR_TEST), 2);
    znDisable(ZN_DEPTH_TEST);
    znDisable(ZN_DEPTH_TEST);
    EXPECT_EQ(glRecorderCount("Disable", GL_DEPTH_TEST), 1);
    stopRecording();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(StateCacheTest, CachedStatesAgreeWithGl)
{
    // Each code's cached bit and its GL capability must move together, and both calls return 1.
    struct Case {
        int code;
        uint32_t bit;
        GLenum cap;
    } cases[] = {
        {ZN_SCISSOR_TEST, ZN_STATE_SCISSOR, GL_SCISSOR_TEST}, {ZN_CULL_FACE, ZN_STATE_CULL, GL_CULL_FACE},
        {ZN_DEPTH_TEST, ZN_STATE_DEPTH_TEST, GL_DEPTH_TEST},  {ZN_BLEND, ZN_STATE_BLEND, GL_BLEND},
        {ZN_FOG, ZN_STATE_FOG, GL_FOG},                       {ZN_ALPHA_TEST, ZN_STATE_ALPHA_TEST, GL_ALPHA_TEST},
        {ZN_LIGHTING, ZN_STATE_LIGHTING, GL_LIGHTING},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(znEnable(c.code), 1);
        EXPECT_EQ(znIsEnabled(c.code), 1);
        EXPECT_TRUE(znGetStateFlags() & c.bit);
        EXPECT_TRUE(glIsEnabled(c.cap)) << c.code;
        EXPECT_EQ(znDisable(c.code), 1);
        EXPECT_EQ(znIsEnabled(c.code), 0);
        EXPECT_FALSE(glIsEnabled(c.cap)) << c.code;
    }
    // Depth write has no capability of its own; it shows up as the depth write mask.
    znEnable(ZN_DEPTH_WRITE);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    znDisable(ZN_DEPTH_WRITE);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
}

// Codes 8 to 11 and face normals only touch the state word, and codes such as 23, -1 and 40 are
// ignored, so none of them makes a GL call.
TEST_F(StateCacheTest, FlagCodesMakeNoCall)
{
    record();
    for (int code : {ZN_FLAG_8, ZN_FLAG_9, ZN_FLAG_10, ZN_FLAG_11, ZN_FACE_NORMALS}) {
        znEnable(code);
        znDisable(code);
    }
    znEnable(23);
    znEnable(-1);
    znDisable(40);
    EXPECT_EQ(glRecorderCalls().size(), 0u);
    // Face normals read back as 1 either way; its bit is kept by a state word.
    EXPECT_EQ(znIsEnabled(ZN_FACE_NORMALS), 1);
    znEnable(ZN_FACE_NORMALS);
    // znSetStateFlags does not move the face-normals bit: after an enable the bit survives a word
    // of 0, and after a disable a word with the bit does not set it.
    znSetStateFlags(0);
    EXPECT_TRUE(znGetStateFlags() & ZN_STATE_FACE_NORMALS);
    znDisable(ZN_FACE_NORMALS);
    znSetStateFlags(ZN_STATE_FACE_NORMALS);
    EXPECT_FALSE(znGetStateFlags() & ZN_STATE_FACE_NORMALS);
}

TEST_F(StateCacheTest, LightingNeedsAPathAboveGl11)
{
    int path = rasterState.renderPath;
    // On the GL 1.1 path, enabling lighting makes no call and reads back 0, yet disabling it still
    // issues two Disable calls; the path is put back afterwards.
    rasterState.renderPath = RENDER_PATH_GL11;
    record();
    znEnable(ZN_LIGHTING);
    EXPECT_EQ(glRecorderCalls().size(), 0u);
    EXPECT_EQ(znIsEnabled(ZN_LIGHTING), 0);
    znDisable(ZN_LIGHTING);
    EXPECT_EQ(glRecorderCount("Disable"), 2);
    rasterState.renderPath = path;
}

TEST_F(StateCacheTest, StateWordRoundTrip)
{
    uint32_t word = ZN_STATE_BLEND | ZN_STATE_DEPTH_TEST | ZN_STATE_DEPTH_WRITE | ZN_STATE_FLAG_9;
    znSetStateFlags(word);
    EXPECT_EQ(znGetStateFlags(), word);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // ZN_RESET_STATES clears the whole word to 0 and turns the matching GL capabilities off.
    znEnable(ZN_RESET_STATES);
    EXPECT_EQ(znGetStateFlags(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(StateCacheTest, ModeWordSettersAndTableChecks)
{
    znSetDepthFunc(3);
    znSetBlendFunc(4, 5);
    znSetShadeModel(1);
    // The mode word keeps depth func in bits 6 to 8, blend source in 9 to 12, blend destination in
    // 13 to 16 and shade model in bit 17; codes 3, 4 and 5 read back from GL as GL_LEQUAL,
    // GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA.
    uint32_t mode = znGetModeFlags();
    EXPECT_EQ((mode >> 6) & 7, 3u);
    EXPECT_EQ((mode >> 9) & 15, 4u);
    EXPECT_EQ((mode >> 13) & 15, 5u);
    EXPECT_EQ((mode >> 17) & 1, 1u);
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);

    // Codes outside their tables change nothing.
    record();
    znSetBlendFunc(9, 0);
    znSetBlendFunc(0, -1);
    znSetDepthFunc(8);
    znSetShadeModel(2);
    znSetTextureEnv(0, 8);
    znSetTextureEnv(4, 1); // beyond the configured units
    EXPECT_EQ(glRecorderCalls().size(), 0u);
    EXPECT_EQ(znGetModeFlags(), mode);
    // The fixture configured 4 units, so unit 4 has no environment and reads -1.
    EXPECT_EQ(znGetTextureEnv(4), -1);
    stopRecording();

    // Mode bit code 3 sets bit 5 of the word, and code 2 clears it again.
    znSetModeBit(3);
    EXPECT_TRUE(znGetModeFlags() & (1u << 5));
    znSetModeBit(2);
    EXPECT_FALSE(znGetModeFlags() & (1u << 5));
}

TEST_F(StateCacheTest, ClearColourAmbientAndFog)
{
    // 0x80FF0000 clears GL to red 1 with alpha 0, while the getter hands back 0x800000FF: the byte
    // from bits 16 to 23 moves to bits 0 to 7 and the top byte stays.
    znSetClearColor(0x80FF0000u);
    GLfloat c[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 0.0f);
    EXPECT_EQ(znGetClearColor(), 0x800000FFu);
    znSetClearColorF(1.0f, 0.5f, 0.25f, 0.0f);
    // 1.0, 0.5, 0.25 and 0.0 come back as the bytes 0xFF, 0x7F, 0x3F and 0x00; 127.5 and 63.75 are
    // cut down to 127 and 63.
    EXPECT_EQ(znGetClearColor(), 0xFF003F7Fu);

    znSetAmbientLight(0xFF102030u);
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, c);
    EXPECT_NEAR(c[0], 0x10 / 255.0f, 1e-6f);
    EXPECT_NEAR(c[2], 0x30 / 255.0f, 1e-6f);
    EXPECT_NEAR(c[3], 1.0f, 1e-6f);
    // Ambient 0xFF102030 reaches GL as red 0x10/255 and blue 0x30/255 with alpha 1, and reads back
    // with those two bytes swapped as 0xFF302010.
    EXPECT_EQ(znGetAmbientLight(), 0xFF302010u);

    record();
    // Setting fog makes exactly five calls, the last setting the fog coordinate source, and never
    // enables fog itself; the colour 255, 255, 0, 255 reads back as 0xFFFF00FF.
    znSetFog(10.0f, 100.0f, 255, 255, 0, 255);
    const auto &calls = glRecorderCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].name, "Fogi");
    EXPECT_EQ(calls[3].name, "Fogfv");
    EXPECT_EQ(calls[4].arg, (long)GL_FOG_COORDINATE_SOURCE_EXT);
    EXPECT_EQ(glRecorderCount("Enable"), 0);
    stopRecording();
    EXPECT_EQ(znGetFogColor(), 0xFFFF00FFu);
    EXPECT_FLOAT_EQ(znGetFogStart(), 10.0f);
    EXPECT_FLOAT_EQ(znGetFogEnd(), 100.0f);
    glGetFloatv(GL_FOG_END, c);
    EXPECT_FLOAT_EQ(c[0], 100.0f);
    znSetClearDepth(0.5f);
    EXPECT_FLOAT_EQ(znGetClearDepth(), 0.5f);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(StateCacheTest, TextureEnvironments)
{
    struct Case {
        int mode;
        GLint envMode;
        float scale;
    } cases[] = {{ZN_TEXENV_REPLACE, GL_REPLACE, 1}, {ZN_TEXENV_MODULATE, GL_MODULATE, 1}, {ZN_TEXENV_MODULATE2X, GL_COMBINE, 2},
                 {ZN_TEXENV_MODULATE4X, GL_COMBINE, 4}, {ZN_TEXENV_ADD, GL_ADD, 1}, {ZN_TEXENV_ADD2X, GL_COMBINE, 2},
                 {ZN_TEXENV_ADD4X, GL_COMBINE, 4}, {ZN_TEXENV_BLEND, GL_COMBINE, 1}};
    // The doubling and quadrupling modes and blend go through GL_COMBINE with an RGB scale of 2 or
    // 4 (1 for blend); setting unit 1 leaves GL_TEXTURE1 active.
    for (const Case &c : cases) {
        znSetTextureEnv(1, c.mode);
        EXPECT_EQ(znGetTextureEnv(1), c.mode);
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        EXPECT_EQ(active, GL_TEXTURE1);
        GLint env = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        EXPECT_EQ(env, c.envMode) << c.mode;
        GLfloat scale = 0;
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, &scale);
        EXPECT_FLOAT_EQ(scale, c.scale) << c.mode;
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(StateCacheTest, ListModeCodes)
{
    // This driver has buffer objects: code 21 takes the buffer-object path.
    znEnable(ZN_VERTEX_BUFFER_OBJECT_LISTS);
    // List mode sits in bits 2 to 4 of the mode word and is mirrored in caps2: buffer objects give
    // 3, no lists give 4 and command lists give 0.
    EXPECT_EQ((znGetModeFlags() >> 2) & 7, 3u);
    EXPECT_EQ(znGetRenderPath(), RENDER_PATH_BUFFER_OBJECTS);
    int path = znGetRenderPath();
    znEnable(ZN_NO_LISTS);
    EXPECT_EQ((znGetModeFlags() >> 2) & 7, 4u);
    // No vertex-array-range entry points: list mode 3, path unchanged.
    znEnable(ZN_VERTEX_ARRAY_RANGE_LISTS);
    EXPECT_EQ((znGetModeFlags() >> 2) & 7, 3u);
    EXPECT_EQ(znGetRenderPath(), path);
    RasterInfo info;
    znGetRasterInfo(&info);
    EXPECT_EQ((info.caps2 >> RASTER_CAPS2_LIST_MODE_SHIFT) & 7, 3u);
    znEnable(ZN_COMMAND_LISTS);
    EXPECT_EQ((znGetModeFlags() >> 2) & 7, 0u);
    znGetRasterInfo(&info);
    EXPECT_EQ((info.caps2 >> RASTER_CAPS2_LIST_MODE_SHIFT) & 7, 0u);
    // The GL buffer-object entries missing: code 21 gives no lists.
    RasterGl *table = rasterGlDefault();
    // The entry is saved and put back because this is the default table that record() also wraps.
    auto bind = table->BindBufferARB;
    table->BindBufferARB = nullptr;
    znEnable(ZN_VERTEX_BUFFER_OBJECT_LISTS);
    EXPECT_EQ((znGetModeFlags() >> 2) & 7, 4u);
    table->BindBufferARB = bind;
}

} // namespace
} // namespace rastertest
