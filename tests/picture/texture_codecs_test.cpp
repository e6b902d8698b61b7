/*
 * Checks the texture block decoders (single DXT1 texels, ETC1, PVRTC), the DXT compressor, and the
 * library path that imports a picture as DXT1 and converts it back. put16 and put32 write
 * little-endian words into block bytes, smoothPicture makes repeatable gradient images, and
 * decodeAll expands a whole block grid through decodeDxtBlock for comparison. Compression is
 * judged by RMS colour error and maximum alpha error rather than exact bytes, except where a flat
 * image fixes the blocks.
 */
#include <cmath>
#include <cstring>

#include "picture/picture_local.h"
#include "picture/texture_codecs.h"
#include "picture_test_util.h"

namespace {

using pictest::Bytes;
using pictest::PictureTest;

// Low byte first, the order the block words are read in.
void put16(uint8_t *p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Width and height are in texels, while pixels points at raw block bytes.
Picture dxtPicture(uint8_t *data, int32_t w, int32_t h)
{
    Picture p{};
    p.pixelType = PIC_TYPE_DXT1;
    p.width = w;
    p.height = h;
    p.depth = 1;
    p.bytesPerPixel = 1;
    p.pixels = data;
    return p;
}

TEST(TextureDecoders, Dxt1Texels)
{
    uint8_t block[8];
    // In 5-6-5, 0xF800 is pure red and 0x001F pure blue.
    put16(block, 0xF800);
    put16(block + 2, 0x001F);
    // Texels 0..3 of the first row take codes 0, 1, 2, 3.
    put32(block + 4, 0 | (1 << 2) | (2 << 4) | (3 << 6));
    Picture p = dxtPicture(block, 4, 4);
    // Results are 0xAARRGGBB with each 5-bit channel shifted left by 3: red 31 lands at bit 19.
    // Code 2 is two thirds red plus one third blue, 31 * 2 / 3 truncated to 20 and 10; code 3 is
    // the reverse.
    EXPECT_EQ(dxt1Texel(0, 0, &p), 0xFF000000u | (31u << 19));
    EXPECT_EQ(dxt1Texel(1, 0, &p), 0xFF000000u | (31u << 3));
    EXPECT_EQ(dxt1Texel(2, 0, &p), 0xFF000000u | (20u << 19) | (10u << 3));
    EXPECT_EQ(dxt1Texel(3, 0, &p), 0xFF000000u | (10u << 19) | (20u << 3));
    // colour 0 <= colour 1: the midpoint by halves, code 3 transparent black.
    put16(block, 0x001F);
    put16(block + 2, 0xF800);
    // With blue as colour 0 the endpoints swap: the midpoint is 31 / 2 = 15 in both red and blue.
    EXPECT_EQ(dxt1Texel(2, 0, &p), 0xFF000000u | (15u << 19) | (15u << 3));
    EXPECT_EQ(dxt1Texel(3, 0, &p), 0u);
    // Other types and texels outside the picture give 0.
    EXPECT_EQ(dxt1Texel(4, 0, &p), 0u);
    EXPECT_EQ(dxt1Texel(-1, 0, &p), 0u);
    p.pixelType = PIC_TYPE_DXT5;
    EXPECT_EQ(dxt1Texel(0, 0, &p), 0u);

    // A 6-wide picture has two blocks per row.
    uint8_t two[32] = {};
    put16(two + 8, 0xFFFF);
    put16(two + 10, 0xFFFF);
    Picture q = dxtPicture(two, 6, 6);
    // Texel (5, 3) is block column 1, row 0, so it reads the white block: 31 << 3, 63 << 2, 31 <<
    // 3 give 0xF8, 0xFC, 0xF8. Texel (3, 3) stays in the zeroed first block and is opaque black.
    EXPECT_EQ(dxt1Texel(5, 3, &q), 0xFFF8FCF8u);
    EXPECT_EQ(dxt1Texel(3, 3, &q), 0xFF000000u);
}

TEST(TextureDecoders, Etc1Blocks)
{
    // Individual mode, codeword 0, all indices 0: base colour + 2.
    uint8_t block[8] = {0x12, 0x34, 0x56, 0x00, 0, 0, 0, 0};
    uint8_t out[4 * 4 * 4];
    decodeEtc1(block, 4, 4, out, 0);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{5 * 17 + 2, 3 * 17 + 2, 1 * 17 + 2, 255}));
    EXPECT_EQ(Bytes(out + 3 * 4, out + 3 * 4 + 4), (Bytes{6 * 17 + 2, 4 * 17 + 2, 2 * 17 + 2, 255}));
    // Flipped: the bottom half takes the second colour; index bits choose -8.
    block[3] = 0x01;
    block[4] = 0xFF;
    block[5] = 0xFF;
    block[6] = 0xFF;
    block[7] = 0xFF;
    decodeEtc1(block, 4, 4, out, 0);
    EXPECT_EQ(out[0], 5 * 17 - 8);
    EXPECT_EQ(out[(3 * 4 + 0) * 4], 6 * 17 - 8);
    // Differential mode: 5-bit base widened, second colour base + delta
    // (green 31 - 1 = 30 widens to 247); codeword 7 with index (1, 0)
    // subtracts 47 in the left half (clamped at 0).
    uint8_t diff[8] = {static_cast<uint8_t>((10 << 3) | 1), static_cast<uint8_t>((31 << 3) | 7), 0x00,
                       static_cast<uint8_t>((7 << 5) | 2), 0xFF, 0xFF, 0, 0};
    decodeEtc1(diff, 4, 4, out, 0);
    // Red 10 widens to 80 + 2 = 82; the second red is 10 + 1 = 11, widened to 90, and green 31
    // plus a 3-bit delta of 7 (-1) is 30, widened to 247.
    EXPECT_EQ(out[2], 82 - 47);
    // The right half takes the second colour and codeword 0: index (1, 0) is -2.
    EXPECT_EQ(out[(0 * 4 + 3) * 4 + 2], 90 - 2);
    EXPECT_EQ(out[(0 * 4 + 3) * 4 + 1], 247 - 2);
    // Blue 0 minus 47 clamps to 0.
    EXPECT_EQ(out[0], 0);
    // A 6 x 5 picture decodes whole blocks clipped to the picture.
    uint8_t blocks[4 * 8];
    for (int i = 0; i < 4; ++i)
        std::memcpy(blocks + i * 8, block, 8);
    // A 6 x 5 picture needs 2 x 2 blocks; the buffer is exactly 6 * 5 * 4 bytes plus four guard
    // bytes of 0xEE.
    std::vector<uint8_t> small(6 * 5 * 4 + 4, 0xEE);
    decodeEtc1(blocks, 6, 5, small.data(), 0);
    // The guard is untouched and the last pixel, (5, 4), was written opaque.
    EXPECT_EQ(small[6 * 5 * 4], 0xEE);
    EXPECT_EQ(small[(4 * 6 + 5) * 4 + 3], 255);
}

TEST(TextureDecoders, PvrtcConstantAndModulation)
{
    for (int twoBit : {0, 1}) {
        // 32 bytes are four blocks: 4-bit mode covers 4 x 4 texels per block, giving 8 x 8, and
        // 2-bit mode 8 x 4, giving 16 x 8.
        int w = twoBit ? 16 : 8, h = 8;
        uint8_t data[32];
        // Colour A black (opaque), colour B white (opaque); every weight 8.
        for (int b = 0; b < 4; ++b) {
            put32(data + b * 8, 0xFFFFFFFFu);
            put32(data + b * 8 + 4, 0xFFFF8000u);
        }
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
        decodePvrtc(data, twoBit, w, h, out.data());
        // All four blocks are alike, so blending between neighbouring blocks cannot change the
        // result.
        for (size_t i = 0; i < out.size(); i += 4)
            ASSERT_EQ(Bytes(out.begin() + i, out.begin() + i + 4), (Bytes{255, 255, 255, 255})) << twoBit << " " << i;
        // Every weight 0: colour A.
        for (int b = 0; b < 4; ++b)
            put32(data + b * 8, 0);
        decodePvrtc(data, twoBit, w, h, out.data());
        for (size_t i = 0; i < out.size(); i += 4)
            ASSERT_EQ(Bytes(out.begin() + i, out.begin() + i + 4), (Bytes{0, 0, 0, 255})) << twoBit << " " << i;
    }
    // 4-bit punch-through: value 2 clears alpha.
    uint8_t data[32];
    for (int b = 0; b < 4; ++b) {
        put32(data + b * 8, 0xAAAAAAAAu);
        put32(data + b * 8 + 4, 0xFFFF8001u);
    }
    std::vector<uint8_t> out(8 * 8 * 4);
    decodePvrtc(data, 0, 8, 8, out.data());
    EXPECT_EQ(out[3], 0);
    // Blue comes out at 127, between colour A's 0 and colour B's 255.
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(pvrtcDataSize(0, 8, 8), 32);
    // A 4 x 4 picture in 2-bit mode still takes 32 bytes, four blocks; 64 x 32 in 4-bit mode is 16
    // x 8 blocks of 8 bytes.
    EXPECT_EQ(pvrtcDataSize(1, 4, 4), 32);
    EXPECT_EQ(pvrtcDataSize(0, 64, 32), 16 * 8 * 8);
}

// ---------------------------------------------------------------- compression

Bytes smoothPicture(int w, int h, int channels, uint32_t seed = 3)
{
    // Red ramps across the width, green down the height to 200 plus 0..3 of noise, blue follows a
    // sine along the diagonals, and alpha ramps diagonally; a given seed always gives the same
    // picture.
    Bytes px(static_cast<size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * channels];
            p[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = static_cast<uint8_t>((y * 200) / (h > 1 ? h - 1 : 1) + ((seed >> 28) & 3));
            p[2] = static_cast<uint8_t>(128 + 100 * std::sin((x + y) * 0.2));
            if (channels == 4)
                p[3] = static_cast<uint8_t>(((x * 37 + y * 11) * 255) / (w * 37 + h * 11));
        }
    }
    return px;
}

// Decodes DXT blocks with the published rules into red, green, blue, alpha.
Bytes decodeAll(int kind, const Bytes &blocks, int w, int h)
{
    Bytes out(static_cast<size_t>(w) * h * 4);
    // Blocks are stored row by row, bx to a row; DXT1 blocks take 8 bytes and the others 16.
    int bx = dxtBlocksAlong(w), size = kind == DXT_KIND_DXT1 ? 8 : 16;
    for (int y = 0; y < h; y += 4) {
        for (int x = 0; x < w; x += 4) {
            uint8_t rgba[64];
            decodeDxtBlock(kind, &blocks[(static_cast<size_t>(y / 4) * bx + x / 4) * size], rgba);
            // Edge blocks are clipped, so only texels inside w x h are copied.
            for (int j = 0; j < 4 && y + j < h; ++j)
                for (int i = 0; i < 4 && x + i < w; ++i)
                    std::memcpy(&out[(static_cast<size_t>(y + j) * w + x + i) * 4], rgba + (j * 4 + i) * 4, 4);
        }
    }
    return out;
}

TEST(DxtCompression, BlockEdgeCases)
{
    // One colour: codes all 0 with equal endpoints.
    Bytes flat(16 * 3);
    for (size_t i = 0; i < flat.size(); i += 3) {
        flat[i] = 200;
        flat[i + 1] = 100;
        flat[i + 2] = 50;
    }
    uint8_t block[16];
    // A flat 4 x 4 tile gives equal endpoints and every code 0, so the code word is 0.
    compressDxt(3, 4, 4, flat.data(), DXT_KIND_DXT1, block);
    EXPECT_EQ(picLe16(block), picLe16(block + 2));
    EXPECT_EQ(picLe32(block + 4), 0u);

    // All alpha 0 in a 32-bit DXT1 tile: three-colour mode, every code 3.
    Bytes clear(16 * 4, 0);
    // With every alpha 0 the block uses the mode where colour 0 <= colour 1 and code 3 is
    // transparent, so all 16 codes are 3.
    compressDxt(4, 4, 4, clear.data(), DXT_KIND_DXT1, block);
    EXPECT_LE(picLe16(block), picLe16(block + 2));
    EXPECT_EQ(picLe32(block + 4), 0xFFFFFFFFu);

    // 6 x 6: 2 x 2 blocks; uncovered texels keep code 0.
    Bytes six = smoothPicture(6, 6, 3);
    uint8_t four[32 + 8];
    // 6 x 6 needs 2 x 2 blocks of 8 bytes; byte 32 starts the guard, which must stay 0xEE.
    std::memset(four, 0xEE, sizeof four);
    compressDxt(3, 6, 6, six.data(), DXT_KIND_DXT1, four);
    EXPECT_EQ(four[32], 0xEE);
    // Block 1 covers x 4..7, so its columns 2 and 3 lie outside and keep code 0; block 2 covers y
    // 4..7, so rows 2 and 3, bits 16..31, are 0.
    uint32_t rightCodes = picLe32(four + 8 + 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            EXPECT_EQ((rightCodes >> (2 * (y * 4 + x))) & 3, 0u);
    uint32_t bottomCodes = picLe32(four + 16 + 4);
    EXPECT_EQ(bottomCodes >> 16, 0u);

    // DXT5 alphas.
    struct AlphaCase {
        std::vector<int> alphas;
        int a0, a1;
        int code; // -1: not checked
    };
    // Alternating 0 and 255 must give endpoints 255 and 0; all 128 gives equal endpoints with
    // every code 1; all 255 checks only the first endpoint, with every code 0. Every case must
    // decode back exactly.
    const AlphaCase cases[] = {
        {{0, 255}, 255, 0, -1},
        {{128}, 128, 128, 1},
        {{255}, 255, -1, 0},
    };
    for (const AlphaCase &c : cases) {
        Bytes px(16 * 4, 90);
        for (int i = 0; i < 16; ++i)
            px[i * 4 + 3] = static_cast<uint8_t>(c.alphas[i % c.alphas.size()]);
        compressDxt(4, 4, 4, px.data(), DXT_KIND_DXT5, block);
        EXPECT_EQ(block[0], c.a0);
        if (c.a1 >= 0) {
            EXPECT_EQ(block[1], c.a1);
        }
        uint8_t rgba[64];
        decodeDxtBlock(DXT_KIND_DXT5, block, rgba);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(rgba[i * 4 + 3], px[i * 4 + 3]);
        if (c.code >= 0) {
            // The sixteen 3-bit codes fill bytes 2..7, texel i at bits 3 * i.
            uint64_t bits = 0;
            for (int b = 0; b < 6; ++b)
                bits |= static_cast<uint64_t>(block[2 + b]) << (8 * b);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(static_cast<int>((bits >> (3 * i)) & 7), c.code);
        }
    }
    // Nothing for a bad kind or size.
    std::memset(block, 0xEE, sizeof block);
    // Kind 4 is none of the DXT kinds and width 0 is empty, so neither call writes the block.
    compressDxt(3, 4, 4, flat.data(), 4, block);
    compressDxt(3, 0, 4, flat.data(), DXT_KIND_DXT1, block);
    EXPECT_EQ(block[0], 0xEE);
}

TEST(DxtCompression, RoundTripsWithinTheirError)
{
    struct Case {
        int kind;
        int channels;
        int w, h;
        double maxColourRms;
        int maxAlphaError;
    };
    const Case cases[] = {
        // Steep gradients in small pictures cost more: a block then spans
        // many levels of each channel.
        {DXT_KIND_DXT1, 3, 64, 64, 8.0, 0},   {DXT_KIND_DXT1, 3, 13, 7, 20.0, 0}, {DXT_KIND_DXT3, 4, 32, 32, 12.0, 17},
        {DXT_KIND_DXT5, 4, 32, 32, 12.0, 8},  {DXT_KIND_DXT5, 4, 6, 10, 20.0, 8},
    };
    for (const Case &c : cases) {
        Bytes src = smoothPicture(c.w, c.h, c.channels);
        int size = c.kind == DXT_KIND_DXT1 ? 8 : 16;
        // Rows and columns of blocks both round up: 13 x 7 gives 4 x 2 blocks.
        Bytes blocks(static_cast<size_t>(dxtBlocksAlong(c.w)) * dxtBlocksAlong(c.h) * size);
        compressDxt(c.channels, c.w, c.h, src.data(), c.kind, blocks.data());
        Bytes out = decodeAll(c.kind, blocks, c.w, c.h);
        double sum = 0;
        int alphaError = 0;
        for (int i = 0; i < c.w * c.h; ++i) {
            for (int ch = 0; ch < 3; ++ch) {
                double d = out[i * 4 + ch] - src[i * c.channels + ch];
                sum += d * d;
            }
            // Three-channel sources count as opaque 255.
            int a = c.channels == 4 ? src[i * 4 + 3] : 255;
            alphaError = std::max(alphaError, std::abs(out[i * 4 + 3] - a));
        }
        double rms = std::sqrt(sum / (c.w * c.h * 3));
        EXPECT_LE(rms, c.maxColourRms) << c.kind << " " << c.w << "x" << c.h;
        EXPECT_LE(alphaError, c.maxAlphaError) << c.kind << " " << c.w << "x" << c.h;
    }
}

TEST_F(PictureTest, Dxt1ThroughTheLibraryForOddSizes)
{
    // Compressor, converter and decoder agree on the block rows of a
    // picture whose sides are not multiples of 4.
    for (int32_t type : {PIC_TYPE_RGB24, PIC_TYPE_BGRA32}) {
        int channels = type == PIC_TYPE_RGB24 ? 3 : 4;
        // Every block its own flat colour: a wrong block row shows at once.
        Bytes src(13 * 7 * channels);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                for (int ch = 0; ch < channels; ++ch)
                    src[(y * 13 + x) * channels + ch] =
                        ch == 3 ? 255 : static_cast<uint8_t>(((x / 4) * 70 + (y / 4) * 140 + ch * 50) & 0xF8);
        Bytes rgba(13 * 7 * 4);
        // The 32-bit source is blue first; rgba reorders it red first for the reference
        // compression, so the library's import must yield the same blocks from the blue-first
        // bytes.
        for (int i = 0; i < 13 * 7; ++i) {
            for (int ch = 0; ch < 3; ++ch)
                rgba[i * 4 + ch] = channels == 3 ? src[i * 3 + ch] : src[i * 4 + 2 - ch];
            rgba[i * 4 + 3] = channels == 3 ? 255 : src[i * 4 + 3];
        }
        // 13 x 7 texels are 4 x 2 blocks of 8 bytes.
        Bytes expected(4 * 2 * 8);
        if (channels == 3)
            compressDxt(3, 13, 7, src.data(), DXT_KIND_DXT1, expected.data());
        else
            compressDxt(4, 13, 7, rgba.data(), DXT_KIND_DXT1, expected.data());
        Picture p{};
        p.pixelType = type;
        p.width = 13;
        p.height = 7;
        p.depth = 1;
        p.bytesPerPixel = channels;
        p.pixels = src.data();
        // The import converts in place; bytesPerPixel keeps the source's channel count.
        ASSERT_EQ(picImport("a", &p, PIC_CLASS_DXT1, 0), 1);
        EXPECT_EQ(p.pixelType, PIC_TYPE_DXT1);
        EXPECT_EQ(p.bytesPerPixel, channels);
        EXPECT_EQ(pictest::pixelBytes(p, expected.size()), expected) << type;
        // The converted pixels are blue first, hence index 2 - ch; colour may differ by 8 levels
        // from the reference decode, alpha must match exactly.
        ASSERT_EQ(picConvert(&p, PIC_CLASS_32BIT), 1);
        Bytes reference = decodeAll(DXT_KIND_DXT1, expected, 13, 7);
        for (int i = 0; i < 13 * 7; ++i) {
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_NEAR(p.pixels[i * 4 + 2 - ch], reference[i * 4 + ch], 8) << type << " pixel " << i;
            ASSERT_EQ(p.pixels[i * 4 + 3], reference[i * 4 + 3]) << type << " pixel " << i;
        }
    }
}

} // namespace
