// The visible cell range, the walk over the non-empty cells and the cell view test.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "level/level.h"
#include "level/level_display.h"
#include "level/level_grid.h"
#include "level/level_render.h"
#include "platform/math_tables.h"

namespace {

std::vector<std::array<int, 3>> visited;
int stopAfter;
int recordVisit(LevelCellVisitor *, const LevelCellVisit *visit)
{
    int cell[3];
    worldToCell(cell, visit->centre);
    visited.push_back({cell[0], cell[1], cell[2]});
    return static_cast<int>(visited.size()) != stopAfter;
}

class LevelRender : public testing::Test {
protected:
    void SetUp() override
    {
        initMathTables();
        level.reset(new LevelManager());
        currentLevel = level.get();
        level->blocks.cellSize = 100;
        level->blocks.inverseCellSize = 0.01f;
        for (int k = 0; k < 3; ++k) {
            level->gridSize[k] = 16;
            level->gridLog[k] = 4;
        }
        cells.assign(16 * 16 * 16, GridCell{{EMPTY_LAYER, EMPTY_LAYER, EMPTY_LAYER, EMPTY_LAYER}, 0});
        level->gridCells = reinterpret_cast<uint8_t *>(cells.data());
        level->gridCellCapacity = static_cast<uint32_t>(cells.size());
        level->mapblock.viewCells = 4;
        level->viewAspect = 1.0f;
        visited.clear();
        stopAfter = -1;
    }
    void TearDown() override { currentLevel = nullptr; }
    // A camera at world (x, y, z) looking along -z, 90 degrees across.
    void view(float x, float y, float z)
    {
        computeLevelViewNumbers(level.get(), 90.0f);
        float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        buildViewVolume(camera);
    }
    void fill(int x, int y, int z) { cells[x + 16 * (y + 16 * z)].layers[2] = 5 << 6; }

    std::unique_ptr<LevelManager> level;
    std::vector<GridCell> cells;
};

TEST_F(LevelRender, RangeCoversTheViewAndIsClampedToTheGrid)
{
    view(850, 850, 1550); // cell (8, 8, 15), looking down z
    ASSERT_EQ(computeVisibleCellRange(), 1);
    const LevelCellRange *r = getVisibleCellRange();
    EXPECT_EQ(r->max[2], 15); // clamped
    EXPECT_LE(r->min[2], 11);
    EXPECT_LE(r->min[0], 4);
    EXPECT_GE(r->max[0], 12);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(r->count[k], r->max[k] - r->min[k] + 1);
    EXPECT_EQ(r->rowStep, 16 + r->min[0] - r->max[0] - 1);

    view(-5000, 850, 850); // wholly outside in x
    EXPECT_EQ(computeVisibleCellRange(), 0);
}

TEST_F(LevelRender, WalkVisitsOnlyNonEmptyCellsXFastestAndStopsOnZero)
{
    view(850, 850, 1550);
    fill(9, 8, 13);
    fill(8, 8, 13);
    fill(8, 9, 12);
    LevelCellVisitor visitor{recordVisit};
    walkVisibleCells(&visitor);
    ASSERT_EQ(visited.size(), 3u);
    EXPECT_EQ(visited[0], (std::array<int, 3>{8, 9, 12}));
    EXPECT_EQ(visited[1], (std::array<int, 3>{8, 8, 13}));
    EXPECT_EQ(visited[2], (std::array<int, 3>{9, 8, 13}));

    visited.clear();
    stopAfter = 1;
    walkVisibleCells(&visitor);
    EXPECT_EQ(visited.size(), 1u);
    walkVisibleCells(nullptr);
}

TEST_F(LevelRender, CellTestPassesCellsThatMayReachTheView)
{
    view(850, 850, 1550);
    const struct {
        int cell[3];
        int in;
    } cases[] = {
        {{8, 8, 12}, 1},  // straight ahead
        {{8, 8, 15}, 1},  // the camera's own cell
        {{8, 8, 11}, 1},  // within the far distance and half a cell diagonal
        {{8, 8, 9}, 0},   // beyond it
        {{2, 8, 14}, 0},  // far to the left, close by
    };
    struct Probe : LevelCellVisitor {
        int result = -1;
    } probe;
    for (const auto &c : cases) {
        cells.assign(cells.size(), GridCell{{EMPTY_LAYER, EMPTY_LAYER, EMPTY_LAYER, EMPTY_LAYER}, 0});
        fill(c.cell[0], c.cell[1], c.cell[2]);
        probe.result = 0;
        probe.visitCell = [](LevelCellVisitor *self, const LevelCellVisit *visit) {
            static_cast<Probe *>(self)->result = gridCellInView(visit);
            return 1;
        };
        walkVisibleCells(&probe);
        EXPECT_EQ(probe.result, c.in) << c.cell[0] << "," << c.cell[1] << "," << c.cell[2];
        EXPECT_EQ(drawGridCell(&probe, nullptr), 1);
    }
}

} // namespace
