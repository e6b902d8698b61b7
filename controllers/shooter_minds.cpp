#include "controllers/shooter_minds.h"

#include "controllers/controllers.h"
#include "controllers/shooter_minds_local.h"
#include "engine/object.h"
#include "entity/controller.h"
#include "entity/entity_queries.h"
#include "entity/entity_step.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "kinds/bonus.h"
#include "kinds/camera.h"
#include "kinds/craft.h"
#include "kinds/effects.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "port/fpu.h"

namespace craft {

Entity *playerOne()
{
    return currentLevel != nullptr ? getInstanceEntity(currentLevel->playerInstance[0]) : nullptr;
}

const float *firstNodePosition(const Entity *e)
{
    NodeSlot *node = e != nullptr ? getNodeSlot(e->nodeChain, 0) : nullptr;
    if (node == nullptr || node->object < 0)
        return nullptr;
    const float *m = znGetObjectTransform(node->object, 0);
    return m != nullptr ? m + 12 : nullptr;
}

} // namespace craft

using namespace craft;

namespace {

// Missiles search ahead of them: within 2048 - 1012 units of their +y axis.
constexpr int MISSILE_CONE_ANGLE = 1012;
// Shots aim where player 1 will be after this many of its last steps.
constexpr float SHOT_LEAD_STEPS = 80.0f;
// The kinds a way-point may be (a kind id k with (k & mask) == k).
constexpr uint32_t WAYPOINT_KIND_MASK = 3;

// The start of a mind's step: both pads' words move to previous, and the
// mind presses afresh.
void latchPads(Entity *e)
{
    latchPadState(&e->pad1);
    latchPadState(&e->pad2);
}

void padEdges(Entity *e)
{
    updatePadEdges(&e->pad1);
    updatePadEdges(&e->pad2);
}

// The camera of the level's active player slot; nullptr when it is none.
CameraEntity *slotCamera()
{
    LevelManager *level = currentLevel;
    if (level == nullptr || level->playerSlot >= LEVEL_PLAYER_SLOTS)
        return nullptr;
    return asCamera(level->playerSlotEntity[level->playerSlot]);
}

// The entity whose children are the ships' way-points: the instance the
// slot camera names.
Entity *waypointParent()
{
    CameraEntity *camera = slotCamera();
    return camera != nullptr ? getInstanceEntity(camera->extraIndex) : nullptr;
}

// An instance record in use; nullptr for none or a free one.
InstanceRecord *usedInstanceRecord(int instance)
{
    InstanceRecord *r = getInstanceRecord(instance);
    return r != nullptr && (r->state & INSTANCE_USED) != 0 ? r : nullptr;
}

// Turns the entity's orientation toward a point, through its orientation
// target while it is turning.
void turnToPoint(Entity *e, float x, float y, float z)
{
    const Vec4 point{x, y, z, 1.0f};
    turnTowardPoint(e, &point, FACING_TURN_Z, (e->flags & ENTITY_FLAG_TURN_WORLD) != 0);
}

void turnToPoint(Entity *e, const Vec4 &p)
{
    turnToPoint(e, p.x, p.y, p.z);
}

// THROW while player 1 stands inside the turret's firing box and it has
// shots left.
void fireInsideBox(CraftEntity *turret, const Entity *p1)
{
    if (turret->hudCount != 0 && isPointInEntityBox(turret, &p1->position, turret->billboardSize))
        turret->pad1.current |= PAD_THROW;
}

// A new current way-point; the former one becomes the previous.
void setWaypoint(CraftEntity *ship, Entity *waypoint)
{
    ship->craftModeWords[1] = ship->craftModeWords[0];
    ship->craftModeWords[0] = waypoint;
}

// The way-point parent's child spawned from child record `entry` becomes
// the current way-point; nothing happens when there is none.
Entity *takeWaypoint(CraftEntity *ship, Entity *waypoints, uint8_t entry)
{
    Entity *child = findChildEntity(waypoints, entry, WAYPOINT_KIND_MASK);
    if (child != nullptr)
        setWaypoint(ship, child);
    return child;
}

// A pause: player 1 becomes the way-point while UP is blocked, until the
// timer runs out.
void pauseFacingPlayer(CraftEntity *ship, Entity *p1)
{
    PadState &pad = ship->pad1;
    if (pad.andMask3 & PAD_UP)
        setWaypoint(ship, p1);
    pad.andMask3 &= (uint16_t)~PAD_UP;
    int16_t counter = (int16_t)(ship->timer - 1);
    if (counter < 0) {
        counter = (int16_t)ship->timerReload;
        pad.andMask3 |= PAD_UP;
        ship->mindStep++;
    }
    ship->timer = (uint16_t)counter;
}

// One step of the ship's way-point list at mindStep. Reaching a way-point
// (COL_Checkgrid) advances mindStep; the commands advance it themselves.
void followWaypointList(CraftEntity *ship, Entity *p1, Entity *waypoints)
{
    if (ship->mindStep >= WAYPOINT_LIST_SIZE || ship->craftTargets[ship->mindStep] == WAYPOINT_END) {
        ship->craftModeWords[0] = ship->craftModeWords[1] = nullptr;
        return;
    }
    uint8_t entry = ship->craftTargets[ship->mindStep];
    if (entry < WAYPOINT_PAUSE) {
        takeWaypoint(ship, waypoints, entry);
        return;
    }
    switch (entry) {
    case WAYPOINT_PAUSE:
        pauseFacingPlayer(ship, p1);
        return;
    case WAYPOINT_WEAPON_1:
    case WAYPOINT_WEAPON_2:
        selectWeaponLevel(ship, entry == WAYPOINT_WEAPON_1 ? 1 : 2);
        ship->pad1.orMask3 ^= PAD_THROW;
        ship->mindStep++;
        return;
    case WAYPOINT_TELEPORT: {
        ship->mindStep++;
        if (ship->mindStep >= WAYPOINT_LIST_SIZE || ship->craftTargets[ship->mindStep] >= WAYPOINT_PAUSE)
            return;
        const float *p = firstNodePosition(takeWaypoint(ship, waypoints, ship->craftTargets[ship->mindStep]));
        if (p != nullptr) {
            ship->position.x = p[0];
            ship->position.y = p[1];
            ship->position.z = p[2];
        }
        return;
    }
    default:
        ship->mindStep++;
        return;
    }
}

// A ship, carrier or missile made at run time, in a level that has player
// 1's ship and way-points, unless the level's hook took the step over.
bool mayFly(Entity *e)
{
    return playerOne() != nullptr && waypointParent() != nullptr && updateEntityInLevel(e) == 0;
}

// The frame of the minds that fly what the game makes at run time: the
// pads latched (whatever the kind), 0 for another kind, -1 for an entity
// the level script placed, 1 without steering while mayFly fails; else
// `steer` runs, UP drives forward and the pad edges are made.
int flyMadeEntity(Entity *self, uint8_t kind, void (*steer)(Entity *e))
{
    if (self == nullptr)
        return 0;
    latchPads(self);
    if (self->kind != kind)
        return 0;
    if (self->instance >= 0)
        return -1;
    if (!mayFly(self))
        return 1;
    steer(self);
    self->pad1.current |= PAD_UP;
    padEdges(self);
    return 1;
}

// A locked ship stays the target while it is active, not dead and not hit.
bool keepsLock(const Entity *target)
{
    return isEntityActive(target) && (target->stateBits & (STATE_DEAD | STATE_HIT)) == 0;
}

} // namespace

void registerShooterMinds(void)
{
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(CRAFT_PHANTOM, CTRL_MIND),
        CONTROLLER_ROW(PROJECTILE_CRAFT, CTRL_MIND),
        CONTROLLER_ROW(CRAFT_NMI, CTRL_MIND),
        CONTROLLER_ROW(CRAFT_BONUS, CTRL_MIND),
        CONTROLLER_ROW(CRAFT_ADDON, CTRL_MIND),
        CONTROLLER_ROW(CRAFT_MISSILE, CTRL_MIND),
        CONTROLLER_ROW(TURET_BASE, CTRL_MIND),
        CONTROLLER_ROW(TURET_CANON, CTRL_MIND),
        CONTROLLER_ROW(BONUS_SHOOT, CTRL_MIND),
    };
    registerControllerRows(rows);
}

int CRAFT_PHANTOM(Entity *self, NodeSlot *, void *)
{
    if (self == nullptr)
        return 0;
    latchPads(self);
    if (self->kind != KIND_BACKGROUND)
        return 0;
    InstanceRecord *r = self->target >= 0 ? usedInstanceRecord(self->target) : nullptr;
    if (r != nullptr) {
        const Vec4 start{r->startPosition[0], r->startPosition[1], r->startPosition[2], 1.0f};
        turnTowardPoint(self, &start, FACING_TURN_Z, 0);
    }
    if (updateEntityInLevel(self) != 0)
        return 1;
    padEdges(self);
    return 1;
}

int PROJECTILE_CRAFT(Entity *self, NodeSlot *, void *)
{
    if (self == nullptr)
        return 0;
    latchPads(self);
    if (self->kind != KIND_PROJECTILE)
        return 0;
    Entity *p1 = playerOne();
    if (p1 == nullptr || updateEntityInLevel(self) != 0)
        return 1;
    if (self->mindStep == 0) {
        const Vec4 &p = p1->position, &was = p1->prevPosition;
        const Vec4 ahead{p.x + SHOT_LEAD_STEPS * (p.x - was.x), p.y + SHOT_LEAD_STEPS * (p.y - was.y),
                         p.z + SHOT_LEAD_STEPS * (p.z - was.z), 1.0f};
        turnTowardPoint(self, &ahead, FACING_TURN_Z, 0);
        self->mindStep = 1;
    }
    padEdges(self);
    return 1;
}

int CRAFT_NMI(Entity *self, NodeSlot *, void *)
{
    return flyMadeEntity(self, KIND_CRAFT, [](Entity *e) {
        CraftEntity *ship = static_cast<CraftEntity *>(e);
        if (ship->parent != nullptr)
            ship->attachTarget = ship->parent->attachTarget;
        followWaypointList(ship, playerOne(), waypointParent());
        // A way-point that has gone since (killed, its pool entry reused) is
        // not steered at.
        Entity *waypoint = ship->craftModeWords[0];
        const float *goal = isEntityActive(waypoint) ? firstNodePosition(waypoint) : nullptr;
        if (goal != nullptr)
            turnToPoint(ship, goal[0], goal[1], goal[2]);
    });
}

int CRAFT_BONUS(Entity *self, NodeSlot *, void *)
{
    return flyMadeEntity(self, KIND_BONUS, [](Entity *carrier) {
        carrier->target = currentLevel->playerInstance[0];
        turnToPoint(carrier, playerOne()->position);
    });
}

int CRAFT_ADDON(Entity *self, NodeSlot *, void *)
{
    if (self == nullptr || self->kind != KIND_CRAFT)
        return 0;
    if (playerOne() != nullptr && updateEntityInLevel(self) == 0)
        readEntityPads(self);
    return 1;
}

int CRAFT_MISSILE(Entity *self, NodeSlot *, void *)
{
    return flyMadeEntity(self, KIND_MISSILE, [](Entity *e) {
        MissileEntity *missile = static_cast<MissileEntity *>(e);
        Entity *target = missile->missileTarget;
        if (target != nullptr && !keepsLock(target))
            target = missile->missileTarget = nullptr;
        if (target == nullptr) {
            target = findNearestEntityInBox(missile, missile->searchBox, KIND_CRAFT, 0, 1, 0, MISSILE_CONE_ANGLE, 1);
            if (target != nullptr) {
                missile->missileTarget = target;
                target->lockCount++;
            }
        }
        if (target != nullptr)
            turnToPoint(missile, target->position);
    });
}

int TURET_BASE(Entity *self, NodeSlot *, void *)
{
    if (self == nullptr)
        return 0;
    latchPads(self);
    CraftEntity *base = asCraft(self);
    if (base == nullptr)
        return 0;
    if (base->target < 0 && base->parent != nullptr)
        base->target = base->parent->target;
    if (base->target >= 0) {
        Entity *aim = getInstanceEntity(base->target);
        InstanceRecord *r = aim == nullptr ? usedInstanceRecord(base->target) : nullptr;
        if (aim != nullptr)
            turnToPoint(base, aim->position);
        else if (r != nullptr)
            turnToPoint(base, r->position[0], r->position[1], r->position[2]);
    }
    Entity *p1 = playerOne();
    if (p1 == nullptr || updateEntityInLevel(base) != 0)
        return 1;
    selectWeaponLevel(base, 1);
    fireInsideBox(base, p1);
    padEdges(base);
    return 1;
}

int TURET_CANON(Entity *self, NodeSlot *, void *)
{
    if (self == nullptr)
        return 0;
    latchPads(self);
    CraftEntity *cannon = asCraft(self);
    if (cannon == nullptr)
        return 0;
    Entity *p1 = playerOne();
    if (p1 == nullptr || updateEntityInLevel(cannon) != 0)
        return 1;
    cannon->attachTarget = p1->instance;
    selectWeaponLevel(cannon, 1);
    fireInsideBox(cannon, p1);
    // On its base the cannon turns the opposite way of what it follows.
    if (cannon->parent != nullptr) {
        Quat q;
        quatUnpack(q, cannon->localOrientation);
        quatNormalize(q);
        q = Quat{-q.x, -q.y, -q.z, q.w};
        quatPack(cannon->localOrientation, q);
    }
    padEdges(cannon);
    return 1;
}

namespace {

// The capsule's offset from the camera along one row of the camera
// object's matrix, cut to its whole part.
int alongCameraRow(const BonusEntity *capsule, const float *m, int row)
{
    const float *axis = m + 4 * row;
    float d = (capsule->prevPosition.x - m[12]) * axis[0] + (capsule->prevPosition.y - m[13]) * axis[1] +
              (capsule->prevPosition.z - m[14]) * axis[2];
    return truncToInt(d);
}

} // namespace

int BONUS_SHOOT(Entity *self, NodeSlot *, void *)
{
    if (self == nullptr)
        return 0;
    latchPads(self);
    BonusEntity *capsule = asBonus(self);
    if (capsule == nullptr)
        return 0;
    SpeedTrack *t = capsule->speedTracks;
    // Toward player 1's height.
    if (Entity *p1 = playerOne()) {
        if (p1->position.z < capsule->position.z)
            t[2].speed = (int16_t)(t[2].speed - t[2].turnRate);
        else if (p1->position.z > capsule->position.z)
            t[2].speed = (int16_t)(t[2].speed + t[2].turnRate);
    }
    // Bounce inside the field as the slot camera sees it.
    CameraEntity *camera = slotCamera();
    NodeSlot *node = camera != nullptr ? getNodeSlot(camera->nodeChain, 0) : nullptr;
    const float *m = node != nullptr && node->object >= 0 ? znGetObjectTransform(node->object, 0) : nullptr;
    LevelManager *level = currentLevel;
    if (m != nullptr && level != nullptr) {
        int a = alongCameraRow(capsule, m, 0);
        int b = alongCameraRow(capsule, m, 1);
        const Vec4 &p = capsule->position;
        if (a >= 1 && p.y < level->fieldMinY)
            capsule->bounceDirY = -1;
        else if (a < 1 && p.y > level->fieldMaxY)
            capsule->bounceDirY = 1;
        if (b >= 1 && p.x > level->fieldMinX)
            capsule->bounceDirX = 1;
        else if (b < 1 && p.x < level->fieldMaxX)
            capsule->bounceDirX = -1;
        t[1].speed = (int16_t)(t[1].speed - capsule->bounceDirY * t[1].turnRate);
        t[0].speed = (int16_t)(t[0].speed - capsule->bounceDirX * t[0].turnRate);
    }
    if (updateEntityInLevel(capsule) != 0)
        return 1;
    padEdges(capsule);
    return 1;
}
