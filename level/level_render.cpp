/*
 * Draws the level's block grid. computeVisibleCellRange turns the view volume's corners into a box
 * of cells. walkVisibleCells steps through that box row by row, carrying each cell's centre and
 * three offset vectors, and hands every cell with a filled layer to a visitor. The default
 * visitor, drawGridCell, tests the cell against the view planes, binds up to eight lights and
 * draws each layer's block turned by its rotation bits, with optional markers.
 * renderLightShadowPasses reruns the same walk from each shadow-casting light's camera and then
 * restores the view. printLevelMessage and the statistics lines draw text over the frame.
 */
#include "level/level_render.h"

#include "level/block_sets.h"
#include "level/instance_runtime.h"
#include "level/level_display.h"
#include "level/level_grid.h"
#include "level/level_local.h"

#include "console/console.h"
#include "console/console_screen.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/records.h"
#include "engine/render_queue.h"
#include "engine/scene.h"
#include "entity/entity_display.h"
#include "entity/entity_lib.h"
#include "entity/slot_pool.h"
#include "raster/raster.h"
#include "raster/texture.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The range is written by computeVisibleCellRange and read back through getVisibleCellRange. The
// seams are a copy made by setLevelLightSeams.
struct LevelRenderState {
    LevelCellRange range;
    LevelLightSeams lightSeams;
};

LevelRenderState levelRender;

// Node slots of the level entity and of the edit cursor that hold markers.
constexpr int CELL_MARKER_SLOT = 10;
constexpr int DEBUG_MARKER_SLOT = 18;
constexpr int CURSOR_LIGHT_MARKER_SLOT = 2;
constexpr int LIGHT_SLOTS = 8;
// Passed with key 255 to bindLight to leave a light slot empty.
constexpr int NO_LIGHT = -128;
// Placement modes of the edit cursor, as editCursorMode returns them.
constexpr uint32_t CURSOR_EDITS_LIGHTS = 2;
constexpr uint32_t CURSOR_ONE_LAYER = 3;
constexpr int MESSAGE_FRAMES = 180;
constexpr int MESSAGE_ROW = 28;

// A sine polynomial to the x^7 term. For x = 0.5 it gives about 0.4794255, matching sin 0.5 to
// seven places; here it is used only on half field-of-view angles.
float seriesSin7(float x)
{
    float x2 = x * x;
    return x - x * x2 * 0.16666667f + x * x2 * x2 * 0.008333334f - x * x2 * x2 * x2 * 0.0001984127f;
}

// R (0, 0, d): the camera's third axis scaled.
void cameraZ(const float *camera, float d, float out[3])
{
    // Elements 8 to 10 of the camera matrix are its third column, and elements 12 to 14 its
    // translation.
    out[0] = camera[8] * d;
    out[1] = camera[9] * d;
    out[2] = camera[10] * d;
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The 3D object of node slot k of an entity, -1 when it has none.
int nodeObject(const Entity *entity, int k)
{
    if (entity == nullptr || entity->nodeChain < 0)
        return -1;
    NodeSlot *node = getNodeSlot(entity->nodeChain, k);
    return node != nullptr ? node->object : -1;
}

// A marker object queued at p (scale 1 when asked).
void drawMarker(int object, const float p[3], bool unitScale)
{
    if (object < 0)
        return;
    znSetObjectPosition(object, p);
    if (unitScale)
        znSetObjectScale3(object, 1.0f, 1.0f, 1.0f);
    znDrawObject(object, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

// A setLight seam, when installed, replaces znSetLight.
int bindLight(int slot, int object, int enable, int key)
{
    const EntityDisplaySeams &s = entityDisplaySeams();
    return s.setLight != nullptr ? s.setLight(slot, object, enable, key) : znSetLight(slot, object, enable, key);
}

// A light entity's light object (its first node's second object), its
// mode and its influence box; false when it has none of them.
bool lightOf(Entity *light, int *object, int *mode, float box[6])
{
    if (light == nullptr || light->kind != KIND_LIGHT || light->nodeChain < 0)
        return false;
    NodeSlot *node = getNodeSlot(light->nodeChain, 0);
    const EntityDisplaySeams &s = entityDisplaySeams();
    if (node == nullptr || node->object2 < 0 || s.lightSettings == nullptr || s.lightSettings(light, mode, box) == 0)
        return false;
    *object = node->object2;
    return true;
}

// The box is strict; its z runs the other way (the first triple bounds z
// from above).
bool lightReaches(Entity *light, const float box[6], const float p[3])
{
    int object = nodeObject(light, 0);
    const float *world = object >= 0 ? znGetObjectTransform(object, 0) : nullptr;
    const float o[3] = {world != nullptr ? world[12] : light->position.x, world != nullptr ? world[13] : light->position.y,
                        world != nullptr ? world[14] : light->position.z};
    return o[0] + box[0] < p[0] && o[1] + box[1] < p[1] && o[2] + box[2] > p[2] && o[0] + box[3] > p[0] &&
           o[1] + box[4] > p[1] && o[2] + box[5] < p[2];
}

// Up to eight lights for a cell: its linked lights first, then the free
// lights whose box holds its centre; the rest of the slots get none.
void bindCellLights(LevelManager *level, const LevelCellVisit *visit)
{
    int j = 0;
    for (int k = 0; k < 3; ++k) {
        uint32_t link = getCellLightLink(visit->cell, k);
        if (link == NO_LINK)
            continue;
        int object = -1, mode = 0;
        float box[6];
        // A linked light whose entity is gone, that has no light object, or whose mode is above 1
        // takes no slot. The linked lights fill at most three slots.
        if (lightOf(getInstanceEntity(static_cast<int>(link)), &object, &mode, box) && mode <= 1)
            bindLight(j++, object, 0, static_cast<int>(link));
    }
    EntityKindDesc *lights = findKind(KIND_LIGHT);
    for (uint32_t i = 0; lights != nullptr && lights->pool != nullptr && i < lights->poolSize && j < LIGHT_SLOTS; ++i) {
        Entity *light = lights->pool[i];
        int object = -1, mode = 0;
        float box[6];
        // Free lights are those with no instance; a mode of 2 keeps a light out of this search.
        if (!isEntityActive(light) || light->instance >= 0 || !lightOf(light, &object, &mode, box) || mode == 2 ||
            !lightReaches(light, box, visit->centre))
            continue;
        bindLight(j++, object, 0, object);
        if ((level->levelFlags & LEVEL_FLAG_LIGHT_MARKERS) != 0)
            drawMarker(nodeObject(level->editCursor, CURSOR_LIGHT_MARKER_SLOT), visit->centre, true);
    }
    for (; j < LIGHT_SLOTS; ++j)
        bindLight(j, NO_LIGHT, 0, 255);
}

// The cell's non-empty layers, each turned by the rotation its flags
// encode: a quarter turns about x (bits 0-1), b about y (2-3), c about z
// (4-5) select matrix a x 16 + b x 4 + c. The edit cursor's one-layer
// placement shows layer 0 only.
void drawCellBlocks(LevelManager *level, const GridCell *cell, const float centre[3], uint32_t cursorMode)
{
    const bool collision = (level->levelFlags & LEVEL_FLAG_EDIT_VOLUMES) != 0;
    const int layers = !collision && cursorMode == CURSOR_ONE_LAYER ? 1 : 4;
    for (int k = 0; k < layers; ++k) {
        uint16_t layer = cell->layers[k];
        if (layerEmpty(layer))
            continue;
        int index = layer >> 6;
        BlockSlot *slot = collision ? getCollisionBlockSlot(index) : getBlockSlot(index);
        if (slot == nullptr || slot->object < 0)
            continue;
        // The layer word keeps the block index in bits 6 and up. For rotation bits 100110, a = 2,
        // b = 1 and c = 1, which selects matrix 2 × 16 + 1 × 4 + 1 = 37. The matrix is copied so
        // that the cell centre can be written into its translation.
        const int turns = (layer & 3) * 16 + ((layer >> 2) & 3) * 4 + ((layer >> 4) & 3);
        float m[16];
        std::memcpy(m, level->rotationMatrices[turns].m, sizeof m);
        m[12] = centre[0];
        m[13] = centre[1];
        m[14] = centre[2];
        m[15] = 1.0f;
        znSetObjectMatrix(slot->object, m);
        znDrawObject(slot->object, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    }
}

// While the cursor edits lights: the cells linked to the selected light
// lose their first three lights and carry the cursor's marker.
void highlightSelectedLightCells(LevelManager *level, const LevelCellVisit *visit)
{
    const Vec4 &cursor = level->editCursor->position;
    if (visit->centre[0] == cursor.x && visit->centre[1] == cursor.y && visit->centre[2] == cursor.z)
        return;
    for (int k = 0; k < 3; ++k)
        if (level->selectedInstance >= 0 &&
            getCellLightLink(visit->cell, k) == static_cast<uint32_t>(level->selectedInstance)) {
            for (int slot = 0; slot < 3; ++slot)
                bindLight(slot, NO_LIGHT, 0, 255);
            drawMarker(nodeObject(level->editCursor, CURSOR_LIGHT_MARKER_SLOT), visit->centre, false);
            return;
        }
}

// A fixed marker beside one row of cells, for checking the grid in the
// edit views.
void drawDebugMarker(LevelManager *level, const float centre[3])
{
    // Nothing is drawn unless the parent-mode bits are non-zero and the centre lies on z 1000 with
    // x below 2000 and y above 4000. The marker then stands 800 along x and 150 down z from the
    // centre.
    if ((level->flags & ENTITY_FLAG_PARENT_MODE) == 0 || centre[2] != 1000.0f || !(centre[0] < 2000.0f) ||
        !(centre[1] > 4000.0f))
        return;
    const float at[3] = {centre[0] + 800.0f, centre[1], centre[2] - 150.0f};
    drawMarker(nodeObject(level, DEBUG_MARKER_SLOT), at, true);
}

// The visitor shared by the grid drawing and the shadow passes.
LevelCellVisitor levelVisitor{drawGridCell};

} // namespace

void setLevelLightSeams(const LevelLightSeams *seams)
{
    // A null pointer installs empty seams; with no castsShadow, renderLightShadowPasses draws
    // nothing.
    levelRender.lightSeams = seams != nullptr ? *seams : LevelLightSeams{};
}

const LevelLightSeams &levelLightSeams()
{
    return levelRender.lightSeams;
}

const LevelCellRange *getVisibleCellRange(void) { return &levelRender.range; }

int computeVisibleCellRange(void)
{
    LevelManager *level = currentLevel;
    const LevelViewVolume *v = getLevelViewVolume();
    // A far distance of 0 gives no range, so push is never divided by zero.
    if (level == nullptr || v->negFar == 0.0f)
        return 0;
    const float cellSize = level->blocks.cellSize;
    // 1.732 × cellSize is a cube cell's diagonal. For cellSize 100 and negFar -1000, push = 1 +
    // 173.2/1000 = 1.1732, which widens the corners by that factor.
    const float push = 1.0f + 1.732f * cellSize / -v->negFar;
    // Starting both bounds at 0 keeps the camera's own position inside the box.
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
        // A box wholly outside the grid on any axis returns 0 before the stored range is touched,
        // so the range from the last call stays.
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
    // For a 16 × 16 slice, x 2..5 and y 3..6, rowStep = 16 + 2 - 5 - 1 = 12 and sliceStep = 256 -
    // (3 << 4) - 16 = 192.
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
    // 0.866 × cellSize is half a cube cell's diagonal, the radius of a sphere around the cell.
    const float l = 0.866f * cellSize;
    const bool debugMarker = (level->levelFlags & LEVEL_FLAG_DEBUG_MARKER) != 0;
    float o1[3], o2[3], o3[3];
    // The side tests start from points set back along the camera axis by l over the sine of each
    // half angle, and the far test starts from the far distance brought in by l.
    cameraZ(v->camera, l / seriesSin7(v->halfFov), o1);
    cameraZ(v->camera, l / seriesSin7(v->halfFovVertical), o2);
    cameraZ(v->camera, v->negFar - l, o3);
    LevelCellVisit visit{};
    for (int z = r.min[2]; z <= r.max[2]; ++z)
        for (int y = r.min[1]; y <= r.max[1]; ++y) {
            const int first[3] = {r.min[0], y, z};
            // The centre is worked out once per row; each step in x then adds cellSize to it and
            // to the side vectors, and subtracts it from the far vector.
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
                    // A visitor answering 0 ends the whole walk, not just the row.
                    if (visitor->visitCell(visitor, &visit) == 0)
                        return;
                    if (debugMarker)
                        drawDebugMarker(level, visit.centre);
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
    // Planes 0 and 2 are tested with sideA, planes 1 and 3 with sideB, and plane 4 with the far
    // vector. The cell counts as seen only when all five dot products are negative.
    return dot3(v->planes[0], visit->sideA) < 0 && dot3(v->planes[2], visit->sideA) < 0 &&
           dot3(v->planes[1], visit->sideB) < 0 && dot3(v->planes[3], visit->sideB) < 0 &&
           dot3(v->planes[4], visit->farF) < 0;
}

int drawGridCell(LevelCellVisitor *, const LevelCellVisit *visit)
{
    LevelManager *level = currentLevel;
    // It answers 1 even for a cell it rejects, so it never stops the walk.
    if (visit == nullptr || visit->cell == nullptr || level == nullptr || !gridCellInView(visit))
        return 1;
    const uint32_t cursorMode = editCursorMode(level);
    if ((level->levelFlags & LEVEL_FLAG_CELL_LIGHTS) != 0)
        bindCellLights(level, visit);
    if ((level->levelFlags & LEVEL_FLAG_CELL_MARKERS) != 0)
        drawMarker(nodeObject(level, CELL_MARKER_SLOT), visit->centre, false);
    drawCellBlocks(level, visit->cell, visit->centre, cursorMode);
    if (cursorMode == CURSOR_EDITS_LIGHTS && (level->levelFlags & LEVEL_FLAG_LIGHT_MARKERS) != 0)
        highlightSelectedLightCells(level, visit);
    return 1;
}

void drawLevelStatistics(void)
{
    ZnEngineInfo info{};
    znGetEngineInfo(&info);
    auto share = [](int32_t usedBytes, int32_t totalBytes, uint32_t *kb) {
        *kb = static_cast<uint32_t>(usedBytes) / 1024;
        uint32_t total = static_cast<uint32_t>(totalBytes) / 1024;
        // Both sizes are taken in whole kilobytes first. Example: 524288 of 2097152 bytes gives
        // 512 Kb and 512 × 100 / 2048 = 25. A total below 1 Kb gives 0.
        return total != 0 ? *kb * 100 / total : 0;
    };
    uint32_t primKb = 0, lightKb = 0;
    const uint32_t primShare = share(info.renderItemBytesUsed, info.renderItemMemorySize, &primKb);
    const uint32_t lightShare = share(info.lightListBytesUsed, info.lightListMemorySize, &lightKb);
    char lines[13][64];
    snprintf(lines[0], sizeof lines[0], "Lists:%d", info.listsDrawn);
    snprintf(lines[1], sizeof lines[1], "Vertice:%d", info.elementsDrawn);
    snprintf(lines[2], sizeof lines[2], "Strips:%d", info.drawsType3);
    snprintf(lines[3], sizeof lines[3], "Fans:%d", info.drawsType4);
    snprintf(lines[4], sizeof lines[4], "Triangles:%d", info.drawsType2);
    snprintf(lines[5], sizeof lines[5], "Materials:%d", info.materialsUsed2);
    snprintf(lines[6], sizeof lines[6], "Tex Swap:%d", info.textureBinds);
    snprintf(lines[7], sizeof lines[7], "Tex Channels:%d", info.unitsBound);
    snprintf(lines[8], sizeof lines[8], "LightSwap:%d", info.lightsProgrammed);
    snprintf(lines[9], sizeof lines[9], "LightChannels:%d", info.highestLightSlot);
    snprintf(lines[10], sizeof lines[10], "LightConfigs:%d", info.lightSetsBuilt);
    snprintf(lines[11], sizeof lines[11], "Sort Prims:%u Kb (%u/100)", primKb, primShare);
    snprintf(lines[12], sizeof lines[12], "Sort Lights:%u Kb (%u/100)", lightKb, lightShare);
    setTextColor(0, 0.7f, 0.7f, 0.7f);
    for (int i = 0; i < 13; ++i) {
        // Rows 98, 112, ... 266 in 300ths of the screen height: the lines
        // stand in the middle of the left edge, below the players' scores.
        int x = 0, y = 0;
        znToScreenPixels(&x, &y, 0.0f, static_cast<float>(98 + 14 * i) / 300.0f);
        drawText(0, y, 0, "%s", lines[i]);
    }
}

void drawLevelGridAndStats(Entity *)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    // The grid is walked only when the view volume is valid; the statistics do not depend on it.
    if (getLevelViewVolume()->valid != 0)
        walkVisibleCells(&levelVisitor);
    if ((level->levelFlags & LEVEL_FLAG_STATS) != 0)
        drawLevelStatistics();
}

// For each active light that has an instance, a light object and a yes from the castsShadow seam,
// the scene is drawn again from the light's camera with its own field of view. The passes use
// numbers 0 up to maxLights - 1. The focus node, the two matrices and the view volume are saved
// first and are put back only if at least one pass ran.
void renderLightShadowPasses(LevelCellVisitor *visitor)
{
    LevelManager *level = currentLevel;
    EntityKindDesc *lights = findKind(KIND_LIGHT);
    if (level == nullptr || lights == nullptr || lights->pool == nullptr || levelRender.lightSeams.castsShadow == nullptr)
        return;
    ZnEngineInfo info{};
    znGetEngineInfo(&info);
    const int focus = getFocusNode();
    const LevelViewVolume view = *getLevelViewVolume();
    float modelview[16], projection[16];
    std::memcpy(modelview, znGetModelviewMatrix(), sizeof modelview);
    std::memcpy(projection, znGetProjectionMatrix(), sizeof projection);
    int j = 0;
    for (uint32_t i = 0; i < lights->poolSize && j < info.maxLights; ++i) {
        Entity *light = lights->pool[i];
        int object = -1, mode = 0;
        float box[6];
        if (!isEntityActive(light) || light->instance < 0 || !lightOf(light, &object, &mode, box) ||
            levelRender.lightSeams.castsShadow(light) == 0)
            continue;
        ZnObject *o = znGetObject(object);
        const float *world = znGetObjectTransform(object, 0);
        if (o == nullptr || world == nullptr)
            continue;
        znClear(2);
        znBeginShadowPass();
        // Lights alternate between the two shadow texture units.
        o->lightFlags = static_cast<uint8_t>((o->lightFlags & ~ZN_LIGHT_SHADOW_UNIT) |
                                             ((j & 1) != 0 ? ZN_LIGHT_SHADOW_UNIT : 0));
        znSetCamera(object, nullptr, nullptr);
        computeLevelViewNumbers(level, unpackFloatSM(o->fov));
        buildViewVolume(world);
        displayMovingKinds(1);
        walkVisibleCells(visitor);
        znRenderShadowPass(j);
        znRenderShadowPassDeferred(j);
        ++j;
    }
    if (j == 0)
        return;
    znSetCamera(focus, nullptr, nullptr);
    znLoadModelviewMatrix(modelview);
    znLoadProjectionMatrix(projection);
    restoreLevelViewVolume(view);
}

void renderLevelShadows(void)
{
    renderLightShadowPasses(&levelVisitor);
}

// Only acts while currentLevel is playing back, and only for a non-empty format. It blanks row 28
// with 256 spaces, sends the text, cut to 1023 characters, to the console, and makes it the
// caption that preFrame draws for 180 frames.
int printLevelMessage(LevelManager *level, const char *format, ...)
{
    if (level == nullptr || currentLevel == nullptr || (currentLevel->flags & LEVEL_ENTITY_PLAYBACK) == 0 ||
        format == nullptr || format[0] == '\0')
        return 0;
    char blank[257];
    std::memset(blank, ' ', 256);
    blank[256] = '\0';
    drawText(0, MESSAGE_ROW, 0, "%s", blank);
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    consolePrintf("%s", text);
    level->demoCaptionTimer = MESSAGE_FRAMES;
    // The precision and snprintf both cut the text to one less than the caption's size, so the
    // caption always ends in a terminator.
    snprintf(level->demoCaption, sizeof level->demoCaption, "%.*s", (int)sizeof level->demoCaption - 1, text);
    return 1;
}
