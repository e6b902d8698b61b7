// The generated data set: every file with the source line it came from,
// and the facts about each file that the checker needs (what it names,
// what it holds against the per-level pools).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/gen/source.h"

namespace datagen {

using Bytes = std::vector<uint8_t>;

// The game's data folders (the ids of the file system's folder table),
// and the folder of the console fonts.
enum DataFolder : int {
    FOLDER_LEVELS = 0,
    FOLDER_PICTURES = 1,
    FOLDER_MESHES = 3,
    FOLDER_ANIMS = 4,
    FOLDER_ENTITIES = 5,
    FOLDER_BLOCKS = 6,
    FOLDER_MASKS = 7,
    FOLDER_SOUNDS = 8,
    FOLDER_DEMOS = 9,
    FOLDER_ROOT = 10, // plain files beside the program, not archived
    FOLDER_FONTS = 11,
};

struct OutputFile {
    int folder = FOLDER_ROOT;
    std::string subfolder; // within the folder: "explosion/" for a kind's files
    std::string name;      // base name with its extension: the archive member
    Bytes bytes;
    Origin origin;
};

struct SceneFacts {
    std::set<std::string> materials;
    int groups = 0;            // primitive groups: each takes a vertex list
    int64_t vertexBytes = 0;   // in the engine's vertex memory
    Origin origin;
};

struct SequenceFacts {
    std::string name;
    int tracks = 0;
    int keyBytes = 0;
};

struct AnimFacts {
    std::vector<SequenceFacts> sequences;
    Origin origin;
};

struct RecordingFacts {
    int64_t bytes = 0; // of chunk data, in the level's recording area
    Origin origin;
};

// What one object slot names.
struct AnimRef {
    std::string anim, sound;
    int16_t attackSize[3] = {0, 0, 0}; // as the record keeps it: x, z, y
    Origin origin;
};
struct ObjectRef {
    std::string scene, scene2, mask;
    std::vector<AnimRef> anims;
    Origin origin;
};
// A child record: a configuration of a kind and a recording.
struct ChildRef {
    int kind = -1;
    std::string config, recording;
    Origin origin;
};

// A name a record field gives: a scroll text or a level.
struct NameRef {
    std::string name;
    Origin origin;
};

// A kind configuration file, or a level configuration's own chunks.
struct ConfigFacts {
    int kind = -1;
    std::string name;
    std::vector<ObjectRef> objects;
    std::vector<ChildRef> children;
    std::vector<NameRef> texts, levels;
    Bytes record; // a kind's record in the file's layout
    Origin origin;
};

struct InstanceFacts {
    int index = 0;
    int kind = -1;
    std::string config, recording;
    float position[3] = {0, 0, 0};
    int links[4] = {-1, -1, -1, -1}; // target, second target, attach target, fourth
    Origin origin;
};

struct ScriptFacts {
    std::vector<InstanceFacts> instances;
    Origin origin;
};

struct LevelFacts {
    std::string script, mapblock, blocks, next;
    int player1 = -1; // player 1's instance
    int view = -1;    // the instance of the first player slot's view
    ConfigFacts own;
    Origin origin;
};

// A map block's grid: which cells hold a block, and the view's depth.
struct MapblockFacts {
    int size[3] = {1, 1, 1};
    std::vector<bool> filled; // cell (x, y, z) at x + size x * (y + size y * z)
    int viewCells = 128;
    Origin origin;
};

struct BlocksFacts {
    float cellSize = 400.0f;
    Origin origin;
};

struct DataSet {
    std::vector<OutputFile> files;
    // Keyed by base name without extension (configurations by
    // "kind/name"): the files' facts.
    std::map<std::string, SceneFacts> scenes;
    std::map<std::string, AnimFacts> anims;
    std::map<std::string, Origin> masks;
    std::map<std::string, Origin> sounds;
    std::map<std::string, Origin> tunes; // level-music names rendered from plain .sid files
    std::map<std::string, RecordingFacts> recordings;
    std::map<std::string, ConfigFacts> configs;
    std::map<std::string, ScriptFacts> scripts;
    std::map<std::string, LevelFacts> levels;
    std::map<std::string, MapblockFacts> mapblocks;
    std::map<std::string, BlocksFacts> blocks;
    std::map<std::string, Origin> texts;

    void add(int folder, const std::string &subfolder, const std::string &name, Bytes bytes, const Origin &origin);
    // The file of a base name (extension included), nullptr when none.
    const OutputFile *find(const std::string &name) const;
};

// Whether a level is one of the game's numbered levels, "levelNNN".
bool isGameLevelName(const std::string &name);
// The script name a level's configuration gives: a game level's is its
// bare name (the rules compare the loaded name with "level099" and
// "level100"; the loader adds the extension), any other's carries
// ".script" (the menu's rows and the high-score page key on "test.script"
// and "high.script").
std::string levelScriptName(const std::string &level, const std::string &script);

// The key of a configuration in DataSet::configs.
std::string configKey(int kind, const std::string &name);
// The kind name of an id ("explosion"), "level" for the level kind, "" when
// the id names no kind.
std::string kindName(int kind);
// The kind id of a name, -1 when none.
int kindId(const std::string &name);

// Writes the archived files under dataFolder (one subfolder per data
// folder) and the plain files into rootFolder; false with a message when
// a file cannot be written.
bool writeDataSet(const DataSet &set, const std::string &dataFolder, const std::string &rootFolder,
                  Diagnostics &diag);

} // namespace datagen
