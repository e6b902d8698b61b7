// The monitor settings played in-process: the monitor command turns the open
// window, the landscape setting keeps the arcade field's height and widens
// it (the whole grid, the bar and its walls in view, a launched ball in
// play, the bar reaching both walls of the wider field), the menu and the
// high-score page show whole in it, and in both settings every brick is
// drawn with its outline while the in-game display sits on the empty ground.
#include "game_fixture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/game_commands.h"
#include "engine/object.h"
#include "entity/slot_pool.h"
#include "raster/raster.h"

namespace {

using gametest::entitiesOfKind;
using gametest::Game;
using gametest::instanceEntity;
using gametest::levelScript;

constexpr int FIRST_BRICK = 1100, BRICKS = 22 * 15, BRICK_COLUMNS = 15;
constexpr float BRICK_TOP = 33.0f; // the height of a brick's top face
constexpr int FLOOR_INSTANCE = 1500; // the floor under the field

struct Rgb {
    int r, g, b;
    int luminance() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};

// The frame the main loop just drew (its back buffer), top row first.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    static Frame read()
    {
        Frame f;
        VideoModeInfo mode{};
        znGetVideoModeInfo(&mode);
        f.width = mode.width;
        f.height = mode.height;
        std::vector<unsigned char> rows((size_t)f.width * f.height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, f.width, f.height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        f.rgb.resize(rows.size());
        size_t line = (size_t)f.width * 3;
        for (int y = 0; y < f.height; y++)
            std::copy_n(&rows[(size_t)(f.height - 1 - y) * line], line, &f.rgb[(size_t)y * line]);
        return f;
    }

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    Rgb at(int x, int y) const
    {
        const unsigned char *p = &rgb[((size_t)y * width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    }
};

// A text the overlay drew: its box in screen pixels.
struct TextBox {
    int x, y, width, height;
    std::string text;
};

std::vector<TextBox> drawnTexts;
ConsoleDrawInterface realDraw;

void recordText(float x, float y, const char *text)
{
    drawnTexts.push_back(TextBox{(int)x, (int)y, getTextWidth(text), getFontHeight(), text});
}
void recordingDrawText(float x, float y, float r, float g, float b, const char *text)
{
    recordText(x, y, text);
    realDraw.drawText(x, y, r, g, b, text);
}
void recordingDrawTextGradient(float x, float y, const int top[3], const int bottom[3], const char *text)
{
    recordText(x, y, text);
    realDraw.drawTextGradient(x, y, top, bottom, text);
}
void skipText(float, float, float, float, float, const char *) {}
void skipTextGradient(float, float, const int *, const int *, const char *) {}

class Landscape : public Game {
protected:
    void TearDown() override
    {
        perFrame = nullptr;
        consoleExecLine("g_monitor ZN_ARCADE_MONITOR");
        frames(2);
        Game::TearDown();
    }

    // The landscape setting (the standard monitor with the 640 x 480 mode, as
    // a saved drovek.cfg sets it) or the arcade setting, a portrait window.
    void setLandscape(bool landscape)
    {
        if (landscape) {
            consoleExecLine("g_monitor ZN_STANDARD_MONITOR");
            consoleExecLine("g_videomode 0 640x480x24x60Hz");
        } else {
            consoleExecLine("g_monitor ZN_ARCADE_MONITOR");
        }
        frames(3);
        ASSERT_EQ(windowSize(), landscape ? std::make_pair(640, 480) : std::make_pair(480, 640));
    }

    static std::pair<int, int> windowSize()
    {
        int w = 0, h = 0;
        glfwGetWindowSize(&w, &h);
        return {w, h};
    }

    Entity *bar() { return instanceEntity(currentLevel->playerInstance[0]); }

    static bool project(float x, float y, float z, float *sx, float *sy)
    {
        return gametest::projectToScreen(x, y, z, sx, sy);
    }

    static bool onScreen(float x, float y, float z)
    {
        VideoModeInfo mode{};
        znGetVideoModeInfo(&mode);
        float sx = 0, sy = 0;
        return project(x, y, z, &sx, &sy) && sx >= 0 && sy >= 0 && sx <= (float)mode.width &&
               sy <= (float)mode.height;
    }

    // '1' in the menu, then the level given from the console; the bar with
    // its ball waiting on it.
    void playLevel(const std::string &level)
    {
        if (currentLevel->gameType == GAME_DEMO) {
            press('1');
            ASSERT_TRUE(reachLevel("level000", 900)) << levelScript();
        }
        if (levelScript() != level) {
            consoleExecLine(("g_loadLevel " + level + ".level").c_str());
            ASSERT_TRUE(reachLevel(level, 900)) << levelScript();
        }
        ASSERT_TRUE(framesUntil([&] { return bar() != nullptr && !entitiesOfKind(KIND_PROJECTILE).empty(); }, 600))
            << "no bar and ball on " << level;
        frames(90);
    }

    std::vector<Entity *> bricks()
    {
        std::vector<Entity *> found;
        for (int i = FIRST_BRICK; i < FIRST_BRICK + BRICKS; i++)
            if (Entity *e = instanceEntity(i))
                found.push_back(e);
        return found;
    }

    // The side walls of the field's frame: the settings standing level with
    // the field beyond its sides.
    Entity *sideWall(bool left)
    {
        for (Entity *e : entitiesOfKind(KIND_SETTING)) {
            bool level = e->position.y > currentLevel->fieldMinY && e->position.y < currentLevel->fieldMaxY;
            if (level && (left ? e->position.x < currentLevel->fieldMinX : e->position.x > currentLevel->fieldMaxX))
                return e;
        }
        return nullptr;
    }

    // Two frames of the same moment (the bar waiting with its ball): one as
    // drawn, one without the overlay's texts, whose boxes are recorded.
    void framesWithAndWithoutTexts(Frame &with, Frame &without, std::vector<TextBox> &texts)
    {
        realDraw = screenState.draw;
        ConsoleDrawInterface draw = realDraw;
        draw.drawText = recordingDrawText;
        draw.drawTextGradient = recordingDrawTextGradient;
        screenState.draw = draw;
        drawnTexts.clear();
        frames(1);
        with = Frame::read();
        texts = drawnTexts;
        draw.drawText = skipText;
        draw.drawTextGradient = skipTextGradient;
        screenState.draw = draw;
        frames(1);
        without = Frame::read();
        screenState.draw = realDraw;
    }
};

// g_monitor lays the open window out for the monitor: the arcade monitor
// turns the 640 x 480 mode on its side, the standard monitor turns it back
// to landscape, emulation keeps the landscape window with a 3:4 screen in
// it; the game's mode and the level's view follow each switch, and a mode
// set on the standard monitor is a landscape window.
TEST_F(Landscape, TheMonitorCommandReshapesTheOpenWindow)
{
    struct Case {
        const char *command;
        int windowWidth, windowHeight;
        int screenWidth, screenHeight;
        float aspect;
    } cases[] = {
        {"g_monitor ZN_STANDARD_MONITOR", 640, 480, 640, 480, 0.75f},
        {"g_monitor ZN_ARCADE_MONITOR", 480, 640, 480, 640, 4.0f / 3.0f},
        {"g_monitor ZN_ARCADE_EMULATION_MONITOR", 640, 480, 360, 480, 4.0f / 3.0f},
        {"g_monitor ZN_STANDARD_MONITOR", 640, 480, 640, 480, 0.75f},
        {"g_videomode 0 640x480x24x60Hz", 640, 480, 640, 480, 0.75f},
        {"g_monitor ZN_ARCADE_MONITOR", 480, 640, 480, 640, 4.0f / 3.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        consoleExecLine(c.command);
        frames(3);
        ASSERT_TRUE(glfwGetWindowParam(GLFW_OPENED));
        EXPECT_EQ(windowSize(), std::make_pair(c.windowWidth, c.windowHeight));
        VideoModeInfo mode{};
        znGetVideoModeInfo(&mode);
        EXPECT_EQ(mode.width, c.screenWidth);
        EXPECT_EQ(mode.height, c.screenHeight);
        EXPECT_EQ(gameSettings.mode.width, c.screenWidth);
        EXPECT_EQ(gameSettings.mode.height, c.screenHeight);
        EXPECT_FLOAT_EQ(znGetProjectionAspect(), c.aspect);
        EXPECT_FLOAT_EQ(currentLevel->viewAspect, c.aspect);
    }
}

// Switched to landscape during a game, the field keeps its height and
// widens by the aspect: the whole grid and the bar stay in view, the walls
// and the exits move out with the field's sides, the bar reaches both walls
// (past the grid, into the wide empty sides), and a launched ball is in
// play rather than lost at once.
TEST_F(Landscape, TheWiderFieldPlays)
{
    playLevel("level000");
    const float arcadeWidth = currentLevel->fieldMaxX - currentLevel->fieldMinX;
    const float arcadeHeight = currentLevel->fieldMaxY - currentLevel->fieldMinY;
    setLandscape(true);
    frames(10);
    float width = currentLevel->fieldMaxX - currentLevel->fieldMinX;
    float height = currentLevel->fieldMaxY - currentLevel->fieldMinY;
    EXPECT_NEAR(height, arcadeHeight, arcadeHeight * 0.002f);
    EXPECT_NEAR(width, height / 0.75f, height * 0.002f) << "the arcade field was " << arcadeWidth;

    float gridLeft = 1e9f, gridRight = -1e9f;
    int outOfView = 0;
    for (Entity *b : bricks()) {
        outOfView += !onScreen(b->position.x, b->position.y, BRICK_TOP);
        gridLeft = std::min(gridLeft, b->position.x - 60.0f);
        gridRight = std::max(gridRight, b->position.x + 60.0f);
    }
    ASSERT_LT(gridLeft, gridRight) << "no bricks";
    EXPECT_EQ(outOfView, 0) << "bricks out of view";
    EXPECT_TRUE(onScreen(bar()->position.x, bar()->position.y, bar()->position.z));

    // The exits stand beyond the field's sides: the bar meets one only when
    // it slides out at the level's end.
    for (Entity *exit : entitiesOfKind(KIND_CHECKPOINT))
        EXPECT_TRUE(exit->position.x < currentLevel->fieldMinX - 100.0f ||
                    exit->position.x > currentLevel->fieldMaxX + 100.0f)
            << "an exit at " << exit->position.x << " in the field " << currentLevel->fieldMinX << ".."
            << currentLevel->fieldMaxX;

    // The bar, its ball still waiting on it, pushed against each wall.
    for (bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "right");
        int key = left ? GLFW_KEY_LEFT : GLFW_KEY_RIGHT;
        glfw2FakeSetKey(key, 1);
        frames(300);
        glfw2FakeSetKey(key, 0);
        frames(5);
        Entity *b = bar();
        ASSERT_NE(b, nullptr);
        float edge = left ? b->position.x - 100.0f : b->position.x + 100.0f;
        EXPECT_NEAR(edge, left ? currentLevel->fieldMinX : currentLevel->fieldMaxX, 2.0f);
        EXPECT_TRUE(left ? b->position.x < gridLeft : b->position.x > gridRight)
            << "the bar at " << b->position.x << " did not leave the grid's span " << gridLeft << ".." << gridRight;
        // The wall is drawn against the field's side, in view.
        Entity *wall = sideWall(left);
        const float *drawn = wall != nullptr ? znGetObjectTransform(getNodeSlot(wall->nodeChain, 0)->object, 0)
                                             : nullptr;
        if (drawn == nullptr) {
            ADD_FAILURE() << "no wall beside the field";
        } else {
            float inner = left ? drawn[12] + 10.0f : drawn[12] - 10.0f;
            EXPECT_NEAR(inner, edge, 2.0f) << "the wall is not drawn at the field's side";
            EXPECT_TRUE(onScreen(drawn[12], drawn[13], drawn[14]));
        }
        NodeSlot *node = getNodeSlot(b->nodeChain, 0);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->nodeFlags & NODE_OUT_OF_VIEW, 0) << "the bar at the wall is not drawn";
        EXPECT_EQ(levelScript(), "level000");
    }

    // Launched, the ball flies up the field and the life is kept.
    uint8_t lives = currentLevel->playerLives[0];
    press(GLFW_KEY_SPACE);
    frames(120);
    EXPECT_EQ(currentLevel->playerLives[0], lives) << "the launched ball was lost";
    EXPECT_EQ(levelScript(), "level000");
    std::vector<Entity *> balls = entitiesOfKind(KIND_PROJECTILE);
    ASSERT_FALSE(balls.empty());
    EXPECT_GT(balls[0]->position.y, currentLevel->fieldMinY);
    EXPECT_GT(balls[0]->position.y, bar()->position.y + 100.0f) << "the ball did not leave the bar";
}

// The menu and the high-score page seen through their cameras: the
// landscape screen keeps the arcade screen's height of view (only its sides
// widen), so the page's title stands wholly on the screen.
TEST_F(Landscape, TheMenuAndTheHighScorePageShowWhole)
{
    for (const char *script : {"test", "high"}) {
        SCOPED_TRACE(script);
        if (levelScript() != script) {
            consoleExecLine((std::string("g_loadLevel ") + script + ".level").c_str());
            ASSERT_TRUE(reachLevel(script, 900)) << levelScript();
        }
        frames(30);
        float arcadeScale = currentLevel->focusProjection.m[5];
        setLandscape(true);
        EXPECT_NEAR(currentLevel->focusProjection.m[5], arcadeScale, arcadeScale * 1e-3f);
        EXPECT_NEAR(currentLevel->focusProjection.m[0], arcadeScale * 0.75f, arcadeScale * 1e-3f);
        if (std::string(script) == "high") {
            int letters = 0;
            for (Entity *e : entitiesOfKind(KIND_SCROLL)) {
                letters++;
                EXPECT_TRUE(onScreen(e->position.x, e->position.y, e->position.z))
                    << "a letter of the title at " << e->position.x << ", " << e->position.z;
            }
            EXPECT_GT(letters, 5);
        }
        setLandscape(false);
    }
}

// In both settings, on the first level and on the last (whose crown reaches
// the top of the grid): every brick is in view and drawn apart from its
// neighbours by a dark outline, and every pixel the in-game display draws
// lies on the empty ground: on no brick, wall or bar (the floor under the
// field hidden, so that the ground is the level's clear colour).
TEST_F(Landscape, BricksShowTheirOutlinesAndTheDisplaySitsOnTheGround)
{
    struct Case {
        bool landscape;
        const char *level;
    } cases[] = {{false, "level000"}, {false, "level100"}, {true, "level100"}, {true, "level000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.landscape ? "landscape " : "arcade ") + c.level);
        setLandscape(c.landscape);
        playLevel(c.level);
        Entity *floor = instanceEntity(FLOOR_INSTANCE);
        ASSERT_NE(floor, nullptr);
        floor->status |= ENTITY_STATUS_HIDDEN_A;
        Frame with, without;
        std::vector<TextBox> texts;
        framesWithAndWithoutTexts(with, without, texts);
        ASSERT_EQ(with.width, without.width);

        // Outlines: between each brick and its right and lower neighbours
        // the picture goes dark, well below both bricks' own colour.
        int pairs = 0, merged = 0, outOfView = 0;
        std::string firstMerged;
        for (Entity *a : bricks()) {
            float ax = 0, ay = 0;
            if (!project(a->position.x, a->position.y, BRICK_TOP, &ax, &ay) || !with.inside((int)ax, (int)ay)) {
                outOfView++;
                continue;
            }
            int column = (a->instance - FIRST_BRICK) % BRICK_COLUMNS;
            for (int step : {1, BRICK_COLUMNS}) {
                Entity *b = step == 1 && column == BRICK_COLUMNS - 1 ? nullptr : instanceEntity(a->instance + step);
                float bx = 0, by = 0;
                if (b == nullptr || !project(b->position.x, b->position.y, BRICK_TOP, &bx, &by) ||
                    !with.inside((int)bx, (int)by))
                    continue;
                // Each brick's own colour, off its middle (a mark may sit
                // there) and off the line between the two.
                float dx = b->position.x - a->position.x, dy = b->position.y - a->position.y;
                float px = 0, py = 0, qx = 0, qy = 0;
                project(a->position.x + 0.25f * dx + 0.2f * dy, a->position.y + 0.25f * dy + 0.2f * dx, BRICK_TOP,
                        &px, &py);
                project(b->position.x - 0.25f * dx + 0.2f * dy, b->position.y - 0.25f * dy + 0.2f * dx, BRICK_TOP,
                        &qx, &qy);
                int own = std::min(with.at((int)px, (int)py).luminance(), with.at((int)qx, (int)qy).luminance());
                int darkest = 255;
                int n = (int)std::ceil(std::max(std::fabs(bx - ax), std::fabs(by - ay)));
                for (int i = 0; i <= n; i++) {
                    float t = n > 0 ? (float)i / (float)n : 0.0f;
                    Rgb p = with.at((int)(ax + t * (bx - ax)), (int)(ay + t * (by - ay)));
                    darkest = std::min(darkest, p.luminance());
                }
                pairs++;
                if (darkest * 2 < own)
                    continue;
                if (merged++ == 0)
                    firstMerged = std::to_string(a->instance) + " and " + std::to_string(b->instance) +
                                  " (darkest " + std::to_string(darkest) + ", their colour " + std::to_string(own) +
                                  ")";
            }
        }
        EXPECT_EQ(outOfView, 0) << "bricks out of view";
        EXPECT_GT(pairs, 10);
        EXPECT_EQ(merged, 0) << "of " << pairs << " neighbouring bricks merge without an outline, the first: "
                             << firstMerged;

        // The in-game display: what its texts change lies on the ground.
        const float *clear = currentLevel->mapblock.clearColour;
        const Rgb ground{(int)std::lround(clear[0] * 255), (int)std::lround(clear[1] * 255),
                         (int)std::lround(clear[2] * 255)};
        int drawn = 0, covering = 0;
        std::string first;
        for (const TextBox &t : texts) {
            for (int y = t.y; y < t.y + t.height; y++)
                for (int x = t.x; x < t.x + t.width; x++) {
                    if (!with.inside(x, y))
                        continue;
                    Rgb a = with.at(x, y), b = without.at(x, y);
                    if (a.r == b.r && a.g == b.g && a.b == b.b)
                        continue;
                    drawn++;
                    if (std::abs(b.r - ground.r) + std::abs(b.g - ground.g) + std::abs(b.b - ground.b) <= 12)
                        continue;
                    if (covering++ == 0)
                        first = "'" + t.text + "' at " + std::to_string(x) + ", " + std::to_string(y);
                }
        }
        EXPECT_GT(drawn, 500) << "the in-game display drew nothing";
        EXPECT_EQ(covering, 0) << "pixels of the display cover the field's pieces, the first: " << first;
    }
}

} // namespace
