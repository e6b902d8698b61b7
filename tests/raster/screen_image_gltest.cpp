// Screen images on a real context: the pixels land one for one at the
// viewport's lower left (as glDrawPixels puts them), a later image of the
// same size replaces the first, another size or a new context makes a new
// texture, and the render states and texture bindings are as they were.
#include "raster_gl_fixture.h"

#include "raster/primitives.h"
#include "raster/vertex_list.h"

namespace rastertest {
namespace {

// An RGBA image (alpha 0, as the loading screen writes it) in which every
// pixel differs from its neighbours.
std::vector<uint8_t> pattern(int width, int height, int seed)
{
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t *p = &out[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 7 + seed);
            p[1] = static_cast<uint8_t>(y * 11 + seed * 3);
            p[2] = static_cast<uint8_t>((x ^ y) * 13 + seed * 5);
            p[3] = 0;
        }
    return out;
}

class ScreenImageTest : public RasterGlTest {
protected:
    // The RGB of a window rectangle, bottom row first.
    static std::vector<uint8_t> readRgb(int x, int y, int width, int height)
    {
        std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    static std::vector<uint8_t> rgbOf(const std::vector<uint8_t> &rgba)
    {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < rgba.size(); i += 4)
            out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        return out;
    }

    static void clearBlack()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

TEST_F(ScreenImageTest, PixelsLandOneForOneAtTheViewportsLowerLeft)
{
    struct Case {
        int vx, vy, width, height;
    } cases[] = {{0, 0, 37, 23}, {20, 10, 64, 48}, {0, 0, 320, 240}};
    for (const Case &c : cases) {
        setViewportScissor(c.vx, c.vy, 320 - c.vx, 240 - c.vy);
        clearBlack();
        std::vector<uint8_t> image = pattern(c.width, c.height, c.width);
        ASSERT_EQ(znDrawScreenImage(c.width, c.height, image.data()), 1);
        EXPECT_EQ(readRgb(c.vx, c.vy, c.width, c.height), rgbOf(image)) << c.width << "x" << c.height;
        if (c.vx + c.width < 320) {
            EXPECT_EQ(readRgb(c.vx + c.width, c.vy, 1, 1), std::vector<uint8_t>(3, 0)) << "nothing right of it";
        }
        if (c.vy + c.height < 240) {
            EXPECT_EQ(readRgb(c.vx, c.vy + c.height, 1, 1), std::vector<uint8_t>(3, 0)) << "nothing above it";
        }
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ScreenImageTest, EachImageReplacesTheLastWhateverItsSizeOrContext)
{
    setViewportScissor(0, 0, 320, 240);
    std::vector<uint8_t> first = pattern(40, 30, 1), second = pattern(40, 30, 2), wider = pattern(50, 30, 3);
    ASSERT_EQ(znDrawScreenImage(40, 30, first.data()), 1);
    ASSERT_EQ(znDrawScreenImage(40, 30, second.data()), 1);
    EXPECT_EQ(readRgb(0, 0, 40, 30), rgbOf(second)) << "the same size is written over";
    ASSERT_EQ(znDrawScreenImage(50, 30, wider.data()), 1);
    EXPECT_EQ(readRgb(0, 0, 50, 30), rgbOf(wider));

    // A new window is a new context: the kept texture went with the old one.
    ASSERT_EQ(znSetVideoMode(320, 240, 32, 0, 0), 1);
    setViewportScissor(0, 0, 320, 240);
    clearBlack();
    std::vector<uint8_t> again = pattern(50, 30, 6);
    ASSERT_EQ(znDrawScreenImage(50, 30, again.data()), 1);
    EXPECT_EQ(readRgb(0, 0, 50, 30), rgbOf(again));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ScreenImageTest, StatesBindingsAndMatricesAreAsTheyWere)
{
    setViewportScissor(0, 0, 320, 240);
    std::vector<uint8_t> texels = solidBgra(32, 32, 0, 0, 255, 255);
    int texture = znCreateTexture(texels.data(), 32, 32, TEX_FORMAT_RGBA, "red", TEX_FILTER_NEAREST, TEX_FILTER_NEAREST,
                                  TEX_WRAP_REPEAT, TEX_WRAP_REPEAT, 0, 1, nullptr, 0);
    ASSERT_GE(texture, 0);
    znBindTexture(0, texture, 0);
    znEnable(ZN_DEPTH_TEST);
    znEnable(ZN_BLEND);
    znSetTextureEnv(0, ZN_TEXENV_REPLACE);
    float projection[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    uint32_t stateWord = znGetStateFlags(), modeWord = znGetModeFlags();
    float modelview[16], projectionBefore[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore);

    std::vector<uint8_t> image = pattern(16, 16, 4);
    ASSERT_EQ(znDrawScreenImage(16, 16, image.data()), 1);

    EXPECT_EQ(znGetStateFlags(), stateWord);
    EXPECT_EQ(znGetModeFlags(), modeWord);
    EXPECT_EQ(znGetTextureEnv(0), ZN_TEXENV_REPLACE);
    float after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(0, memcmp(after, modelview, sizeof after));
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    EXPECT_EQ(0, memcmp(after, projectionBefore, sizeof after));
    // Binding the texture again really binds it: the manager's cache was
    // not left believing it still bound.
    znBindTexture(0, texture, 0);
    GLint bound = 0;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, znGetTextureSlot(texture)->glName);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ScreenImageTest, NothingIsDrawnWithoutPixelsOrInsideAPrimitive)
{
    setViewportScissor(0, 0, 320, 240);
    std::vector<uint8_t> image = pattern(4, 4, 5);
    EXPECT_EQ(znDrawScreenImage(4, 4, nullptr), 0);
    EXPECT_EQ(znDrawScreenImage(0, 4, image.data()), 0);
    EXPECT_EQ(znDrawScreenImage(4, -1, image.data()), 0);
    znBegin(ZN_TRIANGLE_STRIP, nullptr);
    EXPECT_EQ(znDrawScreenImage(4, 4, image.data()), 0);
    znEnd();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
} // namespace rastertest
