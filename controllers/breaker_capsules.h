// The capsule effects: body reactions of a capsule (a bonus entity) that
// the bar catches. Each scores the capsule and marks it taken, then
// changes the bar, every ball (every active projectile, shots included) or
// every brick; the brick-breaker minds count the timers the effects
// restart and end them. A capsule is not taken by an entity that is not
// player-controlled or that is in its life-start state.
#pragma once

struct Entity;
struct NodeSlot;

// The bar one size wider or narrower (codes 0..4).
int COL_BigBar(Entity *self, NodeSlot *node, void *other);
int COL_SmallBar(Entity *self, NodeSlot *node, void *other);
// Every ball one size larger or smaller.
int COL_BigBall(Entity *self, NodeSlot *node, void *other);
int COL_SmallBall(Entity *self, NodeSlot *node, void *other);
// Every ball slower (halved, at least 5.0) or faster (2.0 more, below 40.0).
int COL_SlowBall(Entity *self, NodeSlot *node, void *other);
int COL_SpeedBall(Entity *self, NodeSlot *node, void *other);
// Every ball burning.
int COL_BurnBall(Entity *self, NodeSlot *node, void *other);
// The bar armed, without restarting its weapon timer.
int COL_Weapon1Ball(Entity *self, NodeSlot *node, void *other);
// The bar armed for the weapon's whole time.
int COL_WeaponBar(Entity *self, NodeSlot *node, void *other);
// The balls stick to the bar.
int COL_GlueBar(Entity *self, NodeSlot *node, void *other);
// The bar dies.
int COL_DeadBar(Entity *self, NodeSlot *node, void *other);
// The level ends.
int COL_ExitBar(Entity *self, NodeSlot *node, void *other);
// Every "brickindes" brick rebuilt as a "bexplos" brick, and back.
int COL_BrickExp(Entity *self, NodeSlot *node, void *other);
int COL_BrickInd(Entity *self, NodeSlot *node, void *other);
// One more ball beside every ball made at run time, leaving mirrored.
int COL_MultiBall(Entity *self, NodeSlot *node, void *other);
