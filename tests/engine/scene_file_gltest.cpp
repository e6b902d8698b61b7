// Scene files on a real context: scenes written by the scene writer load
// with matching counts and save and reload byte for byte, materials are
// shared and sorted, flat normals, fins and shells are generated, vertex
// memory compaction keeps meshes drawing, a version-300 file converts in
// place and malformed files are refused without leaving anything behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "engine/fins_shells.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/scene_file.h"
#include "engine/sequence.h"
#include "engine_gl_fixture.h"
#include "raster/texture.h"
#include "raster/vertex_list.h"
#include "engine/scene_writer.h"
#include "fs/archive.h"
#include "port/user_paths.h"
#include "support/archive_writer.h"
#include "support/file_size_limit.h"
#include "support/picture_writers.h"
#include "support/temp_dir.h"

namespace enginetest {
namespace {

namespace sw = scenewriter;

// Builds a scene-writer vertex at (x, y, z) with the colour defaulting to full red, green and blue
// zero; every other field keeps sw::Vertex's own default, normals included.
sw::Vertex vertex(float x, float y, float z, uint8_t r = 255, uint8_t g = 0, uint8_t b = 0)
{
    sw::Vertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.colour[0] = r;
    v.colour[1] = g;
    v.colour[2] = b;
    return v;
}

// One group of three vertices at the origin, (size, 0, 0) and (0, size, 0). It lies in the z = 0
// plane, which is why the flat-normal test expects only a z component. Its primitive type is the
// writer's default.
sw::Group triangle(const char *material, float size = 1.0f)
{
    sw::Group g;
    g.material = material;
    g.vertices = {vertex(0, 0, 0), vertex(size, 0, 0), vertex(0, size, 0)};
    return g;
}

// An unlit material with no channels, blended only on request; smoothing is left at the writer's
// default.
sw::Material plain(const char *name, bool blended = false)
{
    sw::Material m;
    m.name = name;
    m.blended = blended;
    m.unlit = true;
    return m;
}

// Three top chains: "box" with one chained object "lid", a camera "eye" and a light "lamp". Box
// holds one triangle and lid two, so a load must report three groups, nine vertices and two mesh
// objects. The sequence "walk" has two tracks, the first with two position keys. The scene word 5
// is read back under ZN_SCENE_WORD_MASK.
sw::Scene sampleScene()
{
    sw::Scene s;
    s.materials = {plain("red"), plain("glass", true)};
    s.materials[0].smooth = false;
    sw::Chain box;
    box.top.name = "box";
    // Chain indices count the top object as 0, so 1 names the first chained object, lid. The
    // malformed-file cases show that 0 here, a link back to the top, is refused.
    box.top.child = 1;
    box.top.mesh = {triangle("red")};
    sw::Object lid;
    lid.name = "lid";
    lid.position[1] = 2.0f;
    lid.mesh = {triangle("glass"), triangle("red")};
    box.chained = {lid};
    sw::Chain camera;
    camera.top.name = "eye";
    camera.top.camera = true;
    sw::Chain light;
    light.top.name = "lamp";
    light.top.light = true;
    light.top.lightType = 1;
    s.objects = {box, camera, light};
    sw::Sequence walk;
    walk.name = "walk";
    walk.length = 4;
    sw::Track t;
    t.position = {{0, 0, 0, 0}, {4, 0, 0, 4}};
    // The first track links to the second through child = 1. Setting the second track's sibling
    // back to 1 is the "cyclic tracks" case that must be refused.
    walk.tracks = {t, sw::Track{}};
    walk.tracks[0].child = 1;
    s.sequences = {walk};
    s.sceneWord = 5;
    return s;
}

// Each test runs with its own temporary folder as the current folder, so every relative scene name
// is written and read there. The previous folder is put back at teardown.
class SceneFileTest : public EngineGlTest {
protected:
    void SetUp() override
    {
        EngineGlTest::SetUp();
        // getcwd fails when the path does not fit the buffer, and the assertion then stops the
        // test before the directory change.
        char cwd[1024];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous_ = cwd;
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override
    {
        // Scenes are released while the engine is still running, before the base teardown, so
        // vertex memory is compacted against live state.
        releaseAll();
        ASSERT_EQ(chdir(previous_.c_str()), 0);
        EngineGlTest::TearDown();
    }

    // Unloads every scene and gives the rasteriser its lists back.
    static void releaseAll()
    {
        // Unloading alone does not lower the used vertex count; the compaction that follows does,
        // as the malformed-file test shows by compacting before it checks for zero.
        znUnloadAllScenes();
        znCompactVertexMemory();
    }

    // ASSERT_TRUE inside a void helper returns only from the helper, so a failed save is reported
    // and the calling test continues.
    void write(const std::string &name, const sw::Bytes &bytes) { ASSERT_TRUE(sw::saveFile(name, bytes)); }

    static ZnScene *scene(int s) { return &engineState.scenes[s]; }
    // A linear scan over every object slot that skips unused ones and returns the first exact name
    // match, or nullptr when there is none.
    static ZnObject *objectNamed(const char *name)
    {
        for (int i = 0; i < engineState.config.maxObjects; ++i)
            if (znObjectUsed(&engineState.objects[i]) && std::strcmp(engineState.objects[i].name, name) == 0)
                return &engineState.objects[i];
        return nullptr;
    }

    testsupport::TempDir dir_;
    std::string previous_;
};

// Round trip: the loaded counts must match the written scene, and a save from a fresh engine must
// equal the first save byte for byte.
TEST_F(SceneFileTest, WrittenSceneLoadsSavesAndReloadsIdentically)
{
    write("a.znscene", sw::writeScene(sampleScene()));
    ZnSceneInfo info{};
    int s = znLoadSceneFile("a.znscene", nullptr, &info, 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(scene(s)->topObjects, 3);
    EXPECT_EQ(scene(s)->meshObjects, 2);
    EXPECT_EQ(scene(s)->materialCount, 2);
    EXPECT_EQ(scene(s)->sequenceCount, 1);
    EXPECT_EQ(scene(s)->groups, 3);
    EXPECT_EQ(scene(s)->vertices, 9u);
    EXPECT_EQ(scene(s)->state & ZN_SCENE_WORD_MASK, 5u);
    EXPECT_EQ(info.objectCount, 3);
    ZnObject *box = objectNamed("box");
    ASSERT_NE(box, nullptr);
    // The chained child is laid out right after its parent, so the child and next links name the
    // same object.
    EXPECT_EQ(box->child, box->next);
    // The camera object carries no mesh, so it has no groups.
    EXPECT_EQ(objectNamed("eye")->firstGroup, nullptr);

    ASSERT_EQ(znSaveSceneFile(s, "b.znscene"), 1);
    std::string first = testsupport::readFile("b.znscene");
    // Pins the saved header: the file is longer than 48 bytes, and its second four bytes are zero.
    ASSERT_GT(first.size(), 48u);
    EXPECT_EQ(first.substr(4, 4), std::string(4, '\0'));
    releaseAll();
    // Restarting the engine makes the second save come from a clean state, so the two saves can
    // differ only if the file itself does not round-trip.
    znShutdown();
    start(smallConfig());
    int again = znLoadSceneFile("b.znscene", nullptr, nullptr, 0);
    ASSERT_GE(again, 0);
    EXPECT_EQ(scene(again)->topObjects, 3);
    EXPECT_EQ(scene(again)->materialCount, 2);
    ASSERT_EQ(znSaveSceneFile(again, "c.znscene"), 1);
    EXPECT_EQ(testsupport::readFile("c.znscene"), first);
}

// Loading one file twice shares each material slot by name and counts references. Unloading one
// scene only lowers the count, and unloading the last frees the slot.
TEST_F(SceneFileTest, MaterialsAreSharedByNameAcrossScenes)
{
    write("a.znscene", sw::writeScene(sampleScene()));
    int a = znLoadSceneFile("a.znscene", nullptr, nullptr, 0);
    int b = znLoadSceneFile("a.znscene", nullptr, nullptr, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    int red = znFindMaterialSlot("red");
    ASSERT_GE(red, 0);
    EXPECT_EQ(engineState.materials[red].references, 2);
    int used = engineState.materialsUsed;
    znUnloadScene(a);
    EXPECT_EQ(znFindMaterialSlot("red"), red);
    EXPECT_EQ(engineState.materials[red].references, 1);
    EXPECT_EQ(engineState.materialsUsed, used);
    znUnloadScene(b);
    EXPECT_EQ(znFindMaterialSlot("red"), -1);
    EXPECT_EQ(engineState.materialsUsed, 3); // the built-in materials
}

// The file lists blended zeta, opaque beta, blended alpha and opaque gamma. A load only flags the
// sort as pending, and znSortMaterials then reorders the slots.
TEST_F(SceneFileTest, SortPutsOpaqueBeforeBlendedAndRewritesGroups)
{
    sw::Scene s = sampleScene();
    s.materials = {plain("zeta", true), plain("beta"), plain("alpha", true), plain("gamma")};
    s.objects[0].top.mesh = {triangle("zeta"), triangle("beta"), triangle("alpha"), triangle("gamma")};
    s.objects[0].chained.clear();
    s.objects[0].top.child = -1;
    write("a.znscene", sw::writeScene(s));
    int scene = znLoadSceneFile("a.znscene", nullptr, nullptr, 0);
    ASSERT_GE(scene, 0);
    EXPECT_EQ(engineState.sortPending, 1);
    znSortMaterials();
    EXPECT_STREQ(engineState.materials[0].name, "ZN_DEFAULT_MATERIAL");
    EXPECT_STREQ(engineState.materials[1].name, "beta");
    EXPECT_STREQ(engineState.materials[2].name, "gamma");
    // The default material, beta and gamma take slots 0 to 2, so blended materials start at slot 3
    // or later.
    EXPECT_GE(engineState.firstBlended, 3);
    bool blendedSeen = false, unusedSeen = false;
    // Checks each slot after the default one: used slots come before any unused slot, each slot's
    // index field equals its position, and no opaque material follows a blended one.
    for (int i = 1; i < engineState.config.maxMaterials; ++i) {
        const ZnMaterial &m = engineState.materials[i];
        if (!znMaterialUsed(&m)) {
            unusedSeen = true;
            continue;
        }
        EXPECT_FALSE(unusedSeen) << i;
        EXPECT_EQ(m.index, i);
        bool blended = (m.flags & ZN_MATERIAL_BLEND_MASK) != 0;
        EXPECT_TRUE(blended || !blendedSeen) << i;
        blendedSeen |= blended;
    }
    // The groups still name their own materials after the slots move, so the sort rewrote their
    // material indices. The scene's material list keeps the file's order.
    const char *names[] = {"zeta", "beta", "alpha", "gamma"};
    ZnPrimitiveGroup *g = objectNamed("box")->firstGroup;
    for (const char *name : names) {
        ASSERT_NE(g, nullptr);
        EXPECT_STREQ(engineState.materials[g->material].name, name);
        g = g->next;
    }
    int count = 0;
    for (ZnMaterialNode *n = engineState.scenes[scene].materials; n; n = n->next, ++count)
        EXPECT_STREQ(engineState.materials[n->material].name, names[count]);
    EXPECT_EQ(count, 4);
}

TEST_F(SceneFileTest, FlatNormalsUnderFlatMaterials)
{
    // Worked values: 1 and -1 map to the byte's ends, 127 and -128. Halves map unevenly: 0.5 gives
    // 63 and -0.5 gives -64. Decoding the two ends returns exactly 1 and -1.
    EXPECT_EQ(znEncodeNormalComponent(1.0f), 127);
    EXPECT_EQ(znEncodeNormalComponent(-1.0f), -128);
    EXPECT_EQ(znEncodeNormalComponent(0.5f), 63);
    EXPECT_EQ(znEncodeNormalComponent(-0.5f), -64);
    EXPECT_FLOAT_EQ(znDecodeNormalByte(127), 1.0f);
    EXPECT_FLOAT_EQ(znDecodeNormalByte(-128), -1.0f);

    // The first group is red, which is not smooth, so it gets computed flat normals. The second is
    // red but has two coincident vertices, so it has no area. The third is glass, which keeps the
    // normals from the file.
    sw::Scene s = sampleScene();
    sw::Group degenerate;
    degenerate.material = "red";
    degenerate.vertices = {vertex(1, 1, 1), vertex(1, 1, 1), vertex(2, 2, 2)};
    s.objects[0].top.mesh = {triangle("red"), degenerate, triangle("glass")};
    write("a.znscene", sw::writeScene(s));
    ASSERT_GE(znLoadSceneFile("a.znscene", nullptr, nullptr, 0), 0);
    ZnPrimitiveGroup *g = objectNamed("box")->firstGroup;
    // Vertices are packed at a stride that depends on the group's channel count, so each one is
    // reached by offset rather than by array index.
    const int stride = znVertexStride(znGroupChannels(g));
    for (int v = 0; v < 3; ++v) {
        const ZnVertex *x = reinterpret_cast<const ZnVertex *>(g->vertices + v * stride);
        EXPECT_EQ(x->normal[0], 0);
        EXPECT_EQ(x->normal[1], 0);
        EXPECT_EQ(x->normal[2], -128) << v;
    }
    const ZnVertex *d = reinterpret_cast<const ZnVertex *>(g->next->vertices);
    // The zero-area triangle gets a zero normal rather than a division by a zero length.
    EXPECT_EQ(d->normal[2], 0);
    const ZnVertex *smooth = reinterpret_cast<const ZnVertex *>(g->next->next->vertices);
    EXPECT_EQ(smooth->normal[2], 127); // the file's normal stays
}

// Scene b is loaded after scene a, so its vertices lie behind a's nine vertices in vertex memory.
// Unloading a leaves a hole that compaction closes.
TEST_F(SceneFileTest, CompactionKeepsMeshesDrawing)
{
    sw::Scene first = sampleScene();
    first.sequences.clear();
    write("a.znscene", sw::writeScene(first));
    sw::Scene second;
    second.materials = {plain("green")};
    sw::Chain quad;
    quad.top.name = "quad";
    quad.top.position[2] = -100.0f;
    sw::Group g;
    g.material = "green";
    // A large green triangle placed in front of the default camera, so the probed pixel falls
    // inside it.
    g.vertices = {vertex(-500, -500, 0, 0, 255, 0), vertex(500, -500, 0, 0, 255, 0), vertex(-500, 500, 0, 0, 255, 0)};
    quad.top.mesh = {g};
    second.objects = {quad};
    write("b.znscene", sw::writeScene(second));
    int a = znLoadSceneFile("a.znscene", nullptr, nullptr, 0);
    int b = znLoadSceneFile("b.znscene", nullptr, nullptr, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ZnObject *o = objectNamed("quad");
    uint8_t *before = o->firstGroup->vertices;
    int usedBefore = engineState.vertexUsed;
    znUnloadScene(a);
    // Allocating a rasteriser list compacts first. The quad's vertices then move down to the start
    // of vertex memory, and the used count drops by a's nine vertices at stride 0.
    EXPECT_EQ(znAllocList() >= 0, true); // compacts first
    EXPECT_LT(o->firstGroup->vertices, before);
    EXPECT_EQ(o->firstGroup->vertices, engineState.vertexMemory);
    EXPECT_EQ(engineState.vertexUsed, usedBefore - 9 * znVertexStride(0));
    // The first vertex still reads x = -500 after the move, so compaction copied the data along
    // with the pointer.
    EXPECT_EQ(reinterpret_cast<ZnVertex *>(o->firstGroup->vertices)->x, -500.0f);

    znBeginFrame();
    znSetClearColor(0xFF000000u);
    znClear(3);
    // A camera index of -1 draws with the engine's default view. The quad is then drawn straight
    // from its moved vertices.
    znSetCamera(-1, nullptr, nullptr);
    znComputeObjectMatrix(o->index);
    znDrawObjectImmediate(o->index);
    glFinish();
    // Reads back one pixel inside the triangle: red must be zero and green near full. That proves
    // the moved vertices still draw.
    std::vector<uint8_t> p = pixel(150, 130);
    EXPECT_EQ(p[0], 0);
    EXPECT_GE(p[1], 250);
    znEndFrame();
}

// A material with a plain base channel and an extra channel of the given kind. That channel
// carries the shell layer count, the fin or shell height and a fin texture scale of 1.
sw::Material furMaterial(sw::ChannelKind kind, uint8_t layers, float height)
{
    sw::Material m = plain("fur");
    sw::Channel base;
    base.texture = "none.tga";
    sw::Channel extra;
    extra.texture = "hair.tga";
    extra.kind = kind;
    extra.shellLayers = layers;
    extra.finHeight = height;
    extra.finTextureScale = 1.0f;
    m.channels = {base, extra};
    return m;
}

// A one-material scene holding the single top object "pelt", which has the given group.
sw::Scene furScene(sw::ChannelKind kind, uint8_t layers, float height, sw::Group group)
{
    sw::Scene s;
    s.materials = {furMaterial(kind, layers, height)};
    sw::Chain c;
    c.top.name = "pelt";
    c.top.mesh = {group};
    s.objects = {c};
    return s;
}

// A right triangle in the z = 0 plane with legs 2 along x and 3 along y. Its distinct side lengths
// make the texture coordinates and edge order testable.
sw::Group shellTriangle()
{
    sw::Group g;
    g.material = "fur";
    g.vertices = {vertex(0, 0, 0), vertex(2, 0, 0), vertex(0, 3, 0)};
    return g;
}

// A fin is one four-vertex strip per edge, so one triangle gives 3 × 4 = 12 vertices. They go in
// one extra group that is chained after the object's own group but not counted in groupCount. The
// group uses a material named from the source with an "F_" prefix.
TEST_F(SceneFileTest, FinsGiveTwelveVerticesPerTriangle)
{
    write("a.znscene", sw::writeScene(furScene(sw::CHANNEL_FINS, 0, 0.5f, shellTriangle())));
    ASSERT_GE(znLoadSceneFile("a.znscene", nullptr, nullptr, 0), 0);
    ZnObject *o = objectNamed("pelt");
    EXPECT_EQ(o->groupCount, 1);
    ZnPrimitiveGroup *fins = o->firstGroup->next;
    ASSERT_NE(fins, nullptr);
    EXPECT_EQ(fins->next, nullptr);
    EXPECT_EQ(fins->vertexCount, 12);
    EXPECT_EQ(znGroupType(fins), ZN_PRIM_STRIP);
    EXPECT_STREQ(engineState.materials[fins->material].name, "F_fur");
    const int stride = znVertexStride(znGroupChannels(fins));
    EXPECT_EQ(znGroupChannels(fins), 3);
    const ZnVertex *v = reinterpret_cast<const ZnVertex *>(fins->vertices);
    // The first fin vertex takes colour 0x40 and a v texture coordinate of 1 in channel 2.
    EXPECT_EQ(v->colour[0], 0x40);
    EXPECT_FLOAT_EQ(znVertexTexCoords(const_cast<ZnVertex *>(v), 2)[1], 1.0f);
    const ZnVertex *top = reinterpret_cast<const ZnVertex *>(fins->vertices + stride);
    EXPECT_FLOAT_EQ(top->z, 0.5f); // normal (0, 0, 1) x height
    // Edge C to B starts at C.
    const ZnVertex *second = reinterpret_cast<const ZnVertex *>(fins->vertices + 4 * stride);
    EXPECT_FLOAT_EQ(second->y, 3.0f);

    // A four-vertex strip holds two triangles, so its fins take 2 × 12 = 24 vertices.
    sw::Group strip = shellTriangle();
    strip.type = sw::PRIM_STRIP;
    strip.vertices.push_back(vertex(2, 3, 0));
    releaseAll();
    write("b.znscene", sw::writeScene(furScene(sw::CHANNEL_FINS, 0, 0.5f, strip)));
    ASSERT_GE(znLoadSceneFile("b.znscene", nullptr, nullptr, 0), 0);
    EXPECT_EQ(objectNamed("pelt")->firstGroup->next->vertexCount, 24);
}

// Each shell layer is its own three-vertex group chained after the mesh group, and groupCount
// still reports 1. The table gives each layer count's offsets along the normal and the grey
// written into colour[0]. With height 1 and 4 layers, the offsets step by 1/3 from 1/3 up to 4/3.
TEST_F(SceneFileTest, ShellLayersTakeTheirOffsetsAndGreys)
{
    struct Case {
        uint8_t layers;
        std::vector<float> offsets;
        std::vector<int> greys;
    };
    const Case cases[] = {
        {2, {1.0f, 2.0f}, {63, 255}},
        {4, {1.0f / 3, 2.0f / 3, 1.0f, 4.0f / 3}, {63, 127, 191, 255}},
        {1, {1.0f}, {255}},
    };
    for (const Case &c : cases) {
        releaseAll();
        write("a.znscene", sw::writeScene(furScene(sw::CHANNEL_SHELLS, c.layers, 1.0f, shellTriangle())));
        ASSERT_GE(znLoadSceneFile("a.znscene", nullptr, nullptr, 0), 0);
        ZnObject *o = objectNamed("pelt");
        ZnPrimitiveGroup *g = o->firstGroup->next;
        for (size_t layer = 0; layer < c.offsets.size(); ++layer, g = g->next) {
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->vertexCount, 3);
            const int stride = znVertexStride(znGroupChannels(g));
            const ZnVertex *a = reinterpret_cast<const ZnVertex *>(g->vertices);
            EXPECT_NEAR(a->z, c.offsets[layer], 1e-5f) << (int)c.layers << " " << layer;
            EXPECT_EQ(a->colour[0], c.greys[layer]) << (int)c.layers << " " << layer;
            if (layer == 0) {
                // The first layer's texture coordinates follow the vertex positions in x and y:
                // (0, 0), (2, 0) and (0, 3).
                const float expected[3][2] = {{0, 0}, {2, 0}, {0, 3}};
                for (int k = 0; k < 3; ++k) {
                    ZnVertex *v = reinterpret_cast<ZnVertex *>(g->vertices + k * stride);
                    EXPECT_NEAR(znVertexTexCoords(v, 2)[0], expected[k][0], 0.01f) << k;
                    EXPECT_NEAR(znVertexTexCoords(v, 2)[1], expected[k][1], 0.01f) << k;
                }
            }
        }
        // The chain ends exactly after the last layer, with no extra group.
        EXPECT_EQ(g, nullptr);
        EXPECT_EQ(o->groupCount, 1);
    }
    // Zero layers add no shell group at all.
    releaseAll();
    write("z.znscene", sw::writeScene(furScene(sw::CHANNEL_SHELLS, 0, 1.0f, shellTriangle())));
    ASSERT_GE(znLoadSceneFile("z.znscene", nullptr, nullptr, 0), 0);
    EXPECT_EQ(objectNamed("pelt")->firstGroup->next, nullptr);
}

// A version-300 file can be read directly, but znLoadSceneFile also rewrites it on disk as version
// 301. The reload then takes the new path and still finds the three top objects and the sequence.
TEST_F(SceneFileTest, Version300FileConvertsInPlace)
{
    sw::Scene s = sampleScene();
    write("old.znscene", sw::writeScene(s, 300));
    ZnSceneInfo probe{};
    int direct = znLoadScene300("old.znscene", &probe, nullptr);
    EXPECT_GE(direct, 0);
    releaseAll();
    int scene = znLoadSceneFile("old.znscene", nullptr, nullptr, 0);
    ASSERT_GE(scene, 0);
    EXPECT_EQ(engineState.scenes[scene].topObjects, 3);
    // The converted file gives the box a colour whose first byte is zero.
    EXPECT_EQ(objectNamed("box")->colour[0], 0);
    std::string converted = testsupport::readFile("old.znscene");
    ASSERT_GE(converted.size(), 4u);
    EXPECT_EQ((uint8_t)converted[0] | ((uint8_t)converted[1] << 8), 301);
    releaseAll();
    int again = znLoadSceneFile("old.znscene", nullptr, nullptr, 0);
    ASSERT_GE(again, 0);
    EXPECT_EQ(engineState.scenes[again].topObjects, 3);
    EXPECT_EQ(engineState.scenes[again].sequenceCount, 1);


    // A group type the conversion cannot handle is reported as a version error, not an object
    // error.
    sw::Scene bad = sampleScene();
    bad.objects[0].top.mesh[0].type = 7;
    write("bad.znscene", sw::writeScene(bad, 300));
    EXPECT_EQ(znLoadSceneFile("bad.znscene", nullptr, nullptr, 0), ZN_ERR_VERSION);
    sw::Bytes v299 = sw::writeScene(s);
    // The version is the first two header bytes, low byte first: 1 × 256 + 43 = 299. That is below
    // the oldest accepted version.
    v299[0] = 43; // 299
    v299[1] = 1;
    write("v299.znscene", v299);
    EXPECT_EQ(znLoadSceneFile("v299.znscene", nullptr, nullptr, 0), ZN_ERR_VERSION);
}

// The version a scene or animation file's header gives, -1 when there is
// no such file.
int fileVersion(const std::string &path)
{
    // Reads the whole file. A file shorter than four bytes also gives -1, and the version is bytes
    // 0 and 1 low byte first. For example, 0x2D and 0x01 give 301.
    std::string bytes = testsupport::readFile(path);
    return bytes.size() < 4 ? -1 : (uint8_t)bytes[0] | ((uint8_t)bytes[1] << 8);
}

// A converted scene is written as a plain file under the name it was read
// by wherever that name lies in the game's root data folder (the current
// folder while no folders are chosen), by a relative or an absolute name,
// in a folder below it, and also when the old file was an archive member;
// a name outside the root or with a ".." component is read and not
// written.
TEST_F(SceneFileTest, AConversionIsWrittenInsideTheDataRootOnly)
{
    // The archive and the far file live in a second temporary folder, outside the current folder
    // that serves as the data root.
    const sw::Bytes legacy = sw::writeScene(sampleScene(), 300);
    testsupport::TempDir elsewhere;
    ASSERT_EQ(mkdir("sub", 0700), 0);
    std::vector<uint8_t> member(legacy.begin(), legacy.end());
    testsupport::ArchiveWriter archive(259, 16);
    archive.addMember("packed.znscene", member);
    std::vector<uint8_t> image = archive.bytes();
    ASSERT_TRUE(testsupport::writeFile(elsewhere.file("game.data"), image.data(), image.size()));
    // Mounting makes "packed.znscene" loadable as an archive member even though no plain file of
    // that name exists.
    ASSERT_EQ(znMountArchive(elsewhere.file("game.data").c_str()), 1);

    struct Case {
        std::string name, file; // the name loaded, the plain file it names
        int version;            // what that file holds afterwards
    };
    const Case cases[] = {
        {"rel.znscene", dir_.file("rel.znscene"), 301},
        {dir_.file("abs.znscene"), dir_.file("abs.znscene"), 301},
        {"sub/deep.znscene", dir_.file("sub/deep.znscene"), 301},
        {"sub/../up.znscene", dir_.file("up.znscene"), 300},
        {elsewhere.file("far.znscene"), elsewhere.file("far.znscene"), 300},
        {"packed.znscene", dir_.file("packed.znscene"), 301},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The archive member has no plain file to write beforehand. Its conversion still creates
        // one in the current folder.
        if (c.name != "packed.znscene")
            write(c.file, legacy);
        int scene = znLoadSceneFile(c.name.c_str(), nullptr, nullptr, 0);
        EXPECT_GE(scene, 0);
        EXPECT_EQ(fileVersion(c.file), c.version);
        // Each case releases its scene so the next load starts empty.
        releaseAll();
    }
    znUnmountArchives();

    // Folders chosen: the root is the data folder, not the current one.
    UserPaths paths{};
    // Every user folder is pointed at the second temporary folder, with a trailing slash, which
    // makes it the data root.
    for (char *folder : paths.folders)
        std::snprintf(folder, USER_PATH_LENGTH, "%s/", elsewhere.path().c_str());
    useUserPaths(&paths);
    write("rel.znscene", legacy);
    write(elsewhere.file("in.znscene"), legacy);
    // The current folder now lies outside the root, so this file is read but stays at version 300,
    // while the file under the new root is converted.
    EXPECT_GE(znLoadSceneFile("rel.znscene", nullptr, nullptr, 0), 0);
    releaseAll();
    EXPECT_GE(znLoadSceneFile(elsewhere.file("in.znscene").c_str(), nullptr, nullptr, 0), 0);
    // The user paths are cleared before the checks, so later tests and teardown see the current
    // folder as the root again.
    useUserPaths(nullptr);
    EXPECT_EQ(fileVersion("rel.znscene"), 300);
    EXPECT_EQ(fileVersion(elsewhere.file("in.znscene")), 301);
}

// A channel's texture may lie in a folder below the texture folder; a name
// with a ".." component is refused (the channel has no texture), and its
// material loads all the same. A material without a name is read like any
// other, its channel's texture with it. Both file versions.
TEST_F(SceneFileTest, TextureNamesMayHoldFoldersAndMaterialNamesMayBeEmpty)
{
    // above.tga sits beside the texture folder "tex/", so "../above.tga" would reach it if the
    // ".." component were allowed.
    ASSERT_EQ(mkdir("tex", 0700), 0);
    ASSERT_EQ(mkdir("tex/pics", 0700), 0);
    testsupport::TgaSpec tga;
    tga.width = tga.height = 2;
    // A 2 × 2 picture with three bytes per pixel, every byte 200.
    tga.pixels.assign(2 * 2 * 3, 200);
    const testsupport::Bytes picture = testsupport::makeTga(tga);
    ASSERT_TRUE(testsupport::writeFile(dir_.file("tex/pics/below.tga"), picture.data(), picture.size()));
    ASSERT_TRUE(testsupport::writeFile(dir_.file("above.tga"), picture.data(), picture.size()));
    const std::string previousPath = znGetTexturePath();
    ASSERT_EQ(znSetTexturePath("tex/"), 1);

    auto textured = [](const char *name, const char *texture) {
        sw::Material m = plain(name);
        sw::Channel c;
        c.texture = texture;
        m.channels = {c};
        return m;
    };
    sw::Scene s = sampleScene();
    s.materials.push_back(textured("", "pics/below.tga"));
    s.materials.push_back(textured("climber", "../above.tga"));
    // Both file versions go through the same checks. The orphan release at the end of each pass
    // frees the unnamed material so the next pass starts without it.
    for (uint32_t version : {301u, 300u}) {
        SCOPED_TRACE(version);
        write("named.znscene", sw::writeScene(s, version));
        ASSERT_GE(znLoadSceneFile("named.znscene", nullptr, nullptr, 0), 0);
        int unnamed = znFindMaterialSlot("");
        int climber = znFindMaterialSlot("climber");
        ASSERT_GE(unnamed, 0);
        ASSERT_GE(climber, 0);
        ASSERT_NE(engineState.materials[unnamed].firstChannel, nullptr);
        ASSERT_NE(engineState.materials[climber].firstChannel, nullptr);
        EXPECT_GE(engineState.materials[unnamed].firstChannel->textures[0], 0);
        // Every texture id of the refused channel is -1, and no texture named "above" was loaded
        // by another route.
        for (int16_t id : engineState.materials[climber].firstChannel->textures)
            EXPECT_EQ(id, -1);
        EXPECT_EQ(znFindTexture("above", 0), -1);
        releaseAll();
        znReleaseOrphanMaterials();
        EXPECT_EQ(znFindMaterialSlot(""), -1);
    }
    znSetTexturePath(previousPath.c_str());
}

// A conversion whose write-back the disk cannot hold: the scene loads, and
// the old file stays whole, nothing left beside it; with room again the
// next load converts it.
TEST_F(SceneFileTest, AConversionOnAFullDiskLeavesTheOldFileWhole)
{
    // The legacy file is larger than 200 bytes, so the 100-byte limit below cannot hold its
    // converted form.
    write("old.znscene", sw::writeScene(sampleScene(), 300));
    const std::string before = testsupport::readFile("old.znscene");
    ASSERT_GT(before.size(), 200u);
    {
        // While the limit object lives, the load must still succeed with the conversion's
        // write-back failing.
        testsupport::FileSizeLimit full(100);
        ASSERT_TRUE(full.ok());
        EXPECT_GE(znLoadSceneFile("old.znscene", nullptr, nullptr, 0), 0);
    }
    // The old file is unchanged, and no file ending in ".new" is left in the current folder.
    EXPECT_EQ(testsupport::readFile("old.znscene"), before);
    EXPECT_TRUE(testsupport::filesEndingWith(".", ".new").empty());
    releaseAll();
    // Without the limit, the next load converts the file to 301.
    ASSERT_GE(znLoadSceneFile("old.znscene", nullptr, nullptr, 0), 0);
    std::string converted = testsupport::readFile("old.znscene");
    ASSERT_GE(converted.size(), 2u);
    EXPECT_EQ((uint8_t)converted[0] | ((uint8_t)converted[1] << 8), 301);
}

// A legacy scene that may not be written (mode 0444: for the superuser
// too, as for the player it is made for) loads, at every load, and stays
// as it is, as a write of it in place would leave it; a writable one
// beside it is converted.
TEST_F(SceneFileTest, AWriteProtectedLegacySceneLoadsAndStays)
{
    write("kept.znscene", sw::writeScene(sampleScene(), 300));
    write("open.znscene", sw::writeScene(sampleScene(), 300));
    // With mode 0444 the file may not be written even by the superuser, so an in-place write-back
    // is impossible on each of the two loads.
    ASSERT_EQ(chmod("kept.znscene", 0444), 0);
    const std::string before = testsupport::readFile("kept.znscene");
    for (int load = 0; load < 2; load++) {
        int scene = znLoadSceneFile("kept.znscene", nullptr, nullptr, 0);
        ASSERT_GE(scene, 0) << load;
        EXPECT_EQ(engineState.scenes[scene].topObjects, 3);
        releaseAll();
    }
    EXPECT_EQ(testsupport::readFile("kept.znscene"), before);
    struct stat info;
    ASSERT_EQ(stat("kept.znscene", &info), 0);
    // Loading must not have changed the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    // The open file is loaded first, which converts it to 301. Saving that scene over the
    // read-only file then fails with ZN_ERR_OPEN and leaves it as it was.
    EXPECT_EQ(znSaveSceneFile(znLoadSceneFile("open.znscene", nullptr, nullptr, 0), "kept.znscene"), ZN_ERR_OPEN);
    EXPECT_EQ(testsupport::readFile("kept.znscene"), before);
    EXPECT_EQ(fileVersion("open.znscene"), 301);
    EXPECT_TRUE(testsupport::filesEndingWith(".", ".new").empty());
}

// Each case must be refused with its error code, or with any negative result when the code is 0.
// After each case, every pool must be back at empty, apart from the three built-in materials.
TEST_F(SceneFileTest, MalformedScenesAreRefused)
{
    struct Case {
        const char *what;
        sw::Bytes bytes;
        int expected;
    };
    // Builds the sample scene, applies one change and writes it, so each case differs from a valid
    // file in one place.
    auto variant = [](auto change) {
        sw::Scene s = sampleScene();
        change(s);
        return sw::writeScene(s);
    };
    std::vector<Case> cases = {
        {"sibling past the chain", variant([](sw::Scene &s) { s.objects[0].chained[0].sibling = 5; }), ZN_ERR_OBJECTS},
        {"cyclic chain", variant([](sw::Scene &s) {
             // Two chained objects whose sibling links point at each other form a loop the loader
             // must detect.
             s.objects[0].chained.push_back(s.objects[0].chained[0]);
             s.objects[0].chained[0].sibling = 2;
             s.objects[0].chained[1].sibling = 1;
         }),
         ZN_ERR_OBJECTS},
        {"link to the top object", variant([](sw::Scene &s) { s.objects[0].chained[0].child = 0; }), ZN_ERR_OBJECTS},
        {"negative group count", variant([](sw::Scene &s) { s.objects[0].top.overrideGroupCount = true;
                                       s.objects[0].top.groupCount = 0xFFFF; }),
         ZN_ERR_OBJECTS},
        {"negative vertex count", variant([](sw::Scene &s) { s.objects[0].top.mesh[0].overrideCount = true;
                                        s.objects[0].top.mesh[0].count = -5; }),
         ZN_ERR_OBJECTS},
        {"vertex count past 65535", variant([](sw::Scene &s) { s.objects[0].top.mesh[0].overrideCount = true;
                                           s.objects[0].top.mesh[0].count = 70000; }),
         ZN_ERR_OBJECTS},
        {"primitive type 5", variant([](sw::Scene &s) { s.objects[0].top.mesh[0].type = 5; }), ZN_ERR_OBJECTS},
        {"blend factor 12", variant([](sw::Scene &s) { s.materials[0].blendSource = 12; }), ZN_ERR_MATERIALS},
        {"huge object count", variant([](sw::Scene &s) { s.objectCountOverride = 60000; }), ZN_ERR_OBJECTS},
        {"huge chain count", variant([](sw::Scene &s) { s.objects[0].chainCountOverride = 60000; }), ZN_ERR_OBJECTS},
        {"huge material count", variant([](sw::Scene &s) { s.materialCountOverride = 60000; }), ZN_ERR_MATERIALS},
        {"cyclic tracks", variant([](sw::Scene &s) { s.sequences[0].tracks[1].sibling = 1; }), ZN_ERR_SEQUENCES},
    };
    sw::Bytes full = sw::writeScene(sampleScene());
    // Truncations at fixed offsets and at three bytes short of the end. Cuts past the file's size
    // are skipped, and a cut under 16 bytes must fail with ZN_ERR_MAGIC.
    for (size_t cut : {10u, 40u, 100u, 300u, 600u, 900u, 1400u, (unsigned)full.size() - 3})
        if (cut < full.size())
            cases.push_back({"truncated", sw::Bytes(full.begin(), full.begin() + (long)cut),
                             cut < 16 ? ZN_ERR_MAGIC : 0});
    for (const Case &c : cases) {
        write("bad.znscene", c.bytes);
        int result = znLoadSceneFile("bad.znscene", nullptr, nullptr, 0);
        // A case that loads by mistake is released, so the pool checks that follow still test the
        // next case from empty.
        if (result >= 0)
            releaseAll();
        if (c.expected)
            EXPECT_EQ(result, c.expected) << c.what;
        else
            EXPECT_LT(result, 0) << c.what << " " << c.bytes.size();
        EXPECT_EQ(engineState.scenesUsed, 0) << c.what;
        EXPECT_EQ(engineState.objectsUsed, 0) << c.what;
        EXPECT_EQ(engineState.sequencesUsed, 0) << c.what;
        EXPECT_EQ(engineState.keyframesUsed, 0) << c.what;
        // Vertex memory is compacted before the check, because the used count drops only on
        // compaction.
        znCompactVertexMemory();
        EXPECT_EQ(engineState.vertexUsed, 0) << c.what;
        EXPECT_EQ(engineState.materialsUsed, 3) << c.what;
    }

    // An unterminated name is cut to 30 characters.
    sw::Bytes longName = variant([](sw::Scene &s) { s.objects[1].top.rawName = std::string(31, 'n'); });
    write("name.znscene", longName);
    ASSERT_GE(znLoadSceneFile("name.znscene", nullptr, nullptr, 0), 0);
    EXPECT_NE(objectNamed(std::string(30, 'n').c_str()), nullptr);
}

// Two materials with two channels each, one of them with a texture
// animation of two position, two rotation and two scale keys.
sw::Scene channelScene(int materials = 2)
{
    sw::Channel moving;
    moving.texture = "none.tga";
    moving.animationLength = 4;
    moving.position = {{0, 0, 0, 0}, {1, 0, 0, 2}};
    moving.rotation = {{0, 0, 0, 0}, {0, 0, 90, 2}};
    moving.scale = {{1, 1, 1, 0}, {2, 2, 2, 2}};
    sw::Channel still;
    still.texture = "none.tga";
    sw::Scene s;
    sw::Chain box;
    box.top.name = "box";
    for (int i = 0; i < materials; ++i) {
        sw::Material m = plain(("m" + std::to_string(i)).c_str());
        m.channels = {i % 2 ? still : moving, i % 2 ? moving : still};
        s.materials.push_back(m);
        box.top.mesh.push_back(triangle(s.materials.back().name.c_str()));
    }
    s.objects = {box};
    return s;
}

TEST_F(SceneFileTest, ChannelReadsGiveBackWhatTheyTookWhenTheyFail)
{
    // A snapshot of the material, channel and keyframe pools and the key bytes, compared as a
    // whole through the defaulted ==.
    struct Counters {
        int materials, channels, keyframes;
        int32_t keyBytes;
        bool operator==(const Counters &) const = default;
    };
    auto counters = [] {
        const EngineState &e = engineState;
        return Counters{e.materialsUsed, e.channelsUsed, e.keyframesUsed, e.keyUsed};
    };
    for (uint32_t version : {301u, 300u}) {
        SCOPED_TRACE(version);
        // The snapshot is taken per version, after the previous pass restarted the engine.
        const Counters empty = counters();
        // Cut anywhere, the load fails and takes nothing with it: in a
        // channel record, in an animation's track or in its keys.
        sw::Bytes full = sw::writeScene(channelScene(), version);
        // Every cut from byte 16 to one short of the end must fail and leave all four counters
        // unchanged.
        for (size_t cut = 16; cut < full.size(); ++cut) {
            write("cut.znscene", sw::Bytes(full.begin(), full.begin() + (long)cut));
            ASSERT_LT(znLoadSceneFile("cut.znscene", nullptr, nullptr, 0), 0) << cut;
            ASSERT_EQ(counters(), empty) << cut;
        }

        // Key memory with room for the position keys alone (two keys of 8
        // bytes): the animation is dropped, and so are the keys it took.
        write("keys.znscene", sw::writeScene(channelScene(1), version));
        const int32_t room = 16;
        // Fills key memory so that, as the comment above says, only the 16 bytes for the position
        // keys stay free.
        ASSERT_NE(znAllocKeys((engineState.config.keyMemorySize - engineState.keyUsed - room) / 2, 7), nullptr);
        const Counters filled = counters();
        int scene = znLoadSceneFile("keys.znscene", nullptr, nullptr, 0);
        ASSERT_GE(scene, 0);
        ZnMaterialChannel *animated = engineState.materials[znFindMaterial("m0")].firstChannel;
        // The load succeeds without the animation, and the key bytes used equal the filled count.
        // The partial key allocation was given back.
        EXPECT_EQ(animated->keyframe, nullptr);
        EXPECT_EQ(engineState.keyUsed, filled.keyBytes);
        releaseAll();
        znReleaseOrphanMaterials();
        EXPECT_EQ(counters(), filled);
        // A fresh engine: nothing gives the filling keys back.
        znShutdown();
        start(smallConfig());

        // More channels than the pool holds (a version-300 file that fails
        // to convert reports the version).
        write("many.znscene", sw::writeScene(channelScene(engineState.config.maxChainedChannels / 2 + 1), version));
        EXPECT_EQ(znLoadSceneFile("many.znscene", nullptr, nullptr, 0), version == 301 ? ZN_ERR_MATERIALS : ZN_ERR_VERSION);
        EXPECT_EQ(counters(), empty);
    }
}

TEST_F(SceneFileTest, AMeshThatFailsPartWayGivesBackOnlyTheReferencesItTook)
{
    // Groups of a material the file does not hold take the built-in one.
    sw::Scene s;
    sw::Chain box;
    box.top.name = "box";
    box.top.mesh = {triangle("nosuch"), triangle("nosuch")};
    s.objects = {box};
    const ZnMaterial &builtIn = engineState.materials[ZN_DEFAULT_MATERIAL_INDEX];
    // The built-in material may already hold references, so the test compares against this count
    // rather than zero.
    const uint16_t references = builtIn.references;
    for (uint32_t version : {301u, 300u}) {
        SCOPED_TRACE(version);
        sw::Bytes full = sw::writeScene(s, version);
        // The file ends within the second group: the first is read whole.
        write("cut.znscene", sw::Bytes(full.begin(), full.end() - 8));
        EXPECT_LT(znLoadSceneFile("cut.znscene", nullptr, nullptr, 0), 0);
        EXPECT_TRUE(znMaterialUsed(&builtIn));
        EXPECT_EQ(builtIn.references, references);
        EXPECT_EQ(engineState.materialsUsed, 3);

        write("whole.znscene", full);
        int scene = znLoadSceneFile("whole.znscene", nullptr, nullptr, 0);
        ASSERT_GE(scene, 0);
        // Two groups that name a material the file lacks give the built-in material two
        // references, and unloading returns both.
        EXPECT_EQ(builtIn.references, references + 2);
        znUnloadScene(scene);
        EXPECT_EQ(builtIn.references, references);
    }
}

// red's channel has four frames with keys at 0 and 2; glass's has a length of one. Each
// znAnimateMaterials call advances red by one frame, wrapping after 3.
TEST_F(SceneFileTest, AnimatedChannelsStepAndBind)
{
    sw::Scene s = sampleScene();
    sw::Channel moving;
    moving.texture = "none.tga";
    moving.animationLength = 4;
    moving.position = {{0, 0, 0, 0}, {1, 0, 0, 2}};
    s.materials[0].channels = {moving};
    sw::Channel blink = moving;
    blink.animationLength = 1;
    s.materials[1].channels = {blink};
    write("a.znscene", sw::writeScene(s));
    ASSERT_GE(znLoadSceneFile("a.znscene", nullptr, nullptr, 0), 0);
    znSortMaterials();
    int red = znFindMaterial("red"), glass = znFindMaterial("glass");
    ZnMaterialChannel *c = engineState.materials[red].firstChannel;
    ZnMaterialChannel *g = engineState.materials[glass].firstChannel;
    ASSERT_NE(c->keyframe, nullptr);
    EXPECT_TRUE(engineState.materials[red].flags & ZN_MATERIAL_ANIMATED);
    // Frames after successive steps from load: 1, 2, 3, then 0 on the wrap, then 1.
    const int frames[] = {1, 2, 3, 0, 1};
    for (int expected : frames) {
        znAnimateMaterials();
        EXPECT_EQ(c->frame, expected);
        EXPECT_EQ(g->frame, 0); // length 1 restarts every step
    }
    // The sixth step reaches frame 2, the second key's time, so binding shows a translation of 1.
    znAnimateMaterials(); // frame 2: the second key
    znBeginFrame();
    EXPECT_EQ(znBindMaterial(red, 0), 1);
    EXPECT_EQ(znGetCurrentMaterial(), red);
    EXPECT_FLOAT_EQ(c->translation.x, 1.0f);
    // Rows 12..14 turn about the texture's centre: tx - 0.5 + 0.5 e4 - 0.5 e0.
    EXPECT_FLOAT_EQ(c->textureMatrix.m[12], 0.0f);
    EXPECT_FLOAT_EQ(c->textureMatrix.m[13], 0.0f);
    float unit0[16];
    // Binding loads the channel's texture matrix into unit 0 unchanged.
    znGetTextureMatrix(0, unit0);
    EXPECT_EQ(std::memcmp(unit0, c->textureMatrix.m, sizeof unit0), 0);
    znEndFrame();
    // Frame 3 has no later key, so the translation stays at the last key's value.
    znAnimateMaterials(); // frame 3: past the last key, unchanged
    znBeginFrame();
    EXPECT_EQ(znBindMaterial(red, 0), 1);
    EXPECT_FLOAT_EQ(c->translation.x, 1.0f);
    znAnimateMaterials(); // frame 0: restarted
    EXPECT_FLOAT_EQ(c->translation.x, 0.0f);
    // A negative index and the last slot are refused with 0.
    EXPECT_EQ(znBindMaterial(-1, 0), 0);
    EXPECT_EQ(znBindMaterial(engineState.config.maxMaterials - 1, 0), 0);
    znEndFrame();
}

// A listener that counts what the loader reports.
struct Counter {
    ZnLoadListener base;
    int objects, cameras, lights, sequences, materials, children;
};
// Each callback counts one report and returns 1 to let the load go on. The material callback
// returns 0.
int onObject(ZnLoadListener *l, int) { return ++reinterpret_cast<Counter *>(l)->objects, 1; }
int onCamera(ZnLoadListener *l, int) { return ++reinterpret_cast<Counter *>(l)->cameras, 1; }
int onLight(ZnLoadListener *l, int) { return ++reinterpret_cast<Counter *>(l)->lights, 1; }
int onSequence(ZnLoadListener *l, int) { return ++reinterpret_cast<Counter *>(l)->sequences, 1; }
int onMaterial(ZnLoadListener *l, int) { return ++reinterpret_cast<Counter *>(l)->materials, 0; }
int onChild(ZnLoadListener *l, int) { return ++reinterpret_cast<Counter *>(l)->children, 1; }

TEST_F(SceneFileTest, ListenerHearsOfEverythingCreated)
{
    write("a.znscene", sw::writeScene(sampleScene()));
    // The callbacks are listed in the order of ZnLoadListener's members, and every count starts at
    // zero.
    Counter c{{onObject, onCamera, onLight, onSequence, onMaterial, onChild}, 0, 0, 0, 0, 0, 0};
    ASSERT_GE(znLoadSceneFile("a.znscene", &c.base, nullptr, 0), 0);
    // Top objects are reported separately from chained children: box, eye and lamp, then lid as
    // the one child.
    EXPECT_EQ(c.objects, 3);
    EXPECT_EQ(c.children, 1);
    EXPECT_EQ(c.cameras, 1);
    EXPECT_EQ(c.lights, 1);
    EXPECT_EQ(c.sequences, 1);
    // The material callback's 0 ends the material reports after the first one, but the load itself
    // still succeeds.
    EXPECT_EQ(c.materials, 1); // stopped by its first answer

    int target = znNewScene();
    // Loading into an existing scene returns 1, not a scene index, and fills that scene.
    ASSERT_EQ(znLoadSceneFileInto("a.znscene", target, nullptr, nullptr, 0), 1);
    EXPECT_EQ(engineState.scenes[target].topObjects, 3);
    EXPECT_EQ(znLoadSceneFileInto("a.znscene", -1, nullptr, nullptr, 0), ZN_ERR_SLOT);
    int unused = znNewScene();
    znUnloadScene(unused);
    // A slot whose scene was unloaded is refused with ZN_ERR_MATERIALS, while -1 gives
    // ZN_ERR_SLOT.
    EXPECT_EQ(znLoadSceneFileInto("a.znscene", unused, nullptr, nullptr, 0), ZN_ERR_MATERIALS);
    EXPECT_EQ(znLoadSceneFile(nullptr, nullptr, nullptr, 0), ZN_ERR_NAME);
    EXPECT_EQ(znLoadSceneFile("missing.znscene", nullptr, nullptr, 0), ZN_ERR_OPEN);
    EXPECT_EQ(znSaveSceneFile(-1, "x.znscene"), ZN_ERR_SCENE);
    EXPECT_EQ(znSaveSceneFile(target, "no/such/folder/x.znscene"), ZN_ERR_OPEN);
}

} // namespace
} // namespace enginetest
