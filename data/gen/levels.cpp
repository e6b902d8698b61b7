// Levels: the level configuration, its instance script (instance lines and
// a brick grid) and its map block, from one source.
//
//   [level level000]   script (default the level's name; "" for none),
//                      mapblock, blocks, next, player1, player2, activeSlot,
//                      slot0..slot2 (instance and camera mode), flags,
//                      cdTrack, music; [object]/[anim]/[child] sections after
//                      it fill the level's own chunks
//   [instances]        INDEX KIND CONFIG X Y Z [w=W] [rot=ax,ay,az]
//                      [quat=x,y,z,w] [local=x,y,z,w] [links=a,b,c,d]
//                      [flags=N] [state=N] [rec=NAME]; CONFIG "-" takes the
//                      kind's default configuration; rot is in degrees,
//                      applied x, then y, then z
//   [grid]             22 rows of 15 characters, a brick per character:
//                      brick 1100 + 15 x row + column at (1022 + 120 x column,
//                      GRID_TOP - 90 x row, 0); '.' no brick
//   [legend]           CHAR = CONFIG (default 1-8 b1-b8, S bricksolid,
//                      I brickindes, X bexplos); "kind = NAME" for the bricks'
//                      kind (setting)
//   [mapblock]         size (x y z, powers of two), levelFlags, viewCells,
//                      fogColour, ambientColour, clearColour (r g b a),
//                      fogStart, fogEnd, focusPosition (x y z w),
//                      focusOrientation (x y z w), cameraBits, jitterScale;
//                      raw lines "cell X Y Z BLOCK[:FLAGS] ..." fill cells
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/gen/checker.h"
#include "data/gen/chunks.h"
#include "entity/config_slot.h"
#include "entity/entity.h"
#include "level/block_file_writer.h"
#include "level/level_file_writer.h"
#include "level/level_grid.h"

namespace datagen {

namespace {

// Instance indices run from 0 to 4095. The same bound limits the player, slot and link values,
// where -1 means none.
constexpr int MAX_INSTANCES = 4096;
// The centre height of the brick grid's first row: its top edge lies below
// the rows of the in-game display at the top of the screen (the field's
// top is at 6593).
constexpr double GRID_TOP = 6085.0;
constexpr size_t LEVEL_NAME_MAX = 14;
// The limits below subtract the extension: ".script" is 7 characters and leaves 23, ".mapblock" is
// 9 and leaves 21, and the blocks name is also allowed 23.
constexpr size_t FILE_NAME_MAX = 30; // script, mapblock and blocks names with their extension
constexpr size_t RECORDING_NAME_MAX = 15;
constexpr int GRID_ROWS = BRICK_ROWS, GRID_COLUMNS = BRICK_COLUMNS;
// 0x40000 + 16 is 262,160 cells. Because each size must be a power of two, the largest product
// that passes is 0x40000 (262,144), for example 64 x 64 x 64.
constexpr uint32_t GRID_CELL_CAPACITY = 0x40000 + 16;

struct Quat {
    double x, y, z, w;
};

// Hamilton product a·b, with w as the scalar part.
Quat multiply(Quat a, Quat b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Each angle is converted to radians and halved by one factor of pi/360. For example ax = 90 gives
// x = (sin 45°, 0, 0, cos 45°), about (0.7071, 0, 0, 0.7071). The result is the product x·y·z.
Quat fromDegrees(double ax, double ay, double az)
{
    const double half = 3.14159265358979323846 / 360.0;
    Quat x = {std::sin(ax * half), 0, 0, std::cos(ax * half)};
    Quat y = {0, std::sin(ay * half), 0, std::cos(ay * half)};
    Quat z = {0, 0, std::sin(az * half), std::cos(az * half)};
    return multiply(multiply(x, y), z);
}

// Splits on commas and requires every piece to parse and the count to match exactly. "1,2," has
// three pieces, the last one empty, and an empty text is itself one empty piece that must parse
// like any other.
bool numberList(const std::string &text, size_t count, std::vector<double> &out)
{
    out.clear();
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        double v;
        if (!parseNumber(text.substr(at, end - at), v))
            return false;
        out.push_back(v);
        at = end + 1;
    }
    return out.size() == count;
}

// Pairs the record the script writer emits with the facts the checker later reads.
struct Instance {
    writers::ScriptRecordDesc record;
    InstanceFacts facts;
};

// Used to fill gaps in a script's index range, so that every record stays at the position of its
// index.
writers::ScriptRecordDesc emptyRecord()
{
    writers::ScriptRecordDesc r;
    for (int i = 0; i < 4; ++i)
        r.startPosition[i] = r.position[i] = 0;
    r.kind = 0;
    r.configHandle = -1;
    r.flags = 0;
    r.state = 0;
    return r;
}

// The position's w starts at 1 and can be replaced by the w= option.
writers::ScriptRecordDesc placedRecord(int kind, const std::string &config, double x, double y, double z)
{
    writers::ScriptRecordDesc r = emptyRecord();
    r.startPosition[0] = (float)x;
    r.startPosition[1] = (float)y;
    r.startPosition[2] = (float)z;
    r.startPosition[3] = 1.0f;
    r.kind = (uint16_t)kind;
    r.configName = config;
    r.state = 0x3; // dormant and used
    return r;
}

// Copies the start position and flags into the current ones. It must run after every option is
// applied so that w= and flags= reach both copies.
void finishRecord(writers::ScriptRecordDesc &r)
{
    std::memcpy(r.position, r.startPosition, sizeof r.position);
    r.flags = r.startFlags;
}

// Gathers one [level] section and the sections after it, up to the next [level] or the end. grid,
// legend and mapSection point into the Document's sections, and they are used only inside
// compileLevels while that document is alive.
struct LevelBuild {
    std::string name;
    Origin origin;
    writers::LevelConfigDesc config;
    ChunkBuilder chunks;
    std::string script, mapblock;
    bool scriptGiven = false, mapblockGiven = false;
    std::map<int, Instance> instances;
    const Section *grid = nullptr;
    const Section *legend = nullptr;
    const Section *mapSection = nullptr;
};

// script and mapblock count as given even when their value is empty; an empty value means none,
// and the level's name is then not used as a default. blocks, next and music keep their earlier
// value when given empty.
void levelEntries(ValueReader &reader, const Section &s, LevelBuild &b)
{
    writers::LevelConfigDesc &c = b.config;
    for (const Entry &e : s.entries) {
        int64_t v;
        std::vector<int64_t> pair;
        if (e.key == "script") {
            b.scriptGiven = true;
            if (!e.value.empty())
                reader.name(e, FILE_NAME_MAX - 7, b.script);
            else
                b.script.clear();
        } else if (e.key == "mapblock") {
            b.mapblockGiven = true;
            if (!e.value.empty())
                reader.name(e, FILE_NAME_MAX - 9, b.mapblock);
            else
                b.mapblock.clear();
        } else if (e.key == "blocks") {
            if (!e.value.empty())
                reader.name(e, FILE_NAME_MAX - 7, c.blocksName);
        } else if (e.key == "next") {
            if (!e.value.empty())
                reader.name(e, LEVEL_NAME_MAX, c.nextLevelName);
        } else if (e.key == "music") {
            if (!e.value.empty())
                reader.name(e, 14, c.musicName);
        } else if (e.key == "player1" && reader.integer(e, -1, MAX_INSTANCES - 1, v)) {
            c.player1Instance = (int16_t)v;
        } else if (e.key == "player2" && reader.integer(e, -1, MAX_INSTANCES - 1, v)) {
            c.player2Instance = (int16_t)v;
        } else if (e.key == "activeSlot" && reader.integer(e, 0, 2, v)) {
            c.activeSlot = (uint8_t)v;
        } else if (e.key == "flags" && reader.integer(e, 0, 255, v)) {
            c.flags = (uint8_t)v;
        } else if (e.key == "cdTrack" && reader.integer(e, 0, 99, v)) {
            c.cdTrack = (uint8_t)v;
        } else if (e.key.size() == 5 && e.key.rfind("slot", 0) == 0 && e.key[4] >= '0' && e.key[4] <= '2') {
            // Both numbers are first read within -1..4095, so the camera mode's narrower range of
            // 0 to 255 is checked separately.
            if (reader.integers(e, 2, -1, MAX_INSTANCES - 1, pair)) {
                if (pair[1] < 0 || pair[1] > 255) {
                    reader.fail(e.line, "a slot's camera mode is 0 to 255");
                    continue;
                }
                c.slotInstance[e.key[4] - '0'] = (int16_t)pair[0];
                c.slotCameraMode[e.key[4] - '0'] = (uint8_t)pair[1];
            }
        } else if (e.key != "player1" && e.key != "player2" && e.key != "activeSlot" && e.key != "flags" &&
                   e.key != "cdTrack") {
            reader.fail(e.line, "unknown level value '" + e.key + "'");
        }
    }
}

// A duplicate index is reported and the first placement is kept. The facts take x, y and z of the
// start position (not w) and the four start links.
bool addInstance(ValueReader &reader, LevelBuild &b, int index, Instance inst, int line)
{
    if (b.instances.count(index) != 0) {
        reader.fail(line, "instance " + std::to_string(index) + " is placed twice");
        return false;
    }
    inst.facts.index = index;
    std::copy(inst.record.startPosition, inst.record.startPosition + 3, inst.facts.position);
    std::copy(inst.record.startLinks, inst.record.startLinks + 4, inst.facts.links);
    b.instances[index] = inst;
    return true;
}

// Splits the line on spaces and tabs, dropping the empty words that repeated separators leave. Any
// unreadable option aborts the whole line, so nothing from it is placed. A configuration of "-" is
// stored as empty, which stands for the kind's default configuration.
void instanceLine(const Document &doc, ValueReader &reader, const RawLine &l, LevelBuild &b)
{
    std::vector<std::string> w;
    for (size_t at = 0; at < l.text.size();) {
        size_t end = l.text.find_first_of(" \t", at);
        if (end == std::string::npos)
            end = l.text.size();
        if (end > at)
            w.push_back(l.text.substr(at, end - at));
        at = end + 1;
    }
    int64_t index;
    double x, y, z;
    if (w.size() < 6 || !parseInteger(w[0], index) || !parseNumber(w[3], x) || !parseNumber(w[4], y) ||
        !parseNumber(w[5], z)) {
        reader.fail(l.line, "an instance line is 'INDEX KIND CONFIG X Y Z [options]'");
        return;
    }
    if (index < 0 || index >= MAX_INSTANCES) {
        reader.fail(l.line, "instance " + w[0] + " is outside 0..4095");
        return;
    }
    int kind = kindId(w[1]);
    if (kind < 0 || kind == KIND_LEVEL) {
        reader.fail(l.line, "no instance kind named '" + w[1] + "'");
        return;
    }
    std::string config = w[2] == "-" ? "" : w[2];
    if (!config.empty() && (!isPlainName(config) || config.size() > (size_t)CONFIG_NAME_MAX)) {
        reader.fail(l.line, "configuration '" + config + "' is not a plain name of at most " +
                                std::to_string(CONFIG_NAME_MAX) + " characters");
        return;
    }
    Instance inst;
    inst.record = placedRecord(kind, config, x, y, z);
    for (size_t k = 6; k < w.size(); ++k) {
        size_t eq = w[k].find('=');
        std::string key = eq == std::string::npos ? w[k] : w[k].substr(0, eq);
        std::string value = eq == std::string::npos ? "" : w[k].substr(eq + 1);
        std::vector<double> v;
        int64_t n;
        bool ok = true;
        if (key == "w" && numberList(value, 1, v)) {
            inst.record.startPosition[3] = (float)v[0];
        } else if (key == "rot" && numberList(value, 3, v)) {
            Quat q = fromDegrees(v[0], v[1], v[2]);
            const float f[4] = {(float)q.x, (float)q.y, (float)q.z, (float)q.w};
            std::memcpy(inst.record.startOrientation, f, sizeof f);
        } else if ((key == "quat" || key == "local") && numberList(value, 4, v)) {
            float *to = key == "quat" ? inst.record.startOrientation : inst.record.startLocalOrientation;
            for (int i = 0; i < 4; ++i)
                to[i] = (float)v[i];
        } else if (key == "links" && numberList(value, 4, v)) {
            for (int i = 0; i < 4; ++i) {
                // Each link must be a whole number from -1 to 4095, so "1.5" or "4096" fails. The
                // record is dropped on failure, so the cast below never reaches a placed instance.
                if (v[i] != (int)v[i] || v[i] < -1 || v[i] >= MAX_INSTANCES)
                    ok = false;
                inst.record.startLinks[i] = (int16_t)v[i];
            }
        } else if (key == "flags" && parseInteger(value, n) && n >= 0 && n <= 0xFFFF) {
            inst.record.startFlags = (uint16_t)n;
        } else if (key == "state" && parseInteger(value, n) && n >= 0 && n <= 0xFF) {
            inst.record.state = (uint8_t)n;
        } else if (key == "rec" && isPlainName(value) && value.size() <= RECORDING_NAME_MAX) {
            inst.record.recordingName = value;
            inst.facts.recording = value;
        } else {
            ok = false;
        }
        if (!ok) {
            reader.fail(l.line, "cannot read the instance option '" + w[k] + "'");
            return;
        }
    }
    // Runs after the options, so w=, flags= and the position land in both copies.
    finishRecord(inst.record);
    inst.facts.kind = kind;
    inst.facts.config = config;
    inst.facts.origin = doc.at(l.line);
    addInstance(reader, b, (int)index, inst, l.line);
}

// Starts from the built-in legend and the "setting" kind, then applies the [legend] entries: each
// one replaces or adds a character, and "." stays reserved for an empty cell. For example row 2,
// column 3 places a brick at (1382, 5905, 0) with index FIRST_BRICK + 33. Grid bricks are added
// after every [instances] line, so an index clash is reported against the grid row.
void gridInstances(const Document &doc, ValueReader &reader, LevelBuild &b)
{
    std::map<char, std::string> legend = {{'1', "b1"}, {'2', "b2"}, {'3', "b3"}, {'4', "b4"},
                                          {'5', "b5"}, {'6', "b6"}, {'7', "b7"}, {'8', "b8"},
                                          {'S', "bricksolid"}, {'I', "brickindes"}, {'X', "bexplos"}};
    int kind = kindId("setting");
    if (b.legend != nullptr)
        for (const Entry &e : b.legend->entries) {
            if (e.key == "kind") {
                // A later kind entry replaces an earlier one.
                kind = kindId(e.value);
                if (kind < 0 || kind == KIND_LEVEL)
                    reader.fail(e.line, "no brick kind named '" + e.value + "'");
            } else if (e.key.size() != 1 || e.key == ".") {
                reader.fail(e.line, "a legend entry is one character and a configuration");
            } else if (!isPlainName(e.value) || e.value.size() > (size_t)CONFIG_NAME_MAX) {
                reader.fail(e.line, "'" + e.value + "' is not a configuration name");
            } else {
                legend[e.key[0]] = e.value;
            }
        }
    // A wrong row count places no bricks at all. A wrong row length skips only that row.
    if (b.grid->lines.size() != GRID_ROWS) {
        reader.fail(b.grid->line, "a brick grid has 22 rows, not " + std::to_string(b.grid->lines.size()));
        return;
    }
    for (int row = 0; row < GRID_ROWS; ++row) {
        const RawLine &l = b.grid->lines[(size_t)row];
        if (l.text.size() != GRID_COLUMNS) {
            reader.fail(l.line, "a brick grid row has 15 characters");
            continue;
        }
        for (int col = 0; col < GRID_COLUMNS; ++col) {
            char c = l.text[(size_t)col];
            if (c == '.')
                continue;
            auto it = legend.find(c);
            if (it == legend.end()) {
                reader.fail(l.line, std::string("no brick for '") + c + "' in the legend");
                continue;
            }
            Instance inst;
            inst.record = placedRecord(kind, it->second, 1022.0 + 120.0 * col, GRID_TOP - 90.0 * row, 0.0);
            finishRecord(inst.record);
            inst.facts.kind = kind;
            inst.facts.config = it->second;
            inst.facts.origin = doc.at(l.line);
            addInstance(reader, b, FIRST_BRICK + GRID_COLUMNS * row + col, inst, l.line);
        }
    }
}

// A level with no script may place no instances. The record count is the highest index plus one,
// and the gaps get empty records, so instances {0, 3} give four records with 1 and 2 empty, while
// the facts list only the placed ones. When two levels name the same script the first keeps it.
void writeScript(LevelBuild &b, Context &ctx)
{
    if (b.script.empty()) {
        if (!b.instances.empty())
            ctx.diag.error(b.origin, "a level without a script places no instances");
        return;
    }
    writers::ScriptFileDesc desc;
    desc.name = b.script + ".script";
    int count = b.instances.empty() ? 0 : b.instances.rbegin()->first + 1;
    ScriptFacts facts;
    facts.origin = b.origin;
    for (int i = 0; i < count; ++i) {
        auto it = b.instances.find(i);
        if (it == b.instances.end()) {
            desc.records.push_back(emptyRecord());
            continue;
        }
        desc.records.push_back(it->second.record);
        facts.instances.push_back(it->second.facts);
    }
    if (ctx.set.scripts.count(b.script) != 0) {
        ctx.diag.error(b.origin, "script '" + b.script + "' is written by two levels");
        return;
    }
    ctx.set.scripts[b.script] = facts;
    ctx.set.add(FOLDER_LEVELS, "", b.script + ".script", writers::writeScriptFile(desc), b.origin);
}

// 1 counts as 2 to the power 0; zero and negative values do not count.
bool powerOfTwo(int64_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Writes count floats, 4 bytes each, starting at byte at. Nothing is written when the entry cannot
// be read.
void floats(ValueReader &reader, const Entry &e, size_t count, blockfile::Bytes &d, size_t at)
{
    std::vector<double> v;
    if (reader.numbers(e, count, v))
        for (size_t i = 0; i < count; ++i)
            blockfile::putF32(d, at + 4 * i, (float)v[i]);
}

// Builds the descriptor, applies the section's values at their byte offsets, then fills the cells
// from "cell" lines, placing x, y, z at x + sx·(y + sy·z). A line may give up to four layers,
// because it holds at most 8 words. Each layer is block << 6 | flags, so "5:3" is 5·64 + 3 = 323.
// A bad layer stops that line but keeps the layers before it, and a later line for the same cell
// overwrites the layers it gives.
void writeMapblock(const Document &doc, ValueReader &reader, LevelBuild &b, Context &ctx)
{
    if (b.mapSection == nullptr)
        return; // no map block, or one another level's source writes
    if (b.mapblock.empty()) {
        reader.fail(b.mapSection->line, "a [mapblock] section in a level without a map block name");
        return;
    }
    const Section &s = *b.mapSection;
    std::vector<int64_t> size = {1, 1, 1};
    if (const Entry *e = s.find("size"); e != nullptr && !reader.integers(*e, 3, 1, 0x40000, size))
        return;
    // For example 64 64 64 (262,144 cells) passes, while 128 64 64 is over the limit.
    if (!powerOfTwo(size[0]) || !powerOfTwo(size[1]) || !powerOfTwo(size[2]) ||
        size[0] * size[1] * size[2] > GRID_CELL_CAPACITY) {
        reader.fail(s.line, "the grid's sizes are powers of two whose product fits 262,160 cells");
        return;
    }
    blockfile::Bytes d = blockfile::mapblockDescriptor((uint32_t)size[0], (uint32_t)size[1], (uint32_t)size[2]);
    // The default level flags. A levelFlags entry overwrites the same word.
    blockfile::putU32(d, 304, 0x140450); // no statistics texts
    for (const Entry &e : s.entries) {
        int64_t v;
        if (e.key == "size")
            continue;
        if (e.key == "levelFlags" && reader.integer(e, 0, 0xFFFFFFFFll, v))
            blockfile::putU32(d, 304, (uint32_t)v);
        else if (e.key == "viewCells" && reader.integer(e, 1, 4096, v))
            blockfile::putU32(d, 272, (uint32_t)v);
        else if (e.key == "cameraBits" && reader.integer(e, 0, 7, v))
            blockfile::putU32(d, 336, (uint32_t)v);
        else if (e.key == "fogColour")
            floats(reader, e, 4, d, 0);
        else if (e.key == "fogStart")
            floats(reader, e, 1, d, 16);
        else if (e.key == "fogEnd")
            floats(reader, e, 1, d, 20);
        else if (e.key == "ambientColour")
            floats(reader, e, 4, d, 32);
        else if (e.key == "clearColour")
            floats(reader, e, 4, d, 48);
        else if (e.key == "focusPosition")
            floats(reader, e, 4, d, 224);
        else if (e.key == "focusOrientation")
            floats(reader, e, 4, d, 240);
        else if (e.key == "jitterScale")
            floats(reader, e, 2, d, 372);
        else if (e.key != "levelFlags" && e.key != "viewCells" && e.key != "cameraBits")
            reader.fail(e.line, "unknown map block value '" + e.key + "'");
    }
    // Written after the entries, so the name always comes from the level's map block name.
    blockfile::putText(d, 340, b.mapblock);
    std::vector<blockfile::Cell> cells((size_t)(size[0] * size[1] * size[2]));
    for (const RawLine &l : s.lines) {
        std::vector<std::string> w = splitWords(l.text);
        int64_t c[3];
        bool ok = w.size() >= 5 && w.size() <= 8 && w[0] == "cell";
        for (int i = 0; ok && i < 3; ++i)
            ok = parseInteger(w[1 + (size_t)i], c[i]) && c[i] >= 0 && c[i] < size[(size_t)i];
        if (!ok) {
            reader.fail(l.line, "a cell line is 'cell X Y Z BLOCK[:FLAGS] ...' inside the grid's size");
            continue;
        }
        blockfile::Cell &cell = cells[(size_t)(c[0] + size[0] * (c[1] + size[1] * c[2]))];
        for (size_t k = 4; k < w.size(); ++k) {
            size_t colon = w[k].find(':');
            int64_t block, flags = 0;
            if (!parseInteger(w[k].substr(0, colon), block) || block < 0 || block > 1023 ||
                (colon != std::string::npos && (!parseInteger(w[k].substr(colon + 1), flags) || flags < 0 ||
                                                flags > 63))) {
                reader.fail(l.line, "a layer is a block 0 to 1023 with optional flags 0 to 63");
                break;
            }
            cell.layers[k - 4] = (uint16_t)(block << 6 | flags);
        }
    }
    // The check comes after building, and the first map block of a name is the one kept.
    if (ctx.set.mapblocks.count(b.mapblock) != 0) {
        reader.fail(s.line, "map block '" + b.mapblock + "' is written twice");
        return;
    }
    MapblockFacts facts;
    for (int i = 0; i < 3; ++i)
        facts.size[i] = (int)size[(size_t)i];
    // A cell counts as filled when any of its layers is not empty according to layerEmpty.
    for (const blockfile::Cell &cell : cells)
        facts.filled.push_back(std::any_of(std::begin(cell.layers), std::end(cell.layers),
                                           [](uint16_t layer) { return !layerEmpty(layer); }));
    // Read back as a little-endian 32-bit value from bytes 272 to 275. The facts therefore hold
    // the descriptor's default when no viewCells entry set the value.
    facts.viewCells = (int)(d[272] | d[273] << 8 | d[274] << 16 | (uint32_t)d[275] << 24);
    facts.origin = doc.at(s.line);
    ctx.set.mapblocks[b.mapblock] = facts;
    ctx.set.add(FOLDER_LEVELS, "", b.mapblock + ".mapblock", blockfile::writeMapblock(266, d, blockfile::cellBytes(cells)),
                doc.at(s.line));
}

// The script name defaults to the level's name unless a script entry was given, even an empty one.
// The map block name defaults to the level's name only when a [mapblock] section exists. The grid
// is placed before the script is written so that its bricks are included. The configuration gets
// the script name through levelScriptName, so a game level's name is bare and any other's ends in
// ".script".
void finishLevel(const Document &doc, LevelBuild &b, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    if (!b.scriptGiven)
        b.script = b.name;
    if (!b.mapblockGiven && b.mapSection != nullptr)
        b.mapblock = b.name;
    if (b.grid != nullptr)
        gridInstances(doc, reader, b);
    writeScript(b, ctx);
    writeMapblock(doc, reader, b, ctx);
    writers::LevelConfigDesc &c = b.config;
    c.scriptName = levelScriptName(b.name, b.script);
    c.mapblockName = b.mapblock;
    c.objects = b.chunks.objects;
    c.entities = b.chunks.children;
    // The counts are cast to 16 bits to match the configuration's fields.
    c.objectCount = (uint16_t)c.objects.size();
    c.entityCount = (uint16_t)c.entities.size();
    if (ctx.set.levels.count(b.name) != 0) {
        ctx.diag.error(b.origin, "level '" + b.name + "' is defined twice");
        return;
    }
    LevelFacts facts;
    facts.script = b.script;
    facts.mapblock = b.mapblock;
    facts.blocks = c.blocksName;
    facts.next = c.nextLevelName;
    facts.player1 = c.player1Instance;
    // The checker sees the view as the instance of slot 0.
    facts.view = c.slotInstance[0];
    facts.own = b.chunks.facts;
    facts.own.kind = KIND_LEVEL;
    facts.own.name = b.name;
    facts.own.origin = b.origin;
    facts.origin = b.origin;
    ctx.set.levels[b.name] = facts;
    ctx.set.add(FOLDER_ENTITIES, "level/", b.name + ".level", writers::writeLevelConfigFile(c), b.origin);
}

} // namespace

// A new [level] header or the end of the source finishes the level before it. A malformed header
// leaves no level open, so the sections that follow are reported as outside a level until the next
// valid header. [instances] lines are placed at once; [grid], [legend] and [mapblock] are only
// remembered, and a repeated one replaces the earlier. Other sections go to the chunk builder.
void compileLevels(const Document &doc, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    LevelBuild b;
    bool open = false;
    for (const Section &s : doc.sections) {
        if (s.name == "level") {
            if (open)
                finishLevel(doc, b, ctx);
            // Resetting the build here keeps instances and chunks from carrying over from the
            // previous level.
            b = LevelBuild();
            open = false;
            if (s.args.size() != 1 || !isPlainName(s.args[0]) || s.args[0].size() > LEVEL_NAME_MAX) {
                reader.fail(s.line, "expected '[level NAME]' with a plain name of at most 14 characters");
                continue;
            }
            b.name = s.args[0];
            b.origin = doc.at(s.line);
            b.config.staleChain = -1;
            b.config.staleMusic = 0;
            levelEntries(reader, s, b);
            open = true;
        } else if (!open) {
            reader.fail(s.line, "a [" + s.name + "] section outside a level");
        } else if (s.name == "instances") {
            for (const RawLine &l : s.lines)
                instanceLine(doc, reader, l, b);
            // Key = value lines inside [instances] are parsed as entries, so they are reported
            // here rather than placed.
            for (const Entry &e : s.entries)
                reader.fail(e.line, "instance lines have no '='");
        } else if (s.name == "grid") {
            b.grid = &s;
        } else if (s.name == "legend") {
            b.legend = &s;
        } else if (s.name == "mapblock") {
            b.mapSection = &s;
        } else if (!b.chunks.section(doc, s, ctx)) {
            reader.fail(s.line, "unknown section '" + s.name + "' in a level source");
        }
    }
    if (open)
        finishLevel(doc, b, ctx);
}

} // namespace datagen
