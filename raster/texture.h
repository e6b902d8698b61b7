// The texture manager: shared, reference-counted textures in a fixed array
// of slots, made from picture files, open streams or memory; binding to
// texture units; the upload to GL and the pool of kept copies that lets a
// texture be specified again after a new context; projected shadow textures.
#pragma once

#include <cstdint>

struct Picture;
struct ZnFile;

// Description of a screen, a depth buffer or a texture.
struct RasterBitmap {
    uint8_t palette[768]; // 256 x (red, green, blue)
    uint8_t reserved0[256];
    int32_t formatCode;
    uint8_t bitsPerPixel;
    uint8_t refresh;
    uint16_t width;
    uint16_t height;
    uint16_t videoWidth;
    uint16_t videoHeight;
    uint16_t depth;
    uint16_t pitch;
    uint16_t reserved1;
    uint8_t *pixels; // the kept copy in the texture pool, or null
    uint16_t flags;
    uint16_t reserved2;
    const char *name; // copies made by znLockTexture only
    uint32_t glName;  // copies made by znLockTexture only
};

// Format codes.
enum {
    TEX_FORMAT_INDEX4 = 0,
    TEX_FORMAT_ALPHA4 = 1,
    TEX_FORMAT_INDEX8 = 2,
    TEX_FORMAT_LUMINANCE = 3,
    TEX_FORMAT_ALPHA = 4,
    TEX_FORMAT_RGB5A1 = 5,
    TEX_FORMAT_SCREEN24 = 7,
    TEX_FORMAT_RGBA = 8,
    TEX_FORMAT_DEPTH_BUFFER = 14,
    TEX_FORMAT_DXT1 = 15,
    TEX_FORMAT_DXT3 = 16,
    TEX_FORMAT_DXT5 = 17,
    TEX_FORMAT_3D_INDEX8 = 22,
    TEX_FORMAT_3D_RGB5A1 = 23,
    TEX_FORMAT_3D_RGBA = 24,
};

// Bitmap flag bits.
enum : uint16_t {
    TEX_FLAG_LOCKED = 1u << 0,
    TEX_FLAG_COMPRESSED = 1u << 1,
    TEX_FLAG_IN_USE = 1u << 2,
    TEX_FLAG_WINDOW = 1u << 3,
    TEX_FLAG_MONITOR_SHIFT = 4,
    TEX_FLAG_ALPHA = 1u << 6,
    TEX_FLAG_UPLOADED = 1u << 7,
    TEX_FLAG_TWO_HALF = 1u << 8,
    TEX_FLAG_CUBE = 1u << 9,
    TEX_FLAG_SIZE_ONLY = 1u << 10,
    TEX_FLAG_OPTION10 = 1u << 11,
};

// Options built by znMakeTextureFlags.
enum {
    TEX_OPTION_ALPHA = 0x01,
    TEX_OPTION_TWO_HALF = 0x02,
    TEX_OPTION_CUBE = 0x04,
    TEX_OPTION_SIZE_ONLY = 0x08,
    TEX_OPTION_10 = 0x10,
    TEX_OPTION_20 = 0x20,
};

// Wrap codes (1-based) and filter codes.
enum {
    TEX_WRAP_REPEAT = 1,
    TEX_WRAP_CLAMP = 2,
    TEX_WRAPS = 2,
    TEX_FILTER_NEAREST = 0,
    TEX_FILTER_LINEAR = 1,
    TEX_FILTERS = 2,
};

// Bind modes (read by the texture-coordinate generation).
enum {
    TEX_BIND_NONE = 0,
    TEX_BIND_SPHERE = 1,
    TEX_BIND_UNCHANGED = 2,
    TEX_BIND_CUBE = 3,
};

enum { TEXTURE_NAME_SIZE = 95 };

struct TextureSlot {
    RasterBitmap bitmap;
    int32_t wrapS; // 1-based wrap code
    int32_t wrapT;
    int32_t minFilter;
    int32_t magFilter;
    char name[TEXTURE_NAME_SIZE];
    uint8_t hasAlpha; // format 8: 1 when uploaded as RGBA
    uint32_t glName;
    int16_t index;
    int16_t references;
    // The lower half of a two-half texture (0 none), kept so it is deleted
    // with the slot.
    uint32_t glNameLower;
    // The GL-memory estimate this slot added, taken off again at release.
    int32_t glMemory;
    // Changes with every write of the texture's texels or parameters, never
    // back to a value it had: a picture drawn with the texture is the same
    // only while its stamp is.
    uint32_t stamp;
};

// ---- Texture manager ----

int znMakeTextureFlags(int alpha, int twoHalf, int cube, int sizeOnly, int option10, int option20);
int znLoadTexture(const char *path, int minFilter, int magFilter, int wrapS, int wrapT, int options, int keepCopy);
int znLoadTextureFromStream(const char *path, ZnFile *stream, int size, int minFilter, int magFilter, int wrapS,
                            int wrapT, int options, int keepCopy);
int znCreateTexture(const void *pixels, int width, int height, int format, const char *name, int minFilter,
                    int magFilter, int wrapS, int wrapT, int options, int depth, const uint8_t *palette,
                    int keepCopy);
int znFindTexture(const char *name, int addReference);
int znAllocTextureSlot(void);
void znReleaseTexture(int index);
void znBindTexture(int unit, int index, int mode);
void znSetTextureParams(int index, int minFilter, int magFilter, int wrapS, int wrapT, int options,
                        const uint8_t *palette);
void znSetTextureMatrix(int unit, const float *matrix);
void znGetTextureMatrix(int unit, float *out);
void znCopyToTexture(int index, int x, int y, int width, int height);
int znLockTexture(int index, RasterBitmap *out);
void znUnlockTexture(int index);
int znLockFrameBuffer(int which, RasterBitmap *out);
void znRecreateTextures(void);
// The slot of a texture index, or null when out of range (read-only view
// for the draw paths, the engine and tests).
const TextureSlot *znGetTextureSlot(int index);
// The index bound on a unit (-1 or the unbind value given), the bind mode
// and the slot; -1 / null for a unit out of range.
int znGetBoundTexture(int unit);
int znGetBindMode(int unit);
// The unit shadow textures count from (the unit of the last bind).
int znGetShadowBaseUnit(void);

// ---- Upload and texture memory ----

int znUploadTexture(TextureSlot *slot, Picture *picture, int options, int keepCopy);
void znCompactTextureMemory(void);
// Size fitting: nearest table size (32 .. 8192), nearest depth (1 .. 8192)
// and the floor size of size-only textures.
int znNearestTextureSize(int value);
int znNearestTextureDepth(int value);
int znFloorTextureSize(int value);
// Bytes a kept copy of w x h x d texels at bitsPerPixel occupies.
int64_t znKeptCopySize(int width, int height, int depth, int bitsPerPixel);
// Bytes of the texture pool, and of it in use.
int znTexturePoolSize(void);
int znTexturePoolUsed(void);

// ---- Projected shadow textures ----

enum { ZN_SHADOW_SLOTS = 8 };

void znBindShadowTexture(int slot, int texture, int mode, float offsetFactor, float offsetUnits);
void znBeginShadowPass(void);
// Copies the depth pass into the bound texture and restores the state;
// 0 when GL reported an error for the copy (the state is restored anyway).
int znEndShadowPass(void);
// The shadow copy size in force.
void znGetShadowSize(int *width, int *height);
