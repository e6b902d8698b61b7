#include "controllers/platform_minds.h"

#include "controllers/anm_controllers_local.h"
#include "controllers/controllers.h"
#include "engine/object.h"
#include "entity/controller.h"
#include "entity/entity_queries.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "kinds/boss.h"
#include "kinds/character.h"
#include "level/instance_runtime.h"
#include "platform/input.h"

using namespace anm;

namespace {

// The cone of a pirate's (or the player's) +y axis: within 2048 - 1012
// units of it.
constexpr int PIRATE_CONE = 1012;
// A homing missile keeps targets outside its +y cone of this angle.
constexpr int MISSILE_CONE = 568;
constexpr uint32_t SURFACE_WALL = 0x2;
constexpr int16_t CHASE_TIMER = 4000;
constexpr uint16_t RESTART_ALLOWED = PAD_THROW | PAD_JUMP;
constexpr int ALERT_TURN_TIME = 50;
const float NEAR_BOX[3] = {400.0f, 8000.0f, 3000.0f};
constexpr float CLOSE_WIDTH = 180.0f;
constexpr float AIM_LIFT = 100.0f;

// The pirate's view of the step: itself and the player it reacts to.
struct Pirate {
    CharacterEntity *self;
    Entity *player; // nullptr when no player exists
};

bool asPirate(Entity *e, Pirate &p)
{
    p.self = asCharacter(e);
    p.player = p.self != nullptr ? getPlayerEntity(-1) : nullptr;
    return p.self != nullptr;
}

// ---- Timer and steps ----

int16_t timerOf(const Entity *e) { return (int16_t)e->timer; }
void setTimer(Entity *e, int16_t value) { e->timer = (uint16_t)value; }
void reload(Entity *e) { e->timer = e->timerReload; }
void next(Entity *e) { e->mindStep++; }

void reloadNext(Entity *e)
{
    reload(e);
    next(e);
}

// One step of the timer; true when it ran out.
bool countDown(Entity *e)
{
    setTimer(e, (int16_t)(timerOf(e) - 1));
    return timerOf(e) <= 0;
}

// ---- Pad presses (the current word of padState1) ----

bool facesLeft(const Entity *e) { return (e->behaviour & FACES_LEFT) != 0; }
uint16_t forwardOf(const Entity *e) { return facesLeft(e) ? PAD_LEFT : PAD_RIGHT; }
void press(Entity *e, uint16_t actions) { e->pad1.current |= actions; }

void pressTurn(Entity *e)
{
    uint16_t back = facesLeft(e) ? PAD_RIGHT : PAD_LEFT;
    e->pad1.current = (uint16_t)((e->pad1.current & ~(PAD_RIGHT | PAD_LEFT)) | back);
}

void pressForward(Entity *e) { press(e, forwardOf(e)); }
void jumpForward(Entity *e) { press(e, (uint16_t)(PAD_JUMP | forwardOf(e))); }

// ---- What the pirate sees ----

bool inCone(const Entity *e, const Entity *other) { return isInViewCone(e, &other->position, PIRATE_CONE) != 0; }

// Facing away: the pirate behind the player (in the player's cone) and the
// two facing different ways, or in front of it facing the same way.
bool facingAway(const Pirate &p)
{
    bool behind = inCone(p.player, p.self);
    bool sameFacing = facesLeft(p.self) == facesLeft(p.player);
    return behind != sameFacing;
}

bool inBox(const Pirate &p, const float size[3]) { return isPointInEntityBox(p.self, &p.player->position, size) != 0; }
bool inZone(const Pirate &p) { return inBox(p, p.self->sightBox); }
bool isNear(const Pirate &p) { return inBox(p, NEAR_BOX); }

bool isClose(const Pirate &p)
{
    const float box[3] = {CLOSE_WIDTH, p.self->sightBox[1], p.self->sightBox[2]};
    return inBox(p, box);
}

bool atWall(const Entity *e) { return (e->contacts & SURFACE_WALL) != 0; }
bool wallBump(const Entity *e) { return atWall(e) && (e->lastContacts & SURFACE_WALL) == 0; }
bool obstacle(const Entity *e) { return (e->stateBits & STATE_OBSTACLE_EVENT) != 0; }

// On the ground for the last three steps (no contact byte airborne).
bool settled(const Entity *e)
{
    for (uint8_t contact : {e->behaviour, e->behaviourPrev, e->behaviourPrev2})
        if ((contact & CONTACT_STATE) == 1)
            return false;
    return true;
}

bool bothWaysOpen(const Entity *e)
{
    return (e->pad1.andMask2 & (PAD_RIGHT | PAD_LEFT)) == (PAD_RIGHT | PAD_LEFT);
}

// A blast reached the pirate in this step.
bool blastArrived(const Entity *e)
{
    return (e->stateBits & STATE_BLAST_EVENT) != 0 && (e->prevStateBits & STATE_BLAST_EVENT) == 0;
}

// The walk every advancing step shares: jump at an obstacle, give up at a
// wall met on the ground, else go on.
void advance(Entity *e)
{
    if (obstacle(e))
        jumpForward(e);
    else if (wallBump(e) && settled(e))
        next(e);
    else
        pressForward(e);
}

// Facing away the pirate turns; else it advances.
void advanceFacing(const Pirate &p)
{
    if (facingAway(p))
        pressTurn(p.self);
    else
        advance(p.self);
}

// ---- Step bodies (pirate and player known) ----

int useWeapon(CharacterEntity *c)
{
    if (c->ammo != 0) {
        if (atWall(c))
            reloadNext(c);
        else
            press(c, PAD_FIRE);
        return 1;
    }
    if (c->grenades != 0) {
        press(c, PAD_THROW);
        return 1;
    }
    return 0;
}

// Grenade and shot attacks: in the zone the pirate faces the player and
// uses `attack`; out of it, with both ways open, it closes in.
template <class Attack>
int zoneAttack(const Pirate &p, Attack attack)
{
    CharacterEntity *c = p.self;
    if (countDown(c)) {
        reloadNext(c);
        return 1;
    }
    if (inZone(p)) {
        if (facingAway(p))
            pressTurn(c);
        else
            attack();
        return 1;
    }
    if (!bothWaysOpen(c))
        reloadNext(c);
    else if (isNear(p))
        advance(c);
    else
        advanceFacing(p);
    return 1;
}

// Rush and flee: the pirate keeps the player out of its cone and runs.
int run(const Pirate &p)
{
    CharacterEntity *c = p.self;
    if (countDown(c))
        reloadNext(c);
    if (!inCone(c, p.player))
        pressTurn(c);
    else
        advance(c);
    return 1;
}

// ---- Step-table entries ----

void restart(CharacterEntity *c, bool clearAllFlags)
{
    c->pad1.andMask3 |= RESTART_ALLOWED;
    reload(c);
    c->mindStep = 0;
    if (clearAllFlags)
        c->mindFlags = 0;
    else
        c->mindFlags &= (uint16_t)~1u;
    c->grenades = c->startGrenades;
    c->ammo = c->startAmmo;
}

// A pursuit step with the timer held far off and the pursuit mark set.
void pursue(CharacterEntity *c, int (*step)(Entity *))
{
    setTimer(c, CHASE_TIMER);
    step(c);
    c->mindFlags |= 1;
}

void withGrenades(CharacterEntity *c, int (*step)(Entity *))
{
    if (c->grenades != 0)
        step(c);
    else
        reloadNext(c);
}

void withAmmo(CharacterEntity *c, int (*step)(Entity *))
{
    if (c->ammo != 0)
        step(c);
    else
        reloadNext(c);
}

// ---- The mind frame ----

void clearPadWords(Entity *e)
{
    e->pad1.current = e->pad1.previous = 0;
    e->pad2.current = e->pad2.previous = 0;
}

void makePadEdges(Entity *e)
{
    updatePadEdges(&e->pad1);
    updatePadEdges(&e->pad2);
}

// The level hook, cleared pad words, the mind's step, the pad edges.
int runPirateMind(Entity *e, void (*steps)(CharacterEntity *))
{
    CharacterEntity *c = asCharacter(e);
    if (c == nullptr)
        return 0;
    if (updateEntityInLevel(c) != 0)
        return 1;
    clearPadWords(c);
    steps(c);
    makePadEdges(c);
    return 1;
}

void defaultSteps(CharacterEntity *c, int (*lastStep)(Entity *))
{
    switch (c->mindStep) {
    case 0: piratApproach(c); break;
    case 1: piratThrowPair(c); break;
    case 2: piratTurnToPlayer(c); break;
    case 3: withGrenades(c, piratGrenadeAttack); break;
    case 4: withAmmo(c, piratShootAttack); break;
    case 5: pursue(c, lastStep); break;
    default: restart(c, true); break;
    }
}

void defaultMind(CharacterEntity *c) { defaultSteps(c, piratRush); }
void defaultClipMind(CharacterEntity *c) { defaultSteps(c, piratFlee); }

void attackMind(CharacterEntity *c)
{
    switch (c->mindStep) {
    case 0: piratTurnToPlayer(c); break;
    case 1: piratThrowPair(c); break;
    case 2: withGrenades(c, piratGrenadeAttack); break;
    case 3: withAmmo(c, piratShootAttack); break;
    case 4: pursue(c, piratRush); break;
    default: restart(c, false); break;
    }
}

// Waiting pirates throw only with their whole stock.
void waitMind(CharacterEntity *c)
{
    switch (c->mindStep) {
    case 0: piratWaitInZone(c); break;
    case 1:
    case 3:
        if (c->grenades == c->startGrenades)
            piratGrenadeAttack(c);
        else
            reloadNext(c);
        break;
    case 2: piratTurnToPlayer(c); break;
    case 4: pursue(c, piratRush); break;
    default: restart(c, false); break;
    }
}

void rushMind(CharacterEntity *c)
{
    switch (c->mindStep) {
    case 0: piratTurnToPlayer(c); break;
    case 1: withGrenades(c, piratGrenadeAttack); break;
    case 2: piratTurnToPlayer(c); break;
    case 3: withAmmo(c, piratShootAttack); break;
    case 4: pursue(c, piratChasePlayer); break;
    default: restart(c, false); break;
    }
}

void fleeMind(CharacterEntity *c)
{
    switch (c->mindStep) {
    case 0: piratThrowPair(c); break;
    case 1: withGrenades(c, piratGrenadeAttack); break;
    case 2: piratTurnToPlayer(c); break;
    case 3: withAmmo(c, piratShootAttack); break;
    case 4:
        piratChasePlayer(c);
        c->mindFlags |= 1;
        break;
    case 5: pursue(c, piratFlee); break;
    default: restart(c, false); break;
    }
}

void tunnelMind(CharacterEntity *c)
{
    switch (c->mindStep) {
    case 0: piratThrowPair(c); break;
    case 1: withGrenades(c, piratGrenadeAttack); break;
    case 2: withAmmo(c, piratShootAttack); break;
    default: pursue(c, piratChasePlayer); break;
    }
}

void hopMind(CharacterEntity *c)
{
    switch (c->mindStep) {
    case 0: piratTurnBack(c); break;
    case 1: piratHop(c); break;
    case 2: withGrenades(c, piratGrenadeAttack); break;
    case 3: withAmmo(c, piratShootAttack); break;
    default: pursue(c, piratChasePlayer); break;
    }
}

// Without grenades or rounds the slug rushes at once, unmarked.
void slugMind(CharacterEntity *c)
{
    switch (c->mindStep) {
    case 0: piratThrowPair(c); break;
    case 1: piratTurnToPlayer(c); break;
    case 2:
        if (c->grenades != 0)
            piratGrenadeAttack(c);
        else
            piratRush(c);
        break;
    case 3:
        if (c->ammo != 0)
            piratShootAttack(c);
        else
            piratRush(c);
        break;
    case 4: pursue(c, piratRush); break;
    default: restart(c, false); break;
    }
}

void walkMind(CharacterEntity *c)
{
    switch (c->mindStep) {
    case 0: piratWalkToZone(c); break;
    case 1:
        if (piratFaceOrAttack(c) == 0)
            next(c);
        break;
    default: pursue(c, piratChasePlayer); break;
    }
}

// An alert pirate turns to a player who comes up behind it while it has
// rounds; it crouches for good at a wall or once out of rounds, and walks
// on once its timer has run out.
void alertMind(CharacterEntity *c)
{
    Entity *player = getPlayerEntity(0);
    if (player != nullptr) {
        setTimer(c, (int16_t)(timerOf(c) - 1));
        Pirate p{c, player};
        if (inZone(p) && timerOf(c) < ALERT_TURN_TIME && !inCone(c, player) && c->ammo != 0) {
            pressTurn(c);
            return;
        }
    }
    if (atWall(c) || c->ammo == 0) {
        press(c, PAD_DOWN);
        c->ammo = 0;
    } else if (timerOf(c) < 0) {
        pressForward(c);
    }
}

// The sight box of the figure that launched a missile.
const float *launcherSightBox(Entity *parent)
{
    if (CharacterEntity *c = asCharacter(parent))
        return c->sightBox;
    if (BossEntity *b = asBoss(parent))
        return b->sightBox;
    return nullptr;
}

// Where a missile aims on its target: the target's root node when it is
// not the first one, else a little above its position.
Vec4 aimPoint(Entity *target)
{
    int root = findRootObjectSlot(target->objectChain);
    NodeSlot *node = root != 0 ? getNodeSlot(target->nodeChain, root) : nullptr;
    const float *m = node != nullptr ? znGetObjectTransform(node->object, 0) : nullptr;
    if (m != nullptr)
        return Vec4{m[12], m[13], m[14], 1.0f};
    Vec4 p = target->position;
    p.z += AIM_LIFT;
    return p;
}

} // namespace

// ---- Step functions ----

int piratUseWeapon(Entity *pirate)
{
    CharacterEntity *c = asCharacter(pirate);
    return c != nullptr ? useWeapon(c) : 1;
}

int piratFaceOrAttack(Entity *pirate)
{
    Pirate p;
    if (!asPirate(pirate, p) || p.player == nullptr)
        return 1;
    if (facingAway(p)) {
        pressTurn(p.self);
        return 1;
    }
    return useWeapon(p.self);
}

int piratWalkToZone(Entity *pirate)
{
    Pirate p;
    if (!asPirate(pirate, p) || p.player == nullptr)
        return 1;
    CharacterEntity *c = p.self;
    if (countDown(c))
        reload(c);
    if (inZone(p))
        next(c);
    else if (wallBump(c) || blastArrived(c))
        pressTurn(c);
    else
        pressForward(c);
    return 1;
}

int piratChasePlayer(Entity *pirate)
{
    Pirate p;
    if (!asPirate(pirate, p) || p.player == nullptr)
        return 1;
    CharacterEntity *c = p.self;
    if (p.player->stateBits & (STATE_DEAD | STATE_HIT)) {
        c->stateBits &= ~STATE_KUNG_FU;
        reloadNext(c);
    } else if (isClose(p)) {
        if (facingAway(p))
            pressTurn(c);
        else if (atWall(c))
            reloadNext(c);
        else
            press(c, PAD_FIRE);
    } else if (bothWaysOpen(c)) {
        advanceFacing(p);
    } else {
        reloadNext(c);
    }
    return 1;
}

int piratTurnToPlayer(Entity *pirate)
{
    Pirate p;
    if (!asPirate(pirate, p))
        return 1;
    CharacterEntity *c = p.self;
    if (bothWaysOpen(c)) {
        if (p.player != nullptr && inCone(c, p.player))
            pressTurn(c);
        if (!countDown(c))
            return 1;
    }
    reloadNext(c);
    return 1;
}

int piratApproach(Entity *pirate)
{
    Pirate p;
    if (!asPirate(pirate, p))
        return 1;
    CharacterEntity *c = p.self;
    if (countDown(c) || (p.player != nullptr && inZone(p)))
        reloadNext(c);
    else
        advance(c);
    return 1;
}

int piratRush(Entity *pirate)
{
    Pirate p;
    if (!asPirate(pirate, p) || p.player == nullptr)
        return 1;
    return run(p);
}

// A fleeing pirate that left the view is gone for good.
int piratFlee(Entity *pirate)
{
    CharacterEntity *c = asCharacter(pirate);
    if (c == nullptr)
        return 1;
    if (c->flags & ENTITY_FLAG_OUT_OF_VIEW) {
        c->behaviour |= DEAD_MARK;
        if (isEntityActive(c))
            detachInstanceEntity(c);
        return 1;
    }
    return piratRush(c);
}

int piratGrenadeAttack(Entity *pirate)
{
    Pirate p;
    if (!asPirate(pirate, p) || p.player == nullptr)
        return 1;
    return zoneAttack(p, [&] { press(p.self, PAD_THROW); });
}

int piratShootAttack(Entity *pirate)
{
    Pirate p;
    if (!asPirate(pirate, p) || p.player == nullptr)
        return 1;
    return zoneAttack(p, [&] {
        if (atWall(p.self))
            reloadNext(p.self);
        else
            press(p.self, PAD_FIRE);
    });
}

int piratPressForward(Entity *pirate)
{
    if (asCharacter(pirate) != nullptr)
        pressForward(pirate);
    return 1;
}

int piratWalkOrJump(Entity *pirate)
{
    if (asCharacter(pirate) != nullptr)
        advance(pirate);
    return 1;
}

// Two grenades, then the next step; a pirate that starts with one moves on
// once it is gone.
int piratThrowPair(Entity *pirate)
{
    Pirate p;
    if (!asPirate(pirate, p) || p.player == nullptr)
        return 1;
    CharacterEntity *c = p.self;
    if (inZone(p)) {
        if (facingAway(p)) {
            pressTurn(c);
        } else if (c->grenades == 0) {
            reloadNext(c);
        } else {
            press(c, PAD_THROW);
            if ((int)c->grenades <= (int)c->startGrenades - 2)
                reloadNext(c);
        }
    } else if (bothWaysOpen(c) && !isNear(p)) {
        advanceFacing(p);
    } else {
        reloadNext(c);
    }
    return 1;
}

int piratHop(Entity *pirate)
{
    Pirate p;
    if (!asPirate(pirate, p))
        return 1;
    CharacterEntity *c = p.self;
    if (p.player != nullptr && inZone(p))
        reloadNext(c);
    else if (obstacle(c))
        jumpForward(c);
    else if (wallBump(c) && settled(c))
        pressTurn(c);
    else
        pressForward(c);
    return 1;
}

// The pirate turns until it faces the way its child record asks (bit 0
// of the record's index: faces left).
int piratTurnBack(Entity *pirate)
{
    CharacterEntity *c = asCharacter(pirate);
    if (c == nullptr)
        return 1;
    if (facesLeft(c) != ((c->entitySlot & 1) != 0)) {
        pressTurn(c);
        reloadNext(c);
    }
    return 1;
}

int piratWaitInZone(Entity *pirate)
{
    Pirate p;
    if (!asPirate(pirate, p) || p.player == nullptr)
        return 1;
    if (inCone(p.self, p.player))
        pressTurn(p.self);
    if (inZone(p))
        next(p.self);
    return 1;
}

// ---- Minds ----

void registerPlatformMinds(void)
{
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(PIRAT_DEFAULT, CTRL_MIND),
        CONTROLLER_ROW(PIRAT_DEFAULT_CLIP, CTRL_MIND),
        CONTROLLER_ROW(PIRAT_ATTACK, CTRL_MIND),
        CONTROLLER_ROW(PIRAT_WAIT, CTRL_MIND),
        CONTROLLER_ROW(PIRAT_RUSH, CTRL_MIND),
        CONTROLLER_ROW(PIRAT_FLEE, CTRL_MIND),
        CONTROLLER_ROW(PIRAT_TUNNEL, CTRL_MIND),
        CONTROLLER_ROW(PIRAT_HOP2, CTRL_MIND),
        CONTROLLER_ROW(MIND_ALERT, CTRL_MIND),
        CONTROLLER_ROW(MIND_SLUG, CTRL_MIND),
        CONTROLLER_ROW(HERO_MISSILE, CTRL_MIND),
        CONTROLLER_ROW(BONUS_PABU, CTRL_MIND),
        CONTROLLER_ROW(PIRAT_WALK, CTRL_MIND),
    };
    registerControllerRows(rows);
}

int PIRAT_DEFAULT(Entity *self, NodeSlot *, void *) { return runPirateMind(self, defaultMind); }
int PIRAT_DEFAULT_CLIP(Entity *self, NodeSlot *, void *) { return runPirateMind(self, defaultClipMind); }
int PIRAT_ATTACK(Entity *self, NodeSlot *, void *) { return runPirateMind(self, attackMind); }
int PIRAT_WAIT(Entity *self, NodeSlot *, void *) { return runPirateMind(self, waitMind); }
int PIRAT_RUSH(Entity *self, NodeSlot *, void *) { return runPirateMind(self, rushMind); }
int PIRAT_FLEE(Entity *self, NodeSlot *, void *) { return runPirateMind(self, fleeMind); }
int PIRAT_TUNNEL(Entity *self, NodeSlot *, void *) { return runPirateMind(self, tunnelMind); }
int PIRAT_HOP2(Entity *self, NodeSlot *, void *) { return runPirateMind(self, hopMind); }
int MIND_ALERT(Entity *self, NodeSlot *, void *) { return runPirateMind(self, alertMind); }
int MIND_SLUG(Entity *self, NodeSlot *, void *) { return runPirateMind(self, slugMind); }

// The walking pirate's mind takes its turn in the players' alternation
// before the level hook.
int PIRAT_WALK(Entity *self, NodeSlot *, void *)
{
    if (asCharacter(self) == nullptr)
        return 0;
    getPlayerEntity(-1);
    return runPirateMind(self, walkMind);
}

// A hero's missile: after its launch delay it steers toward the nearest
// live character ahead of it (else setting) within its launcher's sight.
int HERO_MISSILE(Entity *self, NodeSlot *, void *)
{
    if (self->kind != KIND_MISSILE)
        return 0;
    if (timerOf(self) > 0) {
        setTimer(self, (int16_t)(timerOf(self) - 1));
        return 1;
    }
    if (updateEntityInLevel(self) != 0)
        return 1;
    clearPadWords(self);
    const float *box = launcherSightBox(self->parent);
    if (box != nullptr) {
        Entity *target = findNearestEntityInBox(self, box, KIND_CHARACTER, 1, 0, 0, MISSILE_CONE, 1);
        if (target == nullptr)
            target = findNearestEntityInBox(self, box, KIND_SETTING, 1, 0, 0, MISSILE_CONE, 1);
        if (target != nullptr) {
            Vec4 aim = aimPoint(target);
            turnTowardPoint(self, &aim, FACING_UPRIGHT, 1);
        }
    }
    makePadEdges(self);
    return 1;
}

// The platform mode's bonus bobs up and down along z.
int BONUS_PABU(Entity *self, NodeSlot *, void *)
{
    if (self->kind != KIND_BONUS)
        return 0;
    latchPadState(&self->pad1);
    latchPadState(&self->pad2);
    swingTimer(self, 2, true);
    if (updateEntityInLevel(self) != 0)
        return 1;
    makePadEdges(self);
    return 1;
}
