// The kept screen on a real context: whether the screen holds nothing but
// its last whole clear, a copy of colour and depth kept and put back pixel
// for pixel, when there is no copy to put back, and the stamps that tell a
// texture written again from the one that was kept.
#include "raster_gl_fixture.h"

#include <functional>
#include <map>
#include <set>

#include "raster/list_memory.h"
#include "raster/mesh_draw.h"
#include "raster/primitives.h"
#include "raster/vertex_list.h"

namespace rastertest {
namespace {

constexpr int W = 320;
constexpr int H = 240;

struct Rect {
    float x0, y0, x1, y1;
};

class KeptScreenTest : public RasterGlTest {
protected:
    void SetUp() override
    {
        RasterGlTest::SetUp();
        if (HasFatalFailure())
            return;
        useWholeWindow(W, H);
    }

    // Window pixels from the lower left over the whole window, depth test
    // (less) and depth writes on, no other state, no texture.
    static void useWholeWindow(int width, int height)
    {
        setViewportScissor(0, 0, width, height);
        znSetOrthoProjection(0.0f, (float)width, 0.0f, (float)height, -1.0f, 1.0f, 0.0f);
        znDisable(ZN_SCISSOR_TEST);
        znDisable(ZN_BLEND);
        znDisable(ZN_LIGHTING);
        znDisable(ZN_CULL_FACE);
        znDisable(ZN_FOG);
        znEnable(ZN_DEPTH_TEST);
        znEnable(ZN_DEPTH_WRITE);
        znSetDepthFunc(1); // less
        znBindTexture(0, -128, 0);
    }

    // A flat quad; under the projection above its depth is (1 - z) / 2.
    static void quad(Rect r, float z, float red, float green, float blue)
    {
        znBegin(ZN_TRIANGLE_STRIP, nullptr);
        for (int corner = 0; corner < 4; corner++)
            znSetQuadColor(1.0f, red, green, blue);
        znDrawQuad(r.x0, r.y0, r.x1, r.y1, z, z, z, z);
        znEnd();
    }

    // Colour and depth of the whole screen, with nothing in the way.
    static void wholeClear(uint32_t argb, float depth)
    {
        znDisable(ZN_SCISSOR_TEST);
        znEnable(ZN_DEPTH_WRITE);
        znSetClearColor(argb);
        znSetClearDepth(depth);
        znClear(3);
    }

    static std::vector<uint8_t> readColour(int x, int y, int width, int height)
    {
        std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    static std::vector<uint32_t> readDepth(int x, int y, int width, int height)
    {
        std::vector<uint32_t> out(static_cast<size_t>(width) * height);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(x, y, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, out.data());
        return out;
    }

    static float depthAt(int x, int y)
    {
        float depth = -1.0f;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    }

    // Red, green, blue of one pixel packed as the clear colour is given
    // back (red in the low byte).
    static uint32_t rgbAt(int x, int y)
    {
        std::vector<uint8_t> p = readColour(x, y, 1, 1);
        return p[0] | p[1] << 8 | p[2] << 16;
    }

    // Two colours packed as rgbAt gives them, channel by channel within one
    // step (the driver may round a clear colour down).
    static void expectNearRgb(uint32_t got, uint32_t want)
    {
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR((int)(got >> shift & 0xFF), (int)(want >> shift & 0xFF), 1)
                << std::hex << got << " for " << want;
    }

    // Keeps a picture (a quad off-centre vertically, over a clear), wipes
    // the screen, puts the copy back and expects the very same colour and
    // depth bytes everywhere. during() sets the states around the keep and
    // the put-back.
    void expectRoundTrip(const std::function<void()> &during, const char *what)
    {
        SCOPED_TRACE(what);
        const Rect kept = {200, 150, 260, 210};
        wholeClear(0xFF203040u, 0.75f);
        quad(kept, 0.0f, 0.2f, 0.8f, 0.4f); // depth 0.5
        const uint32_t clearRgb = rgbAt(100, 100), quadRgb = rgbAt(230, 180);
        expectNearRgb(clearRgb, 0x403020u);
        ASSERT_EQ(rgbAt(230, 240 - 1 - 180), clearRgb) << "where a copy turned over would put the quad";
        ASSERT_NE(quadRgb, clearRgb);
        std::vector<uint8_t> colour = readColour(0, 0, W, H);
        std::vector<uint32_t> depth = readDepth(0, 0, W, H);
        GLint texture = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);

        if (during)
            during();
        ASSERT_EQ(znKeepScreen(), 1);
        useWholeWindow(W, H);
        wholeClear(0xFF405060u, 1.0f);
        quad({40, 40, 300, 220}, 0.9f, 1.0f, 1.0f, 0.0f);
        if (during)
            during();
        ASSERT_EQ(znRestoreScreen(), 1);

        GLint framebuffer = -1, bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(framebuffer, 0);
        EXPECT_EQ(bound, texture) << "the texture bound stays bound";
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, znIsEnabled(ZN_SCISSOR_TEST) == 1);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        useWholeWindow(W, H);
        EXPECT_TRUE(readColour(0, 0, W, H) == colour) << "colour bytes differ";
        EXPECT_TRUE(readDepth(0, 0, W, H) == depth) << "depth values differ";
        EXPECT_EQ(rgbAt(230, 180), quadRgb);
        EXPECT_EQ(rgbAt(230, 240 - 1 - 180), clearRgb);
        EXPECT_NEAR(depthAt(230, 180), 0.5f, 1e-6f);
        EXPECT_NEAR(depthAt(100, 100), 0.75f, 1e-6f);

        // The depth that came back decides what is seen: a quad between
        // the kept quad and the clear shows only where the clear was.
        quad({180, 130, 300, 230}, -0.25f, 1.0f, 0.0f, 1.0f); // depth 0.625
        EXPECT_EQ(rgbAt(230, 180), quadRgb);
        EXPECT_EQ(rgbAt(190, 140), 0xFF00FFu);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
};

TEST_F(KeptScreenTest, OnlyAWholeClearLeavesTheScreenClear)
{
    // A whole clear gives its colour (as znGetClearColor packs it, which is
    // what the screen shows) and depth.
    wholeClear(0xFF336699u, 0.75f);
    uint32_t colour = 0;
    float depth = 0.0f;
    ASSERT_EQ(znScreenIsClear(&colour, &depth), 1);
    EXPECT_EQ(colour, znGetClearColor());
    expectNearRgb(rgbAt(17, 203), colour & 0xFFFFFFu);
    EXPECT_EQ(depth, 0.75f);
    EXPECT_NEAR(depthAt(17, 203), 0.75f, 1e-6f);
    EXPECT_EQ(znScreenIsClear(nullptr, nullptr), 1);

    // What each case draws with.
    std::vector<uint8_t> listBlock(3 * 20, 0);
    int list = znBeginList(listBlock.data(), 3, 1);
    const float xs[3] = {10, 300, 10}, ys[3] = {10, 10, 200};
    for (int i = 0; i < 3; i++) {
        znColor4ub(255, 255, 0, 0);
        znNormal3f(0, 0, 1);
        znVertex3f(xs[i], ys[i], 0);
    }
    znEndList();
    znSetListVertices(list, listBlock.data(), nullptr);
    ASSERT_GE(list, 0);
    std::vector<uint8_t> block2D(3 * 24, 0);
    int list2D = znBegin2DList(block2D.data(), 3, 0);
    for (int i = 0; i < 3; i++) {
        znColor4ub(255, 0, 255, 0);
        znTexCoord2f(0, 0, 0);
        znVertex3f(xs[i], ys[i], 0);
    }
    znEnd2DList();
    znSet2DListVertices(list2D, block2D.data());
    ASSERT_GE(list2D, 0);
    const uint16_t indices[3] = {2, 1, 0};
    std::vector<uint8_t> image(8 * 8 * 4, 0x80);
    int shadowMap = znCreateTexture(nullptr, 64, 64, TEX_FORMAT_RGBA, "shadowMap 0 0", 1, 1, TEX_WRAP_CLAMP,
                                    TEX_WRAP_CLAMP, TEX_OPTION_SIZE_ONLY, 1, nullptr, 0);
    ASSERT_GE(shadowMap, 0);

    struct Case {
        const char *what;
        std::function<void()> operation;
        bool clear;
    } cases[] = {
        {"nothing", [] {}, true},
        {"another clear colour set", [] { znSetClearColor(0xFF000000u); }, true},
        {"the screen kept", [] { EXPECT_EQ(znKeepScreen(), 1); }, true},
        {"the screen added to the accumulation", [] { znAccum(0, 0.5f); }, true},
        {"the accumulation buffer cleared", [] { znClear(4); }, true},
        {"a quad", [] { quad({20, 20, 60, 60}, 0.0f, 1, 1, 1); }, false},
        {"a vertex list", [&] { znDrawList(list, 0, 3, ZN_TRIANGLES, nullptr, nullptr, 0, 0); }, false},
        {"an indexed vertex list", [&] { EXPECT_EQ(znDrawIndexedList(list, indices, 3, ZN_TRIANGLES, nullptr), 1); },
         false},
        {"a 2D list", [&] { znDraw2DList(list2D, 0, 3, ZN_TRIANGLES, nullptr); }, false},
        {"the accumulation returned",
         [] {
             znAccum(1, 1.0f);
             znAccum(4, 1.0f);
         },
         false},
        {"a screen image", [&] { EXPECT_EQ(znDrawScreenImage(8, 8, image.data()), 1); }, false},
        {"a swap", [] { znSwapBuffers(1); }, false},
        {"the colour cleared alone", [] { znClear(1); }, false},
        {"the depth cleared alone", [] { znClear(2); }, false},
        {"a clear under the scissor test",
         [] {
             znEnable(ZN_SCISSOR_TEST);
             znClear(3);
         },
         false},
        {"a clear with depth writes off",
         [] {
             znDisable(ZN_DEPTH_WRITE);
             znClear(3);
         },
         false},
        {"a clear inside a shadow pass",
         [&] {
             znBindShadowTexture(0, shadowMap, 0, 0, 0);
             znBeginShadowPass();
             znClear(3);
             EXPECT_EQ(znEndShadowPass(), 1);
             znBindShadowTexture(0, -1, 1, 0, 0);
         },
         false},
        {"the kept copy put back",
         [] {
             EXPECT_EQ(znKeepScreen(), 1);
             EXPECT_EQ(znRestoreScreen(), 1);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        useWholeWindow(W, H);
        wholeClear(0xFF102030u, 0.5f);
        uint32_t cleared = znGetClearColor();
        c.operation();
        colour = 0;
        depth = 0.0f;
        ASSERT_EQ(znScreenIsClear(&colour, &depth), c.clear ? 1 : 0);
        if (c.clear) {
            EXPECT_EQ(colour, cleared) << "the colour of the clear, not the one set since";
            EXPECT_EQ(depth, 0.5f);
        }
        // A new whole clear, whatever came before, makes it clear again.
        wholeClear(0xFF605040u, 0.25f);
        ASSERT_EQ(znScreenIsClear(&colour, &depth), 1);
        EXPECT_EQ(colour, znGetClearColor());
        EXPECT_EQ(depth, 0.25f);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(KeptScreenTest, AKeptCopyComesBackByteForByte)
{
    struct Case {
        const char *what;
        std::function<void()> during;
    } cases[] = {
        {"states as drawn", nullptr},
        {"the scissor test on over a corner",
         [] {
             znEnable(ZN_SCISSOR_TEST);
             setViewportScissor(10, 10, 40, 40);
         }},
        {"depth writes off", [] { znDisable(ZN_DEPTH_WRITE); }},
    };
    for (const Case &c : cases) {
        useWholeWindow(W, H);
        expectRoundTrip(c.during, c.what);
    }
}

TEST_F(KeptScreenTest, TheCopyCoversTheWholeWindowOnTheEmulatedArcadeMonitor)
{
    // The arcade screen is a portrait strip in the middle of the window;
    // the window around it is the screen all the same.
    znEnable(ZN_ARCADE_EMULATION_MONITOR);
    RasterBitmap screen{};
    znGetScreenDesc(&screen);
    ASSERT_LT(screen.width, 200) << "the kept quad lies right of the logical width";
    ASSERT_EQ(screen.videoWidth, W);
    useWholeWindow(W, H);
    expectRoundTrip(nullptr, "emulated arcade monitor");
}

TEST_F(KeptScreenTest, NothingIsPutBackWithoutACopyOfTheScreensSize)
{
    EXPECT_EQ(znRestoreScreen(), 0) << "nothing kept";

    wholeClear(0xFF000000u, 1.0f);
    ASSERT_EQ(znKeepScreen(), 1);
    znReleaseKeptScreen();
    EXPECT_EQ(znRestoreScreen(), 0) << "released";

    // Not between znBegin and znEnd; refusing there does not refuse later.
    znBegin(ZN_TRIANGLE_STRIP, nullptr);
    EXPECT_EQ(znKeepScreen(), 0);
    EXPECT_EQ(znRestoreScreen(), 0);
    znEnd();
    ASSERT_EQ(znKeepScreen(), 1);
    EXPECT_EQ(znRestoreScreen(), 1);

    // A new window is a new context: the copy went with the old one, at
    // the same size as at another.
    const int sizes[][2] = {{W, H}, {400, 300}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(size[0]);
        wholeClear(0xFF000000u, 1.0f);
        ASSERT_EQ(znKeepScreen(), 1);
        ASSERT_EQ(znSetVideoMode(size[0], size[1], 32, 0, 0), 1);
        EXPECT_EQ(znScreenIsClear(nullptr, nullptr), 0);
        EXPECT_EQ(znRestoreScreen(), 0);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }

    // A copy made at the new size covers it to its far corner.
    useWholeWindow(400, 300);
    wholeClear(0xFF0000FFu, 1.0f);
    quad({380, 280, 400, 300}, 0.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_EQ(rgbAt(399, 299), 0x0000FFu);
    const uint32_t clearRgb = rgbAt(0, 0);
    ASSERT_EQ(znKeepScreen(), 1);
    wholeClear(0xFF00FF00u, 1.0f);
    ASSERT_EQ(znRestoreScreen(), 1);
    EXPECT_EQ(rgbAt(399, 299), 0x0000FFu);
    EXPECT_EQ(rgbAt(0, 0), clearRgb);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(KeptScreenTest, EveryTextureWriteGivesItsSlotANewStamp)
{
    // Every stamp a slot (by index) has had, through release and reuse.
    std::map<int, std::set<uint32_t>> had;
    auto expectNewStamp = [&](int index, const char *what) {
        SCOPED_TRACE(what);
        ASSERT_GE(index, 0);
        uint32_t stamp = znGetTextureSlot(index)->stamp;
        std::set<uint32_t> &stamps = had[index];
        stamps.insert(0); // a slot never written
        EXPECT_TRUE(stamps.insert(stamp).second) << "stamp " << stamp << " again";
    };
    auto expectSameStamp = [&](int index, uint32_t stamp, const char *what) {
        EXPECT_EQ(znGetTextureSlot(index)->stamp, stamp) << what;
    };
    auto make = [](const char *name, uint8_t grey, int keepCopy) {
        std::vector<uint8_t> texels = solidBgra(32, 32, grey, grey, grey, 255);
        return znCreateTexture(texels.data(), 32, 32, TEX_FORMAT_RGBA, name, TEX_FILTER_NEAREST, TEX_FILTER_NEAREST,
                               TEX_WRAP_REPEAT, TEX_WRAP_REPEAT, 0, 1, nullptr, keepCopy);
    };

    int a = make("a", 10, 1);
    expectNewStamp(a, "made");
    znSetTextureParams(a, TEX_FILTER_NEAREST, TEX_FILTER_NEAREST, TEX_WRAP_CLAMP, TEX_WRAP_CLAMP, 0, nullptr);
    expectNewStamp(a, "parameters set");
    znSetTextureParams(a, TEX_FILTER_NEAREST, TEX_FILTER_NEAREST, TEX_WRAP_CLAMP, TEX_WRAP_CLAMP, 0, nullptr);
    expectNewStamp(a, "the same parameters set again");
    wholeClear(0xFF808080u, 1.0f);
    znCopyToTexture(a, 0, 0, 32, 32);
    expectNewStamp(a, "copied from the screen");
    int b = make("b", 20, 0);
    expectNewStamp(b, "another made");

    // Using a texture writes nothing: a picture drawn with it stays the same.
    uint32_t stamp = znGetTextureSlot(a)->stamp;
    EXPECT_EQ(make("a", 99, 1), a);
    expectSameStamp(a, stamp, "shared by name");
    znBindTexture(0, a, 0);
    quad({0, 0, 32, 32}, 0.0f, 1, 1, 1);
    znBindTexture(0, -128, 0);
    RasterBitmap locked;
    ASSERT_EQ(znLockTexture(a, &locked), 1);
    znUnlockTexture(a);
    expectSameStamp(a, stamp, "bound, drawn with, locked");

    // A new context uploads the kept texels again.
    ASSERT_EQ(znSetVideoMode(W, H, 32, 0, 0), 1);
    expectNewStamp(a, "uploaded again in a new context");

    // A released slot made into a new texture never shows an old stamp.
    znReleaseTexture(b);
    int c = make("c", 30, 0);
    ASSERT_EQ(c, b) << "the freed slot is the one taken";
    expectNewStamp(c, "a new texture in a used slot");
    znReleaseTexture(a);
    znReleaseTexture(a);
    int d = make("d", 40, 1);
    ASSERT_EQ(d, a);
    expectNewStamp(d, "a new texture in another used slot");
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
} // namespace rastertest
