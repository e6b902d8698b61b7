// DDS (DXT1/3/5), KTX (ETC1) and XPR0 (DXT1) texture files: the compressed
// data goes into the load buffer as it is.
#include <cstring>

#include "picture/picture.h"
#include "picture/picture_local.h"
#include "picture/picture_save.h"
#include "picture/texture_codecs.h"

namespace {

// Reads DDS, KTX and XPR0 texture files, whose compressed blocks go unchanged into the library's
// load buffer, and writes DXT1 pictures as XPR0. Each reader first checks the file's signature and
// header. It then calls setCompressed, which fills the Picture fields and points pixels at the
// load buffer. Only after that does it size and read the data into pixels. The load*File wrappers
// hand these readers to picLoadByPath.
void setCompressed(Picture *picture, int32_t type, int32_t format, int32_t width, int32_t height, int32_t bpp)
{
    picture->pixelType = type;
    picture->formatCode = format;
    picture->width = width;
    picture->height = height;
    picture->depth = 1;
    picture->bytesPerPixel = bpp;
    picture->palette = nullptr;
    picture->pixels = picLibState.loadBuffer;
}

// The data the picture hands on (every block its type, width and height
// take) lies within the dataBytes read for it, and those fit the load buffer.
bool dataHoldsPicture(const Picture *picture, int64_t dataBytes)
{
    // This is the data size picDataSize gives for the picture's type and dimensions; a negative
    // result counts as failure.
    int64_t claimed = picDataSize(picture->pixelType, picture->width, picture->height, picture->depth,
                                  picture->bytesPerPixel);
    return claimed >= 0 && claimed <= dataBytes && picFitsLoadBuffer(dataBytes);
}

const uint8_t kKtxIdentifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

} // namespace

int readDds(ZnFile *stream, Picture *picture, int32_t)
{
    if (stream == nullptr || picture == nullptr)
        return 0;
    uint8_t magic[4];
    uint8_t h[124];
    // The 4-byte "DDS " signature is followed by the 124-byte header, whose four-character
    // pixel-format code sits at offset 80.
    if (!picReadExact(stream, magic, 4) || std::memcmp(magic, "DDS ", 4) != 0 || !picReadExact(stream, h, 124))
        return 0;
    int32_t type;
    if (std::memcmp(h + 80, "DXT1", 4) == 0)
        type = PIC_TYPE_DXT1;
    else if (std::memcmp(h + 80, "DXT3", 4) == 0)
        type = PIC_TYPE_DXT3;
    else if (std::memcmp(h + 80, "DXT5", 4) == 0)
        type = PIC_TYPE_DXT5;
    else
        return 0;
    // A mipmap count above 1 is rejected, so only single-level files load.
    if (picLe32(h + 24) > 1)
        return 0;
    // Any size goes whose width x height fits the load buffer; the product
    // of the two 32-bit fields always fits 64 unsigned bits.
    uint32_t height = picLe32(h + 8);
    uint32_t width = picLe32(h + 12);
    if (static_cast<uint64_t>(width) * height > static_cast<uint64_t>(picLibState.loadSize) ||
        picLibState.loadBuffer == nullptr)
        return 0;
    setCompressed(picture, type, PIC_FORMAT_DDS, static_cast<int32_t>(width), static_cast<int32_t>(height), 1);
    // Exactly the block data picDataSize gives for the type and size is read, and nothing after
    // it.
    int64_t bytes = picDataSize(type, picture->width, picture->height, 1, 1);
    if (!picFitsLoadBuffer(bytes) || !picReadExact(stream, picture->pixels, bytes))
        return 0;
    return 1;
}

int loadDdsFile(const char *path, Picture *picture) { return picLoadByPath(path, picture, readDds, false); }

int readKtx(ZnFile *stream, Picture *picture, int32_t)
{
    if (stream == nullptr || picture == nullptr)
        return 0;
    uint8_t h[64];
    // The 12-byte identifier is followed by the endianness word, which must read 0x04030201, so
    // only little-endian files are accepted.
    if (!picReadExact(stream, h, 64) || std::memcmp(h, kKtxIdentifier, 12) != 0 || picLe32(h + 12) != 0x04030201u)
        return 0;
    int64_t width = picLe32(h + 36);
    int64_t height = picLe32(h + 40);
    // The key/value data length at offset 60 is skipped only if that much of the file remains.
    int64_t keyValueBytes = picLe32(h + 60);
    int64_t left = static_cast<int64_t>(znFileSize(stream)) - znFileTell(stream);
    if (keyValueBytes > left || znFileSeek(&stream, static_cast<int32_t>(keyValueBytes), 1) != 0)
        return 0;
    // The size is the header's, bounded only by the data read for it.
    if (picLibState.loadBuffer == nullptr)
        return 0;
    setCompressed(picture, PIC_TYPE_ETC1, PIC_FORMAT_KTX, static_cast<int32_t>(width), static_cast<int32_t>(height), 1);
    uint8_t sizeBytes[4];
    if (!picReadExact(stream, sizeBytes, 4))
        return 0;
    // The first level's image size field gives the bytes to read; dataHoldsPicture requires it to
    // cover the ETC1 blocks the header's size implies.
    int64_t imageBytes = picLe32(sizeBytes);
    if (!dataHoldsPicture(picture, imageBytes) || !picReadExact(stream, picture->pixels, imageBytes))
        return 0;
    return 1;
}

int loadKtxFile(const char *path, Picture *picture) { return picLoadByPath(path, picture, readKtx, false); }

int readXpr(ZnFile *stream, Picture *picture, int32_t)
{
    if (stream == nullptr || picture == nullptr)
        return 0;
    uint8_t h[12];
    uint8_t t[20];
    if (!picReadExact(stream, h, 12) || std::memcmp(h, "XPR0", 4) != 0 || !picReadExact(stream, t, 20))
        return 0;
    // The 12-byte header holds the total size and the header size; the 20-byte texture record
    // follows, and the header beyond the 32 bytes read is skipped.
    int64_t total = picLe32(h + 4);
    int64_t headerBytes = picLe32(h + 8);
    if (headerBytes < 32 || total < headerBytes || !picSkipBytes(stream, headerBytes - 32))
        return 0;
    uint32_t format = picLe32(t + 12);
    uint32_t size = picLe32(t + 16);
    int64_t width, height;
    // A non-zero size word holds width - 1 and height - 1 in 12-bit fields (e.g. 0x0FF0FF gives
    // 256 x 256). Otherwise the format word holds each side's base-2 logarithm in bits 20-23 and
    // 24-27.
    if (size != 0) {
        width = (size & 0xFFF) + 1;
        height = ((size >> 12) & 0xFFF) + 1;
    } else {
        width = int64_t{1} << ((format >> 20) & 15);
        height = int64_t{1} << ((format >> 24) & 15);
    }
    // Bits 8-15 of the format word pick the bytes-per-pixel value handed to picDataSize; values
    // not listed give 0.
    int formatByte = (format >> 8) & 0xFF;
    int bpp = (formatByte == 6 || formatByte == 15 || formatByte == 18) ? 4
              : (formatByte == 11 || formatByte == 12 || formatByte == 14) ? 1
                                                                          : 0;
    int64_t dataBytes = total - headerBytes;
    if (picLibState.loadBuffer == nullptr)
        return 0;
    setCompressed(picture, PIC_TYPE_DXT1, PIC_FORMAT_XPR, static_cast<int32_t>(width), static_cast<int32_t>(height), bpp);
    if (!dataHoldsPicture(picture, dataBytes) || !picReadExact(stream, picture->pixels, dataBytes))
        return 0;
    return 1;
}

int loadXprFile(const char *path, Picture *picture) { return picLoadByPath(path, picture, readXpr, false); }

int saveXprPicture(FILE *file, const Picture *picture)
{
    if (file == nullptr || picture == nullptr || picture->pixelType != PIC_TYPE_DXT1 || picture->pixels == nullptr ||
        picture->width <= 0 || picture->height <= 0)
        return 0;
    auto bitLength = [](uint32_t v) {
        int n = 0;
        while (v != 0) {
            ++n;
            v >>= 1;
        }
        return n;
    };
    // DXT1 takes half a byte per pixel; e.g. 256 x 256 gives 32768 bytes.
    int64_t dataBytes = static_cast<int64_t>(picture->width) * picture->height / 2;
    // The header words are the signature, the total size (data plus the 2048-byte header), the
    // header size and then the texture record. Its format word carries each side's bit length
    // minus 1 and format byte 0x0C, which readXpr maps to 1 byte per pixel.
    uint32_t words[8] = {
        0x30525058u, // "XPR0"
        static_cast<uint32_t>(dataBytes + 2048),
        2048u,
        0x00040001u,
        0u,
        0u,
        (static_cast<uint32_t>(bitLength(static_cast<uint32_t>(picture->width)) - 1) << 20) |
            (static_cast<uint32_t>(bitLength(static_cast<uint32_t>(picture->height)) - 1) << 24) | (0x0Cu << 8),
        0u,
    };
    uint8_t header[2048];
    for (int i = 0; i < 8; ++i) {
        for (int b = 0; b < 4; ++b)
            header[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
    // The 2016 bytes after the 32 header bytes are filled with 0xAD.
    std::memset(header + 32, 0xAD, 2016);
    if (std::fwrite(header, 1, 2048, file) != 2048)
        return 0;
    return std::fwrite(picture->pixels, 1, static_cast<size_t>(dataBytes), file) == static_cast<size_t>(dataBytes) ? 1 : 0;
}

int picSave(const Picture *picture)
{
    if (picture == nullptr || picture->pixels == nullptr || picture->width <= 0 || picture->height <= 0 ||
        picture->depth <= 0)
        return 0;
    return 0;
}
