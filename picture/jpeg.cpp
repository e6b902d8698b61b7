// Baseline JPEG decoder: header parsing, Huffman decoding, floating-point
// AAN inverse transform, chroma replication and fixed-point colour
// conversion; and the readers that load a JPEG file into a 32-bit picture.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "picture/jpeg_decoder.h"
#include "picture/picture.h"
#include "picture/picture_local.h"

namespace {

// Natural (row-major) position of each coefficient in zig-zag order.
const uint8_t kZigzagToNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Per-index factors of the AAN transform; parseQuant multiplies each quantiser by the factors of
// its row and column, so dequantised coefficients are already scaled for the butterflies and
// descale only divides by 8.
const double kAanScale[8] = {1.0, 1.387039845, 1.306562965, 1.175875602, 1.0, 0.785694958, 0.541196100, 0.275899379};

// The default tables (luminance and chrominance DC and AC).
const uint8_t kDcLumaCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// Counts per code length 1..16: each DC table has 12 codes (1 + 5 + six 1s for luma, 3 + nine 1s
// for chroma) and each AC table 162, matching the symbol arrays.
const uint8_t kDcChromaCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLumaCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
const uint8_t kAcLumaSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3,
    0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
    0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};
const uint8_t kAcChromaCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcChromaSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1,
    0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A,
    0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA,
    0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};

// Big-endian 16-bit value, as used by segment lengths and frame dimensions.
inline int be16(const uint8_t *p) { return (p[0] << 8) | p[1]; }

// Builds a table from 16 counts and their symbols; false for counts whose
// codes do not fit their lengths.
bool buildHuffman(JpegHuffman *t, const uint8_t *counts, const uint8_t *symbols)
{
    std::memset(t, 0, sizeof *t);
    for (int i = 0; i < 512; ++i)
        t->fast[i] = 0xFFFF;
    for (int i = 0; i < 18; ++i)
        t->maxCode[i] = -1;
    // Canonical codes: within one length they count up, and each new length shifts left. Default
    // luma DC gets 00 for symbol 0 and 010..110 for symbols 1..5. valueOffset makes the symbol
    // index code + valueOffset; codes up to 9 bits fill 2^(9 - length) fast entries, so 00 fills
    // entries 0..127.
    int code = 0, k = 0;
    for (int length = 1; length <= 16; ++length) {
        int n = counts[length - 1];
        t->valueOffset[length] = k - code;
        for (int i = 0; i < n; ++i, ++k, ++code) {
            // A code that has reached 1 << length has no bit pattern left: the counts overfill
            // that length.
            if (code >= (1 << length))
                return false;
            uint8_t symbol = symbols[k];
            t->symbols[k] = symbol;
            t->lengthOf[symbol] = static_cast<uint8_t>(length);
            if (length <= 9) {
                int shift = 9 - length;
                for (int j = 0; j < (1 << shift); ++j) {
                    t->fast[(code << shift) | j] = symbol;
                    t->fastLength[(code << shift) | j] = static_cast<uint8_t>(length);
                }
            }
        }
        if (n > 0)
            t->maxCode[length] = code - 1;
        code <<= 1;
    }
    t->defined = true;
    return true;
}

// Tables 0 are luma and tables 1 chroma; used only when no DHT segment came before the scan.
void buildDefaultTables(JpegContext *c)
{
    buildHuffman(&c->dc[0], kDcLumaCounts, kDcSymbols);
    buildHuffman(&c->ac[0], kAcLumaCounts, kAcLumaSymbols);
    buildHuffman(&c->dc[1], kDcChromaCounts, kDcSymbols);
    buildHuffman(&c->ac[1], kAcChromaCounts, kAcChromaSymbols);
}

// Baseline frame header: precision (not checked), height, width, component count, then per
// component an id, a sampling byte (h high nibble, v low) and a quantiser index. Components are
// kept in order; ids are unused.
int parseFrame(JpegContext *c, const uint8_t *p, int length)
{
    if (length < 6)
        return -1;
    c->height = be16(p + 1);
    c->width = be16(p + 3);
    int n = p[5];
    if (n > 3 || length < 6 + 3 * n)
        return -1;
    for (int i = 0; i < n; ++i) {
        JpegComponent &comp = c->components[i];
        comp.h = p[6 + i * 3 + 1] >> 4;
        comp.v = p[6 + i * 3 + 1] & 15;
        comp.quant = p[6 + i * 3 + 2];
        if (comp.quant > 2)
            return -1;
    }
    c->componentCount = n;
    c->frameSeen = true;
    return 0;
}

// One DHT segment may hold several tables, each a class/index byte (high nibble set for AC), 16
// counts and their symbols; the loop walks them until the length is used up.
int parseHuffman(JpegContext *c, const uint8_t *p, int length)
{
    while (length > 0) {
        if (length < 17)
            return -1;
        int kind = p[0];
        int index = kind & 15;
        if (index > 3)
            return -1;
        int total = 0;
        for (int i = 0; i < 16; ++i)
            total += p[1 + i];
        if (total > 256 || length < 17 + total)
            return -1;
        JpegHuffman *t = kind >= 0x10 ? &c->ac[index] : &c->dc[index];
        if (!buildHuffman(t, p + 1, p + 17))
            return -1;
        p += 17 + total;
        length -= 17 + total;
    }
    c->tablesSeen = true;
    return 0;
}

// Each table is an index byte and 64 values in zig-zag order. The index byte's high nibble is the
// precision, so 16-bit tables exceed 2. Values are stored in natural order, pre-scaled: natural
// entry 9 (row 1, column 1) gets its quantiser times 1.387039845 squared.
int parseQuant(JpegContext *c, const uint8_t *p, int length)
{
    while (length > 0) {
        if (length < 65)
            return -1;
        int index = p[0];
        if (index > 2) // 8-bit tables 0..2 only
            return -1;
        for (int k = 0; k < 64; ++k) {
            int natural = kZigzagToNatural[k];
            c->quant[index][natural] =
                static_cast<float>(p[1 + k] * kAanScale[natural >> 3] * kAanScale[natural & 7]);
        }
        c->quantDefined[index] = true;
        p += 65;
        length -= 65;
    }
    return 0;
}

// The scan must list exactly three components, taken in frame order, each with its DC table in the
// high nibble and AC in the low. The three trailing bytes (spectral range, approximation) are
// skipped; entropy data runs from there to the end of the file.
int parseScan(JpegContext *c, const uint8_t *p, int length, const uint8_t *dataEnd)
{
    if (length < 1 || p[0] != 3 || length < 1 + 3 * 2 + 3)
        return -1;
    if (!c->frameSeen || c->componentCount != 3)
        return -1;
    for (int i = 0; i < 3; ++i) {
        int tables = p[1 + i * 2 + 1];
        c->components[i].dcTable = tables >> 4;
        c->components[i].acTable = tables & 15;
        if (c->components[i].dcTable > 3 || c->components[i].acTable > 3)
            return -1;
    }
    c->start = p + 1 + 3 * 2 + 3;
    c->end = dataEnd;
    return 0;
}

// ---------------------------------------------------------------- bits

// The bit reader's state, copied into locals for each block so that the
// coefficient stores cannot force it back to memory.
struct BitReader {
    uint64_t bits;
    int count;
    const uint8_t *pos;
    const uint8_t *end;
    bool markerHit;
};

// Tops the reservoir up from the data. A marker (0xFF not followed by 0x00)
// or the end of the data stops it: the bits below the reservoir's count read
// as zeros for a look-ahead but are never counted, so a code or value that
// needs them fails as data that ran out.
inline void fill(BitReader &b)
{
    // bits is filled from the top: with count bits held, the next byte goes in at bit 56 - count,
    // and the loop stops above 56 because another byte would not fit. A stuffed 0xFF 0x00 yields
    // one 0xFF.
    while (b.count <= 56 && !b.markerHit && b.pos < b.end) {
        unsigned byte = *b.pos;
        if (byte == 0xFF) {
            if (b.pos + 1 >= b.end || b.pos[1] != 0x00) {
                b.markerHit = true;
                return;
            }
            b.pos += 2;
        } else {
            ++b.pos;
        }
        b.bits |= static_cast<uint64_t>(byte) << (56 - b.count);
        b.count += 8;
    }
}

// n bits (1..16) as an unsigned value; sets the error when the data ran out.
inline int getBits(BitReader &b, int n, int *error)
{
    if (b.count < n) {
        fill(b);
        if (b.count < n) {
            *error = -5;
            return 0;
        }
    }
    // The top n bits form the value, most significant first.
    int v = static_cast<int>(b.bits >> (64 - n));
    b.bits <<= n;
    b.count -= n;
    return v;
}

// Turns an s-bit magnitude into a signed value, where a clear top bit means negative: with s = 3,
// v = 2 gives 2 - 8 + 1 = -5 and v = 5 stays 5.
inline int extend(int v, int s) { return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v; }

inline int decodeSymbol(BitReader &b, const JpegHuffman *t, int *error)
{
    if (b.count < 16)
        fill(b);
    // Bits past count read as zero here, so the length check below is what detects a code that ran
    // out of data.
    unsigned peek = static_cast<unsigned>(b.bits >> 55); // top 9 bits
    uint16_t symbol = t->fast[peek];
    if (symbol != 0xFFFF) {
        int length = t->fastLength[peek];
        if (length > b.count) {
            *error = -5;
            return 0;
        }
        b.bits <<= length;
        b.count -= length;
        return symbol;
    }
    // Codes longer than 9 bits: length L matches when its top L bits do not exceed maxCode[L],
    // since the codes of one length are consecutive.
    for (int length = 10; length <= 16; ++length) {
        int code = static_cast<int>(b.bits >> (64 - length));
        if (code <= t->maxCode[length]) {
            if (length > b.count) {
                *error = -5;
                return 0;
            }
            b.bits <<= length;
            b.count -= length;
            return t->symbols[(t->valueOffset[length] + code) & 0xFF];
        }
    }
    return 0; // no code matches
}

// ---------------------------------------------------------------- blocks

// Decodes one block's coefficients, dequantised, into natural order;
// returns the last zig-zag index written (0 for a DC-only block).
int decodeBlock(JpegContext *c, JpegComponent *comp, float *block, int *error)
{
    const JpegHuffman *dc = &c->dc[comp->dcTable];
    const JpegHuffman *ac = &c->ac[comp->acTable];
    const float *q = c->quant[comp->quant];
    // The reader state is copied into locals and written back at the end, whether or not an error
    // occurred.
    BitReader b{c->bits, c->bitCount, c->pos, c->end, c->markerHit};
    int err = 0;
    std::memset(block, 0, 64 * sizeof(float));
    int last = 0;
    int s = decodeSymbol(b, dc, &err);
    // A DC size above 16 has no valid value; the block stays zero and the error is reported.
    if (s > 16) {
        err = -1;
    } else {
        int diff = s > 0 ? extend(getBits(b, s, &err), s) : 0;
        // The predictor carries the running DC value per component, wrapping at 16 bits; restart
        // sets it back to 0.
        comp->predictor = static_cast<int16_t>(comp->predictor + diff);
        block[0] = static_cast<float>(comp->predictor) * q[0];
        for (int k = 1; k < 64;) {
            int symbol = decodeSymbol(b, ac, &err);
            // Each AC symbol holds a run of zeros in the high nibble and the bit size of the next
            // value in the low nibble.
            int size = symbol & 15, run = symbol >> 4;
            if (size == 0) {
                if (run == 0)
                    break; // end of block
                // Sixteen zeros; any other run without a size stands for
                // nothing and the block goes on where it was.
                if (run == 15)
                    k += 16;
                continue;
            }
            // A run reaching past index 63 ends the block without storing.
            k += run;
            if (k >= 64)
                break;
            int v = extend(getBits(b, size, &err), size);
            int natural = kZigzagToNatural[k];
            block[natural] = static_cast<float>(static_cast<int16_t>(v)) * q[natural];
            // last stays 0 only when no AC value was stored, because extend never yields 0 for
            // sizes of 1 or more.
            last = k;
            ++k;
        }
    }
    c->bits = b.bits;
    c->bitCount = b.count;
    c->pos = b.pos;
    c->markerHit = b.markerHit;
    // err is copied only when set, so an earlier block's error is never cleared.
    if (err != 0)
        *error = err;
    return last;
}

// Rounds the transform output divided by 8 and adds the 128 level shift, clamped: -1024 gives
// (-1020 >> 3) + 128 = 0 and 1016 gives 255.
inline uint8_t descale(float v)
{
    int t = static_cast<int>(v);
    int s = ((t + 4) >> 3) + 128;
    return static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
}

#if defined(__SSE2__)

// Eight lanes as two vectors.
struct Lanes {
    // Eight floats of one row or column: lanes 0..3 in lo, 4..7 in hi.
    __m128 lo, hi;
};

inline Lanes add(Lanes a, Lanes b) { return {_mm_add_ps(a.lo, b.lo), _mm_add_ps(a.hi, b.hi)}; }
inline Lanes sub(Lanes a, Lanes b) { return {_mm_sub_ps(a.lo, b.lo), _mm_sub_ps(a.hi, b.hi)}; }
inline Lanes mul(Lanes a, float k)
{
    __m128 v = _mm_set1_ps(k);
    return {_mm_mul_ps(a.lo, v), _mm_mul_ps(a.hi, v)};
}

// The same butterflies as the scalar pass, on eight lanes at once.
inline void aanLanes(Lanes *v)
{
    // Even part from inputs 0, 2, 4, 6 and odd part from 1, 3, 5, 7; outputs k and 7 - k are the
    // sum and difference of one even and one odd term.
    Lanes tmp10 = add(v[0], v[4]);
    Lanes tmp11 = sub(v[0], v[4]);
    Lanes tmp13 = add(v[2], v[6]);
    Lanes tmp12 = sub(mul(sub(v[2], v[6]), 1.4142135f), tmp13);
    Lanes e0 = add(tmp10, tmp13), e3 = sub(tmp10, tmp13), e1 = add(tmp11, tmp12), e2 = sub(tmp11, tmp12);
    Lanes z13 = add(v[5], v[3]);
    Lanes z10 = sub(v[5], v[3]);
    Lanes z11 = add(v[1], v[7]);
    Lanes z12 = sub(v[1], v[7]);
    Lanes o7 = add(z11, z13);
    Lanes o11 = mul(sub(z11, z13), 1.4142135f);
    Lanes z5 = mul(add(z10, z12), 1.847759f);
    Lanes o10 = sub(z5, mul(z12, 1.0823922f));
    Lanes o12 = sub(z5, mul(z10, 2.613126f));
    Lanes o6 = sub(o12, o7);
    Lanes o5 = sub(o11, o6);
    Lanes o4 = sub(o10, o5);
    v[0] = add(e0, o7);
    v[7] = sub(e0, o7);
    v[1] = add(e1, o6);
    v[6] = sub(e1, o6);
    v[2] = add(e2, o5);
    v[5] = sub(e2, o5);
    v[3] = add(e3, o4);
    v[4] = sub(e3, o4);
}

// 8 x 8 transpose: lane j of row i becomes lane i of row j.
inline void transpose(Lanes *v)
{
    // Splits the 8 x 8 into four 4 x 4 quadrants, transposes each in place, then swaps the
    // off-diagonal pair: the top-right quadrant (b) becomes bottom-left.
    __m128 a0 = v[0].lo, a1 = v[1].lo, a2 = v[2].lo, a3 = v[3].lo;
    __m128 b0 = v[0].hi, b1 = v[1].hi, b2 = v[2].hi, b3 = v[3].hi;
    __m128 c0 = v[4].lo, c1 = v[5].lo, c2 = v[6].lo, c3 = v[7].lo;
    __m128 d0 = v[4].hi, d1 = v[5].hi, d2 = v[6].hi, d3 = v[7].hi;
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _MM_TRANSPOSE4_PS(d0, d1, d2, d3);
    v[0] = {a0, c0};
    v[1] = {a1, c1};
    v[2] = {a2, c2};
    v[3] = {a3, c3};
    v[4] = {b0, d0};
    v[5] = {b1, d1};
    v[6] = {b2, d2};
    v[7] = {b3, d3};
}

// Inverse transform of a dequantised block into 8 x 8 samples.
void inverseTransform(const float *block, int last, uint8_t *samples, int stride)
{
    // With no AC coefficient both passes pass block[0] unchanged to every output, so the block is
    // filled with one descaled value.
    if (last == 0) {
        uint8_t v = descale(block[0]);
        for (int y = 0; y < 8; ++y)
            std::memset(samples + y * stride, v, 8);
        return;
    }
    Lanes v[8];
    // Row k of the block is input k of the column pass, lane j being column j.
    for (int k = 0; k < 8; ++k)
        v[k] = {_mm_loadu_ps(block + k * 8), _mm_loadu_ps(block + k * 8 + 4)};
    aanLanes(v); // columns
    transpose(v);
    aanLanes(v); // rows: v[x] holds sample x of every row
    transpose(v);
    // Truncates like descale, then (t + 4) >> 3 + 128; the signed and unsigned packs saturate to
    // 0..255, giving the same result as descale's clamp.
    const __m128i four = _mm_set1_epi32(4), centre = _mm_set1_epi32(128);
    for (int y = 0; y < 8; ++y) {
        __m128i lo = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_cvttps_epi32(v[y].lo), four), 3), centre);
        __m128i hi = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_cvttps_epi32(v[y].hi), four), 3), centre);
        __m128i words = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(samples + y * stride), _mm_packus_epi16(words, words));
    }
}

#else

// One-dimensional AAN pass over eight lanes at once: in[k * 8 + lane] is
// input k of each lane, out[k * 8 + lane] output k.
inline void aanPass(const float *in, float *out)
{
    // Scalar form of aanLanes, with the same constants and output pairing, for each of the eight
    // lanes in turn.
    for (int lane = 0; lane < 8; ++lane) {
        float tmp0 = in[0 * 8 + lane], tmp1 = in[2 * 8 + lane], tmp2 = in[4 * 8 + lane], tmp3 = in[6 * 8 + lane];
        float tmp10 = tmp0 + tmp2;
        float tmp11 = tmp0 - tmp2;
        float tmp13 = tmp1 + tmp3;
        float tmp12 = (tmp1 - tmp3) * 1.4142135f - tmp13;
        tmp0 = tmp10 + tmp13;
        tmp3 = tmp10 - tmp13;
        tmp1 = tmp11 + tmp12;
        tmp2 = tmp11 - tmp12;
        float tmp4 = in[1 * 8 + lane], tmp5 = in[3 * 8 + lane], tmp6 = in[5 * 8 + lane], tmp7 = in[7 * 8 + lane];
        float z13 = tmp6 + tmp5;
        float z10 = tmp6 - tmp5;
        float z11 = tmp4 + tmp7;
        float z12 = tmp4 - tmp7;
        tmp7 = z11 + z13;
        tmp11 = (z11 - z13) * 1.4142135f;
        float z5 = (z10 + z12) * 1.847759f;
        tmp10 = z5 - z12 * 1.0823922f;
        tmp12 = z5 - z10 * 2.613126f;
        tmp6 = tmp12 - tmp7;
        tmp5 = tmp11 - tmp6;
        tmp4 = tmp10 - tmp5;
        out[0 * 8 + lane] = tmp0 + tmp7;
        out[7 * 8 + lane] = tmp0 - tmp7;
        out[1 * 8 + lane] = tmp1 + tmp6;
        out[6 * 8 + lane] = tmp1 - tmp6;
        out[2 * 8 + lane] = tmp2 + tmp5;
        out[5 * 8 + lane] = tmp2 - tmp5;
        out[3 * 8 + lane] = tmp3 + tmp4;
        out[4 * 8 + lane] = tmp3 - tmp4;
    }
}

// Inverse transform of a dequantised block into 8 x 8 samples.
void inverseTransform(const float *block, int last, uint8_t *samples, int stride)
{
    if (last == 0) {
        uint8_t v = descale(block[0]);
        for (int y = 0; y < 8; ++y)
            std::memset(samples + y * stride, v, 8);
        return;
    }
    // Columns: lanes are columns, inputs the rows. The result, transposed,
    // makes the row pass another lane-parallel pass.
    float columns[64], transposed[64], rows[64];
    aanPass(block, columns);
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 8; ++col)
            transposed[col * 8 + r] = columns[r * 8 + col];
    aanPass(transposed, rows); // rows[x * 8 + y]: sample (x, y)
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            samples[y * stride + x] = descale(rows[x * 8 + y]);
}

#endif

inline uint8_t clampSample(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Converts the MCU's samples into the output (3 bytes red, green, blue or
// 4 bytes blue, green, red, 255 per pixel), clipped to the picture. The
// chroma terms are formed once per chroma sample.
void convertMcu(const JpegContext *c, int pixelBytes, const uint8_t *luma, int lumaStride, const uint8_t *cb,
                const uint8_t *cr, int shiftX, int shiftY, int32_t x0, int32_t y0, int mcuW, int mcuH)
{
    // Four spare entries keep the vector loads of the last row inside.
    int redTerm[68], greenTerm[68], blueTerm[68];
    // Fixed-point colour terms with 10 fractional bits, the JFIF conversion factors scaled by
    // 1024. Each constant folds in the -128 chroma centre and +512 so the final >> 10 rounds: 1436
    // * 128 - 512 = 183296.
    for (int i = 0; i < 64; ++i) {
        redTerm[i] = 1436 * cr[i] - 183296;
        greenTerm[i] = -352 * cb[i] - 731 * cr[i] + 139136;
        blueTerm[i] = 1815 * cb[i] - 231808;
    }
    // Edge MCUs are cut to the picture: w and h count only pixels that exist.
    int w = c->width - x0 < mcuW ? c->width - x0 : mcuW;
    int h = c->height - y0 < mcuH ? c->height - y0 : mcuH;
    for (int y = 0; y < h; ++y) {
        uint8_t *out = c->output + (static_cast<int64_t>(y0 + y) * c->width + x0) * pixelBytes;
        const uint8_t *yl = luma + y * lumaStride;
        // The chroma sample for pixel (x, y) is (y >> shiftY) * 8 + (x >> shiftX): with 2 x 2
        // sampling pixel (5, 3) uses sample 8 + 2 = 10.
        int row = (y >> shiftY) * 8;
        if (pixelBytes == 4) {
            int x = 0;
#if defined(__SSE2__)
            // Eight pixels at a time; the packs saturate like clampSample.
            const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi8(-1);
            for (; x + 8 <= w; x += 8, out += 32) {
                __m128i y8 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(yl + x)), zero);
                // Luma is widened to 32 bits and shifted left 10 to match the fixed-point terms.
                __m128i ylo = _mm_slli_epi32(_mm_unpacklo_epi16(y8, zero), 10);
                __m128i yhi = _mm_slli_epi32(_mm_unpackhi_epi16(y8, zero), 10);
                int k = row + (x >> shiftX);
                auto channel = [&](const int *term) {
                    __m128i lo, hi;
                    // With horizontal subsampling four chroma terms cover eight pixels, each
                    // duplicated by the unpack.
                    if (shiftX) {
                        __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(term + k));
                        lo = _mm_unpacklo_epi32(t, t);
                        hi = _mm_unpackhi_epi32(t, t);
                    } else {
                        lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(term + k));
                        hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(term + k + 4));
                    }
                    __m128i words = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(ylo, lo), 10),
                                                    _mm_srai_epi32(_mm_add_epi32(yhi, hi), 10));
                    return _mm_packus_epi16(words, words);
                };
                __m128i b = channel(blueTerm), g = channel(greenTerm), r = channel(redTerm);
                // Interleaves blue, green, red and 255 into B, G, R, A order: eight pixels, 32
                // bytes.
                __m128i bg = _mm_unpacklo_epi8(b, g), ra = _mm_unpacklo_epi8(r, opaque);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi16(bg, ra));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_unpackhi_epi16(bg, ra));
            }
#endif
            // Scalar tail for the rest of the row, and the whole row when SSE2 is absent.
            for (; x < w; ++x, out += 4) {
                int Y = yl[x] * 1024;
                int k = row + (x >> shiftX);
                out[0] = clampSample((Y + blueTerm[k]) >> 10);
                out[1] = clampSample((Y + greenTerm[k]) >> 10);
                out[2] = clampSample((Y + redTerm[k]) >> 10);
                out[3] = 255;
            }
        } else {
            // Three-byte output is in red, green, blue order.
            for (int x = 0; x < w; ++x, out += 3) {
                int Y = yl[x] * 1024;
                int k = row + (x >> shiftX);
                out[0] = clampSample((Y + redTerm[k]) >> 10);
                out[1] = clampSample((Y + greenTerm[k]) >> 10);
                out[2] = clampSample((Y + blueTerm[k]) >> 10);
            }
        }
    }
}

// Finds and consumes the expected restart marker at the read position.
int restart(JpegContext *c)
{
    // The reservoir, DC predictors and restart counter reset together; fill stopped at the marker,
    // so pos rests on its 0xFF.
    c->bits = 0;
    c->bitCount = 0;
    c->markerHit = false;
    for (int i = 0; i < 3; ++i)
        c->components[i].predictor = 0;
    c->restartsLeft = c->restartInterval;
    if (c->pos >= c->end || *c->pos != 0xFF)
        return -1;
    // Extra 0xFF fill bytes before the marker code are skipped.
    while (c->pos < c->end && *c->pos == 0xFF)
        ++c->pos;
    if (c->pos >= c->end)
        return -5;
    int marker = *c->pos;
    // Restart markers cycle 0xD0..0xD7 in order; end of image (0xD9) is accepted without being
    // consumed.
    if (marker == 0xD0 + c->nextRestart) {
        ++c->pos;
        c->nextRestart = (c->nextRestart + 1) & 7;
        return 0;
    }
    if (marker == 0xD9)
        return 0;
    return -1;
}

} // namespace

// Walks marker segments from SOI to the first SOS, recording the baseline frame (0xC0), Huffman
// and quantisation tables and the restart interval; other segments are skipped. Other frame types
// leave frameSeen false, so their scan is refused. Returns 0 with start at the entropy data, -1 on
// a malformed segment.
int jpegParseHeader(JpegContext *c, const uint8_t *data, int64_t length)
{
    if (c == nullptr || data == nullptr || length < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return -1;
    const uint8_t *end = data + length;
    const uint8_t *p = data + 2;
    for (;;) {
        if (p >= end || *p != 0xFF)
            return -1;
        while (p < end && *p == 0xFF)
            ++p;
        if (end - p < 3)
            return -1;
        int marker = *p++;
        int segment = be16(p);
        // The length counts its own two bytes and must fit in what remains.
        if (segment < 2 || segment > end - p)
            return -1;
        const uint8_t *body = p + 2;
        int bodyLength = segment - 2;
        int result = 0;
        switch (marker) {
        case 0xC0: result = parseFrame(c, body, bodyLength); break;
        case 0xC4: result = parseHuffman(c, body, bodyLength); break;
        case 0xDB: result = parseQuant(c, body, bodyLength); break;
        case 0xDD:
            if (bodyLength < 2)
                return -1;
            c->restartInterval = be16(body);
            break;
        case 0xDA:
            if (parseScan(c, body, bodyLength, end) != 0)
                return -1;
            // Streams without a DHT segment get the default tables.
            if (!c->tablesSeen)
                buildDefaultTables(c);
            return 0;
        default: break;
        }
        if (result != 0)
            return -1;
        p += segment;
    }
}

// Zero dimensions when no frame header was seen.
void jpegGetSize(const JpegContext *c, int32_t *width, int32_t *height)
{
    *width = c->frameSeen ? c->width : 0;
    *height = c->frameSeen ? c->height : 0;
}

// Decodes MCU by MCU: h x v luma blocks, left to right then top to bottom, then one Cb and one Cr
// block, each transformed and converted straight into output. Format 4 writes blue, green, red,
// 255 per pixel, else red, green, blue; output must hold width * height pixels. Returns 0, or a
// negative code for an unsupported stream or data that ran out.
int jpegDecode(JpegContext *c, int32_t format, uint8_t *output)
{
    if (c == nullptr || output == nullptr || c->start == nullptr || c->componentCount != 3)
        return -1;
    JpegComponent *Y = &c->components[0];
    int h = Y->h, v = Y->v;
    // Luma sampling 1x1, 2x1, 1x2 or 2x2; chroma one block per MCU.
    if (h < 1 || h > 2 || v < 1 || v > 2 || c->components[1].h != 1 || c->components[1].v != 1 ||
        c->components[2].h != 1 || c->components[2].v != 1)
        return -1;
    for (int i = 0; i < 3; ++i) {
        const JpegComponent &comp = c->components[i];
        if (!c->dc[comp.dcTable].defined || !c->ac[comp.acTable].defined || !c->quantDefined[comp.quant])
            return -1;
    }
    c->output = output;
    c->pos = c->start;
    c->bits = 0;
    c->bitCount = 0;
    c->markerHit = false;
    c->nextRestart = 0;
    for (int i = 0; i < 3; ++i)
        c->components[i].predictor = 0;
    // Without an interval the counter is -1, so the restart test never fires.
    c->restartsLeft = c->restartInterval > 0 ? c->restartInterval : -1;
    int pixelBytes = format == 4 ? 4 : 3;
    int mcuW = 8 * h, mcuH = 8 * v;
    // Width 100 with 2 x 2 sampling gives 16-pixel MCUs and (100 + 15) / 16 = 7 of them across.
    int32_t mcusX = (c->width + mcuW - 1) / mcuW;
    int32_t mcusY = (c->height + mcuH - 1) / mcuH;
    alignas(16) float block[64];
    uint8_t luma[16 * 16], cb[64], cr[64];
    int error = 0;
    for (int32_t my = 0; my < mcusY; ++my) {
        for (int32_t mx = 0; mx < mcusX; ++mx) {
            for (int by = 0; by < v; ++by) {
                for (int bx = 0; bx < h; ++bx) {
                    int last = decodeBlock(c, Y, block, &error);
                    // Luma block (bx, by) lands at its 8 x 8 place in the mcuW-wide buffer.
                    inverseTransform(block, last, luma + by * 8 * mcuW + bx * 8, mcuW);
                }
            }
            int last = decodeBlock(c, &c->components[1], block, &error);
            inverseTransform(block, last, cb, 8);
            last = decodeBlock(c, &c->components[2], block, &error);
            inverseTransform(block, last, cr, 8);
            // The error is checked once per MCU, after all its blocks; it stays set from the first
            // failing block.
            if (error != 0)
                return error;
            // shiftX and shiftY are 1 where luma is sampled twice as densely as chroma.
            convertMcu(c, pixelBytes, luma, mcuW, cb, cr, h - 1, v - 1, mx * mcuW, my * mcuH, mcuW, mcuH);
            if (c->restartsLeft > 0 && --c->restartsLeft == 0) {
                // After the last MCU the restart marker may be absent or be end of image, so a
                // failure there is ignored.
                bool lastMcu = my == mcusY - 1 && mx == mcusX - 1;
                int r = restart(c);
                if (r != 0 && !lastMcu)
                    return r;
            }
        }
    }
    return 0;
}

// Reads the whole file into the work buffer, parses and decodes it into the load buffer and fills
// picture; returns 1 on success, 0 otherwise.
int readJpeg(ZnFile *stream, Picture *picture, int32_t byteSize)
{
    if (stream == nullptr || picture == nullptr || picLibState.loadBuffer == nullptr)
        return 0;
    if (byteSize <= 0 || !picFitsLoadBuffer(byteSize))
        return 0;
    // The file goes to the work buffer and the pixels straight into the
    // load buffer, so no exchange is needed; afterwards the work buffer holds
    // the file's bytes, as an exchange would have left it.
    if (!picFitsWorkBuffer(byteSize))
        return 0;
    uint8_t *data = picLibState.workBuffer;
    if (!picReadExact(stream, data, byteSize))
        return 0;
    JpegContext context;
    std::memset(&context, 0, sizeof context);
    if (jpegParseHeader(&context, data, byteSize) != 0)
        return 0;
    int32_t width, height;
    jpegGetSize(&context, &width, &height);
    picture->width = width;
    picture->height = height;
    // The 24-bit size must fit; the 32-bit size decides the format.
    int64_t bytes = static_cast<int64_t>(width) * height * 3;
    if (!picWithinMaxima(width, height, 3) || !picFitsLoadBuffer(bytes))
        return 0;
    // The 32-bit result is made in one pass when it fits; otherwise the
    // picture stays 24-bit.
    int64_t bytes32 = static_cast<int64_t>(width) * height * 4;
    int format = picFitsLoadBuffer(bytes32) ? 4 : 3;
    if (jpegDecode(&context, format, picLibState.loadBuffer) != 0)
        return 0;
    picture->pixels = picLibState.loadBuffer;
    picture->palette = nullptr;
    picture->formatCode = PIC_FORMAT_JPEG;
    // Format 4 is the blue, green, red, 255 layout written by convertMcu; format 3 is red, green,
    // blue.
    picture->pixelType = format == 4 ? PIC_TYPE_BGRA32 : PIC_TYPE_RGB24;
    picture->bytesPerPixel = format;
    picture->depth = 1;
    return 1;
}

int loadJpegFile(const char *path, Picture *picture) { return picLoadByPath(path, picture, readJpeg, true); }
