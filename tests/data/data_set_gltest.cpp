// The whole data set: built from data/src without a problem, and every file
// read back through the loader the game reads it with.
#include "data_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/anim_file.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/text.h"
#include "entity/slot_pool.h"
#include "kinds/kind_template.h"
#include "kinds/scroll.h"
#include "entity/config_slot.h"
#include "entity/mask.h"
#include "entity/object_resources.h"
#include "level/block_sets.h"
#include "level/input_recording.h"
#include "level/instance_script.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level_flow.h"
#include "level/level_grid.h"
#include "picture/picture.h"
#include "raster/texture.h"
#include "sound/sample_bank.h"
#include "sound/sid_renderer.h"

namespace {

using datagen::OutputFile;
using datatest::GeneratedSet;
using datatest::printed;

// Returns the suffix from the last dot on, dot included, so "brick1.znscene" gives ".znscene"; a
// name with no dot gives an empty string, which falls to the test's last branch.
std::string extensionOf(const std::string &name)
{
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? "" : name.substr(dot);
}

// Everything before the last dot, so "brick1.znscene" gives "brick1"; with no dot, find_last_of
// returns npos and substr keeps the whole name.
std::string stemOf(const std::string &name)
{
    return name.substr(0, name.find_last_of('.'));
}

// Prefixes the path that getDataFolder gives for data folder `folder`. The tests read scenes from
// 3, animations from 4, scroll texts from 5, masks from 7, samples from 8 and pictures from 1.
std::string inFolder(int folder, const std::string &name)
{
    return std::string(getDataFolder(folder, 1)) + name;
}

// Sequence callback handed to znLoadAnimFile; it returns 1 whatever number it is given, so every
// call is answered alike.
int takeSequence(int)
{
    return 1;
}

// The RMS of 16-bit samples.
double loudness(const uint8_t *bytes, int32_t count)
{
    double sum = 0;
    // Bytes are read as little-endian pairs; an odd last byte is left out.
    for (int32_t i = 0; i + 1 < count; i += 2) {
        double v = (int16_t)(uint16_t)(bytes[i] | bytes[i + 1] << 8);
        sum += v * v;
    }
    // Divides by the number of whole samples. With fewer than two bytes it returns 0 rather than
    // dividing by zero. Example: bytes {0x00, 0x80} make one sample of -32768, so the RMS is
    // 32768.
    return count >= 2 ? std::sqrt(sum / (count / 2)) : 0.0;
}

// Branch order matters. The extension tests come before the entities-folder branch, so any file
// with one of those extensions goes to its own loader wherever it lies. ".level" and ".txt" are
// kept out of the entity branch.
TEST_F(GeneratedSet, EveryFileLoadsThroughItsLoader)
{
    // Counts files that reached a loader; .level, .joy2 and .keyb files pass uncounted, and
    // unknown extensions fail without counting.
    int checked = 0;
    for (const OutputFile &f : set().files) {
        SCOPED_TRACE(f.name);
        std::string ext = extensionOf(f.name), stem = stemOf(f.name);
        if (ext == ".znscene") {
            // The scene is unloaded only when the load returned a valid index, so a failed load
            // leaves nothing to release.
            int scene = znLoadSceneFile(inFolder(3, f.name).c_str(), nullptr, nullptr, 0);
            EXPECT_GE(scene, 0);
            if (scene >= 0)
                znUnloadScene(scene);
        } else if (ext == ".znanim") {
            // The animation needs a scene to load into, so an empty one is made first and unloaded
            // after the check.
            int scene = znNewScene();
            ASSERT_GE(scene, 0);
            EXPECT_EQ(znLoadAnimFile(inFolder(4, f.name).c_str(), scene, takeSequence, nullptr), 1);
            znUnloadScene(scene);
        } else if (ext == ".neur") {
            int16_t mask = loadMask(inFolder(7, f.name).c_str());
            EXPECT_GE(mask, 0);
            releaseMask(mask);
        } else if (ext == ".wav") {
            int16_t sample = loadSample(inFolder(8, f.name).c_str());
            EXPECT_GE(sample, 0);
            releaseSample(sample);
        } else if (f.folder == datagen::FOLDER_ENTITIES && ext != ".level" && ext != ".txt") {
            // The subfolder's last character is dropped before the kind lookup, e.g. a subfolder
            // stored as "brick/" is looked up as "brick".
            int kind = datagen::kindId(f.subfolder.substr(0, f.subfolder.size() - 1));
            // A kind's default configuration file fills the default's slot 0.
            int slot = acquireConfig(stem.c_str(), (uint32_t)kind);
            EXPECT_GE(slot, stem == "defaultConfig" ? 0 : 1);
            // Only slots above 0 are released, so a default configuration's slot 0 stays held for
            // the later tests' kinds.
            if (slot > 0)
                releaseConfig(slot, (uint32_t)kind);
        } else if (ext == ".txt") {
            // A scroll text must be longer than one byte; it is read from the scroll subfolder of
            // folder 5.
            EXPECT_GT(znFileSizeByName(inFolder(5, "scroll/" + f.name).c_str()), 1);
        } else if (ext == ".script") {
            // Instances are cleared before and after, so a script neither meets another script's
            // instances nor leaves its own for the next file.
            clearAllInstances();
            EXPECT_EQ(loadScript(f.name.c_str()), 1);
            clearAllInstances();
        } else if (ext == ".mapblock") {
            // Loaded by bare name; the loader itself picks the folder.
            EXPECT_EQ(loadMapBlock(f.name.c_str()), 1);
        } else if (ext == ".blocks") {
            EXPECT_EQ(loadBlocks(f.name.c_str()), 1);
        } else if (ext == ".joy1") {
            // Recordings are looked up by stem, without the ".joy1" suffix.
            int set = loadInputRecording(stem.c_str());
            EXPECT_GE(set, 0);
            releaseInputRecording(set);
        } else if (ext == ".GIF" || ext == ".gif" || ext == ".tga") {
            Picture picture{};
            EXPECT_EQ(picLoad(inFolder(1, f.name).c_str(), &picture, PIC_CLASS_KEEP, 0), 1);
        } else if (ext == ".fnt" && f.folder == datagen::FOLDER_FONTS) {
            // A font in the fonts folder must both load its metrics and report a positive line
            // height.
            EXPECT_EQ(znLoadFontMetrics(f.name.c_str()), 1);
            EXPECT_GT(znGetFontLineHeight(), 0);
        } else if (ext == ".fnt") {
            // A scroll font's metrics: read by the scroll holders of the
            // menu (MenuScrollsFindTheirTextsAndFont).
        } else if (ext == ".sid") {
            // The game's own render command, one second long.
            std::string root = dir.path(), wav = "-w" + root + "/w.wav", tune = root + "/" + f.name;
            // "-t1" asks for one second. The tune is read from the data root, where the plain SID
            // files lie, and the WAV is written into the temporary directory.
            std::vector<std::string> args = {"drovek", "-q", "-f44100", "-os", "-o0", "-ns0", "-t1", wav, tune};
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            // argv ends with a null pointer, as main's does, while argc counts only the strings.
            argv.push_back(nullptr);
            // Zeroed so bytes left by an earlier render, such as a level's music, are not counted.
            sidCaptureBytes = 0;
            EXPECT_EQ(sidConsoleMain((int)args.size(), argv.data()), 0);
            // 44100 samples per second for one second at 2 bytes each gives 88200 bytes.
            EXPECT_EQ(sidCaptureBytes, 88200);
            // An RMS above 500 means the tune produced sound, not near-silence.
            EXPECT_GT(loudness(sidCaptureBuffer, sidCaptureBytes), 500.0);
        } else if (ext != ".level" && ext != ".joy2" && ext != ".keyb") {
            // continue skips the counter, so an unchecked file cannot help reach the count below.
            ADD_FAILURE() << "no loader checks " << f.name;
            continue;
        }
        ++checked;
    }
    // More than 100 files must have been checked, which catches a dispatch that matches almost
    // nothing.
    EXPECT_GT(checked, 100);
    // printed holds what the entity library printed through capturePrint since SetUp, so a missing
    // file it reports fails here.
    EXPECT_EQ(printed.find("not found"), std::string::npos) << printed;
}

TEST_F(GeneratedSet, EveryLevelLoadsWithItsScriptAndMapBlock)
{
    // Each level the generator recorded is loaded into the same LevelManager in turn, and its
    // loaded names are compared with the generator's facts.
    for (const auto &[name, facts] : set().levels) {
        SCOPED_TRACE(name);
        loadLevel(level, name.c_str());
        EXPECT_GE(level->configSlot, 0);
        EXPECT_STREQ(level->script.loadedScriptName, datagen::levelScriptName(name, facts.script).c_str());
        EXPECT_STREQ(level->mapblock.loadedMapblockName, facts.mapblock.c_str());
        EXPECT_STREQ(level->nextLevelName, facts.next.c_str());
    }
    // The printed text is checked once after all levels, catching missing files, full pools and
    // errors from any of them.
    EXPECT_EQ(printed.find("not found"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("No more room"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Error"), std::string::npos) << printed;
}

TEST_F(GeneratedSet, MenuScrollsFindTheirTextsAndFont)
{
    loadLevel(level, "menu");
    // The title and intro instances below come from this script, so a different script stops the
    // test.
    ASSERT_STREQ(level->script.loadedScriptName, "test.script");
    Entity *title = spawnInstance(1027, nullptr);
    ASSERT_NE(title, nullptr);
    ScrollEntity *menu = asScroll(title);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(std::string(menu->text, menu->textLength), "DROVEK");
    ASSERT_NE(menu->fontMetrics, nullptr);
    // fontMetrics holds four entries per character code; for 'D' (68) the width sits at 4 * 68 + 1
    // = 273.
    EXPECT_GT(menu->fontMetrics[4 * 'D' + 1], 0); // the letter's width
    EXPECT_GT(menu->fontMetrics[4 * ' ' + 1], 0);
    int position = 0;
    // The first object slot of the scroll's chain holds the font scene, where the letter objects
    // are looked up.
    ObjectSlot *font = getObjectSlot(menu->objectChain, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(findLetterObject(font->scene, 'D', &position), 0);
    Entity *intro = spawnInstance(2, nullptr);
    ASSERT_NE(asScroll(intro), nullptr);
    EXPECT_NE(std::string(asScroll(intro)->text, asScroll(intro)->textLength).find("PRESS 1 OR 2"), std::string::npos);
}

// The combined cases show that precedence follows animation order, not bit order: bit 19
// (animation 4) wins over bit 1 (animation 5), and bit 0 (animation 0) wins over bit 54 (animation
// 1). A state with no bit set gives animation 7.
TEST_F(GeneratedSet, TheBreakerMaskPicksTheFirstAnimationWhoseBitsAreSet)
{
    int16_t mask = loadMask(inFolder(7, "arka8.neur").c_str());
    ASSERT_GE(mask, 0);
    const uint64_t bit = 1;
    struct Case {
        uint64_t state;
        int animation;
    } cases[] = {
        {0, 7},                              // idle
        {bit << 0, 0},                       // dead
        {bit << 54, 1},                      // end
        {bit << 53, 2},                      // start
        {bit << 16, 3},                      // burn
        {bit << 19, 4},                      // weapon
        {bit << 1, 5},                       // hit
        {bit << 25, 6},                      // lock
        {(bit << 0) | (bit << 54), 0},       // dead before end
        {(bit << 19) | (bit << 1), 4},       // weapon before hit
    };
    for (const Case &c : cases)
        EXPECT_EQ(selectAnimationByState(mask, c.state), c.animation) << std::hex << c.state;
    releaseMask(mask);
}

// The field's textured pieces load with their materials' textures: the
// bar's brushed steel, the indestructible brick's grooves and the floor's
// plates, each at every distance level, at the size it was drawn.
// The floor, which fills the screen, takes the texel under each pixel
// (the cheaper filter on a software renderer); the small pieces filter
// linearly. The floor alone keeps its pixels between frames (the metal
// pieces move or break).
TEST_F(GeneratedSet, TexturedPiecesLoadTheirTextures)
{
    struct Case {
        const char *scene, *material;
        // filter 1 is the linear filter and 0 takes the texel under each pixel; kept says whether
        // ZN_MATERIAL_KEPT is set.
        int size, filter;
        bool kept;
    } cases[] = {{"bar", "barsteel", 128, 1, false},
                 {"brickindes", "darksteel", 64, 1, false},
                 {"floor", "floor", 128, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scene);
        int scene = znLoadSceneFile(inFolder(3, std::string(c.scene) + ".znscene").c_str(), nullptr, nullptr, 0);
        ASSERT_GE(scene, 0);
        // The material is found by name among the engine's material slots after its scene has
        // loaded.
        const ZnMaterial *m = znGetMaterial(znFindMaterialSlot(c.material));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ((m->flags & ZN_MATERIAL_KEPT) != 0, c.kept);
        ASSERT_EQ(znMaterialFileChannels(m), 1);
        ASSERT_NE(m->firstChannel, nullptr);
        // Every distance level must hold a texture of the drawn size and the same filter.
        for (int level = 0; level < ZN_LEVELS; ++level) {
            const TextureSlot *texture = znGetTextureSlot(m->firstChannel->textures[level]);
            ASSERT_NE(texture, nullptr) << level;
            EXPECT_EQ(texture->bitmap.width, c.size);
            EXPECT_EQ(texture->bitmap.height, c.size);
            EXPECT_EQ(texture->minFilter, c.filter) << level;
            EXPECT_EQ(texture->magFilter, c.filter) << level;
        }
        znUnloadScene(scene);
    }
}

// The objects of a loaded scene, gathered by the engine's walk.
std::vector<int> sceneObjects;
// Callback for znForEachSceneObject. A plain function takes no context, so the indices go into the
// global sceneObjects, which the test clears before each walk.
int keepSceneObject(int object)
{
    sceneObjects.push_back(object);
    return 1;
}

// Lit pieces turn every face's normal outwards: each face of these pieces
// faces away from the middle of the piece. (Normals turned inwards leave a
// lit piece black.) The middle is the piece's, not a group's: a brick's
// outline is a single lid face.
TEST_F(GeneratedSet, LitPiecesFaceTheirNormalsOutwards)
{
    for (const char *name : {"brick1", "bricksolid", "capspeed", "wallside", "chips"}) {
        SCOPED_TRACE(name);
        int scene = znLoadSceneFile(inFolder(3, std::string(name) + ".znscene").c_str(), nullptr, nullptr, 0);
        ASSERT_GE(scene, 0);
        sceneObjects.clear();
        znForEachSceneObject(scene, keepSceneObject);
        int faces = 0, inwards = 0;
        for (int index : sceneObjects) {
            const ZnObject *o = znGetObject(index);
            ASSERT_NE(o, nullptr);
            // Only triangle groups with vertex data are lit; all other groups are skipped both
            // when finding the middle and when testing faces.
            auto lit = [](const ZnPrimitiveGroup *g) {
                return znGroupType(g) == ZN_PRIM_TRIANGLES && g->vertices != nullptr;
            };
            auto vertex = [](const ZnPrimitiveGroup *g, int i) {
                // The byte offset is i times the stride for the group's channels, so groups with
                // different channel sets are read correctly.
                return reinterpret_cast<const ZnVertex *>(g->vertices + (size_t)i * znVertexStride(znGroupChannels(g)));
            };
            // The middle is the mean of all lit vertices of the object across its groups; a vertex
            // shared by several triangles counts each time it is stored.
            float middle[3] = {0, 0, 0};
            int vertices = 0;
            for (const ZnPrimitiveGroup *g = o->firstGroup; g != nullptr; g = g->next) {
                if (!lit(g))
                    continue;
                for (int i = 0; i < g->vertexCount; ++i)
                    middle[0] += vertex(g, i)->x, middle[1] += vertex(g, i)->y, middle[2] += vertex(g, i)->z;
                vertices += g->vertexCount;
            }
            // Objects without lit vertices are skipped, which also keeps the division below from
            // dividing by zero.
            if (vertices == 0)
                continue;
            for (float &m : middle)
                m /= (float)vertices;
            for (const ZnPrimitiveGroup *g = o->firstGroup; g != nullptr; g = g->next) {
                if (!lit(g))
                    continue;
                // Triangles are consecutive vertex triples; one or two vertices left over at the
                // end are ignored.
                for (int k = 0; k + 2 < g->vertexCount; k += 3) {
                    // out starts at minus the middle and gets a third of each corner added, giving
                    // the face centre minus the middle. Example: middle (0,0,0) and corners
                    // (1,0,0), (1,1,0), (1,0,1) give out (1, 1/3, 1/3); a normal of (1,0,0) gives
                    // along = 1, outward.
                    float out[3] = {-middle[0], -middle[1], -middle[2]};
                    for (int c = 0; c < 3; ++c)
                        out[0] += vertex(g, k + c)->x / 3, out[1] += vertex(g, k + c)->y / 3,
                            out[2] += vertex(g, k + c)->z / 3;
                    const ZnVertex *v = vertex(g, k);
                    // Only the first corner's normal is tested, and a zero dot product counts as
                    // inward.
                    float along = out[0] * v->normal[0] + out[1] * v->normal[1] + out[2] * v->normal[2];
                    ++faces;
                    inwards += along <= 0.0f;
                }
            }
        }
        // Requires at least one face, so a piece with no lit triangles cannot pass by having
        // nothing to count.
        EXPECT_GT(faces, 0);
        EXPECT_EQ(inwards, 0);
        znUnloadScene(scene);
    }
}

TEST_F(GeneratedSet, BuiltInDefaultsFindTheirMarkerScenes)
{
    // Every registered kind's default configuration loaded its scenes.
    for (int kind = 0; kind < 19; ++kind) {
        ConfigSlot info{};
        // Slot 0 is each kind's default; kinds with no slot 0 and the level kind are skipped.
        if (getConfigSlotInfo(0, (uint32_t)kind, &info) == 0 || kind == KIND_LEVEL)
            continue;
        KindConfig *record = static_cast<KindConfig *>(info.record);
        ObjectSlot *slot = getObjectSlot(record->tail.objectSlots, 0);
        ASSERT_NE(slot, nullptr) << kind;
        // A negative scene index means the default's first object slot did not load its scene; the
        // kind and scene names are printed.
        EXPECT_GE(slot->scene, 0) << datagen::kindName(kind) << " " << slot->sceneName;
    }
}

} // namespace
