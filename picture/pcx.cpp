// PCX reader (version 5, run-length encoded scan lines): 16-colour four-plane
// pictures, 8-bit pictures with the trailing 256-colour palette, 24-bit
// three-plane pictures, and 8-bit pictures using the header's 16 colours.
#include <cstdio>
#include <cstring>

#include "picture/picture.h"
#include "picture/picture_local.h"
#include "picture/picture_save.h"

namespace {

constexpr int PCX_HEADER_BYTES = 128;

enum PcxLayout { PCX_PLANES4 = 1, PCX_INDEX8 = 2, PCX_RGB_PLANES = 3, PCX_INDEX8_HEADER16 = 4 };

// Decodes one scan line of exactly lineBytes into line; a run crossing the
// line's end or data that ends fails.
bool decodeLine(PicByteStream *s, uint8_t *line, int64_t lineBytes)
{
    // Each byte below 0xC0 is a literal; a byte from 0xC0 up holds a run count in its low six bits
    // and is followed by the value, so 0xC3 0x41 gives three 0x41 bytes, and a count of zero adds
    // nothing.
    int64_t produced = 0;
    while (produced < lineBytes) {
        int b = picStreamByte(s);
        if (b < 0)
            return false;
        if (b < 0xC0) {
            line[produced++] = static_cast<uint8_t>(b);
            continue;
        }
        int count = b & 0x3F;
        int value = picStreamByte(s);
        if (value < 0 || produced + count > lineBytes)
            return false;
        std::memset(line + produced, value, static_cast<size_t>(count));
        produced += count;
    }
    return true;
}

} // namespace

int readPcx(ZnFile *stream, Picture *picture, int32_t)
{
    if (stream == nullptr || picture == nullptr)
        return 0;
    uint8_t h[PCX_HEADER_BYTES];
    if (!picReadExact(stream, h, PCX_HEADER_BYTES))
        return 0;
    if (h[0] != 10 || h[1] != 5)
        return 0;
    // The window bounds are inclusive and the sum is cut to 16 bits, so Xmin 0 and Xmax 639 give a
    // width of 640.
    int32_t width = static_cast<uint16_t>(picLe16(h + 8) - picLe16(h + 4) + 1);
    int32_t height = static_cast<uint16_t>(picLe16(h + 10) - picLe16(h + 6) + 1);
    int bits = h[3];
    int planes = h[65];
    int64_t bytesPerLine = picLe16(h + 66);
    int layout;
    // Eight-bit single-plane data whose header byte 64 is 1 uses the 16 header colours and is
    // stored later as four-bit indices, like the four-plane layout.
    if (bits == 1 && planes == 4)
        layout = PCX_PLANES4;
    else if (bits == 8 && planes == 1)
        layout = h[64] == 1 ? PCX_INDEX8_HEADER16 : PCX_INDEX8;
    else if (bits == 8 && planes == 3)
        layout = PCX_RGB_PLANES;
    else
        return 0;
    picture->width = width;
    picture->height = height;
    picture->formatCode = PIC_FORMAT_PCX;
    picture->pixelType = layout == PCX_RGB_PLANES ? PIC_TYPE_RGB24 : layout == PCX_INDEX8 ? PIC_TYPE_INDEX8 : PIC_TYPE_INDEX4;
    int bpp = layout == PCX_RGB_PLANES ? 3 : 1;
    picture->bytesPerPixel = bpp;
    // One decoded line holds every plane back to back, each bytesPerLine long, which is why plane
    // k starts at k times bytesPerLine.
    int64_t lineBytes = bytesPerLine * planes;
    // Four-plane pictures need one bit per pixel in each plane, so a width of 13 needs 2 bytes per
    // plane line; the other layouts need one byte per pixel in each plane.
    int64_t needed = layout == PCX_PLANES4 ? (static_cast<int64_t>(width) + 7) / 8 : width;
    if (!picWithinMaxima(width, height, bpp) || bytesPerLine < needed ||
        !picFitsLoadBuffer(static_cast<int64_t>(width) * height * bpp) || !picFitsWorkBuffer(lineBytes) ||
        picLibState.loadBuffer == nullptr)
        return 0;
    // Pixels are written into the library's shared load buffer, and each line is decoded first
    // into its shared work buffer.
    picture->pixels = picLibState.loadBuffer;
    uint8_t *out = picture->pixels;
    uint8_t *line = picLibState.workBuffer;
    PicByteStream s;
    picStreamBegin(&s, stream);
    for (int32_t y = 0; y < height; ++y) {
        if (!decodeLine(&s, line, lineBytes))
            return 0;
        switch (layout) {
        case PCX_PLANES4:
            for (int32_t j = 0; j < width; ++j) {
                int index = 0;
                for (int k = 0; k < 4; ++k)
                    index |= ((line[k * bytesPerLine + j / 8] >> (7 - (j & 7))) & 1) << k;
                *out++ = static_cast<uint8_t>(index);
            }
            break;
        case PCX_RGB_PLANES:
            for (int32_t j = 0; j < width; ++j) {
                *out++ = line[j];
                *out++ = line[j + bytesPerLine];
                *out++ = line[j + 2 * bytesPerLine];
            }
            break;
        default:
            std::memcpy(out, line, static_cast<size_t>(width));
            out += width;
            break;
        }
    }
    if (layout == PCX_PLANES4 || layout == PCX_INDEX8_HEADER16) {
        // Pack the one-byte indices two per byte, the first in the high nibble.
        int64_t count = static_cast<int64_t>(width) * height;
        uint8_t *p = picture->pixels;
        // Packing works in place, since entry i is written only after entries 2i and 2i+1 are
        // read, and i never exceeds 2i.
        for (int64_t i = 0; i < count / 2; ++i)
            p[i] = static_cast<uint8_t>((p[2 * i] << 4) | (p[2 * i + 1] & 0x0F));
        // An odd pixel count leaves the last index alone in the high nibble of the final byte.
        if (count & 1)
            p[count / 2] = static_cast<uint8_t>(p[count - 1] << 4);
        picture->palette = picLibState.palette;
        std::memset(picLibState.palette, 0, 768);
        // The 16 header colours fill the first 48 palette bytes, and the rest of the 768 stay
        // zero.
        std::memcpy(picLibState.palette, h + 16, 48);
    } else if (layout == PCX_INDEX8) {
        picture->palette = picLibState.palette;
        uint8_t marker = 0;
        // The 256-colour palette follows the last scan line in the same stream, after a marker
        // byte of 12; a missing marker or a short palette fails the whole load.
        if (!picStreamRead(&s, &marker, 1) || marker != 12 || !picStreamRead(&s, picLibState.palette, 768))
            return 0;
    }
    return 1;
}

int loadPcxFile(const char *path, Picture *picture) { return picLoadByPath(path, picture, readPcx, false); }

int savePcxPicture(const char *path, const Picture *picture)
{
    if (path == nullptr || picture == nullptr)
        return 0;
    // The writer has no encoders: it makes the file and fails for every
    // picture. A file already there is left as it is.
    FILE *file = std::fopen(path, "wbx");
    if (file != nullptr)
        std::fclose(file);
    return 0;
}
