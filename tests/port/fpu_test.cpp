/*
 * Pins three behaviours of the port's float helpers. truncToInt gives INT32_MIN for out-of-range,
 * infinite and NaN input, and floorFixed16 floors but sends tiny negatives to 0. setGameFloatMode
 * sets the rounding mode to round toward zero.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "port/fpu.h"

namespace {

TEST(Fpu, TruncToIntBehavesLikeTheX86Conversion)
{
    struct Case {
        double in;
        int32_t out;
    } cases[] = {
        {2.7, 2}, {-2.7, -2}, {2147483647.0, 2147483647}, {2147483648.0, INT32_MIN},
        {-2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN}, {1e30, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
        {-std::numeric_limits<double>::infinity(), INT32_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(truncToInt(c.in), c.out) << c.in;
}

TEST(Fpu, FloorFixed16)
{
    struct Case {
        float in;
        int32_t out;
    } cases[] = {
        {2.7f, 2}, {-2.7f, -3}, {-1.25f, -2}, {0.0f, 0}, {-0.00001f, 0}, {-0.0001f, -1}, {40000.5f, 40000}, {-40000.5f, -40001},
    };
    for (const Case &c : cases)
        EXPECT_EQ(floorFixed16(c.in), c.out) << c.in;
}

TEST(Fpu, GameModeRoundsTowardZero)
{
    int saved = std::fegetround();
    setGameFloatMode();
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
    // volatile keeps the division at run time, under the mode just set, instead of folded at
    // compile time.
    volatile float a = 1.0f, b = 3.0f;
    EXPECT_EQ(a / b, 0.333333313465118408203125f); // round to nearest gives ...343
    // Restores the caller's rounding mode so later tests round as before.
    std::fesetround(saved);
}

} // namespace
