// The brick-breaker's collision reactions: the bar returning a ball at an
// angle that depends on where it hit, the balls bouncing off and scoring
// bricks and dropping capsules, the burning ball passing through bricks,
// the weapon shot, and the wandering enemy among the bricks. The capsule
// effects the bar takes are in breaker_capsules.h (registerCapsuleEffects);
// registerBreakerCollisions (controllers.h) registers these.
//
// Each is called by the collision step with (self, self's first node
// slot, the other entity); it returns 0 when self is not of the kind it
// serves and 1 otherwise (a missing other returns 1 at once).
#pragma once

#include <cstdint>

struct Entity;
struct NodeSlot;

// The bar's attack reaction (self a craft, other a ball).
int COL_barBreaker(Entity *self, NodeSlot *node, void *other);
// A ball's attack reaction against a brick or the wandering enemy.
int COL_ballBreaker(Entity *self, NodeSlot *node, void *other);
// A burning ball's: bricks with more than 10 hits left as a ball's,
// others burnt through with an explosion.
int COL_ballBurn(Entity *self, NodeSlot *node, void *other);
// A weapon shot's attack reaction.
int COL_ballWeapon1(Entity *self, NodeSlot *node, void *other);
// The wandering enemy's body reaction: destroyed by the bar, turned away
// by bricks.
int COL_nmiBreaker(Entity *self, NodeSlot *node, void *other);

// True when an active setting bound to a level instance of 1100..1999
// has the configuration `handle` in its instance record; false for a
// negative handle.
bool levelHasBrickWithConfig(int handle);

// The capsule configuration a drop choice (0..15) names on the current
// level: "ind", "exp" and "exit" give way to another capsule where they
// could not work.
const char *capsuleForChoice(int choice);
// The percent chance of a drop for the player now playing:
// 68 + 2 x ((level number + 1) / 10).
int32_t capsuleDropChance(void);
