// Draws a scene of N thousand small textured, coloured and lit triangles
// held in vertex lists, once per list mode (command lists, display lists,
// vertex arrays, uploaded arrays), and reports the frame time of each side
// by side with its ratio to command lists measured in the same run. Then it
// says which mode is fastest on this driver and whether the mode the game
// starts in (uploaded arrays, on the render path chosen for the driver) is
// that one.
//
//   lists_bench [thousands of triangles, default 60] [frames, default 40]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fs/filesystem.h"
#include "picture/picture.h"
#include "port/glfw2.h"
#include "raster/list_memory.h"
#include "raster/mesh_draw.h"
#include "raster/raster.h"
#include "raster/texture.h"
#include "raster/vertex_list.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int TRIANGLES_PER_LIST = 500;
constexpr int UNITS = 1;
constexpr int STRIDE = 20 + 8 * UNITS;

const char *const modeNames[] = {"command lists", "display lists", "vertex arrays", "uploaded arrays"};
const int modeCodes[] = {ZN_COMMAND_LISTS, ZN_DISPLAY_LISTS, ZN_VERTEX_ARRAY_LISTS, ZN_VERTEX_BUFFER_OBJECT_LISTS};

struct Scene {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<int> lists;
};

// Records the scene's lists in the list mode in force: small triangles
// spread over the screen, each with a colour, a normal and coordinates.
void recordScene(Scene &scene, int triangles)
{
    int listCount = (triangles + TRIANGLES_PER_LIST - 1) / TRIANGLES_PER_LIST;
    scene.blocks.assign((size_t)listCount, {});
    scene.lists.assign((size_t)listCount, -1);
    uint32_t seed = 1234567;
    for (int l = 0; l < listCount; l++) {
        int vertices = 3 * TRIANGLES_PER_LIST;
        scene.blocks[l].assign((size_t)vertices * STRIDE, 0);
        int list = znBeginList(scene.blocks[l].data(), vertices, 1);
        for (int t = 0; t < TRIANGLES_PER_LIST; t++) {
            seed = seed * 1103515245u + 12345u;
            float cx = (float)((seed >> 8) & 1023) / 512.0f - 1.0f;
            seed = seed * 1103515245u + 12345u;
            float cy = (float)((seed >> 8) & 1023) / 512.0f - 1.0f;
            const float dx[3] = {0.0f, 0.02f, 0.0f};
            const float dy[3] = {0.0f, 0.0f, 0.02f};
            for (int k = 0; k < 3; k++) {
                znColor4ub(255, 128 + k * 40, 200, 255 - k * 60);
                znNormal3f(0.0f, 0.0f, 1.0f);
                znTexCoord2f(0, (cx + 1.0f) * 0.5f + dx[k], (cy + 1.0f) * 0.5f + dy[k]);
                znVertex3f(cx + dx[k], cy + dy[k], 0.0f);
            }
        }
        znEndList();
        znSetListVertices(list, scene.blocks[l].data(), nullptr);
        scene.lists[l] = list;
    }
}

void deleteScene(Scene &scene)
{
    for (size_t i = 0; i < scene.lists.size(); i++)
        if (scene.lists[i] >= 0)
            znDeleteList(scene.lists[i], 3 * TRIANGLES_PER_LIST);
    scene.lists.clear();
}

void drawScene(const Scene &scene)
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    znClear(3);
    for (int list : scene.lists)
        znDrawList(list, 0, 3 * TRIANGLES_PER_LIST, ZN_TRIANGLES, identity, nullptr, 0, 0);
    znFinish();
}

// Seconds per frame: the median of frames timed frames after two warm-ups.
double timeFrames(const Scene &scene, int frames)
{
    drawScene(scene);
    drawScene(scene);
    std::vector<double> times;
    for (int f = 0; f < frames; f++) {
        auto start = Clock::now();
        drawScene(scene);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    int thousands = argc > 1 ? atoi(argv[1]) : 60;
    int frames = argc > 2 ? atoi(argv[2]) : 40;
    if (thousands <= 0 || thousands > 1000 || frames <= 0 || frames > 10000) {
        fprintf(stderr, "usage: lists_bench [thousands of triangles 1..1000] [frames]\n");
        return 2;
    }
    int triangles = thousands * 1000;

    static std::vector<uint8_t> fsBlock, picBlock, rasterBlock;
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

    if (!glfwInit()) {
        fprintf(stderr, "lists_bench: no display\n");
        return 1;
    }
    RasterConfig config{};
    config.textures = 8;
    config.textureUnits = 4;
    config.lists = triangles / TRIANGLES_PER_LIST + 8;
    config.lists2D = 1;
    znRasterMemorySize(&config);
    config.memorySize += 1 << 20;
    rasterBlock.assign((size_t)config.memorySize, 0);
    config.memoryBase = rasterBlock.data();
    if (!znRasterInit(&config) || !znSetVideoMode(640, 480, 32, 0, 0)) {
        fprintf(stderr, "lists_bench: no video mode\n");
        return 1;
    }
    // The mode the game runs in: the start value, on the path chosen here.
    int gameMode = (int)((znGetModeFlags() >> 2) & 7);
    int gamePath = znGetRenderPath();
    int gameDrawPath = znGetListDrawPath(gameMode);

    std::vector<uint8_t> texels(64 * 64 * 4);
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = (uint8_t)(i * 37);
    int texture = znCreateTexture(texels.data(), 64, 64, 8, "bench", 1, 1, 1, 1, 0, 1, nullptr, 0);
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    znLoadProjectionMatrix(identity);
    znLoadModelviewMatrix(identity);
    znEnable(ZN_DEPTH_TEST);
    znEnable(ZN_DEPTH_WRITE);
    znSetDepthFunc(3);
    znEnable(ZN_LIGHTING);
    znBindTexture(0, texture, 0);
    znSetTextureEnv(0, 1);

    RasterInfo info;
    znGetRasterInfo(&info);
    printf("driver: %s\n", info.driverText);
    printf("scene: %d textured triangles in %d lists, median of %d frames, 640x480\n", triangles,
           (triangles + TRIANGLES_PER_LIST - 1) / TRIANGLES_PER_LIST, frames);
    printf("%-16s %12s %14s %10s\n", "list mode", "ms/frame", "Mtri/s", "vs cmd");
    double seconds[4] = {0, 0, 0, 0};
    for (int mode = 0; mode < 4; mode++) {
        znEnable(modeCodes[mode]);
        int now = (int)((znGetModeFlags() >> 2) & 7);
        if (now != mode) {
            printf("%-16s %12s\n", modeNames[mode], "unsupported");
            continue;
        }
        Scene scene;
        recordScene(scene, triangles);
        seconds[mode] = timeFrames(scene, frames);
        deleteScene(scene);
        printf("%-16s %12.3f %14.2f %10.3f\n", modeNames[mode], seconds[mode] * 1000.0,
               triangles / seconds[mode] / 1e6, seconds[mode] / seconds[0]);
    }
    int fastest = 0;
    for (int mode = 1; mode < 4; mode++)
        if (seconds[mode] > 0 && seconds[mode] < seconds[fastest])
            fastest = mode;
    printf("render path %d; the game draws in mode %d (%s, draw path %d)\n", gamePath, gameMode,
           gameMode < 4 ? modeNames[gameMode] : "none", gameDrawPath);
    // Frame times on a software driver wander by a few per cent from run
    // to run: within 5% of the fastest counts as a tie.
    double ratio = gameMode < 4 && seconds[gameMode] > 0 ? seconds[gameMode] / seconds[fastest] : 0.0;
    bool ok = ratio > 0.0 && ratio <= 1.05;
    printf("fastest here: %s; the game's choice is %.3fx the fastest: %s\n", modeNames[fastest], ratio,
           ok ? "it is the fastest (within 5%)" : "it is NOT the fastest");
    znRasterShutdown();
    glfwTerminate();
    return 0;
}
