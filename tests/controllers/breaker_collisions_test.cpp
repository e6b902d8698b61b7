// The bar and ball collision reactions: the bar's
// return angle and glue, balls bouncing off and scoring bricks, the
// capsule drop with its gate, rate and choices, the burning ball, the
// weapon shot and the wandering enemy.
#include "controllers/reactions_fixture.h"

#include <cmath>
#include <cstring>

#include "controllers/breaker_capsules.h"
#include "controllers/breaker_collisions.h"
#include "kinds/effects.h"

namespace {

using breakertest::BreakerReactions;
using breakertest::CAPSULE_NAMES;

float nominal(const SpeedTrack &t)
{
    return unpackTrackValue(t.turnRate);
}

// Each reaction serves one kind of self and returns 0 for any other,
// changing nothing; a missing other returns 1.
TEST_F(BreakerReactions, EachServesItsOwnKind)
{
    ProjectileEntity *ball = newBall(0, 5000);
    Entity *capsule = createBonus(level, 0);
    capsule->spawn();
    struct Case {
        ControllerFn fn;
        Entity *own;
        Entity *wrong;
    } cases[] = {
        {COL_barBreaker, bar, ball},   {COL_ballBreaker, ball, bar}, {COL_ballBurn, ball, bar},
        {COL_ballWeapon1, ball, bar},  {COL_nmiBreaker, bar, ball},  {COL_BigBar, capsule, bar},
        {COL_MultiBall, capsule, ball}, {COL_BrickExp, capsule, bar},
    };
    for (const Case &c : cases) {
        uint64_t before = c.wrong->stateBits;
        EXPECT_EQ(c.fn(c.wrong, nullptr, c.own), 0);
        EXPECT_EQ(c.wrong->stateBits, before);
        EXPECT_EQ(c.fn(c.own, nullptr, nullptr), 1);
    }
    EXPECT_EQ(level->playerScore[0], 0u);
}

// The bar sends a ball back steeper the further from its centre it hit,
// toward that side: -1 / +1 at the ends of the unscaled mesh, twice that
// at the ends of a bar twice as wide. The ball leaves upward from just
// above the contact, marked as bounced unless the bar starts a life; it
// returns at most once a step. A bar without a mesh sends it straight up.
TEST_F(BreakerReactions, BarReturnsTheBallByWhereItHit)
{
    struct Case {
        float scale, hitX;
        bool start;
        float direction;
    } cases[] = {
        {1.0f, -100.0f, false, 1.0f}, {1.0f, 0.0f, false, 0.0f},  {1.0f, 100.0f, false, -1.0f},
        {1.0f, 50.0f, true, -0.5f},   {2.0f, 200.0f, false, -2.0f}, {2.0f, -150.0f, false, 1.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hitX);
        bar->scale[0] = packFloatSM(c.scale);
        bar->stateBits = c.start ? STATE_START : 0;
        box(bar->attackVolume, bar->position, BAR_HALF_WIDTH * c.scale, 10, 50);
        ProjectileEntity *ball = newBall(bar->position.x + c.hitX, bar->position.y + 40);
        ball->ballDirection[0] = 0.3f;
        ball->ballDirection[1] = 1.0f; // falling
        ball->speedTracks[0].speed = packTrackValue(-30.0f);
        point(ball->attackVolume, ball->position, offset(ball->position, 0, -35));
        EXPECT_EQ(reaction("COL_barBreaker", CTRL_ATTACK, bar, ball), 1);
        EXPECT_FLOAT_EQ(ball->ballDirection[0], c.direction);
        EXPECT_EQ(ball->ballDirection[1], -1.0f);
        EXPECT_EQ(ball->position.y, bar->position.y + 5 + 20);
        EXPECT_EQ(ball->speedTracks[0].speed, 0);
        EXPECT_EQ((ball->stateBits & STATE_HIT) != 0, !c.start);
        EXPECT_EQ(ball->ballFlags & BALL_GLUED, 0);
        // Once a step.
        ball->ballDirection[0] = 0.3f;
        reaction("COL_barBreaker", CTRL_ATTACK, bar, ball);
        EXPECT_EQ(ball->ballDirection[0], 0.3f);
        killEntity(ball);
    }
    // Missing the bar changes nothing.
    ProjectileEntity *ball = newBall(bar->position.x + 500, bar->position.y + 40);
    ball->ballDirection[1] = 1.0f;
    point(ball->attackVolume, ball->position, offset(ball->position, 0, -35));
    reaction("COL_barBreaker", CTRL_ATTACK, bar, ball);
    EXPECT_EQ(ball->ballDirection[1], 1.0f);
    EXPECT_EQ(ball->ballFlags & BALL_REACTED, 0);

    // A bar with no mesh has no width to divide by.
    Entity *flat = createEntity(KIND_CRAFT, level, 0);
    flat->spawn();
    flat->position = bar->position;
    box(flat->attackVolume, flat->position, 100, 10, 50);
    ball->position = offset(flat->position, 60, 40);
    point(ball->attackVolume, ball->position, offset(ball->position, 0, -35));
    EXPECT_EQ(reaction("COL_barBreaker", CTRL_ATTACK, flat, ball), 1);
    EXPECT_EQ(ball->ballDirection[0], 0.0f);
    EXPECT_EQ(ball->ballDirection[1], -1.0f);
}

// With the glue a ball landing beyond the bar's scaled ends is pulled onto
// it and stays, leaving later at its configured speeds; a ball already
// glued is left where it is; under the level-start banner nothing is
// pulled. Without glue a falling ball of the player's bar makes the bar
// bounce.
TEST_F(BreakerReactions, GlueCatchesTheBall)
{
    bar->craftFlags |= CRAFT_GLUE;
    bar->scale[0] = packFloatSM(1.5f);
    box(bar->attackVolume, bar->position, 400, 10, 50);
    struct Case {
        float hitX;
        bool glued, banner;
        float x; // after, relative to the bar
    } cases[] = {
        {300.0f, false, false, 150.0f}, {-200.0f, false, false, -150.0f}, {100.0f, false, false, 100.0f},
        {300.0f, true, false, 300.0f},  {300.0f, false, true, 300.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hitX);
        level->levelFlags = c.banner ? (level->levelFlags | LEVEL_FLAG_START) : (level->levelFlags & ~LEVEL_FLAG_START);
        ProjectileEntity *ball = newBall(bar->position.x + c.hitX, bar->position.y + 40);
        if (c.glued)
            ball->ballFlags |= BALL_GLUED;
        ball->ballDirection[1] = 1.0f;
        ball->ballSpin[0] = 3.0f;
        ball->speedTracks[0].turnRate = packTrackValue(11.0f);
        ball->speedTracks[1].turnRate = packTrackValue(12.0f);
        point(ball->attackVolume, ball->position, offset(ball->position, 0, -35));
        reaction("COL_barBreaker", CTRL_ATTACK, bar, ball);
        EXPECT_FLOAT_EQ(ball->position.x - bar->position.x, c.x);
        EXPECT_FLOAT_EQ(ball->ballDirection[0], -c.x / BAR_HALF_WIDTH);
        EXPECT_EQ(ball->ballDirection[1], -1.0f);
        EXPECT_NE(ball->ballFlags & BALL_GLUED, 0);
        bool caught = !c.glued && !c.banner;
        // The configuration's speeds: 20 along y (x 1.5) and 30 along x.
        EXPECT_EQ(nominal(ball->speedTracks[0]), caught ? 30.0f : 11.0f);
        EXPECT_EQ(nominal(ball->speedTracks[1]), caught ? 30.0f : 12.0f);
        EXPECT_EQ(ball->ballSpin[0], caught ? 0.0f : 3.0f);
        killEntity(ball);
    }
    level->levelFlags &= ~LEVEL_FLAG_START;
    bar->craftFlags &= (uint16_t)~CRAFT_GLUE;
    bar->flags |= ENTITY_FLAG_PLAYER;
    bar->stateBits = STATE_BURNING;
    ProjectileEntity *ball = newBall(bar->position.x, bar->position.y + 40);
    ball->ballDirection[1] = 1.0f;
    point(ball->attackVolume, ball->position, offset(ball->position, 0, -35));
    reaction("COL_barBreaker", CTRL_ATTACK, bar, ball);
    EXPECT_EQ(bar->stateBits, STATE_HIT);
    EXPECT_EQ(ball->ballFlags & BALL_GLUED, 0);
}

// A ball touching a brick steps back to where its step began and turns
// on each axis the contact names where it was moving toward the brick. A
// ball moving toward the brick on none of them is leaving it: it goes on,
// neither stepped back nor hitting the brick.
TEST_F(BreakerReactions, BallBouncesOffBricksOnTheAxesOfTheContact)
{
    struct Case {
        float fromX, fromY, toX, toY; // relative to the brick
        float dx, dy;                 // direction before
        float ex, ey;                 // after
        bool bounces;
    } cases[] = {
        {0, -40, 0, -10, -1, -1, -1, 1, true},  // from below, rising
        {0, 40, 0, 10, 1, 1, 1, -1, true},      // from above, falling
        {-90, 0, -40, 0, -1, 1, 1, 1, true},    // from the left, moving right
        {90, 0, 40, 0, 1, -1, -1, -1, true},    // from the right, moving left
        {0, -40, 0, -10, -1, 1, -1, 1, false},  // from below but said to fall: leaving
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(i);
        Entity *brick = newBrick(i++, "bricksolid", 1000, 6000);
        brick->lifeCounter = 5;
        ProjectileEntity *ball = newBall(0, 0);
        ball->prevPosition = offset(brick->position, c.fromX, c.fromY);
        ball->position = offset(brick->position, c.toX, c.toY);
        const Vec4 reached = ball->position;
        point(ball->attackVolume, ball->prevPosition, ball->position);
        ball->ballDirection[0] = c.dx;
        ball->ballDirection[1] = c.dy;
        ball->speedTracks[1].speed = packTrackValue(5.0f);
        EXPECT_EQ(reaction("COL_ballBreaker", CTRL_ATTACK, ball, brick), 1);
        EXPECT_EQ(ball->ballDirection[0], c.ex);
        EXPECT_EQ(ball->ballDirection[1], c.ey);
        const Vec4 &expected = c.bounces ? ball->prevPosition : reached;
        EXPECT_EQ(ball->position.x, expected.x);
        EXPECT_EQ(ball->position.y, expected.y);
        EXPECT_EQ(ball->attackVolume.endPoint.y, expected.y);
        EXPECT_EQ(ball->speedTracks[1].speed, c.bounces ? 0 : packTrackValue(5.0f));
        EXPECT_EQ((brick->stateBits & STATE_HIT) != 0, c.bounces);
        EXPECT_EQ((ball->ballFlags & BALL_REACTED) != 0, c.bounces);
    }
    EXPECT_EQ(level->playerScore[0], 0u); // bricks with hits left score nothing
}

// Balls against the cross bricks that never break, in fixed steps as the
// game makes them: the ball moves by its direction, its sphere (radius 10)
// sweeps the step in the collision step's five passes against the bricks
// (58 x 43 half sides, 4 apart, as in the game), each touch runs the
// ball's reaction, and every brick's hit ends with the step (a cross
// brick's hit animation lasts one frame). Whether the ball ends a step with
// its centre inside a brick (faster than its radius per pass), meets two
// bricks at once, begins its step against one or is caught where two meet,
// it turns away (or goes on, when it is already leaving) and is clear of
// the bricks in a few steps: none holds it.
TEST_F(BreakerReactions, NoBrickHoldsTheBall)
{
    struct Case {
        const char *what;
        float x, y;   // the ball's start, relative to the first brick
        float dx, dy; // its direction
        float speed;  // along each axis, a step
    } cases[] = {
        {"rising into a brick, inside it by the step's end", 0, -57, 0, -1, 40},
        {"rising into the joint of two bricks", 60, -57, 0, -1, 40},
        {"flying into a brick's corner, inside it by the step's end", -75, -65, -1, -1, 40},
        {"leaving a brick it touches, slowly", 0, -47, 0.2f, 1, 5},
        {"inside a brick rebuilt over it", 0, -35, 0, -1, 10},
        {"caught where two bricks meet, inside one of them", 63.5f, 38, 0.28f, -2, 15},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Entity *bricks[2];
        for (int k = 0; k < 2; k++) {
            bricks[k] = newBrick(i++, "brickindes", 1000.0f + 120.0f * k, 6000, 0);
            box(bricks[k]->bodyVolume, bricks[k]->position, 58, 43, 30);
        }
        ProjectileEntity *ball = newBall(1000 + c.x, 6000 + c.y);
        ball->ballDirection[0] = c.dx;
        ball->ballDirection[1] = c.dy;
        const uint32_t passes = (ball->status >> 10) & 0x1F;
        float startY = ball->position.y;
        int held = 0, lastTouch = -1;
        for (int step = 0; step < 60; step++) {
            ball->prevPosition = ball->position;
            ball->ballFlags &= (uint8_t)~BALL_REACTED;
            ball->position.x -= c.speed * ball->ballDirection[0];
            ball->position.y -= c.speed * ball->ballDirection[1];
            sphere(ball->attackVolume, ball->prevPosition, ball->position, 10);
            for (uint32_t pass = 0; pass <= passes; pass++) {
                setPass(ball, pass);
                for (Entity *brick : bricks)
                    if (ball->testAttack(brick))
                        reaction("COL_ballBreaker", CTRL_ATTACK, ball, brick);
            }
            for (Entity *brick : bricks)
                brick->stateBits &= ~STATE_HIT;
            held = ball->position.x == ball->prevPosition.x && ball->position.y == ball->prevPosition.y ? held + 1 : 0;
            if (held > 1) {
                ADD_FAILURE() << "from step " << step - 1 << " the ball rests at " << ball->position.y - 6000;
                break;
            }
            sphere(ball->attackVolume, ball->position, ball->position, 10);
            setPass(ball, passes);
            for (Entity *brick : bricks)
                if (ball->testAttack(brick))
                    lastTouch = step;
        }
        EXPECT_LT(lastTouch, 4) << "the ball still touched a brick after step 4";
        EXPECT_GT(std::fabs(ball->position.y - startY), 150.0f) << "the ball did not get away";
        for (Entity *brick : bricks)
            killEntity(brick);
        killEntity(ball);
    }
}

// A brick scores for the player now playing on its breaking hit: the
// last of a one-hit brick's, a counter of 0 for the others (solid bricks
// take their hits first); a brick already hit is left alone, and a ball
// that already reacted this step scores nothing.
TEST_F(BreakerReactions, BreakingHitsScoreForThePlayerPlaying)
{
    struct Case {
        uint8_t player;
        int16_t hits, left;
        bool alreadyHit, reacted;
        bool scores;
    } cases[] = {
        {0, 1, 1, false, false, true},  {1, 1, 1, false, false, true}, {0, 3, 2, false, false, false},
        {1, 3, 0, false, false, true},  {0, 1, 0, false, false, false}, {0, 1, 1, true, false, false},
        {0, 1, 1, false, true, false},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(i);
        level->currentPlayer = c.player;
        uint32_t scores[2] = {level->playerScore[0], level->playerScore[1]};
        Entity *brick = newBrick(i++, "bricksolid", 1000, 6000, 250);
        brick->lifeLength = c.hits;
        brick->lifeCounter = c.left;
        if (c.alreadyHit)
            brick->stateBits |= STATE_HIT;
        ProjectileEntity *ball = newBall(0, 0);
        if (c.reacted)
            ball->ballFlags |= BALL_REACTED;
        ball->prevPosition = offset(brick->position, 0, -40);
        ball->position = offset(brick->position, 0, -10);
        point(ball->attackVolume, ball->prevPosition, ball->position);
        ball->ballDirection[1] = -1.0f;
        reaction("COL_ballBreaker", CTRL_ATTACK, ball, brick);
        EXPECT_EQ(level->playerScore[c.player], scores[c.player] + (c.scores ? 250u : 0u));
        EXPECT_EQ(level->playerScore[1 - c.player], scores[1 - c.player]);
        EXPECT_NE(brick->stateBits & STATE_HIT, 0u);
        EXPECT_EQ(ball->ballDirection[1], c.alreadyHit ? -1.0f : 1.0f);
    }
}

// Brick hits of normal balls, counted over all balls: the 9th to the 16th
// nudge the ball sideways, the 17th on both axes and starts over.
TEST_F(BreakerReactions, EverySeventeenthHitNudgesTheBall)
{
    ProjectileEntity *ball = newBall(0, 0);
    for (int hit = 1; hit <= 34; hit++) {
        Entity *brick = newBrick(hit, "bricksolid", 1000, 6000);
        brick->lifeCounter = 5;
        ball->prevPosition = offset(brick->position, 0, -40);
        ball->position = offset(brick->position, 0, -10);
        point(ball->attackVolume, ball->prevPosition, ball->position);
        ball->ballDirection[0] = -0.5f;
        ball->ballDirection[1] = -1.0f;
        ball->ballFlags &= (uint8_t)~BALL_REACTED;
        reaction("COL_ballBreaker", CTRL_ATTACK, ball, brick);
        int inCycle = (hit - 1) % 17 + 1;
        float dx = ball->ballDirection[0] + 0.5f, dy = ball->ballDirection[1] - 1.0f;
        SCOPED_TRACE(hit);
        if (inCycle <= 8) {
            EXPECT_EQ(dx, 0.0f);
            EXPECT_EQ(dy, 0.0f);
        } else if (inCycle <= 16) {
            EXPECT_GE(dx, 0.05f);
            EXPECT_LT(dx, 0.3f);
            EXPECT_EQ(dy, 0.0f);
        } else {
            EXPECT_GE(dx, 0.25f);
            EXPECT_LT(dx, 0.75f);
            EXPECT_GE(dy, 0.0f);
            EXPECT_LT(dy, 1.0f);
        }
        killEntity(brick);
    }
}

// A random generator state whose second draw lies in [low, high).
uint32_t stateDrawingSecondIn(float low, float high)
{
    for (uint32_t s = 1;; s++) {
        setRandomState(s);
        randomFloat();
        float second = randomFloat();
        if (second >= low && second < high)
            return s;
    }
}

// The 17th hit's vertical nudge adds the second draw r to the factor the
// bounce left (subtracts it from a factor of 0), whatever the heading: it
// may slow, speed up (with no ceiling) or turn the ball round. Only a sum
// whose size falls below 0.25 is lifted to 0.25 on its own side, as a ball
// with almost no vertical speed would never come back.
TEST_F(BreakerReactions, TheVerticalNudgeAddsItsDrawAndLiftsASumNearZero)
{
    constexpr float FLOOR = 0.25f;
    struct Case {
        float before;   // the vertical factor as the ball meets the brick
        bool side;      // met on the brick's side (the vertical factor stays)
        float low, high; // the range of the second draw
        float lifted;   // 0: the plain sum; else the floor it is lifted to
    } cases[] = {
        {-1.0f, false, 0.9f, 1.0f, 0.0f},   // rising into the brick: 1 + r
        {-2.5f, false, 0.5f, 1.0f, 0.0f},   // a fast ball: 2.5 + r, above 3
        {1.0f, false, 0.0f, 0.5f, 0.0f},    // falling onto it: -1 + r, slower
        {1.0f, false, 0.8f, 1.0f, -FLOOR},  // -1 + r near 0, still upward
        {0.5f, false, 0.8f, 1.0f, 0.0f},    // -0.5 + r: turned round
        {0.5f, false, 0.55f, 0.7f, FLOOR},  // -0.5 + r near 0, turned round
        {0.0f, true, 0.5f, 1.0f, 0.0f},     // 0 - r
        {0.0f, true, 0.0f, 0.2f, -FLOOR},   // 0 - r near 0
    };
    ProjectileEntity *ball = newBall(0, 0);
    int hit = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " r in [" << c.low << ", " << c.high << ")");
        float after = 0.0f, r2 = 0.0f;
        for (int inCycle = 1; inCycle <= 17; inCycle++) {
            Entity *brick = newBrick(hit++ % 300, "bricksolid", 1000, 6000);
            brick->lifeCounter = 5;
            if (c.side) {
                ball->prevPosition = offset(brick->position, -90, 0);
                ball->position = offset(brick->position, -45, 0);
                ball->ballDirection[0] = -1.0f;
            } else {
                float from = c.before < 0.0f ? -40.0f : 40.0f;
                ball->prevPosition = offset(brick->position, 0, from);
                ball->position = offset(brick->position, 0, from / 4.0f);
                ball->ballDirection[0] = 0.5f;
            }
            point(ball->attackVolume, ball->prevPosition, ball->position);
            ball->ballDirection[1] = c.before;
            ball->ballFlags &= (uint8_t)~BALL_REACTED;
            if (inCycle == 17) {
                uint32_t state = stateDrawingSecondIn(c.low, c.high);
                setRandomState(state);
                randomFloat();
                r2 = randomFloat();
                setRandomState(state);
            }
            reaction("COL_ballBreaker", CTRL_ATTACK, ball, brick);
            after = ball->ballDirection[1];
            killEntity(brick);
        }
        float bounced = c.side ? c.before : -c.before;
        float sum = bounced == 0.0f ? -r2 : bounced + r2;
        EXPECT_EQ(after, c.lifted != 0.0f ? c.lifted : sum) << "r " << r2 << ", sum " << sum;
    }
}

// The drop gate: the first test of a level after step 60, then at most one
// test every 60 steps; a level load starts the gate over. The capsule of
// the first drop is the cycle's first, "burn", where the brick stood.
TEST_F(BreakerReactions, CapsulesDropAfterTheGate)
{
    loadCapsules();
    level->playerLevel[0] = 99; // 88 percent
    Entity *brick = newBrick(0, "bricksolid", 1000, 6000);
    ProjectileEntity *ball = newBall(0, 0);
    auto hit = [&] {
        brick->stateBits = 0;
        ball->ballFlags &= (uint8_t)~BALL_REACTED;
        ball->prevPosition = offset(brick->position, 0, -40);
        ball->position = offset(brick->position, 0, -10);
        point(ball->attackVolume, ball->prevPosition, ball->position);
        ball->ballDirection[1] = -1.0f; // rising into the brick again
        setRandomState(stateDrawingAtLeast(0.5f));
        reaction("COL_ballBreaker", CTRL_ATTACK, ball, brick);
        return count(KIND_BONUS);
    };
    struct Step {
        int advance;
        int capsules;
    } steps[] = {{60, 0}, {1, 1}, {30, 1}, {31, 2}};
    for (const Step &s : steps) {
        advanceSteps(s.advance);
        EXPECT_EQ(hit(), s.capsules) << getStepCounter();
    }
    compactEntityLists();
    uint32_t n = 0;
    Entity **capsules = activeEntitiesOfKind(KIND_BONUS, &n);
    ASSERT_EQ(n, 2u);
    BonusEntity *first = asBonus(capsules[0]);
    EXPECT_EQ(first->config, getConfigRecord(findConfig("burn", KIND_BONUS), KIND_BONUS));
    EXPECT_EQ(first->position.x, brick->position.x);
    EXPECT_EQ(first->position.y, brick->position.y);
    EXPECT_EQ(first->scale[0], 0x3F80);
    EXPECT_EQ(first->scale[2], 0x3F80);
    EXPECT_EQ(first->parent, level);
    EXPECT_EQ(first->level, level);
    EXPECT_EQ(first->input1, level->input1);
    EXPECT_EQ(first->flags & ENTITY_FLAG_PLAYER, 0u);

    // A new level: its first test waits for its own step 61, whatever step
    // the last level reached.
    advanceSteps(500);
    EXPECT_EQ(hit(), 3);
    resetStepCounter();
    advanceSteps(30);
    EXPECT_EQ(hit(), 3);
    advanceSteps(31);
    EXPECT_EQ(hit(), 4);
}

// Over many tests with a seeded generator about 68 of 100 drop on the
// first levels; the choices alternate between the cycle 1, 2, ..., 12, 0
// and a random one.
TEST_F(BreakerReactions, CapsulesDropAtTheirRateAndAlternate)
{
    loadCapsules();
    level->playerLevel[0] = 3;
    ASSERT_EQ(capsuleDropChance(), 68);
    Entity *brick = newBrick(0, "bricksolid", 1000, 6000);
    ProjectileEntity *ball = newBall(0, 0);
    setRandomState(20240611);
    int drops = 0;
    for (int test = 0; test < 400; test++) {
        advanceSteps(61);
        brick->stateBits = 0;
        ball->ballFlags &= (uint8_t)~BALL_REACTED;
        ball->prevPosition = offset(brick->position, 0, -40);
        ball->position = offset(brick->position, 0, -10);
        point(ball->attackVolume, ball->prevPosition, ball->position);
        ball->ballDirection[1] = -1.0f; // rising into the brick again
        reaction("COL_ballBreaker", CTRL_ATTACK, ball, brick);
        compactEntityLists();
        uint32_t n = 0;
        Entity **capsules = activeEntitiesOfKind(KIND_BONUS, &n);
        if (n == 0)
            continue;
        ASSERT_EQ(n, 1u);
        if (drops % 2 == 0) {
            int cycle = (drops / 2 + 1) % 13;
            EXPECT_EQ(capsules[0]->config, getConfigRecord(findConfig(CAPSULE_NAMES[cycle], KIND_BONUS), KIND_BONUS))
                << "drop " << drops;
        }
        drops++;
        killEntity(capsules[0]);
        compactEntityLists();
    }
    EXPECT_GT(drops, 240);
    EXPECT_LT(drops, 304);
}

// The chance grows by 2 every ten levels of the player now playing; the
// choices that could not work on a level give way to others.
TEST_F(BreakerReactions, DropChanceAndReplacedChoices)
{
    struct Chance {
        uint8_t player, number;
        int32_t chance;
    } chances[] = {{0, 0, 68}, {0, 8, 68}, {0, 9, 70}, {1, 18, 70}, {1, 19, 72}, {0, 99, 88}};
    for (const Chance &c : chances) {
        level->currentPlayer = c.player;
        level->playerLevel[c.player] = c.number;
        level->playerLevel[1 - c.player] = 50;
        EXPECT_EQ(capsuleDropChance(), c.chance) << (int)c.number;
    }

    loadCapsules();
    std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "level012");
    for (int choice = 0; choice < 16; choice++)
        EXPECT_STREQ(capsuleForChoice(choice), CAPSULE_NAMES[choice]);
    Entity *indes = newBrick(0, "brickindes", 1000, 6000);
    EXPECT_STREQ(capsuleForChoice(10), "multi");
    killEntity(indes);
    newBrick(1, "bexplos", 1000, 6000);
    EXPECT_STREQ(capsuleForChoice(10), "ind");
    EXPECT_STREQ(capsuleForChoice(12), "speed");
    for (const char *last : {"level099", "level100"}) {
        std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "%s", last);
        EXPECT_STREQ(capsuleForChoice(12), "multi");
        EXPECT_STREQ(capsuleForChoice(13), "multi");
        EXPECT_STREQ(capsuleForChoice(14), "life");
    }
    std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "level012");
    releaseConfig(findConfig("ind", KIND_BONUS), KIND_BONUS);
    EXPECT_STREQ(capsuleForChoice(10), "multi");
    EXPECT_FALSE(levelHasBrickWithConfig(-1));
}

// A capsule whose configuration is missing is not made.
TEST_F(BreakerReactions, AMissingCapsuleConfigurationDropsNothing)
{
    level->playerLevel[0] = 99;
    Entity *brick = newBrick(0, "bricksolid", 1000, 6000);
    ProjectileEntity *ball = newBall(0, 0);
    advanceSteps(61);
    ball->prevPosition = offset(brick->position, 0, -40);
    ball->position = offset(brick->position, 0, -10);
    point(ball->attackVolume, ball->prevPosition, ball->position);
    setRandomState(stateDrawingAtLeast(0.5f));
    int entities = getEntityCount();
    reaction("COL_ballBreaker", CTRL_ATTACK, ball, brick);
    EXPECT_EQ(getEntityCount(), entities);
    EXPECT_EQ(level->playerScore[0], 100u);
}

// A burning ball burns through bricks with 10 hits or fewer left, leaving
// an explosion, and scores a one-hit brick twice; it bounces off bricks
// with more hits left like a normal ball.
TEST_F(BreakerReactions, BurningBallsPassThroughAndLeaveExplosions)
{
    writeConfig<EffectConfig>(EXPLOSION_FORMAT, "exploz08", [](EffectConfig &c) { c.common.tail.lifetime = 33; });
    int explosionConfig = acquireConfig("exploz08", KIND_EXPLOSION);
    ASSERT_GT(explosionConfig, 0);
    ProjectileEntity *ball = newBall(0, 0);
    auto burn = [&](Entity *brick) {
        ball->ballFlags &= (uint8_t)~BALL_REACTED;
        ball->prevPosition = offset(brick->position, 0, -40);
        ball->position = offset(brick->position, 0, -10);
        point(ball->attackVolume, ball->prevPosition, ball->position);
        ball->ballDirection[0] = -1.0f;
        ball->ballDirection[1] = -1.0f;
        return reaction("COL_ballBurn", CTRL_ATTACK, ball, brick);
    };

    Entity *brick = newBrick(0, "bexplos", 1000, 6000, 40);
    EXPECT_EQ(burn(brick), 1);
    EXPECT_NE(brick->stateBits & STATE_HIT, 0u);
    EXPECT_EQ(level->playerScore[0], 80u);
    EXPECT_EQ(ball->position.y, brick->position.y - 10); // not stepped back
    EXPECT_EQ(ball->ballDirection[1], -1.0f);
    compactEntityLists();
    uint32_t n = 0;
    Entity **explosions = activeEntitiesOfKind(KIND_EXPLOSION, &n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(explosions[0]->config, getConfigRecord(explosionConfig, KIND_EXPLOSION));
    EXPECT_EQ(explosions[0]->lifeLength, 33);
    EXPECT_EQ(explosions[0]->parent, brick);
    EXPECT_EQ(explosions[0]->position.x, brick->position.x);
    EXPECT_EQ(explosions[0]->flags & ENTITY_FLAG_PLAYER, 0u);

    // Burnt already: no second explosion, no burn score.
    brick->lifeCounter = 0;
    burn(brick);
    EXPECT_EQ(count(KIND_EXPLOSION), 1);
    EXPECT_EQ(level->playerScore[0], 80u);

    // Ten hits left still burn; eleven make the ball bounce.
    Entity *ten = newBrick(1, "bricksolid", 1200, 6000, 5);
    ten->lifeLength = ten->lifeCounter = 10;
    burn(ten);
    EXPECT_EQ(count(KIND_EXPLOSION), 2);
    EXPECT_EQ(level->playerScore[0], 85u);
    Entity *eleven = newBrick(2, "bricksolid", 1400, 6000, 7);
    eleven->lifeLength = eleven->lifeCounter = 11;
    burn(eleven);
    EXPECT_EQ(count(KIND_EXPLOSION), 2);
    EXPECT_EQ(ball->ballDirection[1], 1.0f);
    EXPECT_EQ(ball->position.y, eleven->position.y - 40);
    EXPECT_EQ(level->playerScore[0], 85u);

    // Without the explosion's configuration a brick still burns.
    compactEntityLists();
    explosions = activeEntitiesOfKind(KIND_EXPLOSION, &n);
    for (uint32_t i = 0; i < n; i++)
        killEntity(explosions[i]);
    compactEntityLists();
    releaseConfig(explosionConfig, KIND_EXPLOSION);
    Entity *last = newBrick(3, "bricksolid", 1600, 6000, 1);
    burn(last);
    EXPECT_NE(last->stateBits & STATE_HIT, 0u);
    EXPECT_EQ(count(KIND_EXPLOSION), 0);
    EXPECT_EQ(level->playerScore[0], 87u);
}

// The wandering enemy against balls and shots: hit and scored; a ball
// turns back with a hard push unless it waits on the bar, a shot only
// turns back; a burning ball scores it twice.
TEST_F(BreakerReactions, BallsAndShotsHitTheEnemy)
{
    CraftEntity *enemy = asCraft(createEntity(KIND_CRAFT, level, 0));
    enemy->spawn();
    struct Case {
        const char *reaction;
        bool glued;
        uint32_t score;
        bool pushed;
    } cases[] = {{"COL_ballBreaker", false, 60, true}, {"COL_ballBreaker", true, 60, false},
                 {"COL_ballWeapon1", false, 60, false}, {"COL_ballBurn", false, 120, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reaction);
        enemy->stateBits = 0;
        enemy->points = 60;
        enemy->lifeCounter = 0; // a burning ball's breaking hit
        uint32_t before = level->playerScore[0];
        ProjectileEntity *ball = newBall(0, 0);
        if (c.glued)
            ball->ballFlags |= BALL_GLUED;
        ball->ballDirection[0] = 1.0f;
        ball->ballDirection[1] = -0.5f;
        reaction(c.reaction, CTRL_ATTACK, ball, enemy);
        EXPECT_NE(enemy->stateBits & STATE_HIT, 0u);
        EXPECT_EQ(level->playerScore[0], before + c.score);
        if (c.pushed) {
            EXPECT_GE(ball->ballDirection[0], -1.0f + 2.1f);
            EXPECT_GE(ball->ballDirection[1], 0.5f + 2.1f);
        } else if (std::strcmp(c.reaction, "COL_ballBurn") != 0) {
            EXPECT_EQ(ball->ballDirection[0], -1.0f);
            EXPECT_EQ(ball->ballDirection[1], 0.5f);
        }
        // A ball leaves an enemy it already hit alone.
        if (std::strcmp(c.reaction, "COL_ballBreaker") == 0) {
            uint32_t now = level->playerScore[0];
            reaction(c.reaction, CTRL_ATTACK, ball, enemy);
            EXPECT_EQ(level->playerScore[0], now);
        }
        killEntity(ball);
    }
}

// A shot destroys the brick it touches and leaves it away from it on the
// axes of the contact.
TEST_F(BreakerReactions, ShotsDestroyBricks)
{
    Entity *brick = newBrick(0, "bricksolid", 1000, 6000, 30);
    brick->lifeLength = brick->lifeCounter = 4;
    ProjectileEntity *shot = newBall(0, 0);
    shot->ballDirection[0] = -0.5f;
    shot->ballDirection[1] = -0.5f;
    shot->position = offset(brick->position, 0, -10);
    point(shot->attackVolume, offset(brick->position, 0, -40), shot->position);
    reaction("COL_ballWeapon1", CTRL_ATTACK, shot, brick);
    EXPECT_NE(brick->stateBits & STATE_HIT, 0u);
    EXPECT_EQ(level->playerScore[0], 30u);
    EXPECT_EQ(shot->ballDirection[0], -0.5f);
    EXPECT_EQ(shot->ballDirection[1], 1.0f);
    // A shot that misses changes nothing.
    Entity *far = newBrick(1, "bricksolid", 3000, 6000, 30);
    reaction("COL_ballWeapon1", CTRL_ATTACK, shot, far);
    EXPECT_EQ(far->stateBits & STATE_HIT, 0u);
    EXPECT_EQ(level->playerScore[0], 30u);
}

// The wandering enemy is destroyed by the bar and turns away from the
// bricks it touches, ignoring the field's bounds for 60 steps.
TEST_F(BreakerReactions, TheEnemyAmongBricksAndTheBar)
{
    CraftEntity *enemy = asCraft(createEntity(KIND_CRAFT, level, 0));
    enemy->spawn();
    enemy->points = 500;
    bar->flags |= ENTITY_FLAG_PLAYER;
    EXPECT_EQ(reaction("COL_nmiBreaker", CTRL_BODY, enemy, bar), 1);
    EXPECT_NE(enemy->stateBits & STATE_HIT, 0u);
    EXPECT_EQ(level->playerScore[0], 500u);

    struct Case {
        float fromX, fromY, toX, toY; // the enemy's body, relative to the brick
        float driftX, driftY;
        float expectX, expectY;
    } cases[] = {
        {0, -90, 0, -60, 3, -2, 3, 2},   // rising into the brick from below
        {-150, 0, -90, 0, -3, 2, 3, 2},  // moving right into its left side
        {-150, 0, -90, 0, 3, 2, 3, 2},   // said to move away: kept
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(i);
        Entity *brick = newBrick(i++, "bricksolid", 1000, 6000);
        enemy->noBounceSteps = 0;
        enemy->craftFlags &= (uint16_t)~CRAFT_TOUCHING_BRICK;
        enemy->speedTracks[0].turnRate = packTrackValue(c.driftX);
        enemy->speedTracks[1].turnRate = packTrackValue(c.driftY);
        box(enemy->bodyVolume, offset(brick->position, c.toX, c.toY), 50, 50, 50);
        enemy->bodyVolume.position = offset(brick->position, c.fromX, c.fromY);
        reaction("COL_nmiBreaker", CTRL_BODY, enemy, brick);
        EXPECT_NE(enemy->craftFlags & CRAFT_TOUCHING_BRICK, 0);
        EXPECT_EQ(enemy->noBounceSteps, 60);
        EXPECT_EQ(nominal(enemy->speedTracks[0]), c.expectX);
        EXPECT_EQ(nominal(enemy->speedTracks[1]), c.expectY);
    }
    // Apart from the brick the mark goes.
    Entity *far = newBrick(9, "bricksolid", 5000, 6000);
    reaction("COL_nmiBreaker", CTRL_BODY, enemy, far);
    EXPECT_EQ(enemy->craftFlags & CRAFT_TOUCHING_BRICK, 0);
}

} // namespace
