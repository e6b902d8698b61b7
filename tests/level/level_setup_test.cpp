// The level manager's arena size and layout, its creation state and its
// defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "level/high_scores.h"
#include "level/level.h"
#include "level/online_scores.h"
#include "platform/math_tables.h"
#include "platform/mysql_binding.h"
#include "support/temp_dir.h"

namespace {

// With these counts the base figure is 3,847,725 bytes.
LevelManagerCounts defaultCounts()
{
    LevelManagerCounts c{};
    c.maxInstances = 4096;
    c.maxBlocks = 1024;
    c.blockDescCount = 100;
    c.reserved4 = 1024;
    c.gridCells = 0x40000;
    c.recordingSets = 2;
    c.scratchBytes = 25600;
    return c;
}

// Makes a fresh level current for the holder's lifetime, and clears currentLevel before the level
// is freed.
struct LevelHolder {
    std::unique_ptr<LevelManager> level{new LevelManager()};
    LevelHolder() { currentLevel = level.get(); }
    ~LevelHolder() { currentLevel = nullptr; }
};

// The block [p, p + bytes) lies within the arena granted at base.
bool inside(const uint8_t *p, size_t bytes, const LevelManagerCounts &c)
{
    // True only when the block is non-null and lies wholly between base and base + size.
    return p != nullptr && p >= c.base && p + bytes <= c.base + c.size;
}

// The game's own figure (3,847,725 bytes with the default counts), with
// instance records of INSTANCE_RECORD_SIZE bytes in memory (160 in the
// file), and the grid editor's clipboard (12 bytes a cell) and four height
// pictures (a byte a cell each) with 15 bytes to align them.
uint64_t expectedSize(uint64_t cells, uint64_t instances, uint64_t base)
{
    // Each cell costs 16 editor bytes: 12 of clipboard and 4 of height pictures. With the default
    // 0x40000 cells that part is 16 * 262,160 + 15 = 4,194,575 bytes. With zero counts it is 16 *
    // 16 + 15 = 271 bytes, added to the base of 245.
    return base + (INSTANCE_RECORD_SIZE - 160) * instances + 16 * (cells + 16) + 15;
}

TEST(LevelArena, SizeFormula)
{
    LevelManagerCounts c = defaultCounts();
    ASSERT_EQ(computeLevelManagerArena(&c), 1);
    EXPECT_EQ(c.size, expectedSize(0x40000, 4096, 3847725));
    // levelEditorArenaSize gives the editor part alone.
    EXPECT_EQ(levelEditorArenaSize(c), 16u * (0x40000 + 16) + 15);

    LevelManagerCounts zero{};
    ASSERT_EQ(computeLevelManagerArena(&zero), 1);
    EXPECT_EQ(zero.size, expectedSize(0, 0, 245));

    // A null counts pointer returns 0.
    EXPECT_EQ(computeLevelManagerArena(nullptr), 0);

    // Counts whose product would pass 32 bits give the largest size, not a
    // wrapped small one.
    LevelManagerCounts huge{};
    // A single count of 0xFFFFFFFF saturates the size at 0xFFFFFFFF.
    huge.maxInstances = 0xFFFFFFFFu;
    ASSERT_EQ(computeLevelManagerArena(&huge), 1);
    EXPECT_EQ(huge.size, 0xFFFFFFFFu);
}

TEST(LevelArena, CountsAreCopiedIntoTheLevel)
{
    LevelHolder h;
    LevelManagerCounts c = defaultCounts();
    // The level stores the granted size, while c.size is rewritten with the computed figure.
    c.size = 3993600; // the granted budget
    ASSERT_EQ(setLevelManagerCounts(h.level.get(), &c), 1);
    LevelManager &l = *h.level;
    EXPECT_EQ(l.levelCounts.size, 3993600u);
    EXPECT_EQ(c.size, expectedSize(0x40000, 4096, 3847725));
    EXPECT_EQ(l.maxInstances, 4096u);
    EXPECT_EQ(l.maxBlocks, 1024u);
    // Derived values: two block entries per block, 16 cells past the grid count, and three
    // recording streams per set (2 sets give 6).
    EXPECT_EQ(l.blockEntryCount, 2048u);
    EXPECT_EQ(l.blockDescCount, 100u);
    EXPECT_EQ(l.gridCellCapacity, 0x40000u + 16);
    EXPECT_EQ(l.recordingSetCount, 2u);
    EXPECT_EQ(l.recordingStreamCount, 6u);
    EXPECT_EQ(l.scratchBytes, 25600u);
    EXPECT_EQ(l.gameType, 1u);
    // A null counts pointer is refused with 0, and a null destination for the read-back is
    // accepted.
    EXPECT_EQ(setLevelManagerCounts(h.level.get(), nullptr), 0);

    LevelManagerCounts out{};
    getLevelManagerCounts(h.level.get(), &out);
    EXPECT_EQ(out.size, 3993600u);
    getLevelManagerCounts(h.level.get(), nullptr);
}

// Every array of the layout lies inside an arena of exactly the computed
// size, in order, whatever the alignment of the base.
TEST(LevelArena, LayoutFitsTheFormulaAtAnyBaseAlignment)
{
    // Three shapes: all zero, the defaults, and small odd counts whose sizes are not multiples of
    // 16.
    LevelManagerCounts shapes[] = {LevelManagerCounts{}, defaultCounts(), LevelManagerCounts{}};
    shapes[2].maxInstances = 3;
    shapes[2].maxBlocks = 5;
    shapes[2].blockDescCount = 7;
    shapes[2].gridCells = 9;
    shapes[2].recordingSets = 1;
    shapes[2].scratchBytes = 13;
    for (const LevelManagerCounts &shape : shapes) {
        // Offsets 0, 3, 6, 9, 12 and 15 place the base at every kind of misalignment.
        for (size_t offset = 0; offset < 16; offset += 3) {
            LevelHolder h;
            LevelManagerCounts c = shape;
            computeLevelManagerArena(&c);
            // The buffer holds exactly offset + size bytes, so any array running past the computed
            // size fails inside().
            std::vector<uint8_t> arena(offset + c.size);
            c.base = arena.data() + offset;
            ASSERT_EQ(createLevelManager(h.level.get(), &c), 1);
            const LevelManager &l = *h.level;
            SCOPED_TRACE(testing::Message() << "offset " << offset << " instances " << c.maxInstances);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(l.gridCells) % 16, 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(l.instanceTable) % 16, 0u);
            EXPECT_TRUE(inside(l.gridCells, (c.gridCells + 16) * 12ull, c));
            EXPECT_TRUE(inside(l.instanceTable, c.maxInstances * 160ull, c));
            // Grid cells come before the instance table, and the instance table before the block
            // table. Later, recording sets precede scratch, then the 16-aligned clipboard, then
            // the height pictures.
            EXPECT_GE(l.instanceTable, l.gridCells + (c.gridCells + 16) * 12ull);
            EXPECT_GE(l.blockTable, l.instanceTable + c.maxInstances * 160ull);
            EXPECT_TRUE(inside(l.blockTable, c.maxBlocks * 16ull, c));
            EXPECT_TRUE(inside(l.blockDescTable, c.blockDescCount * 40ull, c));
            EXPECT_TRUE(inside(l.recordingStreams, c.recordingSets * 132ull, c));
            EXPECT_TRUE(inside(l.recordingSets, c.recordingSets * 72ull, c));
            EXPECT_TRUE(inside(l.scratchArea, c.scratchBytes, c));
            EXPECT_GE(l.scratchArea, l.recordingSets + c.recordingSets * 72ull);
            const uint8_t *clipboard = static_cast<const uint8_t *>(l.gridEditBuffer);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(clipboard) % 16, 0u);
            EXPECT_GE(clipboard, l.scratchArea + c.scratchBytes);
            EXPECT_TRUE(inside(clipboard, (c.gridCells + 16) * 12ull, c));
            EXPECT_GE(l.heightPictureData, clipboard + (c.gridCells + 16) * 12ull);
            EXPECT_TRUE(inside(l.heightPictureData, 4 * (c.gridCells + 16ull), c));
            // A fresh scratch area is empty, with its cursor at the start.
            EXPECT_EQ(l.scratchCursor, l.scratchArea);
            EXPECT_EQ(l.scratchUsed, 0u);
        }
    }
}

TEST(LevelArena, CreationState)
{
    LevelHolder h;
    LevelManager &l = *h.level;
    // These are set before creation to show what creation resets: the playback bit is cleared, bit
    // 0x2 survives, and lives, score and input freeze are zeroed.
    l.flags = LEVEL_ENTITY_PLAYBACK | 0x2;
    l.playerLives[0] = 3;
    l.playerScore[1] = 50;
    l.inputFreeze = 1;
    LevelManagerCounts c{};
    computeLevelManagerArena(&c);
    std::vector<uint8_t> arena(c.size);
    c.base = arena.data();
    ASSERT_EQ(createLevelManager(&l, &c), 1);
    EXPECT_EQ(l.levelFlags, 0x140458u);
    EXPECT_EQ(l.flags & LEVEL_ENTITY_PLAYBACK, 0u);
    EXPECT_EQ(l.flags & 0x2, 0x2u);
    EXPECT_EQ(l.playerSlotsPresent, 1);
    EXPECT_EQ(l.trackedInstance, -1);
    EXPECT_EQ(l.gridModeWords[0], 0u);
    EXPECT_EQ(l.gridModeWords[1], 1u);
    EXPECT_EQ(l.nameEntryRow[0], 255);
    EXPECT_EQ(l.nameEntryRow[1], 255);
    EXPECT_EQ(l.playerLives[0], 0);
    EXPECT_EQ(l.playerScore[1], 0u);
    EXPECT_EQ(l.inputFreeze, 0u);
    EXPECT_EQ(l.currentPlayer, 0);
    // Null counts are refused with 0.
    EXPECT_EQ(createLevelManager(&l, nullptr), 0);
    destroyLevelManager(&l);
}

// The database client library is bound at every start, with or without
// connection settings; a missing library is said once on standard output
// and the online table is then never used.
TEST(LevelArena, ClientLibraryIsBoundAtEveryStart)
{
    // High scores go to a temporary folder for the length of this test.
    testsupport::TempDir dir;
    setHighScoreFolder(dir.path().c_str());
    OnlineSettings settings;
    setDefaultOnlineSettings(&settings);
    const std::string missing = dir.file("libmariadb_missing.so");
    // The line printed once on standard output when the client library cannot be loaded.
    const char *const message = "\nMySqlClient has not been wrapped correctly";
    struct Case {
        const char *name;
        bool withSettings;
        const char *library; // nullptr: the system's client
        uint32_t bound;
        const char *out;
    } cases[] = {
        {"no online.cfg", false, nullptr, 1, ""},
        {"no online.cfg, no library", false, missing.c_str(), 0, message},
        {"settings", true, nullptr, 1, ""},
        {"settings, no library", true, missing.c_str(), 0, message},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setMySqlClientLibrary(c.library);
        setOnlineSettings(c.withSettings ? &settings : nullptr);
        LevelHolder h;
        LevelManagerCounts counts{};
        computeLevelManagerArena(&counts);
        std::vector<uint8_t> arena(counts.size);
        counts.base = arena.data();
        // Both streams are captured: standard output must match the case, and standard error must
        // stay empty.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ASSERT_EQ(createLevelManager(h.level.get(), &counts), 1);
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(errors, "");
        EXPECT_EQ(h.level->databaseBound, c.bound);
        // The library handle is set exactly when the level reports the database as bound.
        EXPECT_EQ(mySqlLibraryHandle != nullptr, c.bound == 1);
        destroyLevelManager(h.level.get());
    }
    // The global library, settings and folder are restored so later tests see their defaults.
    setMySqlClientLibrary(nullptr);
    setOnlineSettings(nullptr);
    setHighScoreFolder(nullptr);
}

// A grant smaller than the counts need lays nothing out rather than
// running past it.
TEST(LevelArena, TooSmallAGrantLaysNothingOut)
{
    LevelHolder h;
    LevelManagerCounts c = defaultCounts();
    // A 1024-byte grant is far below the computed size. Creation still returns 1, but the instance
    // table and scratch area stay null.
    std::vector<uint8_t> arena(1024);
    c.base = arena.data();
    c.size = 1024;
    ASSERT_EQ(createLevelManager(h.level.get(), &c), 1);
    EXPECT_EQ(h.level->instanceTable, nullptr);
    EXPECT_EQ(h.level->scratchArea, nullptr);
}

class LevelDefaults : public testing::Test {
protected:
    void SetUp() override
    {
        initMathTables();
        h.level->inputSetupMode = 2; // binds no device
        setLevelDefaults(h.level.get());
    }
    LevelHolder h;
};

TEST_F(LevelDefaults, RotationTable)
{
    const Mat4 *r = h.level->rotationMatrices;
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(r[0].m[i], identityMatrix.m[i], 1e-6) << i;
    // c = 1: -90 degrees about z.
    EXPECT_NEAR(r[1].m[0], 0.0f, 1e-6);
    EXPECT_NEAR(r[1].m[1], 1.0f, 1e-6);
    EXPECT_NEAR(r[1].m[4], -1.0f, 1e-6);
    EXPECT_NEAR(r[1].m[5], 0.0f, 1e-6);
    EXPECT_NEAR(r[1].m[10], 1.0f, 1e-6);
    // a = 1: +90 degrees about x.
    EXPECT_NEAR(r[16].m[0], 1.0f, 1e-6);
    EXPECT_NEAR(r[16].m[6], -1.0f, 1e-6);
    EXPECT_NEAR(r[16].m[9], 1.0f, 1e-6);
    // Every entry is a signed permutation: one +-1 per row and column, the
    // rest zero, and the affine part untouched.
    for (int e = 0; e < 64; e++) {
        // Each row of the upper three by three block must hold entries of magnitude 0 or 1 whose
        // magnitudes sum to 1.
        for (int row = 0; row < 3; row++) {
            float sum = 0;
            for (int col = 0; col < 3; col++) {
                float v = r[e].m[row * 4 + col];
                EXPECT_TRUE(std::fabs(v) < 1e-5 || std::fabs(std::fabs(v) - 1) < 1e-5) << e;
                sum += std::fabs(v);
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5) << e;
        }
        // Entries 3 and 12 are 0 and entry 15 is 1.
        EXPECT_EQ(r[e].m[3], 0.0f);
        EXPECT_EQ(r[e].m[12], 0.0f);
        EXPECT_EQ(r[e].m[15], 1.0f);
    }
}

TEST_F(LevelDefaults, SettingsAndHighScores)
{
    const LevelManager &l = *h.level;
    // The stored defaults: full gamma, music on, highlighting on, and volume scales of 1, 0.75 and
    // 1.
    EXPECT_EQ(l.gammaPercent, 100u);
    EXPECT_EQ(l.musicMuted, 0u);
    EXPECT_EQ(l.highlightSwitch, 1u);
    EXPECT_EQ(l.volumeScale[0], 1.0f);
    EXPECT_EQ(l.volumeScale[1], 0.75f);
    EXPECT_EQ(l.volumeScale[2], 1.0f);
    for (int i = 0; i < HIGH_SCORE_ROWS; i++) {
        const HighScoreRow &row = l.highScores.rows[i];
        // Default scores fall by 1000 a row from 10000: row 0 has 10000 and row 1 has 9000. Every
        // row is level 1, with a name of 1 to 6 capital letters.
        EXPECT_EQ(row.score, 10000u - 1000u * (uint32_t)i);
        EXPECT_EQ(row.level, 1);
        size_t length = strnlen(row.name, sizeof(row.name));
        EXPECT_GE(length, 1u);
        EXPECT_LE(length, 6u);
        for (size_t k = 0; k < length; k++)
            EXPECT_TRUE(row.name[k] >= 'A' && row.name[k] <= 'Z') << row.name;
    }
    // The best score and the score to beat both start at the top row's 10000.
    EXPECT_EQ(l.bestScore, 10000u);
    EXPECT_EQ(l.scoreToBeat, 10000u);
    EXPECT_EQ(l.previousFocusEntity, nullptr);
}

} // namespace
