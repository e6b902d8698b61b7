// Fins and shells generated from a mesh's triangle lists and strips under
// the fins and shells variants of their materials.
#include <cstring>
#include <initializer_list>

#include "engine/engine_local.h"
#include "engine/fins_shells.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "platform/math_tables.h"
#include "port/fpu.h"
#include "raster/list_memory.h"

// Group vertex counts are stored in 16 bits, hence the 65535 limit. Kinds 1 and 2 are the
// channel-kind values looked up for shells and fins.
enum { MAX_GROUP_VERTICES = 65535, KIND_SHELLS = 1, KIND_FINS = 2 };

static int channelKind(const ZnMaterialChannel *c)
{
    // The kind occupies two bits of the channel flags, so it ranges over 0..3.
    return (int)((c->flags >> ZN_CHANNEL_KIND_SHIFT) & 3u);
}

static ZnMaterialChannel *kindChannel(ZnMaterial *m, int kind)
{
    // The walk is bounded both by the material's file plus extra channel count and by the chain's
    // end, so links past that count are not followed.
    int all = znMaterialFileChannels(m) + znMaterialExtraChannels(m);
    ZnMaterialChannel *c = m->firstChannel;
    for (int k = 0; k < all && c; ++k, c = c->next)
        if (channelKind(c) == kind)
            return c;
    return nullptr;
}

// Rejects a channel that does not belong to the given material, using the same bounds as
// kindChannel.
static bool inChain(const ZnMaterial *m, const ZnMaterialChannel *channel)
{
    int all = znMaterialFileChannels(m) + znMaterialExtraChannels(m);
    const ZnMaterialChannel *c = m->firstChannel;
    for (int k = 0; k < all && c; ++k, c = c->next)
        if (c == channel)
            return true;
    return false;
}

// The whole triangles of a list or strip group: vertex indices of
// triangle t, in a winding shared by all of them.
static int triangleCount(const ZnPrimitiveGroup *g)
{
    // A list of n vertices holds n / 3 triangles and ignores leftover vertices, so 7 vertices give
    // 2. A strip holds n - 2 triangles, and none below 3 vertices.
    int n = g->vertexCount;
    if (znGroupType(g) == ZN_PRIM_TRIANGLES)
        return n / 3;
    return n >= 3 ? n - 2 : 0;
}

static void triangleCorners(const ZnPrimitiveGroup *g, int t, int out[3])
{
    if (znGroupType(g) == ZN_PRIM_TRIANGLES) {
        out[0] = 3 * t;
        out[1] = 3 * t + 1;
        out[2] = 3 * t + 2;
        return;
    }
    // Odd strip triangles are reversed so all faces wind alike: t = 0 gives 0,1,2 and t = 1 gives
    // 3,2,1 rather than 1,2,3.
    int k = t + 2;
    if ((k & 1) == 0) {
        out[0] = k - 2;
        out[1] = k - 1;
        out[2] = k;
    } else {
        out[0] = k;
        out[1] = k - 1;
        out[2] = k - 2;
    }
}

// Writes generated vertices in sequence. The variant's last texture pair, extra, receives the
// generated coordinates, and the source's pairs fill those before it.
struct VertexWriter {
    uint8_t *out;
    int stride;        // of the generated vertices
    int sourceStride;  // of the source vertices
    int pairs;         // texture pairs copied from the source
    int extra;         // index of the generated pair
};

static ZnVertex *sourceAt(const ZnPrimitiveGroup *g, int stride, int i)
{
    return reinterpret_cast<ZnVertex *>(g->vertices + (size_t)i * stride);
}

static void emit(VertexWriter &w, const ZnVertex *from, const float p[3], const uint8_t colour[4], float s, float t)
{
    // The vertex is zeroed first, so any pair between the copied ones and the extra pair, and any
    // field not written below, reads as zero.
    std::memset(w.out, 0, (size_t)w.stride);
    ZnVertex *v = reinterpret_cast<ZnVertex *>(w.out);
    v->x = p[0];
    v->y = p[1];
    v->z = p[2];
    std::memcpy(v->colour, colour, 4);
    std::memcpy(v->normal, from->normal, 3);
    for (int c = 0; c < w.pairs; ++c) {
        const float *st = znVertexTexCoords(const_cast<ZnVertex *>(from), c);
        float *dst = znVertexTexCoords(v, c);
        dst[0] = st[0];
        dst[1] = st[1];
    }
    float *extra = znVertexTexCoords(v, w.extra);
    extra[0] = s;
    extra[1] = t;
    w.out += w.stride;
}

// Moves a vertex d units along its decoded normal; the fins' top edges and every shell layer are
// placed this way.
static void displaced(const ZnVertex *v, float d, float out[3])
{
    out[0] = v->x + znDecodeNormalByte(v->normal[0]) * d;
    out[1] = v->y + znDecodeNormalByte(v->normal[1]) * d;
    out[2] = v->z + znDecodeNormalByte(v->normal[2]) * d;
}

static float distance(const ZnVertex *a, const ZnVertex *b)
{
    float dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
    return fastSqrt(dx * dx + dy * dy + dz * dz);
}

// Takes a group record, then vertex memory for count vertices of the
// variant; null (nothing kept) when either is missing. The record comes
// first: taking it compacts vertex memory, which may move the source.
static ZnPrimitiveGroup *takeGroup(int count, int channels, uint8_t **vertices)
{
    int index = znAllocList();
    if (index < 0)
        return nullptr;
    ZnPrimitiveGroup *g = &engineState.groups[index];
    *vertices = znAllocVertices(count, channels, 0);
    if (!*vertices) {
        // Undoes the count znAllocList took. The record is still free, since it has no
        // ZN_GROUP_USED flag and its list is -1.
        if (engineState.groupsUsed > 0)
            --engineState.groupsUsed;
        return nullptr;
    }
    return g;
}

// Records the list of a generated group and links it after the last group;
// 0 (record and vertices given back) when the list cannot be made.
static int finishGroup(ZnObject *o, ZnPrimitiveGroup *g, uint8_t *vertices, int count, ZnMaterial *variant, int type)
{
    // The list is built before any group field is set, so a failure can clear the record back to
    // the free state groupFree tests: list -1 and no ZN_GROUP_USED.
    int channels = znMaterialFileChannels(variant);
    int list = znBuildGroupList(vertices, count, variant, 1);
    if (list < 0) {
        znReturnVertices(vertices, count, channels);
        if (engineState.groupsUsed > 0)
            --engineState.groupsUsed;
        *g = ZnPrimitiveGroup{};
        g->list = -1;
        return 0;
    }
    znSetListVertices(list, vertices, nullptr);
    znUnlockListVertices(list, vertices);
    g->vertexCount = (uint16_t)count;
    g->material = variant->index;
    g->list = (int16_t)list;
    g->vertices = vertices;
    g->next = nullptr;
    // Flags the group as used and as a reference, with its primitive type and channel count, then
    // appends it after the object's current last group, or makes it the first.
    g->flags = (uint16_t)(ZN_GROUP_USED | ZN_GROUP_REFERENCE | (type << ZN_GROUP_TYPE_SHIFT) |
                          (channels << ZN_GROUP_CHANNELS_SHIFT));
    ZnPrimitiveGroup *last = znLastGroup(o);
    if (last)
        last->next = g;
    else
        o->firstGroup = g;
    return 1;
}

static bool buildable(ZnObject *o, ZnMaterial *m, ZnMaterialChannel *c, ZnPrimitiveGroup *g)
{
    // Only triangle lists and strips with vertex data and at least one whole triangle qualify, and
    // the channel must be in the material's own chain.
    if (!o || !m || !c || !g || !inChain(m, c))
        return false;
    int type = znGroupType(g);
    return (type == ZN_PRIM_TRIANGLES || type == ZN_PRIM_STRIP) && g->vertices && triangleCount(g) > 0;
}

static VertexWriter writerFor(const ZnPrimitiveGroup *source, const ZnMaterial *variant, uint8_t *out)
{
    VertexWriter w;
    int channels = znMaterialFileChannels(variant);
    w.out = out;
    w.stride = znVertexStride(channels);
    w.sourceStride = znVertexStride(znGroupChannels(source));
    w.extra = channels - 1;
    // Source pairs are copied only up to the extra pair: a source with 3 pairs going into a
    // 2-channel variant copies pair 0 and writes the generated pair at 1.
    w.pairs = znGroupChannels(source) < w.extra ? znGroupChannels(source) : w.extra;
    return w;
}

// Builds one group of quads, one per triangle edge, standing out along the vertex normals; returns
// 1 once the group is linked, else 0 with nothing kept. Edges are taken per triangle, so an edge
// shared by two triangles gets two fins.
int znBuildFins(ZnObject *o, ZnMaterial *m, ZnMaterialChannel *c, ZnPrimitiveGroup *source)
{
    if (!buildable(o, m, c, source))
        return 0;
    int triangles = triangleCount(source);
    // Each triangle takes four vertices for each of its three edges, so 5461 triangles need 65532
    // vertices and pass, while 5462 need 65544 and are refused.
    int count = 12 * triangles;
    if (count > MAX_GROUP_VERTICES)
        return 0;
    ZnMaterial *variant = znGetFinShellMaterial(m, KIND_FINS);
    if (!variant || znMaterialFileChannels(variant) < 1)
        return 0;
    uint8_t *vertices = nullptr;
    ZnPrimitiveGroup *g = takeGroup(count, znMaterialFileChannels(variant), &vertices);
    if (!g)
        return 0;
    VertexWriter w = writerFor(source, variant, vertices);
    float height = unpackFloat(c->finHeight), scale = unpackFloat(c->finTextureScale);
    static const uint8_t dark[4] = {0x40, 0x40, 0x40, 0x80}, light[4] = {0xFF, 0xFF, 0xFF, 0x80};
    for (int t = 0; t < triangles; ++t) {
        int corner[3];
        triangleCorners(source, t, corner);
        const int edges[3][2] = {{corner[0], corner[1]}, {corner[2], corner[1]}, {corner[0], corner[2]}};
        for (const auto &edge : edges) {
            const ZnVertex *s = sourceAt(source, w.sourceStride, edge[0]);
            const ZnVertex *e = sourceAt(source, w.sourceStride, edge[1]);
            float length = distance(s, e) * scale;
            float ps[3] = {s->x, s->y, s->z}, pe[3] = {e->x, e->y, e->z}, top[3];
            // Each quad runs base, top, top, base: the bases are dark at t = 1 and the tops light
            // at t = 0, with s running from 0 to the edge length times the texture scale. All four
            // vertices have alpha 0x80.
            emit(w, s, ps, dark, 0.0f, 1.0f);
            displaced(s, height, top);
            emit(w, s, top, light, 0.0f, 0.0f);
            displaced(e, height, top);
            emit(w, e, top, light, length, 0.0f);
            emit(w, e, pe, dark, length, 1.0f);
        }
    }
    return finishGroup(o, g, vertices, count, variant, ZN_PRIM_STRIP);
}

// A strip's shell positions are cut to whole units through 16.16 fixed point.
static float wholeUnits(float x)
{
    return (float)(int16_t)floorFixed16(x);
}

// Builds one triangle-list group per shell layer, each a copy of the source triangles pushed out
// along the normals; 0 layers count as success with nothing built. A failure on a later layer
// returns 0 but leaves the earlier layers linked.
int znBuildShells(ZnObject *o, ZnMaterial *m, ZnMaterialChannel *c, ZnPrimitiveGroup *source)
{
    if (!buildable(o, m, c, source))
        return 0;
    ZnMaterial *variant = znGetFinShellMaterial(m, KIND_SHELLS);
    if (!variant || znMaterialFileChannels(variant) < 1)
        return 0;
    int layers = c->shellLayers;
    if (layers == 0)
        return 1;
    int triangles = triangleCount(source);
    int count = 3 * triangles;
    float height = unpackFloat(c->finHeight), scale = unpackFloat(c->finTextureScale);
    bool strip = znGroupType(source) == ZN_PRIM_STRIP;
    // One layer stands at the full height with the last layer's grey.
    float steps = layers > 1 ? (float)(layers - 1) : 1.0f;
    for (int layer = 0; layer < layers; ++layer) {
        // With 3 layers, steps is 2, so the layers stand at height/2, height and 3*height/2, with
        // greys 63, 159 and 255. With several layers, the last one therefore stands beyond height.
        float d = (float)(layer + 1) * height / steps;
        float level = layers > 1 ? (float)layer / steps : 1.0f;
        int grey = truncToInt((level * 0.75f + 0.25f) * 255.0f);
        const uint8_t colour[4] = {(uint8_t)grey, (uint8_t)grey, (uint8_t)grey, 0xFF};
        uint8_t *vertices = nullptr;
        ZnPrimitiveGroup *g = takeGroup(count, znMaterialFileChannels(variant), &vertices);
        if (!g)
            return 0;
        VertexWriter w = writerFor(source, variant, vertices);
        for (int t = 0; t < triangles; ++t) {
            int corner[3];
            triangleCorners(source, t, corner);
            const ZnVertex *a = sourceAt(source, w.sourceStride, corner[0]);
            const ZnVertex *b = sourceAt(source, w.sourceStride, corner[1]);
            const ZnVertex *cc = sourceAt(source, w.sourceStride, corner[2]);
            // Texture coordinates unfold the triangle flat about corner a: a sits at (0, 0), b
            // lies along s at the scaled length ab, and c sits at the scaled length ac turned by
            // the angle at a. A zero-length edge leaves cosine 0, which is treated as a right
            // angle.
            float ab = distance(b, a), ac = distance(cc, a);
            float cosine = 0.0f;
            if (ab != 0.0f && ac != 0.0f)
                cosine = ((b->x - a->x) * (cc->x - a->x) + (b->y - a->y) * (cc->y - a->y) +
                          (b->z - a->z) * (cc->z - a->z)) /
                         (ab * ac);
            // Subtracting the arcsine from pi/2 gives the angle itself. The sine table has 4096
            // steps per turn, so a right angle lands on entry 1024 with sine 1.
            float theta = 1.5707964f - asinFromTable(cosine);
            float sine = sinAngle(truncToInt(theta * 4096.0f / 6.2831855f) & 4095);
            const ZnVertex *from[3] = {a, b, cc};
            const float st[3][2] = {{0.0f, 0.0f}, {scale * ab, 0.0f}, {scale * ac * cosine, scale * ac * sine}};
            for (int i = 0; i < 3; ++i) {
                float p[3];
                displaced(from[i], d, p);
                // Only strip sources are cut to whole units; list sources keep their displaced
                // float positions.
                if (strip)
                    for (float &x : p)
                        x = wholeUnits(x);
                emit(w, from[i], p, colour, st[i][0], st[i][1]);
            }
        }
        if (!finishGroup(o, g, vertices, count, variant, ZN_PRIM_TRIANGLES))
            return 0;
    }
    return 1;
}

// Builds all fins first, then all shells, for groups whose material has a channel of that kind,
// and ignores failures of single builds. The walk stops after groupCount groups, which finishGroup
// leaves unchanged, so groups appended by this call are not visited themselves.
void znBuildFinsAndShells(ZnObject *o)
{
    if (!o || !(o->kindFlags & ZN_OBJECT_HAS_MESH))
        return;
    EngineState &e = engineState;
    for (int kind : {KIND_FINS, KIND_SHELLS}) {
        ZnPrimitiveGroup *g = o->firstGroup;
        for (int k = 0; k < o->groupCount && g; ++k, g = g->next) {
            if (!znValidMaterial(g->material))
                continue;
            ZnMaterial *m = &e.materials[g->material];
            ZnMaterialChannel *c = kindChannel(m, kind);
            if (!c)
                continue;
            if (kind == KIND_FINS)
                znBuildFins(o, m, c, g);
            else
                znBuildShells(o, m, c, g);
        }
    }
}
