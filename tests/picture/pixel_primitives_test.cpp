/*
 * Checks the pixel drawing routines on small 32-bit canvases and on an 8-bit plane and volume.
 * Each case draws into a zeroed buffer, then compares the set of changed cells with expected
 * coordinates, or checks single words after the store, and, or and xor combining modes. Byte
 * plotting and the volume flood fill are checked for how they clip and how far the fill spreads.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "picture/pixel_primitives.h"

namespace {

// Canvases are PITCH x PITCH and PITCH is also passed as the row pitch, so cell (x, y) is px[y *
// PITCH + x].
constexpr int PITCH = 16;

struct Canvas {
    std::vector<uint32_t> px = std::vector<uint32_t>(PITCH * PITCH, 0);
    // Returns (x, y) of every cell that differs from blank; a set makes the comparisons exact and
    // independent of drawing order.
    std::set<std::pair<int, int>> touched(uint32_t blank = 0) const
    {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < PITCH; ++y)
            for (int x = 0; x < PITCH; ++x)
                if (px[y * PITCH + x] != blank)
                    s.insert({x, y});
        return s;
    }
};

TEST(PixelPrimitives, RectangleLineAndModes)
{
    Canvas c;
    // Both corners (5, 5) and (2, 3) are included, so x runs 2..5 and y 3..5: 4 x 3 = 12 cells,
    // and (6, 5) and (2, 2) stay clear.
    fillPixelRect(5, 5, 2, 3, 7, c.px.data(), PITCH, 0, PIXEL_STORE);
    auto t = c.touched();
    EXPECT_EQ(t.size(), 12u);
    EXPECT_TRUE(t.count({2, 3}) && t.count({5, 5}) && !t.count({6, 5}) && !t.count({2, 2}));

    Canvas line;
    // With dx 4 greater than dy 2 the line takes one pixel per column, both ends included: five
    // pixels.
    drawPixelLine(0, 0, 4, 2, 9, line.px.data(), PITCH, 0, PIXEL_STORE);
    EXPECT_EQ(line.touched(), (std::set<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));
    Canvas steep;
    // Here dy 4 dominates and the line runs backwards, so it takes one pixel per row from y 5 down
    // to 1, again five with both ends.
    drawPixelLine(3, 5, 2, 1, 9, steep.px.data(), PITCH, 0, PIXEL_OR);
    EXPECT_EQ(steep.touched().size(), 5u);
    EXPECT_TRUE(steep.touched().count({3, 5}) && steep.touched().count({2, 1}));

    std::vector<uint32_t> px(4, 0xF0F0F0F0u);
    // A 2 x 1 fill touches only px[0] and px[1]; 0xF0F0F0F0 & 0x0FF00FF0 gives 0x00F000F0, and
    // px[2] keeps its value.
    fillPixels(0x0FF00FF0u, px.data(), 2, 1, PIXEL_AND);
    EXPECT_EQ(px[0], 0x00F000F0u);
    EXPECT_EQ(px[2], 0xF0F0F0F0u);
    fillPixels(0x0000000Fu, px.data(), 2, 1, PIXEL_OR);
    EXPECT_EQ(px[1], 0x00F000FFu);
    fillPixels(0x000000FFu, px.data(), 2, 1, PIXEL_XOR);
    EXPECT_EQ(px[1], 0x00F00000u);
    // Mode 7 is none of the named modes, and the pixel keeps 0x00F00000 from the xor before it.
    fillPixels(0x12345678u, px.data(), 2, 1, 7);
    EXPECT_EQ(px[1], 0x00F00000u);
    // The line's first pixel is stored whatever the mode.
    Canvas start;
    // A line whose two ends coincide is the single pixel (1, 1).
    drawPixelLine(1, 1, 1, 1, 5, start.px.data(), PITCH, 0, 7);
    EXPECT_EQ(start.touched(), (std::set<std::pair<int, int>>{{1, 1}}));
}

TEST(PixelPrimitives, DiscAndCircle)
{
    Canvas one;
    fillPixelDisc(8, 8, 1, 1, one.px.data(), PITCH, 0, PIXEL_STORE);
    EXPECT_EQ(one.touched(), (std::set<std::pair<int, int>>{{8, 8}}));

    Canvas three;
    // Radius 3 reaches only two rows above and below the centre, and the centre row spans five
    // cells, x 6..10.
    fillPixelDisc(8, 8, 3, 1, three.px.data(), PITCH, 0, PIXEL_STORE);
    auto t = three.touched();
    int minY = 99, maxY = -99, centreRow = 0;
    for (auto [x, y] : t) {
        minY = std::min(minY, y - 8);
        maxY = std::max(maxY, y - 8);
        if (y == 8)
            ++centreRow;
    }
    EXPECT_EQ(minY, -2);
    EXPECT_EQ(maxY, 2);
    EXPECT_EQ(centreRow, 5); // half-width 2

    Canvas ring;
    // Every outline pixel has squared distance 9..25 from the centre, and (12, 8) at distance 4 is
    // drawn, so the ring lies on or inside the given radius.
    drawPixelCircle(8, 8, 5, 1, ring.px.data(), PITCH, PITCH, PIXEL_STORE);
    for (auto [x, y] : ring.touched()) {
        int d2 = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        EXPECT_GE(d2, 9);
        EXPECT_LE(d2, 25);
    }
    EXPECT_TRUE(ring.touched().count({12, 8}));

    // The spot texture's recipe: alpha cleared, then set inside a disc.
    std::vector<uint32_t> spot(PITCH * PITCH, 0xFF808080u);
    // The and clears the top byte of all 256 pixels; the or then sets it again only inside the
    // radius-7 disc, so the centre is back to 0xFF808080 while corner (0, 0) keeps alpha 0.
    fillPixels(0x00FFFFFFu, spot.data(), PITCH, PITCH, PIXEL_AND);
    fillPixelDisc(8, 8, 7, 0xFF000000u, spot.data(), PITCH, 0, PIXEL_OR);
    EXPECT_EQ(spot[8 * PITCH + 8], 0xFF808080u);
    EXPECT_EQ(spot[0], 0x00808080u);
}

TEST(PixelPrimitives, BytePlotAndVolumeFill)
{
    std::vector<uint8_t> plane(4 * 3, 0);
    // Only the first call writes: x 4 is past the 4-wide plane, the call with last argument 16
    // writes nothing, and x -1 is rejected.
    plotPixel8(5, 3, 2, 0, plane.data(), 4, 3, 8);
    plotPixel8(6, 4, 0, 0, plane.data(), 4, 3, 8);
    plotPixel8(7, 0, 0, 0, plane.data(), 4, 3, 16);
    plotPixel8(8, -1, 0, 0, plane.data(), 4, 3, 8);
    EXPECT_EQ(plane[2 * 4 + 3], 5);
    int nonZero = 0;
    for (uint8_t b : plane)
        nonZero += b != 0;
    EXPECT_EQ(nonZero, 1);

    // A 6 x 6 x 6 volume split by a wall at x = 3. The fill spreads from the
    // seed along the eight diagonal directions in turn, so it stays on its
    // side of the wall and covers at least the seed's first octant.
    const int n = 6;
    // Cells are addressed x + n * (y + z * n); the wall fills every cell with x = 3.
    std::vector<uint8_t> volume(n * n * n, 0);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            volume[3 + n * (y + z * n)] = 9;
    // Value 4 is spread from seed (1, 2, 3).
    floodFillVolume(4, 1, 2, 3, volume.data(), n, n, n, 8);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                uint8_t v = volume[x + n * (y + z * n)];
                if (x == 3)
                    EXPECT_EQ(v, 9);
                else if (x > 3)
                    EXPECT_EQ(v, 0) << x << "," << y << "," << z;
                else if (x >= 1 && y >= 2 && z >= 3)
                    EXPECT_EQ(v, 4) << x << "," << y << "," << z;
                else
                    EXPECT_TRUE(v == 0 || v == 4);
            }
    // The fill also reaches below the seed's x, here cell (0, 2, 3).
    EXPECT_EQ(volume[0 + n * (2 + 3 * n)], 4);
    // A zero value or a seed outside does nothing.
    floodFillVolume(0, 4, 2, 3, volume.data(), n, n, n, 8);
    floodFillVolume(5, 6, 2, 3, volume.data(), n, n, n, 8);
    // Cell (4, 2, 3) beyond the wall is still 0 after both calls.
    EXPECT_EQ(volume[4 + n * (2 + 3 * n)], 0);
}

} // namespace
