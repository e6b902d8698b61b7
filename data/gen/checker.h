// The data set's checker: every name a file gives resolves to a file of
// the set, the archive's limits hold (1024 members, unique base names
// whose hashes differ), and each level fits the pools it loads into.
#pragma once

#include "data/gen/dataset.h"

namespace datagen {

// The per-level pools as the game sizes them.
struct PoolLimits {
    int scenes = 192;
    int materials = 64;
    int sequences = 16;
    int keyframes = 64;
    int keyBytes = 4096;
    int masks = 4;
    int samples = 64;
    int recordingSets = 2;
    int recordingBytes = 25600;
    int vertexLists = 400;
    int64_t vertexBytes = 2252800;
};

constexpr int ARCHIVE_MEMBERS_MAX = 1024;

// Reports every problem at the source line it comes from.
void checkDataSet(const DataSet &set, Diagnostics &diag, const PoolLimits &limits = PoolLimits());

} // namespace datagen
