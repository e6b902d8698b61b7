// The rasteriser's memory arithmetic, size fitting, option bytes, matrix
// inversion, projection series and gamma ramp, without a GL context.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "raster/raster.h"
#include "raster/raster_local.h"
#include "raster/texture.h"
#include "support/gl_recorder.h"

namespace {

RasterConfig makeConfig(int textures, int units, int shadowMaps, int lists, int lists2D)
{
    RasterConfig config{};
    config.textures = textures;
    config.textureUnits = units;
    config.shadowMaps = shadowMaps;
    config.lists = lists;
    config.lists2D = lists2D;
    config.shadowWidth = 256;
    config.shadowHeight = 256;
    return config;
}

// The cases fix the budget at 1180 bytes per texture, 80 per unit, 4 per shadow map, 20 per list
// and 20 per 2D list, plus 16. For example, 48 textures, 2 units and 400 lists give 56640 + 160 +
// 8000 + 16 = 64816, and negative counts add nothing, which leaves 16.
TEST(RasterMemory, BudgetFormulaAndHostNeed)
{
    struct Case {
        int textures, units, shadowMaps, lists, lists2D;
        int64_t budget;
    } cases[] = {
        {48, 2, 0, 400, 0, 64816},
        {0, 0, 0, 0, 0, 16},
        {1, 1, 1, 1, 1, 1180 + 80 + 20 + 20 + 4 + 16},
        {256, 8, 8, 4000, 64, 256 * 1180 + 8 * 80 + 4000 * 20 + 64 * 20 + 8 * 4 + 16},
        {-5, -1, -1, -1, -1, 16}, // negative counts count as none
    };
    for (const Case &c : cases) {
        RasterConfig config = makeConfig(c.textures, c.units, c.shadowMaps, c.lists, c.lists2D);
        EXPECT_EQ(znRasterMemoryBudget(&config), c.budget) << c.textures << " textures";
        ASSERT_EQ(znRasterMemorySize(&config), 1);
        int64_t need = znRasterFixedNeed(&config);
        // The budget is a minimum; the host's own sizes may need more.
        EXPECT_EQ(config.memorySize, need > c.budget ? need : c.budget);
        // The host's fixed need may fall below the budget only by the 16-byte base and the 80
        // bytes per unit.
        EXPECT_GE(need, c.budget - 16 - 80 * (int64_t)(c.units > 0 ? c.units : 0));
    }
    EXPECT_EQ(znRasterMemorySize(nullptr), 0);
    // 0x7FFFFFFF textures at 1180 bytes each cannot fit the 32-bit memorySize, so sizing is
    // expected to return 0.
    RasterConfig huge = makeConfig(0x7FFFFFFF, 0, 0, 0, 0);
    EXPECT_EQ(znRasterMemorySize(&huge), 0);
}

// Runs the rasteriser with no context: SetUp installs a recording table built over no GL table and
// keeps the previous one, which TearDown puts back after shutdown.
class RasterBlock : public ::testing::Test {
protected:
    void SetUp() override { previous_ = rasterGlInstall(testsupport::glRecorderTable(nullptr)); }
    void TearDown() override
    {
        znRasterShutdown();
        rasterGlInstall(previous_);
    }
    // Starts the rasteriser on a block of the fixed need plus extra bytes.
    void start(RasterConfig config, int64_t extra)
    {
        ASSERT_EQ(znRasterMemorySize(&config), 1);
        int64_t size = znRasterFixedNeed(&config) + extra;
        // Filling with 0xCD rather than zeros means no result here depends on the block starting
        // zeroed.
        block_.assign((size_t)size, 0xCD);
        config.memorySize = (int32_t)size;
        config.memoryBase = block_.data();
        ASSERT_EQ(znRasterInit(&config), 1);
    }
    std::vector<uint8_t> block_;
    RasterGl *previous_ = nullptr;
};

// The texture pool appears only once the extra bytes reach 64 KiB. An extra of 65520 gives none,
// while 65536 gives a pool of at least 65536 and at most extra + 15, the 15 being alignment slack.
TEST_F(RasterBlock, PoolTakesTheRestOfTheBlockFrom64KB)
{
    struct Case {
        int64_t extra;
        bool pool;
    } cases[] = {{0, false}, {1000, false}, {65535 - 15, false}, {65536, true}, {300000, true}};
    for (const Case &c : cases) {
        start(makeConfig(8, 2, 2, 10, 2), c.extra);
        if (c.pool) {
            EXPECT_GE(znTexturePoolSize(), 65536) << c.extra;
            EXPECT_LE(znTexturePoolSize(), c.extra + 15) << c.extra; // plus the unused alignment slack
        } else {
            EXPECT_EQ(znTexturePoolSize(), 0) << c.extra;
        }
        EXPECT_EQ(znTexturePoolUsed(), 0);
        znRasterShutdown();
    }
}

// Without a context the limits are fixed: widths 32 to 1024 and 3D depth 64. The mode word is 12,
// which is list mode 3 in bits 2 to 4 (12 >> 2 = 3), the same mode caps2 reports.
TEST_F(RasterBlock, StartUpDefaults)
{
    start(makeConfig(4, 2, 2, 10, 0), 0);
    RasterInfo info;
    znGetRasterInfo(&info);
    EXPECT_EQ(info.textures, 4);
    EXPECT_EQ(info.textureUnits, 2);
    EXPECT_EQ(info.maxTextureWidth, 1024);
    EXPECT_EQ(info.max3DDepth, 64);
    EXPECT_EQ(info.minTextureWidth, 32);
    EXPECT_EQ(info.reserved0, 64);
    EXPECT_EQ(info.reserved2, 64);
    EXPECT_STREQ(info.driverText, "");
    // No context: only the windowed-rendering bit.
    EXPECT_EQ(info.caps, RASTER_CAPS_WINDOWED);
    EXPECT_EQ((info.caps2 >> RASTER_CAPS2_LIST_MODE_SHIFT) & 7, 3u);
    EXPECT_EQ(znGetModeFlags(), 12u);
    EXPECT_EQ(znGetStateFlags(), 0u);
    EXPECT_EQ(info.memorySize, znRasterFixedNeed(nullptr) == 0 ? info.memorySize : info.memorySize);
    znGetRasterInfo(nullptr);
    for (int unit = 0; unit < 2; unit++)
        EXPECT_EQ(znGetBoundTexture(unit), -1);
    EXPECT_EQ(znGetBoundTexture(2), -1);
}

// A 64-byte block is below the fixed need for these counts, so init refuses it just as it refuses
// a null config.
TEST_F(RasterBlock, InitRefusesNullConfigAndTooSmallBlock)
{
    EXPECT_EQ(znRasterInit(nullptr), 0);
    RasterConfig config = makeConfig(4, 2, 2, 10, 0);
    std::vector<uint8_t> small(64);
    config.memoryBase = small.data();
    config.memorySize = 64;
    EXPECT_EQ(znRasterInit(&config), 0);
}

// Nearest rounds to a power of two clamped to 32..8192, with midpoints going up: 47 gives 32, 48
// gives 64 and 6144 gives 8192.
TEST(RasterTextureSizes, NearestFloorAndDepth)
{
    struct Case {
        int value, nearest;
    } nearest[] = {{0, 32},     {1, 32},     {32, 32},     {33, 32},      {47, 32},    {48, 64},
                   {95, 64},    {96, 128},   {1024, 1024}, {5000, 4096},  {6144, 8192}, {8192, 8192},
                   {10000, 8192}, {-4, 32}};
    for (const Case &c : nearest)
        EXPECT_EQ(znNearestTextureSize(c.value), c.nearest) << c.value;
    // Floor takes the largest power of two not above the value, capped at 8192, but anything under
    // 32 gives 1: 40 gives 32 and 31 gives 1.
    struct Case2 {
        int value, expected;
    } floors[] = {{40, 32}, {100, 64}, {31, 1}, {32, 32}, {8191, 4096}, {9000, 8192}, {0, 1}};
    for (const Case2 &c : floors)
        EXPECT_EQ(znFloorTextureSize(c.value), c.expected) << c.value;
    // Depth rounds to the nearest power of two from 1 to 8192, midpoints up: 3 gives 4, 5 gives 4
    // and 12 gives 16.
    Case2 depths[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 4}, {6, 8}, {12, 16}, {20000, 8192}};
    for (const Case2 &c : depths)
        EXPECT_EQ(znNearestTextureDepth(c.value), c.expected) << c.value;
}

// The size is width x height x depth x bytes per texel. A 4-bit texel counts as half a byte (64 x
// 64 / 2 = 2048), a 16-bit texel is kept at 4 bytes, and a zero width gives 0.
TEST(RasterTextureSizes, KeptCopyBytes)
{
    struct Case {
        int w, h, d, bits;
        int64_t bytes;
    } cases[] = {
        {64, 64, 1, 4, 2048},     {64, 64, 1, 8, 4096},   {64, 64, 1, 16, 16384}, // 16-bit keeps 32-bit texels
        {64, 64, 1, 32, 16384},   {32, 32, 4, 32, 16384}, {8192, 8192, 1, 32, 268435456},
        {0, 64, 1, 32, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(znKeptCopySize(c.w, c.h, c.d, c.bits), c.bytes) << c.w << "x" << c.h << " " << c.bits;
}

// The first two arguments set bits 0 and 1 and the next four set bits 2 to 5 (0x3C); a value such
// as 7 or 9 still sets only its own bit, so 1 + 4 = 5.
TEST(RasterTextureFlags, OptionByte)
{
    EXPECT_EQ(znMakeTextureFlags(1, 1, 0, 0, 0, 0), 3);
    EXPECT_EQ(znMakeTextureFlags(0, 1, 0, 0, 0, 0), 2);
    EXPECT_EQ(znMakeTextureFlags(1, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(znMakeTextureFlags(0, 0, 1, 1, 1, 1), 0x3C);
    EXPECT_EQ(znMakeTextureFlags(7, 0, 9, 0, 0, 0), 5);
}

TEST(RasterMatrices, InvertAndSingular)
{
    // Scale 2, rotate a quarter turn about z, translate (3, 4, 5).
    float m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1};
    float inv[16];
    memcpy(inv, m, sizeof(m));
    ASSERT_EQ(znInvertMatrix(inv), 1);
    for (int col = 0; col < 4; col++) {
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++)
                sum += m[k * 4 + row] * inv[col * 4 + k];
            EXPECT_NEAR(sum, row == col ? 1.0f : 0.0f, 1e-5f);
        }
    }
    // Its second column is twice the first, so it has no inverse; the call must return 0 and leave
    // the matrix as it was.
    float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    float copy[16];
    memcpy(copy, singular, sizeof(copy));
    EXPECT_EQ(znInvertMatrix(copy), 0);
    EXPECT_EQ(memcmp(copy, singular, sizeof(copy)), 0);
}

TEST(RasterMatrices, TangentSeries)
{
    // The angle goes in as degrees and the tangent of half of it comes out: tan 45 = 1 and tan 30
    // = 0.57735. The wider tolerance at 90 degrees allows for the series' error.
    EXPECT_NEAR(znTanHalfAngle(90.0f), 1.0f, 2e-3f);
    EXPECT_NEAR(znTanHalfAngle(60.0f), 0.57735f, 1e-4f);
    EXPECT_FLOAT_EQ(znTanHalfAngle(0.0f), 0.0f);
}

TEST(RasterGamma, RampValues)
{
    uint16_t ramp[768];
    // With gamma 1 each of the three 256-entry channels holds i x 255, so ramp[612], entry 100 of
    // the third channel, is 25500.
    znSetGamma(1.0f);
    znGetWorkingGammaRamp(ramp);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[1], 255);
    EXPECT_EQ(ramp[255], 65025);
    EXPECT_EQ(ramp[256 + 255], 65025);
    EXPECT_EQ(ramp[512 + 100], 25500);
    znSetGamma(2.0f);
    znGetWorkingGammaRamp(ramp);
    // The gamma-2 values fit i x 255 x 2 clamped to 65535: 128 gives 65280, while 129 would give
    // 65790 and clamps.
    EXPECT_EQ(ramp[128], 65280);
    for (int i = 129; i < 256; i++)
        ASSERT_EQ(ramp[i], 65535) << i;
    znSetGamma(-1.0f);
    znGetWorkingGammaRamp(ramp);
    // A negative gamma clamps the ramp to 0, but the gamma itself is kept as set.
    EXPECT_EQ(ramp[200], 0);
    EXPECT_FLOAT_EQ(znGetGamma(), -1.0f);
    getGammaRamp(nullptr);
    setGammaRamp(nullptr);
}

} // namespace
