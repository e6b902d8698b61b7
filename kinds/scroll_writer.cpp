/*
 * Builds a font metrics file in memory: a zeroed 16-byte header with headerWord little-endian at
 * bytes 4-5, then per character code its width and offset.
 */
#include "kinds/scroll_writer.h"

#include "kinds/scroll.h"

namespace writers {

std::vector<uint8_t> writeScrollFontMetrics(const std::vector<ScrollGlyph> &glyphs, uint16_t headerWord)
{
    std::vector<uint8_t> out(SCROLL_HEADER_BYTES + SCROLL_METRICS_BYTES, 0);
    out[4] = (uint8_t)headerWord;
    out[5] = (uint8_t)(headerWord >> 8);
    for (size_t c = 0; c < glyphs.size() && c < 256; ++c) {
        out[SCROLL_HEADER_BYTES + 4 * c + 1] = glyphs[c].width;
        out[SCROLL_HEADER_BYTES + 4 * c + 2] = (uint8_t)glyphs[c].offset;
    }
    return out;
}

} // namespace writers
