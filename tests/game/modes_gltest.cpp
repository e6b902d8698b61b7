// The platform and the shooter levels played in-process. The shooter's ship
// answers the pad both ways and stays in view while the view scrolls up the
// field; the enemy ships and the recorded drone fly, and play finishes the
// level. The platform level takes jumps: holding Right alone ends the game
// in its first gap, a run that jumps reaches the exit. And a level loaded
// from the menu shows none of the menu's captions.
#include "game_fixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "entity/slot_pool.h"
#include "kinds/state_bits.h"
#include "level/attract.h"

namespace {

using gametest::entitiesOfKind;
using gametest::Game;
using gametest::levelScript;

// The pad's FIRE and JUMP on the keyboard.
constexpr int FIRE_KEY = GLFW_KEY_RCTRL;
constexpr int JUMP_KEY = GLFW_KEY_SPACE;

class Modes : public Game {
protected:
    // A game of one player ('1' in the menu), then the level loaded from
    // the console, until its player is in play.
    void playLevel(const std::string &level)
    {
        press('1');
        ASSERT_TRUE(reachLevel("level000", 900)) << "'1' did not start a game";
        consoleExecLine(("g_loadLevel " + level + ".level").c_str());
        ASSERT_TRUE(reachLevel(level, 900));
        ASSERT_TRUE(framesUntil([&] { return player() != nullptr; }, 600)) << "no player in " << level;
    }

    Entity *player() { return gametest::playerOneEntity(); }
    Entity *view() { return currentLevel->focusEntity; }
};

// ---- The shooter (level006) ----

class Shooter : public Modes {
protected:
    // The ship's place on the screen: from the view's centre, +x right and
    // +y up (the view looks down on the field).
    Vec4 onScreen()
    {
        Entity *ship = player();
        return Vec4{ship->position.x - view()->position.x, ship->position.y - view()->position.y, 0, 0};
    }

    // The ship is in view: inside the play field (a step's move of slack,
    // the view moving on after the hold) and not culled by the display.
    bool shipInView(std::string &why)
    {
        Entity *ship = player();
        if (ship == nullptr)
            return true; // between a lost life and the next
        const float slack = 12.0f;
        const LevelManager *l = currentLevel;
        bool inside = ship->position.x >= std::min(l->fieldMinX, l->fieldMaxX) - slack &&
                      ship->position.x <= std::max(l->fieldMinX, l->fieldMaxX) + slack &&
                      ship->position.y >= std::min(l->fieldMinY, l->fieldMaxY) - slack &&
                      ship->position.y <= std::max(l->fieldMinY, l->fieldMaxY) + slack;
        NodeSlot *node = getNodeSlot(ship->nodeChain, 0);
        bool drawn = node != nullptr && (node->nodeFlags & NODE_OUT_OF_VIEW) == 0;
        if (inside && drawn)
            return true;
        why = "the ship at " + std::to_string(ship->position.x) + ", " + std::to_string(ship->position.y) +
              (drawn ? "" : " (culled)") + ", the field " + std::to_string(l->fieldMinX) + ".." +
              std::to_string(l->fieldMaxX) + ", " + std::to_string(l->fieldMinY) + ".." +
              std::to_string(l->fieldMaxY);
        return false;
    }

    // Frames with the ship's view checked on each; the first frame that
    // lost it is reported.
    void framesInView(int n)
    {
        for (int i = 0; i < n; i++) {
            frames(1);
            std::string why;
            if (outOfView.empty() && !shipInView(why))
                outOfView = why;
        }
    }

    std::string outOfView;
};

// Held, UP takes the ship to the top of the view and no further; then a
// tap of each direction (0.4 s) moves it that way on the screen, and it
// stops within a second of the pad let go. The ship is in view
// throughout, the view scrolls up the field, and the start's banner ends.
TEST_F(Shooter, TheShipAnswersThePadAndStaysInView)
{
    playLevel("level006");
    ASSERT_TRUE(framesUntil([&] { return player() != nullptr && (player()->stateBits & STATE_START) == 0; }, 300))
        << "the ship stays in its start (\"PLAYER 1 START!\")";
    float viewY = view()->position.y;
    framesInView(60);
    EXPECT_GT(view()->position.y, viewY + 100.0f) << "the view does not scroll up the field";

    glfw2FakeSetKey(GLFW_KEY_UP, 1);
    framesInView(300);
    glfw2FakeSetKey(GLFW_KEY_UP, 0);
    ASSERT_NE(player(), nullptr);
    EXPECT_NEAR(player()->position.y, std::max(currentLevel->fieldMinY, currentLevel->fieldMaxY), 12.0f)
        << "held UP does not bring the ship to the top of the view";

    struct Case {
        const char *what;
        int key;
        int axis; // 0 x, 1 y
        float sign;
    } cases[] = {{"DOWN", GLFW_KEY_DOWN, 1, -1.0f},
                 {"RIGHT", GLFW_KEY_RIGHT, 0, 1.0f},
                 {"LEFT", GLFW_KEY_LEFT, 0, -1.0f},
                 {"UP", GLFW_KEY_UP, 1, 1.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(player(), nullptr);
        Vec4 before = onScreen();
        glfw2FakeSetKey(c.key, 1);
        framesInView(24);
        glfw2FakeSetKey(c.key, 0);
        framesInView(60);
        ASSERT_NE(player(), nullptr) << "the ship was lost";
        Vec4 after = onScreen();
        float moved = c.axis == 0 ? after.x - before.x : after.y - before.y;
        EXPECT_GT(c.sign * moved, 100.0f) << "moved " << moved << " on the screen";
        // Let go, it has stopped: on the field it stays put.
        Vec4 at = player()->position;
        framesInView(20);
        ASSERT_NE(player(), nullptr) << "the ship was lost";
        EXPECT_NEAR(player()->position.x, at.x, 1.0f) << "the ship drifts";
        EXPECT_NEAR(player()->position.y, at.y, 1.0f) << "the ship drifts";
    }
    EXPECT_EQ(outOfView, "");
}

// Played to its end: the ship keeps under the lowest ship ahead that it
// still has time to shoot, out of the way of those closer, and fires.
// Carriers launch enemy ships that fly down the field, the drone flies its
// recording, shots destroy ships for points, and the view carries the ship
// through the exit to the next level (not to the high-score page).
TEST_F(Shooter, PlayFinishesTheLevel)
{
    playLevel("level006");
    // The drone comes to life up the field; where it first is.
    Vec4 droneStart{};
    bool droneSeen = false, droneFlew = false;
    // Each enemy ship's first place, by entity, and the most any one has
    // flown down the field since.
    std::map<Entity *, float> firstY;
    float enemyFlown = 0.0f;
    perFrame = [&] {
        glfw2FakeSetKey(FIRE_KEY, 1);
        glfw2FakeSetKey(GLFW_KEY_LEFT, 0);
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
        if (Entity *d = gametest::instanceEntity(15)) {
            if (!droneSeen)
                droneStart = d->position;
            droneSeen = true;
            droneFlew = droneFlew || std::hypot(d->position.x - droneStart.x, d->position.y - droneStart.y) > 100.0f;
        }
        Entity *ship = player();
        if (ship == nullptr)
            return;
        std::vector<Entity *> hostiles;
        for (Entity *e : entitiesOfKind(KIND_CRAFT)) {
            if (e->instance < 0) {
                auto [at, fresh] = firstY.emplace(e, e->position.y);
                enemyFlown = std::max(enemyFlown, at->second - e->position.y);
            }
            if (e->instance < 0 || e->instance == 15)
                hostiles.push_back(e); // not the ship, nor the carriers
        }
        gametest::steerShipAmong(ship, hostiles);
    };
    bool left = framesUntil([] { return levelScript() != "level006"; }, 4000);
    perFrame = nullptr;
    releaseAllKeys();
    ASSERT_TRUE(left) << "the level did not end";
    EXPECT_EQ(levelScript(), "level007") << "the level ended otherwise than by its exit";
    EXPECT_GT(currentLevel->playerScore[0], 0u) << "no ship was shot down";
    EXPECT_GT(enemyFlown, 300.0f) << "no enemy ship flew down the field";
    EXPECT_TRUE(droneFlew) << "the drone did not fly its recording";
}

// ---- The platform level (level005) ----

class Platform : public Modes {
protected:
    // The hero stands on the ground.
    bool onGround(const Entity *hero) { return (hero->stateBits & STATE_GROUND) != 0; }
};

// Holding Right alone, the hero runs into the first gap's lava, again at
// each life, and the game ends on the high-score page; the exit is never
// reached.
TEST_F(Platform, HoldingRightAloneDoesNotReachTheExit)
{
    playLevel("level005");
    uint8_t lives = currentLevel->playerLives[0];
    ASSERT_GT(lives, 0);
    float farthest = 0.0f;
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
    bool left = framesUntil(
        [&] {
            if (levelScript() != "level005")
                return true;
            if (Entity *hero = player())
                farthest = std::max(farthest, hero->position.x);
            return false;
        },
        6000);
    releaseAllKeys();
    ASSERT_TRUE(left) << "the hero neither reached the exit nor lost its lives; lives "
                      << (int)currentLevel->playerLives[0];
    EXPECT_EQ(levelScript(), "high");
    EXPECT_LT(farthest, 2000.0f) << "the hero crossed the first gap without a jump";
}

// A run that jumps at each gap, step and pirate reaches the exit and the
// next level without losing a life.
TEST_F(Platform, ARunWithJumpsReachesTheExit)
{
    playLevel("level005");
    uint8_t lives = currentLevel->playerLives[0];
    // Gaps (their near edge) and steps (their face) along the way, in x.
    const float gaps[] = {1600.0f, 5600.0f, 7600.0f, 9600.0f};
    const float steps[] = {3200.0f, 11200.0f, 14800.0f};
    int frame = 0;
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
    perFrame = [&] {
        // JUMP counts as pressed: let go every other frame.
        glfw2FakeSetKey(JUMP_KEY, 0);
        Entity *hero = player();
        if (hero == nullptr || !onGround(hero) || ++frame % 2 != 0)
            return;
        float x = hero->position.x;
        bool jump = false;
        for (float g : gaps)
            jump = jump || (x > g - 150.0f && x < g - 30.0f);
        for (float s : steps)
            jump = jump || (x > s - 300.0f && x < s);
        for (Entity *e : entitiesOfKind(KIND_CHARACTER))
            jump = jump || (e != hero && e->position.x - x > 150.0f && e->position.x - x < 450.0f);
        if (jump)
            glfw2FakeSetKey(JUMP_KEY, 1);
    };
    bool left = framesUntil([] { return levelScript() != "level005"; }, 4000);
    perFrame = nullptr;
    releaseAllKeys();
    ASSERT_TRUE(left) << "the hero did not reach the exit";
    EXPECT_EQ(levelScript(), "level006");
    EXPECT_EQ(currentLevel->playerLives[0], lives) << "a life was lost on the way";
}

// ---- The menu's captions ----

// The captions the overlay draws, by way of the text service.
std::vector<std::string> drawnTexts;
void (*realGradient)(float, float, const int *, const int *, const char *) = nullptr;
void recordGradient(float x, float y, const int top[3], const int bottom[3], const char *text)
{
    drawnTexts.push_back(text);
    realGradient(x, y, top, bottom, text);
}

class Captions : public Modes {
protected:
    void SetUp() override
    {
        Modes::SetUp();
        realGradient = screenState.draw.drawTextGradient;
        screenState.draw.drawTextGradient = recordGradient;
        for (uint32_t p = 0; p < ATTRACT_PAGE_COUNT; p++)
            if (const char *caption = getAttractPage(p)->caption)
                captions.insert(caption);
    }
    void TearDown() override
    {
        screenState.draw.drawTextGradient = realGradient;
        Modes::TearDown();
    }

    // The first attract caption drawn in n frames, "" when none.
    std::string captionIn(int n)
    {
        for (int i = 0; i < n; i++) {
            drawnTexts.clear();
            frames(1);
            for (const std::string &t : drawnTexts)
                if (captions.count(t) != 0)
                    return t;
        }
        return "";
    }

    std::set<std::string> captions;
};

// A level loaded from the menu while the menu shows a caption draws none
// of the menu's captions; back in the menu, its pages start over (nothing
// on its first two pages) and go on.
TEST_F(Captions, ALevelLoadLeavesNoCaptionOfTheMenu)
{
    const int cycle = ATTRACT_PAGE_COUNT * ATTRACT_PAGE_FRAMES;
    for (const char *level : {"level005", "level006"}) {
        SCOPED_TRACE(level);
        ASSERT_NE(captionIn(cycle), "") << "the menu shows no caption";
        consoleExecLine((std::string("g_loadLevel ") + level + ".level").c_str());
        ASSERT_TRUE(reachLevel(level, 900));
        EXPECT_EQ(captionIn(3 * ATTRACT_PAGE_FRAMES), "");
        consoleExecLine("g_loadLevel menu.level");
        ASSERT_TRUE(reachLevel("test", 900));
        EXPECT_EQ(captionIn(2 * ATTRACT_PAGE_FRAMES - 10), "");
    }
}

} // namespace
