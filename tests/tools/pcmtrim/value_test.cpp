/*
 * Checks parseValueWithUnit, which reads a number with an optional scale prefix and unit, stores
 * the scaled value and returns the unit's kind. When the text is refused it returns unitNone and
 * leaves the output untouched. A last test checks pcmtrimStatusMessage at known statuses and just
 * outside both ends of its table.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tools/pcmtrim/pcmtrim.h"

namespace {

// kind is the unit class the parser must return, and value the number after prefix and unit
// scaling.
struct ValueCase {
    const char *text;
    double value;
    int kind;
};

TEST(ParseValueWithUnit, PrefixesAndUnits)
{
    // For example: 2K is 2 × 1024 = 2048; 250ms is 250 × 0.001 s; 44.1kHz is 44100; 90deg is a
    // quarter turn, 0.25; 50% is 0.5.
    const ValueCase cases[] = {
        {"10", 10.0, unitPlain},
        {"1.5", 1.5, unitPlain},
        {"-5", -5.0, unitPlain},
        {"1e3", 1000.0, unitPlain},
        {"1e30", 1e30, unitPlain},
        {"2K", 2048.0, unitPlain},
        {"3c", 0.03, unitPlain},
        {"3m", 0.003, unitPlain}, // m right after the number is the prefix
        {"5d", 0.5, unitPlain},
        {"2s", 2.0, unitSeconds},
        {"250ms", 0.25, unitSeconds},
        {"1.5ks", 1500.0, unitSeconds},
        {"44.1kHz", 44100.0, unitFrequency},
        {"5hz", 5.0, unitFrequency},
        {"5h", 5.0, unitFrequency},
        {"2f", 22050.0, unitFrequency},
        {"5dB", std::pow(10.0, 0.5), unitRatio},
        {"2b", 100.0, unitRatio},
        {"50%", 0.5, unitRatio},
        {"6.28318530718rad", 1.0, unitAngle},
        {"90deg", 0.25, unitAngle},
        {"3km", 3000.0, unitLength},
        {"7pt", 7.0, unitPoint},
    };
    for (const ValueCase &c : cases) {
        // Presetting -1 shows whether the parser wrote the value at all.
        double value = -1.0;
        EXPECT_EQ(parseValueWithUnit(c.text, &value), c.kind) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

TEST(ParseValueWithUnit, RefusesMissingNumbersUnknownUnitsAndNonFiniteValues)
{
    const char *const cases[] = {
        "", "abc", "s", "ms", "nan", "-nan", "inf", "-infinity", "1e400", "-1e400", "1000B",
        "5z", "5Hzz", "5a", "5g", "5t", "5dd", "5x", "5sec", "1kk",
    };
    for (const char *text : cases) {
        // value starts at 123 so any write on a refused text is caught.
        double value = 123.0;
        EXPECT_EQ(parseValueWithUnit(text, &value), unitNone) << text;
        EXPECT_EQ(value, 123.0) << text;
    }
}

TEST(StatusMessages, TableAndBounds)
{
    EXPECT_STREQ(pcmtrimStatusMessage(statusOk), "Terminated without errors");
    EXPECT_STREQ(pcmtrimStatusMessage(statusUnsupportedWave), "Unsupported Wave-File-Format");
    EXPECT_STREQ(pcmtrimStatusMessage(statusTooManyArguments), "Too many arguments");
    // -1 and statusCount sit one outside each end of the message table and give null.
    EXPECT_EQ(pcmtrimStatusMessage(-1), nullptr);
    EXPECT_EQ(pcmtrimStatusMessage(statusCount), nullptr);
}

} // namespace
