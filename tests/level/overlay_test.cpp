/*
 * Tests the in-game overlay: its frame-by-frame pulse counters, the level number and music credit
 * taken from a script name, record and volume helpers, and the high-score name entry. Every test
 * shares one overlay state object from getOverlayState, and resetOverlayState must run first so
 * that earlier tests leave nothing behind. The fixture tests below also point the global
 * currentLevel at their own LevelManager, because drawGameOverlay reads the level through that
 * global rather than through an argument.
 */
#include "level/overlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

TEST(OverlayPulses, StartAtZeroThenRunTheirRanges)
{
    resetOverlayState();
    OverlayState *s = getOverlayState();
    // A single update from the reset state already moves each pulse, so the first visible values
    // are 6, 2 and 1, not zero.
    updateOverlayPulses(s);
    EXPECT_EQ(s->pulseFast, 6);
    EXPECT_EQ(s->pulseMid, 2);
    EXPECT_EQ(s->pulseSlow, 1);
    for (int i = 1; i < 64; i++)
        updateOverlayPulses(s);
    EXPECT_EQ(s->pulseSlow, 64); // 64 frames to reach 64
    // The fast pulse: 0..127..0 in 44 frames.
    resetOverlayState();
    int seenTop = 0, frames = 0;
    do {
        updateOverlayPulses(s);
        frames++;
        seenTop |= s->pulseFast == 127;
    } while (s->pulseFast != 0 && frames < 100);
    EXPECT_TRUE(seenTop);
    EXPECT_EQ(frames, 44);
    // The middle pulse stays within 64..127 once it has risen.
    for (int i = 0; i < 300; i++) {
        updateOverlayPulses(s);
        EXPECT_GE(s->pulseMid, 64);
        EXPECT_LE(s->pulseMid, 127);
    }
}

TEST(OverlayDisplay, LevelNumberFromLoadedScriptName)
{
    struct Case {
        const char *name;
        const char *cut;
        int number;
    } cases[] = {
        {"level012.script", "level012", 12},
        {"test.script", "test", 0},
        {"level", "level", 0},
        {"levelabc.script", "levelabc", 0},
        {"level 42.x.script", "level 42.x", 42},
        {"level300", "level300", 300},
    };
    // levelNumberFromScript cuts the name in place at the ".script" suffix, so each case copies it
    // into a writable buffer first.
    for (const Case &c : cases) {
        char name[32];
        snprintf(name, sizeof(name), "%s", c.name);
        EXPECT_EQ(levelNumberFromScript(name), c.number) << c.name;
        EXPECT_STREQ(name, c.cut);
        // A second call on the already-cut name must give the same number, so parsing does not
        // depend on the suffix being present.
        EXPECT_EQ((uint8_t)levelNumberFromScript(name), (uint8_t)c.number);
    }
}

TEST(OverlayDisplay, MusicCreditLine)
{
    char line[OVERLAY_TEXT_SIZE];
    buildMusicCreditLine("level048.script", line, sizeof(line));
    EXPECT_EQ(std::string(line), std::string("MUSIC BY ") + musicCredit(48));
    buildMusicCreditLine("menu.script", line, sizeof(line));
    EXPECT_STREQ(line, "MUSIC BY ");
    // Numbers above 100 give no credit of their own, but hold 000..100 inside.
    buildMusicCreditLine("x1005", line, sizeof(line));
    EXPECT_EQ(std::string(line), std::string("MUSIC BY ") + musicCredit(5) + musicCredit(100));
    char small[12];
    // The 12-byte buffer holds only 11 characters after "MUSIC BY " (9 characters), so the credit
    // is cut short and the line is still terminated.
    buildMusicCreditLine("level001", small, sizeof(small));
    EXPECT_EQ(strlen(small), sizeof(small) - 1);
    EXPECT_STREQ(musicCredit(101), "");
    EXPECT_STRNE(musicCredit(0), "");
}

TEST(OverlayDisplay, NewRecordNeedsToBeatTheTopAndBeTheCurrentPlayers)
{
    auto level = std::make_unique<LevelManager>();
    level->highScores.rows[0].score = 1000;
    level->bestScore = 1000;
    level->playerScore[0] = 1000;
    level->currentPlayer = 0;
    // A best score equal to the top row (1000 against 1000) is not a record; it has to be higher.
    EXPECT_FALSE(isNewRecord(level.get()));
    level->bestScore = level->playerScore[0] = 1200;
    EXPECT_TRUE(isNewRecord(level.get()));
    level->currentPlayer = 1;
    // The same best score stops counting once the current player is one whose own score differs
    // from it.
    EXPECT_FALSE(isNewRecord(level.get()));
}

TEST(OverlayKeys, VolumeStepsStayWithinRange)
{
    float scale = 0.95f;
    for (int i = 0; i < 10; i++)
        scale = stepGlobalVolume(scale, 1);
    // Starting from 0.95, ten steps up stop at 1.0 rather than going past it.
    EXPECT_EQ(scale, 1.0f);
    for (int i = 0; i < 200; i++)
        scale = stepGlobalVolume(scale, -1);
    EXPECT_EQ(scale, 0.1f);
    // At the 0.1 floor, a 127-step scale truncates 12.7 to 12.
    EXPECT_EQ((int)(127 * scale), 12);
    EXPECT_EQ(stepGlobalVolume(0.5f, 0), 0.5f);
}

TEST(OverlayScores, AcceptedCharacters)
{
    EXPECT_EQ(acceptNameCharacter('a'), 'A');
    EXPECT_EQ(acceptNameCharacter('Z'), 'Z');
    EXPECT_EQ(acceptNameCharacter('0'), '0');
    EXPECT_EQ(acceptNameCharacter('@'), '@');
    EXPECT_EQ(acceptNameCharacter(':'), ':');
    EXPECT_EQ(acceptNameCharacter(' '), ' ');
    EXPECT_EQ(acceptNameCharacter('!'), 0);
    EXPECT_EQ(acceptNameCharacter('['), 0);
    EXPECT_EQ(acceptNameCharacter('_'), 0);
    EXPECT_EQ(acceptNameCharacter(0), 0);
    // Inputs outside the character range, such as 0 or 300, are refused like any other unaccepted
    // character.
    EXPECT_EQ(acceptNameCharacter(300), 0);
}

TEST(OverlayScores, NameEntryTypingErasingAndFinishing)
{
    resetOverlayState();
    OverlayState *s = getOverlayState();
    HighScoreRow row{};
    s->nameCursor = 0;
    // The fields of NameEntryKeys are, in order, Enter, erase, the typed character, and whether
    // the character comes before the erase.
    auto type = [&](int c) { return applyNameEntryKeys(&row, s, NameEntryKeys{0, 0, c, 0}); };
    EXPECT_FALSE(type('a'));
    EXPECT_FALSE(type('!')); // refused
    EXPECT_FALSE(type('b'));
    EXPECT_FALSE(type('c'));
    EXPECT_EQ(s->nameCursor, 3);
    // An erase at cursor 3 steps back to 2 and blanks both position 2 and the position it left
    // (3), which gives "AB  ".
    EXPECT_FALSE(applyNameEntryKeys(&row, s, NameEntryKeys{0, 1, 0, 0}));
    EXPECT_EQ(s->nameCursor, 2);
    EXPECT_EQ(std::string(row.name, 4), std::string("AB  ", 4));
    // Backspace at 0 blanks position 0 and keeps the cursor there.
    s->nameCursor = 0;
    EXPECT_FALSE(applyNameEntryKeys(&row, s, NameEntryKeys{0, 1, 0, 0}));
    EXPECT_EQ(s->nameCursor, 0);
    EXPECT_EQ(row.name[0], ' ');
    // Six accepted characters finish without Enter.
    for (int i = 0; i < 5; i++)
        EXPECT_FALSE(type('x'));
    // The sixth accepted character fills the last slot, ends the entry and leaves a terminator
    // after it.
    EXPECT_TRUE(type('9'));
    EXPECT_EQ(std::string(row.name, 6), "XXXXX9");
    EXPECT_EQ(row.name[6], '\0');
    s->nameCursor = 0;
    // Enter in the same frame as a character finishes the entry without writing the character, so
    // position 0 keeps its 'X'.
    EXPECT_TRUE(applyNameEntryKeys(&row, s, NameEntryKeys{1, 0, 'q', 0}));
    EXPECT_EQ(row.name[0], 'X');
}

// A character and an erase of one frame are both taken, in the order they
// came; a sixth character typed before the erase ends the entry there.
TEST(OverlayScores, CharacterAndEraseOfOneFrameInTheirOrder)
{
    struct Case {
        const char *before; // the name typed so far (the cursor after it)
        int characterFirst;
        const char *after; // the name's six bytes after the frame
        int cursor;
        int finished;
    } cases[] = {
        {"XY", 1, "XY  \0\0", 2, 0},
        {"XY", 0, "XA \0\0\0", 2, 0},
        {"", 1, "  \0\0\0\0", 0, 0},
        {"", 0, "A\0\0\0\0\0", 1, 0},
        {"XYZWV", 1, "XYZWVA", 6, 1},
        {"XYZWV", 0, "XYZWA ", 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.characterFirst ? " then 'a' and an erase" : " then an erase and 'a'"));
        resetOverlayState();
        OverlayState *s = getOverlayState();
        HighScoreRow row{};
        s->nameCursor = 0;
        for (const char *p = c.before; *p != '\0'; p++)
            applyNameEntryKeys(&row, s, NameEntryKeys{0, 0, *p, 0});
        // Trace for "XY" with the erase first: the cursor moves back to 1 and positions 1 and 2
        // are blanked; then 'a' is written at 1, which gives "XA " with the cursor at 2.
        EXPECT_EQ(applyNameEntryKeys(&row, s, NameEntryKeys{0, 1, 'a', c.characterFirst}), c.finished);
        EXPECT_EQ(std::string(row.name, 6), std::string(c.after, 6));
        EXPECT_EQ(s->nameCursor, c.cursor);
    }
}

TEST(OverlayScores, NamingPlayerOrder)
{
    auto level = std::make_unique<LevelManager>();
    level->nameEntryRow[0] = NO_NAME_ENTRY;
    level->nameEntryRow[1] = NO_NAME_ENTRY;
    // The result is -1 when neither player has a row to name, player 1 when only player 1 has one,
    // and player 0 whenever player 0 has one.
    EXPECT_EQ(namingPlayer(level.get()), -1);
    level->nameEntryRow[1] = 4;
    EXPECT_EQ(namingPlayer(level.get()), 1);
    level->nameEntryRow[0] = 0;
    EXPECT_EQ(namingPlayer(level.get()), 0);
}

TEST(OverlayFrame, HighScoreLevelNameIsExact)
{
    auto level = std::make_unique<LevelManager>();
    snprintf(level->scriptName, sizeof(level->scriptName), "%s", "high.script");
    EXPECT_TRUE(isHighScoreLevel(level.get()));
    snprintf(level->scriptName, sizeof(level->scriptName), "%s", "high.scripts");
    // The match is exact, so a name that only starts with "high.script" does not count.
    EXPECT_FALSE(isHighScoreLevel(level.get()));
}

#include "console/console_screen.h"

namespace {

struct OverlayFrameTest : ::testing::Test {
    std::unique_ptr<LevelManager> level = std::make_unique<LevelManager>();
    // The pointer is fetched once; SetUp's reset clears the same object in place.
    OverlayState *s = getOverlayState();

    void SetUp() override
    {
        resetOverlayState();
        snprintf(level->scriptName, sizeof(level->scriptName), "%s", "level003.script");
        level->nameEntryRow[0] = level->nameEntryRow[1] = NO_NAME_ENTRY;
        level->gameType = GAME_ONE_PLAYER;
        level->volumeScale[0] = 1.0f;
        // drawGameOverlay works on this global, so it has to point at the fixture's level before
        // any frame is drawn.
        currentLevel = level.get();
    }
    void TearDown() override
    {
        // The console is hidden and the global cleared so that neither a shown console nor a
        // pointer to this freed level reaches the next test.
        consoleHide();
        currentLevel = nullptr;
    }
};

} // namespace

TEST_F(OverlayFrameTest, EndBannerLatchHoldsUntilTheNextFade)
{
    struct Case {
        uint32_t flags;
        uint32_t hold;
        const char *script;
        int latched;
    } cases[] = {
        {LEVEL_FLAG_EXIT, 280, "level003.script", 1},
        {LEVEL_FLAG_EXIT, 80, "level003.script", 0},
        {LEVEL_FLAG_EXIT | LEVEL_FLAG_GAME_WON, 80, "level003.script", 1},
        {LEVEL_FLAG_EXIT, 280, "high.script", 0},
        {LEVEL_FLAG_GAME_WON, 0, "high.script", 0},
        {0, 280, "level003.script", 0},
    };
    for (const Case &c : cases) {
        resetOverlayState();
        level->levelFlags = c.flags;
        level->banner.exitHold = c.hold;
        snprintf(level->scriptName, sizeof(level->scriptName), "%s", c.script);
        drawGameOverlay();
        // Each case draws two frames before checking whether the banner sound latch was set.
        drawGameOverlay();
        EXPECT_EQ(s->bannerSoundPlayed, c.latched) << c.flags << " " << c.hold << " " << c.script;
    }
    s->bannerSoundPlayed = 1;
    int fast = s->pulseFast;
    // The fade frame must clear the latch while leaving the fast pulse where it was, so the pulses
    // do not advance during a fade.
    level->levelFlags |= LEVEL_FLAG_FADE;
    drawGameOverlay();
    EXPECT_EQ(s->bannerSoundPlayed, 0);
    EXPECT_EQ(s->pulseFast, fast);
}

TEST_F(OverlayFrameTest, ConsoleShownChangesNothing)
{
    s->nameCursor = 4;
    s->nameClearPending = 0;
    consoleShow();
    drawGameOverlay();
    // While the console is shown, a frame leaves the pulses and the cursor untouched.
    EXPECT_EQ(s->pulseFast, 0);
    EXPECT_EQ(s->pulseMid, 0);
    EXPECT_EQ(s->nameCursor, 4);
    consoleHide();
    drawGameOverlay();
    EXPECT_EQ(s->pulseFast, 6);
    // Outside the high-score screen the name entry is re-armed.
    EXPECT_EQ(s->nameCursor, 0);
    EXPECT_EQ(s->nameClearPending, 1);
}

TEST_F(OverlayFrameTest, LevelBannerFollowsTheLoadedScript)
{
    snprintf(level->script.loadedScriptName, sizeof(level->script.loadedScriptName), "%s", "level012.script");
    level->currentPlayer = 1;
    level->levelFlags = LEVEL_FLAG_START | LEVEL_FLAG_EXIT;
    // The exit flag suppresses the banner, so player 1's level stays at 0.
    drawInGameDisplay(level.get(), s, nullptr);
    EXPECT_EQ(level->playerLevel[1], 0); // no banner during the exit
    level->gameType = GAME_DEMO;
    level->levelFlags = LEVEL_FLAG_START;
    drawInGameDisplay(level.get(), s, nullptr);
    EXPECT_EQ(level->playerLevel[1], 0); // a demo shows "demo" only
    level->gameType = GAME_TWO_PLAYERS;
    drawInGameDisplay(level.get(), s, nullptr);
    // Only the current player (1) gets the level number; player 0's entry stays untouched.
    EXPECT_EQ(level->playerLevel[1], 12);
    EXPECT_EQ(level->playerLevel[0], 0);
    // The banner also cuts the loaded name in place, the same as levelNumberFromScript does.
    EXPECT_STREQ(level->script.loadedScriptName, "level012");
}

TEST_F(OverlayFrameTest, HighScoreScreenClearsTheNamedRowAndTheAttractLoopNamesNone)
{
    snprintf(level->scriptName, sizeof(level->scriptName), "%s", "high.script");
    memcpy(level->highScores.rows[3].name, "ABCDEF", 6);
    level->nameEntryRow[0] = 3;
    s->nameCursor = 2;
    drawGameOverlay();
    // A pending clear wipes all six name bytes of the row being named, then resets the cursor and
    // drops the pending flag.
    EXPECT_EQ(std::string(level->highScores.rows[3].name, 6), std::string(6, '\0'));
    EXPECT_EQ(s->nameClearPending, 0);
    EXPECT_EQ(s->nameCursor, 0);
    EXPECT_EQ(level->nameEntryRow[0], 3); // no player entity: no key is read
    EXPECT_EQ(s->bannerSoundPlayed, 0);  // the fanfare is for row 0 only
    level->nameEntryRow[0] = 0;
    s->nameClearPending = 1;
    drawGameOverlay();
    // The fanfare latches once the row being named is row 0.
    EXPECT_EQ(s->bannerSoundPlayed, 1);
    level->gameType = GAME_DEMO;
    drawGameOverlay();
    // In a demo game, the high-score screen marks both players as having no row to name.
    EXPECT_EQ(level->nameEntryRow[0], NO_NAME_ENTRY);
    EXPECT_EQ(level->nameEntryRow[1], NO_NAME_ENTRY);
}
