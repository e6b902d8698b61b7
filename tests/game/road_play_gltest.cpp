// The brick-breaker's road played in-process on the fake clock, every brick
// level from level000 to level100 (the platform level005 and the shooter
// level006 have play-throughs of their own): a bar steered by the pad under
// the balls, sending each one back along a path to a brick that counts,
// catching the capsules that speed play up, and launching with the jump
// button. Each level must end, every brick that counts broken and the game
// gone on to the next level (level100: the game won), within
// LEVEL_LIMIT_STEPS of game time (the autopilot takes 1 to 6 minutes); no
// ball in play may rest or stay against the same brick for more than 2
// seconds of game time.
//
// What the autopilot leaves out, so that only the level's bricks and balls
// decide: the exit capsule is taken away as it appears (it would end the
// level with bricks left, and the level's end is what is checked); the
// lives are kept topped up, so that a ball the bar misses or a death
// capsule costs time but never the game. Every other capsule acts when the
// bar catches it, on purpose or not.
//
// The levels are played in runs of LEVELS_PER_RUN, each run in one game: a
// cleared level leads to the next as in a game, and a level that fails is
// left for the next one by the console. The levels' music is no part of
// this: the tunes are taken out of the game's folder, so none is rendered.
// The steps of play run as the main loop runs them, the input polled
// before each, but only one in DRAW_EVERY is drawn; the switches between
// levels are drawn throughout.
#include "game_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <unistd.h>

#include "engine/material.h"
#include "entity/collision_step.h"
#include "entity/config_slot.h"
#include "entity/entity_step.h"
#include "kinds/craft.h"
#include "kinds/projectile.h"
#include "kinds/state_bits.h"
#include "platform/motion_track.h"
#include "platform/vecmath.h"

namespace {

using gametest::entitiesOfKind;
using gametest::instanceEntity;
using gametest::levelScript;

constexpr int STEPS_PER_SECOND = 60;
// A ball in play never rests, nor stays against one brick, this long.
constexpr int REST_LIMIT_STEPS = 2 * STEPS_PER_SECOND;
// Game time a level may take, from its first ball in play.
constexpr int LEVEL_LIMIT_STEPS = 10 * 60 * STEPS_PER_SECOND;
// The levels of a run, played in one game.
constexpr int LEVELS_PER_RUN = 5;
// One step of play in this many is drawn.
constexpr int DRAW_EVERY = 600;
// Frames for the start of a game and a level's switch and load.
constexpr int SWITCH_FRAMES = 1500;
constexpr int FIRST_BRICK = 1100;
constexpr int LAST_BRICK = 1429;
// The bar's mesh is 200 wide; a ball meets it this far above its centre
// (half the bar's height and the ball's radius).
constexpr float BAR_HALF_WIDTH = 100.0f;
constexpr float BAR_MEETS_BALL = 30.0f;
// A ball's tracks move it at most this far along an axis in a step.
constexpr float BALL_MAX_SPEED = 40.0f;
// The bar's speed falls by this much a step once let go.
constexpr float BAR_DECELERATION = 6.0f;
constexpr float BAR_TOP_SPEED = 15.0f;
constexpr float NEVER = 1e9f;
// The bounces the autopilot follows a ball's path through.
constexpr int PATH_BOUNCES = 12;

std::string levelName(int n)
{
    char name[16];
    std::snprintf(name, sizeof name, "level%03d", n);
    return name;
}

bool ownPlayThrough(int n)
{
    return n == 5 || n == 6;
}

float nominal(const SpeedTrack &t)
{
    return unpackTrackValue(t.turnRate);
}

// A ball's movement along x and y in a step: a positive direction factor
// moves it toward lower coordinates, along x at its second track's
// magnitude and along y at its first's.
float ballSpeedX(const ProjectileEntity *b)
{
    return std::clamp(-nominal(b->speedTracks[1]) * b->ballDirection[0], -BALL_MAX_SPEED, BALL_MAX_SPEED);
}

float ballSpeedY(const ProjectileEntity *b)
{
    return std::clamp(-nominal(b->speedTracks[0]) * b->ballDirection[1], -BALL_MAX_SPEED, BALL_MAX_SPEED);
}

// The distance from a point to a collision volume's box (0 inside it).
float distanceToBox(const Vec4 &p, const CollisionVolume &v)
{
    const float at[3] = {p.x, p.y, p.z};
    const float centre[3] = {v.endPoint.x, v.endPoint.y, v.endPoint.z};
    float sum = 0.0f;
    for (int i = 0; i < 3; i++) {
        float lo = centre[i] + unpackFloatSM((uint16_t)v.boxMin[i]);
        float hi = centre[i] + unpackFloatSM((uint16_t)v.boxMax[i]);
        float d = at[i] < lo ? lo - at[i] : at[i] > hi ? at[i] - hi : 0.0f;
        sum += d * d;
    }
    return std::sqrt(sum);
}

float ballRadius(const ProjectileEntity *b)
{
    return unpackFloatSM((uint16_t)b->attackVolume.boxMin[3]);
}

// How long a ball has rested, and touched the same brick.
struct BallWatch {
    const Entity *ball = nullptr;
    Vec4 last{};
    int restingSteps = 0;
    int brick = -1;
    int touchingSteps = 0;
    bool seen = false;
};

// A brick's box on x and y, as the autopilot sees it.
struct PathBrick {
    float lo[2], hi[2];
    bool counts;
};

// A run of the road's levels, first to last.
struct LevelRun {
    int first, last;
};

void PrintTo(const LevelRun &run, std::ostream *os)
{
    *os << levelName(run.first) << " to " << levelName(run.last);
}

// What became of one level.
struct Outcome {
    std::string fault; // a ball that rested or stayed against a brick
    bool ended = false;
    bool won = false;
    int bricksLeft = -1;
    int steps = 0;
    std::string next;
    std::string situation;
};

class RoadPlay : public gametest::Game, public ::testing::WithParamInterface<LevelRun> {
protected:
    void SetUp() override
    {
        Game::SetUp();
        if (HasFatalFailure())
            return;
        // No tune to render: the levels load without music.
        for (int n = 0; n <= 100; n++)
            unlink((levelName(n) + ".sid").c_str());
    }

    CraftEntity *bar() { return asCraft(instanceEntity(currentLevel->playerInstance[0])); }

    bool isShot(const Entity *e)
    {
        return e->config != nullptr &&
               e->config == getConfigRecord(findConfig("shot", KIND_PROJECTILE), KIND_PROJECTILE);
    }

    std::vector<ProjectileEntity *> balls()
    {
        std::vector<ProjectileEntity *> found;
        for (Entity *e : entitiesOfKind(KIND_PROJECTILE))
            if ((e->stateBits & STATE_DEAD) == 0 && !isShot(e))
                found.push_back(asProjectile(e));
        return found;
    }

    std::string brickName(int instance)
    {
        InstanceRecord *r = getInstanceRecord(instance);
        return r != nullptr ? std::string(r->configName) : std::string("?");
    }

    // The bricks that count, still standing.
    std::vector<Entity *> countedBricks()
    {
        std::vector<Entity *> found;
        for (int i = FIRST_BRICK; i <= LAST_BRICK; i++) {
            Entity *brick = instanceEntity(i);
            if (brick != nullptr && (brick->stateBits & STATE_DEAD) == 0 &&
                brickName(i).find("indes") == std::string::npos)
                found.push_back(brick);
        }
        return found;
    }

    // The standing bricks whose configuration name holds `part`.
    int bricksNamed(const char *part)
    {
        int n = 0;
        for (int i = FIRST_BRICK; i <= LAST_BRICK; i++)
            n += instanceEntity(i) != nullptr && brickName(i).find(part) != std::string::npos;
        return n;
    }

    // The level plays: no switch, pause, banner or victory under way.
    bool levelPlays()
    {
        return (currentLevel->levelFlags &
                (LEVEL_FLAG_EXIT | LEVEL_FLAG_START | LEVEL_FLAG_PAUSE | LEVEL_FLAG_GAME_WON)) == 0;
    }

    // A ball in play: flying, not waiting on the bar, while the level plays
    // and the bar is in its life.
    bool inPlay(const ProjectileEntity *b)
    {
        if ((b->ballFlags & BALL_GLUED) != 0 || (b->stateBits & STATE_DEAD) != 0 || !levelPlays())
            return false;
        CraftEntity *owner = bar();
        return owner != nullptr && (owner->stateBits & (STATE_START | STATE_END | STATE_DEAD)) == 0;
    }

    // The brick a ball touches (its instance), -1 for none.
    int touchedBrick(const ProjectileEntity *b)
    {
        float nearest = ballRadius(b) + 0.5f;
        int found = -1;
        for (int i = FIRST_BRICK; i <= LAST_BRICK; i++) {
            Entity *brick = instanceEntity(i);
            if (brick == nullptr || (brick->stateBits & STATE_DEAD) != 0)
                continue;
            float d = distanceToBox(b->position, brick->bodyVolume);
            if (d <= nearest) {
                nearest = d;
                found = i;
            }
        }
        return found;
    }

    // After each step: every ball in play moves, and leaves the brick it
    // touches within the limit. Keeps the first fault.
    void watchBalls()
    {
        for (BallWatch &w : watches)
            w.seen = false;
        for (ProjectileEntity *b : balls()) {
            auto it = std::find_if(watches.begin(), watches.end(), [&](const BallWatch &w) { return w.ball == b; });
            if (it == watches.end()) {
                watches.push_back(BallWatch{b, b->position});
                it = watches.end() - 1;
            }
            BallWatch &w = *it;
            w.seen = true;
            if (!inPlay(b)) {
                w = BallWatch{b, b->position, 0, -1, 0, true};
                continue;
            }
            bool still = std::fabs(b->position.x - w.last.x) < 0.01f && std::fabs(b->position.y - w.last.y) < 0.01f;
            w.restingSteps = still ? w.restingSteps + 1 : 0;
            w.last = b->position;
            int brick = touchedBrick(b);
            w.touchingSteps = brick < 0 ? 0 : brick == w.brick ? w.touchingSteps + 1 : 1;
            w.brick = brick;
            if (outcome.fault.empty() && (w.restingSteps > REST_LIMIT_STEPS || w.touchingSteps > REST_LIMIT_STEPS))
                outcome.fault = describeFault(b, w);
        }
        watches.erase(std::remove_if(watches.begin(), watches.end(), [](const BallWatch &w) { return !w.seen; }),
                      watches.end());
    }

    std::string describeFault(const ProjectileEntity *b, const BallWatch &w)
    {
        std::ostringstream s;
        s << "after " << outcome.steps / STEPS_PER_SECOND << " s of play a ball at (" << b->position.x << ", "
          << b->position.y << ") " << (w.restingSteps > REST_LIMIT_STEPS ? "rested" : "stayed against a brick")
          << " for " << std::max(w.restingSteps, w.touchingSteps) << " steps; direction (" << b->ballDirection[0]
          << ", " << b->ballDirection[1] << ")";
        if (Entity *brick = w.brick >= 0 ? instanceEntity(w.brick) : nullptr)
            s << ", against brick " << w.brick << " \"" << brickName(w.brick) << "\" at (" << brick->position.x << ", "
              << brick->position.y << ")";
        return s.str();
    }

    // The balls and the bricks left, for a level that did not end.
    std::string situation()
    {
        std::ostringstream s;
        if (CraftEntity *b = bar())
            s << "\nbar at (" << b->position.x << ", " << b->position.y << ") state 0x" << std::hex << b->stateBits
              << std::dec;
        for (ProjectileEntity *b : balls())
            s << "\nball at (" << b->position.x << ", " << b->position.y << ") direction (" << b->ballDirection[0]
              << ", " << b->ballDirection[1] << ")";
        for (Entity *brick : countedBricks())
            s << "\nbrick " << brick->instance << " \"" << brickName(brick->instance) << "\" at ("
              << brick->position.x << ", " << brick->position.y << "), " << brick->lifeCounter << " hits left";
        return s.str();
    }

    // A step of play as the main loop runs the steps of a frame, the input
    // polled first as each frame does, without drawing.
    void undrawnStep()
    {
        preFrameEntities();
        advanceStepCounter();
        znAnimateMaterials();
        compactEntityLists();
        thinkEntities();
        collisionStep();
        updateEntityObjects();
    }

    // Where a ball falling at its speed meets the bar's line (turned by the
    // field's sides as its mind turns it), and in how many steps.
    float landingX(const ProjectileEntity *b, float lineY, float &steps)
    {
        float vx = ballSpeedX(b), vy = ballSpeedY(b);
        steps = vy < 0.0f ? std::max(0.0f, (b->position.y - lineY) / -vy) : NEVER;
        float lo = currentLevel->fieldMinX, hi = currentLevel->fieldMaxX, width = hi - lo;
        float x = b->position.x + vx * std::min(steps, 2000.0f);
        if (width <= 0.0f)
            return x;
        float u = std::fmod(x - lo, 2.0f * width);
        if (u < 0.0f)
            u += 2.0f * width;
        return lo + (u <= width ? u : 2.0f * width - u);
    }

    uint32_t nextRandom()
    {
        rng = rng * 1664525u + 1013904223u;
        return rng >> 8;
    }

    // Where a ball of radius r leaving the bar's line at (x, y) with (vx, vy)
    // a step goes, followed off the field's sides and top and off the
    // bricks that never break: 2 when it meets a brick that counts, 0 when
    // it comes back down to the bar's line first, 1 when it is still on its
    // way after PATH_BOUNCES bounces.
    float pathWorth(float x, float y, float vx, float vy, float r, float lineY)
    {
        const float lo = currentLevel->fieldMinX, hi = currentLevel->fieldMaxX, top = currentLevel->fieldMaxY;
        const PathBrick *last = nullptr;
        for (int bounce = 0; bounce < PATH_BOUNCES; bounce++) {
            float toSide = vx > 0.0f ? (hi - x) / vx : vx < 0.0f ? (lo - x) / vx : NEVER;
            float toEnd = vy > 0.0f ? (top - y) / vy : vy < 0.0f ? (lineY - y) / vy : NEVER;
            float until = std::max(0.0f, std::min(toSide, toEnd));
            float first = until;
            const PathBrick *met = nullptr;
            int face = 0;
            const float from[2] = {x, y}, speed[2] = {vx, vy};
            for (const PathBrick &brick : pathBricks) {
                if (&brick == last)
                    continue;
                // The slab times of the ray into the box grown by r.
                float enter = 0.0f, leave = until;
                int enterAxis = 0;
                for (int a = 0; a < 2 && enter <= leave; a++) {
                    float l = brick.lo[a] - r, h = brick.hi[a] + r;
                    if (speed[a] == 0.0f) {
                        if (from[a] < l || from[a] > h)
                            enter = NEVER;
                        continue;
                    }
                    float t1 = (l - from[a]) / speed[a], t2 = (h - from[a]) / speed[a];
                    if (std::min(t1, t2) > enter) {
                        enter = std::min(t1, t2);
                        enterAxis = a;
                    }
                    leave = std::min(leave, std::max(t1, t2));
                }
                if (enter < leave && enter < first) {
                    first = enter;
                    met = &brick;
                    face = enterAxis;
                }
            }
            if (met != nullptr) {
                if (met->counts)
                    return 2.0f;
                x += vx * first;
                y += vy * first;
                (face == 0 ? vx : vy) *= -1.0f;
                last = met;
                continue;
            }
            x += vx * until;
            y += vy * until;
            last = nullptr;
            if (toSide <= toEnd)
                vx = -vx;
            else if (vy > 0.0f)
                vy = -vy;
            else
                return 0.0f;
        }
        return 1.0f;
    }

    // Where on the bar (a share of its half width, + toward the ball's
    // right) the ball should land to leave along the best path: spots a
    // twentieth of the half width apart tried, the best taken, a random one
    // among equals.
    float chooseLanding(const ProjectileEntity *ball, float landX, float lineY, float halfWidth)
    {
        pathBricks.clear();
        for (int i = FIRST_BRICK; i <= LAST_BRICK; i++) {
            Entity *brick = instanceEntity(i);
            if (brick == nullptr || (brick->stateBits & STATE_DEAD) != 0)
                continue;
            const CollisionVolume &v = brick->bodyVolume;
            PathBrick p{};
            for (int a = 0; a < 2; a++) {
                float centre = a == 0 ? v.endPoint.x : v.endPoint.y;
                p.lo[a] = centre + unpackFloatSM((uint16_t)v.boxMin[a]);
                p.hi[a] = centre + unpackFloatSM((uint16_t)v.boxMax[a]);
            }
            p.counts = brickName(i).find("indes") == std::string::npos;
            pathBricks.push_back(p);
        }
        float up = std::fabs(ballSpeedY(ball)), across = nominal(ball->speedTracks[1]);
        float best = -1.0f, chosen = 0.0f;
        int ties = 0;
        for (int k = -16; k <= 16; k++) {
            float share = 0.05f * (float)k;
            // The bar stays inside the field.
            float barX = landX - share * halfWidth;
            if (barX < currentLevel->fieldMinX + halfWidth || barX > currentLevel->fieldMaxX - halfWidth)
                continue;
            float vx = std::clamp(across * share, -BALL_MAX_SPEED, BALL_MAX_SPEED);
            float worth = pathWorth(landX, lineY, vx, up, ballRadius(ball), lineY);
            if (worth > best + 0.01f) {
                best = worth;
                chosen = share;
                ties = 1;
            } else if (worth > best - 0.01f && nextRandom() % (uint32_t)++ties == 0) {
                chosen = share;
            }
        }
        return chosen;
    }

    // The pad, before each step: the bar goes under the ball that reaches
    // it first, at the spot of the bar that sends it along the best path
    // (chosen again whenever the ball turns); with no ball falling it
    // follows the lowest. The jump button is held every other half second.
    void steer()
    {
        glfw2FakeSetKey(GLFW_KEY_LEFT, 0);
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
        glfw2FakeSetKey(GLFW_KEY_SPACE, (outcome.steps / 30) % 2 == 0);
        CraftEntity *b = bar();
        if (b == nullptr)
            return;
        float lineY = b->position.y + BAR_MEETS_BALL;
        ProjectileEntity *next = nullptr;
        float soonest = NEVER, landX = b->position.x;
        for (ProjectileEntity *ball : balls()) {
            if ((ball->ballFlags & BALL_GLUED) != 0)
                continue;
            float steps = 0.0f;
            float x = landingX(ball, lineY, steps);
            bool lower = next != nullptr && soonest >= NEVER && ball->position.y < next->position.y;
            if (next == nullptr || steps < soonest || lower) {
                next = ball;
                soonest = steps;
                landX = steps >= NEVER ? ball->position.x : x;
            }
        }
        if (next == nullptr)
            return;
        float halfWidth = BAR_HALF_WIDTH * unpackFloatSM(b->scale[0]);
        bool falling = soonest < NEVER;
        bool turned = next->ballDirection[0] != aimedDirection[0] || next->ballDirection[1] != aimedDirection[1];
        if (falling && (next != aimedBall || turned))
            landing = chooseLanding(next, landX, lineY, halfWidth);
        aimedBall = next;
        aimedDirection[0] = next->ballDirection[0];
        aimedDirection[1] = next->ballDirection[1];
        float target = landX;
        float capsuleX = 0.0f;
        if (capsuleWithinReach(b, lineY, landX, soonest, capsuleX))
            target = capsuleX;
        else if (falling)
            target = landX - landing * halfWidth;
        float dx = target - b->position.x;
        float v = b->position.x - b->prevPosition.x;
        float stopping = v * v / (2.0f * BAR_DECELERATION);
        if (std::fabs(dx) < 6.0f || (v * dx > 0.0f && std::fabs(dx) < stopping))
            return;
        glfw2FakeSetKey(dx > 0.0f ? GLFW_KEY_RIGHT : GLFW_KEY_LEFT, 1);
    }

    // A capsule that speeds the level up (more balls, a burning ball, a
    // wider bar) the bar can catch and still be back under the next ball
    // in time: its x.
    bool capsuleWithinReach(const CraftEntity *b, float lineY, float landX, float soonest, float &x)
    {
        static const char *const wanted[] = {"multi", "burn", "max"};
        float best = NEVER;
        for (Entity *capsule : entitiesOfKind(KIND_BONUS)) {
            bool useful = false;
            for (const char *name : wanted)
                useful = useful || capsule->config == getConfigRecord(findConfig(name, KIND_BONUS), KIND_BONUS);
            float fall = capsule->prevPosition.y - capsule->position.y;
            if (!useful || fall <= 0.0f || capsule->position.y < lineY)
                continue;
            float arrives = (capsule->position.y - lineY) / fall;
            float there = std::fabs(capsule->position.x - b->position.x) / BAR_TOP_SPEED + 6.0f;
            float back = std::fabs(landX - capsule->position.x) / BAR_TOP_SPEED + 6.0f;
            if (there <= arrives && arrives + back < soonest && arrives < best) {
                best = arrives;
                x = capsule->position.x;
            }
        }
        return best < NEVER;
    }

    // Exit capsules go as they appear; the lives stay topped up.
    void keepLevelPlaying()
    {
        void *exitCapsule = getConfigRecord(findConfig("exit", KIND_BONUS), KIND_BONUS);
        for (Entity *capsule : entitiesOfKind(KIND_BONUS))
            if (exitCapsule != nullptr && capsule->config == exitCapsule)
                killEntity(capsule);
        if (currentLevel->playerLives[0] < 3)
            currentLevel->playerLives[0] = 3;
    }

    // Plays the level loaded until it ends, is won, a ball rests or the
    // time is out.
    Outcome play(const std::string &level)
    {
        outcome = Outcome{};
        watches.clear();
        aimedBall = nullptr;
        if (!framesUntil([&] { return bar() != nullptr && !balls().empty(); }, SWITCH_FRAMES)) {
            outcome.situation = "\nno bar and ball came into play";
            return outcome;
        }
        int sinceDrawn = 0;
        while (outcome.steps < LEVEL_LIMIT_STEPS && outcome.fault.empty()) {
            if (levelScript() != level) {
                outcome.ended = true;
                outcome.next = levelScript();
                break;
            }
            if ((currentLevel->levelFlags & LEVEL_FLAG_GAME_WON) != 0) {
                outcome.won = true;
                break;
            }
            outcome.bricksLeft = currentLevel->brickCount;
            keepLevelPlaying();
            steer();
            bool switching = (currentLevel->levelFlags & (LEVEL_FLAG_EXIT | LEVEL_FLAG_PAUSE)) != 0;
            if (!switching && ++sinceDrawn < DRAW_EVERY) {
                undrawnStep();
            } else {
                sinceDrawn = 0;
                frames(1);
            }
            outcome.steps++;
            watchBalls();
        }
        if (!outcome.ended && !outcome.won)
            outcome.situation = situation();
        releaseAllKeys();
        return outcome;
    }

    std::vector<BallWatch> watches;
    Outcome outcome;
    uint32_t rng = 12345;
    const Entity *aimedBall = nullptr;
    float aimedDirection[2] = {0.0f, 0.0f};
    float landing = 0.0f;
    std::vector<PathBrick> pathBricks;
};

TEST_P(RoadPlay, LevelsAreClearedAndNoBallRests)
{
    const LevelRun run = GetParam();
    rng += (uint32_t)run.first * 7919u;
    press('1');
    ASSERT_TRUE(reachLevel("level000", SWITCH_FRAMES)) << "no game started; level " << levelScript();
    for (int n = run.first; n <= run.last; n++) {
        if (ownPlayThrough(n))
            continue;
        const std::string level = levelName(n);
        SCOPED_TRACE(level);
        if (levelScript() != level) {
            consoleExecLine(("g_loadLevel " + level + ".level").c_str());
            ASSERT_TRUE(reachLevel(level, SWITCH_FRAMES)) << "level " << levelScript();
        }
        ASSERT_TRUE(framesUntil([&] { return !countedBricks().empty(); }, SWITCH_FRAMES))
            << level << " has no brick to break";
        const int crossBricks = bricksNamed("indes");
        Outcome o = play(level);
        std::printf("%s: %d s of play, %d cross bricks%s\n", level.c_str(), o.steps / STEPS_PER_SECOND, crossBricks,
                    o.fault.empty() ? "" : ", a ball held");
        EXPECT_EQ(o.fault, "") << level;
        if (!o.fault.empty())
            continue;
        if (n == 100) {
            EXPECT_TRUE(o.won) << level << " not won in " << o.steps / STEPS_PER_SECOND << " s of play; "
                               << o.bricksLeft << " bricks left" << o.situation;
            continue;
        }
        EXPECT_TRUE(o.ended) << level << " did not end in " << o.steps / STEPS_PER_SECOND << " s of play; "
                             << o.bricksLeft << " bricks left" << o.situation;
        if (!o.ended)
            continue;
        EXPECT_EQ(o.bricksLeft, 0) << level << " ended with bricks left";
        EXPECT_EQ(o.next, levelName(n + 1)) << "the level after " << level;
    }
}

// Runs of five levels (the last run is level100 alone).
std::vector<LevelRun> roadRuns()
{
    std::vector<LevelRun> runs;
    for (int first = 0; first <= 100; first += LEVELS_PER_RUN)
        runs.push_back(LevelRun{first, std::min(first + LEVELS_PER_RUN - 1, 100)});
    return runs;
}

std::string runName(const ::testing::TestParamInfo<LevelRun> &info)
{
    return levelName(info.param.first) + "to" + levelName(info.param.last).substr(5);
}

INSTANTIATE_TEST_SUITE_P(Road, RoadPlay, ::testing::ValuesIn(roadRuns()), runName);

} // namespace
