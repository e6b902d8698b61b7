// The shooter (level006) played in-process by a scripted pad: the field
// gives the ship room at the start, the caption says what to do, a shot
// that meets a ship destroys it for its points, the scores are drawn over
// the ships that fly under them, and the view carries the ship through the
// exit to the next level.
#include "game_fixture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/console_screen.h"
#include "kinds/state_bits.h"
#include "raster/raster.h"

namespace {

using gametest::entitiesOfKind;
using gametest::Game;
using gametest::instanceEntity;
using gametest::levelScript;

constexpr int FIRE_KEY = GLFW_KEY_RCTRL;
constexpr int DRONE_INSTANCE = 15;

class ShooterPlayThrough : public Game {
protected:
    // A game of one player ('1' in the menu), then the shooter loaded from
    // the console, until its ship is in play.
    void playShooter()
    {
        press('1');
        ASSERT_TRUE(reachLevel("level000", 900)) << "'1' did not start a game";
        consoleExecLine("g_loadLevel level006.level");
        ASSERT_TRUE(reachLevel("level006", 900));
        ASSERT_TRUE(framesUntil([&] { return ship() != nullptr; }, 600)) << "no ship in level006";
    }

    Entity *ship() { return gametest::playerOneEntity(); }

    // The ships that can destroy the player's: enemy ships and the drone
    // (a carrier has no attack).
    static std::vector<Entity *> hostiles()
    {
        std::vector<Entity *> found;
        for (Entity *e : entitiesOfKind(KIND_CRAFT))
            if ((e->flags & ENTITY_FLAG_PLAYER) == 0 && (e->status & ENTITY_STATUS_ATTACK) != 0)
                found.push_back(e);
        return found;
    }

    static bool insideField(const Vec4 &p, float margin)
    {
        const LevelManager *l = currentLevel;
        return p.x >= std::min(l->fieldMinX, l->fieldMaxX) - margin &&
               p.x <= std::max(l->fieldMinX, l->fieldMaxX) + margin &&
               p.y >= std::min(l->fieldMinY, l->fieldMaxY) - margin &&
               p.y <= std::max(l->fieldMinY, l->fieldMaxY) + margin;
    }

    // Left and Right for this frame: the ship steers under the lowest
    // hostile ship ahead that it still has time to shoot, and out of the
    // way of one close ahead; both let go while there is no ship.
    void steerShip()
    {
        glfw2FakeSetKey(GLFW_KEY_LEFT, 0);
        glfw2FakeSetKey(GLFW_KEY_RIGHT, 0);
        Entity *s = ship();
        if (s == nullptr)
            return;
        std::vector<Entity *> alive;
        for (Entity *e : hostiles())
            if ((e->stateBits & (STATE_HIT | STATE_DEAD)) == 0)
                alive.push_back(e);
        gametest::steerShipAmong(s, alive);
    }

    // The pad each frame: fire held, the ship steered.
    void aimAndFire()
    {
        perFrame = [this] {
            glfw2FakeSetKey(FIRE_KEY, 1);
            steerShip();
        };
    }

    // What one frame did to the shots and the ships: the ones hit in it.
    struct Hits {
        std::vector<Entity *> shots, ships;
    };
    Hits frameHits()
    {
        auto hitNow = [&](uint32_t kind) {
            std::vector<Entity *> now;
            for (Entity *e : entitiesOfKind(kind))
                if ((e->stateBits & (STATE_HIT | STATE_DEAD)) != 0 && (e->flags & ENTITY_FLAG_PLAYER) == 0)
                    now.push_back(e);
            return now;
        };
        auto before = [&](uint32_t kind) {
            std::map<Entity *, bool> was;
            for (Entity *e : hitNow(kind))
                was[e] = true;
            return was;
        };
        std::map<Entity *, bool> shotsBefore = before(KIND_PROJECTILE), shipsBefore = before(KIND_CRAFT);
        frames(1);
        Hits hits;
        for (Entity *e : hitNow(KIND_PROJECTILE))
            if (!shotsBefore.count(e))
                hits.shots.push_back(e);
        for (Entity *e : hitNow(KIND_CRAFT))
            if (!shipsBefore.count(e))
                hits.ships.push_back(e);
        return hits;
    }
};

// For the first four seconds nothing that can destroy the ship is in the
// view's play field, wherever the pad flies the ship in it; meanwhile the
// caption (the goal, then the keys) lies in view above the ship.
TEST_F(ShooterPlayThrough, TheShipHasRoomAtTheStartAndTheCaptionSaysWhatToDo)
{
    playShooter();
    // The view's field, once its camera has taken the ship in.
    ASSERT_TRUE(framesUntil([&] { return insideField(ship()->position, 0.0f); }, 10));
    for (int instance : {5, 6}) {
        Entity *caption = instanceEntity(instance);
        ASSERT_NE(caption, nullptr) << "no caption piece " << instance;
        EXPECT_TRUE(insideField(caption->position, 0.0f)) << instance;
        EXPECT_GT(caption->position.y, ship()->position.y + 600.0f) << instance;
    }
    for (int frame = 0; frame < 240; frame++) {
        for (Entity *e : hostiles())
            ASSERT_FALSE(insideField(e->position, 100.0f))
                << "at " << frame / 60.0 << " s a ship that destroys the player's is in view at " << e->position.x
                << ", " << e->position.y << (e->instance == DRONE_INSTANCE ? " (the drone)" : "");
        frames(1);
    }
}

// A scripted pad shoots the ships coming down the field: every shot that
// a ship destroys has hit that ship (none is lost on a ship that goes on
// flying), each ship hit is destroyed, and the score rises by exactly the
// points of the ships hit, frame by frame.
TEST_F(ShooterPlayThrough, AShotThatMeetsAShipDestroysItForItsPoints)
{
    playShooter();
    aimAndFire();
    std::map<Entity *, int> destroyedAfter; // a ship hit: frames until it is gone
    int shipsHit = 0;
    uint32_t points = 0;
    for (int frame = 0; frame < 1500 && shipsHit < 6 && levelScript() == "level006"; frame++) {
        uint32_t score = currentLevel->playerScore[0];
        Hits hits = frameHits();
        uint32_t worth = 0;
        for (Entity *s : hits.ships) {
            worth += (uint32_t)s->points;
            destroyedAfter[s] = 0;
        }
        for (Entity *shot : hits.shots) {
            bool hitOne = false;
            for (Entity *s : hits.ships)
                hitOne = hitOne || std::hypot(s->position.x - shot->position.x, s->position.y - shot->position.y) < 250.0f;
            EXPECT_TRUE(hitOne) << "frame " << frame << ": the shot at " << shot->position.x << ", "
                                << shot->position.y << " was destroyed by a ship it did not hit";
        }
        EXPECT_EQ(currentLevel->playerScore[0] - score, worth) << "frame " << frame;
        shipsHit += (int)hits.ships.size();
        points += worth;
        for (auto it = destroyedAfter.begin(); it != destroyedAfter.end();) {
            if (!isEntityActive(it->first) || (it->first->stateBits & (STATE_HIT | STATE_DEAD)) == 0) {
                it = destroyedAfter.erase(it);
                continue;
            }
            EXPECT_LT(++it->second, 120) << "a ship hit " << it->second << " frames ago is still there";
            ++it;
        }
    }
    perFrame = nullptr;
    releaseAllKeys();
    EXPECT_GE(shipsHit, 6) << "the ships shot down";
    EXPECT_GE(points, 6u * 300u);
}

// The pixels of a box of the screen (origin at the top left) in the frame
// the main loop just drew, and which of them the overlay's texts drew: the
// box is read once as drawn and once from the next frame drawn without
// the texts, the game paused meanwhile so that the view holds still.
struct BoxPixels {
    std::vector<uint8_t> rgb;     // without the texts
    std::vector<bool> letters;    // drawn by a text
};

void skipText(float, float, float, float, float, const char *) {}
void skipTextGradient(float, float, const int *, const int *, const char *) {}

// Where the overlay placed each text of a frame (pixels, top left origin).
std::map<std::string, std::pair<int, int>> placedTexts;
ConsoleDrawInterface realDraw;
void placeText(float x, float y, float r, float g, float b, const char *text)
{
    placedTexts[text] = {(int)x, (int)y};
    realDraw.drawText(x, y, r, g, b, text);
}
void placeTextGradient(float x, float y, const int *top, const int *bottom, const char *text)
{
    placedTexts[text] = {(int)x, (int)y};
    realDraw.drawTextGradient(x, y, top, bottom, text);
}

// The scores' rows stand from the top of the screen down (the player's
// label and the title at its top row). Flown up to the top left corner of
// the view, the ship lies under the scores: they are drawn over it, their
// letters as whole as over the night sky, and no panel hides it.
TEST_F(ShooterPlayThrough, TheScoresAreDrawnOverTheShipsUnderThem)
{
    playShooter();
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    ASSERT_GT(mode.width, 0);
    // The player's block: from the label's row down to the score's, as wide
    // as its widest text, from 24 pixels in.
    const int left = 24, right = 24 + getTextWidth("0000000");
    const int top = 0, bottom = (int)(0.12f * (float)mode.height) + getFontHeight();
    const int w = right - left, h = bottom - top;
    auto readBox = [&] {
        std::vector<uint8_t> rgb((size_t)w * (size_t)h * 3);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(left, mode.height - bottom, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    };
    auto box = [&] {
        BoxPixels b;
        currentLevel->levelFlags |= LEVEL_FLAG_PAUSE;
        realDraw = screenState.draw;
        screenState.draw.drawText = placeText;
        screenState.draw.drawTextGradient = placeTextGradient;
        placedTexts.clear();
        frames(1);
        std::vector<uint8_t> with = readBox();
        screenState.draw.drawText = skipText;
        screenState.draw.drawTextGradient = skipTextGradient;
        frames(1);
        screenState.draw = realDraw;
        currentLevel->levelFlags &= ~LEVEL_FLAG_PAUSE;
        b.rgb = readBox();
        b.letters.resize((size_t)w * h);
        for (size_t i = 0; i < b.letters.size(); i++)
            b.letters[i] = memcmp(&with[3 * i], &b.rgb[3 * i], 3) != 0;
        return b;
    };
    auto shipBlue = [](const BoxPixels &b) {
        int blue = 0;
        for (size_t i = 0; i + 2 < b.rgb.size(); i += 3)
            blue += b.rgb[i + 2] > 140 && b.rgb[i + 2] > b.rgb[i] + 80;
        return blue;
    };
    glfw2FakeSetKey(GLFW_KEY_UP, 1);
    glfw2FakeSetKey(GLFW_KEY_LEFT, 1);
    frames(200);
    BoxPixels over = box();
    auto row = [&](float fy) { return (int)((float)mode.height * fy); };
    const std::pair<std::string, int> rows[] = {{"PLAYER 1", row(0.0f)},  {"LIVES 03", row(0.04f)},
                                                {"SCoRE", row(0.08f)},     {"0000000", row(0.12f)},
                                                {"HIGH-SCoRE", row(0.0f)}, {std::to_string(currentLevel->bestScore), row(0.04f)}};
    for (const auto &r : rows) {
        ASSERT_EQ(placedTexts.count(r.first), 1u) << r.first;
        EXPECT_EQ(placedTexts[r.first].second, r.second) << r.first;
    }
    EXPECT_EQ(placedTexts["PLAYER 1"].first, 24);
    ASSERT_NE(ship(), nullptr) << "the ship was lost";
    EXPECT_GT(shipBlue(over), 50) << "the ship does not lie under the scores";
    // Then down and away from them, over the night sky.
    releaseAllKeys();
    glfw2FakeSetKey(GLFW_KEY_DOWN, 1);
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
    frames(40);
    releaseAllKeys();
    BoxPixels sky = box();
    ASSERT_EQ(shipBlue(sky), 0) << "the ship is still under the scores";
    int letters = (int)std::count(sky.letters.begin(), sky.letters.end(), true);
    ASSERT_GT(letters, 200) << "no scores drawn";
    int kept = 0;
    for (size_t i = 0; i < sky.letters.size(); i++)
        kept += sky.letters[i] && over.letters[i];
    EXPECT_GE(kept, letters * 98 / 100) << "of " << letters << " pixels of the scores' letters";
}

// Played to its end with the pad shooting and dodging, the view carries
// the ship through the exit band to the next level of the road, after some
// forty seconds of play (a level, not a passage of twenty).
TEST_F(ShooterPlayThrough, TheViewCarriesTheShipThroughTheExit)
{
    playShooter();
    aimAndFire();
    std::function<void()> aim = perFrame;
    int played = 0;
    perFrame = [&] {
        played++;
        aim();
    };
    bool left = framesUntil([] { return levelScript() != "level006"; }, 4000);
    perFrame = nullptr;
    releaseAllKeys();
    ASSERT_TRUE(left) << "the level did not end";
    EXPECT_EQ(levelScript(), "level007") << "the level ended otherwise than by its exit";
    EXPECT_GT(played, 40 * 60) << "frames of play";
    EXPECT_GT(currentLevel->playerScore[0], 0u);
}

// How lit a piece of the field is where the frame just drawn shows it: the
// mean luminance of a small square of the back buffer around the screen
// point of its position in the focus camera's view; -1 when that point is
// not well inside the screen or lies under the scores.
int litLuminance(const Entity *e)
{
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    float sx = 0.0f, sy = 0.0f;
    if (!gametest::projectToScreen(e->position.x, e->position.y, e->position.z, &sx, &sy))
        return -1;
    const int half = 4;
    int x = (int)sx, y = mode.height - 1 - (int)sy; // y from the bottom row, as GL reads
    if (x < half + 8 || x >= mode.width - half - 8 || y < half + 8 || y >= (int)(0.8f * (float)mode.height))
        return -1;
    unsigned char rgb[(2 * half + 1) * (2 * half + 1) * 3];
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x - half, y - half, 2 * half + 1, 2 * half + 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    int sum = 0;
    for (size_t i = 0; i < sizeof rgb; i += 3)
        sum += (rgb[i] * 299 + rgb[i + 1] * 587 + rgb[i + 2] * 114) / 1000;
    return sum / (int)(sizeof rgb / 3);
}

// Played as a player plays it (Right Ctrl pressed every 0.15 s, the ship
// swept left and right and out of the way of the ships ahead) for more
// than 45 seconds, the view scrolling far up the field from where the
// level placed its lights: the player's ship, the rocks, the carriers and
// the enemy ships stay lit in their colours to the end as at the start,
// none turned into a dark shape against the sky.
TEST_F(ShooterPlayThrough, ThePiecesStayLitAsTheViewScrollsUpTheField)
{
    playShooter();
    int frame = 0;
    perFrame = [&] {
        frame++;
        glfw2FakeSetKey(FIRE_KEY, frame % 9 < 3 ? 1 : 0);
        steerShip();
        // Nothing to aim at or dodge: a sweep, two seconds each way.
        if (ship() != nullptr && glfwGetKey(GLFW_KEY_LEFT) == 0 && glfwGetKey(GLFW_KEY_RIGHT) == 0)
            glfw2FakeSetKey((frame / 120) % 2 != 0 ? GLFW_KEY_RIGHT : GLFW_KEY_LEFT, 1);
    };
    // The pieces of a kind in view, each read where it shows, brightest of
    // them kept (a shot or a burst may pass over one).
    enum Piece { SHIP, ROCK, CARRIER, ENEMY, PIECES };
    const char *names[PIECES] = {"the player's ship", "a rock", "a carrier", "an enemy ship"};
    auto pieceOf = [&](const Entity *e) {
        if (e == ship())
            return (e->stateBits & (STATE_HIT | STATE_DEAD | STATE_START)) == 0 ? SHIP : PIECES;
        if ((e->stateBits & (STATE_HIT | STATE_DEAD)) != 0)
            return PIECES;
        if (e->kind == KIND_SETTING && e->instance >= 20 && e->instance <= 33)
            return ROCK;
        if (e->kind == KIND_CRAFT && e->instance >= 10 && e->instance <= 18 && e->instance != DRONE_INSTANCE)
            return CARRIER;
        if (e->kind == KIND_CRAFT && e->instance < 0 && (e->status & ENTITY_STATUS_ATTACK) != 0)
            return ENEMY;
        return PIECES;
    };
    int first[PIECES] = {-1, -1, -1, -1}, last[PIECES] = {-1, -1, -1, -1};
    int darkest[PIECES] = {256, 256, 256, 256}, darkAt[PIECES] = {0, 0, 0, 0}, lastAt[PIECES] = {0, 0, 0, 0};
    const int seconds = 47;
    for (int second = 1; second <= seconds && levelScript() == "level006"; second++) {
        frames(60);
        int lit[PIECES] = {-1, -1, -1, -1};
        for (uint32_t kind : {KIND_CRAFT, KIND_SETTING})
            for (Entity *e : entitiesOfKind(kind)) {
                Piece piece = pieceOf(e);
                if (piece != PIECES)
                    lit[piece] = std::max(lit[piece], litLuminance(e));
            }
        for (int k = 0; k < PIECES; k++) {
            if (lit[k] < 0)
                continue;
            if (first[k] < 0)
                first[k] = lit[k];
            last[k] = lit[k];
            lastAt[k] = second;
            if (lit[k] < darkest[k]) {
                darkest[k] = lit[k];
                darkAt[k] = second;
            }
        }
    }
    perFrame = nullptr;
    releaseAllKeys();
    ASSERT_EQ(levelScript(), "level006") << "the level ended before " << seconds << " s";
    std::string lights;
    for (int instance : {7, 8})
        lights += " light " + std::to_string(instance) + (instanceEntity(instance) ? " alive;" : " gone;");
    // A lit piece reads from some 60 to 180 as the ship banks and the
    // rocks turn; one without a light is black but for its glowing parts.
    for (int k = 0; k < PIECES; k++) {
        ASSERT_GE(first[k], 0) << names[k] << " never seen";
        EXPECT_GT(first[k], 40) << names[k] << " is not lit at the start";
        EXPECT_GE(darkest[k] * 3, first[k]) << names[k] << " lit " << first[k] << " when first seen, " << darkest[k]
                                            << " at " << darkAt[k] << " s, " << last[k] << " at the end;"
                                            << lights;
        EXPECT_GE(last[k] * 3, first[k]) << names[k] << " at the end;" << lights;
    }
    // The enemy ships may all be shot down by then; the rest is in view.
    for (int k : {SHIP, ROCK, CARRIER})
        EXPECT_GE(lastAt[k], seconds - 2) << names[k] << " last seen at " << lastAt[k] << " s";
}

} // namespace
