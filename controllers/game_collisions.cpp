// The game list of collision controllers, and its damage reactions: death,
// hit points, the two-sided blasts, pushes and the scores they give.
#include "controllers/game_collisions.h"

#include "controllers/controllers.h"
#include "controllers/map_colliders.h"
#include "controllers/shape_colliders.h"
#include "entity/controller.h"
#include "entity/entity.h"
#include "entity/slot_pool.h"
#include "kinds/character.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "level/level.h"
#include "platform/motion_track.h"
#include "platform/vecmath.h"

// Each family counts only its own rows. For example, COL_EventCorner comes after the body rows but
// is the eighth attack row, so its index follows COL_Checkpoint.
void registerGameCollisions(void)
{
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(COL_Death, CTRL_ATTACK),
        CONTROLLER_ROW(COL_Blast, CTRL_ATTACK),
        CONTROLLER_ROW(COL_BlastPulse, CTRL_ATTACK),
        CONTROLLER_ROW(COL_Pulse, CTRL_ATTACK),
        CONTROLLER_ROW(COL_BlastBoth, CTRL_ATTACK),
        CONTROLLER_ROW(COL_BlastBothPulse, CTRL_ATTACK),
        CONTROLLER_ROW(COL_Checkpoint, CTRL_ATTACK),
        CONTROLLER_ROW(COL_MaskJoy, CTRL_BODY),
        CONTROLLER_ROW(COL_EnableJoy, CTRL_BODY),
        CONTROLLER_ROW(COL_Cinematic, CTRL_BODY),
        CONTROLLER_ROW(COL_Start, CTRL_BODY),
        CONTROLLER_ROW(COL_End, CTRL_BODY),
        CONTROLLER_ROW(COL_Weapon2, CTRL_BODY),
        CONTROLLER_ROW(COL_Weapon3, CTRL_BODY),
        CONTROLLER_ROW(COL_Grenades, CTRL_BODY),
        CONTROLLER_ROW(COL_ExtraLife, CTRL_BODY),
        CONTROLLER_ROW(COL_EventBlast, CTRL_BODY),
        CONTROLLER_ROW(COL_EventCorner, CTRL_ATTACK),
        CONTROLLER_ROW(COL_EventCornerJump, CTRL_ATTACK),
        CONTROLLER_ROW(COL_CreateEntity, CTRL_ATTACK),
        CONTROLLER_ROW(COLMAP_default, CTRL_MAP),
        CONTROLLER_ROW(COLMAP_ground, CTRL_MAP),
        CONTROLLER_ROW(COLMAP_wallRoof, CTRL_MAP),
        CONTROLLER_ROW(COLMAP_projectile, CTRL_MAP),
        CONTROLLER_ROW(COLMAP_grenade, CTRL_MAP),
        CONTROLLER_ROW(COLMAP_debris, CTRL_MAP),
        CONTROLLER_ROW(COLMAP_sphere, CTRL_MAP),
        CONTROLLER_ROW(COLMESH_box, CTRL_ENTITY),
        CONTROLLER_ROW(COLSHAPE_pab, CTRL_ENTITY),
        CONTROLLER_ROW(COLSHAPE_sentinel, CTRL_ENTITY),
        CONTROLLER_ROW(COLSHAPE_trash, CTRL_ENTITY),
        CONTROLLER_ROW(COLMESH_tapis, CTRL_ENTITY),
    };
    registerControllerRows(rows);
}

// A zero quaternion gives s = 0, which makes the rows the identity. The quaternion (0,0,0,1) gives
// n = 1 and s = 2, which also yields the identity.
void orientationRows(float rows[3][3], const Entity *entity)
{
    Quat q;
    quatUnpack(q, entity->orientation);
    float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    float s = n > 0.0f ? 2.0f / n : 0.0f;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float r[3][3] = {{1.0f - s * (y * y + z * z), s * (x * y - w * z), s * (x * z + w * y)},
                           {s * (x * y + w * z), 1.0f - s * (x * x + z * z), s * (y * z - w * x)},
                           {s * (x * z - w * y), s * (y * z + w * x), 1.0f - s * (x * x + y * y)}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rows[i][j] = r[i][j];
}

// Each speed is unpacked, added to and packed again, so the track keeps its packed form. v[0],
// v[1] and v[2] go to tracks 0, 1 and 2.
void addTrackSpeeds(Entity *entity, const float v[3])
{
    for (int i = 0; i < 3; i++) {
        SpeedTrack &t = entity->speedTracks[i];
        t.speed = packTrackValue(unpackTrackValue(t.speed) + v[i]);
    }
}

// The animation comes from the attacker's object slot 0, picked by node->anim. A missing node,
// object or animation slot means no push.
void pushEntity(Entity *attacker, NodeSlot *node, Entity *victim)
{
    if (node == nullptr)
        return;
    ObjectSlot *object = getObjectSlot(attacker->objectChain, 0);
    AnimSlot *anim = object != nullptr ? getAnimSlot(object->animChain, node->anim) : nullptr;
    if (anim == nullptr)
        return;
    float r[3][3], world[3], local[3];
    orientationRows(r, attacker);
    for (int j = 0; j < 3; j++)
        world[j] = r[0][j] * anim->pushVector[0] + r[1][j] * anim->pushVector[1] + r[2][j] * anim->pushVector[2];
    orientationRows(r, victim);
    for (int i = 0; i < 3; i++)
        local[i] = r[i][0] * world[0] + r[i][1] * world[1] + r[i][2] * world[2];
    addTrackSpeeds(victim, local);
}

// A negative instance matches no player. If both players hold the same instance, each gets the
// points.
void addDirectScore(const Entity *e, uint32_t points)
{
    LevelManager *level = currentLevel;
    if (e == nullptr || level == nullptr || e->instance < 0)
        return;
    for (int p = 0; p < 2; p++)
        if (e->instance == level->playerInstance[p])
            level->playerScore[p] += points;
}

namespace {

bool isProtected(const Entity *e)
{
    return (e->status & ENTITY_STATUS_PROTECTED) != 0;
}

// The same through the level's scoring, once per matching player.
void scoredScore(const Entity *e, uint32_t points)
{
    // addPlayerScore takes no player index, so the level decides which score rises. With both
    // players matching, it is called twice.
    LevelManager *level = currentLevel;
    if (e == nullptr || level == nullptr || e->instance < 0)
        return;
    for (int p = 0; p < 2; p++)
        if (e->instance == level->playerInstance[p])
            addPlayerScore(points);
}

// The victim loses a hit point, or dies without one left; it is hit.
void blastDamage(Entity *victim)
{
    // A protected victim gets neither damage nor the hit bit.
    if (isProtected(victim))
        return;
    // For example, lifeCounter 2 takes three blasts on separate steps: 2 becomes 1, 1 becomes 0,
    // and the third blast sets the dead bit.
    if (victim->lifeCounter == 0)
        victim->stateBits |= STATE_DEAD;
    else
        victim->lifeCounter--;
    victim->stateBits |= STATE_HIT;
}

// A character victim already dead or hit before this step ends the
// reaction without a score; otherwise the attacker, and with both sides the
// victim too, get the one-step touched event. 0 when the reaction ends.
int characterRule(Entity *attacker, Entity *victim, bool bothSides)
{
    // Victims that are not characters always let the score through and get no event bits.
    if (victim->kind != KIND_CHARACTER)
        return 1;
    // The check reads the previous step's bits, so the hit bit just set by this blast does not
    // block its own score.
    if (victim->prevStateBits & (STATE_DEAD | STATE_HIT))
        return 0;
    attacker->stateBits |= STATE_BLAST_EVENT;
    if (bothSides)
        victim->stateBits |= STATE_BLAST_EVENT;
    return 1;
}

Entity *playerOwner(const Entity *attacker)
{
    // Credit goes to the attacker's sector entity only when that entity is player controlled. The
    // null returned otherwise is ignored by both scoring helpers.
    return isPlayerControlled(attacker->sector) ? attacker->sector : nullptr;
}

// The order is damage, then the optional push, then the score of victim->points. The damage
// happens even when characterRule later refuses the score.
int blast(Entity *self, NodeSlot *node, Entity *victim, bool push)
{
    if (victim == nullptr)
        return 1;
    blastDamage(victim);
    if (push)
        pushEntity(self, node, victim);
    if (characterRule(self, victim, false))
        addDirectScore(playerOwner(self), victim->points);
    return 1;
}

// Both sides get the hit bit, but neither loses a hit point here.
void bothHit(Entity *self, Entity *victim)
{
    self->stateBits |= STATE_HIT;
    if (!isProtected(victim))
        victim->stateBits |= STATE_HIT;
}

} // namespace

// The victim dies at once, whatever its lifeCounter holds.
int COL_Death(Entity *, NodeSlot *, void *arg)
{
    Entity *victim = static_cast<Entity *>(arg);
    if (victim != nullptr && !isProtected(victim))
        victim->stateBits |= STATE_DEAD | STATE_HIT;
    return 1;
}

int COL_Blast(Entity *self, NodeSlot *node, void *arg)
{
    return blast(self, node, static_cast<Entity *>(arg), false);
}

int COL_BlastPulse(Entity *self, NodeSlot *node, void *arg)
{
    return blast(self, node, static_cast<Entity *>(arg), true);
}

// A push with no damage, no hit bit and no score.
int COL_Pulse(Entity *self, NodeSlot *node, void *arg)
{
    Entity *victim = static_cast<Entity *>(arg);
    if (victim != nullptr)
        pushEntity(self, node, victim);
    return 1;
}

// This reaction needs the attacker's sector and a player-controlled side. Two enemies touching
// change nothing. The score goes through the level's scoring rather than directly.
int COL_BlastBoth(Entity *self, NodeSlot *, void *arg)
{
    Entity *victim = static_cast<Entity *>(arg);
    if (victim == nullptr || self->sector == nullptr ||
        !(isPlayerControlled(self->sector) || isPlayerControlled(victim)))
        return 1;
    bothHit(self, victim);
    if (characterRule(self, victim, true))
        scoredScore(playerOwner(self), victim->points);
    return 1;
}

int COL_BlastBothPulse(Entity *self, NodeSlot *node, void *arg)
{
    Entity *victim = static_cast<Entity *>(arg);
    if (victim == nullptr)
        return 1;
    // Unlike COL_BlastBoth, a null sector does not stop this reaction, and a setting victim also
    // triggers it. The score goes straight onto the player's total.
    bool acts = (self->sector != nullptr && isPlayerControlled(self->sector)) || isPlayerControlled(victim) ||
                victim->kind == KIND_SETTING;
    if (!acts)
        return 1;
    bothHit(self, victim);
    pushEntity(self, node, victim);
    if (characterRule(self, victim, true))
        addDirectScore(playerOwner(self), victim->points);
    return 1;
}
