/*
 * Builds bitmap-font fixtures. The metrics are a 16-byte little-endian header followed by 4-byte
 * glyph entries. The picture is a 32-bit TGA whose texels take the colour of the 16 x 16 grid cell
 * they fall in.
 */
#include "support/font_writer.h"

namespace testsupport {

Bytes makeFontMetrics(int32_t lineHeight, const std::vector<FontGlyph> &glyphs, bool fullTable)
{
    Bytes out;
    // The first header word is fixed at 0x20, followed by the line height and two zero words.
    putLe32(out, 0x20);
    putLe32(out, static_cast<uint32_t>(lineHeight));
    putLe32(out, 0);
    putLe32(out, 0);
    // With fullTable the table always has 256 entries, zero-padded or cut; without it, 3 glyphs
    // give 16 + 12 = 28 bytes.
    size_t count = fullTable ? 256 : glyphs.size();
    for (size_t c = 0; c < count; ++c) {
        FontGlyph g = c < glyphs.size() ? glyphs[c] : FontGlyph{0, 0, 0, 0};
        out.push_back(g.unused);
        out.push_back(g.advance);
        out.push_back(static_cast<uint8_t>(g.dx));
        out.push_back(static_cast<uint8_t>(g.dy));
    }
    return out;
}

Bytes makeFontPicture(int size, const std::vector<Rgba> &cells)
{
    TgaSpec spec;
    spec.imageType = 2;
    spec.width = static_cast<uint16_t>(size);
    spec.height = static_cast<uint16_t>(size);
    spec.depth = 32;
    spec.descriptor = 0x28; // top row first, 8 alpha bits
    int cell = size / 16;
    spec.pixels.resize(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // With size 256 each cell is 16 texels, so texel (40, 20) takes code (20/16)*16 +
            // 40/16 = 18.
            int code = (y / cell) * 16 + x / cell;
            Rgba c = static_cast<size_t>(code) < cells.size() ? cells[code] : Rgba{0, 0, 0, 0};
            uint8_t *p = &spec.pixels[(static_cast<size_t>(y) * size + x) * 4];
            // TGA stores each texel as blue, green, red, alpha.
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = c.a;
        }
    return makeTga(spec);
}

} // namespace testsupport
