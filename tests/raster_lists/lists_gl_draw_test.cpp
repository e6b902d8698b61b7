// Vertex lists drawn on a real context (Mesa under Xvfb) and read back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raster/list_memory.h"
#include "raster/mesh_draw.h"
#include "raster/primitives.h"
#include "raster/raster_gl_fixture.h"
#include "raster/vertex_list.h"
#include "raster/vertex_lists_local.h"

namespace liststest {
namespace {

// Channels are ints so EXPECT_NEAR can compare read-back bytes with a tolerance.
struct Rgba {
    int r, g, b, a;
};

// Solid 32x32 texture in the given colour (no alpha channel kept).
static int solidTexture(const char *name, uint8_t r, uint8_t g, uint8_t b)
{
    // solidBgra takes blue, green, red in that order, hence the swapped arguments.
    std::vector<uint8_t> pixels = rastertest::solidBgra(32, 32, b, g, r, 255);
    return znCreateTexture(pixels.data(), 32, 32, TEX_FORMAT_RGBA, name, 0, 0, 1, 1, 0, 1, nullptr, 0);
}

// Left half green, right half blue.
static int splitTexture(void)
{
    // Every pixel starts green in BGRA order; columns 16 to 31 then get blue 255 and green 0.
    std::vector<uint8_t> pixels = rastertest::solidBgra(32, 32, 0, 255, 0, 255);
    for (int y = 0; y < 32; y++)
        for (int x = 16; x < 32; x++) {
            uint8_t *p = pixels.data() + (y * 32 + x) * 4;
            p[0] = 255;
            p[1] = 0;
        }
    return znCreateTexture(pixels.data(), 32, 32, TEX_FORMAT_RGBA, "split", 0, 0, 1, 1, 0, 1, nullptr, 0);
}

class ListsGl : public rastertest::RasterGlTest {
protected:
    void SetUp() override
    {
        RasterGlTest::SetUp();
        // The base setup can fail without a context; returning keeps the rest from calling GL.
        if (HasFatalFailure())
            return;
        // Identity projection and modelview map list coordinates −1 to 1 straight onto the window.
        // Depth, culling, blending and lighting are off, so each pixel shows the last triangle
        // drawn there.
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        znLoadProjectionMatrix(identity);
        znLoadModelviewMatrix(identity);
        znDisable(ZN_DEPTH_TEST);
        znDisable(ZN_CULL_FACE);
        znDisable(ZN_BLEND);
        znDisable(ZN_LIGHTING);
        znBindTexture(0, -128, 0);
        clear();
    }

    void TearDown() override
    {
        // CompactionKeepsListsDrawing points these entries of the shared default table at a static
        // block; clearing them keeps later tests from using it.
        RasterListGl *table = rasterListGlDefault();
        table->AllocateMemoryNV = nullptr;
        table->FreeMemoryNV = nullptr;
        RasterGlTest::TearDown();
    }

    static void clear()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    static Rgba pixel(int x, int y)
    {
        // glFinish waits for the draws; pack alignment 1 suits one 4-byte pixel. x and y count
        // from the lower-left corner.
        uint8_t p[4] = {0, 0, 0, 0};
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

    static void expectPixel(int x, int y, Rgba want, const char *what)
    {
        Rgba got = pixel(x, y);
        // Each colour channel may be off by 3; alpha is not checked.
        EXPECT_NEAR(got.r, want.r, 3) << what << " at " << x << "," << y;
        EXPECT_NEAR(got.g, want.g, 3) << what << " at " << x << "," << y;
        EXPECT_NEAR(got.b, want.b, 3) << what << " at " << x << "," << y;
    }

    // Sets a list mode through its state code (3: buffer objects).
    static void useMode(int mode)
    {
        // Unlike the fake-GL helper, index 3 here selects buffer-object lists.
        static const int codes[] = {ZN_COMMAND_LISTS, ZN_DISPLAY_LISTS, ZN_VERTEX_ARRAY_LISTS,
                                    ZN_VERTEX_BUFFER_OBJECT_LISTS, ZN_NO_LISTS};
        znEnable(codes[mode]);
    }

    // The lower-left half of the screen, with coordinates for units units,
    // or the upper-right half when upper.
    static int recordHalf(std::vector<uint8_t> &block, int units, uint8_t r, uint8_t g, uint8_t b, bool upper)
    {
        // Each vertex takes 20 bytes plus 8 per texture unit.
        block.assign((size_t)3 * (20 + 8 * units), 0);
        int list = znBeginList(block.data(), 3, 1);
        // (−1, −1), (1, −1), (−1, 1) cover the lower-left half; negating both gives (1, 1), (−1,
        // 1), (1, −1), the upper-right half.
        const float xs[3] = {-1, 1, -1};
        const float ys[3] = {-1, -1, 1};
        for (int i = 0; i < 3; i++) {
            float x = upper ? -xs[i] : xs[i];
            float y = upper ? -ys[i] : ys[i];
            znColor4ub(255, r, g, b);
            znNormal3f(0, 0, 1);
            for (int u = 0; u < units; u++)
                znTexCoord2f(u, (x + 1) * 0.5f, (y + 1) * 0.5f);
            znVertex3f(x, y, 0);
        }
        znEndList();
        znSetListVertices(list, block.data(), nullptr);
        return list;
    }

    static void draw(int list, int flags = 0, int scale = 0)
    {
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // No colour data is passed, so the recorded colours are used.
        znDrawList(list, 0, 3, ZN_TRIANGLES, identity, nullptr, scale, flags);
    }
};

TEST_F(ListsGl, ColouredAndTexturedTrianglesInEveryMode)
{
    EXPECT_EQ(znGetRenderPath(), RENDER_PATH_BUFFER_OBJECTS) << "llvmpipe offers buffer objects";
    int texture = splitTexture();
    ASSERT_GE(texture, 0);
    for (int mode = 0; mode <= 3; mode++) {
        useMode(mode);
        // Bits 2 to 4 of the mode flags hold the mode number.
        ASSERT_EQ((znGetModeFlags() >> 2) & 7, (uint32_t)mode);
        std::vector<uint8_t> colouredBlock, texturedBlock;
        int coloured = recordHalf(colouredBlock, 0, 255, 0, 0, false);
        int textured = recordHalf(texturedBlock, 1, 255, 255, 255, true);
        ASSERT_GE(coloured, 0);
        ASSERT_GE(textured, 0);
        if (mode == 3) {
            EXPECT_TRUE(znGetList(coloured)->flags & LIST_FLAG_UPLOADED);
        }

        clear();
        znBindTexture(0, -128, 0);
        draw(coloured);
        // White vertices modulated by the split texture keep the texel colour.
        znBindTexture(0, texture, 0);
        znSetTextureEnv(0, ZN_TEXENV_MODULATE);
        draw(textured);
        znBindTexture(0, -128, 0);
        char what[32];
        snprintf(what, sizeof what, "mode %d", mode);
        // (40, 40) and (200, 20) lie below the diagonal, in the red half.
        expectPixel(40, 40, {255, 0, 0, 255}, what);
        expectPixel(200, 20, {255, 0, 0, 255}, what);
        // Upper-right half: s from the screen x, green left of the middle.
        expectPixel(120, 220, {0, 255, 0, 255}, what);
        expectPixel(280, 200, {0, 0, 255, 255}, what);
        znDeleteList(coloured, 3);
        znDeleteList(textured, 3);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ListsGl, SwitchingModesKeepsRecordedListsDrawing)
{
    useMode(2);
    std::vector<uint8_t> block;
    int list = recordHalf(block, 0, 0, 0, 255, false);
    // Recorded once under mode 2, the list must still draw blue after each switch, including back
    // to modes used before.
    for (int mode : {1, 2, 3, 0, 1, 3}) {
        useMode(mode);
        clear();
        draw(list);
        char what[32];
        snprintf(what, sizeof what, "mode %d", mode);
        expectPixel(40, 40, {0, 0, 255, 255}, what);
    }
    // With no lists nothing is drawn, and the pixel keeps the cleared black.
    useMode(4);
    clear();
    draw(list);
    expectPixel(40, 40, {0, 0, 0, 0}, "no lists");
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ListsGl, TwoUnitMultipassOnForcedPath0)
{
    int green = solidTexture("green", 0, 255, 0);
    int blue = solidTexture("blue", 0, 0, 255);
    ASSERT_GE(green, 0);
    ASSERT_GE(blue, 0);
    // Path 0 with zero hardware units; rebuilding the tables makes a second unit need its own
    // pass.
    rasterState.renderPath = RENDER_PATH_GL11;
    rasterState.info.caps &= ~(7u << RASTER_CAPS_UNITS_SHIFT);
    znSelectListDrawPaths();
    useMode(0);
    std::vector<uint8_t> block;
    int list = recordHalf(block, 2, 255, 255, 255, false);

    // Without a texture bound on unit 1 the list is drawn in one pass.
    znSetTextureEnv(0, ZN_TEXENV_MODULATE);
    znBindTexture(0, green, 0);
    draw(list);
    expectPixel(40, 40, {0, 255, 0, 255}, "one pass");

    // With one, the second pass blends unit 1's texture at alpha 128.
    clear();
    znBindTexture(0, green, 0);
    znBindTexture(1, blue, 0);
    draw(list);
    // The second pass mixes blue over green at alpha 128: green 255 × (255 − 128) / 255 = 127,
    // blue 255 × 128 / 255 = 128.
    expectPixel(40, 40, {0, 127, 128, 255}, "two passes");
    // The state is as before: no blending, unit 0 holds its texture.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(znGetBoundTexture(0), green);
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_NE(depthFunc, GL_EQUAL);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ListsGl, EmbossPathDraws)
{
    RasterInfo info;
    znGetRasterInfo(&info);
    // The emboss path needs at least three hardware units.
    ASSERT_GE((int)((info.caps >> RASTER_CAPS_UNITS_SHIFT) & 7), 3);
    int base = solidTexture("base", 255, 255, 255);
    int bump = solidTexture("bump", 128, 128, 128);
    int detail = solidTexture("detail", 255, 0, 0);
    useMode(2);
    std::vector<uint8_t> block;
    int list = recordHalf(block, 3, 255, 255, 255, false);
    znBindTexture(0, base, 0);
    znBindTexture(1, bump, 0);
    znBindTexture(2, detail, 0);
    znSetLightPosition(0, 0, 0, 10, 1);
    // The recorder wraps the default table to count modelview reads; the previous table comes back
    // before reading pixels.
    RasterGl *previous = rasterGlInstall(testsupport::glRecorderTable(rasterGlDefault()));
    testsupport::glRecorderClear();
    draw(list, ZN_DRAW_EMBOSS, 0x3F80);
    EXPECT_EQ(testsupport::glRecorderCount("GetFloatv", GL_MODELVIEW_MATRIX), 1);
    rasterGlInstall(previous);
    // White base times the grey bump (1/2), then the red detail blended by
    // source and destination colour: red x red + grey x grey.
    expectPixel(40, 40, {255, 64, 64, 255}, "emboss");
    // The upper-right corner lies outside the triangle.
    expectPixel(300, 220, {0, 0, 0, 0}, "outside");
    EXPECT_EQ(znGetBoundTexture(2), detail);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Plain memory standing in for the driver's vertex-array-range block.
static uint8_t rangeBlock[65536];
static void *APIENTRY allocateRange(GLsizei size, GLfloat, GLfloat, GLfloat)
{
    // Returns the start of the same static block for any size that fits, and null otherwise;
    // freeRange keeps nothing.
    return size <= (GLsizei)sizeof(rangeBlock) ? rangeBlock : nullptr;
}
static void APIENTRY freeRange(void *)
{
}

TEST_F(ListsGl, CompactionKeepsListsDrawing)
{
    RasterListGl *table = rasterListGlDefault();
    table->AllocateMemoryNV = allocateRange;
    table->FreeMemoryNV = freeRange;
    // 65536 equals the static block, so one allocation covers the whole vertex memory.
    rasterState.vertexMemory = 65536;
    rasterState.renderPath = RENDER_PATH_VERTEX_ARRAY_RANGE;
    znSelectListDrawPaths();
    ASSERT_EQ(znObtainVertexMemory(), 1);
    // Sets list mode 3 by writing bits 2 to 4 of the mode word directly.
    rasterState.modeWord = (rasterState.modeWord & ~(7u << 2)) | 3u << 2;
    ASSERT_EQ(znGetListDrawPath(3), LIST_PATH_RANGE);

    std::vector<uint8_t> a, b, c, d;
    int la = recordHalf(a, 1, 255, 0, 0, false);
    int lb = recordHalf(b, 2, 0, 255, 0, false);
    int lc = recordHalf(c, 0, 0, 0, 255, true);
    ASSERT_TRUE(znGetList(lc)->flags & LIST_FLAG_UPLOADED);
    uint8_t *before = (uint8_t *)znGetList(lc)->uploaded;
    // Deleting a and b leaves a gap below c. The allocation for d compacts, moving c down to the
    // block's start.
    znDeleteList(la, 3);
    znDeleteList(lb, 3);
    int ld = recordHalf(d, 1, 255, 255, 0, false); // its slot allocation compacts
    ASSERT_GE(ld, 0);
    uint8_t *after = (uint8_t *)znGetList(lc)->uploaded;
    EXPECT_EQ(after, rangeBlock);
    EXPECT_LT(after, before);
    // Poison the callers' blocks: the draws must read the moved copies.
    memset(c.data(), 0, c.size());
    memset(d.data(), 0, d.size());
    clear();
    draw(lc);
    draw(ld);
    // c covers the upper right in blue, d the lower left in yellow.
    expectPixel(280, 200, {0, 0, 255, 255}, "moved copy");
    expectPixel(40, 40, {255, 255, 0, 255}, "new copy");
    znReleaseVertexMemory();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ListsGl, QuadWithPerCornerColours)
{
    // Colours take alpha first and reach the corners in strip order, so the two bottom corners are
    // red and the two top ones blue. The quad spans the whole window, so pixels near its bottom
    // and top edges show each colour.
    znBegin(ZN_TRIANGLE_STRIP, nullptr);
    znSetQuadColor(1, 1, 0, 0);
    znSetQuadColor(1, 1, 0, 0);
    znSetQuadColor(1, 0, 0, 1);
    znSetQuadColor(1, 0, 0, 1);
    znDrawQuad(-1, -1, 1, 1, 0, 0, 0, 0);
    znEnd();
    expectPixel(160, 2, {255, 0, 0, 255}, "bottom");
    expectPixel(160, 237, {0, 0, 255, 255}, "top");
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ListsGl, IndexedQuadOnBothIndexedPaths)
{
    // Four corners of the left half; two triangles by index.
    std::vector<uint8_t> block((size_t)4 * 20, 0);
    int list = znBeginList(block.data(), 4, 1);
    const float corners[4][2] = {{-1, -1}, {0, -1}, {-1, 1}, {0, 1}};
    for (const auto &c : corners) {
        // Alpha first, so each corner is pure green.
        znColor4ub(255, 0, 255, 0);
        znVertex3f(c[0], c[1], 0);
    }
    znEndList();
    znSetListVertices(list, block.data(), nullptr);
    // Triangles (0, 1, 2) and (2, 1, 3) cover x −1 to 0, the left half of the window.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(znGetIndexedDrawPath(), LIST_PATH_INDEXED_ARRAYS);
    for (int pass = 0; pass < 2; pass++) {
        const char *what = pass ? "immediate" : "arrays";
        if (pass) {
            // Forcing path 0 switches the indexed entry to immediate.
            rasterState.renderPath = RENDER_PATH_GL11;
            znSelectListDrawPaths();
            ASSERT_EQ(znGetIndexedDrawPath(), LIST_PATH_INDEXED_IMMEDIATE);
        }
        clear();
        EXPECT_EQ(znDrawIndexedList(list, indices, 6, ZN_TRIANGLES, nullptr), 1);
        expectPixel(10, 10, {0, 255, 0, 255}, what);
        expectPixel(150, 230, {0, 255, 0, 255}, what);
        // The right half stays cleared black.
        expectPixel(170, 120, {0, 0, 0, 0}, what);
        expectPixel(310, 10, {0, 0, 0, 0}, what);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ListsGl, OnlyTrianglesInTheViewVolumeAreDrawn)
{
    // A 90-degree camera: at z = -100 the screen spans x -100..100 and
    // y -75..75.
    znSetPerspective(0, 0, 320, 240, 10.0f, 1000.0f, 90.0f, 0.75f, nullptr, nullptr, 0, 0, 0, 0, 0);
    std::vector<uint8_t> block((size_t)6 * 20, 0);
    int list = znBeginList(block.data(), 6, 1);
    // The first triangle lies within the ±100 by ±75 span; the second starts at x 1000, wholly
    // right of it.
    const float corners[6][2] = {{-90, -70}, {-10, -70}, {-90, 70}, {1000, 0}, {1100, 0}, {1000, 50}};
    for (const auto &c : corners) {
        znColor4ub(255, 255, 0, 0);
        znVertex3f(c[0], c[1], -100);
    }
    znEndList();
    znSetListVertices(list, block.data(), nullptr);
    RasterViewVolume volume;
    // Same 90 degrees and aspect 0.75 as the perspective, with near distance 10.
    znBuildViewVolume(&volume, 90.0f, 0.75f, 10.0f);
    EXPECT_EQ(znListAnyInView(list, 3, 3, ZN_TRIANGLES, nullptr, &volume), 0);
    EXPECT_EQ(znListAnyInView(list, 0, 6, ZN_TRIANGLES, nullptr, &volume), 1);
    // Only the first triangle is drawn and 1 is returned; a null pushed matrix is accepted.
    EXPECT_EQ(znDrawListInView(list, 0, 6, ZN_TRIANGLES, nullptr, &volume), 1);
    expectPixel(20, 20, {255, 0, 0, 255}, "kept triangle");
    expectPixel(300, 200, {0, 0, 0, 0}, "outside it");
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
} // namespace liststest
