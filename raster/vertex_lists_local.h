// Private to the vertex lists, their uploaded copies, the immediate
// primitives and the draw paths: the state they share and the GL entries
// they call beyond the rasteriser's own table.
#pragma once

#include <cstdint>

#include "raster/list_memory.h"
#include "raster/mesh_draw.h"
#include "raster/primitives.h"
#include "raster/raster_local.h"
#include "raster/vertex_list.h"

// X(return type, member, parameter list, argument list)
#define RASTER_LIST_GL_CORE(X)                                                                                 \
    X(void, Begin, (GLenum mode), (mode))                                                                      \
    X(void, End, (void), ())                                                                                   \
    X(void, Color4ub, (GLubyte r, GLubyte g, GLubyte b, GLubyte a), (r, g, b, a))                            \
    X(void, Color4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                             \
    X(void, Color3b, (GLbyte r, GLbyte g, GLbyte b), (r, g, b))                                               \
    X(void, Normal3b, (GLbyte x, GLbyte y, GLbyte z), (x, y, z))                                              \
    X(void, Normal3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                           \
    X(void, TexCoord2f, (GLfloat s, GLfloat t), (s, t))                                                       \
    X(void, Vertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                           \
    X(void, Vertex2i, (GLint x, GLint y), (x, y))                                                             \
    X(GLuint, GenLists, (GLsizei range), (range))                                                             \
    X(void, NewList, (GLuint list, GLenum mode), (list, mode))                                                \
    X(void, EndList, (void), ())                                                                              \
    X(void, CallList, (GLuint list), (list))                                                                  \
    X(void, DeleteLists, (GLuint list, GLsizei range), (list, range))                                         \
    X(void, EnableClientState, (GLenum array), (array))                                                       \
    X(void, DisableClientState, (GLenum array), (array))                                                      \
    X(void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid *ptr),                      \
      (size, type, stride, ptr))                                                                              \
    X(void, ColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid *ptr),                       \
      (size, type, stride, ptr))                                                                              \
    X(void, NormalPointer, (GLenum type, GLsizei stride, const GLvoid *ptr), (type, stride, ptr))             \
    X(void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid *ptr),                    \
      (size, type, stride, ptr))                                                                              \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                      \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid *indices),                   \
      (mode, count, type, indices))                                                                           \
    X(void, Materialfv, (GLenum face, GLenum pname, const GLfloat *params), (face, pname, params))           \
    X(void, Materialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param))

// The vertex-array-range group. No GLX driver offers it: the entries stay
// null on this host unless a test installs its own.
#define RASTER_LIST_GL_EXT(X)                                                                                  \
    X(void, VertexArrayRangeNV, (GLsizei length, const GLvoid *pointer), (length, pointer))                  \
    X(void *, AllocateMemoryNV, (GLsizei size, GLfloat readFrequency, GLfloat writeFrequency, GLfloat priority), \
      (size, readFrequency, writeFrequency, priority))                                                        \
    X(void, FreeMemoryNV, (void *pointer), (pointer))

#define RASTER_LIST_GL_MEMBER(ret, name, params, args) ret(APIENTRY *name) params;

struct RasterListGl {
    RASTER_LIST_GL_CORE(RASTER_LIST_GL_MEMBER)
    RASTER_LIST_GL_EXT(RASTER_LIST_GL_MEMBER)
};

#undef RASTER_LIST_GL_MEMBER

extern RasterListGl *rlglTable;
#define rlgl (*rlglTable)

#ifndef GL_VERTEX_ARRAY_RANGE_NV
#define GL_VERTEX_ARRAY_RANGE_NV 0x851D
#endif

// Installs a list GL table (null: the default one); returns the previous.
RasterListGl *rasterListGlInstall(RasterListGl *table);
RasterListGl *rasterListGlDefault(void);

struct ListsState {
    // Stride tables, filled by znInitVertexStrides.
    int32_t vertexStride[8];
    int32_t uploadedStride[8];
    // Slot cursors and in-use counters of the two pools.
    int32_t cursor;
    int32_t inUse;
    int32_t cursor2D;
    int32_t inUse2D;
    // Recording.
    int current;         // list being recorded, -1 none
    int current2D;       // 1 when it is a two-dimensional list
    uint8_t *start;      // the block being recorded
    uint8_t *write;      // the vertex being recorded
    int32_t written;     // vertices completed since the begin
    int32_t limit;       // vertices the block holds
    int compiling;       // a display list is open
    // Immediate primitives.
    int immediate;
};

extern ListsState listsState;

inline bool rasterValidList(int list) { return (unsigned)list < (unsigned)rasterState.listCount; }
inline bool rasterValidList2D(int list) { return (unsigned)list < (unsigned)rasterState.list2DCount; }
inline int rasterListUnits(const RasterList *l) { return (l->flags >> LIST_FLAG_UNITS_SHIFT) & 7; }
inline int rasterListRecordedMode(const RasterList *l) { return (l->flags >> LIST_FLAG_MODE_SHIFT) & 7; }
inline GLuint *rasterListNames(void) { return (GLuint *)rasterState.listNames; }
inline GLuint *rasterList2DNames(void) { return (GLuint *)rasterState.list2DNames; }

// The GL primitive of a type index, or 0 with ok false when out of range.
GLenum rasterPrimitive(int type, bool *ok);

// The common frame of a list draw: the modelview pushed with matrix (or
// null) multiplied on and the frame counters counted; the pop after it.
void rasterPushListDraw(const float *matrix, int type, int vertices);
void rasterPopListDraw(void);

// The draw of a list through the path its mode and flags choose (the
// common part of znDrawList done).
void rasterDispatchListDraw(int list, int type, int first, int count, const float *matrix, const uint8_t *data,
                            int scale, int flags);
void rasterDispatch2DListDraw(int list, int type, int first, int count);

// Loads a unit's texture matrix into the GL texture matrix of the active
// unit, leaving the modelview as the current matrix mode.
void rasterLoadTextureMatrix(int unit);

// Forgets the vertex-array-range block and its bookkeeping (start-up).
void rasterForgetVertexMemory(void);
