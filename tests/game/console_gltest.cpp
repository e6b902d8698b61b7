// The console of the running game: its listings in the portrait window,
// and TAB completion of the level names the game has.
#include "game_fixture.h"

#include <string>
#include <vector>

#include "console/console_screen.h"
#include "engine/text.h"
#include "entity/config_slot.h"
#include "fs/filesystem.h"
#include "raster/raster.h"

namespace {

using gametest::Game;

// The texts the console draws, as it draws them: pen x in its view centred
// on the screen.
struct Drawn {
    float x;
    std::string text;
};
std::vector<Drawn> drawnTexts;
void (*drawTextOfTheGame)(float, float, float, float, float, const char *);
void recordText(float x, float y, float r, float g, float b, const char *text)
{
    drawnTexts.push_back({x, text});
    drawTextOfTheGame(x, y, r, g, b, text);
}

// The width of a text in the loaded font's advances.
int fontWidth(const std::string &text)
{
    int width = 0;
    for (unsigned char c : text)
        width += znGetFontGlyph(c < 32 || c > 127 ? 0 : c)[1];
    return width;
}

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

    // The texts drawn while the listing of `listing` ("TAB" for the command
    // list, else a command typed and entered) is paged to its end.
    std::vector<Drawn> drawListing(const std::string &listing)
    {
        drawTextOfTheGame = screenState.draw.drawText;
        screenState.draw.drawText = recordText;
        drawnTexts.clear();
        if (listing == "TAB") {
            press(GLFW_KEY_TAB);
        } else {
            type(listing);
            press(GLFW_KEY_ENTER);
        }
        EXPECT_TRUE(consoleIsPaging()) << listing;
        for (int page = 0; page < 40 && consoleIsPaging(); page++)
            press(GLFW_KEY_PAGEDOWN);
        EXPECT_FALSE(consoleIsPaging()) << listing;
        screenState.draw.drawText = drawTextOfTheGame;
        // Less the input line's cursor, which blinks.
        std::vector<Drawn> drawn;
        for (const Drawn &d : drawnTexts)
            if (d.text != "_")
                drawn.push_back(d);
        return drawn;
    }

    // Every text of a listing lies within the 480-pixel window, and the
    // rows that fit hold what the listing printed.
    void expectListingInTheWindow(const std::string &listing, const std::vector<Drawn> &drawn)
    {
        std::string all, outside;
        int pastTheEdge = 0;
        for (const Drawn &d : drawn) {
            if (d.x < -240.0f || d.x + (float)fontWidth(d.text) > 240.0f) {
                if (pastTheEdge++ < 5)
                    outside += "\n  \"" + d.text + "\" at " + std::to_string(d.x);
            }
            all += d.text;
        }
        EXPECT_EQ(pastTheEdge, 0) << listing << ", the first outside the window:" << outside;
        for (const char *part : {listing == "TAB" ? "g_inputDevice" : "Kbytes", "PAGEDOWN>"})
            EXPECT_NE(all.find(part), std::string::npos) << listing << ": " << part;
    }
};

// In the 480-pixel portrait window every row of the command list (TAB on an
// empty line) and of "g_stats", page by page, lies within the window.
TEST_F(GameConsole, ListingsFitThePortraitWindow)
{
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    ASSERT_EQ(mode.width, 480);
    ASSERT_GT(fontWidth("8"), 0);
    for (const std::string &listing : {std::string("TAB"), std::string("g_stats")})
        expectListingInTheWindow(listing, drawListing(listing));
}

// A level loaded from the console changes neither the console's listing
// (the same words at the same places, within the window) nor, once the
// console is closed, the size of the game's texts.
TEST_F(GameConsole, ALevelLoadKeepsTheConsoleAndTheGameTexts)
{
    consoleHide();
    frames(2);
    int gameCell = fontWidth("8");
    press(GLFW_KEY_INSERT);
    ASSERT_TRUE(consoleIsShown());
    std::vector<Drawn> before = drawListing("TAB");
    clearLine();
    type("g_loadLevel level000.level");
    press(GLFW_KEY_ENTER);
    ASSERT_TRUE(reachLevel("level000", 900));
    frames(30);
    clearLine();
    std::vector<Drawn> after = drawListing("TAB");
    expectListingInTheWindow("TAB", after);
    EXPECT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size() && i < after.size(); i++) {
        EXPECT_EQ(after[i].text, before[i].text) << i;
        EXPECT_EQ(after[i].x, before[i].x) << before[i].text;
    }
    clearLine();
    press(GLFW_KEY_ESC);
    ASSERT_FALSE(consoleIsShown());
    EXPECT_EQ(fontWidth("8"), gameCell) << "the game's texts are drawn in another font after the load";
}

// Insert opens the console and only opens it: the letters typed next all
// reach the line. TAB, the completion key, does not open a hidden console;
// in the open console it lists the commands.
TEST_F(GameConsole, InsertOpensTheConsoleAndTabDoesNot)
{
    consoleHide();
    frames(2);
    press(GLFW_KEY_TAB);
    EXPECT_FALSE(consoleIsShown()) << "TAB opened the console";
    press(GLFW_KEY_INSERT);
    ASSERT_TRUE(consoleIsShown());
    EXPECT_FALSE(consoleIsPaging());
    type("abcd");
    EXPECT_EQ(std::string(consoleGetInput()), "abcd");
    clearLine();
    press(GLFW_KEY_TAB);
    EXPECT_TRUE(consoleIsPaging()) << "a TAB in the open console lists the commands";
    clearLine();
}

// A level name is joined under the level folder, an absolute one too; a
// name with a ".." component is refused.
TEST_F(GameConsole, LevelNamesAreJoinedUnderTheLevelFolder)
{
    consoleHide();
    // What the console says from here on.
    auto said = [start = gametest::consoleText().size()]() {
        std::string text = gametest::consoleText();
        return text.size() >= start ? text.substr(start) : text;
    };
    consoleExecLine("g_loadLevel ../levels/level001");
    EXPECT_NE(said().find("invalid filename.\n"), std::string::npos) << said();
    EXPECT_EQ(said().find("file not found"), std::string::npos) << said();
    EXPECT_EQ(gametest::levelScript(), "test") << "the menu was left";

    consoleHide();
    consoleExecLine("g_loadLevel /nowhere/level999");
    const std::string notFound = "file not found :";
    size_t at = said().find(notFound);
    ASSERT_NE(at, std::string::npos) << said();
    std::string path = said().substr(at + notFound.size());
    path = path.substr(0, path.find(" \n"));
    std::string folder = getDataFolder(DATA_FOLDER_ENTITIES, 1);
    EXPECT_EQ(path.rfind(folder, 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 23), "/nowhere/level999.level") << path;
    EXPECT_EQ(path.find("//"), std::string::npos) << path;

    consoleHide();
    consoleExecLine("g_loadLevel /level000");
    EXPECT_TRUE(reachLevel("level000", 900)) << said();
    consoleExecLine("g_loadLevel menu");
    EXPECT_TRUE(reachLevel("test", 900)) << said();
    // The messages asked for here are no fault for a test that reads the
    // console later in the same run.
    consoleExecLine("clear");
}

// A level in a folder of the level folder loads by its name from there,
// under the whole name; a name with a ".." component anywhere is refused.
TEST_F(GameConsole, ALevelLoadsFromAFolderOfTheLevelFolder)
{
    consoleHide();
    auto said = [start = gametest::consoleText().size()]() {
        std::string text = gametest::consoleText();
        return text.size() >= start ? text.substr(start) : text;
    };
    // The first level's file, read where the game reads it, put again in
    // a folder of the level folder on disk.
    const std::string levels = std::string(getDataFolder(DATA_FOLDER_ENTITIES, 1)) + "level/";
    ZnFile *file = znFileOpen((levels + "level000.level").c_str());
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes((size_t)znFileSize(file));
    ASSERT_EQ(znFileRead(bytes.data(), 1, (int)bytes.size(), file), (int)bytes.size());
    znFileClose(file);
    const std::string sub = levels + "sub";
    ASSERT_TRUE(std::filesystem::create_directories(sub));
    ASSERT_TRUE(testsupport::writeFile(sub + "/level000.level", bytes.data(), bytes.size()));

    consoleExecLine("g_loadLevel sub/level000");
    EXPECT_TRUE(reachLevel("level000", 900)) << said();
    ASSERT_NE(currentLevel, nullptr);
    ConfigSlot slot{};
    ASSERT_EQ(getConfigSlotInfo(currentLevel->configSlot, KIND_LEVEL, &slot), 1);
    EXPECT_STREQ(slot.name, "sub/level000");
    EXPECT_EQ(said().find("cannot load level"), std::string::npos) << said();

    consoleHide();
    consoleExecLine("g_loadLevel sub/../level000");
    EXPECT_NE(said().find("invalid filename.\n"), std::string::npos) << said();
    EXPECT_EQ(gametest::levelScript(), "level000") << "the level was left";

    consoleExecLine("g_loadLevel menu");
    EXPECT_TRUE(reachLevel("test", 900)) << said();
    std::filesystem::remove_all(sub);
    consoleExecLine("clear");
}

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
