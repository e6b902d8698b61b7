// Dot fonts and the pictures made from them: the console and game fonts
// (each glyph drawn at twice its size into a 16 x 16 cell of a 256 x 256
// picture, with its metrics file) and the loading pictures.
#include <cstdio>
#include <cstring>

#include "data/gen/compile.h"
#include "entity/kind_file_writer.h"
#include "picture/picture_save.h"

namespace datagen {

namespace {

constexpr int FONT_SIZE = 256;
constexpr int CELL = 16;
constexpr int DOT = 2;          // each dot drawn 2 x 2 pixels
constexpr int GAP = 1;          // dots between glyphs
constexpr int LINE_GAP = 2;     // pixels between lines

// The font picture: white dots on black, glyph c in cell (c mod 16, c / 16),
// its bottom row first: the text strips map a cell's first row to the
// glyph's lower edge.
std::vector<uint8_t> fontPixels(const GlyphFont &font)
{
    std::vector<uint8_t> pixels((size_t)FONT_SIZE * FONT_SIZE, 0);
    for (const auto &[code, rows] : font.glyphs) {
        if (code < 0 || code > 255)
            continue;
        int cellX = (code % 16) * CELL, cellY = (code / 16) * CELL;
        for (int row = 0; row < (int)rows.size(); row++)
            for (int col = 0; col < (int)rows[row].size(); col++) {
                if (rows[row][col] != 'X')
                    continue;
                for (int dy = 0; dy < DOT; dy++)
                    for (int dx = 0; dx < DOT; dx++) {
                        int x = cellX + 1 + col * DOT + dx, y = cellY + CELL - 2 - row * DOT - dy;
                        pixels[(size_t)y * FONT_SIZE + x] = 255;
                    }
            }
    }
    return pixels;
}

// The metrics file: a 16-byte header with the line height second, then per
// character code an unused byte, the advance and the two offsets.
Bytes fontMetrics(const GlyphFont &font)
{
    Bytes out;
    writers::putU32(out, 0);
    writers::putU32(out, (uint32_t)(font.height * DOT + LINE_GAP * DOT));
    writers::putU32(out, 0);
    writers::putU32(out, 0);
    for (int c = 0; c < 256; c++) {
        writers::putU8(out, 0);
        writers::putU8(out, (uint8_t)((font.width + GAP) * DOT));
        writers::putU8(out, 0);
        writers::putU8(out, 0);
    }
    return out;
}

// A GIF through the picture library's writer, which writes to a stream.
bool gifBytes(int width, int height, const std::vector<uint8_t> &pixels, const std::vector<uint8_t> &palette,
              Bytes &out)
{
    FILE *file = std::tmpfile();
    if (file == nullptr)
        return false;
    bool ok = saveGifPicture(file, width, height, pixels.data(), palette.data()) != 0;
    long size = ok ? std::ftell(file) : -1;
    if (size > 0) {
        out.resize((size_t)size);
        std::rewind(file);
        ok = std::fread(out.data(), 1, out.size(), file) == out.size();
    } else {
        ok = false;
    }
    std::fclose(file);
    return ok;
}

// An uncompressed 24-bit TGA of a grey picture, rows from the bottom up.
Bytes greyTga(const std::vector<uint8_t> &pixels)
{
    Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    writers::putU16(out, FONT_SIZE);
    writers::putU16(out, FONT_SIZE);
    out.push_back(24);
    out.push_back(0);
    for (int y = FONT_SIZE - 1; y >= 0; y--)
        for (int x = 0; x < FONT_SIZE; x++)
            for (int k = 0; k < 3; k++)
                out.push_back(pixels[(size_t)y * FONT_SIZE + x]);
    return out;
}

void compileFont(const Document &doc, const Section &s, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    if (s.args.size() != 1 || !isPlainName(s.args[0])) {
        reader.fail(s.line, "a font section needs one name");
        return;
    }
    const Entry *glyphs = s.find("glyphs");
    auto it = glyphs != nullptr ? ctx.fonts.find(glyphs->value) : ctx.fonts.end();
    if (it == ctx.fonts.end()) {
        reader.fail(glyphs != nullptr ? glyphs->line : s.line, "the font needs 'glyphs' naming a dot font");
        return;
    }
    const GlyphFont &font = it->second;
    std::string format = s.find("format") != nullptr ? s.find("format")->value : "gif";
    int64_t copies = 0;
    if (const Entry *e = s.find("copies"); e != nullptr && !reader.integer(*e, 0, 9, copies))
        return;
    std::vector<uint8_t> pixels = fontPixels(font);
    Origin origin = doc.at(s.line);
    std::vector<std::string> names = {s.args[0]};
    for (int k = 1; k <= copies; ++k)
        names.push_back(s.args[0] + std::to_string(k));
    for (const std::string &name : names) {
        Bytes picture;
        if (format == "tga") {
            picture = greyTga(pixels);
        } else if (format == "gif") {
            std::vector<uint8_t> palette(768);
            for (int i = 0; i < 256; i++)
                palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = (uint8_t)i;
            if (!gifBytes(FONT_SIZE, FONT_SIZE, pixels, palette, picture)) {
                reader.fail(s.line, "cannot encode the font picture");
                return;
            }
        } else {
            reader.fail(s.line, "font format '" + format + "' is neither gif nor tga");
            return;
        }
        ctx.set.add(FOLDER_FONTS, "", name + "." + format, std::move(picture), origin);
        ctx.set.add(FOLDER_FONTS, "", name + ".fnt", fontMetrics(font), origin);
    }
}

// Loading pictures "load1.GIF" ..: bands of one hue, brighter for later pictures.
void compileLoading(const Document &doc, const Section &s, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    int64_t count = 16, size = 64;
    if (const Entry *e = s.find("count"); e != nullptr && !reader.integer(*e, 1, 16, count))
        return;
    if (const Entry *e = s.find("size"); e != nullptr && !reader.integer(*e, 8, 256, size))
        return;
    for (int n = 1; n <= count; n++) {
        std::vector<uint8_t> pixels((size_t)size * size);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                pixels[(size_t)y * size + x] = (uint8_t)(((x + y + n * 4) / 8) & 15);
        std::vector<uint8_t> palette(768, 0);
        for (int i = 0; i < 16; i++) {
            palette[3 * i] = (uint8_t)(i * 16);
            palette[3 * i + 1] = (uint8_t)(n * 15);
            palette[3 * i + 2] = (uint8_t)(255 - i * 16);
        }
        Bytes picture;
        if (!gifBytes((int)size, (int)size, pixels, palette, picture)) {
            reader.fail(s.line, "cannot encode a loading picture");
            return;
        }
        ctx.set.add(FOLDER_PICTURES, "", "load" + std::to_string(n) + ".GIF", std::move(picture), doc.at(s.line));
    }
}

} // namespace

void compileGlyphs(const Document &doc, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    GlyphFont *font = nullptr;
    for (const Section &s : doc.sections) {
        if (s.name == "font") {
            if (s.args.size() != 1) {
                reader.fail(s.line, "a dot font section needs one name");
                font = nullptr;
                continue;
            }
            font = &ctx.fonts[s.args[0]];
            font->origin = doc.at(s.line);
            int64_t w = 0, h = 0;
            const Entry *we = s.find("width"), *he = s.find("height");
            if (we == nullptr || he == nullptr || !reader.integer(*we, 1, 14, w) || !reader.integer(*he, 1, 14, h)) {
                reader.fail(s.line, "a dot font needs a width and a height of 1 to 14 dots");
                font = nullptr;
                continue;
            }
            font->width = (int)w;
            font->height = (int)h;
        } else if (s.name == "glyph") {
            int64_t code;
            if (font == nullptr) {
                reader.fail(s.line, "a glyph outside a dot font");
                continue;
            }
            if (s.args.size() != 1 || !parseInteger(s.args[0], code) || code < 0 || code > 255) {
                reader.fail(s.line, "a glyph needs its character code (0 to 255)");
                continue;
            }
            if (font->glyphs.count((int)code) != 0) {
                reader.fail(s.line, "glyph " + s.args[0] + " is defined twice");
                continue;
            }
            std::vector<std::string> rows;
            for (const RawLine &l : s.lines) {
                if (l.text.size() != (size_t)font->width || l.text.find_first_not_of(".X") != std::string::npos) {
                    reader.fail(l.line, "a glyph row is " + std::to_string(font->width) + " of '.' and 'X'");
                    continue;
                }
                rows.push_back(l.text);
            }
            // A blank glyph may leave its rows out.
            if (!rows.empty() && rows.size() != (size_t)font->height)
                reader.fail(s.line, "a glyph has " + std::to_string(font->height) + " rows");
            rows.resize((size_t)font->height, std::string((size_t)font->width, '.'));
            font->glyphs[(int)code] = rows;
        } else {
            reader.fail(s.line, "unknown section '" + s.name + "' in a dot font source");
        }
    }
}

void compilePictures(const Document &doc, Context &ctx)
{
    for (const Section &s : doc.sections) {
        if (s.name == "font")
            compileFont(doc, s, ctx);
        else if (s.name == "loading")
            compileLoading(doc, s, ctx);
        else
            ctx.diag.error(doc.at(s.line), "unknown section '" + s.name + "' in a picture source");
    }
}

} // namespace datagen
