// Primitive groups: the pool reset, vertex strides, reference counting of
// an object's groups, the rest transform and the mesh section writer.
#include <cstring>

#include "engine/engine_local.h"
#include "engine/mesh.h"
#include "platform/math_tables.h"

static int vertexStrides[8];
static int keySizes[9];

void znInitVertexTables(void)
{
    for (int i = 0; i < 8; ++i)
        vertexStrides[i] = 20 + 8 * i;
    static const int sizes[9] = {8, 8, 8, 8, 4, 4, 4, 2, 20};
    std::memcpy(keySizes, sizes, sizeof keySizes);
}

int znVertexStride(int channels)
{
    return (unsigned)channels < 8u ? vertexStrides[channels] : 0;
}

int znKeySize(int kind)
{
    return (unsigned)kind < 9u ? keySizes[kind] : 0;
}

void znResetGroups(void)
{
    EngineState &e = engineState;
    for (int i = 0; i <= e.config.maxLists; ++i) {
        e.groups[i] = ZnPrimitiveGroup{};
        e.groups[i].list = -1;
    }
    e.groupsUsed = 0;
    e.lastGroup = -1;
    e.vertexTop = e.vertexMemory;
    e.vertexUsed = 0;
    e.vertexRuns = 0;
}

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
    for (ZnPrimitiveGroup *g = group; g; g = g->next) {
        if (!(g->flags & ZN_GROUP_USED) || g->vertexCount == 0 || znGroupReferences(g) == 0)
            continue;
        g->flags = (uint16_t)(g->flags - ZN_GROUP_REFERENCE);
        if (znGroupReferences(g) == 0)
            g->flags &= (uint16_t)~ZN_GROUP_USED;
    }
}

void znReleaseObjectMesh(ZnObject *o)
{
    if (o && (o->kindFlags & ZN_OBJECT_HAS_MESH))
        znReleaseGroupChain(o->firstGroup);
}

static void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void put32(uint8_t *p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

static void putFloat(uint8_t *p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(p, bits);
}

int znWriteMesh(ZnObject *o, FILE *file)
{
    EngineState &e = engineState;
    if (!o || !file)
        return 0;
    uint8_t header[8];
    put16(header, (uint16_t)o->groupCount);
    put16(header + 2, (uint16_t)o->triangleListGroups);
    put16(header + 4, (uint16_t)o->fanGroups);
    put16(header + 6, (uint16_t)o->stripGroups);
    if (std::fwrite(header, sizeof header, 1, file) != 1)
        return 0;
    ZnPrimitiveGroup *g = o->firstGroup;
    for (int k = 0; k < o->groupCount && g; ++k, g = g->next) {
        const ZnMaterial *m = znValidMaterial(g->material) ? &e.materials[g->material] : nullptr;
        uint8_t groupHeader[40] = {};
        put32(groupHeader, g->vertexCount);
        put32(groupHeader + 4, (uint32_t)znGroupType(g));
        if (m)
            std::memcpy(groupHeader + 8, m->name, strnlen(m->name, ZN_NAME_SIZE - 1));
        if (std::fwrite(groupHeader, sizeof groupHeader, 1, file) != 1)
            return 0;
        // Pairs beyond the group's own vertices do not exist in memory.
        int channels = m ? znMaterialFileChannels(m) : 0;
        if (channels > znGroupChannels(g))
            channels = znGroupChannels(g);
        int stride = znVertexStride(znGroupChannels(g));
        for (int v = 0; v < g->vertexCount && g->vertices; ++v) {
            ZnVertex *vertex = reinterpret_cast<ZnVertex *>(g->vertices + (size_t)v * stride);
            uint8_t record[52] = {};
            putFloat(record, vertex->x);
            putFloat(record + 4, vertex->y);
            putFloat(record + 8, vertex->z);
            std::memcpy(record + 12, vertex->colour, 4);
            std::memcpy(record + 16, vertex->normal, 3);
            for (int c = 0; c < channels; ++c) {
                const float *st = znVertexTexCoords(vertex, c);
                putFloat(record + 20 + 8 * c, st[0]);
                putFloat(record + 24 + 8 * c, st[1]);
            }
            if (std::fwrite(record, sizeof record, 1, file) != 1)
                return 0;
        }
    }
    return 1;
}
