// The camera kind: record and format, configuration, spawn, the per-step
// think and post-think, display, remove, the follow box and the seams
// through which the level and the entity engine reach cameras.
#include "kinds/camera.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/console_screen.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/records.h"
#include "engine/render_queue.h"
#include "engine/scene.h"
#include "entity/controller.h"
#include "entity/entity_step.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "kinds/camera_local.h"
#include "kinds/cursor.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "level/level_grid.h"
#include "platform/input.h"
#include "platform/math_tables.h"
#include "platform/motion_track.h"
#include "port/fpu.h"

namespace {

// Bit 18 of the entity flags; spawn clears it together with ENTITY_FLAG_AIM_TURNING.
constexpr uint32_t ENTITY_FLAG_WORLD_TURNING = 1u << 18;
// The slot in the level's node chain whose object drawFollowBox uses as the follow-box marker.
constexpr int FOLLOW_BOX_NODE = 19;
constexpr int CAMERA_MODE_SHIFT_IN_FLAGS = 17; // record kindFlags bits 17-19

// Unlike the bonus and boss tables, fields start at offset 0 with no head field. extraTracks spans
// offsets 136 to 165: fifteen 16-bit values, which is three TrackConfig groups of five each. The
// slot counts are mapped explicitly onto common.tail.
const KindField CAMERA_FIELDS[] = {
    KIND_FIELD(CameraConfig, "targetOffset", 0, U16, 3, targetOffset, STD_NONE),
    KIND_FIELD(CameraConfig, "boxOffset", 8, U16, 3, boxOffset, STD_NONE),
    KIND_TRACKS_FIELD(CameraConfig, 16),
    KIND_FIELD(CameraConfig, "extraTracks", 136, U16, 15, extraTracks, STD_NONE),
    KIND_FIELD(CameraConfig, "focusOffset", 166, U16, 3, focusOffset, STD_NONE),
    KIND_FIELD(CameraConfig, "aperture", 174, U16, 3, aperture, STD_NONE),
    KIND_FIELD(CameraConfig, "objectSlotCount", 182, U16, 1, common.tail.objectSlotCount, STD_OBJECT_SLOT_COUNT),
    KIND_FIELD(CameraConfig, "objectSlots", 184, S16, 1, common.tail.objectSlots, STD_OBJECT_SLOTS),
    KIND_FIELD(CameraConfig, "reach", 188, F32, 1, reach, STD_NONE),
    KIND_FIELD(CameraConfig, "nearDistance", 192, F32, 1, nearDistance, STD_NONE),
    KIND_FIELD(CameraConfig, "farDistance", 196, F32, 1, farDistance, STD_NONE),
    KIND_FIELD(CameraConfig, "fieldOfView", 200, F32, 1, fieldOfView, STD_NONE),
    KIND_FIELD(CameraConfig, "followFactors", 204, U8, 3, followFactors, STD_NONE),
    KIND_STD_FIELD(CameraConfig, kindFlags, 208, U32, STD_KIND_FLAGS),
    KIND_FIELD(CameraConfig, "entitySlotCount", 212, U16, 1, common.tail.entitySlotCount, STD_ENTITY_SLOT_COUNT),
    KIND_FIELD(CameraConfig, "entitySlots", 214, S16, 1, common.tail.entitySlots, STD_ENTITY_SLOTS),
    KIND_FIELD(CameraConfig, "timerReload", 216, S16, 1, timerReload, STD_NONE),
    KIND_STD_FIELD(CameraConfig, mapCollisionId, 218, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(CameraConfig, mindId, 220, U16, STD_MIND),
    KIND_FIELD(CameraConfig, "extraIndex", 222, S16, 1, extraIndex, STD_NONE),
};

} // namespace

// Three slots are made at creation. nameCameraMarkers names slots 1 and 2, and display uses
// node-chain slots 1 and 2 as the axis and cross markers. rowTest is nullptr, so the camera puts
// no test on a collision row, and its collideEntity always answers 0.
const KindFormat CAMERA_FORMAT = {
    .id = KIND_CAMERA,
    .name = "camera",
    .extension = ".camera",
    .tag = 0x43414D45,
    .version = 270,
    .olderVersions = {264, 265, 266, 267, 268, 269},
    .recordBytes = 240,
    .poolSize = 4,
    .configCount = 4,
    .fields = CAMERA_FIELDS,
    .fieldCount = std::size(CAMERA_FIELDS),
    .flagMap = &KIND_FLAGS_STANDARD,
    .createSlots = 3,
    .defaultScene = "cam.znscene",
    .rowTest = nullptr,
};

namespace {

// Storage written out by hand instead of KindStorage: four entities and four configurations,
// matching poolSize and configCount, plus one staging record.
struct CameraStorage {
    CameraEntity pool[4];
    CameraConfig configs[4];
    CameraConfig staging;
};
CameraStorage cameraStore;

void setCameraDefaultControllers(void *record)
{
    CameraConfig *c = static_cast<CameraConfig *>(record);
    // The three further track groups: maximum 64.0, nominal speed 8.0,
    // deceleration 1.6.
    for (TrackConfig &t : c->extraTracks)
        t = TrackConfig{packFloatSM(64.0f), packFloatSM(8.0f), 0, packFloatSM(1.6f), 0};
    // Every follow factor defaults to 10 and every offset and aperture component to zero. With a
    // level, the follow box is then ten half-cells on each side.
    for (int i = 0; i < 3; i++) {
        c->followFactors[i] = 10;
        c->targetOffset[i] = c->boxOffset[i] = c->focusOffset[i] = c->aperture[i] = 0;
    }
    c->reach = 200.0f;
    c->fieldOfView = 57.0f;
    c->nearDistance = 40.0f;
    c->farDistance = 10000.0f;
    // Clearing the mode bits gives a fresh record camera mode 0.
    c->common.tail.kindFlags &= ~(CAMERA_MODE_MASK << CAMERA_MODE_SHIFT_IN_FLAGS);
    c->common.tail.mapCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_MAP);
    c->common.tail.mindId = getControllerIdByName("MIND_CTRL_NONE", CTRL_MIND);
    // extraIndex -1 marks no extra entry.
    c->extraIndex = -1;
}

// The axis marker and the target cross of the second and third slots.
void nameCameraMarkers(void *record)
{
    // The chain comes from the record's objectSlots. A slot that getObjectSlot cannot find is
    // skipped, and snprintf cuts a name down to the size of sceneName.
    int chain = static_cast<CameraConfig *>(record)->common.tail.objectSlots;
    const char *scenes[2] = {"repere", "croix_rouge"};
    for (int i = 0; i < 2; i++)
        if (ObjectSlot *slot = getObjectSlot(chain, 1 + i))
            std::snprintf(slot->sceneName, sizeof slot->sceneName, "%s", scenes[i]);
}

// Filled by hand in the KindModule field order: format, record and entity sizes, pool,
// configurations, staging, then the defaults and marker-naming hooks.
KindModule cameraModule = {&CAMERA_FORMAT,       sizeof(CameraConfig), sizeof(CameraEntity),
                           cameraStore.pool,     cameraStore.configs,  &cameraStore.staging,
                           setCameraDefaultControllers, nameCameraMarkers};

// Sign-magnitude packed values become floats; packVector below does the reverse for
// storeOwnConfig.
void unpackVector(float out[3], const uint16_t packed[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = unpackFloatSM(packed[i]);
}

void packVector(uint16_t out[3], const float v[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = packFloatSM(v[i]);
}

// A follow factor back into its byte, cut toward zero.
uint8_t factorByte(float f)
{
    // The value is truncated, then clamped to 0..255. For example, 10.9 gives 10, -3.0 gives 0 and
    // 300.0 gives 255.
    int32_t v = truncToInt(f);
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// All camera code reaches the level through this one accessor.
LevelManager *rootLevel()
{
    return currentLevel;
}

// ---- Seams ----

uint32_t *seamModeWord(Entity *camera)
{
    // Like most seams below, it checks the kind with asCamera and answers nullptr or 0 for any
    // entity that is not a camera.
    CameraEntity *c = asCamera(camera);
    return c != nullptr ? &c->modeWord : nullptr;
}

int seamCameraMode(Entity *camera)
{
    CameraEntity *c = asCamera(camera);
    return c != nullptr ? (int)cameraMode(c) : 0;
}

void seamApplyFollowBox(Entity *camera)
{
    if (CameraEntity *c = asCamera(camera))
        cameraSetFollowBoxFromVector(c, c->followFactors);
}

float seamPickRadius(Entity *camera)
{
    CameraEntity *c = asCamera(camera);
    return c != nullptr ? c->reach : 0.0f;
}

Entity **seamPickedEntity(Entity *camera)
{
    CameraEntity *c = asCamera(camera);
    return c != nullptr ? &c->selectedEntity : nullptr;
}

uint32_t seamCursorMode(Entity *cursor)
{
    return (uint32_t)cursorPlacementMode(cursor);
}

uint32_t *seamCursorFlags(Entity *cursor)
{
    CursorEntity *c = asCursor(cursor);
    return c != nullptr ? &c->flags : nullptr;
}

int seamFollowBox(Entity *camera, float factors[3], float offset[3])
{
    CameraEntity *c = asCamera(camera);
    if (c == nullptr)
        return 0;
    // Both members are float[3], so three floats go into each output array. The return value 1
    // tells the caller the outputs were filled.
    std::memcpy(factors, c->followFactors, sizeof c->followFactors);
    std::memcpy(offset, c->boxOffset, sizeof c->boxOffset);
    return 1;
}

int seamFollowRange(Entity *camera, float *r, float *inverse, float *inverseSquared)
{
    CameraEntity *c = asCamera(camera);
    if (c == nullptr)
        return 0;
    *r = c->soundRange;
    *inverse = c->inverseSoundRange;
    *inverseSquared = c->inverseSoundRangeSquared;
    return 1;
}

float seamCameraHeight(Entity *camera)
{
    CameraEntity *c = asCamera(camera);
    // Height is read from the second target-offset component; seamCameraDistance uses the first.
    return c != nullptr ? c->targetOffset[1] : 0.0f;
}

float seamCameraDistance(Entity *camera)
{
    CameraEntity *c = asCamera(camera);
    return c != nullptr ? c->targetOffset[0] : 0.0f;
}

void installCameraSeams()
{
    // Each seam table is read, patched and written back, so entries set elsewhere survive. The
    // sound seams alone start from a zeroed struct, so followRange is their only entry set.
    EntityStepSeams step = stepSeams();
    step.cameraMode = seamCameraMode;
    setEntityStepSeams(&step);

    EntityInstanceSeams instance = instanceSeams();
    instance.cameraTrackInstances = cameraTrackInstances;
    setEntityInstanceSeams(&instance);

    EntityTargetSeams target = targetSeams();
    target.cameraHeight = seamCameraHeight;
    target.cameraDistance = seamCameraDistance;
    setEntityTargetSeams(&target);

    LevelCameraSeams views = levelCameraSeams();
    views.cameraModeWord = seamModeWord;
    views.applyFollowBox = seamApplyFollowBox;
    views.pickRadius = seamPickRadius;
    views.pickedEntity = seamPickedEntity;
    views.cursorMode = seamCursorMode;
    views.cursorFlagWord = seamCursorFlags;
    setLevelCameraSeams(&views);

    GridEntitySeams grid = gridEntitySeams();
    grid.cameraModeWord = seamModeWord;
    setGridEntitySeams(&grid);

    InstanceViewSeams activity = instanceViewSeams();
    activity.followBox = seamFollowBox;
    activity.cameraModeWord = seamModeWord;
    setInstanceViewSeams(&activity);

    LevelSoundSeams sound{};
    sound.followRange = seamFollowRange;
    setLevelSoundSeams(&sound);
}

} // namespace

void registerCameraKind(void)
{
    // The seams are installed after the kind is registered.
    KindCallbacks<cameraModule>::registerKind();
    installCameraSeams();
    initSedrimoCameraOffset();
}

CameraEntity *asCamera(Entity *entity)
{
    return entity != nullptr && entity->kind == KIND_CAMERA ? static_cast<CameraEntity *>(entity) : nullptr;
}

// ---- Follow box and the camera object ----

int cameraSetFollowBox(Entity *entity, uint8_t fx, uint8_t fy, uint8_t fz)
{
    CameraEntity *camera = asCamera(entity);
    if (camera == nullptr)
        return 0;
    const uint8_t factors[3] = {fx, fy, fz};
    // h is half the level's cell size, or 0 with no level, in which case both corners collapse
    // onto the camera.
    float h = rootLevel() != nullptr ? rootLevel()->blocks.cellSize * 0.5f : 0.0f;
    const float sign1[3] = {-1.0f, -1.0f, 1.0f};
    int m = 0;
    for (int i = 0; i < 3; i++) {
        camera->followFactors[i] = (float)factors[i];
        // Corner 1 is (-h·fx, -h·fy, +h·fz) and corner 2 its negation. For example, cell size 100
        // with factors (10, 10, 10) gives h = 50, corner 1 (-500, -500, 500) and corner 2 (500,
        // 500, -500).
        camera->followBoxCorner1[i] = sign1[i] * h * camera->followFactors[i];
        camera->followBoxCorner2[i] = -sign1[i] * h * camera->followFactors[i];
        if (factors[i] > m)
            m = factors[i];
    }
    // Factors of 0 leave the camera without a sound range: its sounds are
    // neither faded nor panned, and nothing is divided by zero.
    camera->soundRange = (float)m * 200.0f;
    // The sound range is the largest factor times 200, and that factor is also returned. Factors
    // (10, 4, 2) give 2000, an inverse of 0.0005 and an inverse square of 0.00000025.
    camera->inverseSoundRange = m != 0 ? 1.0f / camera->soundRange : 0.0f;
    camera->inverseSoundRangeSquared = m != 0 ? 1.0f / (camera->soundRange * camera->soundRange) : 0.0f;
    return m;
}

int cameraSetFollowBoxFromVector(Entity *camera, const float factors[3])
{
    // Float factors go through factorByte, so they are truncated and clamped to 0..255 first.
    return cameraSetFollowBox(camera, factorByte(factors[0]), factorByte(factors[1]), factorByte(factors[2]));
}

void cameraSyncObjectParams(Entity *entity)
{
    CameraEntity *camera = asCamera(entity);
    if (camera == nullptr)
        return;
    // The camera object is the object of node slot 0.
    ZnObject *object = znGetObject(camerakind::nodeObject(camerakind::firstNode(camera)));
    if (object == nullptr)
        return;
    // The camera flag is added and the other object kind flags are kept. The lens values are
    // written as sign-magnitude packed values.
    object->kindFlags |= ZN_OBJECT_CAMERA;
    object->fov = packFloatSM(camera->fieldOfView);
    object->nearZ = packFloatSM(camera->nearDistance);
    object->farZ = packFloatSM(camera->farDistance);
}

// ---- Configuration ----

void CameraEntity::applyOwnConfig(const void *record)
{
    const CameraConfig *c = static_cast<const CameraConfig *>(record);
    for (int i = 0; i < 3; i++)
        followFactors[i] = (float)c->followFactors[i];
    // The mode is read from record kindFlags bits 17 and up, masked by CAMERA_MODE_MASK.
    uint32_t mode = (c->common.tail.kindFlags >> CAMERA_MODE_SHIFT_IN_FLAGS) & CAMERA_MODE_MASK;
    // Only the mode and aim fields of modeWord are replaced; the aim is always reset to target.
    modeWord = (modeWord & ~(CAMERA_MODE_MASK | CAMERA_AIM_MASK)) | mode | (CAMERA_AIM_TARGET << CAMERA_AIM_SHIFT);
    extraIndex = c->extraIndex;
    std::memset(viewAngles, 0, sizeof viewAngles);
    unpackVector(targetOffset, c->targetOffset);
    unpackVector(focusOffset, c->focusOffset);
    unpackVector(aperture, c->aperture);
    unpackVector(boxOffset, c->boxOffset);
    reach = c->reach;
    nearDistance = c->nearDistance;
    farDistance = c->farDistance;
    fieldOfView = c->fieldOfView;
}

void CameraEntity::storeOwnConfig(void *record) const
{
    CameraConfig *c = static_cast<CameraConfig *>(record);
    // The camera's current mode goes back into kindFlags bits 17 and up; every other flag is kept.
    c->common.tail.kindFlags = (c->common.tail.kindFlags & ~(CAMERA_MODE_MASK << CAMERA_MODE_SHIFT_IN_FLAGS)) |
                               (cameraMode(this) << CAMERA_MODE_SHIFT_IN_FLAGS);
    c->timerReload = (int16_t)timerReload;
    for (int i = 0; i < 3; i++)
        c->followFactors[i] = factorByte(followFactors[i]);
    c->reach = reach;
    c->nearDistance = nearDistance;
    c->farDistance = farDistance;
    c->fieldOfView = fieldOfView;
    packVector(c->targetOffset, targetOffset);
    packVector(c->focusOffset, focusOffset);
    packVector(c->aperture, aperture);
    packVector(c->boxOffset, boxOffset);
    c->extraIndex = extraIndex;
}

// ---- Entity operations ----

int CameraEntity::spawn()
{
    resetEntityPadState(this);
    // anchorDirection is cleared before the configuration loads and before cameraMeasureAnchor
    // runs at the end.
    std::memset(anchorDirection, 0, sizeof anchorDirection);
    getConfig();
    std::memset(viewAngles, 0, sizeof viewAngles);
    scale[0] = scale[1] = scale[2] = PACKED_ONE;
    // The aim is reset to target and tracking is switched off.
    modeWord = (modeWord & ~(CAMERA_AIM_MASK | CAMERA_TRACKING)) | (CAMERA_AIM_TARGET << CAMERA_AIM_SHIFT);
    flags &= ~(ENTITY_FLAG_AIM_TURNING | ENTITY_FLAG_WORLD_TURNING);
    selectedEntity = nullptr;
    createEntityInstance(this);
    stateBits = 0;
    // prevPosition starts equal to position, so the first step sees no movement.
    prevPosition = position;
    resetEntityTracks(this);
    if (instance < 0) {
        // A camera of no instance starts behind and above the edit cursor,
        // or at the origin when the level has no cursor.
        Entity *cursor = camerakind::editCursor();
        if (cursor != nullptr)
            position = Vec4{cursor->position.x, cursor->position.y - 2000.0f, cursor->position.z + 500.0f,
                            cursor->position.w};
        else
            position = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
        // The packed orientation constant is used as given; localOrientation is reset to identity.
        orientation = PackedQuat{0xBB80, 0, 0, PACKED_ONE};
        localOrientation = PACKED_IDENTITY;
        int object = camerakind::nodeObject(camerakind::firstNode(this));
        if (object >= 0) {
            camerakind::setObjectRotation(object, Quat{0.0f, 0.0f, 0.0f, 1.0f});
            const float origin[3] = {0.0f, 0.0f, 0.0f};
            znSetObjectPosition(object, origin);
        }
        attachTarget = -1;
        target = -1;
        // With no camera object (-1), this and the calls above do nothing.
        camerakind::setObjectRotationPacked(object, orientation);
    }
    // The anchor is measured only after any default placement, and the object's lens values are
    // synced after that.
    cameraMeasureAnchor(this);
    cameraSyncObjectParams(this);
    modeWord &= ~CAMERA_START_MARK;
    return 0;
}

int CameraEntity::think()
{
    latchEntityStateFlags(this);
    // Every camera sets the same fixed depth of field, so it does not
    // matter which thinks last.
    znSetDepthOfField(fastSqrt(1500.0f * 1500.0f), 19.33f, 19.33f);
    return 0;
}

int CameraEntity::collideEntity(Entity *)
{
    // Cameras never react to entity collisions.
    return 0;
}

int CameraEntity::postThink()
{
    NodeSlot *node = camerakind::firstNode(this);
    // Without node 0, nothing runs, and prevPosition is not updated either.
    if (node == nullptr)
        return 0;
    prevPosition = position;
    // Without input1, the mode handler and the previous-mode update are skipped as well.
    if (input1 == nullptr)
        return 0;
    Entity *focus = camerakind::focusCamera();
    // In edit mode the focus camera always reads its pads. Another camera reads them only if it is
    // marked, right shift is not held, the console is hidden, and the focus is not a camera in a
    // mode above 4.
    if (camerakind::levelInEditMode()) {
        if (this == focus) {
            readEntityPads(this);
        } else {
            CameraEntity *focusCam = asCamera(focus);
            if (!camerakind::rightShiftHeld() && !camerakind::consoleShown() && (flags & ENTITY_FLAG_MARKED) != 0 &&
                (focus == nullptr || focusCam == nullptr || cameraMode(focusCam) <= 4))
                readEntityPads(this);
        }
    } else {
        // Outside edit mode the pads are cleared, so the handler sees no input unless the camera
        // is in mode 6.
        std::memset(&pad1, 0, sizeof pad1);
        std::memset(&pad2, 0, sizeof pad2);
    }
    if (!camerakind::consoleShown() && !camerakind::rightShiftPressed()) {
        uint32_t mode = cameraMode(this);
        if (mode == 6)
            readEntityPads(this);
        // The handler table is indexed directly by the mode value.
        cameraModeHandlers[mode](this, node);
    }
    // The current mode is copied into the previous-mode field on every step, even when the handler
    // was skipped.
    modeWord = (modeWord & ~CAMERA_PREVIOUS_MASK) | ((modeWord & CAMERA_MODE_MASK) << CAMERA_PREVIOUS_SHIFT);
    return 0;
}

namespace {

// Queues an edit marker at a point with the identity rotation.
void drawMarker(int object, const float point[3])
{
    // A negative object means the marker node has no object, and nothing is drawn.
    if (object < 0)
        return;
    camerakind::setObjectRotation(object, Quat{0.0f, 0.0f, 0.0f, 1.0f});
    znSetObjectPosition(object, point);
    znDrawObject(object, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

// The level's follow-box marker: the box of the focus camera.
void drawFollowBox(CameraEntity *camera)
{
    // Node 19 of the level's own node chain carries the marker. A missing level, node or object
    // draws nothing.
    LevelManager *lv = rootLevel();
    NodeSlot *node = lv != nullptr ? getNodeSlot(lv->nodeChain, FOLLOW_BOX_NODE) : nullptr;
    int object = camerakind::nodeObject(node);
    if (object < 0)
        return;
    znSetObjectMatrix(object, identityMatrix.m);
    // Each axis offset is scaled by that axis's factor. Position (0, 0, 0) with boxOffset (0, 0,
    // 1) and factors 10 gives a centre z of 10 and a scale of (10, 10, 10, 1).
    const float centre[3] = {camera->position.x + camera->boxOffset[0] * camera->followFactors[0],
                             camera->position.y + camera->boxOffset[1] * camera->followFactors[1],
                             camera->position.z + camera->boxOffset[2] * camera->followFactors[2]};
    znSetObjectPosition(object, centre);
    const float s[4] = {camera->followFactors[0], camera->followFactors[1], camera->followFactors[2], 1.0f};
    znSetObjectScale(object, s);
    znDrawObject(object, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

} // namespace

int CameraEntity::display()
{
    // Slot 1 of the camera's node chain holds the axis marker and slot 2 the target cross.
    NodeSlot *axis = nodeChain >= 0 ? getNodeSlot(nodeChain, 1) : nullptr;
    NodeSlot *cross = nodeChain >= 0 ? getNodeSlot(nodeChain, 2) : nullptr;
    int16_t axisObject = axis != nullptr ? axis->object : -1;
    int16_t crossObject = cross != nullptr ? cross->object : -1;
    Entity *focus = camerakind::focusCamera();
    // Only the focus camera in edit mode draws its markers, and it then draws no skeleton.
    if (this == focus && camerakind::levelInEditMode()) {
        int placement = cursorPlacementMode(camerakind::editCursor());
        LevelManager *lv = rootLevel();
        const float *view = getPlayerNode(0);
        if (placement == CURSOR_PLACE_SELECT && lv != nullptr && (lv->levelFlags & LEVEL_FLAG_EDIT_AXIS) != 0 &&
            view != nullptr) {
            // The point (0, 0, -reach) carried by the view node's transform.
            const float point[3] = {-reach * view[8] + view[12], -reach * view[9] + view[13],
                                    -reach * view[10] + view[14]};
            drawMarker(axisObject, point);
        }
        if (placement == CURSOR_PLACE_SELECT && attachTarget >= 0) {
            const float point[3] = {lookPoint.x, lookPoint.y, lookPoint.z};
            drawMarker(crossObject, point);
        }
    } else {
        // The marker objects are hidden (-1) while displaySkeleton runs and restored afterwards,
        // so the skeleton never draws them.
        if (axis != nullptr)
            axis->object = -1;
        if (cross != nullptr)
            cross->object = -1;
        // The focus camera draws no skeleton.
        if (this != focus) {
            static const int options[10] = {1, -1, 1, 0, 0, 0, 0, 0, 0, 1};
            displaySkeleton(this, options, false);
        }
        if (axis != nullptr)
            axis->object = axisObject;
        if (cross != nullptr)
            cross->object = crossObject;
    }
    LevelManager *lv = rootLevel();
    // The follow box is drawn only for the entity getFocusEntity(-1) reports, and only when the
    // level's billboard flag is set.
    if (lv != nullptr && (lv->levelFlags & LEVEL_FLAG_BILLBOARDS) != 0 && getFocusEntity(-1) == this)
        drawFollowBox(this);
    return 0;
}

int CameraEntity::remove()
{
    // If this camera has the focus, the focus node is cleared before the instance is destroyed.
    if (this == camerakind::focusCamera())
        setFocusNode(-1);
    destroyEntityInstance(this);
    storeEntityInInstance(this);
    storeConfig(config);
    // Bit 11 is cleared on the selected entity so it no longer carries that mark once the camera
    // is gone.
    if (selectedEntity != nullptr)
        selectedEntity->flags &= ~(1u << 11);
    return 0;
}

// ---- Shared helpers ----

namespace camerakind {

bool levelInEditMode()
{
    LevelManager *lv = rootLevel();
    // The level mode is the ENTITY_FLAG_PARENT_MODE field of the level's flags, shifted right by
    // one.
    return lv != nullptr && ((lv->flags & ENTITY_FLAG_PARENT_MODE) >> 1) == LEVEL_MODE_EDIT;
}

Entity *focusCamera()
{
    return rootLevel() != nullptr ? rootLevel()->focusEntity : nullptr;
}

Entity *editCamera()
{
    return rootLevel() != nullptr ? rootLevel()->editCamera : nullptr;
}

Entity *editCursor()
{
    return rootLevel() != nullptr ? rootLevel()->editCursor : nullptr;
}

Entity *editedEntity()
{
    return rootLevel() != nullptr ? getInstanceEntity(rootLevel()->selectedInstance) : nullptr;
}

bool consoleShown()
{
    return consoleIsShown() != 0;
}

bool rightShiftHeld()
{
    return isKeyDown(KEY_RIGHT_SHIFT) != 0;
}

bool rightShiftPressed()
{
    return isKeyPressed(KEY_RIGHT_SHIFT) != 0;
}

NodeSlot *firstNode(const Entity *entity)
{
    // Returns node slot 0, or nullptr for a null entity or one with no chain.
    return entity != nullptr && entity->nodeChain >= 0 ? getNodeSlot(entity->nodeChain, 0) : nullptr;
}

int nodeObject(const NodeSlot *node)
{
    return node != nullptr ? node->object : -1;
}

void setObjectRotation(int object, const Quat &q)
{
    if (object < 0)
        return;
    const float f[4] = {q.x, q.y, q.z, q.w};
    znSetObjectRotation(object, f);
}

void setObjectRotationPacked(int object, const PackedQuat &q)
{
    if (object < 0)
        return;
    const int16_t s[4] = {(int16_t)q.x, (int16_t)q.y, (int16_t)q.z, (int16_t)q.w};
    znSetObjectRotationPacked(object, s);
}

// With v = (0, 0, 1), Z × v has length 0, so the first axis becomes (1, 0, 0) and v × x gives (0,
// 1, 0). The second axis is a unit vector only when v is one.
void facingFrame(Mat4 &m, const Vec3 &v)
{
    // First axis Z x v, or world X when v is vertical; the second completes
    // the frame.
    Vec3 x{-v.y, v.x, 0.0f};
    float length = std::sqrt(x.x * x.x + x.y * x.y);
    if (length > 0.0f)
        x = Vec3{x.x / length, x.y / length, 0.0f};
    else
        x = Vec3{1.0f, 0.0f, 0.0f};
    Vec3 y;
    vec3Cross(y, v, x);
    m = identityMatrix;
    // The frame is written as rows x, y, v in the upper 3×3 of a row-major matrix; the translation
    // stays from identityMatrix.
    const Vec3 rows[3] = {x, y, v};
    for (int r = 0; r < 3; r++) {
        m.m[4 * r + 0] = rows[r].x;
        m.m[4 * r + 1] = rows[r].y;
        m.m[4 * r + 2] = rows[r].z;
    }
}

void facingAngles(int angles[3], const Vec3 &v)
{
    Mat4 m;
    facingFrame(m, v);
    // The angles are those matrixToEuler reads from the facing frame.
    matrixToEuler(angles, m);
}

void anglesToQuat(Quat &q, const int angles[3])
{
    quatFromEuler(q, angles[0], angles[1], angles[2]);
}

float tableDistance(const Vec4 &a, const Vec4 &b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    // The w components play no part in the distance.
    return fastSqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace camerakind
