// The level's grid drawing: the range of cells the view volume covers, the
// walk over its non-empty cells, and the per-cell view test and block
// submission.
#pragma once

#include "level/level.h"

struct GridCell;

// The visible cell range, recomputed every frame.
struct LevelCellRange {
    int32_t min[3], max[3];
    int32_t count[3];
    int32_t rowStep, sliceStep; // cells skipped after a row and after a slice
};

// What the walk hands the visitor for each non-empty cell: the centre in
// world units and the cell, with the three view test vectors of the cell.
struct LevelCellVisit {
    float centre[4];
    GridCell *cell;
    float sideA[3], sideB[3], farF[3];
};

struct LevelCellVisitor {
    // 0 stops the walk, non-zero continues.
    int (*visitCell)(LevelCellVisitor *self, const LevelCellVisit *visit);
};

const LevelCellRange *getVisibleCellRange(void);
// Fills the visible cell range from the frame's view volume; 0 when it
// lies outside the grid.
int computeVisibleCellRange(void);
// Visits every non-empty cell of the visible range, x fastest.
void walkVisibleCells(LevelCellVisitor *visitor);
// 1 when the cell's bounding sphere may reach into the view volume.
int gridCellInView(const LevelCellVisit *visit);
// The level visitor's operation: view test, then the cell's blocks. 1.
int drawGridCell(LevelCellVisitor *self, const LevelCellVisit *visit);

// The entity display pass's call for the level: the visible grid cells
// through the level's visitor.
void drawLevelGridAndStats(Entity *level);
