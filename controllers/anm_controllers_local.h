// What the animation controllers' files share: the state and contact bits,
// the end-of-animation test, the motion step's two forms and the level
// conditions the dying controllers wait on.
#pragma once

#include <cstdint>

#include "entity/entity.h"
#include "entity/slot_pool.h"
#include "kinds/state_bits.h"

struct ScrollEntity;

namespace anm {

constexpr uint8_t CONTACT_STATE = 0x03;  // contact byte bits 0-1: 0 on the ground, 1 airborne
constexpr uint8_t ANIMATION_LOCK = 0x40; // contact byte bit 6
constexpr uint8_t DEAD_MARK = 0x04;      // contact byte bit 2
constexpr uint8_t LOWERED_MARK = 0x20;   // contact byte bit 5
constexpr uint8_t FACES_LEFT = 0x80;     // contact byte bit 7

constexpr uint16_t PAD_RIGHT = 1u << 0;
constexpr uint16_t PAD_LEFT = 1u << 1;
constexpr uint16_t PAD_UP = 1u << 2;
constexpr uint16_t PAD_DOWN = 1u << 3;
constexpr uint16_t PAD_THROW = 1u << 6;
constexpr uint16_t PAD_JUMP = 1u << 8;
constexpr uint16_t PAD_FIRE = 1u << 9;

// The node's frame counter has reached the animation's length.
inline bool atEnd(const NodeSlot *node)
{
    return node->frame >= node->length;
}

// The animation lock and state bit 25 mark a dying or transition
// animation while it runs.
inline void lockAnimation(Entity *e)
{
    e->behaviour |= ANIMATION_LOCK;
    e->stateBits |= STATE_ANIM_LOCK;
}

inline void unlockAnimation(Entity *e)
{
    e->behaviour &= (uint8_t)~ANIMATION_LOCK;
    e->stateBits &= ~STATE_ANIM_LOCK;
}

// The end of a dying animation: unlocked, marked dead, detached from its
// level instance and killed.
void dieNow(Entity *e);

// The full motion step; with skipAttached nothing happens while the node
// hangs on a parent node.
void motionStep(Entity *e, NodeSlot *node, bool skipAttached);

// Contact state (bits 0-1: 0 on the ground, 1 airborne) two steps back and
// one step back: a landing, and a landing or resting on the ground.
bool hasLanded(const Entity *e);
bool isLandedOrResting(const Entity *e);

// A sign-magnitude packed speed negated as a 16-bit value.
inline void negatePacked(int16_t &value)
{
    value = (int16_t)-value;
}

// The console is shown over the game.
bool consoleShown();
// The entity is the instance the level's map block selects.
bool isSelectedInstance(const Entity *e);
// The level is in its edit mode.
bool levelInEditMode();

// The swing of a capsule or logo: when the timer is out it is reloaded
// with twice its reload and the axis' nominal speed changes sign; the timer
// then counts down. bumpSpeed adds the nominal speed to the speed as
// packed 16-bit integers before the countdown.
void swingTimer(Entity *e, int axis, bool bumpSpeed);

// A menu's choice memory: UP or DOWN of the pad's current bits (UP
// first) is held in its third OR mask, the other let go.
void holdMenuDirection(PadState &pad);
// A menu's decision: the held direction is let go, and the neighbour it
// names (UP choiceB, DOWN choiceA) takes the player's control and state
// bit 2 from the entry (in the edit mode the pad-reading bit too); a
// neighbour without a live entity, or the entry itself, leaves it.
void takeMenuChoice(ScrollEntity *e);

} // namespace anm
