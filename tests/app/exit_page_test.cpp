// The page opened at exit: the http(s) address the online table sent, else
// the game's download page. "web" opens the game's web site, which its
// help shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/command_fixture.h"
#include "level/level.h"

namespace {

class ExitPage : public apptest::GameCommandTest {
protected:
    void SetUp() override
    {
        GameCommandTest::SetUp();
        currentLevel = nullptr;
    }
    void TearDown() override
    {
        GameCommandTest::TearDown();
        currentLevel = nullptr;
    }
};

TEST_F(ExitPage, TheOnlinePageElseTheDownloadPage)
{
    EXPECT_STREQ(exitPageAddress(), GAME_DOWNLOAD_PAGE);

    struct Case {
        int fetched;
        const char *website;
        const char *opened;
    } cases[] = {
        {1, "http://scores.example.org/", "http://scores.example.org/"},
        {1, "https://scores.example.org/x", "https://scores.example.org/x"},
        {0, "http://scores.example.org/", GAME_DOWNLOAD_PAGE},
        {1, "file:///etc/passwd", GAME_DOWNLOAD_PAGE},
        {1, "", GAME_DOWNLOAD_PAGE},
    };
    std::unique_ptr<LevelManager> level(new LevelManager());
    currentLevel = level.get();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.website);
        level->websiteFetched = c.fetched;
        snprintf(level->website, sizeof(level->website), "%s", c.website);
        EXPECT_STREQ(exitPageAddress(), c.opened);
    }
}

// The command list shows the address "web" opens.
TEST_F(ExitPage, WebShowsTheSiteItOpens)
{
    const ConsoleCommand *web = consoleFindCommandExact("web");
    ASSERT_NE(web, nullptr);
    EXPECT_STREQ(web->help, GAME_WEB_SITE);
}

} // namespace
