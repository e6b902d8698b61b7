// The game list of collision controllers: what happens when two entities
// touch (damage, pushes, trigger zones, pick-ups, events, checkpoints) and
// how entities meet the level's map and other entities' meshes. The
// reactions of the attack (5) and body (4) families are called with (the
// attacker or the zone, its node slot, the other entity); a null other
// does nothing. A reaction that serves one kind of its own entity returns 0
// for any other kind; the rest return 1. The map (6) and entity (7)
// colliders are declared in map_colliders.h and shape_colliders.h.
#pragma once

#include <cstdint>

struct Entity;
struct NodeSlot;

// Damage (attack family): the victim dies, loses a hit point, is pushed.
int COL_Death(Entity *self, NodeSlot *node, void *other);
int COL_Blast(Entity *self, NodeSlot *node, void *other);
int COL_BlastPulse(Entity *self, NodeSlot *node, void *other);
int COL_Pulse(Entity *self, NodeSlot *node, void *other);
int COL_BlastBoth(Entity *self, NodeSlot *node, void *other);
int COL_BlastBothPulse(Entity *self, NodeSlot *node, void *other);
// A checkpoint reached (attack family; self must be a checkpoint).
int COL_Checkpoint(Entity *self, NodeSlot *node, void *other);
// Trigger zones (body family): the pad of the entity that enters.
int COL_MaskJoy(Entity *self, NodeSlot *node, void *other);
int COL_EnableJoy(Entity *self, NodeSlot *node, void *other);
int COL_Cinematic(Entity *self, NodeSlot *node, void *other);
int COL_Start(Entity *self, NodeSlot *node, void *other);
int COL_End(Entity *self, NodeSlot *node, void *other);
// Pick-ups (body family; self must be a capsule, the other a player).
int COL_Weapon2(Entity *self, NodeSlot *node, void *other);
int COL_Weapon3(Entity *self, NodeSlot *node, void *other);
int COL_Grenades(Entity *self, NodeSlot *node, void *other);
int COL_ExtraLife(Entity *self, NodeSlot *node, void *other);
// Events.
int COL_EventBlast(Entity *self, NodeSlot *node, void *other);
int COL_EventCorner(Entity *self, NodeSlot *node, void *other);
int COL_EventCornerJump(Entity *self, NodeSlot *node, void *other);
int COL_CreateEntity(Entity *self, NodeSlot *node, void *other);

// The push of the pulse reactions: the attacker's animation push vector,
// turned from the attacker's frame into the victim's, added to the
// victim's track speeds.
void pushEntity(Entity *attacker, NodeSlot *node, Entity *victim);
// The rotation matrix rows of a packed orientation (s = 2 / |q|^2, 0 for a
// zero quaternion): turning by R^T takes a vector of the entity's frame
// into the world, by R from the world into the frame.
void orientationRows(float rows[3][3], const Entity *entity);
// Points straight onto the score of the player (or both) whose entity e
// is, bypassing the level's cap and best score.
void addDirectScore(const Entity *e, uint32_t points);
// Adds v to the speeds of an entity's x, y and z tracks, as values.
void addTrackSpeeds(Entity *entity, const float v[3]);
