// The level grid, its cell and world conversions, the ".mapblock" loader
// with the conversions of its older versions, and the level data reset.
#include "level/level_grid.h"

#include "level/block_sets.h"
#include "level/instances.h"
#include "level/level.h"
#include "level/level_grid_edit.h"
#include "level/level_local.h"

#include "console/console.h"
#include "entity/entity.h"
#include "entity/entity_lib.h"
#include "fs/filesystem.h"
#include "platform/math_tables.h"
#include "port/fpu.h"

#include <cstring>
#include <initializer_list>

namespace {

// One layer edit kept for undo: the value the layer held before the edit, the cell's coordinates
// and which of the four layers was edited.
struct GridUndo {
    uint16_t oldLayer, x, y, z, layer;
};

// State shared by this file's functions: the entity hooks the loader calls, and a single-entry
// undo slot that undoDepth marks as full (1) or empty (0).
struct GridState {
    GridEntitySeams seams{};
    GridUndo undo{};
    int undoDepth = 0;
};
GridState gridState;

// Descriptor offsets the loader applies.
enum : size_t {
    // Each field is a little-endian 32-bit word or float, read with getU32 or getF32. The 28 bytes
    // from MB_DIMENSIONS to the end of MB_LOG_XY are the block the loader puts back when a load
    // fails.
    MB_CURSOR = 208,
    MB_FOCUS_POSITION = 224,
    MB_FOCUS_ORIENTATION = 240,
    MB_VIEW_CELLS = 272,
    MB_DIMENSIONS = 276,
    MB_LOGS = 288,
    MB_LOG_XY = 300,
    MB_LEVEL_FLAGS = 304,
    MB_KEEP_BLOCKS = 308,
    MB_EDIT_MODE = 312,
    MB_SELECTED = 316,
    MB_EDITED_LINK = 320,
    MB_SLOT_COUNTER = 324,
    MB_EDITED_LAYER = 328,
    MB_PLACEMENT = 332,
    MB_CAMERA_MODE = 336,
    MB_NAME = 340,
    MB_JITTER = 372,
    MB_CARRIED_SIGNED = 588,
};

// Little-endian whatever the host byte order: bytes 01 02 03 04 give 0x04030201.
uint32_t getU32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void putU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Reinterprets the word's bits as a float through memcpy rather than a pointer cast, which keeps
// clear of aliasing rules.
float getF32(const uint8_t *p)
{
    uint32_t u = getU32(p);
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

void putF32(uint8_t *p, float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    putU32(p, u);
}

uint8_t *descriptor(void)
{
    return currentLevel->mapblockDescriptor;
}

// Computed in 64 bits so that three 32-bit dimensions cannot overflow; the default 256 x 32 x 16
// grid gives 131072.
uint64_t gridCellCount(void)
{
    const uint32_t *d = currentLevel->gridSize;
    return (uint64_t)d[0] * d[1] * d[2];
}

GridCell *cells(void)
{
    return reinterpret_cast<GridCell *>(currentLevel->gridCells);
}

// The old header's name, cut to the 31 characters the field holds.
void takeName(const uint8_t *old, size_t at, size_t oldSize)
{
    uint8_t *d = descriptor();
    size_t n = 0;
    // Stops at a NUL, at 31 characters or at the end of the old header, whichever comes first; the
    // zero fill before the copy leaves the 32nd byte as the terminator.
    while (at + n < oldSize && n < 31 && old[at + n] != 0)
        ++n;
    memset(d + MB_NAME, 0, 32);
    memcpy(d + MB_NAME, old + at, n);
}

// The orientation of a version-261 header: three angles in degrees turned
// into the quaternion of Rx(A0) Ry(A1) Rz(-A2).
void orientationFromAngles(uint8_t *out, const uint8_t *angles)
{
    int h[3];
    for (int i = 0; i < 3; i++) {
        // Degrees become steps of a 4096-per-turn table, so 90 degrees gives 1024. The 16.16
        // truncation and arithmetic shift round down, and halving gives the half angle a
        // quaternion needs (512 for 90 degrees); the second and third angles are negated before
        // halving.
        float u = getF32(angles + 4 * i) * 2048.0f / 180.0f;
        int turn = truncToInt((double)(u * 65536.0f)) >> 16;
        h[i] = (i == 0 ? turn : -turn) >> 1;
    }
    float s[3], c[3];
    for (int i = 0; i < 3; i++) {
        // The & 4095 wraps negative and overflowing steps into the table, and each cosine is the
        // sine read a quarter turn (1024 steps) further on.
        s[i] = sineTable[h[i] & 4095];
        c[i] = sineTable[(h[i] + 1024) & 4095];
    }
    // Components are stored x, y, z, w, with w last at offset 12, as in identityQuat.
    putF32(out + 0, s[0] * c[1] * c[2] - c[0] * s[1] * s[2]);
    putF32(out + 4, -(c[0] * s[1] * c[2] + s[0] * c[1] * s[2]));
    putF32(out + 8, c[0] * c[1] * s[2] - s[0] * s[1] * c[2]);
    putF32(out + 12, c[0] * c[1] * c[2] + s[0] * s[1] * s[2]);
}

void identityQuat(uint8_t *out)
{
    memset(out, 0, 12);
    putF32(out + 12, 1.0f);
}

// Bytes each old header occupies after the file header. Only versions 259 to 265 reach this
// function, so its 0 is never used by loadMapBlock.
size_t oldHeaderSize(uint32_t version)
{
    switch (version) {
    case 265: return 384;
    case 264: return 240;
    case 263:
    case 262: return 271;
    case 261: return 284;
    case 260: return 252;
    case 259: return 236;
    default: return 0;
    }
}

// Moves an old header's fields into the descriptor (their places differ
// by version); fields the old header lacks keep the level's values or get
// the constants of their version.
void convertOldHeader(uint32_t version, const uint8_t *old, size_t size)
{
    uint8_t *d = descriptor();
    // Versions 265 and 264 already use the current field order up to the name. 265 keeps the same
    // offsets; 264 shifts them, with its cursor block at 64 instead of 208, its view cells at 128
    // and its name at 196.
    if (version == 265 || version == 264) {
        memcpy(d, old, 24);
        memcpy(d + 32, old + 32, 32);
        size_t base = version == 265 ? 208 : 64;
        memcpy(d + 208, old + base, 64); // cursor, focus position and orientation, carried
        memcpy(d + MB_VIEW_CELLS, old + (version == 265 ? 272 : 128), 4);
        memcpy(d + MB_DIMENSIONS, old + (version == 265 ? 276 : 132), 28);
        memcpy(d + MB_LEVEL_FLAGS, old + (version == 265 ? 304 : 160), 36);
        takeName(old, version == 265 ? 340 : 196, size);
    } else {
        // Versions 259 to 263 put the dimensions and logs first (28 bytes at 0) and the fog block
        // at 28, so both are moved into place. 259 carries only 16 bytes of ambient colour, so the
        // clear colour at 48 keeps the level's value.
        memcpy(d, old + 28, 24);
        memcpy(d + 32, old + 56, version == 259 ? 16 : 32);
        memcpy(d + MB_VIEW_CELLS, old + 136, 4);
        memcpy(d + MB_DIMENSIONS, old, 28);
        if (version >= 261) {
            memcpy(d + MB_CURSOR, old + 140, 12);
            memcpy(d + MB_FOCUS_POSITION, old + 156, 12);
        } else {
            // Before 261 there is no cursor or focus position, so both are zeroed rather than kept
            // from the level.
            memset(d + MB_CURSOR, 0, 12);
            memset(d + MB_FOCUS_POSITION, 0, 12);
        }
        if (version >= 262) {
            memcpy(d + MB_FOCUS_ORIENTATION, old + 172, 16);
            memcpy(d + 256, old + 188, 16);
            memcpy(d + MB_LEVEL_FLAGS, old + 204, 36);
            takeName(old, 240, size);
        } else {
            // Version 261 stores the focus orientation as three angles; 260 and 259 store none.
            if (version == 261)
                orientationFromAngles(d + MB_FOCUS_ORIENTATION, old + 172);
            else
                identityQuat(d + MB_FOCUS_ORIENTATION);
            identityQuat(d + 256);
            // Defaults for headers without the settings block: level flags 0x78, keep-blocks off,
            // edit mode 1 and camera mode 4. The 20 bytes from 316 (selected instance, edited
            // link, slot counter, edited layer, placement) are zeroed.
            putU32(d + MB_LEVEL_FLAGS, 0x78);
            putU32(d + MB_KEEP_BLOCKS, 0);
            putU32(d + MB_EDIT_MODE, 1);
            memset(d + MB_SELECTED, 0, 20);
            putU32(d + MB_CAMERA_MODE, 4);
            takeName(old, version == 261 ? 188 : (version == 260 ? 156 : 140), size);
        }
    }
    // Every version ends with the same reset, whatever the old header held there: 96 bytes from 64
    // are zeroed, the floats at 160, 164, 168, 192, 196 and 200 are set to 1.0, and the 12 bytes
    // from 176 are zeroed.
    memset(d + 64, 0, 96);
    for (size_t at : {160u, 164u, 168u, 192u, 196u, 200u})
        putF32(d + at, 1.0f);
    memset(d + 176, 0, 12);
}


// Copies the descriptor's dimensions and logs into the level without checking them; loadMapBlock
// saves the old values first and checks the new ones afterwards.
void setGridDimensionsFromDescriptor(void)
{
    const uint8_t *d = descriptor();
    for (int i = 0; i < 3; i++) {
        currentLevel->gridSize[i] = getU32(d + MB_DIMENSIONS + 4 * i);
        currentLevel->gridLog[i] = getU32(d + MB_LOGS + 4 * i);
    }
}

void applyDescriptor(uint32_t version)
{
    LevelManager *level = currentLevel;
    const uint8_t *d = descriptor();
    // The cursor cell (four words from 208) is applied for every version. The rest of the
    // descriptor is applied only from version 262 on, so older loads leave the level's flags and
    // focus entity as they were.
    if (level->editCursor != nullptr && gridState.seams.setCursorCell != nullptr) {
        int32_t cell[4];
        for (int i = 0; i < 4; i++)
            cell[i] = (int32_t)getU32(d + MB_CURSOR + 4 * i);
        gridState.seams.setCursorCell(level->editCursor, cell);
    }
    if (version < 262)
        return;
    if (level->editCursor != nullptr && gridState.seams.setCursorPlacement != nullptr)
        gridState.seams.setCursorPlacement(level->editCursor, getU32(d + MB_PLACEMENT));
    if (Entity *focus = level->focusEntity) {
        focus->position = Vec4{getF32(d + 224), getF32(d + 228), getF32(d + 232), getF32(d + 236)};
        uint16_t q[4];
        for (int i = 0; i < 4; i++)
            q[i] = (uint16_t)(getU32(d + MB_FOCUS_ORIENTATION + 4 * i) >> 16);
        focus->orientation = PackedQuat{q[0], q[1], q[2], q[3]};
        if (gridState.seams.cameraModeWord != nullptr)
            if (uint32_t *word = gridState.seams.cameraModeWord(focus))
                *word = (*word & ~7u) | (getU32(d + MB_CAMERA_MODE) & 7u);
    }
    level->levelFlags = getU32(d + MB_LEVEL_FLAGS);
    level->keepBlocks = getU32(d + MB_KEEP_BLOCKS);
    level->editMode = getU32(d + MB_EDIT_MODE);
    level->selectedInstance = (int32_t)getU32(d + MB_SELECTED);
    level->editedLink = getU32(d + MB_EDITED_LINK);
    // Bits 0 to 5 of the slot word are kept, and the counter's low 10 bits go above them: word
    // 0x25 with counter 3 becomes 0xE5.
    level->blockSlotWord =
        (uint16_t)((level->blockSlotWord & 0x3F) | ((getU32(d + MB_SLOT_COUNTER) & 1023u) << 6));
    level->editedLayer = getU32(d + MB_EDITED_LAYER);
}

bool cellCountFits(void)
{
    uint64_t n = gridCellCount();
    // False for an unallocated grid, for any zero dimension, and for a product above the allocated
    // capacity.
    return currentLevel->gridCells != nullptr && n != 0 && n <= currentLevel->gridCellCapacity;
}

// The renderer walks the grid by shifting with the logs: each must be the
// log of its dimension (X = 1 << log X), and a shift of at most 31.
bool logsMatchDimensions(void)
{
    for (int i = 0; i < 3; i++) {
        uint32_t log = currentLevel->gridLog[i];
        // For example, X = 256 passes with log 8 and fails with log 7. A log above 31 is rejected
        // before the shift, since shifting by 32 or more is undefined.
        if (log > 31 || currentLevel->gridSize[i] != 1u << log)
            return false;
    }
    return true;
}

// The cells the file still holds cover the whole grid, so reading them
// cannot stop half way.
bool cellsPresent(ZnFile *file)
{
    // For example, the default 131072 cells need 1572864 bytes after the header. A file position
    // past the end gives a negative remainder and fails.
    int64_t left = (int64_t)znFileSize(file) - znFileTell(file);
    return left >= 0 && (uint64_t)left >= gridCellCount() * sizeof(GridCell);
}

} // namespace

// The typed view of the descriptor the level display reads.
void syncMapBlockSettings(void)
{
    // Descriptor offsets: fog colour at 0 to 15, fog start at 16, fog end at 20, ambient colour at
    // 32 to 47, clear colour at 48 to 63.
    const uint8_t *d = descriptor();
    LevelMapblockDesc &m = currentLevel->mapblock;
    for (int i = 0; i < 4; i++) {
        m.fogColour[i] = getF32(d + 4 * i);
        m.ambientColour[i] = getF32(d + 32 + 4 * i);
        m.clearColour[i] = getF32(d + 48 + 4 * i);
    }
    m.fogStart = getF32(d + 16);
    m.fogEnd = getF32(d + 20);
    m.viewCells = (int32_t)getU32(d + MB_VIEW_CELLS);
    m.jitterScale[0] = getF32(d + MB_JITTER);
    m.jitterScale[1] = getF32(d + MB_JITTER + 4);
    // At most 31 bytes are copied and the 32nd is set to NUL, so the display name is terminated
    // whatever the descriptor holds.
    memcpy(m.loadedMapblockName, d + MB_NAME, 31);
    m.loadedMapblockName[31] = '\0';
}

void setGridEntitySeams(const GridEntitySeams *seams)
{
    // The hooks are copied by value, so the caller's struct need not outlive the call; null resets
    // every hook to null.
    gridState.seams = seams != nullptr ? *seams : GridEntitySeams{};
}

const GridEntitySeams &gridEntitySeams()
{
    return gridState.seams;
}

GridCell *getGridCell(int x, int y, int z)
{
    if (currentLevel == nullptr || currentLevel->gridCells == nullptr)
        return nullptr;
    const uint32_t *d = currentLevel->gridSize;
    if (x < 0 || y < 0 || z < 0 || (uint32_t)x >= d[0] || (uint32_t)y >= d[1] || (uint32_t)z >= d[2])
        return nullptr;
    // X varies fastest: in a 256 x 32 x 16 grid, cell (1, 2, 3) sits at 1 + 256 x (2 + 32 x 3) =
    // 25089. The capacity check also refuses indices past the allocation when the dimensions
    // exceed it.
    uint64_t i = (uint64_t)x + (uint64_t)d[0] * ((uint64_t)y + (uint64_t)d[1] * (uint64_t)z);
    if (i >= currentLevel->gridCellCapacity)
        return nullptr;
    return cells() + i;
}

uint32_t getCellLightLink(const GridCell *cell, int i)
{
    if (cell == nullptr || i < 0 || i > 2)
        return NO_LINK;
    // Link i sits in bits 10i to 10i + 9, so link 2 is bits 20 to 29; an invalid cell or index
    // reads as NO_LINK.
    return (cell->lights >> (10 * i)) & 1023u;
}

void setCellLink(GridCell *cell, int i, uint32_t value)
{
    // A null cell, an index outside 0 to 2, or a value that does not fit in 10 bits leaves
    // everything unchanged.
    if (cell == nullptr || i < 0 || i > 2 || value >= 1024)
        return;
    cell->lights = (cell->lights & ~(1023u << (10 * i))) | (value << (10 * i));
}

void clearCell(GridCell *cell)
{
    if (cell == nullptr)
        return;
    for (int i = 0; i < 3; i++)
        setCellLink(cell, i, NO_LINK);
    for (uint16_t &layer : cell->layers)
        layer = EMPTY_LAYER;
}

void clearGrid(void)
{
    if (currentLevel == nullptr)
        return;
    // The name is cleared in both the display copy and the descriptor before the null-cells
    // return, so a level without cells still loses its name.
    currentLevel->mapblock.loadedMapblockName[0] = '\0';
    memset(currentLevel->mapblockDescriptor + MB_NAME, 0, 32);
    if (currentLevel->gridCells == nullptr)
        return;
    // Clears the whole allocated capacity, not only X x Y x Z, so cells beyond a smaller grid are
    // empty too.
    for (uint32_t i = 0; i < currentLevel->gridCellCapacity; i++)
        clearCell(cells() + i);
}

void cellToWorld(float *out, int x, int y, int z)
{
    if (out == nullptr || currentLevel == nullptr)
        return;
    float size = currentLevel->blocks.cellSize;
    // Example: with cellSize 400, cell 2 maps to 2 x 400 + 200 = 1000 on its axis.
    out[0] = (float)x * size + 200.0f;
    out[1] = (float)y * size + 200.0f;
    out[2] = (float)z * size + 200.0f;
}

void cellToWorldStub(float *, int, int, int)
{
}

void cellCentre(float *out, const int *cell)
{
    if (out == nullptr || cell == nullptr || currentLevel == nullptr)
        return;
    float size = currentLevel->blocks.cellSize;
    for (int i = 0; i < 3; i++)
        out[i] = (float)cell[i] * size + size * 0.5f;
}

void worldToCell3(int *out, float x, float y, float z)
{
    if (out == nullptr || currentLevel == nullptr)
        return;
    float inverse = currentLevel->blocks.inverseCellSize;
    const float p[3] = {x, y, z};
    // Scaled to 16.16 fixed point, truncated and shifted right by 16 with an arithmetic shift, so
    // negative positions round down: x = -100 with inverse 0.0025 gives -0.25, then -16384, then
    // cell -1 rather than 0.
    for (int i = 0; i < 3; i++)
        out[i] = truncToInt((double)(p[i] * inverse * 65536.0f)) >> 16;
}

void worldToCell(int *out, const float *position)
{
    if (position != nullptr)
        worldToCell3(out, position[0], position[1], position[2]);
}

int gridBoxRange(const float *p, const float *q, int *outMin, int *outMax)
{
    if (p == nullptr || q == nullptr || outMin == nullptr || outMax == nullptr || currentLevel == nullptr)
        return 0;
    int a[3], b[3];
    worldToCell(a, p);
    worldToCell(b, q);
    int result = 1;
    for (int i = 0; i < 3; i++) {
        // The corners may come in either order. Each axis is ordered and then clamped to 0 to size
        // - 1. The result is 0 when an axis lies wholly before or after the grid, though the
        // clamped values are still written.
        int low = a[i] < b[i] ? a[i] : b[i];
        int high = a[i] < b[i] ? b[i] : a[i];
        int64_t last = (int64_t)currentLevel->gridSize[i] - 1;
        outMin[i] = low < 0 ? 0 : low;
        outMax[i] = (int64_t)high > last ? (int)last : high;
        if (outMax[i] < 0 || (int64_t)outMin[i] > last)
            result = 0;
    }
    return result;
}

// Reads the grid's cells; the old layout packs the three light bytes
// 10 bits apart, the current one stores the light word whole.
static int readCellRecords(ZnFile *file, bool oldLights)
{
    // Needs the dimensions already set and checked, since the read covers X x Y x Z cells, not the
    // capacity.
    if (currentLevel == nullptr || !cellCountFits())
        return 0;
    uint64_t n = gridCellCount();
    for (uint64_t i = 0; i < n; i++) {
        uint8_t raw[12];
        // A short read clears every cell of the grid, so no half-read grid remains.
        if (znFileRead(raw, 1, 12, file) != 12) {
            for (uint64_t k = 0; k < n; k++)
                clearCell(cells() + k);
            return 0;
        }
        GridCell &c = cells()[i];
        for (int k = 0; k < 4; k++)
            c.layers[k] = (uint16_t)(raw[2 * k] | raw[2 * k + 1] << 8);
        // In the old packing, bytes 8, 9 and 10 go to bits 0, 10 and 20, so old links only reach 0
        // to 255, and byte 11 is ignored.
        c.lights = oldLights ? (uint32_t)raw[8] | (uint32_t)raw[9] << 10 | (uint32_t)raw[10] << 20 : getU32(raw + 8);
    }
    return 1;
}

int readGridCells(ZnFile *file)
{
    return readCellRecords(file, false);
}

int readOldGridCells(ZnFile *file)
{
    return readCellRecords(file, true);
}

int writeGridCells(FILE *file)
{
    if (file == nullptr || currentLevel == nullptr || !cellCountFits())
        return 0;
    // The cells are written as they lie in memory, 12 bytes each, the record size readGridCells
    // reads back.
    size_t bytes = (size_t)gridCellCount() * sizeof(GridCell);
    return fwrite(currentLevel->gridCells, 1, bytes, file) == bytes ? 1 : 0;
}

int loadMapBlock(const char *name)
{
    if (name == nullptr || currentLevel == nullptr)
        return 0;
    char path[DATA_FOLDER_PATH_MAX + 64];
    if (!levelFilePath(path, sizeof path, name, ".mapblock"))
        return 0;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return 0;
    uint32_t version = 0;
    // Accepts versions 259 to 266; the file is closed on every early return.
    if (!readLevelFileHeader(file, &version) || version < 259 || version > 266) {
        znFileClose(file);
        return 0;
    }
    uint8_t *d = descriptor();
    uint8_t previous[MAPBLOCK_DESCRIPTOR_SIZE];
    // The descriptor as it was before the load, kept so that its dimension block can be put back
    // if the grid cannot be read.
    memcpy(previous, d, sizeof previous);
    if (version == 266) {
        uint8_t raw[MAPBLOCK_DESCRIPTOR_SIZE];
        if (znFileRead(raw, 1, sizeof raw, file) != (int)sizeof raw) {
            znFileClose(file);
            return 0;
        }
        memcpy(d, raw, sizeof raw);
        // Version 266 reads the descriptor whole; the stored name is then replaced by the
        // requested name, cut to 31 bytes with NUL bytes after it.
        memset(d + MB_NAME, 0, 32);
        size_t n = strlen(name);
        memcpy(d + MB_NAME, name, n < 31 ? n : 31);
    } else {
        size_t size = oldHeaderSize(version);
        uint8_t old[384];
        // old has room for 384 bytes, the largest size oldHeaderSize returns for versions 259 to
        // 265.
        if (znFileRead(old, 1, (int)size, file) != (int)size) {
            znFileClose(file);
            return 0;
        }
        // Sets bit 31 of the four words from offset 588 before converting; convertOldHeader writes
        // nothing there, so the bit stays set.
        for (int i = 0; i < 4; i++)
            putU32(d + MB_CARRIED_SIGNED + 4 * i, getU32(d + MB_CARRIED_SIGNED + 4 * i) | 0x80000000u);
        convertOldHeader(version, old, size);
    }
    // Every grid operation relies on X x Y x Z lying within the capacity and
    // on the logs matching the dimensions: a load that fails for any reason
    // keeps the previous dimensions and logs, and the grid with them.
    uint32_t saved[6];
    memcpy(saved, currentLevel->gridSize, sizeof(uint32_t) * 3);
    memcpy(saved + 3, currentLevel->gridLog, sizeof(uint32_t) * 3);
    setGridDimensionsFromDescriptor();
    bool fits = cellCountFits() && logsMatchDimensions() && cellsPresent(file);
    // These run even when fits is false, so the descriptor's display settings and entity state
    // take effect either way; only the dimensions are reverted below.
    syncMapBlockSettings();
    applyDescriptor(version);
    int result = 0;
    if (fits) {
        if (version == 259)
            result = readOldGridCells(file);
        else if (version != 264 && version != 261)
            result = readGridCells(file);
    }
    if (!result) {
        memcpy(currentLevel->gridSize, saved, sizeof(uint32_t) * 3);
        memcpy(currentLevel->gridLog, saved + 3, sizeof(uint32_t) * 3);
        // The 28 bytes from MB_DIMENSIONS hold the dimensions, the logs and the XY log, and are
        // restored together with the level's own copies.
        memcpy(d + MB_DIMENSIONS, previous + MB_DIMENSIONS, 28);
    }
    znFileClose(file);
    return result;
}

void pushGridUndo(int x, int y, int z)
{
    GridCell *cell = getGridCell(x, y, z);
    if (cell == nullptr)
        return;
    uint32_t layer = currentLevel->editedLayer & 3u;
    // Only one edit is kept, so a new push overwrites the last one; a cell outside the grid leaves
    // the slot as it was.
    gridState.undo = GridUndo{cell->layers[layer], (uint16_t)x, (uint16_t)y, (uint16_t)z, (uint16_t)layer};
    gridState.undoDepth = 1;
}

void popGridUndo(void)
{
    if (gridState.undoDepth == 0)
        return;
    // The slot empties before the restore, so a second pop does nothing; a cell no longer inside
    // the grid, for example after a resize, is skipped.
    gridState.undoDepth = 0;
    const GridUndo &u = gridState.undo;
    if (GridCell *cell = getGridCell(u.x, u.y, u.z))
        cell->layers[u.layer & 3] = u.oldLayer;
}

void resetGridUndo(void)
{
    gridState.undoDepth = 0;
}

void clearLinksTo(uint32_t instance)
{
    if (currentLevel == nullptr || currentLevel->gridCells == nullptr)
        return;
    uint64_t n = gridCellCount();
    // Scans X x Y x Z cells but never past the capacity; an instance of 1024 or more never matches
    // a 10-bit link.
    for (uint64_t c = 0; c < n && c < currentLevel->gridCellCapacity; c++)
        for (int i = 0; i < 3; i++)
            if (getCellLightLink(cells() + c, i) == instance)
                setCellLink(cells() + c, i, NO_LINK);
}

void renumberLinks(uint32_t first, uint32_t last, uint32_t newFirst)
{
    if (currentLevel == nullptr || currentLevel->gridCells == nullptr)
        return;
    uint64_t n = gridCellCount();
    for (uint64_t c = 0; c < n && c < currentLevel->gridCellCapacity; c++)
        for (int i = 0; i < 3; i++) {
            uint32_t link = getCellLightLink(cells() + c, i);
            if (link >= first && link <= last)
                setCellLink(cells() + c, i, (link + newFirst - first) & 1023u);
        }
}

// The level reset at level-manager creation.
void resetLevelData(LevelManager *level)
{
    if (level == nullptr)
        return;
    // currentLevel is switched to the level being reset because the helpers called below act on
    // it, and it is restored at the end.
    LevelManager *saved = currentLevel;
    currentLevel = level;
    memset(&level->script, 0, sizeof level->script);
    memset(&level->mapblock, 0, sizeof level->mapblock);
    memset(&level->blocks, 0, sizeof level->blocks);
    memset(level->mapblockDescriptor, 0, sizeof level->mapblockDescriptor);
    memset(level->heightPictures, 0, sizeof level->heightPictures);
    // The default grid is 256 x 32 x 16 with logs 8, 5 and 4. The XY log is 8 + 5 = 13, and the
    // inverse cell size 0.0025 is 1 / 400.
    const uint32_t dims[3] = {256, 32, 16}, logs[3] = {8, 5, 4};
    uint8_t *d = level->mapblockDescriptor;
    for (int i = 0; i < 3; i++) {
        level->gridSize[i] = dims[i];
        level->gridLog[i] = logs[i];
        putU32(d + MB_DIMENSIONS + 4 * i, dims[i]);
        putU32(d + MB_LOGS + 4 * i, logs[i]);
    }
    putU32(d + MB_LOG_XY, 13);
    putU32(d + MB_VIEW_CELLS, 128);
    level->mapblock.viewCells = 128;
    level->blocks.cellSize = 400.0f;
    level->blocks.inverseCellSize = 0.0025f;
    level->blocks.blockCount = EMPTY_BLOCK;
    level->script.instancesInUse = (int32_t)level->maxInstances;
    clearGrid();
    resetBlocks();
    resetGridUndo();
    resetGridClipboard();
    level->editedLayer = 0;
    // The instance records are zeroed before clearAllInstances runs.
    if (level->instanceTable != nullptr)
        memset(level->instanceTable, 0, (size_t)level->maxInstances * INSTANCE_RECORD_SIZE);
    clearAllInstances();
    currentLevel = saved;
}

bool clampCellBox(const int *p, const int *q, int lo[3], int hi[3])
{
    if (p == nullptr || q == nullptr || currentLevel == nullptr || currentLevel->gridCells == nullptr)
        return false;
    for (int i = 0; i < 3; i++) {
        int a = p[i] < q[i] ? p[i] : q[i];
        int b = p[i] < q[i] ? q[i] : p[i];
        // Example on X = 256: corners -5 and 3 give 0 to 3, while corners 300 and 400 clamp to 300
        // to 255 and return false. Unlike gridBoxRange, it stops at the first empty axis and
        // requires the cells to exist.
        int64_t last = (int64_t)currentLevel->gridSize[i] - 1;
        lo[i] = a < 0 ? 0 : a;
        hi[i] = (int64_t)b > last ? (int)last : b;
        if (hi[i] < lo[i])
            return false;
    }
    return true;
}

void clearCellBox(const int *p, const int *q)
{
    int lo[3], hi[3];
    if (!clampCellBox(p, q, lo, hi))
        return;
    uint32_t layer = currentLevel->editedLayer & 3u;
    // Z is outermost and X innermost, the order in which the cells lie in memory.
    for (int z = lo[2]; z <= hi[2]; z++)
        for (int y = lo[1]; y <= hi[1]; y++)
            for (int x = lo[0]; x <= hi[0]; x++) {
                GridCell *c = getGridCell(x, y, z);
                // Edit mode 1 clears whole cells, links included; any other mode empties only the
                // edited layer.
                if (currentLevel->editMode == 1)
                    clearCell(c);
                else if (c != nullptr)
                    c->layers[layer] = EMPTY_LAYER;
            }
}

void linkCellBox(const int *p, const int *q)
{
    int lo[3], hi[3];
    if (!clampCellBox(p, q, lo, hi))
        return;
    uint32_t layer = currentLevel->editedLayer & 3u;
    for (int z = lo[2]; z <= hi[2]; z++)
        for (int y = lo[1]; y <= hi[1]; y++)
            for (int x = lo[0]; x <= hi[0]; x++) {
                GridCell *c = getGridCell(x, y, z);
                // The edited link picks which of the three links is set. setCellLink ignores an
                // index outside 0 to 2 and an instance outside 0 to 1023, so a negative selection
                // changes nothing.
                if (c != nullptr && (currentLevel->editMode == 1 || !layerEmpty(c->layers[layer])))
                    setCellLink(c, (int)currentLevel->editedLink, (uint32_t)currentLevel->selectedInstance);
            }
}

int mergeMapBlock(const char *name, int blockOffset)
{
    if (name == nullptr || currentLevel == nullptr || currentLevel->gridCells == nullptr)
        return 0;
    char path[DATA_FOLDER_PATH_MAX + 64];
    // No extension is added, so the name must include one.
    if (!levelFilePath(path, sizeof path, name, nullptr))
        return 0;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return 0;
    uint32_t version = 0;
    uint8_t head[MAPBLOCK_DESCRIPTOR_SIZE];
    if (!readLevelFileHeader(file, &version) || (version != 265 && version != 266)) {
        znFileClose(file);
        return 0;
    }
    // Both versions keep the dimensions at 276, so they are read from the raw header without
    // conversion.
    int size = version == 265 ? 384 : MAPBLOCK_DESCRIPTOR_SIZE;
    if (znFileRead(head, 1, size, file) != size) {
        znFileClose(file);
        return 0;
    }
    uint32_t dims[3];
    for (int i = 0; i < 3; i++)
        dims[i] = getU32(head + MB_DIMENSIONS + 4 * i);
    uint64_t count = (uint64_t)dims[0] * dims[1] * dims[2];
    // An empty map block merges nothing and returns 0.
    int result = count != 0 ? 1 : 0;
    bool keep = currentLevel->keepBlocks != 0;
    for (uint64_t i = 0; i < count; i++) {
        uint8_t raw[12];
        if (znFileRead(raw, 1, 12, file) != 12) {
            result = 0;
            break;
        }
        // File cells are placed by the file's own dimensions. Those outside the current grid are
        // still read and then dropped, which keeps the file position in step.
        uint64_t x = i % dims[0], y = (i / dims[0]) % dims[1], z = i / ((uint64_t)dims[0] * dims[1]);
        GridCell *c = x < 0x7FFFFFFF && y < 0x7FFFFFFF && z < 0x7FFFFFFF ? getGridCell((int)x, (int)y, (int)z) : nullptr;
        if (c == nullptr)
            continue;
        for (int k = 0; k < 4; k++) {
            uint16_t layer = (uint16_t)(raw[2 * k] | raw[2 * k + 1] << 8);
            if (layerEmpty(layer))
                continue;
            // The block index is layer >> 6 and the rotation is the low six bits: layer 0x85
            // (block 2, rotation 5) with offset 10 becomes 0x305. Index 1023 is excluded because
            // it marks an empty layer.
            int64_t block = (int64_t)(layer >> 6) + blockOffset;
            if (block < 0 || block >= 1023)
                continue; // shifted out of the block set
            // With keep-blocks on, a layer that already holds a block is left alone.
            if (keep && !layerEmpty(c->layers[k]))
                continue;
            c->layers[k] = (uint16_t)((uint32_t)block << 6 | (layer & 63u));
        }
    }
    // Lights are never merged. On a short read, the cells merged so far stay and 0 is returned.
    znFileClose(file);
    return result;
}
