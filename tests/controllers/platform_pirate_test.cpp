// The pirate minds on the platform test level. The character pool holds
// one entity, so the pirate is the level's only character and a setting
// stands in for the player it reacts to (the minds ask the level for its
// player entity, of whatever kind). First a pirate's step table drives it
// through the fixed step; then the step functions one by one.
#include "platform_fixture.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "controllers/platform_minds.h"
#include "kinds/effects.h"

namespace {

using namespace platformtest;

constexpr int PIRATE = 20;
constexpr int PLAYER = 23;
constexpr uint16_t RIGHT = 1 << 0, LEFT = 1 << 1, THROW = 1 << 6, JUMP_KEY = 1 << 8, FIRE = 1 << 9;
constexpr uint16_t TIMER = 30;

class PirateLevel : public PlatformLevel {
protected:
    const char *mindName() const override { return "PIRAT_DEFAULT"; }
    uint16_t timerReload() const override { return TIMER; }

    void SetUp() override
    {
        PlatformLevel::SetUp();
        if (HasFatalFailure())
            return;
        define(PLAYER, KIND_SETTING, CELL_CENTRE_X, 3200, 0);
        defineWalker(PIRATE, 2000);
        level->playerInstance[0] = PLAYER;
        player = spawnInstance(PLAYER, nullptr);
        ASSERT_NE(player, nullptr);
        pirate = spawnCharacter(PIRATE);
        ASSERT_NE(pirate, nullptr);
        ASSERT_FALSE(isPlayerControlled(pirate));
    }

    Entity *player = nullptr;
    CharacterEntity *pirate = nullptr;
};

// Steps of "PIRAT_DEFAULT" with no grenades and 3 rounds: it walks toward
// the player, jumps at an obstacle, turns to face the player once it is in
// its zone, waits, turns again and shoots until its timer runs out, then
// rushes off.
TEST_F(PirateLevel, TheStepTableDrivesThePirate)
{
    struct Row {
        int mindStep;
        uint16_t pad;
        int anim;
    };
    std::vector<Row> rows;
    std::vector<Vec4> positions;
    for (int n = 0; n < 100; n++) {
        if (n == 5)
            pirate->stateBits |= STATE_OBSTACLE_EVENT; // as the colliders report one
        step();
        rows.push_back({pirate->mindStep, pirate->pad1.current, currentAnim(pirate)});
        positions.push_back(pirate->position);
    }
    // Where the mind step, the pad word or the animation changes.
    const struct Segment {
        int from;
        Row row;
    } expected[] = {
        {0, {0, RIGHT, RUN_RIGHT}},            // approach: walk forward
        {5, {0, RIGHT | JUMP_KEY, JUMP}},      // an obstacle: jump forward
        {8, {0, RIGHT, AIR_UP}},
        {20, {0, RIGHT, AIR_DOWN}},
        {22, {1, 0, AIR_DOWN}},                // the player is in the zone
        {23, {1, LEFT, AIR_DOWN}},             // the pair of grenades: facing away, turn
        {24, {2, 0, AIR_DOWN}},                // none to throw: next
        {25, {2, RIGHT, AIR_DOWN}},            // turn to the player: the player in its cone
        {26, {2, 0, AIR_DOWN}},
        {31, {2, 0, LAND}},
        {34, {2, 0, STAND}},                   // waits out its timer
        {54, {3, 0, STAND}},                   // no grenades: next
        {55, {4, 0, STAND}},
        {56, {4, LEFT, TURN_FROM_RIGHT}},      // the shot attack: turn, then fire
        {60, {4, FIRE, SHOOT}},
        {85, {5, FIRE, SHOOT}},                // the timer ran out: rush
        {90, {5, LEFT, RUN_LEFT}},
    };
    std::vector<Segment> got;
    for (size_t n = 0; n < rows.size(); n++) {
        const Row &r = rows[n];
        if (got.empty() || got.back().row.mindStep != r.mindStep || got.back().row.pad != r.pad ||
            got.back().row.anim != r.anim)
            got.push_back({(int)n, r});
    }
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t k = 0; k < got.size(); k++) {
        SCOPED_TRACE(expected[k].from);
        EXPECT_EQ(got[k].from, expected[k].from);
        EXPECT_EQ(got[k].row.mindStep, expected[k].row.mindStep);
        EXPECT_EQ(got[k].row.pad, expected[k].row.pad);
        EXPECT_STREQ(ANIMS[got[k].row.anim].name, ANIMS[expected[k].row.anim].name);
    }
    EXPECT_NEAR(positions[21].z, 120.0f, 0.05f); // up in the jump
    EXPECT_EQ(positions[40].z, 0.0f);            // and back on the floor
    EXPECT_NEAR(positions[89].y, positions[60].y, 0.05f); // it shot standing
    EXPECT_LT(positions[99].y, positions[90].y);          // it rushes off
    EXPECT_EQ(pirate->timer, 3999); // held off while it rushes
}

// The step functions called alone, with the player 500 ahead of the pirate
// (in its zone) facing it.
class PirateSteps : public PirateLevel {
protected:
    void SetUp() override
    {
        PirateLevel::SetUp();
        if (HasFatalFailure())
            return;
        step(); // the pirate's state bits and both ways open
        at(pirate->position.y + 500);
        player->behaviour |= 0x80;
        pirate->mindStep = 0;
        pirate->timer = TIMER;
    }

    void at(float y) { player->position.y = y; }

    void clearPad() { pirate->pad1.current = 0; }
};

TEST_F(PirateSteps, APairOfGrenades)
{
    const struct Case {
        uint8_t start, left;
        bool throws, next;
    } cases[] = {
        {1, 1, true, false},
        {1, 0, false, true}, // one grenade: on once it is gone
        {5, 4, true, false},
        {5, 3, true, true}, // two gone: still throwing as it moves on
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.start << " " << (int)c.left);
        clearPad();
        pirate->mindStep = 1;
        pirate->startGrenades = c.start;
        pirate->grenades = c.left;
        EXPECT_EQ(piratThrowPair(pirate), 1);
        EXPECT_EQ((pirate->pad1.current & THROW) != 0, c.throws);
        EXPECT_EQ(pirate->mindStep, c.next ? 2 : 1);
    }
}

TEST_F(PirateSteps, ABlockedWayEndsTheStepAtOnce)
{
    at(pirate->position.y + 6000); // out of the zone and not close
    pirate->pad1.andMask2 &= (uint16_t)~RIGHT;
    pirate->grenades = pirate->startGrenades = 2;
    const struct Case {
        const char *name;
        int (*fn)(Entity *);
    } cases[] = {
        {"turn to the player", piratTurnToPlayer},
        {"grenade attack", piratGrenadeAttack},
        {"shot attack", piratShootAttack},
        {"chase", piratChasePlayer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearPad();
        pirate->mindStep = 3;
        pirate->timer = 5;
        EXPECT_EQ(c.fn(pirate), 1);
        EXPECT_EQ(pirate->mindStep, 4);
        EXPECT_EQ(pirate->timer, TIMER);
        EXPECT_EQ(pirate->pad1.current, 0);
    }
}

TEST_F(PirateSteps, AChaseMeetingAFallenPlayerDropsTheStrike)
{
    for (uint64_t fallen : {STATE_DEAD, STATE_HIT}) {
        pirate->mindStep = 4;
        pirate->stateBits |= STATE_KUNG_FU;
        player->stateBits |= fallen;
        piratChasePlayer(pirate);
        EXPECT_EQ(pirate->stateBits & STATE_KUNG_FU, 0u);
        EXPECT_EQ(pirate->mindStep, 5);
        player->stateBits &= ~fallen;
    }
}

TEST_F(PirateSteps, WithoutAPlayerOnlyTheApproachActs)
{
    level->playerInstance[0] = -1;
    EXPECT_EQ(PIRAT_DEFAULT(pirate, nullptr, nullptr), 1);
    EXPECT_EQ(pirate->mindStep, 0);
    EXPECT_EQ(pirate->pad1.current, RIGHT);
    pirate->stateBits |= STATE_OBSTACLE_EVENT;
    PIRAT_DEFAULT(pirate, nullptr, nullptr);
    EXPECT_EQ(pirate->pad1.current, RIGHT | JUMP_KEY);
    EXPECT_EQ(pirate->pad1.pressed, RIGHT | JUMP_KEY);
    pirate->stateBits &= ~STATE_OBSTACLE_EVENT;
    // The other steps press nothing.
    for (uint8_t s = 1; s <= 4; s++) {
        pirate->mindStep = s;
        pirate->timer = TIMER;
        PIRAT_DEFAULT(pirate, nullptr, nullptr);
        EXPECT_EQ(pirate->pad1.current, 0) << (int)s;
    }
    // A wall met on the ground ends the approach.
    pirate->mindStep = 0;
    pirate->contacts |= 0x2;
    pirate->lastContacts &= ~0x2u;
    PIRAT_DEFAULT(pirate, nullptr, nullptr);
    EXPECT_EQ(pirate->mindStep, 1);
}

TEST_F(PirateSteps, AFleeingPirateOutOfViewIsGone)
{
    clearPad();
    pirate->flags |= ENTITY_FLAG_OUT_OF_VIEW;
    EXPECT_EQ(piratFlee(pirate), 1);
    EXPECT_NE(pirate->behaviour & 0x04, 0);
    EXPECT_EQ(getInstanceEntity(PIRATE), nullptr);
    EXPECT_EQ(pirate->pad1.current, 0);
}

TEST_F(PirateSteps, ARestartRefillsAndStartsOver)
{
    pirate->mindStep = 6;
    pirate->startGrenades = 2;
    pirate->grenades = 0;
    pirate->ammo = 0;
    pirate->timer = 1;
    pirate->mindFlags = 0xFF;
    pirate->pad1.andMask3 &= (uint16_t)~(THROW | JUMP_KEY);
    PIRAT_DEFAULT(pirate, nullptr, nullptr);
    EXPECT_EQ(pirate->mindStep, 0);
    EXPECT_EQ(pirate->grenades, 2);
    EXPECT_EQ(pirate->ammo, pirate->startAmmo);
    EXPECT_EQ(pirate->timer, TIMER);
    EXPECT_EQ(pirate->mindFlags, 0); // the default minds clear the whole byte
    EXPECT_EQ(pirate->pad1.andMask3 & (THROW | JUMP_KEY), THROW | JUMP_KEY);
}

TEST_F(PirateSteps, TheHerosMissileWaitsOutItsDelayThenSteers)
{
    Entity *missile = createEntity(KIND_MISSILE, level, 0);
    ASSERT_NE(missile, nullptr);
    missile->position = pirate->position;
    missile->parent = pirate;
    missile->sector = pirate;
    missile->timer = 10;
    at(pirate->position.y - 500); // behind the missile: outside its cone
    player->bodyVolume.shape = SHAPE_BOX; // only bodies are targets
    const PackedQuat before = missile->targetOrientation;
    for (int n = 0; n < 10; n++)
        EXPECT_EQ(HERO_MISSILE(missile, nullptr, nullptr), 1);
    EXPECT_EQ(std::memcmp(&missile->targetOrientation, &before, sizeof before), 0);
    HERO_MISSILE(missile, nullptr, nullptr);
    EXPECT_NE(std::memcmp(&missile->targetOrientation, &before, sizeof before), 0);

    // Without a launcher it keeps its course.
    missile->parent = nullptr;
    const PackedQuat steered = missile->targetOrientation;
    at(pirate->position.y - 300);
    HERO_MISSILE(missile, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&missile->targetOrientation, &steered, sizeof steered), 0);
}

TEST_F(PirateSteps, APirateSpawnedAgainStartsAtTheFirstStep)
{
    pirate->mindStep = 4;
    killEntity(pirate);
    CharacterEntity *again = spawnCharacter(PIRATE);
    ASSERT_EQ(again, pirate); // the pool's one entry
    EXPECT_EQ(again->mindStep, 0);
}

TEST_F(PirateSteps, EachMindServesItsKindAlone)
{
    const ControllerFn pirateMinds[] = {PIRAT_DEFAULT, PIRAT_DEFAULT_CLIP, PIRAT_ATTACK, PIRAT_WAIT, PIRAT_RUSH,
                                        PIRAT_FLEE,    PIRAT_TUNNEL,       PIRAT_HOP2,   MIND_ALERT, MIND_SLUG,
                                        PIRAT_WALK};
    const PadState pad = player->pad1;
    for (ControllerFn mind : pirateMinds) {
        EXPECT_EQ(mind(player, nullptr, nullptr), 0);
        EXPECT_EQ(mind(pirate, nullptr, nullptr), 1);
    }
    EXPECT_EQ(std::memcmp(&player->pad1, &pad, sizeof pad), 0);
    EXPECT_EQ(HERO_MISSILE(pirate, nullptr, nullptr), 0);
    EXPECT_EQ(BONUS_PABU(pirate, nullptr, nullptr), 0);
}

} // namespace
