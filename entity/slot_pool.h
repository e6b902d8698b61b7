// The six slot pools of the entity engine. A configuration holds chains of
// object slots (each with animation slots, each with controller entries)
// and entity slots (children to spawn); an entity holds a node slot per
// object slot and a child slot per entity slot. Handles are s16 pool
// indexes (negative: none); a chain is named by its first slot and linked
// through `next` indexes.
#pragma once

#include <cstdint>

#include "entity/controller.h"

struct Entity;

// Per entity, one per object slot; the record every controller receives.
struct NodeSlot {
    int16_t object;
    int16_t object2;
    int16_t prevAnim;
    int16_t anim;
    uint16_t frame;
    uint16_t length;
    int16_t next;
    int16_t index;
    uint16_t startLength;
    int16_t mask;
    int16_t scene;
    int16_t animChain;
    int16_t auxObject;
    uint8_t voice;
    uint8_t nodeFlags; // bit 0 used, 1 attached to a parent node, 2 voice playing, 3 out of view
};

constexpr uint8_t NODE_USED = 0x1;
constexpr uint8_t NODE_ATTACHED = 0x2;
constexpr uint8_t NODE_VOICE = 0x4;
constexpr uint8_t NODE_OUT_OF_VIEW = 0x8;

// Per configuration, one per 3D object of the entity.
struct ObjectSlot {
    float scaleX, scaleY, scaleZ;
    float scaleW;
    int16_t object;
    int16_t object2;
    int16_t parentSlot;
    int16_t parentNode;
    int16_t animChain;
    int16_t index;
    int16_t next;
    ControllerFn envFn;
    int16_t mask;
    int16_t scene;
    uint16_t animCount;
    int16_t auxObject;
    char sceneName[31];
    uint8_t slotFlags; // bit 0 used, bit 1 drawable
    char maskName[31];
    uint8_t startAnim;
    char scene2Name[32];
    int16_t rootMark;
    uint16_t envId;
};

// Per object slot, one per animation.
struct AnimSlot {
    float pushVector[4]; // the record's first 16 bytes: push of the pulse and conveyor controllers
    int16_t index;
    int16_t animHandle;
    int16_t next;
    ControllerFn attackFn;
    ControllerFn bodyFn;
    ControllerFn nodeFn;
    int16_t bodyNode;
    int16_t attackNode;
    int16_t sound;
    uint16_t soundFrame;
    float volumeScale;
    int16_t bodySize[3];
    int16_t attackSize[3];
    uint16_t animFlags; // bit 0 used, 1 loaded, 2-4 body shape, 5-7 attack shape, 8 sound, 9-10 sound mode
    int16_t ctrlChain;
    char animName[31];
    int8_t childGroup;
    char soundName[31];
    uint8_t ctrlCount;
    uint16_t attackId;
    uint16_t bodyId;
    uint16_t nodeId;
    int16_t bodyOffset[3];
};

constexpr uint16_t ANIM_USED = 0x1;
constexpr uint16_t ANIM_LOADED = 0x2;
constexpr uint16_t ANIM_SOUND_LOADED = 0x100;
inline int animBodyShape(const AnimSlot &a) { return (a.animFlags >> 2) & 7; }
inline int animAttackShape(const AnimSlot &a) { return (a.animFlags >> 5) & 7; }

// Per animation slot, one animation controller each.
struct CtrlSlot {
    int16_t next;
    ControllerFn fn;
    uint16_t ctrlId;
    uint16_t indexUsed; // index x 2, plus 1 when used
};

// Per configuration, one child entity each.
struct EntitySlot {
    float offset[4];
    float childScale[4];
    int32_t childOrientation[4];
    int32_t childLocalOrientation[4];
    float velocityStep[4];
    float positionStep[4];
    int16_t parentSlot;
    int16_t parentNode;
    int16_t chainLink;
    int16_t index;
    int16_t next;
    int16_t configHandle;
    int16_t recordingHandle;
    int16_t childValues[4]; // initial delay, burst count, spawn count, interval
    char recordingName[31];
    uint8_t entitySlotFlags; // bit 0 used, bits 1-3 spawn and kill rules
    char configName[31];
    uint8_t childKind;
    char targetName[32];
    int16_t childParams[4]; // three sign-magnitude PackedFloats and a pad word
};

// Per entity, one per entity slot.
struct ChildSlot {
    int16_t childState[4];
    int16_t next;
    int16_t index;
    uint16_t childFlags; // bit 0 used, bit 1 set by the child-entity code
};

// Node slots.
int allocNodeSlot();
NodeSlot *getNodeSlot(int chain, int k);
NodeSlot *getLastNodeSlot(int chain);
int getNextNodeSlotIndex(int handle);
int createNodeSlots(int n, int chain);
int deleteNodeSlots(int chain, int k, int whole);

// Child slots.
int allocChildSlot();
ChildSlot *getChildSlot(int chain, int k);
ChildSlot *getLastChildSlot(int chain);
int getNextChildSlotIndex(int handle);
int createChildSlots(int n, int chain);
int deleteChildSlots(int chain, int k, int whole);

// Object slots. Deleting unloads the scene, releases the mask and deletes
// the animation chain of each freed slot.
int allocObjectSlot();
ObjectSlot *getObjectSlot(int chain, int k);
ObjectSlot *getLastObjectSlot(int chain);
int getNextObjectSlotIndex(int handle);
int createObjectSlots(int n, int chain);
int deleteObjectSlots(int chain, int k, int whole);

// Animation slots, chained on an object slot's animChain.
int allocAnimSlot();
AnimSlot *getAnimSlot(int chain, int k);
AnimSlot *getLastAnimSlot(int chain);
int getNextAnimSlotIndex(int handle);
int createAnimSlots(int n, int objectSlot);
int deleteAnimSlots(int chain, int k, int whole);

// Controller entries, chained on the k-th animation slot of an object slot.
int allocCtrlSlot();
CtrlSlot *getCtrlSlot(int chain, int k);
CtrlSlot *getLastCtrlSlot(int chain);
int getNextCtrlSlotIndex(int handle);
int createCtrlSlots(int n, int objectSlot, int k);
int deleteCtrlSlots(int chain, int k, int whole);

// Entity slots. Deleting releases each freed slot's recording set and
// configuration slot.
int allocEntitySlot();
EntitySlot *getEntitySlot(int chain, int k);
EntitySlot *getLastEntitySlot(int chain);
int getNextEntitySlotIndex(int handle);
int createEntitySlots(int n, int chain);
int deleteEntitySlots(int chain, int k, int whole);

// Node-slot operations beyond the family.
void initNodeSlots(int objectChain, int nodeChain);
void releaseNodeSlotObjects(int chain, int k, int whole);
void attachNodeSlots(Entity *entity);
void attachNodeSlotsAlways(Entity *entity);
void markAttachedNodeSlots(Entity *entity);
void detachNodeSlots(Entity *entity);
void setNodeSlotsAnimation(Entity *entity, int index);

void initChildSlot(int childIndex, int entitySlotIndex);
// Position of the first object slot with a non-negative rootMark, 0 when none.
int findRootObjectSlot(int chain);
