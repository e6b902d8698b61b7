/*
 * Turns the mapblock's view distance and field of view into a view frustum: four far corners in
 * camera space, then, given a camera matrix, five world-space plane normals that are copied into
 * the entity view test's shared state. All of this lives in one file-static LevelViewVolume that
 * computeLevelViewNumbers, buildViewVolume and restoreLevelViewVolume write, and the corners must
 * be computed before buildViewVolume rotates them. levelDisplay is the per-frame entry: it marks
 * the volume invalid, then either sets up the suspended edit view (and draws the block palette
 * there) or draws the banners and sets fog, engine states and the focus camera from the level
 * flags, ending with an optional fade. The banners and palette are drawn at once under a fixed
 * full-screen perspective, and registerLevelDisplaySeams exposes the cell-light and level-info
 * queries to the entity drawing code.
 */
#include "level/level_display.h"

#include "level/block_sets.h"
#include "level/level_grid.h"
#include "level/level_local.h"
#include "level/level_render.h"
#include "level/instance_runtime.h"
#include "level/instances.h"

#include "console/console_screen.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "entity/entity_display.h"
#include "entity/entity_seams.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "platform/math_tables.h"
#include "raster/raster.h"

#include <cstring>

namespace {

struct LevelDisplayState {
    // Filled in two steps each frame: the far corners first, then the planes from a camera; valid
    // says whether the planes belong to this frame.
    LevelViewVolume volume;
    // The view numbers of the frame.
    float tanHalf;
    float aspect;
};

LevelDisplayState levelDisplayState;

// Bits of level->levelFlags that levelDisplay tests outside suspended mode.
constexpr uint32_t LEVEL_FOG = 0x10;
constexpr uint32_t LEVEL_ENGINE_STATE0 = 0x20;
constexpr uint32_t LEVEL_ENGINE_STATE1 = 0x40;
constexpr uint32_t LEVEL_FACE_NORMALS = 0x80;
constexpr uint32_t LEVEL_FADE = 0x800;
constexpr uint32_t LEVEL_SCROLLS = 0x8000;
constexpr int RASTER_STATE_13 = 13;
// isTableRow checks banner entries from this index up to LEVEL_BANNERS - 1.
constexpr int SCROLL_PARENTS_FROM = 4; // banner entries 4..13 are the table rows

// The edit-mode block palette: 6 rows of 8 blocks before the camera,
// tilted forward and turning slowly, each labelled with its name.
constexpr int PALETTE_ROWS = 6;
// Columns are spaced by two grid cells (see paletteCellPosition), rows by PALETTE_ROW_STEP; the
// label steps are screen pixels from the first cell's projected point.
constexpr int PALETTE_COLUMNS = 8;
constexpr float PALETTE_LEFT = -2800.0f;
constexpr float PALETTE_TOP = 2160.0f;
constexpr float PALETTE_ROW_STEP = 800.0f;
constexpr float PALETTE_DEPTH = -6000.0f;
constexpr int32_t PALETTE_TILT = -2850;
constexpr int PALETTE_LABEL_STEP_X = 96;
constexpr int PALETTE_LABEL_STEP_Y = 104;

void normalise(float v[3])
{
    float l = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // A zero vector, or one whose squared length is not positive, is left as it is instead of
    // dividing by zero.
    if (l <= 0)
        return;
    // fastRsqrt gives an approximate inverse square root, so the result is close to unit length
    // but not exact.
    float inv = fastRsqrt(l);
    v[0] *= inv, v[1] *= inv, v[2] *= inv;
}

void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Rotation part of a row-vector matrix applied to v.
void rotate(const float *m, const float v[3], float out[3])
{
    // Uses only elements 0-2, 4-6 and 8-10 of a 4x4 array, so the translation in 12-14 is ignored:
    // direction vectors are turned but not moved.
    for (int k = 0; k < 3; ++k)
        out[k] = v[0] * m[k] + v[1] * m[4 + k] + v[2] * m[8 + k];
}

void computeViewNumbers(LevelManager *level)
{
    // Always uses the field of view of view 0.
    computeLevelViewNumbers(level, getViewFov(0));
}

} // namespace

void computeLevelViewNumbers(LevelManager *level, float fovDegrees)
{
    LevelViewVolume &v = levelDisplayState.volume;
    // Far distance d is the number of visible cells times the cell size, for example 16 cells of
    // 256 units giving 4096.
    float d = static_cast<float>(level->mapblock.viewCells) * level->blocks.cellSize;
    v.negFar = -d;
    // Degrees times pi/360 is half the angle in radians, so a 90-degree field of view gives pi/4.
    v.halfFov = znViewFov(fovDegrees, level->viewAspect) * 3.14159265f / 360.0f;
    float t = levelTan(v.halfFov);
    float aspect = level->viewAspect;
    v.halfFovVertical = levelAtan(aspect * t);
    // With t = 1 and d = 4096, the far corner is (-4096, 4096 * aspect, -4096): to the left,
    // above, and d units ahead along -Z.
    v.farCorner[0] = -d * t;
    v.farCorner[1] = d * aspect * t;
    v.farCorner[2] = -d;
    levelDisplayState.tanHalf = t;
    levelDisplayState.aspect = aspect;
    const float x = v.farCorner[0], y = v.farCorner[1], z = v.farCorner[2];
    // The corners run (x, y), (-x, y), (-x, -y), (x, -y); buildViewVolume pairs neighbouring
    // entries in this order, so the order fixes which way each plane faces.
    const float c[4][3] = {{x, y, z}, {-x, y, z}, {-x, -y, z}, {x, -y, z}};
    std::memcpy(v.corners, c, sizeof c);
}

namespace {

void setCornersFromFarCorner()
{
    LevelViewVolume &v = levelDisplayState.volume;
    const float x = v.farCorner[0], y = v.farCorner[1], z = v.farCorner[2];
    const float c[4][3] = {{x, y, z}, {-x, y, z}, {-x, -y, z}, {x, -y, z}};
    std::memcpy(v.corners, c, sizeof c);
}

void frameColoursAndStates(LevelManager *level)
{
    const LevelMapblockDesc &m = level->mapblock;
    // The fourth colour component goes first in each call's argument list, followed by the first
    // three.
    znSetAmbientLightF(m.ambientColour[3], m.ambientColour[0], m.ambientColour[1], m.ambientColour[2]);
    znSetClearColorF(m.clearColour[3], m.clearColour[0], m.clearColour[1], m.clearColour[2]);
}

// ---- The entity drawing's view of the level ----

int levelDisplayInfo(Entity *levelEntity, EntityLevelDisplay *out)
{
    // Only a level entity fills out; for any other, out is left untouched and 0 is returned.
    if (levelEntity == nullptr || levelEntity->kind != KIND_LEVEL)
        return 0;
    LevelManager *level = static_cast<LevelManager *>(levelEntity);
    out->levelSuspended = level->levelSuspended;
    out->levelFlags = level->levelFlags;
    out->selectedInstance = level->selectedInstance;
    out->editCursorMode = static_cast<int32_t>(editCursorMode(level));
    // Without an instance table the record is not looked up and recomputeStatic is false.
    InstanceRecord *record = level->instanceTable != nullptr ? getInstanceRecord(1027) : nullptr;
    out->recomputeStatic = record != nullptr && record->kind == KIND_SCROLL;
    int focus = getFocusNode();
    out->focusHasTransform = focus >= 0 && znGetObjectTransform(focus, 0) != nullptr;
    // These are pointers into the level, so the entity drawing reads and updates the blink state
    // in place.
    out->blinkEnabled = &level->blinkEnabled;
    out->blinkPhase = &level->blinkPhase;
    out->blinkLastTime = &level->blinkLastTime;
    out->blinkElapsed = &level->blinkElapsed;
    return 1;
}

int cellLights(Entity *, const Vec4 *p, int out[3])
{
    int cell[3];
    const float pos[3] = {p->x, p->y, p->z};
    worldToCell(cell, pos);
    GridCell *c = getGridCell(cell[0], cell[1], cell[2]);
    // A position outside the grid returns 0 and leaves out untouched.
    if (c == nullptr)
        return 0;
    // A link of 1023 names no light.
    for (int k = 0; k < 3; ++k) {
        uint32_t link = getCellLightLink(c, k);
        out[k] = link == NO_LINK ? -1 : static_cast<int>(link);
    }
    return 1;
}

// Publishes the view volume to the entity view test.
void publishEntityView()
{
    const LevelViewVolume &v = levelDisplayState.volume;
    EntityViewState *e = entityViewState();
    for (int k = 0; k < 3; ++k) {
        // Rows 0 and 1 of the camera matrix are taken as right and up, and elements 12-14 as the
        // eye position.
        e->right[k] = v.camera[k];
        e->up[k] = v.camera[4 + k];
        e->eye[k] = v.camera[12 + k];
    }
    // The view looks along camera -Z; turned by the camera matrix it becomes the world forward
    // direction.
    float ahead[3] = {0, 0, -1};
    rotate(v.camera, ahead, e->forward);
    normalise(e->forward);
    e->halfAngleA = v.halfFov;
    e->halfAngleB = v.halfFovVertical;
    // negFar is stored negative, so the published far distance is positive.
    e->farDistance = -v.negFar;
    std::memcpy(e->planes, v.planes, sizeof v.planes);
}

} // namespace

const LevelViewVolume *getLevelViewVolume(void) { return &levelDisplayState.volume; }

float levelTan(float x)
{
    float x2 = x * x;
    // Sine and cosine from their series to the x^7 and x^6 terms; for x = 0.5 this gives 0.479426
    // / 0.877583 = 0.5463.
    float s = x - x * x2 / 6.0f + x * x2 * x2 / 120.0f - x * x2 * x2 * x2 / 5040.0f;
    float c = 1.0f - x2 / 2.0f + x2 * x2 / 24.0f - x2 * x2 * x2 / 720.0f;
    // A cosine of exactly zero returns the largest float instead of dividing by zero.
    return c == 0.0f ? 3.4028235e38f : s / c;
}

float levelAtan(float x)
{
    float x2 = x * x;
    // An odd polynomial fitted to arctangent; at x = 1 it gives 0.78541, close to pi/4.
    return x * (0.999866f + x2 * (-0.330299f + x2 * (0.180141f + x2 * (-0.085133f + x2 * 0.0208351f))));
}

void buildViewVolume(const float *camera)
{
    LevelViewVolume &v = levelDisplayState.volume;
    // A null camera leaves the whole volume as it was, including valid.
    if (camera == nullptr)
        return;
    std::memcpy(v.camera, camera, sizeof v.camera);
    float dir[4][3];
    for (int i = 0; i < 4; ++i) {
        // Each far corner is turned into world space and normalised, so only directions from the
        // eye matter, not distance.
        rotate(camera, v.corners[i], dir[i]);
        normalise(dir[i]);
    }
    // Neighbouring corners give the side planes, pointing outwards.
    cross(dir[0], dir[3], v.planes[0]); // left
    cross(dir[1], dir[0], v.planes[1]); // top
    cross(dir[2], dir[1], v.planes[2]); // right
    cross(dir[3], dir[2], v.planes[3]); // bottom
    // The far plane faces back along the view (the view test measures
    // depth against it from the far side).
    float ahead[3] = {0, 0, 1};
    // The camera's +Z, which points backward from the view.
    rotate(camera, ahead, v.planes[4]);
    for (int i = 0; i < 5; ++i)
        normalise(v.planes[i]);
    // Publishing right after the planes are built keeps the entity view test in step with this
    // frame's camera.
    v.valid = 1;
    publishEntityView();
}

void applyLevelFog(LevelManager *level, int forceOff)
{
    const LevelMapblockDesc &m = level->mapblock;
    // Fog is off when forced, or when the mapblock leaves both start and end at zero.
    if (forceOff || (m.fogStart == 0.0f && m.fogEnd == 0.0f)) {
        znDisable(ZN_FOG);
        return;
    }
    znEnable(ZN_FOG);
    znSetFogF(m.fogStart, m.fogEnd, m.fogColour[3], m.fogColour[0], m.fogColour[1], m.fogColour[2]);
}

namespace {

// The entity's first node object drawn at once; a given rotation replaces
// the object's own.
void drawBannerEntity(Entity *entity, const float *rotation)
{
    if (entity == nullptr || entity->nodeChain < 0)
        return;
    NodeSlot *node = getNodeSlot(entity->nodeChain, 0);
    if (node == nullptr || node->object < 0)
        return;
    // An attached node keeps the position it already has; a free one is moved to the entity first.
    if ((node->nodeFlags & NODE_ATTACHED) == 0)
        setNodePositionFromEntity(entity, node);
    if (rotation != nullptr)
        znSetObjectRotation(node->object, rotation);
    znDrawObjectImmediate(node->object);
}

// The perspective over the whole screen the banners and the block palette
// are drawn in.
void setScreenPerspective(LevelManager *level)
{
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    // A fixed 57-degree field of view with near 10 and far 10000 over the full video mode,
    // independent of the level camera.
    znSetPerspective(0, 0, mode.width, mode.height, 10.0f, 10000.0f, znViewFov(57.0f, level->viewAspect),
                     level->viewAspect, nullptr, nullptr, 0, 0, 0, 0, 0);
}

bool isTableRow(LevelManager *level, Entity *parent)
{
    // A null parent never matches, even against an empty banner entry.
    for (int i = SCROLL_PARENTS_FROM; i < LEVEL_BANNERS; ++i)
        if (parent != nullptr && level->bannerEntity[i] == parent)
            return true;
    return false;
}

} // namespace

void drawBanners(LevelManager *level)
{
    // Depth is off so banners overlay whatever was drawn before; both states are turned back on at
    // the end.
    znDisable(ZN_DEPTH_WRITE);
    znDisable(ZN_DEPTH_TEST);
    setScreenPerspective(level);
    for (int i = 0; i < LEVEL_BANNERS; ++i)
        drawBannerEntity(level->bannerEntity[i], nullptr);
    if ((level->levelFlags & LEVEL_SCROLLS) != 0) {
        // The letters of the table rows face the screen square on.
        static const float upright[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        Entity **list = getEntityList();
        for (int i = 0; i < getEntityCount(); ++i) {
            Entity *e = list[i];
            // Only active scroll entities with no instance whose parent is one of banner entries 4
            // to LEVEL_BANNERS - 1 are drawn.
            if (!isEntityActive(e) || e->kind != KIND_SCROLL || e->instance >= 0 || !isTableRow(level, e->parent))
                continue;
            drawBannerEntity(e, upright);
        }
    }
    znEnable(ZN_DEPTH_TEST);
    znEnable(ZN_DEPTH_WRITE);
}

namespace {

// Pixel (x from the left, y from the top) of a point under the current
// modelview and projection; false behind the eye.
bool projectToScreen(const float p[3], int *x, int *y)
{
    const float *mv = znGetModelviewMatrix();
    const float *pr = znGetProjectionMatrix();
    float eye[4], clip[4];
    // Row-vector products, as in rotate: the point with w = 1 goes through the modelview, then the
    // projection.
    for (int k = 0; k < 4; ++k)
        eye[k] = p[0] * mv[k] + p[1] * mv[4 + k] + p[2] * mv[8 + k] + mv[12 + k];
    for (int k = 0; k < 4; ++k)
        clip[k] = eye[0] * pr[k] + eye[1] * pr[4 + k] + eye[2] * pr[8 + k] + eye[3] * pr[12 + k];
    // The negated test also rejects a NaN w, not only points at or behind the eye.
    if (!(clip[3] > 0.0f))
        return false;
    float fx = 0.0f, fy = 0.0f;
    // Normalised device x and y in -1..1 become 0..1 with y flipped so that 0 is the top, then
    // screen pixels.
    znToScreenPixelsF(&fx, &fy, (clip[0] / clip[3] + 1.0f) * 0.5f, (1.0f - clip[1] / clip[3]) * 0.5f);
    *x = static_cast<int>(fx);
    *y = static_cast<int>(fy);
    return true;
}

void paletteCellPosition(const LevelManager *level, int column, int row, float out[3])
{
    // Column 3 with a cell size of 200, for example, gives x = -2800 + 1200 = -1600; row 2 gives y
    // = 2160 - 1600 = 560.
    out[0] = PALETTE_LEFT + 2.0f * level->blocks.cellSize * static_cast<float>(column);
    out[1] = PALETTE_TOP - PALETTE_ROW_STEP * static_cast<float>(row);
    out[2] = PALETTE_DEPTH;
}

// An object drawn at once at p: a block turned by the palette's angles, or
// the marker (no angles) upright at scale 1.
void drawPaletteObject(int object, const float p[3], const int32_t *angles)
{
    if (object < 0)
        return;
    znSetObjectPosition(object, p);
    if (angles != nullptr)
        znSetObjectRotationAngles(object, angles);
    else
        znSetObjectScale3(object, 1.0f, 1.0f, 1.0f);
    znUpdateObjectMatrix(object);
    znDrawObjectImmediate(object);
}

} // namespace

void drawBlockPalette(LevelManager *level)
{
    for (int slot = 0; slot < 4; ++slot)
        znSetLight(slot, -128, 1, 255);
    level->paletteRotation[0] = PALETTE_TILT;
    // The yaw advances one table step per drawn frame and wraps by masking, which relies on
    // SINE_TABLE_SIZE being a power of two.
    level->paletteRotation[1] = (level->paletteRotation[1] + 1) & (SINE_TABLE_SIZE - 1);
    setScreenPerspective(level);
    float first[3];
    paletteCellPosition(level, 0, 0, first);
    int originX = 0, originY = 0;
    // Labels are placed from the projection of cell (0, 0) by fixed pixel steps; if that cell
    // falls behind the eye, no label is drawn.
    const bool labels = projectToScreen(first, &originX, &originY);
    setTextColor(0, 0.6f, 0.6f, 0.6f);
    for (int row = 0; row < PALETTE_ROWS; ++row)
        for (int column = 0; column < PALETTE_COLUMNS; ++column) {
            // The palette shows 48 consecutive blocks from paletteFirstBlock; indexes outside the
            // block table are skipped, leaving a gap.
            const int index = level->paletteFirstBlock + row * PALETTE_COLUMNS + column;
            if (index < 0 || index >= BLOCK_SLOTS)
                continue;
            float p[3];
            paletteCellPosition(level, column, row, p);
            if (BlockSlot *slot = getBlockSlot(index))
                drawPaletteObject(slot->object, p, level->paletteRotation);
            if (labels)
                drawText(originX + PALETTE_LABEL_STEP_X * column, originY + PALETTE_LABEL_STEP_Y * row, 0, "%s",
                         getBlockName(index));
        }
    // The selected block is a layer word: the block index above six flag bits.
    const int block = level->selectedBlock / 64;
    // For example, selectedBlock 709 gives block 11; with paletteFirstBlock 0 that is row 1,
    // column 3.
    const int row = (block - level->paletteFirstBlock) / PALETTE_COLUMNS;
    if (block < level->paletteFirstBlock || row >= PALETTE_ROWS || level->editCursor == nullptr ||
        level->editCursor->nodeChain < 0)
        return;
    // Node 2 of the edit cursor's node chain is the object drawn as the selection marker.
    NodeSlot *marker = getNodeSlot(level->editCursor->nodeChain, 2);
    float p[3];
    paletteCellPosition(level, block % PALETTE_COLUMNS, row, p);
    if (marker != nullptr)
        drawPaletteObject(marker->object, p, nullptr);
}

void restoreLevelViewVolume(const LevelViewVolume &volume)
{
    levelDisplayState.volume = volume;
    // An invalid volume is restored without being published, so the entity view test keeps what it
    // last received.
    if (volume.valid != 0)
        publishEntityView();
}

int levelDisplay(LevelManager *level)
{
    if (level == nullptr)
        return 0;
    // Cleared every frame so that a frame that builds no planes (suspended without a camera, or
    // mode 1) reports no valid volume.
    levelDisplayState.volume.valid = 0;
    // Suspended mode: fog is always off, state 0 off and state 1 on, and the palette is drawn only
    // when the palette field of levelFlags is 1.
    if (level->levelSuspended == 1) {
        updatePlayerViews();
        computeViewNumbers(level);
        setCornersFromFarCorner();
        buildViewVolume(getPlayerNode(0));
        frameColoursAndStates(level);
        znSetPixelJitter(level->mapblock.jitterScale, level->mapblock.jitterScale);
        znDisable(ZN_FOG);
        znDisableState(0);
        znEnableState(1);
        if (((level->levelFlags >> LEVEL_PALETTE_SHIFT) & LEVEL_PALETTE_MASK) == 1)
            drawBlockPalette(level);
    } else {
        // Banners are drawn before the level camera is loaded, under their own screen perspective.
        drawBanners(level);
        updatePlayerViews();
        computeViewNumbers(level);
        frameColoursAndStates(level);
        applyLevelFog(level, (level->levelFlags & LEVEL_FOG) == 0);
        znSetPixelJitter(level->mapblock.jitterScale, level->mapblock.jitterScale);
        if ((level->levelFlags & LEVEL_ENGINE_STATE0) != 0)
            znEnableState(0);
        else
            znDisableState(0);
        if ((level->levelFlags & LEVEL_ENGINE_STATE1) != 0)
            znEnableState(1);
        else
            znDisableState(1);
        if ((level->levelFlags & LEVEL_FACE_NORMALS) != 0)
            znEnable(RASTER_STATE_13);
        else
            znDisable(RASTER_STATE_13);
        uint32_t mode = levelModeOf(level);
        // Modes 0 and 1 load the focus camera and recompute the corners under it; only mode 0 also
        // builds the planes from player node 0.
        if (mode == 0 || mode == 1) {
            znLoadCameraMatrix(level->focusModelview.m, level->focusProjection.m);
            computeViewNumbers(level);
            setCornersFromFarCorner();
            if (mode == 0)
                buildViewVolume(getPlayerNode(0));
        }
    }
    // The fade quad is drawn last in both paths, so it covers everything drawn this frame.
    if ((level->levelFlags & LEVEL_FADE) != 0)
        drawFadeQuad(level->fadeColour);
    // Returns 0 on every path that reaches here.
    return 0;
}

void registerLevelDisplaySeams(void)
{
    // The light kind registers its entries first; they stay.
    EntityDisplaySeams s = entityDisplaySeams();
    s.cellLights = cellLights;
    s.levelDisplayInfo = levelDisplayInfo;
    setEntityDisplaySeams(&s);
    EntityLevelSeams level = levelSeams();
    level.drawLevelGridAndStats = drawLevelGridAndStats;
    setEntityLevelSeams(&level);
}
