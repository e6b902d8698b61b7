// The level kind's collision row and motion table, Escape handling and the
// exit, start and table sequences of the level's step.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "console/console_screen.h"
#include "entity/entity_lib.h"
#include "level/level.h"
#include "platform/input.h"
#include "port/glfw2.h"
#include "port/glfw2_fake.h"

namespace {

TEST(LevelKind, CollisionRowAdmitsExactlyItsKinds)
{
    // These nine ids are the only ones expected to collide; every other id from 0 to 39 must give
    // 0, and a null kind gives 0 as well.
    const uint32_t admitted[] = {0, 4, 6, 7, 9, 11, 12, 13, 15};
    for (uint32_t id = 0; id < 40; id++) {
        EntityKindDesc kind{};
        kind.id = id;
        bool expected = false;
        for (uint32_t a : admitted)
            expected = expected || a == id;
        // Streaming the id after the check makes a failure name the kind that disagreed.
        EXPECT_EQ(levelCollidesWithKind(&kind), expected ? 1 : 0) << id;
    }
    EXPECT_EQ(levelCollidesWithKind(nullptr), 0);
}

TEST(LevelKind, DefaultMotionTable)
{
    // Every record of the default table holds the same five words: three fixed non-zero values and
    // two zeros.
    for (const auto &record : defaultMotionTable) {
        EXPECT_EQ(record[0], 0x4100);
        EXPECT_EQ(record[1], 0x3D4C);
        EXPECT_EQ(record[2], 0x4000);
        EXPECT_EQ(record[3], 0);
        EXPECT_EQ(record[4], 0);
    }
    // Nothing in this test starts a recording, and finishing one then reports 0.
    EXPECT_EQ(finishLevelRecording(), 0);
}

TEST(LevelKind, FixedOperations)
{
    // The object passes itself as the other party. Of these five operations only the body test
    // answers 1.
    std::unique_ptr<LevelManager> level(new LevelManager());
    EXPECT_EQ(level->testAttack(level.get()), 0);
    EXPECT_EQ(level->testBody(level.get()), 1);
    EXPECT_EQ(level->onAttack(level.get()), 0);
    EXPECT_EQ(level->onBody(level.get()), 0);
    EXPECT_EQ(level->postThink(), 0);
}

// A level object of its own as the current level, with no chains, a game
// of one player and the keyboard cleared.
class LevelStep : public testing::Test {
protected:
    // Each chain of -1 is empty and each player instance of -1 means no player entity. Lives of 3
    // and 2 differ so a check can tell whose count moved. The quit mask 0x8000 is the pad bit
    // pressed in EscapeFromThePadQuitButton. The console is hidden and the keyboard cleared so
    // Escape reaches the level. Looping tests call this again, and reset() then frees the previous
    // level.
    void SetUp() override
    {
        level.reset(new LevelManager());
        currentLevel = level.get();
        level->entityChain = -1;
        level->objectChain = -1;
        level->nodeChain = -1;
        level->gameType = GAME_ONE_PLAYER;
        level->playerInstance[0] = level->playerInstance[1] = -1;
        level->playerLives[0] = 3;
        level->playerLives[1] = 2;
        level->quitButtonMask = 0x8000;
        consoleHide();
        clearKeyboardState();
    }
    // Clearing currentLevel keeps later tests from reaching a level that the fixture's unique_ptr
    // is about to free.
    void TearDown() override
    {
        clearKeyboardState();
        consoleHide();
        currentLevel = nullptr;
    }
    // Clearing the keyboard first leaves Escape as the only key down.
    void pressEscape()
    {
        clearKeyboardState();
        setKeyDown(GLFW_KEY_ESC);
    }
    std::unique_ptr<LevelManager> level;
};

TEST_F(LevelStep, EscapeInADemoToTheMenuStartsTheExitOnly)
{
    // A demo headed for "menu": Escape starts the exit sequence with a fade of 80 and a hold of
    // 280 steps, and nobody's lives change.
    level->gameType = GAME_DEMO;
    snprintf(level->nextLevelName, sizeof(level->nextLevelName), "menu");
    pressEscape();
    level->think();
    EXPECT_TRUE(level->levelFlags & LEVEL_FLAG_EXIT);
    EXPECT_EQ(level->banner.exitFadeLength, 80u);
    EXPECT_EQ(level->banner.exitHold, 280u);
    EXPECT_EQ(level->playerLives[0], 3);
}

TEST_F(LevelStep, EscapeInAGameLeavesTheCurrentPlayerOneLife)
{
    // In a one-player game headed for another level, Escape costs only the current player: player
    // 1 drops from 2 lives to 1, player 0 keeps 3, and no exit starts.
    snprintf(level->nextLevelName, sizeof(level->nextLevelName), "level004");
    level->currentPlayer = 1;
    pressEscape();
    level->think();
    EXPECT_EQ(level->playerLives[1], 1);
    EXPECT_EQ(level->playerLives[0], 3);
    EXPECT_FALSE(level->levelFlags & LEVEL_FLAG_EXIT);
}

// While the level switches (between turns, after a game over) nobody plays:
// Escape there changes no lives; a demo's bar is still ended with its demo.
TEST_F(LevelStep, EscapeDuringALevelSwitchEndsNoGame)
{
    // Each case gives the game type, whether a switch is running and player 0's expected lives.
    // Types 1 and 2 during a switch keep 3 lives, while type 0 without a switch falls to 1, as in
    // a normal game.
    struct Case {
        uint32_t gameType;
        bool switching;
        uint8_t wantLives;
    } cases[] = {{1, true, 3}, {2, true, 3}, {0, false, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "game type " << c.gameType);
        // The fixture ran SetUp once before the loop, so it is called again here to give each case
        // a fresh level.
        SetUp();
        level->gameType = c.gameType;
        snprintf(level->nextLevelName, sizeof(level->nextLevelName), "level004");
        // A switch with a fade of 10 steps and a hold of 10, the same argument order ExitFadeSlope
        // and ExitHoldsBeforeItFades rely on.
        if (c.switching)
            startLevelSwitch(10, 10);
        pressEscape();
        level->think();
        EXPECT_EQ(level->playerLives[0], c.wantLives);
        EXPECT_EQ(level->playerLives[1], 2);
    }
}

TEST_F(LevelStep, EscapeFromThePadQuitButton)
{
    snprintf(level->nextLevelName, sizeof(level->nextLevelName), "level004");
    // No key is down. Only the pad's bit matching quitButtonMask (0x8000) acts as Escape, taking
    // player 0 from 3 lives to 1.
    level->pad1.current = 0x8000;
    level->think();
    EXPECT_EQ(level->playerLives[0], 1);
}

TEST_F(LevelStep, EscapeIsIgnoredInConsoleEditAndInputSetup)
{
    snprintf(level->nextLevelName, sizeof(level->nextLevelName), "level004");
    // Each case puts the level in one state where Escape must be ignored: console shown, bit 1 of
    // flags (edit) set, or input setup mode on.
    struct Case {
        const char *name;
        void (*arrange)(LevelManager *);
    } cases[] = {
        {"console", [](LevelManager *) { consoleShow(); }},
        {"edit", [](LevelManager *l) { l->flags |= 1u << 1; }},
        {"input setup", [](LevelManager *l) { l->inputSetupMode = 1; }},
    };
    for (const Case &c : cases) {
        SetUp();
        snprintf(level->nextLevelName, sizeof(level->nextLevelName), "level004");
        c.arrange(level.get());
        pressEscape();
        level->think();
        EXPECT_EQ(level->playerLives[0], 3) << c.name;
        EXPECT_FALSE(level->levelFlags & LEVEL_FLAG_EXIT) << c.name;
        consoleHide();
    }
}

// With a move of 80 the alpha reaches the exit alpha after 70 steps and
// runs on by the same slope until the next level loads.
TEST_F(LevelStep, ExitFadeSlope)
{
    // A fade of 80 steps with no hold. The alpha starts at 1 and falls by (0.2 - 1) / 70 a step,
    // so step 35 gives 1 - 0.8 * 35 / 70 = 0.6 and step 70 reaches the exit alpha of 0.2. Channel
    // 0 is copied unchanged from exitFadeColour.
    startLevelSwitch(80, 0);
    level->exitFadeColour[0] = 0.5f;
    level->exitFadeColour[3] = 0.2f;
    for (int step = 1; step <= 79; step++) {
        level->think();
        ASSERT_TRUE(level->levelFlags & LEVEL_FLAG_EXIT) << step;
        ASSERT_TRUE(level->levelFlags & LEVEL_FLAG_FADE) << step;
        float expected = 1.0f + (0.2f - 1.0f) * (float)step / 70.0f;
        EXPECT_NEAR(level->fadeColour[3], expected, 1e-4) << step;
        EXPECT_EQ(level->fadeColour[0], 0.5f);
    }
    // Nine steps past step 70 the same slope has carried the alpha under the exit alpha: 0.2 - 0.8
    // * 9 / 70 ≈ 0.097.
    EXPECT_NEAR(level->fadeColour[3], 0.2f - 0.8f * 9.0f / 70.0f, 1e-4);
    // The 80th step ends the sequence. Both flags clear and both counters return to 0.
    level->think();
    EXPECT_FALSE(level->levelFlags & LEVEL_FLAG_EXIT);
    EXPECT_FALSE(level->levelFlags & LEVEL_FLAG_FADE);
    EXPECT_EQ(level->banner.exitFadeCounter, 0u);
    EXPECT_EQ(level->banner.exitHoldCounter, 0u);
}

TEST_F(LevelStep, ExitHoldsBeforeItFades)
{
    // Hold 70, fade 20. The first 70 steps only count the hold. The 71st turns the fade on, and 19
    // more complete its 20 steps and clear the exit.
    startLevelSwitch(20, 70);
    for (int step = 0; step < 70; step++)
        level->think();
    EXPECT_FALSE(level->levelFlags & LEVEL_FLAG_FADE);
    EXPECT_EQ(level->banner.exitHoldCounter, 70u);
    level->think();
    EXPECT_TRUE(level->levelFlags & LEVEL_FLAG_FADE);
    for (int step = 0; step < 19; step++)
        level->think();
    EXPECT_FALSE(level->levelFlags & LEVEL_FLAG_EXIT);
}

TEST_F(LevelStep, StartSequenceFadesInOverItsShowDuration)
{
    // Over a show of 4 steps the alpha rises by step / 4: 0.25, 0.5, 0.75. The fourth step clears
    // START and FADE. The start colour's alpha of 0.3 is overwritten with 1.
    level->levelFlags |= LEVEL_FLAG_START;
    level->banner.startShow = 4;
    level->startFadeColour[3] = 0.3f; // forced to 1
    for (int step = 1; step <= 3; step++) {
        level->think();
        EXPECT_NEAR(level->fadeColour[3], step / 4.0f, 1e-6);
        EXPECT_TRUE(level->levelFlags & LEVEL_FLAG_START);
    }
    level->think();
    EXPECT_FALSE(level->levelFlags & LEVEL_FLAG_START);
    EXPECT_FALSE(level->levelFlags & LEVEL_FLAG_FADE);
    EXPECT_EQ(level->startFadeColour[3], 1.0f);
}

// Without the banners' chain slots the sequences still end on time.
TEST_F(LevelStep, TableAndBannerRunWithoutTheirEntities)
{
    // The banner's 3 steps end first while the table's 5 go on. Two more steps end the table. No
    // banner entity is ever made, so the sequences run on their counters alone.
    level->levelFlags |= LEVEL_FLAG_TABLE | LEVEL_FLAG_BANNER;
    level->banner.tableShow = 5;
    level->banner.bannerShow = 3;
    for (int step = 0; step < 3; step++)
        level->think();
    EXPECT_FALSE(level->levelFlags & LEVEL_FLAG_BANNER);
    EXPECT_TRUE(level->levelFlags & LEVEL_FLAG_TABLE);
    level->think();
    level->think();
    EXPECT_FALSE(level->levelFlags & LEVEL_FLAG_TABLE);
    for (Entity *banner : level->bannerEntity)
        EXPECT_EQ(banner, nullptr);
}

// Insert opens the command center; TAB, the completion key, does not.
TEST_F(LevelStep, InsertOpensTheCommandCenter)
{
    // The fake GLFW layer supplies key state. Each case calls preFrame once with the key up and
    // once with it down, then releases the key so the next case starts with it up.
    glfw2FakeEnable(1);
    const struct {
        int key;
        bool opens;
    } cases[] = {{GLFW_KEY_TAB, false}, {GLFW_KEY_INSERT, true}, {GLFW_KEY_ENTER, false}, {'M', false}};
    for (const auto &c : cases) {
        consoleHide();
        level->preFrame();
        glfw2FakeSetKey(c.key, 1);
        level->preFrame();
        EXPECT_EQ(consoleIsShown() != 0, c.opens) << c.key;
        glfw2FakeSetKey(c.key, 0);
    }
    glfw2FakeEnable(0);
}

} // namespace
