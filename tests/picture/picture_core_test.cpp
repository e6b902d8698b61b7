/*
 * Exercises the picture library's core through its public calls and the shared picLibState: sizing
 * and laying out the library's memory, choosing a reader from a path's extension, converting
 * between pixel types and picture classes, restoring, importing caller pixels, adopting buffers,
 * resizing, swapping blocks and box blurring. Most tests build a Picture over caller-owned bytes
 * with importPicture and hand it to picImport or picAdoptBuffers, which places its pixels in the
 * library's buffers. Each test then calls one operation and compares the bytes it leaves.
 * Conversions and resizes leave the previous pixels at the start of the work buffer, which is what
 * picRestore brings back, so a restore follows one of them. Tests that need bigger pictures call
 * initLibrary first to resize the buffers.
 */
#include <cstring>

#include "picture/picture_local.h"
#include "picture_test_util.h"

namespace {

using pictest::Bytes;
using pictest::PictureTest;

// A picture described in the caller's memory and taken into the library.
Picture importPicture(int32_t type, int32_t width, int32_t height, int32_t bpp, uint8_t *pixels,
                      uint8_t *palette = nullptr)
{
    // Value-initialising zeroes every field not set below; depth is always 1, and the palette
    // stays null unless the caller passes one.
    Picture p{};
    p.pixelType = type;
    p.width = width;
    p.height = height;
    p.depth = 1;
    p.bytesPerPixel = bpp;
    p.pixels = pixels;
    p.palette = palette;
    return p;
}

TEST_F(PictureTest, MemorySizeAndBufferLayout)
{
    // With 100 x 30 pixels of 3 bytes the expected size is two buffers of 9000 bytes plus 64
    // spare, 18064 in all; the spare bytes give room for the 32-byte alignment checked further
    // down.
    PicLibConfig c{100, 30, 3, 0, nullptr};
    ASSERT_EQ(picComputeMemorySize(&c), 1);
    EXPECT_EQ(c.memorySize, 2 * 100 * 30 * 3 + 64);
    EXPECT_EQ(picComputeMemorySize(nullptr), 0);
    // A 65536 x 65536 x 4 configuration is too large and must be refused with 0 rather than
    // produce a size.
    PicLibConfig huge{65536, 65536, 4, 0, nullptr};
    EXPECT_EQ(picComputeMemorySize(&huge), 0);
    // picInit without a config fails with 0; each successful call in the loop below points
    // picLibState's two buffers into the given block.
    EXPECT_EQ(picInit(nullptr), 0);

    // A buffer size that is not a multiple of 32 must not make the two
    // buffers overlap, at any alignment of the block.
    std::vector<uint8_t> block(static_cast<size_t>(c.memorySize) + 64);
    // Shifts 0, 7, 14, 21 and 28 start the block at different offsets from 32-byte alignment; 101
    // x 3 x 1 gives 303-byte buffers and a memorySize of 2 * 303 + 64 = 670, so neither buffer
    // size is a multiple of 32.
    for (int shift = 0; shift < 32; shift += 7) {
        PicLibConfig k{101, 3, 1, 0, nullptr};
        picComputeMemorySize(&k);
        k.memoryBase = block.data() + shift;
        ASSERT_EQ(picInit(&k), 1);
        uintptr_t base = reinterpret_cast<uintptr_t>(k.memoryBase);
        uintptr_t load = reinterpret_cast<uintptr_t>(picLibState.loadBuffer);
        uintptr_t work = reinterpret_cast<uintptr_t>(picLibState.workBuffer);
        EXPECT_EQ(load % 32, 0u);
        EXPECT_EQ(work % 32, 0u);
        // The load buffer lies past the block's start after rounding up, the work buffer begins no
        // earlier than the end of the load buffer's 303 bytes, and the work buffer's own 303 bytes
        // end inside the 670 that memorySize describes.
        EXPECT_GT(load, base);
        EXPECT_GE(work, load + 303);
        EXPECT_LE(work + 303, base + static_cast<uintptr_t>(k.memorySize));
        // picGetConfig hands back the config picInit took, including the caller's unaligned base
        // rather than a buffer address.
        PicLibConfig out{};
        picGetConfig(&out);
        EXPECT_EQ(out.maxWidth, 101);
        EXPECT_EQ(out.memoryBase, k.memoryBase);
    }
}

TEST_F(PictureTest, ReaderIsChosenByExtension)
{
    struct Case {
        const char *path;
        bool stream;
        int32_t code; // 0: no extension matched (code left as it was)
    };
    // Upper-case and lower-case extensions match but mixed case does not. "pic.tga.bmp" is read as
    // TGA and "x.bmp.gif" as GIF, so neither the first nor the last extension alone decides. The
    // file form takes .xbx but not .xpr for the XPR reader, and the stream form the reverse.
    const Case cases[] = {
        {"dir/brick.TGA", false, PIC_FORMAT_TGA}, {"brick.Tga", false, 0},
        {"pic.tga.bmp", false, PIC_FORMAT_TGA},   {"x.bmp.gif", false, PIC_FORMAT_GIF},
        {"a.sp3", false, PIC_FORMAT_SP3},         {"a.pvr", false, PIC_FORMAT_PVR},
        {"a.png", false, PIC_FORMAT_PNG},         {"a.JPG", false, PIC_FORMAT_JPEG},
        {"a.xbx", false, PIC_FORMAT_XPR},         {"a.xpr", false, 0},
        {"a.xpr", true, PIC_FORMAT_XPR},          {"a.xbx", true, 0},
        {"a.ktx", true, PIC_FORMAT_KTX},          {"a.dds", true, PIC_FORMAT_DDS},
    };
    // Three bytes are too short for any reader, so every load fails with 0, yet the fields checked
    // below must still be set for the chosen reader.
    Bytes junk = {1, 2, 3};
    for (const Case &c : cases) {
        Picture p{};
        // -7 marks formatCode as untouched: a path whose extension matches nothing must leave it
        // as it was.
        p.formatCode = -7;
        int result = c.stream ? loadBytesFromStream(junk, c.path, &p) : loadBytes(junk, c.path, &p);
        EXPECT_EQ(result, 0) << c.path;
        EXPECT_EQ(p.formatCode, c.code == 0 ? -7 : c.code) << c.path;
        // Even after a failed read the picture's pixels point at the library's load buffer and its
        // depth is 1.
        EXPECT_EQ(p.pixels, picLibState.loadBuffer) << c.path;
        EXPECT_EQ(p.depth, 1);
    }
    Picture p{};
    // A null path or a null picture is rejected with 0 by both the file and the stream load.
    EXPECT_EQ(picLoad(nullptr, &p, 0, 0), 0);
    EXPECT_EQ(picLoad("a.tga", nullptr, 0, 0), 0);
    EXPECT_EQ(picLoadFromStream("a.tga", nullptr, 0, &p, 0, 0), 0);
}

TEST_F(PictureTest, TheSixteenDirectConversions)
{
    // Only entry 1 is set, to red 10, green 20, blue 30; every source below encodes that one
    // colour, so all sixteen results come from the same values.
    uint8_t palette[768] = {};
    palette[3] = 10;
    palette[4] = 20;
    palette[5] = 30;
    struct Case {
        int32_t from;
        int32_t bpp;
        Bytes source;
        int32_t pictureClass;
        Bytes expected;
    };
    // In 1555 each channel keeps its top five bits: 1 << 10 | 2 << 5 | 3 = 0x0443, stored low byte
    // first as 0x43, 0x04. In 565 green keeps six: 1 << 11 | 5 << 5 | 3 = 0x08A3. Widening shifts
    // back left, so 1555's red 1 becomes 8 and 565's green 5 becomes 20; 1555 to 565 doubles green
    // 2 to 4, giving 0x0883. The top bit of 0x8443 is ignored. A 24-bit result is red, green,
    // blue; a 32-bit one is blue, green, red and alpha 255, with source alpha 77 dropped.
    const Case cases[] = {
        {PIC_TYPE_INDEX8, 1, {1}, PIC_CLASS_1555, {0x43, 0x04}},
        {PIC_TYPE_INDEX8, 1, {1}, PIC_CLASS_565, {0xA3, 0x08}},
        {PIC_TYPE_INDEX8, 1, {1}, PIC_CLASS_24BIT, {10, 20, 30}},
        {PIC_TYPE_INDEX8, 1, {1}, PIC_CLASS_32BIT, {30, 20, 10, 255}},
        {PIC_TYPE_RGB565, 2, {0xA3, 0x08}, PIC_CLASS_1555, {0x43, 0x04}},
        {PIC_TYPE_RGB24, 3, {10, 20, 30}, PIC_CLASS_1555, {0x43, 0x04}},
        {PIC_TYPE_BGRA32, 4, {30, 20, 10, 77}, PIC_CLASS_1555, {0x43, 0x04}},
        {PIC_TYPE_RGB1555, 2, {0x43, 0x84}, PIC_CLASS_565, {0x83, 0x08}},
        {PIC_TYPE_RGB24, 3, {10, 20, 30}, PIC_CLASS_565, {0xA3, 0x08}},
        {PIC_TYPE_BGRA32, 4, {30, 20, 10, 77}, PIC_CLASS_565, {0xA3, 0x08}},
        {PIC_TYPE_RGB1555, 2, {0x43, 0x84}, PIC_CLASS_24BIT, {8, 16, 24}},
        {PIC_TYPE_RGB565, 2, {0xA3, 0x08}, PIC_CLASS_24BIT, {8, 20, 24}},
        {PIC_TYPE_BGRA32, 4, {30, 20, 10, 77}, PIC_CLASS_24BIT, {10, 20, 30}},
        {PIC_TYPE_RGB1555, 2, {0x43, 0x84}, PIC_CLASS_32BIT, {24, 16, 8, 255}},
        {PIC_TYPE_RGB565, 2, {0xA3, 0x08}, PIC_CLASS_32BIT, {24, 20, 8, 255}},
        {PIC_TYPE_RGB24, 3, {10, 20, 30}, PIC_CLASS_32BIT, {30, 20, 10, 255}},
    };
    for (const Case &c : cases) {
        Bytes src = c.source;
        // Only the three lowest pixel type numbers get the palette; importing with PIC_CLASS_KEEP
        // takes the pixels in unchanged, so picConvert does the whole conversion.
        Picture p = importPicture(c.from, 1, 1, c.bpp, src.data(), c.from <= 3 ? palette : nullptr);
        ASSERT_EQ(picImport("one.raw", &p, PIC_CLASS_KEEP, 0), 1);
        ASSERT_EQ(picConvert(&p, c.pictureClass), 1) << c.from << "->" << c.pictureClass;
        EXPECT_EQ(pictest::pixelBytes(p, c.expected.size()), c.expected) << c.from << "->" << c.pictureClass;
        EXPECT_EQ(p.bytesPerPixel, static_cast<int32_t>(c.expected.size()));
        // After any of these conversions the picture carries no palette.
        EXPECT_EQ(p.palette, nullptr);
        // The source waits at the start of the work buffer for picRestore.
        EXPECT_EQ(Bytes(picLibState.workBuffer, picLibState.workBuffer + c.source.size()), c.source);
    }
    // Type-1 and grey sources read two nibbles per byte / through the palette.
    uint8_t nibbles[1] = {0x10};
    // The byte 0x10 holds two 4-bit pixels, the high nibble first: index 1 then index 0, giving
    // the 24-bit colours of entries 1 and 0.
    Picture four = importPicture(PIC_TYPE_INDEX4, 2, 1, 1, nibbles, palette);
    ASSERT_EQ(picImport("four.raw", &four, PIC_CLASS_24BIT, 0), 1);
    EXPECT_EQ(pictest::pixelBytes(four, 6), (Bytes{10, 20, 30, 0, 0, 0}));
    uint8_t grey[1] = {77};
    // A grey picture is imported without a palette; grey 77 becomes 77 in blue, green and red,
    // with alpha 255.
    Picture g = importPicture(PIC_TYPE_GREY8, 1, 1, 1, grey);
    ASSERT_EQ(picImport("grey.raw", &g, PIC_CLASS_32BIT, 0), 1);
    EXPECT_EQ(pictest::pixelBytes(g, 4), (Bytes{77, 77, 77, 255}));
}

// Builds a 4 x 4 picture of the type in the library (compressed types from
// zeroed data), ready for a conversion.
Picture makeSource(int32_t type, Bytes *storage)
{
    // Bytes per pixel, indexed by pixel type 0 to 13; every buffer is 64 bytes, enough for 4 x 4
    // pixels at up to 4 bytes each.
    static const int kBpp[14] = {0, 1, 1, 1, 2, 2, 3, 4, 1, 1, 1, 1, 1, 1};
    storage->assign(4 * 4 * 4, 0);
    // Bytes are i * 37 truncated to 8 bits, not zeros, so every conversion sees varied values.
    for (size_t i = 0; i < storage->size(); ++i)
        (*storage)[i] = static_cast<uint8_t>(i * 37);
    Picture p = importPicture(type, 4, 4, kBpp[type], storage->data());
    return p;
}

TEST_F(PictureTest, ConversionMatrix)
{
    initLibrary(512, 512, 4); // room for the colour reduction's tables
    const int F = -1;         // fails
    const int S = 0;          // keeps its type
    // Rows: pixel type 1..13; columns: classes 1..7; the resulting type.
    const int expected[13][7] = {
        {S, 2, 4, 5, 6, 7, 10},  {1, S, 4, 5, 6, 7, 10}, {1, S, 4, 5, 6, 7, 10}, {1, 2, S, 5, 6, 7, 10},
        {1, 2, 4, S, 6, 7, 10},  {1, 2, 4, 5, S, 7, 10}, {1, 2, 4, 5, 6, S, 10}, {1, 2, 4, 5, 6, 7, F},
        {1, 2, 4, 5, 6, 7, F},   {1, 2, 4, 5, 6, 7, S},  {F, F, F, F, F, F, F},  {F, F, F, F, F, F, F},
        {1, 2, 4, 5, 6, 7, F},
    };
    // For each source type the colour count after picConvert is the same in every column, failed
    // conversions included; only types 11 and 12, which fail for every class, keep the 123 set
    // before the call.
    const uint32_t counts[13] = {16, 256, 256, 32768, 65536, 16000000, 4000000000u, 4000000000u,
                                 4000000000u, 4000000000u, 123, 123, 4000000000u};
    for (int type = 1; type <= 13; ++type) {
        for (int cls = 1; cls <= 7; ++cls) {
            Bytes storage;
            Picture p = makeSource(type, &storage);
            // A fresh source for each cell keeps one conversion from feeding the next; adopting
            // puts its 64 bytes in the library's buffers where picConvert works.
            ASSERT_EQ(picAdoptBuffers(&p), 1) << type;
            p.colourCount = 123;
            int want = expected[type - 1][cls - 1];
            int result = picConvert(&p, cls);
            EXPECT_EQ(result, want == F ? 0 : 1) << "type " << type << " class " << cls;
            EXPECT_EQ(p.colourCount, counts[type - 1]) << "type " << type << " class " << cls;
            // A failed conversion must leave pixelType as it was; S marks a class the type already
            // belongs to, so the type stays.
            if (want == F)
                EXPECT_EQ(p.pixelType, type);
            else
                EXPECT_EQ(p.pixelType, want == S ? type : want) << "type " << type << " class " << cls;
        }
    }
    Bytes storage;
    Picture p = makeSource(PIC_TYPE_RGB24, &storage);
    picAdoptBuffers(&p);
    // Classes outside 1 to 7, such as 8 or -1, are refused; PIC_CLASS_KEEP succeeds and still
    // leaves a copy of the current pixels in the work buffer, 48 bytes for 4 x 4 RGB24.
    EXPECT_EQ(picConvert(&p, 8), 0);
    EXPECT_EQ(picConvert(&p, -1), 0);
    EXPECT_EQ(picConvert(&p, PIC_CLASS_KEEP), 1);
    EXPECT_EQ(Bytes(picLibState.workBuffer, picLibState.workBuffer + 48), Bytes(p.pixels, p.pixels + 48));
    // A zeroed picture and a null pointer both fail with 0.
    Picture empty{};
    EXPECT_EQ(picConvert(&empty, PIC_CLASS_24BIT), 0);
    EXPECT_EQ(picConvert(nullptr, PIC_CLASS_24BIT), 0);
}

TEST_F(PictureTest, ConversionThatDoesNotFitLeavesThePicture)
{
    initLibrary(16, 16, 2); // 512-byte buffers
    Bytes pixels(16 * 16 * 2, 0x55);
    Picture p = importPicture(PIC_TYPE_RGB565, 16, 16, 2, pixels.data());
    ASSERT_EQ(picImport("a.raw", &p, PIC_CLASS_KEEP, 0), 1);
    // The 16 x 16 RGB565 picture fills all 512 bytes of a buffer; its 32-bit form would need 1024,
    // so picConvert fails and type, bytes per pixel, colour count and every pixel byte stay as
    // imported.
    EXPECT_EQ(picConvert(&p, PIC_CLASS_32BIT), 0);
    EXPECT_EQ(p.pixelType, PIC_TYPE_RGB565);
    EXPECT_EQ(p.bytesPerPixel, 2);
    EXPECT_EQ(p.colourCount, 65536u);
    EXPECT_EQ(pictest::pixelBytes(p, 512), pixels);
}

TEST_F(PictureTest, RestoreUndoesConversionAndResize)
{
    uint8_t palette[768];
    // Entry n has red 3n, green 3n + 1 and blue 3n + 2.
    for (int i = 0; i < 768; ++i)
        palette[i] = static_cast<uint8_t>(i);
    Bytes pixels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Picture p = importPicture(PIC_TYPE_INDEX8, 4, 4, 1, pixels.data(), palette);
    ASSERT_EQ(picImport("a.raw", &p, PIC_CLASS_KEEP, 0), 1);
    // The palette pointer right after import, kept to check that restore brings back this same
    // pointer.
    uint8_t *libraryPalette = p.palette;
    ASSERT_EQ(picConvert(&p, PIC_CLASS_32BIT), 1);
    EXPECT_EQ(p.pixelType, PIC_TYPE_BGRA32);
    EXPECT_EQ(p.pixels[4], 5); // entry 1 = (3, 4, 5) as blue 5, green 4, red 3
    // picRestore brings back the pixels the conversion left in the work buffer: the type, that
    // palette pointer and all 16 index bytes return.
    picRestore(&p);
    EXPECT_EQ(p.pixelType, PIC_TYPE_INDEX8);
    EXPECT_EQ(p.palette, libraryPalette);
    EXPECT_EQ(pictest::pixelBytes(p, 16), pixels);

    // A resize to 8 x 8 is undone the same way, returning width 4 and the original bytes; a null
    // picture is tolerated by picRestore.
    ASSERT_EQ(picResize(&p, 8, 8, 1), 1);
    EXPECT_EQ(p.width, 8);
    picRestore(&p);
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(pictest::pixelBytes(p, 16), pixels);
    picRestore(nullptr);
}

TEST_F(PictureTest, ImportAndAdopt)
{
    Bytes grey = {0, 100, 200, 255};
    Picture g = importPicture(PIC_TYPE_GREY8, 2, 2, 1, grey.data());
    // Import strips the directory from the name and converts the 2 x 2 grey picture to 24-bit,
    // each grey byte repeated three times.
    ASSERT_EQ(picImport("dir/grey.raw", &g, PIC_CLASS_24BIT, 0), 1);
    EXPECT_STREQ(g.name, "grey.raw");
    EXPECT_EQ(pictest::pixelBytes(g, 12), (Bytes{0, 0, 0, 100, 100, 100, 200, 200, 200, 255, 255, 255}));

    // Refusals.
    Picture bad = importPicture(PIC_TYPE_RGB24, 2, 2, 5, grey.data());
    // Refused in turn: 5 bytes per pixel for RGB24, an empty name, a 65 x 64 x 4 picture refused
    // on size alone with null pixels, and PIC_TYPE_NONE.
    EXPECT_EQ(picImport("x", &bad, 0, 0), 0);
    bad = importPicture(PIC_TYPE_RGB24, 2, 2, 3, grey.data());
    EXPECT_EQ(picImport("", &bad, 0, 0), 0);
    bad = importPicture(PIC_TYPE_BGRA32, 65, 64, 4, nullptr);
    EXPECT_EQ(picImport("x", &bad, 0, 0), 0);
    bad = importPicture(PIC_TYPE_NONE, 2, 2, 3, grey.data());
    EXPECT_EQ(picImport("x", &bad, 0, 0), 0);

    // Adopting keeps the depth and checks the size against the load buffer.
    Bytes layers(8 * 8 * 4 * 3, 9);
    Picture a = importPicture(PIC_TYPE_BGRA32, 8, 8, 4, layers.data());
    // Depth 3 makes adoption take 8 x 8 x 4 x 3 = 768 bytes, the last of which must arrive.
    a.depth = 3;
    ASSERT_EQ(picAdoptBuffers(&a), 1);
    EXPECT_EQ(a.depth, 3);
    EXPECT_EQ(a.pixels[8 * 8 * 4 * 3 - 1], 9);
    // 64 x 64 x 4 at depth 2 exceeds the load buffer, so adoption fails.
    Picture big = importPicture(PIC_TYPE_BGRA32, 64, 64, 4, nullptr);
    big.depth = 2;
    EXPECT_EQ(picAdoptBuffers(&big), 0);
    Picture noPalette = importPicture(PIC_TYPE_GREY8, 2, 2, 1, grey.data());
    // A grey picture adopted without a palette gets a grey ramp: entry 200 is 200 in each channel.
    ASSERT_EQ(picAdoptBuffers(&noPalette), 1);
    EXPECT_EQ(noPalette.palette[200 * 3 + 1], 200);
}

TEST_F(PictureTest, ResizeModes)
{
    // Nearest sampling of bytes: every other column.
    Bytes row = {1, 2, 3, 4};
    Picture p = importPicture(PIC_TYPE_INDEX8, 4, 1, 1, row.data());
    uint8_t pal[768] = {};
    p.palette = pal;
    // Indexed pixels are sampled, not averaged: halving 1, 2, 3, 4 keeps source columns 0 and 2.
    ASSERT_EQ(picImport("a", &p, 0, 0), 1);
    ASSERT_EQ(picResize(&p, 2, 1, 1), 1);
    EXPECT_EQ(pictest::pixelBytes(p, 2), (Bytes{1, 3}));

    // A 4-bit picture resized to width 7 becomes 8 wide.
    Bytes nib = {0x12, 0x34};
    // Nibbles 1, 2, 3, 4 stretched to eight pixels repeat each index twice, packed high nibble
    // first as 0x11, 0x22, 0x33, 0x44.
    Picture four = importPicture(PIC_TYPE_INDEX4, 4, 1, 1, nib.data(), pal);
    ASSERT_EQ(picImport("a", &four, 0, 0), 1);
    ASSERT_EQ(picResize(&four, 7, 1, 1), 1);
    EXPECT_EQ(four.width, 8);
    EXPECT_EQ(pictest::pixelBytes(four, 4), (Bytes{0x11, 0x22, 0x33, 0x44}));

    // Box filter: column 0 alone, then columns 0..2 (shared borders).
    Bytes rgb = {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0};
    // Shrinking 4 columns to 2: output 0 averages column 0 alone, 10, and output 1 averages
    // columns 0 to 2, (10 + 20 + 30) / 3 = 20.
    Picture box = importPicture(PIC_TYPE_RGB24, 4, 1, 3, rgb.data());
    ASSERT_EQ(picImport("a", &box, 0, 0), 1);
    ASSERT_EQ(picResize(&box, 2, 1, 1), 1);
    EXPECT_EQ(pictest::pixelBytes(box, 6), (Bytes{10, 0, 0, 20, 0, 0}));

    // Bilinear enlargement with edge repetition past the last column.
    Bytes two = {0, 0, 0, 100, 0, 0};
    // Growing 2 columns to 4, the second output is 75, three quarters of the way from 0 to 100,
    // and the last two are 100 because samples past column 1 repeat it.
    Picture bil = importPicture(PIC_TYPE_RGB24, 2, 1, 3, two.data());
    ASSERT_EQ(picImport("a", &bil, 0, 0), 1);
    ASSERT_EQ(picResize(&bil, 4, 1, 1), 1);
    EXPECT_EQ(pictest::pixelBytes(bil, 12), (Bytes{0, 0, 0, 75, 0, 0, 100, 0, 0, 100, 0, 0}));

    // 48 x 48 grows bilinearly and shrinks by boxes; same size only copies.
    Bytes flat(48 * 48 * 3, 0);
    for (size_t i = 0; i < flat.size(); i += 3) {
        flat[i] = 90;
        flat[i + 1] = 60;
        flat[i + 2] = 30;
    }
    // 64 x 64 x 4 buffers hold the 64 x 64 RGB24 enlargement.
    initLibrary(64, 64, 4);
    // 64 grows, 32 shrinks and 48 keeps the size; a flat colour must survive each unchanged, so
    // any rounding drift in either filter would show.
    for (int size : {64, 32, 48}) {
        Picture f = importPicture(PIC_TYPE_RGB24, 48, 48, 3, flat.data());
        ASSERT_EQ(picImport("a", &f, 0, 0), 1);
        ASSERT_EQ(picResize(&f, size, size, 1), 1) << size;
        EXPECT_EQ(f.width, size);
        for (int i = 0; i < size * size; ++i)
            ASSERT_EQ(Bytes(f.pixels + i * 3, f.pixels + i * 3 + 3), (Bytes{90, 60, 30})) << size << " " << i;
    }
    // After the last, same-size resize the work buffer holds the previous pixels, starting with
    // the flat colour.
    EXPECT_EQ(Bytes(picLibState.workBuffer, picLibState.workBuffer + 3), (Bytes{90, 60, 30}));

    // 32-bit shrink: an all-transparent box gives 0x00FF00FF; alpha weights colour.
    Bytes rgba = {10, 20, 30, 0, 40, 50, 60, 0, 100, 100, 100, 255, 0, 0, 0, 0};
    // Alphas are 0, 0, 255, 0. Output 0 covers column 0 alone, fully transparent, so it becomes
    // blue 255, green 0, red 255, alpha 0. Output 1 covers columns 0 to 2: alpha (0 + 0 + 255) / 3
    // = 85, and as colour is weighted by alpha only column 2's 100 counts.
    Picture t = importPicture(PIC_TYPE_BGRA32, 4, 1, 4, rgba.data());
    ASSERT_EQ(picImport("a", &t, 0, 0), 1);
    ASSERT_EQ(picResize(&t, 2, 1, 1), 1);
    EXPECT_EQ(pictest::pixelBytes(t, 8), (Bytes{255, 0, 255, 0, 100, 100, 100, 85}));

    // Too large for the buffers: refused, nothing changed.
    Picture q = importPicture(PIC_TYPE_BGRA32, 2, 2, 4, rgba.data());
    ASSERT_EQ(picImport("a", &q, 0, 0), 1);
    // 65 x 64 is refused with the width left at 2, and a zero width is refused as well.
    EXPECT_EQ(picResize(&q, 65, 64, 1), 0);
    EXPECT_EQ(q.width, 2);
    EXPECT_EQ(picResize(&q, 0, 4, 1), 0);
    // A compressed DXT1 picture can be adopted but not resized.
    Picture dxt = importPicture(PIC_TYPE_DXT1, 4, 4, 1, nullptr);
    ASSERT_EQ(picAdoptBuffers(&dxt), 1);
    EXPECT_EQ(picResize(&dxt, 8, 8, 1), 0);
}

TEST_F(PictureTest, SwapBlocksEveryStepSize)
{
    // Each length is swapped between buffers of 1s and 2s one byte longer; every byte below the
    // length must be exchanged and the extra byte left alone, length 0 swapping nothing.
    for (int64_t length : {16, 12, 7, 0}) {
        Bytes a(static_cast<size_t>(length) + 1, 1), b(static_cast<size_t>(length) + 1, 2);
        picSwapBlocks(a.data(), b.data(), length);
        for (int64_t i = 0; i < length; ++i) {
            EXPECT_EQ(a[i], 2);
            EXPECT_EQ(b[i], 1);
        }
        EXPECT_EQ(a[length], 1);
        EXPECT_EQ(b[length], 2);
    }
}

TEST_F(PictureTest, BoxBlurKeepsAlphaAndFlatAreas)
{
    Bytes px(8 * 8 * 4);
    // 8 x 8 BGRA with blue 40, green 80, red 120 and an alpha that follows the byte offset; one
    // pixel at (3, 3) then gets blue 240.
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 40;
        px[i + 1] = 80;
        px[i + 2] = 120;
        px[i + 3] = static_cast<uint8_t>(i);
    }
    px[(3 * 8 + 3) * 4] = 240;
    Picture p = importPicture(PIC_TYPE_BGRA32, 8, 8, 4, px.data());
    ASSERT_EQ(picImport("a", &p, 0, 0), 1);
    // Radius 1.5 behaves as a 3 x 3 average: (8 * 40 + 240) / 9 gives 40 + 200 / 9 = 62 in integer
    // terms, the flat corner stays 40 and alpha is left unblurred.
    ASSERT_EQ(picBoxBlur(&p, 1.5f), 1);
    EXPECT_EQ(p.pixels[0], 40);
    EXPECT_EQ(p.pixels[(3 * 8 + 3) * 4], 40 + 200 / 9);
    EXPECT_EQ(p.pixels[(3 * 8 + 3) * 4 + 3], px[(3 * 8 + 3) * 4 + 3]);
}

} // namespace
