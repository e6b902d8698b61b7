// What the brick-breaker's collision reactions and capsule effects share:
// walking a kind's active entities, the entities they make during play and
// the ball speeds kept in the nominal speeds of the first two tracks.
#pragma once

#include <cstdint>

#include "entity/entity.h"
#include "kinds/character.h"
#include "kinds/kind_template.h"
#include "platform/motion_track.h"

namespace breaker {

// Calls fn on every entity of a kind that is still active, as the active
// array of the last compaction lists them (entities made meanwhile are
// not visited).
template <class Fn>
void forEachActive(uint32_t kind, Fn fn)
{
    uint32_t n = 0;
    Entity **list = activeEntitiesOfKind(kind, &n);
    for (uint32_t i = 0; i < n; i++)
        if (isEntityActive(list[i]))
            fn(list[i]);
}

// An entity made during play joins the level of `from`: its level and
// input devices, and never the player's control.
void joinLevelOf(Entity *e, const Entity *from);

// A ball's speed magnitudes: along y the first track's nominal speed,
// along x the second's.
inline float nominalSpeed(const SpeedTrack &track)
{
    return unpackTrackValue(track.turnRate);
}

inline void setNominalSpeed(SpeedTrack &track, float value)
{
    track.turnRate = packTrackValue(value);
}

} // namespace breaker
