// The engine on a rasteriser with a real window and context (Mesa under
// Xvfb), the picture library and the file system behind it.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "engine_fixture.h"
#include "fs/filesystem.h"
#include "picture/picture.h"
#include "port/glfw2.h"
#include "raster/raster.h"
#include "support/patient_connection.h"

namespace enginetest {

// The blocks and the done flag are static, so the file system and picture library are set up once
// per test process and outlive every test; nothing in this fixture shuts them down, and later
// calls return at once.
inline void ensureLibraries()
{
    static std::vector<uint8_t> fsBlock;
    static std::vector<uint8_t> picBlock;
    static bool done = false;
    if (done)
        return;
    ZnFsConfig fs{64, 1, 64, 0, 95, 0, nullptr};
    znFsComputeSize(&fs);
    fsBlock.assign(static_cast<size_t>(fs.memorySize) + 64, 0);
    fs.memoryBlock = fsBlock.data();
    znFsInit(&fs);
    static PicLibConfig pic{512, 512, 4, 0, nullptr};
    picComputeMemorySize(&pic);
    picBlock.assign(static_cast<size_t>(pic.memorySize), 0);
    pic.memoryBase = picBlock.data();
    picInit(&pic);
    done = true;
}

class EngineGlTest : public EngineTest {
protected:
    // Replaces EngineTest::SetUp instead of calling it, so it runs initMathTables and start
    // itself, after the window, rasteriser and video mode exist.
    void SetUp() override
    {
        ensureLibraries();
        initMathTables();
        ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
        RasterConfig config{};
        config.textures = 16;
        config.textureUnits = 2;
        config.lists = 16;
        config.lists2D = 4;
        ASSERT_EQ(znRasterMemorySize(&config), 1);
        // 4 << 20 is 4194304 bytes on top of the size the rasteriser reports, counted into
        // memorySize so that the rasteriser is handed the whole block.
        const int poolBytes = 4 << 20;
        rasterBlock_.assign(static_cast<size_t>(config.memorySize) + poolBytes, 0);
        config.memorySize += poolBytes;
        config.memoryBase = rasterBlock_.data();
        ASSERT_EQ(znRasterInit(&config), 1);
        ASSERT_EQ(znSetVideoMode(320, 240, 32, 0, 0), 1);
        start(smallConfig());
    }
    // Undoes SetUp in reverse: the engine first, then the rasteriser, then the window.
    void TearDown() override
    {
        znShutdown();
        znRasterShutdown();
        glfwCloseWindow();
    }

    // Pixel (x, y) counted from the top left of the window, as RGBA.
    static std::vector<uint8_t> pixel(int x, int y)
    {
        std::vector<uint8_t> out(4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // GL counts rows from the bottom, so with the 240-row mode set in SetUp, y = 0 reads GL
        // row 239.
        glReadPixels(x, 240 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    std::vector<uint8_t> rasterBlock_;
};

} // namespace enginetest
