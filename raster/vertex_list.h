// Vertex lists: blocks of vertices that the caller owns, recorded once
// through the colour, normal, texture-coordinate and vertex calls and then
// drawn any number of times. The rasteriser keeps one descriptor per list
// in a fixed pool; by the list mode in force it also compiles a GL display
// list or keeps an uploaded copy (raster/list_memory.h). The same attribute
// calls feed immediate primitives between znBegin and znEnd
// (raster/primitives.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct RasterList;

// List modes: bits 2..4 of the mode word, changed by znEnable 17..22.
enum {
    ZN_LIST_MODE_COMMANDS = 0,
    ZN_LIST_MODE_DISPLAY = 1,
    ZN_LIST_MODE_ARRAYS = 2,
    ZN_LIST_MODE_UPLOADED = 3,
    ZN_LIST_MODE_NONE = 4,
    ZN_LIST_MODES = 8,
};

// RasterList flag bits.
enum : uint16_t {
    LIST_FLAG_COLOR = 1u << 0,
    LIST_FLAG_NORMAL = 1u << 1,
    LIST_FLAG_TEXCOORD = 1u << 2,
    LIST_FLAG_UNITS_SHIFT = 3, // 3 bits: texture units carried
    LIST_FLAG_UNITS_MASK = 7u << 3,
    LIST_FLAG_DEFORM = 1u << 6,
    LIST_FLAG_UPLOADED = 1u << 7,
    LIST_FLAG_IN_USE = 1u << 8,
    LIST_FLAG_UPLOADABLE = 1u << 9,
    LIST_FLAG_MODE_SHIFT = 10, // 3 bits: list mode when recorded
    LIST_FLAG_MODE_MASK = 7u << 10,
    LIST_FLAG_2D = 1u << 13,
};

// Primitive types, indices of the primitive table.
enum {
    ZN_POINTS = 0,
    ZN_LINES = 1,
    ZN_TRIANGLES = 2,
    ZN_TRIANGLE_STRIP = 3,
    ZN_TRIANGLE_FAN = 4,
    ZN_TRIANGLES_5 = 5,
    ZN_QUADS = 6,
    ZN_PRIMITIVE_TYPES = 7,
};

enum { ZN_MAX_LIST_UNITS = 7 };

// The vertex the recording calls write, with as many texture units as the
// list carries: the stride is 20 + 8n bytes for n units, so consecutive
// records of a block overlap this struct's tail.
struct RasterVertex {
    float x, y, z;
    uint8_t red, green, blue, alpha;
    int8_t nx, ny, nz;
    uint8_t unused;
    float tex[ZN_MAX_LIST_UNITS][2]; // s, t of unit u
};
static_assert(offsetof(RasterVertex, red) == 12 && offsetof(RasterVertex, nx) == 16 &&
                  offsetof(RasterVertex, tex) == 20,
              "RasterVertex layout");

// The vertex of a two-dimensional list, 24 bytes.
struct RasterVertex2D {
    int16_t x, y;
    uint8_t red, green, blue, alpha;
    float tex[2][2];
};
static_assert(sizeof(RasterVertex2D) == 24 && offsetof(RasterVertex2D, tex) == 8, "RasterVertex2D layout");

// Byte offsets within a RasterVertex.
enum {
    RASTER_VERTEX_COLOR = 12,
    RASTER_VERTEX_NORMAL = 16,
    RASTER_VERTEX_TEX = 20,
};

// ---- Encodings ----

// A normal component as the recorded byte: clamped to [-1, 1], times 127
// when not negative and 128 when negative, truncated.
int8_t znEncodeNormal(float value);
// A colour component given as a float: times 255, truncated, unclamped.
uint8_t znEncodeColor(float value);
// Stride of a recorded vertex with n units (0 for n above 7 or negative).
int znGetVertexStride(int n);
// Stride of a vertex-array-range copy with n units (0 outside 0..7).
int znGetUploadedStride(int n);

// ---- Lists ----

// Opens the recording of a list over the caller's block of count vertices;
// the list index, or -1 (null block, negative count, pool full).
int znBeginList(void *vertices, int count, int upload);
void znColor4ub(int a, int r, int g, int b);
void znColor4f(float a, float r, float g, float b);
void znNormal3f(float x, float y, float z);
void znTexCoord2f(int unit, float s, float t);
void znVertex3f(float x, float y, float z);
void znEndList(void);
// Frees a list; nameCount is the size of its block of display-list names.
void znDeleteList(int list, int nameCount);
// Draws count vertices from vertex first as primitive type, under matrix
// (multiplied onto the modelview; null for none). data (4 colour bytes),
// scale (a packed float) and flags are read by the flagged paths.
void znDrawList(int list, int first, int count, int type, const float *matrix, const uint8_t *data, int scale,
                int flags);

// ---- Two-dimensional lists ----

int znBegin2DList(void *vertices, int count, int upload);
void znEnd2DList(void);
void znDelete2DList(int list);
void znDraw2DList(int list, int first, int count, int type, const float *matrix);

// ---- Pools, for the frame, the engine and tests ----

int znAllocListSlot(void);
int znAlloc2DListSlot(void);
// The descriptor of a list, or null out of range.
const RasterList *znGetList(int list);
const RasterList *znGet2DList(int list);
// The display-list name of a list (0 none or out of range).
uint32_t znGetListName(int list);
// Lists in use, as counted by the slot allocation and the compaction.
int znGetListsInUse(void);
int znGet2DListsInUse(void);
// The slot cursor of the rotating allocation (-1 before the first).
int znGetListCursor(void);
