#include "controllers/env_controllers.h"

#include "controllers/controllers.h"
#include "engine/posing.h"
#include "entity/controller.h"
#include "entity/entity.h"
#include "entity/entity_seams.h"
#include "entity/object_resources.h"
#include "entity/slot_pool.h"
#include "kinds/state_bits.h"
#include "level/level.h"

namespace {

constexpr uint16_t PAD_EDITOR_MODE = 1u << ACTION_EDITOR_MODE;
constexpr uint16_t PAD_UNDEFINED_000 = 1u << 14;
constexpr uint16_t PAD_UNDEFINED_001 = 1u << 15;

// Contact byte bits.
constexpr uint8_t CONTACT_STATE = 0x03;
constexpr uint8_t CONTACT_DEAD_MARK = 0x04;
constexpr uint8_t CONTACT_CORNER = 0x18;
constexpr uint8_t CONTACT_CORNER_EVENT = 0x10; // bits 3-4 = 0b10
constexpr uint8_t CONTACT_LOWERED = 0x20;
constexpr uint8_t CONTACT_LOCK = 0x40;
constexpr uint8_t CONTACT_FACES_LEFT = 0x80;
// Direction bits of moveDirs.
constexpr uint8_t MOVED_DOWN = 0x01;
constexpr uint8_t MOVED_UP = 0x02;
// The level's node slot holding the charge gauge, and the gauge's margin.
constexpr int CHARGE_GAUGE_NODE = 33;
constexpr int CHARGE_MARGIN = 96;

void setBits(uint64_t &bits, uint64_t mask, bool on)
{
    if (on)
        bits |= mask;
    else
        bits &= ~mask;
}

bool isPlayer(const Entity *e)
{
    return (e->flags & ENTITY_FLAG_PLAYER) != 0;
}

// The animation the node slot's mask picks; then the animation lock bit
// follows the contact byte and the one-step pad override is reset.
int chooseAnimation(Entity *self, NodeSlot *node)
{
    int mask = node != nullptr ? node->mask : -1;
    int chosen = partSeams().selectAnimationByState != nullptr
                     ? partSeams().selectAnimationByState(mask, self->stateBits)
                     : selectAnimationByState(mask, self->stateBits);
    setBits(self->stateBits, STATE_ANIM_LOCK, (self->behaviour & CONTACT_LOCK) != 0);
    self->pad1.andMask1 = 0xFFFF;
    self->pad1.orMask1 = 0;
    return chosen;
}

// One pad axis: the first direction held sets its bit and clears the
// other's (and `firstEnds`); else the second sets its bit and ends the
// firing stance; a direction not held clears its bit.
void readAxis(uint64_t &bits, bool first, uint64_t firstBit, uint64_t firstEnds, bool second, uint64_t secondBit)
{
    if (first) {
        bits = (bits | firstBit) & ~(secondBit | firstEnds);
        return;
    }
    bits &= ~firstBit;
    if (second)
        bits = (bits | secondBit) & ~STATE_FIRING_STANCE;
    else
        bits &= ~secondBit;
}

// Directions, fire, THROW, jump and pad bit 7: what the platform and the
// craft environments read the same way.
void readActions(Entity *self)
{
    uint64_t &bits = self->stateBits;
    const PadState &pad = self->pad1;
    uint16_t held = pad.current;
    // DOWN wins over UP and keeps the firing stance; LEFT wins over RIGHT.
    readAxis(bits, held & PAD_DOWN, STATE_DOWN, 0, held & PAD_UP, STATE_UP);
    readAxis(bits, held & PAD_LEFT, STATE_LEFT, STATE_FIRING_STANCE, held & PAD_RIGHT, STATE_RIGHT);

    // A player's hero with the single-shot weapon fires once per press.
    bool singleShot = self->kind == KIND_CHARACTER && isPlayer(self) && (bits & STATE_WEAPON) != 0;
    bool fire = singleShot ? ((pad.pressed | pad.orMask3) & PAD_FIRE) != 0 : (held & PAD_FIRE) != 0;
    if (fire)
        bits |= STATE_FIRE | STATE_FIRE_LATCH | STATE_FIRING_STANCE;
    else
        bits &= ~STATE_FIRE;

    if (held & PAD_THROW)
        bits = (bits | STATE_THROW) & ~STATE_FIRING_STANCE;
    else
        bits &= ~STATE_THROW;

    if (bits & STATE_ANIM_LOCK) {
        if ((bits & STATE_STANDING) == 0) {
            if (held & PAD_JUMP)
                bits = (bits | STATE_JUMP) & ~STATE_FIRING_STANCE;
            else
                bits &= ~STATE_JUMP;
        }
    } else if (((pad.pressed | pad.orMask3) & PAD_JUMP) != 0) {
        bits = (bits | STATE_JUMP) & ~STATE_FIRING_STANCE;
    } else {
        bits &= ~STATE_JUMP;
    }
    if ((held & PAD_JUMP) == 0)
        bits &= ~STATE_JUMP;

    if (held & PAD_EDITOR_MODE)
        bits = (bits | STATE_EDITOR_MODE) & ~STATE_FIRING_STANCE;
    else
        bits &= ~STATE_EDITOR_MODE;
}

void markAlive(Entity *self)
{
    self->stateBits = (self->stateBits | STATE_ALWAYS) & ~STATE_NEVER;
    if (self->behaviour & CONTACT_DEAD_MARK)
        self->stateBits |= STATE_DEAD;
}

// Player 1's charged shot: the level's counter grows while FIRE is held
// and releases the shot when FIRE lets go after enough steps.
void stepChargedShot(Entity *self)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    NodeSlot *gauge = getNodeSlot(level->nodeChain, CHARGE_GAUGE_NODE);
    int anim[2] = {0, 0};
    if (gauge == nullptr || !znGetObjectAnimState(gauge->object, anim))
        return;
    int frames = anim[0];
    self->stateBits &= ~STATE_CHARGED_SHOT;
    if (self->instance != level->playerInstance[0])
        return;
    if (self->pad1.current & PAD_FIRE) {
        if (level->chargeCounter < frames - 1)
            level->chargeCounter++;
        return;
    }
    // Compared as unsigned words: a gauge shorter than the margin never fires.
    if ((uint32_t)(int32_t)level->chargeCounter > (uint32_t)(frames - CHARGE_MARGIN))
        self->stateBits |= STATE_CHARGED_SHOT;
    level->chargeCounter = 0;
}

} // namespace

int ENV_ARKA(Entity *self, NodeSlot *node, void *)
{
    if (self == nullptr)
        return 0;
    return chooseAnimation(self, node);
}

int ENV_TEST(Entity *self, NodeSlot *node, void *)
{
    if (self == nullptr)
        return 0;
    if (self->pad1.current & PAD_UNDEFINED_000)
        self->stateBits = STATE_GROUND;
    if (self->pad1.current & PAD_UNDEFINED_001)
        self->stateBits = STATE_AIRBORNE;
    return ENV_CTRL_DEFAULT(self, node, nullptr);
}

int ENV_PABU(Entity *self, NodeSlot *node, void *)
{
    if (self == nullptr)
        return 0;
    uint64_t &bits = self->stateBits;
    PadState &pad = self->pad1;
    int contact = self->behaviour & CONTACT_STATE;
    if (contact == 0) {
        bits = (bits | STATE_GROUND) & ~STATE_AIRBORNE;
    } else if (contact == 1) {
        bits = (bits | STATE_AIRBORNE) & ~STATE_GROUND;
        pad.orMask3 &= (uint16_t)~PAD_JUMP;
        self->behaviour &= (uint8_t)~CONTACT_LOCK;
    }
    if (isPlayer(self) && (pad.orMask3 & PAD_FIRE) == 0)
        bits &= ~STATE_KUNG_FU;
    readActions(self);
    markAlive(self);
    setBits(bits, STATE_STANDING, (self->behaviour & CONTACT_LOWERED) == 0);
    if (contact == 1) {
        bits &= ~STATE_STANDING;
        if (self->moveDirs & MOVED_DOWN)
            bits |= STATE_FALLING;
        if (self->moveDirs & MOVED_UP)
            bits &= ~STATE_FALLING;
    }
    if ((self->behaviour & CONTACT_CORNER) == CONTACT_CORNER_EVENT)
        bits |= STATE_CORNER;
    else
        bits &= ~(STATE_CORNER | STATE_CORNER_JUMP);
    setBits(bits, STATE_ANIM_LOCK, (self->behaviour & CONTACT_LOCK) != 0);
    setBits(bits, STATE_FACES_RIGHT, (self->behaviour & CONTACT_FACES_LEFT) == 0);
    if (bits & STATE_FALLING) {
        self->behaviour &= (uint8_t)~CONTACT_LOCK;
        bits &= ~STATE_ANIM_LOCK;
    }
    bool changed = bits != self->prevStateBits;
    if ((pad.orMask3 & PAD_THROW) && changed)
        pad.orMask3 &= (uint16_t)~PAD_THROW;
    bool keepsFire = isPlayer(self) && (bits & STATE_WEAPON) != 0;
    if (!keepsFire && (pad.orMask3 & PAD_FIRE) && changed)
        pad.orMask3 &= (uint16_t)~PAD_FIRE;
    return ENV_CTRL_DEFAULT(self, node, nullptr);
}

int ENV_CRAFT(Entity *self, NodeSlot *node, void *)
{
    if (self == nullptr)
        return 0;
    readActions(self);
    markAlive(self);
    if (isPlayer(self))
        stepChargedShot(self);
    if (!isPlayer(self) && self->parent != nullptr && isPlayer(self->parent))
        setBits(self->stateBits, STATE_CHARGED_SHOT, (self->parent->stateBits & STATE_CHARGED_SHOT) != 0);
    return ENV_CTRL_DEFAULT(self, node, nullptr);
}

void registerEnvControllers(void)
{
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(ENV_TEST, CTRL_ENV),
        CONTROLLER_ROW(ENV_PABU, CTRL_ENV),
        CONTROLLER_ROW(ENV_CRAFT, CTRL_ENV),
        CONTROLLER_ROW(ENV_ARKA, CTRL_ENV),
    };
    registerControllerRows(rows);
}
