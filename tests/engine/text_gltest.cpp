// Bitmap text on a real context: a test font written by our own writer is
// loaded and drawn, and the pixels are read back at the glyph cells.
#include "engine_gl_fixture.h"

#include <string>

#include "engine/text.h"
#include "raster/primitives.h"
#include "raster/texture.h"
#include "support/font_writer.h"
#include "support/temp_dir.h"

namespace enginetest {
namespace {

using testsupport::FontGlyph;
using testsupport::Rgba;

// SetUp writes a 256-glyph test font into a temporary directory. Glyph cells are blue for glyph 0,
// red for 'A' and green for 'B', and all others are transparent. The metrics give a line height of
// 12 and an advance (second field) of 16, except 'B' with 20 and a y offset of 4, and glyph 0 with
// 12.
class TextTest : public EngineGlTest {
protected:
    void SetUp() override
    {
        EngineGlTest::SetUp();
        std::vector<Rgba> cells(256, Rgba{0, 0, 0, 0});
        cells[0] = Rgba{0, 0, 255, 255};   // glyph 0: blue
        cells['A'] = Rgba{255, 0, 0, 255}; // red
        cells['B'] = Rgba{0, 255, 0, 255}; // green
        std::vector<FontGlyph> glyphs(256, FontGlyph{0, 16, 0, 0});
        glyphs['B'] = FontGlyph{0, 20, 0, 4}; // lower by 4, wider advance
        glyphs[0] = FontGlyph{0, 12, 0, 0};
        testsupport::Bytes picture = testsupport::makeFontPicture(256, cells);
        testsupport::Bytes metrics = testsupport::makeFontMetrics(12, glyphs);
        ASSERT_TRUE(testsupport::writeFile(dir_.file("testfont.tga"), picture.data(), picture.size()));
        ASSERT_TRUE(testsupport::writeFile(dir_.file("testfont.fnt"), metrics.data(), metrics.size()));
    }

    void TearDown() override
    {
        // The font is released before the base fixture tears the context down.
        znReleaseFont();
        EngineGlTest::TearDown();
    }

    // Screen pixels for text: y down, one unit a pixel, nothing culled.
    void screenSpace()
    {
        // Left 0, right 320, top 0, bottom 240: one unit per pixel on a 320x240 target with y
        // growing downward.
        znSetOrthoProjection(0.0f, 320.0f, 240.0f, 0.0f, -1000.0f, 1000.0f, 0.0f);
        znDisable(ZN_CULL_FACE);
        znDisable(ZN_DEPTH_TEST);
        znDisable(ZN_BLEND);
        znDisable(ZN_LIGHTING);
        znSetClearColor(0xFF000000u);
        znClear(3);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
    }

    // Reads one pixel and allows each channel to differ by up to 8 from the expected value.
    static void expectColour(int x, int y, int r, int g, int b)
    {
        std::vector<uint8_t> p = pixel(x, y);
        EXPECT_NEAR(p[0], r, 8) << "at " << x << "," << y;
        EXPECT_NEAR(p[1], g, 8) << "at " << x << "," << y;
        EXPECT_NEAR(p[2], b, 8) << "at " << x << "," << y;
    }

    testsupport::TempDir dir_;
};

// Only testfont.tga and testfont.fnt were written, yet loading "testfont.gif" succeeds, so the
// loader finds the picture through the same stem with a .tga ending.
TEST_F(TextTest, LoadsTheMetricsAndTheTgaForAGifName)
{
    std::string fnt = dir_.file("testfont.fnt");
    EXPECT_EQ(znLoadFontMetrics(fnt.c_str()), 1);
    EXPECT_EQ(znGetFontLineHeight(), 12);
    EXPECT_STREQ(znGetFontName(), "testfont.fnt");
    EXPECT_EQ(znGetFontGlyph('B')[1], 20);
    EXPECT_EQ((int8_t)znGetFontGlyph('B')[3], 4);
    // Index 256 is one past the 256 glyphs, so there is no glyph.
    EXPECT_EQ(znGetFontGlyph(256), nullptr);

    std::string gif = dir_.file("testfont.gif");
    EXPECT_EQ(znLoadFontTexture(gif.c_str()), 1);
    int texture = znGetFontTexture();
    EXPECT_GE(texture, 0);
    // A missing file keeps the font.
    std::string missing = dir_.file("nofont.gif");
    EXPECT_EQ(znLoadFontTexture(missing.c_str()), 0);
    EXPECT_EQ(znGetFontTexture(), texture);
    EXPECT_EQ(znLoadFontMetrics(missing.c_str()), 0);
    EXPECT_EQ(znLoadFontTexture(nullptr), 0);
    // Loading again releases the old texture first.
    EXPECT_EQ(znLoadFontTexture(gif.c_str()), 1);
    RasterInfo info;
    znGetRasterInfo(&info);
    // After a second successful load only one texture is in use, so the first one was released.
    EXPECT_EQ(info.texturesInUse, 1);
}

// A second metrics file with line height 30 and two glyphs of advance 3 loses its last byte. Line
// height and glyph 0 are taken from it, the cut glyph 1 keeps the earlier 16, glyphs it never held
// (such as 'B' at 20) are unchanged, and the name follows the new file.
TEST_F(TextTest, ShortMetricsKeepWhatTheyDoNotHold)
{
    std::string fnt = dir_.file("testfont.fnt");
    ASSERT_EQ(znLoadFontMetrics(fnt.c_str()), 1);
    std::vector<FontGlyph> few(2, FontGlyph{0, 3, 1, 1});
    testsupport::Bytes shortFile = testsupport::makeFontMetrics(30, few, false);
    shortFile.resize(shortFile.size() - 1); // glyph 1 cut short
    std::string path = dir_.file("short.fnt");
    ASSERT_TRUE(testsupport::writeFile(path, shortFile.data(), shortFile.size()));
    EXPECT_EQ(znLoadFontMetrics(path.c_str()), 1);
    EXPECT_EQ(znGetFontLineHeight(), 30);
    EXPECT_EQ(znGetFontGlyph(0)[1], 3);
    EXPECT_EQ(znGetFontGlyph(1)[1], 16);
    EXPECT_EQ(znGetFontGlyph('B')[1], 20);
    EXPECT_STREQ(znGetFontName(), "short.fnt");
}

TEST_F(TextTest, TextReadsBackAtTheGlyphCells)
{
    std::string fnt = dir_.file("testfont.fnt");
    std::string gif = dir_.file("testfont.gif");
    ASSERT_EQ(znLoadFontMetrics(fnt.c_str()), 1);
    ASSERT_EQ(znLoadFontTexture(gif.c_str()), 1);
    screenSpace();
    // 'A' at pen 0; 'B' at pen 16, 4 lower; newline and 200 are glyph 0
    // at pens 36 and 48.
    const char text[] = {'A', 'B', '\n', (char)200, '\0'};
    znDrawText(text);
    // 'A' covers pixels 0..15 from pen 0, so (1,1), (8,8) and (14,14) are red.
    expectColour(8, 8, 255, 0, 0);
    expectColour(1, 1, 255, 0, 0);
    expectColour(14, 14, 255, 0, 0);
    // 'B' starts at pen 16 but is lowered by 4, so its cell covers y 4..19: (20,2) is still
    // background, while (24,12) and (24,19) are green.
    expectColour(20, 2, 0, 0, 0);     // above B's offset: background
    expectColour(24, 12, 0, 255, 0);
    expectColour(24, 19, 0, 255, 0);
    // The newline and character 200 both draw glyph 0, at pens 16 + 20 = 36 and 36 + 12 = 48, so x
    // 40 and x 52 are blue.
    expectColour(40, 8, 0, 0, 255);
    expectColour(52, 8, 0, 0, 255);
    expectColour(8, 30, 0, 0, 0);     // below the line
    expectColour(70, 8, 0, 0, 0);     // after the last glyph
    EXPECT_EQ(znGetBoundTexture(0), -128);

    // A text taken as data: format characters are drawn as glyphs.
    screenSpace();
    // "%s%n" is drawn glyph by glyph. Those glyphs have transparent cells, so (8,8) stays
    // background; the empty string draws nothing.
    znDrawText("%s%n");
    expectColour(8, 8, 0, 0, 0);
    znDrawText("");
}

// Draws 'A' with white at the ends and black in the middle. The red glyph is darkest at its middle
// row (y 8) and bright at rows 0 and 15, and green stays near zero because the glyph itself has
// none.
TEST_F(TextTest, GradientTextFadesToItsMiddleColour)
{
    std::string fnt = dir_.file("testfont.fnt");
    std::string gif = dir_.file("testfont.gif");
    ASSERT_EQ(znLoadFontMetrics(fnt.c_str()), 1);
    ASSERT_EQ(znLoadFontTexture(gif.c_str()), 1);
    screenSpace();
    znDrawTextGradient(255, 255, 255, 0, 0, 0, "A");
    std::vector<uint8_t> top = pixel(8, 0);
    std::vector<uint8_t> middle = pixel(8, 8);
    std::vector<uint8_t> bottom = pixel(8, 15);
    EXPECT_GT(top[0], 200);
    EXPECT_LT(middle[0], 40);
    EXPECT_GT(bottom[0], 200);
    EXPECT_LT(top[1], 10);
}

TEST_F(TextTest, NothingIsDrawnWithoutAFont)
{
    screenSpace();
    // With no texture loaded the font texture is -1, and drawing leaves the background untouched.
    EXPECT_EQ(znGetFontTexture(), -1);
    znDrawText("A");
    expectColour(8, 8, 0, 0, 0);
}

} // namespace
} // namespace enginetest
