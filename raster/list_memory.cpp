// Uploaded copies of vertex lists: the vertex-array-range block (render
// path 3), buffer objects (render path 4), the layout conversions and the
// compaction of the block.
#include <cstdlib>
#include <cstring>

#include "raster/vertex_lists_local.h"

// The vertex-array-range block works as a stack: copies are pushed at top, and used always moves
// with top. size is the byte count actually obtained, which can be less than asked. vertices
// counts the vertices of the copies on the stack.
struct VertexMemoryState {
    uint8_t *block; // null when none
    int32_t size;
    uint8_t *top;
    int32_t used;
    int32_t vertices;
};

// A single block for both list pools. rasterForgetVertexMemory zeroes it without calling
// FreeMemoryNV.
static VertexMemoryState vertexMemory;

// Publishes the block size (0 while there is no block) and the bytes used to rasterState.info.
// Each change to the stack calls it.
static void reportUse(void)
{
    rasterState.info.vertexCache = vertexMemory.block ? vertexMemory.size : 0;
    rasterState.info.vertexCacheUsed = vertexMemory.used;
}

void rasterForgetVertexMemory(void)
{
    vertexMemory = VertexMemoryState{};
}

void znGetVertexMemory(RasterVertexMemory *out)
{
    if (!out)
        return;
    out->block = vertexMemory.block;
    out->size = vertexMemory.size;
    out->top = vertexMemory.top;
    out->used = vertexMemory.used;
    out->vertices = vertexMemory.vertices;
}

// ---- Layout conversions ----

float znNormalByteToFloat(int8_t value)
{
    // Positive bytes are scaled by 1/127 and negative ones by 1/128, so 127 gives 1.0 and -128
    // gives -1.0, while 64 gives about 0.504.
    return value >= 0 ? (float)value * 0.007874016f : (float)value * 0.0078125f;
}

void znConvertRangeVertices(uint8_t *out, const uint8_t *in, int count, int units)
{
    // The unsigned cast rejects negative unit counts as well as counts above 7, and nothing is
    // written then.
    if ((unsigned)units > 7)
        return;
    int inStride = znGetVertexStride(units);
    int outStride = znGetUploadedStride(units);
    for (int i = 0; i < count; i++, in += inStride, out += outStride) {
        memcpy(out, in, 16); // position and colour
        for (int k = 0; k < 3; k++) {
            // Each normal byte is multiplied by 256 into a signed 16-bit value: 127 becomes 32512
            // and -2 becomes -512.
            int16_t n = (int16_t)((int8_t)in[RASTER_VERTEX_NORMAL + k] * 256);
            memcpy(out + 16 + 2 * k, &n, 2);
        }
        // Bytes 22 and 23 pad the three 16-bit normals to the texture coordinates at offset 24.
        out[22] = out[23] = 0;
        // Texture coordinates take 8 bytes per unit, so the stride is 24 + 8 × units; units 2
        // gives 40 bytes.
        memcpy(out + 24, in + RASTER_VERTEX_TEX, (size_t)8 * units);
    }
}

void znConvertBufferVertices(uint8_t *out, const uint8_t *in, int count, int units)
{
    if ((unsigned)units > RASTER_BUFFER_MAX_UNITS)
        return;
    int inStride = znGetVertexStride(units);
    for (int i = 0; i < count; i++, in += inStride, out += RASTER_BUFFER_STRIDE) {
        // Only the 12 position bytes are copied as they are. Floats for the normal follow at 12 to
        // 23, and colour comes after them at 24.
        memcpy(out, in, 12);
        for (int k = 0; k < 3; k++) {
            float n = znNormalByteToFloat((int8_t)in[RASTER_VERTEX_NORMAL + k]);
            memcpy(out + 12 + 4 * k, &n, 4);
        }
        memcpy(out + 24, in + RASTER_VERTEX_COLOR, 4);
        // The 16 bytes for two units are zeroed first, so with units 1 the second unit's
        // coordinates read as zero. Offset 28 plus 16 gives the 44-byte stride.
        memset(out + 28, 0, 16);
        memcpy(out + 28, in + RASTER_VERTEX_TEX, (size_t)8 * units);
    }
}

// ---- The vertex-array-range block ----

int znObtainVertexMemory(void)
{
    RasterState *rs = &rasterState;
    if (rs->renderPath != RENDER_PATH_VERTEX_ARRAY_RANGE)
        return 0;
    // A requested size of 0 reports success without allocating, and any block already held is
    // kept.
    if (rs->vertexMemory == 0)
        return 1;
    // The old block is freed and the range disabled before the new allocation, so a failed attempt
    // below leaves no block at all.
    if (vertexMemory.block) {
        if (rlgl.VertexArrayRangeNV)
            rlgl.DisableClientState(GL_VERTEX_ARRAY_RANGE_NV);
        if (rlgl.FreeMemoryNV)
            rlgl.FreeMemoryNV(vertexMemory.block);
        vertexMemory.block = nullptr;
    }
    uint8_t *block = nullptr;
    int32_t size = 0;
    if (rlgl.AllocateMemoryNV) {
        // Video memory first, then AGP memory, a kilobyte less at each try.
        for (size = rs->vertexMemory; size > 0 && !block; size -= 1024) {
            // The break skips the loop's decrement, so size keeps the amount that succeeded. A
            // request of 4096 tries 4096, 3072, 2048 and then 1024 bytes.
            block = (uint8_t *)rlgl.AllocateMemoryNV(size, 0.0f, 0.0f, 1.0f);
            if (block)
                break;
        }
        if (!block) {
            for (size = rs->vertexMemory; size > 0; size -= 1024) {
                block = (uint8_t *)rlgl.AllocateMemoryNV(size, 0.25f, 0.25f, 0.7f);
                if (block)
                    break;
            }
        }
    }
    // Reports a size of 0, because block is null here.
    if (!block) {
        reportUse();
        return 0;
    }
    // A new block starts as an empty stack.
    vertexMemory.block = block;
    vertexMemory.size = size;
    vertexMemory.top = block;
    vertexMemory.used = 0;
    vertexMemory.vertices = 0;
    reportUse();
    // Without the range entry the copies are plain client memory.
    if (rlgl.VertexArrayRangeNV) {
        rlgl.VertexArrayRangeNV(size, block);
        rlgl.EnableClientState(GL_VERTEX_ARRAY_RANGE_NV);
    }
    return 1;
}

void znReleaseVertexMemory(void)
{
    // Only path 3 with a block does anything. size is left as it was, but reportUse shows 0
    // because block is null.
    if (rasterState.renderPath != RENDER_PATH_VERTEX_ARRAY_RANGE || !vertexMemory.block)
        return;
    if (rlgl.FreeMemoryNV)
        rlgl.FreeMemoryNV(vertexMemory.block);
    if (rlgl.VertexArrayRangeNV)
        rlgl.DisableClientState(GL_VERTEX_ARRAY_RANGE_NV);
    vertexMemory.block = nullptr;
    vertexMemory.top = nullptr;
    vertexMemory.used = 0;
    vertexMemory.vertices = 0;
    reportUse();
}

// Pushes a copy of size bytes on the block; null when it does not fit.
static uint8_t *allocCopy(int64_t size, int count)
{
    // The sum is taken in 64 bits so a large size cannot wrap past the check. Copies are only
    // pushed here; removeBytes takes them out.
    if (!vertexMemory.block || (int64_t)vertexMemory.used + size > vertexMemory.size)
        return nullptr;
    uint8_t *copy = vertexMemory.top;
    vertexMemory.top += size;
    vertexMemory.used += (int32_t)size;
    vertexMemory.vertices += count;
    reportUse();
    return copy;
}

// Makes a buffer object of size bytes; its name, or 0.
static GLuint makeBuffer(const void *data, int64_t size)
{
    if (!rgl.GenBuffersARB || !rgl.BindBufferARB || !rgl.BufferDataARB)
        return 0;
    GLuint name = 0;
    rgl.GenBuffersARB(1, &name);
    // A name of 0 from GenBuffersARB is treated as failure.
    if (!name)
        return 0;
    rgl.BindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    rgl.BufferDataARB(GL_ARRAY_BUFFER_ARB, (GLsizeiptrARB)size, data, GL_STATIC_DRAW_ARB);
    // Client arrays over memory must not find the buffer bound.
    rgl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return name;
}

// The buffer-object contents of a list, made in a temporary buffer.
static GLuint fillBuffer(RasterList *l, GLuint existing)
{
    int units = rasterListUnits(l);
    int64_t size = (int64_t)l->vertexCount * RASTER_BUFFER_STRIDE;
    // For an empty list one byte is allocated, so a null result can only mean the allocation
    // failed.
    uint8_t *temp = (uint8_t *)malloc(size ? (size_t)size : 1);
    // When the allocation fails the existing name comes back unchanged. For a new upload that name
    // is 0, which the callers treat as failure.
    if (!temp)
        return existing;
    znConvertBufferVertices(temp, l->vertices, l->vertexCount, units);
    GLuint name = existing;
    // An existing buffer gets its store specified again under the same name, so the list keeps its
    // uploaded value.
    if (existing) {
        rgl.BindBufferARB(GL_ARRAY_BUFFER_ARB, existing);
        rgl.BufferDataARB(GL_ARRAY_BUFFER_ARB, (GLsizeiptrARB)size, temp, GL_STATIC_DRAW_ARB);
        rgl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    } else {
        name = makeBuffer(temp, size);
    }
    free(temp);
    return name;
}

// ---- Attaching and updating ----

void znSetListVertices(int list, void *vertices, void *deform)
{
    if (!rasterValidList(list))
        return;
    RasterList *l = &rasterState.lists[list];
    // The caller's pointer is stored, not copied, and the stamp is renewed even when no upload
    // follows.
    l->vertices = (uint8_t *)vertices;
    l->deform = deform;
    rasterStampList(l);
    // The flag is only ever set here. A later call with a null deform leaves it set.
    if (deform)
        l->flags |= LIST_FLAG_DEFORM;
    // A list is uploaded at most once until its UPLOADED flag is cleared (see znUploadAllLists).
    // Lists that are not uploadable, or have null vertices, get no copy.
    if ((l->flags & LIST_FLAG_UPLOADED) || !(l->flags & LIST_FLAG_UPLOADABLE) || !vertices)
        return;
    int units = rasterListUnits(l);
    switch (rasterState.renderPath) {
    case RENDER_PATH_VERTEX_ARRAY_RANGE: {
        // 100 vertices with units 2 take 100 × 40 = 4000 bytes. When the block cannot hold them,
        // the list draws from the caller's memory.
        uint8_t *copy = allocCopy((int64_t)l->vertexCount * znGetUploadedStride(units), l->vertexCount);
        if (!copy) {
            l->flags &= (uint16_t)~LIST_FLAG_UPLOADED;
            return;
        }
        l->flags |= LIST_FLAG_UPLOADED;
        l->uploaded = (uintptr_t)copy;
        znConvertRangeVertices(copy, l->vertices, l->vertexCount, units);
        break;
    }
    case RENDER_PATH_BUFFER_OBJECTS: {
        // Lists with more than two units get no buffer copy, because the 44-byte layout holds only
        // two.
        if (units > RASTER_BUFFER_MAX_UNITS) {
            l->flags &= (uint16_t)~LIST_FLAG_UPLOADED;
            return;
        }
        GLuint name = fillBuffer(l, 0);
        if (!name) {
            l->flags &= (uint16_t)~LIST_FLAG_UPLOADED;
            return;
        }
        l->flags |= LIST_FLAG_UPLOADED;
        l->uploaded = name;
        break;
    }
    // On other paths only the caller's pointer is kept.
    default:
        break;
    }
}

void znUpdateListVertices(int list, void *vertices)
{
    if (!rasterValidList(list))
        return;
    RasterList *l = &rasterState.lists[list];
    l->vertices = (uint8_t *)vertices;
    rasterStampList(l);
    // An update rewrites an existing copy in place with the list's unchanged vertexCount. It never
    // creates a copy.
    if (!vertices || !(l->flags & LIST_FLAG_UPLOADED) || !l->uploaded)
        return;
    int units = rasterListUnits(l);
    // The range copy is converted again over the same bytes, so its size and position in the block
    // stay the same.
    if (rasterState.renderPath == RENDER_PATH_VERTEX_ARRAY_RANGE && (l->flags & LIST_FLAG_UPLOADABLE))
        znConvertRangeVertices((uint8_t *)l->uploaded, l->vertices, l->vertexCount, units);
    else if (rasterState.renderPath == RENDER_PATH_BUFFER_OBJECTS && units <= RASTER_BUFFER_MAX_UNITS &&
             rgl.BindBufferARB && rgl.BufferDataARB)
        fillBuffer(l, (GLuint)l->uploaded);
}

// Does nothing; both arguments are ignored.
void znUnlockListVertices(int list, void *vertices)
{
    (void)list;
    (void)vertices;
}

void *znGetListVertices(int list)
{
    return rasterValidList(list) ? rasterState.lists[list].vertices : nullptr;
}

uint32_t znGetListStamp(int list)
{
    return rasterValidList(list) ? rasterState.lists[list].stamp : 0;
}

void znUploadAllLists(void)
{
    RasterState *rs = &rasterState;
    if (rs->renderPath != RENDER_PATH_VERTEX_ARRAY_RANGE && rs->renderPath != RENDER_PATH_BUFFER_OBJECTS)
        return;
    // The stack is emptied without freeing the block, so lists uploaded in index order below end
    // up packed with no gaps.
    vertexMemory.top = vertexMemory.block;
    vertexMemory.used = 0;
    vertexMemory.vertices = 0;
    reportUse();
    for (int i = 0; i < rs->listCount; i++) {
        RasterList *l = &rs->lists[i];
        if (!l->vertices || !(l->flags & LIST_FLAG_IN_USE) || !(l->flags & LIST_FLAG_UPLOADABLE))
            continue;
        // Clearing UPLOADED lets znSetListVertices copy again. On path 4 a new buffer name
        // replaces the old value. The null deform overwrites l->deform, but LIST_FLAG_DEFORM keeps
        // its state.
        l->flags &= (uint16_t)~LIST_FLAG_UPLOADED;
        l->uploaded = 0;
        znSetListVertices(i, l->vertices, nullptr);
    }
}

void znReleaseListBuffers(void)
{
    RasterState *rs = &rasterState;
    if (rs->renderPath != RENDER_PATH_BUFFER_OBJECTS || !rgl.DeleteBuffersARB)
        return;
    for (int i = 0; i < rs->listCount; i++) {
        RasterList *l = &rs->lists[i];
        // Only uploaded is cleared and UPLOADED stays set, so znUpdateListVertices skips these
        // lists until znUploadAllLists clears the flag.
        if ((l->flags & LIST_FLAG_IN_USE) && l->vertices && l->uploaded) {
            GLuint name = (GLuint)l->uploaded;
            rgl.DeleteBuffersARB(1, &name);
            l->uploaded = 0;
        }
    }
}

// ---- Compaction ----

static int64_t copySize(const RasterList *l, bool is2D)
{
    // 2D copies are raw 24-byte vertices; other lists use the converted range stride.
    int stride = is2D ? RASTER_VERTEX_2D_STRIDE : znGetUploadedStride(rasterListUnits(l));
    return (int64_t)l->vertexCount * stride;
}

// A freed list whose copy still sits in the block. A copy address outside
// the block (left over from another path or an earlier block) is dropped.
static bool isCandidate(RasterList *l, bool is2D)
{
    // Only freed lists that still own a copy count.
    if ((l->flags & LIST_FLAG_IN_USE) || !(l->flags & LIST_FLAG_UPLOADED))
        return false;
    uint8_t *copy = (uint8_t *)l->uploaded;
    if (!vertexMemory.block || copy < vertexMemory.block || copy + copySize(l, is2D) > vertexMemory.top) {
        // All flags are cleared, not just UPLOADED.
        l->flags = 0;
        l->uploaded = 0;
        return false;
    }
    return true;
}

// Takes the bytes [start, end) out of the block and re-points every copy
// above them.
static void removeBytes(uint8_t *start, uint8_t *end, int vertices)
{
    // memmove is needed because the source and destination overlap. Example: with copies at 0 (400
    // bytes), 400 (200 bytes) and 600 (300 bytes), removing [400, 600) moves the third copy to
    // 400, and top falls from 900 to 700.
    int64_t size = end - start;
    memmove(start, end, (size_t)(vertexMemory.top - end));
    vertexMemory.top -= size;
    vertexMemory.used -= (int32_t)size;
    vertexMemory.vertices -= vertices;
    reportUse();
    // Both pools share the one block, so copies in either pool can lie above the removed bytes.
    RasterList *pools[2] = {rasterState.lists, rasterState.lists2D};
    int counts[2] = {rasterState.listCount, rasterState.list2DCount};
    for (int p = 0; p < 2; p++) {
        for (int i = 0; i < counts[p]; i++) {
            RasterList *l = &pools[p][i];
            // Freed lists above keep their copies until their own run is
            // removed, so they move too.
            if ((l->flags & LIST_FLAG_UPLOADED) && (uint8_t *)l->uploaded >= end)
                l->uploaded -= (uintptr_t)size;
        }
    }
}

static void compactPool(RasterList *lists, int count, int32_t *inUse, bool is2D)
{
    // Pools with fewer than two lists are left as they are.
    if (rasterState.renderPath != RENDER_PATH_VERTEX_ARRAY_RANGE || count < 2 || !lists || !vertexMemory.block)
        return;
    // Walks from the highest index downward, looking for freed lists with copies.
    for (int i = count - 1; i >= 0; i--) {
        if (!isCandidate(&lists[i], is2D))
            continue;
        int low = i;
        int vertices = lists[i].vertexCount;
        // The run grows downward while the next lower list is also a candidate and its copy ends
        // exactly where this one starts. Freed lists 5, 6 and 7 with adjacent copies are then
        // removed in one move. isCandidate may also clear an out-of-range neighbour here.
        while (low > 0 && isCandidate(&lists[low - 1], is2D) &&
               (uint8_t *)lists[low - 1].uploaded + copySize(&lists[low - 1], is2D) ==
                   (uint8_t *)lists[low].uploaded) {
            low--;
            vertices += lists[low].vertexCount;
        }
        uint8_t *start = (uint8_t *)lists[low].uploaded;
        uint8_t *end = (uint8_t *)lists[i].uploaded + copySize(&lists[i], is2D);
        // Flags are cleared before removeBytes, so the removed lists are not re-pointed.
        for (int k = low; k <= i; k++) {
            lists[k].flags = 0;
            lists[k].uploaded = 0;
        }
        removeBytes(start, end, vertices);
        *inUse -= i - low + 1;
        // The in-use count is clamped at 0.
        if (*inUse < 0)
            *inUse = 0;
        // Resumes below the run once the loop's decrement takes effect.
        i = low;
    }
}

void znCompactListMemory(void)
{
    // Compacts the main pool and lowers its in-use count by the number of lists removed.
    compactPool(rasterState.lists, rasterState.listCount, &listsState.inUse, false);
}

void znCompact2DListMemory(void)
{
    // Same for the 2D pool, with 24-byte copies.
    compactPool(rasterState.lists2D, rasterState.list2DCount, &listsState.inUse2D, true);
}

// ---- Routines the game does not call ----

void znSet2DListVertices(int list, void *vertices)
{
    if (!rasterValidList2D(list))
        return;
    RasterList *l = &rasterState.lists2D[list];
    l->vertices = (uint8_t *)vertices;
    // 2D lists get no stamp. Their copies are raw bytes with no layout conversion.
    if ((l->flags & LIST_FLAG_UPLOADED) || !(l->flags & LIST_FLAG_UPLOADABLE) || !vertices)
        return;
    int64_t size = (int64_t)l->vertexCount * RASTER_VERTEX_2D_STRIDE;
    if (rasterState.renderPath == RENDER_PATH_VERTEX_ARRAY_RANGE) {
        // When the block is full, UPLOADED stays clear and the list keeps only the caller's
        // pointer.
        uint8_t *copy = allocCopy(size, l->vertexCount);
        if (!copy)
            return;
        memcpy(copy, vertices, (size_t)size);
        l->uploaded = (uintptr_t)copy;
        l->flags |= LIST_FLAG_UPLOADED;
    } else if (rasterState.renderPath == RENDER_PATH_BUFFER_OBJECTS) {
        // The buffer is filled straight from the caller's vertices.
        GLuint name = makeBuffer(vertices, size);
        if (!name)
            return;
        l->uploaded = name;
        l->flags |= LIST_FLAG_UPLOADED;
    }
}

void znUpdate2DListVertices(int list, void *vertices)
{
    if (!rasterValidList2D(list))
        return;
    RasterList *l = &rasterState.lists2D[list];
    l->vertices = (uint8_t *)vertices;
    if (!vertices || !(l->flags & LIST_FLAG_UPLOADED) || !l->uploaded)
        return;
    int64_t size = (int64_t)l->vertexCount * RASTER_VERTEX_2D_STRIDE;
    if (rasterState.renderPath == RENDER_PATH_VERTEX_ARRAY_RANGE) {
        // Overwrites the copy in place with the list's unchanged vertexCount.
        memcpy((void *)l->uploaded, vertices, (size_t)size);
    } else if (rasterState.renderPath == RENDER_PATH_BUFFER_OBJECTS && rgl.BindBufferARB && rgl.BufferDataARB) {
        rgl.BindBufferARB(GL_ARRAY_BUFFER_ARB, (GLuint)l->uploaded);
        rgl.BufferDataARB(GL_ARRAY_BUFFER_ARB, (GLsizeiptrARB)size, vertices, GL_STATIC_DRAW_ARB);
        rgl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    }
}

void znFreeListCopy(int list)
{
    if (!rasterValidList(list))
        return;
    RasterList *l = &rasterState.lists[list];
    if (!(l->flags & LIST_FLAG_UPLOADED) || !l->uploaded)
        return;
    // On path 4 the buffer is deleted and the flags are cleared below.
    if (rasterState.renderPath == RENDER_PATH_BUFFER_OBJECTS) {
        if (rgl.DeleteBuffersARB) {
            GLuint name = (GLuint)l->uploaded;
            rgl.DeleteBuffersARB(1, &name);
        }
    } else if (rasterState.renderPath == RENDER_PATH_VERTEX_ARRAY_RANGE && vertexMemory.block) {
        uint8_t *start = (uint8_t *)l->uploaded;
        uint8_t *end = start + copySize(l, false);
        // A copy inside the block is cut out, and every later copy slides down and is re-pointed.
        // This list is not re-pointed, because its flag is cleared first.
        if (start >= vertexMemory.block && end <= vertexMemory.top) {
            l->flags &= (uint16_t)~LIST_FLAG_UPLOADED;
            l->uploaded = 0;
            removeBytes(start, end, l->vertexCount);
            return;
        }
    }
    // Any other case only forgets the copy.
    l->flags &= (uint16_t)~LIST_FLAG_UPLOADED;
    l->uploaded = 0;
}
