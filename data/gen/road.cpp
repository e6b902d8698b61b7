// The road: the brick-breaker's levels made from a few rules, pattern
// families x colour palettes x difficulty, instead of a source each.
//
//   [road]
//   levels = FIRST LAST          the road's numbers: levels "levelNNN"
//   after = NAME                 the level the last one's exit leads to
//   handmade = N ...             numbers whose levels have sources of their own
//   families = NAME ...          pattern families, taken in turn
//   palettes = DIGITS ...        the brick digits of a pattern's colour classes
//   solid = FROM TO              share of a pattern's bricks made solid, at the
//   exploding = FROM TO          first and the last level (linear between);
//   walls = FROM TO              walls never break (one that would shut a
//                                brick in is made solid instead)
//   tiers = N ...                the first level of each speed tier
//   bars = NAME ...              the bar of each tier ("${bar}")
//   family.N = NAME              the family of level N
//   piece.N = ROW COLUMN CONFIG  a brick of its own on level N
//
// The sections after [road] are the template of every level, in the level
// and kind source forms ([level ...] with its [object], [instances] ...,
// [config ...] with its [object] ...): "${n}" becomes the level's three
// digits, "${level}" its name, "${next}" the level its exit leads to and
// "${bar}" its tier's bar. A [mapblock] in the template is written once:
// the levels share it; so is a [config] whose name holds no "${", with the
// sections that follow it (its values taken as the first level's). Each
// level's brick grid comes from its rules, and no two levels of the road
// have the same grid.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "data/gen/checker.h"
#include "data/gen/compile.h"

namespace datagen {

namespace {

constexpr int CENTRE_COLUMN = BRICK_COLUMNS / 2;

// A pattern family: the colour class (0-3) of a cell, -1 for none.
using Family = std::function<int(int row, int column)>;

const std::map<std::string, Family> &families()
{
    static const std::map<std::string, Family> all = {
        {"rows", [](int r, int) { return r >= 2 && r <= 9 ? (r - 2) % 4 : -1; }},
        {"pyramid", [](int r, int c) { return r >= 2 && r <= 10 && std::abs(c - CENTRE_COLUMN) <= r - 2 ? (r - 2) % 4 : -1; }},
        {"diamond",
         [](int r, int c) {
             int d = std::abs(c - CENTRE_COLUMN) + std::abs(r - 7);
             return d <= 6 ? d % 4 : -1;
         }},
        {"checker", [](int r, int c) { return r >= 2 && r <= 11 && (r + c) % 2 == 0 ? (r / 2) % 4 : -1; }},
        {"columns", [](int r, int c) { return r >= 1 && r <= 12 && c % 2 == 0 ? (c / 2) % 4 : -1; }},
        {"rings",
         [](int r, int c) {
             if (r < 1 || r > 12)
                 return -1;
             int ring = std::min(std::min(r - 1, 12 - r), std::min(c, BRICK_COLUMNS - 1 - c));
             return ring % 2 == 0 ? (ring / 2) % 4 : -1;
         }},
        {"zigzag",
         [](int r, int c) {
             int top = 2 + std::abs(c % 8 - 4);
             return r >= top && r < top + 4 ? (r - top) % 4 : -1;
         }},
        {"wave",
         [](int r, int c) {
             int top = 4 + (int)std::lround(2.5 * std::sin(c * 3.14159265358979 / 4.0));
             return r >= top && r < top + 4 ? (r - top + c / 4) % 4 : -1;
         }},
        {"hourglass",
         [](int r, int c) {
             return r >= 1 && r <= 13 && std::abs(c - CENTRE_COLUMN) >= std::abs(r - 7) ? std::abs(r - 7) % 4 : -1;
         }},
        {"stairs",
         [](int r, int c) {
             int step = c / 3;
             return r >= 2 + step && r < 5 + step ? step % 4 : -1;
         }},
        {"frame",
         [](int r, int c) {
             if (r < 2 || r > 11 || c < 1 || c > 13)
                 return -1;
             if (r == 2 || r == 11 || c == 1 || c == 13)
                 return 0;
             return r >= 5 && r <= 8 && c >= 4 && c <= 10 ? 1 + r % 3 : -1;
         }},
        {"crosses",
         [](int r, int c) {
             int cr = (r - 1) % 4, cc = c % 5;
             if (r < 1 || r > 12)
                 return -1;
             return (cr == 1 && cc >= 1 && cc <= 3) || (cc == 2 && cr <= 2) ? ((r - 1) / 4 + c / 5) % 4 : -1;
         }},
        // The last level: a crown.
        {"crown",
         [](int r, int c) {
             static const char *const CROWN[] = {
                 "...............", "..1....1....1..", "..1...111...1..", "..11..111..11..", "..111.111.111..",
                 "..11111111111..", "..22222222222..", "..23332223332..", "..22222222222..", "..44444444444..",
                 "..44444444444.."};
             if (r < 0 || r >= (int)(sizeof CROWN / sizeof CROWN[0]))
                 return -1;
             char ch = CROWN[r][c];
             return ch == '.' ? -1 : ch - '1';
         }},
    };
    return all;
}

// A well-mixed value in [0, 1) of a level, a cell and a purpose, equal for
// cells mirrored about the centre column so the layouts stay symmetric.
double cellHash(int level, int row, int column, int salt)
{
    return unitHash((uint32_t)level * 73856093u ^ (uint32_t)row * 19349663u ^
                    (uint32_t)std::min(column, BRICK_COLUMNS - 1 - column) * 83492791u ^ (uint32_t)salt * 2654435761u);
}

struct Ramp {
    double from = 0, to = 0;
    double at(double t) const { return from + (to - from) * t; }
};

struct RoadRules {
    int first = 0, last = -1;
    std::string after;
    std::vector<int> handmade;
    std::vector<std::string> families, palettes, bars;
    std::vector<int> tiers;
    Ramp solid, exploding, walls;
    std::map<int, std::string> familyOf;
    struct Piece {
        int row, column;
        std::string config;
        int line;
    };
    std::map<int, Piece> pieces;
    int line = 0;
};

std::string levelName(int n)
{
    char name[16];
    std::snprintf(name, sizeof name, "level%03d", n);
    return name;
}

bool readRamp(ValueReader &reader, const Entry &e, Ramp &out)
{
    std::vector<double> v;
    if (!reader.numbers(e, 2, v))
        return false;
    if (v[0] < 0 || v[0] > 1 || v[1] < 0 || v[1] > 1) {
        reader.fail(e.line, "a share lies between 0 and 1");
        return false;
    }
    out = Ramp{v[0], v[1]};
    return true;
}

void levelNumbers(ValueReader &reader, const Entry &e, std::vector<int> &out)
{
    int64_t n;
    for (const std::string &w : splitWords(e.value))
        if (parseInteger(w, n) && n >= 0 && n <= 999)
            out.push_back((int)n);
        else
            reader.fail(e.line, "'" + w + "' is no level number");
}

bool readRules(ValueReader &reader, const Section &s, RoadRules &rules)
{
    rules.line = s.line;
    for (const Entry &e : s.entries) {
        std::vector<int64_t> v;
        size_t dot = e.key.find('.');
        int64_t n = -1;
        if (dot != std::string::npos && !parseInteger(e.key.substr(dot + 1), n)) {
            reader.fail(e.line, "'" + e.key + "' names no level number");
            continue;
        }
        std::string key = e.key.substr(0, dot);
        if (key == "levels" && dot == std::string::npos && reader.integers(e, 2, 0, 999, v)) {
            rules.first = (int)v[0];
            rules.last = (int)v[1];
        } else if (key == "after" && dot == std::string::npos) {
            reader.name(e, 14, rules.after);
        } else if ((key == "handmade" || key == "tiers") && dot == std::string::npos) {
            levelNumbers(reader, e, key == "handmade" ? rules.handmade : rules.tiers);
        } else if ((key == "families" || key == "palettes" || key == "bars") && dot == std::string::npos) {
            std::vector<std::string> words = splitWords(e.value);
            (key == "families" ? rules.families : key == "palettes" ? rules.palettes : rules.bars) = words;
            for (const std::string &w : words) {
                if (key == "families" && families().count(w) == 0)
                    reader.fail(e.line, "no pattern family named '" + w + "'");
                if (key == "palettes" && w.find_first_not_of("12345678") != std::string::npos)
                    reader.fail(e.line, "a palette is brick digits 1 to 8, not '" + w + "'");
            }
        } else if ((key == "solid" || key == "exploding" || key == "walls") && dot == std::string::npos) {
            readRamp(reader, e, key == "solid" ? rules.solid : key == "exploding" ? rules.exploding : rules.walls);
        } else if (key == "family" && n >= 0) {
            if (families().count(e.value) == 0)
                reader.fail(e.line, "no pattern family named '" + e.value + "'");
            rules.familyOf[(int)n] = e.value;
        } else if (key == "piece" && n >= 0) {
            std::vector<std::string> w = splitWords(e.value);
            int64_t row, column;
            if (w.size() != 3 || !parseInteger(w[0], row) || !parseInteger(w[1], column) || row < 0 ||
                row >= BRICK_ROWS || column < 0 || column >= BRICK_COLUMNS || !isPlainName(w[2])) {
                reader.fail(e.line, "a piece is 'ROW COLUMN CONFIG' inside the grid");
                continue;
            }
            rules.pieces[(int)n] = RoadRules::Piece{(int)row, (int)column, w[2], e.line};
        } else {
            reader.fail(e.line, "unknown road value '" + e.key + "'");
        }
    }
    if (rules.last < rules.first || rules.families.empty() || rules.palettes.empty() || rules.after.empty() ||
        rules.bars.empty() || rules.bars.size() != rules.tiers.size()) {
        reader.fail(s.line, "a road needs levels, after, families, palettes and as many bars as tiers");
        return false;
    }
    return true;
}

// The brick grid of road level n (k-th of the road, t its place 0..1).
std::vector<std::string> roadGrid(const RoadRules &rules, int n, int k, double t)
{
    const size_t f = rules.families.size();
    auto own = rules.familyOf.find(n);
    const Family &family = families().at(own != rules.familyOf.end() ? own->second : rules.families[(size_t)k % f]);
    const std::string &palette = rules.palettes[((size_t)k / f + (size_t)k) % rules.palettes.size()];
    int shift = own != rules.familyOf.end() ? 0 : (int)((size_t)k / f % 3);
    std::vector<std::string> grid((size_t)BRICK_ROWS, std::string((size_t)BRICK_COLUMNS, NO_BRICK));
    for (int r = 0; r < BRICK_ROWS; ++r)
        for (int c = 0; c < BRICK_COLUMNS; ++c) {
            int cls = family(r - shift, c);
            if (cls < 0)
                continue;
            char &cell = grid[(size_t)r][(size_t)c];
            if (cellHash(n, r, c, 3) < rules.walls.at(t))
                cell = WALL_BRICK;
            else if (cellHash(n, r, c, 2) < rules.exploding.at(t))
                cell = 'X';
            else if (cellHash(n, r, c, 1) < rules.solid.at(t))
                cell = 'S';
            else
                cell = palette[(size_t)cls % palette.size()];
        }
    // Walls that shut a brick in are made solid: breakable, but slowly.
    for (std::vector<int> shut = enclosedBricks(grid); !shut.empty(); shut = enclosedBricks(grid))
        for (int cell : shut) {
            int r = cell / BRICK_COLUMNS, c = cell % BRICK_COLUMNS;
            const int near[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
            for (const auto &p : near)
                if (p[0] >= 0 && p[0] < BRICK_ROWS && p[1] >= 0 && p[1] < BRICK_COLUMNS &&
                    grid[(size_t)p[0]][(size_t)p[1]] == WALL_BRICK)
                    grid[(size_t)p[0]][(size_t)p[1]] = 'S';
        }
    return grid;
}

std::string substitute(std::string text, const std::map<std::string, std::string> &values)
{
    for (const auto &[key, value] : values)
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    return text;
}

Section substituted(const Section &s, const std::map<std::string, std::string> &values)
{
    Section out = s;
    for (std::string &a : out.args)
        a = substitute(a, values);
    for (Entry &e : out.entries)
        e.value = substitute(e.value, values);
    for (RawLine &l : out.lines)
        l.text = substitute(l.text, values);
    return out;
}

} // namespace

double unitHash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return (x & 0xFFFFFF) / 16777216.0;
}

void compileRoad(const Document &doc, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    if (doc.sections.empty() || doc.sections[0].name != "road") {
        reader.fail(doc.sections.empty() ? 0 : doc.sections[0].line, "a road source starts with [road]");
        return;
    }
    RoadRules rules;
    const size_t errorsBefore = ctx.diag.errors.size();
    if (!readRules(reader, doc.sections[0], rules) || ctx.diag.errors.size() != errorsBefore)
        return;
    Document levels{doc.file, {}}, kinds{doc.file, {}};
    std::map<std::string, int> grids;
    bool sharedWritten = false;
    for (int n = rules.first; n <= rules.last; ++n) {
        if (std::find(rules.handmade.begin(), rules.handmade.end(), n) != rules.handmade.end())
            continue;
        const int k = n - rules.first;
        const double t = rules.last > rules.first ? (double)k / (rules.last - rules.first) : 0.0;
        size_t tier = 0;
        while (tier + 1 < rules.tiers.size() && n >= rules.tiers[tier + 1])
            ++tier;
        const std::map<std::string, std::string> values = {
            {"${n}", levelName(n).substr(5)},
            {"${level}", levelName(n)},
            {"${next}", n < rules.last ? levelName(n + 1) : rules.after},
            {"${bar}", rules.bars[tier]}};
        Document *into = nullptr;
        bool sharedConfig = false;
        for (size_t i = 1; i < doc.sections.size(); ++i) {
            const Section &s = doc.sections[i];
            if (s.name == "level" || s.name == "config") {
                into = s.name == "level" ? &levels : &kinds;
                sharedConfig = s.name == "config" &&
                               std::none_of(s.args.begin(), s.args.end(),
                                            [](const std::string &a) { return a.find("${") != std::string::npos; });
            }
            if (into == nullptr) {
                if (n == rules.first)
                    reader.fail(s.line, "the template's [" + s.name + "] comes before any [level] or [config]");
                continue;
            }
            if ((s.name == "mapblock" || sharedConfig) && sharedWritten)
                continue;
            into->sections.push_back(substituted(s, values));
        }
        sharedWritten = true;

        std::vector<std::string> grid = roadGrid(rules, n, k, t);
        Section legend{"legend", {}, rules.line, {}, {}};
        if (auto piece = rules.pieces.find(n); piece != rules.pieces.end()) {
            grid[(size_t)piece->second.row][(size_t)piece->second.column] = 'P';
            legend.entries.push_back(Entry{"P", piece->second.config, piece->second.line});
        }
        std::string all;
        for (const std::string &row : grid)
            all += row;
        if (auto [it, fresh] = grids.emplace(all, n); !fresh)
            reader.fail(rules.line, levelName(n) + " has the brick grid of " + levelName(it->second));
        Section gridSection{"grid", {}, rules.line, {}, {}};
        for (const std::string &row : grid)
            gridSection.lines.push_back(RawLine{row, rules.line});
        levels.sections.push_back(legend);
        levels.sections.push_back(gridSection);
    }
    compileKinds(kinds, ctx);
    compileLevels(levels, ctx);
}

} // namespace datagen
