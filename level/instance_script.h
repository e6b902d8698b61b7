// Instance scripts: a level's ".script" file (versions up to 269, the older
// records converted) into the level's instance table and script descriptor,
// and the header the ".script", ".blocks" and ".mapblock" files share.
#pragma once

#include <cstdint>

#include "level/level.h"

struct ZnFile;

constexpr int LEVEL_DATA_HEADER_BYTES = 12;
constexpr uint32_t SCRIPT_VERSION = 269;
constexpr int SCRIPT_DESCRIPTOR_BYTES = 40;
constexpr int SCRIPT_RECORD_BYTES = 160;     // version 268 and 269
constexpr int SCRIPT_OLD_RECORD_BYTES = 176; // versions 266 and 267

// Loads levels-folder <name> with the extension ".script" into the current
// level's table; 1 on success, 0 for a null or path-like name, a file that
// does not open, a wrong header, a version above 269 or a file that ends
// before its records (nothing in the table changed then).
int loadScript(const char *name);
// Reads the current-version records after the descriptor; 1, or 0 when the
// file ends before them.
int readScriptRecords(ZnFile *file);
