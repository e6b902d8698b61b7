// Writers of the picture library. Nothing in the game calls them; they
// write to a plain stdio stream the caller opened and closes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "picture/picture.h"

// Writes an 8-bit indexed picture with its 256-entry palette as GIF87a.
int saveGifPicture(FILE *file, int32_t width, int32_t height, const uint8_t *pixels,
                   const uint8_t *palette);
// Writes an uncompressed TGA of a picture of types 2..7.
int saveTgaPicture(FILE *file, const Picture *picture);
// Writes a DXT1 picture as an XPR0 texture file; 0 for any other type.
int saveXprPicture(FILE *file, const Picture *picture);
// The PCX writer has no encoders: it creates the file when none is there
// (an existing file is left alone) and refuses every picture.
int savePcxPicture(const char *path, const Picture *picture);
// The general save entry: checks the picture and refuses it.
int picSave(const Picture *picture);
