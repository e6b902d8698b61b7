// A brick-breaker level of our own making for the play-through and the
// benchmark: the first level's source (its camera, bar, music, parked
// records and exits) under another name with another brick grid and extra
// instance lines, compiled by the data build with the rest of the sources
// and its files written into the game's data folders as plain files.
// The game must be started (the data build resolves names against its
// registered controllers and kinds).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data/gen/generator.h"
#include "entity/entity_lib.h"

namespace gametest {

// The source text: level000's with the name, map block and grid replaced
// (grid: 22 rows of 15 cells) and `extraLines` (instance lines, each ending
// in a newline) added to its instances.
inline std::string roadLevelSource(const std::string &name, const std::vector<std::string> &grid,
                                   const std::string &extraLines)
{
    std::ifstream road(DROVEK_SOURCE_DIR "/data/src/levels/level000.lvl");
    std::string text((std::istreambuf_iterator<char>(road)), std::istreambuf_iterator<char>());
    std::string source;
    std::istringstream lines(text);
    std::string line;
    bool inGrid = false;
    size_t row = 0;
    while (std::getline(lines, line)) {
        if (line == "[level level000]")
            line = "[level " + name + "]";
        else if (line.rfind("mapblock = ", 0) == 0)
            line = "mapblock = " + name;
        else if (line == "[grid]") {
            inGrid = true;
            source += extraLines; // the section before the grid holds the instances
        } else if (inGrid && line.size() == 15 && line[0] != '#') {
            line = row < grid.size() ? grid[row] : "...............";
            row++;
        }
        source += line + "\n";
    }
    return source;
}

// Builds the data set with the level added and writes the level's own
// files (name.*) under the data folders; the count of files written, 0
// with the first problem in *error.
inline int writeRoadLevel(const std::string &name, const std::string &source, std::string *error)
{
    std::vector<datagen::SourceFile> sources;
    datagen::Diagnostics diag;
    datagen::DataSet set;
    if (!datagen::readSources(DROVEK_SOURCE_DIR "/data/src", sources, diag)) {
        *error = diag.errors.empty() ? "no sources" : diag.errors.front();
        return 0;
    }
    sources.push_back({"test/" + name + ".lvl", source});
    if (!datagen::buildDataSet(sources, set, diag)) {
        *error = diag.errors.empty() ? "the build failed" : diag.errors.front();
        return 0;
    }
    int written = 0;
    for (const datagen::OutputFile &f : set.files) {
        if (f.name.rfind(name + ".", 0) != 0)
            continue;
        std::filesystem::path path = std::filesystem::path(getDataFolder(f.folder, 1)) / f.subfolder / f.name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write((const char *)f.bytes.data(), (std::streamsize)f.bytes.size());
        written += out.good() ? 1 : 0;
    }
    return written;
}

} // namespace gametest
