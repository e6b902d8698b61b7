// The compilers of the source kinds, each turning one parsed source into
// files and facts of the data set, and the state they share.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/gen/dataset.h"
#include "data/gen/source.h"
#include "engine/scene_writer.h"

namespace datagen {

// A dot font: rows of each glyph from the top, 'X' a lit dot. A glyph has
// `height` rows down to the baseline, or `descent` more below it for the
// letters that descend (g, p, q, y); either way its lit rows span at most
// `height` rows.
struct GlyphFont {
    int width = 0, height = 0, descent = 0;
    std::map<int, std::vector<std::string>> glyphs; // by character code
    Origin origin;
};

struct Context {
    DataSet &set;
    Diagnostics &diag;
    std::map<std::string, GlyphFont> fonts;
    std::map<std::string, std::string> textures; // texture file by texture name
    std::map<std::string, scenewriter::Material> materials;
    // Of each textured material: the world units one copy of its texture
    // spans on a face.
    std::map<std::string, double> textureRepeats;
    std::map<std::string, scenewriter::Scene> scenes; // built scenes, for block sets
};

void compileGlyphs(const Document &doc, Context &ctx);
void compilePictures(const Document &doc, Context &ctx);
// Textures of the mesh sources ([texture NAME] sections), before their
// materials.
void compileTextures(const Document &doc, Context &ctx);
// Materials first (every mesh source), then the scenes.
void compileMaterials(const Document &doc, Context &ctx);
void compileMeshes(const Document &doc, Context &ctx);
void compileAnims(const Document &doc, Context &ctx);
void compileMasks(const Document &doc, Context &ctx);
void compileKinds(const Document &doc, Context &ctx);
void compileLevels(const Document &doc, Context &ctx);
// The road's levels and their own configurations, from its rules (road.cpp).
void compileRoad(const Document &doc, Context &ctx);
void compileBlockSets(const Document &doc, Context &ctx);
void compileRecordings(const Document &doc, Context &ctx);
void compileSounds(const Document &doc, Context &ctx);
void compileTunes(const Document &doc, Context &ctx);
// A scroll text: the file's bytes as they are.
void compileText(const std::string &file, const std::string &name, const std::string &text, Context &ctx);

// A well-mixed value in [0, 1) of a 32-bit word.
double unitHash(uint32_t x);

// An uncompressed 24-bit TGA of a grey square picture given top row first.
Bytes greyTga(const std::vector<uint8_t> &pixels, int size);

// The id of a registered controller in a family, by name or by number;
// an unknown name is reported at the entry.
bool resolveController(ValueReader &reader, const Entry &e, int family, uint16_t &id);
// Reports controllers of one family whose names share a name hash.
void checkControllerHashes(Diagnostics &diag);

} // namespace datagen
