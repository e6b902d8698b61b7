// The menu entries' controllers. A menu is a set of scroll holders, one of
// which the player controls (entity flag bit 30); pad presses during a
// selection animation are held in the third OR mask until its end, when
// control passes to the neighbour the entry names (choiceB up, choiceA
// down) and THROW sets the action state the scroll kind activates on.
#include "controllers/anm_controllers.h"

#include "controllers/anm_controllers_local.h"
#include "entity/targeting.h"
#include "kinds/scroll.h"
#include "level/instance_runtime.h"

namespace {

constexpr int MENU_CHOICE_FRAME = 16;

// Hands the player's control from an entry to the entity of an instance;
// an instance without a live entity (or the entry itself) keeps it.
void passSelection(Entity *from, int instance)
{
    Entity *to = getInstanceEntity(instance);
    if (to == nullptr || to == from)
        return;
    to->flags |= ENTITY_FLAG_PLAYER;
    if (anm::levelInEditMode()) {
        to->flags |= 0x1;
        from->flags &= ~0x1u;
    }
    to->stateBits |= STATE_MENU_CHOICE;
    from->flags &= ~ENTITY_FLAG_PLAYER;
    from->stateBits &= ~STATE_MENU_CHOICE;
}

} // namespace

namespace anm {

void holdMenuDirection(PadState &pad)
{
    if ((pad.current & PAD_UP) != 0)
        pad.orMask3 = (uint16_t)((pad.orMask3 | PAD_UP) & ~PAD_DOWN);
    else if ((pad.current & PAD_DOWN) != 0)
        pad.orMask3 = (uint16_t)((pad.orMask3 | PAD_DOWN) & ~PAD_UP);
}

void takeMenuChoice(ScrollEntity *e)
{
    uint16_t held = e->pad1.current;
    e->pad1.orMask3 &= (uint16_t)~(PAD_UP | PAD_DOWN);
    int chosen = (held & PAD_UP) != 0 ? e->choiceB : (held & PAD_DOWN) != 0 ? e->choiceA : -1;
    if (chosen >= 0)
        passSelection(e, chosen);
}

} // namespace anm

using namespace anm;

namespace {

// Holds the pad's UP, DOWN and THROW for the rest of the animation; when
// decide is set, takes the choice instead of moving.
int menuStep(ScrollEntity *e, NodeSlot *node, bool decide)
{
    PadState &pad = e->pad1;
    holdMenuDirection(pad);
    if ((pad.current & PAD_THROW) != 0)
        pad.orMask3 |= PAD_THROW;
    if (!decide) {
        motionStep(e, node, false);
        return 1;
    }
    takeMenuChoice(e);
    if ((pad.current & PAD_THROW) != 0)
        e->stateBits |= STATE_THROW;
    return 1;
}

} // namespace

// An entry that flies toward its target instance.
int ANM_Move(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_SCROLL)
        return 0;
    if (node == nullptr || e->target < 0)
        return 1;
    turnTowardInstance(e, e->target, 1, 0);
    SpeedTrack &z = e->speedTracks[2];
    z.speed = (int16_t)(z.speed - z.turnRate);
    motionStep(e, node, false);
    return 1;
}

int ANM_MenuTransition(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_SCROLL)
        return 0;
    if (node == nullptr)
        return 1;
    if (atEnd(node)) {
        unlockAnimation(e);
        return 1;
    }
    lockAnimation(e);
    motionStep(e, node, false);
    return 1;
}

// The pad is blocked while the animation plays; at its end the entry
// presses THROW itself and so activates.
int ANM_MenuAuto(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_SCROLL)
        return 0;
    if (node == nullptr)
        return 1;
    e->pad1.andMask3 = 0;
    if (!atEnd(node)) {
        motionStep(e, node, false);
        return 1;
    }
    e->pad1.orMask3 |= PAD_THROW;
    e->stateBits = (e->stateBits & ~STATE_ANIM_LOCK) | STATE_THROW;
    e->behaviour &= (uint8_t)~ANIMATION_LOCK;
    e->pad1.andMask3 = 0xFFFF;
    return 1;
}

// The choice is taken at the end of the animation.
int ANM_MenuSelect(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_SCROLL)
        return 0;
    if (node == nullptr)
        return 1;
    return menuStep(static_cast<ScrollEntity *>(e), node, atEnd(node));
}

// The choice is taken in every step from frame 16 on.
int ANM_Menu(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_SCROLL)
        return 0;
    if (node == nullptr)
        return 1;
    return menuStep(static_cast<ScrollEntity *>(e), node, node->frame >= MENU_CHOICE_FRAME);
}
