// "g_musicCache": what the rendered level music may take in the game's cache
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
    // The cache folder and the cap are reset after each test, so the next test starts at
    // MUSIC_CACHE_DEFAULT_CAP with no folder set.
    void TearDown() override
    {
        GameCommandTest::TearDown();
        setSampleCacheFolder(nullptr);
        setMusicCacheCap(MUSIC_CACHE_DEFAULT_CAP);
    }
    // Writes drovek.cfg into the temporary folder now and returns its g_musicCache line without
    // the newline, or "" when the file has no such line.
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

// A number out of range takes the nearer bound (a fraction its whole
// megabytes), and the console says so; text that is no number changes
// nothing.
TEST_F(MusicCacheSetting, SavedInTheConfigurationAndClampedToItsRange)
{
    // Before any command the configuration already holds the cap, 256.
    EXPECT_EQ(saved(), "g_musicCache 256");
    struct Case {
        const char *line;
        const char *saved;
        const char *said; // what the console says, "" for nothing
    } cases[] = {
        {"g_musicCache 64", "g_musicCache 64", ""},
        {"g_musicCache -1", "g_musicCache 0", "g_musicCache takes a whole number of MB from 0 to 65536: -1 gives 0\n"},
        {"g_musicCache 5000000", "g_musicCache 65536",
         "g_musicCache takes a whole number of MB from 0 to 65536: 5000000 gives 65536\n"},
        {"g_musicCache 99999999999", "g_musicCache 65536",
         "g_musicCache takes a whole number of MB from 0 to 65536: 99999999999 gives 65536\n"},
        {"g_musicCache 65537", "g_musicCache 65536",
         "g_musicCache takes a whole number of MB from 0 to 65536: 65537 gives 65536\n"},
        {"g_musicCache 12.7", "g_musicCache 12", "g_musicCache takes a whole number of MB from 0 to 65536: 12.7 gives 12\n"},
        {"g_musicCache lots", "g_musicCache 12", "usage: g_musicCache <MB>, 0 to 65536: lots is none, the cap stays 12 MB\n"},
        {"g_musicCache 12x", "g_musicCache 12", "usage: g_musicCache <MB>, 0 to 65536: 12x is none, the cap stays 12 MB\n"},
        {"g_musicCache 65536", "g_musicCache 65536", ""},
        {"g_musicCache 0", "g_musicCache 0", ""},
    };
    // The cases run in order on one cap, so "lots" and "12x" keep the 12 that "12.7" left, and
    // each message names the value given next to the value taken.
    for (const Case &c : cases) {
        printed.clear();
        consoleExecLine(c.line);
        EXPECT_EQ(saved(), c.saved) << c.line;
        EXPECT_EQ(printed, c.said) << c.line;
    }
    // Without an argument the command prints the cap, here the 0 that the last case set.
    printed.clear();
    consoleExecLine("g_musicCache");
    EXPECT_NE(printed.find("0 MB"), std::string::npos) << printed;
}

TEST_F(MusicCacheSetting, ASmallerCapTrimsTheCacheFolderAtOnce)
{
    // Points the music cache at the temporary folder, so the files written below are the ones the
    // cap trims.
    setSampleCacheFolder(dir.path().c_str());
    // Each file holds one second of 44100 constant samples.
    std::vector<int16_t> pcm(44100, 1000);
    for (const char *name : {"level001.flac", "level002.flac"})
        ASSERT_TRUE(writeMusicCache(dir.file(name).c_str(), "tune=00000000,0 row=0,1,0,0,0", pcm.data(),
                                    (int64_t)pcm.size(), 44100));
    // stat returns 0 while the file exists and non-zero once it is gone.
    struct stat info;
    // A 1 MB cap keeps both files; a cap of 0 then deletes both of them at once, with no other
    // call needed.
    consoleExecLine("g_musicCache 1");
    EXPECT_EQ(stat(dir.file("level001.flac").c_str(), &info), 0);
    EXPECT_EQ(stat(dir.file("level002.flac").c_str(), &info), 0);
    consoleExecLine("g_musicCache 0");
    EXPECT_NE(stat(dir.file("level001.flac").c_str(), &info), 0);
    EXPECT_NE(stat(dir.file("level002.flac").c_str(), &info), 0);
}

} // namespace
