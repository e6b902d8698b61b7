// The focus camera and its view node, the views of the three player
// slots, the field of view and camera modes, and the edit pick.
#include "level/level.h"

#include "level/level_local.h"

#include "engine/object.h"
#include "engine/records.h"
#include "engine/scene.h"
#include "entity/entity_queries.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"

#include <cstring>

namespace {

// Tracks which camera entity and scene object the level views through, and keeps copies of the
// engine camera's matrices for the focus and for each player slot. setFocusEntity makes the
// entity's first node object the focus node, applies the follow box and, unless the entity is the
// edit camera, restarts the start banner. updatePlayerViews then places nodes, calls znSetCamera
// and saves the matrices. The seams in cameraSeams supply the kind-specific words (camera mode,
// cursor flags, pick target, radius); each is checked for nullptr, so an unset seam turns its step
// into a no-op. Most entry points act on currentLevel and return early when it is nullptr.
LevelCameraSeams cameraSeams;

// The entity's first node slot, nullptr when it has none.
NodeSlot *firstNode(const Entity *entity)
{
    if (entity == nullptr || entity->nodeChain < 0)
        return nullptr;
    return getNodeSlot(entity->nodeChain, 0);
}

int firstNodeObject(const Entity *entity)
{
    NodeSlot *node = firstNode(entity);
    return node != nullptr ? node->object : -1;
}

Entity *activeSlotInstanceEntity(LevelManager *level)
{
    // A playerSlot at or beyond LEVEL_PLAYER_SLOTS means there is no active slot. A negative slot
    // instance also gives nullptr.
    if (level->playerSlot >= LEVEL_PLAYER_SLOTS)
        return nullptr;
    int instance = level->playerSlotInstance[level->playerSlot];
    return instance >= 0 ? levelInstanceEntity(level, instance) : nullptr;
}

// The object whose view a player slot shows: the focus node in edit mode
// and for the active slot, else the slot entity's first node object.
int viewObject(LevelManager *level, int slot)
{
    // Edit mode views through the focus node whatever the slot. Modes other than edit and play, or
    // an out-of-range slot, give -1, which getPlayerNode turns into nullptr and getViewFov into 0.
    uint32_t mode = levelModeOf(level);
    if (mode == LEVEL_MODE_EDIT)
        return level->focusNode;
    if (mode != LEVEL_MODE_PLAY || slot < 0 || slot >= LEVEL_PLAYER_SLOTS)
        return -1;
    if (slot == level->playerSlot)
        return level->focusNode;
    return firstNodeObject(level->playerSlotEntity[slot]);
}

void applyFollowBox(Entity *camera)
{
    if (camera != nullptr && cameraSeams.applyFollowBox != nullptr)
        cameraSeams.applyFollowBox(camera);
}

// Places the node at its entity, makes its object the camera and keeps the
// camera's matrices.
void takeView(Entity *entity, NodeSlot *node, int object, Mat4 &modelview, Mat4 &projection)
{
    if (node != nullptr)
        setNodePositionFromEntity(entity, node);
    // The engine derives the frame's camera and projection from the object. Each copy is skipped
    // when the engine returns nullptr, so the previous matrix stays.
    znSetCamera(object, nullptr, nullptr);
    const float *camera = znGetFrameCameraMatrix();
    const float *frame = znGetFrameProjection();
    if (camera != nullptr)
        memcpy(modelview.m, camera, sizeof(modelview.m));
    if (frame != nullptr)
        memcpy(projection.m, frame, sizeof(projection.m));
}

void setCursorBit0(Entity *cursor, bool on)
{
    if (cursor == nullptr || cameraSeams.cursorFlagWord == nullptr)
        return;
    uint32_t *word = cameraSeams.cursorFlagWord(cursor);
    if (word == nullptr)
        return;
    if (on)
        *word |= 1u;
    else
        *word &= ~1u;
}

uint32_t cursorMode(Entity *cursor)
{
    return cameraSeams.cursorMode != nullptr ? cameraSeams.cursorMode(cursor) : 0;
}

} // namespace

void setLevelCameraSeams(const LevelCameraSeams *seams)
{
    // Passing nullptr empties every seam, which disables the follow box, the cursor and camera
    // mode words and picking.
    cameraSeams = seams != nullptr ? *seams : LevelCameraSeams{};
}

const LevelCameraSeams &levelCameraSeams()
{
    return cameraSeams;
}

uint32_t editCursorMode(const LevelManager *level)
{
    return level != nullptr && level->editCursor != nullptr ? cursorMode(level->editCursor) : 0;
}

void setFocusNode(int node)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    level->focusNode = node;
    // Clearing the focus node remembers the entity, so getFocusEntity can fall back to it.
    if (node < 0) {
        level->previousFocusEntity = level->focusEntity;
        level->focusEntity = nullptr;
    }
}

void setFocusEntity(Entity *entity)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    // Clearing the focus this way leaves previousFocusEntity untouched.
    if (entity == nullptr) {
        level->focusNode = -1;
        level->focusEntity = nullptr;
        return;
    }
    NodeSlot *node = firstNode(entity);
    // An entity without a node chain leaves the focus unchanged.
    if (node == nullptr)
        return;
    // A non-negative node leaves focusEntity as it is in setFocusNode, so the previous entity is
    // recorded here from the old focus.
    setFocusNode(node->object);
    level->previousFocusEntity = level->focusEntity;
    level->focusEntity = entity;
    // With several slots, the active slot gets the follow box on the new entity and every other
    // slot on its own entity, when it has one.
    if (level->playerSlotsPresent > 1) {
        for (int s = 0; s < LEVEL_PLAYER_SLOTS; s++) {
            Entity *view = s == level->playerSlot ? entity : level->playerSlotEntity[s];
            if (view != nullptr && (s == level->playerSlot || level->playerSlotEntity[s] != nullptr))
                applyFollowBox(view);
        }
    } else {
        applyFollowBox(entity);
    }
    if (entity != level->editCamera) {
        // A new view restarts the level-start sequence and abandons an exit.
        level->banner.startShow = 30;
        level->levelFlags = (level->levelFlags & ~LEVEL_FLAG_EXIT) | LEVEL_FLAG_START;
        level->banner.exitHoldCounter = 0;
        level->banner.exitFadeCounter = 0;
        level->banner.startCounter = 0;
    }
}

int getFocusNode(void)
{
    return currentLevel != nullptr ? currentLevel->focusNode : -1;
}

Entity *getFocusEntity(int instance)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return nullptr;
    // A camera instance wins. Otherwise the fallbacks run in order: the focus when it is not the
    // edit camera (even a nullptr focus), the entity focused before, the active slot's instance if
    // it is a camera, and finally the first camera in the entity list.
    if (instance >= 0) {
        Entity *e = levelInstanceEntity(level, instance);
        if (e != nullptr && e->kind == KIND_CAMERA)
            return e;
    }
    if (level->focusEntity != level->editCamera)
        return level->focusEntity;
    if (level->previousFocusEntity != nullptr)
        return level->previousFocusEntity;
    Entity *slotEntity = activeSlotInstanceEntity(level);
    if (slotEntity != nullptr && slotEntity->kind == KIND_CAMERA)
        return slotEntity;
    Entity **list = getEntityList();
    // Entity list entries 0 to 2 are skipped.
    for (int i = 3; i < getEntityCount(); i++)
        if (list[i] != nullptr && list[i]->kind == KIND_CAMERA)
            return list[i];
    return nullptr;
}

float *getPlayerNode(int slot)
{
    if (currentLevel == nullptr)
        return nullptr;
    int object = viewObject(currentLevel, slot);
    return object >= 0 ? znGetObjectTransform(object, 0) : nullptr;
}

float getViewFov(int slot)
{
    if (currentLevel == nullptr)
        return 0.0f;
    int object = viewObject(currentLevel, slot);
    ZnObject *o = object >= 0 ? znGetObject(object) : nullptr;
    return o != nullptr ? unpackFloatSM(o->fov) : 0.0f;
}

void setViewFov(float degrees)
{
    if (currentLevel == nullptr || currentLevel->focusNode < 0)
        return;
    ZnObject *o = znGetObject(currentLevel->focusNode);
    // The field of view is stored packed; getViewFov unpacks it the same way.
    if (o != nullptr)
        o->fov = packFloatSM(degrees);
}

void setCameraMode(uint32_t mode)
{
    LevelManager *level = currentLevel;
    // The mode goes into the low three bits of the camera's mode word, so values above 7 are
    // ignored.
    if (level == nullptr || mode > 7)
        return;
    Entity *camera = level->focusEntity;
    Entity *cursor = level->editCursor;
    uint32_t *word = camera != nullptr && cameraSeams.cameraModeWord ? cameraSeams.cameraModeWord(camera) : nullptr;
    auto setMode = [&](uint32_t bits) {
        if (word != nullptr)
            *word = (*word & ~7u) | bits;
    };
    switch (mode) {
    case 0:
        setMode(0);
        setCursorBit0(cursor, false);
        break;
    case 1:
    // Modes 1 and 7 detach the camera and set cursor bit 0 only when the cursor mode is not 2.
    // Mode 6 detaches the camera and clears the bit.
    case 7:
        if (camera != nullptr) {
            camera->attachTarget = -1;
            setMode(mode);
        }
        setCursorBit0(cursor, cursorMode(cursor) != 2);
        break;
    case 6:
        if (camera != nullptr) {
            camera->attachTarget = -1;
            setMode(6);
        }
        setCursorBit0(cursor, false);
        break;
    default: // 2 to 5
        // Only a camera without an instance of its own attaches to the selected instance and takes
        // the mode. The cursor bit is set in every case.
        if (camera != nullptr && camera->instance < 0) {
            camera->attachTarget = (int16_t)level->selectedInstance;
            setMode(mode);
        }
        setCursorBit0(cursor, true);
        break;
    }
}

void updatePlayerViews(void)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    // The active slot takes the focus entity's view into the focus matrices, but only when that
    // slot also has a slot entity. Other slots take their own first node into their per-slot
    // matrices. With one slot present, only the focus view is taken.
    if (level->playerSlotsPresent > 1) {
        for (int s = 0; s < LEVEL_PLAYER_SLOTS; s++) {
            Entity *entity = level->playerSlotEntity[s];
            if (entity == nullptr)
                continue;
            if (s == level->playerSlot) {
                if (level->focusEntity == nullptr)
                    continue;
                takeView(level->focusEntity, firstNode(level->focusEntity), level->focusNode,
                         level->focusModelview, level->focusProjection);
            } else {
                NodeSlot *node = firstNode(entity);
                if (node == nullptr || node->object < 0)
                    continue;
                takeView(entity, node, node->object, level->slotModelview[s], level->slotProjection[s]);
            }
        }
        return;
    }
    NodeSlot *node = firstNode(level->focusEntity);
    if (node != nullptr)
        takeView(level->focusEntity, node, level->focusNode, level->focusModelview, level->focusProjection);
}

Vec4 *getPlayerViewPosition(int slot)
{
    LevelManager *level = currentLevel;
    if (level == nullptr || slot < 0 || slot >= LEVEL_PLAYER_SLOTS)
        return nullptr;
    Entity *view = nullptr;
    uint32_t mode = levelModeOf(level);
    // In edit mode, and for the active slot, the focus entity's position is returned. Other slots
    // get their own entity only in play mode; otherwise the result is nullptr.
    if (mode == LEVEL_MODE_EDIT || slot == level->playerSlot)
        view = level->focusEntity;
    else if (mode == LEVEL_MODE_PLAY)
        view = level->playerSlotEntity[slot];
    return view != nullptr ? &view->position : nullptr;
}

void editPickEntity(void)
{
    LevelManager *level = currentLevel;
    // Picking runs only while the edit camera has the focus and the cursor mode is 2.
    if (level == nullptr || level->editCamera == nullptr || level->focusEntity != level->editCamera)
        return;
    Entity *camera = level->editCamera;
    if (level->editCursor == nullptr || cursorMode(level->editCursor) != 2)
        return;
    if (cameraSeams.pickedEntity == nullptr)
        return;
    Entity **picked = cameraSeams.pickedEntity(camera);
    if (picked == nullptr)
        return;
    // The pick point is the translation (elements 12 to 14) of the camera's second node object.
    NodeSlot *second = camera->nodeChain >= 0 ? getNodeSlot(camera->nodeChain, 1) : nullptr;
    const float *transform =
        second != nullptr && second->object >= 0 ? znGetObjectTransform(second->object, 0) : nullptr;
    if (transform == nullptr)
        return;
    Vec4 point{transform[12], transform[13], transform[14], 0.0f};
    float radius = cameraSeams.pickRadius != nullptr ? cameraSeams.pickRadius(camera) : 0.0f;
    Entity *nearest = findNearestEntity(camera, &point, radius, 0, 0, 0, 0);
    // Entities without an instance cannot be picked.
    if (nearest != nullptr && nearest->instance < 0)
        nearest = nullptr;
    // Bit 11 marks the picked entity: it is cleared on the old pick and set on the new one. The
    // pick timing is zeroed only when the pick changes, so holding the same entity keeps its
    // timing.
    if (*picked != nullptr)
        (*picked)->flags &= ~(1u << 11);
    if (nearest != *picked)
        memset(level->editPickTiming, 0, sizeof(level->editPickTiming));
    *picked = nearest;
    if (nearest != nullptr)
        nearest->flags |= 1u << 11;
}
