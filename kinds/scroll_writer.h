// Writer of the scroll kind's font metrics file ("<font scene>.fnt" in the
// scene folder): the data build and the tests make them with it.
#pragma once

#include <cstdint>
#include <vector>

namespace writers {

// A character's entry: its width and its offset in the font's units.
struct ScrollGlyph {
    uint8_t width = 0;
    int8_t offset = 0;
};

// The 16-byte header, whose bytes 4-5 hold headerWord, then the entries of
// the character codes 0 to 255 (glyphs[c] for c below its size, zero after):
// an unused byte, the width, the offset and an unused byte.
std::vector<uint8_t> writeScrollFontMetrics(const std::vector<ScrollGlyph> &glyphs, uint16_t headerWord = 0);

} // namespace writers
