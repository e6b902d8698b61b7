/*
 * Collects the generated files and writes them to disk, and maps between kind ids and the kind
 * names used as folder names and configuration keys. DataSet::add appends files in call order, and
 * find scans them in that order. writeDataSet later writes them in the same order: archived files
 * go under the data folder's subfolder for their folder id, and FOLDER_ROOT files go into the root
 * folder. kindName and kindId treat the level kind apart from the kind format table, because it
 * has no format.
 */
#include "data/gen/dataset.h"

#include "entity/entity.h"
#include "kinds/kind_formats.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace datagen {

namespace {

// Subfolders of the data tree, by data folder id.
const char *folderPath(int folder)
{
    // FOLDER_ROOT and any unlisted id give "". writeDataSet sends FOLDER_ROOT files to the root
    // folder, so only an unlisted id ends up directly under the data folder plus its subfolder.
    switch (folder) {
    case FOLDER_LEVELS: return "levels/";
    case FOLDER_PICTURES: return "pictures/";
    case FOLDER_MESHES: return "meshes/";
    case FOLDER_ANIMS: return "anims/";
    case FOLDER_ENTITIES: return "entities/";
    case FOLDER_BLOCKS: return "blocks/";
    case FOLDER_MASKS: return "masks/";
    case FOLDER_SOUNDS: return "sounds/";
    case FOLDER_DEMOS: return "demos/";
    case FOLDER_FONTS: return "fonts/";
    default: return "";
    }
}

} // namespace

void DataSet::add(int folder, const std::string &subfolder, const std::string &name, Bytes bytes,
                  const Origin &origin)
{
    files.push_back(OutputFile{folder, subfolder, name, std::move(bytes), origin});
}

// Returns the first file in insertion order whose full base name, extension included, matches. The
// pointer points into files, so it goes stale when a later add makes the vector reallocate.
const OutputFile *DataSet::find(const std::string &name) const
{
    for (const OutputFile &f : files)
        if (f.name == name)
            return &f;
    return nullptr;
}

// For example "level042" matches, while "level42" (seven characters) and "levelA42" do not.
bool isGameLevelName(const std::string &name)
{
    return name.size() == 8 && name.compare(0, 5, "level") == 0 &&
           std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// For example ("level003", "intro") gives "intro" and ("test", "test") gives "test.script". An
// empty script stays empty, which means the level has none.
std::string levelScriptName(const std::string &level, const std::string &script)
{
    if (script.empty())
        return "";
    return isGameLevelName(level) ? script : script + ".script";
}

std::string configKey(int kind, const std::string &name)
{
    // For example "explosion/bexplos". An id that names no kind gives "/" followed by the name.
    return kindName(kind) + "/" + name;
}

// A kind's folder name is its format's name; the level kind, whose file has
// a writer of its own, has no format.
constexpr const char *LEVEL_KIND_NAME = "level";

std::string kindName(int kind)
{
    if (kind == KIND_LEVEL)
        return LEVEL_KIND_NAME;
    // A negative id is turned away before the cast to uint32_t, which would otherwise make -1 a
    // huge id.
    const KindFormat *format = kind >= 0 ? findKindFormat((uint32_t)kind) : nullptr;
    return format != nullptr ? format->name : "";
}

int kindId(const std::string &name)
{
    if (name == LEVEL_KIND_NAME)
        return KIND_LEVEL;
    const KindFormat *format = findKindFormatByName(name.c_str());
    return format != nullptr ? (int)format->id : -1;
}

bool writeDataSet(const DataSet &set, const std::string &dataFolder, const std::string &rootFolder,
                  Diagnostics &diag)
{
    namespace fs = std::filesystem;
    // The directory error is not checked on its own; a folder that could not be made shows up as
    // the fopen failure below. Writing stops at the first file that fails, and files already
    // written stay on disk.
    for (const OutputFile &f : set.files) {
        fs::path dir = f.folder == FOLDER_ROOT ? fs::path(rootFolder)
                                               : fs::path(dataFolder) / folderPath(f.folder) / f.subfolder;
        std::error_code ec;
        fs::create_directories(dir, ec);
        fs::path path = dir / f.name;
        FILE *out = std::fopen(path.c_str(), "wb");
        bool ok = out != nullptr && std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) == f.bytes.size();
        // fclose is checked as well, because buffered bytes are only flushed there and the flush
        // can fail.
        if (out != nullptr && std::fclose(out) != 0)
            ok = false;
        if (!ok) {
            diag.error(f.origin, "cannot write " + path.string());
            return false;
        }
    }
    return true;
}

} // namespace datagen
