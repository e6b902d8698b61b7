// Vertex lists: the descriptor pools, recording, display-list compilation
// and the common part of drawing.
#include <cmath>
#include <cstring>

#include "port/fpu.h"
#include "raster/vertex_lists_local.h"

// Expands the core list of the GL table to the linked GL functions, so the default table needs no
// lookup at run time.
#define RASTER_LIST_GL_CORE_INIT(ret, name, params, args) gl##name,
// Each extension entry of the default table starts null; only an installed table can supply these
// entries.
#define RASTER_LIST_GL_EXT_INIT(ret, name, params, args) nullptr,

// The default table holds the core entries followed by the extension entries, in the member order
// of RasterListGl.
static RasterListGl rasterListGlLinked = {RASTER_LIST_GL_CORE(RASTER_LIST_GL_CORE_INIT)
                                              RASTER_LIST_GL_EXT(RASTER_LIST_GL_EXT_INIT)};

// Every rlgl call goes through this pointer, so replacing it redirects all list GL calls at once.
RasterListGl *rlglTable = &rasterListGlLinked;

// Null restores the default table; the returned previous table lets a caller put back whatever was
// installed before.
RasterListGl *rasterListGlInstall(RasterListGl *table)
{
    RasterListGl *previous = rlglTable;
    rlglTable = table ? table : &rasterListGlLinked;
    return previous;
}

RasterListGl *rasterListGlDefault(void)
{
    return &rasterListGlLinked;
}

// The strides stay zero until znInitVertexStrides fills them. The cursors and current start at -1,
// so the first allocation tries slot 0 and no recording is open.
ListsState listsState = {{0}, {0}, -1, 0, -1, 0, -1, 0, nullptr, nullptr, 0, 0, 0, 0};

// Indexed by the ZN_ primitive types; types 2 and 5 both map to GL_TRIANGLES.
static const GLenum primitiveTable[ZN_PRIMITIVE_TYPES] = {GL_POINTS,         GL_LINES,         GL_TRIANGLES,
                                                          GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES,
                                                          GL_QUADS};

// Callers use ok only to validate a type, and the value is 0 whenever ok is false. A negative type
// fails the same comparison once it is cast to unsigned.
GLenum rasterPrimitive(int type, bool *ok)
{
    // Types come from scene data: only an index of the table is used.
    if ((unsigned)type >= ZN_PRIMITIVE_TYPES) {
        *ok = false;
        return 0;
    }
    *ok = true;
    return primitiveTable[type];
}

// ---- Encodings and strides ----

int8_t znEncodeNormal(float value)
{
    // Clamping first keeps the product inside the int8 range: 1.0 gives 127, -1.0 gives -128, and
    // 0.5 gives 63 after 63.5 is truncated.
    if (value > 1.0f)
        value = 1.0f;
    if (value < -1.0f)
        value = -1.0f;
    float scaled = value >= 0.0f ? value * 127.0f : value * 128.0f;
    return (int8_t)truncToInt(scaled);
}

uint8_t znEncodeColor(float value)
{
    // Within 0..1, 1.0 gives 255 and 0.5 gives 127 after 127.5 is truncated; values outside that
    // range are not clamped.
    return (uint8_t)truncToInt(value * 255.0f);
}

void znInitVertexStrides(void)
{
    // There are eight entries, for 0..7 units. A 3D vertex takes 20 bytes of position, colour and
    // normal plus 8 bytes per unit (two floats), so 1 unit gives 28 and 7 units give 76. The
    // uploaded copy is 4 bytes wider in each entry. znVertex3f and znRebuildDisplayLists read this
    // table, so it must be filled before recording.
    for (int n = 0; n < 8; n++) {
        listsState.vertexStride[n] = 20 + 8 * n;
        listsState.uploadedStride[n] = 24 + 8 * n;
    }
}

int znGetVertexStride(int n)
{
    // Computed directly rather than read from listsState, so it answers correctly before
    // znInitVertexStrides. The unsigned cast makes a negative n fail as well.
    if ((unsigned)n > 7)
        return 0;
    return 20 + 8 * n;
}

int znGetUploadedStride(int n)
{
    // Uses the same formula as the table, 24 + 8n, so 7 units give 80 bytes.
    if ((unsigned)n > 7)
        return 0;
    return 24 + 8 * n;
}

// ---- Pools ----

void znResetLists(void)
{
    // Zeroing the descriptors clears every LIST_FLAG_IN_USE, so both pools read as entirely free.
    // The name arrays are zeroed without any GL call.
    RasterState *rs = &rasterState;
    if (rs->lists)
        memset(rs->lists, 0, sizeof(RasterList) * (size_t)rs->listCount);
    if (rs->listNames)
        memset(rs->listNames, 0, sizeof(uint32_t) * (size_t)rs->listCount);
    if (rs->lists2D)
        memset(rs->lists2D, 0, sizeof(RasterList) * (size_t)rs->list2DCount);
    if (rs->list2DNames)
        memset(rs->list2DNames, 0, sizeof(uint32_t) * (size_t)rs->list2DCount);
    // Counters and cursors return to their static initial values, so the next allocation starts
    // again from slot 0.
    listsState.inUse = 0;
    listsState.inUse2D = 0;
    listsState.cursor = -1;
    listsState.cursor2D = -1;
    listsState.current = -1;
    listsState.start = listsState.write = nullptr;
    listsState.written = listsState.limit = 0;
    listsState.compiling = 0;
    listsState.immediate = 0;
    rasterForgetVertexMemory();
}

// The rotating slot choice: the slot after the cursor when free, else the
// lowest free slot, which becomes the cursor.
static int allocSlot(RasterList *lists, int count, int32_t *cursor, int32_t *inUse)
{
    // A missing pool returns -1, the same as a full one. The slot is not marked here: the caller
    // must set LIST_FLAG_IN_USE, or the next call can return the same slot while inUse counts it
    // twice.
    if (!lists)
        return -1;
    // Example with count 4, slots 0 and 1 in use and cursor 1: next is 2, which is free, so 2 is
    // returned and becomes the cursor. With the cursor at 3, next is 4, which is out of range, so
    // the scan below picks the lowest free slot.
    int next = *cursor + 1;
    if (next >= 0 && next < count && !(lists[next].flags & LIST_FLAG_IN_USE)) {
        *cursor = next;
        (*inUse)++;
        return next;
    }
    for (int i = 0; i < count; i++) {
        if (!(lists[i].flags & LIST_FLAG_IN_USE)) {
            *cursor = i;
            (*inUse)++;
            return i;
        }
    }
    // When the pool is full, cursor and inUse stay unchanged.
    return -1;
}

int znAllocListSlot(void)
{
    // Compaction runs before every 3D slot search.
    znCompactListMemory();
    return allocSlot(rasterState.lists, rasterState.listCount, &listsState.cursor, &listsState.inUse);
}

int znAlloc2DListSlot(void)
{
    // The 2D pool has its own compaction, cursor and counter.
    znCompact2DListMemory();
    return allocSlot(rasterState.lists2D, rasterState.list2DCount, &listsState.cursor2D, &listsState.inUse2D);
}

const RasterList *znGetList(int list)
{
    // An out-of-range list, negative ones included, gives null; a free slot within range still
    // returns its descriptor.
    return rasterValidList(list) ? &rasterState.lists[list] : nullptr;
}

const RasterList *znGet2DList(int list)
{
    return rasterValidList2D(list) ? &rasterState.lists2D[list] : nullptr;
}

uint32_t znGetListName(int list)
{
    // Returns 0 both for an out-of-range list and for a list that has no display-list name.
    return rasterValidList(list) ? rasterListNames()[list] : 0;
}

int znGetListsInUse(void)
{
    return listsState.inUse;
}

int znGet2DListsInUse(void)
{
    return listsState.inUse2D;
}

int znGetListCursor(void)
{
    return listsState.cursor;
}

// ---- Recording ----

static void stopRecording(void);

// Ends a recording left open: a display list still compiling is closed so
// GL leaves compile mode.
static void closeRecording(void)
{
    if (listsState.compiling)
        rlgl.EndList();
    stopRecording();
}

static void stopRecording(void)
{
    // Only the recording fields are reset; the descriptor keeps its flags and the vertices written
    // so far.
    listsState.current = -1;
    listsState.current2D = 0;
    listsState.start = listsState.write = nullptr;
    listsState.written = listsState.limit = 0;
    listsState.compiling = 0;
}

int znBeginList(void *vertices, int count, int upload)
{
    ListsState *ls = &listsState;
    // Any open recording, 3D or 2D, is ended first, even when this call then fails. So at most one
    // list records at a time, and an open compile is closed before a new one starts.
    closeRecording();
    if (!vertices || count < 0)
        return -1;
    int list = znAllocListSlot();
    if (list < 0)
        return list;
    RasterList *l = &rasterState.lists[list];
    // Colour, normal, texture and unit bits start clear. Bit 0 of upload sets
    // LIST_FLAG_UPLOADABLE, and the current mode goes into bits 10..12, so later deletes know
    // whether names were made.
    l->flags = (uint16_t)(LIST_FLAG_IN_USE | ((upload & 1) ? LIST_FLAG_UPLOADABLE : 0) |
                          (rasterListMode() << LIST_FLAG_MODE_SHIFT));
    l->vertexCount = (uint16_t)count;
    l->vertices = (uint8_t *)vertices;
    l->uploaded = 0;
    l->deform = nullptr;
    // Only 3D lists are stamped; znBegin2DList makes no such call.
    rasterStampList(l);
    ls->current = list;
    ls->current2D = 0;
    ls->start = ls->write = (uint8_t *)vertices;
    ls->written = 0;
    // limit caps the recording: once written reaches count, recordingList returns null and further
    // attribute and vertex calls are dropped.
    ls->limit = count;
    if (rasterListMode() == ZN_LIST_MODE_DISPLAY) {
        // As many names as vertices, so the vertex count frees them again.
        GLuint name = count > 0 ? rlgl.GenLists(count) : 0;
        rasterListNames()[list] = name;
        // A count of 0 or a failed GenLists (name 0) leaves compiling off, so the list is then
        // recorded into memory only.
        if (name) {
            rlgl.NewList(name, GL_COMPILE);
            // From here on, each recorded attribute is also issued to GL until znEndList or
            // closeRecording closes the list.
            ls->compiling = 1;
        }
    }
    return list;
}

int znBegin2DList(void *vertices, int count, int upload)
{
    ListsState *ls = &listsState;
    closeRecording();
    if (!vertices || count < 0)
        return -1;
    int list = znAlloc2DListSlot();
    if (list < 0)
        return list;
    RasterList *l = &rasterState.lists2D[list];
    // 2D lists never compile a display list and carry LIST_FLAG_2D; their mode bits are still
    // stored.
    l->flags = (uint16_t)(LIST_FLAG_IN_USE | LIST_FLAG_2D | ((upload & 1) ? LIST_FLAG_UPLOADABLE : 0) |
                          (rasterListMode() << LIST_FLAG_MODE_SHIFT));
    l->vertexCount = (uint16_t)count;
    l->vertices = (uint8_t *)vertices;
    l->uploaded = 0;
    l->deform = nullptr;
    ls->current = list;
    ls->current2D = 1;
    ls->start = ls->write = (uint8_t *)vertices;
    ls->written = 0;
    ls->limit = count;
    return list;
}

// The descriptor being recorded when there is room for another vertex.
static RasterList *recordingList(void)
{
    // Attributes are written into the vertex at write, and only znVertex3f advances it. So each
    // vertex's colour, normal and texture calls must come before its znVertex3f.
    ListsState *ls = &listsState;
    if (ls->current < 0 || !ls->write || ls->written >= ls->limit)
        return nullptr;
    return ls->current2D ? &rasterState.lists2D[ls->current] : &rasterState.lists[ls->current];
}

// The arguments arrive alpha first but are stored and sent as r, g, b, a; each int is cut to its
// low byte.
void znColor4ub(int a, int r, int g, int b)
{
    // Between znBegin and znEnd the call goes straight to GL and nothing is recorded.
    if (listsState.immediate) {
        rlgl.Color4ub((GLubyte)r, (GLubyte)g, (GLubyte)b, (GLubyte)a);
        return;
    }
    RasterList *l = recordingList();
    if (!l)
        return;
    // The colour sits at byte 4 of a 2D vertex (after its two int16 coordinates) and at byte 12 of
    // a 3D vertex.
    uint8_t *colour = listsState.write + (listsState.current2D ? 4 : RASTER_VERTEX_COLOR);
    colour[0] = (uint8_t)r;
    colour[1] = (uint8_t)g;
    colour[2] = (uint8_t)b;
    colour[3] = (uint8_t)a;
    l->flags |= LIST_FLAG_COLOR;
    // While compiling, GL receives the same values, so the display list matches the stored copy.
    if (listsState.compiling)
        rlgl.Color4ub((GLubyte)r, (GLubyte)g, (GLubyte)b, (GLubyte)a);
}

void znColor4f(float a, float r, float g, float b)
{
    if (listsState.immediate) {
        rlgl.Color4f(r, g, b, a);
        return;
    }
    RasterList *l = recordingList();
    if (!l)
        return;
    uint8_t *colour = listsState.write + (listsState.current2D ? 4 : RASTER_VERTEX_COLOR);
    // Each float is scaled by 255 and truncated: 1.0 becomes 255 and 0.25 becomes 63.
    colour[0] = znEncodeColor(r);
    colour[1] = znEncodeColor(g);
    colour[2] = znEncodeColor(b);
    colour[3] = znEncodeColor(a);
    l->flags |= LIST_FLAG_COLOR;
    if (listsState.compiling)
        rlgl.Color4f(r, g, b, a);
}

void znNormal3f(float x, float y, float z)
{
    if (listsState.immediate) {
        rlgl.Normal3f(x, y, z);
        return;
    }
    RasterList *l = recordingList();
    // 2D vertices have no normal field, so normals are dropped for them.
    if (!l || listsState.current2D)
        return;
    int8_t *normal = (int8_t *)(listsState.write + RASTER_VERTEX_NORMAL);
    normal[0] = znEncodeNormal(x);
    normal[1] = znEncodeNormal(y);
    normal[2] = znEncodeNormal(z);
    l->flags |= LIST_FLAG_NORMAL;
    // The compiled normal uses the encoded bytes, so the display list carries the same precision
    // as the memory copy.
    if (listsState.compiling)
        rlgl.Normal3b(normal[0], normal[1], normal[2]);
}

void znTexCoord2f(int unit, float s, float t)
{
    if (listsState.immediate) {
        // Without multitexture (the GL 1.1 path, or no MultiTexCoord2fARB entry), the unit is
        // ignored and the coordinates go to the single texture unit.
        if (rasterState.renderPath == RENDER_PATH_GL11 || !rgl.MultiTexCoord2fARB)
            rlgl.TexCoord2f(s, t);
        else
            rgl.MultiTexCoord2fARB(GL_TEXTURE0_ARB + unit, s, t);
        return;
    }
    RasterList *l = recordingList();
    // A vertex holds at most 7 units (a 2D vertex 2).
    if (!l || unit < 0 || unit >= (listsState.current2D ? 2 : ZN_MAX_LIST_UNITS))
        return;
    // Each unit sits 8 bytes further on: 3D unit 2 is at byte 36 and 2D unit 1 is at byte 16.
    float *st = (float *)(listsState.write + (listsState.current2D ? 8 : RASTER_VERTEX_TEX) + 8 * unit);
    st[0] = s;
    st[1] = t;
    // The units field takes this call's unit + 1, replacing the old value rather than keeping the
    // highest: unit 2 gives 3 units and a 44-byte stride, but a later unit 0 sets it back to 1.
    // znVertex3f reads the stride from this field at each vertex, so the unit count must stay the
    // same across a list for the records to line up.
    l->flags = (uint16_t)((l->flags & ~LIST_FLAG_UNITS_MASK) | LIST_FLAG_TEXCOORD |
                          ((unit + 1) << LIST_FLAG_UNITS_SHIFT));
    // Only unit 0 reaches the display list, through plain TexCoord2f.
    if (listsState.compiling && unit == 0)
        rlgl.TexCoord2f(s, t);
}

// A coordinate of a 2D vertex: the whole part of the value after rounding
// it to the nearest 1/65536.
static int16_t fixedCoordinate(float value)
{
    // Nearest whatever the rounding mode in force.
    double scaled = (double)value * 65536.0;
    // Infinities, NaN and values too large for llround all become 0.
    if (!(scaled > -9.0e18 && scaled < 9.0e18))
        scaled = 0.0;
    // llround rounds halves away from zero and the arithmetic shift floors, so 3.7 gives 3 and
    // -3.7 gives -4.
    return (int16_t)(std::llround(scaled) >> 16);
}

void znVertex3f(float x, float y, float z)
{
    ListsState *ls = &listsState;
    // In immediate mode the position goes to GL and nothing is recorded.
    if (ls->immediate) {
        rlgl.Vertex3f(x, y, z);
        return;
    }
    RasterList *l = recordingList();
    if (!l)
        return;
    // A 2D vertex keeps only x and y, as whole-number int16 values; z is dropped and nothing is
    // sent to GL.
    if (ls->current2D) {
        int16_t *xy = (int16_t *)ls->write;
        xy[0] = fixedCoordinate(x);
        xy[1] = fixedCoordinate(y);
        ls->write += RASTER_VERTEX_2D_STRIDE;
    } else {
        float *position = (float *)ls->write;
        position[0] = x;
        position[1] = y;
        position[2] = z;
        if (ls->compiling)
            rlgl.Vertex3f(x, y, z);
        // The stride comes from the units flag at the time of this vertex. Before
        // znInitVertexStrides it is 0, and every vertex would land on the first record.
        ls->write += listsState.vertexStride[rasterListUnits(l)];
    }
    // written counts completed vertices; once it reaches limit, the list accepts no more.
    ls->written++;
}

void znEndList(void)
{
    ListsState *ls = &listsState;
    // A 2D recording is left open here; only znEnd2DList ends it.
    if (ls->current2D)
        return;
    ls->write = ls->start;
    // The display list is closed only if the begin call managed to open one.
    if (ls->start && ls->compiling)
        rlgl.EndList();
    stopRecording();
}

void znEnd2DList(void)
{
    // Does nothing unless a 2D list is recording, so it cannot end a 3D compile.
    if (listsState.current2D)
        stopRecording();
}

// ---- Deleting ----

void znDeleteList(int list, int nameCount)
{
    if (!rasterValidList(list))
        return;
    RasterList *l = &rasterState.lists[list];
    // Only the in-use bit is cleared; the vertex pointer and counts stay in the descriptor.
    l->flags &= (uint16_t)~LIST_FLAG_IN_USE;
    GLuint name = rasterListNames()[list];
    rasterListNames()[list] = 0;
    // Names exist only for lists recorded in display mode. nameCount must equal the count given to
    // znBeginList, since GenLists reserved that many consecutive names.
    if (rasterListRecordedMode(l) == ZN_LIST_MODE_DISPLAY && name && nameCount > 0)
        rlgl.DeleteLists(name, nameCount);
    // A buffer object would be lost with the descriptor's next reset; the
    // vertex-array-range copies wait for the compaction instead.
    if (rasterState.renderPath == RENDER_PATH_BUFFER_OBJECTS && (l->flags & LIST_FLAG_UPLOADED) && l->uploaded)
        znFreeListCopy(list);
    // Deleting the list that is still recording also ends the recording and closes its compile.
    if (listsState.current == list && !listsState.current2D)
        closeRecording();
}

void znDelete2DList(int list)
{
    if (!rasterValidList2D(list))
        return;
    // 2D lists own no GL names, so only the in-use bit and the name slot are cleared.
    rasterState.lists2D[list].flags &= (uint16_t)~LIST_FLAG_IN_USE;
    rasterList2DNames()[list] = 0;
    if (listsState.current == list && listsState.current2D)
        stopRecording();
}

void znFreeAllLists(void)
{
    // Each in-use 3D list is deleted with its vertex count as nameCount, which matches the names
    // znBeginList reserved; the 2D pool is left alone.
    for (int i = 0; i < rasterState.listCount; i++) {
        if (rasterState.lists[i].flags & LIST_FLAG_IN_USE)
            znDeleteList(i, rasterState.lists[i].vertexCount);
    }
}

// ---- Display lists across mode changes ----

void znRebuildDisplayLists(void)
{
    RasterState *rs = &rasterState;
    // The mode is read once, and every in-use list with vertices is recompiled under it, whatever
    // mode the list was recorded in.
    int mode = rasterListMode();
    for (int i = 0; i < rs->listCount; i++) {
        RasterList *l = &rs->lists[i];
        if (!(l->flags & LIST_FLAG_IN_USE) || !l->vertices)
            continue;
        GLuint old = rasterListNames()[i];
        rasterListNames()[i] = 0;
        // Old names are freed only when the list was recorded in display mode, with the vertex
        // count as the number to free.
        if (rasterListRecordedMode(l) == ZN_LIST_MODE_DISPLAY && old && l->vertexCount)
            rlgl.DeleteLists(old, l->vertexCount);
        // The mode bits now name the current mode, including for empty lists that are skipped
        // below.
        l->flags = (uint16_t)((l->flags & ~LIST_FLAG_MODE_MASK) | (mode << LIST_FLAG_MODE_SHIFT));
        if (!l->vertexCount)
            continue;
        // A failed GenLists leaves the name 0 and the list uncompiled.
        GLuint name = rlgl.GenLists(l->vertexCount);
        rasterListNames()[i] = name;
        if (!name)
            continue;
        int stride = listsState.vertexStride[rasterListUnits(l)];
        rlgl.NewList(name, GL_COMPILE);
        const uint8_t *v = l->vertices;
        for (int k = 0; k < l->vertexCount; k++, v += stride) {
            const RasterVertex *rv = (const RasterVertex *)v;
            // Colour and normal are sent from the stored bytes for every vertex, without checking
            // LIST_FLAG_COLOR or LIST_FLAG_NORMAL. Texture coordinates are sent only when
            // LIST_FLAG_TEXCOORD is set, and only for unit 0.
            rlgl.Color4ub(rv->red, rv->green, rv->blue, rv->alpha);
            rlgl.Normal3b(rv->nx, rv->ny, rv->nz);
            if (l->flags & LIST_FLAG_TEXCOORD)
                rlgl.TexCoord2f(rv->tex[0][0], rv->tex[0][1]);
            rlgl.Vertex3f(rv->x, rv->y, rv->z);
        }
        rlgl.EndList();
    }
}

void znDropDisplayLists(void)
{
    RasterState *rs = &rasterState;
    int mode = rasterListMode();
    for (int i = 0; i < rs->listCount; i++) {
        RasterList *l = &rs->lists[i];
        // Only in-use lists recorded in display mode are touched; their vertices stay in memory.
        if (!(l->flags & LIST_FLAG_IN_USE) || !l->vertices || rasterListRecordedMode(l) != ZN_LIST_MODE_DISPLAY)
            continue;
        GLuint name = rasterListNames()[i];
        if (name && l->vertexCount)
            rlgl.DeleteLists(name, l->vertexCount);
        rasterListNames()[i] = 0;
        // Once its names are gone, the list is relabelled with the current mode.
        l->flags = (uint16_t)((l->flags & ~LIST_FLAG_MODE_MASK) | (mode << LIST_FLAG_MODE_SHIFT));
    }
}

// ---- Drawing ----

void znDrawList(int list, int first, int count, int type, const float *matrix, const uint8_t *data, int scale,
                int flags)
{
    if (!rasterValidList(list))
        return;
    bool ok;
    rasterPrimitive(type, &ok);
    // The range test below is done in 64 bits, so first + count cannot overflow. With vertexCount
    // 10, first 8 and count 3, it fails because 11 > 10.
    const RasterList *l = &rasterState.lists[list];
    // The range must lie inside the list's block.
    if (!ok || first < 0 || count < 0 || (int64_t)first + count > l->vertexCount)
        return;
    // The push and pop bracket the dispatch, so the modelview push and pop stay balanced.
    rasterPushListDraw(matrix, type, count - first);
    rasterDispatchListDraw(list, type, first, count, matrix, data, scale, flags);
    rasterPopListDraw();
}

// type must already be a valid index (0..6), as znDrawList checks. Only types 0..4 have a
// per-primitive counter, so quads and type 5 are counted in listsDrawn alone.
void rasterPushListDraw(const float *matrix, int type, int vertices)
{
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.PushMatrix();
    // With a null matrix, the list is drawn under the modelview as it stands.
    if (matrix)
        rgl.MultMatrixf(matrix);
    rasterMarkScreenDrawn();
    RasterInfo *info = &rasterState.info;
    info->listsDrawn++;
    if (type <= ZN_TRIANGLE_FAN)
        info->primitivesDrawn[type]++;
    info->verticesDrawn += vertices;
}

void rasterPopListDraw(void)
{
    // The mode is selected again before the pop, so the modelview pushed earlier is the one
    // popped, whatever mode the dispatch left current.
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.PopMatrix();
}

void znDraw2DList(int list, int first, int count, int type, const float *matrix)
{
    if (!rasterValidList2D(list))
        return;
    bool ok;
    rasterPrimitive(type, &ok);
    const RasterList *l = &rasterState.lists2D[list];
    if (!ok || first < 0 || count < 0 || (int64_t)first + count > l->vertexCount)
        return;
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.PushMatrix();
    if (matrix)
        rgl.MultMatrixf(matrix);
    rasterMarkScreenDrawn();
    // 2D draws use the same checks as znDrawList but count only lists2DDrawn, with no primitive or
    // vertex counts.
    rasterState.info.lists2DDrawn++;
    rasterDispatch2DListDraw(list, type, first, count);
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.PopMatrix();
}
