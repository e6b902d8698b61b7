/*
 * Spawns child entities from the EntitySlot records of a parent's configuration and kills them
 * again. Each record has a ChildSlot of four 16-bit timers: armTimers loads them, and each
 * spawnChildEntity call advances them one tick and fires a burst when they run out.
 * createChildEntity places a child at a parent node's matrix or at the parent itself, launches it
 * with randomized, rotated speeds plus the parent's motion, and tags it with the record index. The
 * kill functions find children through that index and the parent pointer. Engine and level
 * services come through the seams copied in by setEntityChildSeams, with fallbacks when an entry
 * is null.
 */
#include "entity/child_entities.h"

#include "engine/object.h"
#include "engine/records.h"
#include "engine/scene.h"
#include "entity/entity.h"
#include "entity/entity_lib.h"
#include "entity/entity_queries.h"
#include "entity/motion.h"
#include "entity/object_resources.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "platform/math_tables.h"
#include "port/fpu.h"

namespace {

struct ChildState {
    // One module-wide copy, replaced as a whole by setEntityChildSeams.
    EntityChildSeams seams;
};

ChildState childEntities;

// Children take these hidden bits from their parent when spawned.
constexpr uint32_t HIDDEN_BITS = ENTITY_STATUS_HIDDEN_A | ENTITY_STATUS_HIDDEN_B;
constexpr uint8_t SIDE_BIT = 0x80;
constexpr int WAYPOINT_CONE = 1012;

// Null when the entity has no entity chain or i is negative.
EntitySlot *recordOf(const Entity *e, int i)
{
    return e->entityChain >= 0 && i >= 0 ? getEntitySlot(e->entityChain, i) : nullptr;
}

ChildSlot *timersOf(const Entity *e, int i)
{
    return e->childChain >= 0 && i >= 0 ? getChildSlot(e->childChain, i) : nullptr;
}

// Record i belongs to group a when it is a itself or when its chainLink names a.
bool inGroup(const EntitySlot *r, int i, int a) { return i == a || r->chainLink == a; }

// Loads the initial delay, the burst size and the repeat count from the record, and clears the
// between-burst delay. An armed slot is left counting unless the record has CHILD_REARM.
void armTimers(Entity *e, int i)
{
    EntitySlot *r = recordOf(e, i);
    ChildSlot *c = timersOf(e, i);
    if (r == nullptr || c == nullptr)
        return;
    if ((r->entitySlotFlags & CHILD_REARM) == 0 && (c->childFlags & CHILD_SLOT_ARMED) != 0)
        return;
    c->childState[0] = r->childValues[0];
    c->childState[1] = r->childValues[1];
    c->childState[2] = r->childValues[2];
    c->childState[3] = 0;
    c->childFlags |= CHILD_SLOT_ARMED;
}

// Goes through unsigned arithmetic so the value wraps instead of overflowing; for example, -32768
// becomes 32767.
int16_t decrement16(int16_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v) - 1u); }

// Only the first three angles are used.
Quat recordTurn(const int32_t angles[4])
{
    Quat q;
    quatFromEuler(q, angles[0], angles[1], angles[2]);
    return q;
}

// The k-th child (from 0) gets orientation qa to the power k + 1 times qb, a position offset of k
// times positionStep and a velocity offset of k times velocityStep. For example, n = 3 gives
// offsets 0, one step and two steps.
void spawnBurst(Entity *e, NodeSlot *node, const EntitySlot *r, int n, int index)
{
    Quat qa = recordTurn(r->childOrientation);
    Quat qb = recordTurn(r->childLocalOrientation);
    Quat q{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 p{0.0f, 0.0f, 0.0f};
    Vec3 v{0.0f, 0.0f, 0.0f};
    for (int k = 0; k < n; ++k) {
        Quat turned;
        quatMul(turned, q, qa);
        q = turned;
        Quat o;
        quatMul(o, q, qb);
        createChildEntity(e, node, r, o, p, v, index);
        p.x += r->positionStep[0];
        p.y += r->positionStep[1];
        p.z += r->positionStep[2];
        v.x += r->velocityStep[0];
        v.y += r->velocityStep[1];
        v.z += r->velocityStep[2];
    }
}

// A seam overrides everything, even for negative n. Otherwise the matrix is matrix 0 of the engine
// object for child node n.
const float *startMatrix(int object, int n)
{
    if (childEntities.seams.nodeMatrix != nullptr)
        return childEntities.seams.nodeMatrix(object, n);
    if (n < 0)
        return nullptr;
    int id = getChildNodeId(object, n);
    ZnObject *o = id >= 0 ? znGetObject(id) : nullptr;
    return o != nullptr ? znObjectMatrixPtr(o, 0) : nullptr;
}

Quat matrixRotation(const float *m)
{
    Mat4 mm;
    for (int i = 0; i < 16; ++i)
        mm.m[i] = m[i];
    Quat q;
    matrixToQuat(q, mm);
    return q;
}

// Every active entity of the kind's active array (as last compacted)
// spawned by this parent from record i is killed.
void killFromActiveArray(Entity *e, uint8_t kind, int i)
{
    // k->activeCount is read again on every step of the loop.
    EntityKindDesc *k = findKind(kind);
    if (k == nullptr || k->active == nullptr)
        return;
    for (uint32_t j = 0; j < k->activeCount; ++j) {
        Entity *c = k->active[j];
        if (c != nullptr && c->parent == e && c->entitySlot == i)
            killEntity(c);
    }
}

// Does nothing without the seam.
void setLink(Entity *e, int which, int value)
{
    if (childEntities.seams.setInstanceLink != nullptr)
        childEntities.seams.setInstanceLink(e->level, e->instance, which, value);
}

// Returns -1 without the seam.
int pathLink(Entity *checkpoint, int which)
{
    return childEntities.seams.checkpointPathLink != nullptr ? childEntities.seams.checkpointPathLink(checkpoint, which)
                                                             : -1;
}

// Returns -1 for a negative instance or a missing seam.
int recordKindOf(Entity *level, int instance)
{
    if (instance < 0 || targetSeams().recordKind == nullptr)
        return -1;
    return targetSeams().recordKind(level, instance);
}

bool objectHasMaterial(ZnObject *o, int material)
{
    for (ZnPrimitiveGroup *g = o->firstGroup; g != nullptr; g = g->next)
        if (g->material == material)
            return true;
    return false;
}

} // namespace

void setEntityChildSeams(const EntityChildSeams *seams)
{
    // A null argument sets every entry to null, so each service falls back.
    childEntities.seams = seams != nullptr ? *seams : EntityChildSeams{};
}

const EntityChildSeams &childSeams()
{
    return childEntities.seams;
}

// Arms record a, and then every record chained to a.
void resetChildSlots(Entity *entity, NodeSlot *node, int a)
{
    if (entity == nullptr || node == nullptr || a < 0)
        return;
    armTimers(entity, a);
    for (int i = 0; i < entity->entityCount; ++i) {
        EntitySlot *r = recordOf(entity, i);
        if (r != nullptr && r->chainLink == a)
            armTimers(entity, i);
    }
}

// Each call is one tick for the records in group a whose repeat count is nonzero. First the
// initial delay counts down, then the between-burst delay. When both are zero, the delay reloads,
// a positive count drops by one (a negative count never stops), and a burst of the size read as
// unsigned fires. Trace with values {2,3,1,4}: ticks 1 and 2 count the delay down, tick 3 spawns 3
// children and the count reaches 0, and later ticks skip.
void spawnChildEntity(Entity *entity, NodeSlot *node, int a)
{
    if (entity == nullptr || node == nullptr || a < 0)
        return;
    for (int i = 0; i < entity->entityCount; ++i) {
        EntitySlot *r = recordOf(entity, i);
        // A missing record ends the whole scan, not just this step.
        if (r == nullptr)
            return;
        ChildSlot *c = timersOf(entity, i);
        if (c == nullptr || !inGroup(r, i, a) || c->childState[2] == 0)
            continue;
        if (c->childState[0] != 0) {
            c->childState[0] = decrement16(c->childState[0]);
        } else if (c->childState[3] != 0) {
            c->childState[3] = decrement16(c->childState[3]);
        } else {
            c->childState[3] = r->childValues[3];
            if (c->childState[2] > 0)
                --c->childState[2];
            spawnBurst(entity, node, r, static_cast<uint16_t>(c->childState[1]), i);
        }
    }
}

Entity *createChildEntity(Entity *parent, NodeSlot *node, const EntitySlot *r, const Quat &o, const Vec3 &p,
                          const Vec3 &v, int index)
{
    // Fails on a negative index, on any null argument, or when the parent is inactive.
    if (index < 0 || parent == nullptr || node == nullptr || r == nullptr || !isEntityActive(parent))
        return nullptr;
    const uint8_t flags = r->entitySlotFlags;
    const Quat identity{0.0f, 0.0f, 0.0f, 1.0f};
    Vec4 start;
    Quat r1 = identity, r2 = identity;
    NodeSlot *from = parent->nodeChain >= 0 && r->parentSlot >= 0 ? getNodeSlot(parent->nodeChain, r->parentSlot)
                                                                   : nullptr;
    // The start is the node's matrix when the record names a parent slot, or the parent's position
    // and orientation when it names no node; any other case returns null.
    if (from != nullptr) {
        const float *m = startMatrix(from->object, r->parentNode);
        if (m == nullptr)
            return nullptr;
        start = Vec4{m[12], m[13], m[14], m[15]};
        // Attached children keep the identity rotations.
        if ((flags & CHILD_ATTACHED) == 0) {
            Quat rot = matrixRotation(m);
            if (flags & CHILD_NODE_ROTATION)
                r1 = rot;
            if (flags & CHILD_TURN_VELOCITY)
                r2 = rot;
        }
    } else if (r->parentNode < 0) {
        start = parent->position;
        quatUnpack(r1, parent->orientation);
        r2 = r1;
    } else {
        // The record names a node the parent does not have.
        return nullptr;
    }

    Entity *child = createEntity(r->childKind, parent, 0);
    if (child == nullptr)
        return nullptr;
    // The record index tags the child so the kill functions can find it.
    child->entitySlot = static_cast<int8_t>(index);
    child->position = start;
    quatPack(child->orientation, r1);
    child->targetOrientation = child->orientation;
    child->spawn();
    child->status = (child->status & ~HIDDEN_BITS) | (parent->status & HIDDEN_BITS);
    AngleTrack *t = child->angleTracks;
    packedQuatToAngleTracks(&t[3], &t[4], &t[5], child->orientation);
    // Attached children get no launch speed, no burst offset and no parent motion.
    if (flags & CHILD_ATTACHED)
        return child;

    float r1f = randomFloat();
    float r2f = randomFloat();
    float r3f = randomFloat();
    Vec3 base{r->offset[0] + v.x, r->offset[1] + v.y, r->offset[2] + v.z};
    if (flags & CHILD_AIM_AT_PLAYER)
        aimAtPlayerNode(&base, child, parent, start, &o);
    Vec3 vel{base.x + r1f * r->childScale[0], base.y + r2f * r->childScale[1], base.z + r3f * r->childScale[2]};
    // The velocity is turned by the node rotation only when that rotation did not already become
    // the child's orientation.
    if ((flags & CHILD_NODE_ROTATION) == 0 && (flags & CHILD_TURN_VELOCITY) != 0)
        quatRotateVec3(vel, r2);
    Mat4 mo;
    quatToMatrix(mo, o);
    float launch[3];
    // The launch speed is the burst orientation's matrix rows dotted with vel, packed into the
    // speed tracks.
    for (int i = 0; i < 3; ++i)
        launch[i] = mo.m[i * 4] * vel.x + mo.m[i * 4 + 1] * vel.y + mo.m[i * 4 + 2] * vel.z;
    for (int i = 0; i < 3; ++i)
        child->speedTracks[i].speed = static_cast<int16_t>(packFloatSM(launch[i]));

    if (child->kind != KIND_SCROLL) {
        child->position.x += p.x;
        child->position.y += p.y;
        child->position.z += p.z;
    }

    // Without node rotation, the parent's speeds are unpacked, rotated by its orientation and
    // added. With it, the parent's tracks are passed as impulses.
    if ((flags & CHILD_NODE_ROTATION) == 0) {
        Vec3 w{unpackFloatSM(static_cast<uint16_t>(parent->speedTracks[0].speed)),
               unpackFloatSM(static_cast<uint16_t>(parent->speedTracks[1].speed)),
               unpackFloatSM(static_cast<uint16_t>(parent->speedTracks[2].speed))};
        Quat po;
        quatUnpack(po, parent->orientation);
        quatRotateVec3(w, po);
        addTrackValue(&child->speedTracks[0], w.x);
        addTrackValue(&child->speedTracks[1], w.y);
        addTrackValue(&child->speedTracks[2], w.z);
    } else {
        for (int i = 0; i < 3; ++i)
            addTrackImpulse(&child->speedTracks[i], &parent->speedTracks[i]);
    }
    for (int i = 0; i < 3; ++i)
        child->angleTracks[6 + i].speed = r->childParams[i];
    return child;
}

void killChildren(Entity *entity, NodeSlot *node, int a)
{
    if (entity == nullptr || node == nullptr || a < 0)
        return;
    // Record a's own children die on CHILD_KILL_WITH_ANIM, or when attached to a parent that is no
    // longer active. Chained records need CHILD_KILL_WITH_ANIM.
    EntitySlot *r = recordOf(entity, a);
    if (r != nullptr && ((r->entitySlotFlags & CHILD_KILL_WITH_ANIM) != 0 ||
                         ((r->entitySlotFlags & CHILD_ATTACHED) != 0 && !isEntityActive(entity))))
        killFromActiveArray(entity, r->childKind, a);
    for (int i = 0; i < entity->entityCount; ++i) {
        EntitySlot *ri = recordOf(entity, i);
        if (ri != nullptr && ri->chainLink == a && (ri->entitySlotFlags & CHILD_KILL_WITH_ANIM) != 0)
            killFromActiveArray(entity, ri->childKind, i);
    }
}

// The whole entity list is scanned once for each record with CHILD_ATTACHED or
// CHILD_KILL_WITH_ANIM.
void killAllChildren(Entity *entity)
{
    if (entity == nullptr)
        return;
    for (int i = 0; i < entity->entityCount; ++i) {
        EntitySlot *r = recordOf(entity, i);
        if (r == nullptr || (r->entitySlotFlags & (CHILD_ATTACHED | CHILD_KILL_WITH_ANIM)) == 0)
            continue;
        Entity **list = getEntityList();
        for (int j = 0; j < getEntityCount(); ++j) {
            Entity *c = list[j];
            if (isEntityActive(c) && c->parent == entity && c->entitySlot == i)
                killEntity(c);
        }
    }
}

// Kills every active entity that was not placed from a level (instance below 0) and carries a
// record index.
void killSpawnedChildren()
{
    Entity **list = getEntityList();
    for (int j = 0; j < getEntityCount(); ++j) {
        Entity *c = list[j];
        if (c != nullptr && c->instance < 0 && isEntityActive(c) && c->entitySlot != -1)
            killEntity(c);
    }
}

void aimAtPlayerNode(Vec3 *velocity, Entity *child, Entity *entity, const Vec4 &start, const Quat *turn)
{
    (void)velocity;
    (void)turn;
    if (child == nullptr || entity == nullptr || childEntities.seams.getPlayerEntity == nullptr)
        return;
    // The player lookup passes -1 as the player number.
    Entity *player = childEntities.seams.getPlayerEntity(entity->level, -1);
    if (player == nullptr || player->nodeChain < 0)
        return;
    NodeSlot *root = getNodeSlot(player->nodeChain, findRootObjectSlot(player->objectChain));
    if (root == nullptr)
        return;
    const float *m = childEntities.seams.objectTransform != nullptr ? childEntities.seams.objectTransform(root->object)
                                                                    : znGetObjectTransform(root->object, 0);
    if (m == nullptr)
        return;
    // Positions are truncated to integers before the stopping impulses are computed.
    int from[3] = {truncToInt(start.x), truncToInt(start.y), truncToInt(start.z)};
    int to[3] = {truncToInt(m[12]), truncToInt(m[13]), truncToInt(m[14])};
    axesStopImpulse(from, to, &child->speedTracks[0], &child->speedTracks[1], &child->speedTracks[2]);
}

void joinNearestWaypoint(Entity *e)
{
    if (e == nullptr)
        return;
    // Only characters qualify. A placed character also needs an instance record of character kind.
    const bool placed = e->instance >= 0;
    if (!placed && e->kind != KIND_CHARACTER)
        return;
    if (placed) {
        if (targetSeams().hasInstanceRecord == nullptr || !targetSeams().hasInstanceRecord(e->level, e->instance) ||
            recordKindOf(e->level, e->instance) != KIND_CHARACTER)
            return;
    }
    Entity *best = nullptr;
    // The search starts at the bound, so checkpoints farther away never qualify. Squared distances
    // are compared, and !(d < best) also rejects NaN.
    float bestDistance = QUERY_SEARCH_BOUND;
    Entity **list = getEntityList();
    for (int j = 0; j < getEntityCount(); ++j) {
        Entity *k = list[j];
        if (k == nullptr || k->kind != KIND_CHECKPOINT || k->instance < 0 || k->target < 0)
            continue;
        if (recordKindOf(e->level, k->target) != e->kind || (!placed && !isEntityActive(k)))
            continue;
        float dx = k->position.x - e->position.x, dy = k->position.y - e->position.y,
              dz = k->position.z - e->position.z;
        float d = dx * dx + dy * dy + dz * dz;
        if (!(d < bestDistance))
            continue;
        bestDistance = d;
        best = k;
        // Target and links follow every closer checkpoint found, so they end on the nearest one.
        e->target = e->targetAux = k->instance;
        if (placed) {
            setLink(e, 0, k->instance);
            setLink(e, 1, k->instance);
        }
    }
    if (best == nullptr)
        return;
    turnTowardInstance(e, e->target, FACING_TURN_Z, 0);
    // Inside the cone, the entity heads for the checkpoint's first link. Outside it, the entity
    // first goes back along the second link, with the checkpoint kept as targetAux.
    if (isInViewCone(best, &e->position, WAYPOINT_CONE)) {
        e->targetAux = static_cast<int16_t>(pathLink(best, 0));
        if (placed)
            setLink(e, 1, e->targetAux);
    } else {
        e->targetAux = best->instance;
        e->target = static_cast<int16_t>(pathLink(best, 1));
        if (placed) {
            setLink(e, 1, e->targetAux);
            setLink(e, 0, e->target);
        }
        turnTowardInstance(e, e->target, FACING_TURN_Z, 0);
    }
    // The checkpoint's side bit is copied to the entity and, when placed, to its record.
    e->behaviour = static_cast<uint8_t>((e->behaviour & ~SIDE_BIT) | (best->behaviour & SIDE_BIT));
    if (placed && childEntities.seams.setInstanceSideBit != nullptr)
        childEntities.seams.setInstanceSideBit(e->level, e->instance, best->behaviour & SIDE_BIT);
}

// Returns 1 when any object of the entity's slots, or any object reached through its next
// pointers, has a group with the material.
int hasMaterialInObjects(Entity *entity, const ZnPrimitiveGroup *group)
{
    if (entity == nullptr || group == nullptr)
        return 0;
    // The object count bounds the walk, so a damaged chain cannot loop.
    int h = entity->objectChain;
    for (int k = 0; k < entity->objectCount && h >= 0; ++k, h = getNextObjectSlotIndex(h)) {
        ObjectSlot *slot = getObjectSlot(h, 0);
        if (slot == nullptr)
            break;
        for (ZnObject *o = slot->object >= 0 ? znGetObject(slot->object) : nullptr; o != nullptr; o = o->next)
            if (objectHasMaterial(o, group->material))
                return 1;
    }
    return 0;
}
