// Meshes from primitives: materials by name, and scenes whose top-level
// objects are built of boxes (plain or bevelled), quads, spheres,
// cylinders, cones, rods, crosses, scattered squares, the glyphs of a dot
// font and lines of text in it.
//
//   [material red]            diffuse = 255 0 0, ambient, specular,
//                             emission, alpha, shininess, unlit, smooth,
//                             twoSided, blended, surface (block kind code),
//                             keep (pixels kept between frames: opaque
//                             pieces under everything, a floor),
//                             texture = NAME [REPEAT] [nearest]
//
// A material with a texture (a [texture] of the mesh sources) has one
// channel that modulates its lit colour; its faces take the picture in a
// planar mapping, each triangle projected along the axis its face turns to
// most, one copy of the picture every REPEAT world units (default 256).
//
// Every vertex is written with its own outward normal, and a material is
// written smooth unless it says `smooth = no`: the engine keeps the normals
// of a smooth material, but gives a flat one's triangles normals of its own
// that face the clockwise side, which is the inside of our
// counter-clockwise faces.
//   [scene repere]            raw lines, each one primitive:
//     object NAME [x y z]     starts another top-level object
//     camera FOV NEAR FAR     makes the current object a camera (degrees)
//     box MATERIAL cx cy cz sx sy sz
//     bevel MATERIAL cx cy cz sx sy sz cut   a box with its top edges cut
//                                           off, open below
//                                           (a cut as deep as the box
//                                           leaves no sides: all slope)
//     sides MATERIAL cx cy cz sx sy sz      a box's four sides, open above
//                                           and below
//     tiles MATERIAL cx cy cz columns rows size height cut [xy|xz]
//                             a wall of bevelled tiles `size` apart (a
//                             tenth of it the joint), their tops facing +z
//                             ("xy") or -y ("xz")
//     quad MATERIAL cx cy cz w h [xy|xz|yz]
//     sphere MATERIAL cx cy cz radius [segments]
//     cylinder MATERIAL cx cy cz radius height [segments]
//     cone MATERIAL cx cy cz radius height [segments]
//     rod MATERIAL cx cy cz radius length [segments]   a closed cylinder
//                                                      along x
//     cross MATERIAL cx cy cz size thickness
//     glyphs FONT MATERIAL dot depth [xy|xz]   one object per glyph, named
//                                              by its code ("0041" for A);
//                                              the scene's metrics file
//                                              NAME.fnt gives their widths
//     scatter MATERIAL cx cy cz w h count size seed   `count` squares
//                             `size` across facing +z, strewn over w x h
//                             by a generator seeded with `seed`
//     text FONT MATERIAL cx cy cz dot depth xy|xz WORDS...
//                             the words as one line of the font's glyphs,
//                             centred on (cx, cy, cz), its base row there;
//                             lying face up (xy) or upright facing -y (xz)
#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "data/gen/compile.h"
#include "kinds/scroll_writer.h"

namespace datagen {

namespace {

using scenewriter::Group;
using scenewriter::Material;
using scenewriter::Object;
using scenewriter::Scene;
using scenewriter::Vertex;

constexpr size_t NAME_MAX = 30;        // object and material names
constexpr int VERTEX_BYTES = 20;       // a vertex in vertex memory, without texture coordinates
constexpr int CHANNEL_BYTES = 8;       // the texture coordinates of each channel
constexpr double DEFAULT_REPEAT = 256;
constexpr double PI = 3.14159265358979323846;

struct V3 {
    double x, y, z;
};

V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

Vertex vertex(V3 p, V3 n)
{
    Vertex v;
    v.x = (float)p.x;
    v.y = (float)p.y;
    v.z = (float)p.z;
    double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0) {
        v.normal[0] = (int8_t)std::lround(127.0 * n.x / len);
        v.normal[1] = (int8_t)std::lround(127.0 * n.y / len);
        v.normal[2] = (int8_t)std::lround(127.0 * n.z / len);
    }
    return v;
}

// Triangles with their own face normal.
void triangle(std::vector<Vertex> &out, V3 a, V3 b, V3 c)
{
    V3 n = cross(sub(b, a), sub(c, a));
    out.push_back(vertex(a, n));
    out.push_back(vertex(b, n));
    out.push_back(vertex(c, n));
}

void quadFace(std::vector<Vertex> &out, V3 a, V3 b, V3 c, V3 d)
{
    triangle(out, a, b, c);
    triangle(out, a, c, d);
}

// A box's four sides, open above and below: a body whose top something
// else covers and whose bottom is never seen.
void sides(std::vector<Vertex> &out, V3 c, V3 s)
{
    double x0 = c.x - s.x / 2, x1 = c.x + s.x / 2, y0 = c.y - s.y / 2, y1 = c.y + s.y / 2, z0 = c.z - s.z / 2,
           z1 = c.z + s.z / 2;
    quadFace(out, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}); // +x
    quadFace(out, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}); // -x
    quadFace(out, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}); // +y
    quadFace(out, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}); // -y
}

void box(std::vector<Vertex> &out, V3 c, V3 s)
{
    double x0 = c.x - s.x / 2, x1 = c.x + s.x / 2, y0 = c.y - s.y / 2, y1 = c.y + s.y / 2, z0 = c.z - s.z / 2,
           z1 = c.z + s.z / 2;
    quadFace(out, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}); // +z
    quadFace(out, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}); // -z
    sides(out, c, s);
}

// A box whose top edges are cut off by a slope of `cut` (in and down): a
// top face inset by cut, four sloped faces and the sides down to the
// bottom, which is left open (the pieces are never seen from below). A cut
// as deep as the box slopes down to the bottom and has no sides.
void bevel(std::vector<Vertex> &out, V3 c, V3 s, double cut)
{
    double x0 = c.x - s.x / 2, x1 = c.x + s.x / 2, y0 = c.y - s.y / 2, y1 = c.y + s.y / 2, z0 = c.z - s.z / 2,
           z1 = c.z + s.z / 2;
    double i0 = x0 + cut, i1 = x1 - cut, j0 = y0 + cut, j1 = y1 - cut, zc = z1 - cut;
    quadFace(out, {i0, j0, z1}, {i1, j0, z1}, {i1, j1, z1}, {i0, j1, z1});    // top
    quadFace(out, {x0, y0, zc}, {x1, y0, zc}, {i1, j0, z1}, {i0, j0, z1});    // slope -y
    quadFace(out, {x1, y1, zc}, {x0, y1, zc}, {i0, j1, z1}, {i1, j1, z1});    // slope +y
    quadFace(out, {x1, y0, zc}, {x1, y1, zc}, {i1, j1, z1}, {i1, j0, z1});    // slope +x
    quadFace(out, {x0, y1, zc}, {x0, y0, zc}, {i0, j0, z1}, {i0, j1, z1});    // slope -x
    if (zc <= z0)
        return;
    quadFace(out, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, zc}, {x0, y0, zc});    // -y
    quadFace(out, {x1, y1, z0}, {x0, y1, z0}, {x0, y1, zc}, {x1, y1, zc});    // +y
    quadFace(out, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, zc}, {x1, y0, zc});    // +x
    quadFace(out, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, zc}, {x0, y1, zc});    // -x
}

// A quarter turn of built vertices: about x, +y becomes +z and +z -y;
// about y, +z becomes +x and +x -z.
enum class QuarterTurn { NONE, ABOUT_X, ABOUT_Y };

// Vertices built round the origin, turned (positions and normals alike) and
// moved to c.
void placeTurned(std::vector<Vertex> &out, const std::vector<Vertex> &built, QuarterTurn turn, V3 c)
{
    for (Vertex v : built) {
        if (turn == QuarterTurn::ABOUT_X) {
            float y = v.y;
            v.y = -v.z;
            v.z = y;
            int8_t ny = v.normal[1];
            v.normal[1] = (int8_t)-v.normal[2];
            v.normal[2] = ny;
        }
        if (turn == QuarterTurn::ABOUT_Y) {
            float x = v.x;
            v.x = v.z;
            v.z = -x;
            int8_t nx = v.normal[0];
            v.normal[0] = v.normal[2];
            v.normal[2] = (int8_t)-nx;
        }
        v.x = (float)(v.x + c.x);
        v.y = (float)(v.y + c.y);
        v.z = (float)(v.z + c.z);
        out.push_back(v);
    }
}

// A grid of bevelled tiles centred on c, a tenth of a tile's pitch left
// as the joint; "xz" stands the wall up, the tops facing -y.
void tiles(std::vector<Vertex> &out, V3 c, int columns, int rows, double size, double height, double cut,
           bool upright)
{
    std::vector<Vertex> flat;
    const double tile = size * 0.9;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k)
            bevel(flat, {(k - (columns - 1) / 2.0) * size, (r - (rows - 1) / 2.0) * size, height / 2},
                  {tile, tile, height}, cut);
    placeTurned(out, flat, upright ? QuarterTurn::ABOUT_X : QuarterTurn::NONE, c);
}

// A rectangle in a plane through the centre: "xy" faces +z, "xz" faces -y,
// "yz" faces +x.
void quad(std::vector<Vertex> &out, V3 c, double w, double h, const std::string &plane)
{
    double a = w / 2, b = h / 2;
    if (plane == "xz")
        quadFace(out, {c.x - a, c.y, c.z - b}, {c.x + a, c.y, c.z - b}, {c.x + a, c.y, c.z + b},
                 {c.x - a, c.y, c.z + b});
    else if (plane == "yz")
        quadFace(out, {c.x, c.y - a, c.z - b}, {c.x, c.y + a, c.z - b}, {c.x, c.y + a, c.z + b},
                 {c.x, c.y - a, c.z + b});
    else
        quadFace(out, {c.x - a, c.y - b, c.z}, {c.x + a, c.y - b, c.z}, {c.x + a, c.y + b, c.z},
                 {c.x - a, c.y + b, c.z});
}

void sphere(std::vector<Vertex> &out, V3 c, double r, int segments)
{
    auto point = [&](int ring, int slice) {
        double theta = PI * ring / segments, phi = 2 * PI * slice / (2 * segments);
        V3 n = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
        return std::make_pair(V3{c.x + r * n.x, c.y + r * n.y, c.z + r * n.z}, n);
    };
    for (int ring = 0; ring < segments; ++ring)
        for (int slice = 0; slice < 2 * segments; ++slice) {
            auto a = point(ring, slice), b = point(ring + 1, slice), d = point(ring, slice + 1),
                 e = point(ring + 1, slice + 1);
            if (ring > 0) {
                out.push_back(vertex(a.first, a.second));
                out.push_back(vertex(b.first, b.second));
                out.push_back(vertex(d.first, d.second));
            }
            if (ring < segments - 1) {
                out.push_back(vertex(d.first, d.second));
                out.push_back(vertex(b.first, b.second));
                out.push_back(vertex(e.first, e.second));
            }
        }
}

// A cylinder (top radius = r) or a cone (top radius 0) along z from cz up.
void tube(std::vector<Vertex> &out, V3 c, double r, double h, int segments, bool cone)
{
    V3 top = {c.x, c.y, c.z + h}, bottom = c;
    for (int k = 0; k < segments; ++k) {
        double a0 = 2 * PI * k / segments, a1 = 2 * PI * (k + 1) / segments;
        V3 p0 = {c.x + r * std::cos(a0), c.y + r * std::sin(a0), c.z};
        V3 p1 = {c.x + r * std::cos(a1), c.y + r * std::sin(a1), c.z};
        triangle(out, bottom, p1, p0);
        if (cone) {
            triangle(out, p0, p1, top);
        } else {
            V3 q0 = {p0.x, p0.y, c.z + h}, q1 = {p1.x, p1.y, c.z + h};
            quadFace(out, p0, p1, q1, q0);
            triangle(out, top, q0, q1);
        }
    }
}

// A closed cylinder lying along x, centred on c: a capsule's body.
void rod(std::vector<Vertex> &out, V3 c, double r, double length, int segments)
{
    std::vector<Vertex> along;
    tube(along, {0, 0, -length / 2}, r, length, segments, false);
    // The caps: a fan at each end (tube closes only its foot).
    for (int k = 0; k < segments; ++k) {
        double a0 = 2 * PI * k / segments, a1 = 2 * PI * (k + 1) / segments;
        triangle(along, {0, 0, length / 2}, {r * std::cos(a0), r * std::sin(a0), length / 2},
                 {r * std::cos(a1), r * std::sin(a1), length / 2});
    }
    // Built along z, turned to lie along x.
    placeTurned(out, along, QuarterTurn::ABOUT_Y, c);
}

// Texture coordinates for the triangles of a group: each projected onto
// the plane across the axis its face turns to most (x y for a face turned
// up or down, x z for one turned to +-y, y z for one turned to +-x), one
// unit of s and t every `repeat` units.
void planarCoordinates(std::vector<Vertex> &vertices, double repeat)
{
    for (size_t k = 0; k + 2 < vertices.size(); k += 3) {
        Vertex *t = &vertices[k];
        V3 a = {t[0].x, t[0].y, t[0].z}, b = {t[1].x, t[1].y, t[1].z}, c = {t[2].x, t[2].y, t[2].z};
        V3 n = cross(sub(b, a), sub(c, a));
        double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        for (int i = 0; i < 3; ++i) {
            double u = t[i].x, v = t[i].y;
            if (ax > ay && ax > az)
                u = t[i].y, v = t[i].z;
            else if (ay > az)
                v = t[i].z;
            t[i].st[0][0] = (float)(u / repeat);
            t[i].st[0][1] = (float)(v / repeat);
        }
    }
}

struct Builder {
    Scene scene;
    std::map<std::string, std::vector<Vertex>> *groups = nullptr; // of the current object, by material
    std::vector<std::map<std::string, std::vector<Vertex>>> objectGroups;
    std::vector<Object> objects;

    void beginObject(const std::string &name, V3 at)
    {
        Object o;
        o.name = name;
        o.position[0] = (float)at.x;
        o.position[1] = (float)at.y;
        o.position[2] = (float)at.z;
        objects.push_back(o);
        objectGroups.emplace_back();
        groups = &objectGroups.back();
    }
    std::vector<Vertex> &group(const std::string &material) { return (*groups)[material]; }
};

// The line after its first n words as written (commas kept), without the
// blanks around it; the words are parted as splitWords parts them.
std::string textAfterWords(const std::string &line, size_t n)
{
    auto parts = [](char ch) { return std::isspace((unsigned char)ch) || ch == ','; };
    size_t i = 0;
    for (size_t k = 0; k < n; ++k) {
        while (i < line.size() && parts(line[i]))
            ++i;
        while (i < line.size() && !parts(line[i]))
            ++i;
    }
    while (i < line.size() && parts(line[i]))
        ++i;
    size_t end = line.size();
    while (end > i && std::isspace((unsigned char)line[end - 1]))
        --end;
    return line.substr(i, end - i);
}

bool readV3(const std::vector<std::string> &w, size_t at, V3 &out)
{
    double v[3];
    for (int i = 0; i < 3; ++i)
        if (at + i >= w.size() || !parseNumber(w[at + i], v[i]))
            return false;
    out = {v[0], v[1], v[2]};
    return true;
}

bool readNumbers(const std::vector<std::string> &w, size_t at, size_t count, std::vector<double> &out)
{
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        double v;
        if (at + i >= w.size() || !parseNumber(w[at + i], v))
            return false;
        out.push_back(v);
    }
    return true;
}

// Letters of a metrics-mode scroll stand 6.5 x (w1 + w2) apart, centre to
// centre: a width w of W / 13 keeps a glyph of W units (its lit columns
// and a gap of one dot) clear of its neighbours.
constexpr double SCROLL_WIDTH_UNIT = 13.0;
constexpr int SPACE_DOTS = 3;

// The lit columns of a glyph (first and last), -1 and -1 for a blank one.
std::pair<int, int> litColumns(const GlyphFont &font, const std::vector<std::string> &rows)
{
    int first = font.width, last = -1;
    for (const std::string &row : rows)
        for (int c = 0; c < font.width; ++c)
            if (row[c] == 'X') {
                first = std::min(first, c);
                last = std::max(last, c);
            }
    return last < 0 ? std::pair{-1, -1} : std::pair{first, last};
}

// The bars of one glyph: each run of dots a box (down through the rows
// that repeat it), its lit columns centred on `at` and its base row on it,
// standing in the x-z plane (upright) or lying in the x-y plane.
void glyphBars(std::vector<Vertex> &out, const GlyphFont &font, const std::vector<std::string> &rows, double dot,
               double depth, bool upright, V3 at)
{
    auto [first, last] = litColumns(font, rows);
    if (last < 0)
        return;
    double centre = (first + last + 1) * dot / 2;
    // A run that the rows below repeat column for column is one bar
    // down through them: fewer boxes, and no faces hidden inside.
    auto runEnd = [&](int r, int c) {
        int end = c;
        while (end < font.width && rows[r][end] == 'X')
            ++end;
        return end;
    };
    auto startsRun = [&](int r, int c) { return rows[r][c] == 'X' && (c == 0 || rows[r][c - 1] != 'X'); };
    for (int r = 0; r < (int)rows.size(); ++r) {
        for (int c = 0; c < font.width;) {
            if (rows[r][c] != 'X') {
                ++c;
                continue;
            }
            int end = runEnd(r, c);
            bool continues = r > 0 && startsRun(r - 1, c) && runEnd(r - 1, c) == end;
            if (continues) {
                c = end;
                continue;
            }
            int bottom = r;
            while (bottom + 1 < (int)rows.size() && startsRun(bottom + 1, c) && runEnd(bottom + 1, c) == end)
                ++bottom;
            double up = (font.height - 1 - bottom) * dot + (bottom - r + 1) * dot / 2;
            double x = (c + end) * dot / 2 - centre, w = (end - c) * dot, h = (bottom - r + 1) * dot;
            V3 centreOfRun = upright ? V3{at.x + x, at.y, at.z + up} : V3{at.x + x, at.y + up, at.z};
            V3 size = upright ? V3{w, depth, h} : V3{w, h, depth};
            box(out, centreOfRun, size);
            c = end;
        }
    }
}

// The glyphs of a dot font, one object per glyph. Returns the scroll
// metrics of the glyphs.
std::vector<writers::ScrollGlyph> glyphObjects(Builder &b, const GlyphFont &font, const std::string &material,
                                               double dot, double depth, bool upright)
{
    std::vector<writers::ScrollGlyph> metrics(256);
    for (const auto &[code, rows] : font.glyphs) {
        char name[8];
        std::snprintf(name, sizeof name, "%04X", (unsigned)(uint16_t)(int16_t)(int8_t)(uint8_t)code);
        b.beginObject(name, {0, 0, 0});
        auto [first, last] = litColumns(font, rows);
        int columns = last < 0 ? SPACE_DOTS : last - first + 1;
        metrics[(size_t)code].width = (uint8_t)std::min(255L, std::lround((columns + 1) * dot / SCROLL_WIDTH_UNIT));
        glyphBars(b.group(material), font, rows, dot, depth, upright, {0, 0, 0});
    }
    return metrics;
}

// Small squares facing +z, `count` of them `size` across, strewn over a
// w x h area centred on c by a generator seeded with `seed`: the same
// source makes the same field.
void scatter(std::vector<Vertex> &out, V3 c, double w, double h, int count, double size, uint32_t seed)
{
    uint32_t state = seed;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return (double)(state >> 8) / (double)(1u << 24);
    };
    for (int k = 0; k < count; ++k) {
        double x = c.x + (next() - 0.5) * w, y = c.y + (next() - 0.5) * h;
        quad(out, {x, y, c.z}, size, size, "xy");
    }
}

// A line of text in a dot font, centred on `at` with its base row on it:
// each glyph as wide as its lit columns, a dot apart, a blank or a glyph
// the font lacks SPACE_DOTS wide. False when the font lacks a character.
bool textLine(std::vector<Vertex> &out, const GlyphFont &font, const std::string &text, double dot, double depth,
              bool upright, V3 at)
{
    std::vector<std::pair<const std::vector<std::string> *, int>> glyphs; // rows, lit columns
    for (char ch : text) {
        auto found = font.glyphs.find((int)(uint8_t)ch);
        if (found == font.glyphs.end())
            return false;
        auto [first, last] = litColumns(font, found->second);
        glyphs.emplace_back(&found->second, last < 0 ? SPACE_DOTS : last - first + 1);
    }
    double width = -dot;
    for (const auto &g : glyphs)
        width += (g.second + 1) * dot;
    double pen = at.x - width / 2;
    for (const auto &[rows, columns] : glyphs) {
        glyphBars(out, font, *rows, dot, depth, upright, {pen + columns * dot / 2, at.y, at.z});
        pen += (columns + 1) * dot;
    }
    return true;
}

void buildScene(const Document &doc, const Section &s, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    const std::string &name = s.args[0];
    Builder b;
    std::set<std::string> used;
    std::vector<writers::ScrollGlyph> metrics;
    for (const RawLine &l : s.lines) {
        std::vector<std::string> w = splitWords(l.text);
        const std::string &prim = w[0];
        if (prim == "object") {
            V3 at = {0, 0, 0};
            if (w.size() < 2 || w[1].size() > NAME_MAX || (w.size() > 2 && !readV3(w, 2, at))) {
                reader.fail(l.line, "object NAME [x y z], the name at most 30 characters");
                continue;
            }
            b.beginObject(w[1], at);
            continue;
        }
        if (prim == "camera") {
            std::vector<double> n;
            if (!readNumbers(w, 1, 3, n) || w.size() != 4 || n[0] <= 0 || n[0] >= 180 || n[1] <= 0 || n[2] <= n[1]) {
                reader.fail(l.line, "camera FOV NEAR FAR, a field of view below 180 and NEAR below FAR");
                continue;
            }
            if (b.groups == nullptr)
                b.beginObject(name, {0, 0, 0});
            Object &o = b.objects.back();
            o.camera = true;
            o.fov = (float)n[0];
            o.nearZ = (float)n[1];
            o.farZ = (float)n[2];
            continue;
        }
        // The glyphs and a text name their font before their material.
        const size_t materialWord = prim == "glyphs" || prim == "text" ? 2 : 1;
        if (w.size() <= materialWord || ctx.materials.count(w[materialWord]) == 0) {
            reader.fail(l.line, w.size() <= materialWord ? "a primitive needs a material"
                                                         : "no material named '" + w[materialWord] + "'");
            continue;
        }
        if (b.groups == nullptr && prim != "glyphs")
            b.beginObject(name, {0, 0, 0});
        const std::string &material = w[materialWord];
        used.insert(material);
        V3 c;
        std::vector<double> n;
        if (prim == "box" && readV3(w, 2, c) && readNumbers(w, 5, 3, n) && w.size() == 8) {
            box(b.group(material), c, {n[0], n[1], n[2]});
        } else if (prim == "sides" && readV3(w, 2, c) && readNumbers(w, 5, 3, n) && w.size() == 8) {
            sides(b.group(material), c, {n[0], n[1], n[2]});
        } else if (prim == "bevel" && readV3(w, 2, c) && readNumbers(w, 5, 4, n) && w.size() == 9 && n[3] >= 0 &&
                   2 * n[3] < std::min(n[0], n[1]) && n[2] > 0 && n[3] <= n[2]) {
            bevel(b.group(material), c, {n[0], n[1], n[2]}, n[3]);
        } else if (prim == "tiles" && readV3(w, 2, c) && readNumbers(w, 5, 5, n) && w.size() <= 11 &&
                   (w.size() == 10 || w[10] == "xy" || w[10] == "xz") && n[0] >= 1 && n[0] <= 64 && n[1] >= 1 &&
                   n[1] <= 64 && n[4] >= 0 && 2 * n[4] < n[2] * 0.9 && n[4] < n[3]) {
            tiles(b.group(material), c, (int)n[0], (int)n[1], n[2], n[3], n[4], w.size() == 11 && w[10] == "xz");
        } else if (prim == "quad" && readV3(w, 2, c) && readNumbers(w, 5, 2, n) && w.size() <= 8 &&
                   (w.size() == 7 || w[7] == "xy" || w[7] == "xz" || w[7] == "yz")) {
            quad(b.group(material), c, n[0], n[1], w.size() == 8 ? w[7] : "xy");
        } else if (prim == "sphere" && readV3(w, 2, c) && readNumbers(w, 5, w.size() - 5, n) && n.size() >= 1 &&
                   n.size() <= 2) {
            sphere(b.group(material), c, n[0], n.size() > 1 ? std::clamp((int)n[1], 3, 32) : 8);
        } else if ((prim == "cylinder" || prim == "cone") && readV3(w, 2, c) &&
                   readNumbers(w, 5, w.size() - 5, n) && n.size() >= 2 && n.size() <= 3) {
            tube(b.group(material), c, n[0], n[1], n.size() > 2 ? std::clamp((int)n[2], 3, 64) : 12, prim == "cone");
        } else if (prim == "rod" && readV3(w, 2, c) && readNumbers(w, 5, w.size() - 5, n) && n.size() >= 2 &&
                   n.size() <= 3) {
            rod(b.group(material), c, n[0], n[1], n.size() > 2 ? std::clamp((int)n[2], 3, 64) : 12);
        } else if (prim == "cross" && readV3(w, 2, c) && readNumbers(w, 5, 2, n) && w.size() == 7) {
            box(b.group(material), c, {n[0], n[1], n[1]});
            box(b.group(material), c, {n[1], n[0], n[1]});
            box(b.group(material), c, {n[1], n[1], n[0]});
        } else if (prim == "glyphs" && readNumbers(w, 3, 2, n) && w.size() <= 6 &&
                   (w.size() == 5 || w[5] == "xy" || w[5] == "xz")) {
            auto font = ctx.fonts.find(w[1]);
            if (font == ctx.fonts.end()) {
                reader.fail(l.line, "no dot font named '" + w[1] + "'");
                continue;
            }
            if (!metrics.empty()) {
                reader.fail(l.line, "a scene holds the glyphs of one font");
                continue;
            }
            metrics = glyphObjects(b, font->second, material, n[0], n[1], w.size() == 6 && w[5] == "xz");
        } else if (prim == "scatter" && readV3(w, 2, c) && readNumbers(w, 5, 5, n) && w.size() == 10 && n[0] > 0 &&
                   n[1] > 0 && n[2] >= 1 && n[2] <= 4096 && n[2] == (int)n[2] && n[3] > 0 && n[4] >= 0 &&
                   n[4] <= 4294967295.0 && n[4] == (double)(uint32_t)n[4]) {
            scatter(b.group(material), c, n[0], n[1], (int)n[2], n[3], (uint32_t)n[4]);
        } else if (prim == "text" && readV3(w, 3, c) && readNumbers(w, 6, 2, n) && w.size() >= 10 &&
                   (w[8] == "xy" || w[8] == "xz") && n[0] > 0 && n[1] > 0) {
            auto font = ctx.fonts.find(w[1]);
            if (font == ctx.fonts.end()) {
                reader.fail(l.line, "no dot font named '" + w[1] + "'");
                continue;
            }
            std::string text = textAfterWords(l.text, 9);
            if (!textLine(b.group(material), font->second, text, n[0], n[1], w[8] == "xz", c))
                reader.fail(l.line, "the font '" + w[1] + "' has no glyph for a character of '" + text + "'");
        } else {
            reader.fail(l.line, "cannot read the primitive '" + l.text + "'");
        }
    }
    if (b.objects.empty()) {
        // A scene without primitives still holds its object: an empty
        // marker the engine can place.
        b.beginObject(name, {0, 0, 0});
    }
    SceneFacts facts;
    facts.origin = doc.at(s.line);
    for (size_t k = 0; k < b.objects.size(); ++k) {
        Object &o = b.objects[k];
        for (auto &[material, vertices] : b.objectGroups[k]) {
            if (vertices.size() > 65535) {
                reader.fail(s.line, "object '" + o.name + "' has more than 65535 vertices of one material");
                continue;
            }
            Group g;
            g.material = material;
            g.vertices = vertices;
            // The vertices carry the material's colour: lit drawing takes
            // the diffuse colour from them, unlit drawing shows them as is.
            const Material &painted = ctx.materials[material];
            for (Vertex &v : g.vertices) {
                for (int c = 0; c < 3; ++c)
                    v.colour[c] = (uint8_t)std::min<uint16_t>(painted.diffuse[c], 255);
                v.colour[3] = painted.alpha;
            }
            if (auto textured = ctx.textureRepeats.find(material); textured != ctx.textureRepeats.end())
                planarCoordinates(g.vertices, textured->second);
            facts.vertexBytes +=
                (int64_t)vertices.size() * (VERTEX_BYTES + CHANNEL_BYTES * (int64_t)painted.channels.size());
            ++facts.groups;
            o.mesh.push_back(g);
        }
        b.scene.objects.push_back(scenewriter::Chain{o, {}, -1});
    }
    for (const std::string &m : used) {
        b.scene.materials.push_back(ctx.materials[m]);
        facts.materials.insert(m);
    }
    if (ctx.set.scenes.count(name) != 0) {
        reader.fail(s.line, "scene '" + name + "' is defined twice");
        return;
    }
    ctx.set.scenes[name] = facts;
    ctx.scenes[name] = b.scene;
    ctx.set.add(FOLDER_MESHES, "", name + ".znscene", scenewriter::writeScene(b.scene), facts.origin);
    if (!metrics.empty())
        ctx.set.add(FOLDER_MESHES, "", name + ".fnt", writers::writeScrollFontMetrics(metrics), facts.origin);
}

bool colour(ValueReader &reader, const Entry &e, uint16_t *out, size_t atLeast, size_t most)
{
    std::vector<double> v;
    if (!reader.numbers(e, most, v, atLeast))
        return false;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] < 0 || v[i] > 255) {
            reader.fail(e.line, "colour values are 0 to 255");
            return false;
        }
        out[i] = (uint16_t)v[i];
    }
    return true;
}

// "texture = NAME [REPEAT] [nearest]": one channel that modulates the lit
// colour with the texture, repeated across the faces, filtered linearly or
// (nearest) by the texel under each pixel, which costs a software renderer
// half as much on a face that fills the screen.
void texture(ValueReader &reader, const Entry &e, Context &ctx, Material &m)
{
    std::vector<std::string> w = splitWords(e.value);
    bool nearest = w.size() > 1 && w.back() == "nearest";
    if (nearest)
        w.pop_back();
    double repeat = DEFAULT_REPEAT;
    if (w.empty() || w.size() > 2 || (w.size() == 2 && (!parseNumber(w[1], repeat) || !(repeat >= 1)))) {
        reader.fail(e.line, "texture = NAME [REPEAT] [nearest], the repeat at least 1 world unit");
        return;
    }
    auto file = ctx.textures.find(w[0]);
    if (file == ctx.textures.end()) {
        reader.fail(e.line, "no texture named '" + w[0] + "'");
        return;
    }
    if (!m.channels.empty()) {
        reader.fail(e.line, "a material has one texture");
        return;
    }
    scenewriter::Channel c; // modulating, repeated, linearly filtered unless nearest
    c.texture = file->second;
    if (nearest)
        c.filters[0] = c.filters[1] = 0;
    m.channels.push_back(c);
    ctx.textureRepeats[m.name] = repeat;
}

} // namespace

void compileMaterials(const Document &doc, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    for (const Section &s : doc.sections) {
        if (s.name != "material")
            continue; // scenes and textures have their own passes
        if (s.args.size() != 1 || s.args[0].size() > NAME_MAX) {
            reader.fail(s.line, "a material needs one name of at most 30 characters");
            continue;
        }
        if (ctx.materials.count(s.args[0]) != 0) {
            reader.fail(s.line, "material '" + s.args[0] + "' is defined twice");
            continue;
        }
        Material m;
        m.name = s.args[0];
        m.smooth = true;
        int keepLine = -1;
        for (const Entry &e : s.entries) {
            bool flag;
            int64_t v;
            if (e.key == "diffuse")
                colour(reader, e, m.diffuse, 3, 4);
            else if (e.key == "ambient")
                colour(reader, e, m.ambient, 3, 3);
            else if (e.key == "specular")
                colour(reader, e, m.specular, 3, 4);
            else if (e.key == "emission")
                colour(reader, e, m.emission, 3, 4);
            else if (e.key == "alpha" && reader.integer(e, 0, 255, v))
                m.alpha = (uint8_t)v;
            else if (e.key == "shininess" && reader.integer(e, 0, 127, v))
                m.shininess = (uint8_t)v;
            else if (e.key == "surface" && reader.integer(e, 0, 255, v))
                m.extraFlags = (uint32_t)v << 22;
            else if (e.key == "unlit" && reader.boolean(e, flag))
                m.unlit = flag;
            else if (e.key == "smooth" && reader.boolean(e, flag))
                m.smooth = flag;
            else if (e.key == "twoSided" && reader.boolean(e, flag))
                m.twoSided = flag;
            else if (e.key == "blended" && reader.boolean(e, flag))
                m.blended = flag;
            else if (e.key == "keep" && reader.boolean(e, flag)) {
                m.kept = flag;
                keepLine = e.line;
            }
            else if (e.key == "texture")
                texture(reader, e, ctx, m);
            else if (e.key != "alpha" && e.key != "shininess" && e.key != "surface" && e.key != "unlit" &&
                     e.key != "smooth" && e.key != "twoSided" && e.key != "blended" && e.key != "keep")
                reader.fail(e.line, "unknown material value '" + e.key + "'");
        }
        // Kept pixels are drawn first, under everything: a blended material
        // shows what lies behind it.
        if (m.kept && m.blended)
            reader.fail(keepLine, "a kept material cannot be blended");
        ctx.materials[m.name] = m;
    }
}

void compileMeshes(const Document &doc, Context &ctx)
{
    for (const Section &s : doc.sections) {
        if (s.name == "material" || s.name == "texture")
            continue;
        if (s.name != "scene") {
            ctx.diag.error(doc.at(s.line), "unknown section '" + s.name + "' in a mesh source");
            continue;
        }
        if (s.args.size() != 1 || !isPlainName(s.args[0]) || s.args[0].size() + 8 > NAME_MAX) {
            ctx.diag.error(doc.at(s.line), "a scene needs one plain name of at most 22 characters");
            continue;
        }
        buildScene(doc, s, ctx);
    }
}

} // namespace datagen
