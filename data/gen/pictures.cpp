// Dot fonts and the pictures made from them: the console and game fonts
// (each glyph drawn with square dots of a size into its cell of a picture
// 16 cells across, with its metrics file) and the loading pictures. The
// text drawing takes a cell of (picture width / 256) x 16 pixels, so a
// picture of 256 holds cells of 16 and one of 512 cells of 32.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "data/gen/compile.h"
#include "entity/kind_file_writer.h"
#include "picture/picture_save.h"

namespace datagen {

namespace {

constexpr int LINE_GAP = 2; // dots between lines
constexpr int LARGEST_CELL = 32;

// The size a font is drawn at: its dots' size in pixels and the pen's
// advance from one character to the next.
struct FontSize {
    int dot = 2;
    int advance = 12;
};

// The cell a glyph of the font at that size fits, with a pixel's margin on
// each side: 16 or 32 pixels (a picture of 256 or 512); 0 when larger.
int cellOf(const GlyphFont &font, const FontSize &size)
{
    int need = std::max(font.width, font.height) * size.dot + 2;
    return need <= 16 ? 16 : need <= LARGEST_CELL ? LARGEST_CELL : 0;
}

// Rows a glyph reaches below the baseline (0 for most).
int glyphDrop(const GlyphFont &font, const std::vector<std::string> &rows)
{
    for (int row = (int)rows.size() - 1; row >= font.height; row--)
        if (rows[(size_t)row].find('X') != std::string::npos)
            return row - font.height + 1;
    return 0;
}

// The font picture: white dots on black, glyph c in cell (c mod 16, c / 16),
// its bottom row first: the text strips map a cell's first row to the
// glyph's lower edge. A cell holds `height` rows; a glyph that descends is
// drawn from the rows it lights, and its metrics move it down by as many.
std::vector<uint8_t> fontPixels(const GlyphFont &font, const FontSize &size)
{
    const int cell = cellOf(font, size), picture = cell * 16, dot = size.dot;
    std::vector<uint8_t> pixels((size_t)picture * picture, 0);
    for (const auto &[code, rows] : font.glyphs) {
        if (code < 0 || code > 255)
            continue;
        int cellX = (code % 16) * cell, cellY = (code / 16) * cell;
        const int drop = glyphDrop(font, rows);
        for (int row = 0; row < font.height; row++)
            for (int col = 0; col < (int)rows[(size_t)(row + drop)].size(); col++) {
                if (rows[(size_t)(row + drop)][(size_t)col] != 'X')
                    continue;
                for (int dy = 0; dy < dot; dy++)
                    for (int dx = 0; dx < dot; dx++) {
                        int x = cellX + 1 + col * dot + dx, y = cellY + cell - 2 - row * dot - dy;
                        if (x >= cellX && x < cellX + cell && y >= cellY && y < cellY + cell)
                            pixels[(size_t)y * picture + x] = 255;
                    }
            }
    }
    return pixels;
}

// The metrics file: a 16-byte header with the line height second, then per
// character code an unused byte, the advance and the two offsets (a glyph
// that descends goes down by its drop).
Bytes fontMetrics(const GlyphFont &font, const FontSize &size)
{
    Bytes out;
    writers::putU32(out, 0);
    writers::putU32(out, (uint32_t)((font.height + LINE_GAP) * size.dot));
    writers::putU32(out, 0);
    writers::putU32(out, 0);
    for (int c = 0; c < 256; c++) {
        auto glyph = font.glyphs.find(c);
        int drop = glyph != font.glyphs.end() ? glyphDrop(font, glyph->second) : 0;
        writers::putU8(out, 0);
        writers::putU8(out, (uint8_t)size.advance);
        writers::putU8(out, 0);
        writers::putU8(out, (uint8_t)(int8_t)(-drop * size.dot));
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

// "sizes = 2/12 2/11 ..": one font per pair of dot size and advance, the
// first under the section's name and the next ones numbered from 1. No
// entry gives one font of dots of 2 and an advance of 12.
bool fontSizes(ValueReader &reader, const Section &s, std::vector<FontSize> &out)
{
    out.clear();
    const Entry *e = s.find("sizes");
    if (e == nullptr) {
        out.push_back(FontSize{});
        return true;
    }
    std::istringstream words(e->value);
    std::string word;
    while (words >> word) {
        FontSize size;
        char slash = 0, extra = 0;
        std::istringstream pair(word);
        if (!(pair >> size.dot >> slash >> size.advance) || slash != '/' || (pair >> extra) || size.dot < 1 ||
            size.dot > 4 || size.advance < 1 || size.advance > 64) {
            reader.fail(e->line, "a font size is a dot of 1 to 4 pixels and an advance of 1 to 64, as 2/12: '" + word +
                                     "'");
            return false;
        }
        out.push_back(size);
    }
    if (out.empty() || out.size() > 10) {
        reader.fail(e->line, "'sizes' gives 1 to 10 fonts");
        return false;
    }
    return true;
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
    if (format != "tga" && format != "gif") {
        reader.fail(s.line, "font format '" + format + "' is neither gif nor tga");
        return;
    }
    std::vector<FontSize> sizes;
    if (!fontSizes(reader, s, sizes))
        return;
    Origin origin = doc.at(s.line);
    for (size_t k = 0; k < sizes.size(); ++k) {
        const FontSize &size = sizes[k];
        const int pictureSize = cellOf(font, size) * 16;
        if (pictureSize == 0) {
            reader.fail(s.line, "glyphs in dots of " + std::to_string(size.dot) + " pixels do not fit a cell of " +
                                    std::to_string(LARGEST_CELL));
            return;
        }
        std::string name = k == 0 ? s.args[0] : s.args[0] + std::to_string(k);
        std::vector<uint8_t> pixels = fontPixels(font, size);
        Bytes picture;
        if (format == "tga") {
            picture = greyTga(pixels, pictureSize);
        } else {
            std::vector<uint8_t> palette(768);
            for (int i = 0; i < 256; i++)
                palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = (uint8_t)i;
            if (!gifBytes(pictureSize, pictureSize, pixels, palette, picture)) {
                reader.fail(s.line, "cannot encode the font picture");
                return;
            }
        }
        ctx.set.add(FOLDER_FONTS, "", name + "." + format, std::move(picture), origin);
        ctx.set.add(FOLDER_FONTS, "", name + ".fnt", fontMetrics(font, size), origin);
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

// Rows are written from the bottom up.
Bytes greyTga(const std::vector<uint8_t> &pixels, int size)
{
    Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    writers::putU16(out, (uint16_t)size);
    writers::putU16(out, (uint16_t)size);
    out.push_back(24);
    out.push_back(0);
    for (int y = size - 1; y >= 0; y--)
        for (int x = 0; x < size; x++)
            for (int k = 0; k < 3; k++)
                out.push_back(pixels[(size_t)y * size + x]);
    return out;
}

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
            int64_t w = 0, h = 0, d = 0;
            const Entry *we = s.find("width"), *he = s.find("height"), *de = s.find("descent");
            if (we == nullptr || he == nullptr || !reader.integer(*we, 1, 14, w) || !reader.integer(*he, 1, 14, h)) {
                reader.fail(s.line, "a dot font needs a width and a height of 1 to 14 dots");
                font = nullptr;
                continue;
            }
            if (de != nullptr && !reader.integer(*de, 0, 4, d)) {
                font = nullptr;
                continue;
            }
            font->width = (int)w;
            font->height = (int)h;
            font->descent = (int)d;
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
            const size_t tall = (size_t)(font->height + font->descent);
            if (!rows.empty() && rows.size() != (size_t)font->height && rows.size() != tall) {
                reader.fail(s.line, "a glyph has " + std::to_string(font->height) + " rows" +
                                        (font->descent ? " or " + std::to_string(tall) + " with its descent" : ""));
                continue;
            }
            rows.resize(tall, std::string((size_t)font->width, '.'));
            const int drop = glyphDrop(*font, rows);
            for (int row = 0; row < drop; row++)
                if (rows[(size_t)row].find('X') != std::string::npos) {
                    reader.fail(s.line, "a glyph's dots span at most " + std::to_string(font->height) + " rows");
                    break;
                }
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
