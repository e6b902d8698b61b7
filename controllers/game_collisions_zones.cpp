// Reactions of zones, capsules and events: trigger zones that close and
// open the pad of whoever enters, the pick-ups of weapons, grenades and
// lives, and the event entities of the platform levels.
#include "controllers/game_collisions.h"

#include "entity/child_entities.h"
#include "entity/entity.h"
#include "entity/entity_queries.h"
#include "kinds/bonus.h"
#include "kinds/character.h"
#include "kinds/craft.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "level/level.h"
#include "level/level_flow.h"
#include "platform/input.h"

namespace {

constexpr uint16_t PAD_THROW = 1u << ACTION_THROW;
constexpr uint16_t PAD_JUMP = 1u << ACTION_JUMP;
constexpr uint8_t CORNER_EVENT = 0x10;
// Events out of the character's view: beyond 1012 units (about 89
// degrees) of its facing.
constexpr int CORNER_CONE = 1012;

// Who a zone acts on.
enum ZoneRule { ZONE_PLAYER_BACKGROUND, ZONE_PLAYER_BACKGROUND_CAMERA };

bool zoneAccepts(const Entity *other, ZoneRule rule)
{
    if (other == nullptr)
        return false;
    if (isPlayerControlled(other) || other->kind == KIND_BACKGROUND)
        return true;
    return rule == ZONE_PLAYER_BACKGROUND_CAMERA && other->kind == KIND_CAMERA;
}

// State bits for the entities of both players.
void markPlayers(uint64_t bits)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    for (int p = 0; p < 2; p++)
        if (Entity *e = getInstanceEntity(level->playerInstance[p]))
            e->stateBits |= bits;
}

// A capsule touched by a player-controlled entity; nullptr when either
// side does not qualify (result: the reaction's return value).
Entity *pickUp(Entity *self, void *arg, int &result)
{
    result = asBonus(self) != nullptr ? 1 : 0;
    Entity *other = static_cast<Entity *>(arg);
    if (result == 0 || !isPlayerControlled(other))
        return nullptr;
    return other;
}

// The gifts are added without a bound: they wrap at their fields' widths.
int pickUpWeapon(Entity *self, void *arg, uint64_t weapon)
{
    int result;
    Entity *other = pickUp(self, arg, result);
    if (other == nullptr)
        return result;
    const BonusEntity *capsule = asBonus(self);
    addDirectScore(other, capsule->points);
    self->stateBits |= STATE_HIT;
    if (CharacterEntity *character = asCharacter(other))
        character->ammo = (uint16_t)(character->ammo + capsule->ammoBonus);
    else if (CraftEntity *craft = asCraft(other))
        craft->hudCount = (uint16_t)(craft->hudCount + capsule->ammoBonus);
    other->stateBits = (other->stateBits & ~STATE_WEAPON_LEVELS_LOW) | weapon;
    return 1;
}

int cornerEvent(Entity *self, void *arg, uint64_t extra)
{
    Entity *other = static_cast<Entity *>(arg);
    if (other == nullptr || other->kind != KIND_CHARACTER || isInViewCone(other, &self->position, CORNER_CONE))
        return 1;
    other->behaviour |= CORNER_EVENT;
    other->stateBits |= extra;
    return 1;
}

} // namespace

int COL_MaskJoy(Entity *, NodeSlot *, void *arg)
{
    Entity *other = static_cast<Entity *>(arg);
    if (zoneAccepts(other, ZONE_PLAYER_BACKGROUND_CAMERA))
        other->pad1.andMask2 = 0;
    return 1;
}

int COL_EnableJoy(Entity *, NodeSlot *, void *arg)
{
    Entity *other = static_cast<Entity *>(arg);
    if (!zoneAccepts(other, ZONE_PLAYER_BACKGROUND_CAMERA))
        return 1;
    if (isPlayerControlled(other))
        startLevelBanner(30, 60);
    other->pad1.andMask2 = 0xFFFF;
    other->pad1.orMask2 = 0;
    return 1;
}

int COL_Cinematic(Entity *, NodeSlot *, void *arg)
{
    Entity *other = static_cast<Entity *>(arg);
    if (!zoneAccepts(other, ZONE_PLAYER_BACKGROUND_CAMERA))
        return 1;
    other->pad1.andMask2 = 0;
    markPlayers(STATE_CINEMATIC);
    return 1;
}

int COL_Start(Entity *, NodeSlot *, void *arg)
{
    Entity *other = static_cast<Entity *>(arg);
    if (!zoneAccepts(other, ZONE_PLAYER_BACKGROUND))
        return 1;
    other->pad1.andMask2 = 0xFFFF;
    markPlayers(STATE_START | STATE_ANIM_LOCK);
    return 1;
}

int COL_End(Entity *, NodeSlot *, void *arg)
{
    Entity *other = static_cast<Entity *>(arg);
    if (!zoneAccepts(other, ZONE_PLAYER_BACKGROUND_CAMERA))
        return 1;
    other->pad1.andMask2 = 0;
    markPlayers(STATE_END | STATE_ANIM_LOCK);
    return 1;
}

int COL_Weapon2(Entity *self, NodeSlot *, void *arg)
{
    return pickUpWeapon(self, arg, stateBit(20));
}

int COL_Weapon3(Entity *self, NodeSlot *, void *arg)
{
    return pickUpWeapon(self, arg, stateBit(21));
}

int COL_Grenades(Entity *self, NodeSlot *, void *arg)
{
    int result;
    Entity *other = pickUp(self, arg, result);
    if (other == nullptr)
        return result;
    const BonusEntity *capsule = asBonus(self);
    self->stateBits |= STATE_HIT;
    if (CharacterEntity *character = asCharacter(other)) {
        character->pad1.andMask3 |= PAD_THROW;
        character->grenades = (uint8_t)(character->grenades + capsule->grenadeBonus);
    } else if (CraftEntity *craft = asCraft(other)) {
        craft->pad1.andMask3 |= PAD_JUMP;
        craft->hudSubCount = (uint8_t)(craft->hudSubCount + capsule->grenadeBonus);
    }
    addDirectScore(other, capsule->points);
    return 1;
}

int COL_ExtraLife(Entity *self, NodeSlot *, void *arg)
{
    int result;
    Entity *other = pickUp(self, arg, result);
    if (other == nullptr)
        return result;
    const BonusEntity *capsule = asBonus(self);
    addPlayerScore(capsule->points);
    self->stateBits |= STATE_HIT;
    // Player 1's entity gives the lives to whoever's turn it is (both
    // players may share one entity); player 2's to player 2. One entity
    // that is both gets them once.
    LevelManager *level = currentLevel;
    if (level == nullptr || other->instance < 0)
        return 1;
    int player = -1;
    if (other->instance == level->playerInstance[0])
        player = level->currentPlayer == 0 ? 0 : 1;
    else if (other->instance == level->playerInstance[1])
        player = 1;
    if (player >= 0)
        level->playerLives[player] = (uint8_t)(level->playerLives[player] + capsule->lifeBonus);
    return 1;
}

int COL_EventBlast(Entity *self, NodeSlot *, void *arg)
{
    if (isPlayerControlled(static_cast<Entity *>(arg)))
        self->stateBits |= STATE_HIT;
    return 1;
}

int COL_EventCorner(Entity *self, NodeSlot *, void *arg)
{
    return cornerEvent(self, arg, 0);
}

int COL_EventCornerJump(Entity *self, NodeSlot *, void *arg)
{
    return cornerEvent(self, arg, STATE_CORNER_JUMP);
}

int COL_CreateEntity(Entity *self, NodeSlot *node, void *arg)
{
    if (!isPlayerControlled(static_cast<Entity *>(arg)) || node == nullptr)
        return 1;
    resetChildSlots(self, node, 0);
    spawnChildEntity(self, node, 0);
    return 1;
}
