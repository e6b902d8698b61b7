// Mounts the archive appended to its own program file and writes the named
// members to the standard output. Exit 2 when no archive is found, 3 when
// a member does not open or read.
#include <cstdio>
#include <vector>

#include "fs/archive.h"
#include "fs/filesystem.h"

int main(int argc, char **argv)
{
    ZnFsConfig config{1024, 1, 1024, 0, 95, 0, nullptr};
    znFsComputeSize(&config);
    std::vector<unsigned char> block(static_cast<size_t>(config.memorySize));
    config.memoryBlock = block.data();
    if (!znFsInit(&config))
        return 1;
    if (!znMountArchive("/proc/self/exe")) {
        std::puts("no archive");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        ZnFile *f = znFileOpen(argv[i]);
        if (f == nullptr)
            return 3;
        std::vector<char> bytes(static_cast<size_t>(znFileSize(f)));
        if (!bytes.empty() && znFileRead(bytes.data(), 1, static_cast<int>(bytes.size()), f) == 0)
            return 3;
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        znFileClose(f);
    }
    return 0;
}
