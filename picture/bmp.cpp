// BMP reader: 4- and 8-bit indexed pictures, uncompressed or run-length
// encoded, and uncompressed 24-bit pictures, with the 40-byte header.
#include <cstring>

#include "picture/picture.h"
#include "picture/picture_local.h"

namespace {

// The 14-byte file header followed by the 40-byte info header. readBmp takes width, height, bit
// count, compression and colours used at their standard offsets.
constexpr int BMP_HEADER_BYTES = 54;

struct BmpState {
    uint8_t header[BMP_HEADER_BYTES];
    uint8_t table[256 * 4]; // the file's palette entries (blue, green, red, unused)
};

BmpState bmpState;

// Writes one pixel (picture row counted from the top) unless it falls outside.
struct BmpTarget {
    uint8_t *pixels;
    int32_t width;
    int32_t height;
    bool nibbles;
    // BMP rows are stored bottom-up, so file row r lands on picture row height - 1 - r. With
    // height 4, file row 0 is picture row 3. Any pixel outside the picture is dropped.
    void put(int64_t fileRow, int64_t column, int value) const
    {
        if (fileRow < 0 || fileRow >= height || column < 0 || column >= width)
            return;
        int64_t index = (height - 1 - fileRow) * static_cast<int64_t>(width) + column;
        if (nibbles)
            picSetNibble(pixels, index, value);
        else
            pixels[index] = static_cast<uint8_t>(value);
    }
};

bool readUncompressed(PicByteStream *s, const BmpTarget &t, int bits)
{
    // Bytes of pixel data per row: 3 per pixel at 24 bits, 1 at 8 bits, and (width + 1) / 2 at 4
    // bits, so a width of 5 takes 3 bytes.
    int64_t rowBytes = bits == 24 ? static_cast<int64_t>(t.width) * 3
                       : bits == 8 ? t.width
                                   : (static_cast<int64_t>(t.width) + 1) / 2;
    // Pads each row to a multiple of four bytes. At 24 bits, width & 3 equals that padding; width
    // 3 gives 9 bytes plus 3. Otherwise, 5 row bytes give 3 bytes of padding.
    int64_t padding = bits == 24 ? (t.width & 3) : ((0 - rowBytes) & 3);
    uint8_t *row = picLibState.workBuffer;
    for (int32_t fileRow = 0; fileRow < t.height; ++fileRow) {
        int64_t top = t.height - 1 - fileRow;
        // 4-bit rows go through the work buffer and are unpacked one nibble at a time. 8- and
        // 24-bit rows are read straight into the destination, whose rows are rowBytes long with no
        // padding.
        if (bits == 4) {
            if (!picStreamRead(s, row, rowBytes))
                return false;
            for (int32_t x = 0; x < t.width; ++x)
                picSetNibble(t.pixels, top * t.width + x, picGetNibble(row, x));
        } else if (!picStreamRead(s, t.pixels + top * rowBytes, rowBytes)) {
            return false;
        }
        for (int64_t i = 0; i < padding; ++i) {
            // Missing padding after the last row is accepted; on any earlier row it fails the
            // read.
            if (picStreamByte(s) < 0 && fileRow + 1 < t.height)
                return false;
        }
    }
    // The file stores blue, green, red; swapping the first and third bytes of each pixel gives red
    // first.
    if (bits == 24) {
        int64_t count = static_cast<int64_t>(t.width) * t.height;
        for (int64_t i = 0; i < count; ++i) {
            uint8_t b = t.pixels[i * 3];
            t.pixels[i * 3] = t.pixels[i * 3 + 2];
            t.pixels[i * 3 + 2] = b;
        }
    }
    return true;
}

// 8-bit run-length data; data that simply ends is a complete picture.
bool readRle8(PicByteStream *s, const BmpTarget &t)
{
    int64_t row = 0, column = 0;
    for (;;) {
        int count = picStreamByte(s);
        if (count < 0)
            return true;
        int value = picStreamByte(s);
        if (value < 0)
            return false;
        // A nonzero first byte repeats the second byte count times. A zero first byte makes the
        // second an escape: 0 ends the row, 1 ends the picture, 2 moves by the next two bytes, and
        // larger values start a literal of that many bytes.
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                t.put(row, column++, value);
            continue;
        }
        if (value == 0) {
            ++row;
            column = 0;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            int dx = picStreamByte(s);
            int dy = picStreamByte(s);
            if (dx < 0 || dy < 0)
                return false;
            column += dx;
            row += dy;
        } else {
            for (int i = 0; i < value; ++i) {
                int b = picStreamByte(s);
                if (b < 0)
                    return false;
                t.put(row, column++, b);
            }
            // A literal of odd length is followed by one pad byte, keeping the data on 16-bit
            // boundaries.
            if ((value & 1) && picStreamByte(s) < 0)
                return false;
        }
    }
}

// 4-bit run-length data: runs alternate the two nibbles of their byte;
// literals of V pixels take ceil(V / 2) bytes padded to an even count.
bool readRle4(PicByteStream *s, const BmpTarget &t)
{
    int64_t row = 0, column = 0;
    for (;;) {
        int count = picStreamByte(s);
        int value = picStreamByte(s);
        // Unlike the 8-bit reader, data that ends mid-stream is a failure here; an end of row past
        // the last row ends it successfully.
        if (count < 0 || value < 0)
            return false;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                t.put(row, column++, (i & 1) ? (value & 0x0F) : (value >> 4));
            continue;
        }
        if (value == 0) {
            ++row;
            column = 0;
            if (row >= t.height)
                return true;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            int dx = picStreamByte(s);
            int dy = picStreamByte(s);
            if (dx < 0 || dy < 0)
                return false;
            column += dx;
            row += dy;
        } else {
            // A literal of 5 pixels takes 3 bytes, and the last byte's low nibble is skipped.
            // Since 3 bytes is odd, one pad byte follows.
            int bytes = (value + 1) / 2;
            for (int i = 0; i < bytes; ++i) {
                int b = picStreamByte(s);
                if (b < 0)
                    return false;
                t.put(row, column++, b >> 4);
                if (2 * i + 1 < value)
                    t.put(row, column++, b & 0x0F);
            }
            if ((bytes & 1) && picStreamByte(s) < 0)
                return false;
        }
    }
}

} // namespace

// The third parameter is unused. The pixel data is read right after the palette; the header's data
// offset is never consulted.
int readBmp(ZnFile *stream, Picture *picture, int32_t)
{
    if (stream == nullptr || picture == nullptr)
        return 0;
    uint8_t *h = bmpState.header;
    if (!picReadExact(stream, h, BMP_HEADER_BYTES))
        return 0;
    int32_t width = static_cast<int32_t>(picLe32(h + 18));
    int32_t height = static_cast<int32_t>(picLe32(h + 22));
    int bits = picLe16(h + 28);
    uint32_t compression = picLe32(h + 30);
    uint32_t coloursUsed = picLe32(h + 46);
    picture->width = width;
    picture->height = height;
    picture->formatCode = PIC_FORMAT_BMP;
    // The flag is set from the file header's first reserved field, at offset 6.
    picture->flag = picLe16(h + 6) != 0 ? 1 : 0;
    if (bits == 4 || bits == 8) {
        picture->pixelType = bits == 4 ? PIC_TYPE_INDEX4 : PIC_TYPE_INDEX8;
        picture->bytesPerPixel = 1;
        picture->palette = picLibState.palette;
        uint32_t limit = 1u << bits;
        // A colours-used count of 0 stands for the full 2^bits table.
        if (coloursUsed == 0)
            coloursUsed = limit;
        // Only 2^bits entries can be used; further entries are read and dropped.
        uint32_t kept = coloursUsed < limit ? coloursUsed : limit;
        std::memset(bmpState.table, 0, sizeof bmpState.table);
        // With 8 bits and 300 colours, 256 entries are kept and the other 44 × 4 = 176 bytes are
        // skipped. All 2^bits entries are then converted to red, green, blue, and entries the file
        // did not supply stay black.
        if (!picReadExact(stream, bmpState.table, static_cast<int64_t>(kept) * 4) ||
            !picSkipBytes(stream, (static_cast<int64_t>(coloursUsed) - kept) * 4))
            return 0;
        for (uint32_t i = 0; i < limit; ++i) {
            picLibState.palette[i * 3] = bmpState.table[i * 4 + 2];
            picLibState.palette[i * 3 + 1] = bmpState.table[i * 4 + 1];
            picLibState.palette[i * 3 + 2] = bmpState.table[i * 4];
        }
    } else if (bits == 24) {
        if (compression != 0)
            return 0;
        picture->pixelType = PIC_TYPE_RGB24;
        picture->bytesPerPixel = 3;
    } else {
        return 0;
    }
    int64_t bytes = picDataSize(picture->pixelType, width, height, 1, picture->bytesPerPixel);
    // The size and buffer checks come before the shared load buffer is touched; a failure returns
    // 0 before any pixel is written.
    if (!picWithinMaxima(width, height, picture->bytesPerPixel) || bytes < 0 || !picFitsLoadBuffer(bytes))
        return 0;
    picture->pixels = picLibState.loadBuffer;
    // The work buffer must hold width * 3 + 4 bytes, which covers a packed 4-bit row.
    if (picture->pixels == nullptr || !picFitsWorkBuffer(static_cast<int64_t>(width) * 3 + 4))
        return 0;
    // Zero-filled first, so any pixel that run-length data skips by a move or an early end keeps
    // index 0.
    std::memset(picture->pixels, 0, static_cast<size_t>(bytes));
    BmpTarget target{picture->pixels, width, height, bits == 4};
    PicByteStream s;
    picStreamBegin(&s, stream);
    bool ok;
    // Any nonzero compression on an indexed picture picks the run-length reader matching its bit
    // count.
    if (compression == 0)
        ok = readUncompressed(&s, target, bits);
    else if (bits == 8)
        ok = readRle8(&s, target);
    else
        ok = readRle4(&s, target);
    return ok ? 1 : 0;
}

int loadBmpFile(const char *path, Picture *picture) { return picLoadByPath(path, picture, readBmp, false); }
