// A recording GL table for the rasteriser: every entry notes its name (and
// its first argument when that is a number or an enumerant) and then calls
// the same entry of a real table, or nothing when there is none. Install
// it with rasterGlInstall to count what a rasteriser call really sends.
#pragma once

#include <string>
#include <vector>

#include "raster/raster_gl.h"

namespace testsupport {

struct GlCall {
    std::string name; // the table member, e.g. "Enable"
    long arg;         // first argument, 0 when it has none
};

// A table forwarding to real (null: record only; entries then return 0).
// Extension entries missing from real stay null, so presence tests agree.
RasterGl *glRecorderTable(const RasterGl *real);
void glRecorderClear();
const std::vector<GlCall> &glRecorderCalls();
// Calls of one entry since the last clear; with arg, only those whose first
// argument was arg.
int glRecorderCount(const char *name);
int glRecorderCount(const char *name, long arg);

} // namespace testsupport
