// The mesh and shape colliders (family 7): an entity acting as ground and
// walls for the others. In the entity pass each runs with (self, self's
// first node slot, the other entity) and moves the other. The mesh
// colliders test the other against the 3D objects of self's node slots
// (a box platform; a conveyor also pushes what stands on it); the shapes
// test it against self's own body volume and differ in whom they act on
// and how they push. 1 when the collider ran, 0 when it stopped early.
#pragma once

struct Entity;
struct NodeSlot;
struct Vec4;

int COLMESH_box(Entity *self, NodeSlot *node, void *arg);
int COLMESH_tapis(Entity *self, NodeSlot *node, void *arg);
int COLSHAPE_pab(Entity *self, NodeSlot *node, void *arg);
int COLSHAPE_sentinel(Entity *self, NodeSlot *node, void *arg);
int COLSHAPE_trash(Entity *self, NodeSlot *node, void *arg);
