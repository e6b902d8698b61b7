/*
 * Checks the colour quantiser that turns direct-colour pictures into 4- or 8-bit indexed ones
 * sharing the library's palette. The fixture starts the library with 512 x 512 maxima so its work
 * buffer holds the quantiser's tables, and take wraps a test-owned byte vector as a Picture
 * through picAdoptBuffers. The cases cover single colours, the colour key holding entry 0, exact
 * colours for few inputs, a full palette for many, and the inputs that are refused.
 */
#include <set>

#include "picture/picture_local.h"
#include "picture/quantize.h"
#include "picture_test_util.h"

namespace {

using pictest::Bytes;
using pictest::PictureTest;

class QuantizeTest : public PictureTest {
protected:
    // Larger than the base fixture's 64 x 64; the last case in Refusals shows that 64 x 64 leaves
    // too small a work buffer.
    void SetUp() override { initLibrary(512, 512, 4); }

    // The picture's pixels point into the caller's vector, which must outlive it; picAdoptBuffers
    // must return 1.
    Picture take(int32_t type, int32_t w, int32_t h, int32_t bpp, Bytes &pixels)
    {
        Picture p{};
        p.pixelType = type;
        p.width = w;
        p.height = h;
        p.depth = 1;
        p.bytesPerPixel = bpp;
        p.pixels = pixels.data();
        EXPECT_EQ(picAdoptBuffers(&p), 1);
        return p;
    }
};

TEST_F(QuantizeTest, OneColourGivesOneEntry)
{
    Bytes px(8 * 8 * 3);
    for (size_t i = 0; i < px.size(); i += 3) {
        px[i] = 12;
        px[i + 1] = 34;
        px[i + 2] = 56;
    }
    // An 8 x 8 picture of one colour becomes 64 index-0 bytes, with palette entry 0 holding that
    // colour.
    Picture p = take(PIC_TYPE_RGB24, 8, 8, 3, px);
    ASSERT_EQ(quantizePicture(&p, 256), 1);
    EXPECT_EQ(p.pixelType, PIC_TYPE_INDEX8);
    EXPECT_EQ(p.bytesPerPixel, 1);
    // The result uses the library-wide table picLibState.palette.
    EXPECT_EQ(p.palette, picLibState.palette);
    EXPECT_EQ(pictest::pixelBytes(p, 64), Bytes(64, 0));
    EXPECT_EQ(Bytes(p.palette, p.palette + 3), (Bytes{12, 34, 56}));
}

TEST_F(QuantizeTest, ColourKeyTakesEntryZero)
{
    // 24-bit: key and (10, 20, 30) to 16 colours, packed two per byte.
    Bytes px = {255, 0, 255, 10, 20, 30, 10, 20, 30, 255, 0, 255};
    // Four pixels at 16 colours pack into two bytes, high nibble first: key, other, other, key
    // gives bytes (0 << 4 | other) and (other << 4 | 0).
    Picture p = take(PIC_TYPE_RGB24, 2, 2, 3, px);
    ASSERT_EQ(quantizePicture(&p, 16), 1);
    EXPECT_EQ(p.pixelType, PIC_TYPE_INDEX4);
    // Key pixels count as black in the histogram, so black has an entry too.
    int other = p.pixels[0] & 15;
    EXPECT_GE(other, 1);
    EXPECT_EQ(pictest::pixelBytes(p, 2), (Bytes{static_cast<uint8_t>(other), static_cast<uint8_t>(other << 4)}));
    EXPECT_EQ(Bytes(p.palette, p.palette + 3), (Bytes{255, 0, 255}));
    EXPECT_EQ(Bytes(p.palette + other * 3, p.palette + other * 3 + 3), (Bytes{10, 20, 30}));

    // 32-bit bytes 255, 0, 255, 0 (blue, green, red, alpha) are the key too.
    Bytes bgra = {255, 0, 255, 0, 30, 20, 10, 255};
    // The second pixel's bytes 30, 20, 10 are blue first, yet its palette entry reads 10, 20, 30:
    // entries are stored red, green, blue.
    Picture q = take(PIC_TYPE_BGRA32, 2, 1, 4, bgra);
    ASSERT_EQ(quantizePicture(&q, 256), 1);
    EXPECT_EQ(q.pixelType, PIC_TYPE_INDEX8);
    EXPECT_EQ(q.pixels[0], 0);
    int index = q.pixels[1];
    EXPECT_GE(index, 1);
    EXPECT_EQ(Bytes(q.palette, q.palette + 3), (Bytes{255, 0, 255}));
    EXPECT_EQ(Bytes(q.palette + index * 3, q.palette + index * 3 + 3), (Bytes{10, 20, 30}));

    // A 5-6-5 0xF81F is an ordinary colour.
    Bytes words = {0x1F, 0xF8, 0x00, 0x00};
    // Little-endian bytes 0x1F, 0xF8 give the word 0xF81F; its 5-bit fields 31, 0, 31 are shifted
    // left by 3 to 248, 0, 248, which is not the 255, 0, 255 key, and the two pixels get different
    // indices.
    Picture r = take(PIC_TYPE_RGB565, 2, 1, 2, words);
    ASSERT_EQ(quantizePicture(&r, 256), 1);
    std::set<int> used(r.pixels, r.pixels + 2);
    EXPECT_EQ(used.size(), 2u);
    EXPECT_EQ(Bytes(r.palette + r.pixels[0] * 3, r.palette + r.pixels[0] * 3 + 3), (Bytes{248, 0, 248}));
}

TEST_F(QuantizeTest, DistinctCellsKeepTheirColours)
{
    // Four distinct colours in a 16-colour result must each come back exactly, under four distinct
    // indices.
    Bytes px = {8, 8, 8, 200, 16, 40, 16, 200, 40, 40, 16, 200};
    Picture p = take(PIC_TYPE_RGB24, 2, 2, 3, px);
    ASSERT_EQ(quantizePicture(&p, 16), 1);
    Bytes indices;
    for (int i = 0; i < 4; ++i)
        indices.push_back(static_cast<uint8_t>((i & 1) ? p.pixels[i / 2] & 15 : p.pixels[i / 2] >> 4));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Bytes(p.palette + indices[i] * 3, p.palette + indices[i] * 3 + 3),
                  Bytes(px.begin() + i * 3, px.begin() + i * 3 + 3));
    EXPECT_EQ(std::set<uint8_t>(indices.begin(), indices.end()).size(), 4u);
}

TEST_F(QuantizeTest, ManyColoursFillTheWholePalette)
{
    // Red follows x, green follows y and blue their scaled product, giving far more than 256
    // colours, so all 256 indices are expected in use.
    Bytes px(256 * 256 * 3);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t *p = &px[(y * 256 + x) * 3];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>((x * y) >> 8);
        }
    Picture p = take(PIC_TYPE_RGB24, 256, 256, 3, px);
    ASSERT_EQ(quantizePicture(&p, 256), 1);
    EXPECT_EQ(p.pixelType, PIC_TYPE_INDEX8);
    std::set<uint8_t> used(p.pixels, p.pixels + 256 * 256);
    EXPECT_EQ(used.size(), 256u);
    // Each index's colour lies near the pixels it stands for.
    double error = 0;
    for (int i = 0; i < 256 * 256; ++i)
        for (int ch = 0; ch < 3; ++ch)
            error += std::abs(p.palette[p.pixels[i] * 3 + ch] - px[i * 3 + ch]);
    // Mean absolute error per channel over all 65536 pixels stays under 12 levels.
    EXPECT_LT(error / (256 * 256 * 3), 12.0);

    // Through picConvert: 1-5-5-5 to 16 colours.
    Bytes words(64 * 2);
    for (int i = 0; i < 64; ++i) {
        words[i * 2] = static_cast<uint8_t>(i * 17);
        words[i * 2 + 1] = static_cast<uint8_t>(i * 3);
    }
    Picture q = take(PIC_TYPE_RGB1555, 8, 8, 2, words);
    // picConvert to the 16-colour class on a 1-5-5-5 picture also ends in 4-bit indices.
    ASSERT_EQ(picConvert(&q, PIC_CLASS_16_COLOURS), 1);
    EXPECT_EQ(q.pixelType, PIC_TYPE_INDEX4);
}

TEST_F(QuantizeTest, Refusals)
{
    Bytes px(4 * 3, 1);
    Picture p = take(PIC_TYPE_RGB24, 2, 2, 3, px);
    // Block-compressed input is refused, as is a null picture.
    p.pixelType = PIC_TYPE_DXT1;
    EXPECT_EQ(quantizePicture(&p, 256), 0);
    EXPECT_EQ(quantizePicture(nullptr, 256), 0);
    // Indexed pictures that already fit are left alone; ones that do not fail.
    Bytes idx(16, 3);
    Picture q = take(PIC_TYPE_INDEX8, 4, 4, 1, idx);
    // Every pixel is index 3; here only one palette byte, the first of entry 3, is nonzero and the
    // call succeeds, while with every byte set to 7 the same picture is refused.
    std::memset(picLibState.palette, 0, 768);
    picLibState.palette[9] = 1;
    EXPECT_EQ(quantizePicture(&q, 16), 1);
    std::memset(picLibState.palette, 7, 768);
    EXPECT_EQ(quantizePicture(&q, 16), 0);
    // A work buffer below the tables' size fails.
    initLibrary(64, 64, 4);
    Picture r = take(PIC_TYPE_RGB24, 2, 2, 3, px);
    EXPECT_EQ(quantizePicture(&r, 256), 0);
    EXPECT_EQ(r.pixelType, PIC_TYPE_RGB24);
}

} // namespace
