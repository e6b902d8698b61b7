// Dying, blasting and the one-shot animations: each marks its animation as
// running (the animation lock and state bit 25) and decides at its end.
#include "controllers/anm_controllers.h"

#include "controllers/anm_controllers_local.h"
#include "level/level.h"

using namespace anm;

namespace {

// What a blast does when its animation ends with the lifetime out.
enum class LifeOut { Dead, State47, Reload48 };

// The blast animations that count a lifetime: at each end the animation
// is over; a lifetime that is not out counts down, an out one decides.
int blastLife(Entity *e, NodeSlot *node, LifeOut out)
{
    lockAnimation(e);
    if (!atEnd(node)) {
        motionStep(e, node, false);
        return 1;
    }
    unlockAnimation(e);
    e->stateBits &= ~STATE_HIT;
    if (e->lifeCounter != 0) {
        e->lifeCounter = (int16_t)(e->lifeCounter - 1);
        return 1;
    }
    switch (out) {
    case LifeOut::Dead:
        e->stateBits |= STATE_DEAD;
        break;
    case LifeOut::State47:
        if ((e->stateBits & STATE_SOLID) != 0) {
            e->stateBits |= STATE_DEAD;
        } else {
            e->lifeCounter = e->lifeLength;
            e->stateBits |= STATE_SOLID;
        }
        break;
    case LifeOut::Reload48:
        e->lifeCounter = e->lifeLength;
        e->stateBits |= stateBit(48);
        break;
    }
    return 1;
}

// The one-shot animations: running, they lock and move; at the end they
// unlock, clear the given state bits (and set `set`) and do not move.
int oneShot(Entity *e, NodeSlot *node, uint64_t clear, uint64_t set, bool moves)
{
    lockAnimation(e);
    if (!atEnd(node)) {
        if (moves)
            motionStep(e, node, false);
        return 1;
    }
    unlockAnimation(e);
    e->stateBits = (e->stateBits & ~clear) | set;
    return 1;
}

} // namespace

// A death: at its end the entity is marked dead and leaves its instance.
// The console's selected instance stays as it is while the console shows.
int ANM_Death(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    if (consoleShown() && isSelectedInstance(e))
        return 1;
    e->pad1.orMask3 &= (uint16_t)~(1u << 9);
    lockAnimation(e);
    if (node->frame == 0 && (e->kind == KIND_CHARACTER || e->kind == KIND_SETTING) &&
        (e->flags & ENTITY_FLAG_PLAYER) == 0 && currentLevel != nullptr)
        currentLevel->destroyedCount++;
    if (atEnd(node)) {
        dieNow(e);
        return 1;
    }
    motionStep(e, node, false);
    return 1;
}

int ANM_Blast(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    return oneShot(e, node, STATE_HIT | STATE_SOLID, STATE_DEAD, true);
}

int ANM_BlastLife(Entity *e, NodeSlot *node, void *)
{
    if (node == nullptr)
        return 1;
    return blastLife(e, node, LifeOut::Dead);
}

int ANM_BlastLifeState1(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    return blastLife(e, node, LifeOut::State47);
}

int ANM_BlastLifeState2(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    return blastLife(e, node, LifeOut::Reload48);
}

// A blast that bounces off the ground while it plays.
int ANM_BlastBounce(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    if (hasLanded(e))
        negatePacked(e->speedTracks[2].speed);
    return oneShot(e, node, STATE_HIT, STATE_DEAD, true);
}

int ANM_Powerup(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    return oneShot(e, node, stateBit(49) | stateBit(50), 0, true);
}

int ANM_Cinematic(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    return oneShot(e, node, STATE_START | STATE_END | STATE_CINEMATIC, 0, false);
}
