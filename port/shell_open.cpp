/*
 * Checks an address and only then starts xdg-open with it as the sole argument, so it never passes
 * through a shell; shellOpenUrl waits for that child and reports its exit status.
 */
#include "port/shell_open.h"

#include <cstring>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

extern char **environ;

bool isOpenableUrl(const char *url)
{
    if (url == nullptr)
        return false;
    // Scanning stops one past SHELL_URL_MAX, so a longer string is refused without being read to
    // its end.
    size_t length = strnlen(url, SHELL_URL_MAX + 1);
    if (length > SHELL_URL_MAX)
        return false;
    size_t schemeLength;
    if (strncasecmp(url, "http://", 7) == 0)
        schemeLength = 7;
    else if (strncasecmp(url, "https://", 8) == 0)
        schemeLength = 8;
    else
        return false;
    if (length == schemeLength)
        return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c >= 0x7F)
            return false;
    }
    return true;
}

int shellOpenUrl(const char *url)
{
    if (!isOpenableUrl(url))
        return 0;
    char program[] = "xdg-open";
    char *argv[] = {program, const_cast<char *>(url), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return 0;
    // xdg-open hands the address to the browser and ends; don't leave a zombie.
    int status;
    waitpid(pid, &status, 0);
    // Only a normal exit with status 0 counts; a nonzero status or a kill by signal yields 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}
