// Software decoders of compressed texture data into the 32-bit layout
// (bytes blue, green, red, alpha): DXT1 texels, PVRTC and ETC1 pictures, and
// a whole-block S3TC decoder.
#include <cstring>

#include "picture/picture.h"
#include "picture/picture_local.h"
#include "picture/texture_codecs.h"

// Decodes compressed texture data into 32-bit pixels stored blue, green, red, alpha. dxt1Texel
// reads one texel straight from its 8-byte DXT1 block, and decodeDxtBlock expands a whole DXT1,
// DXT3 or DXT5 block into 16 RGBA pixels. decodePvrtc takes, for each output pixel, the four
// nearest PVRTC blocks. It blends their two endpoint colours bilinearly and mixes the results by
// the pixel's modulation weight, with the block grid wrapping at its edges. decodeEtc1 walks
// 8-byte ETC1 blocks in row order and writes only the pixels that fall inside the picture.
uint32_t dxt1Texel(int32_t x, int32_t y, const Picture *picture)
{
    if (picture == nullptr || picture->pixelType != PIC_TYPE_DXT1 || picture->pixels == nullptr || x < 0 || y < 0 ||
        x >= picture->width || y >= picture->height)
        return 0;
    // Blocks are stored row by row, dxtBlocksAlong(width) per row, 8 bytes each; e.g. width 10
    // gives 3 blocks per row, so texel (5, 6) lies in block 1 * 3 + 1 = 4, at byte 32.
    int64_t block = static_cast<int64_t>(y / 4) * dxtBlocksAlong(picture->width) + x / 4;
    const uint8_t *b = picture->pixels + block * 8;
    unsigned c0 = picLe16(b), c1 = picLe16(b + 2);
    // Each texel has a 2-bit code, a byte per row of four, starting at the low bits; texel (1, 2)
    // shifts by 2 + 16 = 18.
    unsigned code = (picLe32(b + 4) >> (2 * (x & 3) + 8 * (y & 3))) & 3;
    unsigned a[3] = {c0 >> 11, (c0 >> 5) & 63, c0 & 31};
    unsigned z[3] = {c1 >> 11, (c1 >> 5) & 63, c1 & 31};
    unsigned f[3];
    for (int i = 0; i < 3; ++i) {
        switch (code) {
        case 0: f[i] = a[i]; break;
        case 1: f[i] = z[i]; break;
        case 2:
            // With c0 > c1 the block has four colours and code 2 lies two thirds of the way toward
            // c0; otherwise code 2 is the mean, taken from halved channels.
            f[i] = c0 > c1 ? static_cast<unsigned>(static_cast<float>(a[i]) * 0.6666667f +
                                                   static_cast<float>(z[i]) * 0.33333334f)
                           : (a[i] >> 1) + (z[i] >> 1);
            break;
        default:
            // Code 3 in a three-colour block (c0 <= c1) is the transparent entry, returned as 0
            // rather than as a colour.
            if (c0 <= c1)
                return 0;
            f[i] = static_cast<unsigned>(static_cast<float>(a[i]) * 0.33333334f + static_cast<float>(z[i]) * 0.6666667f);
            break;
        }
    }
    // Channels keep their stored widths, placed at the top of each byte: 5-bit red in bits 19-23,
    // 6-bit green in 10-15 and 5-bit blue in 3-7, with alpha forced to 255.
    return 0xFF000000u | (f[0] << 19) | (f[1] << 10) | (f[2] << 3);
}

void decodeDxtBlock(int32_t kind, const uint8_t *block, uint8_t rgba[64])
{
    // DXT3 and DXT5 blocks carry 8 bytes of alpha first, so their colour half starts at byte 8.
    const uint8_t *colour = kind == DXT_KIND_DXT1 ? block : block + 8;
    unsigned c0 = picLe16(colour), c1 = picLe16(colour + 2);
    int pal[4][4];
    // Widens a 565 colour by repeating the top bits of each channel in its low bits, so both 31
    // and 63 map to 255; e.g. red 16 becomes 128 | 4 = 132.
    auto expand = [](unsigned c, int *out) {
        unsigned r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        out[0] = static_cast<int>((r << 3) | (r >> 2));
        out[1] = static_cast<int>((g << 2) | (g >> 4));
        out[2] = static_cast<int>((b << 3) | (b >> 2));
        out[3] = 255;
    };
    expand(c0, pal[0]);
    expand(c1, pal[1]);
    // Only DXT1 uses three-colour mode when c0 <= c1; DXT3 and DXT5 always interpolate four
    // colours.
    bool four = c0 > c1 || kind != DXT_KIND_DXT1;
    for (int ch = 0; ch < 3; ++ch) {
        if (four) {
            pal[2][ch] = (2 * pal[0][ch] + pal[1][ch]) / 3;
            pal[3][ch] = (pal[0][ch] + 2 * pal[1][ch]) / 3;
        } else {
            pal[2][ch] = (pal[0][ch] + pal[1][ch]) / 2;
            // In three-colour mode entry 3 is black, and its alpha is set to 0 below.
            pal[3][ch] = 0;
        }
    }
    pal[2][3] = 255;
    pal[3][3] = four ? 255 : 0;
    uint32_t codes = picLe32(colour + 4);
    for (int i = 0; i < 16; ++i) {
        // Codes take 2 bits per pixel, with pixel 0 in the lowest bits, in row-major order.
        const int *p = pal[(codes >> (2 * i)) & 3];
        for (int ch = 0; ch < 4; ++ch)
            rgba[i * 4 + ch] = static_cast<uint8_t>(p[ch]);
    }
    if (kind == DXT_KIND_DXT3) {
        for (int i = 0; i < 16; ++i) {
            // Explicit alpha takes 4 bits per pixel, low nibble first, multiplied by 17 so that 15
            // becomes 255.
            int nibble = (block[i / 2] >> (4 * (i & 1))) & 15;
            rgba[i * 4 + 3] = static_cast<uint8_t>(nibble * 17);
        }
    } else if (kind == DXT_KIND_DXT5) {
        int a0 = block[0], a1 = block[1];
        int values[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
        // When a0 > a1, six values lie between the endpoints; e.g. a0 = 255 and a1 = 0 give
        // values[2] = 6 * 255 / 7 = 218. Otherwise there are four inner values plus a fixed 0 and
        // 255.
        if (a0 > a1) {
            for (int c = 2; c < 8; ++c)
                values[c] = ((8 - c) * a0 + (c - 1) * a1) / 7;
        } else {
            for (int c = 2; c < 6; ++c)
                values[c] = ((6 - c) * a0 + (c - 1) * a1) / 5;
            values[6] = 0;
            values[7] = 255;
        }
        // The 48 index bits, 3 per pixel, are gathered little-endian from bytes 2-7 so that each
        // pixel's index can be shifted out directly.
        uint64_t bits = 0;
        for (int b = 0; b < 6; ++b)
            bits |= static_cast<uint64_t>(block[2 + b]) << (8 * b);
        for (int i = 0; i < 16; ++i)
            rgba[i * 4 + 3] = static_cast<uint8_t>(values[(bits >> (3 * i)) & 7]);
    }
}

// ---------------------------------------------------------------- PVRTC

namespace {

// One of a block's two endpoint colours, widened to 5 bits per colour channel and 4 bits of alpha.
struct PvrColour {
    int r, g, b, a; // 5-bit colour, 4-bit alpha
};

// Colour B is the high half of the colour word. With bit 15 set it is opaque 5-5-5 with alpha 15.
// Otherwise it is 4-4-4, each channel gaining a fifth bit by repeating its top bit, and the 3-bit
// alpha is doubled to 4 bits.
PvrColour pvrColourB(uint32_t word)
{
    unsigned w = word >> 16;
    if (w & 0x8000)
        return {static_cast<int>((w >> 10) & 31), static_cast<int>((w >> 5) & 31), static_cast<int>(w & 31), 15};
    return {static_cast<int>(((w >> 7) & 0x1E) | ((w >> 11) & 1)), static_cast<int>(((w >> 3) & 0x1E) | ((w >> 7) & 1)),
            static_cast<int>(((w << 1) & 0x1E) | ((w >> 3) & 1)), static_cast<int>((w >> 11) & 0xE)};
}

// Colour A is the low half of the word. Its blue has one bit fewer than B's, 4 bits when opaque
// and 3 when translucent, and is widened to 5 bits by repeating its high bits.
PvrColour pvrColourA(uint32_t word)
{
    unsigned w = word & 0xFFFF;
    if (w & 0x8000)
        return {static_cast<int>((w >> 10) & 31), static_cast<int>((w >> 5) & 31),
                static_cast<int>((w & 0x1E) | ((w >> 4) & 1)), 15};
    return {static_cast<int>(((w >> 7) & 0x1E) | ((w >> 11) & 1)), static_cast<int>(((w >> 3) & 0x1E) | ((w >> 7) & 1)),
            static_cast<int>(((w << 2) & 0x1C) | ((w >> 2) & 3)), static_cast<int>((w >> 11) & 0xE)};
}

// Shared decoding parameters; the block grid is at least 2 blocks along each side, as
// pvrtcDataSize also assumes.
struct PvrPicture {
    const uint8_t *data;
    int twoBit;
    int32_t blocksX, blocksY;
    int blockW; // 8 in 2-bit mode, 4 in 4-bit mode
};

// Morton index of block (x, y): bits interleaved up to the smaller side,
// y in the lower bit of each pair, the longer side's high bits above.
int64_t twiddle(int32_t bx, int32_t by, int32_t sizeX, int32_t sizeY)
{
    int32_t minSize = sizeX < sizeY ? sizeX : sizeY;
    int64_t index = 0;
    int shift = 0;
    int64_t bit = 1;
    // e.g. a 4 x 4 grid with bx = 1 and by = 2: the first pass sets bit 2 from bx, the second sets
    // bit 4 from by, giving 6.
    for (int32_t src = 1; src < minSize; src <<= 1, bit <<= 2, ++shift) {
        if (by & src)
            index |= bit;
        if (bx & src)
            index |= bit << 1;
    }
    int64_t rest = (sizeX > sizeY ? bx : by) >> shift;
    return index | (rest << (2 * shift));
}

const uint8_t *pvrBlock(const PvrPicture &p, int32_t bx, int32_t by)
{
    // Block coordinates wrap in both directions, so block -1 is the last block; this is what makes
    // the picture edges wrap.
    bx = ((bx % p.blocksX) + p.blocksX) % p.blocksX;
    by = ((by % p.blocksY) + p.blocksY) % p.blocksY;
    int64_t index = twiddle(bx, by, p.blocksX, p.blocksY);
    // An index at or past the block count reads block 0 instead; e.g. a 3 x 3 grid maps block (2,
    // 2) to 12.
    if (index >= static_cast<int64_t>(p.blocksX) * p.blocksY)
        index = 0;
    return p.data + index * 8;
}

// Modulation weights, in eighths of the way from colour A to colour B, for the four 2-bit codes.
const int kPvrWeights[4] = {0, 3, 5, 8};

// Stored modulation of a pixel in its block: the weight, and -1 for a pixel
// that 2-bit interpolated mode does not store. punch is set for the
// punch-through value that clears alpha.
int storedWeight(const PvrPicture &p, int32_t px, int32_t py, bool *punch)
{
    int32_t bx = px / p.blockW, by = py / 4;
    const uint8_t *b = pvrBlock(p, bx, by);
    uint32_t mod = picLe32(b);
    bool flag = (picLe32(b + 4) & 1) != 0;
    int x = ((px % p.blockW) + p.blockW) % p.blockW, y = ((py % 4) + 4) % 4;
    *punch = false;
    // 4-bit mode stores 2 bits per pixel in row-major order. Bit 0 of the colour word switches to
    // the punch-through table, where code 2 gives half weight and clears alpha.
    if (!p.twoBit) {
        int v = (mod >> (2 * (y * 4 + x))) & 3;
        if (flag) {
            static const int kPunch[4] = {0, 4, 4, 8};
            *punch = v == 2;
            return kPunch[v];
        }
        return kPvrWeights[v];
    }
    // 2-bit mode with the flag clear stores one bit per pixel over the 8 x 4 block, giving weight
    // 0 or 8.
    if (!flag)
        return ((mod >> (y * 8 + x)) & 1) ? 8 : 0;
    // With the flag set, only pixels whose x + y is even are stored, 2 bits each, packed in order;
    // e.g. (2, 0) uses slot 1 and (1, 1) uses slot 4. The other pixels return -1 for pixelWeight
    // to fill in.
    if (((x + y) & 1) != 0)
        return -1;
    int slot = (y * 8 + x) / 2;
    return kPvrWeights[(mod >> (2 * slot)) & 3];
}

int pixelWeight(const PvrPicture &p, int32_t px, int32_t py, int32_t width, int32_t height, bool *punch)
{
    int w = storedWeight(p, px, py, punch);
    if (w >= 0)
        return w;
    bool ignored;
    // Neighbours wrap over the whole-block picture; a neighbour that is itself unstored counts as
    // 0.
    auto at = [&](int32_t x, int32_t y) {
        x = ((x % width) + width) % width;
        y = ((y % height) + height) % height;
        int v = storedWeight(p, x, y, &ignored);
        return v < 0 ? 0 : v;
    };
    int sum = at(px - 1, py) + at(px + 1, py) + at(px, py - 1) + at(px, py + 1);
    // This is the rounded mean of the four neighbours; e.g. weights 3, 5, 8 and 0 give (16 + 2) /
    // 4 = 4.
    return (sum + 2) / 4;
}

} // namespace

int64_t pvrtcDataSize(int twoBitMode, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return -1;
    int32_t blockW = twoBitMode ? 8 : 4;
    // Block counts round down and are raised to 2, so 4-bit pictures of both 4 x 4 and 8 x 8 take
    // 2 * 2 * 8 = 32 bytes.
    int64_t bx = width / blockW < 2 ? 2 : width / blockW;
    int64_t by = height / 4 < 2 ? 2 : height / 4;
    return bx * by * 8;
}

void decodePvrtc(const uint8_t *source, int twoBitMode, int32_t width, int32_t height, uint8_t *destination)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return;
    PvrPicture p;
    p.data = source;
    p.twoBit = twoBitMode ? 1 : 0;
    p.blockW = twoBitMode ? 8 : 4;
    p.blocksX = width / p.blockW < 2 ? 2 : width / p.blockW;
    p.blocksY = height / 4 < 2 ? 2 : height / 4;
    int32_t fullW = p.blocksX * p.blockW, fullH = p.blocksY * 4;
    int halfW = p.blockW / 2;
    int area = p.blockW * 4; // bilinear weights sum
    for (int32_t py = 0; py < height; ++py) {
        // Block centres sit at (blockW / 2, 2) inside each block.
        int32_t v = py - 2;
        // This is floor division, so pixels above the first block centre take block row -1, which
        // pvrBlock wraps to the last row.
        int32_t by0 = v >= 0 ? v / 4 : -((3 - v) / 4);
        int fy = v - by0 * 4;
        for (int32_t px = 0; px < width; ++px) {
            int32_t u = px - halfW;
            // e.g. in 4-bit mode, px = 0 gives u = -2, bx0 = -(5 / 4) = -1 and fx = 2, halfway
            // between the last block column and the first.
            int32_t bx0 = u >= 0 ? u / p.blockW : -((p.blockW - 1 - u) / p.blockW);
            int fx = u - bx0 * p.blockW;
            const uint8_t *q[4] = {pvrBlock(p, bx0, by0), pvrBlock(p, bx0 + 1, by0), pvrBlock(p, bx0, by0 + 1),
                                   pvrBlock(p, bx0 + 1, by0 + 1)};
            // The four bilinear weights always sum to area; e.g. fx = 2 and fy = 0 in 4-bit mode
            // give 8, 8, 0 and 0 out of 16.
            int wq[4] = {(p.blockW - fx) * (4 - fy), fx * (4 - fy), (p.blockW - fx) * fy, fx * fy};
            int ca[4] = {0, 0, 0, 0}, cb[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                uint32_t word = picLe32(q[k] + 4);
                PvrColour a = pvrColourA(word), b = pvrColourB(word);
                ca[0] += a.r * wq[k];
                ca[1] += a.g * wq[k];
                ca[2] += a.b * wq[k];
                ca[3] += a.a * wq[k];
                cb[0] += b.r * wq[k];
                cb[1] += b.g * wq[k];
                cb[2] += b.b * wq[k];
                cb[3] += b.a * wq[k];
            }
            // Widen 5-bit colour and 4-bit alpha sums (scaled by area) to 8 bits.
            int a8[4], b8[4];
            for (int ch = 0; ch < 3; ++ch) {
                // A full channel sums to 31 * area, so it maps to 255.
                a8[ch] = ca[ch] * 255 / (31 * area);
                b8[ch] = cb[ch] * 255 / (31 * area);
            }
            a8[3] = ca[3] * 255 / (15 * area);
            b8[3] = cb[3] * 255 / (15 * area);
            bool punch = false;
            // Positions past the whole-block size wrap to its start; e.g. in a 10-wide 4-bit
            // picture fullW is 8, so px = 9 reads the weight of pixel 1.
            int w = pixelWeight(p, px % fullW, py % fullH, fullW, fullH, &punch);
            uint8_t *out = destination + (static_cast<int64_t>(py) * width + px) * 4;
            int rgba[4];
            for (int ch = 0; ch < 4; ++ch)
                rgba[ch] = (a8[ch] * (8 - w) + b8[ch] * w) / 8;
            if (punch)
                rgba[3] = 0;
            out[0] = static_cast<uint8_t>(rgba[2]);
            out[1] = static_cast<uint8_t>(rgba[1]);
            out[2] = static_cast<uint8_t>(rgba[0]);
            out[3] = static_cast<uint8_t>(rgba[3]);
        }
    }
}

// ---------------------------------------------------------------- ETC1

namespace {

// For each table codeword, the modifiers for pixel index values 0 to 3, where the index is msb * 2
// + lsb.
const int kEtc1Modifiers[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

inline int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

} // namespace

void decodeEtc1(const uint8_t *source, int32_t width, int32_t height, uint8_t *destination, int32_t)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return;
    // Partial tiles count, so the source holds blocksX * blocksY blocks of 8 bytes in row order.
    int32_t blocksX = dxtBlocksAlong(width), blocksY = dxtBlocksAlong(height);
    const uint8_t *b = source;
    for (int32_t by = 0; by < blocksY; ++by) {
        for (int32_t bx = 0; bx < blocksX; ++bx, b += 8) {
            int base[2][3];
            bool differential = (b[3] & 2) != 0;
            for (int ch = 0; ch < 3; ++ch) {
                if (differential) {
                    // Differential mode takes a 5-bit base plus a signed 3-bit delta for the
                    // second sub-block, wrapping to 5 bits; e.g. byte 0x8F gives c1 = 17, delta 7
                    // - 8 = -1 and c2 = 16.
                    int c1 = b[ch] >> 3;
                    int delta = b[ch] & 7;
                    if (delta >= 4)
                        delta -= 8;
                    int c2 = (c1 + delta) & 31;
                    base[0][ch] = (c1 << 3) | (c1 >> 2);
                    base[1][ch] = (c2 << 3) | (c2 >> 2);
                } else {
                    // Individual mode holds two 4-bit colours, widened by multiplying by 17.
                    base[0][ch] = (b[ch] >> 4) * 17;
                    base[1][ch] = (b[ch] & 15) * 17;
                }
            }
            // Bits 7-5 and 4-2 of byte 3 choose each sub-block's modifier table.
            int table[2] = {b[3] >> 5, (b[3] >> 2) & 7};
            // With flip set the sub-blocks are the top and bottom halves; otherwise they are the
            // left and right halves.
            bool flip = (b[3] & 1) != 0;
            // The index word is big-endian, with lsb bits in the low 16 and msb bits in the high
            // 16, one bit per pixel numbered down the columns (x * 4 + y).
            uint32_t indices = (static_cast<uint32_t>(b[4]) << 24) | (static_cast<uint32_t>(b[5]) << 16) |
                               (static_cast<uint32_t>(b[6]) << 8) | b[7];
            for (int x = 0; x < 4; ++x) {
                for (int y = 0; y < 4; ++y) {
                    int32_t px = bx * 4 + x, py = by * 4 + y;
                    // Pixels outside the picture are skipped, but the whole block is still
                    // consumed.
                    if (px >= width || py >= height)
                        continue;
                    int sub = flip ? (y >= 2) : (x >= 2);
                    int bit = x * 4 + y;
                    int msb = (indices >> (16 + bit)) & 1, lsb = (indices >> bit) & 1;
                    int modifier = kEtc1Modifiers[table[sub]][msb * 2 + lsb];
                    uint8_t *out = destination + (static_cast<int64_t>(py) * width + px) * 4;
                    out[0] = static_cast<uint8_t>(clampByte(base[sub][2] + modifier));
                    out[1] = static_cast<uint8_t>(clampByte(base[sub][1] + modifier));
                    out[2] = static_cast<uint8_t>(clampByte(base[sub][0] + modifier));
                    out[3] = 255;
                }
            }
        }
    }
}
