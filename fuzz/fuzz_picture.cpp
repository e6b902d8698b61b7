// Picture readers. The first byte chooses: bits 0..2 the file's extension
// (and so the reader), bit 3 the load form (0: picLoad by path, 1:
// picLoadFromStream on a file opened here, as archive members are read),
// bits 4..6 the class the load converts to, bit 7 the library's size; the
// rest is the file.
// Every byte a loaded picture claims (its data size from its pixels on) is
// read, and the claim must lie in the load buffer; then the picture is
// converted to 32 bits as an upload without compressed textures does, and
// the result is read the same way.
#include <cstdio>
#include <cstdlib>

#include "fs/filesystem.h"
#include "fuzz/harness.h"
#include "picture/picture.h"

namespace {

// The XPR reader answers to ".xbx" by path and to ".xpr" from a stream.
const char *const PATH_EXTENSIONS[] = {"bmp", "gif", "tga", "pcx", "jpg", "dds", "ktx", "xbx"};
const char *const STREAM_EXTENSIONS[] = {"bmp", "gif", "tga", "pcx", "jpg", "dds", "ktx", "xpr"};

// The library's maxima: small buffers keep every load quick, and the
// smaller size makes a picture that claims more than it holds overrun its
// buffer sooner. Odd sides keep the sizes off the round figures that block
// sizes make.
const PicLibConfig SIZES[2] = {{65, 65, 4, 0, nullptr}, {17, 17, 4, 0, nullptr}};
PicLibConfig config;

// The library afresh for every input (the buffers, the palette and the
// saved header cleared), so an input always runs the same way. Each size
// has a block of its own, exactly as large as it needs.
void startPictures(int size)
{
    static bool fileSystem = (fuzz::startFileSystem(), true);
    (void)fileSystem;
    static uint8_t *blocks[2];
    // The library keeps the caller's record.
    config = SIZES[size];
    if (!picComputeMemorySize(&config))
        std::abort();
    if (blocks[size] == nullptr)
        blocks[size] = static_cast<uint8_t *>(std::malloc((size_t)config.memorySize));
    config.memoryBase = blocks[size];
    if (!picInit(&config))
        std::abort();
}

volatile uint32_t sink;

// Reads every byte the picture claims; a claim the load buffer cannot hold
// is a finding even where the bytes past it still lie in the library's block.
void touchClaim(const Picture &picture, const char *when)
{
    int64_t claim = picDataSize(picture.pixelType, picture.width, picture.height, picture.depth,
                                picture.bytesPerPixel);
    int64_t loadBytes = (int64_t)config.maxWidth * config.maxHeight * config.maxBytesPerPixel;
    if (claim < 0 || claim > loadBytes || picture.pixels == nullptr) {
        fprintf(stderr,
                "fuzz_picture: %s: type %d, %d x %d x %d, %d bytes per pixel claims %lld bytes of a %lld-byte "
                "load buffer\n",
                when, picture.pixelType, picture.width, picture.height, picture.depth, picture.bytesPerPixel,
                (long long)claim, (long long)loadBytes);
        std::abort();
    }
    uint32_t sum = 0;
    for (int64_t i = 0; i < claim; i++)
        sum += picture.pixels[i];
    if (picture.palette != nullptr && picture.pixelType <= PIC_TYPE_GREY8) {
        for (int i = 0; i < 768; i++)
            sum += picture.palette[i];
    }
    sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    startPictures(data[0] >> 7);
    bool stream = (data[0] & 8) != 0;
    int32_t pictureClass = (data[0] >> 4) & 7;
    char name[16];
    snprintf(name, sizeof name, "in.%s", (stream ? STREAM_EXTENSIONS : PATH_EXTENSIONS)[data[0] & 7]);
    std::string path = fuzz::writeInput(name, data + 1, size - 1);
    Picture picture{};
    int loaded;
    if (stream) {
        ZnFile *file = znFileOpen(path.c_str());
        if (file == nullptr)
            std::abort();
        loaded = picLoadFromStream(path.c_str(), file, znFileSize(file), &picture, pictureClass, 0);
        znFileClose(file);
    } else {
        loaded = picLoad(path.c_str(), &picture, pictureClass, 0);
    }
    if (loaded != 1)
        return 0;
    touchClaim(picture, "loaded");
    if (picConvert(&picture, PIC_CLASS_32BIT) == 1)
        touchClaim(picture, "converted to 32 bits");
    return 0;
}
