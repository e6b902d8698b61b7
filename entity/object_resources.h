// Resources of a configuration's object slots (scenes, masks, animations,
// samples), the per-step animation of an entity's nodes, rebuilding an
// entity in place, child-node lookups and the scene loader's messages.
#pragma once

#include <cstdint>

#include "engine/records.h"

struct Entity;
struct NodeSlot;
struct ObjectSlot;
struct CollisionVolume;

// Services of the animation step. Entries for the 3D engine and the child
// groups default to the engine's and the entity library's own functions
// when null; the others do nothing (results noted).
struct EntityAnimSeams {
    int (*setObjectSequence)(int object, int sequence, int unused, ZnFrameCallback callback);
    int (*setObjectFrame)(int object, int frame, void *value);
    int (*getObjectAnimState)(int object, int out[2]);
    int (*sequenceLength)(int sequence); // -1 without a sequence
    void (*setObjectScale)(int object, const float s[4]);
    void (*setObjectPosition)(int object, const float p[3]);
    // The sample bank and positional voices of the level.
    int16_t (*loadSample)(const char *path);                            // -1
    int (*playPositionalSample)(Entity *entity, int sample, int mode, int arg); // 0
    void (*updatePositionalVoice)(Entity *entity, int voice, int arg);
    // Child entities of a node's child group.
    void (*killChildren)(Entity *entity, NodeSlot *node, int group);
    void (*resetChildSlots)(Entity *entity, NodeSlot *node, int group);
    void (*spawnChildEntity)(Entity *entity, NodeSlot *node, int group);
};
void setEntityAnimSeams(const EntityAnimSeams *seams); // nullptr clears
const EntityAnimSeams &animSeams();


// Data folders and extensions of the resources.
constexpr int FOLDER_SCENES = 3;
constexpr int FOLDER_ANIMATIONS = 4;
constexpr int FOLDER_MASKS = 7;
constexpr int FOLDER_SAMPLES = 8;

void loadObjectSlotResources(int objectChain);
void unloadObjectSlotResources(int objectChain);
// what: 0 scenes, 1 environment controller, 2 mask.
void reloadObjectSlotResource(ObjectSlot *slot, int what);
void unloadObjectSlotResource(ObjectSlot *slot, int what);
// what: 0 animation, 1 animation controllers, 2 node, 3 body, 4 attack
// controller, 5 sample.
void reloadAnimSlotResource(ObjectSlot *slot, int animSlot, int what);

// One animation step of every node; returns 1.
int animateEntity(Entity *entity, int runChildren, int runEnvironment);
int animateEntityConsoleShown(Entity *entity);
// The node callback handed to the 3D engine; context is the (entity, node
// slot, object slot) of the step that posed the object.
int nodeControllerTrampoline(ZnObject *object, void *context);

// The animation a mask selects for the state bits; 0 for a negative handle.
int selectAnimationByState(int mask, uint64_t stateBits);

// Removes and spawns the entity again with its position and orientations.
void respawnEntity(Entity *entity);
void respawnEntityKeepPose(Entity *entity);
void reloadEntityResources(Entity *entity);
void reloadEntityObjectSlot(Entity *entity, int what, int k);

// Child k of an object's chain (0 the object itself); -1 when none.
int getChildNodeId(int object, int k);
int findChildNodeId(int object, int k);
// out receives the object's name (at least ZN_NAME_SIZE bytes).
int getChildNodeName(char *out, int object, int k);
int getChildNodeNameOrNone(char *out, int object, int k);

void printSceneLoadError(int code, const char *name);
