/*
 * Checks that an archive built in-process and appended to a copy of the probe program is found
 * when that copy runs. The copy is first run bare, where it must report no archive and exit with
 * 2. Then a two-file folder is packed, the archive appended, and the copy run again to print
 * members or exit with 3 for a missing one. Only standard output is captured, since the probe
 * writes its results there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "fs_fixture.h"

namespace {

using fstest::FsTest;

// Runs command, returning its exit status and standard output.
int run(const std::string &command, std::string *out)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FsTest, AnArchiveAppendedToAProgramIsFoundAndTheProgramRuns)
{
    // The program's own bytes must not hold the magic, or the scan would
    // stop there before the appended archive.
    std::string program = testsupport::readFile(FS_PROBE_PATH);
    // A short or failed read would make the magic search below prove nothing.
    ASSERT_GT(program.size(), 1000u);
    uint8_t magic[8];
    archiveMagicBytes(magic);
    EXPECT_EQ(std::search(program.begin(), program.end(), magic, magic + 8), program.end());

    std::string copy = dir_.file("probe");
    ASSERT_NE(copyFile(copy.c_str(), FS_PROBE_PATH), 0);
    // The copy needs its execute bits set before popen can start it.
    chmod(copy.c_str(), 0755);
    std::string out;
    EXPECT_EQ(run(copy, &out), 2);
    EXPECT_EQ(out, "no archive\n");

    std::vector<uint8_t> big = fstest::repetitiveBytes(200000, 4);
    std::string folder = makeFolder("data", {{"hello.txt", {'h', 'i', '\n'}}, {"big.bin", big}});
    std::string archive = dir_.file("game.data");
    ASSERT_EQ(packCreate(archive.c_str(), 16), 1);
    // Both files of the folder are added.
    ASSERT_EQ(packAddFiles(0, folder.c_str(), archive.c_str()), 2);
    ASSERT_GT(appendFile(copy.c_str(), archive.c_str()), 0);

    out.clear();
    EXPECT_EQ(run(copy + " levels/hello.txt big.bin", &out), 0);
    EXPECT_EQ(out, "hi\n" + std::string(big.begin(), big.end()));
    out.clear();
    EXPECT_EQ(run(copy + " missing.txt", &out), 3);
}

} // namespace
