// An entity's node instances: the node and child slots a spawned entity
// gets, their objects in the scene and under the parent's node, the
// per-step transform written into them, the spawn resets and the restart
// of an entity at a level instance.
#pragma once

#include <cstdint>

struct Entity;
struct NodeSlot;
struct PackedQuat;
struct Vec4;

// Services of the 3D engine and of child entities (null: the engine's or
// the entity library's own function) and of the level's instance table
// (null: the result noted).
struct EntityInstanceSeams {
    int (*addObjectToScene)(int scene, int object);
    void (*setObjectRotation)(int object, const float q[4]);
    void (*setObjectRotationPacked)(int object, const int16_t q[4]);
    void (*setObjectPosition)(int object, const float p[3]);
    void (*setObjectScale)(int object, const float s[4]);
    void (*killAllChildren)(Entity *entity);
    int (*isInstanceUsed)(Entity *level, int instance);                          // 0
    uint8_t (*getInstanceFlags)(Entity *level, int instance);                    // 0
    Vec4 *(*getInstancePositionPtr)(Entity *level, int instance);                // nullptr
    int (*getInstanceOrientation)(Entity *level, int instance, PackedQuat *out); // 0: unchanged
    // 1 and the instance the checkpoint's configuration names next (-1
    // when it names none) in *next; 0 when the instance is no checkpoint or
    // its configuration slot is not in use.
    int (*getCheckpointNextInstance)(Entity *level, int instance, int16_t *next);
    void (*cameraTrackInstances)(Entity *camera);
};
void setEntityInstanceSeams(const EntityInstanceSeams *seams); // nullptr clears
const EntityInstanceSeams &instanceSeams();

int createEntityInstance(Entity *entity);
int createEntityInstanceFlat(Entity *entity);
void destroyEntityInstance(Entity *entity);
void releaseEntityInstance(Entity *entity);
void attachToParentNode(Entity *entity);
void detachFromParentNode(Entity *entity);

void setNodePositionFromEntity(Entity *entity, NodeSlot *node);
// Rotation = animation x world x local orientation, or the local one alone
// while the entity follows an attach target.
void applyEntityNodeTransform(Entity *entity, NodeSlot *node);
void applyOrientationToNode(Entity *entity, NodeSlot *node);
// Rotation, position and scale of every free node, and its matrices.
void updateEntityNodeTransforms(Entity *entity);

void resetEntityPadState(Entity *entity);
void resetEntityTracks(Entity *entity);
void restartAtCheckpoint(Entity *entity);
void restartAtInstance(Entity *entity, int instance);
void clearObjectSlotLinks(Entity *entity, int objectSlot);
