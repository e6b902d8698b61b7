// Video modes, monitor layouts, driver identification and frame operations
// on a real context.
#include <cstring>
#include <string>
#include <vector>

#include "port/glfw2_fake.h"
#include "raster_gl_fixture.h"

namespace rastertest {
namespace {

using VideoTest = RasterGlTest;

TEST_F(VideoTest, StandardModeDescribesTheScreen)
{
    ASSERT_EQ(znSetVideoMode(640, 480, 16, 0, 0), 1);
    VideoModeInfo info;
    znGetVideoModeInfo(&info);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.pitch, 1280);
    EXPECT_EQ(info.bitsPerPixel, 16);
    EXPECT_EQ(info.refresh, glfwGetWindowParam(GLFW_REFRESH_RATE));
    EXPECT_GT(info.refresh, 0);
    EXPECT_EQ(info.fullScreen, 0);
    EXPECT_EQ(info.pixels, nullptr);
    EXPECT_FLOAT_EQ(znGetScreenAspect(), 0.75f);
    EXPECT_FLOAT_EQ(znGetProjectionAspect(), 0.75f);
    RasterBitmap screen;
    znGetScreenDesc(&screen);
    EXPECT_EQ(screen.formatCode, 5);
    EXPECT_EQ(screen.videoWidth, 640);
    EXPECT_TRUE(screen.flags & TEX_FLAG_WINDOW);
    int viewport[4];
    znGetViewport(viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[2], 640);
    GLint glViewport[4];
    glGetIntegerv(GL_VIEWPORT, glViewport);
    EXPECT_EQ(glViewport[2], 640);
    EXPECT_EQ(glViewport[3], 480);
    znGetVideoModeInfo(nullptr);
    znGetScreenDesc(nullptr);
}

TEST_F(VideoTest, MonitorModesLayOutTheLogicalScreen)
{
    ASSERT_EQ(znSetVideoMode(640, 480, 32, 0, 0), 1);
    // Arcade emulation: a 3:4 area centred in the window.
    znEnable(ZN_ARCADE_EMULATION_MONITOR);
    VideoModeInfo info;
    znGetVideoModeInfo(&info);
    EXPECT_EQ(info.width, 360);
    EXPECT_EQ(info.height, 480);
    int viewport[4];
    znGetViewport(viewport);
    EXPECT_EQ(viewport[0], 140);
    EXPECT_EQ(viewport[2], 360);
    EXPECT_FLOAT_EQ(znGetProjectionAspect(), 4.0f / 3.0f);
    RasterInfo raster;
    znGetRasterInfo(&raster);
    EXPECT_TRUE(raster.caps2 & RASTER_CAPS2_EMULATION_MONITOR);
    EXPECT_FALSE(raster.caps2 & RASTER_CAPS2_ARCADE_MONITOR);

    // Arcade monitor from emulation re-opens at (480 x 4/3, 480), which a
    // window turns on its side.
    znEnable(ZN_ARCADE_MONITOR);
    znGetVideoModeInfo(&info);
    EXPECT_EQ(info.width, 480);
    EXPECT_EQ(info.height, 640);
    int w = 0, h = 0;
    glfwGetWindowSize(&w, &h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 640);
    EXPECT_FLOAT_EQ(znGetScreenAspect(), 4.0f / 3.0f);
    znGetRasterInfo(&raster);
    EXPECT_TRUE(raster.caps2 & RASTER_CAPS2_ARCADE_MONITOR);
    // A window is not rolled: the orthographic projection stays upright.
    const float *p = znSetOrthoProjection(0, 480, 0, 640, -1, 1, 0);
    EXPECT_NEAR(p[1], 0.0f, 1e-6f);

    // Back to the standard monitor: the window turns back to the landscape
    // mode it was asked as.
    znEnable(ZN_STANDARD_MONITOR);
    znGetVideoModeInfo(&info);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    glfwGetWindowSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_FLOAT_EQ(znGetProjectionAspect(), 0.75f);
    EXPECT_EQ(znGetModeFlags() & 3, 0u);
    znGetRasterInfo(&raster);
    EXPECT_FALSE(raster.caps2 & (RASTER_CAPS2_ARCADE_MONITOR | RASTER_CAPS2_EMULATION_MONITOR));
}

// A monitor switch in a window re-opens the video mode: a new window with a
// new context (GL names made beside the rasteriser are gone, its own
// textures are made again), whose frame buffer has the new size.
TEST_F(VideoTest, MonitorSwitchReopensTheWindow)
{
    ASSERT_EQ(znSetVideoMode(640, 480, 32, 0, 0), 1);
    struct Step {
        int code;
        int width, height;
    } steps[] = {{ZN_ARCADE_MONITOR, 480, 640}, {ZN_STANDARD_MONITOR, 640, 480}, {ZN_ARCADE_EMULATION_MONITOR, 640, 480}};
    for (const Step &step : steps) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        const uint8_t texel[4] = {1, 2, 3, 4};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glBindTexture(GL_TEXTURE_2D, 0);
        ASSERT_TRUE(glIsTexture(name));

        znEnable(step.code);
        int w = 0, h = 0;
        glfwGetWindowSize(&w, &h);
        EXPECT_EQ(w, step.width) << step.code;
        EXPECT_EQ(h, step.height) << step.code;
        EXPECT_FALSE(glIsTexture(name)) << step.code;
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        uint8_t corner[4] = {0, 0, 0, 0};
        glReadPixels(step.width - 10, step.height - 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
        EXPECT_EQ(corner[1], 255) << step.code;
        EXPECT_EQ(corner[0], 0) << step.code;
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(VideoTest, BadArgumentsAreRefusedBeforeTheWindowCloses)
{
    struct Case {
        int w, h, bits;
    } cases[] = {{0, 240, 32}, {320, -1, 32}, {320, 240, 15}, {320, 240, 8}};
    for (const Case &c : cases) {
        EXPECT_EQ(znSetVideoMode(c.w, c.h, c.bits, 0, 0), 0);
        EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 1) << c.w << "x" << c.h << "x" << c.bits;
    }
}

TEST_F(VideoTest, DriverIdentificationReadsMesa)
{
    RasterInfo info;
    znGetRasterInfo(&info);
    const char *vendor = (const char *)glGetString(GL_VENDOR);
    ASSERT_NE(vendor, nullptr);
    EXPECT_NE(strstr(info.driverText, vendor), nullptr) << info.driverText;
    EXPECT_NE(strstr(info.driverText, "- certified 1.2 Specs: none.("), nullptr) << info.driverText;
    int path = znGetRenderPath();
    if (path == RENDER_PATH_BUFFER_OBJECTS) {
        EXPECT_EQ(strncmp(info.driverText, "REF GL 1.2: -", 13), 0) << info.driverText;
    }
    EXPECT_TRUE(path == RENDER_PATH_GL12 || path == RENDER_PATH_BUFFER_OBJECTS);
    EXPECT_LT(strlen(info.driverText), sizeof(info.driverText));
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    EXPECT_EQ(info.maxTextureWidth, maxSize);
    EXPECT_EQ(info.maxTextureHeight, maxSize);
    EXPECT_GT(info.depthBits, 0);
    uint32_t required = RASTER_CAPS_HARDWARE | RASTER_CAPS_CLIPPING | RASTER_CAPS_WINDOWED | RASTER_CAPS_TEXTURING |
                        RASTER_CAPS_ALWAYS | RASTER_CAPS_DEPTH_FUNCS | RASTER_CAPS_ALPHA_TEST;
    EXPECT_EQ(info.caps & required, required);
    EXPECT_EQ((info.caps >> RASTER_CAPS_UNITS_SHIFT) & 7, 7u); // Mesa has 8 units, clamped
    EXPECT_EQ(info.caps2 & RASTER_CAPS2_COMBINE_MODES, RASTER_CAPS2_COMBINE_MODES);
    EXPECT_TRUE(info.caps2 & RASTER_CAPS2_8888);
    EXPECT_FALSE(info.caps2 & RASTER_CAPS2_565);
    EXPECT_TRUE(info.caps2 & RASTER_CAPS2_COMPRESSED);
}

int speedTests = 0;

int countedFast(void)
{
    speedTests++;
    return 1;
}

int countedSlow(void)
{
    speedTests++;
    return 0;
}

// Every identification runs the speed test once and sets the caps bit from
// it; asking afterwards runs nothing. The active unit's texture and
// texturing are left as the identification found them.
TEST_F(VideoTest, AccumulationSpeedIsMeasuredByEveryIdentification)
{
    struct Case {
        int (*test)(void);
        bool fast;
    } cases[] = {{countedFast, true}, {countedSlow, false}, {countedFast, true}};
    GLuint name = 0;
    glGenTextures(1, &name);
    for (const Case &c : cases) {
        znSetAccumSpeedTest(c.test);
        speedTests = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        glEnable(GL_TEXTURE_2D);
        znIdentifyDriver();
        EXPECT_EQ(speedTests, 1);
        RasterInfo info;
        znGetRasterInfo(&info);
        EXPECT_EQ((info.caps & RASTER_CAPS_FAST_ACCUM) != 0, c.fast);
        EXPECT_EQ(znIsAccumFast(), c.fast ? 1 : 0);
        EXPECT_EQ(znIsAccumFast(), c.fast ? 1 : 0);
        EXPECT_EQ(speedTests, 1);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, (GLint)name);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    }
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    znSetAccumSpeedTest(nullptr);
    // The real test on this context leaves the unit as it found it too.
    znIdentifyDriver();
    int fast = znIsAccumFast();
    EXPECT_TRUE(fast == 0 || fast == 1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(VideoTest, SpeedTestLeavesNoNameAndNoStateBehind)
{
    record();
    int result = znTestAccumSpeed();
    EXPECT_TRUE(result == 0 || result == 1);
    EXPECT_EQ(testsupport::glRecorderCount("GenTextures"), 1);
    EXPECT_EQ(testsupport::glRecorderCount("DeleteTextures"), 1);
    stopRecording();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(VideoTest, ClearSendsOneCallPerBufferColourFirst)
{
    record();
    znClear(7);
    const auto &calls = testsupport::glRecorderCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].arg, (long)GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(calls[1].arg, (long)GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(calls[2].arg, (long)GL_ACCUM_BUFFER_BIT);
    testsupport::glRecorderClear();
    znAccum(5, 1.0f);
    znAccum(-1, 1.0f);
    EXPECT_EQ(testsupport::glRecorderCalls().size(), 0u);
}

TEST_F(VideoTest, ScreenFractionsTruncate)
{
    ASSERT_EQ(znSetVideoMode(641, 480, 24, 0, 0), 1);
    int x = 0, y = 0;
    znToScreenPixels(&x, &y, 0.5f, 0.5f);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    float fx = 0, fy = 0;
    znToScreenPixelsF(&fx, &fy, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(fx, 320.5f);
    EXPECT_FLOAT_EQ(fy, 120.0f);
    znToScreenPixels(nullptr, &y, 1.0f, 1.0f);
    EXPECT_EQ(y, 240);
}

int countModes(const RasterVideoMode *mode)
{
    EXPECT_GE(mode->colourBits, 16);
    EXPECT_LE(mode->width, 4096);
    return 0; // stop after the first
}

std::vector<std::string> listedModes;
int collectMode(const RasterVideoMode *mode)
{
    listedModes.push_back(std::to_string(mode->width) + "x" + std::to_string(mode->height) + "x" +
                          std::to_string(mode->colourBits));
    return 1;
}

// The modes listed for what the window library reports: two or more are
// listed as they are (those of fewer than 16 colour bits, wider than 4096
// or higher than 2048 left out); fewer than two give the fixed list in the
// colour bits of the one mode, whatever its size, and nothing when that
// mode has fewer than 16 bits or there is none.
TEST(VideoModeList, FixedListWhenTheDisplayReportsFewerThanTwo)
{
    struct Case {
        const char *name;
        std::vector<GLFWvidmode> reported;
        std::vector<std::string> listed;
    } cases[] = {
        {"one mode", {{1024, 768, 8, 8, 8}}, {"640x480x24", "800x300x24", "800x600x24"}},
        {"one mode smaller than the fixed ones", {{320, 240, 5, 6, 5}}, {"640x480x16", "800x300x16", "800x600x16"}},
        {"one mode of 15 bits", {{1024, 768, 5, 5, 5}}, {}},
        {"no mode", {}, {}},
        {"two modes",
         {{1280, 1024, 8, 8, 8}, {640, 480, 5, 5, 5}, {5120, 1440, 8, 8, 8}, {1920, 2160, 8, 8, 8}, {800, 600, 5, 6, 5}},
         {"1280x1024x24", "800x600x16"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        glfw2FakeSetVideoModes(c.reported.data(), (int)c.reported.size());
        listedModes.clear();
        EXPECT_EQ(znEnumVideoModes(collectMode), 1);
        EXPECT_EQ(listedModes, c.listed);
    }
    glfw2FakeSetVideoModes(nullptr, -1);
}

// The callback's 0 ends the listing, the fixed list's too.
TEST(VideoModeList, TheCallbackEndsTheListing)
{
    const GLFWvidmode one = {1024, 768, 8, 8, 8};
    glfw2FakeSetVideoModes(&one, 1);
    int calls = 0;
    static int *counter;
    counter = &calls;
    EXPECT_EQ(znEnumVideoModes([](const RasterVideoMode *) { return ++*counter < 2 ? 1 : 0; }), 1);
    EXPECT_EQ(calls, 2);
    glfw2FakeSetVideoModes(nullptr, -1);
}

TEST_F(VideoTest, FrameBeginClearsCountersAndUnbinds)
{
    EXPECT_EQ(znEnumVideoModes(countModes), 1);
    int index = znCreateTexture(solidBgra(32, 32, 1, 2, 3, 255).data(), 32, 32, TEX_FORMAT_RGBA, "frame", 0, 0, 1, 1,
                                0, 1, nullptr, 0);
    ASSERT_GE(index, 0);
    znBindTexture(0, index, 0);
    RasterInfo info;
    znGetRasterInfo(&info);
    EXPECT_EQ(info.textureBinds, 1);
    EXPECT_EQ(info.unitsUsed, 1);
    znRasterBeginFrame(0);
    znGetRasterInfo(&info);
    EXPECT_EQ(info.textureBinds, 0);
    EXPECT_EQ(info.unitsUsed, 0);
    EXPECT_EQ(znGetBoundTexture(0), -128);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    znRasterEndFrame();
    znFinish();
    znSwapBuffers(1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
} // namespace rastertest
