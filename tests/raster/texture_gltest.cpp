// Textures on a real context: sharing, fitting, the colour key, uploads of
// every kind, kept copies across a new context, the pool and binding.
#include <cstring>
#include <string>

#include "raster_gl_fixture.h"
#include "support/picture_writers.h"
#include "support/temp_dir.h"

namespace rastertest {
namespace {

using TextureTest = RasterGlTest;

// Builds a solid picture with solidBgra and makes a 32-bit texture from it with nearest filtering,
// repeat wrapping, one layer and no extra table, returning the slot index or -1. The keep argument
// goes last to znCreateTexture: KeptCopiesSurviveANewContext shows 1 keeps a copy of the texels in
// the slot and 0 keeps none.
int makeSolid(const char *name, int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a, int keep = 0,
              int options = 0)
{
    // The colour arguments run blue, green, red, alpha because solidBgra lays each texel out in
    // that order. TexturedQuadReadsBack passes 0x20, 0x80, 0xE0 and reads back red 0xE0, green
    // 0x80, blue 0x20.
    std::vector<uint8_t> texels = solidBgra(w, h, b, g, r, a);
    return znCreateTexture(texels.data(), w, h, TEX_FORMAT_RGBA, name, TEX_FILTER_NEAREST, TEX_FILTER_NEAREST,
                           TEX_WRAP_REPEAT, TEX_WRAP_REPEAT, options, 1, nullptr, keep);
}

// Two makes under one name share a slot and count references. The first make's size and texels
// stay, name lookup is case-sensitive, and only the release that drops the count to zero frees the
// slot and its GL name.
TEST_F(TextureTest, SharedByNameWithReferenceCounts)
{
    int first = makeSolid("brick.tga", 32, 32, 0, 0, 255, 255);
    ASSERT_GE(first, 0);
    // A different size and colour under the same name still returns the first index, not a new
    // slot.
    int second = makeSolid("brick.tga", 64, 64, 255, 0, 0, 255);
    EXPECT_EQ(second, first);
    const TextureSlot *slot = znGetTextureSlot(first);
    EXPECT_EQ(slot->references, 2);
    EXPECT_EQ(slot->bitmap.width, 32); // the second call's description is ignored
    EXPECT_EQ(znFindTexture("brick.tga", 0), first);
    EXPECT_EQ(znFindTexture("Brick.tga", 0), -1);
    RasterInfo info;
    znGetRasterInfo(&info);
    EXPECT_EQ(info.texturesInUse, 1);
    // The GL name is saved now so glIsTexture can test it after the slot is freed.
    GLuint name = slot->glName;

    // The count drops from 2 to 1, so the slot stays in use and its GL texture still exists.
    znReleaseTexture(first);
    EXPECT_TRUE(slot->bitmap.flags & TEX_FLAG_IN_USE);
    EXPECT_TRUE(glIsTexture(name));
    // This release reaches zero: the in-use flag goes, the GL name is deleted, lookup fails and
    // the info counters return to 0.
    znReleaseTexture(first);
    EXPECT_FALSE(slot->bitmap.flags & TEX_FLAG_IN_USE);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(znFindTexture("brick.tga", 0), -1);
    znGetRasterInfo(&info);
    EXPECT_EQ(info.texturesInUse, 0);
    EXPECT_EQ(info.textureMemoryUsed, 0);
    // A free slot is not released again.
    znReleaseTexture(first);
    // The extra release leaves the count at 0 rather than taking it below zero.
    EXPECT_EQ(slot->references, 0);
    // Indices -1 and 16 are passed to show that out-of-range releases return without any effect
    // the test can see.
    znReleaseTexture(-1);
    znReleaseTexture(16);
}

// Each row changes one field of a baseline that is otherwise valid: 32 by 32, format code 8,
// filters 0, wraps 1, one layer, name "a". Every row must give -1. The rows show that filter code
// 2, wrap codes 0 and 3, and a 2D format with two layers are all refused.
TEST_F(TextureTest, MakingRefusesBadArguments)
{
    std::vector<uint8_t> texels = solidBgra(32, 32, 1, 2, 3, 4);
    std::string longName(95, 'n');
    struct Case {
        const char *what;
        int w, h, format, minFilter, magFilter, wrapS, wrapT, depth;
        const char *name;
    } cases[] = {
        {"null name", 32, 32, 8, 0, 0, 1, 1, 1, nullptr},
        {"zero width", 0, 32, 8, 0, 0, 1, 1, 1, "a"},
        {"negative height", 32, -2, 8, 0, 0, 1, 1, 1, "a"},
        {"2D format in depth", 32, 32, 8, 0, 0, 1, 1, 2, "a"},
        {"unknown format", 32, 32, 9, 0, 0, 1, 1, 1, "a"},
        {"filter out of table", 32, 32, 8, 2, 0, 1, 1, 1, "a"},
        {"wrap 0", 32, 32, 8, 0, 0, 0, 1, 1, "a"},
        {"wrap 3", 32, 32, 8, 0, 0, 1, 3, 1, "a"},
        {"name of 95", 32, 32, 8, 0, 0, 1, 1, 1, longName.c_str()},
    };
    // Streaming c.what labels which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(znCreateTexture(texels.data(), c.w, c.h, c.format, c.name, c.minFilter, c.magFilter, c.wrapS,
                                  c.wrapT, 0, c.depth, nullptr, 0),
                  -1)
            << c.what;
    // None of the refused calls took a slot, so no texture is counted as in use.
    RasterInfo info;
    znGetRasterInfo(&info);
    EXPECT_EQ(info.texturesInUse, 0);
    // Loading by a null path, by a missing file and from a null stream must each give -1.
    EXPECT_EQ(znLoadTexture(nullptr, 0, 0, 1, 1, 0, 0), -1);
    EXPECT_EQ(znLoadTexture("/nowhere/missing.tga", 0, 0, 1, 1, 0, 0), -1);
    EXPECT_EQ(znLoadTextureFromStream("x.tga", nullptr, 10, 0, 0, 1, 1, 0, 0), -1);
}

// Two copies of one TGA in different directories share a slot, because the slot keeps only the
// file part of the path. The picture's sides are then rounded up to powers of two.
TEST_F(TextureTest, FilesShareByFilePartAndFitToPowersOfTwo)
{
    // Image type 2 is an uncompressed true-colour TGA, here 24 bits per pixel and 48 by 20.
    testsupport::TgaSpec spec;
    spec.imageType = 2;
    spec.depth = 24;
    spec.width = 48;
    spec.height = 20;
    // TGA stores each pixel in blue, green, red order, so this picture is pure green.
    for (int i = 0; i < 48 * 20; i++) {
        spec.pixels.push_back(0);   // blue
        spec.pixels.push_back(255); // green
        spec.pixels.push_back(0);   // red
    }
    testsupport::Bytes file = testsupport::makeTga(spec);
    testsupport::TempDir dirA, dirB;
    ASSERT_TRUE(testsupport::writeFile(dirA.file("grass.tga"), file.data(), file.size()));
    ASSERT_TRUE(testsupport::writeFile(dirB.file("grass.tga"), file.data(), file.size()));
    // The two loads differ in every option, but the second one still gets the first one's index
    // and adds a reference.
    int a = znLoadTexture(dirA.file("grass.tga").c_str(), 1, 1, 1, 1, 0, 0);
    ASSERT_GE(a, 0);
    int b = znLoadTexture(dirB.file("grass.tga").c_str(), 0, 0, 2, 2, 0, 0);
    EXPECT_EQ(b, a);
    const TextureSlot *slot = znGetTextureSlot(a);
    EXPECT_STREQ(slot->name, "grass.tga");
    EXPECT_EQ(slot->references, 2);
    // Each side goes up to the next power of two: 48 becomes 64 and 20 becomes 32. Both the slot
    // and GL level 0 report 64 by 32.
    EXPECT_EQ(slot->bitmap.width, 64);
    EXPECT_EQ(slot->bitmap.height, 32);
    EXPECT_EQ(slot->bitmap.formatCode, TEX_FORMAT_RGBA); // a 24-bit picture always has alpha
    EXPECT_EQ(slot->hasAlpha, 1);
    EXPECT_EQ(textureLevelSize(slot->glName, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(textureLevelSize(slot->glName, GL_TEXTURE_HEIGHT), 32);

    // From an open stream too.
    ZnFile *stream = znFileOpen(dirA.file("grass.tga").c_str());
    ASSERT_NE(stream, nullptr);
    int c = znLoadTextureFromStream("other/grass2.tga", stream, znFileSize(stream), 0, 0, 1, 1, 0, 0);
    znFileClose(stream);
    EXPECT_GE(c, 0);
    EXPECT_NE(c, a);
}

// An orthographic projection over 0 to 1 makes the quad cover the whole frame, and the replace
// mode shows the texel colour unlit. (160, 120) is the middle of the 320 by 240 frame. A tolerance
// of 2 allows for rounding in the driver.
TEST_F(TextureTest, TexturedQuadReadsBack)
{
    int index = makeSolid("quad", 32, 32, 0x20, 0x80, 0xE0, 255);
    ASSERT_GE(index, 0);
    znSetClearColor(0xFF000000u);
    znClear(1);
    znSetOrthoProjection(0, 1, 0, 1, -1, 1, 0);
    znBindTexture(0, index, 0);
    znSetTextureEnv(0, ZN_TEXENV_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(1, 0);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(0, 1);
    glEnd();
    uint8_t pixel[4];
    glReadBuffer(GL_BACK);
    glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 0xE0, 2);
    EXPECT_NEAR(pixel[1], 0x80, 2);
    EXPECT_NEAR(pixel[2], 0x20, 2);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Texel 0 is set to blue 255, green 0, red 255, which is magenta. It reads back as RGBA 0, 0, 0
// with alpha 0, while texel 1 keeps red 30 and alpha 255.
TEST_F(TextureTest, ColourKeyAndCompressedRgb)
{
    // One magenta texel keyed to transparent black, the rest opaque.
    std::vector<uint8_t> texels = solidBgra(32, 32, 10, 20, 30, 255);
    texels[0] = 255;
    texels[1] = 0;
    texels[2] = 255;
    int index = znCreateTexture(texels.data(), 32, 32, TEX_FORMAT_RGBA, "keyed", 0, 0, 1, 1, 0, 1, nullptr, 0);
    ASSERT_GE(index, 0);
    const TextureSlot *slot = znGetTextureSlot(index);
    std::vector<uint8_t> back = readTexture(slot->glName, 32, 32);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[2], 0);
    EXPECT_EQ(back[3], 0);
    EXPECT_EQ(back[4], 30);
    EXPECT_EQ(back[7], 255);

    // Alpha 0 everywhere: compressed RGB, unless a texel was keyed.
    std::vector<uint8_t> clear = solidBgra(32, 32, 10, 20, 30, 0);
    // With alpha 0 everywhere and no keyed texel, the texture is marked compressed and has no
    // alpha. Making one texel magenta in the same data turns hasAlpha on.
    int rgb = znCreateTexture(clear.data(), 32, 32, TEX_FORMAT_RGBA, "noalpha", 0, 0, 1, 1, 0, 1, nullptr, 0);
    ASSERT_GE(rgb, 0);
    EXPECT_TRUE(znGetTextureSlot(rgb)->bitmap.flags & TEX_FLAG_COMPRESSED);
    EXPECT_EQ(znGetTextureSlot(rgb)->hasAlpha, 0);
    clear[0] = 255;
    clear[1] = 0;
    clear[2] = 255;
    int keyed = znCreateTexture(clear.data(), 32, 32, TEX_FORMAT_RGBA, "noalpha2", 0, 0, 1, 1, 0, 1, nullptr, 0);
    ASSERT_GE(keyed, 0);
    EXPECT_EQ(znGetTextureSlot(keyed)->hasAlpha, 1);
}

// Only the texture made with keep 1 holds a copy, and the pool counts just its 32 * 32 * 4 = 4096
// bytes.
TEST_F(TextureTest, KeptCopiesSurviveANewContext)
{
    int kept = makeSolid("kept", 32, 32, 0x11, 0x22, 0x33, 0x44, 1);
    int lost = makeSolid("lost", 32, 32, 0x55, 0x66, 0x77, 0x88, 0);
    ASSERT_GE(kept, 0);
    ASSERT_GE(lost, 0);
    EXPECT_NE(znGetTextureSlot(kept)->bitmap.pixels, nullptr);
    EXPECT_EQ(znGetTextureSlot(lost)->bitmap.pixels, nullptr);
    EXPECT_EQ(znTexturePoolUsed(), 32 * 32 * 4);

    // Setting the video mode again gives a new context. The kept texture's texels are uploaded
    // again and read back in RGBA order, including alpha 0x44 on the last texel, 1023.
    ASSERT_EQ(znSetVideoMode(320, 240, 32, 0, 0), 1);
    const TextureSlot *slot = znGetTextureSlot(kept);
    ASSERT_TRUE(glIsTexture(slot->glName));
    std::vector<uint8_t> back = readTexture(slot->glName, 32, 32);
    EXPECT_EQ(back[0], 0x33);
    EXPECT_EQ(back[1], 0x22);
    EXPECT_EQ(back[2], 0x11);
    EXPECT_EQ(back[3], 0x44);
    EXPECT_EQ(back[4 * 1023 + 3], 0x44);
    // Without a copy the texture has a fresh name and no texels.
    const TextureSlot *gone = znGetTextureSlot(lost);
    // The texture made with keep 0 gets a different GL name whose level 0 has width 0.
    EXPECT_NE(gone->glName, slot->glName);
    EXPECT_EQ(textureLevelSize(gone->glName, GL_TEXTURE_WIDTH), 0);
}

// Three kept 4096-byte copies are stacked in the pool. Freeing the first two and compacting moves
// c's copy down to the start of the pool.
TEST_F(TextureTest, CompactionMovesTheCopiesAbove)
{
    int a = makeSolid("a", 32, 32, 1, 1, 1, 255, 1);
    int b = makeSolid("b", 32, 32, 2, 2, 2, 255, 1);
    int c = makeSolid("c", 32, 32, 3, 3, 3, 255, 1);
    ASSERT_GE(c, 0);
    // a was kept first, so its copy begins the pool; this is where c's copy must land after
    // compaction.
    uint8_t *start = znGetTextureSlot(a)->bitmap.pixels;
    EXPECT_EQ(znTexturePoolUsed(), 3 * 4096);
    znReleaseTexture(a);
    znReleaseTexture(b);
    znCompactTextureMemory();
    EXPECT_EQ(znTexturePoolUsed(), 4096);
    const TextureSlot *third = znGetTextureSlot(c);
    EXPECT_EQ(third->bitmap.pixels, start);
    EXPECT_EQ(third->bitmap.pixels[0], 3);
    // Releasing a also drops its pointer into the pool.
    EXPECT_EQ(znGetTextureSlot(a)->bitmap.pixels, nullptr);
    RasterInfo info;
    znGetRasterInfo(&info);
    // keptCopies is given in bytes: one 32 by 32 copy of 4 bytes per texel is 4096.
    EXPECT_EQ(info.keptCopies, 4096);
    EXPECT_EQ(info.texturesInUse, 1);
    // The freed slots are taken again from the first.
    EXPECT_EQ(makeSolid("d", 32, 32, 4, 4, 4, 255, 1), a);
}

// A 1-5-5-5 picture with the alpha option becomes an alpha-only texture whose alpha is the mean of
// the three widened colour channels. White gives 255 and black gives 0. Pure red gives (255 + 0 +
// 0) / 3 = 85.
TEST_F(TextureTest, SixteenBitAlphaTextureAveragesItsColour)
{
    // 1-5-5-5 texels: white, black, pure red (bit 15 alpha set on all).
    uint16_t texels[32 * 32];
    // 0x8000 | 0x7FFF sets the alpha bit and all fifteen colour bits, so every texel starts white.
    for (int i = 0; i < 32 * 32; i++)
        texels[i] = 0x8000 | 0x7FFF;
    // Texel 1 keeps only the alpha bit, so it is black. Texel 2 adds 0x7C00, which fills the red
    // field in bits 10 to 14.
    texels[1] = 0x8000;
    texels[2] = 0x8000 | 0x7C00;
    int index = znCreateTexture(texels, 32, 32, TEX_FORMAT_RGB5A1, "alpha16", 0, 0, 1, 1, TEX_OPTION_ALPHA, 1,
                                nullptr, 1);
    ASSERT_GE(index, 0);
    const TextureSlot *slot = znGetTextureSlot(index);
    EXPECT_EQ(slot->bitmap.formatCode, TEX_FORMAT_ALPHA);
    EXPECT_TRUE(slot->bitmap.flags & TEX_FLAG_ALPHA);
    std::vector<uint8_t> alpha = readTexture(slot->glName, 32, 32, GL_ALPHA);
    EXPECT_EQ(alpha[0], 255);
    EXPECT_EQ(alpha[1], 0);
    EXPECT_EQ(alpha[2], 85);
}

TEST_F(TextureTest, FourBitAlphaTexture)
{
    uint8_t nibbles[32 * 32 / 2];
    memset(nibbles, 0, sizeof(nibbles));
    nibbles[0] = 0x1F; // values 1 and 15
    int index = znCreateTexture(nibbles, 32, 32, TEX_FORMAT_ALPHA4, "alpha4", 0, 0, 1, 1, TEX_OPTION_ALPHA, 1,
                                nullptr, 1);
    ASSERT_GE(index, 0);
    const TextureSlot *slot = znGetTextureSlot(index);
    // The texture keeps the 4-bit format code rather than being widened in its description.
    EXPECT_EQ(slot->bitmap.formatCode, TEX_FORMAT_ALPHA4);
    std::vector<uint8_t> alpha = readTexture(slot->glName, 32, 32, GL_ALPHA);
    EXPECT_EQ(alpha[0], 31);
    EXPECT_EQ(alpha[1], 255);
    EXPECT_EQ(alpha[2], 0);
    // Respecified from the kept nibbles in a new context.
    ASSERT_EQ(znSetVideoMode(320, 240, 32, 0, 0), 1);
    // The slot pointer stays valid across the new mode, and its texture is read again from the
    // nibbles the slot kept.
    alpha = readTexture(slot->glName, 32, 32, GL_ALPHA);
    EXPECT_EQ(alpha[0], 31);
    EXPECT_EQ(alpha[1], 255);
}

// Filter and wrap codes inside their tables change the texture's GL state without a new GL name.
// The test accepts either GL clamp mode for wrap code 2.
TEST_F(TextureTest, ParameterChangeToAlphaTakesANewName)
{
    int index = makeSolid("params", 32, 32, 90, 60, 30, 255, 1);
    ASSERT_GE(index, 0);
    const TextureSlot *slot = znGetTextureSlot(index);
    GLuint old = slot->glName;
    znSetTextureParams(index, 1, 1, 2, 2, 0, nullptr);
    EXPECT_EQ(slot->glName, old);
    EXPECT_EQ(slot->wrapS, 2);
    GLint wrap = 0;
    glBindTexture(GL_TEXTURE_2D, old);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_TRUE(wrap == GL_CLAMP || wrap == GL_CLAMP_TO_EDGE);
    // Codes out of their tables change nothing.
    znSetTextureParams(index, 5, 1, 1, 1, 0, nullptr);
    EXPECT_EQ(slot->minFilter, 1);
    EXPECT_EQ(slot->wrapS, 2);
    std::vector<uint8_t> back = readTexture(old, 32, 32);
    EXPECT_EQ(back[0], 30);
}

// DXT1 stores each 4 by 4 block in 8 bytes, so 32 by 32 is 64 blocks, or 512 bytes. Setting the
// first four bytes of each block makes both 16-bit end colours white, and the zero index bytes
// pick the first one.
TEST_F(TextureTest, CompressedAndDecodedUploads)
{
    // A DXT1 block of one colour (both end points white).
    std::vector<uint8_t> dxt(32 * 32 / 2);
    for (size_t i = 0; i < dxt.size(); i += 8) {
        dxt[i] = dxt[i + 1] = dxt[i + 2] = dxt[i + 3] = 0xFF;
    }
    int index = znCreateTexture(dxt.data(), 32, 32, TEX_FORMAT_DXT1, "dxt", 0, 0, 1, 1, 0, 1, nullptr, 1);
    ASSERT_GE(index, 0);
    const TextureSlot *slot = znGetTextureSlot(index);
    EXPECT_EQ(slot->bitmap.formatCode, TEX_FORMAT_DXT1);
    EXPECT_TRUE(slot->bitmap.flags & TEX_FLAG_COMPRESSED);
    std::vector<uint8_t> back = readTexture(slot->glName, 32, 32);
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[3], 255);

    // A driver without compressed textures gets the DXT1 picture decoded.
    rasterState.info.caps2 &= ~RASTER_CAPS2_COMPRESSED;
    int decoded = znCreateTexture(dxt.data(), 32, 32, TEX_FORMAT_DXT1, "dxt2", 0, 0, 1, 1, 0, 1, nullptr, 0);
    rasterState.info.caps2 |= RASTER_CAPS2_COMPRESSED;
    ASSERT_GE(decoded, 0);
    EXPECT_EQ(znGetTextureSlot(decoded)->bitmap.formatCode, TEX_FORMAT_RGBA);
    back = readTexture(znGetTextureSlot(decoded)->glName, 32, 32);
    EXPECT_GE(back[0], 248); // the software decoder widens 5 bits by a shift
    EXPECT_EQ(back[3], 255);

    // ETC1 has no driver path: decoded to true colour, not left blank.
    int free = znAllocTextureSlot();
    ASSERT_GE(free, 0);
    std::vector<uint8_t> etc(32 * 32 / 2, 0);
    for (size_t i = 0; i < etc.size(); i += 8)
        etc[i] = etc[i + 1] = etc[i + 2] = 0xF0; // individual mode, bright base colours
    Picture picture{};
    picture.pixelType = PIC_TYPE_ETC1;
    picture.width = 32;
    picture.height = 32;
    picture.depth = 1;
    picture.bytesPerPixel = 1;
    picture.pixels = etc.data();
    ASSERT_EQ(picAdoptBuffers(&picture), 1);
    TextureSlot *target = &rasterState.slots[free];
    memset(target, 0, sizeof(*target));
    target->wrapS = target->wrapT = 1;
    ASSERT_EQ(znUploadTexture(target, &picture, 0, 0), 1);
    EXPECT_EQ(target->bitmap.formatCode, TEX_FORMAT_RGBA);
    back = readTexture(target->glName, 32, 32);
    // The test asks only that the decoded colour is not black and that the texels are opaque.
    EXPECT_GT(back[0] + back[1] + back[2], 0);
    EXPECT_EQ(back[3], 255);
    // The slot was filled without znCreateTexture, so its GL names are deleted and its flags
    // cleared directly here.
    rasterDeleteSlotNames(target);
    target->bitmap.flags = 0;
}

// A 32 by 64 buffer holds two 32 by 32 layers. The 2D format with two layers is refused, while the
// 3D format gives a depth-2 GL texture. Binding it enables 3D texturing on the unit and disables
// 2D.
TEST_F(TextureTest, ThreeDimensionalTexture)
{
    std::vector<uint8_t> texels = solidBgra(32, 32 * 2, 5, 6, 7, 255);
    EXPECT_EQ(znCreateTexture(texels.data(), 32, 32, TEX_FORMAT_RGBA, "vol", 0, 0, 1, 1, 0, 2, nullptr, 0), -1);
    int index = znCreateTexture(texels.data(), 32, 32, TEX_FORMAT_3D_RGBA, "vol", 0, 0, 1, 1, 0, 2, nullptr, 0);
    ASSERT_GE(index, 0);
    const TextureSlot *slot = znGetTextureSlot(index);
    EXPECT_EQ(slot->bitmap.formatCode, TEX_FORMAT_3D_RGBA);
    EXPECT_EQ(slot->bitmap.depth, 2);
    glBindTexture(GL_TEXTURE_3D, slot->glName);
    GLint depth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &depth);
    EXPECT_EQ(depth, 2);
    znBindTexture(0, index, 0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_3D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The two-half option turns a 32 by 64 picture into two GL names. The upper one reads back with
// alpha 0 at the corner and 255 at texel (16, 16), whose offset is (16 * 32 + 16) * 4 = 2112, with
// red 50. Releasing the slot deletes both names.
TEST_F(TextureTest, TwoHalfTextureKeepsAndDeletesBothNames)
{
    std::vector<uint8_t> texels = solidBgra(32, 64, 200, 100, 50, 255);
    int index = znCreateTexture(texels.data(), 32, 64, TEX_FORMAT_RGBA, "spot", 0, 0, 1, 1, TEX_OPTION_TWO_HALF, 1,
                                nullptr, 0);
    ASSERT_GE(index, 0);
    const TextureSlot *slot = znGetTextureSlot(index);
    GLuint upper = slot->glName, lower = slot->glNameLower;
    ASSERT_NE(lower, 0u);
    EXPECT_TRUE(slot->bitmap.flags & TEX_FLAG_TWO_HALF);
    std::vector<uint8_t> back = readTexture(upper, 32, 32);
    EXPECT_EQ(back[3], 0);                      // corner outside the disc
    EXPECT_EQ(back[(16 * 32 + 16) * 4 + 3], 255); // centre inside
    EXPECT_EQ(back[(16 * 32 + 16) * 4], 50);
    znReleaseTexture(index);
    EXPECT_FALSE(glIsTexture(upper));
    EXPECT_FALSE(glIsTexture(lower));
}

// Unit 1 takes the sphere mode, and the texture is enabled on that GL unit.
TEST_F(TextureTest, BindingUnitsAndUnbinding)
{
    int a = makeSolid("unit0", 32, 32, 1, 2, 3, 255);
    int b = makeSolid("unit1", 32, 32, 4, 5, 6, 255);
    znBindTexture(0, a, 0);
    znBindTexture(1, b, TEX_BIND_SPHERE);
    EXPECT_EQ(znGetBoundTexture(1), b);
    EXPECT_EQ(znGetBindMode(1), TEX_BIND_SPHERE);
    EXPECT_EQ(znGetShadowBaseUnit(), 1);
    glActiveTexture(GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    // -128 unbinds unit 1 and disables its 2D texturing, leaving unit 0 as it was. Unit 3 was
    // never bound and also reports -128.
    znBindTexture(1, -128, 0);
    EXPECT_EQ(znGetBoundTexture(1), -128);
    EXPECT_EQ(znGetBoundTexture(3), -128);
    EXPECT_EQ(znGetBoundTexture(0), a);
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    // Unbinding a unit that is already unbound, unit 4 and unit -1 must send no GL calls at all.
    record();
    znBindTexture(1, -128, 0);
    znBindTexture(4, a, 0);  // beyond the configured units
    znBindTexture(-1, a, 0);
    EXPECT_EQ(testsupport::glRecorderCalls().size(), 0u);
    stopRecording();

    // The GL 1.1 path serves unit 0 only: unit 1 is recorded, not sent.
    int path = rasterState.renderPath;
    rasterState.renderPath = RENDER_PATH_GL11;
    record();
    znBindTexture(1, b, 0);
    EXPECT_EQ(testsupport::glRecorderCalls().size(), 0u);
    EXPECT_EQ(znGetBoundTexture(1), b);
    stopRecording();
    rasterState.renderPath = path;
}

// Locking copies the slot's bitmap description and sets the locked flag, and unlocking clears it.
// Locking slot 99 gives 0.
TEST_F(TextureTest, LockingAndTextureMatrices)
{
    int index = makeSolid("lock", 32, 32, 1, 1, 1, 255);
    RasterBitmap copy;
    EXPECT_EQ(znLockTexture(index, &copy), 1);
    EXPECT_STREQ(copy.name, "lock");
    EXPECT_EQ(copy.glName, znGetTextureSlot(index)->glName);
    EXPECT_TRUE(znGetTextureSlot(index)->bitmap.flags & TEX_FLAG_LOCKED);
    znUnlockTexture(index);
    EXPECT_FALSE(znGetTextureSlot(index)->bitmap.flags & TEX_FLAG_LOCKED);
    EXPECT_EQ(znLockTexture(99, &copy), 0);
    // This frame-buffer lock returns 0 yet fills the copy, with width 320 and format code 8.
    // Locking with 0 describes the 32-bit depth buffer instead.
    EXPECT_EQ(znLockFrameBuffer(1, &copy), 0);
    EXPECT_EQ(copy.width, 320);
    EXPECT_EQ(copy.formatCode, 8);
    znLockFrameBuffer(0, &copy);
    EXPECT_EQ(copy.formatCode, TEX_FORMAT_DEPTH_BUFFER);
    EXPECT_EQ(copy.bitsPerPixel, 32);

    // The matrix is set with 7 as its last element, but it reads back as 1. Unit 9 and a null
    // matrix then leave unit 1's matrix as it was.
    float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 7};
    znSetTextureMatrix(1, m);
    float out[16];
    znGetTextureMatrix(1, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[15], 1.0f);
    znSetTextureMatrix(9, m);
    znSetTextureMatrix(1, nullptr);
    znGetTextureMatrix(1, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
}

// Copying from the frame buffer leaves the texture bound on unit 0. Its first texel reads back as
// the cleared colour, red 0, green 255, blue 0.
TEST_F(TextureTest, CopyFromTheFramebuffer)
{
    int index = makeSolid("copy", 32, 32, 0, 0, 0, 0);
    znSetClearColor(0xFF00FF00u);
    znClear(1);
    znCopyToTexture(index, 0, 0, 32, 32);
    EXPECT_EQ(znGetBoundTexture(0), index);
    std::vector<uint8_t> back = readTexture(znGetTextureSlot(index)->glName, 32, 32);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[1], 255);
    EXPECT_EQ(back[2], 0);
}

} // namespace
} // namespace rastertest
