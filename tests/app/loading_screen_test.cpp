// The loading screen's arithmetic: level numbers, progress and stripes.
#include "app/loading_screen.h"
#include "platform/math_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The cases show how the number is read: "levelNNN" gives NNN and ignores what follows the digits
// ("level042.level" gives 42), "level999" gives 102, names with "test" give 101, "high" gives 102,
// and "menu", a bare "level", a negative number, an empty name and nullptr all give 0.
TEST(LoadingScreen, LevelNumbersComeFromTheLevelName)
{
    struct Case {
        const char *name;
        int number;
    } cases[] = {
        {"level007", 7},      {"level042.level", 42}, {"test", 101},   {"mytest3", 101}, {"high", 102},
        {"menu", 0},          {"level", 0},           {"level999", 102}, {"level-5", 0}, {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(loadingLevelNumber(c.name), c.number) << c.name;
    EXPECT_EQ(loadingLevelNumber(nullptr), 0);
}

// Progress is the loaded amount over loadingLevelTotal of the level, clamped: half the total gives
// 0.5, twice the total gives 1.0.
TEST(LoadingScreen, ProgressIsClampedToAFullBar)
{
    uint32_t total = loadingLevelTotal(7);
    EXPECT_FLOAT_EQ(loadingProgress(0, 7), 0.0f);
    EXPECT_NEAR(loadingProgress(total / 2, 7), 0.5f, 1e-3);
    EXPECT_FLOAT_EQ(loadingProgress(total * 2, 7), 1.0f);
    EXPECT_EQ(loadingLevelTotal(1), 15382636u);
    EXPECT_EQ(loadingLevelTotal(100), 113355061u);
    // Out-of-table numbers take the table's ends.
    EXPECT_EQ(loadingLevelTotal(500), loadingLevelTotal(102));
    EXPECT_EQ(loadingLevelTotal(-4), loadingLevelTotal(0));
}

// The window bytes follow i * 7, so every stripe copies varied data rather than zeros.
TEST(LoadingScreen, StripesStayInsideTheirBuffer)
{
    initMathTables();
    std::vector<uint8_t> window(32768);
    for (size_t i = 0; i < window.size(); i++)
        window[i] = (uint8_t)(i * 7);
    const int sizes[][2] = {{640, 480}, {17, 3}, {4, 1}, {1, 1}};
    for (const auto &size : sizes) {
        int width = size[0], height = size[1];
        // Each buffer holds four bytes per pixel plus 16, down to 1x1, where it is 20 bytes.
        uint32_t bytes = (uint32_t)(width * height * 4 + 16);
        // A guard zone after the buffer must stay untouched.
        std::vector<uint8_t> buffer(bytes + 64, 0xEE);
        std::fill(buffer.begin(), buffer.begin() + bytes, 0);
        uint32_t position = 0, index = 0;
        // Fifty redraws check that the position stays below the byte count and the index is back
        // at 0 after every call.
        for (int redraw = 0; redraw < 50; redraw++) {
            fillLoadingStripes(buffer.data(), bytes, width, window.data(), &position, &index);
            EXPECT_LT(position, bytes);
            EXPECT_EQ(index, 0u);
        }
        for (uint32_t i = bytes; i < buffer.size(); i++)
            ASSERT_EQ(buffer[i], 0xEE) << width << "x" << height;
    }
}

} // namespace
