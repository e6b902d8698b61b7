// The grid collision test: a segment against the collision blocks of one
// grid cell.
#include "level/grid_collision.h"

#include "level/block_sets.h"
#include "level/level.h"
#include "level/level_grid.h"

#include "engine/mesh_collision.h"
#include "engine/object.h"

namespace {

// The mesh test hook that setGridObjectTest stores; while it is null, collideGridCells uses
// znCollideObject.
struct GridCollisionState {
    GridObjectTest test = nullptr;
};
GridCollisionState gridCollisionState;

// p minus the centre, then each component the dot product with one row of
// the rotation: the point in the block's frame.
Vec4 intoBlockFrame(const Vec4 &p, const float centre[3], const float *m)
{
    // Each component of the result is the offset dotted with one row of the matrix (elements 0-2,
    // 4-6, 8-10).
    const float d[3] = {p.x - centre[0], p.y - centre[1], p.z - centre[2]};
    Vec4 out = p;
    out.x = d[0] * m[0] + d[1] * m[1] + d[2] * m[2];
    out.y = d[0] * m[4] + d[1] * m[5] + d[2] * m[6];
    out.z = d[0] * m[8] + d[1] * m[9] + d[2] * m[10];
    return out;
}

} // namespace

void setGridObjectTest(GridObjectTest test)
{
    gridCollisionState.test = test;
}

int collideGridCells(const int cell[3], const ZnCollisionVolume *segment, ZnShapeContact *hit, uint32_t *flags)
{
    if (cell == nullptr || segment == nullptr || currentLevel == nullptr)
        return 0;
    GridCell *c = getGridCell(cell[0], cell[1], cell[2]);
    if (c == nullptr)
        return 0;
    // A cell whose four layers all report empty returns 0 before any slot or matrix is touched.
    if (layerEmpty(c->layers[0]) && layerEmpty(c->layers[1]) && layerEmpty(c->layers[2]) &&
        layerEmpty(c->layers[3]))
        return 0;
    GridObjectTest test = gridCollisionState.test != nullptr ? gridCollisionState.test : znCollideObject;
    int result = 0;
    for (int layer = 0; layer < 4; layer++) {
        uint16_t word = c->layers[layer];
        // Bits 6-15 hold the block index: a word of 0xFFC0 gives 1023, EMPTY_BLOCK, and is
        // skipped.
        int block = word >> 6;
        if (block == EMPTY_BLOCK)
            continue;
        // Collision shapes live in library 2, after the 1024 visible slots, so block 5 reads slot
        // 1029.
        const BlockSlot *slot = getBlockSlot(BLOCK_SLOTS + block);
        if (slot == nullptr || slot->object < 0)
            continue;
        // Three 2-bit fields pick one of the 64 rotation matrices: a=1, b=2, r=3 selects 16+8+3 =
        // 27.
        int a = word & 3, b = (word >> 2) & 3, r = (word >> 4) & 3;
        float *m = currentLevel->rotationMatrices[a * 16 + b * 4 + r].m;
        float centre[3];
        cellCentre(centre, cell);
        // The level's shared matrix gets the cell centre as its translation before the object is
        // placed with it.
        m[12] = centre[0];
        m[13] = centre[1];
        m[14] = centre[2];
        m[15] = 1.0f;
        znSetObjectMatrix(slot->object, m);
        // The copy keeps the caller's segment in world space for the next layer.
        ZnCollisionVolume moved = *segment;
        moved.position = intoBlockFrame(segment->position, centre, m);
        moved.endPoint = intoBlockFrame(segment->endPoint, centre, m);
        if (test(slot->object, &moved, hit)) {
            // Each hit block's flags are ORed in, so two blocks hit give the union of both.
            result = 1;
            if (flags != nullptr)
                *flags |= slot->flags;
        }
    }
    return result;
}
