// Fixture writers for the bitmap-text font: the metrics file (16-byte
// header with the line height second, then 256 glyph entries of 4 bytes)
// and a font picture of solid glyph cells on a 16 x 16 grid.
#pragma once

#include <cstdint>
#include <vector>

#include "support/picture_writers.h"

namespace testsupport {

struct FontGlyph {
    uint8_t unused;
    uint8_t advance;
    int8_t dx;
    int8_t dy;
};

struct Rgba {
    uint8_t r, g, b, a;
};

// glyphs holds up to 256 entries (missing ones are zero); bytes after the
// table are not written, so a short glyph list makes a short file.
Bytes makeFontMetrics(int32_t lineHeight, const std::vector<FontGlyph> &glyphs, bool fullTable = true);

// A 32-bit top-down TGA of size x size texels; the cell of code c is
// filled with cells[c] (missing entries transparent black).
Bytes makeFontPicture(int size, const std::vector<Rgba> &cells);

} // namespace testsupport
