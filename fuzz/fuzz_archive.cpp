// The data archive: the input is a program file with an archive appended
// (or anything else); it is mounted as the game mounts its own file, and
// the members the seeds name ("m0" to "m3") are read to their end, with a
// seek back into the middle as the readers do.
#include "fs/archive.h"
#include "fs/filesystem.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = (fuzz::startFileSystem(), true);
    (void)started;
    std::string path = fuzz::writeInput("program", data, size);
    if (znMountArchive(path.c_str())) {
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
    znUnmountArchives();
    return 0;
}
