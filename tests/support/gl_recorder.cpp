// The recording GL table.
#include "support/gl_recorder.h"

#include <cstring>
#include <type_traits>

namespace testsupport {

namespace {

// State shared by every record entry: the call log, a copy of the real table, whether there was
// one, and the single table that is handed out.
std::vector<GlCall> calls;
RasterGl realTable;
bool haveReal;
RasterGl recordTable;

// Integers and enumerants become long, floats are truncated toward zero, and pointers and anything
// else become 0.
template <typename T>
long numberOf(T value)
{
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return (long)value;
    else if constexpr (std::is_floating_point_v<T>)
        return (long)value;
    else
        return 0;
}

void noteArgs()
{
}

// Only the first argument is kept; an entry without arguments keeps the 0 set when its call was
// pushed.
template <typename First, typename... Rest>
void noteArgs(First first, Rest...)
{
    calls.back().arg = numberOf(first);
}

template <typename R>
R nothing()
{
    if constexpr (std::is_void_v<R>)
        return;
    else
        return R();
}

// Each entry logs its call before forwarding, so calls are counted even when no real entry exists.
#define RECORD_ENTRY(ret, name, params, args)                                                                     \
    ret APIENTRY record##name params                                                                              \
    {                                                                                                             \
        calls.push_back(GlCall{#name, 0});                                                                        \
        noteArgs args;                                                                                            \
        if (!haveReal || !realTable.name)                                                                         \
            return nothing<ret>();                                                                                \
        return realTable.name args;                                                                               \
    }

RASTER_GL_CORE(RECORD_ENTRY)
RASTER_GL_EXT(RECORD_ENTRY)

#undef RECORD_ENTRY

} // namespace

RasterGl *glRecorderTable(const RasterGl *real)
{
    haveReal = real != nullptr;
    if (real)
        realTable = *real;
#define CORE_SLOT(ret, name, params, args) recordTable.name = record##name;
// An extension slot is null when real lacks it, so presence checks see the same as they would on
// real.
#define EXT_SLOT(ret, name, params, args) recordTable.name = (!real || real->name) ? record##name : nullptr;
    RASTER_GL_CORE(CORE_SLOT)
    RASTER_GL_EXT(EXT_SLOT)
#undef CORE_SLOT
#undef EXT_SLOT
    calls.clear();
    return &recordTable;
}

void glRecorderClear()
{
    calls.clear();
}

const std::vector<GlCall> &glRecorderCalls()
{
    return calls;
}

int glRecorderCount(const char *name)
{
    int n = 0;
    for (const GlCall &call : calls)
        n += call.name == name;
    return n;
}

int glRecorderCount(const char *name, long arg)
{
    int n = 0;
    for (const GlCall &call : calls)
        n += call.name == name && call.arg == arg;
    return n;
}

} // namespace testsupport
