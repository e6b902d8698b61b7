// Block sets: the visible blocks of a level grid and their collision
// shapes, each a scene of the mesh sources.
//
//   [blocks NAME]                cellSize = 400
//   block NAME SCENE [COLSCENE]  block 0, 1, ... in order; the collision
//                                shape is the scene itself when not given
//   group NAME FIRST COUNT       a named run of blocks
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "data/gen/compile.h"
#include "level/block_file_writer.h"

namespace datagen {

namespace {

constexpr int MAX_BLOCKS = 1023;
constexpr int MAX_GROUPS = 100;
constexpr size_t BLOCK_NAME_MAX = 30;

// A library scene: the first object of each named scene under the block's name.
void library(const std::vector<std::pair<std::string, std::string>> &blocks, Context &ctx, scenewriter::Scene &out)
{
    std::set<std::string> materials;
    for (const auto &[name, scene] : blocks) {
        const scenewriter::Scene &source = ctx.scenes.at(scene);
        scenewriter::Chain chain = source.objects.front();
        chain.top.name = name;
        out.objects.push_back(chain);
        for (const scenewriter::Material &m : source.materials)
            if (materials.insert(m.name).second)
                out.materials.push_back(m);
    }
}

// A collision shape's triangles as strips of one triangle each, winding
// kept. The map colliders sort the faces of strips into ground, wall and
// roof by their slope; the faces of a list count in every class, so that
// a wall run into would stop the runner as a roof too.
void asStrips(scenewriter::Object &shape)
{
    std::vector<scenewriter::Group> strips;
    for (const scenewriter::Group &g : shape.mesh) {
        if (g.type != scenewriter::PRIM_TRIANGLES) {
            strips.push_back(g);
            continue;
        }
        for (size_t k = 0; k + 2 < g.vertices.size(); k += 3) {
            scenewriter::Group one;
            one.type = scenewriter::PRIM_STRIP;
            one.material = g.material;
            one.vertices.assign(g.vertices.begin() + (std::ptrdiff_t)k, g.vertices.begin() + (std::ptrdiff_t)k + 3);
            strips.push_back(std::move(one));
        }
    }
    shape.mesh = std::move(strips);
}

void buildBlocks(const Document &doc, const Section &s, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    blockfile::BlocksFile file;
    file.name = s.args[0];
    if (const Entry *e = s.find("cellSize"); e != nullptr) {
        double size;
        if (!reader.number(*e, size) || size < 1) {
            reader.fail(e->line, "a cell size is at least 1");
            return;
        }
        file.cellSize = (float)size;
        file.inverseCellSize = (float)(1.0 / size);
    }
    std::vector<std::pair<std::string, std::string>> visible, collision;
    for (const RawLine &l : s.lines) {
        std::vector<std::string> w = splitWords(l.text);
        if (w.size() >= 3 && w.size() <= 4 && w[0] == "block") {
            bool known = ctx.scenes.count(w[2]) != 0 && (w.size() == 3 || ctx.scenes.count(w[3]) != 0);
            if (!known || w[1].size() + 3 > BLOCK_NAME_MAX) {
                reader.fail(l.line, known ? "a block name has at most 27 characters" : "a block names scenes of the mesh sources");
                continue;
            }
            visible.push_back({w[1], w[2]});
            collision.push_back({"col" + w[1], w.size() == 4 ? w[3] : w[2]});
        } else if (w.size() == 4 && w[0] == "group") {
            int64_t first, count;
            if (!parseInteger(w[2], first) || !parseInteger(w[3], count) || first < 0 || count < 1 ||
                first + count > MAX_BLOCKS || w[1].size() > 30) {
                reader.fail(l.line, "a group is 'group NAME FIRST COUNT' within the blocks");
                continue;
            }
            blockfile::Group g;
            g.name = w[1];
            g.firstBlock = (int32_t)first;
            g.blockCount = (int32_t)count;
            file.groups.push_back(g);
        } else {
            reader.fail(l.line, "expected 'block NAME SCENE [COLSCENE]' or 'group NAME FIRST COUNT'");
        }
    }
    if (visible.empty() || visible.size() > MAX_BLOCKS || file.groups.size() > MAX_GROUPS) {
        reader.fail(s.line, "a block set holds 1 to 1023 blocks and at most 100 groups");
        return;
    }
    file.blockCount = (int32_t)visible.size();
    scenewriter::Scene one, two;
    library(visible, ctx, one);
    library(collision, ctx, two);
    for (scenewriter::Chain &c : two.objects)
        asStrips(c.top);
    file.library1 = scenewriter::writeScene(one);
    file.library2 = scenewriter::writeScene(two);
    if (ctx.set.blocks.count(file.name) != 0) {
        reader.fail(s.line, "block set '" + file.name + "' is defined twice");
        return;
    }
    ctx.set.blocks[file.name] = BlocksFacts{file.cellSize, doc.at(s.line)};
    ctx.set.add(FOLDER_LEVELS, "", file.name + ".blocks", blockfile::writeBlocks(file), doc.at(s.line));
}

} // namespace

void compileBlockSets(const Document &doc, Context &ctx)
{
    for (const Section &s : doc.sections) {
        if (s.name != "blocks" || s.args.size() != 1 || !isPlainName(s.args[0]) || s.args[0].size() > 23) {
            ctx.diag.error(doc.at(s.line), "expected '[blocks NAME]' with a plain name of at most 23 characters");
            continue;
        }
        buildBlocks(doc, s, ctx);
    }
}

} // namespace datagen
