// Mesh collision: triangle volumes built from an object's triangle lists
// and strips in packed precision, filtered, and tested through the shape
// tests the entity engine hands over.
#include <cmath>

#include "engine/engine_local.h"
#include "engine/mesh.h"
#include "engine/mesh_collision.h"

static ZnShapeTests shapeTests;

void znSetShapeTests(const ZnShapeTests *tests)
{
    shapeTests = tests ? *tests : ZnShapeTests{};
}

void matrixRotateVec3To(Vec3 &out, const Vec3 &v, const Mat4 &m)
{
    const float *a = m.m;
    out.x = v.x * a[0] + v.y * a[4] + v.z * a[8];
    out.y = v.x * a[1] + v.y * a[5] + v.z * a[9];
    out.z = v.x * a[2] + v.y * a[6] + v.z * a[10];
}

static void transformPoint(Vec3 &out, const Vec3 &v, const Mat4 &m)
{
    matrixRotateVec3To(out, v, m);
    out.x += m.m[12];
    out.y += m.m[13];
    out.z += m.m[14];
}

static float roundTrip(float value, int16_t *packed)
{
    *packed = (int16_t)packFloatSM(value);
    return unpackFloatSM((uint16_t)*packed);
}

static void packVector(int16_t out[3], Vec3 &v)
{
    v.x = roundTrip(v.x, &out[0]);
    v.y = roundTrip(v.y, &out[1]);
    v.z = roundTrip(v.z, &out[2]);
}

// The object's mesh with its stride, or null when it has none.
struct MeshWalk {
    ZnObject *object;
    int stride;
};

static bool meshOf(int index, MeshWalk *walk)
{
    EngineState &e = engineState;
    if (!e.started || !znValidObject(index))
        return false;
    ZnObject *o = &e.objects[index];
    if (!(o->kindFlags & ZN_OBJECT_HAS_MESH) || !o->firstGroup || !o->matrices)
        return false;
    int channels = 0;
    if (znValidMaterial(o->firstGroup->material))
        channels = znMaterialFileChannels(&e.materials[o->firstGroup->material]);
    walk->object = o;
    walk->stride = znVertexStride(channels);
    return walk->stride > 0;
}

// The vertices of a group that can be read with the object's stride: a
// run inside vertex memory is cut at the memory's end, since the stride of
// the first group's material need not be this group's.
static int readableVertices(const ZnPrimitiveGroup *g, int stride)
{
    const EngineState &e = engineState;
    if (!g->vertices)
        return 0;
    int count = g->vertexCount;
    const uint8_t *begin = e.vertexMemory;
    const uint8_t *end = begin ? begin + e.config.vertexMemorySize : nullptr;
    if (begin && g->vertices >= begin && g->vertices < end) {
        int64_t fit = (end - g->vertices) / stride;
        if (fit < count)
            count = (int)fit;
    }
    return count;
}

static const float *vertexAt(const ZnPrimitiveGroup *g, int i, int stride)
{
    return reinterpret_cast<const float *>(g->vertices + (int64_t)i * stride);
}

enum { FILTER_NONE = 0, FILTER_BACK_FACES = 1, FILTER_NORMAL_RANGE = 2 };

// Builds the triangle volume of (i0, i1, i2); false when a filter drops it.
static bool buildTriangle(ZnTriangleVolume *t, const ZnPrimitiveGroup *g, int stride, const int index[3],
                          const Mat4 &m, int filters, const Vec3 &d, const ZnShapeContact *contact)
{
    *t = ZnTriangleVolume{};
    t->volume.shape = (uint16_t)((t->volume.shape & ~3u) | ZN_SHAPE_MESH);
    int16_t *corners[3] = {t->corner0, t->corner1, t->corner2};
    for (int k = 0; k < 3; ++k) {
        const float *p = vertexAt(g, index[k], stride);
        t->vertices[k] = Vec3{p[0], p[1], p[2]};
        packVector(corners[k], t->vertices[k]);
    }
    Vec3 a, b, n;
    vec3Sub(a, t->vertices[1], t->vertices[0]);
    vec3Sub(b, t->vertices[2], t->vertices[1]);
    vec3Cross(n, a, b);
    packVector(t->faceNormal, n);
    if ((filters & FILTER_BACK_FACES) && !(vec3Dot(n, d) < 0.0f))
        return false;
    Vec3 rotated;
    matrixRotateVec3To(rotated, n, m);
    packVector(t->faceNormal, rotated);
    float length = std::sqrt(rotated.x * rotated.x + rotated.y * rotated.y + rotated.z * rotated.z);
    if (length > 0.0f) {
        rotated.x /= length;
        rotated.y /= length;
        rotated.z /= length;
    }
    packVector(t->faceNormal, rotated);
    // The slope range is compared with the value of the packed normal's z
    // (the round trip of packVector), not with its bits: only so do the
    // ground, wall and roof classes mean what their bounds say.
    if (filters & FILTER_NORMAL_RANGE) {
        float v = rotated.z;
        if (!(contact->normalMin <= v && v <= contact->normalMax))
            return false;
    }
    return true;
}

// Calls fn for every triangle of the object's lists and strips that passes
// the filters asked for by `contact` (null: no filters).
template <typename Fn>
static void forEachTriangle(const MeshWalk &walk, const ZnShapeContact *contact, const Vec3 &d, Fn fn)
{
    const Mat4 &m = walk.object->matrices[0];
    for (const ZnPrimitiveGroup *g = walk.object->firstGroup; g; g = g->next) {
        int type = znGroupType(g);
        if (type != ZN_PRIM_TRIANGLES && type != ZN_PRIM_STRIP)
            continue;
        int count = readableVertices(g, walk.stride);
        int filters = FILTER_NONE;
        if (contact && type == ZN_PRIM_TRIANGLES && (contact->flags & ZN_CONTACT_FACING_ONLY))
            filters = FILTER_BACK_FACES;
        if (contact && type == ZN_PRIM_STRIP && (contact->flags & ZN_CONTACT_FILTER_NORMAL))
            filters = FILTER_NORMAL_RANGE;
        ZnTriangleVolume t;
        if (type == ZN_PRIM_TRIANGLES) {
            for (int k = 0; 3 * k + 2 < count; ++k) {
                const int index[3] = {3 * k, 3 * k + 1, 3 * k + 2};
                if (buildTriangle(&t, g, walk.stride, index, m, filters, d, contact))
                    fn(t);
            }
        } else {
            // Every second strip triangle is turned round to keep the winding.
            for (int k = 0; k + 2 < count; ++k) {
                int index[3] = {k, k + 1, k + 2};
                if (k & 1) {
                    index[0] = k + 2;
                    index[2] = k;
                }
                if (buildTriangle(&t, g, walk.stride, index, m, filters, d, contact))
                    fn(t);
            }
        }
    }
}

// The working contact carried into the caller's record through m.
static void writeContact(ZnShapeContact *out, const ZnShapeContact &work, const Mat4 &m)
{
    Vec3 v;
    transformPoint(v, Vec3{work.point.x, work.point.y, work.point.z}, m);
    out->point = Vec4{v.x, v.y, v.z, work.point.w};
    matrixRotateVec3To(v, Vec3{work.normal.x, work.normal.y, work.normal.z}, m);
    out->normal = Vec4{v.x, v.y, v.z, work.normal.w};
    matrixRotateVec3To(v, Vec3{work.push.x, work.push.y, work.push.z}, m);
    out->push = Vec4{v.x, v.y, v.z, work.push.w};
}

int znCollideObject(int object, ZnCollisionVolume *volume, ZnShapeContact *contact)
{
    MeshWalk walk{};
    if (!volume || !contact || !meshOf(object, &walk))
        return 0;
    if (!shapeTests.collideShapes || !shapeTests.computeShapeContact)
        return 0;
    ZnShapeContact work = *contact;
    const Vec3 d{volume->endPoint.x - volume->position.x, volume->endPoint.y - volume->position.y,
                 volume->endPoint.z - volume->position.z};
    const Mat4 &m = walk.object->matrices[0];
    int hit = 0;
    // No early exit: the last triangle hit gives the contact.
    forEachTriangle(walk, contact, d, [&](ZnTriangleVolume &t) {
        if (!shapeTests.collideShapes(volume, &t.volume, &work))
            return;
        shapeTests.computeShapeContact(volume, &t.volume, &work);
        writeContact(contact, work, m);
        hit = 1;
    });
    return hit;
}

int znCollideObjects(int objectA, int objectB, ZnCollisionVolume *volume, ZnShapeContact *contact)
{
    MeshWalk walkA{};
    if (!volume || !contact || !znValidObject(objectB) || !meshOf(objectA, &walkA))
        return 0;
    if (!shapeTests.collideShapes || !shapeTests.computeShapeContact)
        return 0;
    ZnShapeContact work = *contact;
    const Mat4 &m = walkA.object->matrices[0];
    int hit = 0;
    // A's triangles are not filtered; B's are, by znCollideObject.
    forEachTriangle(walkA, nullptr, Vec3{0.0f, 0.0f, 0.0f}, [&](ZnTriangleVolume &t) {
        if (!znCollideObject(objectB, &t.volume, contact))
            return;
        shapeTests.computeShapeContact(volume, &t.volume, &work);
        writeContact(contact, work, m);
        hit = 1;
    });
    return hit;
}
