#include "level/level_render.h"

#include "level/block_sets.h"
#include "level/level_display.h"
#include "level/level_grid.h"

#include "engine/object.h"
#include "engine/render_queue.h"
#include "entity/slot_pool.h"

namespace {

struct LevelRenderState {
    LevelCellRange range;
};

LevelRenderState levelRender;

constexpr uint32_t LEVEL_CELL_MARKERS = 0x1;
constexpr uint32_t LEVEL_COLLISION_BLOCKS = 0x2;
constexpr int CELL_MARKER_SLOT = 10;

float seriesSin7(float x)
{
    float x2 = x * x;
    return x - x * x2 * 0.16666667f + x * x2 * x2 * 0.008333334f - x * x2 * x2 * x2 * 0.0001984127f;
}

// R (0, 0, d): the camera's third axis scaled.
void cameraZ(const float *camera, float d, float out[3])
{
    out[0] = camera[8] * d;
    out[1] = camera[9] * d;
    out[2] = camera[10] * d;
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

const LevelCellRange *getVisibleCellRange(void) { return &levelRender.range; }

int computeVisibleCellRange(void)
{
    LevelManager *level = currentLevel;
    const LevelViewVolume *v = getLevelViewVolume();
    if (level == nullptr || v->negFar == 0.0f)
        return 0;
    const float cellSize = level->blocks.cellSize;
    const float push = 1.0f + 1.732f * cellSize / -v->negFar;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            float c = v->corners[i][k] * push;
            lo[k] = c < lo[k] ? c : lo[k];
            hi[k] = c > hi[k] ? c : hi[k];
        }
    int minCell[3], maxCell[3];
    worldToCell3(minCell, lo[0] + v->camera[12], lo[1] + v->camera[13], lo[2] + v->camera[14]);
    worldToCell3(maxCell, hi[0] + v->camera[12], hi[1] + v->camera[13], hi[2] + v->camera[14]);
    LevelCellRange &r = levelRender.range;
    for (int k = 0; k < 3; ++k) {
        int dim = static_cast<int>(level->gridSize[k]);
        if (maxCell[k] < 0 || minCell[k] >= dim)
            return 0;
    }
    for (int k = 0; k < 3; ++k) {
        int dim = static_cast<int>(level->gridSize[k]);
        r.min[k] = minCell[k] < 0 ? 0 : minCell[k];
        r.max[k] = maxCell[k] > dim - 1 ? dim - 1 : maxCell[k];
        r.count[k] = r.max[k] - r.min[k] + 1;
    }
    const int x = static_cast<int>(level->gridSize[0]);
    r.rowStep = x + r.min[0] - r.max[0] - 1;
    r.sliceStep = (1 << (level->gridLog[0] + level->gridLog[1])) - ((r.max[1] - r.min[1]) << level->gridLog[0]) - x;
    return 1;
}

void walkVisibleCells(LevelCellVisitor *visitor)
{
    LevelManager *level = currentLevel;
    if (visitor == nullptr || visitor->visitCell == nullptr || level == nullptr || computeVisibleCellRange() == 0)
        return;
    const LevelViewVolume *v = getLevelViewVolume();
    const LevelCellRange &r = levelRender.range;
    const float cellSize = level->blocks.cellSize;
    const float l = 0.866f * cellSize;
    float o1[3], o2[3], o3[3];
    cameraZ(v->camera, l / seriesSin7(v->halfFov), o1);
    cameraZ(v->camera, l / seriesSin7(v->halfFovVertical), o2);
    cameraZ(v->camera, v->negFar - l, o3);
    LevelCellVisit visit{};
    for (int z = r.min[2]; z <= r.max[2]; ++z)
        for (int y = r.min[1]; y <= r.max[1]; ++y) {
            const int first[3] = {r.min[0], y, z};
            cellCentre(visit.centre, first);
            visit.centre[3] = 1.0f;
            float rel[3];
            for (int k = 0; k < 3; ++k)
                rel[k] = visit.centre[k] - v->camera[12 + k];
            for (int k = 0; k < 3; ++k) {
                visit.sideA[k] = rel[k] - o1[k];
                visit.sideB[k] = rel[k] - o2[k];
                visit.farF[k] = o3[k] - rel[k];
            }
            for (int x = r.min[0]; x <= r.max[0]; ++x) {
                GridCell *cell = getGridCell(x, y, z);
                if (cell != nullptr && (!layerEmpty(cell->layers[0]) || !layerEmpty(cell->layers[1]) ||
                                        !layerEmpty(cell->layers[2]) || !layerEmpty(cell->layers[3]))) {
                    visit.cell = cell;
                    if (visitor->visitCell(visitor, &visit) == 0)
                        return;
                }
                visit.centre[0] += cellSize;
                visit.sideA[0] += cellSize;
                visit.sideB[0] += cellSize;
                visit.farF[0] -= cellSize;
            }
        }
}

int gridCellInView(const LevelCellVisit *visit)
{
    const LevelViewVolume *v = getLevelViewVolume();
    return dot3(v->planes[0], visit->sideA) < 0 && dot3(v->planes[2], visit->sideA) < 0 &&
           dot3(v->planes[1], visit->sideB) < 0 && dot3(v->planes[3], visit->sideB) < 0 &&
           dot3(v->planes[4], visit->farF) < 0;
}

int drawGridCell(LevelCellVisitor *, const LevelCellVisit *visit)
{
    LevelManager *level = currentLevel;
    if (visit == nullptr || visit->cell == nullptr || level == nullptr || !gridCellInView(visit))
        return 1;
    if ((level->levelFlags & LEVEL_CELL_MARKERS) != 0 && level->nodeChain >= 0) {
        NodeSlot *marker = getNodeSlot(level->nodeChain, CELL_MARKER_SLOT);
        if (marker != nullptr && marker->object >= 0) {
            znSetObjectPosition(marker->object, visit->centre);
            znDrawObject(marker->object, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
        }
    }
    const bool collision = (level->levelFlags & LEVEL_COLLISION_BLOCKS) != 0;
    for (int k = 0; k < 4; ++k) {
        uint16_t layer = visit->cell->layers[k];
        if (layerEmpty(layer))
            continue;
        int index = layer >> 6;
        BlockSlot *slot = collision ? getCollisionBlockSlot(index) : getBlockSlot(index);
        if (slot == nullptr || slot->object < 0)
            continue;
        float m[16];
        // Quarter turns: a about x (bits 0-1), b about y (2-3), c about z (4-5).
        const int turns = (layer & 3) * 16 + ((layer >> 2) & 3) * 4 + ((layer >> 4) & 3);
        const float *rot = level->rotationMatrices[turns].m;
        for (int i = 0; i < 12; ++i)
            m[i] = rot[i];
        m[12] = visit->centre[0];
        m[13] = visit->centre[1];
        m[14] = visit->centre[2];
        m[15] = 1.0f;
        znSetObjectMatrix(slot->object, m);
        znDrawObject(slot->object, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    }
    return 1;
}

void drawLevelGridAndStats(Entity *)
{
    static LevelCellVisitor levelVisitor{drawGridCell};
    if (getLevelViewVolume()->valid == 0)
        return;
    walkVisibleCells(&levelVisitor);
}
