/*
 * Tests the arena's bookkeeping. Each arenaMarkGrant records the span from the previous mark to
 * the cursor under a name, whether arenaTake or arenaSetCursor moved the cursor, and the arena
 * reports how many of each grant's pages have been written. Each test reserves, then resets before
 * taking, and releases at the end. The second test routes console output into a string to check
 * that printGameStats lists these figures per grant.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "app/arena.h"
#include "app/game_commands.h"
#include "console/console.h"

namespace {

TEST(Arena, NamesEachGrantAndReportsWhatItHolds)
{
    // Sizes are in whole pages because residency is counted per page.
    const uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
    ASSERT_EQ(reserveArena(64 * page), 1);
    ASSERT_EQ(arenaSize(), 64 * page); // no other arena in this program
    resetArena();
    uint8_t *first = arenaTake(10 * page);
    ASSERT_NE(first, nullptr);
    arenaMarkGrant("first");
    // A library that moves the cursor itself.
    uint8_t *second = arenaCursor();
    // The cursor moves 5 pages and 3 bytes without a take, and the next mark still records that
    // span.
    ASSERT_EQ(arenaSetCursor(second + 5 * page + 3), 1);
    arenaMarkGrant("second");
    // At least 15 of the 64 pages are already used, so 64 more cannot fit.
    EXPECT_EQ(arenaTake(64 * page), nullptr); // no room: the cursor stays
    // The cursor has not moved since the last mark, so this grant is empty.
    arenaMarkGrant("empty");

    ASSERT_EQ(arenaGrantCount(), 3);
    const ArenaGrant *a = arenaGrant(0), *b = arenaGrant(1), *c = arenaGrant(2);
    EXPECT_EQ(std::string(a->name), "first");
    EXPECT_EQ(a->base, first);
    EXPECT_EQ(a->size, 10 * page);
    EXPECT_EQ(b->base, second);
    EXPECT_EQ(b->size, 5 * page + 3);
    EXPECT_EQ(c->size, 0u);
    EXPECT_EQ(arenaGrant(3), nullptr);
    EXPECT_EQ(arenaGrant(-1), nullptr);

    // Pages cost memory only once written.
    EXPECT_EQ(arenaResidentBytes(a), 0u);
    // Touches pages 2 to 4 of the first grant, so exactly 3 pages become resident.
    memset(first + 2 * page, 1, 3 * page);
    EXPECT_EQ(arenaResidentBytes(a), 3 * page);
    EXPECT_EQ(arenaResidentBytes(b), 0u);
    EXPECT_EQ(arenaResidentBytes(nullptr), 0u);

    // Starting over forgets the grants.
    resetArena();
    EXPECT_EQ(arenaGrantCount(), 0);
    releaseArena();
}

std::string printed;
void capture(const char *text, int length)
{
    printed.append(text, (size_t)length);
}

// The statistics listing tells what each grant holds of what it was given.
TEST(Arena, StatisticsListResidentSizePerGrant)
{
    const uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
    ASSERT_EQ(reserveArena(256 * page), 1);
    ASSERT_EQ(arenaSize(), 256 * page);
    resetArena();
    uint8_t *pictures = arenaTake(64 * page);
    arenaMarkGrant("Picture library");
    arenaTake(128 * page);
    arenaMarkGrant("Level manager");
    memset(pictures, 7, 16 * page);

    printed.clear();
    consoleSetPrintSink(capture);
    printGameStats();
    // The sink is cleared before the arena is released, and the statistics are printed while the
    // grants still exist.
    consoleSetPrintSink(nullptr);
    releaseArena();

    size_t section = printed.find("- resident - :");
    ASSERT_NE(section, std::string::npos) << printed;
    // Converts pages to Kbytes, so with 4096-byte pages, line(16, 64) gives "64 Kbytes of 256
    // Kbytes".
    auto line = [&](uint64_t resident, uint64_t granted) {
        return std::to_string(resident * page / 1024) + " Kbytes of " + std::to_string(granted * page / 1024) +
               " Kbytes\n";
    };
    EXPECT_NE(printed.find("Picture library:\t" + line(16, 64), section), std::string::npos) << printed;
    EXPECT_NE(printed.find("Level manager:\t" + line(0, 128), section), std::string::npos) << printed;
    // The level manager's pages were never written, so only the picture library's 16 pages count
    // toward the total.
    EXPECT_NE(printed.find("Total resident:\t\t\t\t" + std::to_string(16 * page / 1024) + " Kbytes", section),
              std::string::npos)
        << printed;
}

} // namespace
