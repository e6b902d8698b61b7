// The craft shooter's collision reactions: the checkpoint grid moving a
// ship along its way-point list, the power-ups' weapon ladder and points,
// and the removal of shots that left the view.
#include "shooter_fixture.h"

#include "controllers/shooter_collisions.h"
#include "controllers/shooter_minds.h"
#include "entity/slot_pool.h"

namespace {

using namespace shootertest;

class ShootCollisions : public ShooterLevel {
protected:
    // A checkpoint of the grid spawned from child record k.
    static Entity checkpoint(int k)
    {
        Entity c{};
        c.kind = KIND_CHECKPOINT;
        c.entitySlot = (int8_t)k;
        return c;
    }

    static Entity capsule(uint32_t points)
    {
        Entity c{};
        c.kind = KIND_BONUS;
        c.points = points;
        return c;
    }

    static const uint64_t WEAPON_BITS = STATE_WEAPON_LEVELS_LOW | STATE_WEAPON_LEVELS_HIGH;
};

// The grid moves a ship on only when the ship is heading for the
// checkpoint touched and its list entry is a way-point; the checkpoint
// becomes the previous way-point only when the entry names it.
TEST_F(ShootCollisions, CheckgridAdvancesTheShipHeadingForIt)
{
    Entity a = checkpoint(3), b = checkpoint(4), other = checkpoint(9);
    Entity smoke{};
    smoke.kind = KIND_SMOKE;
    CraftEntity *enemy = newEnemy(0, 0, 0);
    ASSERT_NE(enemy, nullptr);
    struct Case {
        const char *what;
        Entity *touched;
        Entity *heading;
        uint8_t entry;
        int step;
        bool advances, recorded;
    } cases[] = {
        {"its way-point", &a, &a, 3, 2, true, true},
        {"another checkpoint first", &b, &a, 3, 2, false, false},
        {"entry naming another record", &other, &other, 3, 2, true, false},
        {"the end of the list", &a, &a, WAYPOINT_END, 2, false, false},
        {"a command", &a, &a, WAYPOINT_PAUSE, 2, false, false},
        {"past the list", &a, &a, 3, WAYPOINT_LIST_SIZE, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        enemy->craftTargets[c.step < WAYPOINT_LIST_SIZE ? c.step : 0] = c.entry;
        enemy->mindStep = (uint8_t)c.step;
        enemy->craftModeWords[0] = c.heading;
        enemy->craftModeWords[1] = &smoke;
        EXPECT_EQ(COL_Checkgrid(c.touched, nullptr, enemy), 1);
        EXPECT_EQ(enemy->mindStep, c.advances ? c.step + 1 : c.step);
        EXPECT_EQ(enemy->craftModeWords[0], c.advances ? nullptr : c.heading);
        EXPECT_EQ(enemy->craftModeWords[1], c.recorded ? c.touched : &smoke);
    }
    // Nothing but a checkpoint serves; nothing but a craft is moved on.
    enemy->mindStep = 2;
    enemy->craftModeWords[0] = &a;
    EXPECT_EQ(COL_Checkgrid(&smoke, nullptr, enemy), 0);
    EXPECT_EQ(COL_Checkgrid(&a, nullptr, nullptr), 1);
    EXPECT_EQ(COL_Checkgrid(&a, nullptr, &smoke), 1);
    EXPECT_EQ(enemy->mindStep, 2);
}

// A power-up moves a player ship one level up the weapon ladder (bits 19
// to 23, then 40 to 44) from the lowest level it holds, and marks the ship
// (bit 25); at the top or without a level only the points count. A mega
// power-up sets the top level beside what the ship holds.
TEST_F(ShootCollisions, PowerUpsClimbTheWeaponLadder)
{
    struct Case {
        const char *what;
        ControllerFn reaction;
        uint64_t before, after;
        bool marked;
    } cases[] = {
        {"level 1 to 2", COL_Powerup, bit(19), bit(20), true},
        {"level 5 to 6", COL_Powerup, bit(23), bit(40), true},
        {"level 9 to 10", COL_Powerup, bit(43), bit(44), true},
        {"the lowest level climbs", COL_Powerup, bit(21) | bit(42), bit(22) | bit(42), true},
        {"top level stays", COL_Powerup, bit(44), bit(44), false},
        {"top level with a lower one", COL_Powerup, bit(21) | bit(44), bit(21) | bit(44), false},
        {"no level", COL_Powerup, 0, 0, false},
        {"mega on level 3", COL_MegaPowerup, bit(21), bit(21) | bit(44), false},
        {"mega at the top", COL_MegaPowerup, bit(44), bit(44), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Entity cap = capsule(250);
        ship->stateBits = c.before | STATE_START;
        level->playerScore[0] = 1000;
        EXPECT_EQ(c.reaction(&cap, nullptr, ship), 1);
        EXPECT_EQ(ship->stateBits & WEAPON_BITS, c.after);
        EXPECT_EQ((ship->stateBits & STATE_ANIM_LOCK) != 0, c.marked);
        EXPECT_NE(ship->stateBits & STATE_START, 0u);
        EXPECT_EQ(cap.stateBits, STATE_HIT);
        EXPECT_EQ(level->playerScore[0], 1250u);
    }
    // Level 3, a mega power-up, then further power-ups: only the score moves.
    ship->stateBits = bit(21);
    Entity cap = capsule(10);
    COL_MegaPowerup(&cap, nullptr, ship);
    for (int i = 0; i < 3; i++)
        COL_Powerup(&cap, nullptr, ship);
    EXPECT_EQ(ship->stateBits, bit(21) | bit(44));
}

// The points go to the player whose ship took the capsule, past the cap of
// the level's score function; a ship that is not a player's takes nothing.
TEST_F(ShootCollisions, PowerUpPointsGoToTheShipsPlayer)
{
    CraftEntity *second = newEnemy(0, 0, 0);
    ASSERT_NE(second, nullptr);
    second->flags |= ENTITY_FLAG_PLAYER;
    second->instance = 1010;
    level->playerInstance[1] = 1010;
    CraftEntity *enemy = newEnemy(0, 0, 0);
    ASSERT_NE(enemy, nullptr);
    enemy->stateBits = bit(19);
    struct Case {
        Entity *ship;
        uint32_t score1, score2;
        bool reacted;
    } cases[] = {
        {ship, MAX_PLAYER_SCORE + 500, 100, true},
        {second, MAX_PLAYER_SCORE, 600, true},
        {enemy, MAX_PLAYER_SCORE, 100, false},
    };
    for (ControllerFn reaction : {COL_Powerup, COL_MegaPowerup}) {
        for (const Case &c : cases) {
            level->playerScore[0] = MAX_PLAYER_SCORE;
            level->playerScore[1] = 100;
            Entity cap = capsule(500);
            EXPECT_EQ(reaction(&cap, nullptr, c.ship), 1);
            EXPECT_EQ(level->playerScore[0], c.score1);
            EXPECT_EQ(level->playerScore[1], c.score2);
            EXPECT_EQ(cap.stateBits, c.reacted ? STATE_HIT : 0u);
        }
        EXPECT_EQ(enemy->stateBits, bit(19));
        Entity cap = capsule(500);
        EXPECT_EQ(reaction(&cap, nullptr, nullptr), 1);
        EXPECT_EQ(cap.stateBits, 0u);
        Entity smoke = cap;
        smoke.kind = KIND_SMOKE;
        EXPECT_EQ(reaction(&smoke, nullptr, ship), 0);
        EXPECT_EQ(smoke.stateBits, 0u);
    }
}

// A shot made at run time is removed once it is out of view; a shot the
// level script placed, and one still in view, stay. Every kind is served.
TEST_F(ShootCollisions, ShotsOutOfViewAreRemoved)
{
    struct Case {
        const char *what;
        bool outOfView;
        int instance;
        bool removed;
    } cases[] = {
        {"out of view", true, -1, true},
        {"in view", false, -1, false},
        {"placed by the script", true, 1200, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProjectileEntity *shot = newShot(ship, 0, 0, 0);
        ASSERT_NE(shot, nullptr);
        if (c.instance >= 0) {
            define(c.instance, KIND_PROJECTILE);
            shot->instance = (int16_t)c.instance;
        }
        shot->flags = c.outOfView ? shot->flags | ENTITY_FLAG_OUT_OF_VIEW : shot->flags & ~ENTITY_FLAG_OUT_OF_VIEW;
        EXPECT_EQ(COL_ShootProjectile(shot, nullptr, nullptr), 1);
        EXPECT_EQ(isEntityActive(shot), !c.removed);
        killEntity(shot);
        compactEntityLists();
    }
    Entity gone{};
    gone.flags = ENTITY_FLAG_OUT_OF_VIEW;
    gone.instance = -1;
    gone.kind = KIND_CHARACTER;
    EXPECT_EQ(COL_ShootProjectile(&gone, nullptr, nullptr), 1); // not active: nothing to remove
    EXPECT_EQ(COL_ShootProjectile(nullptr, nullptr, nullptr), 1);
}

} // namespace
