// The generator and its checker on small sources: each broken source is
// refused at its file and line with the reason, and a brick grid becomes
// its instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "controllers/controllers.h"
#include "data/gen/checker.h"
#include "data/gen/generator.h"
#include "entity/entity_lib.h"
#include "fs/crc.h"
#include "kinds/character.h"
#include "kinds/kind_formats.h"
#include "kinds/kinds.h"
#include "entity/entity.h"
#include "level/level.h"

namespace {

using datagen::DataSet;
using datagen::Diagnostics;
using datagen::SourceFile;

// The controller lists and kinds registered once, as make_data registers them.
void registerControllers()
{
    static std::vector<uint8_t> arena;
    if (!arena.empty())
        return;
    crcInit();
    EntityLibConfig config{};
    setEntityLibDefaults(&config);
    ASSERT_TRUE(sizeEntityLibStage1(&config));
    arena.assign(config.stage1Size, 0);
    uint8_t *cursor = arena.data();
    ASSERT_TRUE(initEntityLibStage1(&config, 0, &cursor));
    registerAllControllers();
    registerEntityKinds();
}

// The sources every case builds on: the marker meshes and start-up sounds
// the built-in defaults name (the 3D font left out, for speed).
std::vector<SourceFile> baseSources()
{
    std::vector<SourceFile> all, base;
    Diagnostics diag;
    datagen::readSources(DROVEK_SOURCE_DIR "/data/src", all, diag);
    for (const SourceFile &s : all)
        if ((s.path.find("/meshes/") != std::string::npos && s.path.find("font3d") == std::string::npos) ||
            s.path.find("start.snd") != std::string::npos)
            base.push_back(s);
    return base;
}

class Generator : public ::testing::Test {
protected:
    void SetUp() override { registerControllers(); }

    bool build(const std::vector<SourceFile> &extra)
    {
        std::vector<SourceFile> sources = baseSources();
        sources.insert(sources.end(), extra.begin(), extra.end());
        set = DataSet();
        diag = Diagnostics();
        return datagen::buildDataSet(sources, set, diag);
    }

    std::string errors() const
    {
        std::string all;
        for (const std::string &e : diag.errors)
            all += e + "\n";
        return all;
    }

    // A level source, and the error its build gives (nullptr: it builds).
    struct LevelCase {
        std::string level;
        const char *expected;
    };

    // Builds each level source (as l.lvl) with the kinds (as k.kind).
    void expectLevels(const std::string &kinds, const std::vector<LevelCase> &cases)
    {
        for (const LevelCase &c : cases) {
            bool built = build({{"k.kind", kinds}, {"l.lvl", c.level}});
            if (c.expected == nullptr) {
                EXPECT_TRUE(built) << c.level << errors();
                continue;
            }
            EXPECT_FALSE(built) << c.level;
            EXPECT_NE(errors().find(c.expected), std::string::npos) << "expected: " << c.expected << "\ngot:\n"
                                                                    << errors();
        }
    }

    DataSet set;
    Diagnostics diag;
};

TEST(KindFormats, EveryFormatIsFoundByIdAndNameUnderItsFolderName)
{
    ASSERT_GT(kindFormatCount(), 0);
    for (int i = 0; i < kindFormatCount(); ++i) {
        const KindFormat *f = kindFormatAt(i);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(findKindFormat(f->id), f);
        EXPECT_EQ(findKindFormatByName(f->name), f);
        // The data set's folder of the kind is the format's name.
        EXPECT_EQ(datagen::kindName(f->id), f->name);
        EXPECT_EQ(datagen::kindId(f->name), (int)f->id);
    }
    EXPECT_EQ(kindFormatAt(kindFormatCount()), nullptr);
    EXPECT_EQ(findKindFormat(KIND_LEVEL), nullptr); // the level's file has its own writer
    EXPECT_EQ(findKindFormatByName("dragon"), nullptr);
    EXPECT_EQ(findKindFormatByName(nullptr), nullptr);
}

TEST_F(Generator, TheBaseSourcesBuild)
{
    EXPECT_TRUE(build({})) << errors();
}

TEST_F(Generator, BrokenSourcesAreRefusedAtTheirLine)
{
    struct Case {
        const char *path;
        const char *text;
        const char *expected;
    };
    std::string grid21 = "[level l1]\n[grid]\n";
    for (int r = 0; r < 21; ++r)
        grid21 += "...............\n";
    std::string shortRow = "[level l1]\n[grid]\n..............\n";
    for (int r = 0; r < 21; ++r)
        shortRow += "...............\n";
    const Case cases[] = {
        {"k.kind", "[config a explosion]\nmindId = MIND_NOPE\n", "k.kind:2: no mind controller named 'MIND_NOPE'"},
        {"k.kind", "[config a explosion]\n[object]\nscene = nothing\n", "k.kind:2: no scene 'nothing'"},
        {"k.kind", "[config a explosion]\n[object]\n[anim]\nanim = walk\n", "k.kind:3: no animation 'walk'"},
        {"k.kind", "[config a explosion]\n[object]\n[anim]\nsound = boom\n", "k.kind:3: no sound 'boom'"},
        {"k.kind", "[config a explosion]\n[object]\nmask = walker\n", "k.kind:2: no mask 'walker'"},
        {"k.kind", "[config a explosion]\n[object]\n[anim]\nctrl = ANM_CTRL_NONE ANM_NOPE\n",
         "k.kind:4: no animation controller named 'ANM_NOPE'"},
        {"k.kind", "[config a explosion]\n[child]\nkind = smoke\nconfig = puff\n", "k.kind:2: no smoke configuration 'puff'"},
        {"k.kind", "[config averyverylongname explosion]\n", "k.kind:1: expected '[config NAME KIND]'"},
        {"k.kind", "[config a dragon]\n", "k.kind:1: no kind named 'dragon'"},
        {"k.kind", "[config a explosion]\nwings = 2\n", "k.kind:2: the explosion record has no value 'wings'"},
        {"k.kind", "[config a explosion]\nlifetime = 70000\n", "k.kind:2: 'lifetime' value 70000 does not fit"},
        {"k.kind", "[config a explosion]\n[anim]\n", "k.kind:2: an [anim] section before any [object]"},
        {"k.kind", "lifetime = 3\n", "k.kind:1: text before the first section"},
        {"l.lvl", "[level l1]\nnext = nowhere\n", "l.lvl:1: no next level 'nowhere'"},
        {"l.lvl", "[level level005]\nscript = other\n[instances]\n1 explosion - 0 0 0\n",
         "l.lvl:1: level 'level005' must use the script 'level005'"},
        {"l.lvl", "[level l1]\n[instances]\n5 explosion - 0 0 0\n5 explosion - 0 0 0\n",
         "l.lvl:4: instance 5 is placed twice"},
        {"l.lvl", "[level l1]\n[instances]\n5 explosion nothing 0 0 0\n",
         "l.lvl:3: no explosion configuration 'nothing'"},
        {"l.lvl", "[level l1]\n[instances]\n5 explosion - 0 0 0 rec=nodemo\n", "l.lvl:3: no recording 'nodemo'"},
        {"l.lvl", "[level l1]\n[instances]\n4096 explosion - 0 0 0\n", "l.lvl:3: instance 4096 is outside"},
        {"l.lvl", "[level l1]\n[instances]\n7 explosion - 0 0 0 spin=3\n",
         "l.lvl:3: cannot read the instance option 'spin=3'"},
        {"l.lvl", grid21.c_str(), "l.lvl:2: a brick grid has 22 rows, not 21"},
        {"l.lvl", shortRow.c_str(), "l.lvl:3: a brick grid row has 15 characters"},
        {"l.lvl", "[level l1]\n[mapblock]\nsize = 3 1 1\n", "l.lvl:2: the grid's sizes are powers of two"},
        {"m.mask", "[mask m]\n0 idle requires 64\n", "m.mask:2: '64' is not a state bit"},
        {"m.mask", "[mask m]\n1 idle\n", "m.mask:2: animations are listed in order"},
        {"a.anim", "[anim a]\nlength = 4\n[track]\nposition = 4 0 0 0\n", "a.anim:4: 'position' keys are"},
        {"s.snd", "[sound s]\nbuzz from=3\n", "s.snd:2: a layer starts with sine"},
        {"s.snd", "[sound s]\nlength = 20\nsine\n", "s.snd:2: 'length' lies above 0 and at most 10"},
        {"t.tune", "[instrument i]\n[theme t]\nvoice1 = @i C9\n", "t.tune:3: 'C9' is not a note"},
        {"t.tune", "[instrument i]\n[theme t]\nvoice1 = @i C4 D4\nvoice2 = @i C4\n",
         "t.tune:2: every voice of theme 't' lasts the same number of steps"},
        {"t.tune", "[instrument i]\n[theme t]\nvoice1 = @i C4\n[tune jingle]\ntheme = t\n",
         "t.tune:4: tune 'jingle' is no level's music"},
        {"r.rec", "[recording r]\n[joy1]\n1 0\n", "r.rec:1: a recording needs [joy1] and [joy2] lines"},
        {"r.rec", "[recording r]\n[joy1]\n1 0\n2 4\n[joy2]\n3 0\n",
         "r.rec:1: a recording's [joy1] and [joy2] need two lines each: one line ends it at once"},
        {"g.glyphs", "[font f]\nwidth = 2\nheight = 1\n[glyph 65]\nX\n", "g.glyphs:5: a glyph row is 2 of"},
        {"g.glyphs", "[font f]\nwidth = 1\nheight = 2\ndescent = 1\n[glyph 65]\nX\n.\nX\n",
         "g.glyphs:5: a glyph's dots span at most 2 rows"},
        {"g.glyphs", "[font f]\nwidth = 1\nheight = 2\n[glyph 65]\nX\n.\nX\n", "g.glyphs:4: a glyph has 2 rows"},
        {"x.mesh", "[scene s]\nbox nothing 0 0 0 1 1 1\n", "x.mesh:2: no material named 'nothing'"},
        {"x.mesh", "[scene repere]\n", "x.mesh:1: scene 'repere' is defined twice"},
        {"x.mesh", "[scene s]\ntiles white 0 0 0 2 2 100 20 50 xz\n", "x.mesh:2: cannot read the primitive 'tiles"},
        {"x.mesh", "[scene s]\ntiles white 0 0 0 0 2 100 20 5\n", "x.mesh:2: cannot read the primitive 'tiles"},
        {"x.mesh", "[material m]\ntexture = nothing\n", "x.mesh:2: no texture named 'nothing'"},
        {"x.mesh", "[texture t]\npattern = plates\n[material m]\ntexture = t 0\n",
         "x.mesh:4: texture = NAME [REPEAT] [nearest], the repeat at least 1"},
        {"x.mesh", "[texture t]\npattern = plates\n[material m]\ntexture = t 100 blurred\n",
         "x.mesh:4: texture = NAME [REPEAT] [nearest], the repeat at least 1"},
        {"x.mesh", "[texture t]\npattern = plaid\n", "x.mesh:2: a texture needs a pattern"},
        {"x.mesh", "[material m]\nkeep = always\n", "x.mesh:2: 'keep' needs yes or no, not 'always'"},
        {"x.mesh", "[material m]\nkeep = yes\nblended = yes\n", "x.mesh:2: a kept material cannot be blended"},
        {"x.mesh", "[texture t]\n", "x.mesh:1: a texture needs a pattern"},
        {"x.mesh", "[texture t]\npattern = plates\nsize = 100\n", "x.mesh:3: a texture's size is 64, 128 or 256"},
        {"x.mesh", "[texture t]\npattern = plates\nsize = 512\n", "x.mesh:3:"},
        {"x.mesh", "[texture t]\npattern = plates\nlow = 200\nhigh = 100\n", "x.mesh:1: a texture's low grey"},
        {"x.mesh", "[texture t]\npattern = plates\nshine = 3\n", "x.mesh:3: unknown texture value 'shine'"},
        {"x.mesh", "[texture brushed]\npattern = plates\n", "x.mesh:1: texture 'brushed' is defined twice"},
        {"x.foo", "", "x.foo:0: no source kind has the extension '.foo'"},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(build({{c.path, c.text}})) << c.expected;
        EXPECT_NE(errors().find(c.expected), std::string::npos) << "expected: " << c.expected << "\ngot:\n"
                                                                << errors();
    }
}

// Each size of a font is its own picture and metrics: dots of 2 in cells
// of 16 on a picture of 256, larger dots in cells of 32 on one of 512 (the
// text drawing sizes a cell by the picture's width), the advance as given.
TEST_F(Generator, FontSizesMakeTheirOwnPicturesAndAdvances)
{
    const SourceFile dots = {"d.glyphs", "[font dots]\nwidth = 5\nheight = 7\n[glyph 65]\n.XXX.\nX...X\nX...X\n"
                                         "XXXXX\nX...X\nX...X\nX...X\n"};
    for (const char *bad : {"5/12", "2-12", "2/0", "2/12x"}) {
        EXPECT_FALSE(build({dots, {"p.pictures", std::string("[font f]\nglyphs = dots\nsizes = ") + bad + "\n"}}));
        EXPECT_NE(errors().find("p.pictures:3: a font size is a dot of 1 to 4"), std::string::npos) << bad << errors();
    }
    ASSERT_TRUE(build({dots, {"p.pictures", "[font sized]\nglyphs = dots\nsizes = 2/11 3/18\n"}})) << errors();
    struct Case {
        const char *name;
        int picture, advance, lineHeight;
    } cases[] = {{"sized", 256, 11, 18}, {"sized1", 512, 18, 27}};
    for (const Case &c : cases) {
        const datagen::OutputFile *gif = set.find(std::string(c.name) + ".gif");
        const datagen::OutputFile *fnt = set.find(std::string(c.name) + ".fnt");
        ASSERT_NE(gif, nullptr) << c.name;
        ASSERT_NE(fnt, nullptr) << c.name;
        ASSERT_GE(gif->bytes.size(), 10u);
        EXPECT_EQ(gif->bytes[6] | gif->bytes[7] << 8, c.picture) << c.name;
        EXPECT_EQ(gif->bytes[8] | gif->bytes[9] << 8, c.picture) << c.name;
        ASSERT_EQ(fnt->bytes.size(), 16u + 4u * 256u);
        EXPECT_EQ(fnt->bytes[4], c.lineHeight) << c.name;
        EXPECT_EQ(fnt->bytes[16 + 4 * 'A' + 1], c.advance) << c.name;
    }
    EXPECT_EQ(set.find("sized2.gif"), nullptr);
}

// The vertices of the first group of a material in a written scene:
// position and the first channel's texture coordinates.
struct SceneVertex {
    float x, y, z, s, t;
};

float f32At(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v = (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

std::vector<SceneVertex> groupVertices(const std::vector<uint8_t> &bytes, const std::string &material, uint32_t count)
{
    // A group: its vertex count, its primitive type (2, triangles) and the
    // material's name in 32 bytes, then 52 bytes a vertex (position,
    // colour, normal, four pairs of texture coordinates).
    std::vector<uint8_t> head = {(uint8_t)count, (uint8_t)(count >> 8), 0, 0, 2, 0, 0, 0};
    head.insert(head.end(), material.begin(), material.end());
    head.resize(8 + 32, 0);
    std::vector<SceneVertex> out;
    auto at = std::search(bytes.begin(), bytes.end(), head.begin(), head.end());
    if (at == bytes.end() || (size_t)(bytes.end() - at) < head.size() + 52 * count)
        return out;
    for (size_t k = 0, v = (size_t)(at - bytes.begin()) + head.size(); k < count; ++k, v += 52)
        out.push_back({f32At(bytes, v), f32At(bytes, v + 4), f32At(bytes, v + 8), f32At(bytes, v + 20),
                       f32At(bytes, v + 24)});
    return out;
}

// A material that names a texture is written with one channel naming the
// texture's file, the file is a TGA of the texture's size in the texture
// folder, and the faces of its pieces carry texture coordinates in a
// planar mapping: each quad projected across the axis it faces, one unit
// every REPEAT world units; the untextured material's stay at zero.
TEST_F(Generator, ATexturedMaterialsFacesCarryTheirTextureCoordinates)
{
    const std::string textures = "[texture stripes]\npattern = grooves\nsize = 64\nlow = 20\nhigh = 220\n"
                                 "[material striped]\ndiffuse = 200 200 200\ntexture = stripes 100\n"
                                 "[material bare]\ndiffuse = 200 200 200\n";
    struct Case {
        const char *plane;
        int u, v; // the position's axes s and t follow
    } cases[] = {{"xy", 0, 1}, {"xz", 0, 2}, {"yz", 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plane);
        std::string scene = std::string("[scene flat]\nquad striped 50 -30 20 200 100 ") + c.plane +
                            "\nobject other 0 0 0\nquad bare 0 0 0 200 100 " + c.plane + "\n";
        ASSERT_TRUE(build({{"t.mesh", textures + scene}})) << errors();
        const datagen::OutputFile *picture = set.find("stripes.tga");
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->folder, datagen::FOLDER_PICTURES);
        ASSERT_EQ(picture->bytes.size(), 18u + 64 * 64 * 3);
        EXPECT_EQ(picture->bytes[12] | picture->bytes[13] << 8, 64);
        EXPECT_EQ(picture->bytes[16], 24);
        EXPECT_EQ(*std::min_element(picture->bytes.begin() + 18, picture->bytes.end()), 20);
        EXPECT_EQ(*std::max_element(picture->bytes.begin() + 18, picture->bytes.end()), 220);

        const std::vector<uint8_t> &bytes = set.find("flat.znscene")->bytes;
        const std::string file = "stripes.tga";
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), file.begin(), file.end()), bytes.end());
        std::vector<SceneVertex> striped = groupVertices(bytes, "striped", 6), bare = groupVertices(bytes, "bare", 6);
        ASSERT_EQ(striped.size(), 6u);
        ASSERT_EQ(bare.size(), 6u);
        float lowS = 1e9f, highS = -1e9f;
        for (const SceneVertex &p : striped) {
            const float axes[3] = {p.x, p.y, p.z};
            EXPECT_FLOAT_EQ(p.s, axes[c.u] / 100);
            EXPECT_FLOAT_EQ(p.t, axes[c.v] / 100);
            lowS = std::min(lowS, p.s);
            highS = std::max(highS, p.s);
        }
        EXPECT_FLOAT_EQ(highS - lowS, 2.0f); // 200 units wide, a copy every 100
        for (const SceneVertex &p : bare) {
            EXPECT_EQ(p.s, 0.0f);
            EXPECT_EQ(p.t, 0.0f);
        }
        // A vertex takes its texture coordinates' 8 bytes more in vertex memory.
        EXPECT_EQ(set.scenes.at("flat").vertexBytes, 6 * (20 + 8) + 6 * 20);
    }
}

// The console font as drawn: each lit texel of a glyph's cell at its height
// above the pen line (the cell's first row is drawn at the glyph's y offset).
struct DrawnGlyph {
    std::set<std::pair<int, int>> dots; // (x, height)
    int bottom = 1 << 30;
};

DrawnGlyph drawnGlyph(const datagen::OutputFile &tga, const datagen::OutputFile &fnt, int code)
{
    DrawnGlyph glyph;
    const int size = tga.bytes[12] | tga.bytes[13] << 8;
    const int cell = size / 16, dy = (int8_t)fnt.bytes[16 + 4 * code + 3];
    const int cellX = (code % 16) * cell, cellY = (code / 16) * cell;
    // Rows are stored from the bottom up: the file's row i is the picture's
    // row size - 1 - i.
    for (int y = cellY; y < cellY + cell; y++)
        for (int x = cellX; x < cellX + cell; x++) {
            size_t at = 18 + ((size_t)(size - 1 - y) * size + x) * 3;
            if (tga.bytes[at] == 0)
                continue;
            glyph.dots.insert({x - cellX, dy + y - cellY});
            glyph.bottom = std::min(glyph.bottom, dy + y - cellY);
        }
    return glyph;
}

// The console font's g, p, q and y reach below the line the digits and the
// other letters stand on, so "g_stats" and "quit" do not read as "9_stats"
// and "4uit".
TEST_F(Generator, LettersThatDescendGoBelowTheLine)
{
    std::vector<SourceFile> all, fonts;
    Diagnostics read;
    datagen::readSources(DROVEK_SOURCE_DIR "/data/src", all, read);
    for (const SourceFile &s : all)
        if (s.path.find("dots5x7.glyphs") != std::string::npos || s.path.find("builtin.pictures") != std::string::npos)
            fonts.push_back(s);
    ASSERT_EQ(fonts.size(), 2u);
    ASSERT_TRUE(build(fonts)) << errors();
    const datagen::OutputFile *tga = set.find("font.tga");
    const datagen::OutputFile *fnt = set.find("font.fnt");
    ASSERT_NE(tga, nullptr);
    ASSERT_NE(fnt, nullptr);
    ASSERT_EQ(fnt->bytes.size(), 16u + 4u * 256u);
    const int line = drawnGlyph(*tga, *fnt, 'a').bottom;
    for (char c : std::string("0489AZabxz_"))
        EXPECT_EQ(drawnGlyph(*tga, *fnt, c).bottom, line) << c;
    for (char c : std::string("gpqy"))
        EXPECT_LT(drawnGlyph(*tga, *fnt, c).bottom, line) << c;
    const std::pair<char, char> unlike[] = {{'g', '9'}, {'q', '9'}, {'q', '4'}, {'p', 'P'}, {'g', 'q'}, {'g', 'y'}};
    for (const auto &[letter, other] : unlike)
        EXPECT_NE(drawnGlyph(*tga, *fnt, letter).dots, drawnGlyph(*tga, *fnt, other).dots) << letter << other;
}

// A run of dots that the rows below repeat is one bar: a glyph that is a
// column of seven dots is one box, as big a scene as a glyph of one dot; a
// column that changes width on the way down is not.
TEST_F(Generator, GlyphDotsRepeatedDownTheRowsAreOneBar)
{
    auto sceneOf = [&](const char *rows) -> size_t {
        std::string font = std::string("[font dots]\nwidth = 5\nheight = 7\n[glyph 124]\n") + rows;
        if (!build({{"d.glyphs", font}, {"g.mesh", "[scene g]\nglyphs dots glow 26 26 xz\n"}}))
            return 0;
        const datagen::OutputFile *scene = set.find("g.znscene");
        return scene ? scene->bytes.size() : 0;
    };
    size_t dot = sceneOf(".....\n.....\n.....\n.....\n.....\n.....\n..X..\n");
    size_t column = sceneOf("..X..\n..X..\n..X..\n..X..\n..X..\n..X..\n..X..\n");
    size_t stepped = sceneOf("..X..\n..X..\n..X..\n.XX..\n..X..\n..X..\n..X..\n");
    ASSERT_GT(dot, 0u) << errors();
    EXPECT_EQ(column, dot);
    EXPECT_GT(stepped, column);
    EXPECT_LT(stepped, 4 * column); // three bars, not seven
}

// A text line is the font's glyphs one after another, commas and all: a
// blank adds no bar, a comma its own; a character the font lacks is
// refused at its line. Strewn squares come out the same for the same
// seed, elsewhere for another, as many as asked.
TEST_F(Generator, TextLinesAndStrewnSquares)
{
    const std::string font = "[font dots]\nwidth = 5\nheight = 7\n[glyph 0x20]\n"
                             "[glyph 0x49]\n..X..\n..X..\n..X..\n..X..\n..X..\n..X..\n..X..\n"
                             "[glyph 0x2C]\n.....\n.....\n.....\n.....\n.....\n.....\n..X..\n";
    auto sceneOf = [&](const std::string &primitive) -> std::vector<uint8_t> {
        if (!build({{"d.glyphs", font}, {"t.mesh", "[scene t]\n" + primitive + "\n"}}))
            return {};
        const datagen::OutputFile *scene = set.find("t.znscene");
        return scene ? scene->bytes : std::vector<uint8_t>{};
    };
    auto bars = [&](const std::string &text) { return sceneOf("text dots glow 0 0 0 10 4 xy " + text).size(); };
    size_t one = bars("I"), two = bars("I I"), three = bars("I,I");
    ASSERT_GT(one, 0u) << errors();
    EXPECT_GT(two, one);
    EXPECT_EQ(three - two, two - one) << "a comma is a glyph of its own";
    EXPECT_EQ(bars("I ,  I"), three);
    EXPECT_EQ(bars("II,"), three);
    EXPECT_TRUE(sceneOf("text dots glow 0 0 0 10 4 xy I#I").empty());
    EXPECT_NE(errors().find("t.mesh:2: the font 'dots' has no glyph for a character of 'I#I'"), std::string::npos)
        << errors();

    std::vector<uint8_t> stars = sceneOf("scatter glow 0 0 0 1000 1000 40 6 7");
    ASSERT_FALSE(stars.empty()) << errors();
    EXPECT_EQ(sceneOf("scatter glow 0 0 0 1000 1000 40 6 7"), stars);
    std::vector<uint8_t> other = sceneOf("scatter glow 0 0 0 1000 1000 40 6 8");
    EXPECT_EQ(other.size(), stars.size());
    EXPECT_NE(other, stars);
    EXPECT_GT(sceneOf("scatter glow 0 0 0 1000 1000 80 6 7").size(), stars.size());
    EXPECT_TRUE(sceneOf("scatter glow 0 0 0 1000 1000 0 6 7").empty());
}

TEST_F(Generator, PerLevelPoolsAreChecked)
{
    // Five different masks loaded by one level: a level holds four.
    std::string kinds = "[mask m1]\n0 a\n[mask m2]\n0 a\n[mask m3]\n0 a\n[mask m4]\n0 a\n[mask m5]\n0 a\n";
    std::string configs;
    for (int k = 1; k <= 4; ++k)
        configs += "[config e" + std::to_string(k) + " explosion]\n[object]\nmask = m" + std::to_string(k) + "\n";
    configs += "[config s1 smoke]\n[object]\nmask = m5\n";
    std::string level = "[level l1]\n[instances]\n";
    for (int k = 1; k <= 4; ++k)
        level += std::to_string(k) + " explosion e" + std::to_string(k) + " 0 0 0\n";
    level += "5 smoke s1 0 0 0\n";
    EXPECT_FALSE(build({{"m.mask", kinds}, {"k.kind", configs}, {"l.lvl", level}}));
    EXPECT_NE(errors().find("l.lvl:1: level 'l1' loads 5 masks, more than 4"), std::string::npos) << errors();
    EXPECT_EQ(errors().find("configurations besides the default"), std::string::npos) << errors();

    // A fifth explosion configuration: the kind holds four besides its default.
    configs += "[config e5 explosion]\n";
    level = "[level l2]\n[instances]\n";
    for (int k = 1; k <= 5; ++k)
        level += std::to_string(k) + " explosion e" + std::to_string(k) + " 0 0 0\n";
    EXPECT_FALSE(build({{"m.mask", kinds}, {"k.kind", configs}, {"l.lvl", level}}));
    EXPECT_NE(errors().find("l.lvl:1: level 'l2' loads 5 explosion configurations besides the default, more than 4"),
              std::string::npos)
        << errors();
}

TEST_F(Generator, ArchiveLimitsAreChecked)
{
    ASSERT_TRUE(build({}));
    while (set.files.size() <= datagen::ARCHIVE_MEMBERS_MAX)
        set.add(datagen::FOLDER_SOUNDS, "", "filler" + std::to_string(set.files.size()) + ".wav", {}, {"f", 1});
    std::string twice = "filler" + std::to_string(set.files.size() - 1) + ".wav";
    set.add(datagen::FOLDER_SOUNDS, "", twice, {}, {"g", 2});
    set.add(datagen::FOLDER_SOUNDS, "", std::string(96, 'n') + ".wav", {}, {"h", 3});
    Diagnostics d;
    datagen::checkDataSet(set, d);
    std::string all;
    for (const std::string &e : d.errors)
        all += e + "\n";
    EXPECT_NE(all.find("archive members, more than 1024"), std::string::npos) << all;
    EXPECT_NE(all.find("g:2: '" + twice + "' is also made at f:1"), std::string::npos) << all;
    EXPECT_NE(all.find("h:3: '" + std::string(96, 'n') + ".wav' is longer than"), std::string::npos) << all;
}

// Reads the fields of script record i from a ".script" file's bytes.
struct ScriptRecord {
    float position[4];
    uint16_t kind;
    uint8_t state;
    std::string config;
};

ScriptRecord scriptRecord(const std::vector<uint8_t> &file, int i)
{
    ScriptRecord r{};
    size_t at = 12 + 40 + (size_t)i * 160;
    std::memcpy(r.position, &file[at], sizeof r.position);
    r.kind = (uint16_t)(file[at + 96] | file[at + 97] << 8);
    r.state = file[at + 116];
    r.config = std::string((const char *)&file[at + 117]);
    return r;
}

TEST_F(Generator, ABrickGridBecomesItsInstances)
{
    std::string level = "[level bricks]\n[legend]\nkind = explosion\n1 = red\nS = hard\n[grid]\n";
    for (int r = 0; r < 22; ++r)
        level += r == 2 ? "...1..........S\n" : "...............\n";
    level += "[instances]\n3 explosion red 10 20 30 rot=90,0,0 links=1,-1,-1,-1 flags=0x2\n"
             "4 checkpoint out 0 0 0\n";
    std::string configs = "[config red explosion]\n[config hard explosion]\n[config out checkpoint]\n"
                          "levelName = \"bricks\"\n";
    ASSERT_TRUE(build({{"k.kind", configs}, {"l.lvl", level}})) << errors();
    const datagen::OutputFile *script = set.find("bricks.script");
    ASSERT_NE(script, nullptr);
    int count = (int)(script->bytes[12] | script->bytes[13] << 8);
    EXPECT_EQ(count, 1100 + 15 * 2 + 14 + 1);
    ScriptRecord red = scriptRecord(script->bytes, 1100 + 15 * 2 + 3);
    EXPECT_EQ(red.kind, 8);
    EXPECT_EQ(red.config, "red");
    EXPECT_EQ(red.state, 0x3);
    EXPECT_FLOAT_EQ(red.position[0], 1022.0f + 120.0f * 3);
    EXPECT_FLOAT_EQ(red.position[1], 6085.0f - 90.0f * 2);
    EXPECT_EQ(scriptRecord(script->bytes, 1100 + 15 * 2 + 14).config, "hard");
    EXPECT_EQ(scriptRecord(script->bytes, 1100).state, 0); // no brick there
    ScriptRecord placed = scriptRecord(script->bytes, 3);
    EXPECT_FLOAT_EQ(placed.position[2], 30.0f);
    size_t at = 12 + 40 + 3 * 160;
    float q[4];
    std::memcpy(q, &script->bytes[at + 48], sizeof q);
    EXPECT_NEAR(q[0], std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(q[3], std::sqrt(0.5f), 1e-6);
    EXPECT_EQ((int16_t)(script->bytes[at + 100] | script->bytes[at + 101] << 8), 1);
    EXPECT_EQ(script->bytes[at + 108], 0x2);
    // The level names its script with the extension, as the loader keeps it.
    const datagen::OutputFile *config = set.find("bricks.level");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(std::string((const char *)&config->bytes[8 + 44]), "bricks.script");
}

// A brick level's source: the grid's rows given, '.' elsewhere; an exit
// checkpoint naming the level itself unless told otherwise.
std::string brickLevel(const std::string &name, const std::vector<std::string> &rows, const char *exit = "exit")
{
    std::string text = "[level " + name + "]\n[instances]\n";
    if (exit != nullptr)
        text += std::string("3 checkpoint ") + exit + " 0 0 0 links=1,-1,-1,-1\n";
    text += "[grid]\n";
    for (size_t r = 0; r < 22; ++r)
        text += (r < rows.size() ? rows[r] : "...............") + "\n";
    return text;
}

const char *const BRICKS = "[config b1 setting]\n[config brickindes setting]\n[config exit checkpoint]\n"
                           "levelName = \"l1\"\n[config blind checkpoint]\n";

TEST(EnclosedBricks, OnlyBricksWallsShutInAreOutOfReach)
{
    struct Case {
        std::vector<std::string> grid;
        std::vector<int> enclosed;
    };
    const Case cases[] = {
        {{"...............", ".1.............", "..............."}, {}},
        // Shut in by a ring of walls, and the ring with a gap.
        {{".III...........", ".I1I...........", ".III..........."}, {17}},
        {{".III...........", ".I1I...........", ".I.I..........."}, {}},
        // Walls meeting at corners leave no way through: balls do not pass diagonally.
        {{"..I............", ".I1I...........", "..I............"}, {17}},
        {{".I.............", "I1I............", ".I............."}, {16}},
        // Breakable bricks are a way through; two bricks shut in together.
        {{"IIII...........", "I11I...........", "I1II...........", "II............"}, {16, 17, 31}},
        {{"IIII...........", "I1SI...........", "IS.............", "I.............."}, {}},
        // The grid's edge is open: the ball comes round the field's sides.
        {{"1I.............", "I..............", "..............."}, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> grid = c.grid;
        grid.resize(22, "...............");
        EXPECT_EQ(datagen::enclosedBricks(grid), c.enclosed) << c.grid[0] << "/" << c.grid[1];
    }
}

TEST_F(Generator, EveryBrickLevelCanBeCleared)
{
    expectLevels(BRICKS, {
        {brickLevel("l1", {"...............", ".III...........", ".I1I...........", ".III..........."}),
         "l.lvl:7: brick 1132 of level 'l1' is shut in by bricks that never break"},
        // The top row is open to the field above it.
        {brickLevel("l1", {"I1I............", ".I............."}), nullptr},
        {brickLevel("l1", {"III............"}), "l.lvl:1: level 'l1' has no brick that counts for its end"},
        {brickLevel("l1", {"1.............."}, nullptr), "l.lvl:1: level 'l1' has no exit"},
        {brickLevel("l1", {"1.............."}, "blind"), "l.lvl:1: level 'l1' has no exit"},
        {brickLevel("l1", {".III...........", ".I1I...........", ".I.I..........."}), nullptr},
        // A level without bricks needs no exit.
        {"[level l1]\n[instances]\n5 setting b1 0 0 0\n", nullptr},
    });
}

// A negative track value is written in the sign-magnitude form the motion
// tracks read (-1.0 reads back as -1.0, not -4.0); the scale keeps the
// plain form.
TEST_F(Generator, NegativeTrackValuesReadBackAsWritten)
{
    ASSERT_TRUE(build({{"k.kind", "[config hero character]\nspeedTrack2.gravity = -1.0\n"
                                  "angleTrack8.nominalSpeed = -2.5\nscale = -1.0 1.0 1.0\n"}}))
        << errors();
    const datagen::ConfigFacts &c = set.configs.at(datagen::configKey(KIND_CHARACTER, "hero"));
    alignas(8) uint8_t native[KIND_RECORD_MAX] = {};
    decodeKindRecord(CHARACTER_FORMAT, c.record.data(), native);
    const KindHead &head = reinterpret_cast<const CharacterConfig *>(native)->common.head;
    EXPECT_EQ(unpackFloatSM(head.speedTracks[2].gravity), -1.0f);
    EXPECT_EQ(unpackFloatSM(head.angleTracks[8].nominalSpeed), -2.5f);
    EXPECT_EQ(head.scale[0], packFloat(-1.0f));
}

// A platform level over a lane of ground columns, one character each:
// '#' a block on the ground, '^' two blocks high, '&' three, '.' a gap.
// The hero stands on the first column, the exit on the last.
std::string platformLevel(const std::string &ground, const char *exitLinks = "1,-1,-1,-1")
{
    std::string level = "[level l1]\nmapblock = m1\nplayer1 = 1\n[mapblock]\nsize = 8 2 4\n";
    for (size_t x = 0; x < ground.size(); ++x) {
        int high = ground[x] == '#' ? 1 : ground[x] == '^' ? 2 : ground[x] == '&' ? 3 : 0;
        for (int z = 0; z < high; ++z)
            level += "cell " + std::to_string(x) + " 1 " + std::to_string(z) + " 0\n";
    }
    return level + "[instances]\n1 character hero 200 600 420\n2 checkpoint out 3000 600 450 links=" + exitLinks +
           "\n";
}

// The hero runs 8 a step; its jump rises some 640 and carries some 570.
const char *const PLATFORM_KINDS = "[config hero character]\nspeedTrack1.maxSpeed = 8.0\n"
                                   "speedTrack1.nominalSpeed = 10.0\nspeedTrack1.deceleration = 2.0\n"
                                   "speedTrack2.maxSpeed = 36.0\nspeedTrack2.gravity = -1.0\n"
                                   "speedTrack2.trackFlags = 1\n"
                                   "[config out checkpoint]\nlevelName = \"l1\"\n";

// A platform level's hero can run and jump from its place to its exit,
// which is bound to it.
TEST_F(Generator, APlatformLevelsHeroCanReachItsExit)
{
    expectLevels(PLATFORM_KINDS, {
        {platformLevel("########"), nullptr},
        {platformLevel("###.####"), nullptr}, // a jump over one cell
        {platformLevel("###^^###"), nullptr}, // up a step of one cell and down again
        {platformLevel("##..####"), "the hero of level 'l1' cannot reach its exit (x cell 7): it gets no farther "
                                    "than x cell 1"},
        {platformLevel("###&####"), "the hero of level 'l1' cannot reach its exit (x cell 7): it gets no farther "
                                    "than x cell 2"},
        {platformLevel(".#######"), "l.lvl:14: the hero of level 'l1' starts over a gap"},
        {platformLevel("########", "-1,-1,-1,-1"), "l.lvl:1: level 'l1' has no exit bound to its player"},
    });
    // A hero whose jump never comes down (no gravity on its z track).
    std::string floating = std::string(PLATFORM_KINDS);
    floating.replace(floating.find("speedTrack2.trackFlags = 1"), 26, "speedTrack2.trackFlags = 0");
    EXPECT_FALSE(build({{"k.kind", floating}, {"l.lvl", platformLevel("########")}}));
    EXPECT_NE(errors().find("the hero of level 'l1' cannot run and jump"), std::string::npos) << errors();
}

// A shooter's view scrolls toward its exit, whose band is as wide as the
// view's play field (0.34 of 16 cells of 400 below a camera of a 36 degree
// view: some 1415 across).
TEST_F(Generator, AShootersViewCarriesItsShipThroughItsExit)
{
    const std::string kinds = "[config cam camera]\nmindId = MIND_CAM_GAME_SHOOT\nfieldOfView = 36.0\n"
                              "speedTrack1.maxSpeed = 2.5\nspeedTrack1.gravity = 2.5\nspeedTrack1.trackFlags = 1\n"
                              "[config still camera]\nbase = cam\nspeedTrack1.trackFlags = 0\n"
                              "[config ship craft]\n"
                              "[config out checkpoint]\nlevelName = \"l1\"\n[object]\n[anim]\n"
                              "attackSize = 2000 800 300\n"
                              "[config narrow checkpoint]\nbase = out\n[object 0]\n[anim 0]\n"
                              "attackSize = 1000 800 300\n";
    auto level = [](const char *camera, const char *exit, float exitY) {
        return std::string("[level l1]\nmapblock = m1\nplayer1 = 1\nslot0 = 0 0\n[mapblock]\nviewCells = 16\n") +
               "[instances]\n0 camera " + camera + " 0 0 2446\n1 craft ship 0 0 0\n2 checkpoint " + exit + " 0 " +
               std::to_string(exitY) + " 0 links=1,-1,-1,-1\n";
    };
    expectLevels(kinds, {
        {level("cam", "out", 5000), nullptr},
        {level("cam", "out", -5000), "l.lvl:10: the view of shooter level 'l1' does not scroll toward its exit"},
        {level("still", "out", 5000), "l.lvl:10: the view of shooter level 'l1' does not scroll toward its exit"},
        {level("cam", "narrow", 5000), "l.lvl:10: the exit band of shooter level 'l1' is 1000 across, narrower than "
                                       "the view's field (1415): the ship can pass it by"},
    });
}

// A road of levels from its rules, with the given rule lines.
std::string road(const std::string &rules)
{
    return "[road]\nafter = end\nfamilies = rows pyramid\npalettes = 12 34\ntiers = 0\nbars = bar\n" + rules +
           "[level ${level}]\nnext = end\n[instances]\n3 checkpoint exit${n} 0 0 0 links=1,-1,-1,-1\n"
           "[config exit${n} checkpoint]\nlevelName = \"${next}\"\n";
}

const char *const ROAD_KINDS = "[config b1 setting]\n[config b2 setting]\n[config b3 setting]\n"
                               "[config b4 setting]\n[config bricksolid setting]\n[config brickindes setting]\n"
                               "[config bexplos setting]\n[config odd setting]\n";

TEST_F(Generator, TheRoadsRulesMakeDistinctLevelsThatCanBeCleared)
{
    // Walls on most cells: those shutting a brick in are made solid.
    // A configuration whose name has no placeholder is shared, written once.
    ASSERT_TRUE(build({{"k.kind", ROAD_KINDS},
                       {"end.lvl", "[level end]\n"},
                       {"r.road", road("levels = 0 3\nwalls = 0.7 0.7\npiece.2 = 0 0 odd\n") +
                                      "[config ground setting]\n[object]\nscene = repere\n"}}))
        << errors();
    EXPECT_EQ(set.configs.count(datagen::configKey(KIND_SETTING, "ground")), 1u);
    int walls = 0;
    for (const char *name : {"level000", "level001", "level002", "level003"}) {
        ASSERT_EQ(set.levels.count(name), 1u) << name;
        for (const datagen::InstanceFacts &i : set.scripts[name].instances)
            walls += i.config == "brickindes";
    }
    EXPECT_GT(walls, 10);
    EXPECT_EQ(scriptRecord(set.find("level002.script")->bytes, 1100).config, "odd");
    EXPECT_EQ(set.levels["level003"].next, "end");
    // A game level names its script without the extension, as the rules compare it.
    EXPECT_EQ(std::string((const char *)&set.find("level003.level")->bytes[8 + 44]), "level003");
    EXPECT_EQ(set.configs["checkpoint/exit003"].levels.at(0).name, "end");
    EXPECT_EQ(set.configs["checkpoint/exit001"].levels.at(0).name, "level002");

    struct Case {
        std::string rules;
        const char *expected;
    };
    const Case cases[] = {
        // One family and palette: the fourth level repeats the first.
        {"levels = 0 3\nfamilies = rows\npalettes = 12\n", "r.road:1: level003 has the brick grid of level000"},
        {"levels = 0 1\nfamilies = rows spiral\n", "r.road:8: no pattern family named 'spiral'"},
        {"levels = 0 1\npalettes = 19\n", "r.road:8: a palette is brick digits 1 to 8, not '19'"},
        {"levels = 0 1\nsolid = 0 2\n", "r.road:8: a share lies between 0 and 1"},
        {"levels = 0 1\npiece.1 = 30 0 b1\n", "r.road:8: a piece is 'ROW COLUMN CONFIG' inside the grid"},
        {"levels = 0 1\nbars = bar bar2\n", "r.road:1: a road needs levels, after, families, palettes"},
        // A handmade level the road leads to must exist.
        {"levels = 0 2\nhandmade = 1\n", "r.road:14: no level 'level001'"},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(build({{"k.kind", ROAD_KINDS}, {"end.lvl", "[level end]\n"}, {"r.road", road(c.rules)}}))
            << c.rules;
        EXPECT_NE(errors().find(c.expected), std::string::npos) << "expected: " << c.expected << "\ngot:\n"
                                                                << errors();
    }
}

TEST_F(Generator, TheRoadLeadsFromLevel000ThroughLevel100ToTheHighScoresAndTheMenu)
{
    std::vector<SourceFile> sources;
    ASSERT_TRUE(datagen::readSources(DROVEK_SOURCE_DIR "/data/src", sources, diag));
    ASSERT_TRUE(datagen::buildDataSet(sources, set, diag)) << errors();
    // Each level's exit checkpoint names the next; losing leads to "high".
    std::string at = "level000";
    for (int n = 0; n <= 100; ++n) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "level%03d", n);
        ASSERT_EQ(at, expected);
        const datagen::LevelFacts &level = set.levels.at(at);
        EXPECT_EQ(level.next, "high") << at;
        EXPECT_EQ(level.script, at);
        // The exit is the checkpoint that names a level (a plain one can be
        // a way point).
        std::string exit;
        for (const datagen::InstanceFacts &i : set.scripts.at(level.script).instances) {
            if (i.kind != KIND_CHECKPOINT)
                continue;
            auto config = set.configs.find(datagen::configKey(i.kind, i.config));
            if (config != set.configs.end() && !config->second.levels.empty())
                exit = config->second.levels.at(0).name;
        }
        ASSERT_FALSE(exit.empty()) << at;
        at = exit;
    }
    EXPECT_EQ(at, "high");
    EXPECT_EQ(set.levels.at("high").script, "high");
    EXPECT_EQ(set.levels.at("high").next, "menu");
    EXPECT_EQ(set.levels.at("menu").script, "test");
    EXPECT_EQ(set.levels.at("menu").next, "");
}

} // namespace
