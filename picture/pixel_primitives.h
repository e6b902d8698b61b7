// Software pixel primitives on 32-bit pixel memory (fill, rectangle, line,
// circle, disc) and 8-bit buffers (plot, volume flood fill). No clipping:
// the caller keeps every touched pixel inside its buffer.
#pragma once

#include <cstdint>

// Write modes: 0 store, 1 AND, 2 OR, 3 XOR; any other mode changes nothing.
enum PixelWriteMode : uint32_t {
    PIXEL_STORE = 0,
    PIXEL_AND = 1,
    PIXEL_OR = 2,
    PIXEL_XOR = 3,
};

void fillPixels(uint32_t value, uint32_t *pixels, int32_t width, int32_t height, uint32_t mode);
void fillPixelRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, uint32_t *pixels,
                   int32_t pitch, int32_t unused, uint32_t mode);
// Stores value at (x0, y0), then combines the rest of the line up to (x1, y1).
void drawPixelLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, uint32_t *pixels,
                   int32_t pitch, int32_t unused, uint32_t mode);
void drawPixelCircle(int32_t cx, int32_t cy, int32_t r, uint32_t value, uint32_t *pixels,
                     int32_t pitch, int32_t pitch2, uint32_t mode);
void fillPixelDisc(int32_t cx, int32_t cy, int32_t r, uint32_t value, uint32_t *pixels,
                   int32_t pitch, int32_t unused, uint32_t mode);
// Stores the byte at (x, y) when bitsPerPixel is 8 and (x, y) is inside.
void plotPixel8(uint8_t value, int32_t x, int32_t y, int32_t unused, uint8_t *buffer,
                int32_t width, int32_t height, int32_t bitsPerPixel);
// Fills the empty (0) region around the seed voxel of an 8-bit volume with
// value, spreading along the eight diagonal direction triples; a value of 0
// or a seed outside the volume does nothing.
void floodFillVolume(uint8_t value, int32_t x, int32_t y, int32_t z, uint8_t *buffer,
                     int32_t width, int32_t height, int32_t depth, int32_t bitsPerPixel);
