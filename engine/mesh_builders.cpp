// Box meshes, sprite slices and sprite views made in code.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/engine_local.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/mesh_builders.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "fs/filename.h"
#include "picture/picture.h"
#include "platform/math_tables.h"
#include "port/fpu.h"
#include "raster/texture.h"

// Null when the engine has not started or the index is out of range. Every public builder checks
// its object through this first.
static ZnObject *objectAt(int index)
{
    return (engineState.started && znValidObject(index)) ? &engineState.objects[index] : nullptr;
}

// Also null when the material slot is not marked used. znBuildSpriteViews relies on this to skip
// groups whose material has been freed.
static ZnMaterial *usedMaterial(int index)
{
    if (!engineState.started || !znValidMaterial(index))
        return nullptr;
    ZnMaterial *m = &engineState.materials[index];
    return znMaterialUsed(m) ? m : nullptr;
}

// The texture of a material's first channel (level 0), or -1.
static int firstChannelTexture(const ZnMaterial *m)
{
    // A material without file channels or without a first channel gives -1, which lockOnce turns
    // into false.
    if (znMaterialFileChannels(m) == 0 || !m->firstChannel)
        return -1;
    return m->firstChannel->textures[0];
}

// Locks and unlocks the texture, handing back its description.
static bool lockOnce(int texture, RasterBitmap *out)
{
    // Only the description is wanted, so the texture is unlocked again at once.
    if (texture < 0 || !znLockTexture(texture, out))
        return false;
    znUnlockTexture(texture);
    return true;
}

// A used group of type 7 with one reference, or null.
static ZnPrimitiveGroup *takeBuilderGroup(const ZnMaterial *m, int vertices, int channels)
{
    // A negative index means no group record is free.
    int index = znAllocList();
    if (index < 0)
        return nullptr;
    ZnPrimitiveGroup *g = &engineState.groups[index];
    // The flags mark the record as used and as holding its one reference. Only the low two bits of
    // the channel count go into the flags.
    g->flags = (uint16_t)(ZN_GROUP_USED | ZN_GROUP_REFERENCE | (ZN_PRIM_BOX << ZN_GROUP_TYPE_SHIFT) |
                          ((channels & 3) << ZN_GROUP_CHANNELS_SHIFT));
    g->vertexCount = (uint16_t)vertices;
    g->material = m->index;
    // -1 means no rasteriser list was recorded for this group.
    g->list = -1;
    g->next = nullptr;
    g->vertices = znAllocVertices(vertices, channels, 0);
    if (!g->vertices) {
        // Dropping the single reference gives the record back to the pool.
        znReleaseGroupChain(g);
        return nullptr;
    }
    return g;
}

// The stride comes from znVertexStride, so each step also covers the texture coordinates stored
// after the ZnVertex fields.
static ZnVertex *vertexAt(uint8_t *run, int i, int stride)
{
    return reinterpret_cast<ZnVertex *>(run + (size_t)i * stride);
}

// ---- Box ----

namespace {
struct BoxFace {
    int axisU, axisV; // the face's two directions (0 x, 1 y, 2 z)
    // The face lies on min or max of this axis, as atMax chooses.
    int fixedAxis;
    bool atMax;
    uint8_t colour[3];
};
// In build order; u x v points out of the box, so each face is wound
// counter-clockwise seen from outside.
const BoxFace boxFaces[6] = {
    {1, 0, 2, false, {255, 0, 0}},     // z = min.z, red
    {1, 2, 0, true, {0, 255, 0}},      // x = max.x, green
    {0, 1, 2, true, {0, 0, 255}},      // z = max.z, blue
    {2, 1, 0, false, {0, 255, 255}},   // x = min.x, cyan
    {2, 0, 1, true, {255, 255, 255}},  // y = max.y, white
    {0, 2, 1, false, {255, 0, 255}},   // y = min.y, magenta
};
// Face corners as (u, v) steps, two triangles.
const int faceCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
} // namespace

// Example of one corner: the first face with corner (1, 0) gives p[1] = max.y, p[0] = min.x and
// p[2] = min.z, so the vertex is (min.x, max.y, min.z).
int znBuildBoxMesh(const float min[3], const float max[3], int object, int material)
{
    ZnObject *o = objectAt(object);
    ZnMaterial *m = usedMaterial(material);
    if (!o || !m || !min || !max)
        return 0;
    RasterBitmap bitmap;
    lockOnce(firstChannelTexture(m), &bitmap);
    int channels = znMaterialFileChannels(m);
    int stride = znVertexStride(channels);
    // 36 vertices are 6 faces times 6 corners.
    ZnPrimitiveGroup *g = takeBuilderGroup(m, 36, channels);
    if (!g)
        return 0;
    int n = 0;
    for (const BoxFace &face : boxFaces)
        for (const int *corner : faceCorners) {
            float p[3];
            p[face.fixedAxis] = face.atMax ? max[face.fixedAxis] : min[face.fixedAxis];
            p[face.axisU] = corner[0] ? max[face.axisU] : min[face.axisU];
            p[face.axisV] = corner[1] ? max[face.axisV] : min[face.axisV];
            ZnVertex *v = vertexAt(g->vertices, n++, stride);
            *v = ZnVertex{p[0], p[1], p[2], {face.colour[0], face.colour[1], face.colour[2], 255}, {0, 0, 0}, 0};
            // Every channel gets the corner's own 0/1 coordinates, so each face maps the whole
            // texture once.
            for (int c = 0; c < channels; ++c) {
                float *st = znVertexTexCoords(v, c);
                st[0] = (float)corner[0];
                st[1] = (float)corner[1];
            }
        }
    // The normals were written as zero above and are filled here, one per triangle, over the 12
    // triangles.
    znFlatNormals(g->vertices, 36, stride);
    // The object ends up with a single triangle-list group.
    o->firstGroup = g;
    o->vertexCount = 36;
    o->groupCount = 1;
    o->triangleListGroups = 1;
    o->fanGroups = 0;
    o->stripGroups = 0;
    return 1;
}

// ---- Sprite slices ----

int znBuildSpriteMesh(const float min[3], const float max[3], int object, int spriteMaterial)
{
    ZnObject *o = objectAt(object);
    ZnMaterial *m = usedMaterial(spriteMaterial);
    if (!o || !m || !min || !max)
        return 0;
    RasterBitmap bitmap{};
    // There is one slice per texture layer. When the lock fails there are zero layers, which
    // leaves an empty mesh and still returns 1.
    int layers = lockOnce(firstChannelTexture(m), &bitmap) ? bitmap.depth : 0;
    int channels = znMaterialFileChannels(m);
    int stride = znVertexStride(channels);
    // The counters are cleared before the loop so that a failure part way keeps counts that match
    // the slices already linked.
    o->firstGroup = nullptr;
    o->vertexCount = 0;
    o->groupCount = 0;
    o->triangleListGroups = 0;
    o->fanGroups = 0;
    o->stripGroups = 0;
    // link always points at the pointer the next slice goes into, so the slices stay in layer
    // order.
    ZnPrimitiveGroup **link = &o->firstGroup;
    for (int k = 0; k < layers; ++k) {
        ZnPrimitiveGroup *g = takeBuilderGroup(m, 4, channels);
        if (!g)
            return 0;
        // Example: with 4 layers, min z 0 and max z 8, the slices sit at z = 0, 2, 4 and 6. max z
        // itself is never reached.
        float z = min[2] + (float)k * (max[2] - min[2]) / (float)layers;
        // The corners are in strip order (top-left, top-right, bottom-left, bottom-right), with t
        // = 1 on the max-y edge.
        const float corners[4][4] = {
            {min[0], max[1], 0, 1}, {max[0], max[1], 1, 1}, {min[0], min[1], 0, 0}, {max[0], min[1], 1, 0}};
        for (int i = 0; i < 4; ++i) {
            ZnVertex *v = vertexAt(g->vertices, i, stride);
            *v = ZnVertex{corners[i][0], corners[i][1], z, {255, 0, 0, 0x80}, {0, 0, 0}, 0};
            if (channels > 0) {
                znVertexTexCoords(v, 0)[0] = corners[i][2];
                znVertexTexCoords(v, 0)[1] = corners[i][3];
            }
            if (channels > 1) {
                // The second channel carries the layer's fraction, k / layers.
                znVertexTexCoords(v, 1)[0] = (float)k / (float)layers;
                znVertexTexCoords(v, 1)[1] = 0.0f;
            }
        }
        *link = g;
        link = &g->next;
        o->vertexCount += 4;
        ++o->groupCount;
        ++o->stripGroups;
    }
    return 1;
}

// ---- Sprite views ----

void znPictureFromBitmap(const RasterBitmap *bitmap, Picture *out)
{
    if (!out)
        return;
    *out = Picture{};
    if (!bitmap)
        return;
    static const int32_t types[9] = {1, 1, 2, 3, 2, 4, 5, 6, 7};
    int format = bitmap->formatCode;
    // Format codes outside 0-8 give pixel type 0.
    out->pixelType = (format >= 0 && format < 9) ? types[format] : 0;
    out->width = bitmap->width;
    out->height = bitmap->height;
    // A depth of 0 is taken as one layer.
    out->depth = bitmap->depth ? bitmap->depth : 1;
    // Bits are rounded up to whole bytes, e.g. 4 bits give 1 byte and 24 bits give 3.
    out->bytesPerPixel = (bitmap->bitsPerPixel + 7) / 8;
    // The picture shares the bitmap's palette and pixel memory.
    out->palette = const_cast<uint8_t *>(bitmap->palette);
    out->pixels = bitmap->pixels;
}

void znSpriteVertex(Vec3 &out, const Vec3 &v, const Vec3 &scale, const Vec3 &offset)
{
    out.x = v.x * scale.x + offset.x;
    out.y = v.y * scale.y + offset.y;
    out.z = v.z * scale.z + offset.z;
}

float znWrapTexCoord(float c)
{
    // NaN and infinities map to 0.
    if (!std::isfinite(c))
        return 0.0f;
    double d = c;
    // Examples: 2.25 loses ceil(1.25) = 2 and becomes 0.25; -0.75 gains ceil(0.75) = 1 and becomes
    // 0.25; 3.0 loses 2 and stays at 1.0 rather than 0.
    if (d > 1.0)
        d -= std::ceil(d - 1.0);
    else if (d < 0.0)
        d += std::ceil(-d);
    // Beyond float precision the steps lose the fraction: stay in range.
    return d < 0.0 || d > 1.0 ? 0.0f : (float)d;
}

float znTriangleArea(const Vec3 &a, const Vec3 &b, const Vec3 &c)
{
    Vec3 e1, e2, n;
    vec3Sub(e1, b, a);
    vec3Sub(e2, c, a);
    vec3Cross(n, e1, e2);
    return 0.5f * fastSqrt(n.x * n.x + n.y * n.y + n.z * n.z);
}

static uint8_t combine(int texel, int vertex, int envMode)
{
    // Mode 1 modulates, e.g. 200 * 128 / 255 = 100. Mode 4 adds and saturates, so 200 + 100 gives
    // 255. Any other mode keeps the texel.
    if (envMode == 1)
        return (uint8_t)(texel * vertex / 255);
    if (envMode == 4)
        return (uint8_t)(texel + vertex > 255 ? 255 : texel + vertex);
    return (uint8_t)texel;
}

void znSampleTriangle(const ZnSpriteTriangle &tri, const Picture *picture, int envMode, ZnSpriteGrid &grid)
{
    float area = znTriangleArea(tri.p[0], tri.p[1], tri.p[2]);
    // A degenerate or NaN area fails the test written this way, so such a triangle draws nothing
    // and there is no division by zero below.
    if (!(area > 0.0f) || !grid.cells)
        return;
    Vec3 e1, e2;
    vec3Sub(e1, tri.p[1], tri.p[0]);
    vec3Sub(e2, tri.p[2], tri.p[0]);
    bool textured = picture && picture->pixels && picture->palette && picture->width > 0 && picture->height > 0;
    // i and j run from 0 to 100 with i + j <= 100, giving 5151 sample points that cover the
    // triangle from p[0] along both edges.
    for (int i = 0; i <= 100; ++i)
        for (int j = 0; i + j <= 100; ++j) {
            float u = (float)i * 0.01f, v = (float)j * 0.01f;
            Vec3 p{tri.p[0].x + u * e1.x + v * e2.x, tri.p[0].y + u * e1.y + v * e2.y,
                   tri.p[0].z + u * e1.z + v * e2.z};
            // Each weight is the share of the area opposite its corner. Inside the triangle the
            // three weights sum to 1.
            float w[3] = {znTriangleArea(p, tri.p[1], tri.p[2]) / area, znTriangleArea(tri.p[0], p, tri.p[2]) / area,
                          znTriangleArea(tri.p[0], tri.p[1], p) / area};
            // Untextured samples are red.
            uint8_t rgb[3] = {255, 0, 0};
            if (textured) {
                float s = w[0] * tri.s[0] + w[1] * tri.s[1] + w[2] * tri.s[2];
                float t = w[0] * tri.t[0] + w[1] * tri.t[1] + w[2] * tri.t[2];
                // s and t lie in [0, 1] after wrapping, so they span the texels 0 to width-1. The
                // clamps below still keep rounding inside the picture.
                int x = (int)(s * (float)(picture->width - 1));
                int y = (int)(t * (float)(picture->height - 1));
                x = x < 0 ? 0 : (x >= picture->width ? picture->width - 1 : x);
                y = y < 0 ? 0 : (y >= picture->height ? picture->height - 1 : y);
                // Each pixel byte is a palette index, and each palette entry takes 3 bytes.
                const uint8_t *entry = picture->palette + 3 * picture->pixels[(int64_t)y * picture->width + x];
                for (int k = 0; k < 3; ++k) {
                    float vertex = w[0] * tri.colour[0][k] + w[1] * tri.colour[1][k] + w[2] * tri.colour[2][k];
                    rgb[k] = combine(entry[k], (int)vertex, envMode);
                }
            }
            // Negative positions are skipped; written this way the test also rejects NaN.
            if (!(p.x >= 0.0f && p.y >= 0.0f && p.z >= 0.0f))
                continue;
            // Truncation picks the cell, e.g. x = 2.7 falls in column 2.
            int cx = (int)p.x, cy = (int)p.y, cz = (int)p.z;
            if (cx >= grid.nx || cy >= grid.ny || cz >= grid.nz)
                continue;
            uint32_t colour = (uint32_t)rgb[0] | (uint32_t)rgb[1] << 8 | (uint32_t)rgb[2] << 16;
            // Cells are stored z-major, then y, then x. A black sample is stored as 1 so that it
            // still counts as filled, since 0 means empty.
            grid.cells[((int64_t)cz * grid.ny + cy) * grid.nx + cx] = colour ? colour : 1u;
        }
}

// The triangles of one group mapped into grid space.
static void sampleGroup(const ZnPrimitiveGroup *g, int stride, int channels, const Vec3 &scale, const Vec3 &offset,
                        const Picture *picture, int envMode, ZnSpriteGrid &grid)
{
    int type = znGroupType(g);
    // Only triangle lists and strips are sampled; other group types are skipped.
    if ((type != ZN_PRIM_TRIANGLES && type != ZN_PRIM_STRIP) || !g->vertices)
        return;
    int count = g->vertexCount;
    // A list of 9 vertices gives 3 triangles; a strip of 4 vertices gives 2.
    int triangles = type == ZN_PRIM_TRIANGLES ? count / 3 : count - 2;
    for (int k = 0; k < triangles; ++k) {
        int index[3] = {3 * k, 3 * k + 1, 3 * k + 2};
        if (type == ZN_PRIM_STRIP) {
            // Odd strip triangles swap their first and third vertex to keep the winding, so k = 1
            // gives (3, 2, 1).
            index[0] = (k & 1) ? k + 2 : k;
            index[1] = k + 1;
            index[2] = (k & 1) ? k : k + 2;
        }
        ZnSpriteTriangle tri{};
        for (int i = 0; i < 3; ++i) {
            ZnVertex *v = reinterpret_cast<ZnVertex *>(g->vertices + (size_t)index[i] * stride);
            znSpriteVertex(tri.p[i], Vec3{v->x, v->y, v->z}, scale, offset);
            // Only channel 0's coordinates are used.
            const float *st = channels > 0 ? znVertexTexCoords(v, 0) : nullptr;
            tri.s[i] = st ? znWrapTexCoord(st[0]) : 0.0f;
            tri.t[i] = st ? znWrapTexCoord(st[1]) : 0.0f;
            // Only r, g and b are copied; alpha is not.
            std::memcpy(tri.colour[i], v->colour, 3);
        }
        znSampleTriangle(tri, picture, envMode, grid);
    }
}

enum : int64_t { MAX_SPRITE_CELLS = 1 << 24 };

int znBuildSpriteViews(const float min[3], const float max[3], int object, const float scale[3],
                       const float gridSize[3], const char *name)
{
    ZnObject *o = objectAt(object);
    if (!o || !min || !max || !scale || !gridSize || !(o->kindFlags & ZN_OBJECT_HAS_MESH))
        return 0;
    const int nx = truncToInt(gridSize[0]), ny = truncToInt(gridSize[1]), nz = truncToInt(gridSize[2]);
    // Each size and the partial products are checked in 64 bits before allocating. 256 x 256 x 256
    // = 2^24 is the largest cube that passes.
    if (nx <= 0 || ny <= 0 || nz <= 0 || nx > MAX_SPRITE_CELLS || ny > MAX_SPRITE_CELLS || nz > MAX_SPRITE_CELLS ||
        (int64_t)nx * ny > MAX_SPRITE_CELLS || (int64_t)nx * ny * nz > MAX_SPRITE_CELLS)
        return 0;
    std::vector<uint32_t> cells((size_t)nx * ny * nz, 0u);
    ZnSpriteGrid grid{cells.data(), nx, ny, nz};
    const Vec3 s{scale[0], scale[1], scale[2]};
    // The offset is half the scaled extent. For a mesh centred on the origin with min -1, max 1
    // and scale 10, x = -10 is moved to grid x = 0.
    const Vec3 offset{0.5f * (max[0] - min[0]) * s.x, 0.5f * (max[1] - min[1]) * s.y, 0.5f * (max[2] - min[2]) * s.z};

    for (const ZnPrimitiveGroup *g = o->firstGroup; g; g = g->next) {
        ZnMaterial *m = usedMaterial(g->material);
        if (!m || znMaterialFileChannels(m) == 0 || !m->firstChannel)
            continue;
        RasterBitmap bitmap{};
        Picture picture{};
        // A texture that will not lock ends the whole call with 0.
        if (!lockOnce(m->firstChannel->textures[0], &bitmap))
            return 0;
        znPictureFromBitmap(&bitmap, &picture);
        // Sampling reads the pixels as palette indices, so the picture is passed through picImport
        // in the 256-colour class first.
        if (!picture.pixels || !picImport(m->firstChannel->textureName, &picture, PIC_CLASS_256_COLOURS, 0))
            return 0;
        int channels = znMaterialFileChannels(m);
        sampleGroup(g, znVertexStride(channels), channels, s, offset, &picture, m->firstChannel->envMode, grid);
    }

    // Only occupancy is kept: every filled cell becomes white.
    for (uint32_t &cell : cells)
        if (cell)
            cell = 0xFFFFFFu;
    Picture gridPicture{};
    gridPicture.pixelType = PIC_TYPE_BGRA32;
    gridPicture.width = nx;
    // The z layers are stacked vertically. Row cz * ny + cy matches the cell layout used in
    // znSampleTriangle.
    gridPicture.height = ny * nz;
    gridPicture.depth = 1;
    gridPicture.bytesPerPixel = 4;
    gridPicture.pixels = reinterpret_cast<uint8_t *>(cells.data());
    if (picImport("sprite", &gridPicture, PIC_CLASS_256_COLOURS, 0) && gridPicture.pixels) {
        // One byte per pixel after the import; every nonzero byte becomes 255.
        int64_t bytes = (int64_t)gridPicture.width * gridPicture.height;
        for (int64_t i = 0; i < bytes; ++i)
            if (gridPicture.pixels[i])
                gridPicture.pixels[i] = 255;
    }
    // The views are not saved: the file name is formed and nothing is
    // written.
    char fileName[ZN_NAME_SIZE + 8];
    // The caller's name is used when given, otherwise the object's name; snprintf cuts it to the
    // buffer.
    std::snprintf(fileName, sizeof fileName, "%s", name ? name : o->name);
    setFileExtension(fileName, ".sp3");
    return 0;
}

// Replaces one object's mesh by sprite slices; 0 when it has no bounds.
static int spriteObject(ZnObject *o, ZnScene *scene, const float scale[3], const float gridSize[3], const char *name)
{
    float min[3], max[3];
    // An object without bounds, including one holding a box group, fails here, and
    // znBuildSpriteScene then unloads its temporary scene.
    if (!znGetObjectBounds(min, max, o))
        return 0;
    znBuildSpriteViews(min, max, o->index, scale, gridSize, name);
    // The sprite material is made while the old mesh still exists.
    ZnMaterial *sprite = znCreateSpriteMaterial(o);
    // The material references are walked through the groups, so they go
    // before the groups themselves.
    znReleaseObjectMaterials(o, scene);
    znReleaseObjectMesh(o);
    // The fields are cleared so that the slice builder starts from an empty mesh.
    o->firstGroup = nullptr;
    o->groupCount = 0;
    o->vertexCount = 0;
    // Without a sprite material the object keeps an empty mesh and still counts as done.
    if (sprite)
        znBuildSpriteMesh(min, max, o->index, sprite->index);
    // Registration comes after the new groups exist, so the sprite material is the one recorded.
    znRegisterObjectMaterials(o, scene);
    return 1;
}

int znBuildSpriteScene(const char *fileName, int scene, const float scale[3], const float gridSize[3],
                       const char *viewName)
{
    if (!fileName)
        return ZN_ERR_NAME;
    if (scene < 0 || !znValidScene(scene) || !znSceneUsed(&engineState.scenes[scene]))
        return ZN_ERR_SCENE;
    int temporary = znNewScene();
    if (temporary < 0)
        return ZN_ERR_SCENE;
    ZnScene *target = &engineState.scenes[temporary];
    // Transforms are reset on the source scene's own objects before each is added.
    for (ZnObjectNode *node = engineState.scenes[scene].objects; node; node = node->next) {
        znResetObjectTransform(node->object);
        if (znAddObjectToScene(temporary, node->object->index) < 0) {
            znUnloadScene(temporary);
            return ZN_ERR_OBJECTS;
        }
    }
    for (ZnObjectNode *node = target->objects; node; node = node->next) {
        // Each top-level node is followed along its object chain, so child objects are converted
        // as well.
        for (ZnObject *o = node->object; o; o = o->next) {
            if ((o->kindFlags & ZN_OBJECT_HAS_MESH) && !spriteObject(o, target, scale, gridSize, viewName)) {
                znUnloadScene(temporary);
                return ZN_ERR_OBJECTS;
            }
        }
    }
    int result = znSaveSceneFile(temporary, fileName);
    // The temporary scene is always unloaded; the save's result is returned unchanged.
    znUnloadScene(temporary);
    return result;
}
