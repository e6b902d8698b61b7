/*
 * Gives the fuzz targets a scratch folder for their inputs, a file system started on a block it
 * owns, and a rasteriser that runs on GL tables that draw nothing. The scratch folder is made once
 * and shared by every input that writeInput writes. The file system and rasteriser are each sized
 * first, then given a static zeroed block of that size, then started; any failure aborts. A single
 * name counter feeds texture, buffer and list names, so names from the three never overlap.
 */
#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "entity/entity_lib.h"
#include "fs/filesystem.h"
#include "raster/raster.h"
#include "raster/raster_gl.h"
#include "raster/vertex_lists_local.h"
#include "support/temp_dir.h"

namespace fuzz {

namespace {

// Starts at 1, so GL's "no object" name 0 is never handed out.
GLuint nextName = 1;

// Gives every table entry a return value whatever its type: zero-initialised for values, nothing
// for void.
template <typename R>
R nothing()
{
    if constexpr (!std::is_void_v<R>)
        return R{};
}

RasterGl *nullRasterGl()
{
    static RasterGl table;
// Each entry becomes a generic lambda that ignores its arguments, so one macro fits every
// signature in the table.
#define NULL_ENTRY(ret, name, params, args) \
    table.name = [](auto...) -> ret { return nothing<ret>(); };
    RASTER_GL_CORE(NULL_ENTRY)
    RASTER_GL_EXT(NULL_ENTRY)
#undef NULL_ENTRY
    table.GenTextures = [](GLsizei n, GLuint *names) {
        for (GLsizei i = 0; i < n; i++)
            names[i] = nextName++;
    };
    table.GenBuffersARB = [](GLsizei n, GLuint *names) {
        for (GLsizei i = 0; i < n; i++)
            names[i] = nextName++;
    };
    // Writes 16 floats with 1 at indices 0, 5, 10 and 15, an identity 4 x 4 matrix; the caller
    // needs room for 16.
    table.GetFloatv = [](GLenum, GLfloat *out) {
        for (int i = 0; i < 16; i++)
            out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    };
    table.GetIntegerv = [](GLenum, GLint *out) { *out = 0; };
    return &table;
}

RasterListGl *nullListGl()
{
    static RasterListGl table;
#define NULL_ENTRY(ret, name, params, args) \
    table.name = [](auto...) -> ret { return nothing<ret>(); };
    RASTER_LIST_GL_CORE(NULL_ENTRY)
    RASTER_LIST_GL_EXT(NULL_ENTRY)
#undef NULL_ENTRY
    table.GenLists = [](GLsizei range) -> GLuint {
        // Hands out a run of consecutive names: with nextName 10 and range 3 it returns 10 and
        // leaves nextName at 13.
        GLuint name = nextName;
        nextName += (GLuint)range;
        return name;
    };
    // No vertex array range on this host.
    table.AllocateMemoryNV = nullptr;
    table.FreeMemoryNV = nullptr;
    table.VertexArrayRangeNV = nullptr;
    return &table;
}

} // namespace

const std::string &scratchFolder()
{
    // The TempDir lives as long as the process; the folder string is built from it once.
    static testsupport::TempDir dir;
    static std::string folder = dir.path() + "/";
    return folder;
}

std::string writeInput(const char *name, const uint8_t *data, size_t size)
{
    std::string path = scratchFolder() + name;
    if (!testsupport::writeFile(path, data, size))
        std::abort();
    return path;
}

void startFileSystem()
{
    // Static because the file system keeps using memoryBlock after init; it is sized only after
    // znFsComputeSize fills memorySize.
    static std::vector<uint8_t> block;
    ZnFsConfig config{64, 2, 64, 64, 95, 0, nullptr};
    if (!znFsComputeSize(&config))
        std::abort();
    block.assign((size_t)config.memorySize, 0);
    config.memoryBlock = block.data();
    if (!znFsInit(&config))
        std::abort();
    // The empty name puts the data root at the scratch folder, then every folder index below
    // DATA_FOLDER_ROOT at that root.
    setStartDirectory(scratchFolder().c_str());
    setDataFolder("", DATA_FOLDER_ROOT);
    for (int i = 0; i < DATA_FOLDER_ROOT; i++)
        setDataFolder("", i);
}

void startNullRaster()
{
    static std::vector<uint8_t> block;
    // Both GL tables go in before the raster memory is sized and initialised.
    rasterGlInstall(nullRasterGl());
    rasterListGlInstall(nullListGl());
    RasterConfig config{};
    config.textures = 16;
    config.textureUnits = 2;
    config.lists = 256;
    config.lists2D = 16;
    config.vertexMemory = 1 << 20;
    if (!znRasterMemorySize(&config))
        std::abort();
    block.assign((size_t)config.memorySize, 0);
    config.memoryBase = block.data();
    if (!znRasterInit(&config))
        std::abort();
}

} // namespace fuzz
