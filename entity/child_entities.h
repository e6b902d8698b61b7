// Child entities: the bursts an entity's animations spawn from the
// EntitySlot records of its configuration, their per-entity timers
// (ChildSlots), their launch and their killing; and the steering helpers
// of the same module (aiming a child at a player, joining a character to
// the nearest checkpoint path).
#pragma once

#include <cstdint>

#include "platform/vecmath.h"

struct Entity;
struct NodeSlot;
struct EntitySlot;
struct ZnPrimitiveGroup;

// EntitySlot flag bits.
constexpr uint8_t CHILD_ATTACHED = 0x02;
constexpr uint8_t CHILD_REARM = 0x04;
constexpr uint8_t CHILD_KILL_WITH_ANIM = 0x08;
constexpr uint8_t CHILD_NODE_ROTATION = 0x10;
constexpr uint8_t CHILD_TURN_VELOCITY = 0x20;
constexpr uint8_t CHILD_AIM_AT_PLAYER = 0x40;
// ChildSlot flag bit: the timers are armed.
constexpr uint16_t CHILD_SLOT_ARMED = 0x02;

// Level, kind and 3D engine services of the module. A null entry gives the
// result noted beside it, or the engine's own function.
struct EntityChildSeams {
    Entity *(*getPlayerEntity)(Entity *level, int player); // nullptr
    // Writes links[which] and startLinks[which] of an instance record.
    void (*setInstanceLink)(Entity *level, int instance, int which, int value);
    // Copies a side bit (bit 7) into the record's startFlags and flags.
    void (*setInstanceSideBit)(Entity *level, int instance, int set);
    // A checkpoint's first (0) or second (1) path link; -1.
    int (*checkpointPathLink)(Entity *checkpoint, int which);
    // World matrix of child node n of an object (0 the object itself);
    // null: the engine's object, nullptr when there is none.
    const float *(*nodeMatrix)(int object, int n);
    // World matrix of an object by index; null: the engine's.
    const float *(*objectTransform)(int object);
};
void setEntityChildSeams(const EntityChildSeams *seams); // nullptr clears
const EntityChildSeams &childSeams();

// The node slot arguments only have to be non-null.
void resetChildSlots(Entity *entity, NodeSlot *node, int record);
void spawnChildEntity(Entity *entity, NodeSlot *node, int record);
Entity *createChildEntity(Entity *parent, NodeSlot *node, const EntitySlot *record, const Quat &orientation,
                          const Vec3 &positionOffset, const Vec3 &velocityOffset, int index);
void killChildren(Entity *entity, NodeSlot *node, int record);
void killAllChildren(Entity *entity);
void killSpawnedChildren();
// Gives the child stopping impulses from start toward a player's root
// node; velocity and turn are not used.
void aimAtPlayerNode(Vec3 *velocity, Entity *child, Entity *entity, const Vec4 &start, const Quat *turn);
void joinNearestWaypoint(Entity *entity);
int hasMaterialInObjects(Entity *entity, const ZnPrimitiveGroup *group);
