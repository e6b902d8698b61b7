// The craft shooter's minds: the kinds and placed entities
// they refuse, the enemy ship's way-point list with its commands, the
// shots' aim, the missiles' lock, the turrets' firing box, the add-on's
// pads and the phantom's and carrier's turns.
#include "shooter_fixture.h"

#include <cmath>

#include "controllers/shooter_collisions.h"
#include "controllers/shooter_minds.h"
#include "entity/child_entities.h"
#include "kinds/bonus.h"

namespace {

using namespace shootertest;

class CraftMinds : public ShooterLevel {
protected:
    // An enemy ship made at run time with a way-point list.
    CraftEntity *newListedEnemy(std::initializer_list<uint8_t> list)
    {
        CraftEntity *enemy = newEnemy(0, 0, 0);
        if (enemy == nullptr)
            return nullptr;
        std::fill(std::begin(enemy->craftTargets), std::end(enemy->craftTargets), WAYPOINT_END);
        std::copy(list.begin(), list.end(), enemy->craftTargets);
        enemy->mindStep = 0;
        return enemy;
    }

    // The way the ship's forward points, against the direction to a point.
    static float facing(const Entity *e, const Vec4 &point)
    {
        return vec3Dot(forwardOf(e), unitToward(e->position, point));
    }

    // The ship touches the way-point it heads for.
    static void reach(CraftEntity *enemy)
    {
        ASSERT_NE(enemy->craftModeWords[0], nullptr);
        EXPECT_EQ(COL_Checkgrid(enemy->craftModeWords[0], nullptr, enemy), 1);
    }
};

// Each mind refuses other kinds with 0; those that drive only what the
// game makes at run time give -1 for placed entities. The pads are latched
// first, whatever the kind.
TEST_F(CraftMinds, RefusedKindsAndPlacedEntities)
{
    Entity *missile = createEntity(KIND_MISSILE, ship, 0);
    ASSERT_NE(missile, nullptr);
    missile->spawn();
    Entity *shot = newShot(ship, 0, 0, 0);
    ASSERT_NE(shot, nullptr);
    Entity *smoke = createEntity(KIND_SMOKE, level, 0);
    ASSERT_NE(smoke, nullptr);
    smoke->spawn();
    CraftEntity *enemy = newEnemy(0, 100, 0);
    ASSERT_NE(enemy, nullptr);
    Entity phantom{}, capsule{};
    phantom.kind = KIND_BACKGROUND;
    capsule.kind = KIND_BONUS;
    phantom.recording = capsule.recording = -1;
    struct Case {
        ControllerFn mind;
        Entity *served;
        bool placedRefused;
    } cases[] = {
        {CRAFT_PHANTOM, &phantom, false}, {PROJECTILE_CRAFT, shot, false}, {CRAFT_NMI, enemy, true},
        {CRAFT_BONUS, &capsule, true},    {CRAFT_ADDON, enemy, false},     {CRAFT_MISSILE, missile, true},
        {TURET_BASE, enemy, false},       {TURET_CANON, enemy, false},
    };
    for (const Case &c : cases) {
        smoke->pad1.current = RIGHT;
        EXPECT_EQ(c.mind(smoke, nullptr, nullptr), 0);
        if (c.mind != CRAFT_ADDON) {
            EXPECT_EQ(smoke->pad1.previous, RIGHT);
            EXPECT_EQ(smoke->pad1.current, 0);
        }
        c.served->instance = 7;
        int placed = c.mind(c.served, nullptr, nullptr);
        c.served->instance = -1;
        EXPECT_EQ(placed, c.placedRefused ? -1 : 1);
        EXPECT_EQ(c.mind(c.served, nullptr, nullptr), 1);
    }
}

// Without player 1, the slot camera or the way-point parent an enemy ship
// presses nothing: its pads stay latched and cleared.
TEST_F(CraftMinds, EnemyShipWaitsForItsLevel)
{
    Entity *waypoint = newWaypoint(0, 0, -1000, 0);
    ASSERT_NE(waypoint, nullptr);
    Entity notACamera{};
    struct Case {
        const char *what;
        void (*breakLevel)(LevelManager *level, CameraEntity *camera, Entity *notACamera);
    } cases[] = {
        {"no player 1", [](LevelManager *l, CameraEntity *, Entity *) { l->playerInstance[0] = -1; }},
        {"no slot camera", [](LevelManager *l, CameraEntity *, Entity *) { l->playerSlotEntity[0] = nullptr; }},
        {"slot entity not a camera",
         [](LevelManager *l, CameraEntity *, Entity *other) { l->playerSlotEntity[0] = other; }},
        {"slot index out of range", [](LevelManager *l, CameraEntity *, Entity *) { l->playerSlot = LEVEL_PLAYER_SLOTS; }},
        {"no way-point parent", [](LevelManager *, CameraEntity *c, Entity *) { c->extraIndex = 1999; }},
        {"no way-point parent named", [](LevelManager *, CameraEntity *c, Entity *) { c->extraIndex = -1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CraftEntity *enemy = newListedEnemy({0});
        ASSERT_NE(enemy, nullptr);
        enemy->pad1.orMask3 = THROW;
        c.breakLevel(level, camera, &notACamera);
        EXPECT_EQ(CRAFT_NMI(enemy, nullptr, nullptr), 1);
        EXPECT_EQ(enemy->pad1.current, 0);
        EXPECT_EQ(enemy->craftModeWords[0], nullptr);
        // Back to the whole level: the ship takes its way-point.
        level->playerInstance[0] = SHIP_INSTANCE;
        level->playerSlot = 0;
        level->playerSlotEntity[0] = camera;
        camera->extraIndex = GRID_INSTANCE;
        EXPECT_EQ(CRAFT_NMI(enemy, nullptr, nullptr), 1);
        EXPECT_EQ(enemy->pad1.current, UP | THROW);
        EXPECT_EQ(enemy->craftModeWords[0], waypoint);
        killEntity(enemy);
    }
}

// The way-point list, one entry per step: way-points by child record,
// the pause facing player 1 with UP blocked until the timer runs out, the
// two weapon commands toggling THROW, the teleport, the skipped entries
// and the end of the list.
TEST_F(CraftMinds, WaypointListAndItsCommands)
{
    Entity *w3 = newWaypoint(3, 1000, 0, 0);
    Entity *w4 = newWaypoint(4, 0, 1000, 0);
    Entity *w5 = newWaypoint(5, -2000, -2000, 0);
    ASSERT_NE(w5, nullptr);
    ship->position = Vec4{0, -1500, 0, 1};
    NodeSlot *shipNode = getNodeSlot(ship->nodeChain, 0);
    ASSERT_NE(shipNode, nullptr);
    znSetObjectPosition3(shipNode->object, 0, -1500, 0);
    znComputeObjectMatrix(shipNode->object);

    CraftEntity *enemy = newListedEnemy({3, 191, 4, 190, 200, 192, 193, 5, 250});
    ASSERT_NE(enemy, nullptr);
    enemy->timerReload = 1;
    enemy->timer = 1;
    enemy->stateBits = bit(21) | bit(40);
    enemy->pad1.andMask3 = 0xFFFF;
    struct Step {
        const char *what;
        bool reached;    // the grid advanced the ship before this step
        int mindStep;    // after the step
        Entity *current; // way-point after the step
        uint16_t held;   // current pad word after the step
        uint64_t weapon; // weapon bits after the step
        bool teleports;
    };
    const uint64_t level1 = bit(19) | bit(40), level2 = bit(20) | bit(40);
    const Step steps[] = {
        {"way-point 3", false, 0, w3, UP, bit(21) | bit(40), false},
        {"still heading for 3", false, 0, w3, UP, bit(21) | bit(40), false},
        {"weapon level 1, THROW held", true, 2, nullptr, UP | THROW, level1, false},
        {"way-point 4", false, 2, w4, UP | THROW, level1, false},
        {"pause: player 1, no thrust", true, 3, ship, THROW, level1, false},
        {"pause over: UP again", false, 4, ship, UP | THROW, level1, false},
        {"200 is skipped", false, 5, ship, UP | THROW, level1, false},
        {"weapon level 2, THROW released", false, 6, ship, UP, level2, false},
        {"teleport onto way-point 5", false, 7, w5, UP, level2, true},
        {"heading for 5", false, 7, w5, UP, level2, false},
        {"250 is skipped", true, 9, nullptr, UP, level2, false},
        {"end of the list", false, 9, nullptr, UP, level2, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.reached)
            reach(enemy);
        Vec4 before = enemy->position;
        EXPECT_EQ(CRAFT_NMI(enemy, nullptr, nullptr), 1);
        EXPECT_EQ(enemy->mindStep, s.mindStep);
        EXPECT_EQ(enemy->craftModeWords[0], s.current);
        EXPECT_EQ(enemy->pad1.current, s.held);
        EXPECT_EQ(enemy->stateBits & (STATE_WEAPON_LEVELS_LOW | STATE_WEAPON_LEVELS_HIGH), s.weapon);
        if (s.current != nullptr && s.current != w5) {
            EXPECT_GT(facing(enemy, objectPosition(s.current)), 0.999f);
        }
        Vec4 expected = s.teleports ? Vec4{-2000, -2000, 0, 1} : before;
        EXPECT_FLOAT_EQ(enemy->position.x, expected.x);
        EXPECT_FLOAT_EQ(enemy->position.y, expected.y);
    }
    EXPECT_EQ(enemy->craftModeWords[1], nullptr);
    EXPECT_EQ(enemy->timer, 1);
}

// A list starting with its end leaves the ship flying straight ahead from
// its spawn orientation; so does a step index past the list.
TEST_F(CraftMinds, EmptyListFliesStraight)
{
    newWaypoint(0, 1000, 0, 0);
    for (uint8_t step : {(uint8_t)0, (uint8_t)16, (uint8_t)200}) {
        CraftEntity *enemy = newListedEnemy({255, 0});
        ASSERT_NE(enemy, nullptr);
        enemy->mindStep = step;
        PackedQuat spawned = enemy->orientation;
        for (int i = 0; i < 3; i++)
            CRAFT_NMI(enemy, nullptr, nullptr);
        EXPECT_EQ(enemy->craftModeWords[0], nullptr);
        EXPECT_EQ(enemy->pad1.current, UP);
        EXPECT_EQ(std::memcmp(&spawned, &enemy->orientation, sizeof spawned), 0);
        killEntity(enemy);
    }
}

// A missing way-point keeps the references; a way-point killed since is no
// longer steered at; a ship with a parent takes its parent's attach target.
TEST_F(CraftMinds, MissingAndStaleWaypoints)
{
    Entity *w1 = newWaypoint(1, 1000, 0, 0);
    ASSERT_NE(w1, nullptr);
    CraftEntity *enemy = newListedEnemy({1, 9});
    ASSERT_NE(enemy, nullptr);
    CRAFT_NMI(enemy, nullptr, nullptr);
    EXPECT_EQ(enemy->craftModeWords[0], w1);
    reach(enemy);
    PackedQuat before = enemy->orientation;
    CRAFT_NMI(enemy, nullptr, nullptr);
    EXPECT_EQ(enemy->craftModeWords[0], nullptr); // way-point 9 does not exist
    EXPECT_EQ(enemy->craftModeWords[1], w1);

    enemy->mindStep = 0;
    CRAFT_NMI(enemy, nullptr, nullptr);
    ASSERT_EQ(enemy->craftModeWords[0], w1);
    killEntity(w1);
    enemy->craftTargets[0] = 9; // the list no longer refreshes it
    enemy->orientation = before;
    CRAFT_NMI(enemy, nullptr, nullptr);
    EXPECT_EQ(enemy->craftModeWords[0], w1);
    EXPECT_EQ(std::memcmp(&before, &enemy->orientation, sizeof before), 0);

    Entity *carrier = newEnemy(0, 0, 0);
    ASSERT_NE(carrier, nullptr);
    carrier->attachTarget = 42;
    enemy->parent = carrier;
    CRAFT_NMI(enemy, nullptr, nullptr);
    EXPECT_EQ(enemy->attachTarget, 42);
}

// A shot aims once, in its first step, where player 1 will be after 80
// of its last steps: straight at it when it stands still.
TEST_F(CraftMinds, ShotsAimAheadOfPlayerOne)
{
    struct Case {
        const char *what;
        Vec4 was, now;
        Vec4 aim;
    } cases[] = {
        {"standing still", {300, 400, 0, 1}, {300, 400, 0, 1}, {300, 400, 0, 1}},
        {"moving along x", {290, 400, 0, 1}, {300, 400, 0, 1}, {1100, 400, 0, 1}},
        {"moving along y", {300, 402, 0, 1}, {300, 400, 0, 1}, {300, 240, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ship->prevPosition = c.was;
        ship->position = c.now;
        ProjectileEntity *shot = newShot(ship, -500, -900, 0);
        ASSERT_NE(shot, nullptr);
        shot->mindStep = 0;
        EXPECT_EQ(PROJECTILE_CRAFT(shot, nullptr, nullptr), 1);
        EXPECT_EQ(shot->mindStep, 1);
        EXPECT_GT(facing(shot, c.aim), 0.9999f);
        // Player 1 moves on; the shot keeps its aim.
        PackedQuat aimed = shot->orientation;
        ship->position = Vec4{-3000, 0, 0, 1};
        PROJECTILE_CRAFT(shot, nullptr, nullptr);
        EXPECT_EQ(std::memcmp(&aimed, &shot->orientation, sizeof aimed), 0);
        killEntity(shot);
    }
    // Without player 1 nothing is aimed and no edges are made.
    level->playerInstance[0] = -1;
    ProjectileEntity *shot = newShot(ship, 0, 0, 0);
    ASSERT_NE(shot, nullptr);
    shot->mindStep = 0;
    shot->pad1.orMask3 = THROW;
    EXPECT_EQ(PROJECTILE_CRAFT(shot, nullptr, nullptr), 1);
    EXPECT_EQ(shot->mindStep, 0);
    EXPECT_EQ(shot->pad1.current, 0);
}

// Missiles lock on the nearest ship inside their search box on which their
// cone test holds (within 2048 - 1012 units of their +y axis), never on
// their own side's; two missiles on one ship raise its lock count to 2; a
// lock is dropped when the ship dies, is hit or goes, and a ship is
// searched again. A locked missile turns its forward (-y) toward the ship.
TEST_F(CraftMinds, MissilesLockOnTheNearestShip)
{
    CraftEntity *near = newEnemy(0, 400, 0);
    CraftEntity *far = newEnemy(0, 550, 0);
    CraftEntity *away = newEnemy(0, -300, 0);
    CraftEntity *outside = newEnemy(0, 700, 0); // beyond half the 1200 box
    ASSERT_NE(outside, nullptr);
    for (CraftEntity *e : {near, far, away, outside})
        e->bodyVolume.shape = SHAPE_BOX;
    CraftEntity *escort = asCraft(createEntity(KIND_CRAFT, ship, 0));
    ASSERT_NE(escort, nullptr);
    escort->spawn();
    escort->position = Vec4{0, 100, 0, 1};
    escort->bodyVolume.shape = SHAPE_BOX;
    compactEntityLists();
    auto launch = [&]() {
        MissileEntity *m = static_cast<MissileEntity *>(createEntity(KIND_MISSILE, ship, 0));
        EXPECT_NE(m, nullptr);
        if (m != nullptr)
            m->spawn();
        return m;
    };
    // One step of the missile's mind from the origin, facing along its axes.
    auto step = [](MissileEntity *m) {
        m->position = Vec4{0, 0, 0, 1};
        m->orientation = PackedQuat{0, 0, 0, 0x3F80};
        return CRAFT_MISSILE(m, nullptr, nullptr);
    };
    // The missile pool holds one: the second missile is launched after the
    // first has gone, and the ship keeps the first one's lock counted.
    MissileEntity *a = launch();
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->searchBox[0], 1200.0f);
    EXPECT_EQ(step(a), 1);
    EXPECT_EQ(a->missileTarget, near);
    EXPECT_EQ(near->lockCount, 1);
    EXPECT_EQ(a->pad1.current, UP);
    EXPECT_GT(facing(a, near->position), 0.999f);
    step(a);
    EXPECT_EQ(a->missileTarget, near);
    EXPECT_EQ(near->lockCount, 1);
    killEntity(a);
    compactEntityLists();
    a = launch();
    ASSERT_NE(a, nullptr);
    step(a);
    EXPECT_EQ(a->missileTarget, near);
    EXPECT_EQ(near->lockCount, 2);
    // A hit ship is dropped, but the search (which passes over dead ships
    // only) takes it again at once; a dead one gives way to the next.
    near->stateBits |= STATE_HIT;
    step(a);
    EXPECT_EQ(a->missileTarget, near);
    EXPECT_EQ(near->lockCount, 3);
    near->stateBits |= STATE_DEAD;
    step(a);
    EXPECT_EQ(a->missileTarget, far);
    far->stateBits |= STATE_DEAD;
    step(a);
    // Nothing lockable left: the missile flies straight on.
    EXPECT_EQ(a->missileTarget, nullptr);
    EXPECT_EQ(a->pad1.current, UP);
    EXPECT_EQ(away->lockCount, 0);
    EXPECT_EQ(escort->lockCount, 0);
    EXPECT_EQ(outside->lockCount, 0);
    EXPECT_EQ(far->lockCount, 1);
    // A ship that went is dropped too.
    far->stateBits = 0;
    step(a);
    ASSERT_EQ(a->missileTarget, far);
    killEntity(far);
    step(a);
    EXPECT_EQ(a->missileTarget, nullptr);
}

// A turret fires (THROW) only while player 1 is inside its firing box and
// it has shots left, at weapon level 1; its base faces its target, taken
// from its parent when it has none.
TEST_F(CraftMinds, TurretsFireOnlyInsideTheirBox)
{
    CraftEntity *base = newEnemy(0, 0, 0);
    CraftEntity *cannon = newEnemy(0, 0, 0);
    ASSERT_NE(cannon, nullptr);
    struct Case {
        Vec4 playerOne;
        uint16_t shots;
        bool fires;
    } cases[] = {
        {{100, 100, 100, 1}, 5, true},   {{499, -299, 0, 1}, 5, true}, {{501, 0, 0, 1}, 5, false},
        {{0, 0, -200, 1}, 5, false},     {{0, 0, 0, 1}, 0, false},
    };
    for (ControllerFn mind : {TURET_BASE, TURET_CANON}) {
        CraftEntity *turret = mind == TURET_BASE ? base : cannon;
        turret->billboardSize[0] = 1000.0f;
        turret->billboardSize[1] = 600.0f;
        turret->billboardSize[2] = 400.0f;
        for (const Case &c : cases) {
            ship->position = c.playerOne;
            turret->hudCount = c.shots;
            turret->stateBits = bit(22) | bit(41);
            EXPECT_EQ(mind(turret, nullptr, nullptr), 1);
            EXPECT_EQ((turret->pad1.current & THROW) != 0, c.fires) << c.playerOne.x << " " << c.shots;
            EXPECT_EQ(turret->stateBits, bit(19) | bit(41));
        }
    }
    EXPECT_EQ(cannon->attachTarget, SHIP_INSTANCE);

    // The base faces its parent's target: the instance's entity, or the
    // record's position while it has none.
    define(1500, KIND_SETTING, -1000, 0, 0);
    base->target = -1;
    Entity holder{};
    holder.target = 1500;
    base->parent = &holder;
    TURET_BASE(base, nullptr, nullptr);
    EXPECT_EQ(base->target, 1500);
    EXPECT_GT(facing(base, Vec4{-1000, 0, 0, 1}), 0.999f);
    // A free record is not aimed at.
    clearInstance(1500);
    PackedQuat before = base->orientation;
    TURET_BASE(base, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&before, &base->orientation, sizeof before), 0);
    base->parent = level;
}

// A cannon on a base replaces its local orientation by the normalised
// inverse; without a base it is kept.
TEST_F(CraftMinds, CannonInvertsItsLocalOrientation)
{
    CraftEntity *cannon = newEnemy(0, 0, 0);
    ASSERT_NE(cannon, nullptr);
    for (Entity *parent : {(Entity *)nullptr, (Entity *)ship}) {
        cannon->parent = parent;
        quatPack(cannon->localOrientation, Quat{0, 0, 1.2f, 1.6f});
        TURET_CANON(cannon, nullptr, nullptr);
        Quat q;
        quatUnpack(q, cannon->localOrientation);
        if (parent == nullptr) {
            EXPECT_NEAR(q.z, 1.2f, 0.01f);
            EXPECT_NEAR(q.w, 1.6f, 0.01f);
        } else {
            EXPECT_NEAR(q.z, -0.6f, 0.005f);
            EXPECT_NEAR(q.w, 0.8f, 0.005f);
        }
    }
}

// An add-on reads both pads from its own devices while player 1 exists.
TEST_F(CraftMinds, AddOnReadsThePlayersPads)
{
    CraftEntity *addon = newEnemy(0, 0, 0);
    ASSERT_NE(addon, nullptr);
    addon->input1 = addon->input2 = level->input1;
    pad.bits = LEFT | THROW;
    EXPECT_EQ(CRAFT_ADDON(addon, nullptr, nullptr), 1);
    EXPECT_EQ(addon->pad1.current, LEFT | THROW);
    EXPECT_EQ(addon->pad2.current, LEFT | THROW);
    level->playerInstance[0] = -1;
    pad.bits = RIGHT;
    CRAFT_ADDON(addon, nullptr, nullptr);
    EXPECT_EQ(addon->pad1.current, LEFT | THROW);
}

// A phantom faces the start position of its target instance; a bonus
// carrier takes player 1 as its target, faces it and flies forward.
TEST_F(CraftMinds, PhantomAndCarrierTurns)
{
    Entity phantom{};
    phantom.kind = KIND_BACKGROUND;
    phantom.instance = -1;
    phantom.recording = -1;
    clearPadState(&phantom.pad1);
    clearPadState(&phantom.pad2);
    phantom.position = Vec4{0, 0, 0, 1};
    phantom.orientation = PackedQuat{0, 0, 0, 0x3F80};
    InstanceRecord &r = define(1500, KIND_SETTING, 0, 2000, 0);
    r.position[0] = -5000.0f; // moved since: the start counts
    phantom.target = 1500;
    EXPECT_EQ(CRAFT_PHANTOM(&phantom, nullptr, nullptr), 1);
    EXPECT_GT(facing(&phantom, Vec4{0, 2000, 0, 1}), 0.999f);
    phantom.target = 1600; // no record: no turn
    PackedQuat before = phantom.orientation;
    CRAFT_PHANTOM(&phantom, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&before, &phantom.orientation, sizeof before), 0);

    Entity carrier = phantom;
    carrier.kind = KIND_BONUS;
    carrier.target = -1;
    carrier.position = Vec4{500, 500, 0, 1};
    ship->position = Vec4{-500, 500, 0, 1};
    EXPECT_EQ(CRAFT_BONUS(&carrier, nullptr, nullptr), 1);
    EXPECT_EQ(carrier.target, SHIP_INSTANCE);
    EXPECT_GT(facing(&carrier, ship->position), 0.999f);
    EXPECT_EQ(carrier.pad1.current, UP);
}

} // namespace

// The shooter's capsules: track 3 drifts toward player 1's height by its
// nominal speed; with the slot camera's object, the direction factors turn
// at the field's edges (by the capsule's last offset along the camera's
// first two rows) and tracks 1 and 2 move against them.
TEST_F(CraftMinds, CapsulesDriftToPlayerOneAndTurnAtTheFieldEdges)
{
    writeConfig<BonusConfig>(BONUS_FORMAT, "capsule", [](BonusConfig &) {});
    int handle = acquireConfig("capsule", KIND_BONUS);
    ASSERT_GE(handle, 0);
    level->fieldMinX = level->fieldMinY = -1000.0f;
    level->fieldMaxX = level->fieldMaxY = 1000.0f;
    NodeSlot *cameraNode = getNodeSlot(camera->nodeChain, 0);
    ASSERT_NE(cameraNode, nullptr);
    ASSERT_GE(cameraNode->object, 0);
    float *m = znGetObjectTransform(cameraNode->object, 0);
    ASSERT_NE(m, nullptr);

    struct Case {
        const char *what;
        float prevX, prevY; // offsets along the camera's rows 0 and 1
        float x, y, z;
        int8_t dirY, dirX;         // before
        int8_t wantDirY, wantDirX; // after
        int16_t wantSpeed2;        // track 3 after, from 0 with nominal 3
    } cases[] = {
        {"past the low edges, moving on", 5, 5, 0, -2000, 100, 1, -1, -1, 1, -3},
        {"past the high edges, coming back", 0, 0, 0, 2000, -100, -1, 1, 1, -1, 3},
        {"inside the field: factors kept", 5, 0, 2000, 0, 0, 1, 1, 1, 1, 0},
        {"x past the low edge but behind the camera row", 0.5f, 0.5f, -2000, 0, 0, 1, 1, 1, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 16; i++)
            m[i] = (i % 5 == 0) ? 1.0f : 0.0f; // identity at the origin
        BonusEntity *capsule = createBonus(level, handle);
        ASSERT_NE(capsule, nullptr);
        capsule->spawn();
        capsule->prevPosition = Vec4{c.prevX, c.prevY, 0, 1}; // row 0 is x, row 1 is y
        capsule->position = Vec4{c.x, c.y, c.z, 1};
        capsule->bounceDirY = c.dirY;
        capsule->bounceDirX = c.dirX;
        for (SpeedTrack &t : capsule->speedTracks) {
            t.speed = 0;
            t.turnRate = 3;
        }
        capsule->speedTracks[0].turnRate = 7;
        capsule->speedTracks[1].turnRate = 11;
        EXPECT_EQ(BONUS_SHOOT(capsule, nullptr, nullptr), 1);
        EXPECT_EQ(capsule->bounceDirY, c.wantDirY);
        EXPECT_EQ(capsule->bounceDirX, c.wantDirX);
        EXPECT_EQ(capsule->speedTracks[1].speed, -11 * c.wantDirY);
        EXPECT_EQ(capsule->speedTracks[0].speed, -7 * c.wantDirX);
        EXPECT_EQ(capsule->speedTracks[2].speed, c.wantSpeed2);

        // Without the slot camera only the drift to player 1 is made.
        level->playerSlotEntity[0] = nullptr;
        capsule->speedTracks[0].speed = capsule->speedTracks[1].speed = 0;
        capsule->position.y = c.dirY > 0 ? -5000.0f : 5000.0f;
        EXPECT_EQ(BONUS_SHOOT(capsule, nullptr, nullptr), 1);
        EXPECT_EQ(capsule->speedTracks[0].speed, 0);
        EXPECT_EQ(capsule->speedTracks[1].speed, 0);
        EXPECT_EQ(capsule->bounceDirY, c.wantDirY);
        EXPECT_EQ(capsule->speedTracks[2].speed, (int16_t)(2 * c.wantSpeed2));
        level->playerSlotEntity[0] = camera;
        killEntity(capsule);
    }

    // Another kind is refused once its pads are latched.
    CraftEntity *enemy = newEnemy(0, 0, 0);
    ASSERT_NE(enemy, nullptr);
    enemy->pad1.current = RIGHT;
    EXPECT_EQ(BONUS_SHOOT(enemy, nullptr, nullptr), 0);
    EXPECT_EQ(enemy->pad1.previous, RIGHT);
}
