// The map colliders (family 6): they keep an entity out of the level's
// block geometry, putting it on the ground, pushing it out of walls and
// stopping it under roofs. The level's entity pass runs an entity's map
// collider once per fixed step with (the entity, its first node slot, no
// other). A null node slot returns at once; the result is 1 when the
// collider ran to its end and 0 when it stopped early.
#pragma once

struct Entity;
struct NodeSlot;

// Ground, walls (every hit), roof: the walking figures.
int COLMAP_default(Entity *self, NodeSlot *node, void *arg);
// Ground only.
int COLMAP_ground(Entity *self, NodeSlot *node, void *arg);
// Walls and roof, no ground.
int COLMAP_wallRoof(Entity *self, NodeSlot *node, void *arg);
// Shots: ground, walls and roof set the hit bit; pass-through blocks are
// ignored; a shot that left the view without an instance is removed.
int COLMAP_projectile(Entity *self, NodeSlot *node, void *arg);
// Bounces on ground, walls and roof.
int COLMAP_grenade(Entity *self, NodeSlot *node, void *arg);
// One cell: ground, wall, roof.
int COLMAP_debris(Entity *self, NodeSlot *node, void *arg);
// Ground under a drop sphere.
int COLMAP_sphere(Entity *self, NodeSlot *node, void *arg);

// Block behaviour flag of blocks that shots pass through.
constexpr unsigned BLOCK_PASS_THROUGH = 0x10000;
// surfaceFlags bits the colliders set.
constexpr unsigned SURFACE_WALL = 0x2;
constexpr unsigned SURFACE_ROOF = 0x20000;
