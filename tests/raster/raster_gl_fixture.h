// A rasteriser started on its own block with a real window and context
// (Mesa under Xvfb), the picture library and the file system behind it.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "fs/filesystem.h"
#include "picture/picture.h"
#include "port/glfw2.h"
#include "raster/raster.h"
#include "raster/raster_local.h"
#include "raster/texture.h"
#include "support/gl_recorder.h"
#include "support/patient_connection.h"

namespace rastertest {

// Brings up the file-system and picture libraries once per process, each in the same order:
// compute its size into the config, allocate a zeroed block at least that large, point the config
// at it, then init. The blocks are static so their memory stays in place for every later test, and
// later calls return at once.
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
    static PicLibConfig pic{256, 256, 4, 0, nullptr};
    picComputeMemorySize(&pic);
    picBlock.assign(static_cast<size_t>(pic.memorySize), 0);
    pic.memoryBase = picBlock.data();
    picInit(&pic);
    done = true;
}

// Each test starts with both libraries up, the window system initialised, a rasteriser on block_
// and a 320 x 240, 32-bit video mode; the test stops early if window init, rasteriser sizing,
// rasteriser init or the video mode does not report 1.
class RasterGlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureLibraries();
        ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
        start(16, 4, 8, 64, 64, 1 << 20);
        ASSERT_EQ(znSetVideoMode(320, 240, 32, 0, 0), 1);
    }
    void TearDown() override
    {
        // The same call stopRecording makes, so a test that left recording on does not record the
        // shutdown; the window closes only after the rasteriser has shut down.
        rasterGlInstall(nullptr);
        znRasterShutdown();
        glfwCloseWindow();
    }

    // Sizes the rasteriser for the config, then gives it a block of that size plus poolBytes and
    // raises memorySize by the same amount, so the rasteriser sees the whole block; SetUp passes 1
    // << 20, a surplus of 1,048,576 bytes.
    void start(int textures, int units, int shadowMaps, int shadowWidth, int shadowHeight, int poolBytes)
    {
        RasterConfig config{};
        config.textures = textures;
        config.textureUnits = units;
        config.shadowMaps = shadowMaps;
        config.lists = 16;
        config.lists2D = 4;
        config.shadowWidth = shadowWidth;
        config.shadowHeight = shadowHeight;
        ASSERT_EQ(znRasterMemorySize(&config), 1);
        block_.assign(static_cast<size_t>(config.memorySize) + poolBytes, 0);
        config.memorySize += poolBytes;
        config.memoryBase = block_.data();
        ASSERT_EQ(znRasterInit(&config), 1);
    }

    // Starts recording every GL call of the rasteriser.
    void record() { rasterGlInstall(testsupport::glRecorderTable(rasterGlDefault())); }
    void stopRecording() { rasterGlInstall(nullptr); }

    // The RGBA bytes of level 0 of a 2D texture.
    static std::vector<uint8_t> readTexture(GLuint name, int width, int height, GLenum format = GL_RGBA)
    {
        // Any format but GL_RGBA counts as one byte per texel: a 64 x 64 texture reads 16384 bytes
        // as GL_RGBA and 4096 otherwise.
        int channels = format == GL_RGBA ? 4 : 1;
        std::vector<uint8_t> out(static_cast<size_t>(width) * height * channels);
        glBindTexture(GL_TEXTURE_2D, name);
        // Pack alignment 1 keeps rows tight, so rows that are not a multiple of 4 bytes fill out
        // exactly.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    static GLint textureLevelSize(GLuint name, GLenum which)
    {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &value);
        return value;
    }

    std::vector<uint8_t> block_;
};

// width x height texels of one BGRA colour.
inline std::vector<uint8_t> solidBgra(int width, int height, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    // Bytes go B, G, R, A per texel, so solidBgra(32, 32, 0, 0, 255, 255) is 4096 bytes of opaque
    // red.
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < out.size(); i += 4) {
        out[i] = b;
        out[i + 1] = g;
        out[i + 2] = r;
        out[i + 3] = a;
    }
    return out;
}

} // namespace rastertest
