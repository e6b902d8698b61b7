// The three general minds any configuration can name: "MIND_DEFAULT" hands
// the entity to the level's per-step hook, "ROAD" does nothing and
// "CAM_VIEWER" flies a camera with both players' pads.
#pragma once

struct Entity;
struct NodeSlot;

int MIND_DEFAULT(Entity *self, NodeSlot *node, void *arg);
int ROAD(Entity *self, NodeSlot *node, void *arg);
int CAM_VIEWER(Entity *self, NodeSlot *node, void *arg);
