#include "controllers/shooter_collisions.h"

#include "controllers/controllers.h"
#include "controllers/shooter_minds.h"
#include "controllers/shooter_minds_local.h"
#include "entity/controller.h"
#include "kinds/craft.h"
#include "level/instance_runtime.h"
#include "level/level.h"

using namespace craft;

namespace {

// The capsule's points go straight to the score of the player whose ship
// took it (the level's cap on scores is not applied); the capsule is
// marked as reacted. nullptr when the other is no player's ship.
Entity *collectCapsule(Entity *capsule, Entity *ship)
{
    if (ship == nullptr || (ship->flags & ENTITY_FLAG_PLAYER) == 0)
        return nullptr;
    LevelManager *level = currentLevel;
    if (level != nullptr && ship->instance >= 0) {
        for (int p = 0; p < 2; p++)
            if (ship->instance == level->playerInstance[p])
                level->playerScore[p] += capsule->points;
    }
    capsule->stateBits |= STATE_HIT;
    return ship;
}

// One weapon level up from the lowest level held; nothing at the top
// level or without any level.
bool raiseWeaponLevel(Entity *ship)
{
    if (ship->stateBits & STATE_WEAPON_TOP)
        return false;
    for (int level = 0; level < WEAPON_LEVELS - 1; level++) {
        uint64_t held = stateBit(WEAPON_LEVEL_BITS[level]);
        if (ship->stateBits & held) {
            ship->stateBits = (ship->stateBits & ~held) | stateBit(WEAPON_LEVEL_BITS[level + 1]);
            return true;
        }
    }
    return false;
}

} // namespace

void registerShooterCollisions(void)
{
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(COL_Checkgrid, CTRL_ATTACK),
        CONTROLLER_ROW(COL_Powerup, CTRL_BODY),
        CONTROLLER_ROW(COL_MegaPowerup, CTRL_BODY),
        CONTROLLER_ROW(COL_ShootProjectile, CTRL_MAP),
    };
    registerControllerRows(rows);
}

int COL_Checkgrid(Entity *self, NodeSlot *, void *other)
{
    if (self == nullptr || self->kind != KIND_CHECKPOINT)
        return 0;
    CraftEntity *ship = asCraft(static_cast<Entity *>(other));
    if (ship == nullptr || ship->craftModeWords[0] != self)
        return 1;
    // The list's end and its commands are the ship's mind's to handle.
    if (ship->mindStep >= WAYPOINT_LIST_SIZE)
        return 1;
    uint8_t entry = ship->craftTargets[ship->mindStep];
    if (entry >= WAYPOINT_PAUSE)
        return 1;
    if (entry == (uint8_t)self->entitySlot)
        ship->craftModeWords[1] = self;
    ship->craftModeWords[0] = nullptr;
    ship->mindStep++;
    return 1;
}

int COL_Powerup(Entity *self, NodeSlot *, void *other)
{
    if (self == nullptr || self->kind != KIND_BONUS)
        return 0;
    Entity *ship = collectCapsule(self, static_cast<Entity *>(other));
    if (ship != nullptr && raiseWeaponLevel(ship))
        ship->stateBits |= STATE_ANIM_LOCK;
    return 1;
}

int COL_MegaPowerup(Entity *self, NodeSlot *, void *other)
{
    if (self == nullptr || self->kind != KIND_BONUS)
        return 0;
    Entity *ship = collectCapsule(self, static_cast<Entity *>(other));
    if (ship != nullptr)
        ship->stateBits |= STATE_WEAPON_TOP;
    return 1;
}

int COL_ShootProjectile(Entity *self, NodeSlot *, void *)
{
    if (self != nullptr && (self->flags & ENTITY_FLAG_OUT_OF_VIEW) != 0 && self->instance < 0 && isEntityActive(self))
        detachInstanceEntity(self);
    return 1;
}
