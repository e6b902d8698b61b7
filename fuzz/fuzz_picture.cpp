// Picture readers: the first byte picks the file's extension (and so the
// reader), the rest is the file. Loaded through picLoad as the texture
// manager does, then converted to 32 bits.
#include <cstdlib>

#include "fuzz/harness.h"
#include "picture/picture.h"

namespace {

const char *const EXTENSIONS[] = {"bmp", "gif", "tga", "pcx", "jpg", "dds", "ktx", "xpr"};
constexpr int EXTENSION_COUNT = sizeof(EXTENSIONS) / sizeof(EXTENSIONS[0]);

void startPictures()
{
    // The library keeps the caller's record.
    static PicLibConfig config{256, 256, 4, 0, nullptr};
    fuzz::startFileSystem();
    if (!picComputeMemorySize(&config))
        std::abort();
    static uint8_t *block = static_cast<uint8_t *>(std::malloc((size_t)config.memorySize));
    config.memoryBase = block;
    if (!picInit(&config))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = (startPictures(), true);
    (void)started;
    if (size < 1)
        return 0;
    char name[16];
    snprintf(name, sizeof name, "in.%s", EXTENSIONS[data[0] % EXTENSION_COUNT]);
    std::string path = fuzz::writeInput(name, data + 1, size - 1);
    Picture picture{};
    if (picLoad(path.c_str(), &picture, 0, 0) == 1)
        picConvert(&picture, (data[0] >> 3) % (PIC_CLASS_32BIT + 1));
    return 0;
}
