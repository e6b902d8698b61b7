// A level whose files cannot be read whole, loaded from the console or by
// the game's own flow: the game goes back to the menu, and the console and
// standard error say which file is damaged.
#include "game_fixture.h"

#include <cstdio>
#include <string>
#include <vector>

#include "fs/archive.h"
#include "level/level_flow.h"
#include "support/archive_writer.h"

namespace {

using gametest::consoleText;
using gametest::Game;
using gametest::levelScript;

class DamagedLevel : public Game {
protected:
    // The game's archive again, with the first block of level 0's script
    // (compressed by the data build) made zero bytes, which do not decode,
    // and sealed anew: it mounts, and only reading the script fails.
    void SetUp() override
    {
        Game::SetUp();
        FILE *program = std::fopen(GAME_PROGRAM, "rb");
        ASSERT_NE(program, nullptr);
        long start = findArchiveStart(program);
        std::fclose(program);
        ASSERT_GT(start, 0);
        std::string whole = testsupport::readFile(GAME_PROGRAM);
        std::vector<uint8_t> archive(whole.begin() + start, whole.end() - 16);
        auto u32 = [&](size_t at) {
            return (uint32_t)archive[at] | (uint32_t)archive[at + 1] << 8 | (uint32_t)archive[at + 2] << 16 |
                   (uint32_t)archive[at + 3] << 24;
        };
        uint32_t hash = testsupport::archiveHashOf("level000.script");
        size_t block = 0;
        for (size_t at = 16; at < 16 + 12 * (size_t)u32(12); at += 12)
            if (u32(at) == hash)
                block = u32(at + 8);
        ASSERT_GT(block, 0u) << "the archive has no level000.script";
        uint32_t stored = u32(block);
        ASSERT_LT(stored, u32(block + 4)) << "its first block is not compressed";
        std::fill(archive.begin() + (long)block + 8, archive.begin() + (long)(block + 8 + stored), 0);
        testsupport::sealArchive(archive);
        damaged = folder.file("damaged.data");
        ASSERT_TRUE(testsupport::writeFile(damaged, archive.data(), archive.size()));
        znUnmountArchives();
        ASSERT_EQ(znMountArchive(damaged.c_str()), 1) << znArchiveMountError();
    }

    void TearDown() override
    {
        znUnmountArchives();
        EXPECT_EQ(znMountArchive(GAME_PROGRAM), 1) << znArchiveMountError();
        Game::TearDown();
    }

    // Back in the menu, whose pieces still step, having said why once on
    // standard error and in the console.
    void backInTheMenuSaying(const std::string &errors, size_t consoleBefore)
    {
        EXPECT_EQ(levelScript(), "test");
        const std::string said = "cannot load level level000: level000.script is damaged; back to the menu";
        EXPECT_EQ(errors, "drovek: " + said + "\n");
        EXPECT_NE(consoleText().find(said, consoleBefore), std::string::npos) << consoleText().substr(consoleBefore);
        frames(30);
        EXPECT_EQ(levelScript(), "test");
    }

    testsupport::TempDir folder;
    std::string damaged;
};

TEST_F(DamagedLevel, LoadedFromTheConsoleGoesBackToTheMenu)
{
    size_t consoleBefore = consoleText().size();
    testing::internal::CaptureStderr();
    consoleExecLine("g_loadLevel level000.level");
    frames(2);
    std::string errors = testing::internal::GetCapturedStderr();
    backInTheMenuSaying(errors, consoleBefore);
}

// The exit sequence's load of the next level.
TEST_F(DamagedLevel, LoadedByTheFlowGoesBackToTheMenu)
{
    size_t consoleBefore = consoleText().size();
    testing::internal::CaptureStderr();
    loadLevel(currentLevel, "level000");
    frames(2);
    std::string errors = testing::internal::GetCapturedStderr();
    backInTheMenuSaying(errors, consoleBefore);
}

} // namespace
