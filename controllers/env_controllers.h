// The four environment controllers (family 1): each turns an entity's pad
// words and contact flags into its state bits, then returns the animation
// that the node slot's mask picks from them. The bits are tabled in
// kinds/state_bits.h.
#pragma once

struct Entity;
struct NodeSlot;

// Pad bits 14 and 15 replace the state by the ground or airborne bit alone.
int ENV_TEST(Entity *self, NodeSlot *node, void *arg);
// The platform mode's characters: contacts, directions, fire, throw, jump.
int ENV_PABU(Entity *self, NodeSlot *node, void *arg);
// The craft mode's ships: directions, fire, throw, jump and the charged shot.
int ENV_CRAFT(Entity *self, NodeSlot *node, void *arg);
// The brick-breaker's objects: the animation choice alone, keeping the
// one-step event bits 38 and 39.
int ENV_ARKA(Entity *self, NodeSlot *node, void *arg);
