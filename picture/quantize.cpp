// Colour reduction by variance-minimising box splitting over a 33 x 33 x 33
// table of cumulative colour moments; the tables live in the picture
// library's work buffer and the boxes on the stack.
#include "picture/quantize.h"

#include <cstring>

#include "picture/picture.h"
#include "picture/picture_local.h"

namespace {

// 32 levels per channel (8-bit values shifted right by 3) plus index 0, a zero plane that the
// cumulative lookups read for a box starting at the bottom.
constexpr int SIDE = 33;
constexpr int CELLS = SIDE * SIDE * SIDE;

// 1089 is 33 x 33.
inline int cellIndex(int r, int g, int b) { return r * 1089 + g * 33 + b; }

// A box covers levels r0 + 1..r1 (and likewise for green and blue), which is what boxSum's corner
// lookups give; vol is the product of the three extents.
struct Box {
    int r0, r1, g0, g1, b0, b1, vol;
};

// The moment tables, carved from the start of the work buffer. The integer
// moments wrap as unsigned words: the cumulative sums stay far below 2^32
// for the pictures the buffers can hold.
struct Moments {
    float *squares;
    uint32_t *weight;
    uint32_t *red;
    uint32_t *green;
    uint32_t *blue;
    uint8_t *tag;
};

// Inclusion-exclusion over eight corners of the cumulative table gives the total of the box's
// cells; with unsigned tables, intermediate wrapping cancels out.
template <typename T>
T boxSum(const T *table, const Box &c)
{
    return table[cellIndex(c.r1, c.g1, c.b1)] - table[cellIndex(c.r1, c.g1, c.b0)] -
           table[cellIndex(c.r1, c.g0, c.b1)] + table[cellIndex(c.r1, c.g0, c.b0)] -
           table[cellIndex(c.r0, c.g1, c.b1)] + table[cellIndex(c.r0, c.g1, c.b0)] +
           table[cellIndex(c.r0, c.g0, c.b1)] - table[cellIndex(c.r0, c.g0, c.b0)];
}

struct BoxTotals {
    int64_t w, r, g, b;
};

BoxTotals totals(const Moments &m, const Box &c)
{
    // Narrowing to int32_t reads each wrapped unsigned total as a signed value before it is
    // widened.
    return {static_cast<int32_t>(boxSum(m.weight, c)), static_cast<int32_t>(boxSum(m.red, c)),
            static_cast<int32_t>(boxSum(m.green, c)), static_cast<int32_t>(boxSum(m.blue, c))};
}

float variance(const Moments &m, const Box &c)
{
    // The sum of squared distances of the box's pixels from their mean: the sum of squares minus
    // the squared sum over the weight. An empty box gives 0.
    BoxTotals t = totals(m, c);
    if (t.w == 0)
        return 0.0f;
    float dr = static_cast<float>(t.r), dg = static_cast<float>(t.g), db = static_cast<float>(t.b);
    float xx = boxSum(m.squares, c);
    return xx - (dr * dr + dg * dg + db * db) / static_cast<float>(t.w);
}

void recomputeVolume(Box *c) { c->vol = (c->r1 - c->r0) * (c->g1 - c->g0) * (c->b1 - c->b0); }

// Best cut along one axis (0 red, 1 green, 2 blue) of box c.
float maximize(const Moments &m, const Box &c, int axis, const BoxTotals &whole, int *cut)
{
    // Tries each cut i strictly inside the box; the lower part takes levels up to i and the upper
    // part the rest. The score, |lower sum|² / lower weight plus the same for the upper part,
    // rises as the parts' squared error falls, because the box's sum of squares is fixed. Cuts
    // that leave either part empty are skipped; if none remain, cut stays -1 and the score 0.
    int first = (axis == 0 ? c.r0 : axis == 1 ? c.g0 : c.b0) + 1;
    int last = axis == 0 ? c.r1 : axis == 1 ? c.g1 : c.b1;
    float best = 0.0f;
    *cut = -1;
    for (int i = first; i < last; ++i) {
        Box lower = c;
        if (axis == 0)
            lower.r1 = i;
        else if (axis == 1)
            lower.g1 = i;
        else
            lower.b1 = i;
        BoxTotals half = totals(m, lower);
        if (half.w == 0)
            continue;
        int64_t restW = whole.w - half.w;
        if (restW == 0)
            continue;
        float hr = static_cast<float>(half.r), hg = static_cast<float>(half.g), hb = static_cast<float>(half.b);
        float value = (hr * hr + hg * hg + hb * hb) / static_cast<float>(half.w);
        float rr = static_cast<float>(whole.r - half.r), rg = static_cast<float>(whole.g - half.g),
              rb = static_cast<float>(whole.b - half.b);
        value += (rr * rr + rg * rg + rb * rb) / static_cast<float>(restW);
        if (value > best) {
            best = value;
            *cut = i;
        }
    }
    return best;
}

bool cutBox(const Moments &m, Box *set1, Box *set2)
{
    BoxTotals whole = totals(m, *set1);
    int cutR, cutG, cutB;
    float maxR = maximize(m, *set1, 0, whole, &cutR);
    float maxG = maximize(m, *set1, 1, whole, &cutG);
    float maxB = maximize(m, *set1, 2, whole, &cutB);
    *set2 = *set1;
    // Ties go to red, then green. Only red's cut needs checking: green or blue wins only with a
    // score strictly above red's, hence above 0, which requires a valid cut. On failure set2 is
    // left as a copy of set1.
    if (maxR >= maxG && maxR >= maxB) {
        if (cutR < 0)
            return false;
        // set1 keeps the levels up to the cut, and set2 takes the levels above it.
        set2->r0 = set1->r1 = cutR;
    } else if (maxG >= maxR && maxG >= maxB) {
        set2->g0 = set1->g1 = cutG;
    } else {
        set2->b0 = set1->b1 = cutB;
    }
    recomputeVolume(set1);
    recomputeVolume(set2);
    return true;
}

// 8-bit components of pixel i of a 16-, 24- or 32-bit picture.
inline void components(int32_t type, const uint8_t *px, int64_t i, int *r, int *g, int *b)
{
    // 5-bit fields are shifted up to 8 bits (31 becomes 248) and the 6-bit green by 2. BGRA32
    // stores blue first, so red is byte 2.
    switch (type) {
    case PIC_TYPE_RGB1555: {
        unsigned w = picLe16(px + i * 2);
        *r = static_cast<int>(((w >> 10) & 31) << 3);
        *g = static_cast<int>(((w >> 5) & 31) << 3);
        *b = static_cast<int>((w & 31) << 3);
        break;
    }
    case PIC_TYPE_RGB565: {
        unsigned w = picLe16(px + i * 2);
        *r = static_cast<int>((w >> 11) << 3);
        *g = static_cast<int>(((w >> 5) & 63) << 2);
        *b = static_cast<int>((w & 31) << 3);
        break;
    }
    case PIC_TYPE_RGB24:
        *r = px[i * 3];
        *g = px[i * 3 + 1];
        *b = px[i * 3 + 2];
        break;
    default:
        *r = px[i * 4 + 2];
        *g = px[i * 4 + 1];
        *b = px[i * 4];
        break;
    }
}

// The colour key (255, 0, 255) of 24- and 32-bit pictures.
inline bool isKey(int32_t type, int r, int g, int b)
{
    return (type == PIC_TYPE_RGB24 || type == PIC_TYPE_BGRA32) && r == 255 && g == 0 && b == 255;
}

} // namespace

int quantizePicture(Picture *picture, int32_t colours)
{
    // Reduces the picture to at most colours palette entries and rewrites the pixels in place as
    // indices. Returns 1 without touching the picture when no reduction is needed, and 0 on bad
    // input or too little work buffer.
    if (picture == nullptr || picture->pixels == nullptr || colours <= 0)
        return 0;
    if (colours > 256)
        colours = 256;
    int32_t type = picture->pixelType;
    int64_t count = static_cast<int64_t>(picture->depth) * picture->width * picture->height;
    if (count < 0)
        return 0;
    const uint8_t *px = picture->pixels;
    int64_t current;
    bool key = false;
    // current bounds the colours the picture can show: 16 for 4-bit, the non-black palette entries
    // for 8-bit, every 16-bit value, or a large constant for 24- and 32-bit. The 24- and 32-bit
    // types are also scanned for the key colour.
    switch (type) {
    case PIC_TYPE_INDEX4:
        current = 16;
        break;
    case PIC_TYPE_INDEX8: {
        current = 0;
        const uint8_t *pal = picture->palette != nullptr ? picture->palette : picLibState.palette;
        for (int i = 0; i < 256; ++i) {
            if (pal[i * 3] != 0 || pal[i * 3 + 1] != 0 || pal[i * 3 + 2] != 0)
                ++current;
        }
        break;
    }
    case PIC_TYPE_RGB1555:
    case PIC_TYPE_RGB565:
        current = 65536;
        break;
    case PIC_TYPE_RGB24:
    case PIC_TYPE_BGRA32:
        current = 24000000;
        for (int64_t i = 0; i < count && !key; ++i) {
            int r, g, b;
            components(type, px, i, &r, &g, &b);
            key = isKey(type, r, g, b);
        }
        break;
    default:
        return 0;
    }
    // There is already room; for example, a 4-bit picture asked for 16 colours returns at once.
    if (current <= colours)
        return 1;
    // The key takes palette entry 0, leaving one entry fewer for boxes.
    if (key)
        --colours;
    int wanted = colours;
    if (!picFitsWorkBuffer(QUANTIZE_WORK_BYTES) || picLibState.workBuffer == nullptr)
        return 0;

    uint8_t *work = picLibState.workBuffer;
    Moments m;
    m.squares = reinterpret_cast<float *>(work);
    m.weight = reinterpret_cast<uint32_t *>(work + CELLS * 4);
    m.red = reinterpret_cast<uint32_t *>(work + CELLS * 8);
    m.green = reinterpret_cast<uint32_t *>(work + CELLS * 12);
    m.blue = reinterpret_cast<uint32_t *>(work + CELLS * 16);
    m.tag = work + CELLS * 20;
    // Clears the five moment tables. The tag table is not cleared, because every cell in levels
    // 1..32 gets a tag from exactly one box before the mapping reads it.
    std::memset(work, 0, CELLS * 20);

    // Histogram; key pixels count as black.
    if (type != PIC_TYPE_INDEX4 && type != PIC_TYPE_INDEX8) {
        // Indexed types that get this far add nothing here, so their single box stays empty and
        // the palette step returns 0. A channel value of 200 falls in level 25 + 1 = 26.
        for (int64_t i = 0; i < count; ++i) {
            int r, g, b;
            components(type, px, i, &r, &g, &b);
            if (isKey(type, r, g, b))
                r = g = b = 0;
            int c = cellIndex((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1);
            m.weight[c] += 1;
            m.red[c] += static_cast<uint32_t>(r);
            m.green[c] += static_cast<uint32_t>(g);
            m.blue[c] += static_cast<uint32_t>(b);
            // r*r + g*g + b*b is at most 195075, well inside int; the float table holds the large
            // cumulative sums.
            m.squares[c] += static_cast<float>(r * r + g * g + b * b);
        }
    }

    // Cumulative moments.
    for (int r = 1; r < SIDE; ++r) {
        // line sums one g row along b, and area[b] accumulates those rows over g. Adding the plane
        // below then gives each cell the total of all cells at or below it on every axis, while
        // index 0 stays zero.
        uint32_t areaW[SIDE] = {}, areaR[SIDE] = {}, areaG[SIDE] = {}, areaB[SIDE] = {};
        float area2[SIDE] = {};
        for (int g = 1; g < SIDE; ++g) {
            uint32_t lineW = 0, lineR = 0, lineG = 0, lineB = 0;
            float line2 = 0.0f;
            for (int b = 1; b < SIDE; ++b) {
                int c = cellIndex(r, g, b);
                int below = cellIndex(r - 1, g, b);
                lineW += m.weight[c];
                lineR += m.red[c];
                lineG += m.green[c];
                lineB += m.blue[c];
                line2 += m.squares[c];
                areaW[b] += lineW;
                areaR[b] += lineR;
                areaG[b] += lineG;
                areaB[b] += lineB;
                area2[b] += line2;
                m.weight[c] = m.weight[below] + areaW[b];
                m.red[c] = m.red[below] + areaR[b];
                m.green[c] = m.green[below] + areaG[b];
                m.blue[c] = m.blue[below] + areaB[b];
                m.squares[c] = m.squares[below] + area2[b];
            }
        }
    }

    // Splitting.
    Box cube[256];
    float vv[256];
    // The first box spans every level, 1..32 on each axis.
    cube[0] = {0, 32, 0, 32, 0, 32, 0};
    recomputeVolume(&cube[0]);
    int boxes = wanted < 1 ? 1 : wanted;
    if (wanted > 1) {
        int next = 0;
        // Each round splits box next into itself and cube[i], then picks the box with the largest
        // variance to split next; single-cell boxes score 0 and are never picked.
        for (int i = 1; i < boxes; ++i) {
            if (cutBox(m, &cube[next], &cube[i])) {
                vv[next] = cube[next].vol > 1 ? variance(m, cube[next]) : 0.0f;
                vv[i] = cube[i].vol > 1 ? variance(m, cube[i]) : 0.0f;
            } else {
                // A failed split zeroes that box's score, and the same slot is retried with the
                // next-largest box.
                vv[next] = 0.0f;
                --i;
            }
            next = 0;
            float largest = vv[0];
            for (int k = 1; k <= i; ++k) {
                if (vv[k] > largest) {
                    largest = vv[k];
                    next = k;
                }
            }
            // When no box has positive variance, no further split can help, so boxes becomes the
            // count made so far.
            if (largest <= 0.0f) {
                boxes = i + 1;
                break;
            }
        }
    }

    // Palette.
    uint8_t *palette = picture->palette != nullptr ? picture->palette : picLibState.palette;
    int offset = key ? 1 : 0;
    // Tags every cell of box k and writes the box's mean colour to entry k + offset; a box with
    // sums w 2 and r 300 gets red 150.
    for (int k = 0; k < boxes; ++k) {
        const Box &c = cube[k];
        for (int r = c.r0 + 1; r <= c.r1; ++r)
            for (int g = c.g0 + 1; g <= c.g1; ++g)
                for (int b = c.b0 + 1; b <= c.b1; ++b)
                    m.tag[cellIndex(r, g, b)] = static_cast<uint8_t>(k);
        BoxTotals t = totals(m, c);
        // An empty box returns 0 after earlier palette entries were written; the pixels have not
        // been changed yet.
        if (t.w == 0)
            return 0;
        uint8_t *e = palette + (k + offset) * 3;
        e[0] = static_cast<uint8_t>(t.r / t.w);
        e[1] = static_cast<uint8_t>(t.g / t.w);
        e[2] = static_cast<uint8_t>(t.b / t.w);
    }

    // Mapping, in place: index i is written after pixel i has been read.
    uint8_t *out = picture->pixels;
    // Pixel i occupies bytes at or after out[i] (two, three or four bytes each), so writing index
    // i never overwrites a pixel that has not been read yet.
    for (int64_t i = 0; i < count; ++i) {
        int r, g, b;
        components(type, px, i, &r, &g, &b);
        if (isKey(type, r, g, b)) {
            out[i] = 0;
            continue;
        }
        // The same level lookup as in the histogram, shifted by one when entry 0 is the key.
        out[i] = static_cast<uint8_t>(m.tag[cellIndex((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1)] + offset);
    }
    if (key) {
        palette[0] = 255;
        palette[1] = 0;
        palette[2] = 255;
    }
    picture->bytesPerPixel = 1;
    picture->palette = palette;
    // When 16 or fewer colours are wanted, the indices are packed into nibbles in place, the first
    // pixel in the high nibble. Byte j comes from bytes 2j and 2j + 1, never behind the write.
    // Five pixels give two full bytes and a third with the last index high and zero low.
    if (wanted > 16) {
        picture->pixelType = PIC_TYPE_INDEX8;
    } else {
        picture->pixelType = PIC_TYPE_INDEX4;
        for (int64_t j = 0; j < count / 2; ++j)
            out[j] = static_cast<uint8_t>((out[2 * j] << 4) | (out[2 * j + 1] & 0x0F));
        if (count & 1)
            out[count / 2] = static_cast<uint8_t>(out[count - 1] << 4);
    }
    return 1;
}
