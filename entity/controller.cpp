/*
 * Keeps named controller functions in eight families. Each family is a table bound from outside,
 * and its capacity and used count live in entityLib's configuration. Until bindControllerTables
 * runs, every family is invalid and every call fails. clearControllers empties each bound table
 * and resets its count and cursor, and registration then hands out records through
 * allocControllerRecord. A record is in use while bit 0 of used is set, and its id is the hash of
 * its name, so a controller can be found by name, id or index. The rest are the built-in
 * controllers, the per-node motion step, and the lookup of an entity's body or attack controller
 * from its current animations.
 */
#include "entity/controller.h"

#include <cstring>

#include "entity/entity.h"
#include "entity/entity_local.h"
#include "entity/entity_seams.h"
#include "entity/node_instances.h"
#include "entity/object_resources.h"
#include "entity/slot_pool.h"
#include "fs/crc.h"
#include "platform/motion_track.h"
#include "platform/vecmath.h"
#include "port/fpu.h"

namespace {

// Per family: the bound record table, and the index of the last record handed out, which is -1
// after clearing.
struct ControllerState {
    ControllerRecord *tables[CTRL_FAMILY_COUNT];
    int16_t cursors[CTRL_FAMILY_COUNT];
};

ControllerState ctrlState;

// A family is valid only once its table is bound.
bool validFamily(int family)
{
    return family >= 0 && family < CTRL_FAMILY_COUNT && ctrlState.tables[family] != nullptr;
}

// Any family outside 0-6 counts into entityUsed, family 7 included.
uint32_t *familyUsed(int family)
{
    EntityLibConfig &c = entityLib.config;
    switch (family) {
    case 0: return &c.anmUsed;
    case 1: return &c.envUsed;
    case 2: return &c.mindUsed;
    case 3: return &c.nodeUsed;
    case 4: return &c.bodyUsed;
    case 5: return &c.attackUsed;
    case 6: return &c.mapUsed;
    default: return &c.entityUsed;
    }
}

// The used record at index, nullptr otherwise.
ControllerRecord *usedRecord(int index, int family)
{
    // The index is checked against the family's capacity, then bit 0 of used is tested.
    if (!validFamily(family) || index < 0 || (uint32_t)index >= getControllerCapacity(family))
        return nullptr;
    ControllerRecord *r = &ctrlState.tables[family][index];
    return (r->used & 1) != 0 ? r : nullptr;
}

void applyNodeTransform(Entity *self, NodeSlot *node)
{
    if (partSeams().applyEntityNodeTransform != nullptr)
        partSeams().applyEntityNodeTransform(self, node);
    else
        applyEntityNodeTransform(self, node);
}

} // namespace

void bindControllerTables(ControllerRecord *const tables[8])
{
    // The array needs CTRL_FAMILY_COUNT entries; a null entry leaves that family invalid.
    for (int f = 0; f < CTRL_FAMILY_COUNT; ++f)
        ctrlState.tables[f] = tables[f];
}

uint32_t getControllerCapacity(int family)
{
    const EntityLibConfig &c = entityLib.config;
    switch (family) {
    case 0: return c.anmControllers;
    case 1: return c.envControllers;
    case 2: return c.mindControllers;
    case 3: return c.nodeControllers;
    case 4: return c.bodyControllers;
    case 5: return c.attackControllers;
    case 6: return c.mapControllers;
    case 7: return c.entityControllers;
    default: return 0;
    }
}

void clearControllers()
{
    for (int f = 0; f < CTRL_FAMILY_COUNT; ++f) {
        // The cursor is reset even for unbound families, so the next allocation starts at record
        // 0.
        ctrlState.cursors[f] = -1;
        if (ctrlState.tables[f] == nullptr)
            continue;
        uint32_t cap = getControllerCapacity(f);
        for (uint32_t i = 0; i < cap; ++i)
            ctrlState.tables[f][i] = ControllerRecord{};
        *familyUsed(f) = 0;
    }
}

int allocControllerRecord(int family)
{
    if (!validFamily(family))
        return -1;
    int32_t cap = (int32_t)getControllerCapacity(family);
    ControllerRecord *table = ctrlState.tables[family];
    // The record after the last one handed out is tried first, so registering in order fills 0, 1,
    // 2 without a scan. For example, cursor -1 after clearing tries record 0.
    int32_t cursor = ctrlState.cursors[family] + 1;
    if (cursor >= 0 && cursor < cap && (table[cursor].used & 1) == 0)
        return ctrlState.cursors[family] = (int16_t)cursor;
    // Otherwise the first free record from 0 upwards is taken.
    for (int32_t i = 0; i < cap; ++i) {
        if ((table[i].used & 1) == 0) {
            ctrlState.cursors[family] = (int16_t)i;
            return i;
        }
    }
    // The cursor keeps its advanced value, held within the s16 range.
    ctrlState.cursors[family] = (int16_t)(cursor > 32767 ? 32767 : cursor);
    return -1;
}

int registerController(ControllerFn fn, const char *name, int family)
{
    if (name == nullptr || !validFamily(family))
        return -1;
    // A longer name would not fit the record; cut, it would be another name.
    if (std::strlen(name) > CONTROLLER_NAME_MAX)
        return -1;
    // A name that is already registered returns its index; the new function is not stored and the
    // used count does not grow.
    int existing = findControllerByName(name, family);
    if (existing >= 0)
        return existing;
    int index = allocControllerRecord(family);
    if (index < 0)
        return -1;
    ControllerRecord &r = ctrlState.tables[family][index];
    r.fn = fn;
    r.used |= 1;
    ++*familyUsed(family);
    copyName(r.name, sizeof r.name, name);
    // The id is the hash of the name as stored.
    r.id = nameHash(r.name);
    return index;
}

void registerControllerRows(const ControllerRow *rows, size_t count)
{
    for (size_t i = 0; i < count; i++)
        registerController(rows[i].fn, rows[i].name, rows[i].family);
}

int findControllerByName(const char *name, int family)
{
    if (name == nullptr || !validFamily(family))
        return -1;
    uint32_t cap = getControllerCapacity(family);
    for (uint32_t i = 0; i < cap; ++i) {
        const ControllerRecord &r = ctrlState.tables[family][i];
        // An exact, case-sensitive match; the lowest used index wins.
        if ((r.used & 1) != 0 && std::strcmp(r.name, name) == 0)
            return (int)i;
    }
    return -1;
}

int findControllerById(uint16_t id, int family)
{
    if (!validFamily(family))
        return -1;
    uint32_t cap = getControllerCapacity(family);
    for (uint32_t i = 0; i < cap; ++i) {
        const ControllerRecord &r = ctrlState.tables[family][i];
        // Ids are hashes, so when two names share a hash the lower index is found.
        if ((r.used & 1) != 0 && r.id == id)
            return (int)i;
    }
    return -1;
}

ControllerFn getControllerByName(const char *name, int family)
{
    ControllerRecord *r = usedRecord(findControllerByName(name, family), family);
    return r != nullptr ? r->fn : nullptr;
}

ControllerFn getControllerById(uint16_t id, int family)
{
    ControllerRecord *r = usedRecord(findControllerById(id, family), family);
    return r != nullptr ? r->fn : nullptr;
}

// Same result as getControllerById.
ControllerFn getControllerByIdCopy(uint16_t id, int family) { return getControllerById(id, family); }

ControllerFn getControllerByIndex(int index, int family)
{
    ControllerRecord *r = usedRecord(index, family);
    return r != nullptr ? r->fn : nullptr;
}

uint16_t getControllerIdByName(const char *name, int family)
{
    int index = findControllerByName(name, family);
    // An unknown name falls back to record 0, so the result is that record's id when it is in use
    // and 0 otherwise.
    ControllerRecord *r = usedRecord(index >= 0 ? index : 0, family);
    return r != nullptr ? r->id : 0;
}

uint16_t getControllerIdByIndex(int index, int family)
{
    ControllerRecord *r = usedRecord(index, family);
    return r != nullptr ? r->id : 0;
}

int getControllerIndexByName(const char *name, int family) { return findControllerByName(name, family); }

int getControllerIndexById(uint16_t id, int family) { return findControllerById(id, family); }

const char *getControllerNameByIndex(int index, int family)
{
    ControllerRecord *r = usedRecord(index, family);
    return r != nullptr ? r->name : nullptr;
}

const char *getControllerNameById(uint16_t id, int family)
{
    int index = findControllerById(id, family);
    // An unknown id falls back to record 0 in the same way.
    ControllerRecord *r = usedRecord(index >= 0 ? index : 0, family);
    return r != nullptr ? r->name : nullptr;
}

ControllerFn getCollisionController(Entity *entity, int attack)
{
    if (entity == nullptr)
        return nullptr;
    // Walks node and object slots in step. It returns the function of the first node whose
    // animation has a point, box or sphere shape, and passes over mesh and none shapes. The
    // function returned may itself be null.
    for (int k = 0;; ++k) {
        ObjectSlot *object = getObjectSlot(entity->objectChain, k);
        NodeSlot *node = getNodeSlot(entity->nodeChain, k);
        if (object == nullptr || node == nullptr)
            return nullptr;
        AnimSlot *anim = getAnimSlot(object->animChain, node->anim);
        if (anim == nullptr)
            continue;
        int shape = attack ? animAttackShape(*anim) : animBodyShape(*anim);
        if (shape >= SHAPE_POINT && shape <= SHAPE_SPHERE)
            return attack ? anim->attackFn : anim->bodyFn;
    }
}

int ANM_CTRL_NONE(Entity *self, NodeSlot *node, void *)
{
    // Attached nodes are skipped; every other node gets its transform applied.
    if (node != nullptr && (node->nodeFlags & NODE_ATTACHED) == 0)
        applyNodeTransform(self, node);
    return 1;
}

void runAnimMotionStep(Entity *self, NodeSlot *node, unsigned parts)
{
    if (self == nullptr || node == nullptr)
        return;
    // Each moving speed track gives the step along its local axis; axes whose tracks are not
    // moving stay at 0.
    if ((parts & MOTION_STEP_TRANSLATE) != 0) {
        Vec3 move{0, 0, 0};
        float *axes[3] = {&move.x, &move.y, &move.z};
        bool moved = false;
        for (int i = 0; i < 3; ++i) {
            SpeedTrack &t = self->speedTracks[i];
            if (!isTrackMoving(t))
                continue;
            updateAxisSpeed(t);
            *axes[i] = unpackTrackValue(t.speed);
            moved = true;
        }
        if (moved) {
            Quat q;
            quatUnpack(q, self->orientation);
            Vec3 turned;
            // The local step is turned by the entity's orientation before it is added to the
            // position.
            quatRotateVector(turned, move, q);
            self->position.x += turned.x;
            self->position.y += turned.y;
            self->position.z += turned.z;
        }
    }
    if ((parts & MOTION_STEP_ROTATE) != 0) {
        bool turnedAny = false;
        // Only angle tracks 6-8 are read here.
        for (int i = 6; i < 9; ++i) {
            AngleTrack &t = self->angleTracks[i];
            if (!isTrackMoving(t))
                continue;
            updateAxisMotion(t);
            turnedAny = true;
        }
        if (turnedAny) {
            int angles[3];
            for (int i = 0; i < 3; ++i) {
                // Each angle is floored and masked into 0-4095, then written back so the track
                // stays in that range.
                angles[i] = floorFixed16(self->angleTracks[6 + i].value) & 4095;
                self->angleTracks[6 + i].value = (float)angles[i];
            }
            Quat q;
            quatFromEuler(q, angles[0], angles[1], angles[2]);
            // Rebuilt only when some angle track moved, and stored in animOrientation rather than
            // orientation.
            quatPack(self->animOrientation, q);
        }
    }
    // The node transform is applied whether or not anything moved.
    applyNodeTransform(self, node);
}

int ANM_CTRL_DEFAULT(Entity *self, NodeSlot *node, void *)
{
    // Attached nodes and null arguments are left untouched; every path returns 1.
    if (self == nullptr || node == nullptr || (node->nodeFlags & NODE_ATTACHED) != 0)
        return 1;
    runAnimMotionStep(self, node, MOTION_STEP_FULL);
    return 1;
}

int ENV_CTRL_DEFAULT(Entity *self, NodeSlot *node, void *)
{
    if (self == nullptr)
        return 0;
    int result = 0;
    // Without a node the mask is -1.
    int mask = node != nullptr ? node->mask : -1;
    if (partSeams().selectAnimationByState != nullptr)
        result = partSeams().selectAnimationByState(mask, self->stateBits);
    else
        result = selectAnimationByState(mask, self->stateBits);
    // These bits change only after the animation has been chosen, so the choice sees their values
    // from before this step.
    self->stateBits &= ~((1ull << 38) | (1ull << 39));
    if ((self->behaviour & 0x40) != 0)
        self->stateBits |= 1ull << 25;
    else
        self->stateBits &= ~(1ull << 25);
    // Each step, pad1's and-mask is reset to all ones and its or-mask to zero.
    self->pad1.andMask1 = 0xFFFF;
    self->pad1.orMask1 = 0;
    return result;
}

int MIND_CTRL_NONE(Entity *self, NodeSlot *, void *)
{
    if (self == nullptr)
        return 1;
    // The pads of non-player entities are latched here.
    if ((self->flags & ENTITY_FLAG_PLAYER) == 0) {
        latchPadState(&self->pad1);
        latchPadState(&self->pad2);
    }
    // When the level seam reports that it handled the entity, the edge updates are skipped.
    if (levelSeams().updateEntityInLevel != nullptr && levelSeams().updateEntityInLevel(self) != 0)
        return 1;
    updatePadEdges(&self->pad1);
    updatePadEdges(&self->pad2);
    return 1;
}

// The default collision controller: it has no effect and returns 1.
int COL_CTRL_NONE(Entity *, NodeSlot *, void *) { return 1; }

int COL_CTRL_NONE_MAP(Entity *, NodeSlot *, void *) { return 1; }

// Record 0 of every family. The node family's default has no function, and
// every collision family's default is named "COL_CTRL_NONE".
void registerDefaultControllers()
{
    // Registered in this order into cleared tables, each family's first row lands on record 0, and
    // the animation family's second row lands on record 1. The map row keeps the shared name but
    // brings its own function.
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(ANM_CTRL_NONE, CTRL_ANM),
        CONTROLLER_ROW(ANM_CTRL_DEFAULT, CTRL_ANM),
        CONTROLLER_ROW(ENV_CTRL_DEFAULT, CTRL_ENV),
        CONTROLLER_ROW(MIND_CTRL_NONE, CTRL_MIND),
        {nullptr, "NODE_CTRL_NONE", CTRL_NODE},
        CONTROLLER_ROW(COL_CTRL_NONE, CTRL_BODY),
        CONTROLLER_ROW(COL_CTRL_NONE, CTRL_ATTACK),
        {COL_CTRL_NONE_MAP, "COL_CTRL_NONE", CTRL_MAP},
        CONTROLLER_ROW(COL_CTRL_NONE, CTRL_ENTITY),
    };
    registerControllerRows(rows);
}
