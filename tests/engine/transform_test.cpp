// Placement setters, world matrices of object trees, attachment, the matrix
// routines and the object writer.
#include "engine_fixture.h"

#include <cmath>
#include <cstdio>

#include "engine/mesh.h"

namespace enginetest {
namespace {

using TransformTest = EngineTest;

// Reads back the rotation that the placement setters store.
Quat placementOf(int object)
{
    return znGetObject(object)->placementRotation;
}

// Angles are in 4096ths of a turn. For 1024, a quarter turn, the half angle is 45 degrees, so the
// quaternion has sin 45 on the axis and cos 45 in w. 2048 gives x 1 and w 0. A positive z angle
// comes out with a negative z component.
TEST_F(TransformTest, AnglesGiveQuaternions)
{
    int scene = znNewScene();
    int o = makeSceneObject(scene, "o");
    const float s45 = std::sin(3.14159265f / 4.0f);
    struct Case {
        int a[3];
        Quat q;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0, 1}},
        {{1024, 0, 0}, {s45, 0, 0, s45}},
        {{0, 1024, 0}, {0, s45, 0, s45}},
        {{0, 0, 1024}, {0, 0, -s45, s45}},
        {{2048, 0, 0}, {1, 0, 0, 0}},
        {{-1024, 0, 0}, {-s45, 0, 0, s45}},
    };
    for (const Case &c : cases) {
        znSetObjectRotationAngles(o, c.a);
        Quat q = placementOf(o);
        EXPECT_NEAR(q.x, c.q.x, 1e-4) << c.a[0] << " " << c.a[1] << " " << c.a[2];
        EXPECT_NEAR(q.y, c.q.y, 1e-4);
        EXPECT_NEAR(q.z, c.q.z, 1e-4);
        EXPECT_NEAR(q.w, c.q.w, 1e-4);
    }
    // Degrees go through the same angles.
    const float degrees[3] = {90.0f, 0.0f, 0.0f};
    // 90 degrees becomes 1024 units and gives the same quaternion as the second case.
    znSetObjectRotationDegrees(o, degrees);
    EXPECT_NEAR(placementOf(o).x, s45, 1e-4);
    znSetObjectRotationAxis(o, 0, 0, 1, 3.14159265f / 2.0f);
    // pi/2 about z is turned into whole units and truncated, so the result can fall a little short
    // of a quarter turn; hence the 2e-3 tolerance.
    EXPECT_NEAR(placementOf(o).z, s45, 2e-3); // 4096ths of a turn, truncated
    EXPECT_NEAR(placementOf(o).w, s45, 2e-3);
    const int16_t packed[4] = {0, 0, (int16_t)packFloat(-1.0f), 0};
    // Packed components are unpacked with packFloat's inverse, so packFloat(-1) in z comes back as
    // exactly -1.
    znSetObjectRotationPacked(o, packed);
    EXPECT_EQ(placementOf(o).z, -1.0f);
}

// Angles go to a quaternion, the quaternion to a matrix, and the matrix back to the object's
// rotation. q and -q describe the same rotation, so the test compares the absolute dot product
// with 1.
TEST_F(TransformTest, RotationFromAMatrixMatchesTheAngles)
{
    int scene = znNewScene();
    int o = makeSceneObject(scene, "o");
    const int angles[][3] = {{300, 0, 0}, {0, 500, 0}, {0, 0, -700}, {200, 300, 400}, {0, 1024, 0}};
    for (const auto &a : angles) {
        znSetObjectRotationAngles(o, a);
        Quat q = placementOf(o);
        Mat4 m = identityMatrix;
        quatToMatrix(m, q);
        znSetObjectRotationFromMatrix(o, m.m);
        Quat r = placementOf(o);
        float dot = q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 2e-3) << a[0] << " " << a[1] << " " << a[2];
    }
}

// Parent at (100,0,0), turned -1024 about z (x onto y) and scaled by 2. The scale setter copies to
// the chained child too, as placementScale.x shows.
TEST_F(TransformTest, ChildrenInheritRotationAndTranslationButNotScale)
{
    int scene = znNewScene();
    int top = makeSceneObject(scene, "parent");
    int child = chainObject(top, "child");
    engineState.objects[top].childIndex = 1;
    znLinkObjectTree(&engineState.objects[top]);
    engineState.objects[child].localPosition = Vec4{10, 0, 0, 1};

    znSetObjectPosition3(top, 100, 0, 0);
    const int quarterZ[3] = {0, 0, -1024}; // maps x onto y
    znSetObjectRotationAngles(top, quarterZ);
    znSetObjectScale3(top, 2, 2, 2);
    EXPECT_EQ(engineState.objects[child].placementScale.x, 2.0f);

    float *m = znComputeObjectMatrix(top);
    ASSERT_NE(m, nullptr);
    const float *p = znGetObjectTransform(top, 0);
    EXPECT_EQ(m, p);
    // Parent: rotated rows scaled by 2, at (100, 0, 0).
    EXPECT_NEAR(p[0], 0.0f, 1e-5);
    EXPECT_NEAR(std::fabs(p[1]), 2.0f, 1e-4);
    EXPECT_NEAR(p[12], 100.0f, 1e-4);
    // Child: its offset doubled by its own placement scale and rotated with
    // the parent; its rows scaled by 2, not 4.
    const float *c = znGetObjectTransform(child, 0);
    // The child's local (10,0,0) is doubled by its own scale to 20 and then rotated onto y, giving
    // (100, +-20). Its rows have length 2, so the parent's scale is not applied a second time.
    EXPECT_NEAR(c[12], 100.0f, 1e-3);
    EXPECT_NEAR(std::fabs(c[13]), 20.0f, 1e-3);
    float rowLength = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    EXPECT_NEAR(rowLength, 2.0f, 1e-4);
    // Computing the matrices leaves the matrix stack at the depth it started from.
    EXPECT_EQ(matrixStack.depth, 0);

    // Colours reach the chain too; a null pointer is ignored.
    const uint8_t colour[4] = {1, 2, 3, 4};
    znSetObjectColor(top, colour);
    EXPECT_EQ(engineState.objects[child].colour[3], 4);
    znSetObjectColor(top, nullptr);
    znSetObjectScale(top, nullptr);

    // 32 is out of range and 31 is not in use, so no matrix is computed. znGetObjectTransform(31,
    // 0) still returns storage, because it checks the index but not whether the object is used.
    EXPECT_EQ(znComputeObjectMatrix(32), nullptr);
    EXPECT_EQ(znComputeObjectMatrix(31), nullptr); // not in use
    EXPECT_EQ(znGetObjectTransform(-1, 0), nullptr);
    EXPECT_NE(znGetObjectTransform(31, 0), nullptr);
}

// Attached objects form the parent's child/sibling list in attach order (a then b). Attaching a
// again still returns 1 without adding it twice. A chained object, the parent itself and the
// unused object 20 are refused.
TEST_F(TransformTest, AttachedObjectsFollowTheirParent)
{
    int scene = znNewScene();
    int parent = makeSceneObject(scene, "parent");
    int a = makeSceneObject(scene, "a");
    int b = makeSceneObject(scene, "b");
    int chained = chainObject(b, "sub");
    EXPECT_EQ(znAttachObject(parent, a), 1);
    EXPECT_EQ(znAttachObject(parent, b), 1);
    EXPECT_EQ(znAttachObject(parent, a), 1); // already there: no ring
    EXPECT_EQ(znAttachObject(parent, chained), 0);
    EXPECT_EQ(znAttachObject(parent, parent), 0);
    EXPECT_EQ(znAttachObject(parent, 20), 0);
    ZnObject *p = znGetObject(parent);
    EXPECT_EQ(p->child, znGetObject(a));
    EXPECT_EQ(znGetObject(a)->sibling, znGetObject(b));
    EXPECT_EQ(znGetObject(b)->sibling, nullptr);

    znSetObjectPosition3(parent, 5, 6, 7);
    znSetObjectPosition3(b, 1, 0, 0);
    // Composed from the identity whatever the stack holds (a view set for
    // drawing), and that view is left as it was.
    Mat4 view = identityMatrix;
    // The view's x translation of 100 does not reach the result: b ends at parent (5,6,7) plus its
    // own (1,0,0), so x 6 and z 7.
    view.m[12] = 100.0f;
    *matrixStack.current = view;
    znUpdateObjectMatrix(parent);
    EXPECT_NEAR(znGetObjectTransform(b, 0)[12], 6.0f, 1e-5);
    EXPECT_NEAR(znGetObjectTransform(b, 0)[14], 7.0f, 1e-5);
    EXPECT_EQ(std::memcmp(matrixStack.current->m, view.m, sizeof view.m), 0);

    // Detaching a moves the parent's child pointer on to b and clears a's sibling link. Detaching
    // an object that is no longer attached returns 0.
    EXPECT_EQ(znDetachObject(parent, a), 1);
    EXPECT_EQ(p->child, znGetObject(b));
    EXPECT_EQ(znGetObject(a)->sibling, nullptr);
    EXPECT_EQ(znDetachObject(parent, a), 0);
    EXPECT_EQ(znDetachObject(parent, b), 1);
    EXPECT_EQ(p->child, nullptr);
}

// The matrix has a rotation, a scale of 2 on m[0] and a translation. Multiplying it by its inverse
// through the affine product must give the identity to 1e-5.
TEST_F(TransformTest, InverseAndAffineProduct)
{
    Mat4 m = identityMatrix;
    quatToMatrix(m, Quat{0.2f, 0.3f, 0.1f, 0.927f});
    m.m[12] = 5, m.m[13] = -3, m.m[14] = 8;
    m.m[0] *= 2.0f;
    float inv[16];
    ASSERT_EQ(znMatrixInverse(inv, m.m), 1);
    float product[16];
    std::memcpy(product, identityMatrix.m, sizeof product);
    znMatrixMulAffine(product, m.m, inv);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], identityMatrix.m[i], 1e-5) << i;
    // In place, with a row exchange needed.
    float swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(znMatrixInverse(swap, swap), 1);
    EXPECT_EQ(swap[1], 1.0f);
    EXPECT_EQ(swap[4], 1.0f);
    // A singular matrix leaves the output alone.
    float singular[16] = {};
    float out[16];
    std::memcpy(out, identityMatrix.m, sizeof out);
    EXPECT_EQ(znMatrixInverse(out, singular), 0);
    EXPECT_EQ(out[0], 1.0f);
}

// znPushIdentity returns the previous camera (5), clears the current camera to -1 and pushes an
// identity matrix. Popping brings back the 42 stored below it, and a pop at depth 0 is ignored.
TEST_F(TransformTest, PushIdentityForgetsTheCamera)
{
    engineState.currentCamera = 5;
    int depth = matrixStack.depth;
    matrixStack.current->m[12] = 42.0f;
    EXPECT_EQ(znPushIdentity(), 5);
    EXPECT_EQ(znGetCurrentCamera(), -1);
    EXPECT_EQ(matrixStack.depth, depth + 1);
    EXPECT_EQ(matrixStack.current->m[12], 0.0f);
    znPopMatrix();
    EXPECT_EQ(matrixStack.current->m[12], 42.0f);
    matrixStack.current->m[12] = 0.0f;
    znPopMatrix(); // at depth 0 nothing happens
    EXPECT_EQ(matrixStack.depth, 0);
}

uint32_t le32(const uint8_t *p)
{
    // Reads a little-endian 32-bit value. The top byte is cast before shifting so that shifting
    // into bit 31 does not overflow a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

// The file holds two 320-byte object records (crate, lid), then the lid's mesh. The mesh starts
// with an 8-byte block holding the group count, then a 40-byte group record: vertex count at +8,
// primitive type at +12 and the material name at +16. Three 52-byte vertices follow from mesh +
// 48.
TEST_F(TransformTest, WritingAnObjectResetsItAndWritesItsRecords)
{
    int scene = znNewScene();
    int top = makeSceneObject(scene, "crate");
    int sub = chainObject(top, "lid", -1, -1);
    addGroup(sub, ZN_DEFAULT_MATERIAL_INDEX, 3);
    ZnPrimitiveGroup *g = engineState.objects[sub].firstGroup;
    g->vertices = znAllocVertices(3, 0, 0);
    ASSERT_NE(g->vertices, nullptr);
    ZnVertex *v = reinterpret_cast<ZnVertex *>(g->vertices);
    v[0].x = 1.5f;
    v[0].colour[2] = 9;
    v[0].normal[1] = -128;
    finishMesh(scene, sub);
    znSetObjectPosition3(top, 4, 5, 6);
    engineState.objects[top].fov = packFloat(45.0f);
    engineState.objects[top].colour[0] = 200;

    FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(znWriteObject(top, file), 1);
    // Writing resets the top object's placement: its position is zero afterwards and the record
    // holds scale x 1.0.
    EXPECT_EQ(engineState.objects[top].placementPosition.x, 0.0f);
    long size = std::ftell(file);
    EXPECT_EQ(size, 320 + 320 + 8 + 40 + 3 * 52);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::rewind(file);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    const uint8_t *r = bytes.data();
    EXPECT_EQ(le32(r + 32), 0x3F800000u); // placement scale x 1.0 after the reset
    EXPECT_EQ(le32(r + 144), 0u);         // matrices pointer written as 0
    EXPECT_EQ(r[148], 1);                 // chain count
    EXPECT_EQ(r[150], top);
    EXPECT_EQ(r[168] | r[169] << 8, packFloat(45.0f));
    EXPECT_STREQ(reinterpret_cast<const char *>(r + 276), "crate");
    EXPECT_EQ(r[310], ZN_OBJECT_USED | ZN_OBJECT_TOP_LEVEL);
    EXPECT_EQ(r[312], 200);
    EXPECT_EQ(le32(r + 268), 0u); // next pointer written as 0
    const uint8_t *lid = r + 320;
    EXPECT_STREQ(reinterpret_cast<const char *>(lid + 276), "lid");
    EXPECT_EQ(lid[307], ZN_OBJECT_HAS_MESH);
    const uint8_t *mesh = lid + 320;
    EXPECT_EQ(mesh[0], 1); // one group
    EXPECT_EQ(le32(mesh + 8), 3u);
    EXPECT_EQ(le32(mesh + 12), (uint32_t)ZN_PRIM_TRIANGLES);
    EXPECT_STREQ(reinterpret_cast<const char *>(mesh + 16), "ZN_DEFAULT_MATERIAL");
    const uint8_t *vertex = mesh + 48;
    // The bit pattern of 1.5f; the vertex colour's third byte sits at offset 14 and the second
    // normal byte at 17.
    EXPECT_EQ(le32(vertex), 0x3FC00000u);
    EXPECT_EQ(vertex[14], 9);
    EXPECT_EQ((int8_t)vertex[17], -128);

    // The writer refuses a chained object, a null file and an index past the pool.
    EXPECT_EQ(znWriteObject(sub, stdout), 0); // not top-level
    EXPECT_EQ(znWriteObject(top, nullptr), 0);
    EXPECT_EQ(znWriteObject(32, stdout), 0);
}

} // namespace
} // namespace enginetest
