/*
 * Copies boxes of grid cells into a clipboard and pastes them back, either unturned or turned
 * about a pivot. It also rebuilds the grid at new dimensions through that clipboard, and loads the
 * height pictures named in the descriptor's slots. The clipboard's cells live in the level's grid
 * edit buffer, while the file-level clipboard record holds their size, their source origin, the
 * pivot and which layers count. takeBox fills both, and every paste reads them, so a copy must
 * come before any paste. resizeGrid chains copyGridRotated and pasteAt: it takes the whole grid,
 * installs the new descriptor and dimensions, clears the cells and pastes them back with their
 * links.
 */
#include "level/level_grid_edit.h"

#include "level/block_sets.h"
#include "level/level.h"
#include "level/level_grid.h"

#include "entity/entity_lib.h"
#include "entity/le_bytes.h"
#include "fs/filesystem.h"

#include <cstring>

namespace {

// Folder index passed to dataFileInFolder for height pictures. The SLOT constants are byte offsets
// within one descriptor height slot: the name at 16 (31 bytes), a data word at 47 and a flags byte
// at 51.
constexpr int HEIGHT_MAP_FOLDER = 2;
constexpr int MB_DIMENSIONS = 276;
constexpr int MB_LOGS = 288;
constexpr int MB_LOG_XY = 300;
constexpr int SLOT_NAME = 16;
constexpr int SLOT_NAME_SIZE = 31;
constexpr int SLOT_DATA = 47;
constexpr int SLOT_FLAGS = 51;
constexpr uint8_t SLOT_LOADED = 0x1;

// What the clipboard holds: `size` cells (x fastest) taken with their
// first cell at `origin` of the grid, and the pivot of the turning paste.
struct GridClipboard {
    int32_t size[3];
    int32_t origin[3];
    int32_t pivot[3];
    int layer; // -1: all four layers, else the one layer taken
    bool filled;
};

GridClipboard clipboard;

GridCell *clipboardCells(void)
{
    return currentLevel != nullptr ? static_cast<GridCell *>(currentLevel->gridEditBuffer) : nullptr;
}

void storeU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Copies the box [lo, lo + size) of the grid into the clipboard; false
// when the clipboard cannot hold it.
bool takeBox(const int lo[3], const int32_t size[3], int layer)
{
    // Boxes larger than the grid capacity are refused, since that is the bound the clipboard is
    // checked against.
    GridCell *out = clipboardCells();
    const uint64_t count = (uint64_t)size[0] * (uint64_t)size[1] * (uint64_t)size[2];
    if (out == nullptr || count == 0 || count > currentLevel->gridCellCapacity)
        return false;
    for (int z = 0; z < size[2]; z++)
        for (int y = 0; y < size[1]; y++)
            for (int x = 0; x < size[0]; x++) {
                // Cells outside the grid are taken as four empty layers with a zero light word.
                const GridCell *cell = getGridCell(lo[0] + x, lo[1] + y, lo[2] + z);
                *out++ = cell != nullptr ? *cell : GridCell{{EMPTY_LAYER, EMPTY_LAYER, EMPTY_LAYER, EMPTY_LAYER}, 0};
            }
    for (int i = 0; i < 3; i++) {
        clipboard.size[i] = size[i];
        clipboard.origin[i] = lo[i];
        // The pivot starts at the box's first cell; copyGridRotated replaces it afterwards.
        clipboard.pivot[i] = lo[i];
    }
    clipboard.layer = layer;
    clipboard.filled = true;
    return true;
}

// The clipboard's layers (and links when asked) into a grid cell.
void putCell(GridCell *target, const GridCell &source, bool withLinks)
{
    if (target == nullptr)
        return;
    // A single-layer clipboard writes only that layer and leaves the target's other layers as they
    // were.
    if (clipboard.layer >= 0)
        target->layers[clipboard.layer] = source.layers[clipboard.layer];
    else
        std::memcpy(target->layers, source.layers, sizeof target->layers);
    if (withLinks)
        target->lights = source.lights;
}

bool isPowerOfTwo(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// Floor of log2, so 256 gives 8; both 0 and 1 give 0, which is why resizeGrid checks for powers of
// two first.
uint32_t log2Of(uint32_t v)
{
    uint32_t n = 0;
    while (v > 1) {
        v >>= 1;
        n++;
    }
    return n;
}

// Reads a height picture into dst (room for `room` bytes); its size goes
// to dims. False for a short or malformed file or one of `room` bytes or
// more.
bool readHeightPicture(ZnFile *file, uint8_t *dst, uint64_t room, uint32_t dims[3])
{
    uint8_t head[HEIGHT_PICTURE_HEADER_SIZE];
    if (!readExact(file, head, sizeof head) || leU32(head, 0) != HEIGHT_PICTURE_MAGIC)
        return false;
    for (int i = 0; i < 3; i++)
        dims[i] = leU32(head, 4 + 4 * i);
    const uint64_t bytes = (uint64_t)dims[0] * dims[1] * dims[2];
    // Checked against the file first, so a short file leaves the slot's
    // pixels as they were.
    const int64_t size = znFileSize(file);
    // Example: with room 131072, a 64 x 64 x 32 picture of 131072 bytes is refused, because it
    // must be strictly smaller than room.
    if (bytes == 0 || bytes >= room || size < HEIGHT_PICTURE_HEADER_SIZE || (uint64_t)size - HEIGHT_PICTURE_HEADER_SIZE < bytes)
        return false;
    return readExact(file, dst, (int)bytes);
}

// The clipboard unturned with its first cell at `at`.
bool pasteAt(const int at[3], bool withLinks)
{
    const GridCell *in = clipboardCells();
    if (in == nullptr || !clipboard.filled)
        return false;
    for (int z = 0; z < clipboard.size[2]; z++)
        for (int y = 0; y < clipboard.size[1]; y++)
            for (int x = 0; x < clipboard.size[0]; x++, in++)
                putCell(getGridCell(at[0] + x, at[1] + y, at[2] + z), *in, withLinks);
    return true;
}

} // namespace

void resetGridClipboard(void)
{
    clipboard = GridClipboard{};
}

int copyCellBox(const int *p, const int *q)
{
    int lo[3], hi[3];
    if (!clampCellBox(p, q, lo, hi))
        return 0;
    const int32_t size[3] = {hi[0] - lo[0] + 1, hi[1] - lo[1] + 1, hi[2] - lo[2] + 1};
    // Edit mode 1 copies all four layers; otherwise only the edited layer counts when pasting.
    const int layer = currentLevel->editMode == 1 ? -1 : (int)(currentLevel->editedLayer & 3u);
    return takeBox(lo, size, layer) ? 1 : 0;
}

int pasteCellBox(const int *at)
{
    return at != nullptr && pasteAt(at, false) ? 1 : 0;
}

int copyGridRotated(const int *origin)
{
    if (origin == nullptr || currentLevel == nullptr)
        return 0;
    const int lo[3] = {0, 0, 0};
    const int32_t size[3] = {(int32_t)currentLevel->gridSize[0], (int32_t)currentLevel->gridSize[1],
                             (int32_t)currentLevel->gridSize[2]};
    if (!takeBox(lo, size, -1))
        return 0;
    for (int i = 0; i < 3; i++)
        clipboard.pivot[i] = origin[i];
    return 1;
}

int pasteGridRotated(int withLinks)
{
    const GridCell *in = clipboardCells();
    if (in == nullptr || !clipboard.filled)
        return 0;
    const uint32_t word = currentLevel->blockSlotWord;
    // Three 2-bit fields of the slot word select one of 64 matrices: bits 0 to 1 times 16, plus
    // bits 2 to 3 times 4, plus bits 4 to 5. Word 0x15 gives 16 + 4 + 1 = 21.
    const float *m = currentLevel->rotationMatrices[(word & 3) * 16 + ((word >> 2) & 3) * 4 + ((word >> 4) & 3)].m;
    float pivot[3];
    cellCentre(pivot, clipboard.pivot);
    for (int z = 0; z < clipboard.size[2]; z++)
        for (int y = 0; y < clipboard.size[1]; y++)
            for (int x = 0; x < clipboard.size[0]; x++, in++) {
                const int from[3] = {clipboard.origin[0] + x, clipboard.origin[1] + y, clipboard.origin[2] + z};
                float c[3];
                cellCentre(c, from);
                const float r[3] = {c[0] - pivot[0], c[1] - pivot[1], c[2] - pivot[2]};
                float turned[3];
                for (int k = 0; k < 3; k++)
                    turned[k] = r[0] * m[k] + r[1] * m[4 + k] + r[2] * m[8 + k] + pivot[k];
                int to[3];
                // Turned positions that land outside the grid are dropped by getGridCell and
                // putCell.
                worldToCell(to, turned);
                putCell(getGridCell(to[0], to[1], to[2]), *in, withLinks != 0);
            }
    return 1;
}

int resizeGrid(const uint8_t *descriptor)
{
    if (descriptor == nullptr || currentLevel == nullptr || currentLevel->gridCells == nullptr)
        return 0;
    uint32_t dims[3];
    uint64_t cells = 1;
    for (int i = 0; i < 3; i++) {
        dims[i] = leU32(descriptor, MB_DIMENSIONS + 4 * i);
        // Every new dimension must be a power of two so that the logs computed below match it
        // exactly, and the product must fit the allocation.
        if (!isPowerOfTwo(dims[i]))
            return 0;
        cells *= dims[i];
    }
    if (cells > currentLevel->gridCellCapacity)
        return 0;
    const int origin[3] = {0, 0, 0};
    // The whole old grid goes to the clipboard before anything changes, so a refusal up to this
    // point leaves the level untouched.
    if (!copyGridRotated(origin))
        return 0;
    uint8_t *d = currentLevel->mapblockDescriptor;
    std::memcpy(d, descriptor, MAPBLOCK_DESCRIPTOR_SIZE);
    for (int i = 0; i < 3; i++) {
        currentLevel->gridSize[i] = dims[i];
        // The logs and the XY log are recomputed from the dimensions, overriding whatever the
        // given descriptor holds.
        currentLevel->gridLog[i] = log2Of(dims[i]);
        storeU32(d + MB_LOGS + 4 * i, currentLevel->gridLog[i]);
    }
    storeU32(d + MB_LOG_XY, currentLevel->gridLog[0] + currentLevel->gridLog[1]);
    syncMapBlockSettings();
    GridCell *grid = reinterpret_cast<GridCell *>(currentLevel->gridCells);
    // After the full capacity is cleared, the old cells are pasted back at their own coordinates
    // with their links; cells beyond a smaller new dimension are dropped.
    for (uint32_t i = 0; i < currentLevel->gridCellCapacity; i++)
        clearCell(grid + i);
    return pasteAt(origin, true) ? 1 : 0;
}

int loadHeightPictures(int flag)
{
    if (flag == 0)
        return 0;
    for (int k = 0; k < HEIGHT_PICTURE_SLOTS; k++)
        if (loadHeightPicture(k))
            return 0;
    return 1;
}

int loadHeightPicture(int slot)
{
    LevelManager *level = currentLevel;
    if (level == nullptr || slot < 0 || slot >= HEIGHT_PICTURE_SLOTS || level->heightPictureData == nullptr)
        return 0;
    // The slot's descriptor record holds the dimensions in its first 12 bytes, the name at 16, a
    // data word at 47 and the flags at 51.
    uint8_t *stored = level->mapblockDescriptor + HEIGHT_SLOT_OFFSET + HEIGHT_SLOT_SIZE * slot;
    char name[32];
    leName(name, sizeof name, stored, SLOT_NAME, SLOT_NAME_SIZE);
    char path[DATA_FOLDER_PATH_MAX + 64];
    if (name[0] == '\0' || !dataFileInFolder(path, sizeof path, HEIGHT_MAP_FOLDER, name, ".sp3"))
        return 0;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return 0;
    const uint64_t room = level->gridCellCapacity;
    // Each slot owns room bytes of the height-picture buffer, with slot k starting k x room bytes
    // in.
    uint8_t *data = level->heightPictureData + room * (uint64_t)slot;
    uint32_t dims[3];
    const bool read = readHeightPicture(file, data, room, dims);
    znFileClose(file);
    if (!read)
        return 0;
    HeightPictureSlot &s = level->heightPictures[slot];
    s.width = dims[0];
    s.height = dims[1];
    s.depth = dims[2];
    std::memcpy(s.name, name, sizeof s.name);
    s.data = data;
    s.flags |= SLOT_LOADED;
    // On success, the picture's size is written back to the descriptor slot, its data word is
    // zeroed, and the loaded flag is set both there and in the typed slot.
    for (int i = 0; i < 3; i++)
        storeU32(stored + 4 * i, dims[i]);
    storeU32(stored + SLOT_DATA, 0);
    stored[SLOT_FLAGS] |= SLOT_LOADED;
    return 1;
}
