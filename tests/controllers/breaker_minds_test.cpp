// The brick-breaker minds: their power-up timers, the ball's bounces and
// loss, the bar's size, speed-ups and life loss, the wandering enemy's
// drift, and the kinds each mind serves.
#include "kinds/breaker_fixture.h"

#include "controllers/breaker_minds.h"
#include "fs/crc.h"
#include "kinds/state_bits.h"
#include "platform/math_tables.h"

namespace {

using breakertest::BreakerLevel;

class BreakerMinds : public BreakerLevel {
protected:
    void SetUp() override
    {
        BreakerLevel::SetUp();
        writeBreakerData(3);
        setUpView();
        place(BAR_INSTANCE, KIND_CRAFT, "bar", 0, 0, 0);
        bar = asCraft(spawnInstance(BAR_INSTANCE, nullptr));
        ASSERT_NE(bar, nullptr);
        ballConfig = acquireConfig("ballbreaker", KIND_PROJECTILE);
        ASSERT_GT(ballConfig, 0);
    }

    ProjectileEntity *newBall(float x, float y)
    {
        ProjectileEntity *ball = createProjectile(bar, ballConfig);
        EXPECT_NE(ball, nullptr);
        ball->spawn();
        ball->position = Vec4{x, y, 0, 1};
        ball->ballFlags &= (uint8_t)~BALL_GLUED;
        compactEntityLists();
        return ball;
    }

    CraftEntity *bar = nullptr;
    int ballConfig = -1;
};

TEST_F(BreakerMinds, EachServesItsOwnKind)
{
    ProjectileEntity *ball = newBall(0, 5000);
    Entity *brick = createEntity(KIND_SETTING, level, 0);
    brick->spawn();
    struct Case {
        ControllerFn mind;
        Entity *entity;
        int result;
    } cases[] = {
        {ARKANOID, ball, 0},     {ARKANOID, brick, 0},     {BALL_BREAKER, bar, 0},       {BALL_BREAKER, brick, 0},
        {BAR_BREAKER, ball, 0},  {BAR_BREAKER, brick, 0},  {MENU_BONUS_DROVEK, bar, 0},  {MENU_BONUS_DROVEK, ball, 0},
        {MENU_BONUS_DROVEK, brick, 1}, {BALL_BREAKER, ball, 1}, {BAR_BREAKER, bar, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.mind(c.entity, nullptr, nullptr), c.result) << (int)c.entity->kind;
}

// Every timer counts up to its limit, ends its effect the step after, and
// stays there until a capsule restarts it.
TEST_F(BreakerMinds, PowerUpTimers)
{
    ProjectileEntity *ball = newBall(1820, 5000);
    ProjectileEntity *glued = newBall(1820, 5000);
    struct Case {
        const char *what;
        void (*arm)(CraftEntity *bar, ProjectileEntity *ball);
        bool (*running)(CraftEntity *bar, ProjectileEntity *ball);
    } cases[] = {
        {"burning ball", [](CraftEntity *, ProjectileEntity *b) { b->burnTimer = 998; b->stateBits |= STATE_BURNING; },
         [](CraftEntity *, ProjectileEntity *b) { return (b->stateBits & STATE_BURNING) != 0; }},
        {"ball weapon", [](CraftEntity *, ProjectileEntity *b) { b->ballWeaponTimer = 1998; b->stateBits |= STATE_WEAPON; },
         [](CraftEntity *, ProjectileEntity *b) { return (b->stateBits & STATE_WEAPON) != 0; }},
        {"ball size",
         [](CraftEntity *, ProjectileEntity *b) {
             b->ballSizeTimer = 1998;
             setBallSizeCode(b, 2);
             b->ballScaleStep = BALL_SCALE_STEPS;
         },
         [](CraftEntity *, ProjectileEntity *b) { return ballSizeCode(b) == 2; }},
        {"bar weapon", [](CraftEntity *c, ProjectileEntity *) { c->weaponTimer = 298; c->stateBits |= STATE_WEAPON; },
         [](CraftEntity *c, ProjectileEntity *) { return (c->stateBits & STATE_WEAPON) != 0; }},
        {"glue",
         [](CraftEntity *c, ProjectileEntity *) {
             c->glueTimer = 2998;
             c->craftFlags |= CRAFT_GLUE;
             c->stateBits |= STATE_ANIM_LOCK;
         },
         [](CraftEntity *c, ProjectileEntity *) { return (c->craftFlags & CRAFT_GLUE) != 0; }},
        {"bar size",
         [](CraftEntity *c, ProjectileEntity *) {
             c->sizeTimer = 2998;
             setCraftSizeCode(c, 3);
             c->barScaleStep = CRAFT_SCALE_STEPS;
         },
         [](CraftEntity *c, ProjectileEntity *) { return craftSizeCode(c) == 3; }},
    };
    for (const Case &c : cases) {
        setBallSizeCode(ball, SIZE_CODE_NORMAL);
        ball->ballScale = 1.0f;
        ball->ballScaleStep = BALL_SCALE_STEPS;
        c.arm(bar, ball);
        glued->ballFlags |= BALL_GLUED;
        bar->stateBits &= ~(STATE_START | STATE_DEAD);
        int steps = 0;
        while (c.running(bar, ball) && steps < 10) {
            BALL_BREAKER(ball, nullptr, nullptr);
            BAR_BREAKER(bar, nullptr, nullptr);
            steps++;
        }
        // Two steps to reach the limit, the third ends the effect.
        EXPECT_EQ(steps, 3) << c.what;
        if (std::string(c.what) == "glue") {
            EXPECT_EQ(bar->stateBits & STATE_ANIM_LOCK, 0u);
            EXPECT_EQ(glued->ballFlags & BALL_GLUED, 0);
        }
        // The normal size comes back over the next steps, from step 0.
        if (std::string(c.what) == "ball size") {
            EXPECT_EQ(ballSizeCode(ball), SIZE_CODE_NORMAL);
            EXPECT_EQ(ball->ballScaleStep, 1);
        }
        if (std::string(c.what) == "bar size") {
            EXPECT_EQ(craftSizeCode(bar), SIZE_CODE_NORMAL);
            EXPECT_EQ(bar->barScaleStep, 1);
        }
    }
    EXPECT_EQ(ball->burnTimer, BALL_BURN_STEPS);
    EXPECT_EQ(ball->ballWeaponTimer, BALL_WEAPON_STEPS);
    EXPECT_EQ(bar->weaponTimer, CRAFT_WEAPON_STEPS);
    EXPECT_EQ(bar->glueTimer, CRAFT_GLUE_STEPS);
    // At their limits the timers hold and keep the effects off.
    ball->stateBits |= STATE_BURNING;
    BALL_BREAKER(ball, nullptr, nullptr);
    EXPECT_EQ(ball->stateBits & STATE_BURNING, 0u);
    EXPECT_EQ(ball->burnTimer, BALL_BURN_STEPS);
}

// Every 2400 steps the balls under 40.0 along x speed up by 2.0 on both
// axes; faster balls are left alone.
TEST_F(BreakerMinds, SpeedUp)
{
    ProjectileEntity *slow = newBall(1820, 5000);
    ProjectileEntity *fast = newBall(1820, 5000);
    slow->speedTracks[0].turnRate = packTrackValue(10.0f);
    slow->speedTracks[1].turnRate = packTrackValue(39.0f);
    fast->speedTracks[1].turnRate = packTrackValue(40.0f);
    bar->speedUpTimer = 2399;
    BAR_BREAKER(bar, nullptr, nullptr);
    EXPECT_EQ(unpackTrackValue(slow->speedTracks[1].turnRate), 39.0f);
    BAR_BREAKER(bar, nullptr, nullptr);
    EXPECT_EQ(bar->speedUpTimer, 0);
    EXPECT_EQ(unpackTrackValue(slow->speedTracks[1].turnRate), 41.0f);
    EXPECT_EQ(unpackTrackValue(slow->speedTracks[0].turnRate), 12.0f);
    EXPECT_EQ(unpackTrackValue(fast->speedTracks[1].turnRate), 40.0f);
}

// The ball turns back into the field at its top and sides only when it
// is moving out; below the field it is lost, but on "level099" only while
// its guard piece stands.
TEST_F(BreakerMinds, BallBoundsAndLoss)
{
    ProjectileEntity *ball = newBall(1820, 5000);
    struct Case {
        float x, y, dx, dy;
        float wantDx, wantDy;
    } cases[] = {
        {1820, field.maxY + 1, 1, -1, 1, 1},   // up through the top: bounces
        {1820, field.maxY + 1, 1, 1, 1, 1},    // already coming down: left alone
        {field.maxX + 1, 5000, -1, -1, 1, -1}, // right side
        {field.maxX + 1, 5000, 1, -1, 1, -1},
        {field.minX - 1, 5000, 1, -1, -1, -1}, // left side
        {field.minX - 1, 5000, -1, -1, -1, -1},
    };
    for (const Case &c : cases) {
        ball->position.x = c.x;
        ball->position.y = c.y;
        ball->ballDirection[0] = c.dx;
        ball->ballDirection[1] = c.dy;
        BALL_BREAKER(ball, nullptr, nullptr);
        EXPECT_EQ(ball->ballDirection[0], c.wantDx) << c.x << "," << c.y;
        EXPECT_EQ(ball->ballDirection[1], c.wantDy) << c.x << "," << c.y;
        // A positive factor moves toward negative coordinates.
        EXPECT_EQ(unpackTrackValue(ball->speedTracks[0].speed), -30.0f * c.wantDx);
        EXPECT_EQ(unpackTrackValue(ball->speedTracks[1].speed), -30.0f * c.wantDy);
        EXPECT_EQ(ball->stateBits & STATE_DEAD, 0u);
    }

    struct Loss {
        const char *levelName;
        int guard; // 0 none, 1 standing, 2 hit, 3 removed
        bool lost;
    } losses[] = {{"level001", 0, true}, {"level099", 1, true}, {"level099", 2, false},
                  {"level099", 3, false}, {"level099", 0, false}};
    for (const Loss &l : losses) {
        std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "%s", l.levelName);
        clearInstance(1137);
        if (l.guard != 0) {
            place(1137, KIND_SETTING, "bexplos", 0, 0, 0);
            Entity *guard = spawnInstance(1137, nullptr);
            if (l.guard == 2)
                guard->stateBits |= STATE_HIT;
            if (l.guard == 3)
                detachInstanceEntity(guard);
        }
        ball->stateBits = 0;
        ball->position.y = field.minY - 1;
        BALL_BREAKER(ball, nullptr, nullptr);
        EXPECT_EQ((ball->stateBits & STATE_DEAD) != 0, l.lost) << l.levelName << " " << l.guard;
    }
    // A lost ball's mind does nothing more.
    ball->stateBits = STATE_DEAD;
    ball->position.y = 5000;
    ball->pad1.current = 5;
    EXPECT_EQ(BALL_BREAKER(ball, nullptr, nullptr), 1);
    EXPECT_EQ(ball->pad1.current, 5);
}

// A glued ball rides the bar; without a focus view nothing is bounded.
TEST_F(BreakerMinds, GluedBallsRideTheBar)
{
    ProjectileEntity *ball = newBall(1820, 4200);
    ball->ballFlags |= BALL_GLUED;
    ball->ballDirection[0] = -3;
    bar->stateBits = 0;
    bar->position.z = 77;
    bar->prevPosition = bar->position;
    bar->position.x += 40;
    BALL_BREAKER(ball, nullptr, nullptr);
    EXPECT_EQ(ball->position.x, 1860.0f);
    EXPECT_EQ(ball->position.z, 77.0f);
    EXPECT_EQ(ball->speedTracks[0].speed, 0);
    EXPECT_EQ(ball->ballDirection[0], 1.0f);

    level->focusEntity = nullptr;
    ball->ballFlags &= (uint8_t)~BALL_GLUED;
    ball->position.y = field.minY - 100;
    BALL_BREAKER(ball, nullptr, nullptr);
    EXPECT_EQ(ball->stateBits & STATE_DEAD, 0u);
}

// The ball's and the bar's sizes move to their code's factor over 32 and
// 16 steps; shrinking lets every glued ball go, growing does not.
TEST_F(BreakerMinds, SizesAndTheGlue)
{
    ProjectileEntity *ball = newBall(1820, 5000);
    ProjectileEntity *glued = newBall(1820, 5000);
    bar->stateBits = 0;
    setCraftSizeCode(bar, 2);
    bar->barScale = 1.0f;
    bar->barScaleStep = 0;
    glued->ballFlags |= BALL_GLUED;
    for (int i = 0; i < 16; i++)
        BAR_BREAKER(bar, nullptr, nullptr);
    EXPECT_NE(glued->ballFlags & BALL_GLUED, 0); // growing keeps them
    EXPECT_FLOAT_EQ(unpackFloatSM(bar->scale[0]), 1.0f + 15 * 0.0625f);
    BAR_BREAKER(bar, nullptr, nullptr);
    EXPECT_EQ(bar->barScale, 2.0f);
    setCraftSizeCode(bar, 1);
    bar->barScaleStep = 0;
    BAR_BREAKER(bar, nullptr, nullptr);
    EXPECT_EQ(glued->ballFlags & BALL_GLUED, 0); // shrinking frees them

    glued->ballFlags |= BALL_GLUED;
    setBallSizeCode(ball, 0);
    ball->ballScaleStep = 0;
    for (int i = 0; i < 32; i++)
        BALL_BREAKER(ball, nullptr, nullptr);
    EXPECT_EQ(glued->ballFlags & BALL_GLUED, 0);
    EXPECT_FLOAT_EQ(unpackFloatSM(ball->scale[1]), 1.0f - 31 * 0.03125f * 0.5f);
    BALL_BREAKER(ball, nullptr, nullptr);
    EXPECT_EQ(ball->ballScale, 0.5f);
    setBallSizeCode(ball, 7);
    ball->ballScaleStep = 3;
    BALL_BREAKER(ball, nullptr, nullptr);
    EXPECT_EQ(ball->ballScaleStep, BALL_SCALE_STEPS);
}

// The bar dies when its last ball leaves the field, but not at the start
// of a life, at the level end or once the game is won; it stays inside
// the field.
TEST_F(BreakerMinds, BarLifeLossAndField)
{
    ProjectileEntity *ball = newBall(1820, field.minY - 1);
    struct Case {
        uint64_t bits;
        uint32_t levelFlags;
        bool dies;
    } cases[] = {{0, 0, true}, {STATE_START, 0, false}, {STATE_END, 0, false}, {0, LEVEL_FLAG_GAME_WON, false}};
    for (const Case &c : cases) {
        bar->stateBits = c.bits | STATE_WEAPON;
        level->levelFlags = (level->levelFlags & ~LEVEL_FLAG_GAME_WON) | c.levelFlags;
        BAR_BREAKER(bar, nullptr, nullptr);
        EXPECT_EQ((bar->stateBits & STATE_DEAD) != 0, c.dies) << std::hex << c.bits;
        EXPECT_EQ((bar->stateBits & STATE_WEAPON) == 0, c.dies);
    }
    level->levelFlags &= ~LEVEL_FLAG_GAME_WON;
    ball->position.y = field.minY + 1;
    bar->stateBits = 0;
    bar->position.x = field.maxX + 500;
    BAR_BREAKER(bar, nullptr, nullptr);
    EXPECT_EQ(bar->stateBits & STATE_DEAD, 0u);
    EXPECT_EQ(bar->position.x, field.maxX);
    bar->position.x = field.minX - 500;
    bar->stateBits = STATE_END;
    BAR_BREAKER(bar, nullptr, nullptr);
    EXPECT_EQ(bar->position.x, field.minX - 500);
}

// A demo ends 2048 steps after the level loaded, or when the bar dies.
TEST_F(BreakerMinds, DemosEnd)
{
    ProjectileEntity *ball = newBall(1820, 5000);
    level->gameType = GAME_DEMO;
    bar->stateBits = STATE_START;
    for (uint32_t i = 0; i < 0x800; i++) {
        advanceStepCounter();
        level->levelFlags &= ~LEVEL_FLAG_EXIT;
        BALL_BREAKER(ball, nullptr, nullptr);
        EXPECT_EQ((level->levelFlags & LEVEL_FLAG_EXIT) != 0, getStepCounter() == 0x800) << i;
    }
    level->levelFlags &= ~LEVEL_FLAG_EXIT;
    advanceStepCounter();
    bar->stateBits = STATE_DEAD;
    BALL_BREAKER(ball, nullptr, nullptr);
    EXPECT_NE(level->levelFlags & LEVEL_FLAG_EXIT, 0u);
}

// A bar that dies takes its balls with it, flying or glued, in a game as in
// a demo (which also ends).
TEST_F(BreakerMinds, BallsAreLostWithTheirBar)
{
    for (uint32_t gameType : {1u, 0u}) {
        level->gameType = gameType;
        level->levelFlags &= ~LEVEL_FLAG_EXIT;
        ProjectileEntity *flying = newBall(1820, 5000);
        ProjectileEntity *glued = newBall(1820, 4200);
        glued->ballFlags |= BALL_GLUED;
        bar->stateBits = STATE_DEAD | STATE_HIT;
        for (ProjectileEntity *ball : {flying, glued}) {
            BALL_BREAKER(ball, nullptr, nullptr);
            EXPECT_NE(ball->stateBits & STATE_DEAD, 0u) << "game type " << gameType;
        }
        EXPECT_EQ((level->levelFlags & LEVEL_FLAG_EXIT) != 0, gameType == GAME_DEMO);
    }
}

// The wandering enemy re-steers when its timer runs out, drifts back into
// the field once its grace steps are over, follows the bar's depth and
// spins.
TEST_F(BreakerMinds, WanderingEnemy)
{
    CraftEntity *enemy = asCraft(createEntity(KIND_CRAFT, level, 0));
    ASSERT_NE(enemy, nullptr);
    enemy->spawn();
    enemy->timerReload = 5;
    enemy->timer = 0;
    enemy->speedTracks[0].turnRate = packTrackValue(2.0f);
    enemy->speedTracks[1].turnRate = 0;
    enemy->angleTracks[6].turnRate = packTrackValue(1.0f);
    setRandomState(12345);
    float r1 = randomFloat(), r2 = randomFloat();
    setRandomState(12345);
    // The drift as its track holds it (a packed 16-bit value).
    auto redraw = [](float r, float drift) {
        float m = 16 * r + 1;
        float sign = drift > 0 ? 1.0f : -1.0f;
        return unpackTrackValue(packTrackValue(m > 4 ? 4 * sign : -m * sign));
    };
    enemy->position = Vec4{1820, 5000, 0, 1};
    bar->position.z = 55;
    bar->stateBits = 0;
    ARKANOID(enemy, nullptr, nullptr);
    EXPECT_EQ(enemy->timer, 5);
    EXPECT_FLOAT_EQ(unpackTrackValue(enemy->speedTracks[0].turnRate), redraw(r1, 2.0f));
    EXPECT_FLOAT_EQ(unpackTrackValue(enemy->speedTracks[1].turnRate), redraw(r2, 0.0f));
    EXPECT_EQ(enemy->position.z, 55.0f);
    EXPECT_EQ(enemy->noBounceSteps, 59);
    EXPECT_FLOAT_EQ(unpackTrackValue(enemy->speedTracks[0].speed), -redraw(r1, 2.0f));
    EXPECT_EQ(unpackTrackValue(enemy->angleTracks[6].speed), 1.0f);
    ARKANOID(enemy, nullptr, nullptr);
    EXPECT_EQ(unpackTrackValue(enemy->angleTracks[6].speed), 2.0f);
    EXPECT_EQ(enemy->timer, 4);

    // Outside the field, moving out: turned back only after the grace steps.
    enemy->position.x = field.maxX + 10;
    enemy->speedTracks[0].turnRate = packTrackValue(-3.0f);
    enemy->noBounceSteps = 1;
    ARKANOID(enemy, nullptr, nullptr);
    EXPECT_EQ(unpackTrackValue(enemy->speedTracks[0].turnRate), 3.0f);
    enemy->speedTracks[0].turnRate = packTrackValue(-3.0f);
    enemy->noBounceSteps = 5;
    ARKANOID(enemy, nullptr, nullptr);
    EXPECT_EQ(unpackTrackValue(enemy->speedTracks[0].turnRate), -3.0f);
    EXPECT_EQ(unpackTrackValue(enemy->speedTracks[0].speed), 3.0f);
    // The pads keep only what the masks hold.
    enemy->pad1.current = 0xFF;
    enemy->pad1.orMask2 = 0x10;
    ARKANOID(enemy, nullptr, nullptr);
    EXPECT_EQ(enemy->pad1.current, 0x10);
}

} // namespace
