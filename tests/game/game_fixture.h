// The whole game in this process: started as the program starts (initGame)
// on a window under the virtual display, with the real data set and the
// test's levels (the archive appended to GAME_PROGRAM, the SID tunes copied
// from GAME_ROOT into its folder), keys and characters from the
// GLFW fake, and the main loop stepped frame by frame on a clock that moves
// only as the frame pacing asks, so each frame runs exactly one update step
// without waiting for the display.
//
// The game starts once per process, in a scratch folder that holds its
// drovek.cfg, the level music it renders and a high.score of START_TABLE's
// rows; every test begins back in the menu.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/startup.h"
#include "console/console.h"
#include "console/console_screen_local.h"
#include "entity/entity.h"
#include "entity/entity_lib.h"
#include "kinds/camera.h"
#include "kinds/scroll.h"
#include "level/high_scores.h"
#include "level/instances.h"
#include "level/level.h"
#include "port/glfw2.h"
#include "port/glfw2_fake.h"
#include "raster/raster.h"
#include "support/patient_connection.h"
#include "support/score_file_writer.h"
#include "support/temp_dir.h"
#include "app/frame_timer.h"

namespace gametest {

// The game's clock from the menu's first frame on: it goes on from the real
// clock's reading, moves by what the pacing sleeps, and a little at every
// read so that its spinning waits end.
inline double gameClockNow = 0.0;
inline double gameClock()
{
    gameClockNow += 1e-5;
    return gameClockNow;
}
inline void gameSleep(double seconds)
{
    if (seconds > 0.0)
        gameClockNow += seconds;
}

// The scratch folder the game runs in: the process's current directory
// from its start on (its data folders hang from it).
inline std::string &gameFolder()
{
    static std::string folder;
    return folder;
}

// The frame timer right after the start-up and after each of the main
// loop's first two frames, and the game clock's readings around the first.
struct StartFrames {
    FrameTimerView loaded, switched, first, second; // switched: on the tests' clock
    double firstBegins, firstEnds;
};
inline StartFrames startFrames;

// The high-score table the game finds in its folder at the start.
inline const std::vector<testsupport::ScoreRowSpec> START_TABLE = {
    {9000, "VESNA", 7}, {8000, "OTTO", 6},  {7000, "MIRA", 5},  {6000, "KAREL", 4}, {5000, "ZORA", 4},
    {4000, "IVAN", 3},  {3000, "LADA", 2},  {2000, "PETR", 2},  {1000, "JANA", 1},  {500, "EMIL", 1}};

// Starts the game once for this process; false (with the reason as a
// failure) when it did not start.
inline bool startGameOnce()
{
    static int started = -1;
    if (started >= 0)
        return started == 1;
    started = 0;
    static testsupport::TempDir scratch;
    gameFolder() = scratch.path();
    if (chdir(gameFolder().c_str()) != 0) {
        ADD_FAILURE() << "cannot enter " << gameFolder();
        return false;
    }
    // The level music the data build wrote beside the program.
    std::error_code error;
    std::filesystem::copy(GAME_ROOT, gameFolder(), std::filesystem::copy_options::recursive, error);
    if (error || !std::filesystem::exists("level000.sid")) {
        ADD_FAILURE() << "no level music copied from " << GAME_ROOT << ": " << error.message();
        return false;
    }
    testsupport::ScoreFileSpec scores;
    scores.payload = testsupport::scoreTableBytes(START_TABLE);
    scores.scramble = HIGH_SCORE_SCRAMBLE;
    std::vector<uint8_t> file = testsupport::buildScoreFile(scores);
    if (!testsupport::writeFile("high.score", file.data(), file.size())) {
        ADD_FAILURE() << "cannot write high.score in " << gameFolder();
        return false;
    }
    setGameArchiveFile(GAME_PROGRAM);
    // The window library starts with patience; initGame then finds it
    // started.
    if (!testsupport::connectPatiently(glfwInit)) {
        ADD_FAILURE() << "no display";
        return false;
    }
    if (!initGame("drovek test")) {
        ADD_FAILURE() << "initGame failed";
        return false;
    }
    startFrames.loaded = getFrameTimerView();
    gameClockNow = glfwGetTime();
    setFrameClock(gameClock);
    setFrameSleep(gameSleep);
    startFrames.switched = getFrameTimerView();
    startFrames.firstBegins = gameClockNow;
    runMainLoopFrame();
    startFrames.firstEnds = gameClockNow;
    startFrames.first = getFrameTimerView();
    runMainLoopFrame();
    startFrames.second = getFrameTimerView();
    glfw2FakeEnable(1);
    started = 1;
    return true;
}

// What the console holds (every message printed since the start).
inline std::string consoleText()
{
    return std::string(screenState.text, (size_t)screenState.textLength);
}

// The level's loaded script without its extension ("level000", "test" for
// the menu), "" when none: a level loaded by the flow's level names its
// script without the extension, one loaded by its file with it.
inline std::string levelScript()
{
    std::string name = currentLevel ? std::string(currentLevel->script.loadedScriptName) : std::string();
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".script") == 0)
        name.resize(name.size() - 7);
    return name;
}

// The live entity of a placed instance, nullptr when none.
inline Entity *instanceEntity(int instance)
{
    InstanceRecord *record = getInstanceRecord(instance);
    Entity *e = record ? record->entity : nullptr;
    return isEntityActive(e) ? e : nullptr;
}

// The live entity of player 1's instance (the bar, the ship or the hero),
// nullptr when none.
inline Entity *playerOneEntity()
{
    return currentLevel != nullptr ? instanceEntity(currentLevel->playerInstance[0]) : nullptr;
}

inline std::vector<Entity *> entitiesOfKind(uint32_t kind)
{
    std::vector<Entity *> found;
    Entity **list = getEntityList();
    int count = getEntityCount();
    for (int i = 0; i < count; i++)
        if (isEntityActive(list[i]) && list[i]->kind == kind)
            found.push_back(list[i]);
    return found;
}

// The ball in play nearest to the bar's line (the lowest), nullptr when
// none is in play.
inline Entity *lowestBall()
{
    Entity *best = nullptr;
    for (Entity *e : entitiesOfKind(KIND_PROJECTILE))
        if (best == nullptr || e->position.y < best->position.y)
            best = e;
    return best;
}

// The screen pixel (origin at the top left) of a point of the world in the
// focus camera's view of the frame just drawn; false behind the eye.
inline bool projectToScreen(float x, float y, float z, float *sx, float *sy)
{
    const float *mv = currentLevel->focusModelview.m;
    const float *pr = currentLevel->focusProjection.m;
    float eye[4], clip[4];
    for (int k = 0; k < 4; k++)
        eye[k] = x * mv[k] + y * mv[4 + k] + z * mv[8 + k] + mv[12 + k];
    for (int k = 0; k < 4; k++)
        clip[k] = eye[0] * pr[k] + eye[1] * pr[4 + k] + eye[2] * pr[8 + k] + eye[3] * pr[12 + k];
    if (!(clip[3] > 0.0f))
        return false;
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    *sx = (clip[0] / clip[3] * 0.5f + 0.5f) * (float)mode.width;
    *sy = (0.5f - clip[1] / clip[3] * 0.5f) * (float)mode.height;
    return true;
}

// The shooter's autopilot: Left or Right (set here, both let go first)
// steers the ship under the lowest of the hostile ships ahead that it still
// has time to shoot, and out of the way of one close ahead.
inline void steerShipAmong(const Entity *ship, const std::vector<Entity *> &hostiles)
{
    glfw2FakeSetKey(GLFW_KEY_LEFT, 0);
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
    const Entity *target = nullptr, *near = nullptr;
    for (const Entity *e : hostiles) {
        float above = e->position.y - ship->position.y;
        if (above > -100.0f && above < 450.0f && std::fabs(e->position.x - ship->position.x) < 250.0f)
            near = e;
        else if (above >= 450.0f && (target == nullptr || e->position.y < target->position.y))
            target = e;
    }
    float dx = near != nullptr     ? (near->position.x > ship->position.x ? -1.0f : 1.0f) * 100.0f
               : target != nullptr ? target->position.x - ship->position.x
                                   : 0.0f;
    if (dx > 15.0f)
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
    else if (dx < -15.0f)
        glfw2FakeSetKey(GLFW_KEY_LEFT, 1);
}

// Why the level's instances cannot spawn ("" when they can): the focus
// camera spawns what stands in its follow box, which is empty while the
// camera's configuration gives no follow factors.
inline std::string followBoxMissing()
{
    CameraEntity *camera = asCamera(currentLevel ? currentLevel->focusEntity : nullptr);
    if (camera == nullptr)
        return "the level has no focus camera";
    if (camera->followFactors[0] == 0.0f && camera->followFactors[1] == 0.0f && camera->followFactors[2] == 0.0f)
        return std::string("the camera of ") + levelScript() + " has no follow box (followFactors), so only it spawns";
    return "";
}

class Game : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startGameOnce()) << "the game did not start";
        releaseAllKeys();
        if (levelScript() != "test") {
            consoleExecLine("g_loadLevel menu.level");
            frames(2);
        }
        ASSERT_EQ(levelScript(), "test") << consoleText();
        // The menu takes keys once it has faded in and its pieces step: a
        // test that comes back to it from a game lets it settle first.
        frames(90);
    }

    void TearDown() override { releaseAllKeys(); }

    // Runs n frames of the main loop (one update step each).
    void frames(int n)
    {
        for (int i = 0; i < n && glfwGetWindowParam(GLFW_OPENED); i++) {
            glfw2FakeSetTime(gameClockNow);
            if (perFrame)
                perFrame();
            runMainLoopFrame();
        }
    }

    // Runs frames until done() holds (checked before each frame); false
    // when it still does not after `limit` frames.
    bool framesUntil(const std::function<bool()> &done, int limit)
    {
        for (int i = 0; i < limit; i++) {
            if (done())
                return true;
            frames(1);
        }
        return done();
    }

    // A key held for a few frames, then let go.
    void press(int key, int held = 3)
    {
        glfw2FakeSetKey(key, 1);
        frames(held);
        glfw2FakeSetKey(key, 0);
        frames(2);
    }

    // A character typed: the window system's character and its key.
    void typeCharacter(char c)
    {
        glfw2FakeHostChar((unsigned char)c);
        glfw2FakeSetKey(c, 1);
        frames(2);
        glfw2FakeSetKey(c, 0);
        frames(2);
    }

    void releaseAllKeys()
    {
        for (int key = 0; key < 512; key++)
            glfw2FakeSetKey(key, 0);
    }

    // Lets the level's flow finish a switch: frames until the loaded
    // script is `script`.
    bool reachLevel(const std::string &script, int limit)
    {
        return framesUntil([&] { return levelScript() == script; }, limit);
    }

    // Called before each frame while set (the bar's steering).
    std::function<void()> perFrame;
};

} // namespace gametest
