#include "sound/sound_codecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

TEST(Mulaw, EightBitPcmConvertsInPlace)
{
    uint8_t data[] = {0x80, 0xFF, 0x00, 0x81, 0x7F};
    convertPcm8ToMulaw(data, 5);
    EXPECT_EQ(data[0], 0xFE); // silence lands on the smallest positive step (+8 before the division)
    EXPECT_EQ(data[1], 0x80); // loudest positive
    EXPECT_EQ(data[2], 0x00); // loudest negative
    EXPECT_LT(data[3], 0xFF);
    EXPECT_EQ(data[3] & 0x80, 0x80);
    EXPECT_EQ(data[4] & 0x80, 0x00);
}

TEST(Adpcm, MagnitudeBitOnlyWhenTheDifferenceExceedsTheStep)
{
    adpcmReset();
    EXPECT_EQ(adpcmEncodeSample(7), 3); // the first step is 7: equal does not set bit 2
    adpcmReset();
    EXPECT_EQ(adpcmEncodeSample(8), 4);
    adpcmReset();
    EXPECT_EQ(adpcmEncodeSample(-20), 8 | 7);
}

TEST(Adpcm, RoundTripAndSeekTable)
{
    const int count = 64 * 8 + 10;
    std::vector<int16_t> pcm(count);
    for (int i = 0; i < count; ++i)
        pcm[i] = static_cast<int16_t>(8000.0 * std::sin(i * 0.05));
    std::vector<uint8_t> packed((count + 1) / 2);
    adpcmReset();
    AdpcmSeekEntry start{};
    adpcmEncodeRun(pcm.data(), count, packed.data(), &start);
    EXPECT_EQ(start.predictor, 0);
    EXPECT_EQ(start.stepIndex, 0);

    std::vector<int16_t> full(count);
    std::vector<AdpcmSeekEntry> table(count / 64 + 1);
    adpcmReset();
    adpcmDecodeWithSeekTable(packed.data(), count, full.data(), table.data());
    int worst = 0;
    for (int i = 32; i < count; ++i)
        worst = std::max(worst, std::abs(full[i] - pcm[i]));
    EXPECT_LT(worst, 600);

    // A range from the middle of block 3 matches the full decode.
    std::vector<int16_t> part(100);
    adpcmReset();
    adpcmDecodeRange(packed.data(), count, 3 * 64 + 17, 100, part.data(), table.data());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(part[i], full[3 * 64 + 17 + i]) << i;
    // A range running past the end stops at the last sample.
    std::vector<int16_t> tail(50, 12345);
    adpcmDecodeRange(packed.data(), count, count - 5, 50, tail.data(), table.data());
    EXPECT_EQ(tail[4], full[count - 1]);
    EXPECT_EQ(tail[5], 12345);
}

} // namespace
