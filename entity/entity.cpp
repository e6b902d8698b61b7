/*
 * Creates entities from per-kind pools, keeps the global list of live entities, runs the per-frame
 * passes over it and compacts both the list and the kind pools. createEntity takes the kind's pool
 * entry at index used and appends it to the list. Killing only clears the active bit. Compaction
 * later moves inactive entries behind the active ones and shrinks the list count and the pool's
 * used count, so those pool entries are handed out again. The per-kind active arrays that
 * compaction fills are what the layered display pass walks.
 */
#include "entity/entity.h"

#include "entity/controller.h"
#include "entity/entity_lib.h"
#include "entity/entity_local.h"
#include "entity/entity_seams.h"
#include "entity/slot_pool.h"

int Entity::spawn() { return 0; }
int Entity::think() { return 0; }
int Entity::preFrame() { return 0; }
int Entity::testAttack(Entity *) { return 0; }
int Entity::testBody(Entity *) { return 0; }
int Entity::onAttack(Entity *) { return 0; }
int Entity::onBody(Entity *) { return 0; }
int Entity::collideEntity(Entity *) { return 0; }
int Entity::display() { return 0; }
int Entity::postThink() { return 0; }
int Entity::remove() { return 0; }
int Entity::applyConfig(void *) { return 0; }
int Entity::storeConfig(void *) { return 0; }

namespace {


// True for the eight kinds displayMovingKinds draws; every other kind id gives false.
bool isMovingKind(uint8_t kind)
{
    switch (kind) {
    case KIND_CHARACTER:
    case KIND_SETTING:
    case KIND_BONUS:
    case KIND_PROJECTILE:
    case KIND_GRENADE:
    case KIND_MISSILE:
    case KIND_SCROLL:
    case KIND_CRAFT:
        return true;
    default:
        return false;
    }
}

} // namespace

Entity *createEntity(uint32_t kindId, Entity *parent, uint32_t reserve)
{
    EntityKindDesc *kind = findKind(kindId);
    if (kind == nullptr || kind->pool == nullptr)
        return nullptr;
    // Example: a pool of 10 with reserve 2 gives a limit of 8, so the ninth request fails; a
    // reserve of 12 exceeds the pool and leaves the limit at 10.
    uint32_t limit = reserve > kind->poolSize ? kind->poolSize : kind->poolSize - reserve;
    if (kind->used >= limit)
        return nullptr;
    // Pool entries are reused, and used is raised only at the end, so when appending fails the
    // same entry is offered again next time.
    Entity *e = kind->pool[kind->used];
    if (!appendEntity(e))
        return nullptr;

    e->kind = (uint8_t)kindId;
    // Bits 0, 5 and 7 of the old behaviour survive and bit 0 is set; every other bit is cleared.
    e->behaviour = (uint8_t)((e->behaviour & 0xA1) | 0x01);
    e->status = 0;
    e->flags = 0;
    e->points = 0;
    // A child takes its parent's level, inputs and world orientation, starts with an identity
    // local orientation and copies the parent-mode bits.
    if (parent != nullptr) {
        e->parent = parent;
        e->level = parent->level;
        e->input1 = parent->input1;
        e->input2 = parent->input2;
        e->orientation = parent->orientation;
        e->localOrientation = PACKED_IDENTITY;
        e->flags |= parent->flags & ENTITY_FLAG_PARENT_MODE;
        // level already holds the parent's level here. A child of the level has no sector, a child
        // of one of the level's direct children uses that child as its sector, and deeper
        // descendants inherit the parent's sector.
        if (parent == e->level)
            e->sector = nullptr;
        else if (parent->parent == e->level)
            e->sector = parent;
        else
            e->sector = parent->sector;
    } else {
        e->parent = nullptr;
        e->level = nullptr;
        e->sector = nullptr;
    }
    e->flags |= ENTITY_FLAG_VIEW_CULLING;
    e->status |= ENTITY_STATUS_ACTIVE;
    // -1 marks each instance, slot and link index as unset.
    e->instance = -1;
    e->contacts = 0;
    e->mindFlags = 0;
    // A reused pool entry must not start its mind mid-way (a shot that never
    // aims, a ship part-way down its way-point list).
    e->mindStep = 0;
    e->lockCount = 0;
    e->entitySlot = -1;
    e->attachTarget = -1;
    e->target = -1;
    e->checkpoint = -1;
    e->targetAux = -1;
    e->attachAux = -1;
    e->recording = -1;
    // The controller fields hold record indexes within their family, looked up from the default
    // names.
    e->mindCtrl = (uint16_t)getControllerIndexByName("MIND_CTRL_NONE", CTRL_MIND);
    e->mapColCtrl = (uint16_t)getControllerIndexByName("COL_CTRL_NONE", CTRL_MAP);
    e->entityColCtrl = (uint16_t)getControllerIndexByName("COL_CTRL_NONE", CTRL_ENTITY);
    ++kind->used;
    return e;
}

// The entity stays listed until compaction removes it. The active bit is cleared before remove
// runs, so a second call returns 0 without running remove again.
int killEntity(Entity *e)
{
    if (!isEntityActive(e))
        return 0;
    e->status &= ~ENTITY_STATUS_ACTIVE;
    return e->remove();
}

int appendEntity(Entity *e)
{
    // Fails on a null entity, before initialisation, or once count reaches the configured maximum.
    if (e == nullptr || !entityLib.initialised || entityLib.count >= entityLib.config.maxEntities)
        return 0;
    entityLib.list[entityLib.count++] = e;
    return 1;
}

Entity **getEntityList() { return entityLib.list; }
int getEntityCount() { return (int)entityLib.count; }

int forEachEntity(void (*fn)(Entity *entity))
{
    if (fn != nullptr)
        for (uint32_t i = 0; i < entityLib.count; ++i)
            fn(entityLib.list[i]);
    return (int)entityLib.count;
}

int getEntityListIndex(const Entity *e)
{
    for (uint32_t i = 0; i < entityLib.count; ++i)
        if (entityLib.list[i] == e)
            return (int)i;
    return 0;
}

int countEntitiesOfKind(uint32_t kind, const Entity *parent)
{
    int n = 0;
    for (uint32_t i = 0; i < entityLib.count; ++i) {
        const Entity *e = entityLib.list[i];
        // Only active entities count; a null parent matches every parent, including none.
        if (isEntityActive(e) && e->kind == kind && (parent == nullptr || e->parent == parent))
            ++n;
    }
    return n;
}

void preFrameEntities()
{
    for (uint32_t i = 0; i < entityLib.count; ++i) {
        Entity *e = entityLib.list[i];
        if (isEntityActive(e))
            e->preFrame();
    }
}

void thinkEntities()
{
    for (uint32_t i = 0; i < entityLib.count; ++i) {
        Entity *e = entityLib.list[i];
        if (!isEntityActive(e))
            continue;
        // postThink follows think for each entity within this one pass.
        e->think();
        e->postThink();
    }
}

void postThinkEntities()
{
    for (uint32_t i = 0; i < entityLib.count; ++i) {
        Entity *e = entityLib.list[i];
        if (isEntityActive(e))
            e->postThink();
    }
}

void displayEntityLayers(int)
{
    if (entityLib.count == 0)
        return;
    // The first listed entity is treated as the level.
    Entity *level = entityLib.list[0];
    const EntityLevelSeams &seams = levelSeams();
    // Only a playerSlotsPresent result of exactly 1 selects the player-slot layout: the level gets
    // no separate display, kind index 0 is walked too, and hidden entities are drawn.
    bool playerSlots = seams.playerSlotsPresent != nullptr && seams.playerSlotsPresent(level) == 1;
    uint32_t first = 0;
    // Otherwise the level is drawn first with its player focus and grid, the kind at index 0 is
    // skipped, and entities with either hidden bit set are left out.
    if (!playerSlots) {
        if (isEntityActive(level))
            level->display();
        if (seams.focusFirstPlayer != nullptr)
            seams.focusFirstPlayer(level);
        if (seams.drawLevelGridAndStats != nullptr)
            seams.drawLevelGridAndStats(level);
        first = 1;
    }
    for (uint32_t k = first; k < getKindCount(); ++k) {
        EntityKindDesc *kind = getKindAt(k);
        // Kinds without an active array are passed over; activeCount is only as current as the
        // last compactKindPool.
        if (kind->active == nullptr)
            continue;
        for (uint32_t j = 0; j < kind->activeCount; ++j) {
            Entity *e = kind->active[j];
            if (!isEntityActive(e))
                continue;
            if (!playerSlots && (e->status & (ENTITY_STATUS_HIDDEN_A | ENTITY_STATUS_HIDDEN_B)) != 0)
                continue;
            e->display();
        }
    }
}

void displayMovingKinds(int first)
{
    // A negative start is clamped to 0, so the whole list is walked.
    for (uint32_t i = first < 0 ? 0 : (uint32_t)first; i < entityLib.count; ++i) {
        Entity *e = entityLib.list[i];
        if (isEntityActive(e) && isMovingKind(e->kind))
            e->display();
    }
}

void updateEntityObjects()
{
    void (*update)(int) = engineSeams().updateObjectMatrix;
    for (uint32_t i = 0; i < entityLib.count; ++i) {
        Entity *e = entityLib.list[i];
        if (!isEntityActive(e))
            continue;
        // Only entities with both node slot 0 and object slot 0 are updated, and attached nodes
        // are left out; both the node's object and its auxiliary object are refreshed.
        NodeSlot *node = getNodeSlot(e->nodeChain, 0);
        if (node == nullptr || getObjectSlot(e->objectChain, 0) == nullptr)
            continue;
        if ((node->nodeFlags & NODE_ATTACHED) != 0 || update == nullptr)
            continue;
        update(node->object);
        update(node->auxObject);
    }
}

void compactEntityList()
{
    uint32_t na = 0, ni = 0;
    // Stable partition: for example, [A, b, C] with b inactive becomes [A, C, b] with count 2. The
    // inactive pointers stay in the array beyond count but are no longer visited.
    for (uint32_t i = 0; i < entityLib.count; ++i) {
        Entity *e = entityLib.list[i];
        if (isEntityActive(e))
            entityLib.workActive[na++] = e;
        else
            entityLib.workInactive[ni++] = e;
    }
    for (uint32_t i = 0; i < na; ++i)
        entityLib.list[i] = entityLib.workActive[i];
    for (uint32_t i = 0; i < ni; ++i)
        entityLib.list[na + i] = entityLib.workInactive[i];
    entityLib.compactActive = na;
    entityLib.compactInactive = ni;
    entityLib.count = na;
}

void compactKindPool(EntityKindDesc *kind)
{
    if (kind == nullptr || kind->pool == nullptr)
        return;
    uint32_t na = 0, ni = 0;
    // The same partition runs over the pool's handed-out entries. Setting used to the active count
    // makes the first inactive entry the next one createEntity takes, and the high-water mark
    // keeps the largest active count seen.
    for (uint32_t j = 0; j < kind->used; ++j) {
        Entity *e = kind->pool[j];
        if (isEntityActive(e))
            kind->active[na++] = e;
        else
            kind->inactive[ni++] = e;
    }
    for (uint32_t j = 0; j < na; ++j)
        kind->pool[j] = kind->active[j];
    for (uint32_t j = 0; j < ni; ++j)
        kind->pool[na + j] = kind->inactive[j];
    kind->activeCount = na;
    kind->inactiveCount = ni;
    kind->used = na;
    if (na > kind->activeHighWater)
        kind->activeHighWater = na;
}

void compactEntityLists()
{
    // Nothing runs before initialisation.
    if (!entityLib.initialised)
        return;
    compactEntityList();
    for (uint32_t k = 0; k < getKindCount(); ++k)
        compactKindPool(getKindAt(k));
}
