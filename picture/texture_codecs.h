// Compressed texture codecs: the DXT1/3/5 compressor and the software
// decoders for DXT1 texels, PVRTC and ETC1 data.
#pragma once

#include <cstdint>

struct Picture;

enum DxtKind : int32_t {
    DXT_KIND_DXT1 = 1,
    DXT_KIND_DXT3 = 2,
    DXT_KIND_DXT5 = 3,
};

// Blocks along one side for a picture side of n pixels (partial tiles count).
inline int32_t dxtBlocksAlong(int32_t n) { return n > 0 ? n / 4 + (n % 4 != 0 ? 1 : 0) : 0; }

// Compresses width x height pixels of 3 (red, green, blue) or 4 (red, green,
// blue, alpha) bytes into S3TC blocks, ceil(width / 4) blocks per block row.
// Writes nothing for another kind or a non-positive size.
void compressDxt(int32_t channels, int32_t width, int32_t height, const uint8_t *pixels,
                 int32_t kind, uint8_t *destination);

// Decodes one S3TC block (8 bytes for DXT1, 16 for DXT3 and DXT5) into 16
// pixels of red, green, blue, alpha, row-major (bit-replicated 565 colours,
// the published interpolation in integers).
void decodeDxtBlock(int32_t kind, const uint8_t *block, uint8_t rgba[64]);

// The 32-bit texel (x, y) of a DXT1 picture as 0xAARRGGBB (bytes blue, green,
// red, alpha in memory); 0 for another type or a texel outside the picture.
uint32_t dxt1Texel(int32_t x, int32_t y, const Picture *picture);

// Bytes of PVRTC data for a picture (at least two blocks along each side).
int64_t pvrtcDataSize(int twoBitMode, int32_t width, int32_t height);
// Decodes a whole PVRTC picture with wrap-around at its edges into
// width x height pixels of blue, green, red, alpha.
void decodePvrtc(const uint8_t *source, int twoBitMode, int32_t width, int32_t height,
                 uint8_t *destination);
// Decodes ETC1 blocks row by row into width x height pixels of blue, green,
// red, 255, clipping the blocks that reach past the picture.
void decodeEtc1(const uint8_t *source, int32_t width, int32_t height, uint8_t *destination,
                int32_t unused);
