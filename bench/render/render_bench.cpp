// Draws a scene of N objects (default 400) of twelve triangles each, spread
// over eight materials and all four distance levels and lit by three of
// six lights that change from object to object, through the engine's
// render queue. Reports the median frame time with ZN_PARALLELISM off (the
// queue drawn at submit, the reference) and on (drawn at the start of the
// next frame from the snapshot), each with and without ZN_SORT_LIGHTS, and
// their ratios to the reference measured in the same run.
//
//   render_bench [objects, default 400] [frames, default 60]
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_local.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/object.h"
#include "engine/render_queue.h"
#include "engine/scene.h"
#include "fs/filesystem.h"
#include "picture/picture.h"
#include "platform/math_tables.h"
#include "port/glfw2.h"
#include "raster/raster.h"

namespace {

using Clock = std::chrono::steady_clock;

// Materials are handed out round robin; CUBE_VERTICES is six faces of two triangles each.
constexpr int MATERIALS = 8;
constexpr int LIGHTS = 6;
constexpr int CUBE_VERTICES = 36;

// GL light programming as the light kind does it.
void setLightColor(int slot, int k, float alpha, float r, float g, float b)
{
    // Indexed by the light kind's colour number; index 2 returns early, so GL_EMISSION is never
    // programmed.
    static const GLenum names[4] = {GL_DIFFUSE, GL_AMBIENT, GL_EMISSION, GL_SPECULAR};
    if (k == 2)
        return;
    const GLfloat c[4] = {r, g, b, alpha};
    glLightfv(GL_LIGHT0 + slot, names[k], c);
}
void setLightScalar(int slot, int k, float value)
{
    static const GLenum names[5] = {GL_SPOT_EXPONENT, GL_SPOT_CUTOFF, GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION,
                                    GL_QUADRATIC_ATTENUATION};
    // GL accepts a spot cutoff only in 0..90 or exactly 180, so larger values become 180;
    // attenuations are clamped to non-negative because GL rejects negative ones.
    if (k == 1 && value > 90.0f)
        value = 180.0f;
    if (k >= 2 && value < 0.0f)
        value = 0.0f;
    glLightf(GL_LIGHT0 + slot, names[k], value);
}
void setLightVector(int slot, int k, float x, float y, float z, float w)
{
    const GLfloat v[4] = {x, y, z, w};
    // Kind 0 sets the position and any other kind the spot direction; GL transforms both by the
    // current modelview matrix.
    glLightfv(GL_LIGHT0 + slot, k == 0 ? GL_POSITION : GL_SPOT_DIRECTION, v);
}
void enableLight(int slot, int on)
{
    if (on)
        glEnable(GL_LIGHT0 + slot);
    else
        glDisable(GL_LIGHT0 + slot);
}

int newObject(int scene, const char *name)
{
    // Returns -1 when the object pool is full; main treats that as the scene not fitting.
    int index = znAllocObject();
    if (index < 0)
        return -1;
    ZnObject *o = &engineState.objects[index];
    // The matrices pointer is saved and put back because the object is then reset to its default
    // value, which would otherwise lose it.
    Mat4 *matrices = o->matrices;
    *o = ZnObject{};
    o->matrices = matrices;
    // Identity rotations (w = 1) and unit scales for the placement, local and animation
    // transforms; sibling and child -1 mark no link.
    o->placementRotation = Quat{0, 0, 0, 1};
    o->placementScale = Vec4{1, 1, 1, 0};
    o->localRotation = Quat{0, 0, 0, 1};
    o->localScale = Vec4{1, 1, 1, 0};
    o->animRotation = Quat{0, 0, 0, 1};
    o->animScale = Vec4{1, 1, 1, 0};
    o->siblingIndex = o->childIndex = -1;
    std::snprintf(o->name, sizeof o->name, "%s", name);
    znLinkSceneObject(&engineState.scenes[scene], o);
    return index;
}

// A cube of side 20 as one lit triangle-list group of the material.
bool giveCube(int object, int material)
{
    int g = znAllocList();
    uint8_t *vertices = znAllocVertices(CUBE_VERTICES, 0, 0);
    if (g < 0 || !vertices)
        return false;
    static const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
    };
    // Splits each quad, corners 0-1-2-3, into triangles 0-1-2 and 0-2-3, so 6 faces give 36
    // vertices.
    static const int corners[6] = {0, 1, 2, 0, 2, 3};
    int n = 0;
    for (const auto &face : faces)
        for (int c : corners) {
            // Corner coordinates 0 or 1 map to -10 or +10, a cube of side 20 centred on the
            // object's origin.
            ZnVertex *v = reinterpret_cast<ZnVertex *>(vertices + n++ * znVertexStride(0));
            *v = ZnVertex{(face[c][0] - 0.5f) * 20, (face[c][1] - 0.5f) * 20, (face[c][2] - 0.5f) * 20,
                          {200, 180, 160, 255}, {0, 0, 0}, 0};
        }
    // Flat normals come from the triangles' positions, so they are computed only after every
    // position is written.
    znFlatNormals(vertices, CUBE_VERTICES, znVertexStride(0));
    ZnPrimitiveGroup *group = &engineState.groups[g];
    group->flags = (uint16_t)(ZN_GROUP_USED | ZN_GROUP_REFERENCE | (ZN_PRIM_TRIANGLES << ZN_GROUP_TYPE_SHIFT));
    group->vertexCount = CUBE_VERTICES;
    group->material = (int16_t)material;
    group->vertices = vertices;
    // The list is built from the finished vertices with this material; a negative result makes the
    // function return false.
    group->list = (int16_t)znBuildGroupList(vertices, CUBE_VERTICES, &engineState.materials[material], 1);
    ZnObject *o = &engineState.objects[object];
    o->firstGroup = group;
    o->kindFlags |= ZN_OBJECT_HAS_MESH;
    o->groupCount = 1;
    o->triangleListGroups = 1;
    o->vertexCount = CUBE_VERTICES;
    return group->list >= 0;
}

// The camera and light object indices and every cube in draw order.
struct Scene {
    int camera;
    std::vector<int> objects;
    int lights[LIGHTS];
};

// One full frame in the engine's order: begin, clear, render, camera, each object with its lights,
// submit, end, finish; the caller's timing covers all of it.
void frame(const Scene &scene)
{
    znBeginFrame();
    znClear(3);
    znRenderFrame();
    znSetCamera(scene.camera, nullptr, nullptr);
    int n = 0;
    for (int o : scene.objects) {
        // Three lights per object: a fixed one and two that change.
        znSetLight(0, scene.lights[0], 0, 255);
        // Slot 1 cycles through lights 1, 2 and 3 object by object, and slot 2 switches between
        // lights 4 and 5 every seven objects at intensity 128, 168 or 208.
        znSetLight(1, scene.lights[1 + n % 3], 0, 200);
        znSetLight(2, scene.lights[4 + (n / 7) % 2], 0, 128 + (n % 3) * 40);
        // Each object gets its own rotation; object 3 turns by 111 and 33.
        const int angles[3] = {n * 37, n * 11, 0};
        znSetObjectRotationAngles(o, angles);
        znDrawObject(o, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
        ++n;
    }
    znSubmitFrame();
    znEndFrame();
    znFinish();
}

double timeFrames(const Scene &scene, int frames)
{
    // Three warm-up frames run untimed before the measured ones.
    for (int i = 0; i < 3; ++i)
        frame(scene);
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) {
        auto start = Clock::now();
        frame(scene);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // The median is the middle element after sorting; for an even count it is the upper of the
    // two, index 30 of 60.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    int objects = argc > 1 ? atoi(argv[1]) : 400;
    int frames = argc > 2 ? atoi(argv[2]) : 60;
    // 1300 objects is the most that the light-list memory sized below holds.
    if (objects <= 0 || objects > 1300 || frames <= 0 || frames > 10000) {
        fprintf(stderr, "usage: render_bench [objects 1..1300] [frames]\n");
        return 2;
    }
    static std::vector<uint8_t> fsBlock, picBlock, rasterBlock, engineBlock;
    ZnFsConfig fs{64, 1, 64, 0, 95, 0, nullptr};
    znFsComputeSize(&fs);
    fsBlock.assign((size_t)fs.memorySize + 64, 0);
    fs.memoryBlock = fsBlock.data();
    znFsInit(&fs);
    PicLibConfig pic{256, 256, 4, 0, nullptr};
    picComputeMemorySize(&pic);
    picBlock.assign((size_t)pic.memorySize, 0);
    pic.memoryBase = picBlock.data();
    picInit(&pic);
    initMathTables();

    if (!glfwInit()) {
        fprintf(stderr, "render_bench: no display\n");
        return 1;
    }
    RasterConfig config{};
    config.textures = 64;
    config.textureUnits = 4;
    // One display list per cube plus 16 spare; an extra MiB is then added to the computed raster
    // memory.
    config.lists = objects + 16;
    config.lists2D = 1;
    znRasterMemorySize(&config);
    config.memorySize += 1 << 20;
    rasterBlock.assign((size_t)config.memorySize, 0);
    config.memoryBase = rasterBlock.data();
    if (!znRasterInit(&config) || !znSetVideoMode(640, 480, 32, 0, 0)) {
        fprintf(stderr, "render_bench: no video mode\n");
        return 1;
    }

    ZnEngineConfig engine{};
    engine.maxScenes = 4;
    engine.maxObjects = objects + 16;
    // One light-list node per configured slot and item: four slots keep the
    // light-list memory enough for 1300 objects.
    engine.maxLights = 4;
    engine.maxLightSets = 256;
    engine.maxSequences = 4;
    engine.maxKeyframes = 4;
    engine.keyMemorySize = 1024;
    // One cube more than asked, at 32 bytes per vertex; 400 objects reserve 401 × 36 × 32 =
    // 461,952 bytes.
    engine.vertexMemorySize = (objects + 1) * CUBE_VERTICES * 32;
    engine.maxMaterials = 64;
    engine.maxLists = objects + 16;
    engine.maxBitmaps = 64;
    engine.maxTextureUnits = 4;
    engine.renderItemMemorySize = 131072;
    engine.lightListMemorySize = 131072;
    engine.maxChainedMaterials = 64;
    engine.maxChainedChannels = 64;
    engine.maxChainedSequences = 4;
    // znClampConfig settles the limits and fills memorySize, which is read only after it.
    znClampConfig(&engine);
    engineBlock.assign((size_t)engine.memorySize, 0);
    engine.memoryBlock = engineBlock.data();
    if (!znInit(&engine)) {
        fprintf(stderr, "render_bench: engine did not start\n");
        return 1;
    }
    // The engine programs GL lights through these four functions.
    static const ZnLightOps ops{setLightColor, setLightScalar, setLightVector, enableLight};
    znSetLightOps(&ops);

    Scene scene{};
    int s = znNewScene();
    int materials[MATERIALS];
    for (int m = 0; m < MATERIALS; ++m) {
        materials[m] = znAllocMaterial();
        ZnMaterial *mat = &engineState.materials[materials[m]];
        *mat = ZnMaterial{};
        mat->index = (int16_t)materials[m];
        // Shininess 20 is packed into the flags; ambient and specular rise from 60 to 200 in steps
        // of 20 across the eight materials.
        mat->flags = ZN_MATERIAL_USED | ZN_MATERIAL_COMPLETE | ZN_MATERIAL_SMOOTH | (20u << ZN_MATERIAL_SHININESS_SHIFT) |
                     (m == MATERIALS - 1 ? (1u << 3) : 0u);
        mat->blendSource = 4;
        mat->blendDestination = 5;
        mat->alpha = 255;
        for (int i = 0; i < 3; ++i)
            mat->ambient[i] = mat->specular[i] = (uint16_t)(60 + 20 * m);
        std::snprintf(mat->name, sizeof mat->name, "bench%d", m);
    }
    scene.camera = newObject(s, "camera");
    ZnObject *cam = &engineState.objects[scene.camera];
    cam->kindFlags |= ZN_OBJECT_CAMERA;
    // The far plane at 20000 lies beyond the deepest row at -4000, and near 10 is well in front of
    // the nearest at -300.
    cam->fov = packFloat(60.0f);
    cam->nearZ = packFloat(10.0f);
    cam->farZ = packFloat(20000.0f);
    for (int l = 0; l < LIGHTS; ++l) {
        scene.lights[l] = newObject(s, "light");
        ZnObject *o = &engineState.objects[scene.lights[l]];
        o->kindFlags |= ZN_OBJECT_LIGHT;
        o->stateFlags |= ZN_OBJECT_LIGHT_ON;
        for (int i = 0; i < 3; ++i) {
            // Diffuse channels run from 120 to 220, rotated per light so each light gets a
            // different colour; the lights stand in a row from x = -300 to 300.
            o->diffuse[i] = (int16_t)(120 + 20 * ((l + i) % 6));
            o->ambient[i] = 20;
            o->specular[i] = 100;
        }
        o->lightParams[2] = packFloat(1.0f);
        znSetObjectPosition3(scene.lights[l], -300.0f + 120.0f * l, 200.0f, -500.0f);
        // The matrix is computed once at setup; nothing in this program moves a light afterwards.
        znComputeObjectMatrix(scene.lights[l]);
    }
    // Objects in a grid across the screen and into the distance, so that
    // every distance level holds some of them.
    const float depths[4] = {-300.0f, -1000.0f, -2600.0f, -4000.0f};
    for (int i = 0; i < objects; ++i) {
        int o = newObject(s, "cube");
        if (o < 0 || !giveCube(o, materials[i % MATERIALS])) {
            fprintf(stderr, "render_bench: the scene does not fit (%d objects)\n", i);
            return 1;
        }
        // Depth cycles through the four levels, and the spread grows with distance so the grid
        // covers the view at each depth.
        float z = depths[i % 4];
        float spread = -z * 0.5f;
        // For object 1: 7919 % 101 = 41 gives x = (0.82 - 1) × 500 = -90, and 104729 % 97 = 66
        // gives y = 0.375 × 500 × 0.7 = 131.25, at z = -1000.
        znSetObjectPosition3(o, ((i * 7919) % 101 / 50.0f - 1.0f) * spread,
                             ((i * 104729) % 97 / 48.0f - 1.0f) * spread * 0.7f, z);
        scene.objects.push_back(o);
    }
    // Requested once, after every cube has its material.
    znRequestMaterialSort();

    RasterInfo info;
    znGetRasterInfo(&info);
    printf("driver: %s\n", info.driverText);
    printf("scene: %d objects of %d triangles, %d materials, %d lights (3 per object), 640x480, median of %d "
           "frames\n",
           objects, CUBE_VERTICES / 3, MATERIALS, LIGHTS, frames);
    printf("%-34s %10s %10s\n", "queue", "ms/frame", "vs ref");
    struct Setting {
        const char *name;
        int parallel, sortLights;
    };
    const Setting settings[] = {
        {"ZN_PARALLELISM off (reference)", 0, 0},
        {"ZN_PARALLELISM on", 1, 0},
        {"ZN_PARALLELISM off, light sets", 0, 1},
        {"ZN_PARALLELISM on, light sets", 1, 1},
    };
    // The first setting becomes the reference, so its ratio prints as 1.000.
    double reference = 0.0;
    for (const Setting &setting : settings) {
        if (setting.parallel)
            znEnableState(ZN_PARALLELISM);
        else
            znDisableState(ZN_PARALLELISM);
        if (setting.sortLights)
            znEnableState(ZN_SORT_LIGHTS);
        else
            znDisableState(ZN_SORT_LIGHTS);
        double seconds = timeFrames(scene, frames);
        if (reference == 0.0)
            reference = seconds;
        ZnEngineInfo stats;
        // The counts come from the engine after the last timed frame of this setting.
        znGetEngineInfo(&stats);
        printf("%-34s %10.3f %10.3f   (%d lists drawn, %d lights programmed)\n", setting.name, seconds * 1000.0,
               seconds / reference, stats.listsDrawn, stats.lightsProgrammed);
    }
    // Shutdown runs in the reverse order of startup: engine, raster, then the window library.
    znShutdown();
    znRasterShutdown();
    glfwTerminate();
    return 0;
}
