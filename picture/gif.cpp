// GIF reader (global colour table, whole-screen non-interlaced images) and
// GIF87a writer for 8-bit pictures, with their own LZW coder.
#include <cstring>

#include "picture/picture.h"
#include "picture/picture_local.h"
#include "picture/picture_save.h"

namespace {

// The 12-bit code limit: the decoder's tables and the writer's code counter both stop at 4096.
constexpr int LZW_MAX_CODES = 4096;

// LZW decoding state: each code from firstFree up is stored as a prefix code plus a final byte,
// and stack unwinds such a chain back to front.
struct GifDecoder {
    int codeSize;
    int clearCode;
    int endCode;
    int firstFree;
    int nextFree;
    int limit;
    uint16_t prefix[LZW_MAX_CODES];
    uint8_t suffix[LZW_MAX_CODES];
    uint8_t stack[LZW_MAX_CODES + 1];
    // Bit input across the sub-blocks.
    uint8_t block[256];
    int blockLength;
    int blockPos;
    // Codes arrive least significant bit first: each new byte goes above the bitCount bits already
    // held.
    uint32_t bits;
    int bitCount;
    bool blocksEnded;
    // Pixels still to be written; emit writes nothing beyond this count, however long the stream
    // runs.
    int64_t pixelsLeft;
};

// The decoder state lives in one namespace-scope object that every decodeImage call reuses.
GifDecoder gifDecoder;

// The next code, or -1 when the sub-blocks end first.
int readCode(PicByteStream *s, GifDecoder *d)
{
    // Pulls whole bytes until a code's width is held, crossing into the next length-prefixed
    // sub-block when the current one is used up; a zero length or a failed read ends input for
    // good.
    while (d->bitCount < d->codeSize) {
        if (d->blockPos >= d->blockLength) {
            if (d->blocksEnded)
                return -1;
            int length = picStreamByte(s);
            if (length <= 0) {
                d->blocksEnded = true;
                return -1;
            }
            if (!picStreamRead(s, d->block, length)) {
                d->blocksEnded = true;
                return -1;
            }
            d->blockLength = length;
            d->blockPos = 0;
        }
        d->bits |= static_cast<uint32_t>(d->block[d->blockPos++]) << d->bitCount;
        d->bitCount += 8;
    }
    // With codeSize 9 and bits holding 0x3A5 the code is 0x1A5 and 0x1 remains.
    int code = static_cast<int>(d->bits & ((1u << d->codeSize) - 1));
    d->bits >>= d->codeSize;
    d->bitCount -= d->codeSize;
    return code;
}

void emit(GifDecoder *d, uint8_t **out, const uint8_t *bytes, int count)
{
    for (int i = 0; i < count && d->pixelsLeft > 0; ++i, --d->pixelsLeft)
        *(*out)++ = bytes[i];
}

// Back to an empty table: codes one bit wider than the minimum size, so minimum 8 gives 9-bit
// codes, limit 512 and next free code 258.
void resetTable(GifDecoder *d, int minimum)
{
    d->codeSize = minimum + 1;
    d->limit = 1 << d->codeSize;
    d->nextFree = d->firstFree;
}

// Decodes one image's code stream into pixels; true only when the end code is met and the
// sub-block terminator follows. The minimum code size must be 2..9.
bool decodeImage(PicByteStream *s, uint8_t *pixels, int64_t pixelCount)
{
    GifDecoder *d = &gifDecoder;
    int minimum = picStreamByte(s);
    if (minimum < 2 || minimum > 9)
        return false;
    // The special codes sit just above the literals: minimum 8 gives clear 256, end 257 and first
    // string code 258.
    d->clearCode = 1 << minimum;
    d->endCode = d->clearCode + 1;
    d->firstFree = d->clearCode + 2;
    resetTable(d, minimum);
    d->blockLength = d->blockPos = 0;
    d->bits = 0;
    d->bitCount = 0;
    d->blocksEnded = false;
    d->pixelsLeft = pixelCount;
    uint8_t *out = pixels;
    int previous = -1;
    uint8_t firstChar = 0;
    for (;;) {
        int code = readCode(s, d);
        if (code < 0)
            return false;
        if (code == d->endCode)
            break;
        // After a clear the table is empty, so the next code must be a literal; repeated clears
        // are skipped and an undefined code is taken as 0.
        if (code == d->clearCode) {
            resetTable(d, minimum);
            do {
                code = readCode(s, d);
            } while (code == d->clearCode);
            if (code < 0)
                return false;
            if (code == d->endCode)
                break;
            if (code >= d->nextFree)
                code = 0;
            firstChar = static_cast<uint8_t>(code < d->clearCode ? code : 0);
            emit(d, &out, &firstChar, 1);
            previous = code;
            continue;
        }
        if (previous < 0) {
            // A stream that does not open with a clear code starts here.
            if (code >= d->nextFree)
                code = 0;
            firstChar = static_cast<uint8_t>(code < d->clearCode ? code : 0);
            emit(d, &out, &firstChar, 1);
            previous = code;
            continue;
        }
        // Only the code about to be defined may be used before it exists.
        if (code > d->nextFree)
            return false;
        // stack fills downward from its end, so the string comes out in order without reversing.
        int top = LZW_MAX_CODES + 1;
        int walk;
        // A code equal to nextFree names the string not yet defined: the previous string plus its
        // own first byte, which is pushed first because it is the last character.
        if (code < d->nextFree) {
            walk = code;
        } else {
            d->stack[--top] = firstChar;
            walk = previous;
        }
        // Follows prefixes back to a literal; the top > 1 bound keeps a long chain inside the
        // stack.
        while (walk >= d->firstFree && top > 1) {
            d->stack[--top] = d->suffix[walk];
            walk = d->prefix[walk];
        }
        // Clear and end codes reached at the chain's root are written as byte 0.
        d->stack[--top] = static_cast<uint8_t>(walk < d->clearCode ? walk : 0);
        uint8_t first = d->stack[top];
        emit(d, &out, d->stack + top, LZW_MAX_CODES + 1 - top);
        // Each code after the first defines previous plus the first byte of the current string;
        // the width grows when the next free code reaches the limit, up to 12 bits, after which
        // the table stays full until a clear.
        if (d->nextFree < d->limit) {
            d->prefix[d->nextFree] = static_cast<uint16_t>(previous);
            d->suffix[d->nextFree] = first;
            ++d->nextFree;
            if (d->nextFree >= d->limit && d->codeSize < 12) {
                ++d->codeSize;
                d->limit <<= 1;
            }
        }
        previous = code;
        firstChar = first;
    }
    // The rest of the current sub-block, then the zero-length terminator.
    return picStreamByte(s) == 0;
}

// Skips length-prefixed sub-blocks through the zero-length one; false when the stream ends first.
bool skipSubBlocks(PicByteStream *s)
{
    uint8_t scratch[256];
    for (;;) {
        int length = picStreamByte(s);
        if (length < 0)
            return false;
        if (length == 0)
            return true;
        if (!picStreamRead(s, scratch, length))
            return false;
    }
}

} // namespace

// Reads the 13-byte screen header, requires a global colour table and reads it, then walks the
// blocks: extensions are skipped, each image must cover the whole screen without a local table or
// interlace, and ';' ends the file. Returns 1 on success, 0 otherwise.
int readGif(ZnFile *stream, Picture *picture, int32_t)
{
    if (stream == nullptr || picture == nullptr)
        return 0;
    uint8_t h[13];
    if (!picReadExact(stream, h, 13) || std::memcmp(h, "GIF", 3) != 0)
        return 0;
    // Width at byte 6 and height at byte 8, little-endian; byte 10 holds the flags.
    int32_t width = picLe16(h + 6);
    int32_t height = picLe16(h + 8);
    int flags = h[10];
    if ((flags & 0x80) == 0)
        return 0;
    picture->pixelType = PIC_TYPE_INDEX8;
    picture->formatCode = PIC_FORMAT_GIF;
    picture->bytesPerPixel = 1;
    picture->width = width;
    picture->height = height;
    int64_t pixelCount = static_cast<int64_t>(width) * height;
    if (!picWithinMaxima(width, height, 1) || !picFitsLoadBuffer(pixelCount) || picLibState.loadBuffer == nullptr)
        return 0;
    picture->pixels = picLibState.loadBuffer;
    picture->palette = picLibState.palette;
    // Table size from the low three flag bits: 7 gives 1 << 8 = 256 entries, 768 bytes.
    int entries = 1 << ((flags & 7) + 1);
    if (!picReadExact(stream, picLibState.palette, entries * 3))
        return 0;
    PicByteStream s;
    picStreamBegin(&s, stream);
    bool decoded = true;
    for (;;) {
        int kind = picStreamByte(&s);
        if (kind == ';')
            return decoded ? 1 : 0;
        if (kind == '!') {
            // An extension's label byte is read and ignored before its sub-blocks are skipped.
            if (picStreamByte(&s) < 0 || !skipSubBlocks(&s))
                return 0;
        } else if (kind == ',') {
            uint8_t desc[9];
            if (!picStreamRead(&s, desc, 9))
                return 0;
            // desc[8] above 0x3F means the local-table or interlace bit is set; the image must
            // also match the screen size so it fills pixels exactly.
            if (desc[8] > 0x3F || picLe16(desc + 4) != width || picLe16(desc + 6) != height)
                return 0;
            // Every image decodes into the same buffer, and only the last one's result decides the
            // return value at the trailer.
            decoded = decodeImage(&s, picture->pixels, pixelCount);
        } else {
            return 0;
        }
    }
}

int loadGifPicture(const char *path, Picture *picture) { return picLoadByPath(path, picture, readGif, false); }

namespace {

// LZW string table of the writer: 512 hash buckets on (prefix + byte) with
// overflow entries from index 512 on.
struct GifEncoder {
    // One string-table entry: next links a bucket's chain (-1 ends it), code is the LZW code for
    // prefix followed by byte, used marks an occupied bucket.
    struct Entry {
        int16_t next;
        int16_t code;
        int16_t prefix;
        uint8_t byte;
        uint8_t used;
    };
    // 512 buckets plus overflow slots. At most 4096 - 258 = 3838 entries are added between resets,
    // so overflow stays below 512 + 3838 = 4350.
    Entry entries[4608];
    int overflow;
    // Packed output.
    FILE *file;
    uint8_t block[255];
    int blockLength;
    uint32_t bits;
    int bitCount;
    bool failed;
};

GifEncoder gifEncoder;

void encoderReset(GifEncoder *e)
{
    std::memset(e->entries, 0, sizeof e->entries);
    e->overflow = 512;
}

int encoderFind(const GifEncoder *e, int prefix, int byte)
{
    // The bucket is (prefix + byte) mod 512; an unused bucket means no chain to search.
    int i = (prefix + byte) & 0x1FF;
    if (!e->entries[i].used)
        return -1;
    while (i >= 0) {
        const GifEncoder::Entry &x = e->entries[i];
        if (x.prefix == prefix && x.byte == byte)
            return x.code;
        i = x.next;
    }
    return -1;
}

void encoderAdd(GifEncoder *e, int prefix, int byte, int code)
{
    int i = (prefix + byte) & 0x1FF;
    // On a taken bucket the entry goes to the next overflow slot, linked at the end of that
    // bucket's chain.
    if (e->entries[i].used) {
        while (e->entries[i].next >= 0)
            i = e->entries[i].next;
        int slot = e->overflow++;
        e->entries[i].next = static_cast<int16_t>(slot);
        i = slot;
    }
    e->entries[i] = {-1, static_cast<int16_t>(code), static_cast<int16_t>(prefix), static_cast<uint8_t>(byte), 1};
}

// A sub-block is a length byte and up to 255 data bytes; a short write sets failed, which
// saveGifPicture checks at the end.
void flushBlock(GifEncoder *e)
{
    if (e->blockLength == 0)
        return;
    uint8_t length = static_cast<uint8_t>(e->blockLength);
    if (std::fwrite(&length, 1, 1, e->file) != 1 ||
        std::fwrite(e->block, 1, e->blockLength, e->file) != static_cast<size_t>(e->blockLength))
        e->failed = true;
    e->blockLength = 0;
}

// Codes are packed least significant bit first, as readCode expects; a full 255-byte sub-block is
// flushed at once.
void putCode(GifEncoder *e, int code, int size)
{
    e->bits |= static_cast<uint32_t>(code) << e->bitCount;
    e->bitCount += size;
    while (e->bitCount >= 8) {
        e->block[e->blockLength++] = static_cast<uint8_t>(e->bits);
        e->bits >>= 8;
        e->bitCount -= 8;
        if (e->blockLength == 255)
            flushBlock(e);
    }
}

} // namespace

// Writes a GIF87a file of width x height 8-bit indices with a 256-entry palette (zeros when
// palette is null) and one full-screen image; returns 1 on success, 0 on a bad argument or failed
// write.
int saveGifPicture(FILE *file, int32_t width, int32_t height, const uint8_t *pixels, const uint8_t *palette)
{
    if (file == nullptr || pixels == nullptr || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return 0;
    GifEncoder *e = &gifEncoder;
    // Flags 0xF7 declare a 256-entry global table with 8-bit colour resolution; background index
    // and aspect bytes are 0.
    uint8_t header[13] = {'G', 'I', 'F', '8', '7', 'a', static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                          static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 0xF7, 0, 0};
    uint8_t zeros[768] = {};
    // The image sits at 0, 0 covering the screen, with no flags, followed by the minimum code size
    // 8.
    uint8_t descriptor[11] = {',', 0, 0, 0, 0, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                              static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 0, 8};
    if (std::fwrite(header, 1, 13, file) != 13 || std::fwrite(palette != nullptr ? palette : zeros, 1, 768, file) != 768 ||
        std::fwrite(descriptor, 1, 11, file) != 11)
        return 0;
    const int clearCode = 256, endCode = 257;
    e->file = file;
    e->blockLength = 0;
    e->bits = 0;
    e->bitCount = 0;
    e->failed = false;
    encoderReset(e);
    int codeSize = 9;
    int nextCode = 258;
    putCode(e, clearCode, codeSize);
    int64_t count = static_cast<int64_t>(width) * height;
    // The first pixel starts the current string; count is at least 1 because both sizes are
    // positive.
    int prefix = pixels[0];
    for (int64_t i = 1; i < count; ++i) {
        int byte = pixels[i];
        int found = encoderFind(e, prefix, byte);
        // While prefix plus byte is already a string the match grows; otherwise that string's code
        // is sent and prefix plus byte is defined.
        if (found >= 0) {
            prefix = found;
            continue;
        }
        putCode(e, prefix, codeSize);
        if (nextCode < LZW_MAX_CODES) {
            encoderAdd(e, prefix, byte, nextCode++);
            // The reader widens one code later than the writer adds, so the
            // width grows once the code just added needs the next bit.
            if (nextCode > (1 << codeSize) && codeSize < 12)
                ++codeSize;
        } else {
            // Once all 4096 codes are used, a clear code returns both sides to 9-bit codes from
            // 258.
            putCode(e, clearCode, codeSize);
            encoderReset(e);
            codeSize = 9;
            nextCode = 258;
        }
        prefix = byte;
    }
    putCode(e, prefix, codeSize);
    putCode(e, endCode, codeSize);
    // Pads the last partial byte with zero bits so that it gets stored.
    if (e->bitCount > 0)
        putCode(e, 0, 8 - e->bitCount);
    flushBlock(e);
    // The block terminator, then the trailer.
    uint8_t tail[2] = {0, ';'};
    if (e->failed || std::fwrite(tail, 1, 2, file) != 2)
        return 0;
    return 1;
}
