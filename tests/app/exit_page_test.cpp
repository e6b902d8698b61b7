// The page opened at exit: the one the online table sent, else the game's
// download page or the page "g_exitPage" set instead (OFF for none), and
// only http(s) addresses. "web" opens the game's web site, which its help
// shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/command_fixture.h"
#include "level/level.h"
#include "support/temp_dir.h"

namespace {

class ExitPage : public apptest::GameCommandTest {
protected:
    void SetUp() override
    {
        GameCommandTest::SetUp();
        snprintf(gameSettings.exitPage, sizeof(gameSettings.exitPage), "%s", GAME_DOWNLOAD_PAGE);
        currentLevel = nullptr;
    }
    void TearDown() override
    {
        GameCommandTest::TearDown();
        currentLevel = nullptr;
        snprintf(gameSettings.exitPage, sizeof(gameSettings.exitPage), "%s", GAME_DOWNLOAD_PAGE);
    }
};

TEST_F(ExitPage, TheDownloadPageUnlessFetchedOrSet)
{
    ASSERT_NE(exitPageAddress(), nullptr);
    EXPECT_STREQ(exitPageAddress(), GAME_DOWNLOAD_PAGE);

    consoleExecLine("g_exitPage https://example.org/scores");
    ASSERT_NE(exitPageAddress(), nullptr);
    EXPECT_STREQ(exitPageAddress(), "https://example.org/scores");

    printed.clear();
    consoleExecLine("g_exitPage file:///etc/passwd");
    EXPECT_NE(printed.find("only http:// and https:// pages"), std::string::npos) << printed;
    EXPECT_STREQ(exitPageAddress(), "https://example.org/scores");

    // The page the online table sent comes first.
    std::unique_ptr<LevelManager> level(new LevelManager());
    level->websiteFetched = 1;
    snprintf(level->website, sizeof(level->website), "%s", "http://scores.example.org/");
    currentLevel = level.get();
    EXPECT_STREQ(exitPageAddress(), "http://scores.example.org/");
    currentLevel = nullptr;

    consoleExecLine("g_exitPage off");
    EXPECT_EQ(exitPageAddress(), nullptr);
}

// The command list shows the address "web" opens.
TEST_F(ExitPage, WebShowsTheSiteItOpens)
{
    const ConsoleCommand *web = consoleFindCommandExact("web");
    ASSERT_NE(web, nullptr);
    EXPECT_STREQ(web->help, GAME_WEB_SITE);
}

TEST_F(ExitPage, TheSettingIsSavedInTheConfiguration)
{
    testsupport::TempDir dir;
    std::string config = dir.file("drovek.cfg");
    consoleWriteConfig(config.c_str());
    EXPECT_NE(testsupport::readFile(config).find(std::string("g_exitPage ") + GAME_DOWNLOAD_PAGE + "\n"),
              std::string::npos);
    consoleExecLine("g_exitPage http://example.org/");
    consoleWriteConfig(config.c_str());
    EXPECT_NE(testsupport::readFile(config).find("g_exitPage http://example.org/\n"), std::string::npos);
    consoleExecLine("g_exitPage OFF");
    consoleWriteConfig(config.c_str());
    EXPECT_NE(testsupport::readFile(config).find("g_exitPage OFF\n"), std::string::npos);
}

} // namespace
