// Mesh collision through a fake pair test: a point segment crossing a
// triangle's plane inside the triangle. Covers the groups taken, the
// back-face and normal-range filters, the last hit winning, the contact
// carried to world coordinates and mesh-against-mesh tests.
#include "engine_fixture.h"

#include <cmath>
#include <vector>

#include "engine/mesh.h"
#include "engine/mesh_collision.h"

namespace enginetest {
namespace {

Vec3 corner(const int16_t c[3])
{
    return Vec3{unpackFloatSM((uint16_t)c[0]), unpackFloatSM((uint16_t)c[1]), unpackFloatSM((uint16_t)c[2])};
}

struct FakeLog {
    int tests = 0;
    std::vector<Vec3> normals; // raw face normals of the triangles tested
};
FakeLog fakeLog;

// Where segment S -> E crosses the triangle, as the time from S (0..1).
bool segmentCrossing(const ZnCollisionVolume *a, const ZnTriangleVolume *t, Vec3 *at, Vec3 *normal)
{
    Vec3 c0 = corner(t->corner0), c1 = corner(t->corner1), c2 = corner(t->corner2);
    Vec3 e1, e2, n;
    vec3Sub(e1, c1, c0);
    vec3Sub(e2, c2, c0);
    vec3Cross(n, e1, e2);
    Vec3 s{a->position.x, a->position.y, a->position.z}, e{a->endPoint.x, a->endPoint.y, a->endPoint.z};
    Vec3 d;
    vec3Sub(d, e, s);
    float denom = vec3Dot(n, d);
    if (denom == 0.0f)
        return false;
    Vec3 toS;
    vec3Sub(toS, c0, s);
    float time = vec3Dot(n, toS) / denom;
    if (time < 0.0f || time > 1.0f)
        return false;
    Vec3 p{s.x + d.x * time, s.y + d.y * time, s.z + d.z * time};
    // Inside: the same side of all three edges.
    const Vec3 cs[3] = {c0, c1, c2};
    for (int k = 0; k < 3; ++k) {
        Vec3 edge, rel, x;
        vec3Sub(edge, cs[(k + 1) % 3], cs[k]);
        vec3Sub(rel, p, cs[k]);
        vec3Cross(x, edge, rel);
        if (vec3Dot(x, n) < 0.0f)
            return false;
    }
    *at = p;
    vec3NormalizeTo(*normal, n);
    return true;
}

int fakeCollide(ZnCollisionVolume *a, ZnCollisionVolume *b, ZnShapeContact *)
{
    ++fakeLog.tests;
    const ZnTriangleVolume *t = reinterpret_cast<const ZnTriangleVolume *>(b);
    EXPECT_EQ(t->volume.shape & 7, ZN_SHAPE_MESH);
    fakeLog.normals.push_back(corner(t->faceNormal));
    if ((a->shape & 7) == ZN_SHAPE_MESH) {
        // Mesh against mesh: touching when they share their first corner.
        const ZnTriangleVolume *ta = reinterpret_cast<const ZnTriangleVolume *>(a);
        return std::memcmp(ta->corner0, t->corner0, sizeof t->corner0) == 0;
    }
    Vec3 p, n;
    return segmentCrossing(a, t, &p, &n);
}

int fakeContact(ZnCollisionVolume *a, ZnCollisionVolume *b, ZnShapeContact *contact)
{
    const ZnTriangleVolume *t = reinterpret_cast<const ZnTriangleVolume *>(b);
    Vec3 p{}, n{};
    if ((a->shape & 7) == ZN_SHAPE_MESH || !segmentCrossing(a, t, &p, &n)) {
        p = corner(t->corner0);
        n = Vec3{0, 0, 1};
    }
    contact->point = Vec4{p.x, p.y, p.z, 1};
    contact->normal = Vec4{n.x, n.y, n.z, 0};
    contact->push = Vec4{p.x - a->endPoint.x, p.y - a->endPoint.y, p.z - a->endPoint.z, 0};
    return 0;
}

class MeshCollisionTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        fakeLog = FakeLog{};
        ZnShapeTests tests{fakeCollide, fakeContact};
        znSetShapeTests(&tests);
        scene_ = znNewScene();
    }
    void TearDown() override
    {
        znSetShapeTests(nullptr);
        EngineTest::TearDown();
    }

    // A group of the given type whose vertices are the positions given.
    ZnPrimitiveGroup *group(int object, int type, const std::vector<Vec3> &positions, int material = 0)
    {
        ZnPrimitiveGroup *g = addGroup(object, material, (int)positions.size(), type);
        int channels = znMaterialFileChannels(&engineState.materials[material]);
        uint8_t *v = znAllocVertices((int)positions.size(), channels, 0);
        if (!g || !v)
            return nullptr;
        for (size_t i = 0; i < positions.size(); ++i) {
            float *p = reinterpret_cast<float *>(v + i * znVertexStride(channels));
            p[0] = positions[i].x;
            p[1] = positions[i].y;
            p[2] = positions[i].z;
        }
        g->vertices = v;
        return g;
    }

    int object(const char *name = "o")
    {
        int o = makeSceneObject(scene_, name);
        engineState.objects[o].matrices[0] = identityMatrix;
        return o;
    }

    static ZnCollisionVolume segment(Vec3 from, Vec3 to)
    {
        ZnCollisionVolume v{};
        v.position = Vec4{from.x, from.y, from.z, 1};
        v.endPoint = Vec4{to.x, to.y, to.z, 1};
        v.shape = 1;
        return v;
    }

    static ZnShapeContact contactWith(uint32_t flags, float lo = 0, float hi = 0)
    {
        ZnShapeContact c{};
        c.flags = flags;
        c.normalMin = lo;
        c.normalMax = hi;
        return c;
    }

    int scene_ = -1;
};

// A unit triangle in the plane z, facing +z under the engine's winding.
std::vector<Vec3> facingUp(float z)
{
    return {{0, 0, z}, {1, 0, z}, {0, 1, z}};
}

TEST_F(MeshCollisionTest, ObjectsWithoutTrianglesNeverCollide)
{
    int bare = object("bare");
    int fans = object("fans");
    group(fans, ZN_PRIM_FAN, facingUp(0));
    group(fans, ZN_PRIM_BOX, facingUp(0));
    ZnCollisionVolume v = segment({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1});
    for (int index : {bare, fans, -1, engineState.config.maxObjects}) {
        ZnShapeContact c = contactWith(0);
        EXPECT_EQ(znCollideObject(index, &v, &c), 0) << index;
    }
    EXPECT_EQ(fakeLog.tests, 0);
    ZnShapeContact c = contactWith(0);
    EXPECT_EQ(znCollideObjects(fans, fans, &v, &c), 0);
    EXPECT_EQ(znCollideObjects(bare, fans, &v, &c), 0);
}

TEST_F(MeshCollisionTest, BackFaceFilterDropsFacesMovedAwayFrom)
{
    int o = object();
    group(o, ZN_PRIM_TRIANGLES, facingUp(0));
    struct Case {
        Vec3 from, to;
        uint32_t flags;
        int hit;
    };
    const Case cases[] = {
        {{0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, ZN_CONTACT_FACING_ONLY, 1}, // against the face
        {{0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, ZN_CONTACT_FACING_ONLY, 0}, // from behind
        {{0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, 0, 1},
        {{0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, ZN_CONTACT_FILTER_NORMAL, 1}, // lists ignore the range filter
    };
    for (const Case &k : cases) {
        ZnCollisionVolume v = segment(k.from, k.to);
        ZnShapeContact c = contactWith(k.flags, 5, 6);
        EXPECT_EQ(znCollideObject(o, &v, &c), k.hit) << k.from.z << " flags " << k.flags;
    }
}

TEST_F(MeshCollisionTest, LastTriangleHitGivesTheContactInWorldCoordinates)
{
    int o = object();
    std::vector<Vec3> two = facingUp(0);
    for (const Vec3 &p : facingUp(-0.5f))
        two.push_back(p);
    group(o, ZN_PRIM_TRIANGLES, two);
    // Turned a quarter round z and moved by (10, 0, 0).
    Mat4 &m = engineState.objects[o].matrices[0];
    m = identityMatrix;
    m.m[0] = 0;
    m.m[1] = 1;
    m.m[4] = -1;
    m.m[5] = 0;
    m.m[12] = 10;
    ZnCollisionVolume v = segment({0.25f, 0.5f, 1}, {0.25f, 0.5f, -1});
    ZnShapeContact c = contactWith(0);
    c.spare = 1234;
    ASSERT_EQ(znCollideObject(o, &v, &c), 1);
    EXPECT_EQ(fakeLog.tests, 2);
    // The later triangle, at z = -0.5: (0.25, 0.5) turned to (-0.5, 0.25).
    EXPECT_NEAR(c.point.x, 10 - 0.5f, 1e-3);
    EXPECT_NEAR(c.point.y, 0.25f, 1e-3);
    EXPECT_NEAR(c.point.z, -0.5f, 1e-3);
    EXPECT_NEAR(c.normal.z, 1.0f, 1e-3);
    // Push: from the end point (z = -1) up to z = -0.5, rotated only.
    EXPECT_NEAR(c.push.z, 0.5f, 1e-3);
    EXPECT_NEAR(c.push.x, 0.0f, 1e-3);
    EXPECT_EQ(c.spare, 1234);
    // The triangle's packed normal is the rotated unit normal.
    ASSERT_EQ(fakeLog.normals.size(), 2u);
    EXPECT_NEAR(fakeLog.normals[0].z, 1.0f, 1e-2);
}

TEST_F(MeshCollisionTest, StripRangeFilterReadsTheRotatedNormalsValue)
{
    int o = object();
    // Strip triangles: (a b c) and, turned round, (d c b) on the floor
    // z = 0, then (c d e) standing in the plane y = 1.
    group(o, ZN_PRIM_STRIP, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}});
    struct Case {
        uint32_t flags;
        float lo, hi;
        int tested;
    };
    const Case cases[] = {
        {0, 0, 0, 3},
        {ZN_CONTACT_FILTER_NORMAL, 0, 0, 1},           // only the upright triangle
        {ZN_CONTACT_FILTER_NORMAL, 1.0f, 1.0f, 2},     // the floor, winding kept
        {ZN_CONTACT_FILTER_NORMAL, 0.6438f, 1.0f, 2},  // the ground class
        {ZN_CONTACT_FILTER_NORMAL, -1.0f, -0.6438f, 0}, // the roof class
        {ZN_CONTACT_FILTER_NORMAL, 0x3F80, 0x3F80, 0}, // a packed code is no slope
        {ZN_CONTACT_FACING_ONLY, 0, 0, 3},             // strips ignore the back-face filter
    };
    for (const Case &k : cases) {
        fakeLog = FakeLog{};
        ZnCollisionVolume v = segment({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1});
        ZnShapeContact c = contactWith(k.flags, k.lo, k.hi);
        znCollideObject(o, &v, &c);
        EXPECT_EQ(fakeLog.tests, k.tested) << k.flags << " " << k.lo;
    }
    // The second and third strip triangles keep the first one's winding.
    fakeLog = FakeLog{};
    ZnCollisionVolume v = segment({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1});
    ZnShapeContact c = contactWith(0);
    znCollideObject(o, &v, &c);
    ASSERT_EQ(fakeLog.normals.size(), 3u);
    EXPECT_NEAR(fakeLog.normals[0].z, 1.0f, 1e-2);
    EXPECT_NEAR(fakeLog.normals[1].z, 1.0f, 1e-2);

    // Turning the object makes the floor upright for the filter.
    Mat4 &m = engineState.objects[o].matrices[0];
    m = identityMatrix;
    m.m[5] = 0;
    m.m[6] = 1;
    m.m[9] = -1;
    m.m[10] = 0;
    fakeLog = FakeLog{};
    c = contactWith(ZN_CONTACT_FILTER_NORMAL, 0, 0);
    znCollideObject(o, &v, &c);
    EXPECT_EQ(fakeLog.tests, 2);
}

TEST_F(MeshCollisionTest, StrideOfTheFirstGroupsMaterialServesEveryGroup)
{
    int textured = makeMaterial("two", 2u << ZN_MATERIAL_FILE_CHANNELS_SHIFT);
    int o = object();
    group(o, ZN_PRIM_TRIANGLES, facingUp(0), textured);
    // A second group laid out with the plain stride reads wrongly, as it
    // always has; it must not read past vertex memory.
    ZnPrimitiveGroup *g = group(o, ZN_PRIM_TRIANGLES, facingUp(-0.5f));
    ASSERT_NE(g, nullptr);
    g->vertexCount = 60000;
    ZnCollisionVolume v = segment({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1});
    ZnShapeContact c = contactWith(0);
    EXPECT_EQ(znCollideObject(o, &v, &c), 1);
    EXPECT_LE(fakeLog.tests, engineState.config.vertexMemorySize / 36 / 3 + 1);
}

TEST_F(MeshCollisionTest, MeshAgainstMeshWritesThroughTheFirstObjectsMatrix)
{
    int a = object("a");
    int b = object("b");
    group(a, ZN_PRIM_TRIANGLES, {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    group(b, ZN_PRIM_TRIANGLES, facingUp(0));
    engineState.objects[a].matrices[0].m[13] = 100;
    ZnCollisionVolume v = segment({0, 0, 1}, {0, 0, -1});
    ZnShapeContact c = contactWith(0);
    EXPECT_EQ(znCollideObjects(a, b, &v, &c), 1);
    // A's second triangle met B's; the contact went through A's matrix.
    EXPECT_NEAR(c.point.y, 100.0f, 1e-3);
    EXPECT_EQ(znCollideObjects(a, engineState.config.maxObjects, &v, &c), 0);

    znSetShapeTests(nullptr);
    EXPECT_EQ(znCollideObjects(a, b, &v, &c), 0);
    EXPECT_EQ(znCollideObject(b, &v, &c), 0);
}

TEST(MatrixRotateTest, RotatesByTheUpperThreeByThree)
{
    Mat4 m{};
    for (int i = 0; i < 16; ++i)
        m.m[i] = (float)(i + 1);
    Vec3 out{};
    matrixRotateVec3To(out, Vec3{1, 2, 3}, m);
    EXPECT_EQ(out.x, 1 * 1 + 2 * 5 + 3 * 9);
    EXPECT_EQ(out.y, 1 * 2 + 2 * 6 + 3 * 10);
    EXPECT_EQ(out.z, 1 * 3 + 2 * 7 + 3 * 11);
}

} // namespace
} // namespace enginetest
