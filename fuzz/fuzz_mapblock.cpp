// Map blocks (".mapblock", versions 259 to 266) into the level grid, then
// the visible cell range of a frame over whatever grid is in force: the
// walk shifts by the grid's logs, so they must always match its dimensions.
#include <cstdlib>
#include <vector>

#include "fuzz/harness.h"
#include "level/level.h"
#include "level/level_display.h"
#include "level/level_grid.h"
#include "level/level_local.h"
#include "level/level_render.h"
#include "platform/math_tables.h"

namespace {

constexpr uint32_t CAPACITY = 262144 + 16;

struct Grid {
    LevelManager level; // zeroed: the grid object has static storage
    std::vector<GridCell> cells;

    Grid()
    {
        initMathTables();
        fuzz::startFileSystem();
        cells.assign(CAPACITY, GridCell{});
        level.gridCells = reinterpret_cast<uint8_t *>(cells.data());
        level.gridCellCapacity = CAPACITY;
        level.blockScenes[0] = level.blockScenes[1] = -1;
        level.maxInstances = 4096;
        currentLevel = &level;
        resetLevelData(&level);
        level.viewAspect = 1.0f;
        computeLevelViewNumbers(&level, 90.0f);
        float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1000, 1000, 1000, 1};
        buildViewVolume(camera);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Grid grid;
    LevelManager *level = &grid.level;
    fuzz::writeInput("in.mapblock", data, size);
    loadMapBlock("in");
    uint64_t cells = (uint64_t)level->gridSize[0] * level->gridSize[1] * level->gridSize[2];
    if (cells == 0 || cells > level->gridCellCapacity)
        std::abort();
    for (int i = 0; i < 3; i++)
        if (level->gridLog[i] > 31 || level->gridSize[i] != 1u << level->gridLog[i])
            std::abort();
    computeVisibleCellRange();
    return 0;
}
