// What the craft shooter's animations, minds and collision reactions share:
// the pad actions they press and hold, player 1's ship, the weapon ladder
// in the state bits, and the world position of an entity's first node.
#pragma once

#include <cstdint>

#include "entity/entity.h"
#include "kinds/state_bits.h"
#include "platform/input.h"

namespace craft {

// The ten weapon levels, lowest first, one state bit each; the last is the
// top level.
constexpr int WEAPON_LEVELS = 10;
constexpr int WEAPON_LEVEL_BITS[WEAPON_LEVELS] = {19, 20, 21, 22, 23, 40, 41, 42, 43, 44};
constexpr uint64_t STATE_WEAPON_TOP = stateBit(44);

// Weapon level 1 or 2 as the minds select it: that level's bit alone among
// the levels 1 to 5 (the higher levels are left as they are).
inline void selectWeaponLevel(Entity *e, int level)
{
    e->stateBits = (e->stateBits & ~STATE_WEAPON_LEVELS_LOW) | stateBit(WEAPON_LEVEL_BITS[level - 1]);
}

// The entity of the level's player-1 instance; nullptr when there is none.
Entity *playerOne();

// The world position of the 3D object of the entity's first node slot;
// nullptr when the entity, the node or the object is missing.
const float *firstNodePosition(const Entity *e);

} // namespace craft
