// The sixteen direct conversions between the indexed, 16-, 24- and 32-bit
// pixel types. Each source pixel is read as 8-bit red, green, blue (16-bit
// fields shifted up, palette entries as they are) and written in the target
// layout by shifting down, which gives exactly the per-pair rules.
#include <cstring>

#include "picture/picture.h"
#include "picture/picture_local.h"

namespace {

// Expands a pixel to 8-bit red, green and blue by shifting the fields up with zero low bits, so
// the 5-bit value 31 gives 248 and the 6-bit green 63 gives 252. The 1555 alpha bit and the BGRA32
// alpha byte are dropped.
template <int From>
inline void readPixel(const uint8_t *src, int64_t i, const uint8_t *palette, uint8_t *r, uint8_t *g, uint8_t *b)
{
    if constexpr (From == PIC_TYPE_INDEX4 || From == PIC_TYPE_INDEX8 || From == PIC_TYPE_GREY8) {
        // INDEX4 takes its index from a nibble of the packed bytes, and the other indexed types
        // take a whole byte.
        int index = From == PIC_TYPE_INDEX4 ? picGetNibble(src, i) : src[i];
        const uint8_t *e = palette + index * 3;
        *r = e[0];
        *g = e[1];
        *b = e[2];
    } else if constexpr (From == PIC_TYPE_RGB1555) {
        unsigned w = picLe16(src + i * 2);
        *r = static_cast<uint8_t>(((w >> 10) & 31) << 3);
        *g = static_cast<uint8_t>(((w >> 5) & 31) << 3);
        *b = static_cast<uint8_t>((w & 31) << 3);
    } else if constexpr (From == PIC_TYPE_RGB565) {
        unsigned w = picLe16(src + i * 2);
        *r = static_cast<uint8_t>((w >> 11) << 3);
        *g = static_cast<uint8_t>(((w >> 5) & 63) << 2);
        *b = static_cast<uint8_t>((w & 31) << 3);
    } else if constexpr (From == PIC_TYPE_RGB24) {
        *r = src[i * 3];
        *g = src[i * 3 + 1];
        *b = src[i * 3 + 2];
    } else {
        *b = src[i * 4];
        *g = src[i * 4 + 1];
        *r = src[i * 4 + 2];
    }
}

// Truncates to the target's field widths: red 200 gives 200 >> 3 = 25. Because readPixel's low
// bits are zero, a 16-bit pixel survives a round trip through 24 or 32 bits unchanged. 1555 output
// has its alpha bit clear, while BGRA32 output gets alpha 255.
template <int To>
inline void writePixel(uint8_t *dst, int64_t i, uint8_t r, uint8_t g, uint8_t b)
{
    if constexpr (To == PIC_TYPE_RGB1555) {
        unsigned w = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        dst[i * 2] = static_cast<uint8_t>(w);
        dst[i * 2 + 1] = static_cast<uint8_t>(w >> 8);
    } else if constexpr (To == PIC_TYPE_RGB565) {
        unsigned w = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        dst[i * 2] = static_cast<uint8_t>(w);
        dst[i * 2 + 1] = static_cast<uint8_t>(w >> 8);
    } else if constexpr (To == PIC_TYPE_RGB24) {
        dst[i * 3] = r;
        dst[i * 3 + 1] = g;
        dst[i * 3 + 2] = b;
    } else {
        dst[i * 4] = b;
        dst[i * 4 + 1] = g;
        dst[i * 4 + 2] = r;
        dst[i * 4 + 3] = 255;
    }
}

// Converts count pixels one by one through 8-bit red, green and blue, with the pixel index scaled
// by each layout's own size.
template <int From, int To>
void convertPixels(const uint8_t *src, const uint8_t *palette, uint8_t *dst, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        uint8_t r, g, b;
        readPixel<From>(src, i, palette, &r, &g, &b);
        writePixel<To>(dst, i, r, g, b);
    }
}

using ConvertFn = void (*)(const uint8_t *, const uint8_t *, uint8_t *, int64_t);

// Only direct types are targets; any indexed target gives nullptr.
template <int From>
ConvertFn converterTo(int32_t to)
{
    switch (to) {
    case PIC_TYPE_RGB1555: return convertPixels<From, PIC_TYPE_RGB1555>;
    case PIC_TYPE_RGB565: return convertPixels<From, PIC_TYPE_RGB565>;
    case PIC_TYPE_RGB24: return convertPixels<From, PIC_TYPE_RGB24>;
    case PIC_TYPE_BGRA32: return convertPixels<From, PIC_TYPE_BGRA32>;
    default: return nullptr;
    }
}

// The same type on both sides gives nullptr, so picConvertDirect fails for an identity conversion;
// picConvert checks for that case before calling it.
ConvertFn converterFor(int32_t from, int32_t to)
{
    if (from == to)
        return nullptr;
    switch (from) {
    case PIC_TYPE_INDEX4: return converterTo<PIC_TYPE_INDEX4>(to);
    case PIC_TYPE_INDEX8: return converterTo<PIC_TYPE_INDEX8>(to);
    case PIC_TYPE_GREY8: return converterTo<PIC_TYPE_GREY8>(to);
    case PIC_TYPE_RGB1555: return converterTo<PIC_TYPE_RGB1555>(to);
    case PIC_TYPE_RGB565: return converterTo<PIC_TYPE_RGB565>(to);
    case PIC_TYPE_RGB24: return converterTo<PIC_TYPE_RGB24>(to);
    case PIC_TYPE_BGRA32: return converterTo<PIC_TYPE_BGRA32>(to);
    default: return nullptr;
    }
}

// The default of 1 is never used, because converterFor refuses every type not listed here.
int bytesPerPixelOf(int32_t type)
{
    switch (type) {
    case PIC_TYPE_RGB1555:
    case PIC_TYPE_RGB565: return 2;
    case PIC_TYPE_RGB24: return 3;
    case PIC_TYPE_BGRA32: return 4;
    default: return 1;
    }
}

} // namespace

// Converts the pixels into the work buffer, makes sure the source lies in the load buffer, then
// swaps the two, so the load buffer holds the result and the work buffer the source that
// picRestore swaps back. On failure the picture is left unchanged.
int picConvertDirect(Picture *picture, int32_t toType)
{
    ConvertFn convert = converterFor(picture->pixelType, toType);
    if (convert == nullptr)
        return 0;
    // An indexed source needs a palette to read from.
    bool indexed = picture->pixelType <= PIC_TYPE_GREY8;
    if (indexed && picture->palette == nullptr)
        return 0;
    // Counts every layer: 4 × 4 × 2 gives 32 pixels.
    int64_t count = static_cast<int64_t>(picture->width) * picture->height * picture->depth;
    int64_t sourceBytes = picDataSize(picture->pixelType, picture->width, picture->height, picture->depth,
                                      picture->bytesPerPixel);
    int outBpp = bytesPerPixelOf(toType);
    int64_t resultBytes = count * outBpp;
    // The result must fit both buffers, because the swap exchanges resultBytes in each.
    if (sourceBytes < 0 || !picFitsWorkBuffer(resultBytes) || !picFitsLoadBuffer(resultBytes))
        return 0;
    convert(picture->pixels, picture->palette, picLibState.workBuffer, count);
    // Source pixels held outside the library are copied in after conversion, so that the swap
    // leaves them in the work buffer.
    if (picture->pixels != picLibState.loadBuffer && picture->pixels != nullptr && picFitsLoadBuffer(sourceBytes))
        std::memmove(picLibState.loadBuffer, picture->pixels, static_cast<size_t>(sourceBytes));
    picSwapBlocks(picLibState.loadBuffer, picLibState.workBuffer, resultBytes);
    picture->pixels = picLibState.loadBuffer;
    picture->pixelType = toType;
    picture->bytesPerPixel = outBpp;
    // The result is direct colour, so the palette pointer is dropped.
    if (indexed)
        picture->palette = nullptr;
    return 1;
}
