// The level's drawing on a real context (Mesa under Xvfb): grid cells lit
// by their linked light and not the far ones, the one-layer placement, the
// shadow passes when the level asks for them, the edit-mode block palette,
// and a screenshot of an attract page with its caption and capsule.
#include <GL/gl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/console_draw.h"
#include "console/console_screen.h"
#include "engine/engine_gl_fixture.h"
#include "engine/render_queue.h"
#include "engine/text.h"
#include "entity/entity_display.h"
#include "grid_fixture.h"
#include "instance_fixture.h"
#include "level/attract.h"
#include "level/block_sets.h"
#include "level/instance_runtime.h"
#include "level/level_display.h"
#include "level/level_grid.h"
#include "level/level_render.h"
#include "level/overlay.h"
#include "picture/picture_save.h"
#include "raster/raster_gl.h"
#include "support/gl_recorder.h"

namespace {

constexpr int W = 320;
constexpr int H = 240;

// The engine's GL fixture, driven from a level fixture.
struct Engine : enginetest::EngineGlTest {
    using EngineGlTest::pixel;
    using EngineGlTest::SetUp;
    using EngineGlTest::TearDown;
    using EngineTest::makeMaterial;
    using EngineTest::makeSceneObject;
    using EngineTest::makeSquare;
    using EngineTest::start;
    void TestBody() override {}
};

// The light kind's GL setters, as the light kind hands them to the engine.
void setLightColor(int slot, int k, float alpha, float r, float g, float b)
{
    static const GLenum names[4] = {GL_DIFFUSE, GL_AMBIENT, GL_EMISSION, GL_SPECULAR};
    const float v[4] = {r, g, b, alpha};
    glLightfv(GL_LIGHT0 + slot, names[k & 3], v);
}
void setLightScalar(int slot, int k, float value)
{
    static const GLenum names[5] = {GL_SPOT_EXPONENT, GL_SPOT_CUTOFF, GL_CONSTANT_ATTENUATION,
                                    GL_LINEAR_ATTENUATION, GL_QUADRATIC_ATTENUATION};
    glLightf(GL_LIGHT0 + slot, names[k % 5], value);
}
void setLightVector(int slot, int k, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    glMatrixMode(GL_MODELVIEW);
    glLightfv(GL_LIGHT0 + slot, k == 0 ? GL_POSITION : GL_SPOT_DIRECTION, v);
}
void enableLight(int slot, int on)
{
    if (on == 1)
        glEnable(GL_LIGHT0 + slot);
    else
        glDisable(GL_LIGHT0 + slot);
}

int modeOne(Entity *, int *mode, float box[6])
{
    *mode = 1;
    const float b[6] = {-100, -100, 100, 100, 100, -100};
    std::memcpy(box, b, sizeof b);
    return 1;
}
int castsShadow(Entity *) { return 1; }

class LevelGl : public leveltest::InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        engine.SetUp();
        // Room for a frame of a few dozen queued blocks and their lights.
        znShutdown();
        ZnEngineConfig config = enginetest::smallConfig();
        config.renderItemMemorySize = 40 * 1024;
        config.lightListMemorySize = 24 * 1024;
        engine.start(config);
        scene = znNewScene();
        // The blocks' material takes the lights (the built-in one is unlit).
        litMaterial = Engine::makeMaterial("lit", ZN_MATERIAL_SMOOTH);
        znRequestMaterialSort();
        // Each frame drawn at its submit, not at the start of the next.
        znDisableState(ZN_PARALLELISM);
        ZnLightOps ops{setLightColor, setLightScalar, setLightVector, enableLight};
        znSetLightOps(&ops);
        EntityDisplaySeams seams{};
        seams.lightSettings = modeOne;
        setEntityDisplaySeams(&seams);
        grid.install(level.get());
        level->blocks.blockCount = 1023;
        blockTable.assign(2 * BLOCK_SLOTS, BlockSlot{0, -1});
        level->blockTable = reinterpret_cast<uint8_t *>(blockTable.data());
        level->maxBlocks = BLOCK_SLOTS;
        level->mapblock.viewCells = 30;
        level->viewAspect = 0.75f;
        level->inputSetupMode = 2;
        setLevelDefaults(level.get());
    }
    void TearDown() override
    {
        setLevelLightSeams(nullptr);
        setEntityDisplaySeams(nullptr);
        consoleSetDrawInterface(nullptr);
        znSetLightOps(nullptr);
        engine.TearDown();
        InstanceFixture::TearDown();
    }

    // A square of side `size` in the xy plane, facing +z, in one colour,
    // taking the lights or not.
    int square(float size, uint8_t r, uint8_t g, uint8_t b, const char *name, bool lit = false)
    {
        return Engine::makeSquare(scene, size, r, g, b, lit ? litMaterial : ZN_DEFAULT_MATERIAL_INDEX, name);
    }
    // A camera object at p looking down -z with a 45-degree view.
    int camera(float x, float y, float z)
    {
        int c = Engine::makeSceneObject(scene, "camera");
        ZnObject *o = &engineState.objects[c];
        o->kindFlags |= ZN_OBJECT_CAMERA;
        o->fov = packFloat(45.0f);
        o->nearZ = packFloat(10.0f);
        o->farZ = packFloat(100000.0f);
        znSetObjectPosition3(c, x, y, z);
        znUpdateObjectMatrix(c);
        return c;
    }
    // A white point light object at p, and a light entity for it bound to
    // instance `instance`.
    Entity *light(int instance, float x, float y, float z)
    {
        int l = Engine::makeSceneObject(scene, "lamp");
        ZnObject *o = &engineState.objects[l];
        o->kindFlags |= ZN_OBJECT_LIGHT;
        o->stateFlags |= ZN_OBJECT_LIGHT_ON;
        o->fov = packFloatSM(90.0f);
        for (int k = 0; k < 3; ++k)
            o->diffuse[k] = 255;
        const float params[5] = {0.0f, 180.0f, 1.0f, 0.0f, 0.0f};
        for (int k = 0; k < 5; ++k)
            o->lightParams[k] = packFloat(params[k]);
        znSetObjectPosition3(l, x, y, z);
        znUpdateObjectMatrix(l);
        define(instance, KIND_LIGHT, x, y, z);
        Entity *e = spawnInstance(instance, nullptr);
        e->nodeChain = createNodeSlots(1, -1);
        getNodeSlot(e->nodeChain, 0)->object = static_cast<int16_t>(l);
        getNodeSlot(e->nodeChain, 0)->object2 = static_cast<int16_t>(l);
        return e;
    }
    GridCell &cell(int x, int y, int z) { return grid.at(x, y, z); }
    // One frame seen from the camera, the level drawing its grid.
    void frame(int cam)
    {
        if (!warm) {
            warm = true;
            frame(cam);
        }
        znBeginFrame();
        znSetClearColor(0xFF000000u);
        znClear(3);
        znRenderFrame();
        znSetCamera(cam, nullptr, nullptr);
        znSetAmbientLightF(1.0f, 0.0f, 0.0f, 0.0f);
        znEnableState(ZN_MATERIAL_LIGHTING);
        computeLevelViewNumbers(level.get(), 45.0f);
        buildViewVolume(znGetObjectTransform(cam, 0));
        drawLevelGridAndStats(level.get());
        znSubmitFrame();
        znEndFrame();
    }
    int brightness(int x, int y)
    {
        std::vector<uint8_t> p = Engine::pixel(x, y);
        return p[0] + p[1] + p[2];
    }
    // The column and row of a world point seen from a camera at
    // (cx, cy, cz) looking down -z with 45 degrees across the arcade
    // screen: this wider screen keeps that view's height, so its half
    // width is tan 22.5 x (4/3) / 0.75 of the depth.
    static constexpr float HALF_WIDTH = 0.41421f * (4.0f / 3.0f) / 0.75f;
    static int screenX(float x, float cx, float depth) { return (int)(W / 2 + (x - cx) / (depth * HALF_WIDTH) * (W / 2)); }
    static int screenY(float y, float cy, float depth) { return (int)(H / 2 - (y - cy) / (depth * HALF_WIDTH) * (W / 2)); }

    Engine engine;
    bool warm = false;
    int scene = -1;
    int litMaterial = -1;
    leveltest::TestGrid grid;
    std::vector<BlockSlot> blockTable;
};

TEST_F(LevelGl, LinkedLightLightsItsCellsAndNotTheFarOnes)
{
    blockTable[3].object = square(90, 255, 255, 255, "floor", true);
    for (int x = 1; x < 15; ++x) {
        cell(x, 8, 5).layers[0] = 3 << 6;
        if (x <= 4)
            setCellLink(&cell(x, 8, 5), 0, 5);
    }
    light(5, 250, 850, 800);
    level->levelFlags = LEVEL_FLAG_CELL_LIGHTS;
    const int cam = camera(800, 850, 2500);
    frame(cam);
    const float depth = 2500 - 550;
    const int y = screenY(850, 850, depth);
    const int nearX = screenX(250, 800, depth), farX = screenX(1350, 800, depth);
    EXPECT_GT(brightness(nearX, y), 300) << "a cell linked to the light";
    EXPECT_LT(brightness(farX, y), 30) << "a far cell without links";
    // Without the cell-lighting bit the cells keep whatever the slots held:
    // none, so every cell is dark.
    level->levelFlags = 0;
    for (int j = 0; j < 8; ++j)
        znSetLight(j, -128, 0, 255);
    frame(cam);
    EXPECT_LT(brightness(nearX, y), 30);
}

TEST_F(LevelGl, OnePlacementLayerShowsLayerZeroOnly)
{
    blockTable[1].object = square(40, 255, 0, 0, "red");
    blockTable[2].object = square(90, 0, 255, 0, "green");
    blockTable[BLOCK_SLOTS + 2].object = square(90, 0, 0, 255, "blue");
    cell(8, 8, 5).layers[0] = 1 << 6;
    cell(8, 8, 5).layers[2] = 2 << 6;
    const int cam = camera(850, 850, 2500);
    Entity cursor{};
    level->editCursor = &cursor;
    static uint32_t mode;
    LevelCameraSeams seams{};
    seams.cursorMode = [](Entity *) { return mode; };
    setLevelCameraSeams(&seams);
    const int cx = W / 2, cy = H / 2;
    const int edgeX = screenX(850 + 35, 850, 1950);
    const struct {
        uint32_t mode, flags;
        int centre[3], edge[3];
    } cases[] = {
        {0, 0, {255, 0, 0}, {0, 255, 0}},                     // both layers
        {3, 0, {255, 0, 0}, {0, 0, 0}},                       // layer 0 only
        {3, LEVEL_FLAG_EDIT_VOLUMES, {0, 0, 255}, {0, 0, 255}}, // the collision library
    };
    for (const auto &c : cases) {
        mode = c.mode;
        level->levelFlags = c.flags;
        frame(cam);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags " << c.flags);
        std::vector<uint8_t> centre = Engine::pixel(cx, cy), edge = Engine::pixel(edgeX, cy);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(centre[k], c.centre[k], 8) << k;
            EXPECT_NEAR(edge[k], c.edge[k], 8) << k;
        }
    }
    setLevelCameraSeams(nullptr);
    level->editCursor = nullptr;
}

TEST_F(LevelGl, ShadowPassesRunWhenTheLevelAsksForThem)
{
    blockTable[3].object = square(90, 255, 255, 255, "floor");
    cell(8, 8, 5).layers[0] = 3 << 6;
    light(5, 850, 850, 1500);
    LevelLightSeams lights{castsShadow};
    setLevelLightSeams(&lights);
    const int cam = camera(850, 850, 2500);
    RasterGl *previous = rasterGlInstall(testsupport::glRecorderTable(rasterGlDefault()));
    for (uint32_t flags : {0u, static_cast<uint32_t>(LEVEL_FLAG_SHADOWS)}) {
        level->levelFlags = flags;
        testsupport::glRecorderClear();
        frame(cam);
        EXPECT_EQ(testsupport::glRecorderCount("CopyTexSubImage2D") > 0, flags != 0) << flags;
    }
    rasterGlInstall(previous);
    // The frame's view comes back after the light's pass.
    EXPECT_EQ(getLevelViewVolume()->camera[14], 2500.0f);
    // The floor is still drawn from the camera.
    frame(cam);
    EXPECT_GT(brightness(W / 2, H / 2), 0);
}

struct Label {
    int x, y;
    std::string text;
};
std::vector<Label> labels;
void captureLabel(float x, float y, float, float, float, const char *text)
{
    labels.push_back({static_cast<int>(x), static_cast<int>(y), text});
}
int screenSize(int *w, int *h)
{
    *w = W;
    *h = H;
    return 1;
}

TEST_F(LevelGl, BlockPaletteShowsFortyEightNamedBlocksAndMarksTheSelectedOne)
{
    blockTable[17].object = square(300, 255, 0, 0, "arch");
    blockTable[20].object = square(300, 0, 255, 0, "pillar");
    const int marker = square(300, 0, 0, 255, "marker");
    Entity cursor{};
    cursor.nodeChain = createNodeSlots(3, -1);
    getNodeSlot(cursor.nodeChain, 2)->object = static_cast<int16_t>(marker);
    level->editCursor = &cursor;
    level->paletteFirstBlock = 16;
    level->selectedBlock = 20 << 6 | 5; // a layer word: block 20, flag bits 5
    level->levelSuspended = 1;
    level->levelFlags = 1u << LEVEL_PALETTE_SHIFT;
    ConsoleDrawInterface draw{};
    draw.screenSize = screenSize;
    draw.drawText = captureLabel;
    consoleSetDrawInterface(&draw);
    consoleHide();
    labels.clear();
    levelDisplay(level.get());
    ASSERT_EQ(labels.size(), 48u);
    EXPECT_EQ(labels[1].text, "arch");
    EXPECT_EQ(labels[4].text, "pillar");
    EXPECT_EQ(labels[0].text, "none");
    EXPECT_LT(labels[0].x, W / 2);
    EXPECT_LT(labels[0].y, H / 2);
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(labels[i].x, labels[0].x + 96 * (i % 8)) << i;
        EXPECT_EQ(labels[i].y, labels[0].y + 104 * (i / 8)) << i;
    }
    // Block 17 stands in column 1 of row 0, turned by the palette's angles.
    const ZnObject *arch = znGetObject(blockTable[17].object);
    EXPECT_EQ(arch->placementPosition.x, -2800.0f + 200.0f);
    EXPECT_EQ(arch->placementPosition.y, 2160.0f);
    EXPECT_EQ(arch->placementPosition.z, -6000.0f);
    EXPECT_EQ(level->paletteRotation[0], -2850);
    EXPECT_EQ(level->paletteRotation[1], 1);
    levelDisplay(level.get());
    EXPECT_EQ(level->paletteRotation[1], 2);
    // The selected block 20: column 20 mod 8 = 4 of row (20 - 16) / 8 = 0.
    const ZnObject *mark = znGetObject(marker);
    EXPECT_EQ(mark->placementPosition.x, -2800.0f + 4 * 200.0f);
    EXPECT_EQ(mark->placementPosition.y, 2160.0f);
    // Without the palette bits the reduced display draws no palette.
    labels.clear();
    level->levelFlags = 2u << LEVEL_PALETTE_SHIFT;
    levelDisplay(level.get());
    EXPECT_TRUE(labels.empty());
    level->editCursor = nullptr;
}

#ifdef MAKE_DATA
// An attract page as the menu shows it: the capsule of "ball speedup" in
// front at its page's size, its caption in grey 128 under it. The frame
// is kept as attract_page.tga in the build folder.
TEST_F(LevelGl, AttractPageScreenshot)
{
    testsupport::TempDir data;
    ASSERT_EQ(std::system((std::string(MAKE_DATA) + " " DROVEK_SOURCE_DIR "/data/src " + data.path() + " " +
                           data.path()).c_str()),
              0);
    ASSERT_EQ(znLoadFontMetrics((data.path() + "/fonts/font.fnt").c_str()), 1);
    ASSERT_EQ(znLoadFontTexture((data.path() + "/fonts/font.tga").c_str()), 1);
    installConsoleDraw();
    consoleHide();
    resetOverlayState();
    std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "%s", "test.script");
    define(1000, KIND_SETTING);
    level->playerInstance[0] = 1000;
    ASSERT_NE(spawnInstance(1000, nullptr), nullptr);
    for (int i = ATTRACT_FIRST_CAPSULE; i <= ATTRACT_LAST_CAPSULE; i++)
        define(i, KIND_BONUS);
    const int capsule = square(60, 255, 160, 0, "capsule");
    // The camera looks down on the page from a little below it, so the
    // capsule stands above its caption.
    const int cam = camera(50700, 3540, 6700 + 600);
    // Page 3 begins on overlay frame 765; its frame 128 is the brightest.
    for (int i = 0; i < 765 + 127; i++)
        drawGameOverlay();
    Entity *shown = getInstanceEntity(1044);
    ASSERT_NE(shown, nullptr);
    znBeginFrame();
    znSetClearColor(0xFF000000u);
    znClear(3);
    znRenderFrame();
    znSetCamera(cam, nullptr, nullptr);
    const float size = unpackFloatSM(shown->scale[0]);
    znSetObjectPosition3(capsule, shown->position.x, shown->position.y, shown->position.z);
    znSetObjectScale3(capsule, size, size, size);
    znDrawObject(capsule, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    znSubmitFrame();
    drawGameOverlay();
    znEndFrame();
    ASSERT_EQ(getOverlayState()->showcasePage, 3u);
    ASSERT_EQ(getOverlayState()->showcaseFade, 128);

    std::vector<uint8_t> rgb(W * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // Rows from the top for the picture and for the checks.
    std::vector<uint8_t> top(rgb.size());
    for (int y = 0; y < H; ++y)
        std::memcpy(&top[(size_t)y * W * 3], &rgb[(size_t)(H - 1 - y) * W * 3], (size_t)W * 3);
    auto at = [&](int x, int y) { return &top[((size_t)y * W + x) * 3]; };
    // The capsule, at 0.9984 of its size, where its page puts it.
    const int capsuleX = screenX(50700, 50700, 600), capsuleY = screenY(3600, 3540, 600);
    EXPECT_NEAR(at(capsuleX, capsuleY)[0], 255, 8);
    EXPECT_NEAR(at(capsuleX, capsuleY)[1], 160, 8);
    EXPECT_EQ(at(capsuleX, capsuleY + 30)[0], 0);
    // The caption: grey 128 dots in a band from 0.56 of the height down,
    // about the centre, and nothing of it elsewhere.
    const int captionTop = (int)(H * 0.56f);
    int grey = 0, stray = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t *p = at(x, y);
            if (p[0] < 100 || p[0] > 140 || p[1] != p[0] || p[2] != p[0])
                continue;
            if (y >= captionTop && y < captionTop + 24 && x > W / 2 - 110 && x < W / 2 + 110)
                ++grey;
            else
                ++stray;
        }
    EXPECT_GT(grey, 50);
    EXPECT_EQ(stray, 0);

    Picture shot{};
    shot.pixelType = PIC_TYPE_RGB24;
    shot.width = W;
    shot.height = H;
    shot.depth = 1;
    shot.bytesPerPixel = 3;
    shot.pixels = top.data();
    const std::string path = std::string(DROVEK_BINARY_DIR) + "/tests/level/attract_page.tga";
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(saveTgaPicture(file, &shot), 1);
    std::fclose(file);
    znReleaseFont();
}
#endif

} // namespace
