// The craft shooter's collision reactions: the checkpoint grid that moves
// enemy ships along their way-point lists (attack, family 5), the power-up
// capsules that raise a player ship's weapon level (body, family 4) and
// the removal of shots that have left the view (map, family 6).
// registerShooterCollisions (controllers.h) registers the four in their data
// order.
//
// Each gets the entity whose volume met the other and the other entity
// (0 for the map reaction); it returns 0 when the entity is not of its
// kind and 1 otherwise.
#pragma once

struct Entity;
struct NodeSlot;

// A checkpoint: the craft heading for it takes the next list entry.
int COL_Checkgrid(Entity *self, NodeSlot *node, void *other);
// A capsule: its points to the player; the ship one weapon level up.
int COL_Powerup(Entity *self, NodeSlot *node, void *other);
// A capsule: its points to the player; the ship at the top level.
int COL_MegaPowerup(Entity *self, NodeSlot *node, void *other);
// Any kind: a shot made at run time that left the view is removed.
int COL_ShootProjectile(Entity *self, NodeSlot *node, void *arg);
