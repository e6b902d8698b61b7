// The JPEG decoder against the system's JPEG library: files encoded by that
// library decode within +-3 per channel of its own decode.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "picture/jpeg_decoder.h"
#include "picture/picture_local.h"
#include "picture_test_util.h"

namespace {

using pictest::Bytes;
using pictest::PictureTest;

struct EncodeOptions {
    int lumaH = 2, lumaV = 2; // sampling of Y; chroma 1 x 1
    int quality = 90;
    int restartInterval = 0;  // in MCUs
    int components = 3;
    bool progressive = false;
};

Bytes encodeJpeg(const Bytes &rgb, int width, int height, const EncodeOptions &o)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = o.components;
    c.in_color_space = o.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (o.components == 3) {
        c.comp_info[0].h_samp_factor = o.lumaH;
        c.comp_info[0].v_samp_factor = o.lumaV;
    }
    c.restart_interval = static_cast<unsigned>(o.restartInterval);
    if (o.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes grey;
    const Bytes *source = &rgb;
    if (o.components == 1) {
        grey.resize(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < grey.size(); ++i)
            grey[i] = rgb[i * 3];
        source = &grey;
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(source->data() + static_cast<size_t>(c.next_scanline) * width * o.components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes file(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return file;
}

// The library's own decode, with replicated chroma like ours.
Bytes decodeReference(const Bytes &file, int *width, int *height)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    d.do_fancy_upsampling = FALSE;
    d.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&d);
    *width = static_cast<int>(d.output_width);
    *height = static_cast<int>(d.output_height);
    Bytes rgb(static_cast<size_t>(*width) * *height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = rgb.data() + static_cast<size_t>(d.output_scanline) * *width * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return rgb;
}

// A photo-like test picture: gradients, a disc with a hard edge and noise.
Bytes photo(int width, int height, uint32_t seed = 7)
{
    Bytes rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int noise = static_cast<int>((seed >> 24) % 17) - 8;
            int dx = x - width / 2, dy = y - height / 3;
            bool inside = dx * dx + dy * dy < (width * width) / 10;
            int r = (x * 255) / (width > 1 ? width - 1 : 1);
            int g = (y * 255) / (height > 1 ? height - 1 : 1);
            int b = inside ? 230 : 40;
            uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(std::clamp(r + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g + noise, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(b + noise, 0, 255));
        }
    }
    return rgb;
}

// Largest channel difference between our 32-bit result and the reference.
int maxDifference(const Picture &p, const Bytes &reference)
{
    int worst = 0;
    size_t count = reference.size() / 3;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *ours = p.pixels + i * 4;
        int d[3] = {std::abs(ours[2] - reference[i * 3]), std::abs(ours[1] - reference[i * 3 + 1]),
                    std::abs(ours[0] - reference[i * 3 + 2])};
        for (int v : d)
            worst = std::max(worst, v);
        if (ours[3] != 255)
            return 999;
    }
    return worst;
}

class JpegTest : public PictureTest {
protected:
    void SetUp() override { initLibrary(128, 128, 4); }
};

TEST_F(JpegTest, MatchesTheReferenceDecode)
{
    struct Case {
        const char *what;
        int w, h;
        int lumaH, lumaV;
        int restart;
        int quality;
    };
    const Case cases[] = {
        {"4:4:4", 64, 64, 1, 1, 0, 90},         {"4:2:2", 64, 64, 2, 1, 0, 90},
        {"4:2:0", 64, 64, 2, 2, 0, 90},         {"4:4:0", 64, 48, 1, 2, 0, 75},
        {"4:4:4 restarts", 64, 64, 1, 1, 4, 95}, {"4:2:2 restarts", 80, 40, 2, 1, 3, 85},
        {"4:2:0 restarts", 64, 64, 2, 2, 4, 90}, {"4:2:0 every MCU", 48, 32, 2, 2, 1, 60},
        {"odd size 4:2:0", 61, 45, 2, 2, 0, 90}, {"odd size 4:4:4", 13, 7, 1, 1, 2, 100},
        {"1 x 1", 1, 1, 2, 2, 0, 90},           {"quality 20", 128, 128, 2, 2, 0, 20},
    };
    for (const Case &c : cases) {
        EncodeOptions o;
        o.lumaH = c.lumaH;
        o.lumaV = c.lumaV;
        o.restartInterval = c.restart;
        o.quality = c.quality;
        Bytes file = encodeJpeg(photo(c.w, c.h), c.w, c.h, o);
        int rw, rh;
        Bytes reference = decodeReference(file, &rw, &rh);
        for (bool stream : {false, true}) {
            Picture p{};
            int r = stream ? loadBytesFromStream(file, "a.jpg", &p) : loadBytes(file, "a.jpg", &p);
            ASSERT_EQ(r, 1) << c.what;
            EXPECT_EQ(p.pixelType, PIC_TYPE_BGRA32);
            EXPECT_EQ(p.bytesPerPixel, 4);
            EXPECT_EQ(p.formatCode, PIC_FORMAT_JPEG);
            ASSERT_EQ(p.width, rw);
            ASSERT_EQ(p.height, rh);
            EXPECT_LE(maxDifference(p, reference), 3) << c.what;
        }
    }
}

TEST_F(JpegTest, MidGreyIsExact)
{
    Bytes grey(16 * 16 * 3, 128);
    Bytes file = encodeJpeg(grey, 16, 16, EncodeOptions{});
    Picture p{};
    ASSERT_EQ(loadBytes(file, "g.jpg", &p), 1);
    for (int i = 0; i < 16 * 16; ++i)
        ASSERT_EQ(pictest::pixelBytes(p, 4 * (i + 1)).back(), 255);
    EXPECT_EQ(pictest::pixelBytes(p, 4), (Bytes{128, 128, 128, 255}));
}

// Removes every segment with the marker from a file.
Bytes stripSegments(const Bytes &file, uint8_t marker)
{
    Bytes out(file.begin(), file.begin() + 2);
    size_t p = 2;
    while (p + 4 <= file.size() && file[p] == 0xFF) {
        uint8_t m = file[p + 1];
        size_t length = static_cast<size_t>(file[p + 2] << 8 | file[p + 3]);
        if (m == 0xDA) {
            out.insert(out.end(), file.begin() + p, file.end());
            return out;
        }
        if (m != marker)
            out.insert(out.end(), file.begin() + p, file.begin() + p + 2 + length);
        p += 2 + length;
    }
    return out;
}

TEST_F(JpegTest, DefaultHuffmanTablesWhenTheFileHasNone)
{
    Bytes file = encodeJpeg(photo(48, 32), 48, 32, EncodeOptions{});
    int rw, rh;
    Bytes reference = decodeReference(file, &rw, &rh);
    Bytes stripped = stripSegments(file, 0xC4);
    ASSERT_LT(stripped.size(), file.size());
    Picture p{};
    ASSERT_EQ(loadBytes(stripped, "d.jpg", &p), 1);
    EXPECT_LE(maxDifference(p, reference), 3);
}

// Offsets of the restart markers in the entropy-coded data.
std::vector<size_t> restartMarkers(const Bytes &file)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7)
            at.push_back(i + 1);
    return at;
}

TEST_F(JpegTest, WrongRestartMarkerFails)
{
    EncodeOptions o;
    o.restartInterval = 4;
    Bytes file = encodeJpeg(photo(64, 64), 64, 64, o);
    std::vector<size_t> markers = restartMarkers(file);
    ASSERT_GE(markers.size(), 3u);
    EXPECT_EQ(file[markers[1]], 0xD1);
    Picture p{};
    ASSERT_EQ(loadBytes(file, "r.jpg", &p), 1);
    Bytes wrong = file;
    wrong[markers[1]] = 0xD2;
    EXPECT_EQ(loadBytes(wrong, "r.jpg", &p), 0);
    Bytes other = file;
    other[markers[1]] = 0xE0;
    EXPECT_EQ(loadBytes(other, "r.jpg", &p), 0);
}

// Offset of the first segment with the marker.
size_t findSegment(const Bytes &file, uint8_t marker)
{
    size_t p = 2;
    while (p + 4 <= file.size() && file[p] == 0xFF) {
        if (file[p + 1] == marker)
            return p;
        p += 2 + static_cast<size_t>(file[p + 2] << 8 | file[p + 3]);
    }
    return 0;
}

TEST_F(JpegTest, MalformedFilesFail)
{
    Bytes good = encodeJpeg(photo(32, 32), 32, 32, EncodeOptions{});
    size_t sof = findSegment(good, 0xC0), dht = findSegment(good, 0xC4), dqt = findSegment(good, 0xDB),
           sos = findSegment(good, 0xDA);
    ASSERT_TRUE(sof && dht && dqt && sos);
    std::vector<std::pair<std::string, Bytes>> files;
    auto edit = [&](const char *what, auto change) {
        Bytes f = good;
        change(f);
        files.push_back({what, f});
    };
    for (size_t cut : {size_t{1}, size_t{3}, sof + 5, dht + 20, sos + 6, sos + 40, good.size() / 2, good.size() - 30})
        edit(("truncated at " + std::to_string(cut)).c_str(), [cut](Bytes &f) { f.resize(cut); });
    edit("no start marker", [](Bytes &f) { f[1] = 0xD9; });
    edit("segment without 0xFF", [&](Bytes &f) { f[dqt] = 0x12; });
    edit("segment length past end", [&](Bytes &f) { f[dqt + 2] = 0xFF; f[dqt + 3] = 0xFF; });
    edit("segment length 0", [&](Bytes &f) { f[dqt + 2] = 0; f[dqt + 3] = 0; });
    edit("quant index 3", [&](Bytes &f) { f[dqt + 4] = 3; });
    edit("quant 16-bit", [&](Bytes &f) { f[dqt + 4] = 0x10; });
    edit("huffman index 5", [&](Bytes &f) { f[dht + 4] = 0x05; });
    edit("huffman counts too many", [&](Bytes &f) { f[dht + 5 + 15] = 0xFF; });
    edit("huffman codes overfull", [&](Bytes &f) { f[dht + 5] = 3; });
    edit("frame with 4 components", [&](Bytes &f) { f[sof + 9] = 4; });
    edit("frame quant index 3", [&](Bytes &f) { f[sof + 12] = 3; });
    edit("luma sampling 3x1", [&](Bytes &f) { f[sof + 11] = 0x31; });
    edit("chroma sampling 2x2", [&](Bytes &f) { f[sof + 14] = 0x22; });
    edit("width above maximum", [&](Bytes &f) { f[sof + 7] = 0xFF; f[sof + 8] = 0xFF; });
    edit("height 0", [&](Bytes &f) { f[sof + 5] = 0; f[sof + 6] = 0; });
    edit("scan with 1 component", [&](Bytes &f) { f[sos + 4] = 1; });
    edit("scan table index 5", [&](Bytes &f) { f[sos + 6] = 0x55; });
    edit("scan uses undefined table", [&](Bytes &f) { f[sos + 6] = 0x33; });
    edit("scan before frame", [&](Bytes &f) { f[sof + 1] = 0xC2; });
    {
        EncodeOptions grey;
        grey.components = 1;
        files.push_back({"grey", encodeJpeg(photo(16, 16), 16, 16, grey)});
        EncodeOptions progressive;
        progressive.progressive = true;
        files.push_back({"progressive", encodeJpeg(photo(16, 16), 16, 16, progressive)});
    }
    for (auto &entry : files) {
        Picture p{};
        EXPECT_EQ(loadBytes(entry.second, "bad.jpg", &p), 0) << entry.first;
        EXPECT_EQ(loadBytesFromStream(entry.second, "bad.jpg", &p), 0) << entry.first;
    }
    // Flipped bytes in the entropy-coded data: any result, no fault.
    uint32_t seed = 99;
    for (int trial = 0; trial < 200; ++trial) {
        Bytes f = good;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1103515245u + 12345u;
            size_t at = sos + 14 + (seed >> 8) % (f.size() - sos - 16);
            f[at] ^= static_cast<uint8_t>(1u << ((seed >> 4) & 7));
        }
        Picture p{};
        loadBytes(f, "flip.jpg", &p);
    }
    Picture p{};
    EXPECT_EQ(readJpeg(nullptr, &p, 10), 0);
}

// A file of our own making: a unit quantisation table, a frame of width x 8
// pixels with three components sampled 1x1 and the given entropy-coded data.
// Without a table segment the default Huffman tables serve (luma tables 0,
// chroma 1); a given segment defines tables 0, which every component uses.
Bytes handMadeJpeg(uint8_t width, const Bytes &data, const Bytes &huffmanSegment = {})
{
    Bytes file = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    file.insert(file.end(), 64, 1);
    Bytes sof = {0xFF, 0xC0, 0, 17, 8, 0, 8, 0, width, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
    file.insert(file.end(), sof.begin(), sof.end());
    file.insert(file.end(), huffmanSegment.begin(), huffmanSegment.end());
    uint8_t chroma = huffmanSegment.empty() ? 0x11 : 0x00;
    Bytes sos = {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, chroma, 3, chroma, 0, 63, 0};
    file.insert(file.end(), sos.begin(), sos.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Entropy-coded bytes from a string of '0' and '1' (spaces ignored): padded
// with ones, every 0xFF followed by a stuffed 0x00, then the end marker.
Bytes entropyBits(const std::string &bits)
{
    Bytes out;
    int value = 0, count = 0;
    auto put = [&](int bit) {
        value = value << 1 | bit;
        if (++count == 8) {
            out.push_back(static_cast<uint8_t>(value));
            if (value == 0xFF)
                out.push_back(0x00);
            value = 0;
            count = 0;
        }
    };
    for (char ch : bits) {
        if (ch == '0' || ch == '1')
            put(ch - '0');
    }
    while (count != 0)
        put(1);
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

TEST(JpegDecoder, DefaultTablesAndDcOnlyBlock)
{
    // Hand-made entropy data through the decoder with a unit quantisation table.
    JpegContext c;
    std::memset(&c, 0, sizeof c);
    // Entropy data with the default tables: luma DC category 6 (1110) with
    // the value 40 (101000), end of block (1010); each chroma block DC 0 (00)
    // and end of block (00); padded with ones.
    Bytes header = handMadeJpeg(8, {0xEA, 0x28, 0x03, 0xFF, 0xD9});
    ASSERT_EQ(jpegParseHeader(&c, header.data(), static_cast<int64_t>(header.size())), 0);
    uint8_t out[8 * 8 * 3];
    ASSERT_EQ(jpegDecode(&c, 3, out), 0);
    // DC 40 with unit quantisation: every sample 128 + 40 / 8 = 133; chroma 128.
    for (int i = 0; i < 64; ++i) {
        int Y = 133;
        EXPECT_EQ(out[i * 3], std::clamp((Y * 1024 + 1436 * 128 - 183296) >> 10, 0, 255));
        EXPECT_EQ(out[i * 3 + 2], std::clamp((Y * 1024 + 1815 * 128 - 231808) >> 10, 0, 255));
    }
}

// An AC symbol of size 0 whose run is neither 0 (end of block) nor 15
// (sixteen zeros) stands for nothing: the block goes on at the same
// position, and the coefficient coded after it lands where it would without
// it. With unit quantisation and neutral chroma every pixel's red, green
// and blue are the luma sample, compared with the exact inverse transform.
TEST(JpegDecoder, SizeZeroSymbolWithAnotherRunChangesNothing)
{
    // DC table 0: symbol 0 (code 0). AC table 0: end of block 00, 0x10 01,
    // 0x08 10 (run 0, size 8), 0x50 110, 0x18 111 (run 1, size 8).
    Bytes tables = {0xFF, 0xC4, 0, 2 + 17 + 1 + 17 + 5,
                    0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
                    0x10, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0x08, 0x50, 0x18};
    const std::string chroma = "0 00 0 00"; // Cb and Cr: DC 0, end of block
    struct Case {
        const char *what;
        std::string luma;  // DC 0, then the AC symbols
        int zigzag;        // where the coefficient 200 must land
    } cases[] = {
        {"0x10 before a coefficient of run 0", "0 01 10 11001000 00", 1},
        {"0x50 and 0x10 before a coefficient of run 1", "0 110 01 111 11001000 00", 2},
        {"0x10 after a coefficient, before another", "0 10 11001000 01 111 11001000 00", -1},
    };
    const int kNatural[3] = {0, 1, 8}; // natural positions of zig-zag 0..2
    for (const Case &k : cases) {
        Bytes file = handMadeJpeg(8, entropyBits(k.luma + chroma), tables);
        JpegContext c;
        std::memset(&c, 0, sizeof c);
        ASSERT_EQ(jpegParseHeader(&c, file.data(), static_cast<int64_t>(file.size())), 0) << k.what;
        uint8_t out[8 * 8 * 3];
        ASSERT_EQ(jpegDecode(&c, 3, out), 0) << k.what;
        // Coefficients in natural order: 200 at the case's position, or (last
        // case) at zig-zag 1 and 3 (natural 1 and 16).
        double coefficient[64] = {};
        if (k.zigzag >= 0) {
            coefficient[kNatural[k.zigzag]] = 200;
        } else {
            coefficient[1] = 200;
            coefficient[16] = 200;
        }
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                double sum = 0;
                for (int v = 0; v < 8; ++v) {
                    for (int u = 0; u < 8; ++u) {
                        double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
                        sum += cu * cv * coefficient[v * 8 + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
                               std::cos((2 * y + 1) * v * M_PI / 16);
                    }
                }
                int expected = std::clamp(128 + static_cast<int>(std::lround(sum / 4)), 0, 255);
                const uint8_t *pixel = out + (y * 8 + x) * 3;
                EXPECT_EQ(pixel[0], pixel[1]) << k.what;
                EXPECT_EQ(pixel[0], pixel[2]) << k.what;
                EXPECT_NEAR(pixel[0], expected, 1) << k.what << " at " << x << ", " << y;
            }
        }
    }
}

// Entropy data that ends before the scan's last block fails as data that
// ran out, whatever follows the cut: a marker stops the reading, and no bit
// past it counts.
TEST(JpegDecoder, AScanCutBeforeItsLastBlockFails)
{
    // Each 8 x 8 MCU with DC 0 and end of block everywhere: 00 1010 00 00 00 00.
    struct Case {
        const char *what;
        uint8_t width;
        Bytes data;
        int result;
    } cases[] = {
        {"two MCUs", 16, {0x28, 0x00, 0xA0, 0x0F, 0xFF, 0xD9}, 0},
        {"one of two MCUs, then the end marker", 16, {0x28, 0x03, 0xFF, 0xD9}, -5},
        {"one of two MCUs, then a comment", 16, {0x28, 0x03, 0xFF, 0xFE, 0, 4, 'h', 'i', 0xFF, 0xD9}, -5},
        {"one of two MCUs, then a restart marker", 16, {0x28, 0x03, 0xFF, 0xD0, 0x28, 0x03, 0xFF, 0xD9}, -5},
        {"one of two MCUs, then nothing", 16, {0x28, 0x03}, -5},
        {"a block cut inside", 8, {0x28, 0xFF, 0xD9}, -5},
    };
    for (const Case &k : cases) {
        Bytes file = handMadeJpeg(k.width, k.data);
        JpegContext c;
        std::memset(&c, 0, sizeof c);
        ASSERT_EQ(jpegParseHeader(&c, file.data(), static_cast<int64_t>(file.size())), 0) << k.what;
        uint8_t out[16 * 8 * 3];
        EXPECT_EQ(jpegDecode(&c, 3, out), k.result) << k.what;
    }
}

// The same with files from the encoder: the scan cut halfway with a marker
// after the cut, and an interval of a restart file cut short before its
// marker, fail to load.
TEST_F(JpegTest, ScanCutShortFailsWhateverMarkerFollows)
{
    Bytes good = encodeJpeg(photo(64, 64), 64, 64, EncodeOptions{});
    size_t sos = findSegment(good, 0xDA);
    ASSERT_NE(sos, 0u);
    size_t dataStart = sos + 2 + static_cast<size_t>(good[sos + 2] << 8 | good[sos + 3]);
    size_t half = dataStart + (good.size() - 2 - dataStart) / 2;
    Picture p{};
    ASSERT_EQ(loadBytes(good, "g.jpg", &p), 1);
    for (const Bytes &tail : {Bytes{0xFF, 0xD9}, Bytes{0xFF, 0xFE, 0, 3, 'x', 0xFF, 0xD9}}) {
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(half));
        // Keep a stuffed 0xFF whole.
        if (cut.back() == 0xFF)
            cut.push_back(0x00);
        cut.insert(cut.end(), tail.begin(), tail.end());
        EXPECT_EQ(loadBytes(cut, "cut.jpg", &p), 0);
        EXPECT_EQ(loadBytesFromStream(cut, "cut.jpg", &p), 0);
    }
    EncodeOptions o;
    o.restartInterval = 4;
    Bytes restarts = encodeJpeg(photo(64, 64), 64, 64, o);
    std::vector<size_t> markers = restartMarkers(restarts);
    ASSERT_GE(markers.size(), 2u);
    ASSERT_EQ(loadBytes(restarts, "r.jpg", &p), 1);
    // Drop the last two bytes of the second interval, before its RST1.
    size_t rst1 = markers[1] - 1;
    ASSERT_GT(rst1 - 2, markers[0]);
    Bytes shortened = restarts;
    shortened.erase(shortened.begin() + static_cast<std::ptrdiff_t>(rst1 - 2),
                    shortened.begin() + static_cast<std::ptrdiff_t>(rst1));
    EXPECT_EQ(loadBytes(shortened, "r.jpg", &p), 0);
}

} // namespace
