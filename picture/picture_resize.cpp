// Resampling: nearest sampling of indexed pictures, box-filter shrinking and
// bilinear enlargement of 16-, 24- and 32-bit pictures, and the box blur.
#include <cstring>

#include "picture/picture.h"
#include "picture/picture_local.h"

namespace {

// Source index along one axis for output index i: the truncated float sum
// of i steps, kept inside the source.
struct Stepper {
    // Source units per output unit, the source size over the output size; below 1 when enlarging,
    // so the same source index repeats.
    float step;
    float sum;
    int32_t limit;
    // Returns the index for the current sum before advancing it, then clamps to 0..limit-1 so
    // float drift never indexes past the source. Source 5 into output 3: step 1.667 gives 0, 1
    // (1.667) and 3 (3.333). Source 2 into output 5: step 0.4 gives 0, 0, 0, 1, 1.
    int32_t next()
    {
        int32_t v = static_cast<int32_t>(sum);
        sum += step;
        if (v >= limit)
            v = limit - 1;
        return v < 0 ? 0 : v;
    }
};

// Shared tail of both resamplers. The result was built at the start of the work buffer; after
// picSwapBlocks the picture points at the load buffer with the new dimensions, while pixel type,
// bytes per pixel and palette stay as they were. This is why each caller checks that resultBytes
// fits both buffers.
int finish(Picture *picture, int64_t resultBytes, int32_t w, int32_t h, int32_t d)
{
    picSwapBlocks(picLibState.loadBuffer, picLibState.workBuffer, resultBytes);
    picture->pixels = picLibState.loadBuffer;
    picture->width = w;
    picture->height = h;
    picture->depth = d;
    return 1;
}

// Nearest sampling for 4-bit, 8-bit indexed and grey pictures: each output pixel copies one source
// pixel chosen by a Stepper per axis, so no new index values appear and the palette stays valid.
// The source is read while the work buffer is written, so the source must not lie in the work
// buffer.
int nearestIndexed(Picture *picture, int32_t nw, int32_t nh, int32_t nd)
{
    bool nibbles = picture->pixelType == PIC_TYPE_INDEX4;
    // Widths of 4-bit pictures are rounded up to even so each output row ends on a byte boundary:
    // 5 becomes 6.
    if (nibbles)
        nw = (nw + 1) & ~1;
    // Pixel count across all layers; two 4-bit pixels share a byte, so 6 x 4 x 1 pixels need 12
    // bytes.
    int64_t count = static_cast<int64_t>(nw) * nh * nd;
    int64_t resultBytes = nibbles ? count / 2 : count;
    if (!picFitsWorkBuffer(resultBytes) || !picFitsLoadBuffer(resultBytes))
        return 0;
    const uint8_t *src = picture->pixels;
    uint8_t *dst = picLibState.workBuffer;
    int32_t w = picture->width, h = picture->height, d = picture->depth;
    Stepper layer{static_cast<float>(d) / static_cast<float>(nd), 0.0f, d};
    int64_t out = 0;
    for (int32_t k = 0; k < nd; ++k) {
        // Layer index times height, later multiplied by the width, gives the source pixel offset
        // in 64 bits.
        int64_t layerBase = static_cast<int64_t>(layer.next()) * h;
        Stepper row{static_cast<float>(h) / static_cast<float>(nh), 0.0f, h};
        for (int32_t j = 0; j < nh; ++j) {
            int64_t rowBase = (layerBase + row.next()) * w;
            Stepper col{static_cast<float>(w) / static_cast<float>(nw), 0.0f, w};
            // out counts output pixels continuously across rows and layers; for 4-bit pictures it
            // is a nibble index, matching the single nibble sequence of picGetNibble.
            for (int32_t i = 0; i < nw; ++i, ++out) {
                int64_t s = rowBase + col.next();
                if (nibbles)
                    picSetNibble(dst, out, picGetNibble(src, s));
                else
                    dst[out] = src[s];
            }
        }
    }
    return finish(picture, resultBytes, nw, nh, nd);
}

// Channel layout of the 16-, 24- and 32-bit types, for the filters.
struct Channels {
    int count;
    int bytes;
};

// Splits one pixel into integer channels at their stored bit widths, with no scaling. 1555 gives
// 5-bit red, green and blue plus the top bit as c[3], so 0x7FFF gives 31, 31, 31, 0. 565 leaves
// c[3] untouched, so callers zero it first. 24- and 32-bit pixels give their bytes in stored
// order, and the fourth byte of BGRA32 is alpha.
inline void unpack(int32_t type, const uint8_t *p, int *c)
{
    switch (type) {
    case PIC_TYPE_RGB1555: {
        unsigned w = picLe16(p);
        c[0] = (w >> 10) & 31;
        c[1] = (w >> 5) & 31;
        c[2] = w & 31;
        c[3] = (w >> 15) & 1;
        break;
    }
    case PIC_TYPE_RGB565: {
        unsigned w = picLe16(p);
        c[0] = w >> 11;
        c[1] = (w >> 5) & 63;
        c[2] = w & 31;
        break;
    }
    case PIC_TYPE_RGB24:
        c[0] = p[0];
        c[1] = p[1];
        c[2] = p[2];
        break;
    default:
        c[0] = p[0];
        c[1] = p[1];
        c[2] = p[2];
        c[3] = p[3];
        break;
    }
}

// Inverse of unpack. The masks keep each 16-bit field to its width, so an out-of-range channel
// wraps within its own field instead of spilling into its neighbour; 565 ignores c[3].
inline void pack(int32_t type, uint8_t *p, const int *c)
{
    switch (type) {
    case PIC_TYPE_RGB1555: {
        unsigned w = ((c[3] & 1u) << 15) | ((c[0] & 31u) << 10) | ((c[1] & 31u) << 5) | (c[2] & 31u);
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
        break;
    }
    case PIC_TYPE_RGB565: {
        unsigned w = ((c[0] & 31u) << 11) | ((c[1] & 63u) << 5) | (c[2] & 31u);
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
        break;
    }
    case PIC_TYPE_RGB24:
        p[0] = static_cast<uint8_t>(c[0]);
        p[1] = static_cast<uint8_t>(c[1]);
        p[2] = static_cast<uint8_t>(c[2]);
        break;
    default:
        p[0] = static_cast<uint8_t>(c[0]);
        p[1] = static_cast<uint8_t>(c[1]);
        p[2] = static_cast<uint8_t>(c[2]);
        p[3] = static_cast<uint8_t>(c[3]);
        break;
    }
}

// Channels the filters average: three for 565 and 24-bit, four for 1555 (the one-bit alpha) and
// BGRA32. Averaging the 1555 alpha bit truncates, so a box keeps it only when every sampled pixel
// has it set.
int channelCount(int32_t type) { return type == PIC_TYPE_RGB565 || type == PIC_TYPE_RGB24 ? 3 : 4; }

// Box filter of one layer: output column k covers the source columns from
// the truncated sum of k - 1 steps to that of k steps, so neighbouring boxes
// share their border column (and likewise for rows).
void boxLayer(int32_t type, int bpp, const uint8_t *src, int32_t w, int32_t h, uint8_t *dst, int32_t nw, int32_t nh)
{
    // Source columns and rows per output column and row. With w 10 and nw 4, s is 2.5 and the
    // boxes span columns 0..0, 0..2, 2..5 and 5..7.
    float s = static_cast<float>(w) / static_cast<float>(nw);
    float t = static_cast<float>(h) / static_cast<float>(nh);
    // Only BGRA32 weights colour by alpha; the other types average every channel plainly.
    bool weighted = type == PIC_TYPE_BGRA32;
    int channels = channelCount(type);
    float rowPrev = 0.0f, rowSum = 0.0f;
    for (int32_t j = 0; j < nh; ++j) {
        int32_t y0 = j == 0 ? 0 : static_cast<int32_t>(rowPrev);
        int32_t y1 = static_cast<int32_t>(rowSum);
        rowPrev = rowSum;
        rowSum += t;
        // Clamping keeps the last box inside the source. If rounding pushed the start past the
        // end, the box shrinks to one row; columns are handled the same way below.
        if (y1 >= h)
            y1 = h - 1;
        if (y0 > y1)
            y0 = y1;
        float colPrev = 0.0f, colSum = 0.0f;
        for (int32_t k = 0; k < nw; ++k) {
            int32_t x0 = k == 0 ? 0 : static_cast<int32_t>(colPrev);
            int32_t x1 = static_cast<int32_t>(colSum);
            colPrev = colSum;
            colSum += s;
            if (x1 >= w)
                x1 = w - 1;
            if (x0 > x1)
                x0 = x1;
            int64_t sums[4] = {0, 0, 0, 0};
            int64_t count = 0, opaque = 0;
            for (int32_t y = y0; y <= y1; ++y) {
                for (int32_t x = x0; x <= x1; ++x) {
                    int c[4] = {0, 0, 0, 0};
                    unpack(type, src + (static_cast<int64_t>(y) * w + x) * bpp, c);
                    ++count;
                    if (weighted) {
                        sums[3] += c[3];
                        if (c[3] != 0) {
                            // The factor is about 1/255, so each colour is scaled by alpha over
                            // 255. The running sum is converted back to a whole number after every
                            // pixel, dropping its fraction each time.
                            float weight = static_cast<float>(c[3]) * 0.003921569f;
                            for (int ch = 0; ch < 3; ++ch)
                                sums[ch] = static_cast<int64_t>(static_cast<float>(sums[ch]) +
                                                                static_cast<float>(c[ch]) * weight);
                            // opaque counts pixels with nonzero alpha; fully transparent pixels
                            // add nothing to the colour sums.
                            ++opaque;
                        }
                    } else {
                        for (int ch = 0; ch < channels; ++ch)
                            sums[ch] += c[ch];
                    }
                }
            }
            int out[4] = {0, 0, 0, 0};
            if (weighted) {
                // A box whose pixels all have alpha 0 becomes the (255, 0, 255) colour key with
                // alpha 0; quantizePicture reads these bytes back as that key.
                if (opaque == 0) {
                    out[0] = 255; // all transparent: 0x00FF00FF
                    out[1] = 0;
                    out[2] = 255;
                    out[3] = 0;
                } else {
                    // Colour is the weighted sum divided by the number of opaque pixels; alpha is
                    // the plain mean over all pixels. Two pixels, red 200 at alpha 255 and red 50
                    // at alpha 0, give red 200 and alpha 127.
                    for (int ch = 0; ch < 3; ++ch)
                        out[ch] = static_cast<int>(sums[ch] / opaque);
                    out[3] = static_cast<int>(sums[3] / count);
                }
            } else {
                for (int ch = 0; ch < channels; ++ch)
                    out[ch] = static_cast<int>(sums[ch] / count);
            }
            pack(type, dst + (static_cast<int64_t>(j) * nw + k) * bpp, out);
        }
    }
}

// Bilinear enlargement of one layer; samples past the last column or row
// repeat the edge.
void bilinearLayer(int32_t type, int bpp, const uint8_t *src, int32_t w, int32_t h, uint8_t *dst, int32_t nw,
                   int32_t nh)
{
    // Steps of (w + 1) / nw let the last samples reach past the last column, where the edge
    // repeats. With w 2 and nw 6 the step is 0.5, so x runs from 0 to 2.5 and samples columns 0,
    // 0, 1, 1, 1, 1, each with right neighbour 1.
    float sx = static_cast<float>(w + 1) / static_cast<float>(nw);
    float sy = static_cast<float>(h + 1) / static_cast<float>(nh);
    int channels = channelCount(type);
    for (int32_t i = 0; i < nh; ++i) {
        float y = static_cast<float>(i) * sy;
        int32_t yi = static_cast<int32_t>(y);
        float fy = y - static_cast<float>(yi);
        // The upper and lower rows are clamped separately, so beyond the last row both equal h - 1
        // and the fraction has no effect.
        int32_t ya = yi < h ? yi : h - 1;
        int32_t yb = yi + 1 < h ? yi + 1 : h - 1;
        for (int32_t j = 0; j < nw; ++j) {
            float x = static_cast<float>(j) * sx;
            int32_t xi = static_cast<int32_t>(x);
            float fx = x - static_cast<float>(xi);
            int32_t xa = xi < w ? xi : w - 1;
            int32_t xb = xi + 1 < w ? xi + 1 : w - 1;
            int a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0}, c[4] = {0, 0, 0, 0}, d[4] = {0, 0, 0, 0};
            unpack(type, src + (static_cast<int64_t>(ya) * w + xa) * bpp, a);
            unpack(type, src + (static_cast<int64_t>(ya) * w + xb) * bpp, b);
            unpack(type, src + (static_cast<int64_t>(yb) * w + xa) * bpp, c);
            unpack(type, src + (static_cast<int64_t>(yb) * w + xb) * bpp, d);
            int out[4] = {0, 0, 0, 0};
            for (int ch = 0; ch < channels; ++ch) {
                // Interpolates down each column pair by fy, then across by fx, truncating to int.
                // BGRA32 alpha is interpolated like a colour channel, not used as a weight.
                float left = static_cast<float>(a[ch]) + fy * static_cast<float>(c[ch] - a[ch]);
                float right = static_cast<float>(b[ch]) + fy * static_cast<float>(d[ch] - b[ch]);
                out[ch] = static_cast<int>(left + fx * (right - left));
            }
            pack(type, dst + (static_cast<int64_t>(i) * nw + j) * bpp, out);
        }
    }
}

// Filtered resampling of 16-, 24- and 32-bit pictures, layer by layer, with layers picked by
// nearest sampling. The source is read while the work buffer is written, so the source must not
// lie in the work buffer.
int filtered(Picture *picture, int32_t nw, int32_t nh, int32_t nd)
{
    // 1555 and 565 are the two-byte types that reach this point.
    int bpp = picture->pixelType == PIC_TYPE_RGB24 ? 3 : picture->pixelType == PIC_TYPE_BGRA32 ? 4 : 2;
    int64_t layerBytes = static_cast<int64_t>(nw) * nh * bpp;
    int64_t resultBytes = layerBytes * nd;
    if (!picFitsWorkBuffer(resultBytes) || !picFitsLoadBuffer(resultBytes))
        return 0;
    int32_t w = picture->width, h = picture->height, d = picture->depth;
    // The box filter runs only when neither axis grows. If either axis grows, bilinear runs on
    // both, so a shrinking axis is then sampled by interpolation rather than averaged.
    bool shrink = nw <= w && nh <= h;
    int64_t sourceLayerBytes = static_cast<int64_t>(w) * h * bpp;
    // Layers beyond the first take the nearest source layer.
    Stepper layer{static_cast<float>(d) / static_cast<float>(nd), 0.0f, d};
    for (int32_t k = 0; k < nd; ++k) {
        const uint8_t *src = picture->pixels + layer.next() * sourceLayerBytes;
        uint8_t *dst = picLibState.workBuffer + k * layerBytes;
        if (shrink)
            boxLayer(picture->pixelType, bpp, src, w, h, dst, nw, nh);
        else
            bilinearLayer(picture->pixelType, bpp, src, w, h, dst, nw, nh);
    }
    return finish(picture, resultBytes, nw, nh, nd);
}

} // namespace

// Returns 1 with the picture's dimensions and pixel pointer updated, or 0 leaving the picture as
// it was; an unchanged size only copies the pixels.
int picResize(Picture *picture, int32_t newWidth, int32_t newHeight, int32_t newDepth)
{
    if (picture == nullptr || picture->pixels == nullptr || picture->width <= 0 || picture->height <= 0 ||
        picture->depth <= 0 || picture->pixelType == PIC_TYPE_NONE || newWidth <= 0 || newHeight <= 0 ||
        newDepth <= 0)
        return 0;
    // Saved before any later check can fail, so picLibState.saved holds the header from the last
    // call that passed the argument checks, even if that call then returned 0.
    picLibState.saved = *picture;
    // Same size: copies the pixels into the work buffer and leaves the picture, including its
    // pixel pointer, untouched. A nonpositive bytesPerPixel copies nothing and still returns 1.
    // memmove tolerates pixels that already lie in the work buffer.
    if (newWidth == picture->width && newHeight == picture->height && newDepth == picture->depth) {
        int64_t bytes = static_cast<int64_t>(picture->width) * picture->height * picture->depth *
                        (picture->bytesPerPixel > 0 ? picture->bytesPerPixel : 0);
        if (!picFitsWorkBuffer(bytes))
            return 0;
        if (bytes > 0)
            std::memmove(picLibState.workBuffer, picture->pixels, static_cast<size_t>(bytes));
        return 1;
    }
    // Indexed and grey types get nearest sampling, since averaging palette indices would yield
    // unrelated colours; any other type is refused.
    switch (picture->pixelType) {
    case PIC_TYPE_INDEX4:
    case PIC_TYPE_INDEX8:
    case PIC_TYPE_GREY8:
        return nearestIndexed(picture, newWidth, newHeight, newDepth);
    case PIC_TYPE_RGB1555:
    case PIC_TYPE_RGB565:
    case PIC_TYPE_RGB24:
    case PIC_TYPE_BGRA32:
        return filtered(picture, newWidth, newHeight, newDepth);
    default:
        return 0;
    }
}

// Separable box blur of the three colour bytes of a BGRA32 picture, done in place; alpha is
// untouched. Returns 0 for other types or when the work buffer lacks room.
int picBoxBlur(Picture *picture, float radius)
{
    if (picture == nullptr || picture->pixels == nullptr || picture->pixelType != PIC_TYPE_BGRA32 ||
        picture->width <= 0 || picture->height <= 0)
        return 0;
    // The radius is truncated, so 0.9 does nothing and still returns 1.
    int32_t r = static_cast<int32_t>(radius);
    if (r <= 0)
        return 1;
    int32_t w = picture->width, h = picture->height;
    int32_t span = 2 * r + 1;
    // A window sum is at most span times 255, which is below span times 256, so the table covers
    // every sum. r 2 gives span 5 and 1280 four-byte entries, and the full sum 1275 maps to 255.
    int64_t divBytes = static_cast<int64_t>(span) * 256 * 4;
    if (!picFitsWorkBuffer(static_cast<int64_t>(w) * h * 4 + divBytes))
        return 0;
    // Division table i / span for every possible sum, after the pass buffer.
    uint8_t *tmp = picLibState.workBuffer;
    uint8_t *tableBytes = tmp + static_cast<int64_t>(w) * h * 4;
    auto divide = [&](int64_t sum) -> uint8_t {
        uint32_t v;
        std::memcpy(&v, tableBytes + sum * 4, 4);
        return static_cast<uint8_t>(v);
    };
    for (int64_t i = 0; i < static_cast<int64_t>(span) * 256; ++i) {
        uint32_t v = static_cast<uint32_t>(i / span);
        std::memcpy(tableBytes + i * 4, &v, 4);
    }
    uint8_t *px = picture->pixels;
    // Clamping repeats the edge pixels for window positions outside the picture.
    auto clampi = [](int32_t v, int32_t n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
    // Horizontal pass into tmp, vertical pass back into the pixels.
    for (int32_t y = 0; y < h; ++y) {
        for (int ch = 0; ch < 3; ++ch) {
            int64_t sum = 0;
            // Primes the window for x 0 with columns -r..r.
            for (int32_t i = -r; i <= r; ++i)
                sum += px[(static_cast<int64_t>(y) * w + clampi(i, w)) * 4 + ch];
            for (int32_t x = 0; x < w; ++x) {
                tmp[(static_cast<int64_t>(y) * w + x) * 4 + ch] = divide(sum);
                // Slides the window one step by adding column x + r + 1 and dropping x - r, so it
                // then spans x + 1 - r..x + 1 + r.
                sum += px[(static_cast<int64_t>(y) * w + clampi(x + r + 1, w)) * 4 + ch];
                sum -= px[(static_cast<int64_t>(y) * w + clampi(x - r, w)) * 4 + ch];
            }
        }
    }
    for (int32_t x = 0; x < w; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
            int64_t sum = 0;
            for (int32_t i = -r; i <= r; ++i)
                sum += tmp[(static_cast<int64_t>(clampi(i, h)) * w + x) * 4 + ch];
            for (int32_t y = 0; y < h; ++y) {
                px[(static_cast<int64_t>(y) * w + x) * 4 + ch] = divide(sum);
                sum += tmp[(static_cast<int64_t>(clampi(y + r + 1, h)) * w + x) * 4 + ch];
                sum -= tmp[(static_cast<int64_t>(clampi(y - r, h)) * w + x) * 4 + ch];
            }
        }
    }
    return 1;
}
