// The data set's checker: every name a file gives resolves to a file of
// the set, the archive's limits hold (1024 members, unique base names
// whose hashes differ), and each level fits the pools it loads into.
#pragma once

#include <string>
#include <vector>

#include "data/gen/dataset.h"

namespace datagen {

// The per-level pools as the game sizes them.
struct PoolLimits {
    int scenes = 192;
    int materials = 64;
    int sequences = 16;
    int keyframes = 64;
    int keyBytes = 4096;
    int masks = 4;
    int samples = 64;
    int recordingSets = 2;
    int recordingBytes = 25600;
    int vertexLists = 400;
    int64_t vertexBytes = 2252800;
};

constexpr int ARCHIVE_MEMBERS_MAX = 1024;

// A brick-breaker level's grid of bricks: 22 rows of 15, brick instance
// 1100 + 15 x row + column.
constexpr int BRICK_ROWS = 22, BRICK_COLUMNS = 15, FIRST_BRICK = 1100;
enum BrickCell : char { NO_BRICK = '.', WALL_BRICK = 'I', COUNTED_BRICK = 'b' };

// The counted bricks (row x 15 + column) that no ball can reach: shut in
// by bricks that never break. A ball enters the grid from any side and
// passes through empty cells and breakable bricks, never diagonally (the
// gaps between bricks are narrower than the ball). grid holds rows of
// BrickCell characters; any character other than '.' and 'I' counts.
std::vector<int> enclosedBricks(const std::vector<std::string> &grid);

// Reports every problem at the source line it comes from.
void checkDataSet(const DataSet &set, Diagnostics &diag, const PoolLimits &limits = PoolLimits());

} // namespace datagen
