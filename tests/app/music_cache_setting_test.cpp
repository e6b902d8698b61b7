// "g_musicCache": what the rendered level music may take in the player's
// folder, a setting saved in drovek.cfg and applied to the folder at once.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/command_fixture.h"
#include "sound/music_cache.h"
#include "sound/sample_bank.h"
#include "support/temp_dir.h"

namespace {

class MusicCacheSetting : public apptest::GameCommandTest {
protected:
    void TearDown() override
    {
        GameCommandTest::TearDown();
        setSampleRootFolder(nullptr);
        setMusicCacheCap(MUSIC_CACHE_DEFAULT_CAP);
    }
    std::string saved()
    {
        std::string config = dir.file("drovek.cfg");
        consoleWriteConfig(config.c_str());
        std::string text = testsupport::readFile(config);
        size_t at = text.find("g_musicCache ");
        return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
    }
    testsupport::TempDir dir;
};

TEST_F(MusicCacheSetting, SavedInTheConfigurationAndRefusedWhenNotANumberOfMegabytes)
{
    EXPECT_EQ(saved(), "g_musicCache 256");
    struct Case {
        const char *line;
        const char *saved;
        bool refused;
    } cases[] = {
        {"g_musicCache 64", "g_musicCache 64", false},
        {"g_musicCache -1", "g_musicCache 64", true},
        {"g_musicCache lots", "g_musicCache 64", true},
        {"g_musicCache 12x", "g_musicCache 64", true},
        {"g_musicCache 65537", "g_musicCache 64", true},
        {"g_musicCache 65536", "g_musicCache 65536", false},
        {"g_musicCache 0", "g_musicCache 0", false},
    };
    for (const Case &c : cases) {
        printed.clear();
        consoleExecLine(c.line);
        EXPECT_EQ(saved(), c.saved) << c.line;
        EXPECT_EQ(printed.find("usage: g_musicCache") != std::string::npos, c.refused) << c.line << ": " << printed;
    }
    printed.clear();
    consoleExecLine("g_musicCache");
    EXPECT_NE(printed.find("0 MB"), std::string::npos) << printed;
}

TEST_F(MusicCacheSetting, ASmallerCapTrimsTheCacheFolderAtOnce)
{
    setSampleRootFolder(dir.path().c_str());
    std::vector<int16_t> pcm(44100, 1000);
    for (const char *name : {"level001.flac", "level002.flac"})
        ASSERT_TRUE(writeMusicCache(dir.file(name).c_str(), pcm.data(), (int64_t)pcm.size(), 44100));
    struct stat info;
    consoleExecLine("g_musicCache 1");
    EXPECT_EQ(stat(dir.file("level001.flac").c_str(), &info), 0);
    EXPECT_EQ(stat(dir.file("level002.flac").c_str(), &info), 0);
    consoleExecLine("g_musicCache 0");
    EXPECT_NE(stat(dir.file("level001.flac").c_str(), &info), 0);
    EXPECT_NE(stat(dir.file("level002.flac").c_str(), &info), 0);
}

} // namespace
