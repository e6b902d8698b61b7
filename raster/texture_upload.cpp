// Texture upload: size fitting, the GL format of each pixel type, the colour
// key, the 2D, alpha, two-half, cube-map, 3D and compressed variants, the
// re-specification from kept copies, and the texture pool that holds them.
#include <cstring>

#include "picture/picture.h"
#include "picture/pixel_primitives.h"
#include "raster/raster_local.h"

// Turns pictures into GL textures: sizes are snapped to powers of two and clamped to driver
// limits, each pixel type is mapped to a GL format, and 2D, alpha, two-half, cube-map and 3D
// textures are specified through the rgl function table. znUploadTexture picks the variant from
// the option bits, resizes the picture, binds a fresh name and sets parameters, then hands off to
// one upload helper. That helper records the chosen format code and bits per texel in the slot.
// The kept copy size comes from those fields, and a copy of the final texels may be placed on a
// bump pool in rasterState. rasterRespecify later rebuilds a texture from that copy, using the
// format code to pick the same GL path, and znCompactTextureMemory closes gaps left by copies of
// slots no longer in use.
enum { TEXTURE_SIZE_MAX = 8192 };

// Rounds to the nearest power of two, at least 32 and at most TEXTURE_SIZE_MAX; a value exactly
// halfway rounds up. With 40, low stays 32 and 8 < 16 gives 32; with 48, 16 is not below 16 so 64;
// with 100, low becomes 64 and 36 is not below 32 so 128.
int znNearestTextureSize(int value)
{
    if (value > TEXTURE_SIZE_MAX)
        return TEXTURE_SIZE_MAX;
    if (value <= 32)
        return 32;
    int low = 32;
    while (low * 2 < value)
        low *= 2;
    // low < value <= 2 low
    return value - low < low / 2 ? low : low * 2;
}

// Same rounding as znNearestTextureSize but with a floor of 1, for the third axis. For low 1 the
// halfway test compares with 0, so 2 stays 2; 3 gives 4 and 5 gives 4.
int znNearestTextureDepth(int value)
{
    if (value > TEXTURE_SIZE_MAX)
        return TEXTURE_SIZE_MAX;
    if (value <= 1)
        return 1;
    int low = 1;
    while (low * 2 < value)
        low *= 2;
    return value - low < low / 2 ? low : low * 2;
}

// Largest power of two not above the value, from 32 up, capped at TEXTURE_SIZE_MAX; any value
// below 32 gives 1. For example 100 gives 64 and 32 gives 32. Used for size-only textures, which
// are not resized.
int znFloorTextureSize(int value)
{
    if (value > TEXTURE_SIZE_MAX)
        return TEXTURE_SIZE_MAX;
    if (value < 32)
        return 1;
    int size = 32;
    while (size * 2 <= value)
        size *= 2;
    return size;
}

// A maximum of zero or below means no driver limit, so the value passes unchanged.
static int clampTo(int value, int maximum)
{
    return maximum > 0 && value > maximum ? maximum : value;
}

// The fit helpers round first and clamp second, so a driver limit that is not a power of two can
// yield a size that is not one either.
static int fitWidth(int value)
{
    return clampTo(znNearestTextureSize(value), rasterState.info.maxTextureWidth);
}

static int fitHeight(int value)
{
    return clampTo(znNearestTextureSize(value), rasterState.info.maxTextureHeight);
}

static int fitDepth(int value)
{
    return clampTo(znNearestTextureDepth(value), rasterState.info.max3DDepth);
}

// Bytes held by a kept copy, from the slot's bits per texel: 4 bits gives half a byte per texel
// (rounded down), 8 bits one byte, and every other value four bytes, because 16- and 32-bit
// sources are widened to BGRA32 before upload. A zero or negative texel count gives 0.
int64_t znKeptCopySize(int width, int height, int depth, int bitsPerPixel)
{
    int64_t texels = (int64_t)width * height * depth;
    if (texels <= 0)
        return 0;
    if (bitsPerPixel == 4)
        return texels / 2;
    if (bitsPerPixel == 8)
        return texels;
    return texels * 4;
}

// Pool counters are narrowed to int for callers.
int znTexturePoolSize(void)
{
    return (int)rasterState.poolSize;
}

int znTexturePoolUsed(void)
{
    return (int)rasterState.poolUsed;
}

static int64_t slotCopySize(const TextureSlot *slot)
{
    const RasterBitmap *b = &slot->bitmap;
    return znKeptCopySize(b->width, b->height, b->depth, b->bitsPerPixel);
}

// Compressed uploads need both the capability bit and the loaded entry point; when either is
// missing, DXT pictures are decoded to true colour instead.
static bool compressedAvailable(void)
{
    return (rasterState.info.caps2 & RASTER_CAPS2_COMPRESSED) && rgl.CompressedTexImage2DARB;
}

// Paletted textures need the ColorTableEXT entry point and the given capability bit for 16 or 256
// entries.
static bool colourTables(uint32_t capsBit)
{
    return rgl.ColorTableEXT && (rasterState.info.caps2 & capsBit);
}

// Only the low bit of each filter code indexes filterTable, so any code maps to one of its first
// two entries.
static void setParams(GLenum target, GLenum wrapS, GLenum wrapT, const TextureSlot *slot)
{
    rgl.TexParameteri(target, GL_TEXTURE_WRAP_S, (GLint)wrapS);
    rgl.TexParameteri(target, GL_TEXTURE_WRAP_T, (GLint)wrapT);
    rgl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, (GLint)rasterState.filterTable[slot->magFilter & 1]);
    rgl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, (GLint)rasterState.filterTable[slot->minFilter & 1]);
}

// Wrap codes are taken as 1-based: (code - 1) & 1 maps 1 to entry 0 and 2 to entry 1, and any
// other code folds onto one of those two.
static GLenum wrapOf(int code)
{
    return rasterState.wrapTable[(code - 1) & 1];
}

// Applies the slot's own wrap and filter codes to whatever texture is currently bound to the
// target.
void rasterApplyTextureParams(const TextureSlot *slot, GLenum target)
{
    setParams(target, wrapOf(slot->wrapS), wrapOf(slot->wrapT), slot);
}

// Cube maps and both halves of a two-half texture clamp on both axes, whatever the slot's own wrap
// codes.
static void setClampParams(GLenum target, const TextureSlot *slot)
{
    setParams(target, wrapOf(TEX_WRAP_CLAMP), wrapOf(TEX_WRAP_CLAMP), slot);
}

// bitsPerPixel is what znKeptCopySize reads, so it fixes the size of the kept copy and the memory
// estimate.
static void setFormat(TextureSlot *slot, int code, int bits)
{
    slot->bitmap.formatCode = code;
    slot->bitmap.bitsPerPixel = (uint8_t)bits;
}

// Magenta (red and blue 255, green 0) becomes transparent black. Returns
// the number of keyed texels; *allAlphaZero tells whether every other
// texel had alpha 0.
static int64_t applyColourKey(uint8_t *texels, int64_t count, bool *allAlphaZero)
{
    int64_t keyed = 0;
    bool zero = true;
    for (int64_t i = 0; i < count; i++) {
        uint8_t *p = texels + i * 4;
        // The test is symmetric in bytes 0 and 2, so it finds magenta whether the buffer is BGRA
        // or RGBA.
        if (p[0] == 255 && p[1] == 0 && p[2] == 255) {
            p[0] = p[1] = p[2] = p[3] = 0;
            keyed++;
        } else if (p[3] != 0) {
            zero = false;
        }
    }
    if (allAlphaZero)
        *allAlphaZero = zero;
    return keyed;
}

// 16-bit sources: keyed texels transparent, black transparent, any colour opaque.
static void applyColourKey16(uint8_t *texels, int64_t count)
{
    for (int64_t i = 0; i < count; i++) {
        uint8_t *p = texels + i * 4;
        // Source alpha is ignored and rebuilt from colour: any non-zero channel gives 255, pure
        // black gives 0.
        if (p[0] == 255 && p[1] == 0 && p[2] == 255)
            p[0] = p[1] = p[2] = p[3] = 0;
        else
            p[3] = (p[0] | p[1] | p[2]) ? 255 : 0;
    }
}

// Returns true at once when already BGRA32; otherwise converts in place and succeeds only when
// picConvert returns 1.
static bool toTrueColour(Picture *picture)
{
    if (picture->pixelType == PIC_TYPE_BGRA32)
        return true;
    return picConvert(picture, PIC_CLASS_32BIT) == 1;
}

// A depth of zero or below counts as one layer.
static int64_t texelCount(const Picture *picture)
{
    return (int64_t)picture->width * picture->height * (picture->depth > 0 ? picture->depth : 1);
}

// Loads the 16- or 256-entry colour table of a paletted texture.
static void loadColourTable(GLenum target, const uint8_t *palette, int entries)
{
    // The palette is read as packed RGB triples, so it must hold 3 x entries bytes: 48 or 768.
    rgl.ColorTableEXT(target, GL_RGB, entries, GL_RGB, GL_UNSIGNED_BYTE, palette);
}

// The data size is whole 4x4 blocks times bytes per block; a 256x256 DXT5 texture is 64 x 64 x 16
// = 65536 bytes. Nothing is sent when the entry point is missing.
static void uploadCompressed(GLenum target, GLenum format, int width, int height, int blockBytes,
                             const uint8_t *data)
{
    if (!rgl.CompressedTexImage2DARB)
        return;
    GLsizei size = (GLsizei)((int64_t)(width / 4) * (height / 4) * blockBytes);
    rgl.CompressedTexImage2DARB(target, 0, format, width, height, 0, size, data);
}

// Paletted types use colour-index textures when colour tables are available; otherwise they break
// out to the true-colour path at the end, as do RGB24 and BGRA32. Grey, 16-bit and DXT types
// finish inside the switch, and any other type uploads nothing. With sizeOnly set, the 16-bit and
// BGRA32 cases copy a region of the current read buffer into a depth texture of the slot's size
// instead of reading texels.
static void upload2D(TextureSlot *slot, Picture *picture, int sizeOnly)
{
    int w = picture->width;
    int h = picture->height;
    switch (picture->pixelType) {
    case PIC_TYPE_INDEX4:
        // The 4-bit picture is first widened to one byte per index, so the slot records 8 bits per
        // texel even though the GL internal format holds 4.
        if (colourTables(RASTER_CAPS2_PALETTE16) && picConvert(picture, PIC_CLASS_256_COLOURS) == 1) {
            setFormat(slot, TEX_FORMAT_INDEX4, 8);
            loadColourTable(GL_TEXTURE_2D, picture->palette, 16);
            rgl.TexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX4_EXT, w, h, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE,
                           picture->pixels);
            return;
        }
        break;
    case PIC_TYPE_INDEX8:
        if (colourTables(RASTER_CAPS2_PALETTE256)) {
            setFormat(slot, TEX_FORMAT_INDEX8, 8);
            loadColourTable(GL_TEXTURE_2D, picture->palette, 256);
            rgl.TexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX8_EXT, w, h, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE,
                           picture->pixels);
            return;
        }
        break;
    case PIC_TYPE_GREY8:
        setFormat(slot, TEX_FORMAT_LUMINANCE, 8);
        rgl.TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, picture->pixels);
        return;
    case PIC_TYPE_RGB1555:
    case PIC_TYPE_RGB565:
        setFormat(slot, TEX_FORMAT_RGB5A1, 16);
        if (sizeOnly) {
            rgl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 0, 0, slot->bitmap.width,
                               slot->bitmap.height, 0);
            return;
        }
        // 16-bit texels are widened to BGRA32 before keying, so four bytes per texel go to GL and
        // to any kept copy, matching znKeptCopySize.
        if (!toTrueColour(picture))
            return;
        applyColourKey16(picture->pixels, texelCount(picture));
        rgl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB5_A1, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, picture->pixels);
        return;
    case PIC_TYPE_DXT1:
        // Bits of 4 for DXT1 and 8 for DXT3 and DXT5 make znKeptCopySize equal the block data
        // size: a 64x64 DXT1 texture gives 4096 / 2 = 2048 bytes, the same as 16 x 16 blocks of 8
        // bytes.
        setFormat(slot, TEX_FORMAT_DXT1, 4);
        slot->bitmap.flags |= TEX_FLAG_COMPRESSED;
        uploadCompressed(GL_TEXTURE_2D, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, w, h, 8, picture->pixels);
        return;
    case PIC_TYPE_DXT3:
        setFormat(slot, TEX_FORMAT_DXT3, 8);
        slot->bitmap.flags |= TEX_FLAG_COMPRESSED;
        uploadCompressed(GL_TEXTURE_2D, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, w, h, 16, picture->pixels);
        return;
    case PIC_TYPE_DXT5:
        setFormat(slot, TEX_FORMAT_DXT5, 8);
        slot->bitmap.flags |= TEX_FLAG_COMPRESSED;
        uploadCompressed(GL_TEXTURE_2D, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, w, h, 16, picture->pixels);
        return;
    case PIC_TYPE_RGB24:
    case PIC_TYPE_BGRA32:
        break;
    default:
        return;
    }
    // 24- and 32-bit, and the paletted types without colour tables.
    setFormat(slot, TEX_FORMAT_RGBA, 32);
    if (sizeOnly && picture->pixelType == PIC_TYPE_BGRA32) {
        rgl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 0, 0, slot->bitmap.width, slot->bitmap.height,
                           0);
        return;
    }
    if (!toTrueColour(picture))
        return;
    bool allAlphaZero = false;
    int64_t keyed = applyColourKey(picture->pixels, texelCount(picture), &allAlphaZero);
    // A picture whose non-keyed texels all have alpha 0 and which has no keyed texels is stored as
    // opaque compressed RGB, and hasAlpha 0 makes respecify2DTexels choose the same format later;
    // any keyed texel keeps RGBA so the transparent holes survive.
    if (allAlphaZero && keyed == 0 && (rasterState.info.caps2 & RASTER_CAPS2_COMPRESSED)) {
        slot->bitmap.flags |= TEX_FLAG_COMPRESSED;
        slot->hasAlpha = 0;
        rgl.TexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, picture->pixels);
    } else {
        slot->hasAlpha = 1;
        rgl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, picture->pixels);
    }
}

// Alpha of a 4-bit value: 0 stays 0, n becomes n x 16 + 15.
static uint8_t nibbleAlpha(int n)
{
    // For example n = 1 gives 31 and n = 15 gives 255.
    return n == 0 ? 0 : (uint8_t)(n * 16 + 15);
}

// A GL_ALPHA texture from 4-bit values, expanded a row at a time.
static void uploadNibbleAlpha(const uint8_t *nibbles, int width, int height)
{
    // Row buffer on the stack sized to the largest texture width; wider inputs upload nothing.
    uint8_t row[TEXTURE_SIZE_MAX];
    if (width > TEXTURE_SIZE_MAX)
        return;
    // The texture is allocated empty first, then filled one row at a time with TexSubImage2D.
    rgl.TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, nullptr);
    // n runs on across rows, so rows are not padded to whole bytes: with width 3, the first texel
    // of row 1 is the low nibble of byte 1. The high nibble of each byte comes first.
    int64_t n = 0;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++, n++) {
            uint8_t b = nibbles[n >> 1];
            row[x] = nibbleAlpha((n & 1) ? (b & 0x0F) : (b >> 4));
        }
        rgl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, 1, GL_ALPHA, GL_UNSIGNED_BYTE, row);
    }
}

// Widens a 5-bit channel to 8 bits by repeating its top bits: 31 gives 255, 16 gives 132, 0 gives
// 0.
static uint8_t expand5(int v)
{
    return (uint8_t)(v << 3 | v >> 2);
}

// Reduces the picture to one alpha byte per texel, written in place over its own buffer, and
// uploads it as GL_ALPHA. 4-bit pictures instead go through uploadNibbleAlpha and keep their
// packed nibbles, recorded as 4 bits per texel. Only the first w x h texels are used, so depth is
// ignored.
static void uploadAlpha(TextureSlot *slot, Picture *picture)
{
    int w = picture->width;
    int h = picture->height;
    int64_t count = (int64_t)w * h;
    uint8_t *p = picture->pixels;
    switch (picture->pixelType) {
    case PIC_TYPE_INDEX4:
        setFormat(slot, TEX_FORMAT_ALPHA4, 4);
        uploadNibbleAlpha(p, w, h);
        return;
    case PIC_TYPE_INDEX8:
        // Each index takes the first byte of its palette triple as alpha; a picture without a
        // palette uploads nothing.
        if (!picture->palette)
            return;
        for (int64_t i = 0; i < count; i++)
            p[i] = picture->palette[p[i] * 3];
        break;
    case PIC_TYPE_GREY8:
        break;
    case PIC_TYPE_RGB565:
        if (picConvert(picture, PIC_CLASS_1555) != 1)
            return;
        // The buffer pointer is read again after conversion rather than reusing the one taken
        // before it.
        p = picture->pixels;
        [[fallthrough]];
    case PIC_TYPE_RGB1555:
        // The colour of a 1-5-5-5 texel, averaged and widened to 0..255.
        for (int64_t i = 0; i < count; i++) {
            int v = p[i * 2] | p[i * 2 + 1] << 8;
            p[i] = (uint8_t)((expand5(v >> 10 & 31) + expand5(v >> 5 & 31) + expand5(v & 31)) / 3);
        }
        break;
    case PIC_TYPE_RGB24:
    case PIC_TYPE_BGRA32:
        if (!toTrueColour(picture))
            return;
        p = picture->pixels;
        // Averages the first three bytes of each BGRA32 texel, ignoring alpha; p[i] again lies at
        // or before the texel being read.
        for (int64_t i = 0; i < count; i++)
            p[i] = (uint8_t)((p[i * 4] + p[i * 4 + 1] + p[i * 4 + 2]) / 3);
        break;
    default:
        return;
    }
    // The alpha values now lead the buffer; the picture describes them.
    picture->pixelType = PIC_TYPE_GREY8;
    picture->bytesPerPixel = 1;
    // With type GREY8 and one byte per texel, picDataSize in keepCopy sees the same size as this
    // 8-bit format, so the alpha bytes can be kept.
    setFormat(slot, TEX_FORMAT_ALPHA, 8);
    rgl.TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, p);
}

static GLuint newName(void)
{
    GLuint name = 0;
    rgl.GenTextures(1, &name);
    return name;
}

// Uploads the two halves of a spot texture: the upper one into the slot's
// name, the lower one into a second name.
static void uploadHalves(TextureSlot *slot, const uint8_t *texels, int width, int halfHeight, GLint internal)
{
    // The upper half goes to whatever name is bound on entry; the second name is left bound on
    // return, so callers needing the first must bind it again.
    rgl.TexImage2D(GL_TEXTURE_2D, 0, internal, width, halfHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    slot->glNameLower = newName();
    rgl.BindTexture(GL_TEXTURE_2D, slot->glNameLower);
    setClampParams(GL_TEXTURE_2D, slot);
    rgl.TexImage2D(GL_TEXTURE_2D, 0, internal, width, halfHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   texels + (int64_t)width * halfHeight * 4);
}

// Accepts true colour and the types from PIC_TYPE_INDEX4 to PIC_TYPE_RGB565, all widened to
// BGRA32. Colour is kept but alpha is replaced: every texel's alpha is cleared, then each half
// gets a disc of full alpha, so the image becomes two round spots. No colour key is applied.
static void uploadTwoHalf(TextureSlot *slot, Picture *picture)
{
    int type = picture->pixelType;
    GLint internal;
    if (type == PIC_TYPE_RGB24 || type == PIC_TYPE_BGRA32) {
        setFormat(slot, TEX_FORMAT_RGBA, 32);
        internal = GL_RGBA;
    } else if (type >= PIC_TYPE_INDEX4 && type <= PIC_TYPE_RGB565) {
        setFormat(slot, TEX_FORMAT_RGB5A1, 16);
        internal = GL_RGB5_A1;
    } else {
        return;
    }
    if (!toTrueColour(picture))
        return;
    int w = picture->width;
    int half = picture->height / 2;
    uint32_t *texels = (uint32_t *)picture->pixels;
    // ANDing with 0x00FFFFFF clears alpha across both halves at once.
    fillPixels(0x00FFFFFFu, texels, w, picture->height, PIXEL_AND);
    // A disc of full alpha in each half; a half that is not square gets the
    // largest disc that fits it.
    int side = w < half ? w : half;
    for (int i = 0; i < 2; i++)
        fillPixelDisc(w / 2, side / 2, side / 2 - 1, 0xFF000000u, texels + (int64_t)i * w * half, w, 0, PIXEL_OR);
    uploadHalves(slot, picture->pixels, w, half, internal);
}

// Faces are stacked top to bottom in this order, and both upload and re-specification index this
// table, so changing it changes which image each face receives.
static const GLenum cubeFaces[6] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
};

// Six faces one under the other, each width x faceHeight, from texels of
// bytesPerTexel bytes.
static void uploadFaces(const uint8_t *texels, int width, int faceHeight, GLint internal, GLenum format,
                        int bytesPerTexel, const uint8_t *palette, int entries)
{
    // Each face starts faceBytes after the previous one; a paletted cube loads the same palette on
    // every face target.
    int64_t faceBytes = (int64_t)width * faceHeight * bytesPerTexel;
    for (int f = 0; f < 6; f++) {
        if (palette)
            loadColourTable(cubeFaces[f], palette, entries);
        rgl.TexImage2D(cubeFaces[f], 0, internal, width, faceHeight, 0, format, GL_UNSIGNED_BYTE,
                       texels + f * faceBytes);
    }
}

// Expects six faces stacked vertically; height is divided by 6 and any remainder rows are ignored.
// Grey, paletted-with-tables and DXT1 pictures upload directly; 16-bit, true-colour and paletted
// pictures without tables are widened to BGRA32, colour-keyed and uploaded as RGB5A1 or RGBA. Any
// other type uploads nothing.
static void uploadCube(TextureSlot *slot, Picture *picture)
{
    int w = picture->width;
    int fh = picture->height / 6;
    switch (picture->pixelType) {
    case PIC_TYPE_INDEX4:
        if (colourTables(RASTER_CAPS2_PALETTE16) && picConvert(picture, PIC_CLASS_256_COLOURS) == 1) {
            setFormat(slot, TEX_FORMAT_INDEX4, 8);
            uploadFaces(picture->pixels, w, fh, GL_COLOR_INDEX4_EXT, GL_COLOR_INDEX, 1, picture->palette, 16);
            return;
        }
        break;
    case PIC_TYPE_INDEX8:
        if (colourTables(RASTER_CAPS2_PALETTE256)) {
            setFormat(slot, TEX_FORMAT_INDEX8, 8);
            uploadFaces(picture->pixels, w, fh, GL_COLOR_INDEX8_EXT, GL_COLOR_INDEX, 1, picture->palette, 256);
            return;
        }
        break;
    case PIC_TYPE_GREY8:
        setFormat(slot, TEX_FORMAT_LUMINANCE, 8);
        uploadFaces(picture->pixels, w, fh, GL_LUMINANCE8, GL_LUMINANCE, 1, nullptr, 0);
        return;
    case PIC_TYPE_DXT1: {
        setFormat(slot, TEX_FORMAT_DXT1, 4);
        slot->bitmap.flags |= TEX_FLAG_COMPRESSED;
        // DXT1 faces are (w / 4) x (fh / 4) blocks of 8 bytes: a 64x64 face is 16 x 16 x 8 = 2048
        // bytes.
        int64_t faceBytes = (int64_t)(w / 4) * (fh / 4) * 8;
        for (int f = 0; f < 6; f++)
            uploadCompressed(cubeFaces[f], GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, w, fh, 8,
                             picture->pixels + f * faceBytes);
        return;
    }
    case PIC_TYPE_RGB1555:
    case PIC_TYPE_RGB565:
    case PIC_TYPE_RGB24:
    case PIC_TYPE_BGRA32:
        break;
    default:
        return;
    }
    // sixteen selects RGB5A1 storage for the 16-bit sources; either way four bytes per texel are
    // sent after toTrueColour.
    bool sixteen = picture->pixelType <= PIC_TYPE_RGB565;
    setFormat(slot, sixteen ? TEX_FORMAT_RGB5A1 : TEX_FORMAT_RGBA, sixteen ? 16 : 32);
    if (!toTrueColour(picture))
        return;
    applyColourKey(picture->pixels, texelCount(picture), nullptr);
    uploadFaces(picture->pixels, w, fh, sixteen ? GL_RGB5_A1 : GL_RGBA, GL_BGRA, 4, nullptr, 0);
}

// A paletted 3D texture needs the 256-entry table; without it, INDEX8 drops into the switch and is
// widened like true colour. Colour keying covers every layer, since texelCount includes depth.
static void upload3D(TextureSlot *slot, Picture *picture)
{
    int w = picture->width, h = picture->height, d = picture->depth;
    GLint internal;
    if (picture->pixelType == PIC_TYPE_INDEX8 && colourTables(RASTER_CAPS2_PALETTE256)) {
        setFormat(slot, TEX_FORMAT_3D_INDEX8, 8);
        loadColourTable(GL_TEXTURE_3D, picture->palette, 256);
        rgl.TexImage3D(GL_TEXTURE_3D, 0, GL_COLOR_INDEX8_EXT, w, h, d, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE,
                       picture->pixels);
        return;
    }
    switch (picture->pixelType) {
    case PIC_TYPE_RGB1555:
    case PIC_TYPE_RGB565:
        setFormat(slot, TEX_FORMAT_3D_RGB5A1, 16);
        internal = GL_RGB5_A1;
        break;
    case PIC_TYPE_INDEX8: // without colour tables: as true colour
    case PIC_TYPE_RGB24:
    case PIC_TYPE_BGRA32:
        setFormat(slot, TEX_FORMAT_3D_RGBA, 32);
        internal = GL_RGBA;
        break;
    default:
        return;
    }
    if (!toTrueColour(picture))
        return;
    applyColourKey(picture->pixels, texelCount(picture), nullptr);
    rgl.TexImage3D(GL_TEXTURE_3D, 0, internal, w, h, d, 0, GL_BGRA, GL_UNSIGNED_BYTE, picture->pixels);
}

// Copies the picture's texels on top of the pool; null when they do not fit.
static uint8_t *keepCopy(const TextureSlot *slot, const Picture *picture)
{
    RasterState *rs = &rasterState;
    // size comes from the slot's final format and available from the picture's current type and
    // size, so a copy is refused when the format would read past the picture's buffer.
    int64_t size = slotCopySize(slot);
    int64_t available = picDataSize(picture->pixelType, picture->width, picture->height,
                                    picture->depth > 0 ? picture->depth : 1, picture->bytesPerPixel);
    // The pool is a bump allocator: copies lie end to end from poolTop, and only
    // znCompactTextureMemory gives space back. The test uses >=, so the pool is never filled to
    // its last byte; a pool of size 0 keeps nothing.
    if (rs->poolSize == 0 || size <= 0 || size > available || rs->poolUsed + size >= rs->poolSize)
        return nullptr;
    uint8_t *copy = rs->poolTop;
    memcpy(copy, picture->pixels, (size_t)size);
    rs->poolTop += size;
    rs->poolUsed += size;
    // keptCopies mirrors the bytes in use so the info block reports pool use.
    rs->info.keptCopies = (int32_t)rs->poolUsed;
    return copy;
}

// The memory figure is the kept-copy size derived from the format, not a driver allocation.
static int64_t memoryEstimate(const TextureSlot *slot)
{
    return slotCopySize(slot);
}

// PVRTC and ETC1 have no upload path here and are always decoded; DXT types only when compressed
// support is missing.
static bool needsDecoding(int type)
{
    if (type == PIC_TYPE_PVRTC2 || type == PIC_TYPE_PVRTC4 || type == PIC_TYPE_ETC1)
        return true;
    return type >= PIC_TYPE_DXT1 && type <= PIC_TYPE_DXT5 && !compressedAvailable();
}

static void describeSlot(TextureSlot *slot, int width, int height, int depth)
{
    // Narrowed to 16 bits; fitted and floored sizes never exceed TEXTURE_SIZE_MAX, which fits.
    slot->bitmap.width = (uint16_t)width;
    slot->bitmap.height = (uint16_t)height;
    slot->bitmap.depth = (uint16_t)depth;
}

// Returns 1 once a name exists and a variant has run, and 0 on null arguments, missing pixels
// unless size-only, a non-positive size, failed decoding or resizing, or a 3D texture without
// TexImage3D; a name created before a failure is deleted. The picture is changed in place: depth
// is set to 1 if unset, and it may be decoded, resized and rewritten by the helper.
int znUploadTexture(TextureSlot *slot, Picture *picture, int options, int keepCopyFlag)
{
    RasterState *rs = &rasterState;
    if (!slot || !picture)
        return 0;
    rasterStampTexture(slot);
    int sizeOnly = options & TEX_OPTION_SIZE_ONLY;
    if (!sizeOnly && !picture->pixels)
        return 0;
    if (picture->width <= 0 || picture->height <= 0)
        return 0;
    // The 2D/3D choice and texel counts below rely on a depth of at least one.
    if (picture->depth <= 0)
        picture->depth = 1;
    // Types without a driver path are decoded to true colour.
    if (!sizeOnly && needsDecoding(picture->pixelType) && picConvert(picture, PIC_CLASS_32BIT) != 1)
        return 0;
    // Format -1 and 0 bits mean no format chosen; a helper that uploads nothing leaves them, and
    // bitsPerPixel 0 then stops a copy being kept.
    setFormat(slot, -1, 0);
    slot->bitmap.flags = 0;
    slot->glNameLower = 0;
    slot->bitmap.pixels = nullptr;
    // Cube, two-half and the dedicated alpha branch need the non-GL11 path; on GL11 those options
    // reach the plain 2D/3D branch, where only the alpha option is still honoured.
    bool useUnits = rs->renderPath != RENDER_PATH_GL11;
    GLuint name = 0;
    int keep = keepCopyFlag;

    // Row alignment of 1 lets tightly packed rows of any width be read, such as odd-width
    // luminance or index data.
    rgl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (useUnits && (options & TEX_OPTION_CUBE)) {
        rgl.Enable(GL_TEXTURE_CUBE_MAP);
        name = newName();
        rgl.BindTexture(GL_TEXTURE_CUBE_MAP, name);
        int w = fitWidth(picture->width);
        // Each face is fitted, then the picture resized to six fitted faces: a 100x600 strip
        // becomes 128 wide with faces of fitHeight(100) = 128, so 128x768.
        int fh = fitHeight(picture->height / 6);
        if (picResize(picture, w, fh * 6, 1) != 1) {
            rgl.DeleteTextures(1, &name);
            return 0;
        }
        describeSlot(slot, picture->width, picture->height, 1);
        // Cube uploads keep no copy.
        keep = 0;
        setClampParams(GL_TEXTURE_CUBE_MAP, slot);
        uploadCube(slot, picture);
    } else {
        if (useUnits)
            rgl.Disable(GL_TEXTURE_CUBE_MAP);
        name = newName();
        if (useUnits && (options & TEX_OPTION_TWO_HALF)) {
            rgl.BindTexture(GL_TEXTURE_2D, name);
            int w = fitWidth(picture->width);
            // The half height is fitted rather than the whole, so each half is a power of two:
            // 100x300 becomes 128 wide with halves of fitHeight(150) = 128, so 128x256.
            int half = fitHeight(picture->height / 2);
            if (picResize(picture, w, half * 2, 1) != 1) {
                rgl.DeleteTextures(1, &name);
                return 0;
            }
            describeSlot(slot, picture->width, picture->height, 1);
            setClampParams(GL_TEXTURE_2D, slot);
            uploadTwoHalf(slot, picture);
            // uploadHalves leaves the lower-half name bound; rebinding restores the slot's main
            // name.
            rgl.BindTexture(GL_TEXTURE_2D, name);
        } else if (useUnits && (options & TEX_OPTION_ALPHA)) {
            rgl.BindTexture(GL_TEXTURE_2D, name);
            if (picResize(picture, fitWidth(picture->width), fitHeight(picture->height), 1) != 1) {
                rgl.DeleteTextures(1, &name);
                return 0;
            }
            describeSlot(slot, picture->width, picture->height, 1);
            rasterApplyTextureParams(slot, GL_TEXTURE_2D);
            uploadAlpha(slot, picture);
        } else {
            int depth;
            // Size-only textures are not resized: the largest power-of-two size within the picture
            // is recorded and stored as the shadow size, and upload2D then copies from the read
            // buffer for 16-bit and BGRA32 types.
            if (sizeOnly) {
                int w = clampTo(znFloorTextureSize(picture->width), rs->info.maxTextureWidth);
                int h = clampTo(znFloorTextureSize(picture->height), rs->info.maxTextureHeight);
                depth = fitDepth(picture->depth);
                describeSlot(slot, w, h, depth);
                rs->shadowWidth = w;
                rs->shadowHeight = h;
            } else {
                depth = fitDepth(picture->depth);
                if (picResize(picture, fitWidth(picture->width), fitHeight(picture->height), depth) != 1) {
                    rgl.DeleteTextures(1, &name);
                    return 0;
                }
                describeSlot(slot, picture->width, picture->height, picture->depth);
            }
            // A fitted depth of 1 gives a 2D texture; anything larger goes to GL_TEXTURE_3D, which
            // uploads nothing when size-only.
            if (depth == 1) {
                rgl.BindTexture(GL_TEXTURE_2D, name);
                rasterApplyTextureParams(slot, GL_TEXTURE_2D);
                if (options & TEX_OPTION_ALPHA)
                    uploadAlpha(slot, picture);
                else
                    upload2D(slot, picture, sizeOnly);
            } else {
                if (!rgl.TexImage3D) {
                    rgl.DeleteTextures(1, &name);
                    return 0;
                }
                rgl.BindTexture(GL_TEXTURE_3D, name);
                rasterApplyTextureParams(slot, GL_TEXTURE_3D);
                // The third axis always clamps.
                rgl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP);
                if (!sizeOnly)
                    upload3D(slot, picture);
            }
        }
    }

    slot->glMemory = 0;
    if (!sizeOnly) {
        // Memory accounting happens only for real uploads, adding the slot's estimate to
        // textureMemoryUsed.
        slot->glMemory = (int32_t)memoryEstimate(slot);
        rs->info.textureMemoryUsed += slot->glMemory;
        // The palette is copied for pixel types at or below PIC_TYPE_GREY8, so respecification can
        // reload colour tables from the slot.
        if (picture->palette && picture->pixelType <= PIC_TYPE_GREY8)
            memcpy(slot->bitmap.palette, picture->palette, sizeof(slot->bitmap.palette));
        // The copy is taken from the picture as the helper left it, already resized, widened,
        // colour-keyed or reduced to alpha, so respecification can send it unchanged.
        if (keep && slot->bitmap.bitsPerPixel != 0)
            slot->bitmap.pixels = keepCopy(slot, picture);
    } else {
        // A size-only texture is flagged locked and gets no memory figure or copy.
        slot->bitmap.flags |= TEX_FLAG_LOCKED;
    }
    slot->glName = name;
    // Flags set by the helpers, such as TEX_FLAG_COMPRESSED, are kept and the option bits are
    // added on top; IN_USE and UPLOADED are always set.
    uint16_t flags = slot->bitmap.flags;
    if (options & TEX_OPTION_ALPHA)
        flags |= TEX_FLAG_ALPHA;
    if (options & TEX_OPTION_TWO_HALF)
        flags |= TEX_FLAG_TWO_HALF;
    if (options & TEX_OPTION_CUBE)
        flags |= TEX_FLAG_CUBE;
    if (options & TEX_OPTION_SIZE_ONLY)
        flags |= TEX_FLAG_SIZE_ONLY;
    if (options & TEX_OPTION_10)
        flags |= TEX_FLAG_OPTION10;
    if (options & TEX_OPTION_20)
        flags |= TEX_FLAG_COMPRESSED;
    slot->bitmap.flags = (uint16_t)(flags | TEX_FLAG_IN_USE | TEX_FLAG_UPLOADED);
    return 1;
}

// ---- Re-specification from the kept copy ----

static void respecify2DTexels(TextureSlot *slot, GLenum target)
{
    // Re-sends the kept copy through the GL path upload2D chose, keyed by formatCode; without a
    // copy nothing is sent.
    const RasterBitmap *b = &slot->bitmap;
    const uint8_t *copy = b->pixels;
    if (!copy)
        return;
    int w = b->width, h = b->height;
    switch (b->formatCode) {
    case TEX_FORMAT_INDEX4:
    case TEX_FORMAT_INDEX8:
        // Paletted copies need the entry point; the slot's stored palette is reloaded first.
        if (rgl.ColorTableEXT) {
            loadColourTable(target, b->palette, b->formatCode == TEX_FORMAT_INDEX4 ? 16 : 256);
            rgl.TexImage2D(target, 0, b->formatCode == TEX_FORMAT_INDEX4 ? GL_COLOR_INDEX4_EXT : GL_COLOR_INDEX8_EXT,
                           w, h, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, copy);
        }
        break;
    case TEX_FORMAT_LUMINANCE:
        rgl.TexImage2D(target, 0, GL_LUMINANCE8, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, copy);
        break;
    case TEX_FORMAT_RGB5A1:
        rgl.TexImage2D(target, 0, GL_RGB5_A1, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, copy);
        break;
    case TEX_FORMAT_RGBA:
        // hasAlpha, set by upload2D, repeats its choice between compressed RGB and RGBA.
        if ((rasterState.info.caps2 & RASTER_CAPS2_COMPRESSED) && !slot->hasAlpha)
            rgl.TexImage2D(target, 0, GL_COMPRESSED_RGB, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, copy);
        else
            rgl.TexImage2D(target, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, copy);
        break;
    case TEX_FORMAT_DXT1:
        uploadCompressed(target, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, w, h, 8, copy);
        break;
    case TEX_FORMAT_DXT3:
        uploadCompressed(target, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, w, h, 16, copy);
        break;
    case TEX_FORMAT_DXT5:
        uploadCompressed(target, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, w, h, 16, copy);
        break;
    default:
        break;
    }
}

void rasterDeleteSlotNames(TextureSlot *slot)
{
    // Names are zeroed after deletion, so a second call deletes nothing.
    if (slot->glName)
        rgl.DeleteTextures(1, &slot->glName);
    if (slot->glNameLower)
        rgl.DeleteTextures(1, &slot->glNameLower);
    slot->glName = 0;
    slot->glNameLower = 0;
}

// A new name for the slot; the old ones are deleted unless they died with
// their context.
static void renameSlot(TextureSlot *slot, int newContext)
{
    // A non-zero newContext means the names belonged to a lost context and are not passed to
    // DeleteTextures; the lower-half name is cleared either way, and only the two-half variant
    // creates a new one.
    if (!newContext)
        rasterDeleteSlotNames(slot);
    slot->glName = newName();
    slot->glNameLower = 0;
}

void rasterRespecify(TextureSlot *slot, int variant, int newContext)
{
    // Rebuilds a slot's GL texture from its kept copy for the given variant. RESPEC_2D_REUSE binds
    // the existing name; every other listed variant takes a new name first. Parameters are set
    // before texels, and a variant without a copy still leaves a bound name with parameters but no
    // texels. RESPEC_SIZE_ONLY needs no copy, since it copies from the current read buffer again.
    RasterBitmap *b = &slot->bitmap;
    rasterStampTexture(slot);
    rgl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    switch (variant) {
    case RESPEC_2D_REUSE:
    case RESPEC_2D:
        if (variant == RESPEC_2D)
            renameSlot(slot, newContext);
        rgl.BindTexture(GL_TEXTURE_2D, slot->glName);
        rasterApplyTextureParams(slot, GL_TEXTURE_2D);
        respecify2DTexels(slot, GL_TEXTURE_2D);
        break;
    case RESPEC_ALPHA:
        renameSlot(slot, newContext);
        rgl.BindTexture(GL_TEXTURE_2D, slot->glName);
        rasterApplyTextureParams(slot, GL_TEXTURE_2D);
        if (!b->pixels)
            break;
        // Packed nibbles are expanded again; one-byte alpha is sent as it is.
        if (b->formatCode == TEX_FORMAT_ALPHA4)
            uploadNibbleAlpha(b->pixels, b->width, b->height);
        else if (b->formatCode == TEX_FORMAT_ALPHA)
            rgl.TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, b->width, b->height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                           b->pixels);
        break;
    case RESPEC_TWO_HALF: {
        renameSlot(slot, newContext);
        rgl.BindTexture(GL_TEXTURE_2D, slot->glName);
        setClampParams(GL_TEXTURE_2D, slot);
        if (!b->pixels || (b->formatCode != TEX_FORMAT_RGB5A1 && b->formatCode != TEX_FORMAT_RGBA))
            break;
        GLint internal = b->formatCode == TEX_FORMAT_RGB5A1 ? GL_RGB5_A1 : GL_RGBA;
        // The stored height covers both halves, so each half is height / 2 rows.
        uploadHalves(slot, b->pixels, b->width, b->height / 2, internal);
        break;
    }
    case RESPEC_CUBE: {
        renameSlot(slot, newContext);
        rgl.BindTexture(GL_TEXTURE_CUBE_MAP, slot->glName);
        setClampParams(GL_TEXTURE_CUBE_MAP, slot);
        if (!b->pixels)
            break;
        // Face height is recovered from the stacked height, as in uploadCube.
        int fh = b->height / 6;
        switch (b->formatCode) {
        case TEX_FORMAT_INDEX4:
        case TEX_FORMAT_INDEX8:
            if (rgl.ColorTableEXT)
                uploadFaces(b->pixels, b->width, fh,
                            b->formatCode == TEX_FORMAT_INDEX4 ? GL_COLOR_INDEX4_EXT : GL_COLOR_INDEX8_EXT,
                            GL_COLOR_INDEX, 1, b->palette, b->formatCode == TEX_FORMAT_INDEX4 ? 16 : 256);
            break;
        case TEX_FORMAT_LUMINANCE:
            uploadFaces(b->pixels, b->width, fh, GL_LUMINANCE8, GL_LUMINANCE, 1, nullptr, 0);
            break;
        case TEX_FORMAT_RGB5A1:
        case TEX_FORMAT_RGBA:
            uploadFaces(b->pixels, b->width, fh, b->formatCode == TEX_FORMAT_RGB5A1 ? GL_RGB5_A1 : GL_RGBA,
                        GL_BGRA, 4, nullptr, 0);
            break;
        default:
            break;
        }
        break;
    }
    case RESPEC_3D: {
        renameSlot(slot, newContext);
        rgl.BindTexture(GL_TEXTURE_3D, slot->glName);
        rasterApplyTextureParams(slot, GL_TEXTURE_3D);
        rgl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP);
        if (!b->pixels || !rgl.TexImage3D)
            break;
        if (b->formatCode == TEX_FORMAT_3D_INDEX8 && rgl.ColorTableEXT) {
            loadColourTable(GL_TEXTURE_3D, b->palette, 256);
            rgl.TexImage3D(GL_TEXTURE_3D, 0, GL_COLOR_INDEX8_EXT, b->width, b->height, b->depth, 0, GL_COLOR_INDEX,
                           GL_UNSIGNED_BYTE, b->pixels);
        } else if (b->formatCode == TEX_FORMAT_3D_RGB5A1 || b->formatCode == TEX_FORMAT_3D_RGBA) {
            rgl.TexImage3D(GL_TEXTURE_3D, 0, b->formatCode == TEX_FORMAT_3D_RGB5A1 ? GL_RGB5_A1 : GL_RGBA,
                           b->width, b->height, b->depth, 0, GL_BGRA, GL_UNSIGNED_BYTE, b->pixels);
        }
        break;
    }
    case RESPEC_SIZE_ONLY:
        renameSlot(slot, newContext);
        rgl.BindTexture(GL_TEXTURE_2D, slot->glName);
        rasterApplyTextureParams(slot, GL_TEXTURE_2D);
        // RGB5A1 slots get a 16-bit depth format and all others 24-bit, matching the choice in
        // upload2D.
        rgl.CopyTexImage2D(GL_TEXTURE_2D, 0,
                           b->formatCode == TEX_FORMAT_RGB5A1 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24, 0, 0,
                           b->width, b->height, 0);
        break;
    default:
        break;
    }
}

// ---- Texture pool ----

static bool isCandidate(const TextureSlot *slot)
{
    // A copy can be dropped when its slot is no longer in use but still points into the pool.
    return !(slot->bitmap.flags & TEX_FLAG_IN_USE) && slot->bitmap.pixels;
}

// Frees the pool space of every candidate copy and slides later copies down so the pool stays
// contiguous. Slots are scanned from the last index down; from each candidate a run extends
// downward while the slot below is also a candidate whose copy ends exactly where the next begins,
// so a run is one contiguous byte range.
void znCompactTextureMemory(void)
{
    RasterState *rs = &rasterState;
    if (rs->poolSize == 0 || !rs->slots)
        return;
    int i = rs->textureCount - 1;
    while (i >= 0) {
        TextureSlot *top = &rs->slots[i];
        if (!isCandidate(top)) {
            i--;
            continue;
        }
        int low = i;
        while (low - 1 >= 0) {
            TextureSlot *below = &rs->slots[low - 1];
            if (!isCandidate(below) || below->bitmap.pixels + slotCopySize(below) != rs->slots[low].bitmap.pixels)
                break;
            low--;
        }
        // Example: slots 3 and 4 are candidates with 1000 bytes at offset 0 and 500 at 1000, and
        // slot 5 is in use at 1500; the run covers 1500 bytes, slot 5 moves to offset 0 and
        // poolTop drops by 1500.
        uint8_t *runStart = rs->slots[low].bitmap.pixels;
        uint8_t *runEnd = top->bitmap.pixels + slotCopySize(top);
        int64_t runSize = runEnd - runStart;
        // memmove, because source and destination overlap when the rest of the pool is longer than
        // the run.
        memmove(runStart, runEnd, (size_t)(rs->poolTop - runEnd));
        rs->poolTop -= runSize;
        rs->poolUsed -= runSize;
        // Run slots are cleared before the shift loop so their pointers are not moved.
        for (int k = low; k <= i; k++)
            rs->slots[k].bitmap.pixels = nullptr;
        for (int k = 0; k < rs->textureCount; k++) {
            TextureSlot *other = &rs->slots[k];
            // Only copies above the run start move; copies below it keep their place.
            if (other->bitmap.pixels && other->bitmap.pixels > runStart)
                other->bitmap.pixels -= runSize;
        }
        // Slots below the run have not been visited yet; the scan resumes with them.
        i = low - 1;
    }
    // Keeps the info block's figure in step with the reduced pool use.
    rs->info.keptCopies = (int32_t)rs->poolUsed;
}
