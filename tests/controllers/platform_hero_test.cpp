// The platform hero on a small level: driven by a fake pad through the
// fixed step, it stands, runs, turns, jumps and lands back on the floor,
// its animations chosen by ENV_PABU and its mask and moved by the platform
// animation controllers. Then the controllers one by one on the hero's
// node: the holds and blocks of a throw, the take-off, the turn in the
// air, the shot's recoil, and what they do with a wrong entity or node.
#include "platform_fixture.h"

#include "controllers/platform_anm.h"

#include <cstring>

namespace {

using namespace platformtest;

constexpr int HERO = 10;
constexpr uint16_t RIGHT = 1 << 0, LEFT = 1 << 1, THROW = 1 << 6, JUMP_KEY = 1 << 8, FIRE = 1 << 9;

class PlatformHero : public PlatformLevel {
protected:
    void SetUp() override
    {
        PlatformLevel::SetUp();
        if (HasFatalFailure())
            return;
        defineWalker(HERO, 2000);
        level->playerInstance[0] = HERO;
        level->playerLives[0] = 3;
    }

    static float runSpeed(const Entity *e) { return unpackTrackValue(e->speedTracks[1].speed); }
};

TEST_F(PlatformHero, RunsTurnsJumpsAndLands)
{
    CharacterEntity *hero = spawnCharacter(HERO);
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(isPlayerControlled(hero));
    struct Phase {
        uint16_t pad;
        int steps;
    } phases[] = {{0, 3}, {RIGHT, 6}, {LEFT, 8}, {LEFT | JUMP_KEY, 2}, {LEFT, 30}, {0, 6}};
    struct Row {
        int anim;
        float y, z;
        uint8_t contact; // the contact byte
        uint64_t bits;   // of the state bits below
    };
    std::vector<Row> rows;
    for (const Phase &phase : phases) {
        pad.bits = phase.pad;
        for (int i = 0; i < phase.steps; i++) {
            step();
            rows.push_back({currentAnim(hero), hero->position.y, hero->position.z, hero->behaviour, hero->stateBits});
        }
    }

    const uint64_t UP = STATE_STANDING, R = STATE_FACES_RIGHT, LOCK = STATE_ANIM_LOCK, GROUND = STATE_GROUND,
                   AIR = STATE_AIRBORNE, FALL = STATE_FALLING, JUMPING = STATE_JUMP;
    const uint64_t shown = UP | R | LOCK | GROUND | AIR | FALL | JUMPING;
    // Step, animation, position, contact byte (bit 7 faces left, bit 6 the
    // lock, bits 0-1 the map contact state) and state bits.
    const struct Expected {
        int step;
        Row row; // the animation, position, contact byte and state bits
    } table[] = {
        {0, {STAND, 2000, 0, 0x00, UP | R | GROUND}},
        {2, {STAND, 2000, 0, 0x00, UP | R | GROUND}},
        {3, {RUN_RIGHT, 2008, 0, 0x00, UP | R | GROUND}}, // the walk's top speed of 8
        {8, {RUN_RIGHT, 2048, 0, 0x00, UP | R | GROUND}},
        {9, {TURN_FROM_RIGHT, 2048, 0, 0x40, UP | R | LOCK | GROUND}}, // stands still, locked
        {11, {TURN_FROM_RIGHT, 2048, 0, 0x40, UP | R | LOCK | GROUND}},
        {12, {TURN_FROM_RIGHT, 2048, 0, 0x80, UP | GROUND}}, // the turn's end: faces left
        {13, {RUN_LEFT, 2040, 0, 0x80, UP | GROUND}},
        {16, {RUN_LEFT, 2016, 0, 0x80, UP | GROUND}},
        {17, {JUMP, 2010, 0, 0xC0, UP | LOCK | GROUND | JUMPING}}, // crouching, slowing down
        {18, {JUMP, 2006, 0, 0xC0, UP | LOCK | GROUND | JUMPING}},
        {19, {JUMP, 2004, 22, 0x81, GROUND | JUMPING}}, // take-off: up at 24 less the gravity
        {20, {AIR_UP, 1996, 42, 0x81, AIR}},
        {29, {AIR_UP, 1924, 132, 0x81, AIR}}, // the top
        {31, {AIR_UP, 1908, 130, 0x81, AIR}},
        {32, {AIR_DOWN, 1900, 126, 0x81, AIR | FALL}},
        {41, {AIR_DOWN, 1828, 0, 0x81, AIR | FALL}}, // back on the floor
        {42, {AIR_DOWN, 1820, 0, 0x80, AIR | FALL}},
        {43, {LAND, 1812, 0, 0xC0, UP | LOCK | GROUND | FALL}},
        {45, {LAND, 1796, 0, 0x80, UP | GROUND}},
        {46, {RUN_LEFT, 1788, 0, 0x80, UP | GROUND}},
        {49, {STAND, 1766, 0, 0x80, UP | GROUND}}, // pad released: slows by 2 a step
        {51, {STAND, 1760, 0, 0x80, UP | GROUND}},
        {54, {STAND, 1760, 0, 0x80, UP | GROUND}},
    };
    ASSERT_EQ(rows.size(), 55u);
    for (const Expected &x : table) {
        SCOPED_TRACE(x.step);
        const Row &got = rows[(size_t)x.step];
        EXPECT_STREQ(ANIMS[got.anim].name, ANIMS[x.row.anim].name);
        EXPECT_NEAR(got.y, x.row.y, 0.05f);
        EXPECT_NEAR(got.z, x.row.z, 0.05f);
        EXPECT_EQ(got.contact, x.row.contact);
        EXPECT_EQ(got.bits & shown, x.row.bits);
    }
    EXPECT_NEAR(hero->position.x, CELL_CENTRE_X, 0.5f); // along its path all the way
}

// The hero after a step standing on the floor, its pad masks open, its legs' node at
// `frame` of an animation of `length` frames.
class PabuControllers : public PlatformHero {
protected:
    void SetUp() override
    {
        PlatformHero::SetUp();
        if (HasFatalFailure())
            return;
        hero = spawnCharacter(HERO);
        ASSERT_NE(hero, nullptr);
        step(); // its state bits from its contacts: on the ground, facing right
        node = getNodeSlot(hero->nodeChain, 0);
        ASSERT_NE(node, nullptr);
        reset();
    }

    void reset()
    {
        hero->pad1.current = hero->pad1.pressed = hero->pad1.previous = 0;
        hero->pad1.andMask3 = 0xFFFF;
        hero->pad1.orMask3 = 0;
        hero->stateBits &= ~STATE_KUNG_FU;
    }

    void at(int frame, int length)
    {
        node->frame = (uint16_t)frame;
        node->length = (uint16_t)length;
    }

    CharacterEntity *hero = nullptr;
    NodeSlot *node = nullptr;
};

TEST_F(PabuControllers, ThrowsShotsAndStrikesHoldTheirActionAndBlockUntilTheirEnd)
{
    // Facing right: "forward" is RIGHT.
    ASSERT_NE(hero->stateBits & STATE_FACES_RIGHT, 0u);
    const struct Case {
        const char *name;
        ControllerFn fn;
        uint16_t blocked, heldAction;
        bool strikes;
    } cases[] = {
        {"grenade", ANM_PabuGrenade, RIGHT, THROW, false},
        {"run grenade", ANM_PabuRunGrenade, 0, THROW, false},
        {"air grenade", ANM_PabuAirGrenade, RIGHT | JUMP_KEY, THROW, false},
        {"air run grenade", ANM_PabuAirRunGrenade, JUMP_KEY, THROW, false},
        {"shoot", ANM_PabuShoot, RIGHT, FIRE, false},
        {"run shoot", ANM_PabuRunShoot, 0, FIRE, false},
        {"air shoot", ANM_PabuAirShoot, RIGHT | JUMP_KEY, FIRE, false},
        {"air run shoot", ANM_PabuAirRunShoot, JUMP_KEY, FIRE, false},
        {"kung-fu", ANM_PabuKungfu, RIGHT, FIRE, true},
        {"run kung-fu", ANM_PabuRunKungfu, 0, FIRE, true},
        {"air kung-fu", ANM_PabuAirKungfu, RIGHT | JUMP_KEY, FIRE, true},
        {"air run kung-fu", ANM_PabuAirRunKungfu, JUMP_KEY, FIRE, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        at(1, 6);
        EXPECT_EQ(c.fn(hero, node, nullptr), 1);
        EXPECT_EQ((uint16_t)(~hero->pad1.andMask3 & (RIGHT | LEFT | JUMP_KEY)), c.blocked);
        EXPECT_EQ(hero->pad1.orMask3, c.heldAction); // LEFT still turns the hero
        EXPECT_EQ((hero->stateBits & STATE_KUNG_FU) != 0, c.strikes);
        at(6, 6);
        c.fn(hero, node, nullptr);
        EXPECT_EQ(hero->pad1.andMask3, 0xFFFF);
        EXPECT_EQ(hero->pad1.orMask3, 0);
        EXPECT_EQ(hero->stateBits & STATE_KUNG_FU, 0u);
    }
}

TEST_F(PabuControllers, AJumpOfNoLengthTakesOffInItsFirstStep)
{
    at(0, 0);
    const float z = hero->position.z;
    EXPECT_EQ(ANM_PabuJump(hero, node, nullptr), 1);
    EXPECT_EQ(hero->behaviour & 0x3, 1);       // airborne
    EXPECT_EQ(hero->behaviour & 0x40, 0);      // unlocked
    EXPECT_EQ(hero->stateBits & STATE_STANDING, 0u);
    EXPECT_EQ(hero->pad1.orMask3 & JUMP_KEY, 0);
    // Up at the lift track's top speed, less one step of gravity.
    EXPECT_NEAR(hero->position.z - z, LIFT_SPEED + GRAVITY, 1e-3f);
}

TEST_F(PabuControllers, AnAirTurnKeepsTheTravel)
{
    at(2, 8);
    hero->pad1.current = RIGHT;
    ANM_PabuAirDown(hero, node, nullptr);
    ASSERT_LT(unpackTrackValue(hero->speedTracks[1].speed), 0.0f);
    const float y = hero->position.y;
    const int16_t a = hero->target, b = hero->targetAux;

    hero->pad1.current = LEFT;
    ANM_PabuAirDown(hero, node, nullptr);
    EXPECT_EQ(hero->stateBits & STATE_FACES_RIGHT, 0u);
    EXPECT_NE(hero->behaviour & 0x80, 0);
    EXPECT_GT(unpackTrackValue(hero->speedTracks[1].speed), 0.0f);
    EXPECT_EQ(hero->target, b);
    EXPECT_EQ(hero->targetAux, a);
    EXPECT_GT(hero->position.y, y); // still on its way to +y
}

TEST_F(PabuControllers, TheShotRecoilsOnceAnEighthIn)
{
    const struct Case {
        int length, frame;
        bool player;
        float push;
    } cases[] = {
        {7, 0, true, 8.0f}, // seven frames or fewer: in the first step
        {16, 2, true, 8.0f},
        {16, 0, true, 0.0f},
        {16, 3, true, 0.0f},
        {7, 0, false, 0.0f}, // a pirate does not recoil
    };
    const uint32_t flags = hero->flags;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.frame << " " << c.player);
        reset();
        hero->flags = c.player ? flags : flags & ~ENTITY_FLAG_PLAYER;
        hero->speedTracks[1].speed = 0;
        at(c.frame, c.length);
        ANM_PabuShoot(hero, node, nullptr);
        EXPECT_NEAR(runSpeed(hero), c.push, 1e-3f);
    }
}

TEST_F(PabuControllers, OtherKindsAndMissingNodesAreLeftAlone)
{
    const ControllerFn all[] = {
        ANM_PabuRun,           ANM_PabuWalk,         ANM_PabuTurn,          ANM_PabuGoDown,      ANM_PabuGoUp,
        ANM_PabuJump,          ANM_PabuAirUp,        ANM_PabuAirDown,       ANM_PabuLand,        ANM_PabuGrenade,
        ANM_PabuRunGrenade,    ANM_PabuAirGrenade,   ANM_PabuAirRunGrenade, ANM_PabuShoot,       ANM_PabuRunShoot,
        ANM_PabuAirShoot,      ANM_PabuAirRunShoot,  ANM_PabuKungfu,        ANM_PabuRunKungfu,   ANM_PabuAirKungfu,
        ANM_PabuAirRunKungfu,
    };
    Entity *setting = spawnInstance(PATH_AHEAD, nullptr);
    ASSERT_NE(setting, nullptr);
    NodeSlot *settingNode = getNodeSlot(setting->nodeChain, 0);
    for (ControllerFn fn : all) {
        const uint64_t bits = setting->stateBits, heroBits = hero->stateBits;
        const PadState pad = setting->pad1, heroPad = hero->pad1;
        const Vec4 p = hero->position;
        EXPECT_EQ(fn(setting, settingNode, nullptr), 0);
        EXPECT_EQ(fn(hero, nullptr, nullptr), 1);
        EXPECT_EQ(setting->stateBits, bits);
        EXPECT_EQ(std::memcmp(&setting->pad1, &pad, sizeof pad), 0);
        EXPECT_EQ(hero->stateBits, heroBits);
        EXPECT_EQ(std::memcmp(&hero->pad1, &heroPad, sizeof heroPad), 0);
        EXPECT_EQ(std::memcmp(&hero->position, &p, sizeof p), 0);
    }
}

TEST_F(PabuControllers, MissingPathInstancesAreSkipped)
{
    // A turn ending and a shot aiming with no instance at either end.
    hero->target = -1;
    hero->targetAux = 4000;
    at(4, 4);
    EXPECT_EQ(ANM_PabuTurn(hero, node, nullptr), 1);
    EXPECT_EQ(hero->stateBits & STATE_FACES_RIGHT, 0u);
    EXPECT_EQ(hero->target, 4000);
    at(6, 6);
    EXPECT_EQ(ANM_PabuShoot(hero, node, nullptr), 1);
}

} // namespace
