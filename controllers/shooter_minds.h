// The craft shooter's minds (family 2). Like a player's pad they press
// actions in padState1: UP drives a ship forward through its animation,
// THROW fires the weapon its weapon-level state bits select. Enemy ships
// fly an ordered list of way-points with small commands in it (pause,
// weapon change, teleport); shots aim ahead of player 1's ship, missiles
// lock on the nearest ship, turrets aim and fire while player 1 is inside
// their box, add-ons read the player's pads, phantoms face their target
// and bonus carriers chase player 1's ship.
// The shooter's capsules drift toward player 1's height and bounce inside
// the field the slot camera sees.
// registerShooterMinds (controllers.h) registers them in their data order.
//
// Each returns 0 for a kind it does not serve, -1 where noted for an
// entity the level script placed, and 1 otherwise.
#pragma once

#include <cstdint>

struct Entity;
struct NodeSlot;

// The entries of a ship's way-point list (craftTargets).
constexpr int WAYPOINT_LIST_SIZE = 16;
constexpr uint8_t WAYPOINT_PAUSE = 190;    // face player 1 until the timer runs out
constexpr uint8_t WAYPOINT_WEAPON_1 = 191; // weapon level 1, THROW toggled
constexpr uint8_t WAYPOINT_WEAPON_2 = 192; // weapon level 2, THROW toggled
constexpr uint8_t WAYPOINT_TELEPORT = 193; // jump onto the next way-point
constexpr uint8_t WAYPOINT_END = 255;      // 194..254 are skipped

// Phantom ships (backgrounds): face the start of their target instance.
int CRAFT_PHANTOM(Entity *self, NodeSlot *node, void *arg);
// Shots (projectiles): aim once, ahead of player 1's ship.
int PROJECTILE_CRAFT(Entity *self, NodeSlot *node, void *arg);
// Enemy ships (crafts) made at run time: the way-point list; -1 for a
// placed ship.
int CRAFT_NMI(Entity *self, NodeSlot *node, void *arg);
// Bonus carriers (bonuses) made at run time: toward player 1; -1 placed.
int CRAFT_BONUS(Entity *self, NodeSlot *node, void *arg);
// Ship add-ons (crafts): the entity's own devices, as for a player.
int CRAFT_ADDON(Entity *self, NodeSlot *node, void *arg);
// Missiles made at run time: lock on the nearest ship ahead; -1 placed.
int CRAFT_MISSILE(Entity *self, NodeSlot *node, void *arg);
// Turret bases (crafts): face their target, fire while player 1 is near.
int TURET_BASE(Entity *self, NodeSlot *node, void *arg);
// Turret cannons (crafts): follow player 1, fire while it is near.
int TURET_CANON(Entity *self, NodeSlot *node, void *arg);
// Capsules (bonuses): toward player 1's height; their direction factors
// turn at the field's edges seen from the slot camera.
int BONUS_SHOOT(Entity *self, NodeSlot *node, void *arg);
