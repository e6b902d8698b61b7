// Picture library core: buffers, loading by extension, conversion between
// pixel classes, undo, import.
#include "picture/picture.h"

#include <cstdio>
#include <cstring>

#include "picture/picture_local.h"
#include "picture/quantize.h"
#include "picture/texture_codecs.h"
#include "port/memory.h"

// Shared library state that every function here reads and writes: the load and work buffers with
// their sizes, the library palette, the internal copy of the configuration, the caller's
// configuration record and the header saved by picConvert for picRestore.
PicLibState picLibState;

namespace {

using StreamReader = int (*)(ZnFile *, Picture *, int32_t);
using PathReader = int (*)(const char *, Picture *);

// One extension in its upper-case and lower-case spelling; a pair of nulls marks the XPR slot,
// whose spelling depends on whether a path or a stream is being read.
struct FormatEntry {
    const char *upper;
    const char *lower;
    int32_t code;
};

// The extension search order: the first that occurs anywhere in the path wins.
const FormatEntry kExtensions[] = {
    {".TGA", ".tga", PIC_FORMAT_TGA}, {".GIF", ".gif", PIC_FORMAT_GIF},
    {".PCX", ".pcx", PIC_FORMAT_PCX}, {".BMP", ".bmp", PIC_FORMAT_BMP},
    {".SP3", ".sp3", PIC_FORMAT_SP3}, {".JPG", ".jpg", PIC_FORMAT_JPEG},
    {".DDS", ".dds", PIC_FORMAT_DDS}, {".PVR", ".pvr", PIC_FORMAT_PVR},
    {".KTX", ".ktx", PIC_FORMAT_KTX}, {nullptr, nullptr, PIC_FORMAT_XPR},
    {".PNG", ".png", PIC_FORMAT_PNG},
};

// Finds the format by plain substring search, so the extension may sit anywhere in the path and
// the table order decides clashes: "map.tga.png" gives TGA because TGA comes first. Mixed case
// such as ".Tga" matches neither spelling.
int32_t formatFromPath(const char *path, bool stream)
{
    for (const FormatEntry &e : kExtensions) {
        // The null XPR slot becomes ".XPR" for streams and ".XBX" for paths.
        const char *upper = e.upper != nullptr ? e.upper : (stream ? ".XPR" : ".XBX");
        const char *lower = e.lower != nullptr ? e.lower : (stream ? ".xpr" : ".xbx");
        if (std::strstr(path, upper) != nullptr || std::strstr(path, lower) != nullptr)
            return e.code;
    }
    // 0 means no known extension; both loaders treat it as failure.
    return 0;
}

// Format codes without a case here give nullptr, and picLoad then returns 0.
PathReader pathReaderFor(int32_t code)
{
    switch (code) {
    case PIC_FORMAT_GIF: return loadGifPicture;
    case PIC_FORMAT_TGA: return loadTgaFile;
    case PIC_FORMAT_PCX: return loadPcxFile;
    case PIC_FORMAT_BMP: return loadBmpFile;
    case PIC_FORMAT_JPEG: return loadJpegFile;
    case PIC_FORMAT_DDS: return loadDdsFile;
    case PIC_FORMAT_XPR: return loadXprFile;
    case PIC_FORMAT_KTX: return loadKtxFile;
    default: return nullptr;
    }
}

StreamReader streamReaderFor(int32_t code)
{
    switch (code) {
    case PIC_FORMAT_GIF: return readGif;
    case PIC_FORMAT_TGA: return LoadTGA;
    case PIC_FORMAT_PCX: return readPcx;
    case PIC_FORMAT_BMP: return readBmp;
    case PIC_FORMAT_JPEG: return readJpeg;
    case PIC_FORMAT_DDS: return readDds;
    case PIC_FORMAT_XPR: return readXpr;
    case PIC_FORMAT_KTX: return readKtx;
    default: return nullptr;
    }
}

// Only when the path has no '/' at all is a backslash looked for: "a\b/c" gives "c", but "a/b\c"
// gives "b\c".
const char *filePart(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char *backslash = std::strrchr(path, '\\');
    return backslash != nullptr ? backslash + 1 : path;
}

// Points the picture at the load buffer before a reader runs, with no palette, one layer and a
// cleared flag.
void resetForLoad(Picture *picture)
{
    picture->palette = nullptr;
    picture->pixels = picLibState.loadBuffer;
    picture->depth = 1;
    picture->flag = 0;
}

// The colour count depends only on the type, except DXT3 and DXT5, which keep the count already in
// the record; BGRA32 and the other compressed types get the default.
uint32_t colourCountOf(int32_t type, uint32_t current)
{
    switch (type) {
    case PIC_TYPE_INDEX4: return 16;
    case PIC_TYPE_INDEX8:
    case PIC_TYPE_GREY8: return 256;
    case PIC_TYPE_RGB1555: return 32768;
    case PIC_TYPE_RGB565: return 65536;
    case PIC_TYPE_RGB24: return 16000000;
    case PIC_TYPE_DXT3:
    case PIC_TYPE_DXT5: return current;
    default: return 4000000000u;
    }
}

// Decodes a compressed picture to 32-bit through the work buffer.
int decodeTo32(Picture *picture)
{
    // The 32-bit result must fit both buffers, because it is built in the work buffer and then
    // copied into the load buffer.
    int32_t w = picture->width, h = picture->height;
    int64_t outBytes = static_cast<int64_t>(w) * h * 4;
    if (!picFitsWorkBuffer(outBytes) || !picFitsLoadBuffer(outBytes))
        return 0;
    int64_t sourceBytes = picDataSize(picture->pixelType, w, h, 1, picture->bytesPerPixel);
    // A negative size means picDataSize refused the description.
    if (sourceBytes < 0 || !picFitsLoadBuffer(sourceBytes))
        return 0;
    uint8_t *out = picLibState.workBuffer;
    switch (picture->pixelType) {
    case PIC_TYPE_PVRTC2:
    case PIC_TYPE_PVRTC4:
        // The second argument is 1 for PVRTC2 and 0 for PVRTC4, the same convention picDataSize
        // uses with pvrtcDataSize.
        decodePvrtc(picture->pixels, picture->pixelType == PIC_TYPE_PVRTC2 ? 1 : 0, w, h, out);
        break;
    case PIC_TYPE_DXT1:
        // Each texel comes back packed in 32 bits and is stored lowest byte first at row y, column
        // x.
        for (int32_t x = 0; x < w; ++x) {
            for (int32_t y = 0; y < h; ++y) {
                uint32_t texel = dxt1Texel(x, y, picture);
                uint8_t *p = out + (static_cast<int64_t>(y) * w + x) * 4;
                p[0] = static_cast<uint8_t>(texel);
                p[1] = static_cast<uint8_t>(texel >> 8);
                p[2] = static_cast<uint8_t>(texel >> 16);
                p[3] = static_cast<uint8_t>(texel >> 24);
            }
        }
        break;
    case PIC_TYPE_ETC1:
        decodeEtc1(picture->pixels, w, h, out, 0);
        break;
    // DXT3 and DXT5 end here; picConvert never passes any other type.
    default:
        return 0;
    }
    // The decoded pixels replace the compressed data in the load buffer, so the picture ends up in
    // the same place it would be after a load.
    std::memcpy(picLibState.loadBuffer, out, static_cast<size_t>(outBytes));
    picture->pixels = picLibState.loadBuffer;
    picture->pixelType = PIC_TYPE_BGRA32;
    picture->bytesPerPixel = 4;
    picture->depth = 1;
    return 1;
}

// DXT1 compression of a 24- or 32-bit picture; other types go through 32-bit.
int compressToDxt1(Picture *picture)
{
    int32_t w = picture->width, h = picture->height;
    // The block data must fit both buffers. The RGB24 path builds it in the work buffer and the
    // 32-bit path writes it straight into the load buffer.
    int64_t blockBytes = static_cast<int64_t>(dxtBlocksAlong(w)) * dxtBlocksAlong(h) * 8;
    if (!picFitsLoadBuffer(blockBytes) || !picFitsWorkBuffer(blockBytes))
        return 0;
    // bytesPerPixel is saved before any conversion to 32-bit changes it, so the DXT1 picture keeps
    // the caller's value; an RGB565 source, for example, ends as DXT1 with 2.
    int32_t keptBytesPerPixel = picture->bytesPerPixel;
    if (picture->pixelType == PIC_TYPE_RGB24) {
        if (!picFitsWorkBuffer(static_cast<int64_t>(w) * h * 3))
            return 0;
        // The blocks go to the work buffer first, because the source pixels normally lie in the
        // load buffer and writing there directly would overwrite input still being read.
        compressDxt(3, w, h, picture->pixels, DXT_KIND_DXT1, picLibState.workBuffer);
        std::memcpy(picLibState.loadBuffer, picLibState.workBuffer, static_cast<size_t>(blockBytes));
    } else {
        if (picture->pixelType != PIC_TYPE_BGRA32) {
            if (!picConvertDirect(picture, PIC_TYPE_BGRA32))
                return 0;
        }
        int64_t count = static_cast<int64_t>(w) * h;
        if (!picFitsWorkBuffer(count * 4))
            return 0;
        const uint8_t *src = picture->pixels;
        uint8_t *rgba = picLibState.workBuffer;
        // Swaps bytes 0 and 2 of each pixel, turning blue, green, red, alpha into red, green,
        // blue, alpha in the work buffer before compressing with four channels.
        for (int64_t i = 0; i < count; ++i) {
            rgba[i * 4 + 0] = src[i * 4 + 2];
            rgba[i * 4 + 1] = src[i * 4 + 1];
            rgba[i * 4 + 2] = src[i * 4 + 0];
            rgba[i * 4 + 3] = src[i * 4 + 3];
        }
        // Writing straight into the load buffer is possible here because the input now lives in
        // the work buffer.
        compressDxt(4, w, h, rgba, DXT_KIND_DXT1, picLibState.loadBuffer);
    }
    picture->pixels = picLibState.loadBuffer;
    picture->pixelType = PIC_TYPE_DXT1;
    picture->bytesPerPixel = keptBytesPerPixel;
    picture->depth = 1;
    return 1;
}

int reduce(Picture *picture, int32_t colours) { return quantizePicture(picture, colours); }

// Limits a byte count to the smaller of the two buffer sizes, with negative counts becoming 0: if
// both sizes are 1000, 1500 gives 1000.
int64_t clampToBuffers(int64_t bytes)
{
    int64_t limit = picLibState.loadSize < picLibState.workSize ? picLibState.loadSize : picLibState.workSize;
    if (bytes < 0)
        return 0;
    return bytes > limit ? limit : bytes;
}

} // namespace

bool picWithinMaxima(int64_t width, int64_t height, int64_t bytesPerPixel)
{
    // The caller's record is preferred, so changes the caller makes to it after picInit affect
    // these limits, while picGetConfig still reports the copy taken at init.
    const PicLibConfig *c = picLibState.callerConfig != nullptr ? picLibState.callerConfig : &picLibState.config;
    return width > 0 && height > 0 && bytesPerPixel > 0 && width <= c->maxWidth && height <= c->maxHeight &&
           bytesPerPixel <= c->maxBytesPerPixel;
}

void picSetName(Picture *picture, const char *text)
{
    // snprintf truncates to PIC_NAME_SIZE - 1 characters and always terminates the name.
    std::snprintf(picture->name, sizeof picture->name, "%s", text);
}

// Discards bytes in pieces of at most 512 through a stack buffer. A count of 0 succeeds, and a
// negative count skips the loop and fails the final check.
bool picSkipBytes(ZnFile *file, int64_t count)
{
    uint8_t scratch[512];
    while (count > 0) {
        int64_t piece = count < static_cast<int64_t>(sizeof scratch) ? count : static_cast<int64_t>(sizeof scratch);
        if (!picReadExact(file, scratch, piece))
            return false;
        count -= piece;
    }
    return count == 0;
}

void picStreamBegin(PicByteStream *s, ZnFile *file)
{
    s->file = file;
    // Only the bytes from the current position to the end are available, never fewer than 0.
    int64_t left = static_cast<int64_t>(znFileSize(file)) - znFileTell(file);
    s->remaining = left > 0 ? left : 0;
    s->pos = 0;
    s->len = 0;
}

bool picStreamRefill(PicByteStream *s)
{
    if (s->remaining <= 0)
        return false;
    int piece = s->remaining < static_cast<int64_t>(sizeof s->buffer) ? static_cast<int>(s->remaining)
                                                                      : static_cast<int>(sizeof s->buffer);
    // After a short read, remaining is zeroed, so every later refill fails at once.
    if (znFileRead(s->buffer, 1, piece, s->file) != piece) {
        s->remaining = 0;
        return false;
    }
    s->remaining -= piece;
    s->pos = 0;
    s->len = piece;
    return true;
}

// Copies across as many refills as needed. On failure, part of the data may already be in
// destination and consumed from the stream; a count of 0 or less returns true without reading.
bool picStreamRead(PicByteStream *s, uint8_t *destination, int64_t count)
{
    while (count > 0) {
        if (s->pos >= s->len && !picStreamRefill(s))
            return false;
        int64_t piece = s->len - s->pos;
        if (piece > count)
            piece = count;
        std::memcpy(destination, s->buffer + s->pos, static_cast<size_t>(piece));
        s->pos += static_cast<int>(piece);
        destination += piece;
        count -= piece;
    }
    return true;
}

// Opens the file, hands it to a stream reader and closes it, passing the file size as byteSize
// only when passSize is set.
int picLoadByPath(const char *path, Picture *picture, int (*reader)(ZnFile *, Picture *, int32_t), bool passSize)
{
    if (path == nullptr || picture == nullptr)
        return 0;
    // The full path becomes the name before the file is opened, so the name is set even if opening
    // fails.
    picSetName(picture, path);
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return 0;
    int result = reader(file, picture, passSize ? znFileSize(file) : 0);
    int closed = znFileClose(file);
    // A failed close also fails the load, even when the reader succeeded.
    return result != 0 && closed == 0 ? 1 : 0;
}

int64_t picDataSize(int32_t pixelType, int32_t width, int32_t height, int32_t depth, int32_t bytesPerPixel)
{
    // Sizes from file headers reach 2^93 bytes: anything above this limit
    // (far beyond any buffer) is refused before a product can overflow.
    constexpr int64_t SIZE_LIMIT = int64_t(1) << 48;
    // The bytesPerPixel ceiling applies to every type, and the uncompressed types also need
    // bytesPerPixel to be positive.
    if (width <= 0 || height <= 0 || depth <= 0 || bytesPerPixel > 16)
        return -1;
    int64_t area = static_cast<int64_t>(width) * height;
    // Dividing the limit instead of multiplying keeps area * depth from overflowing: area 2^47
    // with depth 4 exceeds 2^48 / 4 = 2^46 and is refused.
    if (area > SIZE_LIMIT / depth)
        return -1;
    int64_t pixels = area * depth;
    int64_t blocks = static_cast<int64_t>(dxtBlocksAlong(width)) * dxtBlocksAlong(height) * depth;
    switch (pixelType) {
    // Rounds up a half-filled last byte: 5 pixels need 3 bytes.
    case PIC_TYPE_INDEX4: return (pixels + 1) / 2;
    case PIC_TYPE_INDEX8:
    case PIC_TYPE_GREY8:
    case PIC_TYPE_RGB1555:
    case PIC_TYPE_RGB565:
    case PIC_TYPE_RGB24:
    case PIC_TYPE_BGRA32:
        return bytesPerPixel > 0 ? pixels * bytesPerPixel : -1;
    case PIC_TYPE_PVRTC2: return pvrtcDataSize(1, width, height) * depth;
    case PIC_TYPE_PVRTC4: return pvrtcDataSize(0, width, height) * depth;
    case PIC_TYPE_DXT1:
    // The block types ignore bytesPerPixel and count whole blocks from dxtBlocksAlong, 8 bytes
    // each for DXT1 and ETC1 and 16 for DXT3 and DXT5.
    case PIC_TYPE_ETC1: return blocks * 8;
    case PIC_TYPE_DXT3:
    case PIC_TYPE_DXT5: return blocks * 16;
    default: return -1;
    }
}

int picComputeMemorySize(PicLibConfig *config)
{
    if (config == nullptr)
        return 0;
    if (config->maxWidth < 0 || config->maxHeight < 0 || config->maxBytesPerPixel < 0)
        return 0;
    // Room for two buffers of W × H × B plus 64 bytes of alignment slack: 1024 × 1024 × 4 needs
    // 8388672 bytes.
    int64_t need = 2 * static_cast<int64_t>(config->maxWidth) * config->maxHeight * config->maxBytesPerPixel + 64;
    // 16384 × 16384 × 4 gives 2^31 + 64, which is refused here. Zero dimensions pass and need only
    // 64 bytes.
    if (need > 0x7FFFFFFF)
        return 0;
    config->memorySize = static_cast<int32_t>(need);
    return 1;
}

int picInit(PicLibConfig *config)
{
    if (config == nullptr || config->memoryBase == nullptr || !picComputeMemorySize(config))
        return 0;
    // Each buffer holds one picture at the configured maximum.
    int64_t size = static_cast<int64_t>(config->maxWidth) * config->maxHeight * config->maxBytesPerPixel;
    uintptr_t base = reinterpret_cast<uintptr_t>(config->memoryBase);
    // The work buffer starts at the first 32-byte boundary at or after the
    // end of the load buffer, so the two never overlap whatever the size.
    uintptr_t load = (base + 32) & ~static_cast<uintptr_t>(31);
    // The load buffer starts 1 to 32 bytes past base and the work buffer adds at most 31 bytes of
    // padding, so the work buffer ends at most 2 × size + 63 bytes past base, which is inside the
    // memorySize from picComputeMemorySize.
    uintptr_t work = (load + static_cast<uintptr_t>(size) + 31) & ~static_cast<uintptr_t>(31);
    picLibState.config = *config;
    // The caller's record address is kept for picWithinMaxima, so that record must stay valid
    // while the library is in use.
    picLibState.callerConfig = config;
    picLibState.loadBuffer = reinterpret_cast<uint8_t *>(load);
    picLibState.workBuffer = reinterpret_cast<uint8_t *>(work);
    picLibState.loadSize = size;
    picLibState.workSize = size;
    // The buffers are cleared without committing them: the pages of a
    // fresh arena block stay untouched until a picture is loaded.
    clearMemory(picLibState.loadBuffer, static_cast<size_t>(size));
    clearMemory(picLibState.workBuffer, static_cast<size_t>(size));
    std::memset(picLibState.palette, 0, sizeof picLibState.palette);
    std::memset(&picLibState.saved, 0, sizeof picLibState.saved);
    return 1;
}

void picGetConfig(PicLibConfig *out)
{
    if (out != nullptr)
        *out = picLibState.config;
}

// The reader fills the load buffer, and picConvert then brings the picture to the class; the name
// is shortened to the file part only after both succeed.
int picLoad(const char *path, Picture *picture, int32_t pictureClass, int32_t formatCode)
{
    if (picture == nullptr || path == nullptr)
        return 0;
    resetForLoad(picture);
    // A non-zero formatCode overrides the extension, so a file can be read whatever its name.
    int32_t code = formatCode != 0 ? formatCode : formatFromPath(path, false);
    if (code == 0)
        return 0;
    picture->formatCode = code;
    PathReader reader = pathReaderFor(code);
    if (reader == nullptr || !reader(path, picture))
        return 0;
    // A failed conversion is reported on stderr here; picLoadFromStream fails silently.
    if (!picConvert(picture, pictureClass)) {
        std::fputs("\n (picLoad) Image conversion failed!", stderr);
        return 0;
    }
    picSetName(picture, filePart(path));
    return 1;
}

// byteSize goes to the stream reader unchanged, and the stream is left open.
int picLoadFromStream(const char *path, ZnFile *stream, int32_t byteSize, Picture *picture, int32_t pictureClass,
                      int32_t formatCode)
{
    if (picture == nullptr || path == nullptr || stream == nullptr)
        return 0;
    resetForLoad(picture);
    int32_t code = formatCode != 0 ? formatCode : formatFromPath(path, true);
    if (code == 0)
        return 0;
    picture->formatCode = code;
    StreamReader reader = streamReaderFor(code);
    if (reader == nullptr || !reader(stream, picture, byteSize))
        return 0;
    if (!picConvert(picture, pictureClass))
        return 0;
    picSetName(picture, filePart(path));
    return 1;
}

// Validates the picture, saves its header for picRestore and then converts it. Indexed and direct
// types go through picConvertDirect, quantizePicture or DXT1 compression; compressed types are
// decoded to 32-bit first. The result stays in the load buffer.
int picConvert(Picture *picture, int32_t pictureClass)
{
    if (picture == nullptr || picture->pixels == nullptr || picture->width <= 0 || picture->height <= 0 ||
        picture->depth <= 0 || picture->pixelType == PIC_TYPE_NONE)
        return 0;
    // The header is saved before anything changes, so a picRestore after a failed conversion still
    // refers to this state.
    picLibState.saved = *picture;
    int32_t type = picture->pixelType;
    // The count comes from the source type, before conversion.
    picture->colourCount = colourCountOf(type, picture->colourCount);

    // No type change takes place: the pixels are copied into the work buffer so that a later
    // picRestore swap brings back the same data. memmove allows the source to overlap the work
    // buffer.
    if (pictureClass == PIC_CLASS_KEEP) {
        int64_t bytes = picDataSize(type, picture->width, picture->height, picture->depth, picture->bytesPerPixel);
        if (bytes < 0)
            bytes = static_cast<int64_t>(picture->width) * picture->height * picture->depth * picture->bytesPerPixel;
        if (!picFitsWorkBuffer(bytes))
            return 0;
        if (bytes > 0)
            std::memmove(picLibState.workBuffer, picture->pixels, static_cast<size_t>(bytes));
        return 1;
    }
    // The remaining classes run from 16 colours to DXT1.
    if (pictureClass < PIC_CLASS_16_COLOURS || pictureClass > PIC_CLASS_DXT1)
        return 0;

    // Target pixel type of the direct classes 3..6.
    static const int32_t kDirectType[8] = {0, 0, 0, PIC_TYPE_RGB1555, PIC_TYPE_RGB565, PIC_TYPE_RGB24,
                                           PIC_TYPE_BGRA32, 0};
    switch (type) {
    case PIC_TYPE_INDEX4:
    case PIC_TYPE_INDEX8:
    case PIC_TYPE_GREY8:
    case PIC_TYPE_RGB1555:
    case PIC_TYPE_RGB565:
    case PIC_TYPE_RGB24:
    case PIC_TYPE_BGRA32: {
        // Types 1 to 3 (INDEX4, INDEX8 and GREY8) are palette-indexed.
        bool indexed = type <= PIC_TYPE_GREY8;
        if (pictureClass == PIC_CLASS_16_COLOURS) {
            if (type == PIC_TYPE_INDEX4)
                return 1;
            // INDEX8 and GREY8 are expanded to RGB24 before quantizing down to 16 colours.
            if (indexed && !picConvertDirect(picture, PIC_TYPE_RGB24))
                return 0;
            return reduce(picture, 16);
        }
        if (pictureClass == PIC_CLASS_256_COLOURS) {
            if (type == PIC_TYPE_INDEX8 || type == PIC_TYPE_GREY8)
                return 1;
            // Only INDEX4 is widened before quantizing to 256 colours; the direct types are
            // quantized as they are.
            if (type == PIC_TYPE_INDEX4 && !picConvertDirect(picture, PIC_TYPE_RGB24))
                return 0;
            return reduce(picture, 256);
        }
        if (pictureClass == PIC_CLASS_DXT1)
            return compressToDxt1(picture);
        int32_t target = kDirectType[pictureClass];
        if (type == target)
            return 1;
        return picConvertDirect(picture, target);
    }
    case PIC_TYPE_PVRTC2:
    case PIC_TYPE_PVRTC4:
    case PIC_TYPE_DXT1:
    case PIC_TYPE_ETC1:
        // Compressed sources other than DXT1 cannot become DXT1: the conversion fails instead of
        // decoding and compressing again.
        if (pictureClass == PIC_CLASS_DXT1)
            return type == PIC_TYPE_DXT1 ? 1 : 0;
        if (!decodeTo32(picture))
            return 0;
        switch (pictureClass) {
        case PIC_CLASS_16_COLOURS: return reduce(picture, 16);
        case PIC_CLASS_256_COLOURS: return reduce(picture, 256);
        // decodeTo32 has already produced BGRA32.
        case PIC_CLASS_32BIT: return 1;
        default: return picConvertDirect(picture, kDirectType[pictureClass]);
        }
    default:
        return 0;
    }
}

// Swaps the load and work buffers over the saved picture's byte count, then exchanges the header
// with the saved one, so a second call returns to the converted state. After picConvertDirect, the
// work buffer holds the source pixels, so the swap brings them back into the load buffer.
void picRestore(Picture *picture)
{
    if (picture == nullptr)
        return;
    const Picture &s = picLibState.saved;
    // The size is a per-pixel product, with no block rounding for compressed types.
    int64_t bytes = static_cast<int64_t>(s.bytesPerPixel) * s.depth * s.height * s.width;
    // A negative field in the saved header turns the swap into a no-op, while the headers are
    // still exchanged.
    if (s.bytesPerPixel < 0 || s.depth < 0 || s.height < 0 || s.width < 0)
        bytes = 0;
    bytes = clampToBuffers(bytes);
    if (bytes > 0 && picLibState.loadBuffer != nullptr)
        picSwapBlocks(picLibState.loadBuffer, picLibState.workBuffer, bytes);
    Picture current = *picture;
    *picture = picLibState.saved;
    picLibState.saved = current;
}

// Chooses 8-byte, 4-byte or single-byte steps by whether the length divides evenly; memcpy keeps
// the wide steps free of alignment requirements. Identical pointers or a length of 0 or less do
// nothing.
void picSwapBlocks(void *a, void *b, int64_t length)
{
    if (length <= 0 || a == b)
        return;
    uint8_t *p = static_cast<uint8_t *>(a);
    uint8_t *q = static_cast<uint8_t *>(b);
    int64_t i = 0;
    if (length % 8 == 0) {
        for (; i < length; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, p + i, 8);
            std::memcpy(&y, q + i, 8);
            std::memcpy(p + i, &y, 8);
            std::memcpy(q + i, &x, 8);
        }
    } else if (length % 4 == 0) {
        for (; i < length; i += 4) {
            uint32_t x, y;
            std::memcpy(&x, p + i, 4);
            std::memcpy(&y, q + i, 4);
            std::memcpy(p + i, &y, 4);
            std::memcpy(q + i, &x, 4);
        }
    } else {
        for (; i < length; ++i) {
            uint8_t t = p[i];
            p[i] = q[i];
            q[i] = t;
        }
    }
}

namespace {

// Copies a caller's palette into the library palette, or builds the grey
// ramp for a grey picture without one.
void adoptPalette(Picture *picture, int64_t paletteBytes)
{
    uint8_t *lib = picLibState.palette;
    // No copy is made when the picture already points at the library palette.
    if (picture->palette != nullptr && picture->palette != lib) {
        std::memcpy(lib, picture->palette, static_cast<size_t>(paletteBytes));
    } else if (picture->palette == nullptr && picture->pixelType == PIC_TYPE_GREY8) {
        for (int k = 0; k < 256; ++k)
            lib[k * 3] = lib[k * 3 + 1] = lib[k * 3 + 2] = static_cast<uint8_t>(k);
    }
    picture->palette = lib;
}

} // namespace

// Copies caller-built pixels into the load buffer, brings in the palette and converts to the
// class, with picConvert saving the header for undo.
int picImport(const char *path, Picture *picture, int32_t pictureClass, int32_t formatCode)
{
    if (picture == nullptr || path == nullptr || picture->pixelType == PIC_TYPE_NONE)
        return 0;
    if (formatCode != 0)
        picture->formatCode = formatCode;
    // The formats before SP3 (GIF, TGA, PCX and BMP) are forced to one layer.
    if (picture->formatCode < PIC_FORMAT_SP3)
        picture->depth = 1;
    // bytesPerPixel must be 1 to 4 even for the block types, and an empty path is refused.
    if (picture->width <= 0 || picture->height <= 0 || picture->depth <= 0 || picture->bytesPerPixel < 1 ||
        picture->bytesPerPixel > 4 || path[0] == '\0')
        return 0;
    picSetName(picture, filePart(path));
    int64_t bytes = picDataSize(picture->pixelType, picture->width, picture->height, picture->depth,
                                picture->bytesPerPixel);
    if (bytes < 0 || !picFitsLoadBuffer(bytes))
        return 0;
    // memmove allows caller memory that overlaps the load buffer.
    if (picture->pixels != nullptr && picture->pixels != picLibState.loadBuffer)
        std::memmove(picLibState.loadBuffer, picture->pixels, static_cast<size_t>(bytes));
    picture->pixels = picLibState.loadBuffer;
    if (picture->pixelType <= PIC_TYPE_GREY8)
        adoptPalette(picture, picture->pixelType == PIC_TYPE_INDEX4 ? 48 : 768);
    else
        picture->palette = nullptr;
    return picConvert(picture, pictureClass);
}

// Unlike picImport, this checks no bytesPerPixel range beyond picDataSize, copies 768 palette
// bytes even for INDEX4 and neither converts nor saves a header.
int picAdoptBuffers(Picture *picture)
{
    if (picture == nullptr || picture->pixelType == PIC_TYPE_NONE)
        return 0;
    // The depth is kept: 3D textures are adopted with all their layers.
    if (picture->depth <= 0)
        picture->depth = 1;
    int64_t bytes = picDataSize(picture->pixelType, picture->width, picture->height, picture->depth,
                                picture->bytesPerPixel);
    if (bytes < 0 || !picFitsLoadBuffer(bytes))
        return 0;
    if (picture->pixels != nullptr && picture->pixels != picLibState.loadBuffer)
        std::memmove(picLibState.loadBuffer, picture->pixels, static_cast<size_t>(bytes));
    picture->pixels = picLibState.loadBuffer;
    if (picture->pixelType <= PIC_TYPE_GREY8)
        adoptPalette(picture, 768);
    else
        picture->palette = nullptr;
    return 1;
}
