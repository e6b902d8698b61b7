#include "level/level_display.h"

#include "level/level_grid.h"
#include "level/level_local.h"
#include "level/level_render.h"
#include "level/instance_runtime.h"
#include "level/instances.h"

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
    LevelViewVolume volume;
    // The view numbers of the frame.
    float tanHalf;
    float aspect;
};

LevelDisplayState levelDisplayState;

constexpr uint32_t LEVEL_FOG = 0x10;
constexpr uint32_t LEVEL_ENGINE_STATE0 = 0x20;
constexpr uint32_t LEVEL_ENGINE_STATE1 = 0x40;
constexpr uint32_t LEVEL_FACE_NORMALS = 0x80;
constexpr uint32_t LEVEL_FADE = 0x800;
constexpr uint32_t LEVEL_SCROLLS = 0x8000;
constexpr int RASTER_STATE_13 = 13;
constexpr int SCROLL_PARENTS_FROM = 4; // banner entries 4..13 are the table rows

void normalise(float v[3])
{
    float l = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (l <= 0)
        return;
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
    for (int k = 0; k < 3; ++k)
        out[k] = v[0] * m[k] + v[1] * m[4 + k] + v[2] * m[8 + k];
}

void computeViewNumbers(LevelManager *level)
{
    computeLevelViewNumbers(level, getViewFov(0));
}

} // namespace

void computeLevelViewNumbers(LevelManager *level, float fovDegrees)
{
    LevelViewVolume &v = levelDisplayState.volume;
    float d = static_cast<float>(level->mapblock.viewCells) * level->blocks.cellSize;
    v.negFar = -d;
    v.halfFov = fovDegrees * 3.14159265f / 360.0f;
    float t = levelTan(v.halfFov);
    float aspect = level->viewAspect;
    v.halfFovVertical = levelAtan(aspect * t);
    v.farCorner[0] = -d * t;
    v.farCorner[1] = d * aspect * t;
    v.farCorner[2] = -d;
    levelDisplayState.tanHalf = t;
    levelDisplayState.aspect = aspect;
    const float x = v.farCorner[0], y = v.farCorner[1], z = v.farCorner[2];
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
    znSetAmbientLightF(m.ambientColour[3], m.ambientColour[0], m.ambientColour[1], m.ambientColour[2]);
    znSetClearColorF(m.clearColour[3], m.clearColour[0], m.clearColour[1], m.clearColour[2]);
}

// ---- The entity drawing's view of the level ----

int levelDisplayInfo(Entity *levelEntity, EntityLevelDisplay *out)
{
    if (levelEntity == nullptr || levelEntity->kind != KIND_LEVEL)
        return 0;
    LevelManager *level = static_cast<LevelManager *>(levelEntity);
    out->levelSuspended = level->levelSuspended;
    out->levelFlags = level->levelFlags;
    out->selectedInstance = level->selectedInstance;
    const LevelCameraSeams &views = levelCameraSeams();
    out->editCursorMode =
        level->editCursor != nullptr && views.cursorMode != nullptr ? (int32_t)views.cursorMode(level->editCursor) : 0;
    InstanceRecord *record = level->instanceTable != nullptr ? getInstanceRecord(1027) : nullptr;
    out->recomputeStatic = record != nullptr && record->kind == KIND_SCROLL;
    int focus = getFocusNode();
    out->focusHasTransform = focus >= 0 && znGetObjectTransform(focus, 0) != nullptr;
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
    if (c == nullptr)
        return 0;
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<int>(getCellLightLink(c, k));
    return 1;
}

// Publishes the view volume to the entity view test.
void publishEntityView()
{
    const LevelViewVolume &v = levelDisplayState.volume;
    EntityViewState *e = entityViewState();
    for (int k = 0; k < 3; ++k) {
        e->right[k] = v.camera[k];
        e->up[k] = v.camera[4 + k];
        e->eye[k] = v.camera[12 + k];
    }
    float ahead[3] = {0, 0, -1};
    rotate(v.camera, ahead, e->forward);
    normalise(e->forward);
    e->halfAngleA = v.halfFov;
    e->halfAngleB = v.halfFovVertical;
    e->farDistance = -v.negFar;
    std::memcpy(e->planes, v.planes, sizeof v.planes);
}

} // namespace

const LevelViewVolume *getLevelViewVolume(void) { return &levelDisplayState.volume; }

float levelTan(float x)
{
    float x2 = x * x;
    float s = x - x * x2 / 6.0f + x * x2 * x2 / 120.0f - x * x2 * x2 * x2 / 5040.0f;
    float c = 1.0f - x2 / 2.0f + x2 * x2 / 24.0f - x2 * x2 * x2 / 720.0f;
    return c == 0.0f ? 3.4028235e38f : s / c;
}

float levelAtan(float x)
{
    float x2 = x * x;
    return x * (0.999866f + x2 * (-0.330299f + x2 * (0.180141f + x2 * (-0.085133f + x2 * 0.0208351f))));
}

void buildViewVolume(const float *camera)
{
    LevelViewVolume &v = levelDisplayState.volume;
    if (camera == nullptr)
        return;
    std::memcpy(v.camera, camera, sizeof v.camera);
    float dir[4][3];
    for (int i = 0; i < 4; ++i) {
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
    rotate(camera, ahead, v.planes[4]);
    for (int i = 0; i < 5; ++i)
        normalise(v.planes[i]);
    v.valid = 1;
    publishEntityView();
}

void applyLevelFog(LevelManager *level, int forceOff)
{
    const LevelMapblockDesc &m = level->mapblock;
    if (forceOff || (m.fogStart == 0.0f && m.fogEnd == 0.0f)) {
        znDisable(ZN_FOG);
        return;
    }
    znEnable(ZN_FOG);
    znSetFogF(m.fogStart, m.fogEnd, m.fogColour[3], m.fogColour[0], m.fogColour[1], m.fogColour[2]);
}

namespace {

void drawBannerEntity(Entity *entity)
{
    if (entity == nullptr || entity->nodeChain < 0)
        return;
    NodeSlot *node = getNodeSlot(entity->nodeChain, 0);
    if (node == nullptr || node->object < 0)
        return;
    if ((node->nodeFlags & NODE_ATTACHED) == 0)
        setNodePositionFromEntity(entity, node);
    znDrawObjectImmediate(node->object);
}

bool isTableRow(LevelManager *level, Entity *parent)
{
    for (int i = SCROLL_PARENTS_FROM; i < LEVEL_BANNERS; ++i)
        if (parent != nullptr && level->bannerEntity[i] == parent)
            return true;
    return false;
}

} // namespace

void drawBanners(LevelManager *level)
{
    znDisable(ZN_DEPTH_WRITE);
    znDisable(ZN_DEPTH_TEST);
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    znSetPerspective(0, 0, mode.width, mode.height, 10.0f, 10000.0f, 57.0f, level->viewAspect, nullptr, nullptr, 0,
                     0, 0, 0, 0);
    for (int i = 0; i < LEVEL_BANNERS; ++i)
        drawBannerEntity(level->bannerEntity[i]);
    if ((level->levelFlags & LEVEL_SCROLLS) != 0) {
        Entity **list = getEntityList();
        for (int i = 0; i < getEntityCount(); ++i) {
            Entity *e = list[i];
            if (!isEntityActive(e) || e->kind != KIND_SCROLL || e->instance >= 0 || !isTableRow(level, e->parent))
                continue;
            drawBannerEntity(e);
        }
    }
    znEnable(ZN_DEPTH_TEST);
    znEnable(ZN_DEPTH_WRITE);
}

void drawBlockPalette(LevelManager *)
{
    // The palette's own drawing belongs with the block editor; here the
    // lights are cleared so the blocks show unlit.
    for (int slot = 0; slot < 4; ++slot)
        znSetLight(slot, -128, 1, 255);
}

int levelDisplay(LevelManager *level)
{
    if (level == nullptr)
        return 0;
    levelDisplayState.volume.valid = 0;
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
        if (((level->levelFlags >> 21) & 3) == 1)
            drawBlockPalette(level);
    } else {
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
        if (mode == 0 || mode == 1) {
            znLoadCameraMatrix(level->focusModelview.m, level->focusProjection.m);
            computeViewNumbers(level);
            setCornersFromFarCorner();
            if (mode == 0)
                buildViewVolume(getPlayerNode(0));
        }
    }
    if ((level->levelFlags & LEVEL_FADE) != 0)
        drawFadeQuad(level->fadeColour);
    return 0;
}

void registerLevelDisplaySeams(void)
{
    // The kinds' entries (the light kind's settings) are kept.
    EntityDisplaySeams s = displaySeams();
    s.cellLights = cellLights;
    s.levelDisplayInfo = levelDisplayInfo;
    setEntityDisplaySeams(&s);
    EntityLevelSeams level = levelSeams();
    level.drawLevelGridAndStats = drawLevelGridAndStats;
    setEntityLevelSeams(&level);
}
