// The craft shooter played through the main loop's fixed steps: player
// 1's ship flies on a fake pad, enemy shots aim ahead of it, a missile
// chases the nearest ship, a turret fires only while the ship crosses its
// box, and shots that leave the view are removed.
#include "shooter_fixture.h"

#include <cmath>

#include "controllers/shooter_minds.h"

#include <string>
#include <vector>

namespace {

using namespace shootertest;

class ShooterPlay : public ShooterLevel {
protected:
    void SetUp() override
    {
        ShooterLevel::SetUp();
        if (HasFatalFailure())
            return;
        writeConfig<CraftConfig>(
            CRAFT_FORMAT, "turret",
            [](CraftConfig &c) {
                c.common.tail.mindId = getControllerIdByName("TURET_BASE", CTRL_MIND);
                for (uint16_t &size : c.billboardSize)
                    size = packFloatSM(1000.0f);
                c.hudCountReload = 5;
            },
            SlotControllers{.env = "ENV_CRAFT", .anims = {"ANM_Turet"}, .scene = "marker"});
    }

    // Fixed steps of the main loop, each followed by the frame's object
    // matrices.
    void play(int steps)
    {
        for (int i = 0; i < steps; i++) {
            step();
            composeObjects();
        }
    }

    static float distance(const Vec4 &a, const Vec4 &b)
    {
        float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    // Player 1's ship cruises along +x at 10 a step, its maximum: LEFT on
    // its pad adds a small nominal code to its speed's code each step (the
    // integer step), which the maximum cuts back to 10.
    void flyShipFrom(float x)
    {
        ship->position = ship->prevPosition = Vec4{x, 0, 0, 1};
        ship->speedTracks[0].speed = P(10.0f);
        ship->speedTracks[0].turnRate = 0x100;
        pad.bits = LEFT;
    }
};

// An enemy ship flies its ordered way-point list through the main loop:
// the checkpoints of the grid move it on as it touches them, and the
// commands in the list change its weapon (holding or releasing THROW),
// pause it facing player 1 without thrust, and teleport it onto a
// way-point. Each advance of its list is logged and checked where it
// happened.
TEST_F(ShooterPlay, EnemyShipFollowsItsWaypointList)
{
    Entity *w[4] = {newWaypoint(0, 0, -2000, 0), newWaypoint(1, 2000, -2000, 0), newWaypoint(2, 2000, 2000, 0),
                    newWaypoint(3, -3000, 0, 0)};
    ASSERT_NE(w[3], nullptr);
    ship->position = Vec4{0, 3000, 0, 1};
    CraftEntity *enemy = newEnemy(0, 0, 0);
    ASSERT_NE(enemy, nullptr);
    const uint8_t list[] = {0, WAYPOINT_WEAPON_1, 1, WAYPOINT_PAUSE, WAYPOINT_TELEPORT, 3, WAYPOINT_WEAPON_2, 2};
    std::copy(std::begin(list), std::end(list), enemy->craftTargets);
    composeObjects();

    std::vector<std::string> log;
    int pausedSteps = 0;
    for (int i = 0; i < 600 && enemy->mindStep < 8; i++) {
        int before = enemy->mindStep;
        Vec4 was = enemy->position;
        play(1);
        int after = enemy->mindStep;
        const uint64_t weapon = enemy->stateBits & (STATE_WEAPON_LEVELS_LOW | STATE_WEAPON_LEVELS_HIGH);
        // THROW is held from the first weapon command to the second.
        EXPECT_EQ((enemy->pad1.current & THROW) != 0, after >= 2 && after < 7) << i;
        if (before == 3 && after == 3) {
            // The pause: turned toward player 1, no thrust, standing still
            // once its speed has gone.
            pausedSteps++;
            EXPECT_EQ(enemy->pad1.current & UP, 0) << i;
            EXPECT_EQ(enemy->craftModeWords[0], ship) << i;
            EXPECT_GT(vec3Dot(forwardOf(enemy), unitToward(enemy->position, objectPosition(ship))), 0.999f);
            if (pausedSteps > 1) {
                EXPECT_FLOAT_EQ(enemy->position.y, was.y) << i;
            }
        }
        // The entries done in this step (a teleport and the touch of the
        // way-point it lands on come in one step).
        for (int k = before; k < after; k++) {
            uint8_t entry = list[k];
            std::string event;
            if (entry < WAYPOINT_PAUSE) {
                event = "reach " + std::to_string(entry);
                EXPECT_LT(std::fabs(enemy->position.x - w[entry]->position.x), 150.0f) << event;
                EXPECT_LT(std::fabs(enemy->position.y - w[entry]->position.y), 150.0f) << event;
                EXPECT_EQ(enemy->craftModeWords[0], nullptr) << event;
                EXPECT_EQ(enemy->craftModeWords[1], w[entry]) << event;
            } else if (entry == WAYPOINT_PAUSE) {
                event = "pause over";
            } else if (entry == WAYPOINT_TELEPORT) {
                event = "teleport";
                EXPECT_LE(distance(enemy->position, w[3]->position), SHIP_SPEED + 0.5f) << was.x;
                EXPECT_GT(distance(was, w[3]->position), 4000.0f);
            } else {
                event = entry == WAYPOINT_WEAPON_1 ? "weapon 1" : "weapon 2";
                EXPECT_EQ(weapon, entry == WAYPOINT_WEAPON_1 ? bit(19) : bit(20));
            }
            log.push_back(event);
        }
    }
    const std::vector<std::string> expected = {"reach 0", "weapon 1", "reach 1",  "pause over",
                                               "teleport", "reach 3",  "weapon 2", "reach 2"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(pausedSteps, 3); // the timer reload of 3
    // The end of the list: straight on.
    Vec3 heading = forwardOf(enemy);
    play(3);
    EXPECT_EQ(enemy->craftModeWords[0], nullptr);
    EXPECT_GT(vec3Dot(forwardOf(enemy), heading), 0.9999f);
    EXPECT_NE(enemy->pad1.current & UP, 0);
}

// A shot fired while player 1's ship crosses the view aims where the ship
// will be 80 steps on; flying 40 a step from 3200 away it meets the ship.
TEST_F(ShooterPlay, ShotsAimAheadOfPlayerOne)
{
    flyShipFrom(0);
    play(5);
    ASSERT_FLOAT_EQ(ship->position.x, 50.0f);
    ProjectileEntity *shot = newShot(level, 860, 3200, 0);
    ASSERT_NE(shot, nullptr);
    shot->speedTracks[1].speed = P(-40.0f);
    float closest = 1e9f;
    for (int i = 0; i < 82; i++) {
        play(1);
        closest = std::fmin(closest, distance(shot->position, ship->position));
    }
    EXPECT_LT(closest, 15.0f);
    EXPECT_EQ(shot->mindStep, 1);
    // It flew straight down to the point ahead, not toward where the ship
    // was when it fired (x 60).
    EXPECT_NEAR(shot->position.x, 860.0f, 5.0f);
}

// A missile launched from player 1's ship locks on the nearest enemy ship
// and flies into it, keeping its one lock.
TEST_F(ShooterPlay, MissileChasesTheNearestShip)
{
    CraftEntity *near = newEnemy(200, 400, 0);
    CraftEntity *far = newEnemy(-300, 600, 0);
    ASSERT_NE(far, nullptr);
    for (CraftEntity *e : {near, far})
        e->speedTracks[1].turnRate = 0; // parked: UP gives them no speed
    play(1);
    EXPECT_EQ(near->bodyVolume.shape & 7, SHAPE_BOX);
    MissileEntity *missile = static_cast<MissileEntity *>(createEntity(KIND_MISSILE, ship, 0));
    ASSERT_NE(missile, nullptr);
    missile->spawn();
    missile->position = missile->prevPosition = Vec4{0, 0, 0, 1};
    missile->speedTracks[1].speed = P(-30.0f);
    compactEntityLists();
    float was = distance(missile->position, near->position);
    for (int i = 0; i < 14; i++) {
        play(1);
        ASSERT_EQ(missile->missileTarget, near) << i;
        float now = distance(missile->position, near->position);
        EXPECT_LT(now, was) << i;
        was = now;
    }
    EXPECT_LT(was, 30.0f);
    EXPECT_EQ(near->lockCount, 1);
    EXPECT_EQ(far->lockCount, 0);
}

// A turret holds THROW (and so has the ENV_CRAFT throw state) exactly in
// the steps in which player 1's ship is inside its 1000-unit box, at
// weapon level 1; a turret without shots never fires.
TEST_F(ShooterPlay, TurretFiresOnlyInsideItsBox)
{
    place(1004, KIND_CRAFT, "turret", 0, 0, 0);
    place(1005, KIND_CRAFT, "turret", 0, 0, 0);
    CraftEntity *turret = asCraft(spawnInstance(1004, nullptr));
    CraftEntity *empty = asCraft(spawnInstance(1005, nullptr));
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(turret->hudCount, 5);
    empty->hudCount = 0;
    flyShipFrom(-1500);
    int firing = 0;
    for (int i = 0; i < 300; i++) {
        play(1);
        bool inside = std::fabs(ship->position.x) < 500.0f;
        EXPECT_EQ((turret->stateBits & STATE_THROW) != 0, inside) << ship->position.x;
        EXPECT_EQ(empty->stateBits & STATE_THROW, 0u);
        EXPECT_NE(turret->stateBits & STATE_WEAPON, 0u);
        firing += inside;
    }
    EXPECT_EQ(firing, 99);
    EXPECT_FLOAT_EQ(ship->position.x, 1500.0f);
}

// A shot that has left the view (culled by the display) is removed in the
// next collision step; a shot the level script placed stays.
TEST_F(ShooterPlay, ShotsLeavingTheViewAreRemoved)
{
    ProjectileEntity *flying = newShot(level, 0, 0, 0);
    ASSERT_NE(flying, nullptr);
    define(1200, KIND_PROJECTILE);
    ProjectileEntity *placed = newShot(level, 100, 0, 0);
    ASSERT_NE(placed, nullptr);
    placed->instance = 1200;
    for (ProjectileEntity *s : {flying, placed}) {
        s->speedTracks[1].speed = P(-40.0f);
        s->mindStep = 1; // already aimed
    }
    int steps = 0;
    while (isEntityActive(flying) && steps < 100) {
        // The display's view test: beyond 2000 a shot is out of view.
        for (ProjectileEntity *s : {flying, placed})
            if (std::fabs(s->position.y) > 2000.0f)
                s->flags |= ENTITY_FLAG_OUT_OF_VIEW;
        bool culled = (flying->flags & ENTITY_FLAG_OUT_OF_VIEW) != 0;
        play(1);
        steps++;
        EXPECT_EQ(isEntityActive(flying), !culled) << steps;
    }
    EXPECT_EQ(steps, 52);
    EXPECT_TRUE(isEntityActive(placed));
    EXPECT_NE(placed->flags & ENTITY_FLAG_OUT_OF_VIEW, 0u);
}

} // namespace
