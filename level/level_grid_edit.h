// The grid editor's clipboard (a box of cells or the whole grid, pasted
// elsewhere or turned about a pivot), the grid resize, and the map block's
// height pictures. Nothing in the game's flow calls them; the clipboard
// and the height pictures live in the level's arena.
//
// A height picture (".sp3", height-map data folder) is one byte a texel:
//   0   u32  'S' 'P' '3' 'H'
//   4   u32  width
//   8   u32  height
//   12  u32  depth (layers)
//   16  width x height x depth bytes, x fastest, then y, then the layer.
#pragma once

#include <cstdint>

constexpr uint32_t HEIGHT_PICTURE_MAGIC = 0x48335053u; // "SP3H"
constexpr int HEIGHT_PICTURE_HEADER_SIZE = 16;
// The height-picture slots of the map-block descriptor, 52 bytes each:
// u32 width, height, depth and a reserved word, char[31] name, a u32 data
// pointer (0 in files) at 47 and the flag byte at 51 (bit 0 loaded).
constexpr int HEIGHT_SLOT_OFFSET = 380;
constexpr int HEIGHT_SLOT_SIZE = 52;

// Empties the clipboard (the level data reset).
void resetGridClipboard(void);
// Copies the cells of the box between two cell positions (clamped to the
// grid) into the clipboard: all four layers in edit mode 1, else the
// edited layer only; links are not taken. 1, or 0 when the box lies
// outside the grid.
int copyCellBox(const int *p, const int *q);
// Writes the clipboard with its first cell at `at` (cells falling outside
// the grid are dropped), the layers it was copied with. 1, or 0 with an
// empty clipboard.
int pasteCellBox(const int *at);
// Copies the whole grid, links included, with `origin` as the pivot cell
// of the turning paste. 1, or 0 without a grid.
int copyGridRotated(const int *origin);
// Writes the clipboard back turned about the pivot by the quarter turns of
// bits 0-5 of the block slot counter word (bits 0-1 about x, 2-3 about y,
// 4-5 about z): each cell's centre is turned and taken back to a cell. The
// four layers always, the links when asked. 1, or 0 with an empty
// clipboard.
int pasteGridRotated(int withLinks);
// Takes new grid dimensions from a map-block descriptor (608 bytes) when
// each is a power of two and their product fits the grid's capacity: the
// descriptor becomes the level's, with the dimensions' logs, and the old
// cells come back at their places. Uses the clipboard. 1, else 0.
int resizeGrid(const uint8_t *descriptor);

// A zero flag: 0 at once. Otherwise tries slots 0 to 3 until one loads:
// 0 when one did, 1 when none did.
int loadHeightPictures(int flag);
// Loads the ".sp3" picture slot k of the descriptor names into the slot's
// part of the height-picture area, recording its size in the descriptor
// and in the level's table. 1, or 0 for a missing or bad file, a name that
// is not a plain base name, or a picture of the area's size or more.
int loadHeightPicture(int slot);
