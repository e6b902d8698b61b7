// Uploaded copies of vertex lists: one block of vertex-array-range memory
// used as a stack on render path 3, one GL buffer object per list on render
// path 4. Attaching a caller's vertex block makes the copy, updating copies
// changed vertices again, and the vertex-array-range block is compacted
// when lists have been freed.
#pragma once

#include <cstdint>

// Stride of a buffer-object copy; lists with more units get none.
enum { RASTER_BUFFER_STRIDE = 44, RASTER_BUFFER_MAX_UNITS = 2, RASTER_VERTEX_2D_STRIDE = 24 };

void znSetListVertices(int list, void *vertices, void *deform);
void znUpdateListVertices(int list, void *vertices);
void znUnlockListVertices(int list, void *vertices);
void znCompactListMemory(void);
void znCompact2DListMemory(void);
int znObtainVertexMemory(void);
void znReleaseVertexMemory(void);
void znUploadAllLists(void);
void znReleaseListBuffers(void);

// The list's stamp: a new one with every recording of the list and every
// change of its vertices through znSetListVertices or znUpdateListVertices
// (not a write into the vertices' memory by their owner); 0 for an invalid
// list.
uint32_t znGetListStamp(int list);

// Routines the game does not call.
void *znGetListVertices(int list);
void znSet2DListVertices(int list, void *vertices);
void znUpdate2DListVertices(int list, void *vertices);
void znFreeListCopy(int list);

// ---- Layout conversions ----

// count recorded vertices with units n into the vertex-array-range layout
// (stride 24 + 8n: normal bytes become signed 16-bit values, byte x 256).
void znConvertRangeVertices(uint8_t *out, const uint8_t *in, int count, int units);
// count recorded vertices with units n (at most 2) into the 44-byte
// buffer-object layout (normal bytes as floats, colour after the normal).
void znConvertBufferVertices(uint8_t *out, const uint8_t *in, int count, int units);
// A normal byte as the buffer-object float: x 1/127 when not negative,
// x 1/128 when negative.
float znNormalByteToFloat(int8_t value);

// ---- Vertex-array-range block, for the information record and tests ----

struct RasterVertexMemory {
    uint8_t *block; // null when none
    int32_t size;
    uint8_t *top;
    int32_t used;
    int32_t vertices;
};
void znGetVertexMemory(RasterVertexMemory *out);
