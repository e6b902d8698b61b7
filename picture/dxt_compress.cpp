// S3TC compressor: DXT1 (1-bit alpha), DXT3 (explicit alpha) and DXT5
// (interpolated alpha) blocks from 3- or 4-channel pixels.
#include <cstring>

#include "picture/texture_codecs.h"

namespace {

// Channels are kept as int so that the weighted sums, residuals and endpoint nudges below cannot
// wrap a byte; a is read only for DXT1 transparency and for the alpha blocks.
struct Rgba {
    int r, g, b, a;
};

// One 4 x 4 tile in row-major order (index y * 4 + x). covered is false for positions past the
// picture's right or bottom edge; every pass skips those pixels and they keep code 0.
struct Tile {
    Rgba px[16];
    bool covered[16];
};

// Key used only to pick the endpoints, weighting squared green 16, red 4 and blue 1: pure green
// (0,255,0) weighs 1040400 against 260100 for pure red.
inline unsigned weightOf(const Rgba &c)
{
    return 4u * static_cast<unsigned>(c.r * c.r) + 16u * static_cast<unsigned>(c.g * c.g) +
           static_cast<unsigned>(c.b * c.b);
}

// Squared distance with the same 4 : 16 : 1 weights as weightOf, so palette choice and error
// totals agree with how endpoints were picked; the largest value, 21 * 255 * 255, fits in
// unsigned.
inline unsigned distance(const Rgba &x, const Rgba &y)
{
    int dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b;
    return 4u * static_cast<unsigned>(dr * dr) + 16u * static_cast<unsigned>(dg * dg) + static_cast<unsigned>(db * db);
}

// Packs to RGB565 by keeping the top 5, 6 and 5 bits: (200, 100, 50) gives 0xC800 | 0x320 | 6 =
// 0xCB26. The block's mode is chosen by comparing these codes.
inline unsigned code565(const Rgba &c)
{
    return ((static_cast<unsigned>(c.r) & 0xF8) << 8) | ((static_cast<unsigned>(c.g) & 0xFC) << 3) |
           (static_cast<unsigned>(c.b) >> 3);
}

// Same truncation as code565 but left in 8-bit positions, so the final palettes are built from the
// truncated endpoints rather than the unreduced ones.
inline Rgba reduce565(const Rgba &c) { return {c.r & 0xF8, c.g & 0xFC, c.b & 0xF8, c.a}; }

inline int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

inline int absi(int v) { return v < 0 ? -v : v; }

// Writes the 8-byte colour block: both endpoints as little-endian 16-bit values, then the 32 bits
// of 2-bit codes with pixel 0 in the lowest bits. Endpoint order picks the decoder's mode: c0 > c1
// gives four colours, otherwise three plus transparent.
void putColourBlock(uint8_t *out, unsigned c0, unsigned c1, uint32_t codes)
{
    out[0] = static_cast<uint8_t>(c0);
    out[1] = static_cast<uint8_t>(c0 >> 8);
    out[2] = static_cast<uint8_t>(c1);
    out[3] = static_cast<uint8_t>(c1 >> 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(codes >> (8 * i));
}

// The colour block. alphaHandling: DXT1 from 4 channels, where texels with
// alpha below 128 are transparent and the three-colour mode is allowed.
void encodeColour(const Tile &t, bool dxt1, bool alphaHandling, uint8_t *out)
{
    // Step 1: the heaviest and lightest opaque pixels as endpoints.
    Rgba high = t.px[0], low = t.px[0];
    // Pixel 0 is covered in every tile, since each tile has at least one row and one column, so it
    // seeds both extremes.
    unsigned maxWeight = weightOf(t.px[0]), minWeight = maxWeight;
    bool transparent = false;
    for (int i = 0; i < 16; ++i) {
        if (!t.covered[i])
            continue;
        const Rgba &p = t.px[i];
        // Under alphaHandling a texel below 128 is later written as code 3 of the three-colour
        // mode, so it takes no part in choosing endpoints; transparent then forces that mode.
        if (alphaHandling && p.a < 128) {
            transparent = true;
            continue;
        }
        unsigned w = weightOf(p);
        if (w > maxWeight) {
            maxWeight = w;
            high = p;
        } else if (w < minWeight) {
            minWeight = w;
            low = p;
        }
    }

    // Step 2: one refinement pass over all covered pixels.
    Rgba hi, lo;
    // Orders the endpoints so that palette index 1 has the larger 565 code; on equal codes low is
    // taken as hi.
    if (code565(high) > code565(low)) {
        hi = high;
        lo = low;
    } else if (code565(low) > code565(high)) {
        hi = low;
        lo = high;
    } else {
        hi = low;
        lo = high;
    }
    // Full-precision palette for the refinement pass: entries 2 and 3 lie one third and two thirds
    // of the way from lo to hi.
    Rgba pal[4] = {lo, hi,
                   {(2 * lo.r + hi.r) / 3, (2 * lo.g + hi.g) / 3, (2 * lo.b + hi.b) / 3, 255},
                   {(lo.r + 2 * hi.r) / 3, (lo.g + 2 * hi.g) / 3, (lo.b + 2 * hi.b) / 3, 255}};
    int loSum[3] = {0, 0, 0}, hiSum[3] = {0, 0, 0};
    int loCount = 0, hiCount = 0;
    for (int i = 0; i < 16; ++i) {
        if (!t.covered[i])
            continue;
        const Rgba &p = t.px[i];
        int best = 0;
        unsigned bestDist = distance(p, pal[0]);
        for (int k = 1; k < 4; ++k) {
            unsigned d = distance(p, pal[k]);
            if (d < bestDist) {
                bestDist = d;
                best = k;
            }
        }
        int d[3] = {p.r - pal[best].r, p.g - pal[best].g, p.b - pal[best].b};
        // How much of a pixel's residual each endpoint takes, by palette entry: entry 0 all to lo,
        // entry 1 all to hi, entry 2 two thirds to lo, entry 3 two thirds to hi. A pixel matched
        // to entry 2 whose red is 6 above it adds 12 to loSum and 6 to hiSum.
        static const int kLoShare[4] = {3, 0, 2, 1};
        static const int kHiShare[4] = {0, 3, 1, 2};
        for (int ch = 0; ch < 3; ++ch) {
            loSum[ch] += kLoShare[best] * d[ch];
            hiSum[ch] += kHiShare[best] * d[ch];
        }
        loCount += kLoShare[best];
        hiCount += kHiShare[best];
    }
    // A zero count means no pixel pulled that endpoint, and then its sums are zero too, so
    // dividing by 1 leaves it unchanged.
    if (loCount == 0)
        loCount = 1;
    if (hiCount == 0)
        hiCount = 1;
    // Each endpoint moves by its share-weighted mean residual, for example loSum 12 over loCount 3
    // raises lo.r by 4, and is clamped to 0..255.
    lo.r = clampByte(lo.r + loSum[0] / loCount);
    lo.g = clampByte(lo.g + loSum[1] / loCount);
    lo.b = clampByte(lo.b + loSum[2] / loCount);
    hi.r = clampByte(hi.r + hiSum[0] / hiCount);
    hi.g = clampByte(hi.g + hiSum[1] / hiCount);
    hi.b = clampByte(hi.b + hiSum[2] / hiCount);

    // Endpoints too close to differ after reduction to 565 are pushed apart.
    int dr = absi(lo.r - hi.r), dg = absi(lo.g - hi.g), db = absi(lo.b - hi.b);
    // When both endpoints are within one 565 step on every channel (8 red, 4 green, 8 blue), they
    // are spread by s times the gap: s is 4 for a largest scaled gap m up to 2, 3 up to 4, else 2.
    // With dr = 2, dg = 1, db = 0, m is 2 and s is 4.
    if (dr < 8 && dg < 4 && db < 8) {
        int m = dr;
        if (2 * dg > m)
            m = 2 * dg;
        if (db > m)
            m = db;
        if (m != 0) {
            int s = m <= 2 ? 4 : m <= 4 ? 3 : 2;
            // a is the greener endpoint (hi on ties) and gains green; red and blue are each raised
            // on whichever endpoint already has more of that channel, so each gap widens unless
            // clamping at 255 stops it.
            Rgba *a = lo.g > hi.g ? &lo : &hi;
            Rgba *b = a == &lo ? &hi : &lo;
            a->g = clampByte(a->g + s * 2 * dg);
            if (a->r > b->r)
                a->r = clampByte(a->r + s * dr);
            else
                b->r = clampByte(b->r + s * dr);
            if (a->b > b->b)
                a->b = clampByte(a->b + s * db);
            else
                b->b = clampByte(b->b + s * db);
        }
    }

    // Step 3: encode with the 565-precision endpoints.
    Rgba e0 = reduce565(lo), e1 = reduce565(hi);
    // P takes the larger 565 code, so writing P first gives c0 > c1, the four-colour mode; entries
    // 2 and 3 sit one and two thirds of the way from P toward Q.
    Rgba P = code565(e0) > code565(e1) ? e0 : e1;
    Rgba Q = code565(e0) > code565(e1) ? e1 : e0;
    unsigned codeP = code565(P), codeQ = code565(Q);
    Rgba four[4] = {P, Q,
                    {(2 * P.r + Q.r) / 3, (2 * P.g + Q.g) / 3, (2 * P.b + Q.b) / 3, 255},
                    {(P.r + 2 * Q.r) / 3, (P.g + 2 * Q.g) / 3, (P.b + 2 * Q.b) / 3, 255}};
    // codes4 holds each pixel's 2-bit palette index at bit 2 * i; error4 sums the weighted
    // distances of all covered pixels, transparent ones included.
    uint32_t codes4 = 0;
    uint64_t error4 = 0;
    for (int i = 0; i < 16; ++i) {
        if (!t.covered[i])
            continue;
        int best = 0;
        unsigned bestDist = distance(t.px[i], four[0]);
        for (int k = 1; k < 4; ++k) {
            unsigned d = distance(t.px[i], four[k]);
            if (d < bestDist) {
                bestDist = d;
                best = k;
            }
        }
        codes4 |= static_cast<uint32_t>(best) << (2 * i);
        error4 += bestDist;
    }
    if (dxt1) {
        // The three-colour block is written with Q first (c0 <= c1), so a decoder reads index 0 as
        // Q, 1 as P, 2 as their midpoint and 3 as transparent; kThreeCode maps this loop's order
        // P, Q, midpoint onto those indices.
        Rgba three[3] = {P, Q, {(P.r + Q.r) / 2, (P.g + Q.g) / 2, (P.b + Q.b) / 2, 255}};
        static const uint32_t kThreeCode[3] = {1, 0, 2};
        uint32_t codes3 = 0;
        uint64_t error3 = 0;
        for (int i = 0; i < 16; ++i) {
            if (!t.covered[i])
                continue;
            // Transparent texels take code 3 and add nothing to error3.
            if (alphaHandling && t.px[i].a < 128) {
                codes3 |= 3u << (2 * i);
                continue;
            }
            int best = 0;
            unsigned bestDist = distance(t.px[i], three[0]);
            for (int k = 1; k < 3; ++k) {
                unsigned d = distance(t.px[i], three[k]);
                if (d < bestDist) {
                    bestDist = d;
                    best = k;
                }
            }
            codes3 |= kThreeCode[best] << (2 * i);
            error3 += bestDist;
        }
        // Any transparent texel forces the three-colour block; otherwise it is kept only when
        // strictly closer than the four-colour one.
        if (transparent || error3 < error4) {
            putColourBlock(out, codeQ, codeP, codes3);
            return;
        }
    }
    putColourBlock(out, codeP, codeQ, codes4);
}

// DXT5 candidates over the covered alphas.
struct AlphaTrial {
    // a0 and a1 are the endpoint bytes as written, codes one 3-bit index per pixel, error the
    // summed squared alpha error over covered pixels.
    int a0, a1;
    uint8_t codes[16];
    uint64_t error;
};

// Fills a trial in the six-value mode (a0 <= a1): codes 0 and 1 are b0 and b1, 2..5 the four
// interpolants, 6 is 0 and 7 is 255. u holds the midpoints between neighbouring values, so for b0
// = 50, b1 = 100 they are 55, 65, 75, 85, 95 and alpha 70 gets code 3, value (3 * 50 + 2 * 100) /
// 5 = 70.
void sixValueCodes(const Tile &t, int b0, int b1, AlphaTrial *trial, bool extremesByHalf)
{
    int u[5];
    for (int k = 0; k < 5; ++k)
        u[k] = ((9 - 2 * k) * b0 + (1 + 2 * k) * b1) / 10;
    trial->a0 = b0;
    trial->a1 = b1;
    trial->error = 0;
    for (int i = 0; i < 16; ++i) {
        trial->codes[i] = 0;
        if (!t.covered[i])
            continue;
        int a = t.px[i].a;
        int code, value;
        // Without extremesByHalf only exact 0 and 255 take codes 6 and 7; with it, any alpha no
        // nearer b0 than 0, or nearer 255 than b1, does.
        bool low = extremesByHalf ? a <= b0 / 2 : a == 0;
        bool high = extremesByHalf ? a > (b1 + 255) / 2 : a == 255;
        if (low) {
            code = 6;
            value = 0;
        } else if (high) {
            code = 7;
            value = 255;
        } else if (a <= u[0]) {
            code = 0;
            value = b0;
        } else {
            code = 1;
            value = b1;
            for (int k = 1; k < 5; ++k) {
                if (a <= u[k]) {
                    code = k + 1;
                    value = ((6 - code) * b0 + (code - 1) * b1) / 5;
                    break;
                }
            }
        }
        trial->codes[i] = static_cast<uint8_t>(code);
        int64_t d = a - value;
        trial->error += static_cast<uint64_t>(d * d);
    }
}

void encodeAlpha5(const Tile &t, uint8_t *out)
{
    // One pass sorts the covered alphas into exact 0, exact 255 and values between; amin and amax
    // span the between values only.
    bool has0 = false, has255 = false, between = false;
    int amin = 255, amax = 0;
    for (int i = 0; i < 16; ++i) {
        if (!t.covered[i])
            continue;
        int a = t.px[i].a;
        if (a == 0) {
            has0 = true;
        } else if (a == 255) {
            has255 = true;
        } else {
            between = true;
            if (a < amin)
                amin = a;
            if (a > amax)
                amax = a;
        }
    }
    AlphaTrial chosen;
    // A single distinct alpha across the tile: both endpoints take pixel 0's alpha, which is
    // always covered, and code 0 everywhere reproduces it exactly.
    if (!between && !(has0 && has255)) {
        chosen.a0 = t.px[0].a;
        chosen.a1 = t.px[0].a;
        std::memset(chosen.codes, 0, sizeof chosen.codes);
    } else {
        // A trial left at this maximum error loses every comparison in the final choice.
        const uint64_t untried = ~uint64_t{0};
        AlphaTrial A;
        // Trial A uses the eight-value mode (a0 > a1) across all alphas, 255 or amax on top and 0
        // or amin below. th holds the midpoints going down from a0: with 255 and 0, th[0] = 236
        // and th[1] = 200, so alpha 210 gets code 2, value 6 * 255 / 7 = 218.
        A.a0 = has255 ? 255 : amax;
        A.a1 = has0 ? 0 : amin;
        int th[7];
        for (int k = 0; k < 7; ++k)
            th[k] = ((13 - 2 * k) * A.a0 + (1 + 2 * k) * A.a1) / 14;
        A.error = 0;
        for (int i = 0; i < 16; ++i) {
            A.codes[i] = 0;
            if (!t.covered[i])
                continue;
            int a = t.px[i].a;
            int code = 1, value = A.a1;
            if (a > th[0]) {
                code = 0;
                value = A.a0;
            } else {
                for (int k = 1; k < 7; ++k) {
                    if (a > th[k]) {
                        code = k + 1;
                        value = ((8 - code) * A.a0 + (code - 1) * A.a1) / 7;
                        break;
                    }
                }
            }
            A.codes[i] = static_cast<uint8_t>(code);
            int64_t d = a - value;
            A.error += static_cast<uint64_t>(d * d);
        }
        AlphaTrial B;
        B.error = untried;
        // The six-value trial over the between range is tried only when A's squared error exceeds
        // 31; 0 and 255 keep exact codes there.
        if (A.error > 31)
            sixValueCodes(t, amin, amax, &B, false);
        AlphaTrial C;
        C.error = untried;
        // Trial C runs only when neither A nor B is within 96. Its endpoints start at the smallest
        // and largest alphas that clear the extremes by r, a 28th of the between spread, falling
        // back to 1 and 254 when none qualify.
        if (A.error > 96 && B.error > 96) {
            int r = (amax - amin) / 28;
            int c0 = 255, c1 = 0;
            for (int i = 0; i < 16; ++i) {
                if (!t.covered[i])
                    continue;
                int a = t.px[i].a;
                if (a > 0 && a < 255 - r && a > c1)
                    c1 = a;
                if (a > r && a < 255 && a < c0)
                    c0 = a;
            }
            if (c1 <= c0) {
                c0 = 1;
                c1 = 254;
            }
            int u[5];
            for (int k = 0; k < 5; ++k)
                u[k] = ((9 - 2 * k) * c0 + (1 + 2 * k) * c1) / 10;
            // One refinement pass over the alphas that would not take codes 6 or 7: those nearest
            // c0 pull c0, those nearest c1 pull c1, and interpolated ones pull both by their
            // residual.
            int lowSum = 0, lowCount = 0, highSum = 0, highCount = 0;
            for (int i = 0; i < 16; ++i) {
                if (!t.covered[i])
                    continue;
                int a = t.px[i].a;
                if (!(c0 / 2 < a && a <= (c1 + 255) / 2))
                    continue;
                if (a <= u[0]) {
                    lowSum += a - c0;
                    ++lowCount;
                } else if (a > u[4]) {
                    highSum += a - c1;
                    ++highCount;
                } else {
                    int code = 5;
                    for (int k = 1; k < 5; ++k) {
                        if (a <= u[k]) {
                            code = k + 1;
                            break;
                        }
                    }
                    int value = ((6 - code) * c0 + (code - 1) * c1) / 5;
                    lowSum += a - value;
                    highSum += a - value;
                    ++lowCount;
                    ++highCount;
                }
            }
            if (lowCount == 0)
                lowCount = 1;
            if (highCount == 0)
                highCount = 1;
            c0 = clampByte(c0 + lowSum / lowCount);
            c1 = clampByte(c1 + highSum / highCount);
            // Ends out of order would be read in the eight-value mode: keep B then.
            if (c0 <= c1)
                sixValueCodes(t, c0, c1, &C, true);
        }
        // Ties go to A, then to B over C.
        if (A.error <= B.error && A.error <= C.error)
            chosen = A;
        else if (C.error < B.error)
            chosen = C;
        else
            chosen = B;
    }
    // DXT5 alpha block: two endpoint bytes, then sixteen 3-bit codes packed from pixel 0 upward
    // into 48 bits, written as six little-endian bytes.
    out[0] = static_cast<uint8_t>(chosen.a0);
    out[1] = static_cast<uint8_t>(chosen.a1);
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= static_cast<uint64_t>(chosen.codes[i] & 7) << (3 * i);
    for (int b = 0; b < 6; ++b)
        out[2 + b] = static_cast<uint8_t>(bits >> (8 * b));
}

} // namespace

// Writes one block per 4 x 4 tile, tiles row by row, so destination needs ceil(width / 4) *
// ceil(height / 4) blocks of 8 bytes for DXT1 or 16 for DXT3 and DXT5. Any invalid argument
// returns without writing.
void compressDxt(int32_t channels, int32_t width, int32_t height, const uint8_t *pixels, int32_t kind,
                 uint8_t *destination)
{
    if (kind < DXT_KIND_DXT1 || kind > DXT_KIND_DXT5 || width <= 0 || height <= 0 || pixels == nullptr ||
        destination == nullptr || (channels != 3 && channels != 4))
        return;
    int blockBytes = kind == DXT_KIND_DXT1 ? 8 : 16;
    // Only DXT1 from four channels treats alpha below 128 as transparent; three-channel pixels
    // read as alpha 255.
    bool alphaHandling = kind == DXT_KIND_DXT1 && channels == 4;
    uint8_t *out = destination;
    for (int32_t ty = 0; ty < height; ty += 4) {
        int rows = height - ty < 4 ? height - ty : 4;
        for (int32_t tx = 0; tx < width; tx += 4, out += blockBytes) {
            int cols = width - tx < 4 ? width - tx : 4;
            Tile t;
            // Zeroing clears covered, so positions past the edge stay out of every pass.
            std::memset(&t, 0, sizeof t);
            for (int y = 0; y < rows; ++y) {
                // The offset is formed in 64 bits so that row times width cannot overflow int32.
                const uint8_t *src = pixels + (static_cast<int64_t>(ty + y) * width + tx) * channels;
                for (int x = 0; x < cols; ++x, src += channels) {
                    Rgba &p = t.px[y * 4 + x];
                    p.r = src[0];
                    p.g = src[1];
                    p.b = src[2];
                    p.a = channels == 4 ? src[3] : 255;
                    t.covered[y * 4 + x] = true;
                }
            }
            if (kind == DXT_KIND_DXT1) {
                encodeColour(t, true, alphaHandling, out);
                continue;
            }
            if (kind == DXT_KIND_DXT3) {
                // DXT3 keeps the top 4 bits of each alpha, two pixels per byte with the even pixel
                // in the low nibble; uncovered pixels give zero.
                for (int k = 0; k < 8; ++k)
                    out[k] = static_cast<uint8_t>((t.px[2 * k + 1].a & 0xF0) | (t.px[2 * k].a >> 4));
            } else {
                encodeAlpha5(t, out);
            }
            // The colour half of DXT3 and DXT5 is encoded with dxt1 false, so it never takes the
            // three-colour branch.
            encodeColour(t, false, false, out + 8);
        }
    }
}
