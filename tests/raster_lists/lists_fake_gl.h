// Recording GL tables for the list code without a context: every entry of
// the rasteriser's table and of the list table notes its name and numeric
// arguments in one ordered log. Names from GenLists and GenBuffersARB count
// up from a settable start; AllocateMemoryNV hands out a test block up to a
// settable limit (0: the entries are null, as on this host).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "raster/raster.h"
#include "raster/raster_local.h"
#include "raster/vertex_lists_local.h"

namespace liststest {

struct Call {
    std::string name;
    std::vector<double> args;
};

struct FakeGl {
    std::vector<Call> log;
    GLuint nextList = 1;
    GLuint nextBuffer = 1;
    int64_t rangeLimit = 0; // largest block AllocateMemoryNV gives
    std::vector<uint8_t> rangeBlock;
    std::vector<int64_t> allocTries;
    std::vector<std::vector<uint8_t>> bufferData; // by buffer name
};

inline FakeGl &fake()
{
    static FakeGl state;
    return state;
}

template <typename T>
void addArg(std::vector<double> &args, T value)
{
    if constexpr (std::is_arithmetic_v<T>)
        args.push_back((double)value);
}

template <typename R, typename... A>
R record(const char *name, std::tuple<A...> args)
{
    Call call{name, {}};
    std::apply([&](auto... a) { (addArg(call.args, a), ...); }, args);
    fake().log.push_back(call);
    if constexpr (!std::is_void_v<R>)
        return R{};
}

inline int count(const char *name)
{
    int n = 0;
    for (const Call &c : fake().log)
        n += c.name == name;
    return n;
}

inline int count(const char *name, double arg0)
{
    int n = 0;
    for (const Call &c : fake().log)
        n += c.name == name && !c.args.empty() && c.args[0] == arg0;
    return n;
}

// Position of the first call of name at or after from; -1 when none.
inline int find(const char *name, int from = 0)
{
    const auto &log = fake().log;
    for (int i = from; i < (int)log.size(); i++)
        if (log[i].name == name)
            return i;
    return -1;
}

inline RasterGl *fakeRasterGl()
{
    static RasterGl table;
#define FAKE_ENTRY(ret, name, params, args) \
    table.name = [] params -> ret { return record<ret>(#name, std::make_tuple args); };
    RASTER_GL_CORE(FAKE_ENTRY)
    RASTER_GL_EXT(FAKE_ENTRY)
#undef FAKE_ENTRY
    table.GetString = [](GLenum) -> const GLubyte * { return nullptr; };
    table.GetError = []() -> GLenum { return GL_NO_ERROR; };
    table.GetFloatv = [](GLenum pname, GLfloat *out) {
        record<void>("GetFloatv", std::make_tuple(pname));
        for (int i = 0; i < 16; i++)
            out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    };
    table.GetIntegerv = [](GLenum pname, GLint *out) {
        record<void>("GetIntegerv", std::make_tuple(pname));
        *out = 0;
    };
    table.GenBuffersARB = [](GLsizei n, GLuint *names) {
        record<void>("GenBuffersARB", std::make_tuple(n));
        for (int i = 0; i < n; i++)
            names[i] = fake().nextBuffer++;
    };
    table.BufferDataARB = [](GLenum target, GLsizeiptrARB size, const void *data, GLenum usage) {
        record<void>("BufferDataARB", std::make_tuple(target, (double)size, usage));
        auto &buffers = fake().bufferData;
        buffers.emplace_back((const uint8_t *)data, (const uint8_t *)data + size);
    };
    return &table;
}

inline RasterListGl *fakeListGl()
{
    static RasterListGl table;
#define FAKE_ENTRY(ret, name, params, args) \
    table.name = [] params -> ret { return record<ret>(#name, std::make_tuple args); };
    RASTER_LIST_GL_CORE(FAKE_ENTRY)
    RASTER_LIST_GL_EXT(FAKE_ENTRY)
#undef FAKE_ENTRY
    table.GenLists = [](GLsizei range) -> GLuint {
        record<void>("GenLists", std::make_tuple(range));
        GLuint name = fake().nextList;
        fake().nextList += (GLuint)range;
        return name;
    };
    if (fake().rangeLimit > 0) {
        table.AllocateMemoryNV = [](GLsizei size, GLfloat read, GLfloat write, GLfloat priority) -> void * {
            record<void>("AllocateMemoryNV", std::make_tuple(size, read, write, priority));
            fake().allocTries.push_back(size);
            if (size > fake().rangeLimit)
                return nullptr;
            fake().rangeBlock.assign((size_t)size, 0xEE);
            return fake().rangeBlock.data();
        };
    } else {
        table.AllocateMemoryNV = nullptr;
        table.FreeMemoryNV = nullptr;
        table.VertexArrayRangeNV = nullptr;
    }
    return &table;
}

// A rasteriser started on its own block with the fake tables installed
// and no context: lists counts as given, 4 texture units.
class FakeRasterTest : public ::testing::Test {
protected:
    void SetUp() override { startRaster(12, 4); }
    void TearDown() override
    {
        znRasterShutdown();
        rasterGlInstall(nullptr);
        rasterListGlInstall(nullptr);
    }

    void startRaster(int lists, int lists2D, int vertexMemory = 0, int64_t rangeLimit = 0)
    {
        fake() = FakeGl{};
        fake().rangeLimit = rangeLimit;
        rasterGlInstall(fakeRasterGl());
        rasterListGlInstall(fakeListGl());
        RasterConfig config{};
        config.textures = 4;
        config.textureUnits = 4;
        config.lists = lists;
        config.lists2D = lists2D;
        config.vertexMemory = vertexMemory;
        ASSERT_EQ(znRasterMemorySize(&config), 1);
        block_.assign((size_t)config.memorySize, 0);
        config.memoryBase = block_.data();
        ASSERT_EQ(znRasterInit(&config), 1);
        fake().log.clear();
    }

    // Puts the rasteriser on a render path with hw hardware units and
    // fills the draw tables for it.
    void usePath(int path, int hw)
    {
        rasterState.renderPath = path;
        rasterState.info.caps = (rasterState.info.caps & ~(7u << RASTER_CAPS_UNITS_SHIFT)) |
                                (uint32_t)hw << RASTER_CAPS_UNITS_SHIFT;
        znSelectListDrawPaths();
    }

    // Sets the list mode through the state codes.
    void useMode(int mode)
    {
        static const int codes[] = {ZN_COMMAND_LISTS, ZN_DISPLAY_LISTS, ZN_VERTEX_ARRAY_LISTS, -1, ZN_NO_LISTS};
        if (mode == ZN_LIST_MODE_UPLOADED) {
            rasterState.modeWord = (rasterState.modeWord & ~(7u << 2)) | 3u << 2;
            return;
        }
        znEnable(codes[mode]);
    }

    std::vector<uint8_t> block_;
};

// Records n vertices with the given attributes into block; the list index.
struct Recorded {
    std::vector<uint8_t> block;
    int list = -1;
};

inline Recorded recordTriangles(int n, int units, bool colour, bool normal, int upload = 1, float z = 0.0f)
{
    Recorded r;
    r.block.assign((size_t)n * (20 + 8 * units), 0);
    r.list = znBeginList(r.block.data(), n, upload);
    for (int i = 0; i < n; i++) {
        if (colour)
            znColor4ub(255, 10 * i, 20, 30);
        if (normal)
            znNormal3f(0.0f, 0.0f, 1.0f);
        for (int u = 0; u < units; u++)
            znTexCoord2f(u, 0.25f * u + i, 0.5f * u);
        znVertex3f((float)i, (float)(i % 3), z);
    }
    znEndList();
    return r;
}

} // namespace liststest
