/*
 * Builds and tears down the node and child slot chains that bind an entity's object slots to
 * engine scene objects, hangs the first node under a parent's child node, and writes rotation,
 * position and scale from the entity into its nodes. Engine and level calls go through the
 * function pointers of the file-wide seam table; a null engine pointer falls back to the engine's
 * own function, and a null level query skips its step. Creation fills the nodes before attaching
 * them. Destruction kills children and detaches before releasing the slots, so the detach still
 * finds the chains. The restart functions move an entity to a level instance, refresh its node
 * transforms and re-track the camera when the focus follows the entity.
 */
#include "entity/node_instances.h"

#include "engine/object.h"
#include "entity/child_entities.h"
#include "entity/entity.h"
#include "entity/entity_local.h"
#include "entity/entity_seams.h"
#include "entity/entity_step.h"
#include "entity/object_resources.h"
#include "entity/slot_pool.h"

namespace {

// Holds the table set by setEntityInstanceSeams; as a namespace-scope object it starts
// zero-initialised, so every call takes the default path until seams are set.
struct InstanceState {
    EntityInstanceSeams seams;
};

InstanceState instances;

// Negative object handles come back as -1 without touching the scene, so fillNodes can pass an
// absent aux object and keep -1 in the node.
int addToScene(int scene, int object)
{
    if (object < 0)
        return -1;
    if (instances.seams.addObjectToScene != nullptr)
        return instances.seams.addObjectToScene(scene, object);
    return znAddObjectToScene(scene, object);
}

void setRotation(int object, const Quat &q)
{
    // Components in x, y, z, w order.
    float f[4] = {q.x, q.y, q.z, q.w};
    if (instances.seams.setObjectRotation != nullptr)
        instances.seams.setObjectRotation(object, f);
    else
        znSetObjectRotation(object, f);
}

void setRotationPacked(int object, const PackedQuat &p)
{
    // Each packed component is narrowed to int16_t for the packed rotation call.
    int16_t q[4] = {static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), static_cast<int16_t>(p.z),
                    static_cast<int16_t>(p.w)};
    if (instances.seams.setObjectRotationPacked != nullptr)
        instances.seams.setObjectRotationPacked(object, q);
    else
        znSetObjectRotationPacked(object, q);
}

// Hamilton product a x b.
Quat hamilton(const Quat &a, const Quat &b)
{
    // For unit quaternions the product rotates by b first, then by a.
    Quat p;
    p.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    p.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    p.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    p.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    return p;
}

// Animation orientation times world orientation; applyEntityNodeTransform multiplies the local
// orientation on the right of this.
Quat worldRotation(const Entity *e)
{
    Quat a, w;
    quatUnpack(a, e->animOrientation);
    quatUnpack(w, e->orientation);
    return hamilton(a, w);
}

// The EntitySlot the entity was spawned from and its parent's chains,
// when every handle is in range; nullptr otherwise.
EntitySlot *spawnSlot(Entity *e)
{
    if (e == nullptr || e->entitySlot < 0 || e->parent == nullptr)
        return nullptr;
    Entity *parent = e->parent;
    // The parent's object chain must be in range because attachToParentNode reads the parent's
    // object slot at the spawn slot's parent slot.
    if (parent->objectChain < 0 || static_cast<uint32_t>(parent->objectChain) >= entityLib.config.objectSlots)
        return nullptr;
    if (e->nodeChain < 0 || static_cast<uint32_t>(e->nodeChain) >= entityLib.config.nodeSlots)
        return nullptr;
    return parent->entityChain >= 0 ? getEntitySlot(parent->entityChain, e->entitySlot) : nullptr;
}

// Allocates one node slot per object slot and one child slot per child entity, then fills each
// node's objects. With copies the main object is added to the node's scene as a new object;
// without, the node shares the object slot's own handle. The aux object is added either way. When
// node allocation fails, nodeChain keeps the negative result, and the child chain is still created
// before the early return.
void fillNodes(Entity *e, bool copies)
{
    int chain = createNodeSlots(e->objectCount, -1);
    e->nodeChain = static_cast<int16_t>(chain);
    if (chain >= 0)
        initNodeSlots(e->objectChain, chain);
    e->childChain = static_cast<int16_t>(createChildSlots(e->entityCount, -1));
    if (chain < 0)
        return;
    for (int i = 0; i < e->objectCount; ++i) {
        // A slot missing in either chain is skipped, and that node keeps what initNodeSlots put
        // there.
        ObjectSlot *o = e->objectChain >= 0 ? getObjectSlot(e->objectChain, i) : nullptr;
        NodeSlot *n = getNodeSlot(chain, i);
        if (o == nullptr || n == nullptr)
            continue;
        n->object = static_cast<int16_t>(copies ? addToScene(n->scene, o->object) : o->object);
        n->auxObject = static_cast<int16_t>(addToScene(n->scene, o->auxObject));
    }
}

// Releases the nodes' objects before deleting the node slots. Negative chains are skipped, so this
// does nothing for chains that were never created.
void releaseSlots(Entity *e)
{
    if (e->nodeChain >= 0) {
        releaseNodeSlotObjects(e->nodeChain, 0, 1);
        deleteNodeSlots(e->nodeChain, 0, 1);
    }
    if (e->childChain >= 0)
        deleteChildSlots(e->childChain, 0, 1);
}

void killChildren(Entity *e)
{
    if (instances.seams.killAllChildren != nullptr)
        instances.seams.killAllChildren(e);
    else
        killAllChildren(e);
}

// Copies the instance's behaviour flags, position and, when asked, orientation into the entity.
// Each one stays unchanged when its seam is null or reports nothing. Speed tracks are zeroed so
// the entity does not keep moving from its old speed at the new spot.
void placeAtInstance(Entity *e, int instance, bool withOrientation)
{
    const EntityInstanceSeams &s = instances.seams;
    if (s.getInstanceFlags != nullptr)
        e->behaviour = s.getInstanceFlags(e->level, instance);
    Vec4 *p = s.getInstancePositionPtr != nullptr ? s.getInstancePositionPtr(e->level, instance) : nullptr;
    if (p != nullptr)
        e->position = *p;
    if (withOrientation && s.getInstanceOrientation != nullptr) {
        PackedQuat q;
        if (s.getInstanceOrientation(e->level, instance, &q))
            e->orientation = q;
    }
    for (SpeedTrack &t : e->speedTracks)
        t.speed = 0;
}

Entity *focusOf(Entity *e)
{
    if (e->level == nullptr || stepSeams().focusEntity == nullptr)
        return nullptr;
    return stepSeams().focusEntity(e->level);
}

void retrackCamera(Entity *e, Entity *focus)
{
    // The camera re-tracks only when the focus entity's attach target is this entity's instance.
    if (focus != nullptr && focus->attachTarget == e->instance && instances.seams.cameraTrackInstances != nullptr)
        instances.seams.cameraTrackInstances(focus);
}

bool instanceUsed(Entity *e, int instance)
{
    // Negative instances and a null seam both count as unused, which makes both restart functions
    // return early.
    return instance >= 0 && instances.seams.isInstanceUsed != nullptr &&
           instances.seams.isInstanceUsed(e->level, instance) != 0;
}

} // namespace

void setEntityInstanceSeams(const EntityInstanceSeams *seams)
{
    // A null pointer resets to an all-null table, so every call falls back to its default.
    instances.seams = seams != nullptr ? *seams : EntityInstanceSeams{};
}

const EntityInstanceSeams &instanceSeams()
{
    return instances.seams;
}

// Returns 1 for any non-null entity. attachNodeSlots and attachToParentNode read the node chain
// that fillNodes has just built, so fillNodes must run first.
int createEntityInstance(Entity *e)
{
    if (e == nullptr)
        return 0;
    fillNodes(e, true);
    attachNodeSlots(e);
    attachToParentNode(e);
    return 1;
}

// The nodes share the object slots' objects, and nothing is attached to the scene graph or to the
// parent.
int createEntityInstanceFlat(Entity *e)
{
    if (e == nullptr)
        return 0;
    fillNodes(e, false);
    return 1;
}

void destroyEntityInstance(Entity *e)
{
    if (e == nullptr)
        return;
    // Children are killed and links undone while the chains still exist; releaseSlots runs last
    // because detaching reads the node chain.
    killChildren(e);
    detachNodeSlots(e);
    detachFromParentNode(e);
    releaseSlots(e);
}

void releaseEntityInstance(Entity *e)
{
    if (e == nullptr)
        return;
    // Kills children and frees the slots without detaching the node slots or the parent link.
    killChildren(e);
    releaseSlots(e);
}

void attachToParentNode(Entity *e)
{
    EntitySlot *slot = spawnSlot(e);
    if (slot == nullptr)
        return;
    NodeSlot *first = getNodeSlot(e->nodeChain, 0);
    if (first == nullptr)
        return;
    Entity *parent = e->parent;
    int s = slot->parentSlot, n = slot->parentNode;
    NodeSlot *parentNode = (s >= 0 && parent->nodeChain >= 0) ? getNodeSlot(parent->nodeChain, s) : nullptr;
    if ((slot->entitySlotFlags & 0x2) != 0 && parentNode != nullptr) {
        ObjectSlot *po = getObjectSlot(parent->objectChain, s);
        // Rejects a negative child index and attaching an object under itself.
        if (n < 0 || po == nullptr || (po->slotFlags & 1) == 0 || po->object == first->object)
            return;
        int target = getChildNodeId(parentNode->object, n);
        // A null attach seam or a zero result falls through to clearing the flag.
        if (engineSeams().attachObject != nullptr && engineSeams().attachObject(target, first->object) != 0) {
            first->nodeFlags |= NODE_ATTACHED;
            e->position = parent->position;
            return;
        }
    }
    first->nodeFlags &= static_cast<uint8_t>(~NODE_ATTACHED);
}

// Undoes only an attachment that attachToParentNode marked. Once the parent node and both indices
// are valid, the flag is cleared even when the detach seam is null.
void detachFromParentNode(Entity *e)
{
    EntitySlot *slot = spawnSlot(e);
    if (slot == nullptr)
        return;
    NodeSlot *first = getNodeSlot(e->nodeChain, 0);
    if (first == nullptr || (first->nodeFlags & NODE_ATTACHED) == 0)
        return;
    int s = slot->parentSlot, n = slot->parentNode;
    NodeSlot *parentNode = (s >= 0 && e->parent->nodeChain >= 0) ? getNodeSlot(e->parent->nodeChain, s) : nullptr;
    if (parentNode == nullptr || s == -1 || n == -1)
        return;
    if (engineSeams().detachObject != nullptr)
        engineSeams().detachObject(getChildNodeId(parentNode->object, n), first->object);
    first->nodeFlags &= static_cast<uint8_t>(~NODE_ATTACHED);
}

void setNodePositionFromEntity(Entity *e, NodeSlot *node)
{
    if (e == nullptr || node == nullptr)
        return;
    float p[3] = {e->position.x, e->position.y, e->position.z};
    if (instances.seams.setObjectPosition != nullptr)
        instances.seams.setObjectPosition(node->object, p);
    else
        znSetObjectPosition(node->object, p);
}

// While the entity follows an attach target, only the packed local orientation is written.
// Otherwise (animation x world) x local is sent, which equals the product in the header's order
// because the Hamilton product is associative.
void applyEntityNodeTransform(Entity *e, NodeSlot *node)
{
    if (e == nullptr || node == nullptr)
        return;
    if (e->attachTarget >= 0) {
        setRotationPacked(node->object, e->localOrientation);
        return;
    }
    Quat l;
    quatUnpack(l, e->localOrientation);
    setRotation(node->object, hamilton(worldRotation(e), l));
}

// Like applyEntityNodeTransform, but the free case leaves out the local orientation.
void applyOrientationToNode(Entity *e, NodeSlot *node)
{
    if (e == nullptr || node == nullptr)
        return;
    if (e->attachTarget >= 0)
        setRotationPacked(node->object, e->localOrientation);
    else
        setRotation(node->object, worldRotation(e));
}

void updateEntityNodeTransforms(Entity *e)
{
    if (e == nullptr)
        return;
    Entity *source = e;
    // When bit 0x2 of the spawn slot's flags is set, the parent's pose and scale are written into
    // this entity's nodes instead of its own.
    if (e->entitySlot >= 0 && e->parent != nullptr && e->parent->entityChain >= 0) {
        EntitySlot *slot = getEntitySlot(e->parent->entityChain, e->entitySlot);
        if (slot != nullptr && (slot->entitySlotFlags & 0x2) != 0)
            source = e->parent;
    }
    int oh = e->objectChain, nh = e->nodeChain;
    // Object and node chains are walked in step. The walk stops at the end of the shorter chain or
    // at the first missing slot, and nodes marked NODE_ATTACHED are skipped, since
    // attachToParentNode hung them under the parent's node.
    while (oh >= 0 && nh >= 0) {
        ObjectSlot *o = getObjectSlot(oh, 0);
        NodeSlot *n = getNodeSlot(nh, 0);
        if (o == nullptr || n == nullptr)
            break;
        if ((n->nodeFlags & NODE_ATTACHED) == 0) {
            applyEntityNodeTransform(source, n);
            setNodePositionFromEntity(source, n);
            // Scale per axis is the unpacked entity scale times the object slot's scale, with w
            // fixed at 1. For example, an unpacked 2 on an object scaled 0.5 gives 1.
            float s[4] = {unpackFloatSM(source->scale[0]) * o->scaleX, unpackFloatSM(source->scale[1]) * o->scaleY,
                          unpackFloatSM(source->scale[2]) * o->scaleZ, 1.0f};
            if (instances.seams.setObjectScale != nullptr)
                instances.seams.setObjectScale(n->object, s);
            else
                znSetObjectScale(n->object, s);
            if (engineSeams().updateObjectMatrix != nullptr)
                engineSeams().updateObjectMatrix(n->object);
        }
        oh = getNextObjectSlotIndex(oh);
        nh = getNextNodeSlotIndex(nh);
    }
}

void resetEntityPadState(Entity *e)
{
    if (e == nullptr)
        return;
    // Both pads are zeroed, then their three and-masks are set to 0xFFFF so every one of the 16
    // bits passes through.
    PadState *pads[2] = {&e->pad1, &e->pad2};
    for (PadState *p : pads) {
        *p = PadState{};
        p->andMask1 = p->andMask2 = p->andMask3 = 0xFFFF;
    }
}

void resetEntityTracks(Entity *e)
{
    if (e == nullptr)
        return;
    for (SpeedTrack &t : e->speedTracks) {
        t.speed = 0;
        t.accel = 0;
        t.impulse = 0;
    }
    for (AngleTrack &t : e->angleTracks) {
        t.speed = 0;
        t.accel = 0;
        t.impulse = 0;
        t.value = 0.0f;
    }
}

// Does nothing without a focus entity or when the checkpoint instance is unused. Unlike
// restartAtInstance, it also takes the instance's orientation and points the target at the
// checkpoint's next instance, while targetAux keeps the checkpoint itself.
void restartAtCheckpoint(Entity *e)
{
    if (e == nullptr)
        return;
    Entity *focus = focusOf(e);
    if (focus == nullptr || !instanceUsed(e, e->checkpoint))
        return;
    placeAtInstance(e, e->checkpoint, true);
    // The checkpoint's next instance becomes the target, none (-1)
    // included; without a configuration the target stays.
    int16_t next = -1;
    if (instances.seams.getCheckpointNextInstance != nullptr &&
        instances.seams.getCheckpointNextInstance(e->level, e->checkpoint, &next) != 0)
        e->target = next;
    e->targetAux = e->checkpoint;
    updateEntityNodeTransforms(e);
    retrackCamera(e, focus);
}

// Takes the instance's flags and position but not its orientation, and makes the instance itself
// the target. The focus is looked up only after the move; without one, the camera step is skipped.
void restartAtInstance(Entity *e, int instance)
{
    if (e == nullptr || !instanceUsed(e, instance))
        return;
    placeAtInstance(e, instance, false);
    e->target = static_cast<int16_t>(instance);
    updateEntityNodeTransforms(e);
    retrackCamera(e, focusOf(e));
}

// First unlinks every object slot whose parent slot is objectSlot, then clears the body and attack
// node indices of that slot's animations. A negative objectSlot still runs the unlink pass,
// matching slots whose parentSlot equals it, but skips the animation pass.
void clearObjectSlotLinks(Entity *e, int objectSlot)
{
    if (e == nullptr || e->objectChain < 0)
        return;
    for (int h = e->objectChain; h >= 0; h = getNextObjectSlotIndex(h)) {
        ObjectSlot *o = getObjectSlot(h, 0);
        if (o == nullptr)
            break;
        if (o->parentSlot == objectSlot) {
            o->parentSlot = -1;
            o->parentNode = -1;
        }
    }
    ObjectSlot *target = objectSlot >= 0 ? getObjectSlot(e->objectChain, objectSlot) : nullptr;
    if (target == nullptr)
        return;
    int ah = target->animChain;
    // The walk stops at animCount or at the end of the chain, whichever comes first.
    for (int i = 0; i < target->animCount && ah >= 0; ++i, ah = getNextAnimSlotIndex(ah)) {
        AnimSlot *a = getAnimSlot(ah, 0);
        if (a == nullptr)
            break;
        a->bodyNode = -1;
        a->attackNode = -1;
    }
}
