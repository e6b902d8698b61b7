// Vertex layouts: encodings of normals and colours, the stride tables and
// the conversions into the two uploaded layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "raster/list_memory.h"
#include "raster/vertex_list.h"

namespace {

// The expected bytes fit one rule: positive values scale by 127 and negative ones by 128,
// truncating toward zero and clamping to -128..127. So 0.5 gives 63 (from 63.5), -0.5 gives -64,
// -0.01 gives -1 (from -1.28) and 1.5 clamps to 127.
TEST(ListLayout, NormalEncoding)
{
    struct Case {
        float value;
        int byte;
    } cases[] = {
        {1.5f, 127}, {1.0f, 127}, {0.5f, 63}, {0.0f, 0}, {-0.0f, 0}, {-0.5f, -64}, {-1.0f, -128},
        {-1.5f, -128}, {0.999f, 126}, {-0.01f, -1}, {0.0078f, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(znEncodeNormal(c.value), c.byte) << c.value;
}

// Each expected byte is the value times 255, truncated: 0.5 gives 127 (from 127.5), 0.999 gives
// 254 (from 254.7) and 0.1 gives 25 (from 25.5). No case lies outside 0..1.
TEST(ListLayout, ColourEncodingTruncatesAndDoesNotClamp)
{
    struct Case {
        float value;
        int byte;
    } cases[] = {{1.0f, 255}, {0.5f, 127}, {0.25f, 63}, {0.0f, 0}, {0.999f, 254}, {0.1f, 25}};
    for (const Case &c : cases)
        EXPECT_EQ(znEncodeColor(c.value), c.byte) << c.value;
}

// A recorded vertex is 20 bytes: 12 of position, 4 of colour, 3 normal bytes and a spare byte. An
// uploaded vertex is 24, because its normals widen to three 16-bit values. In both, each unit adds
// 8 bytes of coordinates, and unit counts outside 0..7 give 0.
TEST(ListLayout, StrideTables)
{
    for (int n = 0; n <= 7; n++) {
        EXPECT_EQ(znGetVertexStride(n), 20 + 8 * n);
        EXPECT_EQ(znGetUploadedStride(n), 24 + 8 * n);
    }
    EXPECT_EQ(znGetVertexStride(8), 0);
    EXPECT_EQ(znGetVertexStride(-1), 0);
    EXPECT_EQ(znGetUploadedStride(8), 0);
    EXPECT_EQ(sizeof(RasterVertex2D), 24u);
}

// A block of recorded vertices with distinct bytes in every field.
static std::vector<uint8_t> sourceBlock(int count, int units)
{
    int stride = znGetVertexStride(units);
    std::vector<uint8_t> block((size_t)count * stride);
    for (int i = 0; i < count; i++) {
        uint8_t *v = block.data() + (size_t)i * stride;
        float xyz[3] = {1.0f + i, 2.0f + i, 3.0f + i};
        memcpy(v, xyz, 12);
        // The colour byte varies per vertex, so a field copied from the wrong vertex shows up.
        v[12] = (uint8_t)(10 + i);
        v[13] = 20;
        v[14] = 30;
        v[15] = 40;
        // Normal bytes 16..18 hold both extremes and -64, which the conversion tests expect
        // widened or turned into floats. Byte 19 is a marker in the spare byte.
        v[16] = (uint8_t)(int8_t)127;
        v[17] = (uint8_t)(int8_t)-128;
        v[18] = (uint8_t)(int8_t)-64;
        v[19] = 0x5A;
        for (int u = 0; u < units; u++) {
            // Unit coordinates start at byte 20 and differ by unit and by vertex.
            float st[2] = {0.5f * u + i, -0.25f * u};
            memcpy(v + 20 + 8 * u, st, 8);
        }
    }
    return block;
}

TEST(ListLayout, RangeCopyWidensNormalsAndMovesCoordinates)
{
    for (int units : {0, 1, 2, 3, 7}) {
        const int count = 3;
        std::vector<uint8_t> in = sourceBlock(count, units);
        int stride = znGetUploadedStride(units);
        std::vector<uint8_t> out((size_t)count * stride, 0xCC);
        znConvertRangeVertices(out.data(), in.data(), count, units);
        for (int i = 0; i < count; i++) {
            const uint8_t *src = in.data() + (size_t)i * znGetVertexStride(units);
            const uint8_t *dst = out.data() + (size_t)i * stride;
            // Position and colour, the first 16 bytes, are copied unchanged.
            EXPECT_EQ(memcmp(dst, src, 16), 0) << "units " << units;
            int16_t n[3];
            memcpy(n, dst + 16, 6);
            // Each normal byte is multiplied by 256 into a 16-bit value at byte 16, so 127 becomes
            // 32512 and -128 becomes -32768.
            EXPECT_EQ(n[0], 127 * 256);
            EXPECT_EQ(n[1], -128 * 256);
            EXPECT_EQ(n[2], -64 * 256);
            // The coordinates move from byte 20 to byte 24, which is two bytes past the end of the
            // widened normals.
            EXPECT_EQ(memcmp(dst + 24, src + 20, (size_t)8 * units), 0) << "units " << units;
        }
    }
}

TEST(ListLayout, BufferCopyHasFloatNormalsThenColour)
{
    for (int units : {0, 1, 2}) {
        const int count = 2;
        std::vector<uint8_t> in = sourceBlock(count, units);
        // The output uses the one buffer stride for every unit count tested.
        std::vector<uint8_t> out((size_t)count * RASTER_BUFFER_STRIDE, 0xCC);
        znConvertBufferVertices(out.data(), in.data(), count, units);
        for (int i = 0; i < count; i++) {
            const uint8_t *src = in.data() + (size_t)i * znGetVertexStride(units);
            const uint8_t *dst = out.data() + (size_t)i * RASTER_BUFFER_STRIDE;
            EXPECT_EQ(memcmp(dst, src, 12), 0);
            float n[3];
            // Float normals at byte 12 follow the position. 127 gives 1.0, -128 gives -1.0 and -64
            // gives -0.5, so positive bytes divide by 127 and negative ones by 128.
            memcpy(n, dst + 12, 12);
            EXPECT_FLOAT_EQ(n[0], 1.0f);
            EXPECT_FLOAT_EQ(n[1], -1.0f);
            EXPECT_FLOAT_EQ(n[2], -0.5f);
            // The colour moves from byte 12 to byte 24, and the coordinates move from 20 to 28.
            EXPECT_EQ(memcmp(dst + 24, src + 12, 4), 0);
            EXPECT_EQ(memcmp(dst + 28, src + 20, (size_t)8 * units), 0);
        }
    }
    EXPECT_FLOAT_EQ(znNormalByteToFloat(127), 127 * 0.007874016f);
    // -1 divides by 128 to give -0.0078125, while 127 uses the factor 1/127.
    EXPECT_FLOAT_EQ(znNormalByteToFloat(-1), -0.0078125f);
}

} // namespace
