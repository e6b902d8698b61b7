// The game's flow off the one-player path, played in-process: a game of
// two ended by Escape up to the high-score table, turns and levels begun
// without a life, and a demo after a game with the best score it leaves.
#include "game_fixture.h"

#include <algorithm>

#include "entity/slot_pool.h"
#include "kinds/craft.h"
#include "kinds/projectile.h"
#include "kinds/state_bits.h"
#include "level/level_flow.h"

namespace {

using gametest::entitiesOfKind;
using gametest::Game;
using gametest::instanceEntity;
using gametest::levelScript;

// Frames enough for any level switch, banner or lost ball to run its course.
constexpr int SWITCH_FRAMES = 1200;
constexpr int LOST_BALL_FRAMES = 4000;

class Flow : public Game {
protected:
    Entity *bar() { return instanceEntity(currentLevel->playerInstance[0]); }

    // The bar waits with its ball for the launch: a turn has begun.
    bool serving()
    {
        Entity *b = bar();
        return b != nullptr && (b->stateBits & STATE_START) != 0 && (currentLevel->levelFlags & LEVEL_FLAG_EXIT) == 0;
    }

    bool ballInPlay()
    {
        for (Entity *ball : entitiesOfKind(KIND_PROJECTILE))
            if ((ball->stateBits & STATE_DEAD) == 0)
                return true;
        return false;
    }

    // A table every score enters: ten rows of a few points named SEED.
    void seedTable()
    {
        for (int i = 0; i < HIGH_SCORE_ROWS; i++)
            currentLevel->highScores.rows[i] = HighScoreRow{(uint32_t)(10 - i), "SEED", 1};
        currentLevel->bestScore = currentLevel->scoreToBeat = currentLevel->highScores.rows[0].score;
    }

    // Back in the menu, with no name left to enter on the high-score page.
    void backToMenu()
    {
        perFrame = nullptr;
        releaseAllKeys();
        if (levelScript() == "high")
            frames(60);
        for (int entry = 0; entry < 2 && levelScript() == "high"; entry++)
            press(GLFW_KEY_ENTER);
        ASSERT_LT((int8_t)currentLevel->nameEntryRow[0], 0);
        ASSERT_LT((int8_t)currentLevel->nameEntryRow[1], 0);
        consoleExecLine("g_loadLevel menu.level");
        ASSERT_TRUE(reachLevel("test", SWITCH_FRAMES));
        frames(90);
    }

    // '1' or '2' in the menu, up to the bar waiting on level000.
    void startGame(int key)
    {
        press(key);
        ASSERT_TRUE(reachLevel("level000", SWITCH_FRAMES)) << "level " << levelScript();
        ASSERT_TRUE(framesUntil([&] { return serving(); }, SWITCH_FRAMES));
    }

    // Launches the ball and lets it play until the player scores.
    void scoreSome()
    {
        int p = currentLevel->currentPlayer & 1;
        uint32_t before = currentLevel->playerScore[p];
        press(GLFW_KEY_SPACE);
        ASSERT_TRUE(framesUntil([&] { return currentLevel->playerScore[p] > before; }, SWITCH_FRAMES));
    }

    // The bar launches its ball and keeps away from it.
    void missTheBall()
    {
        perFrame = [this] {
            Entity *b = bar();
            glfw2FakeSetKey(GLFW_KEY_LEFT, 0);
            glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
            glfw2FakeSetKey(GLFW_KEY_SPACE, b != nullptr && (b->stateBits & STATE_START) != 0);
            std::vector<Entity *> balls = entitiesOfKind(KIND_PROJECTILE);
            if (b != nullptr && !balls.empty())
                glfw2FakeSetKey(balls[0]->position.x > b->position.x ? GLFW_KEY_LEFT : GLFW_KEY_RIGHT, 1);
        };
    }

    void typeName(const std::string &name)
    {
        for (char c : name)
            typeCharacter(c);
        press(GLFW_KEY_ENTER);
    }

    // The menu's attract loop starts a demo of `name` this way.
    void startDemo(const char *name)
    {
        currentLevel->gameType = GAME_DEMO;
        snprintf(currentLevel->nextLevelName, sizeof currentLevel->nextLevelName, "%s", name);
        startLevelSwitch(LEVEL_SWITCH_DEMO_END);
        ASSERT_TRUE(reachLevel(name, SWITCH_FRAMES));
    }

    // A game of one ended by Escape at once, back in the menu: nobody has a
    // life left.
    void playAGameToItsEnd()
    {
        ASSERT_NO_FATAL_FAILURE(startGame('1'));
        press(GLFW_KEY_ESC);
        ASSERT_TRUE(reachLevel("high", SWITCH_FRAMES));
        frames(60);
        press(GLFW_KEY_SPACE);
        ASSERT_TRUE(reachLevel("test", SWITCH_FRAMES));
        frames(90);
        ASSERT_EQ(currentLevel->playerLives[0], 0);
    }
};

// Two players, each game ended by Escape: the first player's ends and the
// turn passes with his ball gone, so nothing scores during his game-over
// screen and a second Escape there ends nothing; the second player's then
// leads to the high-score page, where each player names one row, and on to
// the menu.
TEST_F(Flow, TwoPlayersEndedByEscapeEnterTheTableOnceEach)
{
    seedTable();
    ASSERT_NO_FATAL_FAILURE(startGame('2'));
    ASSERT_NO_FATAL_FAILURE(scoreSome());
    press(GLFW_KEY_ESC);
    ASSERT_TRUE(framesUntil([&] { return currentLevel->currentPlayer == 1; }, SWITCH_FRAMES));
    EXPECT_EQ(currentLevel->playerLives[0], 0);
    uint32_t first = currentLevel->playerScore[0];
    frames(30);
    ASSERT_NE(currentLevel->levelFlags & LEVEL_FLAG_EXIT, 0u) << "the game-over screen is already gone";
    press(GLFW_KEY_ESC);
    ASSERT_TRUE(framesUntil([&] { return serving(); }, SWITCH_FRAMES)) << "the second player's turn did not begin";
    EXPECT_EQ(currentLevel->currentPlayer, 1);
    EXPECT_EQ(currentLevel->playerLives[1], 3);
    EXPECT_EQ(currentLevel->playerScore[0], first);
    EXPECT_EQ(currentLevel->playerScore[1], 0u) << "points were made during the first player's game over";

    ASSERT_NO_FATAL_FAILURE(scoreSome());
    press(GLFW_KEY_ESC);
    ASSERT_TRUE(reachLevel("high", SWITCH_FRAMES)) << "lives " << (int)currentLevel->playerLives[0] << ", "
                                                   << (int)currentLevel->playerLives[1];
    uint32_t second = currentLevel->playerScore[1];
    ASSERT_GE((int8_t)currentLevel->nameEntryRow[0], 0);
    ASSERT_GE((int8_t)currentLevel->nameEntryRow[1], 0);
    frames(60);
    typeName("ONE");
    // The Enter that ends the last name leaves the page.
    typeName("TWO");
    ASSERT_TRUE(reachLevel("test", SWITCH_FRAMES));

    int seeds = 0;
    std::vector<std::string> entered;
    for (const HighScoreRow &row : currentLevel->highScores.rows) {
        if (std::string(row.name) == "SEED") {
            seeds++;
            continue;
        }
        entered.push_back(std::string(row.name) + " " + std::to_string(row.score));
    }
    // Equal scores list the second player first.
    std::vector<std::string> expected = {"ONE " + std::to_string(first), "TWO " + std::to_string(second)};
    if (second >= first)
        std::swap(expected[0], expected[1]);
    EXPECT_EQ(entered, expected);
    EXPECT_EQ(seeds, HIGH_SCORE_ROWS - 2);
}

// A turn whose player has no life left ends at its first lost ball: the
// turn passes to the other player when he has lives, else the game goes to
// the high-score page.
TEST_F(Flow, ATurnBegunWithoutALifeEndsAtItsLostBall)
{
    struct Case {
        uint8_t otherLives;
        const char *then;
    } cases[] = {{3, "the second player's turn"}, {0, "the high-score page"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.then);
        ASSERT_NO_FATAL_FAILURE(startGame('2'));
        currentLevel->playerLives[0] = 0;
        currentLevel->playerLives[1] = c.otherLives;
        missTheBall();
        if (c.otherLives != 0) {
            EXPECT_TRUE(framesUntil([&] { return currentLevel->currentPlayer == 1 && serving(); }, LOST_BALL_FRAMES))
                << "level " << levelScript() << ", turn " << (int)currentLevel->currentPlayer;
            EXPECT_EQ(currentLevel->playerLives[0], 0);
            EXPECT_EQ(currentLevel->playerLives[1], 3);
        } else {
            EXPECT_TRUE(reachLevel("high", LOST_BALL_FRAMES)) << "level " << levelScript();
        }
        ASSERT_NO_FATAL_FAILURE(backToMenu());
    }
}

// A level loaded from the console after a game is over begins at no lives
// (the bricks saved at the last life mark the player out until the menu
// starts a game): the bar serves, and its first lost ball ends the game.
TEST_F(Flow, ALevelLoadedAfterAGameOverEndsAtItsFirstLostBall)
{
    ASSERT_NO_FATAL_FAILURE(playAGameToItsEnd());
    consoleExecLine("g_loadLevel level003.level");
    ASSERT_TRUE(reachLevel("level003", SWITCH_FRAMES));
    ASSERT_TRUE(framesUntil([&] { return serving(); }, SWITCH_FRAMES));
    EXPECT_EQ(currentLevel->playerLives[0], 0);
    missTheBall();
    ASSERT_TRUE(framesUntil([&] { return !serving(); }, SWITCH_FRAMES)) << "the ball was not launched";
    EXPECT_TRUE(reachLevel("high", LOST_BALL_FRAMES)) << "the lost ball ended nothing; level " << levelScript();
    ASSERT_NO_FATAL_FAILURE(backToMenu());
}

// A demo after a game: its bar is there whenever its ball plays and stays
// drawn when widened to its widest (as the capsules widen it), the demo
// comes to its end, and its points (above the table's best) stay the best
// score shown until the next game scores: from then on the best is the
// larger of the score to beat and the game's.
TEST_F(Flow, ADemosPointsStayTheBestUntilTheNextGameScores)
{
    ASSERT_NO_FATAL_FAILURE(playAGameToItsEnd());
    seedTable();
    ASSERT_NO_FATAL_FAILURE(startDemo("level001"));
    ASSERT_TRUE(framesUntil([&] { return bar() != nullptr && ballInPlay(); }, SWITCH_FRAMES));
    CraftEntity *widened = asCraft(bar());
    ASSERT_NE(widened, nullptr);
    widened->sizeTimer = 0;
    widened->barScale = 1.0f;
    widened->barScaleStep = 0;
    setCraftSizeCode(widened, SIZE_CODE_COUNT - 1);

    int withoutBar = 0, outOfView = 0, played = 0;
    bool ended = framesUntil(
        [&] {
            if (levelScript() != "level001")
                return true;
            Entity *b = bar();
            bool exiting = (currentLevel->levelFlags & LEVEL_FLAG_EXIT) != 0;
            if (b == nullptr) {
                withoutBar += ballInPlay() && !exiting;
            } else if ((b->stateBits & STATE_END) == 0) {
                NodeSlot *node = getNodeSlot(b->nodeChain, 0);
                outOfView += node != nullptr && (node->nodeFlags & NODE_OUT_OF_VIEW) != 0;
                played++;
            }
            return false;
        },
        LOST_BALL_FRAMES);
    EXPECT_TRUE(ended) << "the demo did not end";
    EXPECT_GT(played, 0);
    EXPECT_EQ(withoutBar, 0) << "frames with a ball in play and no bar";
    EXPECT_EQ(outOfView, 0) << "frames of " << played << " with the bar out of view";
    uint32_t best = currentLevel->highScores.rows[0].score;
    uint32_t demo = currentLevel->playerScore[0];
    EXPECT_GT(demo, best) << "the demo scored too little to show anything";
    EXPECT_EQ(currentLevel->bestScore, demo);

    ASSERT_TRUE(reachLevel("high", SWITCH_FRAMES));
    frames(60);
    press(GLFW_KEY_SPACE);
    ASSERT_TRUE(reachLevel("test", SWITCH_FRAMES));
    frames(90);
    ASSERT_NO_FATAL_FAILURE(startGame('1'));
    EXPECT_EQ(currentLevel->bestScore, demo);
    ASSERT_NO_FATAL_FAILURE(scoreSome());
    EXPECT_EQ(currentLevel->bestScore, std::max(best, currentLevel->playerScore[0]));
}

} // namespace
