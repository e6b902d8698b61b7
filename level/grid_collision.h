// The level's test of a segment against the blocks of one grid cell: each
// solid layer's collision block (library 2), placed at the cell's centre
// with the layer's rotation, gets the segment moved into its frame.
#pragma once

#include <cstdint>

struct ZnCollisionVolume;
struct ZnShapeContact;

// 1 when a block of cell (x, y, z) was hit, its surface flags ORed into
// *flags (which may be null); every layer is tested. The segment's start
// and end (position, endPoint) are in world space; the caller's record is
// not changed.
int collideGridCells(const int cell[3], const ZnCollisionVolume *segment, ZnShapeContact *hit, uint32_t *flags);

// The mesh test the grid uses (null: the 3D engine's znCollideObject).
using GridObjectTest = int (*)(int object, ZnCollisionVolume *segment, ZnShapeContact *hit);
void setGridObjectTest(GridObjectTest test);
