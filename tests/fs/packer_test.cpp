/*
 * Runs the packer tool as a child process and checks what it prints and the status it exits with.
 * The first test packs a three-level folder tree into a copy of the probe program. It runs that
 * copy to read members back, checks the seal at its end, and checks that a second append and bad
 * arguments are refused. The second test checks the warning for a name one character too long.
 * Everything here compiles only when FS_PACKER_PATH is defined.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "fs_fixture.h"

#ifdef FS_PACKER_PATH

namespace {

using fstest::FsTest;

int run(const std::string &command, std::string *out)
{
    // Standard error is joined to the captured text, so the packer's warnings and refusals reach
    // out.
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out->append(buffer, n);
    int status = pclose(pipe);
    // A child ended by a signal gives -1, which no expected status matches.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FsTest, PackerPacksAFolderTreeIntoACopyOfTheProgram)
{
    std::vector<uint8_t> big = fstest::randomBytes(300000, 2);
    makeFolder("data", {{"root.txt", {'r'}}});
    makeFolder("data/levels", {{"menu.level", {'m'}}});
    makeFolder("data/pics", {{"big.bin", big}, {"old.data", {1}}});
    std::string packer = FS_PACKER_PATH;
    std::string archive = dir_.file("game");
    std::string program = dir_.file("drovek");
    std::string out;
    ASSERT_EQ(run(packer + " " + archive + " " + dir_.file("data") + " " FS_PROBE_PATH " " + program, &out), 0) << out;
    // Four files lie in the tree but only three are counted; old.data still appears in the output,
    // so it is reported rather than dropped silently.
    EXPECT_NE(out.find("3 files"), std::string::npos) << out;
    EXPECT_NE(out.find("old.data"), std::string::npos) << out;

    out.clear();
    ASSERT_EQ(run(program + " levels/menu.level root.txt big.bin", &out), 0);
    // The probe writes members in argument order: 'm', then 'r', then the 300000 bytes of big.bin.
    EXPECT_EQ(out, "mr" + std::string(big.begin(), big.end()));
    // The archive is sealed: the program's last bytes are its seal.
    std::string packed = testsupport::readFile(program);
    // The seal takes the last 16 bytes, and its first 8 are the tag.
    EXPECT_EQ(packed.substr(packed.size() - 16, 8), "ZnArcCRC");

    // Appending twice would leave the first archive in charge.
    out.clear();
    EXPECT_EQ(run(packer + " " + archive + " " + dir_.file("data") + " " + program, &out), 1);
    EXPECT_NE(out.find("already holds an archive"), std::string::npos) << out;
    out.clear();
    // Status 1 marks refused input and status 2 marks an unknown option, as these two runs expect.
    EXPECT_EQ(run(packer + " --slots 2 " + archive + " " + dir_.file("data"), &out), 1);
    EXPECT_EQ(run(packer + " --bogus", &out), 2);
}

// A name of 95 characters does not fit the archive's name buffer with its
// terminator: it is left out, and the warning says why; 94 characters fit.
TEST_F(FsTest, PackerSaysWhyANameIsTooLong)
{
    std::string fits(94, 'a'), tooLong(95, 'b');
    makeFolder("data", {{fits, {'f'}}, {tooLong, {'t'}}});
    std::string out;
    ASSERT_EQ(run(std::string(FS_PACKER_PATH) + " " + dir_.file("game") + " " + dir_.file("data"), &out), 0) << out;
    EXPECT_NE(out.find("skipping " + dir_.file("data/" + tooLong) +
                       " (its name has 95 characters; an archive holds names of at most 94)"),
              std::string::npos)
        << out;
    // Only the 94-character name is counted.
    EXPECT_NE(out.find("1 files"), std::string::npos) << out;
}

} // namespace

#endif
