// The picture library: loads picture files into two fixed buffers carved
// from the caller's block, converts between pixel types, resamples, reduces
// colours, compresses to DXT1 and undoes the last conversion. One picture is
// worked on at a time; the caller owns the Picture record, the library owns
// the pixels and the palette it points to.
#pragma once

#include <cstdint>

struct ZnFile;

struct PicLibConfig {
    int32_t maxWidth;         // widest picture the buffers must hold
    int32_t maxHeight;        // tallest picture
    int32_t maxBytesPerPixel; // largest bytes per pixel
    int32_t memorySize;       // out of picComputeMemorySize: 2 x W x H x B + 64
    void *memoryBase;         // the block the caller reserved
};

// Pixel types (shared with the texture manager).
enum PicPixelType : int32_t {
    PIC_TYPE_NONE = 0,
    PIC_TYPE_INDEX4 = 1,  // two pixels per byte, first in the high nibble
    PIC_TYPE_INDEX8 = 2,
    PIC_TYPE_GREY8 = 3,   // indexed through the palette
    PIC_TYPE_RGB1555 = 4, // bit 15 alpha, 14..10 red, 9..5 green, 4..0 blue
    PIC_TYPE_RGB565 = 5,
    PIC_TYPE_RGB24 = 6,   // bytes red, green, blue
    PIC_TYPE_BGRA32 = 7,  // bytes blue, green, red, alpha
    PIC_TYPE_PVRTC2 = 8,
    PIC_TYPE_PVRTC4 = 9,
    PIC_TYPE_DXT1 = 10,
    PIC_TYPE_DXT3 = 11,
    PIC_TYPE_DXT5 = 12,
    PIC_TYPE_ETC1 = 13,
};

// File format codes.
enum PicFormatCode : int32_t {
    PIC_FORMAT_GIF = 1,
    PIC_FORMAT_TGA = 2,
    PIC_FORMAT_PCX = 3,
    PIC_FORMAT_BMP = 4,
    PIC_FORMAT_SP3 = 5,
    PIC_FORMAT_JPEG = 6,
    PIC_FORMAT_DDS = 7,
    PIC_FORMAT_PVR = 8,
    PIC_FORMAT_XPR = 9,
    PIC_FORMAT_KTX = 10,
    PIC_FORMAT_PNG = 11,
};

// Target classes of picConvert.
enum PicClass : int32_t {
    PIC_CLASS_KEEP = 0,
    PIC_CLASS_16_COLOURS = 1,
    PIC_CLASS_256_COLOURS = 2,
    PIC_CLASS_1555 = 3,
    PIC_CLASS_565 = 4,
    PIC_CLASS_24BIT = 5,
    PIC_CLASS_32BIT = 6,
    PIC_CLASS_DXT1 = 7,
};

constexpr int PIC_NAME_SIZE = 96;

struct Picture {
    int32_t pixelType;     // PicPixelType; 0 means empty
    int32_t formatCode;    // PicFormatCode it came from
    int32_t width;
    int32_t height;
    int32_t depth;         // layers; the readers produce 1
    int32_t bytesPerPixel;
    int32_t flag;          // reader-specific flag (BMP reserved word, TGA right-to-left bit)
    uint32_t colourCount;  // set by picConvert; up to 4,000,000,000
    uint8_t *palette;      // 256 x (red, green, blue): the library palette for types 1..3
    uint8_t *pixels;       // the load buffer after a load
    char name[PIC_NAME_SIZE];
};

// Stores the block size the library needs in config->memorySize; 0 when
// config is missing or the size does not fit 31 bits.
int picComputeMemorySize(PicLibConfig *config);
// Lays out the load and work buffers in config->memoryBase and clears them;
// keeps a copy of the configuration and the caller's record address.
int picInit(PicLibConfig *config);
void picGetConfig(PicLibConfig *out);

// Loads a file by path, choosing the reader by extension when formatCode is
// 0, then converts it to the class. 1 on success, 0 on failure.
int picLoad(const char *path, Picture *picture, int32_t pictureClass, int32_t formatCode);
// The same from a stream the caller opened and closes; path gives the
// extension and the name only.
int picLoadFromStream(const char *path, ZnFile *stream, int32_t byteSize, Picture *picture,
                      int32_t pictureClass, int32_t formatCode);
int picConvert(Picture *picture, int32_t pictureClass);
int picResize(Picture *picture, int32_t newWidth, int32_t newHeight, int32_t newDepth);
// Exchanges the picture with the header saved by the last picConvert or
// picResize, and the load buffer with the work buffer.
void picRestore(Picture *picture);
// Takes a picture built in the caller's memory into the library and
// converts it to the class.
int picImport(const char *path, Picture *picture, int32_t pictureClass, int32_t formatCode);
// Takes the caller's pixels and palette into the library without conversion.
int picAdoptBuffers(Picture *picture);
// Exchanges two blocks of equal length.
void picSwapBlocks(void *a, void *b, int64_t length);
// Separable running-sum blur of the colour bytes of a 32-bit picture in place
// (alpha kept, edges repeated).
int picBoxBlur(Picture *picture, float radius);

// Bytes of pixel data a picture of this description holds (half a byte per
// pixel for type 1, whole blocks for the compressed types); -1 when the type
// is unknown, a dimension is not positive or the size is beyond any
// picture (above 2^48 bytes).
int64_t picDataSize(int32_t pixelType, int32_t width, int32_t height, int32_t depth,
                    int32_t bytesPerPixel);

// Readers. By-path forms open and close their file; stream forms read from
// the caller's open file and never close it; byteSize is used by JPEG only.
int loadBmpFile(const char *path, Picture *picture);
int readBmp(ZnFile *stream, Picture *picture, int32_t byteSize);
int loadGifPicture(const char *path, Picture *picture);
int readGif(ZnFile *stream, Picture *picture, int32_t byteSize);
int loadTgaFile(const char *path, Picture *picture);
int LoadTGA(ZnFile *stream, Picture *picture, int32_t byteSize);
int loadPcxFile(const char *path, Picture *picture);
int readPcx(ZnFile *stream, Picture *picture, int32_t byteSize);
int loadJpegFile(const char *path, Picture *picture);
int readJpeg(ZnFile *stream, Picture *picture, int32_t byteSize);
int loadDdsFile(const char *path, Picture *picture);
int readDds(ZnFile *stream, Picture *picture, int32_t byteSize);
int loadKtxFile(const char *path, Picture *picture);
int readKtx(ZnFile *stream, Picture *picture, int32_t byteSize);
int loadXprFile(const char *path, Picture *picture);
int readXpr(ZnFile *stream, Picture *picture, int32_t byteSize);
