/*
 * Allows one process at a time per lock name. acquireInstanceLock opens <folder>/<name>.lock and
 * takes a non-blocking exclusive flock on it, and the open descriptor is the handle that
 * releaseInstanceLock unlocks and closes. The folder is the first of XDG_RUNTIME_DIR and TMPDIR
 * that names an existing directory, else /tmp.
 */
#include "port/instance_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static bool isFolder(const char *path)
{
    struct stat info;
    return path != nullptr && path[0] != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

const char *instanceLockFolder(void)
{
    for (const char *variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char *dir = std::getenv(variable);
        if (isFolder(dir))
            return dir;
    }
    return "/tmp";
}

int acquireInstanceLock(const char *name)
{
    if (name == nullptr) {
        errno = EINVAL;
        return INSTANCE_LOCK_FAILED;
    }
    // The lock name holds brackets and dashes only; keep it as the file name.
    char path[512];
    int n = std::snprintf(path, sizeof path, "%s/%s.lock", instanceLockFolder(), name);
    if (n < 0 || n >= static_cast<int>(sizeof path)) {
        errno = ENAMETOOLONG;
        return INSTANCE_LOCK_FAILED;
    }
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return INSTANCE_LOCK_FAILED;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        // Only EWOULDBLOCK, meaning another holder, maps to INSTANCE_LOCK_HELD. errno is saved
        // across close so the caller still sees the flock error.
        return error == EWOULDBLOCK ? INSTANCE_LOCK_HELD : INSTANCE_LOCK_FAILED;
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
