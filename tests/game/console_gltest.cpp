// The console of the running game: TAB completion of the level names the
// game has.
#include "game_fixture.h"

#include <string>

#include "console/console_screen.h"

namespace {

using gametest::Game;

class GameConsole : public Game {
protected:
    void SetUp() override
    {
        Game::SetUp();
        if (!consoleIsShown())
            press(GLFW_KEY_INSERT);
        ASSERT_TRUE(consoleIsShown());
        clearLine();
    }
    void TearDown() override
    {
        clearLine();
        consoleHide();
        Game::TearDown();
    }

    // Escape on a line that holds text only clears it.
    void clearLine()
    {
        if (consoleIsPaging())
            press(GLFW_KEY_ESC);
        if (consoleGetInput()[0] != '\0')
            press(GLFW_KEY_ESC);
    }

    void type(const std::string &text)
    {
        for (char c : text)
            typeCharacter(c);
    }

    // The input line after a TAB.
    std::string tab()
    {
        press(GLFW_KEY_TAB);
        return consoleGetInput();
    }
};

// TAB after "g_loadLevel" and a few letters cycles through the levels whose
// names begin with them; new letters start a new cycle.
TEST_F(GameConsole, LevelNamesCompleteAfterTheLoadCommand)
{
    type("g_loadLevel lev");
    EXPECT_EQ(tab(), "g_loadLevel level000.level");
    EXPECT_EQ(tab(), "g_loadLevel level001.level");
    EXPECT_EQ(tab(), "g_loadLevel level002.level");
    clearLine();
    type("g_loadLevel ME");
    EXPECT_EQ(tab(), "g_loadLevel menu.level");
    clearLine();
    type("g_loadLevel level10");
    EXPECT_EQ(tab(), "g_loadLevel level100.level");
    EXPECT_EQ(tab(), "g_loadLevel level100.level"); // the only one: the cycle wraps to it
    clearLine();
    // Without letters every level comes in turn, in name order.
    type("g_loadLevel ");
    EXPECT_EQ(tab(), "g_loadLevel high.level");
    EXPECT_EQ(tab(), "g_loadLevel level000.level");

    // The prompt of "g_loadLevel" alone completes the same names.
    clearLine();
    type("g_loadLevel");
    press(GLFW_KEY_ENTER);
    ASSERT_STREQ(consoleGetPrompt(), "Level configuration:");
    type("level09");
    EXPECT_EQ(tab(), "level090.level");
    EXPECT_EQ(tab(), "level091.level");
    press(GLFW_KEY_ESC);
    EXPECT_STREQ(consoleGetPrompt(), ">");
}

} // namespace
