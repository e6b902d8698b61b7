// A two-player brick-breaker level played through the fixed step with a
// fake pad: the bar, a ball and a row of the three brick types spawn; the
// ball leaves the bar, rises, bounces off the field's side and top and is
// lost at the bottom, which costs a life and passes the turn; each
// player's bricks are saved and come back on their turn; the last counted
// brick ends the level; a bar that dies takes its flying ball with it.
#include "kinds/breaker_fixture.h"

#include "controllers/breaker_minds.h"
#include "kinds/state_bits.h"

namespace {

using breakertest::BreakerLevel;
using breakertest::SlotControllers;

const char *const BRICKS[3] = {"bricksolid", "brickindes", "bexplos"};

// What the bar's start-of-life animation does with the pad: JUMP ends the
// glue and the start state and lets the balls go.
int launchOnJump(Entity *self, NodeSlot *, void *)
{
    CraftEntity *bar = asCraft(self);
    if (bar == nullptr)
        return 0;
    if (bar->pad1.current & PAD_JUMP) {
        bar->craftFlags &= (uint16_t)~CRAFT_GLUE;
        bar->stateBits &= ~STATE_START;
        releaseGluedBalls();
    }
    return 1;
}

// What the end of the bar's death animation does: the dead bar leaves the
// level (its remove costs the life) in its own post-think.
int removedAtDeath(Entity *self, NodeSlot *, void *)
{
    if (self->stateBits & STATE_DEAD)
        detachInstanceEntity(self);
    return 1;
}

class BreakerPlay : public BreakerLevel {
protected:
    void SetUp() override
    {
        BreakerLevel::SetUp();
        registerController(launchOnJump, "TEST_LAUNCH_ON_JUMP", CTRL_ANM);
        registerController(removedAtDeath, "TEST_REMOVED_AT_DEATH", CTRL_ANM);
        writeBreakerData(3);
        SlotControllers barSlot;
        barSlot.anims = {"ANM_CTRL_DEFAULT", "TEST_LAUNCH_ON_JUMP"};
        writeConfig<CraftConfig>(CRAFT_FORMAT, "bar", [](CraftConfig &c) {
            c.common.tail.mindId = getControllerIdByName("BAR_BREAKER", CTRL_MIND);
            c.common.tail.kindFlags = (c.common.tail.kindFlags & ~0xFu) | 3u;
        }, barSlot);
        setUpView();
        // The game's data holds the ball's configuration through the bar's
        // child records; here the test holds it.
        ASSERT_GT(acquireConfig("ballbreaker", KIND_PROJECTILE), 0);
        level->gameType = GAME_TWO_PLAYERS;
        level->playerLevel[0] = level->playerLevel[1] = 1;
        place(BAR_INSTANCE, KIND_CRAFT, "bar", 0, 0, 300);
    }

    // What loading the level does: the entities of the last go, the
    // script's bricks come fresh, the bar spawns (restoring the bricks of
    // the player whose turn it is) and the bricks in use spawn.
    void loadLevelForTurn()
    {
        level->levelFlags &= ~LEVEL_FLAG_EXIT;
        for (int i = 0; i < 3; i++) {
            clearInstance(1100 + i);
            place(1100 + i, KIND_SETTING, BRICKS[i], 962.0f + 120 * i, 6330, 300);
        }
        compactEntityLists();
        bar = asCraft(spawnInstance(BAR_INSTANCE, nullptr));
        ASSERT_NE(bar, nullptr);
        for (int i = 0; i < 3; i++)
            spawnInstance(1100 + i, nullptr);
        compactEntityLists();
    }

    int bricksStanding()
    {
        int n = 0;
        for (int i = 0; i < 3; i++)
            n += getInstanceEntity(1100 + i) != nullptr;
        return n;
    }

    // A ball on the bar, launched by the pad.
    void launchBall(ProjectileEntity *&ball)
    {
        ball = createProjectile(bar, findConfig("ballbreaker", KIND_PROJECTILE));
        ASSERT_NE(ball, nullptr);
        ball->position = bar->position;
        ball->spawn();
        ASSERT_NE(ball->ballFlags & BALL_GLUED, 0);

        for (int i = 0; i < 5; i++)
            step();
        EXPECT_EQ(ball->position.y, bar->position.y); // waits on the bar
        EXPECT_NE(bar->stateBits & STATE_START, 0u);

        pad.bits = PAD_JUMP;
        step();
        pad.bits = 0;
        EXPECT_EQ(ball->ballFlags & BALL_GLUED, 0);
        EXPECT_EQ(bar->stateBits & STATE_START, 0u);
    }

    // A ball launched and played until it is lost; then the bar's death
    // ends with the bar removed.
    void playBallUntilLost()
    {
        ProjectileEntity *ball = nullptr;
        ASSERT_NO_FATAL_FAILURE(launchBall(ball));
        float startY = ball->position.y, highest = startY;
        bool sideBounce = false, topBounce = false;
        int steps = 0;
        while ((ball->stateBits & STATE_DEAD) == 0 && steps < 2000) {
            float dx = ball->ballDirection[0], dy = ball->ballDirection[1];
            Vec4 before = ball->position;
            step();
            steps++;
            if (ball->position.y > highest)
                highest = ball->position.y;
            // The mind turns the ball where the last step left it.
            if (dx > 0 && ball->ballDirection[0] < 0) {
                EXPECT_LT(before.x, field.minX);
                sideBounce = true;
            }
            if (dy < 0 && ball->ballDirection[1] > 0) {
                EXPECT_GT(before.y, field.maxY);
                topBounce = true;
            }
            EXPECT_GT(ball->position.x, field.minX - 40);
            EXPECT_LT(ball->position.x, field.maxX + 40);
            EXPECT_LT(ball->position.y, field.maxY + 40);
        }
        EXPECT_GT(highest, field.maxY);
        EXPECT_TRUE(sideBounce);
        EXPECT_TRUE(topBounce);
        ASSERT_NE(ball->stateBits & STATE_DEAD, 0u);
        EXPECT_LT(ball->position.y, field.minY);
        // The bar saw its last ball below the field in the same step.
        EXPECT_NE(bar->stateBits & STATE_DEAD, 0u);
        EXPECT_EQ(level->levelFlags & LEVEL_FLAG_EXIT, 0u);
        killEntity(ball);
        detachInstanceEntity(bar);
        compactEntityLists();
    }

    CraftEntity *bar = nullptr;
};

TEST_F(BreakerPlay, TwoPlayersTakeTurnsUntilTheLevelEnds)
{
    loadLevelForTurn();
    EXPECT_EQ(level->playerLives[0], 3);
    EXPECT_EQ(level->playerLives[1], 3);
    EXPECT_EQ(bricksStanding(), 3);
    EXPECT_NE(getInstanceEntity(1100)->stateBits & STATE_SOLID, 0u);
    step();
    EXPECT_EQ(level->brickCount, 2); // "brickindes" needs no breaking

    // Player 1 hits the exploding brick, then loses the ball.
    getInstanceEntity(1102)->stateBits |= STATE_HIT;
    playBallUntilLost();
    EXPECT_EQ(level->playerLives[0], 2);
    EXPECT_EQ(level->playerLives[1], 3);
    EXPECT_EQ(level->currentPlayer, 1);
    EXPECT_NE(level->levelFlags & LEVEL_FLAG_EXIT, 0u);
    EXPECT_STREQ(level->nextLevelName, "level001");
    EXPECT_TRUE(craftBricksSaved(0));

    // Player 2 plays the level as the script has it.
    loadLevelForTurn();
    EXPECT_EQ(bricksStanding(), 3);
    playBallUntilLost();
    EXPECT_EQ(level->playerLives[0], 2);
    EXPECT_EQ(level->playerLives[1], 2);
    EXPECT_EQ(level->currentPlayer, 0);
    EXPECT_TRUE(craftBricksSaved(1));

    // Player 1's bricks come back as they were left.
    loadLevelForTurn();
    EXPECT_FALSE(craftBricksSaved(0));
    EXPECT_EQ(bricksStanding(), 2);
    EXPECT_EQ(instanceRecordAt(1102)->state & INSTANCE_USED, 0);
    step();
    EXPECT_EQ(level->brickCount, 1);
    EXPECT_EQ(bar->stateBits & STATE_END, 0u);

    // The last counted brick goes: the bar gets the level's end.
    detachInstanceEntity(getInstanceEntity(1100));
    step();
    EXPECT_EQ(level->brickCount, 0);
    EXPECT_NE(bar->stateBits & STATE_END, 0u);
}

// A bar that dies with its ball in flight, by Escape (in a game of two the
// turn passes) or by the death capsule (the player plays on), leaves the
// level in its own step, before the ball's mind runs: the ball leaves the
// field with it. Left there, marked lost, it would come to rest and keep
// the next life's bar alive once that life's ball is lost.
TEST_F(BreakerPlay, ABarThatDiesTakesItsFlyingBallAlong)
{
    SlotControllers barSlot;
    barSlot.anims = {"ANM_CTRL_DEFAULT", "TEST_LAUNCH_ON_JUMP", "TEST_REMOVED_AT_DEATH"};
    writeConfig<CraftConfig>(CRAFT_FORMAT, "dyingbar", [](CraftConfig &c) {
        c.common.tail.mindId = getControllerIdByName("BAR_BREAKER", CTRL_MIND);
        c.common.tail.kindFlags = (c.common.tail.kindFlags & ~0xFu) | 3u;
    }, barSlot);
    place(BAR_INSTANCE, KIND_CRAFT, "dyingbar", 0, 0, 300);
    struct Case {
        const char *how;
        uint32_t gameType;
        uint8_t lives;
        uint8_t nextPlayer;
    } cases[] = {{"Escape", 2, 1, 1}, {"the death capsule", 1, 3, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        level->gameType = c.gameType;
        level->currentPlayer = 0;
        level->playerLives[0] = c.lives;
        level->playerLives[1] = 3;
        loadLevelForTurn();
        ProjectileEntity *ball = nullptr;
        ASSERT_NO_FATAL_FAILURE(launchBall(ball));
        for (int i = 0; i < 10; i++)
            step();
        ASSERT_EQ(ball->stateBits & STATE_DEAD, 0u);
        bar->stateBits |= STATE_DEAD | STATE_HIT;
        step();
        ASSERT_EQ(getInstanceEntity(BAR_INSTANCE), nullptr) << "the bar's death did not remove it";
        EXPECT_EQ(level->currentPlayer, c.nextPlayer);
        EXPECT_EQ(level->playerLives[0], c.lives - 1);
        EXPECT_FALSE(isEntityActive(ball)) << "the ball stays in the field without its bar";
        killEntity(ball);
        compactEntityLists();
    }
}

} // namespace
