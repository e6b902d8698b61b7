/*
 * Runs one entity's step in a fixed order: save the position, gather input (pads, live edit input
 * or the mind), rotate the contact and state history, turn the three orientations, then animate.
 * Level, console, key and camera questions go through the seam table in stepState, whose null
 * entries give neutral answers. The same state holds the step counter and its restart count.
 */
#include "entity/entity_step.h"

#include "entity/controller.h"
#include "entity/entity.h"
#include "entity/motion.h"
#include "entity/object_resources.h"
#include "entity/slot_pool.h"
#include "platform/input.h"

namespace {

struct StepState {
    uint32_t stepCounter;
    uint32_t counterRestarts;
    EntityStepSeams seams;
};

StepState stepState;

bool consoleShown()
{
    return stepState.seams.consoleShown != nullptr && stepState.seams.consoleShown() != 0;
}

// Runs the mind; with the suspension test a missing mind or suspended
// minds clear the pad instead.
void runMind(Entity *e, bool suspensionTest)
{
    ControllerFn mind = getControllerByIndex(e->mindCtrl, CTRL_MIND);
    // With the suspension test, a missing mind or the level's minds-suspended flag clears pad1
    // instead; without it a missing mind simply does nothing.
    if (suspensionTest) {
        uint32_t flags = 0;
        if (e->level != nullptr && stepState.seams.levelFlags != nullptr)
            flags = stepState.seams.levelFlags(e->level);
        if (mind == nullptr || (flags & LEVEL_FLAG_MINDS_SUSPENDED) != 0) {
            e->pad1.current = 0;
            return;
        }
    }
    if (mind != nullptr)
        mind(e, getNodeSlot(e->nodeChain, 0), nullptr);
}

bool mayTakeLiveInput(Entity *e)
{
    const EntityStepSeams &s = stepState.seams;
    if ((e->flags & ENTITY_FLAG_MARKED) == 0)
        return false;
    int held = s.keyHeld != nullptr ? s.keyHeld(KEY_RIGHT_SHIFT) : isKeyDown(KEY_RIGHT_SHIFT);
    if (held != 0 || consoleShown())
        return false;
    // A missing cursor or focus entity, or a missing mode seam, imposes no limit.
    Entity *cursor = s.editCursor != nullptr ? s.editCursor(e->level) : nullptr;
    if (cursor != nullptr && s.cursorPointerMode != nullptr && s.cursorPointerMode(cursor) != 2)
        return false;
    Entity *focus = s.focusEntity != nullptr ? s.focusEntity(e->level) : nullptr;
    if (focus != nullptr && s.cameraMode != nullptr && (s.cameraMode(focus) & 7) > 4)
        return false;
    return true;
}

} // namespace

int readEntityPadsLive(Entity *e)
{
    if (!mayTakeLiveInput(e))
        return 0;
    readEntityPads(e);
    return 1;
}

namespace {

void inputPhase(Entity *e)
{
    int mode = 0;
    if (e->level != nullptr && stepState.seams.levelMode != nullptr)
        mode = stepState.seams.levelMode(e->level);
    if (mode == 1) {
        // In edit mode, when live input was not taken and the console is hidden, a marked entity's
        // pad is cleared and any other runs its mind under the suspension test; with the console
        // shown nothing changes.
        if (!readEntityPadsLive(e) && !consoleShown()) {
            if (e->flags & ENTITY_FLAG_MARKED)
                e->pad1.current = 0;
            else
                runMind(e, true);
        }
        return;
    }
    // Outside edit mode players read their pads and the mind still runs afterwards, unless the
    // console is shown.
    if (e->flags & ENTITY_FLAG_PLAYER)
        readEntityPads(e);
    if (!consoleShown())
        runMind(e, false);
}

// Turns one orientation: arrival snaps it to the target and clears its
// turning bit; otherwise the three tracks step and rebuild it.
void turnOrientation(Entity *e, PackedQuat &current, const PackedQuat &target, AngleTrack *tracks, uint32_t bit,
                     int shift)
{
    if ((e->flags & bit) == 0)
        return;
    // Three flag bits from the shift pick the controller: with shift 14 and flags 0x2000 | (3 <<
    // 14) the index is 3.
    int index = static_cast<int>((e->flags >> shift) & 7);
    if (turnTowardTarget(current, target, &tracks[0], &tracks[1], &tracks[2], index)) {
        current = target;
        e->flags &= ~bit;
        return;
    }
    updatePackedQuatFromAngleTracks(current, tracks[0], tracks[1], tracks[2]);
}

} // namespace

void setEntityStepSeams(const EntityStepSeams *seams)
{
    stepState.seams = seams != nullptr ? *seams : EntityStepSeams{};
}

const EntityStepSeams &stepSeams()
{
    return stepState.seams;
}

void readEntityPads(Entity *e)
{
    if (e->input1 != nullptr && e->input1->ops != nullptr && e->input1->ops->readPad != nullptr)
        e->input1->ops->readPad(e->input1, &e->pad1);
    if (e->input2 != nullptr && e->input2->ops != nullptr && e->input2->ops->readPad != nullptr)
        e->input2->ops->readPad(e->input2, &e->pad2);
}

uint32_t getStepCounter()
{
    return stepState.stepCounter;
}

void resetStepCounter()
{
    stepState.stepCounter = 0;
    ++stepState.counterRestarts;
}

uint32_t getStepCounterRestarts()
{
    return stepState.counterRestarts;
}

void advanceStepCounter()
{
    // Unsigned, so it wraps to 0 after 2^32 - 1 steps without counting a restart.
    ++stepState.stepCounter;
}

void stepEntityMotion(Entity *e)
{
    // The anim and local turns run first, so the character pad check below can only hold back the
    // world turn.
    turnOrientation(e, e->animOrientation, e->animTargetOrientation, &e->angleTracks[6], ENTITY_FLAG_TURN_ANIM, 24);
    turnOrientation(e, e->localOrientation, e->localTargetOrientation, &e->angleTracks[0], ENTITY_FLAG_TURN_LOCAL,
                    14);
    if (e->kind == KIND_CHARACTER) {
        uint16_t bits = e->pad1.current & 0xFF;
        // A character turns in the world only while pad1's low byte holds bit 0x1, or 0x2 when
        // behaviour bit 0x80 is set.
        uint16_t need = (e->behaviour & 0x80) ? 0x2 : 0x1;
        if ((bits & need) == 0)
            return;
    }
    turnOrientation(e, e->orientation, e->targetOrientation, &e->angleTracks[3], ENTITY_FLAG_TURN_WORLD, 19);
}

int stepEntityControllers(Entity *e)
{
    if (e == nullptr || e->input1 == nullptr)
        return 0;
    // Taken before input and animation move the entity; updateMoveDirectionFlags compares against
    // it.
    e->prevPosition = e->position;
    inputPhase(e);
    // The previous step's contacts move to lastContacts and the count restarts at 0 before the
    // animation step.
    e->lastContacts = e->contacts;
    e->contacts = 0;
    e->prevStateBits = e->stateBits;
    stepEntityMotion(e);
    // With the console shown, placed instances, craft and bosses take the console-shown path; all
    // others animate normally.
    if (consoleShown() && (e->instance >= 0 || e->kind == KIND_CRAFT || e->kind == KIND_BOSS))
        return animateEntityConsoleShown(e);
    return animateEntity(e, 1, 1);
}

Entity *latchEntityStateFlags(Entity *e)
{
    if (e == nullptr)
        return e;
    // Older first: copying behaviour into behaviourPrev first would lose the value behaviourPrev2
    // needs.
    e->behaviourPrev2 = e->behaviourPrev;
    e->behaviourPrev = e->behaviour;
    return e;
}

void updateMoveDirectionFlags(Entity *e)
{
    if (e == nullptr)
        return;
    // Bits 6 and 7 are kept; bits 0-5 are rebuilt, and camera and light kinds are left with none
    // of them.
    e->moveDirs &= 0xC0;
    if (e->kind == KIND_CAMERA || e->kind == KIND_LIGHT)
        return;
    const Vec4 &p = e->prevPosition, &q = e->position;
    // y always sets one bit (equal gives 0x20), while x and z set none when unchanged: moving from
    // (0,0,0) to (1,0,-1) gives 0x20 | 0x04 | 0x01 = 0x25.
    if (q.y < p.y)
        e->moveDirs |= 0x10;
    else
        e->moveDirs |= 0x20;
    if (q.x < p.x)
        e->moveDirs |= 0x08;
    else if (q.x > p.x)
        e->moveDirs |= 0x04;
    if (q.z < p.z)
        e->moveDirs |= 0x01;
    else if (q.z > p.z)
        e->moveDirs |= 0x02;
}
