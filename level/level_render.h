// The level's grid drawing: the range of cells the view volume covers, the
// walk over its non-empty cells, the per-cell view test, the cell's lights,
// markers and block submission, the render statistics, the lights' shadow
// passes and the level message line.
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

// What the grid drawing needs of the light kind besides a light's mode and
// box (the entity display's seams): whether the light casts shadows.
struct LevelLightSeams {
    int (*castsShadow)(Entity *light);
};
void setLevelLightSeams(const LevelLightSeams *seams); // nullptr clears
const LevelLightSeams &levelLightSeams();

const LevelCellRange *getVisibleCellRange(void);
// Fills the visible cell range from the frame's view volume; 0 when it
// lies outside the grid.
int computeVisibleCellRange(void);
// Visits every non-empty cell of the visible range, x fastest.
void walkVisibleCells(LevelCellVisitor *visitor);
// 1 when the cell's bounding sphere may reach into the view volume.
int gridCellInView(const LevelCellVisit *visit);
// The level visitor's operation: view test, lights, markers, then the
// cell's blocks. 1.
int drawGridCell(LevelCellVisitor *self, const LevelCellVisit *visit);

// The entity display pass's call for the level: the visible grid cells
// through the level's visitor, then the render statistics when the level
// shows them.
void drawLevelGridAndStats(Entity *level);
// The 3D engine's counters of the frame as 13 lines at the screen's left.
void drawLevelStatistics(void);

// Renders the shadow map of every shadow-casting light that has an
// instance (up to the engine's light count): the moving kinds and the grid
// seen from the light, the grid through the visitor. The view comes back
// afterwards. The game's frame does not call it.
void renderLightShadowPasses(LevelCellVisitor *visitor);
void renderLevelShadows(void);

// While an input recording plays: prints the message on the console and
// shows it under the demo notice for 180 frames. 1 when shown, else 0.
int printLevelMessage(LevelManager *level, const char *format, ...) __attribute__((format(printf, 2, 3)));
