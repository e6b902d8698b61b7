// The name entry after a game: the launch key a player still holds as the
// last ball falls (the keyboard repeating it) types nothing into the name;
// a key pressed on the page types its character from the entry's start;
// letters and erases are taken in the order they came.
#include "game_fixture.h"

#include <string>

#include "level/overlay.h"

namespace {

using gametest::entitiesOfKind;
using gametest::Game;
using gametest::levelScript;

// GLFW 3's key codes of the space bar and Backspace, as the window system
// reports them.
constexpr int HOST_KEY_SPACE = 32;
constexpr int HOST_KEY_BACKSPACE = 259;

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

    // A game of one life whose score enters the table, its ball launched
    // and lost, up to the first frame of its name entry; the row named, -1
    // when none.
    int reachNameEntry()
    {
        press('1');
        if (!reachLevel("level000", 900)) {
            ADD_FAILURE() << "'1' did not start a game";
            return -1;
        }
        currentLevel->playerLives[0] = 1;
        currentLevel->playerScore[0] = 4200;
        // Space launches the ball at once (left on the bar, it would wait
        // its own time).
        press(GLFW_KEY_SPACE);
        perFrame = [&] { avoidTheBall(); };
        bool begun = framesUntil(entryBegun, 20000);
        perFrame = nullptr;
        releaseAllKeys();
        if (!begun) {
            ADD_FAILURE() << "no name entry; level " << levelScript();
            return -1;
        }
        return (int8_t)currentLevel->nameEntryRow[0];
    }
};

// A game of one life whose score enters the table: its ball is lost while
// Space is pressed, through the game over and into the name entry. Held
// (the keyboard repeating it) for two seconds into the entry, it types
// nothing: the name is still empty and waits for its letters, and the
// Enter that ends it takes the page back to the menu. Hammered, each press
// made on the page is a space of the name from the entry's start: six end
// the entry.
TEST_F(NameEntry, SpaceHeldFromPlayTypesNothingAndPressedOnThePageTypesSpaces)
{
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "Space held" : "Space hammered");
        if (levelScript() != "test") {
            consoleExecLine("g_loadLevel menu.level");
            ASSERT_TRUE(reachLevel("test", 600));
        }
        // The menu takes keys once it has settled.
        frames(90);
        press('1');
        ASSERT_TRUE(reachLevel("level000", 900));
        currentLevel->playerLives[0] = 1;
        currentLevel->playerScore[0] = 4200;
        int frame = 0;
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
        frames(held ? 120 : 50);
        perFrame = nullptr;
        if (held)
            glfw2FakeHostKey(HOST_KEY_SPACE, 0);
        releaseAllKeys();
        frames(2);
        if (!held) {
            EXPECT_EQ(std::string(currentLevel->highScores.rows[row].name, 6), std::string(6, ' '));
            EXPECT_LT((int8_t)currentLevel->nameEntryRow[0], 0) << "six spaces end the entry";
            continue;
        }
        EXPECT_EQ((int8_t)currentLevel->nameEntryRow[0], row) << "the entry ended";
        EXPECT_EQ(std::string(currentLevel->highScores.rows[row].name, 6), std::string(6, '\0'));
        for (char c : std::string("ROBOT"))
            typeCharacter(c);
        press(GLFW_KEY_ENTER);
        EXPECT_EQ(std::string(currentLevel->highScores.rows[row].name), "ROBOT");
        EXPECT_LT((int8_t)currentLevel->nameEntryRow[0], 0);
        EXPECT_TRUE(reachLevel("test", 600)) << "the Enter that ended the name did not leave the page";
    }
}

// A space is a letter of the name like any other from the entry's start,
// typed by the key table or by the window system.
TEST_F(NameEntry, ASpaceIsPartOfTheNameFromTheStart)
{
    int row = reachNameEntry();
    ASSERT_GE(row, 0);
    for (char c : std::string(" AB C"))
        typeCharacter(c);
    press(GLFW_KEY_SPACE);
    EXPECT_EQ(std::string(currentLevel->highScores.rows[row].name, 6), " AB C ");
    EXPECT_LT((int8_t)currentLevel->nameEntryRow[0], 0) << "the sixth character ends the entry";
}

// A letter and Backspace typed between two frames are taken in the order
// they came: a letter erased at once leaves no trace, and one typed after
// the erase stays.
TEST_F(NameEntry, ALetterAndAnEraseInOneFrameKeepTheirOrder)
{
    int row = reachNameEntry();
    ASSERT_GE(row, 0);
    const HighScoreRow &named = currentLevel->highScores.rows[row];
    for (char c : std::string("AB"))
        typeCharacter(c);
    // 'C', then Backspace: the C typed at 2 is erased with it.
    glfw2FakeHostKey('C', 1);
    glfw2FakeHostChar('C');
    glfw2FakeHostKey(HOST_KEY_BACKSPACE, 1);
    frames(1);
    glfw2FakeHostKey('C', 0);
    glfw2FakeHostKey(HOST_KEY_BACKSPACE, 0);
    frames(2);
    EXPECT_EQ(std::string(named.name, 3), "AB ");
    EXPECT_EQ(getOverlayState()->nameCursor, 2);
    // Backspace, then 'D': B erased, D in its place.
    glfw2FakeHostKey(HOST_KEY_BACKSPACE, 1);
    glfw2FakeHostKey('D', 1);
    glfw2FakeHostChar('D');
    frames(1);
    glfw2FakeHostKey('D', 0);
    glfw2FakeHostKey(HOST_KEY_BACKSPACE, 0);
    frames(2);
    EXPECT_EQ(std::string(named.name, 3), "AD ");
    EXPECT_EQ(getOverlayState()->nameCursor, 2);
    press(GLFW_KEY_ENTER);
    EXPECT_EQ(std::string(named.name, 2), "AD");
    EXPECT_LT((int8_t)currentLevel->nameEntryRow[0], 0);
}

} // namespace
