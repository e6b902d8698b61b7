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
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out->append(buffer, n);
    int status = pclose(pipe);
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
    EXPECT_NE(out.find("3 files"), std::string::npos) << out;
    EXPECT_NE(out.find("old.data"), std::string::npos) << out;

    out.clear();
    ASSERT_EQ(run(program + " levels/menu.level root.txt big.bin", &out), 0);
    EXPECT_EQ(out, "mr" + std::string(big.begin(), big.end()));

    // Appending twice would leave the first archive in charge.
    out.clear();
    EXPECT_EQ(run(packer + " " + archive + " " + dir_.file("data") + " " + program, &out), 1);
    EXPECT_NE(out.find("already holds an archive"), std::string::npos) << out;
    out.clear();
    EXPECT_EQ(run(packer + " --slots 2 " + archive + " " + dir_.file("data"), &out), 1);
    EXPECT_EQ(run(packer + " --bogus", &out), 2);
}

} // namespace

#endif
