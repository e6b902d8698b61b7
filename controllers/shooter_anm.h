// The craft shooter's animation controllers (family 0): the turrets, the
// phantom ships, the player's ship, the enemy ships and the shots. After
// ENV_CRAFT has chosen the animation they turn the held pad actions into
// speeds on the three speed tracks and move the entity along its
// orientation; enemy ships and shots also climb or dive toward player 1's
// ship, and shots and turrets spin through their animation orientation.
// registerShooterAnmControllers (controllers.h) registers the seven in their
// data order.
//
// Each returns 0 without effect for a kind it does not serve and 1
// otherwise; a missing node slot returns 1 at once.
#pragma once

struct Entity;
struct NodeSlot;

// Every kind but cameras: stops holding UP, lets RIGHT, LEFT and JUMP pass,
// moves (unless hung on a parent node) and spins.
int ANM_Turet(Entity *self, NodeSlot *node, void *arg);
// Backgrounds: flies along -y at its maximum less its nominal speed, at
// its maximum with UP held.
int ANM_CraftPhantom(Entity *self, NodeSlot *node, void *arg);
// Crafts and smoke: UP/DOWN and RIGHT/LEFT step the y and x speeds.
int ANM_Craft(Entity *self, NodeSlot *node, void *arg);
// Enemy ships made at run time, while the level has a focus camera.
int ANM_CraftNmi(Entity *self, NodeSlot *node, void *arg);
// As ANM_CraftNmi; the node's object takes the local orientation as its
// rotation instead of the node transform.
int ANM_CraftBig(Entity *self, NodeSlot *node, void *arg);
// Projectiles: the enemies' shots.
int ANM_TirCraftNmi(Entity *self, NodeSlot *node, void *arg);
// Projectiles: the player's shots, which keep accelerating.
int ANM_TirCraftHero(Entity *self, NodeSlot *node, void *arg);
