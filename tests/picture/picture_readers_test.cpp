/*
 * Checks each picture reader and writer against files built in memory: BMP, GIF, TGA and PCX
 * layouts, DDS, KTX and XPR texture headers, and the GIF, TGA and XPR writers read back through
 * picLoad. Files come from the testsupport builders or, for GIF, the local GifBuilder, and most
 * are loaded through both the file path and the stream path with the same expectations. A
 * successful read places pixels in picLibState's load buffer and sets formatCode, size, pixel type
 * and palette on the Picture. Malformed-file tables list one broken file per row, each of which
 * must fail with 0. iota, rampPalette and packNibbles give predictable pixels, palettes and the
 * expected 4-bit packing.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "picture/picture_local.h"
#include "picture/picture_save.h"
#include "picture_test_util.h"

namespace {

using pictest::Bytes;
using pictest::PictureTest;
using testsupport::Rgb;

// n bytes of i * mul + add truncated to 8 bits; iota(48) is simply 0 to 47.
Bytes iota(size_t n, int mul = 1, int add = 0)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * mul + add);
    return b;
}

// Entry i is red i, green 2i and blue 255 - i, each truncated to a byte; entry 9's blue is 246 and
// entry 15's green 30, values the tests check.
std::vector<Rgb> rampPalette(size_t n)
{
    std::vector<Rgb> p;
    for (size_t i = 0; i < n; ++i)
        p.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i * 2), static_cast<uint8_t>(255 - i)});
    return p;
}

// Expected 4-bit picture bytes: indices packed two per byte in one sequence.
Bytes packNibbles(const Bytes &indices)
{
    // Even positions go in the high nibble and odd ones in the low; an odd count leaves the final
    // low nibble 0, so {1, 2, 3} packs to 0x12, 0x30.
    Bytes out((indices.size() + 1) / 2, 0);
    for (size_t i = 0; i < indices.size(); ++i)
        out[i / 2] |= (i & 1) ? (indices[i] & 15) : static_cast<uint8_t>(indices[i] << 4);
    return out;
}

// ---------------------------------------------------------------- BMP

TEST_F(PictureTest, BmpReadsEveryLayoutExactly)
{
    struct Case {
        const char *what;
        int bits;
        uint32_t compression;
        int32_t width, height;
    };
    // Width 5 at 24 bits and odd widths at 4 bits exercise row padding and a half-used last byte;
    // compression 1 and 2 are the run-length forms for 8 and 4 bits.
    const Case cases[] = {
        {"24-bit width 5", 24, 0, 5, 3},  {"8-bit", 8, 0, 7, 3},       {"4-bit", 4, 0, 6, 2},
        {"4-bit odd width", 4, 0, 5, 3},  {"8-bit RLE", 8, 1, 9, 4},   {"4-bit RLE", 4, 2, 10, 3},
        {"4-bit RLE odd", 4, 2, 7, 2},
    };
    for (const Case &c : cases) {
        for (bool stream : {false, true}) {
            testsupport::BmpSpec spec;
            spec.width = c.width;
            spec.height = c.height;
            spec.bits = c.bits;
            spec.compression = c.compression;
            size_t count = static_cast<size_t>(c.width) * c.height;
            if (c.bits == 24) {
                spec.pixels = iota(count * 3, 7, 1);
            } else {
                spec.palette = rampPalette(c.bits == 4 ? 16 : 256);
                spec.pixels.resize(count);
                for (size_t i = 0; i < count; ++i) // runs and literals both
                    spec.pixels[i] = static_cast<uint8_t>(((i / 3) * 5 + (i % 7 == 0 ? i : 0)) & (c.bits == 4 ? 15 : 255));
            }
            Picture p{};
            // The same spec goes through the file path and the stream path; both must decode it
            // identically.
            int r = stream ? loadBytesFromStream(testsupport::makeBmp(spec), "a.bmp", &p)
                           : loadBytes(testsupport::makeBmp(spec), "a.bmp", &p);
            ASSERT_EQ(r, 1) << c.what << (stream ? " stream" : "");
            EXPECT_EQ(p.formatCode, PIC_FORMAT_BMP);
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
            EXPECT_STREQ(p.name, "a.bmp");
            if (c.bits == 24) {
                EXPECT_EQ(p.pixelType, PIC_TYPE_RGB24);
                // 24-bit pixels must match spec.pixels byte for byte.
                EXPECT_EQ(pictest::pixelBytes(p, count * 3), spec.pixels) << c.what;
            } else if (c.bits == 8) {
                EXPECT_EQ(p.pixelType, PIC_TYPE_INDEX8);
                EXPECT_EQ(pictest::pixelBytes(p, count), spec.pixels) << c.what;
                // Entry 9's blue, 255 - 9, shows the 256-entry palette was taken from the file.
                EXPECT_EQ(p.palette[3 * 9 + 2], 255 - 9);
            } else {
                EXPECT_EQ(p.pixelType, PIC_TYPE_INDEX4);
                // 4-bit pictures pack two pixels per byte in one sequence across rows, so 15
                // pixels of width 5 fill 8 bytes with no per-row padding.
                EXPECT_EQ(pictest::pixelBytes(p, (count + 1) / 2), packNibbles(spec.pixels)) << c.what;
                EXPECT_EQ(p.palette[3 * 15 + 1], 30);
            }
        }
    }
}

TEST_F(PictureTest, BmpHeaderFields)
{
    testsupport::BmpSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.bits = 8;
    spec.reserved1 = 1;
    // reserved1 of 1 must surface as p.flag 1, and with a 20-entry palette entry 19 must arrive as
    // red 19.
    spec.coloursUsed = 20;
    spec.palette = rampPalette(20);
    spec.pixels = {1, 2, 19, 4};
    Picture p{};
    ASSERT_EQ(loadBytes(testsupport::makeBmp(spec), "b.bmp", &p), 1);
    EXPECT_EQ(p.flag, 1);
    EXPECT_EQ(pictest::pixelBytes(p, 4), spec.pixels);
    EXPECT_EQ(p.palette[19 * 3], 19);

    // 8-bit run-length data that simply ends is complete.
    spec.compression = 1;
    spec.reserved1 = 0;
    Bytes file = testsupport::makeBmp(spec);
    // The last two bytes are dropped; reloading into the same Picture sets p.flag back to 0 as
    // reserved1 is now 0.
    file.resize(file.size() - 2);
    ASSERT_EQ(loadBytes(file, "c.bmp", &p), 1);
    EXPECT_EQ(p.flag, 0);
    EXPECT_EQ(pictest::pixelBytes(p, 4), spec.pixels);

    // A 24-bit BMP can go straight to 32-bit through picLoad's class.
    testsupport::BmpSpec rgb;
    rgb.width = 1;
    rgb.height = 1;
    rgb.bits = 24;
    rgb.pixels = {10, 20, 30};
    // The extra argument asks for PIC_CLASS_32BIT, so file pixel 10, 20, 30 arrives as 30, 20, 10,
    // 255.
    ASSERT_EQ(loadBytes(testsupport::makeBmp(rgb), "d.bmp", &p, PIC_CLASS_32BIT), 1);
    EXPECT_EQ(pictest::pixelBytes(p, 4), (Bytes{30, 20, 10, 255}));
}

TEST_F(PictureTest, BmpMalformedFilesFail)
{
    // A valid 4 x 4 8-bit file; each row below changes one thing about it.
    auto base = [] {
        testsupport::BmpSpec s;
        s.width = 4;
        s.height = 4;
        s.bits = 8;
        s.palette = rampPalette(256);
        s.pixels = iota(16);
        return s;
    };
    std::vector<std::pair<const char *, Bytes>> files;
    {
        Bytes f = testsupport::makeBmp(base());
        // 40 bytes cut the file inside its headers.
        f.resize(40);
        files.push_back({"truncated header", f});
    }
    {
        Bytes f = testsupport::makeBmp(base());
        f.resize(f.size() - 5);
        files.push_back({"truncated pixels", f});
    }
    // Bit counts 1, 16 and 32 are each refused.
    for (int bits : {1, 16, 32}) {
        auto s = base();
        s.bits = bits;
        s.useRawPixelData = true;
        s.rawPixelData = Bytes(256, 0);
        files.push_back({"bit count", testsupport::makeBmp(s)});
    }
    {
        auto s = base();
        s.bits = 24;
        s.palette.clear();
        s.pixels = iota(48);
        // Compression 3 on a 24-bit file is refused.
        s.compression = 3;
        s.useRawPixelData = true;
        s.rawPixelData = Bytes(64, 0);
        files.push_back({"24-bit with compression", testsupport::makeBmp(s)});
    }
    // Offsets 18 and 22 hold the BMP width and height as little-endian 32-bit values, overwritten
    // after building: negative or zero sizes, 65 in either direction, and products far too large
    // to hold.
    for (auto wh : {std::pair<int32_t, int32_t>{4, -4}, {-4, 4}, {0, 4}, {65, 1}, {1, 65}, {0x40000000, 0x40000000},
                    {0x7FFFFFFF, 2}}) {
        auto s = base();
        s.useRawPixelData = true;
        s.rawPixelData = Bytes(64, 1);
        Bytes f = testsupport::makeBmp(s);
        for (int i = 0; i < 4; ++i) {
            f[18 + i] = static_cast<uint8_t>(wh.first >> (8 * i));
            f[22 + i] = static_cast<uint8_t>(wh.second >> (8 * i));
        }
        files.push_back({"bad size", f});
    }
    {
        // Its data size (2^62 pixels of 3 bytes) passes any 64-bit product.
        auto s = base();
        s.bits = 24;
        s.palette.clear();
        s.useRawPixelData = true;
        s.rawPixelData = Bytes(64, 1);
        Bytes f = testsupport::makeBmp(s);
        for (int i = 0; i < 4; ++i)
            f[18 + i] = f[22 + i] = static_cast<uint8_t>(0x7FFFFFFF >> (8 * i));
        files.push_back({"24-bit size beyond any picture", f});
    }
    {
        auto s = base();
        // A colours-used count of 0xFFFFFFFF must not be taken as a palette length.
        s.coloursUsed = 0xFFFFFFFFu;
        files.push_back({"huge colour count", testsupport::makeBmp(s)});
    }
    {
        auto s = base();
        // An 8-bit file whose palette is cut to 10 entries.
        s.palette.resize(10);
        s.useRawPixelData = true;
        files.push_back({"short palette", testsupport::makeBmp(s)});
    }
    {
        auto s = base();
        s.bits = 4;
        s.compression = 2;
        s.palette = rampPalette(16);
        s.useRawPixelData = true;
        // Absolute mode 0, 3 needs two bytes for three 4-bit indices, but the data ends after one.
        s.rawPixelData = {4, 0x12, 0, 3, 0x12}; // literal cut short
        files.push_back({"RLE4 truncated literal", testsupport::makeBmp(s)});
        // One run and no end-of-bitmap code.
        s.rawPixelData = {4, 0x12};
        files.push_back({"RLE4 without end", testsupport::makeBmp(s)});
    }
    {
        auto s = base();
        s.compression = 1;
        s.useRawPixelData = true;
        // 0, 2 starts a delta that needs two offset bytes, yet only one follows.
        s.rawPixelData = {0, 2, 5};
        files.push_back({"RLE8 truncated delta", testsupport::makeBmp(s)});
    }
    // Each broken file must fail in both load forms.
    for (auto &entry : files) {
        Picture p{};
        EXPECT_EQ(loadBytes(entry.second, "bad.bmp", &p), 0) << entry.first;
        EXPECT_EQ(loadBytesFromStream(entry.second, "bad.bmp", &p), 0) << entry.first;
    }
}

TEST_F(PictureTest, BmpRunsAndDeltasAreClippedToThePicture)
{
    // Runs past the row end, deltas past the picture and literals beyond
    // the top row write nothing outside.
    const Bytes streams[] = {
        {255, 7, 255, 7, 255, 7, 0, 1},
        {0, 2, 255, 255, 9, 9, 0, 1},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0},
        {2, 5, 0, 2, 1, 1, 3, 6, 0, 1},
    };
    // The streams hold runs of 255 longer than a row, a delta of 255, 255, a chain of end-of-line
    // codes moving past the last row followed by a long literal, and a delta downward, each tried
    // as 8-bit and 4-bit data. Results are not checked; these loads only have to keep their writes
    // inside the 4 x 2 picture.
    for (int bits : {8, 4}) {
        for (const Bytes &data : streams) {
            testsupport::BmpSpec s;
            s.width = 4;
            s.height = 2;
            s.bits = bits;
            s.compression = bits == 8 ? 1 : 2;
            s.palette = rampPalette(bits == 8 ? 256 : 16);
            s.useRawPixelData = true;
            s.rawPixelData = data;
            // 256 zero bytes after each stream, which pair into end-of-line codes, give the
            // decoder more data to run into.
            s.rawPixelData.resize(data.size() + 256, 0);
            Picture p{};
            loadBytes(testsupport::makeBmp(s), "clip.bmp", &p);
        }
    }
    // A delta inside the picture lands where it says.
    testsupport::BmpSpec s;
    s.width = 4;
    s.height = 2;
    s.bits = 8;
    s.compression = 1;
    s.palette = rampPalette(256);
    s.useRawPixelData = true;
    // A run of two 5s, a delta of 1 across and 1 row, one 6, then end of bitmap. BMP rows run
    // bottom to top, so the run lands in the picture's second row at columns 0 and 1 and the 6 in
    // its first row at column 3: 0, 0, 0, 6, 5, 5, 0, 0.
    s.rawPixelData = {2, 5, 0, 2, 1, 1, 1, 6, 0, 1};
    Picture p{};
    ASSERT_EQ(loadBytes(testsupport::makeBmp(s), "delta.bmp", &p), 1);
    EXPECT_EQ(pictest::pixelBytes(p, 8), (Bytes{0, 0, 0, 6, 5, 5, 0, 0}));
}

// ---------------------------------------------------------------- GIF

struct GifBuilder {
    // The file built so far; done() appends the trailer and returns it.
    Bytes out;
    // Writes the signature, width and height low byte first, the packed flags byte, background
    // index and aspect 0, then entries colours of i * 10, i * 20, i * 30. The entry count is
    // independent of flags, so a test can make them disagree.
    explicit GifBuilder(int width, int height, int flags, int entries, const char *signature = "GIF89a")
    {
        out.assign(signature, signature + 6);
        testsupport::putLe16(out, static_cast<uint32_t>(width));
        testsupport::putLe16(out, static_cast<uint32_t>(height));
        out.push_back(static_cast<uint8_t>(flags));
        out.push_back(0);
        out.push_back(0);
        for (int i = 0; i < entries; ++i) {
            out.push_back(static_cast<uint8_t>(i * 10));
            out.push_back(static_cast<uint8_t>(i * 20));
            out.push_back(static_cast<uint8_t>(i * 30));
        }
    }
    void extension()
    {
        // A graphic control extension: '!', label 0xF9, a block of 4 zero bytes, then the 0
        // terminator.
        Bytes e = {'!', 0xF9, 4, 0, 0, 0, 0, 0};
        out.insert(out.end(), e.begin(), e.end());
    }
    // An image whose LZW data is the given codes at the given widths.
    void image(int width, int height, int flags, int minimum, const std::vector<std::pair<int, int>> &codes,
               bool terminator = true)
    {
        // Image descriptor at position 0, 0, followed by the minimum code size.
        out.push_back(',');
        testsupport::putLe16(out, 0);
        testsupport::putLe16(out, 0);
        testsupport::putLe16(out, static_cast<uint32_t>(width));
        testsupport::putLe16(out, static_cast<uint32_t>(height));
        out.push_back(static_cast<uint8_t>(flags));
        out.push_back(static_cast<uint8_t>(minimum));
        Bytes packed;
        uint32_t bits = 0;
        int count = 0;
        for (auto [code, size] : codes) {
            // Codes are packed least significant bit first, each at its own width: clear 4, 0 and
            // 6 at 3 bits fill 9 bits, emitting 0x84 and carrying 1.
            bits |= static_cast<uint32_t>(code) << count;
            count += size;
            while (count >= 8) {
                packed.push_back(static_cast<uint8_t>(bits));
                bits >>= 8;
                count -= 8;
            }
        }
        if (count > 0)
            packed.push_back(static_cast<uint8_t>(bits));
        // The packed data goes out in sub-blocks of at most 255 bytes, each led by its length; a
        // zero-length block ends the image unless terminator is false.
        for (size_t i = 0; i < packed.size(); i += 255) {
            size_t n = packed.size() - i < 255 ? packed.size() - i : 255;
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), packed.begin() + i, packed.begin() + i + n);
        }
        if (terminator)
            out.push_back(0);
    }
    Bytes done()
    {
        out.push_back(';');
        return out;
    }
};

// Fifteen zeros... the standard code sequence for ten zeros with minimum code
// size 2: codes widen from 3 to 4 bits once code 7 has been defined.
const std::vector<std::pair<int, int>> kTenZeros = {{4, 3}, {0, 3}, {6, 3}, {7, 3}, {8, 4}, {5, 4}};

TEST_F(PictureTest, GifDecodesTheStandardCodeSequence)
{
    // Flags 0x81 declare a global table of 2^(1 + 1) = 4 entries, matching the 4 written. With
    // minimum code size 2, 4 is clear, 5 is end and 6 the first new code; codes 0, 6, 7 and 8
    // decode to 1 + 2 + 3 + 4 = 10 zeros.
    GifBuilder g(10, 1, 0x81, 4);
    g.extension();
    g.image(10, 1, 0, 2, kTenZeros);
    Picture p{};
    for (size_t i = 0; i < 10; ++i)
        picLibState.loadBuffer[i] = 0xEE;
    ASSERT_EQ(loadBytes(g.done(), "z.gif", &p), 1);
    EXPECT_EQ(p.pixelType, PIC_TYPE_INDEX8);
    EXPECT_EQ(p.formatCode, PIC_FORMAT_GIF);
    EXPECT_EQ(pictest::pixelBytes(p, 10), Bytes(10, 0));
    // Entry 3's blue is 3 * 30 = 90.
    EXPECT_EQ(p.palette[3 * 3 + 2], 90);

    // More pixels than the picture holds: exactly width x height are written.
    picLibState.palette[3 * 200] = 77;
    // Flags 0x83 declare 16 entries; the same ten zeros decode into a 6-wide picture, and byte 6
    // of the load buffer must keep its 0xEE.
    GifBuilder small(6, 1, 0x83, 16);
    small.image(6, 1, 0, 2, kTenZeros);
    picLibState.loadBuffer[6] = 0xEE;
    ASSERT_EQ(loadBytes(small.done(), "s.gif", &p), 1);
    EXPECT_EQ(pictest::pixelBytes(p, 7), (Bytes{0, 0, 0, 0, 0, 0, 0xEE}));
    // 15 * 30 = 450 wraps to 194 as a byte, both in the builder and in this expectation.
    EXPECT_EQ(p.palette[3 * 15 + 2], static_cast<uint8_t>(15 * 30));
    EXPECT_EQ(p.palette[3 * 200], 77); // entries beyond the table keep their contents

    // A block sequence that starts with ';' leaves the pixels as they were.
    GifBuilder none(6, 1, 0x80, 2);
    ASSERT_EQ(loadBytes(none.done(), "n.gif", &p), 1);
    EXPECT_EQ(p.pixels[6], 0xEE);
}

TEST_F(PictureTest, GifWriterRoundTripsThroughTheReader)
{
    // 128 x 128 x 4 buffers for the largest case.
    initLibrary(128, 128, 4);
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i)
        palette[i] = static_cast<uint8_t>(i * 7);
    struct Case {
        int w, h;
        int kind;
    };
    // Cases are 128 x 128 random, 128 x 128 in runs, a single pixel, 3 x 7 in runs and a 100 x 3
    // ramp. Kind 0 takes bits 16 and up of a linear congruential sequence, kind 1 changes among
    // values 0 to 3 every 50 pixels, kind 2 counts modulo 256.
    for (Case c : {Case{128, 128, 0}, Case{128, 128, 1}, Case{1, 1, 0}, Case{3, 7, 1}, Case{100, 3, 2}}) {
        Bytes pixels(static_cast<size_t>(c.w) * c.h);
        uint32_t seed = 12345;
        for (size_t i = 0; i < pixels.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            pixels[i] = c.kind == 0 ? static_cast<uint8_t>(seed >> 16) : c.kind == 1 ? static_cast<uint8_t>((i / 50) & 3)
                                                                                   : static_cast<uint8_t>(i % 256);
        }
        std::string path = this->path("w.gif");
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // saveGifPicture writes to the open file, then picLoad reads it back by path; every pixel
        // and all 768 palette bytes must match.
        ASSERT_EQ(saveGifPicture(f, c.w, c.h, pixels.data(), palette), 1);
        std::fclose(f);
        Picture p{};
        ASSERT_EQ(picLoad(path.c_str(), &p, 0, 0), 1) << c.w << "x" << c.h;
        EXPECT_EQ(pictest::pixelBytes(p, pixels.size()), pixels) << c.w << "x" << c.h << " kind " << c.kind;
        EXPECT_EQ(Bytes(p.palette, p.palette + 768), Bytes(palette, palette + 768));
    }
    // A null FILE is refused.
    EXPECT_EQ(saveGifPicture(nullptr, 1, 1, palette, palette), 0);
}

TEST_F(PictureTest, GifMalformedFilesFail)
{
    std::vector<std::pair<const char *, Bytes>> files;
    auto good = [] {
        GifBuilder g(10, 1, 0x81, 4);
        g.image(10, 1, 0, 2, kTenZeros);
        return g.done();
    };
    // Rows in order: a bad signature byte, flags without the global table bit, width 65, zero
    // size, the interlace bit 0x40, a local table bit 0x80, an image smaller than the screen, code
    // sizes 1 and 10, data without an end code, code 7 used while 6 is the next free code, a stray
    // 7 where the block terminator belongs, an unknown block 'x', a file cut after 16 bytes inside
    // the colour table, data cut 4 bytes short and no ';' trailer.
    files.push_back({"signature", [&] { Bytes f = good(); f[0] = 'J'; return f; }()});
    files.push_back({"no global table", [] { GifBuilder g(10, 1, 0x01, 0); g.image(10, 1, 0, 2, kTenZeros); return g.done(); }()});
    files.push_back({"too wide", [] { GifBuilder g(65, 1, 0x81, 4); g.image(65, 1, 0, 2, kTenZeros); return g.done(); }()});
    files.push_back({"zero size", [] { GifBuilder g(0, 0, 0x81, 4); g.image(0, 0, 0, 2, kTenZeros); return g.done(); }()});
    files.push_back({"interlaced", [] { GifBuilder g(10, 1, 0x81, 4); g.image(10, 1, 0x40, 2, kTenZeros); return g.done(); }()});
    files.push_back({"local table", [] { GifBuilder g(10, 1, 0x81, 4); g.image(10, 1, 0x80, 2, kTenZeros); return g.done(); }()});
    files.push_back({"smaller image", [] { GifBuilder g(10, 2, 0x81, 4); g.image(10, 1, 0, 2, kTenZeros); return g.done(); }()});
    files.push_back({"code size 1", [] { GifBuilder g(10, 1, 0x81, 4); g.image(10, 1, 0, 1, kTenZeros); return g.done(); }()});
    files.push_back({"code size 10", [] { GifBuilder g(10, 1, 0x81, 4); g.image(10, 1, 0, 10, kTenZeros); return g.done(); }()});
    files.push_back({"no end code", [] { GifBuilder g(10, 1, 0x81, 4); g.image(10, 1, 0, 2, {{4, 3}, {0, 3}, {6, 3}}); return g.done(); }()});
    files.push_back({"undefined code", [] { GifBuilder g(10, 1, 0x81, 4); g.image(10, 1, 0, 2, {{4, 3}, {0, 3}, {7, 3}, {5, 3}}); return g.done(); }()});
    files.push_back({"no terminator", [] { GifBuilder g(10, 1, 0x81, 4); g.image(10, 1, 0, 2, kTenZeros, false); g.out.push_back(7); return g.done(); }()});
    files.push_back({"unknown block", [] { GifBuilder g(10, 1, 0x81, 4); g.out.push_back('x'); return g.done(); }()});
    files.push_back({"truncated table", [&] { Bytes f = good(); f.resize(16); return f; }()});
    files.push_back({"truncated data", [&] { Bytes f = good(); f.resize(f.size() - 4); return f; }()});
    files.push_back({"no trailer", [&] { Bytes f = good(); f.pop_back(); return f; }()});
    for (auto &entry : files) {
        Picture p{};
        EXPECT_EQ(loadBytes(entry.second, "bad.gif", &p), 0) << entry.first;
        EXPECT_EQ(loadBytesFromStream(entry.second, "bad.gif", &p), 0) << entry.first;
    }
}

// ---------------------------------------------------------------- TGA

TEST_F(PictureTest, TgaReadsEveryTypeAndDepth)
{
    struct Case {
        uint8_t imageType;
        uint8_t depth;
        uint8_t descriptor;
        int32_t type;
    };
    // Image types 1 and 9 are colour-mapped, 2 and 10 true-colour, 3 and 11 grey, the higher ones
    // run-length coded. Descriptor bit 5 (0x20) sets top-to-bottom rows, bit 4 must come back as
    // p.flag, and the low four bits give attribute bits; depths 15 and 16 both read as 1555.
    const Case cases[] = {
        {1, 8, 0x20, PIC_TYPE_INDEX8},  {1, 8, 0x00, PIC_TYPE_INDEX8},   {9, 8, 0x00, PIC_TYPE_INDEX8},
        {2, 16, 0x21, PIC_TYPE_RGB1555}, {2, 15, 0x00, PIC_TYPE_RGB1555}, {10, 16, 0x20, PIC_TYPE_RGB1555},
        {2, 24, 0x20, PIC_TYPE_RGB24},  {2, 24, 0x00, PIC_TYPE_RGB24},   {10, 24, 0x00, PIC_TYPE_RGB24},
        {2, 32, 0x28, PIC_TYPE_BGRA32}, {2, 32, 0x08, PIC_TYPE_BGRA32},  {10, 32, 0x38, PIC_TYPE_BGRA32},
        {3, 8, 0x20, PIC_TYPE_GREY8},   {11, 8, 0x00, PIC_TYPE_GREY8},
    };
    for (const Case &c : cases) {
        testsupport::TgaSpec s;
        s.imageType = c.imageType;
        s.depth = c.depth;
        s.descriptor = c.descriptor;
        s.width = 5;
        s.height = 3;
        s.identification = "made by a test";
        // Depths 15 and 16 take 2 bytes per pixel.
        int bpp = c.depth == 8 ? 1 : c.depth == 24 ? 3 : c.depth == 32 ? 4 : 2;
        s.pixels.resize(static_cast<size_t>(5 * 3 * bpp));
        for (size_t i = 0; i < s.pixels.size(); ++i)
            s.pixels[i] = static_cast<uint8_t>(i < 4 * static_cast<size_t>(bpp) ? 9 : i * 11 + 3); // a run, then varied
        if (c.imageType == 1 || c.imageType == 9) {
            s.colourMapType = 1;
            s.mapLength = 256;
            s.map = rampPalette(256);
        }
        Picture p{};
        ASSERT_EQ(loadBytes(testsupport::makeTga(s), "a.tga", &p), 1) << int(c.imageType) << "/" << int(c.depth);
        EXPECT_EQ(p.pixelType, c.type);
        EXPECT_EQ(p.formatCode, PIC_FORMAT_TGA);
        EXPECT_EQ(p.flag, (c.descriptor >> 4) & 1);
        // Only 24-bit pixels are reordered, with the first and third byte of each swapped; 8-, 16-
        // and 32-bit bytes are kept as written.
        Bytes expected = s.pixels;
        if (bpp == 3)
            for (size_t i = 0; i < expected.size(); i += 3)
                std::swap(expected[i], expected[i + 2]);
        EXPECT_EQ(pictest::pixelBytes(p, expected.size()), expected) << int(c.imageType) << "/" << int(c.depth);
        if (c.type == PIC_TYPE_INDEX8) {
            // Entry 7's green from rampPalette, 2 * 7.
            EXPECT_EQ(p.palette[3 * 7 + 1], 14);
        }
        if (c.type == PIC_TYPE_GREY8) {
            EXPECT_EQ(p.palette[3 * 7 + 1], 7); // no colour map: a grey ramp
        }
    }
}

TEST_F(PictureTest, TgaPacketsAndByteOrder)
{
    // Packet 0x83 writes its pixel four times; a 24-bit pixel 10, 20, 30
    // in the file becomes 30, 20, 10.
    testsupport::TgaSpec s;
    s.imageType = 10;
    s.depth = 24;
    s.width = 4;
    s.height = 1;
    s.useRawPixelData = true;
    s.rawPixelData = {0x83, 10, 20, 30};
    Picture p{};
    ASSERT_EQ(loadBytes(testsupport::makeTga(s), "p.tga", &p), 1);
    EXPECT_EQ(pictest::pixelBytes(p, 12), (Bytes{30, 20, 10, 30, 20, 10, 30, 20, 10, 30, 20, 10}));

    // A packet running past the picture is clipped; truncated data is no failure.
    s.rawPixelData = {0xFF, 1, 2, 3};
    ASSERT_EQ(loadBytes(testsupport::makeTga(s), "q.tga", &p), 1);
    s.rawPixelData = {0x01, 1, 2, 3};
    ASSERT_EQ(loadBytes(testsupport::makeTga(s), "r.tga", &p), 1);

    // A colour map of 32-bit entries and a true-colour file carrying a map.
    testsupport::TgaSpec m;
    m.imageType = 1;
    m.depth = 8;
    m.colourMapType = 1;
    m.mapLength = 3;
    // Map entries are 32 bits wide, yet the palette must hold the three colours as 1 to 9 in the
    // given order.
    m.mapEntryBits = 32;
    m.map = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    m.width = 2;
    m.height = 1;
    m.descriptor = 0x20;
    m.pixels = {2, 1};
    ASSERT_EQ(loadBytes(testsupport::makeTga(m), "m.tga", &p), 1);
    EXPECT_EQ(Bytes(p.palette, p.palette + 9), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // As type 2 at 24 bits the file keeps its colour map; the reader must step past it, and the
    // pixels arrive with first and third bytes swapped.
    m.imageType = 2;
    m.depth = 24;
    m.pixels = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(loadBytes(testsupport::makeTga(m), "n.tga", &p), 1);
    EXPECT_EQ(pictest::pixelBytes(p, 6), (Bytes{3, 2, 1, 6, 5, 4}));
}

TEST_F(PictureTest, TgaWriterRoundTrips)
{
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i)
        palette[i] = static_cast<uint8_t>(i);
    // Each type is written by saveTgaPicture to an open file and read back by picLoad; type and
    // bytes must match, and for types up to PIC_TYPE_GREY8 the whole palette too.
    for (int32_t type : {PIC_TYPE_INDEX8, PIC_TYPE_GREY8, PIC_TYPE_RGB1555, PIC_TYPE_RGB24, PIC_TYPE_BGRA32}) {
        int bpp = type == PIC_TYPE_RGB1555 ? 2 : type == PIC_TYPE_RGB24 ? 3 : type == PIC_TYPE_BGRA32 ? 4 : 1;
        Bytes pixels = iota(static_cast<size_t>(6 * 4 * bpp), 3, 1);
        Picture src{};
        src.pixelType = type;
        src.width = 6;
        src.height = 4;
        src.depth = 1;
        src.bytesPerPixel = bpp;
        src.pixels = pixels.data();
        src.palette = palette;
        std::string path = this->path("w.tga");
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_EQ(saveTgaPicture(f, &src), 1);
        std::fclose(f);
        Picture p{};
        ASSERT_EQ(picLoad(path.c_str(), &p, 0, 0), 1) << type;
        EXPECT_EQ(p.pixelType, type);
        EXPECT_EQ(pictest::pixelBytes(p, pixels.size()), pixels) << type;
        if (type <= PIC_TYPE_GREY8) {
            EXPECT_EQ(Bytes(p.palette, p.palette + 768), Bytes(palette, palette + 768));
        }
    }
}

TEST_F(PictureTest, TgaMalformedFilesFail)
{
    // A valid 4 x 4 24-bit true-colour file; each row breaks one thing.
    auto base = [] {
        testsupport::TgaSpec s;
        s.imageType = 2;
        s.depth = 24;
        s.width = 4;
        s.height = 4;
        s.pixels = iota(48);
        return s;
    };
    std::vector<std::pair<const char *, Bytes>> files;
    files.push_back({"short header", [&] { Bytes f = testsupport::makeTga(base()); f.resize(10); return f; }()});
    // Cut to 19 bytes: the 18-byte header plus one of the three identification bytes.
    files.push_back({"short id", [&] { auto s = base(); s.identification = "abc"; Bytes f = testsupport::makeTga(s); f.resize(19); return f; }()});
    for (uint8_t type : {0, 4, 32, 33}) {
        auto s = base();
        s.imageType = type;
        files.push_back({"image type", testsupport::makeTga(s)});
    }
    // Depths 12, 0 and 40 are refused, as are image types 0, 4, 32 and 33 above.
    for (uint8_t depth : {12, 0, 40}) {
        auto s = base();
        s.depth = depth;
        files.push_back({"depth", testsupport::makeTga(s)});
    }
    // Further rows: depth 8 for a true-colour type, a colour-mapped type at depth 24, 65 x 64 at
    // 32 bits, zero width, one pixel byte missing and a colour map of 65535 entries.
    files.push_back({"true colour depth 8", [&] { auto s = base(); s.depth = 8; s.pixels = iota(16); return testsupport::makeTga(s); }()});
    files.push_back({"mapped depth 24", [&] { auto s = base(); s.imageType = 1; return testsupport::makeTga(s); }()});
    files.push_back({"too big", [&] { auto s = base(); s.width = 65; s.height = 64; s.depth = 32; s.useRawPixelData = true; return testsupport::makeTga(s); }()});
    files.push_back({"zero width", [&] { auto s = base(); s.width = 0; return testsupport::makeTga(s); }()});
    files.push_back({"truncated pixels", [&] { Bytes f = testsupport::makeTga(base()); f.resize(f.size() - 1); return f; }()});
    files.push_back({"huge colour map", [&] {
                         auto s = base();
                         s.imageType = 1;
                         s.depth = 8;
                         s.colourMapType = 1;
                         s.mapLength = 65535;
                         s.pixels = iota(16);
                         return testsupport::makeTga(s);
                     }()});
    for (auto &entry : files) {
        Picture p{};
        EXPECT_EQ(loadBytes(entry.second, "bad.tga", &p), 0) << entry.first;
        // The stream form must print exactly this message on each failure; CaptureStdout collects
        // it.
        testing::internal::CaptureStdout();
        EXPECT_EQ(loadBytesFromStream(entry.second, "bad.tga", &p), 0) << entry.first;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n (LoadTGA) Problem with depack!") << entry.first;
    }
}

// ---------------------------------------------------------------- PCX

TEST_F(PictureTest, PcxReadsEveryLayout)
{
    // Each of the four layouts is loaded from a file and from a stream, reusing p.
    for (bool stream : {false, true}) {
        // Layout 1: four 1-bit planes; width 8 gives 4 bytes per row.
        testsupport::PcxSpec four;
        four.bitsPerPlane = 1;
        four.planes = 4;
        four.width = 8;
        four.height = 2;
        four.pixels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        // Header palette bytes 1 to 48 become the first 16 entries, so byte 47 is 48 and byte 48,
        // just past them, is 0.
        for (int i = 0; i < 48; ++i)
            four.headerPalette[i] = static_cast<uint8_t>(i + 1);
        Picture p{};
        Bytes f = testsupport::makePcx(four);
        ASSERT_EQ(stream ? loadBytesFromStream(f, "a.pcx", &p) : loadBytes(f, "a.pcx", &p), 1);
        EXPECT_EQ(p.pixelType, PIC_TYPE_INDEX4);
        EXPECT_EQ(p.formatCode, PIC_FORMAT_PCX);
        EXPECT_EQ(pictest::pixelBytes(p, 8), packNibbles(four.pixels));
        EXPECT_EQ(p.palette[47], 48);
        EXPECT_EQ(p.palette[48], 0);

        // Layout 2: 8 bits with the trailing palette.
        testsupport::PcxSpec eight;
        eight.width = 5;
        eight.height = 3;
        // xMin 10 and yMin 20 shift the window, yet width and height come out as 5 and 3.
        eight.xMin = 10;
        eight.yMin = 20;
        // Pixels 200 + 17i wrap past 255.
        eight.pixels = iota(15, 17, 200);
        eight.appendPalette = true;
        eight.palette256 = rampPalette(256);
        f = testsupport::makePcx(eight);
        ASSERT_EQ(stream ? loadBytesFromStream(f, "b.pcx", &p) : loadBytes(f, "b.pcx", &p), 1);
        EXPECT_EQ(p.pixelType, PIC_TYPE_INDEX8);
        EXPECT_EQ(p.width, 5);
        EXPECT_EQ(p.height, 3);
        EXPECT_EQ(pictest::pixelBytes(p, 15), eight.pixels);
        // Entry 100's blue, 255 - 100 = 155, comes from the trailing 256-colour palette.
        EXPECT_EQ(p.palette[3 * 100 + 2], 155);

        // Layout 3: three 8-bit planes.
        testsupport::PcxSpec rgb;
        rgb.planes = 3;
        rgb.width = 3;
        rgb.height = 2;
        // Three 8-bit planes arrive as RGB24 matching spec.pixels byte for byte.
        rgb.pixels = iota(18, 13);
        f = testsupport::makePcx(rgb);
        ASSERT_EQ(stream ? loadBytesFromStream(f, "c.pcx", &p) : loadBytes(f, "c.pcx", &p), 1);
        EXPECT_EQ(p.pixelType, PIC_TYPE_RGB24);
        EXPECT_EQ(pictest::pixelBytes(p, 18), rgb.pixels);

        // Layout 4: 8 bits with byte 64 = 1 uses the header's 16 colours.
        testsupport::PcxSpec header16 = eight;
        // Byte 64 set to 1 and no trailing palette turn 8-bit data into 4-bit: only the low nibble
        // of each byte is kept, so 0x11, 0x22, 0x33, 0xF4, 5, 6, 7, 8 pack to 0x12, 0x34, 0x56,
        // 0x78.
        header16.reserved64 = 1;
        header16.appendPalette = false;
        header16.width = 4;
        header16.height = 2;
        header16.pixels = {0x11, 0x22, 0x33, 0xF4, 5, 6, 7, 8};
        f = testsupport::makePcx(header16);
        ASSERT_EQ(stream ? loadBytesFromStream(f, "d.pcx", &p) : loadBytes(f, "d.pcx", &p), 1);
        EXPECT_EQ(p.pixelType, PIC_TYPE_INDEX4);
        EXPECT_EQ(pictest::pixelBytes(p, 4), (Bytes{0x12, 0x34, 0x56, 0x78}));
    }
}

TEST_F(PictureTest, PcxMalformedFilesFail)
{
    // A valid 4 x 2 8-bit file with its trailing palette.
    auto base = [] {
        testsupport::PcxSpec s;
        s.width = 4;
        s.height = 2;
        s.pixels = iota(8);
        s.appendPalette = true;
        return s;
    };
    std::vector<std::pair<const char *, Bytes>> files;
    // Rows: version 3, manufacturer 9, two planes, width 65, width -9 with xMin 10, lines of 2
    // bytes for 4-wide rows, runs 0xC5 and 0xC4 giving 9 bytes where 8 fit, palette marker 11, no
    // palette, data one byte short and a header cut at 100 bytes.
    files.push_back({"version 3", [&] { auto s = base(); s.version = 3; return testsupport::makePcx(s); }()});
    files.push_back({"manufacturer", [&] { auto s = base(); s.manufacturer = 9; return testsupport::makePcx(s); }()});
    files.push_back({"two planes", [&] { auto s = base(); s.planes = 2; s.useRawPixelData = true; s.rawPixelData = Bytes(64, 1); return testsupport::makePcx(s); }()});
    files.push_back({"too wide", [&] { auto s = base(); s.width = 65; s.pixels = Bytes(130, 1); return testsupport::makePcx(s); }()});
    files.push_back({"wrapped size", [&] { auto s = base(); s.xMin = 10; s.width = -9; s.useRawPixelData = true; return testsupport::makePcx(s); }()});
    files.push_back({"short lines", [&] { auto s = base(); s.bytesPerLine = 2; s.useRawPixelData = true; s.rawPixelData = Bytes(16, 1); return testsupport::makePcx(s); }()});
    files.push_back({"run overshoots", [&] { auto s = base(); s.useRawPixelData = true; s.rawPixelData = {0xC5, 1, 0xC4, 2}; return testsupport::makePcx(s); }()});
    files.push_back({"no palette marker", [&] { auto s = base(); s.paletteMarker = 11; return testsupport::makePcx(s); }()});
    files.push_back({"no palette", [&] { auto s = base(); s.appendPalette = false; return testsupport::makePcx(s); }()});
    files.push_back({"truncated data", [&] { auto s = base(); s.appendPalette = false; Bytes f = testsupport::makePcx(s); f.resize(f.size() - 1); return f; }()});
    files.push_back({"truncated header", [&] { Bytes f = testsupport::makePcx(base()); f.resize(100); return f; }()});
    for (auto &entry : files) {
        Picture p{};
        EXPECT_EQ(loadBytes(entry.second, "bad.pcx", &p), 0) << entry.first;
        EXPECT_EQ(loadBytesFromStream(entry.second, "bad.pcx", &p), 0) << entry.first;
    }
}

TEST_F(PictureTest, PcxWriterCreatesItsFileAndFailsButNeverOverwrites)
{
    Picture picture{};
    // pixelType 2 at 4 x 4 with no pixels; savePcxPicture returns 0 in every call here.
    picture.pixelType = 2;
    picture.width = 4;
    picture.height = 4;
    std::string fresh = path("fresh.pcx");
    // A new path is still created, and left empty.
    EXPECT_EQ(savePcxPicture(fresh.c_str(), &picture), 0);
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_EQ(testsupport::readFile(fresh), "");
    std::string kept = path("kept.pcx");
    ASSERT_TRUE(testsupport::writeFile(kept, "earlier picture"));
    // An existing file keeps its contents.
    EXPECT_EQ(savePcxPicture(kept.c_str(), &picture), 0);
    EXPECT_EQ(testsupport::readFile(kept), "earlier picture");
    std::string none = path("none.pcx");
    // A null picture creates no file, and a null path is refused.
    EXPECT_EQ(savePcxPicture(none.c_str(), nullptr), 0);
    EXPECT_EQ(savePcxPicture(nullptr, &picture), 0);
    EXPECT_FALSE(std::filesystem::exists(none));
}

// ---------------------------------------------------------------- DDS, KTX, XPR

TEST_F(PictureTest, DdsKtxXprHeaders)
{
    // 256 x 256 x 4 gives 262144-byte buffers.
    initLibrary(256, 256, 4);
    struct DdsCase {
        const char *fourCC;
        uint32_t width, height;
        int32_t type;
        size_t bytes;
    };
    // Width x height need only fit the load buffer (256 x 256 x 4 bytes):
    // the library's widest and highest pictures bound no DDS.
    for (DdsCase c : {DdsCase{"DXT1", 256, 256, PIC_TYPE_DXT1, 32768}, DdsCase{"DXT5", 256, 256, PIC_TYPE_DXT5, 65536},
                      DdsCase{"DXT3", 8, 4, PIC_TYPE_DXT3, 32}, DdsCase{"DXT1", 6, 5, PIC_TYPE_DXT1, 32},
                      DdsCase{"DXT1", 2048, 64, PIC_TYPE_DXT1, 65536}, DdsCase{"DXT5", 8, 4096, PIC_TYPE_DXT5, 32768},
                      DdsCase{"DXT1", 512, 512, PIC_TYPE_DXT1, 131072}}) {
        // Sizes follow 4 x 4 blocks of 8 bytes for DXT1 and 16 for DXT3 and DXT5, rounded up: 6 x
        // 5 is 2 x 2 blocks, 32 bytes; 2048 x 64 is 512 x 16 DXT1 blocks, 65536 bytes; 512 x 512
        // DXT1 takes 131072, half the load buffer, though 512 is past the configured width.
        Bytes data = iota(c.bytes, 5);
        Picture p{};
        ASSERT_EQ(loadBytes(testsupport::makeDds(c.width, c.height, c.fourCC, 1, data), "t.dds", &p, 0), 1) << c.fourCC;
        EXPECT_EQ(p.pixelType, c.type);
        EXPECT_EQ(p.formatCode, PIC_FORMAT_DDS);
        EXPECT_EQ(p.width, static_cast<int32_t>(c.width));
        // Compressed pictures report 1 byte per pixel and keep their blocks exactly as read.
        EXPECT_EQ(p.bytesPerPixel, 1);
        EXPECT_EQ(pictest::pixelBytes(p, c.bytes), data);
    }
    Bytes kv;
    Bytes etc = iota(32, 9);
    Picture p{};
    // An 8 x 8 ETC1 KTX whose 32 image bytes are four 8-byte blocks.
    ASSERT_EQ(loadBytes(testsupport::makeKtx(8, 8, 20, 32, etc), "t.ktx", &p, 0), 1);
    EXPECT_EQ(p.pixelType, PIC_TYPE_ETC1);
    EXPECT_EQ(p.formatCode, PIC_FORMAT_KTX);
    EXPECT_EQ(p.width, 8);
    EXPECT_EQ(pictest::pixelBytes(p, 32), etc);
    // Nor do they bound a KTX or an XPR picture.
    ASSERT_EQ(loadBytes(testsupport::makeKtx(2048, 8, 0, 8192, iota(8192, 2)), "w.ktx", &p, 0), 1);
    EXPECT_EQ(p.width, 2048);
    // The XPR size field holds width - 1 in its low 12 bits and height - 1 above them: (3 << 12) |
    // 2047 is 2048 x 4.
    ASSERT_EQ(loadBytes(testsupport::makeXpr(2048 + 8192, 2048, (0x0Cu << 8), (3u << 12) | 2047u, iota(8192)), "w.xbx",
                        &p, 0),
              1);
    EXPECT_EQ(p.width, 2048);
    EXPECT_EQ(p.height, 4);

    Bytes xd = iota(4096, 3);
    // With a size of 0 the dimensions come from the format's fields at bits 20 and 24 as powers of
    // two, 2^7 x 2^6 = 128 x 64, read as DXT1 here; 32 x 16 blocks of 8 bytes are the 4096 data
    // bytes.
    uint32_t format = (7u << 20) | (6u << 24) | (0x0Cu << 8);
    ASSERT_EQ(loadBytes(testsupport::makeXpr(2048 + 4096, 2048, format, 0, xd), "t.xbx", &p, 0), 1);
    EXPECT_EQ(p.pixelType, PIC_TYPE_DXT1);
    EXPECT_EQ(p.formatCode, PIC_FORMAT_XPR);
    EXPECT_EQ(p.width, 128);
    EXPECT_EQ(p.height, 64);
    EXPECT_EQ(p.bytesPerPixel, 1);
    EXPECT_EQ(pictest::pixelBytes(p, 4096), xd);
    // The stream form reads .xpr; (15 << 12) | 31 gives 32 x 16, read at 4 bytes per pixel.
    ASSERT_EQ(loadBytesFromStream(testsupport::makeXpr(64 + 256, 64, 6u << 8, (15u << 12) | 31u, iota(256)), "t.xpr", &p), 1);
    EXPECT_EQ(p.width, 32);
    EXPECT_EQ(p.height, 16);
    EXPECT_EQ(p.bytesPerPixel, 4);

    // The XPR writer's file reads back.
    Picture dxt{};
    dxt.pixelType = PIC_TYPE_DXT1;
    dxt.width = 16;
    dxt.height = 8;
    dxt.depth = 1;
    // 16 x 8 DXT1 is 4 x 2 blocks, 64 bytes.
    Bytes blocks = iota(64, 7);
    dxt.pixels = blocks.data();
    std::string path = this->path("w.xbx");
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_EQ(saveXprPicture(f, &dxt), 1);
    std::fclose(f);
    ASSERT_EQ(picLoad(path.c_str(), &p, 0, 0), 1);
    EXPECT_EQ(p.width, 16);
    EXPECT_EQ(p.height, 8);
    EXPECT_EQ(pictest::pixelBytes(p, 64), blocks);
    // The XPR writer refuses DXT5, and picSave refuses the same picture.
    dxt.pixelType = PIC_TYPE_DXT5;
    FILE *g = std::fopen(path.c_str(), "wb");
    EXPECT_EQ(saveXprPicture(g, &dxt), 0);
    std::fclose(g);
    EXPECT_EQ(picSave(&dxt), 0);
}

// Every row fails in both load forms and whatever class the load asks for:
// a class that keeps the compressed data hands the picture on unread.
TEST_F(PictureTest, TextureFilesMalformed)
{
    // 64 x 64 x 4 buffers, 16384 bytes each.
    initLibrary(64, 64, 4);
    std::vector<std::tuple<const char *, const char *, Bytes>> files;
    Bytes blocks(2048, 1);
    // DDS rows: nine mip levels, DXT2, ATI1, 65536 square, 96 x 256 whose 24576 pixels exceed
    // 16384, 0x80000000 x 2 which wraps 32 bits, 0xFFFFFFFF squared, zero width, 64 x 64 DXT5
    // needing 4096 bytes with 2048 present, a bad magic and a 60-byte header.
    files.push_back({"mip chain", "a.dds", testsupport::makeDds(16, 16, "DXT1", 9, blocks)});
    files.push_back({"DXT2", "a.dds", testsupport::makeDds(16, 16, "DXT2", 1, blocks)});
    files.push_back({"ATI1", "a.dds", testsupport::makeDds(16, 16, "ATI1", 1, blocks)});
    files.push_back({"huge", "a.dds", testsupport::makeDds(0x10000, 0x10000, "DXT1", 1, blocks)});
    // 96 x 256 pixels: their 12288 data bytes would fit, the product does not.
    files.push_back({"area past the buffer", "a.dds", testsupport::makeDds(96, 256, "DXT1", 1, Bytes(12288, 1))});
    files.push_back({"wraps", "a.dds", testsupport::makeDds(0x80000000u, 2, "DXT1", 1, blocks)});
    files.push_back({"area past 63 bits", "a.dds", testsupport::makeDds(0xFFFFFFFFu, 0xFFFFFFFFu, "DXT1", 1, blocks)});
    files.push_back({"zero", "a.dds", testsupport::makeDds(0, 16, "DXT1", 1, blocks)});
    files.push_back({"short data", "a.dds", testsupport::makeDds(64, 64, "DXT5", 1, blocks)});
    files.push_back({"magic", "a.dds", [&] { Bytes f = testsupport::makeDds(16, 16, "DXT1", 1, blocks); f[0] = 'X'; return f; }()});
    files.push_back({"short header", "a.dds", [&] { Bytes f = testsupport::makeDds(16, 16, "DXT1", 1, blocks); f.resize(60); return f; }()});
    // KTX rows: a wrong endianness word, a changed identifier byte, a key/value length at offset
    // 60 raised past the file, image sizes of 0x7FFFFFF0 and of 4096 with 2048 present, 4096 x
    // 4096 pixels with 32 bytes, 64 x 64 needing 2048 bytes with 2040, and a width of 2^31.
    files.push_back({"endianness", "a.ktx", testsupport::makeKtx(8, 8, 0, 32, blocks, 0x01020304u)});
    files.push_back({"identifier", "a.ktx", [&] { Bytes f = testsupport::makeKtx(8, 8, 0, 32, blocks); f[5] = '2'; return f; }()});
    files.push_back({"key/value past end", "a.ktx", [&] { Bytes f = testsupport::makeKtx(8, 8, 0, 32, Bytes(32, 0)); f[60] = 0xFF; f[61] = 0xFF; return f; }()});
    files.push_back({"image size past buffer", "a.ktx", testsupport::makeKtx(8, 8, 0, 0x7FFFFFF0u, blocks)});
    files.push_back({"image size past file", "a.ktx", testsupport::makeKtx(8, 8, 0, 4096, blocks)});
    // The width and height claim more blocks than the image holds.
    files.push_back({"ktx picture past the buffer", "a.ktx", testsupport::makeKtx(4096, 4096, 0, 32, Bytes(32, 1))});
    files.push_back({"ktx picture past its data", "a.ktx", testsupport::makeKtx(64, 64, 0, 2040, Bytes(2040, 1))});
    files.push_back({"ktx width past 31 bits", "a.ktx", testsupport::makeKtx(0x80000000u, 4, 0, 32, Bytes(32, 1))});
    // XPR rows: a changed magic byte, a header size of 16, a total of 100 below the 2048 header, a
    // total of 0xF0000000, log fields of 15, 4096 bytes claimed with 100 present, 3841 x 1424 from
    // the size field, 512 x 256 from the logs, and 64 x 64 by either route needing 2048 bytes with
    // 2040 or 1024.
    files.push_back({"xpr magic", "a.xbx", [&] { Bytes f = testsupport::makeXpr(2048 + 64, 2048, 0, 0x0F00F, blocks); f[3] = '1'; return f; }()});
    files.push_back({"xpr header below 32", "a.xbx", testsupport::makeXpr(64, 16, 0, 0x0F00F, blocks)});
    files.push_back({"xpr total below header", "a.xbx", testsupport::makeXpr(100, 2048, 0, 0x0F00F, blocks)});
    files.push_back({"xpr data past buffer", "a.xbx", testsupport::makeXpr(0xF0000000u, 64, 0, 0x0F00F, blocks)});
    files.push_back({"xpr huge logs", "a.xbx", testsupport::makeXpr(64 + 32, 64, (15u << 20) | (15u << 24), 0, blocks)});
    files.push_back({"xpr short data", "a.xbx", testsupport::makeXpr(64 + 4096, 64, 0, 0x0F00F, Bytes(100, 0))});
    // The width and height claim more DXT1 blocks than the data holds.
    files.push_back({"xpr 3841 x 1424 past the buffer", "a.xbx",
                     testsupport::makeXpr(2048 + 64, 2048, 0x0Cu << 8, (1423u << 12) | 3840u, Bytes(64, 1))});
    files.push_back({"xpr logs past the buffer", "a.xbx",
                     testsupport::makeXpr(2048 + 64, 2048, (9u << 20) | (8u << 24) | (0x0Cu << 8), 0, Bytes(64, 1))});
    files.push_back({"xpr picture past its data", "a.xbx",
                     testsupport::makeXpr(2048 + 2040, 2048, 0x0Cu << 8, (63u << 12) | 63u, Bytes(2040, 1))});
    files.push_back({"xpr logs past its data", "a.xbx",
                     testsupport::makeXpr(2048 + 1024, 2048, (6u << 20) | (6u << 24) | (0x0Cu << 8), 0, Bytes(1024, 1))});
    for (auto &[what, name, bytes] : files) {
        // The stream reader takes .xpr where the file reader takes .xbx, so XPR rows are renamed
        // for it.
        std::string streamName = std::string(name) == "a.xbx" ? "a.xpr" : name;
        // Every class from PIC_CLASS_KEEP to PIC_CLASS_DXT1 is tried in both load forms.
        for (int32_t pictureClass = PIC_CLASS_KEEP; pictureClass <= PIC_CLASS_DXT1; ++pictureClass) {
            Picture p{};
            EXPECT_EQ(loadBytes(bytes, name, &p, pictureClass), 0) << what << ", class " << pictureClass;
            EXPECT_EQ(loadBytesFromStream(bytes, streamName, &p, pictureClass), 0)
                << what << ", class " << pictureClass << ", from a stream";
        }
    }
}

} // namespace
