// Bitmap text: one font of 256 glyphs on a 16 x 16 grid of a picture,
// with a metrics file of advances, offsets and the line height. A string
// is drawn as one textured triangle strip at depth -300 in the current
// projection and modelview. Texts are data: they are never formats.
#pragma once

#include <cstdint>

enum { ZN_FONT_NAME_SIZE = 1024, ZN_FONT_GLYPHS = 256 };

// Loads the font picture (a path containing "font.gif" is read with the
// extension ".tga"); 1, or 0 when the file does not open (old font kept)
// or the texture cannot be made.
int znLoadFontTexture(const char *path);
// Loads the metrics (16-byte header, 256 x 4 glyph table); 1, or 0 when the
// file does not open. Fields the file does not hold keep their values.
int znLoadFontMetrics(const char *path);
// Releases the font texture (the metrics stay).
void znReleaseFont(void);
void znDrawText(const char *text);
// Colour 1 at the top and bottom of each glyph, colour 2 across its middle.
void znDrawTextGradient(int r1, int g1, int b1, int r2, int g2, int b2, const char *text);

// The font's texture index (-1 none), line height, file name and glyph
// entry c (advance, x offset, y offset; byte 0 unused).
int znGetFontTexture(void);
int znGetFontLineHeight(void);
const char *znGetFontName(void);
const uint8_t *znGetFontGlyph(int c);
