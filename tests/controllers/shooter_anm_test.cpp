// The craft shooter's animation controllers: the kinds they refuse, the pad steps, the climb toward player 1's
// height, the shots' acceleration, the enemy ships' conditions, the big
// ship's object rotation and the turret's spin.
#include "shooter_fixture.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "controllers/shooter_anm.h"

namespace {

using namespace shootertest;
using kindstest::detachedNode;

// A still entity of a kind at the origin, facing along its own axes.
Entity still(uint8_t kind)
{
    Entity e{};
    e.kind = kind;
    e.instance = -1;
    e.attachTarget = -1;
    e.position = Vec4{0, 0, 0, 1};
    e.orientation = e.localOrientation = e.animOrientation = PackedQuat{0, 0, 0, 0x3F80};
    for (SpeedTrack &t : e.speedTracks)
        t.maxSpeed = P(100.0f);
    for (AngleTrack &t : e.angleTracks)
        t.maxSpeed = P(1000.0f);
    return e;
}

class CraftAnm : public ShooterLevel {};

// A refused kind returns 0 and is left as it was; a served kind without a
// node returns 1, untouched.
TEST_F(CraftAnm, RefusedKindsAndMissingNodes)
{
    struct Case {
        ControllerFn fn;
        uint8_t served, refused;
    } cases[] = {
        {ANM_Turet, KIND_CRAFT, KIND_CAMERA},          {ANM_Turet, KIND_SETTING, KIND_CAMERA},
        {ANM_CraftPhantom, KIND_BACKGROUND, KIND_CRAFT}, {ANM_Craft, KIND_CRAFT, KIND_PROJECTILE},
        {ANM_Craft, KIND_SMOKE, KIND_BACKGROUND},      {ANM_CraftNmi, KIND_CRAFT, KIND_SMOKE},
        {ANM_CraftBig, KIND_CRAFT, KIND_PROJECTILE},   {ANM_TirCraftNmi, KIND_PROJECTILE, KIND_CRAFT},
        {ANM_TirCraftHero, KIND_PROJECTILE, KIND_MISSILE},
    };
    NodeSlot node = detachedNode(0, 0);
    for (const Case &c : cases) {
        for (bool served : {false, true}) {
            Entity e = still(served ? c.served : c.refused);
            e.pad1.current = UP | RIGHT;
            e.pad1.orMask3 = UP;
            e.speedTracks[1].speed = P(3.0f);
            e.speedTracks[2].turnRate = P(2.0f);
            e.position.z = -50.0f; // below player 1
            std::vector<uint8_t> before(sizeof(Entity));
            std::memcpy(before.data(), static_cast<void *>(&e), sizeof(Entity));
            EXPECT_EQ(c.fn(&e, served ? nullptr : &node, nullptr), served ? 1 : 0);
            EXPECT_EQ(std::memcmp(before.data(), static_cast<void *>(&e), sizeof(Entity)), 0)
                << (int)e.kind << (served ? " served" : " refused");
        }
    }
}

// The pad steps of the player's ship: UP wins over DOWN, RIGHT over LEFT,
// each a step of the packed codes; the lock is dropped; the ship moves.
TEST_F(CraftAnm, CraftStepsItsSpeedsByPad)
{
    struct Case {
        uint16_t pad;
        float x, y; // speeds after the step
    } cases[] = {
        {UP, 0.0f, -2.0f},   {DOWN, 0.0f, 2.0f},          {UP | DOWN, 0.0f, -2.0f},
        {RIGHT, -3.0f, 0.0f}, {LEFT, 3.0f, 0.0f},          {RIGHT | LEFT | DOWN, -3.0f, 2.0f},
        {0, 0.0f, 0.0f},
    };
    for (uint8_t kind : {(uint8_t)KIND_CRAFT, (uint8_t)KIND_SMOKE}) {
        for (const Case &c : cases) {
            Entity e = still(kind);
            e.speedTracks[0].turnRate = P(3.0f);
            e.speedTracks[1].turnRate = P(2.0f);
            e.pad1.current = c.pad;
            e.behaviour = 0x40;
            e.stateBits = STATE_ANIM_LOCK;
            NodeSlot node = detachedNode(0, 10);
            EXPECT_EQ(ANM_Craft(&e, &node, nullptr), 1);
            EXPECT_EQ(e.speedTracks[0].speed, P(c.x)) << c.pad;
            EXPECT_EQ(e.speedTracks[1].speed, P(c.y)) << c.pad;
            EXPECT_FLOAT_EQ(e.position.x, c.x) << c.pad;
            EXPECT_FLOAT_EQ(e.position.y, c.y) << c.pad;
            EXPECT_EQ(e.behaviour, 0);
            EXPECT_EQ(e.stateBits, 0u);
        }
    }
}

// A phantom flies at its maximum less its nominal speed, at its maximum
// with UP held.
TEST_F(CraftAnm, PhantomFlightSpeeds)
{
    struct Case {
        float maximum, nominal;
        uint16_t pad;
        float y;
    } cases[] = {
        {6.0f, 6.0f, 0, 0.0f}, {6.0f, 6.0f, UP, -6.0f}, {10.0f, 4.0f, 0, -6.0f}, {10.0f, 4.0f, UP | DOWN, -10.0f},
    };
    for (const Case &c : cases) {
        Entity e = still(KIND_BACKGROUND);
        e.speedTracks[1].maxSpeed = P(c.maximum);
        e.speedTracks[1].turnRate = P(c.nominal);
        e.pad1.current = c.pad;
        NodeSlot node = detachedNode(0, 10);
        ANM_CraftPhantom(&e, &node, nullptr);
        EXPECT_FLOAT_EQ(e.position.y, c.y) << c.maximum << " " << c.nominal << " " << c.pad;
    }
}

// Shots and enemy ships climb or dive toward player 1's height by their
// vertical nominal speed, whatever way they face; a nominal speed of 0 or
// player 1 at the same height keeps them level, and without player 1
// nothing is corrected.
TEST_F(CraftAnm, HeightCorrectionTowardPlayerOne)
{
    const float s = std::sqrt(0.5f);
    struct Case {
        const char *what;
        float z, nominal;
        Quat turn;
        bool playerOne;
        float dz; // height change in the step
    } cases[] = {
        {"below, level flight", -100.0f, 3.0f, {0, 0, 0, 1}, true, 3.0f},
        {"above, level flight", 100.0f, 3.0f, {0, 0, 0, 1}, true, -3.0f},
        {"same height", 0.0f, 3.0f, {0, 0, 0, 1}, true, 0.0f},
        {"no nominal speed", -100.0f, 0.0f, {0, 0, 0, 1}, true, 0.0f},
        {"pitched a quarter turn", -100.0f, 3.0f, {s, 0, 0, s}, true, 3.0f},
        {"rolled a quarter turn", 100.0f, 3.0f, {0, s, 0, s}, true, -3.0f},
        {"no player 1", -100.0f, 3.0f, {0, 0, 0, 1}, false, 0.0f},
    };
    Entity *p1 = getInstanceEntity(SHIP_INSTANCE);
    ASSERT_NE(p1, nullptr);
    for (const Case &c : cases) {
        level->playerInstance[0] = c.playerOne ? SHIP_INSTANCE : -1;
        Entity e = still(KIND_PROJECTILE);
        quatPack(e.orientation, c.turn);
        e.position.z = c.z;
        e.speedTracks[2].turnRate = P(c.nominal);
        NodeSlot node = detachedNode(0, 10);
        ANM_TirCraftNmi(&e, &node, nullptr);
        EXPECT_NEAR(e.position.z - c.z, c.dz, 0.05f) << c.what;
        EXPECT_NEAR(e.position.x, 0.0f, 0.05f) << c.what;
        EXPECT_NEAR(e.position.y, 0.0f, 0.05f) << c.what;
    }
}

// The player's shots gain their nominal y speed every step; hung on a
// parent node they still do, but neither move, spin nor place their node.
TEST_F(CraftAnm, HeroShotKeepsAccelerating)
{
    for (bool attached : {false, true}) {
        Entity e = still(KIND_PROJECTILE);
        e.speedTracks[1].turnRate = 0x10;
        e.angleTracks[6].speed = P(100.0f);
        NodeSlot node = detachedNode(0, 10);
        node.nodeFlags = attached ? NODE_ATTACHED : 0;
        for (int i = 0; i < 3; i++)
            ANM_TirCraftHero(&e, &node, nullptr);
        EXPECT_EQ(e.speedTracks[1].speed, 0x30) << attached;
        if (attached) {
            EXPECT_EQ(e.position.y, 0.0f);
            EXPECT_EQ(e.angleTracks[6].value, 0.0f);
            EXPECT_EQ(e.animOrientation.w, 0x3F80);
        } else {
            EXPECT_FLOAT_EQ(e.position.y, U(0x10) + U(0x20) + U(0x30));
            EXPECT_EQ(e.angleTracks[6].value, 300.0f);
        }
    }
}

// The enemy ship: only when made at run time and while the level has a
// focus camera. The end of its animation unlocks it and clears its start,
// end and cinematic bits; the pad steps are float steps.
TEST_F(CraftAnm, EnemyShipConditionsAndSteps)
{
    struct Case {
        const char *what;
        int instance;
        bool focus;
        uint16_t frame;
        bool runs, ended;
    } cases[] = {
        {"placed by the script", 5, true, 10, false, false},
        {"no focus camera", -1, false, 10, false, false},
        {"animation running", -1, true, 3, true, false},
        {"animation at its end", -1, true, 10, true, true},
    };
    for (const Case &c : cases) {
        // A focus apart from the edit camera is the level's focus, even
        // when it is none.
        level->focusEntity = c.focus ? camera : nullptr;
        level->editCamera = c.focus ? nullptr : camera;
        ASSERT_EQ(getFocusEntity(-1), level->focusEntity);
        Entity e = still(KIND_CRAFT);
        e.instance = (int16_t)c.instance;
        e.speedTracks[0].turnRate = P(1.5f);
        e.speedTracks[1].turnRate = P(2.5f);
        e.speedTracks[1].speed = P(1.0f);
        e.pad1.current = UP | LEFT;
        e.behaviour = 0x40;
        e.stateBits = STATE_ANIM_LOCK | STATE_START | STATE_END | STATE_CINEMATIC | STATE_WEAPON;
        NodeSlot node = detachedNode(c.frame, 10);
        EXPECT_EQ(ANM_CraftNmi(&e, &node, nullptr), 1) << c.what;
        EXPECT_FLOAT_EQ(e.position.y, c.runs ? -1.5f : 0.0f) << c.what;
        EXPECT_FLOAT_EQ(e.position.x, c.runs ? 1.5f : 0.0f) << c.what;
        uint64_t kept = STATE_WEAPON | (c.ended ? 0 : STATE_ANIM_LOCK | STATE_START | STATE_END | STATE_CINEMATIC);
        EXPECT_EQ(e.stateBits, kept) << c.what;
        EXPECT_EQ(e.behaviour, c.ended ? 0 : 0x40) << c.what;
    }
}

// The big ship's object takes its local orientation as its rotation, also
// in a step without motion, and its position is not placed from the ship.
TEST_F(CraftAnm, BigShipObjectTakesTheLocalOrientation)
{
    CraftEntity *big = newEnemy(500, 0, 0);
    ASSERT_NE(big, nullptr);
    NodeSlot *node = getNodeSlot(big->nodeChain, 0);
    ASSERT_NE(node, nullptr);
    ASSERT_GE(node->object, 0);
    ZnObject *object = znGetObject(node->object);
    const float origin[3] = {7, 8, 9};
    znSetObjectPosition(node->object, origin);
    const float s = std::sqrt(0.5f);
    quatPack(big->localOrientation, Quat{0, 0, s, s});
    quatPack(big->orientation, Quat{s, 0, 0, s});
    for (SpeedTrack &t : big->speedTracks)
        t.speed = t.turnRate = t.accel = t.impulse = 0;
    ANM_CraftBig(big, node, nullptr);
    Quat local;
    quatUnpack(local, big->localOrientation);
    EXPECT_NEAR(object->placementRotation.z, local.z, 1e-6f);
    EXPECT_NEAR(object->placementRotation.w, local.w, 1e-6f);
    EXPECT_NEAR(object->placementRotation.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(object->placementPosition.x, 7.0f);
    EXPECT_FLOAT_EQ(big->position.x, 500.0f);
}

// A turret stops holding UP, lets RIGHT, LEFT and JUMP pass and spins
// through its last three angle tracks; hung on a parent node it spins
// without moving.
TEST_F(CraftAnm, TurretFreesActionsAndSpins)
{
    for (bool attached : {false, true}) {
        Entity e = still(KIND_CRAFT);
        e.pad1.orMask3 = UP | THROW;
        e.pad1.andMask3 = 0;
        e.speedTracks[0].speed = P(4.0f);
        e.angleTracks[8].speed = P(1000.0f);
        e.angleTracks[8].value = 3500.0f;
        NodeSlot node = detachedNode(0, 10);
        node.nodeFlags = attached ? NODE_ATTACHED : 0;
        EXPECT_EQ(ANM_Turet(&e, &node, nullptr), 1);
        EXPECT_EQ(e.pad1.orMask3, THROW);
        EXPECT_EQ(e.pad1.andMask3, 0x103);
        EXPECT_FLOAT_EQ(e.position.x, attached ? 0.0f : 4.0f);
        EXPECT_EQ(e.angleTracks[8].value, 404.0f); // 4500 wrapped to 12 bits
        Quat expected;
        quatFromEuler(expected, 0, 0, 404);
        PackedQuat packed;
        quatPack(packed, expected);
        EXPECT_EQ(std::memcmp(&packed, &e.animOrientation, sizeof packed), 0);
    }
}

} // namespace
