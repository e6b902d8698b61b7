// The level grid: cells and links, the cell and world conversions, the
// ".mapblock" loader in its versions and the files it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entity/entity_lib.h"
#include "fs/filesystem.h"
#include "level/block_sets.h"
#include "level/level.h"
#include "level/level_display.h"
#include "level/level_grid.h"
#include "level/level_grid_edit.h"
#include "level/level_local.h"
#include "level/level_render.h"
#include "platform/math_tables.h"
#include "level/block_file_writer.h"
#include "support/temp_dir.h"
#include "folder_names.h"

namespace {

using blockfile::Bytes;
using blockfile::Cell;

// Exercises the level grid through its public functions: cell lookup and light links, the
// one-entry undo, cell and world conversions, box ranges, the ".mapblock" loader and merger across
// file versions, and the grid editor's clipboard, turning paste, resize and height-picture loader.
// Each test runs on a LevelManager installed as currentLevel, whose cells live in a test-owned
// vector of CAPACITY cells, over a file system initialised in SetUp and rooted in a temporary
// directory. Map blocks and height pictures are built in memory with the blockfile writer helpers,
// saved into that directory and loaded back by name. The loader's calls into the entity seams are
// recorded in the global SeamLog, which SetUp resets and the tests then inspect.
constexpr uint32_t CAPACITY = 262144 + 16;

// Each field starts at a known value so a test can tell whether the matching seam callback ran and
// what it passed.
struct SeamLog {
    int32_t cursorCell[4] = {};
    uint32_t placement = 99;
    uint32_t cameraWord = 0xF8;
};
// The seam callbacks are free functions that receive only an Entity pointer, so they record into
// this file-scope log.
SeamLog seamLog;

void logCursorCell(Entity *, const int32_t cell[4])
{
    // All four values are copied; the version 266 test checks only the fourth.
    memcpy(seamLog.cursorCell, cell, sizeof seamLog.cursorCell);
}
void logPlacement(Entity *, uint32_t mode)
{
    seamLog.placement = mode;
}
uint32_t *cameraWord(Entity *)
{
    // The loader gets a pointer into the log and writes through it, so the test reads the result
    // from seamLog.cameraWord.
    return &seamLog.cameraWord;
}

class GridTest : public ::testing::Test {
protected:
    // The file system must be sized, given its zeroed memory block and then initialised before the
    // start directory is set; the grid storage is attached before resetLevelData so that the reset
    // can clear every cell up to the capacity, which the first test checks.
    void SetUp() override
    {
        initMathTables();
        // znFsComputeSize fills memorySize, which sizes the block the file system then runs in;
        // both calls return 1 on success.
        ZnFsConfig fs{64, 2, 64, 64, 95, 0, nullptr};
        ASSERT_EQ(znFsComputeSize(&fs), 1);
        fsBlock_.assign((size_t)fs.memorySize, 0);
        fs.memoryBlock = fsBlock_.data();
        ASSERT_EQ(znFsInit(&fs), 1);
        // The trailing slash lets file names be appended directly to the temporary directory's
        // path.
        setStartDirectory((dir_.path() + "/").c_str());
        setDataFolder("", DATA_FOLDER_ROOT);
        setDataFolder("", 0);

        // The vector owns the cells for the whole test; the level only holds a byte pointer into
        // it, so the vector must not be resized while the level is in use.
        grid_.assign(CAPACITY, GridCell{});
        level_->gridCells = reinterpret_cast<uint8_t *>(grid_.data());
        level_->gridCellCapacity = CAPACITY;
        level_->blockScenes[0] = level_->blockScenes[1] = -1;
        // The reset test expects script.instancesInUse to equal this 4096 afterwards.
        level_->maxInstances = 4096;
        currentLevel = level_.get();
        resetLevelData(level_.get());
        // Without this reset, one test's recorded callback values would carry over into the next.
        seamLog = SeamLog{};
    }
    // The seams may point at a GridEntitySeams on a finished test's stack, and level_ is destroyed
    // with the fixture, so both global pointers are cleared here.
    void TearDown() override
    {
        setGridEntitySeams(nullptr);
        currentLevel = nullptr;
    }

    void save(const std::string &name, const Bytes &bytes)
    {
        // An assertion failing inside this void helper returns only from the helper, not from the
        // calling test.
        ASSERT_TRUE(testsupport::writeFile(dir_.file(name), bytes.data(), bytes.size()));
    }

    // Layer 0 of cell i holds i above the low six bits with 5 below them, and lights packs i, 7
    // and 1023 into three 10-bit fields; cell 15, for example, has layers[0] = 15 << 6 | 5 and
    // light links 15, 7 and 1023.
    static std::vector<Cell> numberedCells(int n)
    {
        std::vector<Cell> cells((size_t)n);
        for (int i = 0; i < n; i++) {
            cells[i].layers[0] = (uint16_t)(i << 6 | 5);
            cells[i].lights = (uint32_t)i | 7u << 10 | 1023u << 20;
        }
        return cells;
    }

    // Temporary directory that the file system's start directory points into.
    testsupport::TempDir dir_;
    // Memory the file system runs in; it must outlive every file access in the test.
    std::vector<uint8_t> fsBlock_;
    // Backing store for the level's cells, sized to CAPACITY.
    std::vector<GridCell> grid_;
    std::unique_ptr<LevelManager> level_{new LevelManager()};
};

TEST_F(GridTest, ResetGivesTheDefaultGridOfEmptyCells)
{
    // After the reset the grid is 256 x 32 x 16 cells of 400 units each.
    EXPECT_EQ(level_->gridSize[0], 256u);
    EXPECT_EQ(level_->gridSize[1], 32u);
    EXPECT_EQ(level_->gridSize[2], 16u);
    EXPECT_EQ(level_->mapblock.viewCells, 128);
    EXPECT_FLOAT_EQ(level_->blocks.cellSize, 400.0f);
    EXPECT_EQ(level_->blocks.blockCount, 1023);
    EXPECT_EQ(level_->script.instancesInUse, 4096);
    // Any coordinate outside the grid, on any axis, gives no cell.
    EXPECT_EQ(getGridCell(256, 0, 0), nullptr);
    EXPECT_EQ(getGridCell(0, -1, 0), nullptr);
    EXPECT_EQ(getGridCell(0, 0, 16), nullptr);
    GridCell *last = getGridCell(255, 31, 15);
    // The index is x + 256 * (y + 32 * z): 255 + 256 * (31 + 32 * 15) = 131071, the last cell of
    // the default grid.
    ASSERT_EQ(last, &grid_[131071]);
    // 3 + 256 * (2 + 32 * 1) = 8707.
    EXPECT_EQ(getGridCell(3, 2, 1), &grid_[3 + 256 * (2 + 32 * 1)]);
    for (uint16_t layer : last->layers)
        EXPECT_EQ(layer, EMPTY_LAYER);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(getCellLightLink(last, i), NO_LINK);
    // The spare cells past the grid are cleared too.
    EXPECT_EQ(grid_[CAPACITY - 1].layers[3], EMPTY_LAYER);
}

TEST_F(GridTest, LinksAndLayers)
{
    GridCell *c = getGridCell(1, 1, 1);
    setCellLink(c, 1, 77);
    EXPECT_EQ(getCellLightLink(c, 1), 77u);
    EXPECT_EQ(getCellLightLink(c, 0), NO_LINK);
    EXPECT_EQ(getCellLightLink(c, 2), NO_LINK);
    // The writes below use a value of 1024 and slot indexes 3 and -1; the test expects none of
    // them to change the packed word.
    uint32_t before = c->lights;
    setCellLink(c, 1, 1024);
    setCellLink(c, 3, 5);
    setCellLink(c, -1, 5);
    EXPECT_EQ(c->lights, before);
    EXPECT_EQ(getCellLightLink(c, 3), NO_LINK);
    // The upper ten bits of 0xFFC5 are all set, while those of 0xFFBF give 1022; only the first is
    // expected to count as empty.
    EXPECT_TRUE(layerEmpty(0xFFC5));
    EXPECT_FALSE(layerEmpty(0xFFBF));

    setCellLink(getGridCell(0, 0, 0), 0, 77);
    setCellLink(getGridCell(2, 0, 0), 2, 80);
    // Every link equal to 77 is cleared, in any cell and any of the three slots.
    clearLinksTo(77);
    EXPECT_EQ(getCellLightLink(c, 1), NO_LINK);
    EXPECT_EQ(getCellLightLink(getGridCell(0, 0, 0), 0), NO_LINK);
    // Within the range from 80 to 90, link 80 here becomes 10.
    renumberLinks(80, 90, 10);
    EXPECT_EQ(getCellLightLink(getGridCell(2, 0, 0), 2), 10u);

    level_->editedLayer = 2;
    c->layers[2] = 0x1234;
    // The undo entry saves the edited layer, 2, of cell (1, 1, 1), so the pop restores 0x1234.
    pushGridUndo(1, 1, 1);
    c->layers[2] = 0x5555;
    popGridUndo();
    EXPECT_EQ(c->layers[2], 0x1234);
    c->layers[2] = 0x5555;
    popGridUndo(); // the stack holds one entry
    EXPECT_EQ(c->layers[2], 0x5555);
}

TEST_F(GridTest, CellAndWorldConversions)
{
    struct Case {
        float world;
        int cell;
    };
    // The conversion floors rather than truncates: -1 gives -1 and -400.5 gives -2, while 801 /
    // 400 gives 2.
    for (Case c : {Case{-1.0f, -1}, Case{399.9f, 0}, Case{401.0f, 1}, Case{0.0f, 0}, Case{801.0f, 2},
                   Case{-400.5f, -2}}) {
        int out[3];
        worldToCell3(out, c.world, 0.0f, c.world);
        EXPECT_EQ(out[0], c.cell) << c.world;
        EXPECT_EQ(out[2], c.cell) << c.world;
    }
    float p[3];
    // Cell 0 maps to 200, half of the default 400-unit cell; for cell (1, 2, 3) the y value is 2 *
    // 400 + 200 = 1000.
    cellToWorld(p, 0, 0, 0);
    EXPECT_FLOAT_EQ(p[0], 200.0f);
    cellToWorld(p, 1, 2, 3);
    EXPECT_FLOAT_EQ(p[1], 1000.0f);
    level_->blocks.cellSize = 100.0f;
    cellToWorld(p, 0, 0, 0);
    EXPECT_FLOAT_EQ(p[2], 200.0f); // 200 whatever the cell size
    const int cell[3] = {2, 0, 1};
    // cellCentre does follow the new size: x is 2 * 100 + 50 = 250 and z is 1 * 100 + 50 = 150.
    cellCentre(p, cell);
    EXPECT_FLOAT_EQ(p[0], 250.0f);
    EXPECT_FLOAT_EQ(p[2], 150.0f);
    // A null output must be accepted without a write.
    cellToWorld(nullptr, 1, 1, 1);
    float kept[3] = {9, 9, 9};
    // The stub variant leaves its output untouched.
    cellToWorldStub(kept, 1, 1, 1);
    EXPECT_FLOAT_EQ(kept[0], 9.0f);
}

TEST_F(GridTest, BoxRangeIsClampedToTheGrid)
{
    int lo[3], hi[3];
    // The corners are given in no order. On x, -1000 clamps to 0 and 200000 to 255; on y, 100 and
    // 500 give cells 0 and 1; on z, 6100 gives 15 and 7000 gives 17, which clamps to 15.
    const float a[3] = {-1000.0f, 500.0f, 7000.0f}, b[3] = {200000.0f, 100.0f, 6100.0f};
    ASSERT_EQ(gridBoxRange(a, b, lo, hi), 1);
    EXPECT_EQ(lo[0], 0);
    EXPECT_EQ(hi[0], 255);
    EXPECT_EQ(lo[1], 0);
    EXPECT_EQ(hi[1], 1);
    EXPECT_EQ(lo[2], 15);
    EXPECT_EQ(hi[2], 15);
    // Both x values fall below cell 0, so there is no range to give.
    const float out1[3] = {-900.0f, 0, 0}, out2[3] = {-500.0f, 0, 0};
    EXPECT_EQ(gridBoxRange(out1, out2, lo, hi), 0);
    // 6500 / 400 gives cell 16, already past the last z cell of 15, so this box also gives 0.
    const float far1[3] = {0, 0, 6500.0f}, far2[3] = {0, 0, 9000.0f};
    EXPECT_EQ(gridBoxRange(far1, far2, lo, hi), 0);
}

TEST_F(GridTest, Version266AppliesTheDescriptorAndReadsTheCells)
{
    Entity focus{};
    Entity cursor{};
    level_->focusEntity = &focus;
    level_->editCursor = &cursor;
    // The seams are installed before the load so the loader's cursor, placement and camera calls
    // reach the log.
    GridEntitySeams seams{logCursorCell, logPlacement, cameraWord};
    setGridEntitySeams(&seams);
    // Preset so the test can show that the load keeps these low bits while replacing the bits
    // above them.
    level_->blockSlotWord = 0x2A;

    Bytes d = blockfile::mapblockDescriptor(4, 2, 2);
    blockfile::putF32(d, 0, 0.5f);   // fog red
    blockfile::putF32(d, 20, 9000.0f);
    for (int i = 0; i < 4; i++)
        blockfile::putU32(d, 208 + 4 * i, (uint32_t)(i + 1));
    blockfile::putF32(d, 224, 10.0f);
    blockfile::putF32(d, 240, 0.5f);
    blockfile::putF32(d, 252, 1.0f);
    blockfile::putU32(d, 304, 0x1234);
    blockfile::putU32(d, 308, 1);
    blockfile::putU32(d, 312, 1);
    blockfile::putU32(d, 316, 42);
    blockfile::putU32(d, 320, 2);
    blockfile::putU32(d, 324, 0xFFFF0000u | 700);
    blockfile::putU32(d, 328, 3);
    blockfile::putU32(d, 332, 2);
    blockfile::putU32(d, 336, 0xFFFFFFF5u);
    blockfile::putText(d, 340, "stored name");
    blockfile::putF32(d, 372, 0.25f); // pixel jitter, x
    blockfile::putF32(d, 376, 0.75f); // and y
    blockfile::putU32(d, 500, 0xDEADBEEF); // carried
    save("map.mapblock", blockfile::writeMapblock(266, d, blockfile::cellBytes(numberedCells(16))));

    // The grid is 4 x 2 x 2, so the cell index is x + 4 * (y + 2 * z).
    ASSERT_EQ(loadMapBlock("map"), 1);
    EXPECT_EQ(level_->gridSize[0], 4u);
    EXPECT_EQ(level_->gridLog[0], 2u);
    EXPECT_EQ(getGridCell(4, 0, 0), nullptr);
    // Cell (3, 1, 1) is index 3 + 4 * (1 + 2) = 15 of the numbered cells.
    EXPECT_EQ(getGridCell(3, 1, 1)->layers[0], 15 << 6 | 5);
    // Cell (1, 0, 1) is index 1 + 4 * 2 = 9, so its first link is 9 and its second the constant 7.
    EXPECT_EQ(getCellLightLink(getGridCell(1, 0, 1), 0), 9u);
    EXPECT_EQ(getCellLightLink(getGridCell(1, 0, 1), 1), 7u);
    EXPECT_STREQ(level_->mapblock.loadedMapblockName, "map");
    EXPECT_FLOAT_EQ(level_->mapblock.fogColour[0], 0.5f);
    EXPECT_FLOAT_EQ(level_->mapblock.fogEnd, 9000.0f);
    EXPECT_FLOAT_EQ(level_->mapblock.jitterScale[0], 0.25f);
    EXPECT_FLOAT_EQ(level_->mapblock.jitterScale[1], 0.75f);
    EXPECT_EQ(level_->levelFlags, 0x1234u);
    EXPECT_EQ(level_->keepBlocks, 1u);
    EXPECT_EQ(level_->selectedInstance, 42);
    EXPECT_EQ(level_->editedLink, 2u);
    EXPECT_EQ(level_->editedLayer, 3u);
    // Only the low 16 bits of the word written at 324, that is 700, land above the six low bits,
    // and the preset 0x2A stays below them.
    EXPECT_EQ(level_->blockSlotWord, 700 << 6 | 0x2A);
    EXPECT_EQ(seamLog.cursorCell[3], 4);
    EXPECT_EQ(seamLog.placement, 2u);
    EXPECT_EQ(seamLog.cameraWord, 0xFDu);
    EXPECT_FLOAT_EQ(focus.position.x, 10.0f);
    // 0x3F00 and 0x3F80 are the upper 16 bits of 0.5f and 1.0f, the floats written at 240 and 252.
    EXPECT_EQ(focus.orientation.x, 0x3F00);
    EXPECT_EQ(focus.orientation.w, 0x3F80);
    uint32_t carried;
    // A word outside every field the loader applies is still copied into the stored descriptor
    // unchanged.
    memcpy(&carried, level_->mapblockDescriptor + 500, 4);
    EXPECT_EQ(carried, 0xDEADBEEFu);
}

TEST_F(GridTest, OldVersionsAreConverted)
{
    // Version 262: dimensions from the first 28 bytes, the name at 240.
    Bytes h262(271, 0);
    blockfile::putU32(h262, 0, 2);
    blockfile::putU32(h262, 4, 2);
    blockfile::putU32(h262, 8, 1);
    blockfile::putU32(h262, 12, 1); // log2 X
    blockfile::putU32(h262, 16, 1); // log2 Y
    blockfile::putF32(h262, 28, 0.25f); // fog red
    blockfile::putU32(h262, 136, 64);   // view cells
    blockfile::putU32(h262, 204, 0x777);
    blockfile::putText(h262, 240, std::string(31, 'n'));
    // The version 262 grid is 2 x 2 x 1 with logs 1, 1 and 0.
    save("a.mapblock", blockfile::writeMapblock(262, h262, blockfile::cellBytes(numberedCells(4))));
    ASSERT_EQ(loadMapBlock("a"), 1);
    EXPECT_EQ(level_->gridSize[0], 2u);
    EXPECT_EQ(level_->gridSize[2], 1u);
    EXPECT_EQ(level_->mapblock.viewCells, 64);
    EXPECT_FLOAT_EQ(level_->mapblock.fogColour[0], 0.25f);
    EXPECT_EQ(level_->levelFlags, 0x777u);
    EXPECT_EQ(std::string(level_->mapblock.loadedMapblockName), std::string(31, 'n'));
    // Cell (1, 1, 0) is index 1 + 2 * 1 = 3.
    EXPECT_EQ(getGridCell(1, 1, 0)->layers[0], 3 << 6 | 5);
    uint32_t signedWord;
    // After conversion from version 262, the stored descriptor is expected to hold a word at 600
    // with its top bit set and the float 1.0 at 196.
    memcpy(&signedWord, level_->mapblockDescriptor + 600, 4);
    EXPECT_EQ(signedWord & 0x80000000u, 0x80000000u);
    float one;
    memcpy(&one, level_->mapblockDescriptor + 196, 4);
    EXPECT_FLOAT_EQ(one, 1.0f);

    // Version 259: old cells with byte links; the flags are not applied.
    Bytes h259(236, 0);
    blockfile::putU32(h259, 0, 2);
    blockfile::putU32(h259, 4, 1);
    blockfile::putU32(h259, 8, 1);
    blockfile::putU32(h259, 136, 32); // view cells
    blockfile::putU32(h259, 12, 1);
    blockfile::putText(h259, 140, "old");
    std::vector<Cell> cells = numberedCells(2);
    // Links of 200, 201 and 202 all fit the old byte-wide links, so they survive the conversion.
    cells[1].lights = 200 | 201u << 10 | 202u << 20;
    save("b.mapblock", blockfile::writeMapblock(259, h259, blockfile::oldCellBytes(cells)));
    ASSERT_EQ(loadMapBlock("b"), 1);
    EXPECT_STREQ(level_->mapblock.loadedMapblockName, "old");
    // Still the 0x777 from "a", since version 259 flags are not applied.
    EXPECT_EQ(level_->levelFlags, 0x777u);
    EXPECT_EQ(getCellLightLink(getGridCell(1, 0, 0), 2), 202u);
    uint32_t flagsWord;
    memcpy(&flagsWord, level_->mapblockDescriptor + 304, 4);
    EXPECT_EQ(flagsWord, 0x78u);

    // Version 261: the orientation from three angles; no cell reader.
    Entity focus{};
    level_->focusEntity = &focus;
    Bytes h261(284, 0);
    blockfile::putU32(h261, 0, 2);
    blockfile::putU32(h261, 4, 1);
    blockfile::putU32(h261, 8, 1);
    blockfile::putU32(h261, 136, 32);
    // A 90-degree angle is a quarter turn: its half angle of 45 degrees gives cosine and sine both
    // sqrt(0.5), the values expected below.
    blockfile::putF32(h261, 172, 90.0f);
    save("c.mapblock", blockfile::writeMapblock(261, h261, blockfile::cellBytes(numberedCells(2))));
    // The load fails, but the converted header is already stored in the descriptor.
    EXPECT_EQ(loadMapBlock("c"), 0);
    float q[4];
    memcpy(q, level_->mapblockDescriptor + 240, sizeof q);
    EXPECT_NEAR(q[0], std::sqrt(0.5f), 1e-3);
    EXPECT_NEAR(q[1], 0.0f, 1e-6);
    EXPECT_NEAR(q[3], std::sqrt(0.5f), 1e-3);

    // Version 264 has no cell reader either: 0 with its header applied, but
    // the grid keeps its dimensions (those of "b").
    Bytes h264(240, 0);
    blockfile::putU32(h264, 132, 2);
    blockfile::putU32(h264, 136, 2);
    blockfile::putU32(h264, 140, 2);
    blockfile::putU32(h264, 128, 32);
    blockfile::putU32(h264, 144, 1);
    blockfile::putU32(h264, 148, 1);
    blockfile::putU32(h264, 152, 1);
    blockfile::putU32(h264, 160, 0x99);
    // The empty cell payload is not read, since version 264 has no cell reader.
    save("d.mapblock", blockfile::writeMapblock(264, h264, {}));
    EXPECT_EQ(loadMapBlock("d"), 0);
    EXPECT_EQ(level_->levelFlags, 0x99u);
    EXPECT_EQ(level_->gridSize[1], 1u);
    EXPECT_EQ(level_->gridSize[2], 1u);
    EXPECT_EQ(level_->gridLog[2], 0u);
}

// Any view distance loads as the map block gives it; a distance of 0 cells
// leaves no cell in view (the far plane is at the eye) instead of dividing
// by it, and one that a checkpoint sets later does the same.
TEST_F(GridTest, EveryViewDistanceLoadsAndZeroShowsNoCell)
{
    // Identity rotation with a translation of (800, 400, 2000) in the last four values.
    const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 800, 400, 2000, 1};
    level_->viewAspect = 1.0f;
    for (int32_t cells : {0, -3, 1, 5000}) {
        SCOPED_TRACE(cells);
        Bytes d = blockfile::mapblockDescriptor(4, 2, 2);
        blockfile::putU32(d, 272, (uint32_t)cells);
        save("far.mapblock", blockfile::writeMapblock(266, d, blockfile::cellBytes(numberedCells(16))));
        ASSERT_EQ(loadMapBlock("far"), 1);
        // The count is stored as given, even when negative or larger than the grid.
        EXPECT_EQ(level_->mapblock.viewCells, cells);
        computeLevelViewNumbers(level_.get(), 90.0f);
        buildViewVolume(camera);
        int visible = computeVisibleCellRange();
        if (cells == 0) {
            EXPECT_EQ(visible, 0);
        }
        const LevelCellRange *r = getVisibleCellRange();
        // When nothing is visible the range is not checked; otherwise every axis count must lie
        // between 1 and the grid size.
        for (int k = 0; visible && k < 3; k++) {
            EXPECT_GE(r->count[k], 1) << k;
            EXPECT_LE(r->count[k], (int)level_->gridSize[k]) << k;
        }
    }
}

// A load that fails for any reason leaves the grid as it was: dimensions,
// logs (which the frame's grid walk shifts by) and cells.
TEST_F(GridTest, LoadsThatFailKeepThePreviousGrid)
{
    save("good.mapblock", blockfile::writeMapblock(266, blockfile::mapblockDescriptor(4, 2, 2),
                                                   blockfile::cellBytes(numberedCells(16))));
    // The good load leaves a 4 x 2 x 2 grid with logs 2, 1 and 1, which every case below must
    // keep.
    ASSERT_EQ(loadMapBlock("good"), 1);
    level_->viewAspect = 1.0f;
    computeLevelViewNumbers(level_.get(), 90.0f);
    const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 800, 400, 2000, 1};
    // The view volume is built once, so the grid walk after each failed load runs over the kept
    // dimensions.
    buildViewVolume(camera);

    struct Case {
        const char *what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    Bytes hugeLog = blockfile::mapblockDescriptor(2, 2, 2);
    // A log field with its top bits set.
    blockfile::putU32(hugeLog, 292, 0xC0000000u);
    cases.push_back({"log 0xC0000000", blockfile::writeMapblock(266, hugeLog, blockfile::cellBytes(numberedCells(8)))});
    Bytes wrongLog = blockfile::mapblockDescriptor(2, 2, 2);
    // A log of 2 paired with a size of 2, whose log would be 1.
    blockfile::putU32(wrongLog, 288, 2);
    cases.push_back({"log of another size", blockfile::writeMapblock(266, wrongLog, blockfile::cellBytes(numberedCells(8)))});
    cases.push_back({"not a power of two",
                     blockfile::writeMapblock(266, blockfile::mapblockDescriptor(3, 1, 1), blockfile::cellBytes(numberedCells(3)))});
    Bytes cut = blockfile::writeMapblock(266, blockfile::mapblockDescriptor(2, 2, 2), blockfile::cellBytes(numberedCells(8)));
    // The last 12 bytes of cell data are missing.
    cut.resize(cut.size() - 12);
    cases.push_back({"cells cut", cut});
    Bytes h264(240, 0);
    for (int i = 0; i < 3; i++) {
        blockfile::putU32(h264, 132 + 4 * i, 2);
        blockfile::putU32(h264, 144 + 4 * i, 1);
    }
    cases.push_back({"version 264", blockfile::writeMapblock(264, h264, {})});
    Bytes h260(252, 0);
    blockfile::putU32(h260, 0, 2);
    // An old-version log field of 0x40000000.
    blockfile::putU32(h260, 12, 0x40000000u);
    cases.push_back({"old version with a huge log", blockfile::writeMapblock(260, h260, blockfile::cellBytes(numberedCells(2)))});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        save("bad.mapblock", c.bytes);
        EXPECT_EQ(loadMapBlock("bad"), 0);
        EXPECT_EQ(level_->gridSize[0], 4u);
        EXPECT_EQ(level_->gridSize[1], 2u);
        EXPECT_EQ(level_->gridSize[2], 2u);
        EXPECT_EQ(level_->gridLog[0], 2u);
        EXPECT_EQ(level_->gridLog[1], 1u);
        EXPECT_EQ(level_->gridLog[2], 1u);
        uint32_t stored[3];
        // The stored descriptor is expected to keep the good file's x size of 4 at offset 276.
        memcpy(stored, level_->mapblockDescriptor + 276, sizeof stored);
        EXPECT_EQ(stored[0], 4u);
        EXPECT_EQ(getGridCell(3, 1, 1)->layers[0], 15 << 6 | 5);
        // Called after each failure so that the frame's grid walk runs on the kept logs; its
        // result is not checked.
        computeVisibleCellRange();
    }
}

TEST_F(GridTest, MalformedMapBlocksFail)
{
    struct Case {
        const char *what;
        Bytes bytes;
    };
    Bytes cells = blockfile::cellBytes(numberedCells(16));
    Bytes good = blockfile::writeMapblock(266, blockfile::mapblockDescriptor(4, 2, 2), cells);
    std::vector<Case> cases;
    Bytes magic = good;
    // Flipping one bit of the third file byte breaks the magic.
    magic[2] ^= 1;
    cases.push_back({"wrong magic", magic});
    // Versions 258 and 267 fall outside the 259 to 266 range that the other tests load or convert.
    cases.push_back({"version 258", blockfile::writeMapblock(258, blockfile::mapblockDescriptor(4, 2, 2), cells)});
    cases.push_back({"version 267", blockfile::writeMapblock(267, blockfile::mapblockDescriptor(4, 2, 2), cells)});
    cases.push_back({"short header", Bytes(good.begin(), good.begin() + 10)});
    cases.push_back({"short descriptor", Bytes(good.begin(), good.begin() + 300)});
    // 12 + 200 bytes: the 12-byte file header and the first 200 descriptor bytes.
    cases.push_back({"short old header", Bytes(good.begin(), good.begin() + 12 + 200)});
    cases.push_back({"cells cut", Bytes(good.begin(), good.end() - 5)});
    cases.push_back({"no cells", blockfile::writeMapblock(266, blockfile::mapblockDescriptor(0, 2, 2), cells)});
    // 1024 * 512 * 2 = 1048576 cells, far past CAPACITY.
    cases.push_back({"too many cells",
                     blockfile::writeMapblock(266, blockfile::mapblockDescriptor(1024, 512, 2), cells)});
    cases.push_back({"product past 32 bits",
                     blockfile::writeMapblock(266, blockfile::mapblockDescriptor(65536, 65536, 1), cells)});
    cases.back().bytes[12 + 276] = 0; // 65536 x 65536 x 1 wraps to 0 in 32 bits
    Bytes old(good.begin(), good.begin() + 12 + 200);
    blockfile::putU32(old, 8, 265);
    cases.push_back({"version 265 cut", old});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh default grid, so any change a failed load makes would show
        // in the checks below.
        GridTest::TearDown();
        GridTest::SetUp();
        save("bad.mapblock", c.bytes);
        EXPECT_EQ(loadMapBlock("bad"), 0);
        // The grid stays within its capacity and its cells are clear.
        uint64_t n = (uint64_t)level_->gridSize[0] * level_->gridSize[1] * level_->gridSize[2];
        EXPECT_LE(n, CAPACITY);
        EXPECT_GT(n, 0u);
        EXPECT_EQ(getGridCell(0, 0, 0)->layers[0], EMPTY_LAYER);
    }
    // A null name, a missing file and a name that climbs out of the folder all fail.
    EXPECT_EQ(loadMapBlock(nullptr), 0);
    EXPECT_EQ(loadMapBlock("missing"), 0);
    EXPECT_EQ(loadMapBlock("../map"), 0);
}

TEST_F(GridTest, BoxEditsAndMapBlockMerge)
{
    // x = -3 is clipped to 0, so the box covers x 0 to 1, y 0 to 1 and z 0.
    const int p[3] = {-3, 0, 0}, q[3] = {1, 1, 0};
    for (int x = 0; x < 3; x++)
        getGridCell(x, 0, 0)->layers[1] = 9 << 6;
    // In edit mode 0 only cells whose edited layer (1 here) is occupied take the link, and a clear
    // empties that layer alone.
    level_->editMode = 0;
    level_->editedLayer = 1;
    level_->editedLink = 2;
    level_->selectedInstance = 33;
    linkCellBox(p, q);
    EXPECT_EQ(getCellLightLink(getGridCell(0, 0, 0), 2), 33u);
    EXPECT_EQ(getCellLightLink(getGridCell(0, 1, 0), 2), NO_LINK); // its layer is empty
    EXPECT_EQ(getCellLightLink(getGridCell(2, 0, 0), 2), NO_LINK); // outside the box
    clearCellBox(p, q);
    EXPECT_EQ(getGridCell(1, 0, 0)->layers[1], EMPTY_LAYER);
    EXPECT_EQ(getCellLightLink(getGridCell(1, 0, 0), 2), 33u); // one layer only
    EXPECT_EQ(getGridCell(2, 0, 0)->layers[1], 9 << 6);
    // In mode 1 every cell in the box is linked whatever its layers, and the clear removes the
    // links as well.
    level_->editMode = 1;
    linkCellBox(p, q);
    EXPECT_EQ(getCellLightLink(getGridCell(0, 1, 0), 2), 33u);
    clearCellBox(p, q);
    EXPECT_EQ(getCellLightLink(getGridCell(0, 0, 0), 2), NO_LINK);

    // A 2 x 1 x 1 map block merged with its blocks moved by 10.
    std::vector<Cell> cells(2);
    cells[0].layers[0] = 3 << 6 | 2;
    cells[1].layers[0] = 4 << 6;
    cells[1].layers[2] = 1020 << 6; // moved past the set: skipped
    save("part.mapblock", blockfile::writeMapblock(266, blockfile::mapblockDescriptor(2, 1, 1), blockfile::cellBytes(cells)));
    getGridCell(1, 0, 0)->layers[0] = 7 << 6;
    level_->keepBlocks = 1;
    // Block numbers gain 10 while the low bits stay: 3 << 6 | 2 becomes 13 << 6 | 2; with
    // keepBlocks set, occupied cells are not overwritten.
    ASSERT_EQ(mergeMapBlock("part.mapblock", 10), 1);
    EXPECT_EQ(getGridCell(0, 0, 0)->layers[0], 13 << 6 | 2);
    EXPECT_EQ(getGridCell(1, 0, 0)->layers[0], 7 << 6); // kept
    EXPECT_EQ(getGridCell(1, 0, 0)->layers[2], EMPTY_LAYER);
    EXPECT_EQ(level_->gridSize[0], 256u); // the descriptor is not applied
    level_->keepBlocks = 0;
    // With keepBlocks cleared the occupied cell takes the merged block 4 << 6.
    ASSERT_EQ(mergeMapBlock("part.mapblock", 0), 1);
    EXPECT_EQ(getGridCell(1, 0, 0)->layers[0], 4 << 6);
    EXPECT_EQ(mergeMapBlock("part", 0), 0); // no extension is added
    Bytes cut = blockfile::writeMapblock(266, blockfile::mapblockDescriptor(2, 1, 1), blockfile::cellBytes(cells));
    cut.resize(cut.size() - 4);
    save("cut.mapblock", cut);
    // Four missing bytes of cell data make the merge fail.
    EXPECT_EQ(mergeMapBlock("cut.mapblock", 0), 0);
    save("v264.mapblock", blockfile::writeMapblock(264, Bytes(240, 0), {}));
    // A version 264 file cannot be merged, as it has no cell reader.
    EXPECT_EQ(mergeMapBlock("v264.mapblock", 0), 0);
}

// Map blocks, loaded or merged, may lie in folders of the levels folder;
// only a name with a ".." component is refused.
TEST_F(GridTest, MapBlockNamesMayLieInFoldersOfTheLevelsFolder)
{
    for (const char *sub : leveltest::NAME_FOLDERS)
        ASSERT_EQ(mkdir(dir_.file(sub).c_str(), 0755), 0);
    auto mapOf = [](int block) {
        std::vector<Cell> cells(16);
        cells[0].layers[0] = (uint16_t)(block << 6);
        return blockfile::writeMapblock(266, blockfile::mapblockDescriptor(4, 2, 2), blockfile::cellBytes(cells));
    };
    // A top-level "map" holds block 99, so a name that wrongly resolves to it would read 99 rather
    // than the case's own block.
    save("map.mapblock", mapOf(99));
    int block = 1;
    for (const leveltest::FolderName &c : leveltest::folderNames("map")) {
        SCOPED_TRACE(c.name);
        // An empty file marks a name the loader must refuse.
        const bool loads = !c.file.empty();
        // The block number rises per case, so each file read is told apart by the block it places.
        block++;
        if (loads)
            save(c.file + ".mapblock", mapOf(block));
        const uint16_t read = loads ? (uint16_t)(block << 6) : EMPTY_LAYER;
        // The cell is cleared before each load so the check sees only that load's result.
        getGridCell(0, 0, 0)->layers[0] = EMPTY_LAYER;
        EXPECT_EQ(loadMapBlock(c.name.c_str()), loads ? 1 : 0);
        EXPECT_EQ(getGridCell(0, 0, 0)->layers[0], read);
        // The merge takes the name with its extension.
        getGridCell(0, 0, 0)->layers[0] = EMPTY_LAYER;
        EXPECT_EQ(mergeMapBlock((c.name + ".mapblock").c_str(), 0), loads ? 1 : 0);
        EXPECT_EQ(getGridCell(0, 0, 0)->layers[0], read);
    }
}

} // namespace

// ---- The grid editor: clipboard, turning paste, resize, height pictures ----

namespace {

// Adds the editor's clipboard and height-picture storage, both sized from CAPACITY, to the grid
// fixture; height pictures are read from a "heights" folder set as data folder 2.
class GridEditTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        clipboard_.assign(CAPACITY, GridCell{});
        // One CAPACITY-sized region per height-picture slot; slot 1's data starts CAPACITY bytes
        // in.
        heights_.assign(HEIGHT_PICTURE_SLOTS * (size_t)CAPACITY, 0);
        level_->gridEditBuffer = clipboard_.data();
        level_->heightPictureData = heights_.data();
        // The clipboard is reset once its buffer is attached, so a paste before any copy has
        // nothing to place.
        resetGridClipboard();
        mkdir((dir_.path() + "/heights").c_str(), 0755);
        setDataFolder("heights/", 2);
    }
    void TearDown() override
    {
        // Data folder 2 is restored before the base teardown.
        setDataFolder("", 2);
        GridTest::TearDown();
    }

    // Every layer and the links of a cell tell where it came from.
    static GridCell marked(int x, int y, int z)
    {
        // Layer k holds ((x + 10 y + 100 z + k) % 1000) << 6 | k, and lights packs x, y and z into
        // 10-bit fields; for (12, 10, 2), layer 0 is 312 << 6.
        GridCell c{};
        for (int k = 0; k < 4; k++)
            c.layers[k] = (uint16_t)((x + 10 * y + 100 * z + k) % 1000 << 6 | k);
        c.lights = (uint32_t)(x | y << 10 | z << 20);
        return c;
    }
    static void expectLayers(const GridCell *cell, const GridCell &want, const char *what)
    {
        ASSERT_NE(cell, nullptr) << what;
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(cell->layers[k], want.layers[k]) << what << " layer " << k;
    }
    void nameSlot(int slot, const std::string &name)
    {
        // The name field lies 16 bytes into the slot's stored record and takes up to 31 bytes,
        // zero-padded.
        uint8_t *s = level_->mapblockDescriptor + HEIGHT_SLOT_OFFSET + HEIGHT_SLOT_SIZE * slot;
        memset(s + 16, 0, 31);
        // A name of 31 or more characters fills all 31 bytes and leaves no zero among them, which
        // the unterminated case relies on.
        memcpy(s + 16, name.data(), name.size() < 31 ? name.size() : 31);
    }
    void saveHeights(const std::string &name, const Bytes &bytes)
    {
        ASSERT_TRUE(testsupport::writeFile(dir_.path() + "/heights/" + name, bytes.data(), bytes.size()));
    }

    std::vector<GridCell> clipboard_;
    std::vector<uint8_t> heights_;
};

TEST_F(GridEditTest, ClipboardCopiesARegionAndPastesItElsewhere)
{
    EXPECT_EQ(pasteCellBox(std::array<int, 3>{0, 0, 0}.data()), 0); // nothing copied yet
    for (int z = 0; z < 2; z++)
        for (int y = 1; y < 3; y++)
            for (int x = 2; x < 5; x++)
                *getGridCell(x, y, z) = marked(x, y, z);
    level_->editMode = 1;
    const int p[3] = {4, 2, 1}, q[3] = {2, 1, 0}; // corners in any order
    // The corners give a 3 x 2 x 2 box, from (2, 1, 0) to (4, 2, 1).
    ASSERT_EQ(copyCellBox(p, q), 1);
    const int at[3] = {20, 7, 5};
    // The box's low corner lands on the paste point.
    ASSERT_EQ(pasteCellBox(at), 1);
    for (int z = 0; z < 2; z++)
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                const GridCell *pasted = getGridCell(at[0] + x, at[1] + y, at[2] + z);
                expectLayers(pasted, marked(2 + x, 1 + y, z), "pasted");
                EXPECT_EQ(getCellLightLink(pasted, 0), NO_LINK); // links stay where they were
                expectLayers(getGridCell(2 + x, 1 + y, z), marked(2 + x, 1 + y, z), "source");
            }
    // At the grid's edge the cells falling outside are dropped.
    const int edge[3] = {254, 31, 15};
    // From (254, 31, 15) only the first two x cells of the first row and layer fit, so (255, 31,
    // 15) receives the source cell at offset (1, 0, 0), that is marked(3, 1, 0).
    ASSERT_EQ(pasteCellBox(edge), 1);
    expectLayers(getGridCell(255, 31, 15), marked(3, 1, 0), "edge");
    // Outside edit mode 1 only the edited layer travels.
    level_->editMode = 0;
    level_->editedLayer = 2;
    // Only layer 2 is copied this time.
    ASSERT_EQ(copyCellBox(p, q), 1);
    const int at2[3] = {40, 0, 0};
    getGridCell(40, 0, 0)->layers[1] = 77 << 6;
    ASSERT_EQ(pasteCellBox(at2), 1);
    EXPECT_EQ(getGridCell(40, 0, 0)->layers[2], marked(2, 1, 0).layers[2]);
    EXPECT_EQ(getGridCell(40, 0, 0)->layers[1], 77 << 6);
    // Layer 0 of the target stays empty and the 77 << 6 in layer 1 is untouched.
    EXPECT_EQ(getGridCell(40, 0, 0)->layers[0], EMPTY_LAYER);
    // A box wholly outside the grid copies nothing.
    const int far1[3] = {300, 0, 0}, far2[3] = {400, 1, 1};
    EXPECT_EQ(copyCellBox(far1, far2), 0);
}

TEST_F(GridEditTest, TurningPasteAboutThePivot)
{
    level_->inputSetupMode = 2; // the defaults bind no device
    setLevelDefaults(level_.get());
    const int pivot[3] = {10, 10, 2};
    *getGridCell(10, 10, 2) = marked(10, 10, 2);
    *getGridCell(12, 10, 2) = marked(12, 10, 2);
    *getGridCell(10, 10, 3) = marked(10, 10, 3);
    // The copy is taken about the pivot.
    ASSERT_EQ(copyGridRotated(pivot), 1);
    level_->blockSlotWord = (uint16_t)(0x40 | 1 << 4); // slot counter kept, a quarter turn about z
    // The argument 1 carries the cells' links with them.
    ASSERT_EQ(pasteGridRotated(1), 1);
    // Matrix 1 in the row-vector convention: x' = -y, y' = x, so the cell
    // two to the right of the pivot comes to two above it.
    expectLayers(getGridCell(10, 12, 2), marked(12, 10, 2), "turned");
    EXPECT_EQ(getGridCell(10, 12, 2)->lights, marked(12, 10, 2).lights);
    // The pivot and the cell on its z axis do not move.
    expectLayers(getGridCell(10, 10, 2), marked(10, 10, 2), "pivot");
    expectLayers(getGridCell(10, 10, 3), marked(10, 10, 3), "on the axis");
    // Without the links asked for, the cells keep their own.
    level_->blockSlotWord = 0x40;
    getGridCell(12, 10, 2)->lights = 0x55;
    // Paste with turn 0 and without links: the cell stays at (12, 10, 2) and keeps the 0x55
    // written just before.
    ASSERT_EQ(pasteGridRotated(0), 1);
    EXPECT_EQ(getGridCell(12, 10, 2)->lights, 0x55u);
    expectLayers(getGridCell(12, 10, 2), marked(12, 10, 2), "unturned");
}

TEST_F(GridEditTest, ResizeTakesPowersOfTwoThatFitAndKeepsTheCells)
{
    *getGridCell(3, 2, 1) = marked(3, 2, 1);
    *getGridCell(200, 5, 5) = marked(200, 5, 5);
    const struct {
        uint32_t x, y, z;
        int accepted;
    } cases[] = {
        {48, 32, 16, 0},    // not a power of two
        {0, 32, 16, 0},     // empty
        {1024, 512, 2, 0},  // beyond the capacity
        {64, 64, 16, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "x" << c.y << "x" << c.z);
        Bytes d = blockfile::mapblockDescriptor(c.x, c.y, c.z);
        blockfile::putF32(d, 16, 123.0f); // fog start
        // 64 x 64 x 16 = 65536 cells fit, while 1024 x 512 x 2 does not.
        EXPECT_EQ(resizeGrid(d.data()), c.accepted);
    }
    EXPECT_EQ(level_->gridSize[0], 64u);
    EXPECT_EQ(level_->gridLog[0], 6u);
    // The logs become 6, 6 and 4, and the descriptor word at 300 holds the sum of the x and y
    // logs, 6 + 6 = 12.
    EXPECT_EQ(level_->gridLog[2], 4u);
    uint32_t logXY;
    memcpy(&logXY, level_->mapblockDescriptor + 300, 4);
    EXPECT_EQ(logXY, 12u);
    // The fog start of 123 in the accepted descriptor is applied as well.
    EXPECT_FLOAT_EQ(level_->mapblock.fogStart, 123.0f);
    expectLayers(getGridCell(3, 2, 1), marked(3, 2, 1), "kept");
    EXPECT_EQ(getGridCell(3, 2, 1)->lights, marked(3, 2, 1).lights);
    // x = 200 lies past the new width of 64.
    EXPECT_EQ(getGridCell(200, 5, 5), nullptr);
    // The cell that held (200, 5, 5) under the old layout is clear now.
    const GridCell *old = reinterpret_cast<GridCell *>(level_->gridCells) + 200 + 256 * (5 + 32 * 5);
    EXPECT_EQ(old->layers[0], EMPTY_LAYER);
}

TEST_F(GridEditTest, HeightPictureWrittenAndReadBackKeepsItsHeights)
{
    // An 8 x 4 x 2 picture is 64 bytes, given a pattern so that any misplaced byte shows.
    Bytes pixels(8 * 4 * 2);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (uint8_t)(i * 37 + 5);
    saveHeights("hills.sp3", blockfile::writeHeightPicture(8, 4, 2, pixels));
    nameSlot(1, "hills");
    ASSERT_EQ(loadHeightPicture(1), 1);
    const HeightPictureSlot &s = level_->heightPictures[1];
    EXPECT_EQ(s.width, 8u);
    EXPECT_EQ(s.height, 4u);
    EXPECT_EQ(s.depth, 2u);
    EXPECT_STREQ(s.name, "hills");
    EXPECT_EQ(s.flags & 1, 1);
    // Slot 1's pixels go to the second CAPACITY-sized region.
    ASSERT_EQ(s.data, heights_.data() + CAPACITY);
    EXPECT_EQ(Bytes(s.data, s.data + pixels.size()), pixels);
    const uint8_t *stored = level_->mapblockDescriptor + HEIGHT_SLOT_OFFSET + HEIGHT_SLOT_SIZE;
    uint32_t width;
    memcpy(&width, stored, 4);
    EXPECT_EQ(width, 8u);
    // The loaded picture's width and the flag bit in byte 51 are also written back into the slot's
    // stored record.
    EXPECT_EQ(stored[51] & 1, 1);
    // The slots are tried in order until one loads; 0 then, 1 when none does.
    EXPECT_EQ(loadHeightPictures(0), 0);
    EXPECT_EQ(loadHeightPictures(1), 0);
    nameSlot(1, "");
    // With slot 1 unnamed, no slot from 1 on loads, so the search returns 1.
    EXPECT_EQ(loadHeightPictures(1), 1);
    // Slot 4 and slot -1 are outside the slot range and fail.
    EXPECT_EQ(loadHeightPicture(4), 0);
    EXPECT_EQ(loadHeightPicture(-1), 0);
}

// A height picture may lie in a folder of the height-map folder; only a
// name with a ".." component is refused.
TEST_F(GridEditTest, HeightPictureNamesMayLieInFoldersOfTheirFolder)
{
    for (const char *sub : leveltest::NAME_FOLDERS)
        ASSERT_EQ(mkdir((dir_.path() + "/heights/" + sub).c_str(), 0755), 0);
    saveHeights("hills.sp3", blockfile::writeHeightPicture(2, 2, 1, Bytes(4, 99)));
    uint8_t height = 1;
    for (const leveltest::FolderName &c : leveltest::folderNames("hills")) {
        SCOPED_TRACE(c.name);
        const bool loads = !c.file.empty();
        height++;
        if (loads)
            saveHeights(c.file + ".sp3", blockfile::writeHeightPicture(2, 2, 1, Bytes(4, height)));
        // The slot and the first stored byte are cleared so a refused name leaves them visibly
        // empty.
        level_->heightPictures[0] = HeightPictureSlot{};
        heights_[0] = 0;
        nameSlot(0, c.name);
        EXPECT_EQ(loadHeightPicture(0), loads ? 1 : 0);
        EXPECT_EQ(heights_[0], loads ? height : 0);
        EXPECT_STREQ(level_->heightPictures[0].name, loads ? c.name.c_str() : "");
    }
}

TEST_F(GridEditTest, MalformedHeightPicturesFailAndKeepWhatWasLoaded)
{
    Bytes pixels(4 * 4, 9);
    saveHeights("good.sp3", blockfile::writeHeightPicture(4, 4, 1, pixels));
    nameSlot(0, "good");
    ASSERT_EQ(loadHeightPicture(0), 1);
    Bytes magic = blockfile::writeHeightPicture(4, 4, 1, pixels);
    magic[3] ^= 1;
    // CAPACITY pixels would fill the slot's whole region.
    Bytes room(CAPACITY, 1); // as large as the slot: refused
    const struct {
        const char *what;
        std::string name;
        Bytes bytes;
    } cases[] = {
        {"wrong magic", "bad", magic},
        {"short header", "bad", Bytes(magic.begin(), magic.begin() + 10)},
        {"pixels cut", "bad", blockfile::writeHeightPicture(4, 4, 2, pixels)},
        {"no pixels", "bad", blockfile::writeHeightPicture(0, 4, 1, {})},
        {"slot size", "bad", blockfile::writeHeightPicture(CAPACITY, 1, 1, room)},
        {"product past 32 bits", "bad", blockfile::writeHeightPicture(65536, 65536, 1, pixels)},
        {"missing", "absent", {}},
        {"climbs out", "../bad", {}},
        {"unterminated", std::string(40, 'n'), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.bytes.empty())
            saveHeights("bad.sp3", c.bytes);
        nameSlot(0, c.name);
        EXPECT_EQ(loadHeightPicture(0), 0);
        // After every failure the slot keeps the good 4 x 4 picture, its width and its sixteen
        // bytes of 9.
        EXPECT_EQ(level_->heightPictures[0].width, 4u);
        EXPECT_EQ(Bytes(heights_.begin(), heights_.begin() + 16), pixels);
    }
}

} // namespace
