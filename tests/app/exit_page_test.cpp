// The page opened at exit: none unless the online table sent one or the
// player set one with "g_exitPage", and only http(s) addresses.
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
        gameSettings.exitPage[0] = '\0';
        currentLevel = nullptr;
    }
    void TearDown() override
    {
        GameCommandTest::TearDown();
        currentLevel = nullptr;
        gameSettings.exitPage[0] = '\0';
    }
};

TEST_F(ExitPage, NoPageUnlessFetchedOrSet)
{
    EXPECT_EQ(exitPageAddress(), nullptr);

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

// "web" opens the same page as the exit: the command list shows no address
// that nobody set as if it were the game's page, and with none set "web"
// says how to set one.
TEST_F(ExitPage, WebOpensOnlyAPageThatWasSet)
{
    const ConsoleCommand *web = consoleFindCommandExact("web");
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(std::string(web->help).find("://"), std::string::npos) << web->help;
    printed.clear();
    consoleExecLine("web");
    EXPECT_NE(printed.find("no web page is set"), std::string::npos) << printed;
}

TEST_F(ExitPage, TheSettingIsSavedInTheConfiguration)
{
    testsupport::TempDir dir;
    std::string config = dir.file("drovek.cfg");
    consoleWriteConfig(config.c_str());
    EXPECT_NE(testsupport::readFile(config).find("g_exitPage OFF\n"), std::string::npos);
    consoleExecLine("g_exitPage http://example.org/");
    consoleWriteConfig(config.c_str());
    EXPECT_NE(testsupport::readFile(config).find("g_exitPage http://example.org/\n"), std::string::npos);
}

} // namespace
