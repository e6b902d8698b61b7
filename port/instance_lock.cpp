#include "port/instance_lock.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int acquireInstanceLock(const char *name)
{
    if (name == nullptr)
        return -1;
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || dir[0] == '\0')
        dir = "/tmp";
    // The mutex name holds brackets and dashes only; keep it as the file name.
    char path[512];
    int n = std::snprintf(path, sizeof path, "%s/%s.lock", dir, name);
    if (n < 0 || n >= static_cast<int>(sizeof path))
        return -1;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void releaseInstanceLock(int handle)
{
    if (handle < 0)
        return;
    flock(handle, LOCK_UN);
    close(handle);
}
