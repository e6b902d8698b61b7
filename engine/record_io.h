// Private to the 3D engine: little-endian fields of the scene and animation
// files, exact reads from an open ZnFile and checked writes to a stream.
// A read that comes back short fails: a truncated file is refused rather
// than read into whatever the buffer held.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fs/filesystem.h"

inline uint16_t znGetU16(const uint8_t *p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

inline int16_t znGetS16(const uint8_t *p)
{
    return (int16_t)znGetU16(p);
}

inline uint32_t znGetU32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline float znGetF32(const uint8_t *p)
{
    uint32_t bits = znGetU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline void znPutU16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

inline void znPutU32(uint8_t *p, uint32_t v)
{
    znPutU16(p, v);
    znPutU16(p + 2, v >> 16);
}

inline void znPutF32(uint8_t *p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    znPutU32(p, bits);
}

inline void znGetF32s(const uint8_t *p, float *out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = znGetF32(p + 4 * i);
}

inline void znPutF32s(uint8_t *p, const float *in, int n)
{
    for (int i = 0; i < n; ++i)
        znPutF32(p + 4 * i, in[i]);
}

// n bytes exactly; 1, or 0 for a short read or a null file.
inline int znReadExact(ZnFile *file, void *out, int n)
{
    if (n <= 0)
        return 1;
    if (!file)
        return 0;
    return znFileRead(out, 1, n, file) == n;
}

// Reads past n bytes in chunks; 1 when all were there.
inline int znSkipExact(ZnFile *file, int64_t n)
{
    uint8_t buffer[256];
    while (n > 0) {
        int chunk = n > (int64_t)sizeof buffer ? (int)sizeof buffer : (int)n;
        if (!znReadExact(file, buffer, chunk))
            return 0;
        n -= chunk;
    }
    return 1;
}

inline int znWriteExact(FILE *file, const void *data, size_t n)
{
    return n == 0 || (file && std::fwrite(data, 1, n, file) == n);
}

// Copies a name field of a file record: at most size - 1 bytes, always
// terminated.
inline void znCopyName(char *out, int size, const uint8_t *field)
{
    int n = 0;
    while (n < size - 1 && field[n] != 0)
        ++n;
    std::memcpy(out, field, (size_t)n);
    std::memset(out + n, 0, (size_t)(size - n));
}
