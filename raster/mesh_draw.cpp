// The draw paths of vertex lists: the table by list mode, the immediate,
// display-list, client-array, vertex-array-range and buffer-object paths,
// the multipass for units beyond the hardware's, the flagged paths and the
// face-normal overlay.
#include <cmath>
#include <cstring>

#include "raster/vertex_lists_local.h"

// Holds the path tables filled by znSelectListDrawPaths and the matrices set by
// znSetDeformMatrices. The dispatchers and the indexed draw read the tables, and drawListDeformed
// reads the matrices. Until znSelectListDrawPaths runs, the static tables hold zero.
struct DrawState {
    int table[ZN_LIST_MODES];   // path names of the 3D table
    int table2D[ZN_LIST_MODES]; // path names of the 2D table
    int indexed;                // the indexed-mesh path
    // Column-major 4x4 matrices, 16 floats each, read by drawListDeformed. Only the pointer is
    // kept, so the array must stay alive while deformed lists are drawn.
    const float *deformMatrices;
    // Number of matrices behind deformMatrices. A vertex whose matrix index is at or past it is
    // drawn unmoved.
    int deformCount;
};

static DrawState drawState;

void znSetDeformMatrices(const float *matrices, int count)
{
    // A count of zero or less clears both fields. A null array with a positive count leaves the
    // pointer null and the count zero, so drawListDeformed then moves no vertex.
    drawState.deformMatrices = count > 0 ? matrices : nullptr;
    drawState.deformCount = matrices && count > 0 ? count : 0;
}

// ---- Helpers ----

static inline int strideOf(const RasterList *l)
{
    // The byte stride of a list's vertices depends on how many texture units it carries, and is
    // looked up in a table indexed by that count.
    return listsState.vertexStride[rasterListUnits(l)];
}

static inline const RasterVertex *vertexAt(const RasterList *l, int i)
{
    // Vertices are addressed in bytes because the stride varies with the unit count. The size_t
    // cast keeps i times stride from overflowing int on large lists.
    return (const RasterVertex *)(l->vertices + (size_t)i * strideOf(l));
}

static inline GLenum primitiveOf(int type)
{
    bool ok;
    return rasterPrimitive(type, &ok);
}

static inline int hardwareUnits(void)
{
    // The fixed-function GL11 path counts as having no hardware units, which makes arrayUnits
    // return zero there.
    return rasterState.renderPath == RENDER_PATH_GL11 ? 0 : rasterHardwareUnits();
}

static inline bool multitexture(void)
{
    // Multitexture calls are made only off the GL11 path and only when all three entry points were
    // loaded. Otherwise everything is drawn on the default unit alone.
    return rasterState.renderPath != RENDER_PATH_GL11 && rgl.ActiveTextureARB && rgl.ClientActiveTextureARB &&
           rgl.MultiTexCoord2fARB;
}

static inline void clientUnit(int unit)
{
    // Without multitexture the call is skipped, so loops over units keep configuring the one
    // client unit.
    if (multitexture())
        rgl.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// Texturing off on units 1 and above, unit 0 active (render paths above 0).
static void textureUnitsOffAboveZero(void)
{
    if (!multitexture())
        return;
    int units = rasterState.unitCount;
    int hardware = rasterHardwareUnits();
    // The loop stops at the smaller of the recorded unit count and the hardware's. For example, 4
    // recorded units on 2-unit hardware turn off unit 1 only.
    if (units > hardware)
        units = hardware;
    for (int u = 1; u < units; u++) {
        rgl.ActiveTextureARB(GL_TEXTURE0_ARB + u);
        rgl.Disable(GL_TEXTURE_CUBE_MAP);
        rgl.Disable(GL_TEXTURE_2D);
        rgl.Disable(GL_TEXTURE_3D);
    }
    // Unit 0 is left active, so the caller's following texture calls land on it.
    rgl.ActiveTextureARB(GL_TEXTURE0_ARB);
}

// Client arrays read from memory: no array buffer may stay bound.
static void unbindArrayBuffer(void)
{
    // Only the buffer-object path binds an array buffer, so only there is the unbind needed. A
    // bound buffer would make GL read client pointers as offsets into it.
    if (rasterState.renderPath == RENDER_PATH_BUFFER_OBJECTS && rgl.BindBufferARB)
        rgl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

static void immediateVertex(const RasterList *l, const RasterVertex *v)
{
    // Attributes are set before Vertex3f because the vertex call emits the vertex with whatever
    // colour, coordinate and normal are current. Only unit 0's coordinates are sent.
    if (l->flags & LIST_FLAG_COLOR)
        rlgl.Color4ub(v->red, v->green, v->blue, v->alpha);
    if (rasterListUnits(l))
        rlgl.TexCoord2f(v->tex[0][0], v->tex[0][1]);
    if (l->flags & LIST_FLAG_NORMAL)
        rlgl.Normal3b(v->nx, v->ny, v->nz);
    rlgl.Vertex3f(v->x, v->y, v->z);
}

static int8_t negateNormal(int8_t n)
{
    // Negating -128 would overflow int8_t, so it maps to 127. Every other value is negated
    // exactly, for example 5 becomes -5.
    return n == -128 ? 127 : (int8_t)-n;
}

// Position and normal of a vertex with the draw's mirror flags applied.
static void mirrorVertex(const RasterVertex *v, int mirror, float *x, float *y, int8_t *nx, int8_t *ny)
{
    *x = v->x;
    *y = v->y;
    *nx = v->nx;
    *ny = v->ny;
    // Mirroring a position also flips the matching normal component, so lighting follows the
    // mirrored surface. z and nz are never touched.
    if (mirror & ZN_DRAW_MIRROR_X) {
        *x = -*x;
        *nx = negateNormal(*nx);
    }
    if (mirror & ZN_DRAW_MIRROR_Y) {
        *y = -*y;
        *ny = negateNormal(*ny);
    }
}

// The units an array path sends at once: the list's, capped by the hardware's.
static int arrayUnits(const RasterList *l)
{
    int units = rasterListUnits(l);
    int hardware = hardwareUnits();
    // For example, a list with 3 units on 2-unit hardware gives 2, and unit 2 is then drawn as a
    // pass. On GL11 hardwareUnits is zero, so the result is zero.
    return units < hardware ? units : hardware;
}

// Immediate drawing on unit 0: its texture matrix loaded, and its
// generation applied while the vertices go out when the list is textured.
static void beginUnitZero(int units, int type)
{
    rasterLoadTextureMatrix(0);
    if (units)
        znApplyTexGen(0);
    rlgl.Begin(primitiveOf(type));
}

static void endUnitZero(int units)
{
    // Generation is reset only after End, since texture state may not change between Begin and
    // End. Like beginUnitZero, it acts only for textured lists.
    rlgl.End();
    if (units)
        znResetTexGen(0);
}

// ---- Face-normal overlay ----

static void drawFaceNormals(int list, int type, int first, int count)
{
    const RasterList *l = &rasterState.lists[list];
    // Only separate triangles are overlaid. Strips, fans and lists without vertex memory draw
    // nothing here.
    if (type != ZN_TRIANGLES || !l->vertices)
        return;
    rlgl.Begin(GL_LINES);
    // The loop walks whole triangles only. With count 8, triangles start at first and first + 3,
    // and the last two vertices are skipped.
    for (int i = first; i + 2 < first + count; i += 3) {
        const RasterVertex *a = vertexAt(l, i);
        const RasterVertex *b = vertexAt(l, i + 1);
        const RasterVertex *c = vertexAt(l, i + 2);
        float cx = (a->x + b->x + c->x) / 3.0f;
        float cy = (a->y + b->y + c->y) / 3.0f;
        float cz = (a->z + b->z + c->z) / 3.0f;
        float e1[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
        float e2[3] = {c->x - a->x, c->y - a->y, c->z - a->z};
        // The face normal is the cross product of the two edges from a, so its direction follows
        // the triangle's winding.
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A degenerate triangle gives a zero cross product. It is left unnormalised, so its line
        // collapses to a point at the centroid.
        if (length != 0.0f) {
            n[0] /= length;
            n[1] /= length;
            n[2] /= length;
        }
        rlgl.Color3b((GLbyte)a->red, (GLbyte)a->green, 0);
        rlgl.Vertex3f(cx, cy, cz);
        // Each face gets a line from its centroid, 50 units along the unit normal, in the list's
        // own coordinates.
        rlgl.Vertex3f(cx + 50.0f * n[0], cy + 50.0f * n[1], cz + 50.0f * n[2]);
    }
    rlgl.End();
    // After the overlay, the depth mask is turned on again when the state word allows depth
    // writes. The depth function is reset from bits 6 to 8 of the mode word.
    if (rasterState.stateWord & ZN_STATE_DEPTH_WRITE)
        rgl.DepthMask(GL_TRUE);
    rgl.DepthFunc(rasterDepthFuncs[(rasterState.modeWord >> 6) & 7]);
}

static void overlay(int list, int type, int first, int count)
{
    // Every path that ends with overlay shows face normals only while the state word has
    // ZN_STATE_FACE_NORMALS set.
    if (rasterState.stateWord & ZN_STATE_FACE_NORMALS)
        drawFaceNormals(list, type, first, count);
}

// ---- Multipass ----

struct PassOptions {
    bool fixedAlpha;  // alpha 128 on every pass
    bool loadMatrix;  // load the unit's texture matrix
    bool applyGen;    // apply the unit's generation
    bool sendNormal;  // send the normal bytes
    int mirror;       // draw flags 0x08 / 0x10
};

// Draws units from..units-1 of a list as extra passes blended over unit 0's.
static void multipass(int list, int type, int first, int count, int from, const PassOptions &options)
{
    RasterState *rs = &rasterState;
    const RasterList *l = &rs->lists[list];
    int units = rasterListUnits(l);
    // Nothing is drawn for a list without vertices, or when from is at or past the list's unit
    // count, for example from 2 on a 2-unit list.
    if (!l->vertices || from >= units)
        return;
    // The state and mode words, unit 0's binding and its environment are taken before the passes
    // change them. They are put back at the end.
    uint32_t stateWord = rs->stateWord;
    uint32_t modeWord = rs->modeWord;
    int texture0 = znGetBoundTexture(0);
    int bindMode0 = znGetBindMode(0);
    // Render path 0 records no environments: unit 0 keeps the one it has
    // rather than taking an unrecorded value (replace) for every pass.
    bool envs = rs->renderPath != RENDER_PATH_GL11;
    int env0 = envs ? znGetTextureEnv(0) : -1;

    // Each pass is blended over what is already drawn, with depth writes off so the passes leave
    // the depth buffer unchanged.
    znEnable(ZN_BLEND);
    znSetBlendFunc(4, 5);
    znDisable(ZN_DEPTH_WRITE);
    znSetDepthFunc(2);
    GLenum primitive = primitiveOf(type);
    // A pass whose unit has no texture record keeps the alpha before it.
    GLubyte alpha = 128;
    // Every extra unit is drawn through unit 0. Unit u's texture is bound there, its environment
    // is set when one is recorded, and unit u's coordinates are sent as unit 0's.
    for (int u = from; u < units; u++) {
        int index = znGetBoundTexture(u);
        znBindTexture(0, index, 0);
        int env = envs ? znGetTextureEnv(u) : -1;
        if (env >= 0)
            znSetTextureEnv(0, env);
        const TextureSlot *slot = znGetTextureSlot(index);
        // With fixedAlpha every pass uses alpha 128. Otherwise a texture whose bitmap has
        // TEX_FLAG_ALPHA gives 0 and one without gives 128. With no slot, the previous pass's
        // value carries over, starting from 128.
        if (options.fixedAlpha)
            alpha = 128;
        else if (slot)
            alpha = (slot->bitmap.flags & TEX_FLAG_ALPHA) ? 0 : 128;
        if (options.loadMatrix)
            rasterLoadTextureMatrix(u);
        if (options.applyGen)
            znApplyTexGen(u);
        rlgl.Begin(primitive);
        for (int i = first; i < first + count; i++) {
            const RasterVertex *v = vertexAt(l, i);
            float x, y;
            int8_t nx, ny;
            // Mirror flags of zero leave positions and normals as recorded.
            mirrorVertex(v, options.mirror, &x, &y, &nx, &ny);
            rlgl.Color4ub(v->red, v->green, v->blue, alpha);
            rlgl.TexCoord2f(v->tex[u][0], v->tex[u][1]);
            if (options.sendNormal)
                rlgl.Normal3b(nx, ny, v->nz);
            rlgl.Vertex3f(x, y, v->z);
        }
        rlgl.End();
        // Generation is reset after End for the same reason as in endUnitZero.
        if (options.applyGen)
            znResetTexGen(u);
    }

    // Blend and depth writes are switched back according to the saved state word. The depth
    // function comes from bits 6 to 8 of the saved mode word, and the blend factors from bits 9 to
    // 12 and 13 to 16. For example, a mode word holding 3 in bits 6 to 8 restores depth function
    // 3.
    if (!(stateWord & ZN_STATE_BLEND))
        znDisable(ZN_BLEND);
    if (stateWord & ZN_STATE_DEPTH_WRITE)
        znEnable(ZN_DEPTH_WRITE);
    znSetDepthFunc((int)((modeWord >> 6) & 7));
    znSetBlendFunc((int)((modeWord >> 9) & 15), (int)((modeWord >> 13) & 15));
    // On GL11 no environment was set during the passes, so none is restored.
    if (env0 >= 0)
        znSetTextureEnv(0, env0);
    // Unit 0 gets back its own texture and bind mode, which the passes replaced with each unit's
    // texture and mode 0.
    znBindTexture(0, texture0, bindMode0);
}

// The multipass of the multi-unit array paths: unit 1 unbound for the
// passes, alpha 128, no texture-matrix load; units 0 and 1 rebound after.
static void multipassBeyondHardware(int list, int type, int first, int count, int from, bool applyGen,
                                    bool sendNormal)
{
    // Both units' bindings are saved because multipass restores only unit 0, while this wrapper
    // also changes unit 1.
    int texture0 = znGetBoundTexture(0), mode0 = znGetBindMode(0);
    int texture1 = znGetBoundTexture(1), mode1 = znGetBindMode(1);
    znBindTexture(1, -128, 0);
    PassOptions options = {true, false, applyGen, sendNormal, 0};
    multipass(list, type, first, count, from, options);
    // Unit 0 is rebound again after multipass, so both units end with the bindings taken at the
    // start, each with its own mode.
    znBindTexture(0, texture0, mode0);
    znBindTexture(1, texture1, mode1);
}

// The multipass of the single-unit paths: units 1 and above, each with its
// own texture matrix and generation.
static void multipassAboveZero(int list, int type, int first, int count, bool sendNormal, int mirror)
{
    // Each unit from 1 up loads its own texture matrix and generation. Alpha follows each unit's
    // texture slot, and the mirror flags pass through to the passes.
    PassOptions options = {false, true, true, sendNormal, mirror};
    multipass(list, type, first, count, 1, options);
}

// ---- The table's paths ----

static void drawListNothing(int, int, int, int)
{
}

static void drawListCommands(int list, int type, int first, int count)
{
    const RasterList *l = &rasterState.lists[list];
    if (!l->vertices)
        return;
    int units = rasterListUnits(l);
    // Units above zero are switched off because immediate vertices carry only unit 0's
    // coordinates. Units 1 and above come back as passes.
    textureUnitsOffAboveZero();
    beginUnitZero(units, type);
    for (int i = first; i < first + count; i++)
        immediateVertex(l, vertexAt(l, i));
    endUnitZero(units);
    // The passes send normals here, so their lighting matches unit 0's immediate draw.
    if (units >= 2 && znGetShadowBaseUnit() >= units - 1)
        multipassAboveZero(list, type, first, count, true, 0);
    overlay(list, type, first, count);
}

static void drawListDisplay(int list, int type, int first, int count)
{
    const RasterList *l = &rasterState.lists[list];
    // Display-list names are kept per list, and a zero name means none was recorded for this one.
    GLuint name = rasterListNames()[list];
    // A list without a display list of its own is sent vertex by vertex.
    if (first != 0 || !name) {
        drawListCommands(list, type, first, count);
        return;
    }
    rasterLoadTextureMatrix(0);
    // Begin and End surround the call, so the display list holds only per-vertex commands, and the
    // primitive is chosen here by type.
    rlgl.Begin(primitiveOf(type));
    rlgl.CallList(name);
    rlgl.End();
    if (rasterListUnits(l) >= 2)
        multipassAboveZero(list, type, first, count, true, 0);
    overlay(list, type, 0, count);
}

// Where the colour, normal and first texture coordinates sit in a block of
// vertices, and the normal's type. The three blocks a list is drawn from:
// the recorded layout, the range copy and the buffer-object copy.
struct ArrayLayout {
    int color;
    int normal;
    GLenum normalType;
    int tex;
};

static const ArrayLayout recordedLayout = {RASTER_VERTEX_COLOR, RASTER_VERTEX_NORMAL, GL_BYTE, RASTER_VERTEX_TEX};
// Byte offsets within each vertex of the range copy, whose normals are shorts. Its stride comes
// from znGetUploadedStride.
static const ArrayLayout rangeLayout = {12, 16, GL_SHORT, 24};
// Byte offsets within each vertex of the buffer-object copy, whose normals are floats and whose
// stride is RASTER_BUFFER_STRIDE.
static const ArrayLayout bufferLayout = {24, 12, GL_FLOAT, 28};

// Where a block of vertices starts: an address in memory, or, with a buffer
// object bound, an offset into that buffer (BOUND_BUFFER, its start). The
// arrays in it are placed by adding their offsets to it as numbers: an
// array in a buffer is an offset that GL takes in a pointer's place, never
// a pointer moved past null.
typedef uintptr_t ArrayBlock;
enum : ArrayBlock { BOUND_BUFFER = 0 };

static ArrayBlock blockAt(const void *memory)
{
    // The address becomes a number, so array offsets can be added in integer arithmetic.
    return reinterpret_cast<uintptr_t>(memory);
}

// The pointer argument GL takes for the array offset bytes into a block.
static const void *arrayIn(ArrayBlock block, uintptr_t offset)
{
    return reinterpret_cast<const void *>(block + offset);
}

// Vertex, colour and normal arrays over a block of vertices.
static void enableBaseArrays(const RasterList *l, ArrayBlock base, int stride, const ArrayLayout &layout)
{
    rlgl.EnableClientState(GL_VERTEX_ARRAY);
    // In every layout the position is three floats at offset 0. The colour and normal arrays are
    // enabled only for lists whose flags record them.
    rlgl.VertexPointer(3, GL_FLOAT, stride, arrayIn(base, 0));
    if (l->flags & LIST_FLAG_COLOR) {
        rlgl.EnableClientState(GL_COLOR_ARRAY);
        rlgl.ColorPointer(4, GL_UNSIGNED_BYTE, stride, arrayIn(base, (uintptr_t)layout.color));
    }
    if (l->flags & LIST_FLAG_NORMAL) {
        rlgl.EnableClientState(GL_NORMAL_ARRAY);
        rlgl.NormalPointer(layout.normalType, stride, arrayIn(base, (uintptr_t)layout.normal));
    }
}

static void disableBaseArrays(void)
{
    // All three are disabled regardless of which were enabled. GL accepts disabling an array that
    // was never enabled.
    rlgl.DisableClientState(GL_VERTEX_ARRAY);
    rlgl.DisableClientState(GL_COLOR_ARRAY);
    rlgl.DisableClientState(GL_NORMAL_ARRAY);
}

// What is done on each unit around its texture-coordinate array besides
// selecting the client unit.
enum {
    UNIT_TEXGEN = 1,       // apply the unit's generation before, reset it after
    UNIT_LOAD_MATRIX = 2,  // select the unit and load its texture matrix before
    UNIT_RESET_MATRIX = 4, // select the unit and reset its texture matrix after
};

// Texture-coordinate arrays on units 0..units-1, unit u's coordinates at
// tex + 8u in each vertex of the block.
static void enableTexCoordArrays(int units, ArrayBlock base, uintptr_t tex, int stride, int steps)
{
    // For example, with tex 24 and two units, unit 0 reads at offset 24 and unit 1 at 32, each
    // pair of floats taking 8 bytes.
    for (int u = 0; u < units; u++) {
        clientUnit(u);
        if (steps & UNIT_TEXGEN)
            znApplyTexGen(u);
        if (steps & UNIT_LOAD_MATRIX) {
            rasterSelectUnit(u);
            rasterLoadTextureMatrix(u);
        }
        rlgl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        rlgl.TexCoordPointer(2, GL_FLOAT, stride, arrayIn(base, tex + 8 * (uintptr_t)u));
    }
}

// Undoes enableTexCoordArrays and leaves client unit 0 selected.
static void disableTexCoordArrays(int units, int steps)
{
    // Generation is reset per unit after its array is off, matching UNIT_TEXGEN in
    // enableTexCoordArrays. The matrix reset leaves modelview as the current matrix mode.
    for (int u = 0; u < units; u++) {
        clientUnit(u);
        rlgl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (steps & UNIT_RESET_MATRIX) {
            rasterSelectUnit(u);
            rgl.MatrixMode(GL_TEXTURE);
            rgl.LoadIdentity();
            rgl.MatrixMode(GL_MODELVIEW);
        }
        if (steps & UNIT_TEXGEN)
            znResetTexGen(u);
    }
    // Ends on client unit 0, so later single-unit array calls address it.
    clientUnit(0);
}

static void drawLocked(GLenum primitive, int first, int count, bool lock)
{
    // Locking needs both extension entry points and is never attempted on GL11. The draw itself
    // runs the same either way.
    lock = lock && rasterState.renderPath != RENDER_PATH_GL11 && rgl.LockArraysEXT && rgl.UnlockArraysEXT;
    if (lock)
        rgl.LockArraysEXT(0, count);
    rlgl.DrawArrays(primitive, first, count);
    if (lock)
        rgl.UnlockArraysEXT();
}

// Vertex, colour, normal and unit-0 coordinate arrays over a list's own
// block, with unit 0's texture matrix and generation.
static void enableUnitZeroArrays(const RasterList *l, int stride)
{
    enableBaseArrays(l, blockAt(l->vertices), stride, recordedLayout);
    // The coordinate array and generation are set only for lists flagged as textured, and
    // disableUnitZeroArrays undoes exactly that.
    if (l->flags & LIST_FLAG_TEXCOORD) {
        rasterLoadTextureMatrix(0);
        clientUnit(0);
        rlgl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        rlgl.TexCoordPointer(2, GL_FLOAT, stride, arrayIn(blockAt(l->vertices), RASTER_VERTEX_TEX));
        znApplyTexGen(0);
    }
}

static void disableUnitZeroArrays(const RasterList *l)
{
    disableBaseArrays();
    if (l->flags & LIST_FLAG_TEXCOORD) {
        rlgl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        znResetTexGen(0);
    }
}

static void drawListArrays(int list, int type, int first, int count)
{
    const RasterList *l = &rasterState.lists[list];
    if (!l->vertices)
        return;
    int stride = strideOf(l);
    int units = rasterListUnits(l);
    textureUnitsOffAboveZero();
    // The recorded vertices are in client memory, so any bound array buffer is cleared first.
    // Otherwise the pointers would be taken as buffer offsets.
    unbindArrayBuffer();
    enableUnitZeroArrays(l, stride);
    drawLocked(primitiveOf(type), first, count, true);
    disableUnitZeroArrays(l);
    // Unlike the immediate path, the passes here send no normals.
    if (units >= 2 && znGetShadowBaseUnit() >= units)
        multipassAboveZero(list, type, first, count, false, 0);
    overlay(list, type, first, count);
}

// Draws a list from a block of vertices with as many units at once as the
// hardware has, the rest as passes beyond it. From the recorded layout the
// arrays are locked and the passes apply generation and send normals; from
// the range copy they are not.
static void drawUnitArrays(int list, int type, int first, int count, ArrayBlock base, int stride,
                           const ArrayLayout &layout, bool recorded)
{
    const RasterList *l = &rasterState.lists[list];
    int units = rasterListUnits(l);
    // h is the number of units sent together. Units past it are drawn by multipassBeyondHardware
    // starting at h, for example units 2 and 3 of a 4-unit list on 2-unit hardware.
    int h = arrayUnits(l);
    bool textured = (l->flags & LIST_FLAG_TEXCOORD) != 0;
    enableBaseArrays(l, base, stride, layout);
    if (textured)
        enableTexCoordArrays(h, base, (uintptr_t)layout.tex, stride, UNIT_TEXGEN | UNIT_LOAD_MATRIX);
    // Only the recorded layout is locked; the range copy is drawn unlocked.
    drawLocked(primitiveOf(type), first, count, recorded);
    disableBaseArrays();
    if (textured)
        disableTexCoordArrays(h, UNIT_TEXGEN);
    // recorded decides both whether the passes apply generation and whether they send normals.
    if (units > h)
        multipassBeyondHardware(list, type, first, count, h, recorded, recorded);
    overlay(list, type, first, count);
}

static void drawListArraysMulti(int list, int type, int first, int count)
{
    const RasterList *l = &rasterState.lists[list];
    // The buffer is unbound before the vertex check, so it is cleared even when nothing is drawn.
    unbindArrayBuffer();
    if (!l->vertices)
        return;
    drawUnitArrays(list, type, first, count, blockAt(l->vertices), strideOf(l), recordedLayout, true);
}

static void drawListRange(int list, int type, int first, int count)
{
    const RasterList *l = &rasterState.lists[list];
    // A list without an uploaded copy falls back to immediate drawing.
    if (!(l->flags & LIST_FLAG_UPLOADED) || !l->uploaded) {
        drawListCommands(list, type, first, count);
        return;
    }
    // The uploaded handle is used directly as the block's address, with the stride for the list's
    // unit count.
    drawUnitArrays(list, type, first, count, l->uploaded, znGetUploadedStride(rasterListUnits(l)),
                   rangeLayout, false);
}

static void drawListBuffer(int list, int type, int first, int count)
{
    const RasterList *l = &rasterState.lists[list];
    if (!l->vertices)
        return;
    // Falls back to the recorded arrays when there is no uploaded copy or no buffer entry point.
    if (!(l->flags & LIST_FLAG_UPLOADED) || !l->uploaded || !rgl.BindBufferARB) {
        drawListArraysMulti(list, type, first, count);
        return;
    }
    int h = arrayUnits(l);
    // Here the uploaded handle is the buffer name. With it bound, BOUND_BUFFER makes every array
    // pointer an offset from the buffer's start.
    rgl.BindBufferARB(GL_ARRAY_BUFFER_ARB, (GLuint)l->uploaded);
    enableBaseArrays(l, BOUND_BUFFER, RASTER_BUFFER_STRIDE, bufferLayout);
    bool textured = (l->flags & LIST_FLAG_TEXCOORD) != 0;
    if (textured)
        enableTexCoordArrays(h, BOUND_BUFFER, (uintptr_t)bufferLayout.tex, RASTER_BUFFER_STRIDE, UNIT_TEXGEN);
    // The buffer stays bound after the draw. The client-array paths clear it with
    // unbindArrayBuffer before reading memory.
    rlgl.DrawArrays(primitiveOf(type), first, count);
    disableBaseArrays();
    if (textured)
        disableTexCoordArrays(h, UNIT_TEXGEN | UNIT_RESET_MATRIX);
}

// ---- Flagged paths ----

static void drawListMirrored(int list, int type, int first, int count, const uint8_t *data, int flags)
{
    const RasterList *l = &rasterState.lists[list];
    if (!l->vertices)
        return;
    int units = rasterListUnits(l);
    // znSetModeBit is cleared for this draw and set again after the passes, before the overlay.
    znSetModeBit(0);
    // The tint needs both ZN_DRAW_COLOR and data. It replaces red, green and blue with data[0..2]
    // but keeps each vertex's alpha.
    bool tint = (flags & ZN_DRAW_COLOR) && data;
    beginUnitZero(units, type);
    for (int i = first; i < first + count; i++) {
        const RasterVertex *v = vertexAt(l, i);
        float x, y;
        int8_t nx, ny;
        mirrorVertex(v, flags, &x, &y, &nx, &ny);
        if (tint)
            rlgl.Color4ub(data[0], data[1], data[2], v->alpha);
        else
            rlgl.Color4ub(v->red, v->green, v->blue, v->alpha);
        if (units)
            rlgl.TexCoord2f(v->tex[0][0], v->tex[0][1]);
        // Normals are always sent here, whatever the list's normal flag, with x and y mirrored.
        rlgl.Normal3b(nx, ny, v->nz);
        rlgl.Vertex3f(x, y, v->z);
    }
    endUnitZero(units);
    // The passes receive only the two mirror bits, so they mirror positions and normals the same
    // way.
    if (units >= 2)
        multipassAboveZero(list, type, first, count, true, flags & (ZN_DRAW_MIRROR_X | ZN_DRAW_MIRROR_Y));
    znSetModeBit(1);
    overlay(list, type, first, count);
}

static void drawListFlagged(int list, int type, int first, int count, const uint8_t *data, int flags)
{
    const RasterList *l = &rasterState.lists[list];
    if (!l->vertices)
        return;
    // Lighting is switched off through znDisable only when the flag asks for it.
    if (flags & ZN_DRAW_NO_LIGHTING)
        znDisable(ZN_LIGHTING);
    int units = rasterListUnits(l);
    beginUnitZero(units, type);
    for (int i = first; i < first + count; i++) {
        const RasterVertex *v = vertexAt(l, i);
        // Colour is chosen in order. ZN_DRAW_ALPHA with data keeps the vertex colour and takes
        // data[3] as alpha. Otherwise ZN_DRAW_COLOR with data replaces all four channels from
        // data. Otherwise the recorded colour is used. With both flags set, the alpha case wins.
        if ((flags & ZN_DRAW_ALPHA) && data)
            rlgl.Color4ub(v->red, v->green, v->blue, data[3]);
        else if ((flags & ZN_DRAW_COLOR) && data)
            rlgl.Color4ub(data[0], data[1], data[2], data[3]);
        else
            rlgl.Color4ub(v->red, v->green, v->blue, v->alpha);
        if (units)
            rlgl.TexCoord2f(v->tex[0][0], v->tex[0][1]);
        rlgl.Normal3b(v->nx, v->ny, v->nz);
        rlgl.Vertex3f(v->x, v->y, v->z);
    }
    // Only unit 0 is drawn on this path; no passes or overlay follow.
    endUnitZero(units);
}

static void drawListDeformed(int list, int type, int first, int count)
{
    const RasterList *l = &rasterState.lists[list];
    if (!l->vertices)
        return;
    const RasterDeform *deform = (const RasterDeform *)l->deform;
    int units = rasterListUnits(l);
    // The modelview is reset to identity, so vertices are drawn in the space the deform matrices
    // map them to, or as recorded when none applies.
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.LoadIdentity();
    beginUnitZero(units, type);
    for (int i = first; i < first + count; i++) {
        const RasterVertex *v = vertexAt(l, i);
        float x = v->x, y = v->y, z = v->z;
        // A vertex is moved only when the list has deform entries and matrices are set.
        if (deform && deform->entries && drawState.deformMatrices) {
            uint16_t code;
            // Each vertex has an 18-byte entry. The 16-bit value two bytes in is copied out with
            // memcpy because it need not be aligned.
            memcpy(&code, deform->entries + (size_t)i * 18 + 2, 2);
            // The value divided by 8 picks the matrix. For example, 40 selects matrix 5, which is
            // floats 80 to 95.
            int index = code / 8;
            if (index < drawState.deformCount) {
                const float *m = drawState.deformMatrices + 16 * index;
                // This is a column-major transform with the translation from m[12..14]. The fourth
                // row is unused, so w is taken as 1.
                x = v->x * m[0] + v->y * m[4] + v->z * m[8] + m[12];
                y = v->x * m[1] + v->y * m[5] + v->z * m[9] + m[13];
                z = v->x * m[2] + v->y * m[6] + v->z * m[10] + m[14];
            }
        }
        rlgl.Color4ub(v->red, v->green, v->blue, v->alpha);
        if (units)
            rlgl.TexCoord2f(v->tex[0][0], v->tex[0][1]);
        rlgl.Normal3b(v->nx, v->ny, v->nz);
        rlgl.Vertex3f(x, y, z);
    }
    endUnitZero(units);
}

// ---- Emboss ----

float znUnpackScale(int scale)
{
    // The low 16 bits become the upper half of an IEEE single, with the lower half zero. For
    // example, 0x3F80 gives 0x3F800000, which is 1.0f. Bits above 16 in scale are dropped.
    uint32_t bits = ((uint32_t)scale & 0xFFFFu) << 16;
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

static void normalise(float *v)
{
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is left as it is rather than divided by zero.
    if (length != 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

// Each shift is the cosine between the direction from p to the light and one edge from p, times
// scale. For example, a light straight along the edge to a gives ds equal to scale, and with b at
// right angles to a, dt is zero.
void znEmbossShift(const float *light, const float *p, const float *a, const float *b, float scale, float *ds,
                   float *dt)
{
    float d[3] = {light[0] - p[0], light[1] - p[1], light[2] - p[2]};
    float e1[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]};
    float e2[3] = {b[0] - p[0], b[1] - p[1], b[2] - p[2]};
    normalise(d);
    normalise(e1);
    normalise(e2);
    *ds = (d[0] * e1[0] + d[1] * e1[1] + d[2] * e1[2]) * scale;
    *dt = (d[0] * e2[0] + d[1] * e2[1] + d[2] * e2[2]) * scale;
}

// The two other vertices of the triangle vertex i belongs to, for the
// emboss edges; false when the range holds no such triangle.
static bool embossPartners(int type, int first, int count, int i, int *a, int *b)
{
    // k is the vertex's place in the range; fewer than three vertices hold no triangle.
    int k = i - first;
    if (count < 3)
        return false;
    if (type == ZN_TRIANGLES || type == ZN_TRIANGLES_5) {
        // For example, k 4 gives base first + 3 and j 1, so the partners are base + 2 and base. A
        // trailing partial triangle returns false. ZN_TRIANGLES_5 is treated the same way.
        int base = first + k - k % 3;
        if (base + 2 >= first + count)
            return false;
        int j = k % 3;
        *a = base + (j + 1) % 3;
        *b = base + (j + 2) % 3;
        return true;
    }
    if (type == ZN_TRIANGLE_STRIP || type == ZN_TRIANGLE_FAN) {
        // For example, k 0 takes first + 1 and first + 2, and k 1 takes first + 2 and first.
        if (k < 2) {
            // The first two vertices take the first triangle's edges.
            *a = first + (k + 1) % 3;
            *b = first + (k + 2) % 3;
            return true;
        }
        // A fan vertex pairs with the hub at first and with the vertex before it.
        if (type == ZN_TRIANGLE_FAN) {
            *a = first;
            *b = i - 1;
            return true;
        }
        // The vertex completes triangle k - 2, whose winding alternates.
        if ((k - 2) % 2 == 0) {
            *a = i - 2;
            *b = i - 1;
        } else {
            *a = i - 1;
            *b = i - 2;
        }
        return true;
    }
    // Other primitive types get no shift.
    return false;
}

static void drawListEmboss(int list, int type, int first, int count, int scaleBits)
{
    RasterState *rs = &rasterState;
    const RasterList *l = &rs->lists[list];
    if (!l->vertices)
        return;
    // Embossing needs three units in the list and in hardware, plus multitexture. Otherwise the
    // list goes through the immediate path.
    if (rasterListUnits(l) < 3 || hardwareUnits() < 3 || !multitexture()) {
        drawListCommands(list, type, first, count);
        return;
    }
    float scale = znUnpackScale(scaleBits);
    float inverse[16];
    rgl.GetFloatv(GL_MODELVIEW_MATRIX, inverse);
    znInvertMatrix(inverse);
    float light0[4];
    znGetLightPosition(0, light0);
    // Light 0's position is mapped through the inverse of the current modelview, column-major and
    // with w taken as 1, so it can be compared with the list's untransformed vertices.
    float light[3] = {
        light0[0] * inverse[0] + light0[1] * inverse[4] + light0[2] * inverse[8] + inverse[12],
        light0[0] * inverse[1] + light0[1] * inverse[5] + light0[2] * inverse[9] + inverse[13],
        light0[0] * inverse[2] + light0[1] * inverse[6] + light0[2] * inverse[10] + inverse[14],
    };
    uint32_t stateWord = rs->stateWord;
    uint32_t modeWord = rs->modeWord;
    // All three units' textures, modes and environments are saved, so the two passes can rebind
    // freely and restore them at the end.
    int texture[3], bindMode[3], env[3];
    for (int u = 0; u < 3; u++) {
        texture[u] = znGetBoundTexture(u);
        bindMode[u] = znGetBindMode(u);
        env[u] = znGetTextureEnv(u);
    }
    GLenum primitive = primitiveOf(type);

    // First pass: the base texture and the shifted bump map.
    rgl.Disable(GL_LIGHTING);
    // The first pass has lighting and blending off and unit 2's 2D texture disabled, so it
    // combines units 0 and 1 only.
    rgl.Disable(GL_BLEND);
    rgl.ActiveTextureARB(GL_TEXTURE2_ARB);
    rgl.Disable(GL_TEXTURE_2D);
    rlgl.Begin(primitive);
    for (int i = first; i < first + count; i++) {
        const RasterVertex *v = vertexAt(l, i);
        float ds = 0.0f, dt = 0.0f;
        int a, b;
        // Vertices with no triangle in the range keep a zero shift.
        if (embossPartners(type, first, count, i, &a, &b)) {
            const RasterVertex *va = vertexAt(l, a);
            const RasterVertex *vb = vertexAt(l, b);
            const float p[3] = {v->x, v->y, v->z};
            const float pa[3] = {va->x, va->y, va->z};
            const float pb[3] = {vb->x, vb->y, vb->z};
            znEmbossShift(light, p, pa, pb, scale, &ds, &dt);
        }
        rlgl.Normal3f((float)v->nx, (float)v->ny, (float)v->nz);
        rlgl.Color4ub(v->red, v->green, v->blue, v->alpha);
        rgl.MultiTexCoord2fARB(GL_TEXTURE0_ARB, v->tex[0][0], v->tex[0][1]);
        // The bump map on unit 1 is offset per vertex by the shift toward the light.
        rgl.MultiTexCoord2fARB(GL_TEXTURE1_ARB, v->tex[1][0] + ds, v->tex[1][1] + dt);
        rlgl.Vertex3f(v->x, v->y, v->z);
    }
    rlgl.End();

    // Second pass: unit 2's texture modulated over the result.
    if (stateWord & ZN_STATE_LIGHTING)
        rgl.Enable(GL_LIGHTING);
    // The second pass writes no depth and tests for equality, so it touches only the pixels the
    // first pass left frontmost.
    rgl.DepthMask(GL_FALSE);
    rgl.DepthFunc(GL_EQUAL);
    // The three units' bindings are replaced, and then unit 2's texture is bound on unit 0 with
    // unit 2's environment.
    znBindTexture(2, -128, 0);
    znBindTexture(1, -128, 0);
    znBindTexture(0, -128, 0);
    znBindTexture(0, texture[2], 0);
    if (env[2] >= 0)
        znSetTextureEnv(0, env[2]);
    rgl.Enable(GL_BLEND);
    rgl.BlendFunc(GL_SRC_COLOR, GL_DST_COLOR);
    rlgl.Begin(primitive);
    for (int i = first; i < first + count; i++) {
        const RasterVertex *v = vertexAt(l, i);
        rlgl.Normal3f((float)v->nx, (float)v->ny, (float)v->nz);
        rlgl.Color4ub(v->red, v->green, v->blue, v->alpha);
        // Unit 2's coordinates are sent on unit 0, where its texture now sits.
        rgl.MultiTexCoord2fARB(GL_TEXTURE0_ARB, v->tex[2][0], v->tex[2][1]);
        rlgl.Vertex3f(v->x, v->y, v->z);
    }
    rlgl.End();

    // Bindings and environments are restored per unit. Then lighting, blending, blend factors,
    // depth mask and depth function come back from the saved words, using the same bits as
    // multipass.
    for (int u = 0; u < 3; u++) {
        znBindTexture(u, texture[u], bindMode[u]);
        if (env[u] >= 0)
            znSetTextureEnv(u, env[u]);
    }
    if (stateWord & ZN_STATE_LIGHTING)
        rgl.Enable(GL_LIGHTING);
    else
        rgl.Disable(GL_LIGHTING);
    if (stateWord & ZN_STATE_BLEND)
        rgl.Enable(GL_BLEND);
    else
        rgl.Disable(GL_BLEND);
    znSetBlendFunc((int)((modeWord >> 9) & 15), (int)((modeWord >> 13) & 15));
    rgl.DepthMask((stateWord & ZN_STATE_DEPTH_WRITE) ? GL_TRUE : GL_FALSE);
    znSetDepthFunc((int)((modeWord >> 6) & 7));
    overlay(list, type, first, count);
}

// ---- Two-dimensional paths ----

static void draw2DImmediate(int list, int type, int first, int count)
{
    // 2D lists come from lists2D and use their own fixed stride.
    const RasterList *l = &rasterState.lists2D[list];
    if (!l->vertices)
        return;
    rlgl.Begin(primitiveOf(type));
    for (int i = first; i < first + count; i++) {
        const RasterVertex2D *v = (const RasterVertex2D *)(l->vertices + (size_t)i * RASTER_VERTEX_2D_STRIDE);
        if (l->flags & LIST_FLAG_COLOR)
            rlgl.Color4ub(v->red, v->green, v->blue, v->alpha);
        if (l->flags & LIST_FLAG_TEXCOORD)
            rlgl.TexCoord2f(v->tex[0][0], v->tex[0][1]);
        // Only unit 0's coordinates are sent, and positions go out as integers.
        rlgl.Vertex2i(v->x, v->y);
    }
    rlgl.End();
}

static void draw2DArraysFrom(const RasterList *l, ArrayBlock base, int type, int first, int count)
{
    int units = rasterListUnits(l);
    int h = arrayUnits(l);
    // A textured 2D list always gets at least one unit, even on GL11 where arrayUnits is zero, and
    // never more than two. For example, GL11 with 3 units gives 1, and 4-unit hardware with 3
    // units gives 2.
    if (h < 1 && units)
        h = 1;
    if (h > 2)
        h = 2;
    rlgl.EnableClientState(GL_VERTEX_ARRAY);
    // Positions are two shorts at offset 0, colour is four bytes at 4, and unit coordinates start
    // at 8.
    rlgl.VertexPointer(2, GL_SHORT, RASTER_VERTEX_2D_STRIDE, arrayIn(base, 0));
    if (l->flags & LIST_FLAG_COLOR) {
        rlgl.EnableClientState(GL_COLOR_ARRAY);
        rlgl.ColorPointer(4, GL_UNSIGNED_BYTE, RASTER_VERTEX_2D_STRIDE, arrayIn(base, 4));
    }
    bool textured = (l->flags & LIST_FLAG_TEXCOORD) != 0;
    if (textured)
        enableTexCoordArrays(h, base, 8, RASTER_VERTEX_2D_STRIDE, 0);
    rlgl.DrawArrays(primitiveOf(type), first, count);
    // disableBaseArrays also turns off the normal array, which this path never enables.
    disableBaseArrays();
    if (textured)
        disableTexCoordArrays(h, 0);
}

static void draw2DArrays(int list, int type, int first, int count)
{
    const RasterList *l = &rasterState.lists2D[list];
    if (!l->vertices)
        return;
    unbindArrayBuffer();
    draw2DArraysFrom(l, blockAt(l->vertices), type, first, count);
}

static void draw2DUploaded(int list, int type, int first, int count)
{
    const RasterList *l = &rasterState.lists2D[list];
    if (!(l->flags & LIST_FLAG_UPLOADED) || !l->uploaded) {
        draw2DArrays(list, type, first, count);
        return;
    }
    // On the buffer-object path the uploaded handle names a buffer, bound only for this draw. On
    // other paths it is the copy's address.
    if (rasterState.renderPath == RENDER_PATH_BUFFER_OBJECTS && rgl.BindBufferARB) {
        rgl.BindBufferARB(GL_ARRAY_BUFFER_ARB, (GLuint)l->uploaded);
        draw2DArraysFrom(l, BOUND_BUFFER, type, first, count);
        rgl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    } else {
        draw2DArraysFrom(l, l->uploaded, type, first, count);
    }
}

// ---- Indexed meshes ----

static void drawIndexedImmediate(const RasterList *l, const uint16_t *indices, int count, int type)
{
    int units = rasterListUnits(l);
    // Both indexed paths draw unit 0 only, with no passes and no overlay.
    textureUnitsOffAboveZero();
    beginUnitZero(units, type);
    for (int i = 0; i < count; i++)
        immediateVertex(l, vertexAt(l, indices[i]));
    endUnitZero(units);
}

static void drawIndexedArrays(const RasterList *l, const uint16_t *indices, int count, int type)
{
    textureUnitsOffAboveZero();
    unbindArrayBuffer();
    enableUnitZeroArrays(l, strideOf(l));
    // This path is chosen only off GL11, so only the entry points are checked. The whole vertex
    // range is locked because indices may point anywhere in it.
    bool lock = rgl.LockArraysEXT && rgl.UnlockArraysEXT;
    if (lock)
        rgl.LockArraysEXT(0, l->vertexCount);
    rlgl.DrawElements(primitiveOf(type), count, GL_UNSIGNED_SHORT, indices);
    if (lock)
        rgl.UnlockArraysEXT();
    disableUnitZeroArrays(l);
}

int znGetIndexedDrawPath(void)
{
    return drawState.indexed;
}

int znDrawIndexedList(int list, const uint16_t *indices, int count, int type, const float *matrix)
{
    // A draw is refused in immediate mode, for an invalid list, for null indices or for a count
    // below one. The result is 0 when refused and 1 when drawn.
    if (!rasterValidList(list) || !indices || count <= 0 || listsState.immediate)
        return 0;
    bool ok;
    rasterPrimitive(type, &ok);
    const RasterList *l = &rasterState.lists[list];
    if (!ok || !l->vertices)
        return 0;
    // Every index is checked against the vertex count before anything is sent, so one bad index
    // refuses the whole draw.
    for (int i = 0; i < count; i++)
        if (indices[i] >= l->vertexCount)
            return 0;
    // The push and pop bracket the draw with the given matrix, and both indexed paths run between
    // them.
    rasterPushListDraw(matrix, type, count);
    if (drawState.indexed == LIST_PATH_INDEXED_ARRAYS)
        drawIndexedArrays(l, indices, count, type);
    else
        drawIndexedImmediate(l, indices, count, type);
    rasterPopListDraw();
    return 1;
}

// ---- View-volume triangle routines ----

void znBuildViewVolume(RasterViewVolume *out, float fov, float aspect, float nearZ)
{
    if (!out)
        return;
    float s, c;
    rasterSeriesSinCos(fov, &s, &c);
    // Inside: |x| <= -z tan h, |y| <= -z aspect tan h, z <= -near.
    const float planes[5][4] = {
        {0.0f, 0.0f, -1.0f, -nearZ}, {c, 0.0f, -s, 0.0f}, {-c, 0.0f, -s, 0.0f},
        {0.0f, c, -aspect * s, 0.0f}, {0.0f, -c, -aspect * s, 0.0f},
    };
    // The five rows are planes (a, b, c, d) whose inside is where a x + b y + c z + d is at least
    // zero. The near row gives -z - near >= 0.
    std::memcpy(out->planes, planes, sizeof planes);
}

int znTriangleInViewVolume(const RasterViewVolume *volume, const float *a, const float *b, const float *c)
{
    // A triangle is rejected only when all three vertices lie outside one and the same plane. A
    // triangle crossing a corner outside the volume may therefore still be kept.
    for (const float *p : volume->planes) {
        auto outside = [p](const float *v) { return p[0] * v[0] + p[1] * v[1] + p[2] * v[2] + p[3] < 0.0f; };
        if (outside(a) && outside(b) && outside(c))
            return 0;
    }
    return 1;
}

// out = m x (x, y, z, 1), the first three components.
static void transformPoint(const float *m, float x, float y, float z, float *out)
{
    // m is column-major; its fourth row is ignored and w is taken as 1.
    for (int r = 0; r < 3; r++)
        out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

// The vertex numbers of triangle t of a range drawn as type, in the
// winding the primitive gives it; false past the range's last triangle.
static bool rangeTriangle(int type, int first, int count, int t, int *v)
{
    switch (type) {
    case ZN_TRIANGLES:
        // For example, count 7 gives triangles 0 and 1, since triangle 2 would need vertex 8.
        if (3 * t + 2 >= count)
            return false;
        v[0] = first + 3 * t;
        v[1] = v[0] + 1;
        v[2] = v[0] + 2;
        return true;
    case ZN_TRIANGLE_STRIP:
        if (t + 2 >= count)
            return false;
        // Odd strip triangles swap their first two vertices to keep one winding. Triangle 1 is
        // first + 2, first + 1, first + 3.
        v[0] = first + t + (t & 1);
        v[1] = first + t + 1 - (t & 1);
        v[2] = first + t + 2;
        return true;
    case ZN_TRIANGLE_FAN:
        if (t + 2 >= count)
            return false;
        // Fan triangles share first as their hub.
        v[0] = first;
        v[1] = first + t + 1;
        v[2] = first + t + 2;
        return true;
    default:
        return false;
    }
}

// Runs the view-volume test over the range's triangles; with draw the kept
// ones are sent, else the walk stops at the first kept one. The triangles
// kept, or -1 for a range that cannot be walked.
static int walkTrianglesInView(int list, int first, int count, int type, const float *matrix,
                               const RasterViewVolume *volume, bool draw)
{
    // An invalid list, no volume or negative bounds give -1, which both callers treat as nothing
    // to draw.
    if (!rasterValidList(list) || !volume || first < 0 || count < 0)
        return -1;
    const RasterList *l = &rasterState.lists[list];
    // The sum is taken in 64 bits, so first + count cannot overflow int before the comparison.
    if (!l->vertices || (int64_t)first + count > l->vertexCount)
        return -1;
    float eye[16];
    std::memcpy(eye, rasterState.modelview, sizeof eye);
    // With a matrix, eye is modelview times matrix in column-major order, so vertices are tested
    // in eye space. Without one, the modelview alone is used.
    if (matrix)
        for (int col = 0; col < 4; col++)
            for (int row = 0; row < 4; row++) {
                float sum = 0.0f;
                for (int k = 0; k < 4; k++)
                    sum += rasterState.modelview[k * 4 + row] * matrix[col * 4 + k];
                eye[col * 4 + row] = sum;
            }
    int kept = 0;
    int v[3];
    for (int t = 0; rangeTriangle(type, first, count, t, v); t++) {
        float p[3][3];
        for (int k = 0; k < 3; k++) {
            const RasterVertex *vertex = vertexAt(l, v[k]);
            transformPoint(eye, vertex->x, vertex->y, vertex->z, p[k]);
        }
        if (!znTriangleInViewVolume(volume, p[0], p[1], p[2]))
            continue;
        kept++;
        // In test mode the walk ends at the first kept triangle, so the result is 0 or 1.
        if (!draw)
            break;
        // Kept triangles are sent as separate vertices in the winding rangeTriangle gave, whatever
        // the range's type.
        for (int k = 0; k < 3; k++)
            immediateVertex(l, vertexAt(l, v[k]));
    }
    return kept;
}

int znDrawListInView(int list, int first, int count, int type, const float *matrix, const RasterViewVolume *volume)
{
    // Nothing is sent for a range that cannot be walked or shows nothing.
    if (listsState.immediate || walkTrianglesInView(list, first, count, type, matrix, volume, false) <= 0)
        return 0;
    // Drawing happens inside znBegin and znEnd as separate triangles, which is why the second walk
    // sends three vertices for each.
    znBegin(ZN_TRIANGLES, matrix);
    int drawn = walkTrianglesInView(list, first, count, type, matrix, volume, true);
    znEnd();
    RasterInfo *info = &rasterState.info;
    // Statistics count one list and one triangle primitive per call, and three vertices per kept
    // triangle. For example, 4 kept triangles add 12 vertices.
    info->listsDrawn++;
    info->primitivesDrawn[ZN_TRIANGLES]++;
    info->verticesDrawn += 3 * drawn;
    return drawn;
}

int znListAnyInView(int list, int first, int count, int type, const float *matrix, const RasterViewVolume *volume)
{
    // This only tests and sends nothing; invalid ranges give 0.
    return walkTrianglesInView(list, first, count, type, matrix, volume, false) > 0 ? 1 : 0;
}

// ---- Tables ----

void znSelectListDrawPaths(void)
{
    int path = rasterState.renderPath;
    int hardware = hardwareUnits();
    // Indexed meshes go vertex by vertex on GL11 and by arrays on every other path.
    drawState.indexed = path == RENDER_PATH_GL11 ? LIST_PATH_INDEXED_IMMEDIATE : LIST_PATH_INDEXED_ARRAYS;
    int *t = drawState.table;
    // Unlisted modes draw nothing, while the commands and display modes get the same path on every
    // render path.
    for (int m = 0; m < ZN_LIST_MODES; m++)
        t[m] = LIST_PATH_NOTHING;
    t[ZN_LIST_MODE_COMMANDS] = LIST_PATH_COMMANDS;
    t[ZN_LIST_MODE_DISPLAY] = LIST_PATH_DISPLAY;
    bool multi = hardware >= 2;
    switch (path) {
    case RENDER_PATH_VERTEX_ARRAY_RANGE:
        t[ZN_LIST_MODE_ARRAYS] = LIST_PATH_ARRAYS_MULTI;
        t[ZN_LIST_MODE_UPLOADED] = LIST_PATH_RANGE;
        break;
    case RENDER_PATH_BUFFER_OBJECTS:
        // Buffer objects on one hardware unit use the single-unit arrays for both modes, so
        // uploaded lists are then drawn from memory rather than the buffer.
        t[ZN_LIST_MODE_ARRAYS] = multi ? LIST_PATH_ARRAYS_MULTI : LIST_PATH_ARRAYS;
        t[ZN_LIST_MODE_UPLOADED] = multi ? LIST_PATH_BUFFER : LIST_PATH_ARRAYS;
        break;
    case RENDER_PATH_GL12:
    case RENDER_PATH_GL13:
        t[ZN_LIST_MODE_ARRAYS] = multi ? LIST_PATH_ARRAYS_MULTI : LIST_PATH_ARRAYS;
        // GL12 and GL13 draw uploaded lists from the recorded arrays too.
        t[ZN_LIST_MODE_UPLOADED] = t[ZN_LIST_MODE_ARRAYS];
        break;
    default:
        t[ZN_LIST_MODE_ARRAYS] = LIST_PATH_ARRAYS;
        t[ZN_LIST_MODE_UPLOADED] = LIST_PATH_ARRAYS;
        break;
    }

    int *t2 = drawState.table2D;
    for (int m = 0; m < ZN_LIST_MODES; m++)
        t2[m] = LIST_PATH_NOTHING;
    // GL11, and GL12 or GL13 with fewer than two units, send every 2D mode up to
    // ZN_LIST_MODE_UPLOADED vertex by vertex.
    if (path == RENDER_PATH_GL11 || ((path == RENDER_PATH_GL12 || path == RENDER_PATH_GL13) && !multi)) {
        for (int m = 0; m <= ZN_LIST_MODE_UPLOADED; m++)
            t2[m] = LIST_PATH_2D_IMMEDIATE;
    } else {
        t2[ZN_LIST_MODE_COMMANDS] = LIST_PATH_2D_IMMEDIATE;
        t2[ZN_LIST_MODE_DISPLAY] = LIST_PATH_2D_IMMEDIATE;
        t2[ZN_LIST_MODE_ARRAYS] = LIST_PATH_2D_ARRAYS;
        // Only render paths whose value is at or above RENDER_PATH_VERTEX_ARRAY_RANGE get the
        // uploaded 2D path.
        t2[ZN_LIST_MODE_UPLOADED] = path >= RENDER_PATH_VERTEX_ARRAY_RANGE ? LIST_PATH_2D_UPLOADED
                                                                            : LIST_PATH_2D_ARRAYS;
    }
}

int znGetListDrawPath(int mode)
{
    // Casting to unsigned turns a negative mode into a large value, so it also falls back to
    // LIST_PATH_NOTHING.
    return (unsigned)mode < ZN_LIST_MODES ? drawState.table[mode] : LIST_PATH_NOTHING;
}

int znGet2DListDrawPath(int mode)
{
    return (unsigned)mode < ZN_LIST_MODES ? drawState.table2D[mode] : LIST_PATH_NOTHING;
}

int znChooseListDrawPath(int mode, int flags)
{
    // Flags pick a path in the order deform, emboss, mirror. Any other nonzero flag, such as
    // ZN_DRAW_COLOR alone, goes to the flagged path. Only a zero flag word uses the table.
    if (flags == 0)
        return znGetListDrawPath(mode);
    if (flags & ZN_DRAW_DEFORM)
        return LIST_PATH_DEFORMED;
    if (flags & ZN_DRAW_EMBOSS)
        return LIST_PATH_EMBOSS;
    if (flags & (ZN_DRAW_MIRROR_X | ZN_DRAW_MIRROR_Y))
        return LIST_PATH_MIRRORED;
    return LIST_PATH_FLAGGED;
}

void rasterDispatchListDraw(int list, int type, int first, int count, const float *matrix, const uint8_t *data,
                            int scale, int flags)
{
    (void)matrix;
    // The list mode comes from rasterListMode, and a path without a case draws nothing.
    switch (znChooseListDrawPath(rasterListMode(), flags)) {
    case LIST_PATH_COMMANDS:
        drawListCommands(list, type, first, count);
        break;
    case LIST_PATH_DISPLAY:
        drawListDisplay(list, type, first, count);
        break;
    case LIST_PATH_ARRAYS:
        drawListArrays(list, type, first, count);
        break;
    case LIST_PATH_ARRAYS_MULTI:
        drawListArraysMulti(list, type, first, count);
        break;
    case LIST_PATH_RANGE:
        drawListRange(list, type, first, count);
        break;
    case LIST_PATH_BUFFER:
        drawListBuffer(list, type, first, count);
        break;
    case LIST_PATH_DEFORMED:
        drawListDeformed(list, type, first, count);
        break;
    case LIST_PATH_EMBOSS:
        drawListEmboss(list, type, first, count, scale);
        break;
    case LIST_PATH_MIRRORED:
        drawListMirrored(list, type, first, count, data, flags);
        break;
    case LIST_PATH_FLAGGED:
        drawListFlagged(list, type, first, count, data, flags);
        break;
    default:
        drawListNothing(list, type, first, count);
        break;
    }
}

void rasterDispatch2DListDraw(int list, int type, int first, int count)
{
    // 2D draws take no flags and follow the 2D table alone; an unknown path draws nothing.
    switch (znGet2DListDrawPath(rasterListMode())) {
    case LIST_PATH_2D_IMMEDIATE:
        draw2DImmediate(list, type, first, count);
        break;
    case LIST_PATH_2D_ARRAYS:
        draw2DArrays(list, type, first, count);
        break;
    case LIST_PATH_2D_UPLOADED:
        draw2DUploaded(list, type, first, count);
        break;
    default:
        break;
    }
}
