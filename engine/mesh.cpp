// Primitive groups: the pool reset, vertex strides, reference counting of
// an object's groups, the rest transform and the mesh section writer.
#include <cstring>

#include "engine/engine_local.h"
#include "engine/fins_shells.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/record_io.h"
#include "platform/math_tables.h"
#include "port/fpu.h"
#include "raster/list_memory.h"
#include "raster/vertex_list.h"

static int vertexStrides[8];
static int keySizes[9];

// Fills the stride table as 20 bytes per vertex plus 8 per texture-coordinate pair, so 0 channels
// give 20 and 2 give 36. Until this runs, both tables are static zeros and znVertexStride and
// znKeySize return 0.
void znInitVertexTables(void)
{
    for (int i = 0; i < 8; ++i)
        vertexStrides[i] = 20 + 8 * i;
    static const int sizes[9] = {8, 8, 8, 8, 4, 4, 4, 2, 20};
    std::memcpy(keySizes, sizes, sizeof keySizes);
}

int znVertexStride(int channels)
{
    // The unsigned cast folds the negative and the too-large cases into one test: -1 becomes a
    // huge value and gives 0, as does 8 or more.
    return (unsigned)channels < 8u ? vertexStrides[channels] : 0;
}

int znKeySize(int kind)
{
    return (unsigned)kind < 9u ? keySizes[kind] : 0;
}

// Clears group records 0 through maxLists inclusive. A list of -1 marks a record with no display
// list, which keeps it out of groupReleased and so out of compaction.
void znResetGroups(void)
{
    EngineState &e = engineState;
    for (int i = 0; i <= e.config.maxLists; ++i) {
        e.groups[i] = ZnPrimitiveGroup{};
        e.groups[i].list = -1;
    }
    e.groupsUsed = 0;
    e.lastGroup = -1;
    // Vertex memory is emptied by moving its top back to the base; the reset records above no
    // longer point into it.
    e.vertexTop = e.vertexMemory;
    e.vertexUsed = 0;
    e.vertexRuns = 0;
}

// Keeps the w components of the position and scale vectors. It sets positions to zero, scales to
// one and both rotations to the identity quaternion (0,0,0,1).
void znResetObjectTransform(ZnObject *o)
{
    if (!o)
        return;
    o->placementPosition = Vec4{0.0f, 0.0f, 0.0f, o->placementPosition.w};
    o->animPosition = Vec4{0.0f, 0.0f, 0.0f, o->animPosition.w};
    o->placementRotation = Quat{0.0f, 0.0f, 0.0f, 1.0f};
    o->animRotation = Quat{0.0f, 0.0f, 0.0f, 1.0f};
    o->placementScale = Vec4{1.0f, 1.0f, 1.0f, o->placementScale.w};
    o->animScale = Vec4{1.0f, 1.0f, 1.0f, o->animScale.w};
    if (o->matrices)
        o->matrices[0] = identityMatrix;
}

// The reference count lives in the group flags in steps of ZN_GROUP_REFERENCE. It stops at 1023,
// so retains past that are not counted.
void znRetainObjectMesh(ZnObject *o)
{
    if (!o || !(o->kindFlags & ZN_OBJECT_HAS_MESH))
        return;
    for (ZnPrimitiveGroup *g = o->firstGroup; g; g = g->next)
        if (znGroupReferences(g) < 1023)
            g->flags = (uint16_t)(g->flags + ZN_GROUP_REFERENCE);
}

void znReleaseGroupChain(ZnPrimitiveGroup *group)
{
    // Groups without vertices are released too: skipping them would keep
    // their records in use for ever.
    for (ZnPrimitiveGroup *g = group; g; g = g->next) {
        // Records not in use, or already at zero references, are skipped so an extra release never
        // wraps the count.
        if (!(g->flags & ZN_GROUP_USED) || znGroupReferences(g) == 0)
            continue;
        g->flags = (uint16_t)(g->flags - ZN_GROUP_REFERENCE);
        // Dropping the last reference only clears USED. The record keeps its list and vertices
        // until znCompactVertexMemory reclaims them.
        if (znGroupReferences(g) == 0)
            g->flags &= (uint16_t)~ZN_GROUP_USED;
    }
}

void znReleaseObjectMesh(ZnObject *o)
{
    if (o && (o->kindFlags & ZN_OBJECT_HAS_MESH))
        znReleaseGroupChain(o->firstGroup);
}

// Returns 0 for a null object or file and on any short write, leaving what was already written.
// The section is an 8-byte header of four 16-bit counts, then per group a 40-byte header and one
// 52-byte record per vertex.
int znWriteMesh(ZnObject *o, FILE *file)
{
    EngineState &e = engineState;
    if (!o || !file)
        return 0;
    uint8_t header[8];
    znPutU16(header, (uint16_t)o->groupCount);
    znPutU16(header + 2, (uint16_t)o->triangleListGroups);
    znPutU16(header + 4, (uint16_t)o->fanGroups);
    znPutU16(header + 6, (uint16_t)o->stripGroups);
    if (std::fwrite(header, sizeof header, 1, file) != 1)
        return 0;
    ZnPrimitiveGroup *g = o->firstGroup;
    // Stops at groupCount or at the end of the chain, whichever comes first.
    for (int k = 0; k < o->groupCount && g; ++k, g = g->next) {
        const ZnMaterial *m = znValidMaterial(g->material) ? &e.materials[g->material] : nullptr;
        uint8_t groupHeader[40] = {};
        znPutU32(groupHeader, g->vertexCount);
        znPutU32(groupHeader + 4, (uint32_t)znGroupType(g));
        if (m)
            std::memcpy(groupHeader + 8, m->name, strnlen(m->name, ZN_NAME_SIZE - 1));
        if (std::fwrite(groupHeader, sizeof groupHeader, 1, file) != 1)
            return 0;
        // Pairs beyond the group's own vertices do not exist in memory.
        int channels = m ? znMaterialFileChannels(m) : 0;
        if (channels > znGroupChannels(g))
            channels = znGroupChannels(g);
        // The stride follows the group's own channel count, since its memory was laid out with it,
        // even when fewer pairs are written.
        int stride = znVertexStride(znGroupChannels(g));
        for (int v = 0; v < g->vertexCount && g->vertices; ++v) {
            ZnVertex *vertex = reinterpret_cast<ZnVertex *>(g->vertices + (size_t)v * stride);
            // Bytes 19 and any pair slots past the written channels stay zero in the record.
            uint8_t record[52] = {};
            znPutF32(record, vertex->x);
            znPutF32(record + 4, vertex->y);
            znPutF32(record + 8, vertex->z);
            std::memcpy(record + 12, vertex->colour, 4);
            std::memcpy(record + 16, vertex->normal, 3);
            for (int c = 0; c < channels; ++c) {
                const float *st = znVertexTexCoords(vertex, c);
                znPutF32(record + 20 + 8 * c, st[0]);
                znPutF32(record + 24 + 8 * c, st[1]);
            }
            if (std::fwrite(record, sizeof record, 1, file) != 1)
                return 0;
        }
    }
    return 1;
}

// ---- Normals ----

int8_t znEncodeNormalComponent(float c)
{
    // A NaN fails c == c and encodes as 0. Positive values scale by 127 and negative ones by 128
    // after clamping to [-1, 1], so 1 gives 127, -1 gives -128 and 0.5 gives 63 after truncation.
    if (!(c == c))
        return 0;
    if (c >= 0.0f)
        return (int8_t)truncToInt((c > 1.0f ? 1.0f : c) * 127.0f);
    return (int8_t)truncToInt((c < -1.0f ? -1.0f : c) * 128.0f);
}

float znDecodeNormalByte(int8_t n)
{
    // Inverse of the encoding: 127 and -128 both decode to magnitude 1.
    return n >= 0 ? (float)n / 127.0f : (float)n / 128.0f;
}

void znFlatNormals(uint8_t *vertices, int count, int stride)
{
    // Takes each three consecutive vertices as one triangle; one or two leftover vertices keep
    // their normals.
    for (int k = 0; k + 2 < count; k += 3) {
        ZnVertex *a = reinterpret_cast<ZnVertex *>(vertices + (size_t)k * stride);
        ZnVertex *b = reinterpret_cast<ZnVertex *>(vertices + (size_t)(k + 1) * stride);
        ZnVertex *c = reinterpret_cast<ZnVertex *>(vertices + (size_t)(k + 2) * stride);
        float ax = a->x - b->x, ay = a->y - b->y, az = a->z - b->z;
        float bx = b->x - c->x, by = b->y - c->y, bz = b->z - c->z;
        float n[3] = {by * az - bz * ay, bz * ax - bx * az, bx * ay - by * ax};
        float length = fastSqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A degenerate triangle has length 0 and keeps a zero normal instead of dividing by zero.
        if (length != 0.0f)
            for (float &v : n)
                v /= length;
        for (int i = 0; i < 3; ++i) {
            int8_t byte = znEncodeNormalComponent(n[i]);
            a->normal[i] = b->normal[i] = c->normal[i] = byte;
        }
    }
}

// ---- Lists ----

int znBuildGroupList(uint8_t *vertices, int count, const ZnMaterial *material, int listFlag)
{
    // A negative list from znBeginList is passed straight back. The buffer must be laid out with
    // this material's file channel count, since the stride is taken from it.
    int list = znBeginList(vertices, count, listFlag);
    if (list < 0)
        return list;
    int channels = material ? znMaterialFileChannels(material) : 0;
    // Without a material, vertices are coloured opaque with alpha 255. The colour's fourth byte is
    // not used; the material alpha takes its place.
    int alpha = material ? material->alpha : 255;
    int stride = znVertexStride(channels);
    for (int v = 0; v < count; ++v) {
        ZnVertex *vertex = reinterpret_cast<ZnVertex *>(vertices + (size_t)v * stride);
        // The recording writes over this vertex: read it whole first.
        float x = vertex->x, y = vertex->y, z = vertex->z;
        uint8_t r = vertex->colour[0], g = vertex->colour[1], b = vertex->colour[2];
        float n[3];
        for (int i = 0; i < 3; ++i)
            n[i] = znDecodeNormalByte(vertex->normal[i]);
        float st[3][2];
        for (int c = 0; c < channels; ++c) {
            st[c][0] = znVertexTexCoords(vertex, c)[0];
            st[c][1] = znVertexTexCoords(vertex, c)[1];
        }
        znColor4ub(alpha, r, g, b);
        for (int c = 0; c < channels; ++c)
            znTexCoord2f(c, st[c][0], st[c][1]);
        znNormal3f(n[0], n[1], n[2]);
        znVertex3f(x, y, z);
    }
    znEndList();
    return list;
}

// ---- Reading ----

enum { MESH_HEADER_SIZE = 8, GROUP_HEADER_SIZE = 40, FILE_VERTEX_SIZE = 52, MAX_GROUP_VERTICES = 65535 };

// A record taken for a group that could not be finished goes back free.
static void giveBackGroup(ZnPrimitiveGroup *g)
{
    // Clearing flags drops USED, and list -1 keeps the record out of groupReleased. groupsUsed is
    // lowered, never below zero.
    g->flags = 0;
    g->list = -1;
    g->vertices = nullptr;
    g->next = nullptr;
    if (engineState.groupsUsed > 0)
        --engineState.groupsUsed;
}

static void linkLast(ZnObject *o, ZnPrimitiveGroup *g)
{
    // Appends at the end of the chain so groups keep their file order.
    ZnPrimitiveGroup **link = &o->firstGroup;
    while (*link)
        link = &(*link)->next;
    *link = g;
}

static int readVertices(ZnFile *file, uint8_t *vertices, int count, int channels)
{
    int stride = znVertexStride(channels);
    uint8_t record[FILE_VERTEX_SIZE];
    for (int v = 0; v < count; ++v) {
        // A short read returns 0, leaving the vertices before it already written.
        if (!znReadExact(file, record, sizeof record))
            return 0;
        ZnVertex *vertex = reinterpret_cast<ZnVertex *>(vertices + (size_t)v * stride);
        vertex->x = znGetF32(record);
        vertex->y = znGetF32(record + 4);
        vertex->z = znGetF32(record + 8);
        std::memcpy(vertex->colour, record + 12, 4);
        std::memcpy(vertex->normal, record + 16, 3);
        vertex->spare = 0;
        for (int c = 0; c < channels; ++c) {
            float *st = znVertexTexCoords(vertex, c);
            st[0] = znGetF32(record + 20 + 8 * c);
            st[1] = znGetF32(record + 24 + 8 * c);
        }
    }
    return 1;
}

// Reads one group of a mesh section (version 301: 40-byte header, types
// 2, 3, 4 and 7, flat normals; version 300: 39-byte header, types 2, 3
// and 4) and links it; 0 on any failure, the record given back.
static int readGroup(ZnObject *o, ZnFile *file, int listFlag, bool legacy)
{
    EngineState &e = engineState;
    int index = znAllocList();
    if (index < 0)
        return 0;
    ZnPrimitiveGroup *g = &e.groups[index];
    g->next = nullptr;
    g->vertices = nullptr;
    g->flags = 0;
    uint8_t gh[GROUP_HEADER_SIZE] = {};
    int headerSize = legacy ? GROUP_HEADER_SIZE - 1 : GROUP_HEADER_SIZE;
    // count starts at -1 so a failed header read fails the count test below. A legacy header's
    // missing last byte stays zero.
    int32_t count = -1, type = 0;
    if (znReadExact(file, gh, headerSize)) {
        count = (int32_t)znGetU32(gh);
        type = (int32_t)znGetU32(gh + 4);
    }
    bool knownType = type == ZN_PRIM_TRIANGLES || type == ZN_PRIM_STRIP || type == ZN_PRIM_FAN ||
                     (!legacy && type == ZN_PRIM_BOX);
    if (count < 0 || count > MAX_GROUP_VERTICES || !knownType) {
        giveBackGroup(g);
        return 0;
    }
    // Types outside triangles and fans, that is strips and boxes, are both counted in stripGroups.
    if (type == ZN_PRIM_TRIANGLES)
        ++o->triangleListGroups;
    else if (type == ZN_PRIM_FAN)
        ++o->fanGroups;
    else
        ++o->stripGroups;
    // These totals are raised before the vertex allocation, so they include a group that fails
    // after this point.
    o->vertexCount += count;
    g->vertexCount = (uint16_t)count;
    // Type only, without USED, while the group is still being built.
    g->flags = (uint16_t)(type << ZN_GROUP_TYPE_SHIFT);
    char name[ZN_NAME_SIZE];
    znCopyName(name, sizeof name, gh + 8);
    // An unknown or empty name gives material 0, whose file channels then size the vertices.
    int material = znFindMaterial(name);
    const ZnMaterial *m = &e.materials[material];
    g->material = (int16_t)material;
    int channels = znMaterialFileChannels(m);
    uint8_t *vertices = znAllocVertices(count, channels, 0);
    if (!vertices) {
        giveBackGroup(g);
        return 0;
    }
    if (!readVertices(file, vertices, count, channels)) {
        // Memory comes back only if this run ends at vertexTop.
        znReturnVertices(vertices, count, channels);
        giveBackGroup(g);
        return 0;
    }
    // Must run before the list build, which records the normals. Only version 301 triangle lists
    // with a non-smooth material get flat normals.
    if (!legacy && type == ZN_PRIM_TRIANGLES && !(m->flags & ZN_MATERIAL_SMOOTH))
        znFlatNormals(vertices, count, znVertexStride(channels));
    int list = znBuildGroupList(vertices, count, m, listFlag);
    if (list < 0) {
        znReturnVertices(vertices, count, channels);
        giveBackGroup(g);
        return 0;
    }
    znSetListVertices(list, vertices, nullptr);
    znUnlockListVertices(list, vertices);
    g->list = (int16_t)list;
    g->vertices = vertices;
    // Final flags: in use, one reference held by the loader, and the channel count that later
    // strides are derived from.
    g->flags = (uint16_t)((type << ZN_GROUP_TYPE_SHIFT) | ZN_GROUP_USED | ZN_GROUP_REFERENCE |
                          (channels << ZN_GROUP_CHANNELS_SHIFT));
    linkLast(o, g);
    return 1;
}

// The mesh header and the groups; the counts cover the groups read so far
// (none before the header), so a failed mesh still releases cleanly.
static int readMesh(ZnObject *o, ZnFile *file, int listFlag, bool legacy)
{
    if (!o || !file)
        return 0;
    // Cleared before the header read, so even an early failure leaves an empty chain.
    o->firstGroup = nullptr;
    o->groupCount = 0;
    o->triangleListGroups = o->fanGroups = o->stripGroups = 0;
    o->vertexCount = 0;
    uint8_t header[MESH_HEADER_SIZE];
    if (!znReadExact(file, header, sizeof header))
        return 0;
    // Only the group count is taken from the header; readGroup counts the three type totals again.
    int groupCount = znGetS16(header);
    if (groupCount < 0)
        return 0;
    for (int k = 0; k < groupCount; ++k) {
        if (!readGroup(o, file, listFlag, legacy))
            return 0;
        // Counted only after the group has fully loaded and been linked.
        ++o->groupCount;
    }
    return 1;
}

int znReadMesh301(ZnScene *, ZnObject *o, ZnFile *file, int listFlag)
{
    if (!readMesh(o, file, listFlag, false))
        return 0;
    // Fins and shells are built only once every group has loaded.
    znBuildFinsAndShells(o);
    return 1;
}

int znReadMesh300(ZnScene *, ZnObject *o, ZnFile *file)
{
    // Legacy meshes always build with list flag 1 and get no fins or shells.
    return readMesh(o, file, 1, true);
}

// ---- Vertex memory ----

void znReturnVertices(uint8_t *vertices, int count, int channels)
{
    EngineState &e = engineState;
    if (!vertices || count < 0)
        return;
    // Only a run ending exactly at vertexTop is reclaimed, for example 10 vertices of stride 36
    // whose 360 bytes end at the top; any other run is left for compaction.
    int64_t bytes = (int64_t)znVertexStride(channels) * count;
    if (vertices + bytes != e.vertexTop)
        return;
    e.vertexTop = vertices;
    e.vertexUsed -= (int32_t)bytes;
    --e.vertexRuns;
}

static bool groupReleased(const ZnPrimitiveGroup *g)
{
    // No longer in use but still holding a list, meaning its storage has not been reclaimed yet.
    return !(g->flags & ZN_GROUP_USED) && g->list >= 0;
}

static uint8_t *runEnd(const ZnPrimitiveGroup *g)
{
    return g->vertices + (size_t)znVertexStride(znGroupChannels(g)) * g->vertexCount;
}

// Walks records from the highest index down. Each released record is extended downward over
// released neighbours whose runs touch, so the range owns one byte span from dst to src. The tail
// above is moved down over that span, the lists of the range are deleted, and every pointer at or
// above src is shifted. For example, released groups 4 and 5 with 100 and 200 contiguous bytes
// give len 300, and a used group 6 above them moves down 300 bytes.
void znCompactVertexMemory(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    for (int i = e.config.maxLists - 1; i >= 0; --i) {
        ZnPrimitiveGroup *top = &e.groups[i];
        if (!groupReleased(top))
            continue;
        int lowest = i;
        while (lowest > 0) {
            ZnPrimitiveGroup *below = &e.groups[lowest - 1];
            ZnPrimitiveGroup *above = &e.groups[lowest];
            if (!groupReleased(below) || !below->vertices || !above->vertices || runEnd(below) != above->vertices)
                break;
            --lowest;
        }
        uint8_t *dst = e.groups[lowest].vertices;
        uint8_t *src = top->vertices ? runEnd(top) : nullptr;
        // When the top record has no vertices, len is 0. Nothing moves, but the lists of the range
        // are still deleted.
        int64_t len = (dst && src) ? src - dst : 0;
        if (len > 0) {
            std::memmove(dst, src, (size_t)(e.vertexTop - src));
            e.vertexTop -= len;
            e.vertexUsed -= (int32_t)len;
        }
        for (int r = lowest; r <= i; ++r) {
            ZnPrimitiveGroup *g = &e.groups[r];
            znDeleteList(g->list, g->vertexCount);
            g->list = -1;
            g->vertices = nullptr;
            if (e.vertexRuns > 0)
                --e.vertexRuns;
            if (e.groupsUsed > 0)
                --e.groupsUsed;
        }
        if (len > 0) {
            for (int r = 0; r < e.config.maxLists; ++r) {
                ZnPrimitiveGroup *g = &e.groups[r];
                // src is the old address. The range's records were just nulled, so they are
                // skipped here.
                if (!g->vertices || g->vertices < src)
                    continue;
                if (g->flags & ZN_GROUP_USED) {
                    g->vertices -= len;
                    znSetListVertices(g->list, g->vertices, nullptr);
                    znUnlockListVertices(g->list, g->vertices);
                } else if (g->list >= 0) {
                    g->vertices -= len;
                }
            }
        }
        // With the loop's decrement, the walk resumes just below the merged range.
        i = lowest;
    }
}

// ---- Bounds and walks ----

int znGetObjectBounds(float min[3], float max[3], ZnObject *o)
{
    // The extreme start values are replaced by any real vertex. If every group lacks vertices, the
    // result is 1 with these values left.
    for (int i = 0; i < 3; ++i) {
        min[i] = 365535.0f;
        max[i] = -365535.0f;
    }
    if (!o || !(o->kindFlags & ZN_OBJECT_HAS_MESH) || !o->firstGroup)
        return 0;
    for (ZnPrimitiveGroup *g = o->firstGroup; g; g = g->next) {
        // A box group makes the result 0, with min and max possibly already updated by earlier
        // groups.
        if (znGroupType(g) == ZN_PRIM_BOX)
            return 0;
        if (!g->vertices)
            continue;
        int stride = znVertexStride(znGroupChannels(g));
        for (int v = 0; v < g->vertexCount; ++v) {
            const ZnVertex *vertex = reinterpret_cast<const ZnVertex *>(g->vertices + (size_t)v * stride);
            const float p[3] = {vertex->x, vertex->y, vertex->z};
            for (int i = 0; i < 3; ++i) {
                if (p[i] < min[i])
                    min[i] = p[i];
                if (p[i] > max[i])
                    max[i] = p[i];
            }
        }
    }
    return 1;
}

ZnPrimitiveGroup *znLastGroup(ZnObject *o)
{
    if (!o || !(o->kindFlags & ZN_OBJECT_HAS_MESH) || !o->firstGroup)
        return nullptr;
    ZnPrimitiveGroup *g = o->firstGroup;
    while (g->next)
        g = g->next;
    return g;
}

int znGroupIndex(ZnObject *o, ZnPrimitiveGroup *group)
{
    if (!o || !(o->kindFlags & ZN_OBJECT_HAS_MESH))
        return -1;
    int k = 0;
    // Zero-based position in the chain, or -1 when the group is not in it.
    for (ZnPrimitiveGroup *g = o->firstGroup; g; g = g->next, ++k)
        if (g == group)
            return k;
    return -1;
}
