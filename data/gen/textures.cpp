// Textures drawn by the generator for the materials of the mesh sources:
// grey square pictures that tile, written as TGA files into the texture
// folder. A material that names one modulates its lit colour by it.
//
//   [texture brushed]
//   pattern = brushed     brushed: fine streaks along the picture's rows
//                         grooves: parallel diagonal grooves, lit on one edge
//                         plates:  four plates with seams, bevels and rivets
//   size = 128            64, 128 or 256 pixels a side
//   low = 150             the grey of the pattern's darkest and lightest
//   high = 255            points (0 to 255; defaults 0 and 255)
//   seed = 7              varies the pattern's noise (default 1)
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "data/gen/compile.h"

namespace datagen {

namespace {

constexpr size_t TEXTURE_NAME_MAX = 26; // with ".tga", a channel's 30 characters

// A value in [0, 1) for a cell, the same for the same arguments.
double noise(uint32_t x, uint32_t y, uint32_t seed)
{
    return unitHash(x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu);
}

// Noise along a row that varies smoothly over cells of `cell` pixels and
// wraps round the picture's width.
double rowNoise(int x, int y, int size, int cell, uint32_t seed)
{
    int cells = size / cell;
    int k = x / cell;
    double f = (double)(x % cell) / cell;
    f = f * f * (3 - 2 * f);
    double a = noise((uint32_t)k, (uint32_t)y, seed), b = noise((uint32_t)((k + 1) % cells), (uint32_t)y, seed);
    return a + (b - a) * f;
}

// A pattern's value in [0, 1] at a pixel of a picture `size` pixels a side.
using Pattern = double (*)(int x, int y, int size, uint32_t seed);

// Each row its own grey, blended a little with its neighbours, broken into
// strokes of a few dozen pixels: metal brushed along the rows.
double brushed(int x, int y, int size, uint32_t seed)
{
    auto row = [&](int r) { return noise(0, (uint32_t)((r + size) % size), seed); };
    double base = 0.5 * row(y) + 0.25 * (row(y - 1) + row(y + 1));
    double stroke = rowNoise(x, y, size, size / 4, seed + 1);
    double grain = noise((uint32_t)x, (uint32_t)y, seed + 2);
    return 0.55 * base + 0.3 * stroke + 0.15 * grain;
}

// Four grooves across the picture at 45 degrees, each dark at its floor,
// shaded on its upper edge and lit on its lower one.
double grooves(int x, int y, int size, uint32_t seed)
{
    const int period = size / 4;
    const int d = (x + y) % period;
    const int width = period * 3 / 8;
    const double grain = 0.06 * noise((uint32_t)x, (uint32_t)y, seed);
    if (d == 0)
        return 0.0;
    if (d < width)
        return 0.12 + grain;
    if (d < width + 2)
        return 1.0;
    return 0.6 + grain;
}

// Two by two plates split by a dark seam, each with a lit upper-left bevel,
// a shaded lower-right one, a grey of its own and a rivet in each corner.
double plates(int x, int y, int size, uint32_t seed)
{
    const int plate = size / 2;
    const int px = x % plate, py = y % plate;
    if (px < 2 || py < 2)
        return 0.0;
    if (px < 4 || py < 4)
        return 0.9;
    if (px >= plate - 2 || py >= plate - 2)
        return 0.2;
    const int inset = plate / 8;
    for (int rx : {inset, plate - inset})
        for (int ry : {inset, plate - inset}) {
            const double dx = px - rx + 0.5, dy = py - ry + 0.5;
            if (dx * dx + dy * dy <= 6.5)
                return dx + dy < 0 ? 1.0 : 0.15;
        }
    const double own = noise((uint32_t)(x / plate), (uint32_t)(y / plate), seed);
    return 0.45 + 0.1 * own + 0.08 * noise((uint32_t)x, (uint32_t)y, seed + 1);
}

const std::map<std::string, Pattern> &patterns()
{
    static const std::map<std::string, Pattern> all = {
        {"brushed", brushed}, {"grooves", grooves}, {"plates", plates}};
    return all;
}

void compileTexture(ValueReader &reader, const Section &s, Context &ctx)
{
    if (s.args.size() != 1 || !isPlainName(s.args[0]) || s.args[0].size() > TEXTURE_NAME_MAX) {
        reader.fail(s.line, "a texture needs one plain name of at most 26 characters");
        return;
    }
    const std::string &name = s.args[0];
    if (ctx.textures.count(name) != 0) {
        reader.fail(s.line, "texture '" + name + "' is defined twice");
        return;
    }
    const Entry *kind = s.find("pattern");
    auto pattern = kind != nullptr ? patterns().find(kind->value) : patterns().end();
    if (pattern == patterns().end()) {
        reader.fail(kind != nullptr ? kind->line : s.line, "a texture needs a pattern: brushed, grooves or plates");
        return;
    }
    int64_t size = 128, low = 0, high = 255, seed = 1;
    for (const Entry &e : s.entries) {
        bool ok = true;
        if (e.key == "size") {
            ok = reader.integer(e, 64, 256, size);
            if (ok && (size & (size - 1)) != 0) {
                reader.fail(e.line, "a texture's size is 64, 128 or 256");
                ok = false;
            }
        } else if (e.key == "low") {
            ok = reader.integer(e, 0, 255, low);
        } else if (e.key == "high") {
            ok = reader.integer(e, 0, 255, high);
        } else if (e.key == "seed") {
            ok = reader.integer(e, 0, 0xFFFF, seed);
        } else if (e.key != "pattern") {
            reader.fail(e.line, "unknown texture value '" + e.key + "'");
            ok = false;
        }
        if (!ok)
            return;
    }
    if (low > high) {
        reader.fail(s.line, "a texture's low grey is above its high one");
        return;
    }
    const int n = (int)size;
    std::vector<uint8_t> pixels((size_t)n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double v = std::clamp(pattern->second(x, y, n, (uint32_t)seed), 0.0, 1.0);
            pixels[(size_t)y * n + x] = (uint8_t)std::lround(low + v * (double)(high - low));
        }
    const std::string file = name + ".tga";
    ctx.textures[name] = file;
    ctx.set.add(FOLDER_PICTURES, "", file, greyTga(pixels, n), reader.at(s.line));
}

} // namespace

void compileTextures(const Document &doc, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    for (const Section &s : doc.sections)
        if (s.name == "texture")
            compileTexture(reader, s, ctx);
}

} // namespace datagen
