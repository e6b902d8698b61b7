/*
 * Checks the CRC routines against fixed check values and against a bit-by-bit model. crcInit
 * builds the tables, crc16 and crc16Words give 16-bit checks, crc32Update continues a running
 * MSB-first CRC-32 with no final inversion, and nameHash is crc16 over a name's characters. The
 * long-run test sweeps start offsets and lengths so that the eight-byte path is compared with the
 * plain definition at every alignment.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fs/crc.h"

namespace {

struct CrcCase {
    const char *text;
    int crc16Value;
    uint32_t crc32Value;
};

TEST(Crc, KnownCheckValues)
{
    // crcInit is called before any CRC so that its tables are built.
    crcInit();
    const CrcCase cases[] = {
        {"123456789", 0x31C3, 0x89A1897Fu},
        {"abc", 0x9DD6, 0x2C17398Cu},
    };
    for (const CrcCase &c : cases) {
        int n = static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(crc16(n, c.text), c.crc16Value) << c.text;
        EXPECT_EQ(crc32Update(0, c.text, n), c.crc32Value) << c.text;
    }
}

TEST(Crc, Crc32TableStartsAsThePolynomialDictates)
{
    uint32_t table[256];
    crc32BuildTable(table);
    EXPECT_EQ(table[0], 0u);
    // Entry 1 is the polynomial itself, and entry 0 is zero for any polynomial.
    EXPECT_EQ(table[1], 0x04C11DB7u);
    EXPECT_EQ(table[255], 0xB1F740B4u);
    crcInit();
    crcInit(); // rebuilding gives the same results
    EXPECT_EQ(crc32Update(0, "123456789", 9), 0x89A1897Fu);
}

TEST(Crc, Crc32LengthAndZeroBytes)
{
    EXPECT_EQ(crc32Update(0x12345678u, "x", 0), 0x12345678u);
    // Zero and negative lengths both return the running value unchanged.
    EXPECT_EQ(crc32Update(0x12345678u, "x", -5), 0x12345678u);
    const char withLeading[] = {0, 0, 0, 'a', 'b', 'c'};
    // Starting from 0 with no initial inversion, leading zero bytes leave the value at 0, whereas
    // trailing zeros still shift it.
    EXPECT_EQ(crc32Update(0, withLeading, 6), crc32Update(0, "abc", 3));
    const char withTrailing[] = {'a', 'b', 'c', 0};
    EXPECT_NE(crc32Update(0, withTrailing, 4), crc32Update(0, "abc", 3));
    // Continuing a running value is the same as one pass.
    uint32_t split = crc32Update(crc32Update(0, "1234", 4), "56789", 5);
    EXPECT_EQ(split, 0x89A1897Fu);
}

// Long runs go eight bytes a step: every length and starting point gives
// what the polynomial gives bit by bit, also continuing a running value.
TEST(Crc, Crc32OfLongRunsMatchesTheBitwiseDefinition)
{
    // MSB-first reference: each byte is xored into the top eight bits and then shifted out one bit
    // at a time, with no reflection and no final xor.
    auto bitwise = [](uint32_t value, const uint8_t *p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            value ^= static_cast<uint32_t>(p[i]) << 24;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
        }
        return value;
    };
    uint8_t bytes[300];
    uint32_t x = 7;
    for (uint8_t &b : bytes) {
        // A linear congruential step gives repeatable pseudo-random bytes taken from the high bits
        // of the state.
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 23);
    }
    // Starts 0 to 8 cover every offset from an eight-byte boundary. Lengths step by 1 + n/8, so
    // every length up to 9 is tried and longer ones get sparser: after 8 comes 10, then 12.
    for (size_t start = 0; start < 9; ++start)
        for (size_t n = 0; n + start <= sizeof bytes; n += 1 + n / 8)
            EXPECT_EQ(crc32Update(0xA5A5A5A5u, bytes + start, static_cast<int32_t>(n)),
                      bitwise(0xA5A5A5A5u, bytes + start, n))
                << start << " " << n;
}

TEST(Crc, Crc16WordsFeedsLowByteFirst)
{
    // 0x3231 feeds 0x31 then 0x32, which are '1' and '2' in ASCII, so the two words match "1234".
    const uint16_t words[] = {0x3231, 0x3433};
    EXPECT_EQ(crc16Words(2, words), crc16(4, "1234"));
}

TEST(Crc, NameHashIsCrc16OfTheCharacters)
{
    EXPECT_EQ(nameHash("123456789"), 0x31C3);
    EXPECT_EQ(nameHash(""), 0);
    // The hash is case-sensitive, and the empty name hashes to 0.
    EXPECT_NE(nameHash("ANM_CTRL_DEFAULT"), nameHash("anm_ctrl_default"));
}

} // namespace
