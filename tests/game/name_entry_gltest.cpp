// The name entry after a game: the launch key a player still presses as the
// last ball falls (hammered, or held with the keyboard's key repeat) types
// nothing into the name; letters typed afterwards make it.
#include "game_fixture.h"

#include <string>

#include "level/overlay.h"

namespace {

using gametest::entitiesOfKind;
using gametest::Game;
using gametest::levelScript;

// GLFW 3's key code of the space bar, as the window system reports it.
constexpr int HOST_KEY_SPACE = 32;

class NameEntry : public Game {
protected:
    // The bar, kept away from the ball so that the ball is lost.
    void avoidTheBall()
    {
        Entity *bar = gametest::playerOneEntity();
        std::vector<Entity *> balls = entitiesOfKind(KIND_PROJECTILE);
        bool right = false, left = false;
        if (bar != nullptr && !balls.empty()) {
            right = balls[0]->position.x < bar->position.x;
            left = !right;
        }
        glfw2FakeSetKey(GLFW_KEY_RIGHT, right);
        glfw2FakeSetKey(GLFW_KEY_LEFT, left);
    }

    // Space hammered: down three frames, up three; each press types its
    // space as the window system does.
    void hammerSpace(int frame)
    {
        bool down = frame % 6 < 3;
        if (down && frame % 6 == 0)
            glfw2FakeHostChar(' ');
        glfw2FakeSetKey(GLFW_KEY_SPACE, down);
    }

    // Space held: after its press, the keyboard repeats it every other
    // frame, each repeat a key event and its space.
    void holdSpace(int frame)
    {
        if (!glfwGetKey(GLFW_KEY_SPACE)) {
            glfw2FakeHostKey(HOST_KEY_SPACE, 1);
            glfw2FakeHostChar(' ');
        } else if (frame % 2 == 0) {
            glfw2FakeHostKey(HOST_KEY_SPACE, 2);
            glfw2FakeHostChar(' ');
        }
    }

    static bool entryBegun()
    {
        return levelScript() == "high" && (int8_t)currentLevel->nameEntryRow[0] >= 0 &&
               getOverlayState()->nameClearPending == 0;
    }
};

// A game of one life whose score enters the table: its ball is lost while
// Space is pressed, through the game over and into the name entry (for
// most of its first second when hammered, for two seconds when held);
// the name is still empty and waits for its letters.
TEST_F(NameEntry, SpaceFromPlayTypesNothing)
{
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "Space held" : "Space hammered");
        if (levelScript() != "test") {
            consoleExecLine("g_loadLevel menu.level");
            ASSERT_TRUE(reachLevel("test", 600));
            frames(90);
        }
        press('1');
        ASSERT_TRUE(reachLevel("level000", 900));
        currentLevel->playerLives[0] = 1;
        currentLevel->playerScore[0] = 4200;
        int frame = 0, entryFrames = 0;
        perFrame = [&] {
            frame++;
            avoidTheBall();
            bool gameOver = (currentLevel->levelFlags & LEVEL_FLAG_EXIT) != 0 || levelScript() == "high";
            if (held && gameOver)
                holdSpace(frame);
            else
                hammerSpace(frame);
        };
        ASSERT_TRUE(framesUntil(entryBegun, 20000)) << "no name entry; level " << levelScript();
        int row = (int8_t)currentLevel->nameEntryRow[0];
        entryFrames = held ? 120 : 50;
        frames(entryFrames);
        perFrame = nullptr;
        if (held)
            glfw2FakeHostKey(HOST_KEY_SPACE, 0);
        releaseAllKeys();
        frames(2);
        EXPECT_EQ((int8_t)currentLevel->nameEntryRow[0], row) << "the entry ended";
        EXPECT_EQ(std::string(currentLevel->highScores.rows[row].name, 6), std::string(6, '\0'));
        for (char c : std::string("ROBOT"))
            typeCharacter(c);
        press(GLFW_KEY_ENTER);
        EXPECT_EQ(std::string(currentLevel->highScores.rows[row].name), "ROBOT");
        EXPECT_LT((int8_t)currentLevel->nameEntryRow[0], 0);
    }
}

// After its first second a space is a letter of the name like any other,
// typed by the key table or by the window system.
TEST_F(NameEntry, ASpaceLaterIsPartOfTheName)
{
    press('1');
    ASSERT_TRUE(reachLevel("level000", 900));
    currentLevel->playerLives[0] = 1;
    currentLevel->playerScore[0] = 4200;
    perFrame = [&] { avoidTheBall(); };
    ASSERT_TRUE(framesUntil(entryBegun, 20000)) << "no name entry; level " << levelScript();
    perFrame = nullptr;
    releaseAllKeys();
    int row = (int8_t)currentLevel->nameEntryRow[0];
    frames(60);
    for (char c : std::string("AB CD"))
        typeCharacter(c);
    press(GLFW_KEY_SPACE);
    EXPECT_EQ(std::string(currentLevel->highScores.rows[row].name, 6), "AB CD ");
    EXPECT_LT((int8_t)currentLevel->nameEntryRow[0], 0) << "the sixth character ends the entry";
}

} // namespace
