// Projected shadow textures on a real context: the depth pass, its copy,
// binding with comparison and texture-coordinate generation, unbinding.
#include "raster_gl_fixture.h"

namespace rastertest {
namespace {

using ShadowTest = RasterGlTest;

// Makes a square, size-only texture with no texels and clamped wrap, the kind the depth pass
// copies into; the tests require the returned index to be 0 or more.
int makeShadowMap(const char *name, int size)
{
    return znCreateTexture(nullptr, size, size, TEX_FORMAT_RGBA, name, 1, 1, TEX_WRAP_CLAMP, TEX_WRAP_CLAMP,
                           TEX_OPTION_SIZE_ONLY, 1, nullptr, 0);
}

TEST_F(ShadowTest, DepthPassCopiesIntoASizeOnlyTexture)
{
    int map = makeShadowMap("shadowMap 0 0", 100);
    ASSERT_GE(map, 0);
    const TextureSlot *slot = znGetTextureSlot(map);
    // 100 is cut to the floor size 64, which also matches the fixture's 64 x 64 shadow size.
    EXPECT_EQ(slot->bitmap.width, 64); // floor size
    EXPECT_TRUE(slot->bitmap.flags & TEX_FLAG_SIZE_ONLY);
    int w = 0, h = 0;
    znGetShadowSize(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    GLint internal = 0;
    glBindTexture(GL_TEXTURE_2D, slot->glName);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    // Either depth format passes, since the driver picks the exact one.
    EXPECT_TRUE(internal == GL_DEPTH_COMPONENT24 || internal == GL_DEPTH_COMPONENT);

    znSetPerspective(0, 0, 0, 0, 1, 50, 60, 0.75f, nullptr, nullptr, 0, 0, 0, 0, 0);
    znEnable(ZN_LIGHTING);
    // Bound with a third argument of 0, the map gets no comparison mode; the binding test below
    // passes 1 and reads back compare-to-texture.
    znBindShadowTexture(0, map, 0, 0, 0);
    GLint compare = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, &compare);
    EXPECT_EQ(compare, GL_NONE);
    // Between begin and end only depth is drawn: colour writes and lighting are off, polygon
    // offset is on and the viewport is cut to the 64-wide map.
    znBeginShadowPass();
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_FALSE);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    // End copies the depth and returns 1, then puts back the colour mask, the polygon offset and
    // the 320-wide viewport.
    EXPECT_EQ(znEndShadowPass(), 1);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_TRUE);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)); // on in the state word
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Even when the copy fails and end returns 0, colour writes, fog and the full 320 x 240 viewport
// come back.
TEST_F(ShadowTest, FailedCopyStillRestoresTheDrawingState)
{
    // Not a size-only texture: 32 x 32 texels cannot take the 64 x 64 area.
    std::vector<uint8_t> texels = solidBgra(32, 32, 0, 0, 0, 0);
    int small = znCreateTexture(texels.data(), 32, 32, TEX_FORMAT_RGBA, "small", 0, 0, 1, 1, 0, 1, nullptr, 0);
    ASSERT_GE(small, 0);
    znEnable(ZN_FOG);
    znBindShadowTexture(0, small, 0, 0, 0);
    znBeginShadowPass();
    EXPECT_EQ(znEndShadowPass(), 0);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[3], GL_TRUE);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 240);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ShadowTest, BindingCountsUnitsFromTheLastBind)
{
    int colour = znCreateTexture(solidBgra(32, 32, 1, 1, 1, 255).data(), 32, 32, TEX_FORMAT_RGBA, "wall", 0, 0, 1,
                                 1, 0, 1, nullptr, 0);
    int map0 = makeShadowMap("shadowMap 0 1", 64);
    int map1 = makeShadowMap("shadowMap 1 1", 64);
    ASSERT_GE(map1, 0);
    znSetPerspective(0, 0, 0, 0, 1, 50, 60, 0.75f, nullptr, nullptr, 0, 0, 0, 0, 0);
    znBindShadowTexture(0, map0, 0, 0, 0);
    znBindShadowTexture(1, map1, 0, 0, 0);
    znBindTexture(0, colour, 0);
    znBindTexture(1, -128, 0);
    // After these binds the shadow base unit is 1, so shadow slot 0 uses texture unit 1 and slot 1
    // uses unit 2, as the recorded ActiveTextureARB calls show.
    EXPECT_EQ(znGetShadowBaseUnit(), 1);

    record();
    // The 1.5 passed here reads back as the polygon offset factor.
    znBindShadowTexture(0, map0, 1, 1.5f, 2.0f);
    size_t calls = testsupport::glRecorderCalls().size();
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(testsupport::glRecorderCount("ActiveTextureARB", GL_TEXTURE1), 1);
    znBindShadowTexture(0, map0, 1, 1.5f, 2.0f);
    EXPECT_EQ(testsupport::glRecorderCalls().size(), calls); // the same texture again: nothing
    znBindShadowTexture(1, map1, 1, 1.5f, 2.0f);
    EXPECT_EQ(testsupport::glRecorderCount("ActiveTextureARB", GL_TEXTURE2), 1);
    stopRecording();

    glActiveTexture(GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_Q));
    GLint compare = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, &compare);
    EXPECT_EQ(compare, GL_COMPARE_R_TO_TEXTURE_ARB);
    GLfloat offset = 0;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offset);
    EXPECT_FLOAT_EQ(offset, 1.5f);

    // Unbinding slot 0 forgets slots 1..7 and turns their units off.
    glActiveTexture(GL_TEXTURE2);
    znBindShadowTexture(0, -1, 1, 0, 0);
    EXPECT_EQ(rasterState.shadowTable[1], -1);
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE2);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    record();
    // The unbind cleared the cache for this slot, so the same binding is issued to GL again.
    znBindShadowTexture(1, map1, 1, 0, 0);
    EXPECT_GT(testsupport::glRecorderCalls().size(), 0u); // re-specified after the unbind
    testsupport::glRecorderClear();
    // Slots 8 and -1 lie outside the eight configured shadow maps and must make no GL call.
    znBindShadowTexture(8, map1, 1, 0, 0);
    znBindShadowTexture(-1, map1, 1, 0, 0);
    EXPECT_EQ(testsupport::glRecorderCalls().size(), 0u);
    stopRecording();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
} // namespace rastertest
