// The data build: every source under a folder compiled into the data set
// and checked. The controller lists and the kinds (some register their own
// controllers) must be registered first: the generator resolves controller
// names against them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/gen/dataset.h"

namespace datagen {

// A source file: its path as messages show it, and its text.
struct SourceFile {
    std::string path;
    std::string text;
};

// Reads every file under folder, sorted by path; false with a message when
// one cannot be read.
bool readSources(const std::string &folder, std::vector<SourceFile> &out, Diagnostics &diag);
// Compiles the sources (by their extensions: .glyphs, .pictures, .mesh,
// .anim, .mask, .snd, .tune, .rec, .txt, .kind, .blockset, .lvl, .road) and checks
// the set; true when no problem was found.
bool buildDataSet(const std::vector<SourceFile> &sources, DataSet &set, Diagnostics &diag);

} // namespace datagen
