// Instance records made into entities and back, the activation pass around
// the focus view, bulk clearing, instance queries, the level hook of the
// mind controllers and the players' scores.
#include "level/instance_runtime.h"

#include "level/instances.h"
#include "level/level.h"
#include "level/level_local.h"

#include "console/console_screen.h"
#include "engine/object.h"
#include "entity/child_entities.h"
#include "entity/config_slot.h"
#include "entity/entity.h"
#include "entity/entity_queries.h"
#include "entity/entity_seams.h"
#include "entity/entity_step.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "platform/input.h"

#include <cstring>

namespace {

// One file-wide copy of the camera seams, written by setInstanceViewSeams and read by
// buildActivationBoxes and removeLevelEntities.
struct InstanceRuntimeState {
    InstanceViewSeams seams;
};

InstanceRuntimeState runtimeState;

// Entity-slot flag bit marking a child that follows its parent's node; streamsOnItsOwn tests it.
constexpr uint8_t ENTITY_SLOT_ATTACHED = 0x02;

// A null record counts as unused, so lookups that return null need no separate check.
bool isUsed(const InstanceRecord *r)
{
    return r != nullptr && (r->state & INSTANCE_USED) != 0;
}

bool isScriptOnlyInstance(int i)
{
    // Indices 1035, 1040, 1044 through 1056, and every index from SPAWN_INSTANCE_LIMIT up.
    // spawnInstance refuses them unless "test.script" is the loaded script.
    return i == 1035 || i == 1040 || (i >= 1044 && i <= 1056) || i >= SPAWN_INSTANCE_LIMIT;
}

bool isPlayerView(const LevelManager *level, const Entity *e)
{
    for (int k = 0; k < LEVEL_PLAYER_SLOTS; k++)
        if (level->playerSlotEntity[k] == e)
            return true;
    return false;
}

// An entity that follows its parent's node (an attached child) streams
// with its parent, never on its own.
bool streamsOnItsOwn(const Entity *e)
{
    // No slot means a top-level entity, which streams by itself. A slot with no parent never
    // streams. A slot missing from the parent's chain streams as if unattached.
    if (e->entitySlot < 0)
        return true;
    if (e->parent == nullptr)
        return false;
    EntitySlot *slot = getEntitySlot(e->parent->entityChain, e->entitySlot);
    return slot == nullptr || (slot->entitySlotFlags & ENTITY_SLOT_ATTACHED) == 0;
}

Entity *playerEntity(LevelManager *level, int k)
{
    // Null whenever the player's instance is unused or dormant, because getInstanceEntity filters
    // both.
    return getInstanceEntity(level->playerInstance[k]);
}

} // namespace

void setInstanceViewSeams(const InstanceViewSeams *seams)
{
    // The struct is copied, so the caller's storage may go away. Null resets every seam to null,
    // and buildActivationBoxes then returns 0, which stops all streaming.
    runtimeState.seams = seams != nullptr ? *seams : InstanceViewSeams{};
}

const InstanceViewSeams &instanceViewSeams()
{
    return runtimeState.seams;
}

int buildActivationBoxes(LevelManager *level, Entity *view, ActivationBox *box, ActivationBox *lightBox)
{
    float f[3] = {0, 0, 0};
    float o[3] = {0, 0, 0};
    // Without a followBox seam, or when it reports no box, the caller gets 0 and neither box is
    // filled.
    if (level == nullptr || view == nullptr || runtimeState.seams.followBox == nullptr ||
        !runtimeState.seams.followBox(view, f, o))
        return 0;
    // Half a cell, scaled per axis by the follow factors. For example, with cellSize 64 and
    // factors {1,1,1}, s is 32: x and y span position ±32, and z runs from +32 at corner a down to
    // -32 at corner b.
    float s = level->blocks.cellSize * 0.5f;
    const float c1[3] = {-s * f[0], -s * f[1], s * f[2]};
    const float c2[3] = {s * f[0], s * f[1], -s * f[2]};
    const float p[3] = {view->position.x, view->position.y, view->position.z};
    for (int k = 0; k < 3; k++) {
        // The box is shifted by offset times factor, and the light box by another 1.2 of that.
        // With o[0]=10 and f[0]=1, the box moves 10 on x and the light box 22.
        float look = o[k] * f[k];
        box->a[k] = p[k] + c1[k] + look;
        box->b[k] = p[k] + c2[k] + look;
        lightBox->a[k] = box->a[k] + 1.2f * look;
        lightBox->b[k] = box->b[k] + 1.2f * look;
    }
    return 1;
}

int isOutsideBox(const ActivationBox &box, const float p[3])
{
    // The z axis runs the other way: corner a holds the larger z.
    return p[0] < box.a[0] || p[0] > box.b[0] || p[1] < box.a[1] || p[1] > box.b[1] || p[2] > box.a[2] ||
           p[2] < box.b[2];
}

int isStrictlyInsideBox(const ActivationBox &box, const float p[3])
{
    // Strict on every face: a record exactly on a face is not spawned here, and isOutsideBox does
    // not detach an entity there either.
    return box.a[0] < p[0] && p[0] < box.b[0] && box.a[1] < p[1] && p[1] < box.b[1] && box.b[2] < p[2] &&
           p[2] < box.a[2];
}

Entity *spawnInstance(int i, const float *transform)
{
    LevelManager *level = currentLevel;
    if (level == nullptr || i < 0 || (uint32_t)i >= level->maxInstances)
        return nullptr;
    // Script-only indices are rejected before the record is looked up, under any script except
    // "test.script".
    if (strcmp(level->script.loadedScriptName, "test.script") != 0 && isScriptOnlyInstance(i))
        return nullptr;
    InstanceRecord *r = instanceRecordAt(i);
    if (!isUsed(r))
        return nullptr;
    bool isPlayer = i == level->playerInstance[0] || i == level->playerInstance[1];
    // Both player instances get 0 as createEntity's third argument; every other instance gets 2.
    Entity *e = createEntity(r->kind, level, isPlayer ? 0 : 2);
    if (e == nullptr)
        return nullptr;
    // The record stops being dormant here, but r->entity is stored only after spawn(). During
    // spawn, getInstanceEntity for this index returns whatever r->entity held before.
    r->state &= (uint8_t)~INSTANCE_DORMANT;
    e->level = level;
    e->parent = level;
    e->input1 = level->input1;
    e->input2 = level->input2;
    e->recording = r->recording;
    // A negative recording index leaves the entity without playback; updateEntityInLevel then
    // returns 0 for it.
    if (e->recording >= 0)
        restartInstanceRecording(e, e->recording);
    // Without a transform, the entity takes the record's stored pose. With one, four floats go to
    // the entity position and three to the record. The record's orientations are reset to
    // identity, so entity and record agree.
    if (transform == nullptr) {
        memcpy(&e->position, r->position, sizeof r->position);
        packQuatFloats(e->orientation, r->orientation);
        packQuatFloats(e->localOrientation, r->localOrientation);
    } else {
        memcpy(&e->position, transform, 4 * sizeof(float));
        memcpy(r->position, transform, 3 * sizeof(float));
        setIdentityQuat(r->orientation);
        setIdentityQuat(r->localOrientation);
        packQuatFloats(e->orientation, r->orientation);
        packQuatFloats(e->localOrientation, r->localOrientation);
    }
    // Links 0 to 3 map in order onto target, targetAux, attachTarget and attachAux.
    // alignToTargetSegment below needs them already set.
    e->target = r->links[0];
    e->targetAux = r->links[1];
    e->attachTarget = r->links[2];
    e->attachAux = r->links[3];
    e->behaviour = behaviourFromFlags(r->flags);
    alignToTargetSegment(e, 0, 0);
    // Without INSTANCE_KEEPS_STATE, the restart flag makes updateEntityInLevel call
    // restoreInstance before the entity's recording starts running.
    if (r->state & INSTANCE_KEEPS_STATE)
        e->flags &= ~ENTITY_FLAG_RESTART;
    else
        e->flags |= ENTITY_FLAG_RESTART;
    e->instance = (int16_t)i;
    // Only player 0 gets ENTITY_FLAG_PLAYER. Player 1 is created like a player but has the flag
    // cleared.
    if (i == level->playerInstance[0])
        e->flags |= ENTITY_FLAG_PLAYER;
    else
        e->flags &= ~ENTITY_FLAG_PLAYER;
    e->spawn();
    r->entity = e;
    activateTargetCheckpoint(e);
    updateEntityNodeTransforms(e);
    // Mirrors the record's marker bit onto the entity at every spawn.
    if (r->state & INSTANCE_MARKER)
        e->flags |= ENTITY_FLAG_INSTANCE_MARKER;
    else
        e->flags &= ~ENTITY_FLAG_INSTANCE_MARKER;
    return e;
}

void detachInstanceEntity(Entity *entity)
{
    // Entities with no instance are simply killed. Otherwise the record drops its entity pointer
    // and turns dormant, so the activation pass can spawn it again later.
    if (entity == nullptr)
        return;
    if (entity->instance >= 0) {
        InstanceRecord *r = instanceRecordAt(entity->instance);
        if (r != nullptr) {
            r->entity = nullptr;
            r->state |= INSTANCE_DORMANT;
        }
    }
    killEntity(entity);
}

void updateActiveInstances(LevelManager *level, int budget)
{
    if (level == nullptr)
        return;
    // The budget is clamped to 0..n. When the window would run past n, it restarts at 0. For
    // example, with n=100, cursor 90 and budget 20, end would be 110, so this pass covers records
    // 0 to 19 and skips 90 to 99.
    int n = instanceRecordLimit(level);
    if (budget > n)
        budget = n;
    if (budget < 0)
        budget = 0;
    int end = level->instanceWindowCursor + budget;
    if (end > n || level->instanceWindowCursor < 0) {
        level->instanceWindowCursor = 0;
        end = budget;
    }
    Entity *view = level->focusEntity;
    // The cursor may already have been reset above before this early return.
    if (view == nullptr)
        return;
    ActivationBox box, lightBox;
    if (!buildActivationBoxes(level, view, &box, &lightBox))
        return;

    Entity **list = getEntityList();
    // The first three entity-list entries are never checked here.
    for (int k = 3; k < getEntityCount(); k++) {
        Entity *e = list[k];
        // Only active, view-culled entities other than the view itself can be detached by leaving
        // the box.
        if (e == nullptr || e == view || (e->flags & ENTITY_FLAG_VIEW_CULLING) == 0 || !isEntityActive(e))
            continue;
        if (!streamsOnItsOwn(e))
            continue;
        const float p[3] = {e->position.x, e->position.y, e->position.z};
        // Lights are tested against the light box, which sits further along the look-ahead.
        if (isOutsideBox(e->kind == KIND_LIGHT ? lightBox : box, p))
            detachInstanceEntity(e);
    }

    // The cursor persists in the level, so successive calls sweep the table in budget-sized
    // windows. Only dormant records are spawned, and records with either bit of 0x6 set are never
    // streamed in.
    for (; level->instanceWindowCursor < end; level->instanceWindowCursor++) {
        int i = level->instanceWindowCursor;
        InstanceRecord *r = instanceRecordAt(i);
        if (!isUsed(r) || (r->state & INSTANCE_DORMANT) == 0 || (r->flags & 0x6) != 0)
            continue;
        if (isStrictlyInsideBox(r->kind == KIND_LIGHT ? lightBox : box, r->position))
            spawnInstance(i, nullptr);
    }
}

void detachLevelEntities(int first, int keepViews)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    Entity **list = getEntityList();
    for (int k = first < 0 ? 0 : first; k < getEntityCount(); k++) {
        Entity *e = list[k];
        if (e == nullptr || !isEntityActive(e))
            continue;
        // Entities with no instance are killed outright, whether or not views are kept.
        if (e->instance < 0) {
            killEntity(e);
            continue;
        }
        if (keepViews) {
            bool keep = isPlayerView(level, e);
            // A non-view entity is also kept when some player view's attachTarget names its
            // instance.
            for (int s = 0; s < LEVEL_PLAYER_SLOTS && !keep; s++) {
                Entity *viewEntity = level->playerSlotEntity[s];
                keep = viewEntity != nullptr && viewEntity->attachTarget == e->instance;
            }
            if (keep)
                continue;
        }
        detachInstanceEntity(e);
    }
    // The lists are compacted once, after every entity has been visited.
    compactEntityLists();
}

void removeLevelEntities(LevelManager *level, int first, int keepInstances)
{
    if (level == nullptr)
        return;
    Entity **list = getEntityList();
    // Unlike detachLevelEntities, inactive entities are handled too. Entities with no instance go
    // through detachInstanceEntity, which kills them.
    for (int k = first < 0 ? 0 : first; k < getEntityCount(); k++) {
        Entity *e = list[k];
        if (e == nullptr)
            continue;
        if (keepInstances && e->instance >= 0) {
            // Each kept player view clears bit 6 (0x40) of the focus entity's camera mode word,
            // not the view's own.
            if (isPlayerView(level, e) && level->focusEntity != nullptr && runtimeState.seams.cameraModeWord) {
                uint32_t *mode = runtimeState.seams.cameraModeWord(level->focusEntity);
                if (mode != nullptr)
                    *mode &= ~0x40u;
            }
            continue;
        }
        detachInstanceEntity(e);
    }
    compactEntityLists();
}

int isInstanceUsed(int index)
{
    return isUsed(getInstanceRecord(index)) ? 1 : 0;
}

Entity *getInstanceEntity(int index)
{
    InstanceRecord *r = instanceRecordAt(index);
    // A dormant record reports no entity even if r->entity still holds a pointer.
    if (!isUsed(r) || (r->state & INSTANCE_DORMANT) != 0)
        return nullptr;
    return r->entity;
}

// The level argument is ignored; the table of currentLevel is always used.
Entity *levelInstanceEntity(LevelManager *, int index)
{
    return getInstanceEntity(index);
}

Entity *getPlayerEntity(int k)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return nullptr;
    if (k == 0 || k == 1)
        return playerEntity(level, k);
    // For any k other than 0 or 1, the players alternate. With playerAlternation 0 and both
    // players present, player 0 is returned and the next call prefers player 1. If the preferred
    // player is absent, the other one is returned and the alternation stays as it was.
    int preferred = level->playerAlternation ? 1 : 0;
    Entity *e = playerEntity(level, preferred);
    if (e == nullptr)
        return playerEntity(level, 1 - preferred);
    level->playerAlternation = (uint8_t)(1 - preferred);
    return e;
}

int getInstanceFlags(uint8_t *out, int index)
{
    InstanceRecord *r = getInstanceRecord(index);
    if (out == nullptr || !isUsed(r))
        return 0;
    Entity *e = getInstanceEntity(index);
    *out = e != nullptr ? e->behaviour : behaviourFromFlags(r->flags);
    return 1;
}

float *getInstancePositionPtr(int index)
{
    InstanceRecord *r = getInstanceRecord(index);
    if (!isUsed(r))
        return nullptr;
    Entity *e = getInstanceEntity(index);
    // Writing through the returned pointer changes the live entity's position, or the stored
    // record position when the instance is dormant.
    return e != nullptr ? &e->position.x : r->position;
}

float *getEntityWorldPositionPtr(Entity *entity)
{
    if (entity == nullptr)
        return nullptr;
    // Uses the translation part (elements 12 on) of the first node's object transform. Without a
    // node, object or transform, it falls back to the entity's own position.
    NodeSlot *node = entity->nodeChain >= 0 ? getNodeSlot(entity->nodeChain, 0) : nullptr;
    if (node != nullptr && node->object >= 0) {
        float *m = znGetObjectTransform(node->object, 0);
        if (m != nullptr)
            return m + 12;
    }
    return &entity->position.x;
}

int getInstanceOrientationFloats(float out[4], int index)
{
    InstanceRecord *r = getInstanceRecord(index);
    if (out == nullptr || !isUsed(r))
        return 0;
    Entity *e = getInstanceEntity(index);
    // A live entity's packed quaternion is expanded; otherwise the record's floats are copied
    // unchanged.
    if (e != nullptr)
        unpackQuatFloats(out, e->orientation);
    else
        memcpy(out, r->orientation, sizeof r->orientation);
    return 1;
}

int getInstanceOrientationPair(int16_t out[4], int index)
{
    InstanceRecord *r = getInstanceRecord(index);
    if (out == nullptr || !isUsed(r))
        return 0;
    Entity *e = getInstanceEntity(index);
    PackedQuat q;
    if (e != nullptr)
        q = e->orientation;
    else
        packQuatFloats(q, r->orientation);
    // Each 16-bit packed component is reinterpreted as signed. seamInstanceOrientation casts them
    // back unchanged.
    out[0] = (int16_t)q.x;
    out[1] = (int16_t)q.y;
    out[2] = (int16_t)q.z;
    out[3] = (int16_t)q.w;
    return 1;
}

void *getInstanceConfigRecord(int index)
{
    InstanceRecord *r = getInstanceRecord(index);
    if (!isUsed(r))
        return nullptr;
    Entity *e = getInstanceEntity(index);
    if (e != nullptr)
        return e->config;
    ConfigSlot slot;
    // A dormant instance's config comes from its handle and kind. A negative handle or a failed
    // lookup yields null.
    if (r->configHandle < 0 || !getConfigSlotInfo(r->configHandle, r->kind, &slot))
        return nullptr;
    return slot.record;
}

void setExclusiveInstanceFlag(int index, int on)
{
    Entity *e = getInstanceEntity(index);
    if (e == nullptr)
        return;
    // Clears the marker from every used record's state and from its live entity, then flags only
    // this entity. This record's INSTANCE_MARKER stays cleared as well, so a later spawn does not
    // restore the mark.
    if (on) {
        int n = instanceRecordLimit(currentLevel);
        for (int i = 0; i < n; i++) {
            InstanceRecord *r = instanceRecordAt(i);
            if (!isUsed(r))
                continue;
            r->state &= (uint8_t)~INSTANCE_MARKER;
            if (r->entity != nullptr)
                r->entity->flags &= ~ENTITY_FLAG_INSTANCE_MARKER;
        }
        e->flags |= ENTITY_FLAG_INSTANCE_MARKER;
    } else {
        // Turning off touches only this entity; other markers are left as they are.
        e->flags &= ~ENTITY_FLAG_INSTANCE_MARKER;
    }
}

int updateEntityInLevel(Entity *entity)
{
    LevelManager *level = currentLevel;
    if (level == nullptr || entity == nullptr)
        return 0;
    if (level->inputFreeze == 0) {
        // In playback, only entities with a recording index below recordingSetCount are stepped.
        // Others report 0.
        if (entity->recording < 0 || (uint32_t)entity->recording >= level->recordingSetCount)
            return 0;
        // restoreInstance runs while the restart flag is set and the recording is not yet marked
        // running.
        if ((entity->flags & ENTITY_FLAG_RESTART) && !(entity->flags & ENTITY_FLAG_RECORDING_RUNNING))
            restoreInstance(entity->instance);
        stepInstanceRecording(entity);
        return 1;
    }
    // While input is frozen, only the selected instance receives input; every other entity just
    // reports 1.
    if (entity->instance != level->selectedInstance)
        return 1;
    Entity *probe = level->editCursor;
    if (probe != nullptr) {
        // Sets the low two pad bits from the view-cone test. Inside the cone, the bits are
        // replaced by 2, or 1 when bit 7 of behaviour is set. Outside, 1 (or 2 when flipped) is
        // ORed in without clearing. For example, unflipped with current 3: inside gives 2, outside
        // stays 3.
        bool flipped = (entity->behaviour & 0x80) != 0;
        if (isInViewCone(entity, &probe->position, 1012)) {
            entity->pad1.current = (uint16_t)((entity->pad1.current & ~3u) | (flipped ? 1u : 2u));
        } else {
            entity->pad1.current |= flipped ? 2u : 1u;
        }
    }
    InputDevice *devices[2] = {level->input1, level->input2};
    const PadState *pads[2] = {&entity->pad1, &entity->pad2};
    // Device 1 gets pad1 and device 2 gets pad2, each after its frame is ended. Missing devices or
    // ops are skipped.
    for (int k = 0; k < 2; k++) {
        InputDevice *d = devices[k];
        if (d == nullptr || d->ops == nullptr)
            continue;
        if (d->ops->endInputFrame != nullptr)
            d->ops->endInputFrame(d);
        if (d->ops->injectInput != nullptr)
            d->ops->injectInput(d, pads[k]);
    }
    return 1;
}

void addPlayerScore(uint32_t points)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    uint32_t &score = level->playerScore[level->currentPlayer ? 1 : 0];
    // The sum is widened to 64 bits, so it cannot wrap before being capped. For example, 99999990
    // + 20 becomes 99999999.
    uint64_t sum = (uint64_t)score + points;
    score = sum > MAX_PLAYER_SCORE ? MAX_PLAYER_SCORE : (uint32_t)sum;
    uint32_t best = level->playerScore[0] > level->playerScore[1] ? level->playerScore[0] : level->playerScore[1];
    // The best score is the higher player score, but never below scoreToBeat.
    level->bestScore = best >= level->scoreToBeat ? best : level->scoreToBeat;
}

void updateBricks(void)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    // The flag is set for the duration of the spawn sweep only.
    level->levelFlags |= LEVEL_FLAG_UPDATING_BRICKS;
    level->brickCount = 0;
    int n = instanceRecordLimit(level);
    for (int i = 0; i < n; i++) {
        InstanceRecord *r = instanceRecordAt(i);
        if (!isUsed(r) || (r->state & INSTANCE_DORMANT) == 0 || (r->flags & 0x6) != 0)
            continue;
        // Brick instances are never spawned by this sweep.
        if (i >= BRICK_INSTANCE_FIRST && i <= BRICK_INSTANCE_LAST)
            continue;
        Entity *e = spawnInstance(i, nullptr);
        // View-culled entities are detached again at once, which makes their records dormant
        // again, so only unculled instances stay live.
        if (e != nullptr && (e->flags & ENTITY_FLAG_VIEW_CULLING)) {
            detachInstanceEntity(e);
            compactEntityLists();
        }
    }
    level->levelFlags &= ~LEVEL_FLAG_UPDATING_BRICKS;
    // If the config is not found, the handle is negative and the second loop kills nothing.
    int explosion = findConfig("bexplos", KIND_SETTING);
    Entity **list = getEntityList();
    for (int k = 0; k < getEntityCount(); k++) {
        Entity *e = list[k];
        if (e == nullptr || e->kind != KIND_SETTING || e->instance < BRICK_INSTANCE_FIRST ||
            e->instance > BRICK_INSTANCE_LAST)
            continue;
        InstanceRecord *r = instanceRecordAt(e->instance);
        if (r != nullptr && explosion >= 0 && r->configHandle == explosion)
            killEntity(e);
    }
}

// ---- The entity engine's view of the instance table ----

namespace {

InstanceRecord *usedRecord(int instance)
{
    InstanceRecord *r = getInstanceRecord(instance);
    return isUsed(r) ? r : nullptr;
}

// True for any record that exists, used or not, unlike seamIsUsed.
int seamHasRecord(Entity *, int instance) { return getInstanceRecord(instance) != nullptr ? 1 : 0; }
int seamIsUsed(Entity *, int instance) { return isInstanceUsed(instance); }
Entity *seamInstanceEntity(Entity *, int instance) { return getInstanceEntity(instance); }
Vec4 *seamRecordPosition(Entity *, int instance)
{
    InstanceRecord *r = usedRecord(instance);
    return r != nullptr ? reinterpret_cast<Vec4 *>(r->position) : nullptr;
}
float *seamRecordOrientation(Entity *, int instance)
{
    InstanceRecord *r = usedRecord(instance);
    return r != nullptr ? r->orientation : nullptr;
}
float *seamRecordLocalOrientation(Entity *, int instance)
{
    InstanceRecord *r = usedRecord(instance);
    return r != nullptr ? r->localOrientation : nullptr;
}
uint32_t seamRecordFlags(Entity *, int instance)
{
    InstanceRecord *r = usedRecord(instance);
    return r != nullptr ? r->flags : 0;
}
int seamRecordKind(Entity *, int instance)
{
    InstanceRecord *r = usedRecord(instance);
    return r != nullptr ? r->kind : -1;
}
int seamRecordDormant(Entity *, int instance)
{
    InstanceRecord *r = usedRecord(instance);
    // True only for a used record that is dormant.
    return r != nullptr && (r->state & INSTANCE_DORMANT) ? 1 : 0;
}
Entity *seamSpawn(Entity *, int instance) { return spawnInstance(instance, nullptr); }
uint8_t seamInstanceFlags(Entity *, int instance)
{
    // Stays 0 when the instance is unused, because getInstanceFlags then leaves it untouched.
    uint8_t f = 0;
    getInstanceFlags(&f, instance);
    return f;
}
Vec4 *seamInstancePosition(Entity *, int instance)
{
    return reinterpret_cast<Vec4 *>(getInstancePositionPtr(instance));
}
int seamInstanceOrientation(Entity *, int instance, PackedQuat *out)
{
    int16_t q[4];
    if (!getInstanceOrientationPair(q, instance))
        return 0;
    *out = PackedQuat{(uint16_t)q[0], (uint16_t)q[1], (uint16_t)q[2], (uint16_t)q[3]};
    return 1;
}

// What the entity step reads of the level.
LevelManager *asLevel(Entity *level)
{
    // Each level seam yields 0 or null when given anything other than a KIND_LEVEL entity.
    return level != nullptr && level->kind == KIND_LEVEL ? static_cast<LevelManager *>(level) : nullptr;
}
int seamLevelMode(Entity *level) { return asLevel(level) != nullptr ? (int)levelModeOf(asLevel(level)) : 0; }
uint32_t seamLevelFlags(Entity *level) { return asLevel(level) != nullptr ? asLevel(level)->levelFlags : 0; }
Entity *seamFocusEntity(Entity *level) { return asLevel(level) != nullptr ? asLevel(level)->focusEntity : nullptr; }
Entity *seamEditCursor(Entity *level) { return asLevel(level) != nullptr ? asLevel(level)->editCursor : nullptr; }
int seamConsoleShown() { return consoleIsShown(); }

void seamSaveInstanceState(Entity *entity)
{
    // The start values, both pairs and the flags are saved in this order.
    saveInstanceStart(entity);
    saveInstancePair1(entity);
    saveInstancePair2(entity);
    saveInstanceFlags(entity);
}

void seamReloadInstanceConfig(Entity *entity)
{
    if (entity == nullptr)
        return;
    // The instance's config is released first, then resolved again.
    releaseInstanceConfig(entity->instance);
    resolveInstanceConfig(entity->instance);
}

int seamPlayerInstance(Entity *level, int player)
{
    // -1 when given a non-level entity or a player outside 0..1.
    if (level == nullptr || level->kind != KIND_LEVEL || player < 0 || player > 1)
        return -1;
    return static_cast<LevelManager *>(level)->playerInstance[player];
}

Entity *seamPlayerEntity(Entity *, int player)
{
    return getPlayerEntity(player);
}

void seamSetInstanceLink(Entity *, int instance, int which, int value)
{
    InstanceRecord *record = getInstanceRecord(instance);
    if (record == nullptr || which < 0 || which >= 4)
        return;
    // Both the start and the current link are written. A `which` outside 0..3 is ignored.
    record->startLinks[which] = record->links[which] = static_cast<int16_t>(value);
}

// Bit 7 of the flag words: the side a follower keeps to.
void seamSetInstanceSideBit(Entity *, int instance, int set)
{
    InstanceRecord *record = getInstanceRecord(instance);
    if (record == nullptr)
        return;
    constexpr uint16_t SIDE = 0x80;
    // Bit 7 is set or cleared in both the start and the current flag words.
    record->startFlags = static_cast<uint16_t>(set ? record->startFlags | SIDE : record->startFlags & ~SIDE);
    record->flags = static_cast<uint16_t>(set ? record->flags | SIDE : record->flags & ~SIDE);
}

} // namespace

void registerInstanceSeams(void)
{
    // Each group reads the current seams, overwrites only its own entries and writes them back, so
    // entries set elsewhere survive.
    EntityLevelSeams level = levelSeams();
    level.updateEntityInLevel = updateEntityInLevel;
    level.saveInstanceState = seamSaveInstanceState;
    level.reloadInstanceConfig = seamReloadInstanceConfig;
    level.playerInstance = seamPlayerInstance;
    level.getInstanceEntity = getInstanceEntity;
    setEntityLevelSeams(&level);

    EntityTargetSeams target = targetSeams();
    target.hasInstanceRecord = seamHasRecord;
    target.isInstanceUsed = seamIsUsed;
    target.getInstanceEntity = seamInstanceEntity;
    target.recordPosition = seamRecordPosition;
    target.recordOrientation = seamRecordOrientation;
    target.recordLocalOrientation = seamRecordLocalOrientation;
    target.recordFlags = seamRecordFlags;
    target.recordKind = seamRecordKind;
    target.isRecordDormant = seamRecordDormant;
    target.spawnInstance = seamSpawn;
    setEntityTargetSeams(&target);

    EntityInstanceSeams instances = instanceSeams();
    instances.isInstanceUsed = seamIsUsed;
    instances.getInstanceFlags = seamInstanceFlags;
    instances.getInstancePositionPtr = seamInstancePosition;
    instances.getInstanceOrientation = seamInstanceOrientation;
    setEntityInstanceSeams(&instances);

    EntityChildSeams child = childSeams();
    child.getPlayerEntity = seamPlayerEntity;
    child.setInstanceLink = seamSetInstanceLink;
    child.setInstanceSideBit = seamSetInstanceSideBit;
    setEntityChildSeams(&child);

    EntityStepSeams step = stepSeams();
    step.consoleShown = seamConsoleShown;
    step.levelMode = seamLevelMode;
    step.levelFlags = seamLevelFlags;
    step.focusEntity = seamFocusEntity;
    step.editCursor = seamEditCursor;
    setEntityStepSeams(&step);
}
