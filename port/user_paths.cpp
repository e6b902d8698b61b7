#include "port/user_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

UserPaths userPaths = {};

bool isFolder(const char *path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether the write bit of this process's class (owner, group, other) is
// set in the mode: what a player may write, the superuser held to it too.
bool classWritable(const struct stat &info)
{
    if (info.st_uid == geteuid())
        return (info.st_mode & S_IWUSR) != 0;
    if (info.st_gid == getegid())
        return (info.st_mode & S_IWGRP) != 0;
    return (info.st_mode & S_IWOTH) != 0;
}

// Writable by its mode bits for this process, not only by access(): the
// superuser passes access() everywhere, yet a folder made read-only is an
// installed one for it too.
bool folderWritable(const char *path)
{
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode) || access(path, W_OK) != 0)
        return false;
    return classWritable(info);
}

// Whether an existing file may be opened for writing: access() answers for
// a player; the superuser, whom it lets write anything, is held to the
// mode's write bits, as a file made read-only is meant for everyone.
bool fileWritable(const char *path, const struct stat &info)
{
    if (access(path, W_OK) != 0)
        return false;
    return geteuid() != 0 || classWritable(info);
}

// Length of text without its trailing '/'s (a lone "/" keeps nothing).
size_t trimmedLength(const char *text)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == '/')
        n--;
    return n;
}

// out = head (trailing '/'s dropped) + tail, which starts with '/' and ends
// with '/'; false when it is longer than a folder may be.
bool joinFolder(char *out, const char *head, const char *tail)
{
    int n = std::snprintf(out, USER_PATH_LENGTH, "%.*s%s", (int)trimmedLength(head), head, tail);
    if (n < 0 || n > USER_FOLDER_LENGTH_MAX) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool absolute(const char *path)
{
    return path != nullptr && path[0] == '/';
}

// The XDG base folder: the variable when it is absolute (relative values
// are ignored), else home + fallback; then "drovek/" under it.
bool xdgFolder(char *out, const char *variable, const char *home, const char *fallback)
{
    char base[USER_PATH_LENGTH];
    if (absolute(variable)) {
        if (!joinFolder(base, variable, "/"))
            return false;
    } else if (!absolute(home) || !joinFolder(base, home, fallback)) {
        return false;
    }
    return joinFolder(out, base, "/drovek/");
}

// The share folder of an installed program: <prefix>/share/drovek/ when the
// program's folder is <prefix>/bin or <prefix>/games and that folder exists.
bool findShareFolder(const char *programFolder, char *out)
{
    size_t n = trimmedLength(programFolder);
    size_t start = n;
    while (start > 0 && programFolder[start - 1] != '/')
        start--;
    size_t nameLength = n - start;
    const char *name = programFolder + start;
    bool binFolder = (nameLength == 3 && std::strncmp(name, "bin", 3) == 0) ||
                     (nameLength == 5 && std::strncmp(name, "games", 5) == 0);
    if (!binFolder || start == 0)
        return false;
    char prefix[USER_PATH_LENGTH];
    std::snprintf(prefix, sizeof prefix, "%.*s", (int)start, programFolder);
    return joinFolder(out, prefix, "/share/drovek/") && isFolder(out);
}

// The start directory with one trailing '/'; "" when unknown or too long.
void startFolder(char *out, const char *startDir)
{
    out[0] = '\0';
    if (startDir != nullptr && startDir[0] != '\0')
        joinFolder(out, startDir, "/");
}

bool makeFolder(const char *path, bool privateFolder)
{
    if (mkdir(path, privateFolder ? 0700 : 0777) == 0)
        return !privateFolder || chmod(path, 0700) == 0; // the umask may have taken bits away
    if (errno != EEXIST)
        return false;
    if (isFolder(path))
        return true;
    errno = ENOTDIR;
    return false;
}

// mkdir -p, with mode 0700 for every folder it makes when private.
bool makeFolders(const char *path, bool privateFolder = true)
{
    char partial[USER_PATH_LENGTH];
    size_t n = std::strlen(path);
    if (n == 0 || n >= sizeof partial)
        return false;
    for (size_t i = 1; i <= n; i++) {
        if (i < n && path[i] != '/')
            continue;
        if (path[i - 1] == '/')
            continue;
        std::memcpy(partial, path, i);
        partial[i] = '\0';
        if (!isFolder(partial) && !makeFolder(partial, privateFolder))
            return false;
    }
    return true;
}

// The cache folder of a game whose files stay in the start directory.
void cacheBeside(UserPaths *paths, const char *start)
{
    char *cache = paths->folders[USER_FOLDER_CACHE];
    if (start[0] == '\0' || !joinFolder(cache, start, "/cache/"))
        cache[0] = '\0';
}

} // namespace

int chooseUserPaths(const UserPathHost *host, UserPaths *paths)
{
    if (host == nullptr || paths == nullptr)
        return 0;
    *paths = UserPaths{};
    char start[USER_PATH_LENGTH];
    startFolder(start, host->startDir);
    for (char *folder : paths->folders)
        std::memcpy(folder, start, sizeof start);
    cacheBeside(paths, start);

    char programFolder[USER_PATH_LENGTH] = "";
    if (absolute(host->programFile)) {
        const char *slash = std::strrchr(host->programFile, '/');
        std::snprintf(programFolder, sizeof programFolder, "%.*s/", (int)(slash - host->programFile),
                      host->programFile);
    }
    char share[USER_PATH_LENGTH];
    bool shared = programFolder[0] != '\0' && findShareFolder(programFolder, share);
    if (!shared && (programFolder[0] == '\0' || folderWritable(programFolder)))
        return 1;

    paths->installed = 1;
    if (shared)
        std::memcpy(paths->folders[USER_FOLDER_DATA], share, sizeof share);
    else
        joinFolder(paths->folders[USER_FOLDER_DATA], programFolder, "/");
    char config[USER_PATH_LENGTH], saves[USER_PATH_LENGTH], cache[USER_PATH_LENGTH];
    if (!xdgFolder(config, host->xdgConfigHome, host->home, "/.config") ||
        !xdgFolder(saves, host->xdgDataHome, host->home, "/.local/share"))
        return 0;
    // Without a cache base folder, the cache goes under the saves.
    if (!xdgFolder(cache, host->xdgCacheHome, host->home, "/.cache") && !joinFolder(cache, saves, "/cache/"))
        cache[0] = '\0';
    std::memcpy(paths->folders[USER_FOLDER_CONFIG], config, sizeof config);
    std::memcpy(paths->folders[USER_FOLDER_SAVES], saves, sizeof saves);
    std::memcpy(paths->folders[USER_FOLDER_CACHE], cache, sizeof cache);
    paths->privateFiles = 1;
    return 1;
}

int createUserFolder(const char *folder)
{
    if (folder == nullptr || folder[0] == '\0') {
        errno = ENOENT;
        return 0;
    }
    return makeFolders(folder, userPaths.privateFiles != 0) ? 1 : 0;
}

int createUserFolders(const UserPaths *paths)
{
    if (paths == nullptr)
        return 0;
    if (!paths->privateFiles)
        return 1;
    return makeFolders(paths->folders[USER_FOLDER_CONFIG]) && makeFolders(paths->folders[USER_FOLDER_SAVES]);
}

int setUpUserPaths(const char *startDir)
{
    char program[USER_PATH_LENGTH];
    ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    program[n > 0 ? n : 0] = '\0';
    const char *home = std::getenv("HOME");
    if (!absolute(home)) {
        const passwd *account = getpwuid(getuid());
        home = account != nullptr ? account->pw_dir : nullptr;
    }
    UserPathHost host = {program,
                         startDir,
                         home,
                         std::getenv("XDG_CONFIG_HOME"),
                         std::getenv("XDG_DATA_HOME"),
                         std::getenv("XDG_CACHE_HOME")};
    static UserPaths chosen;
    int made = chooseUserPaths(&host, &chosen) && createUserFolders(&chosen);
    if (!made) {
        // The player's files stay where they always were rather than nowhere.
        char start[USER_PATH_LENGTH];
        startFolder(start, startDir);
        std::memcpy(chosen.folders[USER_FOLDER_CONFIG], start, sizeof start);
        std::memcpy(chosen.folders[USER_FOLDER_SAVES], start, sizeof start);
        cacheBeside(&chosen, start);
        chosen.privateFiles = 0;
    }
    useUserPaths(&chosen);
    return made;
}

void useUserPaths(const UserPaths *paths)
{
    if (paths == nullptr)
        userPaths = UserPaths{};
    else
        userPaths = *paths;
}

const char *getUserFolder(int folder)
{
    if (folder < 0 || folder >= USER_FOLDER_COUNT)
        return "";
    return userPaths.folders[folder];
}

int getUserFilePath(int folder, const char *name, char *out, int size)
{
    if (out == nullptr || size <= 0)
        return 0;
    out[0] = '\0';
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr)
        return 0;
    int n = std::snprintf(out, (size_t)size, "%s%s", getUserFolder(folder), name);
    if (n < 0 || n >= size) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

static FILE *openNewUserFile(const char *path, int how)
{
    if (path == nullptr)
        return nullptr;
    int fd = open(path, O_WRONLY | O_CREAT | how | O_CLOEXEC, userPaths.privateFiles ? 0600 : 0666);
    if (fd < 0)
        return nullptr;
    // A file left from an earlier run keeps its mode through O_CREAT.
    if (userPaths.privateFiles && fchmod(fd, 0600) != 0) {
        close(fd);
        return nullptr;
    }
    FILE *file = fdopen(fd, "wb");
    if (file == nullptr)
        close(fd);
    return file;
}

FILE *createUserFile(const char *path)
{
    return openNewUserFile(path, O_TRUNC);
}

FILE *createNewUserFile(const char *path)
{
    return openNewUserFile(path, O_EXCL);
}

int resolveWriteTarget(const char *path, char *out, int size)
{
    enum { MOST_LINKS = 40 };
    if (path == nullptr || out == nullptr || size <= 0) {
        errno = EINVAL;
        return 0;
    }
    char current[USER_PATH_LENGTH * 4];
    if (snprintf(current, sizeof(current), "%s", path) >= (int)sizeof(current)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    for (int links = 0; links <= MOST_LINKS; links++) {
        struct stat info;
        if (lstat(current, &info) != 0 || !S_ISLNK(info.st_mode)) {
            if (snprintf(out, (size_t)size, "%s", current) >= size) {
                errno = ENAMETOOLONG;
                return 0;
            }
            return 1;
        }
        char target[sizeof(current)];
        ssize_t length = readlink(current, target, sizeof(target) - 1);
        if (length < 0)
            return 0;
        target[length] = '\0';
        // A relative link names its file from the folder the link is in.
        const char *slash = target[0] == '/' ? nullptr : strrchr(current, '/');
        int folderLength = slash ? (int)(slash - current) + 1 : 0;
        char next[sizeof(current)];
        if (snprintf(next, sizeof(next), "%.*s%s", folderLength, current, target) >= (int)sizeof(next)) {
            errno = ENAMETOOLONG;
            return 0;
        }
        memcpy(current, next, sizeof(current));
    }
    errno = ELOOP;
    return 0;
}

int beginReplacement(const char *path, ReplacementFile *replacement)
{
    if (replacement == nullptr) {
        errno = EINVAL;
        return 0;
    }
    enum { NAME_ATTEMPTS = 100 };
    replacement->file = nullptr;
    replacement->target[0] = '\0';
    if (!resolveWriteTarget(path, replacement->target, sizeof(replacement->target))) {
        int error = errno;
        replacement->target[0] = '\0';
        errno = error;
        return 0;
    }
    // A file that may not be written is not replaced either: a write of
    // it in place would fail and leave it.
    struct stat info;
    if (stat(replacement->target, &info) == 0 && !fileWritable(replacement->target, info)) {
        errno = EACCES;
        return 0;
    }
    for (unsigned attempt = 0; replacement->file == nullptr && attempt < NAME_ATTEMPTS; attempt++) {
        std::snprintf(replacement->temporary, sizeof(replacement->temporary), "%s.%ld-%u.new", replacement->target,
                      (long)getpid(), attempt);
        replacement->file = createNewUserFile(replacement->temporary);
        if (replacement->file == nullptr && errno != EEXIST)
            break;
    }
    return replacement->file != nullptr ? 1 : 0;
}

int endReplacement(ReplacementFile *replacement, int written)
{
    if (replacement == nullptr || replacement->file == nullptr) {
        errno = EINVAL;
        return 0;
    }
    FILE *file = replacement->file;
    replacement->file = nullptr;
    int error = written ? 0 : EIO;
    if (error == 0 && (std::fflush(file) != 0 || std::ferror(file) || fsync(fileno(file)) != 0))
        error = errno != 0 ? errno : EIO;
    if (std::fclose(file) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(replacement->temporary, replacement->target) != 0)
        error = errno;
    if (error == 0)
        return 1;
    std::remove(replacement->temporary);
    errno = error;
    return 0;
}

// Whether name is base followed by ".<digits>-<digits>.new".
static bool replacementName(const char *name, const char *base, size_t baseLength)
{
    if (std::strncmp(name, base, baseLength) != 0 || name[baseLength] != '.')
        return false;
    const char *p = name + baseLength + 1;
    static const char separators[] = "-.";
    for (const char *separator = separators; *separator != '\0'; separator++) {
        const char *digits = p;
        while (*p >= '0' && *p <= '9')
            p++;
        if (p == digits || *p != *separator)
            return false;
        p++;
    }
    return std::strcmp(p, "new") == 0;
}

void removeReplacementLeftovers(const char *path)
{
    char target[USER_PATH_LENGTH];
    if (!resolveWriteTarget(path, target, sizeof(target)))
        return;
    const char *slash = std::strrchr(target, '/');
    const char *base = slash != nullptr ? slash + 1 : target;
    char folder[USER_PATH_LENGTH];
    std::snprintf(folder, sizeof(folder), "%.*s", slash != nullptr ? (int)(slash - target) + 1 : 0, target);
    size_t baseLength = std::strlen(base);
    DIR *entries = opendir(folder[0] != '\0' ? folder : ".");
    if (baseLength == 0 || entries == nullptr) {
        if (entries != nullptr)
            closedir(entries);
        return;
    }
    while (const dirent *entry = readdir(entries)) {
        if (!replacementName(entry->d_name, base, baseLength))
            continue;
        char leftover[USER_PATH_LENGTH + 256];
        std::snprintf(leftover, sizeof(leftover), "%s%s", folder, entry->d_name);
        struct stat info;
        if (lstat(leftover, &info) == 0 && S_ISREG(info.st_mode))
            unlink(leftover);
    }
    closedir(entries);
}

FILE *openUserFile(const char *path, long maxBytes)
{
    if (path == nullptr) {
        errno = ENOENT;
        return nullptr;
    }
    // O_NONBLOCK: opening a FIFO waits for a writer otherwise.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info;
    int problem = 0;
    if (fstat(fd, &info) != 0)
        problem = errno;
    else if (!S_ISREG(info.st_mode))
        problem = EINVAL;
    else if (info.st_size > maxBytes)
        problem = EFBIG;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        problem = errno;
    FILE *file = problem == 0 ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        if (problem == 0)
            problem = errno;
        close(fd);
        errno = problem;
    }
    return file;
}

const char *userFileError(int error)
{
    switch (error) {
    case EINVAL:
        return "not a regular file";
    case EFBIG:
        return "too large";
    default:
        return std::strerror(error);
    }
}
