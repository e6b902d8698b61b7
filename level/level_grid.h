// The level grid: X x Y x Z cells (X fastest) of four block layers and
// three light links, its conversions between cells and world positions,
// the ".mapblock" loader in every version it accepts, the level data reset
// and the grid editor's small operations.
#pragma once

#include <cstdint>
#include <cstdio>

struct LevelManager;
struct Entity;
struct ZnFile;

constexpr uint16_t EMPTY_LAYER = 0xFFC0; // block 1023, no rotation
constexpr uint32_t NO_LINK = 1023;
constexpr int MAPBLOCK_DESCRIPTOR_SIZE = 608;

struct GridCell {
    uint16_t layers[4]; // block index << 6 | rotation bits
    uint32_t lights;    // three 10-bit instance links
};
static_assert(sizeof(GridCell) == 12);

inline bool layerEmpty(uint16_t layer)
{
    return layer >= EMPTY_LAYER;
}

// The cell at (x, y, z), null outside the grid.
GridCell *getGridCell(int x, int y, int z);
uint32_t getCellLightLink(const GridCell *cell, int i);
void setCellLink(GridCell *cell, int i, uint32_t value);
void clearCell(GridCell *cell);
void clearGrid(void);

// Each axis cell x cellSize + 200 (200 whatever the cell size).
void cellToWorld(float *out, int x, int y, int z);
// Leaves its output as it is.
void cellToWorldStub(float *out, int x, int y, int z);
// Each axis cell x cellSize + cellSize / 2.
void cellCentre(float *out, const int *cell);
void worldToCell(int *out, const float *position);
void worldToCell3(int *out, float x, float y, float z);
// The cell box two world points span, clamped to the grid; 0 when it
// lies wholly outside.
int gridBoxRange(const float *p, const float *q, int *outMin, int *outMax);

// Loads "<levels folder><name>.mapblock"; 1 or 0.
int loadMapBlock(const char *name);
int readGridCells(ZnFile *file);
int readOldGridCells(ZnFile *file);
int writeGridCells(FILE *file);

// The box between two cell positions clamped to the grid; false when it
// lies outside.
bool clampCellBox(const int *p, const int *q, int lo[3], int hi[3]);
// The level settings the display reads, taken from the level's copy of
// the map-block descriptor.
void syncMapBlockSettings(void);

// Undo of one layer edit, and the link editors.
void pushGridUndo(int x, int y, int z);
void popGridUndo(void);
void resetGridUndo(void);
void clearLinksTo(uint32_t instance);
void renumberLinks(uint32_t first, uint32_t last, uint32_t newFirst);
// The box between two cell positions (clamped to the grid): in edit mode 1
// whole cells are cleared (linked), otherwise only the edited layer is
// emptied (only cells whose edited layer holds a block are linked). The
// link set is the edited link, to the selected instance.
void clearCellBox(const int *p, const int *q);
void linkCellBox(const int *p, const int *q);
// Copies the non-empty layers of a version-266 or -265 map block in the
// levels folder (name as given) into the grid, their block indices moved
// by blockOffset (indices pushed out of 0..1022 are skipped); with the
// keep-blocks flag only into empty layers. Its descriptor is not applied.
int mergeMapBlock(const char *name, int blockOffset);

// What the map-block loader sets in the cursor and camera kinds; a null
// entry leaves that part out.
struct GridEntitySeams {
    void (*setCursorCell)(Entity *cursor, const int32_t cell[4]);
    void (*setCursorPlacement)(Entity *cursor, uint32_t mode);
    uint32_t *(*cameraModeWord)(Entity *camera); // bits 0-2 the camera mode
};
void setGridEntitySeams(const GridEntitySeams *seams); // nullptr clears
const GridEntitySeams &gridEntitySeams();
