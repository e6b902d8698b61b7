/*
 * Keeps six fixed-capacity pools of slot records (nodes, children, objects, animations,
 * controllers, entity slots) in arrays handed over by bindSlotPools, with each pool's in-use count
 * held in the library config. A handle is an index into its pool's array. A chain is a singly
 * linked list through each record's int16 next field, and it ends at -1 or at any slot not marked
 * used. Generic templates do allocation, chain walks, growth and deletion; each kind's wrappers
 * pass in a release step, so deleting object slots also deletes their animation chains, which
 * delete their controller chains in turn. The later functions walk an entity's object and node
 * chains side by side to copy handles into nodes and to attach, detach or release them through the
 * engine and sound seams.
 */
#include "entity/slot_pool.h"

#include "entity/config_slot.h"
#include "entity/entity.h"
#include "entity/entity_local.h"
#include "entity/entity_seams.h"
#include "entity/mask.h"
#include "entity/object_resources.h"

namespace {

// One pool: the bound array and its capacity, the index of the last slot handed out, and the
// config counter that tracks how many are in use.
template <class Slot>
struct Pool {
    Slot *slots;
    int32_t capacity;
    // Starts at -1, so the first allocation tries slot 0; each allocation first tries cursor + 1.
    int32_t cursor;
    // Raised by allocSlot and lowered by freeSlot, never below 0; it points at the matching config
    // field.
    uint32_t *usedCounter;
};

struct SlotPoolState {
    Pool<NodeSlot> nodes;
    Pool<ChildSlot> children;
    Pool<ObjectSlot> objects;
    Pool<AnimSlot> anims;
    Pool<CtrlSlot> ctrls;
    Pool<EntitySlot> entitySlots;
};

// Zero-initialised, so before bindSlotPools every slots pointer is null and each operation returns
// -1 or null.
SlotPoolState poolState;

// Per-record traits: the used bit, the link and the initial values.
bool isUsed(const NodeSlot &s) { return (s.nodeFlags & 1) != 0; }
bool isUsed(const ChildSlot &s) { return (s.childFlags & 1) != 0; }
bool isUsed(const ObjectSlot &s) { return (s.slotFlags & 1) != 0; }
bool isUsed(const AnimSlot &s) { return (s.animFlags & 1) != 0; }
// A controller record packs its index and its used flag into one field: bit 0 is the flag and the
// index sits above it.
bool isUsed(const CtrlSlot &s) { return (s.indexUsed & 1) != 0; }
bool isUsed(const EntitySlot &s) { return (s.entitySlotFlags & 1) != 0; }

void markUsed(NodeSlot &s) { s.nodeFlags |= 1; }
void markUsed(ChildSlot &s) { s.childFlags |= 1; }
void markUsed(ObjectSlot &s) { s.slotFlags |= 1; }
void markUsed(AnimSlot &s) { s.animFlags |= 1; }
void markUsed(CtrlSlot &s) { s.indexUsed |= 1; }
void markUsed(EntitySlot &s) { s.entitySlotFlags |= 1; }

// Freeing zeroes the whole flags field, so any other bit set in it, such as NODE_VOICE or
// ANIM_SOUND_LOADED, is cleared along with the used bit.
void markFree(NodeSlot &s) { s.nodeFlags = 0; }
void markFree(ChildSlot &s) { s.childFlags = 0; }
void markFree(ObjectSlot &s) { s.slotFlags = 0; }
void markFree(AnimSlot &s) { s.animFlags = 0; }
// Only bit 0 is cleared, so the packed index survives.
void markFree(CtrlSlot &s) { s.indexUsed &= ~1u; }
void markFree(EntitySlot &s) { s.entitySlotFlags = 0; }

// Each initialiser resets the record to its value-initialised state and then sets its own index.
// Every handle field is set to -1, meaning none.
void initSlot(NodeSlot &s, int16_t index)
{
    s = NodeSlot{};
    s.index = index;
    s.next = -1;
    s.object = s.object2 = s.mask = -1;
    s.prevAnim = -1;
    s.scene = s.animChain = s.auxObject = -1;
}

void initSlot(ChildSlot &s, int16_t index)
{
    s = ChildSlot{};
    s.index = index;
    s.next = -1;
}

void initSlot(ObjectSlot &s, int16_t index)
{
    s = ObjectSlot{};
    s.index = index;
    s.next = -1;
    s.scaleX = s.scaleY = s.scaleZ = 1.0f;
    s.object = s.object2 = s.scene = s.mask = -1;
    s.parentSlot = s.parentNode = s.animChain = -1;
    s.auxObject = -1;
    s.rootMark = -1;
}

void initSlot(AnimSlot &s, int16_t index)
{
    s = AnimSlot{};
    s.index = index;
    s.next = -1;
    s.animHandle = s.sound = s.bodyNode = s.attackNode = s.ctrlChain = -1;
    s.childGroup = -1;
    s.volumeScale = 1.0f;
    for (int i = 0; i < 3; ++i)
        s.bodySize[i] = s.attackSize[i] = 100;
}

void initSlot(CtrlSlot &s, int16_t index)
{
    s = CtrlSlot{};
    s.next = -1;
    // The index doubled leaves bit 0 clear, so the record starts unused; index 5 is stored as 10.
    s.indexUsed = (uint16_t)(index * 2);
}

void initSlot(EntitySlot &s, int16_t index)
{
    s = EntitySlot{};
    s.index = index;
    s.next = -1;
    s.configHandle = s.recordingHandle = -1;
    s.parentSlot = s.parentNode = s.chainLink = -1;
    s.childValues[2] = -1;
    s.childScale[0] = s.childScale[1] = s.childScale[2] = 1.0f;
}

// Returns null for an unbound pool, a handle out of range or a slot whose used bit is clear, so
// freed handles and chain ends both read as null.
template <class Slot>
Slot *validSlot(Pool<Slot> &p, int handle)
{
    if (p.slots == nullptr || handle < 0 || handle >= p.capacity)
        return nullptr;
    Slot *s = &p.slots[handle];
    return isUsed(*s) ? s : nullptr;
}

// Rotating free search; the taken slot is initialised but not marked used.
template <class Slot>
int allocSlot(Pool<Slot> &p)
{
    if (p.slots == nullptr)
        return -1;
    // Example: with capacity 4 and cursor 1, a free slot 2 is taken at once. If slot 2 is used,
    // the scan from 0 takes the lowest free slot.
    int32_t cursor = p.cursor + 1;
    int32_t taken = -1;
    if (cursor >= 0 && cursor < p.capacity && !isUsed(p.slots[cursor])) {
        taken = cursor;
    } else {
        for (int32_t i = 0; i < p.capacity; ++i) {
            if (!isUsed(p.slots[i])) {
                taken = i;
                break;
            }
        }
    }
    if (taken < 0) {
        // Failed searches keep carrying the cursor; hold it within range of
        // the int arithmetic.
        p.cursor = cursor > 0x3FFFFFFF ? p.capacity : cursor;
        return -1;
    }
    // The counter is raised here, before the caller marks the slot used. Until that mark, another
    // search still sees the slot as free.
    p.cursor = taken;
    ++*p.usedCounter;
    initSlot(p.slots[taken], (int16_t)taken);
    return taken;
}

// Only the used flag is cleared; next and the other fields keep their values until the slot is
// initialised again.
template <class Slot>
void freeSlot(Pool<Slot> &p, Slot &s)
{
    markFree(s);
    if (*p.usedCounter > 0)
        --*p.usedCounter;
}

// Follows next links from the chain's head k times. It gives null for a negative k, a bad head, or
// a chain with k or fewer slots.
template <class Slot>
Slot *chainSlot(Pool<Slot> &p, int chain, int k)
{
    if (k < 0)
        return nullptr;
    Slot *s = validSlot(p, chain);
    // A chain never holds more slots than the pool; this also stops a cycle.
    for (int i = 0; s != nullptr && i < k; ++i) {
        if (i >= p.capacity)
            return nullptr;
        s = validSlot(p, s->next);
    }
    return s;
}

// Returns the slot whose next is not a used slot. The walk is capped at capacity steps, so a
// cyclic chain yields whatever slot it reaches then.
template <class Slot>
Slot *lastSlot(Pool<Slot> &p, int chain)
{
    Slot *s = validSlot(p, chain);
    for (int i = 0; s != nullptr && i < p.capacity; ++i) {
        Slot *next = validSlot(p, s->next);
        if (next == nullptr)
            return s;
        s = next;
    }
    return s;
}

// Returns -1 both for an invalid handle and when the handle is the chain's last slot.
template <class Slot>
int nextIndex(Pool<Slot> &p, int handle)
{
    Slot *s = validSlot(p, handle);
    if (s == nullptr || validSlot(p, s->next) == nullptr)
        return -1;
    return s->next;
}

// Grows a chain (or makes a new one) by n slots; all or nothing.
template <class Slot>
int createSlots(Pool<Slot> &p, int n, int chain)
{
    // A chain handle of capacity or more is refused. A negative chain means the new slots form a
    // chain of their own.
    if (p.slots == nullptr || chain >= p.capacity)
        return -1;
    if (n < 1)
        n = 1;
    Slot *last = nullptr;
    if (chain >= 0) {
        last = lastSlot(p, chain);
        if (last == nullptr)
            return -1;
    }
    Slot *tail = last;
    int first = -1;
    // Each new slot is marked used at once, so the next allocSlot cannot return it again. Example:
    // chain 3->5, n = 2, free slots 0 and 1 gives 3->5->0->1 and returns 0, the first new handle,
    // not the head.
    for (int i = 0; i < n; ++i) {
        int idx = allocSlot(p);
        if (idx < 0) {
            // On failure the new slots are freed by walking their own links; the last new slot's
            // next is -1, so the walk stops there.
            for (int h = first; h >= 0;) {
                Slot &s = p.slots[h];
                int next = s.next;
                freeSlot(p, s);
                h = next;
            }
            if (last != nullptr)
                last->next = -1;
            return -1;
        }
        Slot &s = p.slots[idx];
        markUsed(s);
        s.next = -1;
        // The first new slot is not linked onto the existing tail until every allocation has
        // succeeded, so a rollback never touches the old chain.
        if (tail != nullptr && first >= 0)
            tail->next = (int16_t)idx;
        if (first < 0)
            first = idx;
        tail = &s;
    }
    if (last != nullptr)
        last->next = (int16_t)first;
    return first;
}

// Frees the k-th slot (whole 0) or the k-th on (whole 1), calling onFree
// on each before it is released. Returns the chain's new first handle.
template <class Slot, class OnFree>
int deleteSlots(Pool<Slot> &p, int chain, int k, int whole, OnFree onFree)
{
    Slot *first = validSlot(p, chain);
    if (first == nullptr || k < 0)
        return -1;
    Slot *prev = nullptr;
    Slot *s = first;
    // prev trails s, so the link into the removed part can be rewritten afterwards; the step cap
    // of capacity stops a cyclic chain.
    for (int i = 0; i < k; ++i) {
        prev = s;
        s = i < p.capacity ? validSlot(p, s->next) : nullptr;
        if (s == nullptr)
            return -1;
    }
    int after;
    if (whole) {
        int h = (int)(s - p.slots);
        for (int i = 0; h >= 0 && i < p.capacity; ++i) {
            Slot *cur = validSlot(p, h);
            if (cur == nullptr)
                break;
            // The successor is read before onFree and freeSlot run on the slot.
            int next = cur->next;
            onFree(*cur);
            freeSlot(p, *cur);
            h = next;
        }
        after = -1;
    } else {
        after = validSlot(p, s->next) != nullptr ? s->next : -1;
        onFree(*s);
        freeSlot(p, *s);
    }
    // Example: for chain 2->4->7, deleting k = 1 alone gives 2->7 and returns 2. Deleting k = 0
    // alone returns 4, and k = 0 with whole returns -1.
    if (prev != nullptr) {
        prev->next = (int16_t)after;
        return chain;
    }
    return after;
}

// k is a position in the chain, the same numbering that parentSlot uses when it is resolved with
// getNodeSlot. Every slot naming it loses both its parent slot and its parent node.
template <class Slot>
void clearParentLinks(Pool<Slot> &p, int chain, int k)
{
    Slot *s = validSlot(p, chain);
    for (int i = 0; s != nullptr && i < p.capacity; ++i) {
        if (s->parentSlot == k) {
            s->parentSlot = -1;
            s->parentNode = -1;
        }
        s = validSlot(p, s->next);
    }
}

// Deletes from a chain whose slots name a parent within it: the links to
// the k-th slot are cleared first.
template <class Slot, class OnFree>
int deleteParentedSlots(Pool<Slot> &p, int chain, int k, int whole, OnFree onFree)
{
    if (validSlot(p, chain) == nullptr)
        return -1;
    clearParentLinks(p, chain, k);
    return deleteSlots(p, chain, k, whole, onFree);
}

// Grows the chain an owner slot holds by n slots (at least one), making
// it when the owner has none, and adds them to the owner's count.
template <class Slot, class Count>
int createOwnedSlots(Pool<Slot> &p, int n, int16_t &chain, Count &count)
{
    // chain is passed by reference, so an owner with no chain gets the new first handle as its
    // head. The count grows by n, or by 1 when n is below 1, matching what createSlots made.
    int first = createSlots(p, n, chain);
    if (first < 0)
        return -1;
    if (chain < 0)
        chain = (int16_t)first;
    count = (Count)(count + (n < 1 ? 1 : n));
    return first;
}

// The supplied records are not cleared here, so their used bits are read as they already are; only
// the counter is reset to 0.
template <class Slot>
void bindPool(Pool<Slot> &p, Slot *slots, uint32_t capacity, uint32_t *counter)
{
    p.slots = slots;
    p.capacity = (int32_t)capacity;
    p.cursor = -1;
    p.usedCounter = counter;
    *counter = 0;
}

ObjectSlot *objectAt(int handle) { return validSlot(poolState.objects, handle); }

} // namespace

// The capacities come from the library config. This must run before any other call in this file,
// or every pool stays unbound.
void bindSlotPools(const SlotPoolAreas &a)
{
    EntityLibConfig &c = entityLib.config;
    bindPool(poolState.nodes, a.nodes, c.nodeSlots, &c.nodeSlotsUsed);
    bindPool(poolState.children, a.children, c.childSlots, &c.childSlotsUsed);
    bindPool(poolState.objects, a.objects, c.objectSlots, &c.objectSlotsUsed);
    bindPool(poolState.anims, a.anims, c.animSlots, &c.animSlotsUsed);
    bindPool(poolState.ctrls, a.ctrls, c.ctrlSlots, &c.ctrlSlotsUsed);
    bindPool(poolState.entitySlots, a.entitySlots, c.entitySlots, &c.entitySlotsUsed);
}

// Node slots.
int allocNodeSlot() { return allocSlot(poolState.nodes); }
NodeSlot *getNodeSlot(int chain, int k) { return chainSlot(poolState.nodes, chain, k); }
NodeSlot *getLastNodeSlot(int chain) { return lastSlot(poolState.nodes, chain); }
int getNextNodeSlotIndex(int handle) { return nextIndex(poolState.nodes, handle); }
int createNodeSlots(int n, int chain) { return createSlots(poolState.nodes, n, chain); }
int deleteNodeSlots(int chain, int k, int whole)
{
    // Node slots have no release step; the objects and voices they hold are released by
    // releaseNodeSlotObjects.
    return deleteSlots(poolState.nodes, chain, k, whole, [](NodeSlot &) {});
}

// Child slots.
int allocChildSlot() { return allocSlot(poolState.children); }
ChildSlot *getChildSlot(int chain, int k) { return chainSlot(poolState.children, chain, k); }
ChildSlot *getLastChildSlot(int chain) { return lastSlot(poolState.children, chain); }
int getNextChildSlotIndex(int handle) { return nextIndex(poolState.children, handle); }
int createChildSlots(int n, int chain) { return createSlots(poolState.children, n, chain); }
int deleteChildSlots(int chain, int k, int whole)
{
    return deleteSlots(poolState.children, chain, k, whole, [](ChildSlot &) {});
}

// Object slots.
int allocObjectSlot() { return allocSlot(poolState.objects); }
ObjectSlot *getObjectSlot(int chain, int k) { return chainSlot(poolState.objects, chain, k); }
ObjectSlot *getLastObjectSlot(int chain) { return lastSlot(poolState.objects, chain); }
int getNextObjectSlotIndex(int handle) { return nextIndex(poolState.objects, handle); }
int createObjectSlots(int n, int chain) { return createSlots(poolState.objects, n, chain); }
int deleteObjectSlots(int chain, int k, int whole)
{
    // Each freed object slot deletes its whole animation chain, unloads its scene when the engine
    // seam is set and releases its mask. The handles are then set to -1 whether or not a release
    // ran.
    return deleteParentedSlots(poolState.objects, chain, k, whole, [](ObjectSlot &s) {
        if (s.animChain >= 0)
            deleteAnimSlots(s.animChain, 0, 1);
        s.animChain = -1;
        if (s.scene >= 0 && engineSeams().unloadScene != nullptr)
            engineSeams().unloadScene(s.scene);
        s.scene = -1;
        if (s.mask >= 0)
            releaseMask(s.mask);
        s.mask = -1;
    });
}

// Animation slots.
int allocAnimSlot() { return allocSlot(poolState.anims); }
AnimSlot *getAnimSlot(int chain, int k) { return chainSlot(poolState.anims, chain, k); }
AnimSlot *getLastAnimSlot(int chain) { return lastSlot(poolState.anims, chain); }
int getNextAnimSlotIndex(int handle) { return nextIndex(poolState.anims, handle); }
// Takes an object slot handle rather than a chain, and grows that object's animation chain and its
// animCount.
int createAnimSlots(int n, int objectSlot)
{
    ObjectSlot *object = objectAt(objectSlot);
    if (object == nullptr)
        return -1;
    return createOwnedSlots(poolState.anims, n, object->animChain, object->animCount);
}
int deleteAnimSlots(int chain, int k, int whole)
{
    return deleteSlots(poolState.anims, chain, k, whole, [](AnimSlot &s) {
        if (s.ctrlChain >= 0)
            deleteCtrlSlots(s.ctrlChain, 0, 1);
        s.ctrlChain = -1;
        // The sample is released only when the loaded flag is set; the flag is cleared even when
        // the sound seam is missing.
        if ((s.animFlags & ANIM_SOUND_LOADED) != 0 && soundSeams().releaseSample != nullptr)
            soundSeams().releaseSample(s.sound);
        s.animFlags &= (uint16_t)~ANIM_SOUND_LOADED;
    });
}

// Controller entries.
int allocCtrlSlot() { return allocSlot(poolState.ctrls); }
CtrlSlot *getCtrlSlot(int chain, int k) { return chainSlot(poolState.ctrls, chain, k); }
CtrlSlot *getLastCtrlSlot(int chain) { return lastSlot(poolState.ctrls, chain); }
int getNextCtrlSlotIndex(int handle) { return nextIndex(poolState.ctrls, handle); }
// Grows the controller chain of the object's k-th animation slot; -1 when the object or that
// animation is missing.
int createCtrlSlots(int n, int objectSlot, int k)
{
    ObjectSlot *object = objectAt(objectSlot);
    AnimSlot *anim = object != nullptr ? getAnimSlot(object->animChain, k) : nullptr;
    if (anim == nullptr)
        return -1;
    return createOwnedSlots(poolState.ctrls, n, anim->ctrlChain, anim->ctrlCount);
}
int deleteCtrlSlots(int chain, int k, int whole)
{
    return deleteSlots(poolState.ctrls, chain, k, whole, [](CtrlSlot &) {});
}

// Entity slots.
int allocEntitySlot() { return allocSlot(poolState.entitySlots); }
EntitySlot *getEntitySlot(int chain, int k) { return chainSlot(poolState.entitySlots, chain, k); }
EntitySlot *getLastEntitySlot(int chain) { return lastSlot(poolState.entitySlots, chain); }
int getNextEntitySlotIndex(int handle) { return nextIndex(poolState.entitySlots, handle); }
int createEntitySlots(int n, int chain) { return createSlots(poolState.entitySlots, n, chain); }
int deleteEntitySlots(int chain, int k, int whole)
{
    // Each freed entity slot releases its input recording through the level seam, when set, and
    // passes its config handle and childKind to releaseConfig.
    return deleteParentedSlots(poolState.entitySlots, chain, k, whole, [](EntitySlot &s) {
        if (s.recordingHandle >= 0 && levelSeams().releaseInputRecording != nullptr)
            levelSeams().releaseInputRecording(s.recordingHandle);
        s.recordingHandle = -1;
        releaseConfig(s.configHandle, s.childKind);
        s.configHandle = -1;
    });
}

namespace {

// Checks bounds only: free slots are returned too, unlike validSlot.
template <class Slot>
Slot *rawSlot(Pool<Slot> &p, int index)
{
    return p.slots != nullptr && index >= 0 && index < p.capacity ? &p.slots[index] : nullptr;
}

} // namespace

ObjectSlot *objectSlotAt(int index) { return rawSlot(poolState.objects, index); }
AnimSlot *animSlotAt(int index) { return rawSlot(poolState.anims, index); }
CtrlSlot *ctrlSlotAt(int index) { return rawSlot(poolState.ctrls, index); }
EntitySlot *entitySlotAt(int index) { return rawSlot(poolState.entitySlots, index); }

// Walks the object and node chains in step and stops at the end of the shorter one or after
// capacity steps. Each node copies its object's handles and starting animation, and takes its
// length from the first value of the engine's anim state; that is 0 when the seam is missing or
// the node has no object.
void initNodeSlots(int objectChain, int nodeChain)
{
    ObjectSlot *object = objectAt(objectChain);
    NodeSlot *node = validSlot(poolState.nodes, nodeChain);
    for (int i = 0; object != nullptr && node != nullptr && i < poolState.nodes.capacity; ++i) {
        node->object = object->object;
        node->object2 = object->object2;
        node->mask = object->mask;
        node->scene = object->scene;
        node->animChain = object->animChain;
        node->auxObject = object->auxObject;
        node->prevAnim = -1;
        node->anim = object->startAnim;
        node->frame = 0;
        int state[2] = {0, 0};
        if (engineSeams().getObjectAnimState != nullptr && node->object >= 0)
            engineSeams().getObjectAnimState(node->object, state);
        node->length = (uint16_t)state[0];
        node->startLength = (uint16_t)state[0];
        object = objectAt(object->next);
        node = validSlot(poolState.nodes, node->next);
    }
}

// Starts at the k-th node; with whole 0 only that node is handled. It removes the object from the
// node's scene, stops any flagged voice and clears both object handles, leaving the scene handle.
void releaseNodeSlotObjects(int chain, int k, int whole)
{
    NodeSlot *node = getNodeSlot(chain, k);
    for (int i = 0; node != nullptr && i < poolState.nodes.capacity; ++i) {
        if (node->object >= 0 && engineSeams().removeObjectFromScene != nullptr)
            engineSeams().removeObjectFromScene(node->scene, node->object);
        if ((node->nodeFlags & NODE_VOICE) != 0) {
            if (soundSeams().stopSampleVoice != nullptr)
                soundSeams().stopSampleVoice(node->voice);
            node->nodeFlags &= (uint8_t)~NODE_VOICE;
        }
        node->object = -1;
        node->object2 = -1;
        if (!whole)
            break;
        node = validSlot(poolState.nodes, node->next);
    }
}

namespace {

// A part seam, when set, takes the place of the local getChildNodeId lookup.
int childNodeOf(int object, int n)
{
    if (partSeams().getChildNodeId != nullptr)
        return partSeams().getChildNodeId(object, n);
    return getChildNodeId(object, n);
}

// Calls fn(object, node) on an entity's object slots and node slots in
// step, until either chain ends.
template <class Fn>
void forEachObjectNode(Entity *e, Fn fn)
{
    if (e == nullptr)
        return;
    for (int i = 0;; ++i) {
        ObjectSlot *object = getObjectSlot(e->objectChain, i);
        NodeSlot *node = getNodeSlot(e->nodeChain, i);
        if (object == nullptr || node == nullptr)
            return;
        fn(*object, *node);
    }
}

void attachNodes(Entity *e, bool always)
{
    // Without always, pairs whose node already holds the object slot's object are skipped. The
    // parent is the node at position parentSlot, and the object is attached to the parent object's
    // child node parentNode. The attached flag is set even when the engine seam is missing.
    forEachObjectNode(e, [e, always](ObjectSlot &object, NodeSlot &node) {
        if (!always && node.object == object.object)
            return;
        NodeSlot *parent = object.parentSlot >= 0 && object.parentNode >= 0
                               ? getNodeSlot(e->nodeChain, object.parentSlot)
                               : nullptr;
        if (parent == nullptr) {
            node.nodeFlags &= (uint8_t)~NODE_ATTACHED;
            return;
        }
        if (engineSeams().attachObject != nullptr)
            engineSeams().attachObject(childNodeOf(parent->object, object.parentNode), node.object);
        node.nodeFlags |= NODE_ATTACHED;
    });
}

} // namespace

void attachNodeSlots(Entity *entity) { attachNodes(entity, false); }
void attachNodeSlotsAlways(Entity *entity) { attachNodes(entity, true); }

void markAttachedNodeSlots(Entity *e)
{
    // Sets the attached flag from the parent fields alone, with no engine calls.
    forEachObjectNode(e, [](ObjectSlot &object, NodeSlot &node) {
        if (object.parentSlot >= 0 && object.parentNode >= 0)
            node.nodeFlags |= NODE_ATTACHED;
        else
            node.nodeFlags &= (uint8_t)~NODE_ATTACHED;
    });
}

void detachNodeSlots(Entity *e)
{
    if (e == nullptr)
        return;
    // Walks from the last object position to the first. A missing object slot ends the walk, while
    // an unattached node is skipped. The flag is cleared even when no parent node is found.
    for (int i = (int)e->objectCount - 1; i >= 0; --i) {
        ObjectSlot *object = getObjectSlot(e->objectChain, i);
        if (object == nullptr)
            return;
        NodeSlot *node = getNodeSlot(e->nodeChain, i);
        if (node == nullptr || (node->nodeFlags & NODE_ATTACHED) == 0)
            continue;
        NodeSlot *parent = getNodeSlot(e->nodeChain, object->parentSlot);
        if (parent != nullptr && engineSeams().detachObject != nullptr)
            engineSeams().detachObject(childNodeOf(parent->object, object->parentNode), node->object);
        node->nodeFlags &= (uint8_t)~NODE_ATTACHED;
    }
}

void setNodeSlotsAnimation(Entity *e, int index)
{
    if (e == nullptr)
        return;
    NodeSlot *node = validSlot(poolState.nodes, e->nodeChain);
    // Every node in the chain gets the same animation index; the loop is capped at capacity steps.
    for (int i = 0; node != nullptr && i < poolState.nodes.capacity; ++i) {
        node->anim = (int16_t)index;
        node = validSlot(poolState.nodes, node->next);
    }
}

void initChildSlot(int childIndex, int entitySlotIndex)
{
    ChildSlot *child = validSlot(poolState.children, childIndex);
    EntitySlot *slot = validSlot(poolState.entitySlots, entitySlotIndex);
    if (child == nullptr || slot == nullptr)
        return;
    // The entity slot's four child values are copied into the child's state; nothing is copied
    // when either handle is invalid.
    for (int i = 0; i < 4; ++i)
        child->childState[i] = slot->childValues[i];
}

// Returns the chain position, not the handle, of the first object slot with a rootMark of 0 or
// more. A chain without one, or an invalid chain, also gives 0.
int findRootObjectSlot(int chain)
{
    ObjectSlot *s = objectAt(chain);
    for (int i = 0; s != nullptr && i < poolState.objects.capacity; ++i) {
        if (s->rootMark >= 0)
            return i;
        s = objectAt(s->next);
    }
    return 0;
}
