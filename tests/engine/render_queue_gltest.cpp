// Drawing the render queue on a real context: the one-frame delay of
// ZN_PARALLELISM with the snapshot's camera, the jittered passes through
// pass tiles and the accumulation buffer, the order in which lights are
// switched with and without light sets, and the pass-tile grid.
#include "engine_gl_fixture.h"

#include <cstring>
#include <functional>
#include <vector>

#include "engine/mesh.h"
#include "engine/render_queue.h"
#include "raster/texture.h"

namespace enginetest {
namespace {

constexpr int W = 320;
constexpr int H = 240;

class QueueGlTest : public EngineGlTest {
protected:
    void SetUp() override
    {
        EngineGlTest::SetUp();
        restart(0);
    }
    void TearDown() override
    {
        znSetLightOps(nullptr);
        znSetAccumSpeedTest(nullptr);
        EngineGlTest::TearDown();
    }

    void restart(int maxPasses)
    {
        znShutdown();
        ZnEngineConfig config = smallConfig();
        config.maxPasses = maxPasses;
        config.renderItemMemorySize = 40 * 64;
        config.lightListMemorySize = 24 * 256;
        start(config);
        scene_ = znNewScene();
        // Sorted once, so the default material counts as opaque.
        znRequestMaterialSort();
    }

    // A square of side `size` centred at (x, y, z), facing the camera, in
    // one colour, drawn with the default material.
    int square(float x, float y, float z, float size, uint8_t r, uint8_t g, uint8_t b, const char *name = "sq")
    {
        int o = makeSquare(scene_, size, r, g, b, ZN_DEFAULT_MATERIAL_INDEX, name);
        if (o >= 0)
            znSetObjectPosition3(o, x, y, z);
        return o;
    }

    int camera()
    {
        int c = makeSceneObject(scene_, "camera");
        ZnObject *o = &engineState.objects[c];
        o->kindFlags |= ZN_OBJECT_CAMERA;
        o->fov = packFloat(45.0f);
        o->nearZ = packFloat(10.0f);
        o->farZ = packFloat(100000.0f);
        return c;
    }

    // One frame in the game's order; `draw` is the drawing pass.
    void frame(const std::function<void()> &draw, int cameraObject = -1, uint32_t clearColour = 0xFF000000u)
    {
        znBeginFrame();
        znSetClearColor(clearColour);
        znClear(3);
        znRenderFrame();
        znSetCamera(cameraObject, nullptr, nullptr);
        if (draw)
            draw();
        znSubmitFrame();
        znEndFrame();
    }

    static void queue(int o)
    {
        znDrawObject(o, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }

    static std::vector<uint8_t> image()
    {
        std::vector<uint8_t> out(W * H * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    static double greenSum(const std::vector<uint8_t> &img)
    {
        double sum = 0;
        for (size_t i = 1; i < img.size(); i += 4)
            sum += img[i];
        return sum;
    }

    static int differingPixels(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int threshold)
    {
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            if (std::abs(a[i + 1] - b[i + 1]) > threshold)
                ++n;
        return n;
    }

    // The column of x at depth z under the default 45-degree camera.
    static int screenX(float x, float z)
    {
        return (int)(W / 2 + x / (-z * 0.41421f) * (W / 2));
    }

    int scene_ = -1;
};

TEST_F(QueueGlTest, WithoutParallelismTheSubmitDraws)
{
    znDisableState(ZN_PARALLELISM);
    int o = square(0, 0, -300, 100, 0, 255, 0);
    frame([&] { queue(o); });
    EXPECT_GE(pixel(W / 2, H / 2)[1], 250);
    EXPECT_EQ(pixel(2, 2)[1], 0);
    // The next frame's render only empties the memories.
    EXPECT_GT(engineState.renderItemsUsed, 0);
    frame(nullptr);
    EXPECT_EQ(pixel(W / 2, H / 2)[1], 0);
    EXPECT_EQ(engineState.renderItemsUsed, 0);
}

TEST_F(QueueGlTest, WithParallelismAnObjectAppearsOneFrameLaterWithItsFramesCamera)
{
    znEnableState(ZN_PARALLELISM);
    int o = square(0, 0, -300, 100, 0, 255, 0);
    frame([&] { queue(o); });
    EXPECT_EQ(pixel(W / 2, H / 2)[1], 0) << "drawn in the frame it was queued in";

    // Frame N + 1: the view has moved before the render call, yet the
    // deferred queue is drawn with frame N's camera.
    znBeginFrame();
    znSetClearColor(0xFF000000u);
    znClear(3);
    float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 500, 0, 0, 1};
    znLoadCameraMatrix(moved, znGetProjectionMatrix());
    znRenderFrame();
    EXPECT_GE(pixel(W / 2, H / 2)[1], 250);
    znSubmitFrame();
    znEndFrame();

    frame(nullptr);
    EXPECT_EQ(pixel(W / 2, H / 2)[1], 0);
}

TEST_F(QueueGlTest, JitteredTileFrameDiffersAndAveragesToThePlainFrame)
{
    restart(2);
    znEnableState(ZN_PARALLELISM);
    int cam = camera();
    int o = square(0, 0, -300, 100, 0, 255, 0);
    frame([&] { queue(o); }, cam);
    frame(nullptr, cam);
    std::vector<uint8_t> plain = image();

    znSetJitterCount(2);
    ASSERT_EQ(znGetJitterCount(), 2);
    EXPECT_EQ(engineState.passColumns, 2);
    EXPECT_EQ(engineState.passRows, 1);
    znSetPixelJitter(0.12f, 0.12f);
    znSetDepthOfField(300.0f, 0.0f, 0.0f);
    frame([&] { queue(o); }, cam);
    frame(nullptr, cam);
    std::vector<uint8_t> jittered = image();

    EXPECT_GT(differingPixels(plain, jittered, 40), 20);
    // Sub-pixel shifts change how many pixels an edge covers, and the tiles
    // carry the frame buffer's alpha (0 where nothing was drawn): the sum
    // stays within a few per cent.
    EXPECT_NEAR(greenSum(jittered) / greenSum(plain), 1.0, 0.06);
    // The inside of the square is untouched by the sub-pixel shifts.
    EXPECT_GE(pixel(W / 2, H / 2)[1], 250);
}

TEST_F(QueueGlTest, AccumulatedPassesWeighOneTogether)
{
    GLint accumBits = 0;
    glGetIntegerv(GL_ACCUM_RED_BITS, &accumBits);
    if (accumBits == 0)
        GTEST_SKIP() << "no accumulation buffer on this visual";
    znSetAccumSpeedTest([] { return 1; });
    znIdentifyDriver();
    restart(2);
    znEnableState(ZN_PARALLELISM);
    int cam = camera();
    int o = square(0, 0, -300, 100, 0, 200, 0);
    frame([&] { queue(o); }, cam);
    frame(nullptr, cam);
    std::vector<uint8_t> plain = image();

    znSetJitterCount(2);
    ASSERT_EQ(znGetJitterCount(), 2);
    znSetPixelJitter(0.12f, 0.12f);
    znSetDepthOfField(300.0f, 0.0f, 0.0f);
    frame([&] { queue(o); }, cam);
    frame(nullptr, cam);
    std::vector<uint8_t> jittered = image();
    EXPECT_GT(differingPixels(plain, jittered, 40), 20);
    // Sub-pixel shifts change how many pixels an edge covers: a few per cent.
    EXPECT_NEAR(greenSum(jittered) / greenSum(plain), 1.0, 0.06);

    // Without jitter the passes are the plain frame, and weights that sum
    // to 1 give it back exactly.
    znSetPixelJitter(0.0f, 0.0f);
    frame([&] { queue(o); }, cam);
    frame(nullptr, cam);
    std::vector<uint8_t> still = image();
    EXPECT_LE(differingPixels(plain, still, 2), 0);
    EXPECT_NEAR(greenSum(still) / greenSum(plain), 1.0, 0.005);
    // Three passes of 1/3: the inside keeps its full value.
    EXPECT_NEAR(pixel(W / 2, H / 2)[1], 200, 3);
}

// A context's first jittered frame runs the accumulation speed test, which
// clears the colour buffer and accumulates it: it runs before the passes
// start, so that frame (on a blue background, which the test would leave in
// the accumulation buffer) looks like any later one.
TEST_F(QueueGlTest, TheFirstAccumulatedFrameMeasuresBeforeItsPasses)
{
    GLint accumBits = 0;
    glGetIntegerv(GL_ACCUM_RED_BITS, &accumBits);
    if (accumBits == 0)
        GTEST_SKIP() << "no accumulation buffer on this visual";
    // The real test's buffer work, with the answer that takes the
    // accumulated passes.
    znSetAccumSpeedTest([] {
        znTestAccumSpeed();
        return 1;
    });
    restart(2);
    znEnableState(ZN_PARALLELISM);
    int cam = camera();
    int o = square(0, 0, -300, 100, 0, 200, 0);
    znSetJitterCount(2);
    znSetPixelJitter(0.12f, 0.12f);
    znSetDepthOfField(300.0f, 0.0f, 0.0f);
    const uint32_t blue = 0xFF0000C0u;
    frame([&] { queue(o); }, cam, blue);
    znIdentifyDriver();
    frame(nullptr, cam, blue);
    RasterInfo info;
    znGetRasterInfo(&info);
    EXPECT_TRUE(info.caps & RASTER_CAPS_FAST_ACCUM);
    std::vector<uint8_t> first = image();
    frame([&] { queue(o); }, cam, blue);
    frame(nullptr, cam, blue);
    std::vector<uint8_t> later = image();
    int bluer = 0;
    for (size_t i = 0; i < first.size(); i += 4)
        bluer += std::abs(first[i + 2] - later[i + 2]) > 2;
    EXPECT_EQ(bluer, 0);
    EXPECT_EQ(differingPixels(first, later, 2), 0);
    EXPECT_NEAR(pixel(W / 2, H / 2)[1], 200, 3);
    EXPECT_NEAR(pixel(2, 2)[2], 192, 3);
}

TEST_F(QueueGlTest, AccumulationPassesLoadTheirColourAndAddTheWeightedQueue)
{
    GLint accumBits = 0;
    glGetIntegerv(GL_ACCUM_RED_BITS, &accumBits);
    if (accumBits == 0)
        GTEST_SKIP() << "no accumulation buffer on this visual";
    znEnableState(ZN_PARALLELISM);
    int cam = camera();
    int o = square(0, 0, -300, 100, 0, 200, 0);
    znBeginFrame();
    znSetClearColor(0xFF000000u);
    znClear(3);
    znRenderFrame();
    znSetCamera(cam, nullptr, nullptr);
    queue(o);
    znSubmitFrame();
    EXPECT_EQ(znRenderAccumPasses(), 0) << "every entry starts with kind 0";

    // What this driver's accumulation buffer gives back for a loaded red of
    // 0.25 (Mesa treats a window of an sRGB-capable visual as sRGB there).
    znSetClearAccum(0.25f, 0.0f, 0.0f, 0.0f);
    znClear(4);
    znAccum(4, 1.0f);
    const int loadedRed = pixel(4, 4)[0];
    ASSERT_GT(loadedRed, 40);

    // Entry 1: a dark red base and the whole queue; entry 2 is held back by
    // a low bit, entry 3 by kind 0.
    znClear(3);
    znSetAccumPass(1, 1.0f, 1, 0.0f, 0.25f, 0.0f, 0.0f);
    znSetAccumPass(2, 1.0f, 2, 0.0f, 0.0f, 0.0f, 1.0f);
    engineState.accumPasses[2].word |= 1;
    znSetAccumPass(3, 1.0f, 0, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(znRenderAccumPasses(), 1);
    std::vector<uint8_t> inside = pixel(W / 2, H / 2);
    std::vector<uint8_t> outside = pixel(4, 4);
    EXPECT_NEAR(inside[0], loadedRed, 2);
    EXPECT_NEAR(inside[1], 200, 2);
    EXPECT_EQ(inside[2], 0);
    EXPECT_NEAR(outside[0], loadedRed, 2);
    EXPECT_EQ(outside[1], 0);

    // The queue is kept for the next call; a weight of one half on a black
    // base dims the square.
    EXPECT_NE(znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0), nullptr);
    znSetAccumPass(1, 0.5f, 1, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(znRenderAccumPasses(), 1);
    inside = pixel(W / 2, H / 2);
    EXPECT_EQ(inside[0], 0);
    EXPECT_GT(inside[1], 80);
    EXPECT_LT(inside[1], 170);
    znEndFrame();
}

TEST_F(QueueGlTest, ImmediateDrawsOfTheQueue)
{
    int o = square(0, 0, -300, 100, 0, 255, 0);
    auto begin = [&] {
        znBeginFrame();
        znClear(3);
        znRenderFrame();
        znSetCamera(-1, nullptr, nullptr);
        queue(o);
    };

    // Deferred frames keep their queue for the next render.
    znEnableState(ZN_PARALLELISM);
    begin();
    znRenderQueueUnlessDeferred();
    EXPECT_EQ(pixel(W / 2, H / 2)[1], 0);
    EXPECT_NE(znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0), nullptr);
    znSubmitFrame();
    znEndFrame();

    znDisableState(ZN_PARALLELISM);
    begin();
    znRenderQueueUnlessDeferred();
    EXPECT_GE(pixel(W / 2, H / 2)[1], 250);
    EXPECT_EQ(znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0), nullptr);
    znSubmitFrame();
    znEndFrame();

    // The pushed draw leaves the stack as it was and empties the memories.
    begin();
    znClear(3);
    int depth = matrixStack.depth;
    float top[16];
    std::memcpy(top, matrixStack.current->m, sizeof top);
    EXPECT_GT(engineState.renderItemsUsed, 0);
    znRenderQueuePushed();
    EXPECT_GE(pixel(W / 2, H / 2)[1], 250);
    EXPECT_EQ(matrixStack.depth, depth);
    EXPECT_EQ(std::memcmp(top, matrixStack.current->m, sizeof top), 0);
    EXPECT_EQ(engineState.renderItemsUsed, 0);
    EXPECT_EQ(znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0), nullptr);
    znSubmitFrame();
    znEndFrame();
}

// Light programming recorded by the x position of the light applied.
std::vector<int> applied;
void recordLightVector(int, int k, float x, float, float, float)
{
    if (k == 0)
        applied.push_back((int)x);
}

class LightOrderTest : public QueueGlTest {
protected:
    void SetUp() override
    {
        QueueGlTest::SetUp();
        applied.clear();
        ZnLightOps ops{};
        ops.setLightVector = recordLightVector;
        znSetLightOps(&ops);
    }

    int light(float x)
    {
        int l = makeSceneObject(scene_, "light");
        ZnObject *o = &engineState.objects[l];
        o->kindFlags |= ZN_OBJECT_LIGHT;
        o->matrices[0] = identityMatrix;
        o->matrices[0].m[12] = x;
        return l;
    }

    // Three items: A lit by light 1, B by light 2, C by light 3 with A's
    // intensity.
    void queueThree()
    {
        int l1 = light(1), l2 = light(2), l3 = light(3);
        int a = square(-60, 0, -300, 40, 0, 255, 0, "a");
        int b = square(0, 0, -300, 40, 0, 255, 0, "b");
        int c = square(60, 0, -300, 40, 0, 255, 0, "c");
        frame([&] {
            znSetLight(0, l1, 0, 100);
            queue(a);
            znSetLight(0, l2, 0, 50);
            queue(b);
            znSetLight(0, l3, 0, 100);
            queue(c);
            applied.clear();
        });
    }
};

TEST_F(LightOrderTest, WithoutSortingEachItemSwitchesItsOwnLights)
{
    znDisableState(ZN_PARALLELISM);
    znDisableState(ZN_SORT_LIGHTS);
    queueThree();
    EXPECT_EQ(applied, (std::vector<int>{1, 2, 3}));
}

TEST_F(LightOrderTest, SortedItemsShareTheLightsOfTheirSetsFirstItem)
{
    znDisableState(ZN_PARALLELISM);
    znEnableState(ZN_SORT_LIGHTS);
    queueThree();
    // A and C share the key (100): both drawn with light 1, then B.
    EXPECT_EQ(applied, (std::vector<int>{1, 2}));
    EXPECT_EQ(engineState.lightSetsUsed, 2);
    for (float x : {-60.0f, 0.0f, 60.0f})
        EXPECT_GE(pixel(screenX(x, -300), H / 2)[1], 250) << x;
}

TEST_F(LightOrderTest, MoreLightSetsThanTheTableAreDrawnOneByOne)
{
    znShutdown();
    ZnEngineConfig config = smallConfig();
    config.maxLightSets = 1;
    config.renderItemMemorySize = 40 * 64;
    config.lightListMemorySize = 24 * 256;
    start(config);
    scene_ = znNewScene();
    znRequestMaterialSort();
    znDisableState(ZN_PARALLELISM);
    znEnableState(ZN_SORT_LIGHTS);
    queueThree();
    EXPECT_EQ(applied, (std::vector<int>{1, 2}));
    EXPECT_EQ(engineState.lightSetsUsed, 1);
    // All three squares are drawn.
    for (float x : {-60.0f, 0.0f, 60.0f})
        EXPECT_GE(pixel(screenX(x, -300), H / 2)[1], 250) << x;
}

// A bucket of more items than half the item memory holds, each under the
// same lights, more of them than the light-list memory could give a list
// of their own: gathering them into light sets takes no copies and no
// nodes beyond one list, so every item is drawn (the whole bucket was left
// undrawn when the sets took a copy of every item, or when the lights ran
// out of nodes).
TEST_F(QueueGlTest, ABucketLargerThanTheSortingMemoriesIsDrawnWhole)
{
    znShutdown();
    ZnEngineConfig config = smallConfig();
    config.renderItemMemorySize = 40 * 8; // seven items
    config.lightListMemorySize = 24 * 9;  // eight nodes: one list of eight slots
    start(config);
    scene_ = znNewScene();
    znRequestMaterialSort();
    znDisableState(ZN_PARALLELISM);
    znEnableState(ZN_SORT_LIGHTS);
    const float xs[] = {-90, -54, -18, 18, 54, 90};
    std::vector<int> squares;
    for (float x : xs)
        squares.push_back(square(x, 0, -300, 20, 0, 255, 0));
    frame([&] {
        for (int o : squares)
            queue(o);
    });
    EXPECT_EQ(engineState.renderItemsUsed, 6);
    EXPECT_EQ(engineState.lightListsUsed, 8);
    EXPECT_EQ(engineState.lightSetsUsed, 1);
    for (float x : xs)
        EXPECT_GE(pixel(screenX(x, -300), H / 2)[1], 250) << x;
}

TEST_F(QueueGlTest, PassTileGridFollowsTheScreenAndIsMadeAfresh)
{
    restart(2);
    znSetJitterCount(2);
    ASSERT_EQ(znGetJitterCount(), 2);
    int tile = engineState.passTiles[0][0][0];
    ASSERT_GE(tile, 0);
    RasterInfo info{};
    znGetRasterInfo(&info);
    int texturesBefore = info.texturesInUse;
    // Made again: the old grid goes, the count stays.
    ASSERT_EQ(znCreatePassTextures(), 1);
    znGetRasterInfo(&info);
    EXPECT_EQ(info.texturesInUse, texturesBefore);
    EXPECT_EQ(engineState.passTiles[1][2][1] >= 0, true);
    EXPECT_EQ(engineState.passTiles[2][0][0], -1);
    znSetJitterCount(0);
    znGetRasterInfo(&info);
    EXPECT_EQ(info.texturesInUse, texturesBefore - 12);
    EXPECT_EQ(engineState.passColumns, 2);
}

} // namespace
} // namespace enginetest
