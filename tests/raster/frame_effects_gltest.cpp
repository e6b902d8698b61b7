// Frame effects on a real context: glow, soft focus and trail change the
// pixels read back as described, the tile grids follow the viewport, and
// the render states are as they were after the effect.
#include "raster_gl_fixture.h"

#include <functional>

#include "raster/primitives.h"
#include "raster/vertex_list.h"

namespace rastertest {
namespace {

constexpr int W = 320;
constexpr int H = 240;

class FrameEffectsTest : public RasterGlTest {
protected:
    // Tile grids are released before the base TearDown, so no test starts with grids that another
    // test built. The last test relies on a release reading back as 0 by 0.
    void TearDown() override
    {
        znReleaseFrameEffectTiles();
        RasterGlTest::TearDown();
    }

    // A white (grey) rectangle in window pixels from the lower left.
    static void paint(float x0, float y0, float x1, float y1, float grey = 1.0f)
    {
        znBegin(ZN_TRIANGLE_STRIP, nullptr);
        // One colour call for each corner of the quad. All four are the same, so the rectangle is
        // flat.
        for (int corner = 0; corner < 4; corner++)
            znSetQuadColor(1.0f, grey, grey, grey);
        znDrawQuad(x0, y0, x1, y1, 0.0f, 0.0f, 0.0f, 0.0f);
        znEnd();
    }

    // One frame: begin with the mode, a black screen, the drawing, end.
    static void frame(int mode, const std::function<void()> &draw)
    {
        // The tests use mode 0 for no effect, 1 for glow, 2 for soft focus and 3 for trail.
        znRasterBeginFrame(mode);
        znSetOrthoProjection(0.0f, (float)W, 0.0f, (float)H, -1.0f, 1.0f, 0.0f);
        znDisable(ZN_DEPTH_TEST);
        znDisable(ZN_BLEND);
        znDisable(ZN_LIGHTING);
        // The screen is cleared to black, so any red outside the drawn shapes comes from the
        // effect.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // A null draw leaves a black frame. The trail test uses this to watch the last picture
        // fade.
        if (draw)
            draw();
        // The effect shows in what is read back after this call.
        znRasterEndFrame();
    }

    static int red(int x, int y)
    {
        // Zeroed, so a read that writes nothing gives 0.
        uint8_t p[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        // paint sets red, green and blue to the same grey, so red alone stands for the pixel.
        return p[0];
    }
};

TEST_F(FrameEffectsTest, GlowSpreadsLightIntoTheDarkAroundIt)
{
    // A 40 by 40 square centred on (160, 120). Its right edge is at x 180, so x 183 is 3 pixels
    // out and x 188 is 8 pixels out.
    auto square = [] { paint(140, 100, 180, 140); };
    frame(0, square);
    EXPECT_EQ(red(186, 120), 0);
    EXPECT_EQ(red(160, 120), 255);

    frame(1, square);
    EXPECT_EQ(red(160, 120), 255);
    EXPECT_GT(red(183, 120), 12);
    EXPECT_GT(red(188, 120), 2);
    EXPECT_GT(red(183, 120), red(188, 120)) << "the glow fades with distance";
    EXPECT_LE(red(20, 20), 1);
    EXPECT_LE(red(300, 220), 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(FrameEffectsTest, SoftFocusBlursEdgesAndKeepsFlatAreas)
{
    // The left half is white and the edge is at x 160. x 157 and x 163 lie 3 pixels on either
    // side, while x 40 and x 300 are far from the edge.
    auto half = [] { paint(0, 0, 160, 240); };
    frame(0, half);
    EXPECT_EQ(red(157, 120), 255);
    EXPECT_EQ(red(163, 120), 0);

    frame(2, half);
    EXPECT_NEAR(red(40, 120), 255, 4);
    EXPECT_LT(red(157, 120), 235);
    EXPECT_GT(red(163, 120), 10);
    EXPECT_LE(red(300, 120), 2);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(FrameEffectsTest, TrailBlendsThePreviousFrameOverTheNewOne)
{
    auto left = [] { paint(20, 100, 60, 140); };
    auto right = [] { paint(260, 100, 300, 140); };
    // The result is share × previous + (1 − share) × new. With a share of 0.5, frame two gives 0.5
    // × 255 ≈ 128 at both squares. The empty frame then gives 0.5 × 128 = 64.
    frame(3, left);
    EXPECT_EQ(red(40, 120), 255) << "the first frame has no trail";
    frame(3, right);
    EXPECT_NEAR(red(40, 120), 128, 3);
    EXPECT_NEAR(red(280, 120), 128, 3);
    frame(3, nullptr);
    EXPECT_NEAR(red(40, 120), 64, 3);
    EXPECT_NEAR(red(280, 120), 64, 3);

    // A frame without the effect breaks the trail; a smaller share fades
    // faster.
    frame(0, left);
    RasterFrameEffect params;
    znGetFrameEffect(&params);
    // The trail share starts at 0.5.
    EXPECT_FLOAT_EQ(params.trail, 0.5f);
    params.trail = 0.25f;
    znSetFrameEffect(&params);
    frame(3, right);
    // frame(0) broke the trail, so this frame starts a new one and nothing of the left square
    // remains.
    EXPECT_EQ(red(40, 120), 0);
    EXPECT_EQ(red(280, 120), 255);
    frame(3, nullptr);
    // 0.25 × 255 + 0.75 × 0 ≈ 64.
    EXPECT_NEAR(red(280, 120), 64, 3);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(FrameEffectsTest, TileGridsFollowTheViewportAndStatesSurvive)
{
    int columns = -1, rows = -1;
    // No effect frame has run yet, so there is no grid.
    znGetFrameEffectTiles(0, &columns, &rows);
    EXPECT_EQ(columns, 0);
    frame(1, nullptr);
    struct Expect {
        int columns, rows;
    } small[4] = {{2, 1}, {1, 1}, {1, 1}, {1, 1}}, large[4] = {{3, 3}, {2, 2}, {1, 1}, {1, 1}};
    for (int level = 0; level < ZN_FRAME_EFFECT_LEVELS; level++) {
        znGetFrameEffectTiles(level, &columns, &rows);
        EXPECT_EQ(columns, small[level].columns) << level;
        EXPECT_EQ(rows, small[level].rows) << level;
    }
    setViewportScissor(0, 0, 600, 520);
    // The grids are read between begin and end, after the begin has rebuilt them for the new
    // viewport.
    znRasterBeginFrame(2);
    for (int level = 0; level < ZN_FRAME_EFFECT_LEVELS; level++) {
        znGetFrameEffectTiles(level, &columns, &rows);
        EXPECT_EQ(columns, large[level].columns) << level;
        EXPECT_EQ(rows, large[level].rows) << level;
    }
    znRasterEndFrame();
    setViewportScissor(0, 0, W, H);

    // The effect leaves the render states, blend factors and unit 0's
    // environment as the frame had them.
    znRasterBeginFrame(1);
    znEnable(ZN_DEPTH_TEST);
    znEnable(ZN_BLEND);
    znSetBlendFunc(4, 5);
    znSetTextureEnv(0, ZN_TEXENV_ADD);
    // These flags are captured after the changes, so the check shows that the effect puts back the
    // frame's own states rather than defaults.
    uint32_t state = znGetStateFlags();
    uint32_t mode = znGetModeFlags();
    znRasterEndFrame();
    EXPECT_EQ(znGetStateFlags(), state);
    EXPECT_EQ(znGetModeFlags(), mode);
    EXPECT_EQ(znGetTextureEnv(0), ZN_TEXENV_ADD);
    // Checked in GL itself, not only in the cached flags.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // A release empties every grid, and level 0 then reads 0 by 0.
    znReleaseFrameEffectTiles();
    znGetFrameEffectTiles(0, &columns, &rows);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
} // namespace rastertest
