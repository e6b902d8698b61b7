// The data archive: the input is a program file with an archive appended
// (or anything else); it is mounted as the game mounts its own file, and
// the members the seeds name ("m0" to "m3") are read to their end, with a
// seek back into the middle as the readers do. The input from its magic on
// is also mounted as an image held in memory, whose checks read it in place.
#include <cstdio>
#include <vector>

#include "fs/archive.h"
#include "fs/filesystem.h"
#include "fuzz/harness.h"

namespace {

void readMembers()
{
    for (const char *name : {"m0", "m1", "m2", "m3"}) {
        ZnFile *file = znFileOpen(name);
        if (file == nullptr)
            continue;
        uint8_t buffer[4096];
        int size = znFileSize(file);
        while (znFileRead(buffer, 1, sizeof buffer, file) > 0) {
        }
        if (size > 0 && znFileSeek(&file, size / 2, SEEK_SET) == 0 && file != nullptr)
            znFileRead(buffer, 1, sizeof buffer, file);
        if (file != nullptr)
            znFileClose(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = (fuzz::startFileSystem(), true);
    (void)started;
    std::string path = fuzz::writeInput("program", data, size);
    if (znMountArchive(path.c_str()))
        readMembers();
    znUnmountArchives();
    FILE *file = std::fopen(path.c_str(), "rb");
    long start = findArchiveStart(file);
    if (file != nullptr)
        std::fclose(file);
    if (start < 0)
        return 0;
    // An exact-size copy, so the checks reading past its end are caught.
    std::vector<uint8_t> image(data + start, data + size);
    znSetArchiveImage(image.data(), static_cast<int>(image.size()));
    if (znMountArchiveImage())
        readMembers();
    znUnmountArchives();
    znSetArchiveImage(nullptr, 0);
    return 0;
}
