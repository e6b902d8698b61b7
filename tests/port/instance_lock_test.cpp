#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "port/instance_lock.h"
#include "port/shell_open.h"
#include "support/temp_dir.h"

namespace {

TEST(InstanceLock, SecondHolderIsRefusedUntilRelease)
{
    testsupport::TempDir dir;
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    int first = acquireInstanceLock("[-DROVEK-]");
    ASSERT_GE(first, 0);
    // Another process sees the lock taken.
    pid_t pid = fork();
    if (pid == 0)
        _exit(acquireInstanceLock("[-DROVEK-]") >= 0 ? 1 : 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Held, not failed: the game ends at once and silent, not with an error.
    pid = fork();
    if (pid == 0)
        _exit(acquireInstanceLock("[-DROVEK-]") == INSTANCE_LOCK_HELD ? 0 : 1);
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    releaseInstanceLock(first);
    int again = acquireInstanceLock("[-DROVEK-]");
    EXPECT_GE(again, 0);
    releaseInstanceLock(again);
    unsetenv("XDG_RUNTIME_DIR");
}

// The lock file goes in $XDG_RUNTIME_DIR only when that is a folder; a
// missing one or a file of that name falls back to $TMPDIR, then /tmp. A
// folder where no lock file can be made is a failure, not a second game.
TEST(InstanceLock, ItsFolderFallsBackWhenTheRuntimeFolderIsNone)
{
    const char *given = getenv("TMPDIR");
    std::string givenTemporary = given ? given : "";
    testsupport::TempDir runtime, temporary;
    std::string file = runtime.file("a-file");
    ASSERT_TRUE(testsupport::writeFile(file, std::string("x")));
    struct Case {
        const char *runtime;
        const char *temporary;
        std::string folder;
    } cases[] = {
        {runtime.path().c_str(), temporary.path().c_str(), runtime.path()},
        {nullptr, temporary.path().c_str(), temporary.path()},
        {"", temporary.path().c_str(), temporary.path()},
        {"/no/such/folder", temporary.path().c_str(), temporary.path()},
        {file.c_str(), temporary.path().c_str(), temporary.path()},
        {file.c_str(), nullptr, "/tmp"},
        {file.c_str(), file.c_str(), "/tmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.runtime ? c.runtime : "(unset)") + ", " + (c.temporary ? c.temporary : "(unset)"));
        c.runtime ? setenv("XDG_RUNTIME_DIR", c.runtime, 1) : unsetenv("XDG_RUNTIME_DIR");
        c.temporary ? setenv("TMPDIR", c.temporary, 1) : unsetenv("TMPDIR");
        EXPECT_EQ(instanceLockFolder(), c.folder);
    }
    setenv("TMPDIR", temporary.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", file.c_str(), 1);
    int lock = acquireInstanceLock("[-DROVEK-]");
    EXPECT_GE(lock, 0);
    EXPECT_EQ(access(temporary.file("[-DROVEK-].lock").c_str(), F_OK), 0);
    releaseInstanceLock(lock);

    // A lock file that cannot be made (its name is taken by a folder).
    ASSERT_EQ(mkdir(runtime.file("[-DROVEK-].lock").c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    EXPECT_EQ(acquireInstanceLock("[-DROVEK-]"), INSTANCE_LOCK_FAILED);
    unsetenv("XDG_RUNTIME_DIR");
    given ? setenv("TMPDIR", givenTemporary.c_str(), 1) : unsetenv("TMPDIR");
}

TEST(ShellOpen, OnlyWebAddressesAreOpened)
{
    struct Case {
        const char *url;
        bool ok;
    } cases[] = {
        {"http://example.org/drovek", true},
        {"HTTPS://example.org/", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-help", false},
        {"http://a b", false},
        {"http://x\n", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isOpenableUrl(c.url), c.ok) << (c.url ? c.url : "(null)");
    std::string longUrl = "http://" + std::string(SHELL_URL_MAX, 'a');
    EXPECT_FALSE(isOpenableUrl(longUrl.c_str()));
    EXPECT_EQ(shellOpenUrl("ftp://example.org"), 0);
}

} // namespace
