// Private to the picture library: its state record and the helpers its
// readers share.
#pragma once

#include <cstdint>
#include <cstring>

#include "fs/filesystem.h"
#include "picture/picture.h"

struct PicLibState {
    PicLibConfig config;        // copy taken by picInit
    PicLibConfig *callerConfig; // the caller's own record
    uint8_t *loadBuffer;
    uint8_t *workBuffer;
    int64_t loadSize;
    int64_t workSize;
    uint8_t palette[768];
    Picture saved; // header before the last picConvert or picResize
};

extern PicLibState picLibState;

// Dimensions positive and within the configured maxima (read through the
// caller's record when there is one).
bool picWithinMaxima(int64_t width, int64_t height, int64_t bytesPerPixel);
// bytes (already a 64-bit product) fit the load buffer.
inline bool picFitsLoadBuffer(int64_t bytes) { return bytes >= 0 && bytes <= picLibState.loadSize; }
inline bool picFitsWorkBuffer(int64_t bytes) { return bytes >= 0 && bytes <= picLibState.workSize; }

// Copies at most PIC_NAME_SIZE - 1 characters of text into the name.
void picSetName(Picture *picture, const char *text);

// Direct conversion of the picture to pixel type 4..7 (result in the load
// buffer, source at the start of the work buffer); 0 when it does not fit
// or the source needs a palette it lacks.
int picConvertDirect(Picture *picture, int32_t toType);

// Nibble n of a type-1 pixel run (pixels form one sequence, two per byte,
// the first in the high nibble).
inline int picGetNibble(const uint8_t *data, int64_t n)
{
    uint8_t b = data[n >> 1];
    return (n & 1) ? (b & 0x0F) : (b >> 4);
}
inline void picSetNibble(uint8_t *data, int64_t n, int value)
{
    uint8_t *b = &data[n >> 1];
    if (n & 1)
        *b = static_cast<uint8_t>((*b & 0xF0) | (value & 0x0F));
    else
        *b = static_cast<uint8_t>((*b & 0x0F) | ((value & 0x0F) << 4));
}

inline uint16_t picLe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t picLe32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Exactly count bytes from the file, or false.
inline bool picReadExact(ZnFile *file, void *destination, int64_t count)
{
    if (count == 0)
        return true;
    if (count < 0 || count > 0x7FFFFFFF)
        return false;
    return znFileRead(destination, 1, static_cast<int>(count), file) == static_cast<int>(count);
}

// Reads and drops count bytes; false on a short file.
bool picSkipBytes(ZnFile *file, int64_t count);

// Buffered byte reader over an open file for the run-length decoders: it
// never asks for more than the file still holds.
struct PicByteStream {
    ZnFile *file;
    int64_t remaining;
    int pos;
    int len;
    uint8_t buffer[4096];
};

void picStreamBegin(PicByteStream *s, ZnFile *file);
bool picStreamRefill(PicByteStream *s);
// The next byte, or -1 at the end of the file.
inline int picStreamByte(PicByteStream *s)
{
    if (s->pos >= s->len && !picStreamRefill(s))
        return -1;
    return s->buffer[s->pos++];
}
bool picStreamRead(PicByteStream *s, uint8_t *destination, int64_t count);

// Opens path, runs the stream reader, closes the file; 1 when the reader
// succeeded and the close was clean. The whole path goes into the name.
int picLoadByPath(const char *path, Picture *picture,
                  int (*reader)(ZnFile *, Picture *, int32_t), bool passSize);
