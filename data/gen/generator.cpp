/*
 * Turns a folder of source files into the data set. readSources loads every regular file under the
 * folder in sorted path order. buildDataSet first parses every source whose extension some pass
 * knows, then runs the PASSES table one pass at a time, each pass visiting every source of its
 * extension in source order. A compiler can therefore use anything built by an earlier pass; the
 * three .mesh passes, for example, run textures, then materials, then meshes over the same
 * documents. .txt sources are never parsed and are stored as scroll texts straight away, and the
 * finished set is checked before buildDataSet returns whether Diagnostics recorded no error.
 */
#include "data/gen/generator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/gen/checker.h"
#include "data/gen/compile.h"

namespace datagen {

namespace {

// The limit the message "at most 15 characters" below refers to.
constexpr size_t TEXT_NAME_MAX = 15;

// Only a dot after the last slash counts: "a/b.c/file" gives "", "x.tar.gz" gives ".gz", and a
// path with no dot gives "".
std::string extensionOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot);
}

// For example "texts/intro.txt" gives "intro".
std::string stemOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

using Compiler = void (*)(const Document &, Context &);

// The passes in order: what a later source refers to is built first.
const std::vector<std::pair<std::string, Compiler>> PASSES = {
    {".glyphs", compileGlyphs},  {".pictures", compilePictures},  {".mesh", compileTextures},
    {".mesh", compileMaterials}, {".mesh", compileMeshes},         {".anim", compileAnims},
    {".mask", compileMasks},     {".snd", compileSounds},          {".tune", compileTunes},
    {".rec", compileRecordings}, {".kind", compileKinds},          {".blockset", compileBlockSets},
    {".lvl", compileLevels},     {".road", compileRoad},
};

} // namespace

// Any error during the walk ends the loop and fails the whole read. Sorting the paths makes the
// order of messages and of compilation independent of how the directory lists its entries.
bool readSources(const std::string &folder, std::vector<SourceFile> &out, Diagnostics &diag)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec))
            paths.push_back(it->path().string());
    if (ec) {
        diag.error(Origin{folder, 0}, "cannot read the source folder");
        return false;
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string &path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A file that cannot be opened leaves the stream failed without eof, so it is reported
        // here.
        if (!in.good() && !in.eof()) {
            diag.error(Origin{path, 0}, "cannot read the source");
            return false;
        }
        out.push_back(SourceFile{path, text.str()});
    }
    return true;
}

bool buildDataSet(const std::vector<SourceFile> &sources, DataSet &set, Diagnostics &diag)
{
    Context ctx{set, diag, {}, {}, {}, {}, {}};
    // Runs before any source is compiled, so clashes in the registered lists are reported whatever
    // the sources hold.
    checkControllerHashes(diag);
    std::map<std::string, Document> docs;
    for (const SourceFile &src : sources) {
        std::string ext = extensionOf(src.path);
        if (ext == ".txt") {
            std::string name = stemOf(src.path);
            if (!isPlainName(name) || name.size() > TEXT_NAME_MAX)
                diag.error(Origin{src.path, 0}, "a text's name has at most 15 characters");
            else if (set.texts.count(name) != 0)
                diag.error(Origin{src.path, 0}, "text '" + name + "' is defined twice");
            else
                compileText(src.path, name, src.text, ctx);
            continue;
        }
        // An unknown extension is reported but the loop goes on, so every such source appears in
        // one run; diag.ok() still fails the build at the end.
        bool known = std::any_of(PASSES.begin(), PASSES.end(), [&](const auto &p) { return p.first == ext; });
        if (!known) {
            diag.error(Origin{src.path, 0}, "no source kind has the extension '" + ext + "'");
            continue;
        }
        parseDocument(src.path, src.text, docs[src.path], diag);
    }
    // The outer loop is over passes, so every source of one pass is compiled before any source of
    // the next. A .mesh document is compiled once by each of its three passes.
    for (const auto &[ext, compile] : PASSES)
        for (const SourceFile &src : sources)
            if (extensionOf(src.path) == ext)
                compile(docs[src.path], ctx);
    checkDataSet(set, diag);
    return diag.ok();
}

void compileText(const std::string &file, const std::string &name, const std::string &text, Context &ctx)
{
    ctx.set.texts[name] = Origin{file, 1};
    ctx.set.add(FOLDER_ENTITIES, "scroll/", name + ".txt", Bytes(text.begin(), text.end()), Origin{file, 1});
}

} // namespace datagen
