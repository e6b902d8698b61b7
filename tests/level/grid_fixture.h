// A small test grid for the level's drawing: 16 x 16 x 16 cells of 100
// units, all empty and unlinked, given to the level in place of its arena.
#pragma once

#include <vector>

#include "level/level.h"
#include "level/level_grid.h"

namespace leveltest {

struct TestGrid {
    std::vector<GridCell> cells;

    void install(LevelManager *level)
    {
        level->blocks.cellSize = 100;
        level->blocks.inverseCellSize = 0.01f;
        for (int k = 0; k < 3; ++k) {
            level->gridSize[k] = 16;
            level->gridLog[k] = 4;
        }
        clear();
        level->gridCells = reinterpret_cast<uint8_t *>(cells.data());
        level->gridCellCapacity = static_cast<uint32_t>(cells.size());
    }
    void clear() { cells.assign(16 * 16 * 16, GridCell{{EMPTY_LAYER, EMPTY_LAYER, EMPTY_LAYER, EMPTY_LAYER}, 0xFFFFFFFF}); }
    GridCell &at(int x, int y, int z) { return cells[x + 16 * (y + 16 * z)]; }
};

} // namespace leveltest
