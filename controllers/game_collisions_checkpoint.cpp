// COL_Checkpoint: an entity reaches a checkpoint. The first entity that is
// not a player binds the checkpoint and has its settings applied; every
// entity restarts there after a lost life, may be sent to the respawn
// instance, and takes the next way-point of the path in its direction.
#include <cstring>

#include "controllers/game_collisions.h"
#include "entity/entity.h"
#include "entity/targeting.h"
#include "kinds/character.h"
#include "kinds/checkpoint.h"
#include "kinds/craft.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "platform/input.h"
#include "platform/motion_track.h"

namespace {

constexpr uint8_t FACES_LEFT = 0x80;
constexpr uint32_t ENTITY_FLAG_TURN_SMOOTHLY = 1u << 17;

void stopTracks(Entity *e)
{
    for (SpeedTrack &t : e->speedTracks)
        t.speed = 0;
}

// The end of a path: the entity stops and can no longer press toward it.
void endPath(Entity *other, const Entity *cp)
{
    other->pad1.andMask3 &= (uint16_t)~(1u << ((other->behaviour & FACES_LEFT) ? ACTION_LEFT : ACTION_RIGHT));
    stopTracks(other);
    other->targetAux = cp->instance;
    other->target = -1;
}

// The recording marker of the level's recorded instance; 1 when the
// reaction ends here.
int recordingMarker(const Entity *cp, const Entity *other)
{
    LevelManager *level = currentLevel;
    if (cp->instance >= 0 || other->instance != level->recordedInstance || level->recordingOn == 0)
        return 0;
    if (level->replayOn != 0) {
        level->replayOn = 0;
        killEntity(level->replayMarker);
        level->replayMarker = nullptr;
        finishLevelRecording();
    }
    return 1;
}

// The exit of a checkpoint passed by the entity it is bound to; 1 when the
// reaction ends here (a demo).
int exitThrough(Entity *cp, const Entity *other)
{
    LevelManager *level = currentLevel;
    const CheckpointEntity *c = asCheckpoint(cp);
    if ((level->flags & ENTITY_FLAG_PARENT_MODE) == (LEVEL_MODE_EDIT << 1) ||
        (c->settings.settingsB & CHECKPOINT_B_EXIT) == 0)
        return 0;
    if (level->gameType == GAME_DEMO)
        return 1;
    forgetCraftBricks(level->currentPlayer == 0 ? 0 : 1);
    if ((other->stateBits & STATE_END) && (level->levelFlags & LEVEL_FLAG_START) == 0) {
        char name[sizeof level->nextLevelName];
        if (checkpointLevelName(cp, name, sizeof name)) {
            std::memcpy(level->nextLevelName, name, sizeof name);
            startLevelSwitch(LEVEL_SWITCH_EXIT);
        }
    }
    return 0;
}

void applyCheckpoint(Entity *cp)
{
    checkpointApply(cp);
    checkpointStorePlayerState(cp);
}

} // namespace

int COL_Checkpoint(Entity *cp, NodeSlot *, void *arg)
{
    CheckpointEntity *c = asCheckpoint(cp);
    if (c == nullptr)
        return 0;
    Entity *other = static_cast<Entity *>(arg);
    if (other == nullptr || currentLevel == nullptr || recordingMarker(cp, other))
        return 1;
    const CheckpointSettings &s = c->settings;
    if (cp->target < 0) {
        if (!isPlayerControlled(other)) {
            cp->target = other->instance;
            applyCheckpoint(cp);
        }
    } else if (cp->target == other->instance) {
        if (other->target == cp->instance)
            applyCheckpoint(cp);
        else if (exitThrough(cp, other))
            return 1;
    }
    other->checkpoint = cp->instance;
    if (s.respawn >= 0) {
        if (Entity *spawnAt = getInstanceEntity(s.respawn)) {
            other->position = spawnAt->position;
        } else if (InstanceRecord *r = getInstanceRecord(s.respawn)) {
            std::memcpy(&other->position, r->position, sizeof other->position);
        }
    }
    const bool sameWay = (other->behaviour & FACES_LEFT) == (cp->behaviour & FACES_LEFT);
    if (other->kind == KIND_CRAFT) {
        if (isPlayerControlled(other) && cp->target < 0)
            return 1;
        if (s.next >= 0) {
            other->targetAux = cp->instance;
            other->target = s.next;
            int turning = isPlayerControlled(other) ? (other->flags & ENTITY_FLAG_TURN_SMOOTHLY) != 0 : 1;
            turnTowardInstance(other, s.next, FACING_TURN_Z, turning);
        }
    }
    if (other->kind == KIND_CAMERA) {
        int way = sameWay ? s.next : s.previous;
        if (way >= 0) {
            other->targetAux = cp->instance;
            other->target = (int16_t)way;
        } else {
            endPath(other, cp);
        }
        return 1;
    }
    if (unpackTrackValue(other->speedTracks[1].speed) > 0.0f) {
        int way = sameWay ? s.previous : s.next;
        if (way >= 0) {
            other->target = cp->instance;
            other->targetAux = (int16_t)way;
        } else {
            other->targetAux = -1;
            other->target = cp->instance;
            stopTracks(other);
        }
    } else {
        int way = sameWay ? s.next : s.previous;
        if (way >= 0) {
            other->targetAux = cp->instance;
            other->target = (int16_t)way;
            turnTowardInstance(other, way, FACING_TURN_Z, (other->flags & ENTITY_FLAG_TURN_SMOOTHLY) != 0);
        } else {
            endPath(other, cp);
        }
    }
    return 1;
}
