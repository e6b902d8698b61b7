// TGA reader (colour-mapped, true-colour and grey, plain or run-length
// encoded, 8/15/16/24/32 bits) and the uncompressed TGA writer.
#include <cstdio>
#include <cstring>

#include "picture/picture.h"
#include "picture/picture_local.h"
#include "picture/picture_save.h"

namespace {

// Reads and writes TGA pictures through the picture library's shared buffers. readTga parses the
// 18-byte header and maps the depth to a pixel type, then loads any colour map into
// picLibState.palette. It reads plain or run-length pixel data into the load buffer. Bottom-up
// files are then flipped through one row of work buffer, and 24-bit pixels are reordered to red,
// green, blue. tgaState keeps the last identification text read, which saveTgaPicture writes back
// when it writes an uncompressed top-down file with a 256-entry map for indexed and grey pictures.
struct TgaState {
    char identification[256]; // last identification text read
};

// Starts with a default text; each read replaces it, restoring the default when a file has no
// text.
TgaState tgaState = {"No Image Identification"};

// Reads length colour-map entries of entryBits into the library palette;
// only the first 256 are kept, the rest are read and dropped.
bool readColourMap(ZnFile *stream, int length, int entryBits)
{
    uint8_t *palette = picLibState.palette;
    // All 256 entries are cleared first, so a short map leaves the rest black.
    std::memset(palette, 0, 768);
    int entryBytes = (entryBits + 7) / 8;
    // Entry sizes other than 2, 3 or 4 bytes are read as 3 bytes.
    if (length > 0 && entryBytes != 2 && entryBytes != 3 && entryBytes != 4)
        entryBytes = 3;
    for (int i = 0; i < length; ++i) {
        uint8_t e[4] = {0, 0, 0, 0};
        if (!picReadExact(stream, e, entryBytes))
            return false;
        // Entries past 256 are still read, so the stream ends up at the pixel data.
        if (i >= 256)
            continue;
        uint8_t *out = palette + i * 3;
        if (entryBytes == 2) {
            unsigned w = picLe16(e);
            // 2-byte entries are 5-5-5 with red highest, each widened by a shift of 3, so 31
            // becomes 248.
            out[0] = static_cast<uint8_t>(((w >> 10) & 31) << 3);
            out[1] = static_cast<uint8_t>(((w >> 5) & 31) << 3);
            out[2] = static_cast<uint8_t>((w & 31) << 3);
        } else {
            // 3- and 4-byte entries are stored blue, green, red; the palette keeps red, green,
            // blue, and any fourth byte is dropped.
            out[0] = e[2];
            out[1] = e[1];
            out[2] = e[0];
        }
    }
    return true;
}

// Run-length packets until count pixels are written; data that ends early
// leaves the rest as it was. Packets reaching past the picture are clipped.
void readPackets(ZnFile *stream, uint8_t *pixels, int64_t count, int bpp)
{
    PicByteStream s;
    picStreamBegin(&s, stream);
    int64_t written = 0;
    uint8_t value[4];
    while (written < count) {
        int c = picStreamByte(&s);
        if (c < 0)
            return;
        // In the packet header the low 7 bits plus 1 give the count and the high bit marks a run;
        // e.g. 0x83 repeats the next pixel 4 times, while 0x03 copies 4 literal pixels.
        int64_t n = (c & 0x7F) + 1;
        if (n > count - written)
            n = count - written;
        if (c & 0x80) {
            if (!picStreamRead(&s, value, bpp))
                return;
            for (int64_t i = 0; i < n; ++i, ++written)
                std::memcpy(pixels + written * bpp, value, bpp);
        } else {
            if (!picStreamRead(&s, pixels + written * bpp, n * bpp))
                return;
            written += n;
        }
    }
}

} // namespace

namespace {

int readTga(ZnFile *stream, Picture *picture)
{
    auto fail = []() { return 0; };
    uint8_t h[18];
    if (!picReadExact(stream, h, 18))
        return fail();
    // Bit 4 of the descriptor byte is kept in flag, and saveTgaPicture writes it back.
    picture->flag = (h[17] >> 4) & 1;
    int idLength = h[0];
    // idLength is at most 255, so the text plus its terminator fits both 256-byte buffers.
    if (idLength > 0) {
        char text[256];
        if (!picReadExact(stream, text, idLength))
            return fail();
        text[idLength] = '\0';
        std::memcpy(tgaState.identification, text, static_cast<size_t>(idLength) + 1);
    } else {
        std::snprintf(tgaState.identification, sizeof tgaState.identification, "%s", "No Image Identification");
    }
    int mapType = h[1];
    int imageType = h[2];
    int mapLength = picLe16(h + 5);
    int mapEntryBits = h[7];
    int32_t width = picLe16(h + 12);
    int32_t height = picLe16(h + 14);
    int depth = h[16];
    picture->width = width;
    picture->height = height;
    picture->formatCode = PIC_FORMAT_TGA;
    int bpp;
    // The depth fixes the type and the bytes per pixel; 15- and 16-bit files both become RGB1555.
    switch (depth) {
    case 8: picture->pixelType = PIC_TYPE_INDEX8; bpp = 1; break;
    case 15:
    case 16: picture->pixelType = PIC_TYPE_RGB1555; bpp = 2; break;
    case 24: picture->pixelType = PIC_TYPE_RGB24; bpp = 3; break;
    case 32: picture->pixelType = PIC_TYPE_BGRA32; bpp = 4; break;
    default: return fail();
    }
    picture->bytesPerPixel = bpp;
    int64_t pixelCount = static_cast<int64_t>(width) * height;
    // The whole uncompressed picture must fit the load buffer before anything is read into it.
    if (width <= 0 || height <= 0 || !picFitsLoadBuffer(pixelCount * bpp) || picLibState.loadBuffer == nullptr)
        return fail();
    picture->pixels = picLibState.loadBuffer;
    // Types 1, 3, 9 and 11 are colour-mapped or grey, and 2 and 10 are true colour; types 9 and
    // above are run-length encoded.
    bool mapped = imageType == 1 || imageType == 3 || imageType == 9 || imageType == 11;
    bool trueColour = imageType == 2 || imageType == 10;
    if (!mapped && !trueColour)
        return fail();
    // Colour-mapped and grey pixels are single bytes.
    if (mapped != (depth == 8))
        return fail();
    bool grey = imageType == 3 || imageType == 11;
    if (mapped) {
        if (grey)
            picture->pixelType = PIC_TYPE_GREY8;
        if (!readColourMap(stream, mapLength, mapEntryBits))
            return fail();
        // A grey file without a map gets an identity ramp, where entry k is (k, k, k).
        if (grey && mapLength == 0) {
            for (int k = 0; k < 256; ++k)
                picLibState.palette[k * 3] = picLibState.palette[k * 3 + 1] = picLibState.palette[k * 3 + 2] =
                    static_cast<uint8_t>(k);
        }
        picture->palette = picLibState.palette;
    } else if (mapType != 0 && mapLength > 0) {
        // A true-colour file that carries a colour map: skip it.
        if (!picSkipBytes(stream, static_cast<int64_t>(mapLength) * ((mapEntryBits + 7) / 8)))
            return fail();
    }
    uint8_t *pixels = picture->pixels;
    // A short raw read fails, whereas run-length data that ends early still loads, leaving the
    // remaining pixels unchanged.
    if (imageType < 9) {
        if (!picReadExact(stream, pixels, pixelCount * bpp))
            return fail();
    } else {
        readPackets(stream, pixels, pixelCount, bpp);
    }
    // With descriptor bit 5 clear the rows are stored bottom first. They are swapped in pairs, and
    // the middle row of an odd height stays in place.
    if ((h[17] & 0x20) == 0) {
        int64_t rowBytes = static_cast<int64_t>(width) * bpp;
        if (!picFitsWorkBuffer(rowBytes))
            return fail();
        uint8_t *temp = picLibState.workBuffer;
        for (int32_t i = 0; i < height / 2; ++i) {
            uint8_t *a = pixels + i * rowBytes;
            uint8_t *b = pixels + (height - 1 - i) * rowBytes;
            std::memcpy(temp, a, static_cast<size_t>(rowBytes));
            std::memcpy(a, b, static_cast<size_t>(rowBytes));
            std::memcpy(b, temp, static_cast<size_t>(rowBytes));
        }
    }
    // 24-bit pixels are stored blue, green, red and are reordered to red, green, blue; 32-bit
    // pixels stay as read.
    if (bpp == 3) {
        for (int64_t i = 0; i < pixelCount; ++i) {
            uint8_t t = pixels[i * 3];
            pixels[i * 3] = pixels[i * 3 + 2];
            pixels[i * 3 + 2] = t;
        }
    }
    return 1;
}

} // namespace

// Reads from a stream that is already open, reports failure on standard output and leaves the
// stream open.
int LoadTGA(ZnFile *stream, Picture *picture, int32_t)
{
    if (stream == nullptr || picture == nullptr)
        return 0;
    if (!readTga(stream, picture)) {
        std::fputs("\n (LoadTGA) Problem with depack!", stdout);
        return 0;
    }
    return 1;
}

int loadTgaFile(const char *path, Picture *picture)
{
    if (path == nullptr || picture == nullptr)
        return 0;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return 0;
    int result = readTga(file, picture);
    int closed = znFileClose(file);
    // Succeeds only when both the read and the close succeed.
    return result != 0 && closed == 0 ? 1 : 0;
}

int saveTgaPicture(FILE *file, const Picture *picture)
{
    if (file == nullptr || picture == nullptr || picture->pixels == nullptr || picture->width <= 0 ||
        picture->height <= 0 || picture->bytesPerPixel <= 0)
        return 0;
    int type = picture->pixelType;
    // Only types from INDEX8 to BGRA32 are written, with sides of at most 65535, which the 16-bit
    // header fields hold.
    if (type < PIC_TYPE_INDEX8 || type > PIC_TYPE_BGRA32 || picture->width > 0xFFFF || picture->height > 0xFFFF)
        return 0;
    bool mapped = type == PIC_TYPE_INDEX8 || type == PIC_TYPE_GREY8;
    int bpp = type == PIC_TYPE_RGB1555 || type == PIC_TYPE_RGB565 ? 2 : type == PIC_TYPE_RGB24 ? 3 : type == PIC_TYPE_BGRA32 ? 4 : 1;
    size_t idLength = std::strlen(tgaState.identification);
    uint8_t h[18] = {};
    // The identification is written with its terminating zero, its length capped at 255.
    h[0] = static_cast<uint8_t>(idLength > 0 ? (idLength + 1 > 255 ? 255 : idLength + 1) : 0);
    h[1] = mapped ? 1 : 0;
    h[2] = type == PIC_TYPE_INDEX8 ? 1 : type == PIC_TYPE_GREY8 ? 3 : 2;
    if (mapped) {
        // The colour map always has 256 entries of 24 bits, starting at index 0.
        h[5] = 0x00;
        h[6] = 0x01; // 256 entries
        h[7] = 24;
    }
    h[12] = static_cast<uint8_t>(picture->width);
    h[13] = static_cast<uint8_t>(picture->width >> 8);
    h[14] = static_cast<uint8_t>(picture->height);
    h[15] = static_cast<uint8_t>(picture->height >> 8);
    h[16] = static_cast<uint8_t>(bpp == 2 ? 16 : bpp == 3 ? 24 : bpp == 4 ? 32 : 8);
    // Bit 5 marks top-down rows, matching the order the rows are written in; the alpha bits are 8
    // for BGRA32 and 1 for RGB1555.
    h[17] = static_cast<uint8_t>(0x20 | ((picture->flag << 4) & 0x1F) | (type == PIC_TYPE_BGRA32 ? 8 : 0) |
                                 (type == PIC_TYPE_RGB1555 ? 1 : 0));
    if (std::fwrite(h, 1, 18, file) != 18)
        return 0;
    if (h[0] > 0 && std::fwrite(tgaState.identification, 1, h[0], file) != h[0])
        return 0;
    if (mapped) {
        uint8_t map[768] = {};
        // The palette is written blue, green, red; without a palette the map is all zeros.
        for (int i = 0; i < 256 && picture->palette != nullptr; ++i) {
            map[i * 3] = picture->palette[i * 3 + 2];
            map[i * 3 + 1] = picture->palette[i * 3 + 1];
            map[i * 3 + 2] = picture->palette[i * 3];
        }
        if (std::fwrite(map, 1, 768, file) != 768)
            return 0;
    }
    int64_t rowBytes = static_cast<int64_t>(picture->width) * bpp;
    uint8_t row[4096];
    for (int32_t y = 0; y < picture->height; ++y) {
        const uint8_t *src = picture->pixels + y * rowBytes;
        for (int64_t done = 0; done < rowBytes;) {
            // Rows go out in pieces of up to 4095 bytes, cut to whole pixels so the 3-byte swap
            // never splits a pixel; e.g. 4-byte pixels go out 4092 bytes at a time and 3-byte
            // pixels 4095.
            int64_t piece = rowBytes - done < 4095 ? rowBytes - done : 4095;
            piece -= piece % bpp;
            std::memcpy(row, src + done, static_cast<size_t>(piece));
            if (bpp == 3) {
                for (int64_t i = 0; i < piece; i += 3) {
                    uint8_t t = row[i];
                    row[i] = row[i + 2];
                    row[i + 2] = t;
                }
            }
            if (std::fwrite(row, 1, static_cast<size_t>(piece), file) != static_cast<size_t>(piece))
                return 0;
            done += piece;
        }
    }
    return 1;
}
