#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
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
    releaseInstanceLock(first);
    int again = acquireInstanceLock("[-DROVEK-]");
    EXPECT_GE(again, 0);
    releaseInstanceLock(again);
    unsetenv("XDG_RUNTIME_DIR");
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
