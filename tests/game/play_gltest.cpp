// A person's game played in-process: the menu after start-up, a game of
// one and of two players on the brick-breaker road with the bar steered
// under the ball, the level music rendered and then taken from the cache, a
// level cleared, game over and the name entry saved for the next start, the
// attract loop, and the platform and shooter levels.
#include "game_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "app/game_commands.h"
#include "app/loading_screen.h"
#include "entity/config_slot.h"
#include "entity/slot_pool.h"
#include "fs/filesystem.h"
#include "kinds/kind_template.h"
#include "kinds/scroll.h"
#include "level/instances.h"
#include "level/high_scores.h"
#include "sound/sample_bank.h"
#include "sound/sound_layer.h"
#include "raster/raster.h"

namespace {

using gametest::entitiesOfKind;
using gametest::Game;
using gametest::instanceEntity;
using gametest::levelScript;
using gametest::StartFrames;
using gametest::startFrames;

constexpr int ATTRACT_CAPSULES[2] = {1043, 1057};

bool lower(std::string s, const std::string &needle)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)tolower(c); });
    return s.find(needle) != std::string::npos;
}

// Whether a voice has played the bank sample of that name (it keeps the
// sample once stopped).
bool sampleHeard(const char *name)
{
    const SampleSlot *slot = getSampleSlot(findSample(name));
    if (slot == nullptr || slot->sample == nullptr)
        return false;
    for (int voice = 0; voice < getEffectVoices(); voice++)
        if (getVoiceSample(voice) == slot->sample)
            return true;
    return false;
}

// The rendering of a level's tune that the game keeps in its folder (a
// file named after the level, other than its tune): its name, identity and
// size, all empty when there is none. A new rendering is a new file (written
// aside, then renamed); its time is no sign, since each use refreshes it for
// the cache's order of use.
struct KeptRendering {
    std::string name;
    ino_t inode = 0;
    off_t size = 0;
    bool operator==(const KeptRendering &) const = default;
};

KeptRendering keptRendering(const std::string &level)
{
    if (!std::filesystem::is_directory("cache"))
        return {};
    for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator("cache")) {
        std::string name = entry.path().filename().string();
        std::string path = "cache/" + name;
        struct stat info {};
        if (name.rfind(level + ".", 0) == 0 && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return {name, info.st_ino, info.st_size};
    }
    return {};
}

class Play : public Game {
protected:
    Entity *bar() { return instanceEntity(currentLevel->playerInstance[currentLevel->currentPlayer & 1]); }

    // The ball nearest to the bar's line, nullptr when none is in play.
    Entity *lowestBall() { return gametest::lowestBall(); }

    // The bar and its lowest ball are in the view the display draws: the view
    // test has not culled them.
    void expectBarAndBallInView()
    {
        for (Entity *e : {bar(), lowestBall()}) {
            ASSERT_NE(e, nullptr);
            NodeSlot *node = getNodeSlot(e->nodeChain, 0);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->nodeFlags & NODE_OUT_OF_VIEW, 0)
                << "kind " << (int)e->kind << " at " << e->position.x << ", " << e->position.y << " (the field "
                << currentLevel->fieldMinX << ".." << currentLevel->fieldMaxX << ", " << currentLevel->fieldMinY << ".."
                << currentLevel->fieldMaxY << ")";
        }
    }

    // The bar follows x by the pad's left and right keys, and fire
    // launches a held ball.
    void steerTo(float x)
    {
        Entity *b = bar();
        glfw2FakeSetKey(GLFW_KEY_LEFT, 0);
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
        if (b == nullptr)
            return;
        float dx = x - b->position.x;
        if (dx > 12.0f)
            glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
        else if (dx < -12.0f)
            glfw2FakeSetKey(GLFW_KEY_LEFT, 1);
    }

    // Steering: under the lowest of the balls and falling capsules (the
    // capsule is caught before the ball comes down); fire pressed every
    // other second.
    void steerUnderBall()
    {
        perFrame = [this] {
            Entity *target = lowestBall();
            for (Entity *capsule : entitiesOfKind(KIND_BONUS))
                if (target == nullptr || capsule->position.y < target->position.y)
                    target = capsule;
            if (target != nullptr)
                steerTo(target->position.x);
            glfw2FakeSetKey(GLFW_KEY_SPACE, (getMainLoopView().frames / 60) % 2 == 0);
        };
    }

    // The bar kept away from the ball: the ball is lost.
    void avoidBall()
    {
        perFrame = [this] {
            Entity *ball = lowestBall();
            Entity *b = bar();
            if (ball != nullptr && b != nullptr)
                steerTo(ball->position.x > b->position.x ? ball->position.x - 600.0f : ball->position.x + 600.0f);
            glfw2FakeSetKey(GLFW_KEY_SPACE, (getMainLoopView().frames / 60) % 2 == 0);
        };
    }

    // '1' or '2' in the menu; false when the game did not start.
    bool startGame(int key)
    {
        press(key);
        if (reachLevel("level000", 900))
            return true;
        ADD_FAILURE() << "'" << (char)key << "' did not start level000; level " << levelScript();
        return false;
    }

    // Whether the level's bar and ball are in play.
    bool breakerPlays()
    {
        std::string noSpawn = gametest::followBoxMissing();
        if (!noSpawn.empty()) {
            ADD_FAILURE() << noSpawn;
            return false;
        }
        bool ball = framesUntil([&] { return bar() != nullptr && lowestBall() != nullptr; }, 600);
        if (ball)
            return true;
        ADD_FAILURE() << "no ball came into play on " << levelScript();
        return false;
    }
};

// Start-up ends in the menu: its focus camera, the title's and intro's
// letters, the 15 attract capsules, the table of the folder's high.score,
// and no missing file or pool overflow on the console.
TEST_F(Play, StartUpReachesTheMenu)
{
    frames(180);
    ASSERT_NE(currentLevel->focusEntity, nullptr);
    EXPECT_EQ(currentLevel->focusEntity->kind, (uint32_t)KIND_CAMERA);
    // Holders of the title and the intro, and letters placed by them.
    Entity *title = instanceEntity(1027);
    ASSERT_NE(title, nullptr);
    EXPECT_NE(asScroll(title), nullptr);
    EXPECT_GT(entitiesOfKind(KIND_SCROLL).size(), 8u);
    int alive = 0;
    for (int i = ATTRACT_CAPSULES[0]; i <= ATTRACT_CAPSULES[1]; i++)
        alive += instanceEntity(i) != nullptr;
    EXPECT_EQ(alive, 15);
    for (size_t i = 0; i < gametest::START_TABLE.size(); i++) {
        const HighScoreRow &row = currentLevel->highScores.rows[i];
        EXPECT_EQ(std::string(row.name, strnlen(row.name, sizeof row.name)), gametest::START_TABLE[i].name) << i;
        EXPECT_EQ(row.score, gametest::START_TABLE[i].score) << i;
        EXPECT_EQ(row.level, gametest::START_TABLE[i].level) << i;
    }
    std::string console = gametest::consoleText();
    EXPECT_FALSE(lower(console, "file not found")) << console;
    EXPECT_FALSE(lower(console, "no more room")) << console;
    // The capsules' animation sound plays where they stand.
    EXPECT_TRUE(sampleHeard("capsule.wav")) << "the animations' sounds do not play";
    // The menu's loading screen showed the loading pictures.
    EXPECT_EQ(getLoadingScreenView().picturesTextured, LOADING_PICTURES);
    // The loading sound is in the sample bank from the start-up on.
    const SampleSlot *loader = getSampleSlot(gameSettings.loaderSample);
    ASSERT_NE(loader, nullptr);
    EXPECT_STREQ(loader->name, "loader.wav");
}

// From the menu's first frame on, each frame of the main loop presents
// once, one period after its own start (the window is not full screen).
TEST_F(Play, EveryFramePresentsOnePeriodAfterItsStart)
{
    const StartFrames &f = startFrames;
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    ASSERT_EQ(mode.fullScreen, 0);
    double period = f.loaded.displayPeriod;
    EXPECT_EQ(f.first.presents, f.loaded.presents + 1);
    EXPECT_EQ(f.second.presents, f.loaded.presents + 2);
    EXPECT_NEAR(f.first.presentDeadline, f.switched.frameStart + period, 1e-9);
    EXPECT_GE(f.first.presentTime, f.first.presentDeadline);
    EXPECT_LE(f.first.presentTime, f.firstEnds);
    EXPECT_NEAR(f.second.presentDeadline, f.first.frameStart + period, 1e-9);
    EXPECT_GE(f.second.presentTime, f.second.presentDeadline);
}

// '1' starts level000 with three lives and bricks; the bar steered under
// the ball scores, breaks bricks and catches a capsule that acts; then the
// ball left to fall costs every life, the high-score page asks for a name,
// and the name typed is in the high.score the next start reads.
TEST_F(Play, OnePlayerGameToTheHighScoreName)
{
    ASSERT_TRUE(startGame('1') && breakerPlays());
    EXPECT_EQ(currentLevel->gameType, 1u);
    EXPECT_EQ(currentLevel->playerLives[0], 3);
    uint16_t bricks = currentLevel->brickCount;
    EXPECT_GT(bricks, 0);

    steerUnderBall();
    ASSERT_TRUE(framesUntil([&] { return currentLevel->playerScore[0] > 0; }, 3600)) << "no score";
    EXPECT_TRUE(framesUntil([&] { return currentLevel->brickCount < bricks; }, 600));
    EXPECT_EQ(currentLevel->playerLives[0], 3) << "a life was lost while steering under the ball";

    // A capsule: one falls from a broken brick, the bar catches it, and it
    // changes the bar, the balls, the lives or the score at once.
    bool fell = framesUntil([&] { return !entitiesOfKind(KIND_BONUS).empty(); }, 7200);
    if (!fell) {
        ADD_FAILURE() << "no capsule fell in two minutes of play";
    } else {
        Entity *b = bar();
        ASSERT_NE(b, nullptr);
        uint16_t scale = b->scale[0];
        size_t balls = entitiesOfKind(KIND_PROJECTILE).size();
        uint32_t score = currentLevel->playerScore[0];
        uint8_t lives = currentLevel->playerLives[0];
        uint64_t state = b->stateBits;
        ASSERT_TRUE(framesUntil([&] { return entitiesOfKind(KIND_BONUS).empty(); }, 1200));
        frames(30);
        b = bar();
        bool acted = b == nullptr || b->scale[0] != scale || b->stateBits != state ||
                     entitiesOfKind(KIND_PROJECTILE).size() != balls || currentLevel->playerLives[0] != lives ||
                     currentLevel->playerScore[0] > score;
        EXPECT_TRUE(acted) << "the caught capsule changed nothing";
    }

    // Every life lost: the high-score page with a name-entry row.
    avoidBall();
    ASSERT_TRUE(reachLevel("high", 20000)) << "no game over; lives " << (int)currentLevel->playerLives[0];
    perFrame = nullptr;
    releaseAllKeys();
    int row = (int8_t)currentLevel->nameEntryRow[0];
    ASSERT_GE(row, 0) << "no name-entry row for a score of " << currentLevel->playerScore[0];
    frames(60);
    // Five letters, so that Enter (not the sixth letter) ends the entry;
    // that Enter also leaves the page, and leaving after a game saves the
    // table.
    for (char c : std::string("ROBOT"))
        typeCharacter(c);
    unlink("high.score");
    press(GLFW_KEY_ENTER);
    EXPECT_EQ(std::string(currentLevel->highScores.rows[row].name), "ROBOT");
    EXPECT_LT((int8_t)currentLevel->nameEntryRow[0], 0) << "Enter did not end the name entry";
    ASSERT_TRUE(framesUntil([] { return access("high.score", F_OK) == 0; }, 600)) << "high.score was not written";
    EXPECT_TRUE(reachLevel("test", 600)) << "the page did not go back to the menu";

    // The table a start reads from that file: the name in the row it was
    // typed in, the rows of the table the game started with around it.
    auto next = std::make_unique<LevelManager>();
    ASSERT_EQ(readHighScoreFile(next.get()), 1);
    const HighScoreTable &saved = next->highScores;
    EXPECT_EQ(std::string(saved.rows[row].name, strnlen(saved.rows[row].name, 6)), "ROBOT");
    EXPECT_EQ(saved.rows[row].score, currentLevel->highScores.rows[row].score);
    for (int i = 0; i < row; i++)
        EXPECT_EQ(saved.rows[i].score, gametest::START_TABLE[(size_t)i].score) << i;
}

// A level's music is rendered from its tune the first time the level loads
// and kept in the game's cache folder; a later load plays that rendering,
// also with no tune left to render from.
TEST_F(Play, LevelMusicIsRenderedOnceThenTakenFromTheCache)
{
    // The menu's tune, rendered at the start.
    EXPECT_GE(findSample("level101.wav"), 0);
    EXPECT_NE(keptRendering("level101"), KeptRendering{});

    ASSERT_TRUE(startGame('1'));
    ASSERT_GE(findSample("level000.wav"), 0) << "level000's music did not load";
    EXPECT_TRUE(framesUntil([] { return sampleHeard("level000.wav"); }, 600)) << "level000's music does not play";
    KeptRendering rendered = keptRendering("level000");
    ASSERT_NE(rendered, KeptRendering{}) << "level000's rendering was not kept";

    consoleExecLine("g_loadLevel menu.level");
    ASSERT_TRUE(reachLevel("test", 600));
    ASSERT_LT(findSample("level000.wav"), 0) << "the level's music outlived the level";
    ASSERT_EQ(unlink("level000.sid"), 0);
    frames(90);
    ASSERT_TRUE(startGame('1'));
    EXPECT_GE(findSample("level000.wav"), 0) << "the kept rendering was not taken";
    EXPECT_EQ(keptRendering("level000"), rendered);
}

// '2' starts a game of two; a life lost passes the turn to player 2.
TEST_F(Play, TwoPlayersTakeTurns)
{
    ASSERT_TRUE(startGame('2') && breakerPlays());
    EXPECT_EQ(currentLevel->gameType, 2u);
    EXPECT_EQ(currentLevel->currentPlayer, 0);
    EXPECT_EQ(currentLevel->playerLives[0], 3);
    EXPECT_EQ(currentLevel->playerLives[1], 3);
    avoidBall();
    ASSERT_TRUE(framesUntil([] { return currentLevel->currentPlayer == 1; }, 6000))
        << "the turn did not pass; lives " << (int)currentLevel->playerLives[0];
    EXPECT_EQ(currentLevel->playerLives[0], 2);
    EXPECT_TRUE(reachLevel("level000", 900));
    perFrame = nullptr;
    releaseAllKeys();
}

// Pushed against either side wall, the bar (and the ball waiting on it)
// is still drawn: the view over the field is a little wider than the
// field, as the display's view test drops what is not wholly in view.
TEST_F(Play, TheBarIsDrawnAgainstTheSideWalls)
{
    ASSERT_TRUE(startGame('1') && breakerPlays());
    for (int key : {GLFW_KEY_LEFT, GLFW_KEY_RIGHT}) {
        glfw2FakeSetKey(key, 1);
        frames(240);
        glfw2FakeSetKey(key, 0);
        frames(2);
        expectBarAndBallInView();
    }
}

// The Escape that closes the console belongs to the console: the menu stays
// (Escape there quits) and a game goes on (Escape there ends it).
TEST_F(Play, EscapeClosingTheConsoleGoesNoFurther)
{
    for (bool inGame : {false, true}) {
        if (inGame) {
            ASSERT_TRUE(startGame('1'));
        }
        std::string level = levelScript();
        uint8_t lives = currentLevel->playerLives[0];
        press(GLFW_KEY_INSERT);
        ASSERT_TRUE(consoleIsShown());
        press(GLFW_KEY_ESC);
        EXPECT_FALSE(consoleIsShown());
        frames(120);
        EXPECT_TRUE(glfwGetWindowParam(GLFW_OPENED)) << "Escape quit the game";
        EXPECT_EQ(levelScript(), level);
        EXPECT_EQ(currentLevel->playerLives[0], lives);
    }
}

// A saved drovek.cfg sets the video mode and then the monitor, which turns
// the window on its side: the level's view follows, so the bar and its ball
// at the foot of the field are in view and drawn, not culled.
TEST_F(Play, TheBarIsInViewAfterTheConfigurationsMonitorSwitch)
{
    consoleExecLine("g_monitor ZN_STANDARD_MONITOR");
    consoleExecLine("g_videomode 0 640x480x24x60Hz");
    consoleExecLine("g_monitor ZN_ARCADE_MONITOR");
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    ASSERT_EQ(mode.width, 480);
    ASSERT_EQ(mode.height, 640);
    ASSERT_TRUE(startGame('1') && breakerPlays());
    EXPECT_FLOAT_EQ(currentLevel->viewAspect, znGetProjectionAspect());
    frames(60);
    expectBarAndBallInView();
}

// The menu's intro scrolls for a minute before the attract loop goes on;
// its holder's cursor is taken on to the text's last characters, as the game
// clock skips a page's time.
void skipIntroToItsLastLines()
{
    constexpr int LAST_CHARACTERS = 25;
    const int intro = findConfig("intro", KIND_SCROLL);
    uint32_t n = 0;
    Entity **scrolls = activeEntitiesOfKind(KIND_SCROLL, &n);
    for (uint32_t i = 0; i < n; i++) {
        auto *scroll = static_cast<ScrollEntity *>(scrolls[i]);
        const InstanceRecord *record = scroll->instance >= 0 ? getInstanceRecord(scroll->instance) : nullptr;
        if (record != nullptr && record->configHandle == intro && scroll->textIndex + LAST_CHARACTERS < scroll->textLength)
            scroll->textIndex = (uint16_t)(scroll->textLength - LAST_CHARACTERS);
    }
}

// Left alone, the menu shows a demo level and the high-score page in turn,
// then comes back. The loop's first page comes before any demo: it keeps
// the long time of a game's page, which the game clock skips.
TEST_F(Play, IdleMenuAlternatesDemoAndHighScores)
{
    std::vector<std::string> seen;
    bool skipped = false;
    bool cycled = framesUntil(
        [&] {
            std::string s = levelScript();
            if (seen.empty() || seen.back() != s)
                seen.push_back(s);
            if (s == "test")
                skipIntroToItsLastLines();
            if (s == "high" && !skipped && (currentLevel->levelFlags & LEVEL_FLAG_FADE) == 0) {
                skipped = true;
                gametest::gameSleep(235.0);
            }
            return std::count(seen.begin(), seen.end(), "test") >= 2 && seen.size() >= 4;
        },
        20000);
    std::string order;
    for (const std::string &s : seen)
        order += s + " ";
    bool demo = std::any_of(seen.begin(), seen.end(), [](const std::string &s) { return s.rfind("level", 0) == 0; });
    bool high = std::count(seen.begin(), seen.end(), "high") > 0;
    EXPECT_TRUE(cycled) << order;
    EXPECT_TRUE(demo) << order;
    EXPECT_TRUE(high) << order;
    EXPECT_EQ(currentLevel->gameType, 0u);
}

// The platform and the shooter level load from the console, and their
// player moves by the pad (the platform level's play to its exit is
// followed by the platform tests).
TEST_F(Play, PlatformAndShooterPlayersMoveByPad)
{
    struct Case {
        const char *level;
        const char *what;
    } cases[] = {{"level005", "platform"}, {"level006", "shooter"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        consoleExecLine((std::string("g_loadLevel ") + c.level + ".level").c_str());
        ASSERT_TRUE(reachLevel(std::string(c.level), 600));
        ASSERT_EQ(gametest::followBoxMissing(), "");
        Entity *player = nullptr;
        ASSERT_TRUE(framesUntil([&] { return (player = instanceEntity(currentLevel->playerInstance[0])) != nullptr; },
                                600));
        frames(60);
        Vec4 before = player->position;
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
        frames(60);
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
        player = instanceEntity(currentLevel->playerInstance[0]);
        ASSERT_NE(player, nullptr);
        // Along the field: RIGHT runs the hero and steers the ship along x.
        float moved = std::fabs(player->position.x - before.x);
        EXPECT_GT(moved, 10.0f);
        std::string console = gametest::consoleText();
        EXPECT_FALSE(lower(console, "file not found")) << console;
    }
}

// The one-brick level of levels/ (built into the data set): its last brick
// broken, the bar leaves by the exit and the next level loads.
TEST_F(Play, ClearingALevelLoadsTheNext)
{
    ASSERT_TRUE(startGame('1') && breakerPlays());
    consoleExecLine("g_loadLevel level200.level");
    ASSERT_TRUE(reachLevel("level200", 600));
    EXPECT_TRUE(framesUntil([] { return currentLevel->brickCount == 1; }, 120)) << currentLevel->brickCount;
    // The bar meets the ball off its centre, so that the ball leaves
    // toward the brick's column (x 1862).
    perFrame = [this] {
        Entity *ball = lowestBall();
        if (ball != nullptr) {
            float towards = 1862.0f - ball->position.x;
            steerTo(ball->position.x + (towards > 40.0f ? -50.0f : towards < -40.0f ? 50.0f : 0.0f));
        }
        glfw2FakeSetKey(GLFW_KEY_SPACE, (getMainLoopView().frames / 60) % 2 == 0);
    };
    ASSERT_TRUE(framesUntil([] { return currentLevel->brickCount == 0; }, 7200)) << "the brick was not broken";
    ASSERT_TRUE(framesUntil(
        [] {
            std::string s = levelScript();
            return s != "level200" && s.rfind("level", 0) == 0;
        },
        3000))
        << "no next level after level200; level " << levelScript();
    perFrame = nullptr;
    releaseAllKeys();
}

} // namespace
