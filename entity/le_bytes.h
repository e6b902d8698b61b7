// Little-endian field access into a record buffer read from a file.
#pragma once

#include <cstdint>
#include <cstring>

#include "fs/filesystem.h"

inline uint16_t leU16(const uint8_t *p, int at) { return (uint16_t)(p[at] | (p[at + 1] << 8)); }
inline int16_t leS16(const uint8_t *p, int at) { return (int16_t)leU16(p, at); }
inline uint32_t leU32(const uint8_t *p, int at)
{
    return (uint32_t)p[at] | ((uint32_t)p[at + 1] << 8) | ((uint32_t)p[at + 2] << 16) | ((uint32_t)p[at + 3] << 24);
}
inline int32_t leS32(const uint8_t *p, int at) { return (int32_t)leU32(p, at); }
inline float leF32(const uint8_t *p, int at)
{
    uint32_t bits = leU32(p, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Copies a name field of size bytes at offset at into dst (dstSize bytes),
// always terminated.
inline void leName(char *dst, int dstSize, const uint8_t *p, int at, int size)
{
    int n = 0;
    int limit = size < dstSize - 1 ? size : dstSize - 1;
    while (n < limit && p[at + n] != 0)
        ++n;
    std::memcpy(dst, p + at, (size_t)n);
    dst[n] = '\0';
}

// Reads exactly n bytes; false on a short read or a null file.
inline bool readExact(ZnFile *file, void *dst, int n)
{
    if (n == 0)
        return true;
    return file != nullptr && znFileRead(dst, 1, n, file) == n;
}
