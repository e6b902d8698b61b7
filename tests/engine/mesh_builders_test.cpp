// Box meshes, sprite slices and the sampling steps of the sprite views.
#include "engine_fixture.h"

#include <vector>

#include "engine/mesh.h"
#include "engine/mesh_builders.h"
#include "picture/picture.h"
#include "raster/texture.h"
#include "engine/scene_file.h"
#include "support/temp_dir.h"

namespace enginetest {
namespace {

class MeshBuildersTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The base SetUp runs first, then a new scene is made; every test in this fixture puts its
        // objects into that scene.
        scene_ = znNewScene();
    }
    int scene_ = -1;
};

// The half-extents differ on each axis (x ±1, y ±2, z ±3), so the one fixed coordinate of a vertex
// tells which face it belongs to.
const float boxMin[3] = {-1, -2, -3};
const float boxMax[3] = {1, 2, 3};

TEST_F(MeshBuildersTest, BoxIsOneTypeSevenGroupOfSixColouredFaces)
{
    int o = makeSceneObject(scene_, "box");
    // Setting 1 in the file-channels field gives vertices one channel, which is why the stride
    // below is znVertexStride(1).
    int m = makeMaterial("boxes", 1u << ZN_MATERIAL_FILE_CHANNELS_SHIFT);
    ASSERT_EQ(znBuildBoxMesh(boxMin, boxMax, o, m), 1);
    const ZnObject *object = &engineState.objects[o];
    const ZnPrimitiveGroup *g = object->firstGroup;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->next, nullptr);
    EXPECT_EQ(znGroupType(g), ZN_PRIM_BOX);
    EXPECT_EQ(znGroupReferences(g), 1);
    EXPECT_TRUE(g->flags & ZN_GROUP_USED);
    EXPECT_EQ(g->list, -1);
    EXPECT_EQ(g->material, m);
    // 36 is 6 faces × 2 triangles × 3 vertices.
    EXPECT_EQ(g->vertexCount, 36);
    EXPECT_EQ(object->vertexCount, 36);
    EXPECT_EQ(object->groupCount, 1);
    EXPECT_EQ(object->triangleListGroups, 1);
    EXPECT_EQ(object->fanGroups + object->stripGroups, 0);

    struct Face {
        int axis;
        float at;
        uint8_t colour[3];
    };
    // These are the faces in the order they appear in the vertex buffer, with the axis and value
    // each one lies on and its colour. For example, face 0 lies at z = -3 and is red, and face 2
    // lies at z = 3 and is blue.
    const Face faces[6] = {{2, -3, {255, 0, 0}},   {0, 1, {0, 255, 0}},     {2, 3, {0, 0, 255}},
                           {0, -1, {0, 255, 255}}, {1, 2, {255, 255, 255}}, {1, -2, {255, 0, 255}}};
    int stride = znVertexStride(1);
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 6; ++i) {
            // Each face takes six consecutive vertices, so vertex i of face f sits at (6f + i) ×
            // stride bytes. Face 2 starts at 12 × stride.
            const ZnVertex *v = reinterpret_cast<const ZnVertex *>(g->vertices + (6 * f + i) * stride);
            const float p[3] = {v->x, v->y, v->z};
            EXPECT_EQ(p[faces[f].axis], faces[f].at) << "face " << f;
            EXPECT_EQ(0, std::memcmp(v->colour, faces[f].colour, 3)) << "face " << f;
            EXPECT_EQ(v->colour[3], 255);
            // const_cast is needed because the accessor takes a non-const vertex.
            const float *st = znVertexTexCoords(const_cast<ZnVertex *>(v), 0);
            EXPECT_TRUE(st[0] == 0.0f || st[0] == 1.0f);
            EXPECT_TRUE(st[1] == 0.0f || st[1] == 1.0f);
            // Flat normals: along the face's axis, magnitude 127 or -128.
            for (int k = 0; k < 3; ++k) {
                if (k == faces[f].axis)
                    EXPECT_TRUE(v->normal[k] == 127 || v->normal[k] == -128) << "face " << f;
                else
                    EXPECT_EQ(v->normal[k], 0) << "face " << f;
            }
        }
    // Both triangles of a face share its normal, and opposite faces differ.
    const ZnVertex *first = reinterpret_cast<const ZnVertex *>(g->vertices);
    // Vertex 12 opens face 2 (z = 3), which is opposite face 0 (z = -3). A negative product shows
    // their z normals point in opposite directions.
    const ZnVertex *opposite = reinterpret_cast<const ZnVertex *>(g->vertices + 12 * stride);
    EXPECT_LT(first->normal[2] * opposite->normal[2], 0);
    // No bounds are reported for a mesh with a box group.
    float lo[3], hi[3];
    EXPECT_EQ(znGetObjectBounds(lo, hi, &engineState.objects[o]), 0);
}

TEST_F(MeshBuildersTest, BoxFailsWithoutGroupsOrVertexMemory)
{
    int o = makeSceneObject(scene_, "box");
    // A material index equal to maxMaterials makes the build return 0. So does an object index of
    // -1.
    EXPECT_EQ(znBuildBoxMesh(boxMin, boxMax, o, engineState.config.maxMaterials), 0);
    EXPECT_EQ(znBuildBoxMesh(boxMin, boxMax, -1, 0), 0);

    // Vertex memory too small for 36 vertices: the group goes back.
    while (znAllocVertices(36, 0, 0))
        ;
    // The loop allocated 36-vertex blocks until one failed, so the box cannot get its vertices.
    EXPECT_EQ(znBuildBoxMesh(boxMin, boxMax, o, 0), 0);
    EXPECT_EQ(engineState.objects[o].firstGroup, nullptr);
    // Every one of the maxLists groups must be unused again, which shows the failed build released
    // the group it had taken.
    int freeGroups = 0;
    for (int i = 0; i < engineState.config.maxLists; ++i)
        if (!(engineState.groups[i].flags & ZN_GROUP_USED))
            ++freeGroups;
    EXPECT_EQ(freeGroups, engineState.config.maxLists);
}

TEST_F(MeshBuildersTest, SpriteMeshWithoutATextureHasNoSlices)
{
    int o = makeSceneObject(scene_, "sprite");
    int m = makeMaterial("sprite", 2u << ZN_MATERIAL_FILE_CHANNELS_SHIFT);
    // Without a texture the build still reports success (1) but attaches no groups.
    EXPECT_EQ(znBuildSpriteMesh(boxMin, boxMax, o, m), 1);
    EXPECT_EQ(engineState.objects[o].firstGroup, nullptr);
    EXPECT_EQ(engineState.objects[o].groupCount, 0);
}

TEST(SpriteViewStepsTest, TextureCoordinatesWrapByWholeSteps)
{
    // Worked values: 1.25 → 0.25, -0.25 → 0.75 and -2.5 → 0.5. A whole number other than zero
    // wraps to 1, not 0 (1 → 1, 3 → 1), while 0 stays 0.
    const float cases[][2] = {{0.25f, 0.25f}, {1.25f, 0.25f}, {-0.25f, 0.75f}, {-2.5f, 0.5f}, {1.0f, 1.0f},
                              {0.0f, 0.0f},   {3.0f, 1.0f}};
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(znWrapTexCoord(c[0]), c[1]) << c[0];
    // For magnitudes this large, only the range [0, 1] is checked, not an exact value.
    for (float huge : {1e30f, -1e30f, 1e8f + 0.5f}) {
        float w = znWrapTexCoord(huge);
        EXPECT_TRUE(w >= 0.0f && w <= 1.0f) << huge;
    }
}

TEST(SpriteViewStepsTest, BitmapFormatsMapToPictureTypes)
{
    // These are the expected picture types for format codes 0 to 9. Codes 0 and 1 share type 1,
    // codes 2 and 4 share type 2, and code 9 gives 0.
    const int expected[10] = {1, 1, 2, 3, 2, 4, 5, 6, 7, 0};
    for (int format = 0; format < 10; ++format) {
        RasterBitmap bitmap{};
        bitmap.formatCode = format;
        bitmap.width = 4;
        bitmap.height = 2;
        bitmap.bitsPerPixel = 32;
        Picture p;
        znPictureFromBitmap(&bitmap, &p);
        EXPECT_EQ(p.pixelType, expected[format]) << format;
        EXPECT_EQ(p.width, 4);
        // 32 bits per pixel gives 4 bytes.
        EXPECT_EQ(p.bytesPerPixel, 4);
    }
}

TEST(SpriteViewStepsTest, SamplingFillsTheCellsUnderTheTriangleOnly)
{
    initMathTables();
    // This is a 3-4-5 right triangle, with area ½ × 4 × 3 = 6.
    EXPECT_NEAR(znTriangleArea({0, 0, 0}, {4, 0, 0}, {0, 3, 0}), 6.0f, 0.01f);
    // Two layers of 8 × 8 cells, 128 in all, start at zero.
    std::vector<uint32_t> cells(8 * 8 * 2, 0);
    ZnSpriteGrid grid{cells.data(), 8, 8, 2};
    ZnSpriteTriangle tri{};
    // The corners sit at cell centres in the first layer and cover the half of it below the
    // diagonal.
    tri.p[0] = {0.5f, 0.5f, 0.5f};
    tri.p[1] = {7.5f, 0.5f, 0.5f};
    tri.p[2] = {0.5f, 7.5f, 0.5f};
    znSampleTriangle(tri, nullptr, 1, grid);
    int filled = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t cell = cells[y * 8 + x];
            if (cell) {
                ++filled;
                EXPECT_EQ(cell, 255u);
                // Cells whose centre lies inside satisfy x + y ≤ 7; the bound of 8 also admits
                // cells the hypotenuse crosses.
                EXPECT_LE(x + y, 8) << x << " " << y;
            }
        }
    // 36 cells have x + y ≤ 7, so at least 30 of them must be filled.
    EXPECT_GE(filled, 30);
    // Indices 64 to 127 are the second layer, which the triangle at z 0.5 must leave untouched.
    for (int i = 64; i < 128; ++i)
        EXPECT_EQ(cells[i], 0u);
    // Parts outside the grid are dropped, not written.
    tri.p[1] = {40, 0.5f, 0.5f};
    tri.p[2] = {-30, 9, 0.5f};
    znSampleTriangle(tri, nullptr, 1, grid);
}

TEST_F(MeshBuildersTest, SpriteViewsReturnZeroForAnyGrid)
{
    int o = makeSceneObject(scene_, "views");
    addGroup(o, ZN_DEFAULT_MATERIAL_INDEX, 3);
    const float scale[3] = {1, 1, 1};
    // A normal size, a zero side, a huge size and a negative side all yield 0.
    const float sizes[][3] = {{4, 4, 4}, {0, 4, 4}, {1e9f, 1e9f, 1e9f}, {-3, 2, 2}};
    for (const auto &size : sizes)
        EXPECT_EQ(znBuildSpriteViews(boxMin, boxMax, o, scale, size, nullptr), 0);
    // An object index equal to maxObjects also gives 0.
    EXPECT_EQ(znBuildSpriteViews(boxMin, boxMax, engineState.config.maxObjects, scale, sizes[0], "x"), 0);
}

TEST_F(MeshBuildersTest, SpriteSceneToolRefusesBadArgumentsAndUnloadsItsScene)
{
    testsupport::TempDir dir;
    const std::string out = dir.file("sprites.znscene");
    const float scale[3] = {1, 1, 1};
    const float grid[3] = {4, 4, 4};
    // A null file name gives ZN_ERR_NAME. Both index -1 and a scene that has already been unloaded
    // give ZN_ERR_SCENE.
    EXPECT_EQ(znBuildSpriteScene(nullptr, scene_, scale, grid, nullptr), ZN_ERR_NAME);
    EXPECT_EQ(znBuildSpriteScene(out.c_str(), -1, scale, grid, nullptr), ZN_ERR_SCENE);
    int unused = znNewScene();
    znUnloadScene(unused);
    EXPECT_EQ(znBuildSpriteScene(out.c_str(), unused, scale, grid, nullptr), ZN_ERR_SCENE);

    // A mesh whose bounds cannot be taken (a box group) ends the tool, and
    // its temporary scene is gone again.
    int o = makeSceneObject(scene_, "box");
    int m = makeMaterial("boxes", 1u << ZN_MATERIAL_FILE_CHANNELS_SHIFT);
    ASSERT_EQ(znBuildBoxMesh(boxMin, boxMax, o, m), 1);
    // The flag makes the tool treat the object as a mesh and try to take its bounds.
    engineState.objects[o].kindFlags |= ZN_OBJECT_HAS_MESH;
    int scenesBefore = 0;
    // This counts the scenes that are currently loaded, so the tool's own scene shows up as a
    // difference.
    for (int i = 0; i < engineState.config.maxScenes; ++i)
        scenesBefore += znGetScene(i) != nullptr;
    // The box group's bounds fail, so the tool stops with ZN_ERR_OBJECTS. The equal counts
    // afterwards show that its temporary scene was unloaded.
    EXPECT_EQ(znBuildSpriteScene(out.c_str(), scene_, scale, grid, nullptr), ZN_ERR_OBJECTS);
    int scenesAfter = 0;
    for (int i = 0; i < engineState.config.maxScenes; ++i)
        scenesAfter += znGetScene(i) != nullptr;
    EXPECT_EQ(scenesAfter, scenesBefore);

    // Objects without a mesh are copied and saved as they are.
    int plainScene = znNewScene();
    makeSceneObject(plainScene, "marker");
    // A scene holding only a mesh-less object succeeds and writes a non-empty file.
    EXPECT_EQ(znBuildSpriteScene(out.c_str(), plainScene, scale, grid, nullptr), 1);
    EXPECT_GT(testsupport::readFile(out).size(), 0u);
}

} // namespace
} // namespace enginetest
