// Bitmap text: the font texture and metrics, and the text strips.
#include <cstdio>
#include <cstring>

#include "engine/text.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "raster/raster.h"
#include "raster/primitives.h"
#include "raster/texture.h"
#include "raster/vertex_list.h"

namespace {

// A metrics file is a 16-byte header followed by 4 bytes per glyph. The header's second 32-bit
// word holds the line height.
enum { METRICS_HEADER_SIZE = 16, GLYPH_SIZE = 4, METRICS_SIZE = METRICS_HEADER_SIZE + ZN_FONT_GLYPHS * GLYPH_SIZE };

struct FontState {
    // -1 while no font texture is loaded.
    int texture;
    int32_t lineHeight;
    // Per glyph, byte 1 is the pen advance and bytes 2 and 3 are signed x and y offsets. Byte 0 is
    // not read here.
    uint8_t glyphs[ZN_FONT_GLYPHS][GLYPH_SIZE];
    char name[ZN_FONT_NAME_SIZE];
};

FontState fontState = {-1, 0, {}, {}};

const float TEXT_DEPTH = -300.0f;
// Each glyph cell spans a sixteenth of the texture in s and in t, like a 16 by 16 grid.
const float CELL_FRACTION = 1.0f / 16.0f;

int32_t readLe32(const uint8_t *p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// The strip of one text; consecutive glyph quads are joined by repeating
// the last vertex of one and the first of the next, so the joins draw
// nothing.
struct TextStrip {
    int vertices;
    float lastX, lastY, lastS, lastT;

    void vertex(float s, float t, float x, float y)
    {
        znTexCoord2f(0, s, t);
        znVertex3f(x, y, TEXT_DEPTH);
        lastX = x;
        lastY = y;
        lastS = s;
        lastT = t;
        ++vertices;
    }
    void join(float s, float t, float x, float y)
    {
        // Does nothing before the first glyph, so the strip never starts with a join.
        if (vertices == 0)
            return;
        vertex(lastS, lastT, lastX, lastY);
        vertex(s, t, x, y);
    }
};

// The glyph cell of a character and its place on the pen line.
struct GlyphQuad {
    float s0, t0, s1, t1;
    float x0, x1, y0, y1;
    int advance;
    int dy;
};

int glyphCode(unsigned char c)
{
    // Control codes, and bytes of 128 and up, draw glyph 0.
    return (c < 32 || c >= 128) ? 0 : c;
}

// Example: a 256-pixel-wide texture gives a cell of 16. Code 65 then sits at row 4, column 1,
// giving s0 0.0625 and t0 64 / height. The quad starts at pen + dx.
GlyphQuad glyphQuad(int code, int pen, int cell, int width, int height)
{
    const uint8_t *glyph = fontState.glyphs[code];
    int dx = (int8_t)glyph[2];
    int dy = (int8_t)glyph[3];
    int row = code / 16;
    int column = code - 16 * row;
    GlyphQuad q;
    q.s0 = (float)(column * cell) / (float)width;
    q.t0 = (float)(row * cell) / (float)height;
    q.s1 = q.s0 + CELL_FRACTION;
    q.t1 = q.t0 + CELL_FRACTION;
    q.x0 = (float)(pen + dx);
    q.x1 = (float)(pen + cell + dx);
    q.y0 = (float)dy;
    q.y1 = (float)(dy + cell);
    q.advance = glyph[1];
    q.dy = dy;
    return q;
}

// Binds the font and opens the strip; false when nothing can be drawn.
bool beginText(const char *text, int *cell, int *width, int *height)
{
    if (!text || !*text || fontState.texture < 0)
        return false;
    RasterBitmap desc{};
    // The lock only serves to read the texture's size and is released at once.
    if (!znLockTexture(fontState.texture, &desc))
        return false;
    znUnlockTexture(fontState.texture);
    *width = desc.width;
    *height = desc.height;
    if (*width <= 0 || *height <= 0)
        return false;
    *cell = (*width / 256) * 16;
    znBindTexture(0, fontState.texture, 0);
    znSetTextureEnv(0, ZN_TEXENV_MODULATE);
    znBegin(3, nullptr);
    return true;
}

// Closes what a successful beginText opened. Both draw functions call it only after beginText
// returned true.
void endText(void)
{
    znEnd();
    znBindTexture(0, -128, 0);
}

} // namespace

int znLoadFontTexture(const char *path)
{
    if (!path)
        return 0;
    char name[ZN_FONT_NAME_SIZE];
    // A longer path is refused rather than truncated.
    if (std::strlen(path) >= sizeof name)
        return 0;
    std::snprintf(name, sizeof name, "%s", path);
    if (std::strstr(name, "font.gif"))
        setFileExtension(name, ".tga");
    ZnFile *file = znFileOpen(name);
    if (!file)
        return 0;
    // The old texture is released only once the new file has opened, so a missing file leaves the
    // current font in place.
    if (fontState.texture >= 0)
        znReleaseTexture(fontState.texture);
    fontState.texture = znLoadTextureFromStream(name, file, znFileSize(file), TEX_FILTER_NEAREST, TEX_FILTER_NEAREST,
                                                TEX_WRAP_REPEAT, TEX_WRAP_REPEAT, 0, 1);
    znFileClose(file);
    return fontState.texture >= 0 ? 1 : 0;
}

int znLoadFontMetrics(const char *path)
{
    if (!path)
        return 0;
    ZnFile *file = znFileOpen(path);
    if (!file)
        return 0;
    std::snprintf(fontState.name, sizeof fontState.name, "%s", getFileName(path));
    int size = znFileSize(file);
    // Reads up to METRICS_SIZE bytes. A shorter file fills only the glyphs it fully covers. A
    // failed read copies nothing, yet the call still returns 1.
    int wanted = size < 0 ? 0 : (size < METRICS_SIZE ? size : METRICS_SIZE);
    uint8_t bytes[METRICS_SIZE];
    if (wanted > 0 && znFileRead(bytes, wanted, 1, file) != wanted)
        wanted = 0;
    znFileClose(file);
    // Fewer than 8 bytes leaves the previous line height.
    if (wanted >= 8)
        fontState.lineHeight = readLe32(bytes + 4);
    for (int c = 0; c < ZN_FONT_GLYPHS; ++c) {
        int offset = METRICS_HEADER_SIZE + GLYPH_SIZE * c;
        // Glyphs past the data keep their previous metrics.
        if (offset + GLYPH_SIZE > wanted)
            break;
        std::memcpy(fontState.glyphs[c], bytes + offset, GLYPH_SIZE);
    }
    return 1;
}

void znReleaseFont(void)
{
    if (fontState.texture >= 0)
        znReleaseTexture(fontState.texture);
    // With -1 stored, later draws return early until a new texture loads.
    fontState.texture = -1;
}

void znDrawText(const char *text)
{
    int cell, width, height;
    if (!beginText(text, &cell, &width, &height))
        return;
    TextStrip strip{};
    int pen = 0;
    // Each glyph adds the y0 row, then the y1 row, two vertices each, forming two triangles of the
    // strip. Every glyph after the first also adds two join vertices.
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        GlyphQuad q = glyphQuad(glyphCode(*p), pen, cell, width, height);
        strip.join(q.s0, q.t0, q.x0, q.y0);
        strip.vertex(q.s0, q.t0, q.x0, q.y0);
        strip.vertex(q.s1, q.t0, q.x1, q.y0);
        strip.vertex(q.s0, q.t1, q.x0, q.y1);
        strip.vertex(q.s1, q.t1, q.x1, q.y1);
        pen += q.advance;
    }
    endText();
}

void znDrawTextGradient(int r1, int g1, int b1, int r2, int g2, int b2, const char *text)
{
    int cell, width, height;
    if (!beginText(text, &cell, &width, &height))
        return;
    TextStrip strip{};
    int pen = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        GlyphQuad q = glyphQuad(glyphCode(*p), pen, cell, width, height);
        // Example: cell 16 and dy 0 put the middle row at y 8, with t halfway through the cell.
        float ym = (float)(q.dy + cell / 2);
        float tm = q.t0 + CELL_FRACTION / 2.0f;
        znColor4ub(0, r1, g1, b1);
        strip.join(q.s0, q.t0, q.x0, q.y0);
        strip.vertex(q.s0, q.t0, q.x0, q.y0);
        strip.vertex(q.s1, q.t0, q.x1, q.y0);
        znColor4ub(0, r2, g2, b2);
        strip.vertex(q.s0, tm, q.x0, ym);
        strip.vertex(q.s1, tm, q.x1, ym);
        // The middle row is emitted twice, so the two halves meet through zero-area triangles.
        strip.vertex(q.s0, tm, q.x0, ym);
        strip.vertex(q.s1, tm, q.x1, ym);
        // The bottom row returns to the first colour, so each glyph fades to the second colour at
        // its middle and back.
        znColor4ub(0, r1, g1, b1);
        strip.vertex(q.s0, q.t1, q.x0, q.y1);
        strip.vertex(q.s1, q.t1, q.x1, q.y1);
        pen += q.advance;
    }
    endText();
}

int znGetFontTexture(void)
{
    return fontState.texture;
}

int znGetFontLineHeight(void)
{
    return fontState.lineHeight;
}

const char *znGetFontName(void)
{
    return fontState.name;
}

const uint8_t *znGetFontGlyph(int c)
{
    // Negative and out-of-range codes give null.
    return (unsigned)c < (unsigned)ZN_FONT_GLYPHS ? fontState.glyphs[c] : nullptr;
}
