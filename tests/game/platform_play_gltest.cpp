// The platform level (level005) played in-process by a scripted pad, as a
// player plays it: Right held, Space pressed for 0.3 s before each gap, step
// and pirate. The run reaches the exit, with the jump pressed anywhere in
// the last third of the ground before each gap; a jump pressed early at the
// first gap clears it or costs one life; a jump into the first gap costs a
// life and the hero starts again at the flag before the gap, on its feet,
// and runs on at once, the view square on it again; the view looks
// straight across the way and holds still when the hero starts again and
// runs on; a jump anywhere near
// the first gap with Right held either clears it or costs a life (the hero
// never falls through the level for good); new players who jump early or
// late, where the way ends, down into the pirate's pit, into the pirate,
// or who wait for it, all reach the end, the hero never standing in a
// block; a jump over the exit's flag ends the level; a jump at a step from
// anywhere takes the hero over it or leaves it beside it; and the
// game-over banner names the level even when it was loaded behind the
// console.
#include "game_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "console/console_screen.h"
#include "kinds/camera.h"
#include "kinds/character.h"
#include "kinds/state_bits.h"
#include "level/instances.h"
#include "level/level_grid.h"
#include "platform/vecmath.h"

namespace {

using gametest::Game;
using gametest::levelScript;

constexpr int JUMP_KEY = GLFW_KEY_SPACE;
// A player's press of the jump key: 0.3 s.
constexpr int JUMP_FRAMES = 18;
// The checkpoint instances of the start's flag and of the exit's, and
// the pirate's instance.
constexpr int START_FLAG = 4;
constexpr int EXIT_FLAG = 3;
constexpr int PIRATE = 9;
// A player's eyes after a landing: a quarter second before Space goes
// down again.
constexpr int REACTION_FRAMES = 15;
// How far from a step's face the hero's middle stands when pressed
// against it: a little more than half its figure's width.
constexpr float AGAINST = 15.0f;
// More than the hero runs in a step: a press meant for the last moment
// before a gap's edge comes on the last frame the hero stands before it.
constexpr float LAST_STEP = 15.0f;
// The camera looks at the hero from its rail: along the way it keeps this
// near the hero, so that the ground runs level across the screen.
constexpr float SQUARE_ON = 250.0f;

class PlatformPlay : public Game {
protected:
    void TearDown() override
    {
        perFrame = nullptr;
        Game::TearDown();
    }

    // A game of one player ('1' in the menu), then the platform level
    // loaded from the console, until the hero is in play.
    void playLevel()
    {
        press('1');
        ASSERT_TRUE(reachLevel("level000", 900)) << "'1' did not start a game";
        consoleExecLine("g_loadLevel level005.level");
        ASSERT_TRUE(reachLevel("level005", 900));
        ASSERT_TRUE(framesUntil([&] { return hero() != nullptr && onGround(hero()); }, 600)) << "no hero on the ground";
        way = gaps();
        ASSERT_FALSE(way.empty()) << "no gap along the way";
    }

    Entity *hero() { return gametest::playerOneEntity(); }
    Entity *view() { return currentLevel->focusEntity; }
    int lives() { return currentLevel->playerLives[0]; }
    static bool onGround(const Entity *e) { return (e->stateBits & STATE_GROUND) != 0; }
    float cell() { return currentLevel->blocks.cellSize; }

    // The top of the column of the way under x (its ground or a step on
    // it), -1 over a gap.
    float columnTop(float x)
    {
        int cx = (int)std::floor(x / cell()), lane = (int)std::floor(flag(START_FLAG).y / cell());
        for (int z = 3; z >= 0; z--) {
            const GridCell *c = getGridCell(cx, lane, z);
            if (c != nullptr && std::any_of(std::begin(c->layers), std::end(c->layers),
                                            [](uint16_t layer) { return !layerEmpty(layer); }))
                return (float)(z + 1) * cell();
        }
        return -1.0f;
    }

    // Where the flag of a checkpoint instance stands.
    Vec4 flag(int instance)
    {
        const InstanceRecord *r = getInstanceRecord(instance);
        return r != nullptr ? Vec4{r->position[0], r->position[1], r->position[2], 0} : Vec4{};
    }

    // The last flag along the way before x (the exit's aside): where a hero
    // that passed it and lost a life beyond starts again.
    int flagBefore(float x)
    {
        int found = -1;
        for (int i = 0; i < instanceRecordLimit(currentLevel); i++) {
            const InstanceRecord *r = getInstanceRecord(i);
            if (r != nullptr && r->kind == KIND_CHECKPOINT && i != EXIT_FLAG && r->position[0] < x &&
                (found < 0 || r->position[0] > flag(found).x))
                found = i;
        }
        return found;
    }

    // A gap of the way: its near edge, and its run-up, the ground level
    // with that edge from where the hero comes onto it (the end of the step
    // or gap before it, the start's flag for the first).
    struct Gap {
        float edge, runUp;
    };
    std::vector<Gap> gaps()
    {
        std::vector<Gap> found;
        const float start = flag(START_FLAG).x, end = flag(EXIT_FLAG).x;
        for (float edge = (std::floor(start / cell()) + 1.0f) * cell(); edge < end; edge += cell()) {
            const float level = columnTop(edge - 1.0f);
            if (level < 0.0f || columnTop(edge + 1.0f) >= 0.0f)
                continue;
            float from = edge - cell();
            while (from > start && columnTop(from - 1.0f) == level)
                from -= cell();
            found.push_back({edge, edge - std::max(from, start)});
        }
        return found;
    }

    // The first gap whose edge lies ahead of x, -1 past the last.
    int gapAhead(float x)
    {
        for (size_t i = 0; i < way.size(); i++)
            if (way[i].edge > x)
                return (int)i;
        return -1;
    }

    // Where the way ends: the far edge of the last column after the exit's
    // flag (past it the grid is empty).
    float wayEnd()
    {
        float x = (std::floor(flag(EXIT_FLAG).x / cell()) + 1.0f) * cell();
        while (columnTop(x + 1.0f) >= 0.0f)
            x += cell();
        return x;
    }

    // The edge from which the way drops into the pirate's pit: the last
    // drop to lower ground before the pirate's place.
    float pitDrop()
    {
        float found = -1.0f;
        for (float edge = cell(); edge < flag(PIRATE).x; edge += cell()) {
            float before = columnTop(edge - 1.0f), after = columnTop(edge + 1.0f);
            if (after >= 0.0f && after < before)
                found = edge;
        }
        return found;
    }

    // The hero stands with part of its figure (some 30 across) inside a
    // block: a column of the way rises above its feet under its middle or
    // within 12 of it.
    bool standsInABlock(const Entity *h)
    {
        if (!onGround(h))
            return false;
        const float under = columnTop(h->position.x);
        if (under > h->position.z + 2.0f)
            return true;
        if (std::fabs(under - h->position.z) > 2.0f)
            return false; // coming off a step: not standing yet
        for (float dx : {-12.0f, 12.0f})
            if (columnTop(h->position.x + dx) > h->position.z + 2.0f)
                return true;
        return false;
    }

    // A new player at the pad, Right held: Space as the hero nears a gap
    // (`gapLead` before its edge, and so before the way's end, which looks
    // like a gap's edge), some 300 before a step's face and over a pirate
    // coming within 450, never sooner than a quarter second after a
    // landing. One jumps down into the pirate's pit from the very edge of
    // the step before it; one meets the pirate the first time with Space
    // too late, jumping into it (and loses that life in the air); one
    // stops in the pit, Right let go, as the pirate comes the first time.
    struct Player {
        const char *name;
        float gapLead;
        bool downIntoThePit, intoThePirate, waitsForThePirate;
        int livesLost;
    };
    struct PlayerState {
        int grounded = 0;
        bool metPirate = false;
    };
    bool playerJumps(const Player &p, PlayerState &state)
    {
        Entity *h = hero();
        if (h == nullptr || !onGround(h)) {
            state.grounded = 0;
            return false;
        }
        if (++state.grounded < REACTION_FRAMES || jumpHeld > 0)
            return false;
        const float x = h->position.x, edge = (std::floor(x / cell()) + 1.0f) * cell();
        const float here = columnTop(x), next = columnTop(edge + 1.0f), end = wayEnd();
        int gap = gapAhead(x);
        if (gap >= 0 && way[gap].edge - x <= p.gapLead)
            return true;
        if (end > x && end - x <= p.gapLead)
            return true;
        if (next > here && edge - x <= 320.0f)
            return true;
        if (p.downIntoThePit && edge == pitDrop() && edge - x <= 30.0f)
            return true;
        for (Entity *e : gametest::entitiesOfKind(KIND_CHARACTER)) {
            const float ahead = e->position.x - x;
            if (e == h || ahead <= 0.0f || std::fabs(e->position.z - h->position.z) >= 300.0f)
                continue;
            if (p.intoThePirate && !state.metPirate) {
                state.metPirate = ahead < 150.0f;
                if (state.metPirate)
                    return true;
            } else if (ahead < 450.0f) {
                return true;
            }
        }
        return false;
    }

    // Space pressed now and let go JUMP_FRAMES later, by holdJump (called
    // once a frame).
    void pressJump()
    {
        glfw2FakeSetKey(JUMP_KEY, 1);
        jumpHeld = JUMP_FRAMES;
    }
    void holdJump()
    {
        if (jumpHeld > 0 && --jumpHeld == 0)
            glfw2FakeSetKey(JUMP_KEY, 0);
    }

    // The scripted pad's choice for this frame, with Right held: a jump
    // once the next gap's edge is `leadFor` that gap ahead or nearer, some
    // 300 before a step's face, and over a pirate coming within 450.
    bool jumpNow(const std::function<float(const Gap &)> &leadFor)
    {
        Entity *h = hero();
        if (h == nullptr || !onGround(h) || jumpHeld > 0)
            return false;
        float x = h->position.x, edge = (std::floor(x / cell()) + 1.0f) * cell();
        float here = columnTop(x), next = columnTop(edge + 1.0f);
        int gap = gapAhead(x);
        if (gap >= 0 && way[gap].edge - x <= leadFor(way[gap]))
            return true;
        if (next > here && edge - x <= 320.0f)
            return true;
        for (Entity *e : gametest::entitiesOfKind(KIND_CHARACTER))
            if (e != h && e->position.x - x > 0.0f && e->position.x - x < 450.0f &&
                std::fabs(e->position.z - h->position.z) < 300.0f)
                return true;
        return false;
    }
    bool jumpNow(float gapLead)
    {
        return jumpNow([gapLead](const Gap &) { return gapLead; });
    }

    // The view's distance from the hero along the way.
    float viewOffset() { return hero() != nullptr ? std::fabs(view()->position.x - hero()->position.x) : 0.0f; }

    // The hero stands upright: its local up is the world's.
    static bool upright(const Entity *e)
    {
        Quat q;
        quatUnpack(q, e->orientation);
        Vec3 up{0.0f, 0.0f, 1.0f};
        quatRotateVec3(up, q);
        return up.z > 0.99f;
    }

    // The way the camera looks, and its axis to the right.
    Vec3 viewAxis(Vec3 axis)
    {
        Quat q;
        quatUnpack(q, asCamera(view())->localOrientation);
        quatRotateVec3(axis, q);
        return axis;
    }
    Vec3 viewForward() { return viewAxis(Vec3{0.0f, 0.0f, -1.0f}); }
    Vec3 viewRight() { return viewAxis(Vec3{1.0f, 0.0f, 0.0f}); }
    // The angle between two unit directions, in degrees.
    static float degreesBetween(const Vec3 &a, const Vec3 &b)
    {
        float cosine = std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0f, 1.0f);
        return std::acos(cosine) * 180.0f / 3.14159265f;
    }

    int jumpHeld = 0;
    std::vector<Gap> way;
};

// Right held from the start, Space pressed for 0.3 s before each gap, step
// and pirate, the way a player sees them coming: the hero reaches the exit
// flag without losing a life, and the flag leads on to the next level. A
// press anywhere in the last 200 before a gap's edge clears it. The view
// follows the hero square on all the way to the exit.
TEST_F(PlatformPlay, ARunThatJumpsTheGapsReachesTheExit)
{
    for (float gapLead : {30.0f, 120.0f, 200.0f}) {
        SCOPED_TRACE("jumps " + std::to_string((int)gapLead) + " before each gap");
        playLevel();
        const int livesAtStart = lives();
        float farthest = 0.0f, offset = 0.0f, lowest = 1e9f;
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
        perFrame = [&] {
            holdJump();
            if (jumpNow(gapLead))
                pressJump();
            if (Entity *h = hero()) {
                farthest = std::max(farthest, h->position.x);
                lowest = std::min(lowest, h->position.z);
                // The hero stops at the exit's flag while the level fades
                // out; the camera coasts on.
                if ((currentLevel->levelFlags & LEVEL_FLAG_EXIT) == 0)
                    offset = std::max(offset, viewOffset());
            }
        };
        const float exit = flag(EXIT_FLAG).x;
        bool left = framesUntil([] { return levelScript() != "level005"; }, 3000);
        perFrame = nullptr;
        releaseAllKeys();
        ASSERT_TRUE(left) << "the hero got no farther than x " << farthest << "; lives " << lives();
        EXPECT_EQ(levelScript(), "level006") << "the level ended otherwise than by its exit";
        EXPECT_GT(farthest, exit - 250.0f) << "the level ended before the hero came to its exit flag";
        EXPECT_EQ(lives(), livesAtStart) << "a life was lost on the way";
        EXPECT_GE(lowest, 390.0f) << "the hero fell";
        EXPECT_LT(offset, SQUARE_ON) << "the view fell behind or ran ahead of the hero";
        // Back to the menu for the next run.
        consoleExecLine("g_loadLevel menu.level");
        ASSERT_TRUE(reachLevel("test", 900));
        frames(90);
    }
}

// Right held from the start, Space pressed once in the last third of the
// run-up before each gap: at the third's first point, at three quarters,
// half and a quarter of it, and on the last frame before the edge (a hero
// that lands inside that share jumps again at once). Steps and the pirate
// are jumped as a player sees them coming. From every point the jump
// clears the gap, and the run reaches the exit with the lives it started
// with, the hero never lower than the ground.
TEST_F(PlatformPlay, AJumpAnywhereInTheLastThirdOfEachRunUpReachesTheExit)
{
    for (float share : {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}) {
        SCOPED_TRACE("Space " + std::to_string((int)(share * 100)) + "% into the last third of each run-up");
        playLevel();
        auto lead = [share](const Gap &gap) { return std::max(share * gap.runUp / 3.0f, LAST_STEP); };
        const int livesAtStart = lives();
        std::vector<float> pressedAt(way.size(), -1.0f);
        float farthest = 0.0f, lowest = 1e9f;
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
        perFrame = [&] {
            holdJump();
            Entity *h = hero();
            if (h == nullptr)
                return;
            farthest = std::max(farthest, h->position.x);
            lowest = std::min(lowest, h->position.z);
            if (!jumpNow(lead))
                return;
            int gap = gapAhead(h->position.x);
            float before = gap >= 0 ? way[gap].edge - h->position.x : 0.0f;
            if (gap >= 0 && pressedAt[gap] < 0.0f && before <= lead(way[gap]))
                pressedAt[gap] = before;
            pressJump();
        };
        bool left = framesUntil([] { return levelScript() != "level005"; }, 3000);
        perFrame = nullptr;
        releaseAllKeys();
        ASSERT_TRUE(left) << "the hero got no farther than x " << farthest << "; lives " << lives();
        EXPECT_EQ(levelScript(), "level006") << "the level ended otherwise than by its exit";
        EXPECT_EQ(lives(), livesAtStart) << "a life was lost on the way";
        EXPECT_GE(lowest, 390.0f) << "the hero fell";
        for (size_t i = 0; i < way.size(); i++) {
            EXPECT_GE(pressedAt[i], 0.0f) << "no jump before the gap at " << way[i].edge;
            EXPECT_LE(pressedAt[i], way[i].runUp / 3.0f)
                << "the jump before the gap at " << way[i].edge << " came before the last third of its run-up";
        }
        consoleExecLine("g_loadLevel menu.level");
        ASSERT_TRUE(reachLevel("test", 900));
        frames(90);
    }
}

// Space pressed early at the first gap, Right held: half its run-up before
// the edge the jump still clears it, the hero landing on its far side with
// the lives it had; pressed at the start of the run-up, the jump comes down
// short, the hero runs on into the gap and loses one life, and starts again
// at the flag before the gap, on its feet.
TEST_F(PlatformPlay, AnEarlyJumpAtTheFirstGapClearsItOrCostsOneLifeAtItsFlag)
{
    struct Case {
        float share; // of the run-up, before the edge
        bool clears;
    } cases[] = {{0.5f, true}, {1.0f, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("Space " + std::to_string((int)(c.share * 100)) + "% of the run-up before the first gap");
        playLevel();
        const Gap gap = way.front();
        const int livesAtStart = lives();
        perFrame = [&] { holdJump(); };
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
        ASSERT_TRUE(framesUntil([&] { return hero()->position.x >= gap.edge - c.share * gap.runUp; }, 600));
        pressJump();
        bool settled = framesUntil(
            [&] {
                Entity *h = hero();
                if (h == nullptr || !onGround(h))
                    return false;
                return lives() < livesAtStart ? h->position.x < gap.edge : h->position.x > gap.edge + cell();
            },
            300);
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
        perFrame = nullptr;
        Entity *h = hero();
        ASSERT_TRUE(settled) << "lives " << livesAtStart << " -> " << lives() << ", the hero at "
                             << (h ? h->position.x : 0.0f) << ", " << (h ? h->position.z : 0.0f);
        if (c.clears) {
            EXPECT_EQ(lives(), livesAtStart) << "the jump did not clear the gap";
        } else {
            EXPECT_EQ(lives(), livesAtStart - 1);
            EXPECT_NEAR(h->position.x, flag(flagBefore(gap.edge)).x, 20.0f) << "the hero did not restart at the flag";
            EXPECT_TRUE(upright(h));
        }
        consoleExecLine("g_loadLevel menu.level");
        ASSERT_TRUE(reachLevel("test", 900));
        frames(90);
    }
}

// The hero, no longer blinking from its start, loses a life at the first
// gap and starts again at the flag before it: run into the lava without a
// jump, or jumped 700 before the edge and come down in the gap. Between the
// last frame before the life is lost and each of the 15 frames after the
// restart the view turns by less than MAX_TURN degrees (it keeps looking
// straight across the way) and never rolls (its right axis stays level),
// and the camera moves less than a block on its rail; within two seconds
// (it comes back along its rail from where the hero was lost, more than a
// thousand before the flag) it looks at the hero square on, and then holds
// still while the hero stands.
TEST_F(PlatformPlay, TheViewHoldsStillWhenTheHeroStartsAgain)
{
    constexpr float MAX_TURN = 1.0f;
    for (float jumpAt : {-1.0f, 700.0f}) {
        SCOPED_TRACE(jumpAt < 0.0f ? "no jump" : "a jump 700 before the edge");
        playLevel();
        const Gap gap = way.front();
        const int livesAtStart = lives();
        ASSERT_TRUE(framesUntil([&] { return (hero()->status & ENTITY_STATUS_PROTECTED) == 0; }, 300))
            << "the hero still blinks";
        Vec3 forward{};
        Vec4 camera{};
        perFrame = [&] {
            holdJump();
            if (lives() == livesAtStart) {
                forward = viewForward();
                camera = view()->position;
            }
        };
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
        if (jumpAt > 0.0f) {
            ASSERT_TRUE(framesUntil([&] { return hero()->position.x >= gap.edge - jumpAt; }, 600));
            pressJump();
        }
        ASSERT_TRUE(framesUntil([&] { return lives() < livesAtStart; }, 600)) << "no life lost";
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
        float turned = 0.0f, rolled = 0.0f, moved = 0.0f;
        for (int i = 0; i < 15; i++) {
            frames(1);
            turned = std::max(turned, degreesBetween(forward, viewForward()));
            rolled = std::max(rolled, std::fabs(viewRight().z));
            moved = std::max(moved, std::fabs(view()->position.x - camera.x));
        }
        std::printf("the view turned %.1f degrees, the camera moved %.0f\n", turned, moved);
        EXPECT_LT(turned, MAX_TURN) << "the view swung";
        EXPECT_LT(rolled, 0.01f) << "the view tilted";
        EXPECT_LT(moved, cell()) << "the camera ran along its rail";
        ASSERT_NE(hero(), nullptr);
        EXPECT_NEAR(hero()->position.x, flag(flagBefore(gap.edge)).x, 20.0f);
        EXPECT_TRUE(framesUntil([&] { return viewOffset() < SQUARE_ON; }, 120))
            << "the view stays " << viewOffset() << " from the hero";
        frames(30);
        const Vec4 settled = view()->position;
        const Vec3 looking = viewForward();
        frames(30);
        EXPECT_LT(std::fabs(view()->position.x - settled.x), 5.0f) << "the camera does not hold still";
        EXPECT_LT(degreesBetween(looking, viewForward()), 0.5f) << "the view does not hold still";
        perFrame = nullptr;
        consoleExecLine("g_loadLevel menu.level");
        ASSERT_TRUE(reachLevel("test", 900));
        frames(90);
    }
}

// Right held into the first gap, then, once the hero stands at its flag
// again, Right held anew and Space pressed before the gap: the hero runs
// on at once and clears the gap, and the camera, back from where the hero
// was lost, runs along its rail with it. All the while the view looks
// straight across the way (square on to it, never rolled) in the
// direction it had before the life was lost, and from the landing on it
// keeps the hero square on.
TEST_F(PlatformPlay, AfterARestartRightHeldRunsOnAndTheViewFollowsWithoutASwing)
{
    constexpr float MAX_TURN = 1.0f;
    // The largest share of the view's direction along the way: sin(1 degree).
    constexpr float ACROSS = 0.0175f;
    playLevel();
    const Gap gap = way.front();
    const int livesAtStart = lives();
    const Vec3 before = viewForward();
    EXPECT_GT(before.y, 0.95f) << "the view does not look across the way";
    EXPECT_LT(std::fabs(before.x), ACROSS) << "the view does not look straight across the way";
    EXPECT_LT(std::fabs(viewRight().z), 0.01f) << "the view is tilted";
    perFrame = [&] { holdJump(); };
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
    ASSERT_TRUE(framesUntil([&] { return lives() < livesAtStart; }, 600)) << "no life lost";
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
    const float restart = flag(flagBefore(gap.edge)).x;
    ASSERT_TRUE(framesUntil([&] { return hero() != nullptr && onGround(hero()); }, 120));
    ASSERT_NEAR(hero()->position.x, restart, 20.0f);

    float turned = 0.0f, rolled = 0.0f, along = 0.0f, farthest = hero()->position.x;
    // The camera comes back along its rail from where the hero was lost to
    // the flag, more than a thousand behind it; the farthest back it came.
    float cameraBack = view()->position.x;
    perFrame = [&] {
        holdJump();
        cameraBack = std::min(cameraBack, view()->position.x);
        turned = std::max(turned, degreesBetween(before, viewForward()));
        rolled = std::max(rolled, std::fabs(viewRight().z));
        along = std::max(along, std::fabs(viewForward().x));
        if (Entity *h = hero()) {
            farthest = std::max(farthest, h->position.x);
            if (onGround(h) && jumpHeld == 0 && h->position.x < gap.edge && gap.edge - h->position.x <= 150.0f)
                pressJump();
        }
    };
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
    EXPECT_TRUE(framesUntil([&] { return hero()->position.x > restart + 20.0f; }, 4))
        << "Right is ignored after a restart";
    bool landed = framesUntil(
        [&] { return hero() != nullptr && onGround(hero()) && hero()->position.x > gap.edge + cell(); }, 240);
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
    EXPECT_TRUE(landed) << "the hero got no farther than x " << farthest << "; lives " << lives();
    EXPECT_EQ(lives(), livesAtStart - 1) << "the run on from the flag cost a life";
    EXPECT_TRUE(framesUntil([&] { return viewOffset() < SQUARE_ON; }, 60))
        << "the view stays " << viewOffset() << " from the hero";
    perFrame = nullptr;
    std::printf("after the restart the view turned %.1f degrees, the camera came back to %.0f and ran %.0f\n",
                turned, cameraBack, view()->position.x - cameraBack);
    EXPECT_LT(turned, MAX_TURN) << "the view swung";
    EXPECT_LT(rolled, 0.01f) << "the view tilted";
    EXPECT_LT(along, ACROSS) << "the view turned along the way";
    EXPECT_LT(cameraBack, gap.edge) << "the camera did not come back to the hero";
    EXPECT_GT(view()->position.x, gap.edge + cell() - SQUARE_ON) << "the camera did not run on with the hero";
}

// A jump that falls short of the first gap's far side: a life is lost, and
// the hero starts again at the flag before the gap (the start's, more than
// a thousand before it), upright, on the ground; a new press of Right
// runs it on within a few frames, and so does one right after a landing.
// The view comes back to it and looks at it square on again.
TEST_F(PlatformPlay, AJumpIntoTheFirstGapCostsALifeAndRestartsAtTheFlag)
{
    playLevel();
    const int livesAtStart = lives();
    const float edge = way.front().edge;
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
    // 700 before the edge, more than a jump's reach less the gap: down into
    // the gap.
    ASSERT_TRUE(framesUntil([&] { return hero()->position.x >= edge - 700.0f; }, 600));
    pressJump();
    perFrame = [&] { holdJump(); };
    ASSERT_TRUE(framesUntil([&] { return lives() < livesAtStart; }, 300))
        << "no life lost; the hero at " << hero()->position.x << ", " << hero()->position.z;
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
    EXPECT_EQ(lives(), livesAtStart - 1);
    const Vec4 start = flag(flagBefore(edge));
    ASSERT_GT(start.x, 0.0f) << "no flag before the gap";
    ASSERT_TRUE(framesUntil(
        [&] { return hero() != nullptr && onGround(hero()) && hero()->position.z == columnTop(start.x); }, 60))
        << "the hero is not back on the ground";
    EXPECT_NEAR(hero()->position.x, start.x, 20.0f) << "the hero did not restart at its flag";
    EXPECT_TRUE(upright(hero()));

    // A new press of Right: the hero runs at once (and stops short of the
    // gap when Right is let go).
    frames(5);
    float x = hero()->position.x;
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
    EXPECT_TRUE(framesUntil([&] { return hero()->position.x > x + 20.0f; }, 4)) << "Right is ignored after a restart";
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
    // The view catches up with the hero and looks at it square on.
    EXPECT_TRUE(framesUntil([&] { return viewOffset() < SQUARE_ON; }, 120))
        << "the view stays " << viewOffset() << " from the hero";
    frames(30);
    EXPECT_LT(viewOffset(), SQUARE_ON);

    // Jumped on the spot, Right pressed as it lands: it runs at once.
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
    frames(30);
    pressJump();
    ASSERT_TRUE(framesUntil([&] { return !onGround(hero()); }, 5));
    ASSERT_TRUE(framesUntil([&] { return onGround(hero()); }, 120));
    x = hero()->position.x;
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
    EXPECT_TRUE(framesUntil([&] { return hero()->position.x > x + 20.0f; }, 4)) << "Right is ignored after a landing";
    EXPECT_EQ(lives(), livesAtStart - 1);
}

// The steps of the report: Right held until the hero is at the first gap,
// Space for 0.3 s. Wherever along the last stretch before the gap Space
// goes down, within 4 s the hero has either cleared the gap or lost a life
// and stands at its flag again: it never drops through the level with its
// lives unchanged.
TEST_F(PlatformPlay, AJumpAtTheFirstGapWithRightHeldNeverFallsThroughTheLevel)
{
    playLevel();
    float edge = cell();
    while (columnTop(edge + 1.0f) >= 0.0f)
        edge += cell();
    perFrame = [&] { holdJump(); };
    for (float before = 700.0f; before >= 0.0f; before -= 50.0f) {
        SCOPED_TRACE("Space " + std::to_string((int)before) + " before the edge");
        // From the start, with lives to lose, every time.
        consoleExecLine("g_loadLevel level005.level");
        ASSERT_TRUE(framesUntil([&] { return levelScript() == "level005" && hero() != nullptr && onGround(hero()); },
                                900));
        currentLevel->playerLives[0] = 3;
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
        ASSERT_TRUE(framesUntil([&] { return hero()->position.x >= edge - before; }, 600));
        pressJump();
        bool settled = framesUntil(
            [&] {
                Entity *h = hero();
                if (lives() < 3)
                    return h != nullptr && onGround(h) && h->position.x < edge;
                return h != nullptr && onGround(h) && h->position.x > edge + cell();
            },
            240);
        Entity *h = hero();
        EXPECT_TRUE(settled) << "lives 3 -> " << lives() << ", the hero at " << (h ? h->position.x : 0.0f) << ", "
                             << (h ? h->position.z : 0.0f);
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
    }
}

// Right held into the first gap again and again: the first time the lava
// takes the hero; after that it gets there while it still blinks from its
// restart (the lava cannot take it then) and falls below the level, which
// costs the life all the same. With its lives gone the game ends.
TEST_F(PlatformPlay, AHeroBelowTheLevelLosesALife)
{
    playLevel();
    int livesBefore = lives();
    ASSERT_GE(livesBefore, 2);
    float deepest = 0.0f;
    perFrame = [&] {
        if (Entity *h = hero())
            deepest = std::min(deepest, h->position.z);
    };
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
    const float restart = flag(flagBefore(way.front().edge)).x;
    for (int life = livesBefore; life > 1; life--) {
        ASSERT_TRUE(framesUntil([&] { return lives() < life; }, 600))
            << "no life lost; the hero at " << hero()->position.x << ", " << hero()->position.z;
        ASSERT_TRUE(framesUntil([&] { return hero() != nullptr && onGround(hero()); }, 120));
        EXPECT_NEAR(hero()->position.x, restart, 20.0f);
    }
    EXPECT_LT(deepest, -cell()) << "the restarted hero did not get past the lava while it blinked";
    EXPECT_GE(deepest, -2.0f * cell()) << "the hero fell far below the level before its life was lost";
    EXPECT_TRUE(reachLevel("high", 900)) << "the game did not end with the hero's lives";
}

// New players at the pad, each holding Right and pressing Space as the
// hero nears each gap, step and pirate, some early and some late; some
// also jump where the way ends as at a gap's edge, one jumps down into the
// pirate's pit from the step's very edge, one jumps into the pirate the
// first time and starts again at the flag over the pit with Right held,
// one stops in the pit as the pirate comes, which takes that life. Every
// one of them reaches the end of the level through its exit flag, losing
// no life but the one given to the pirate; the hero never stands with its
// figure in a block, and one lost in the air starts again at the pit's
// flag.
TEST_F(PlatformPlay, EveryNewPlayerReachesTheEnd)
{
    const Player players[] = {
        {"Space 600 before each gap and the way's end", 600.0f, false, false, false, 0},
        {"Space 120 before each gap and the way's end", 120.0f, false, false, false, 0},
        {"Space 30 before each gap, down into the pit", 30.0f, true, false, false, 0},
        {"Space 200 before each gap, into the pirate", 200.0f, false, true, false, 1},
        {"Space 300 before each gap, waits for the pirate", 300.0f, false, false, true, 1},
    };
    for (const Player &p : players) {
        SCOPED_TRACE(p.name);
        playLevel();
        const int livesAtStart = lives();
        const float pitFlag = flag(flagBefore(flag(PIRATE).x)).x;
        PlayerState state;
        float farthest = 0.0f, restartedAt = -1.0f;
        bool inABlock = false;
        int livesBefore = livesAtStart;
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
        perFrame = [&] {
            holdJump();
            Entity *h = hero();
            if (p.waitsForThePirate && lives() == livesAtStart && h != nullptr && onGround(h) &&
                h->position.x > pitDrop() + cell()) {
                bool coming = false;
                for (Entity *e : gametest::entitiesOfKind(KIND_CHARACTER))
                    coming = coming || (e != h && e->position.x > h->position.x);
                if (coming)
                    glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
                if (coming)
                    return;
            }
            glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
            if (playerJumps(p, state))
                pressJump();
            if (h == nullptr)
                return;
            farthest = std::max(farthest, h->position.x);
            if (standsInABlock(h) && !inABlock) {
                inABlock = true;
                ADD_FAILURE() << "the hero stands in a block at " << h->position.x << ", " << h->position.z;
            }
            if (lives() < livesBefore && restartedAt < 0.0f)
                restartedAt = h->position.x;
            livesBefore = lives();
        };
        bool left = framesUntil([] { return levelScript() != "level005"; }, 3000);
        perFrame = nullptr;
        releaseAllKeys();
        ASSERT_TRUE(left) << "the hero got no farther than x " << farthest << "; lives " << lives();
        EXPECT_EQ(levelScript(), "level006") << "the level ended otherwise than by its exit";
        EXPECT_EQ(lives(), livesAtStart - p.livesLost) << "the hero got no farther than x " << farthest;
        if (p.intoThePirate) {
            EXPECT_NEAR(restartedAt, pitFlag, 20.0f) << "the hero did not start again at the pit's flag";
        }
        consoleExecLine("g_loadLevel menu.level");
        ASSERT_TRUE(reachLevel("test", 900));
        frames(90);
    }
}

// A player who jumps over the exit's flag: Space pressed on the ground
// some 150 to 800 before it (as the hero nears each gap, step and pirate
// before that): the level ends by its exit while the hero is in the air
// high over the flag, and no life is lost.
TEST_F(PlatformPlay, AJumpOverTheExitFlagEndsTheLevel)
{
    playLevel();
    const int livesAtStart = lives();
    const Vec4 exit = flag(EXIT_FLAG);
    const Player player{"Space 120 before each gap", 120.0f, false, false, false, 0};
    PlayerState state;
    bool jumped = false, ended = false;
    Vec4 endedAt{};
    float farthest = 0.0f;
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
    perFrame = [&] {
        holdJump();
        Entity *h = hero();
        if (h != nullptr && !ended && (currentLevel->levelFlags & LEVEL_FLAG_EXIT) != 0) {
            ended = true;
            endedAt = h->position;
        }
        if (h == nullptr || jumped)
            return;
        farthest = std::max(farthest, h->position.x);
        const float before = exit.x - h->position.x;
        if (before > 1000.0f) {
            if (playerJumps(player, state))
                pressJump();
        } else if (onGround(h) && before > 150.0f && before < 800.0f) {
            jumped = true;
            pressJump();
        }
    };
    bool left = framesUntil([] { return levelScript() != "level005"; }, 3000);
    perFrame = nullptr;
    releaseAllKeys();
    ASSERT_TRUE(left) << "the hero got no farther than x " << farthest << "; lives " << lives();
    EXPECT_TRUE(jumped) << "the hero never stood just before the exit's flag";
    EXPECT_EQ(levelScript(), "level006") << "the level ended otherwise than by its exit";
    EXPECT_EQ(lives(), livesAtStart) << "a life was lost";
    EXPECT_GT(endedAt.z, exit.z + 250.0f) << "the level ended with the hero at " << endedAt.x << ", " << endedAt.z
                                          << ", not over the flag";
}

// Right held toward the first step, Space pressed from the step's very
// face out to more than a jump's reach before it: the hero goes over the
// step or comes down beside its face, and never stands with its figure in
// the step (from the face a jump rises along it; one that comes down by
// the step's top edge lands on the step or beside it).
TEST_F(PlatformPlay, AJumpAtAStepGoesOverItOrComesDownBesideIt)
{
    playLevel();
    float face = cell();
    while (columnTop(face - 1.0f) < 0.0f || columnTop(face + 1.0f) <= columnTop(face - 1.0f))
        face += cell();
    const float ground = columnTop(face - 1.0f);
    perFrame = [&] { holdJump(); };
    for (float before : {0.0f, 100.0f, 300.0f, 600.0f, 770.0f, 790.0f, 810.0f, 830.0f, 850.0f, 880.0f, 1000.0f}) {
        SCOPED_TRACE("Space " + std::to_string((int)before) + " before the step's face");
        Entity *h = hero();
        ASSERT_NE(h, nullptr);
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
        h->position.x = h->prevPosition.x = face - AGAINST - before;
        h->position.z = h->prevPosition.z = ground;
        frames(3);
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
        pressJump();
        bool inABlock = false;
        for (int i = 0; i < 100 && !inABlock; i++) {
            frames(1);
            inABlock = hero() != nullptr && standsInABlock(hero());
        }
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
        h = hero();
        ASSERT_NE(h, nullptr);
        EXPECT_FALSE(inABlock) << "the hero stands in the step at " << h->position.x << ", " << h->position.z;
        EXPECT_TRUE(h->position.x > face || (onGround(h) && std::fabs(h->position.z - ground) < 1.0f))
            << "the hero is at " << h->position.x << ", " << h->position.z;
        frames(5);
    }
    perFrame = nullptr;
}

// The captions the overlay draws, by way of the text service.
std::vector<std::string> drawnTexts;
void (*realGradient)(float, float, const int *, const int *, const char *) = nullptr;
void recordGradient(float x, float y, const int top[3], const int bottom[3], const char *text)
{
    drawnTexts.push_back(text);
    realGradient(x, y, top, bottom, text);
}

// The level loaded behind the console (as a player types it), the console
// closed after the level has started, then Escape: the game-over banner
// names the platform level, as its own start banner does, not the first
// level.
TEST_F(PlatformPlay, TheGameOverBannerNamesTheLevelLoadedBehindTheConsole)
{
    press('1');
    ASSERT_TRUE(reachLevel("level000", 900));
    press(GLFW_KEY_INSERT);
    ASSERT_TRUE(consoleIsShown());
    consoleExecLine("g_loadLevel level005.level");
    ASSERT_TRUE(reachLevel("level005", 900));
    ASSERT_TRUE(framesUntil([&] { return hero() != nullptr && (currentLevel->levelFlags & LEVEL_FLAG_START) == 0; },
                            600));
    frames(30);
    ASSERT_TRUE(consoleIsShown());
    consoleHide();
    frames(30);
    realGradient = screenState.draw.drawTextGradient;
    screenState.draw.drawTextGradient = recordGradient;
    drawnTexts.clear();
    press(GLFW_KEY_ESC);
    bool over = framesUntil(
        [&] { return std::find(drawnTexts.begin(), drawnTexts.end(), "game over") != drawnTexts.end(); }, 600);
    frames(10);
    screenState.draw.drawTextGradient = realGradient;
    ASSERT_TRUE(over) << "Escape did not end the game";
    std::set<std::string> banners;
    for (const std::string &t : drawnTexts)
        if (t.rfind("-=- level", 0) == 0)
            banners.insert(t);
    EXPECT_EQ(banners, std::set<std::string>{"-=- level 006 -=-"});
    EXPECT_TRUE(reachLevel("high", 900));
}

} // namespace

