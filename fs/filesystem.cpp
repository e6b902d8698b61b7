// Plain-file stand-in for the file system until the archive reader lands:
// the interface and the open stack are real, archives are not mounted yet.
#include "fs/filesystem.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MAX_LEVELS = 12;

struct Level {
    FILE *stream;
    int good;
    int consumed;
    int size;
};

struct FsState {
    ZnFsConfig config;
    int depth;
    Level levels[MAX_LEVELS];
    LoadProgressFn progress;
};

FsState fsState;

Level *top() { return &fsState.levels[fsState.depth]; }

} // namespace

int znFsComputeSize(ZnFsConfig *config)
{
    if (config == nullptr)
        return 0;
    if (config->archiveCount > 2)
        config->archiveCount = 2;
    int slots = config->archiveCount;
    int capacities = config->archiveCapacity0 + (slots > 1 ? config->archiveCapacity1 : 0);
    config->memorySize = (config->nameLength + 13) * config->directoryEntries + 12 * capacities + 48 * slots;
    return 1;
}

int znFsInit(ZnFsConfig *config)
{
    if (config == nullptr || config->memoryBlock == nullptr || config->memorySize == 0)
        return 0;
    znFsComputeSize(config);
    fsState.config = *config;
    fsState.depth = 0;
    fsState.levels[0] = Level{nullptr, 1, -1, 0};
    fsState.progress = nullptr;
    return 1;
}

void znFsGetConfig(ZnFsConfig *out)
{
    if (out != nullptr)
        *out = fsState.config;
}

void znFsShutdown() {}

void setLoadProgressCallback(LoadProgressFn fn) { fsState.progress = fn; }

ZnFile *znFileOpen(const char *path)
{
    if (path == nullptr || path[0] == '\0' || path[std::strlen(path) - 1] == '/')
        return nullptr;
    if (fsState.depth + 1 >= MAX_LEVELS)
        return nullptr;
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return nullptr;
    ++fsState.depth;
    *top() = Level{f, 1, 0, znFileSizeByName(path)};
    return reinterpret_cast<ZnFile *>(f);
}

int znFileRead(void *destination, int itemSize, int itemCount, ZnFile *handle)
{
    if (handle == nullptr || fsState.depth == 0 || itemSize <= 0 || itemCount <= 0)
        return 0;
    Level *level = top();
    long long total = static_cast<long long>(itemSize) * itemCount;
    if (level->consumed + total > level->size) {
        level->good = 0;
        return 0;
    }
    size_t got = std::fread(destination, 1, static_cast<size_t>(total), level->stream);
    level->consumed += static_cast<int>(got);
    return got == static_cast<size_t>(total) ? static_cast<int>(total) : 0;
}

int znFileGetc(ZnFile *handle)
{
    signed char c;
    if (znFileRead(&c, 1, 1, handle) != 1)
        return -1;
    return c;
}

int znFileGood(ZnFile *) { return top()->good; }
int znFileTell(ZnFile *) { return top()->consumed; }
int znFileSize(ZnFile *) { return fsState.depth >= MAX_LEVELS ? 0 : top()->size; }

int znFileSeek(ZnFile **handle, int offset, int whence)
{
    if (handle == nullptr || *handle == nullptr || fsState.depth == 0)
        return 1;
    Level *level = top();
    long target = whence == 0 ? offset : whence == 1 ? level->consumed + offset : level->size - offset;
    if (target < 0 || target > level->size || std::fseek(level->stream, target, SEEK_SET) != 0)
        return 1;
    level->consumed = static_cast<int>(target);
    return 0;
}

int znFileClose(ZnFile *handle)
{
    if (handle == nullptr || fsState.depth == 0)
        return 0;
    std::fclose(top()->stream);
    *top() = Level{nullptr, 0, -1, 0};
    --fsState.depth;
    return 0;
}

int znFileExists(const char *path)
{
    if (path == nullptr)
        return 0;
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return 0;
    std::fclose(f);
    return 1;
}

int znFileSizeByName(const char *path)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<int>(st.st_size);
}

void znSetByteSwap(int) {}

int getCurrentDir(char *buffer)
{
    if (buffer == nullptr || getcwd(buffer, 1021) == nullptr)
        return 0;
    size_t n = std::strlen(buffer);
    if (n == 0 || buffer[n - 1] != '/') {
        buffer[n] = '/';
        buffer[n + 1] = '\0';
    }
    return 1;
}

int changeDir(const char *path) { return path != nullptr && chdir(path) == 0; }
int makeDir(const char *path) { return path != nullptr && mkdir(path, 0777) == 0; }
int removeDir(const char *path) { return path != nullptr && rmdir(path) == 0; }
int deleteFile(const char *path) { return path != nullptr && unlink(path) == 0; }

int copyFile(const char *newPath, const char *existingPath)
{
    if (newPath == nullptr || existingPath == nullptr)
        return 0;
    FILE *in = std::fopen(existingPath, "rb");
    if (in == nullptr)
        return 0;
    FILE *out = std::fopen(newPath, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return 0;
    }
    char buffer[8192];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = ok && std::fwrite(buffer, 1, n, out) == n;
    std::fclose(in);
    return std::fclose(out) == 0 && ok;
}
