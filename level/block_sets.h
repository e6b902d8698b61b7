// Block sets: the two block libraries of the level (library 1 the visible
// blocks, library 2 their collision shapes), each a scene of the 3D engine
// whose top-level objects are the blocks, the 2048-slot block table that
// maps a block index to an object and its surface flags, the block groups
// and the ".blocks" loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "level/level.h"

struct LevelManager;
struct ZnFile;

constexpr int BLOCK_SLOTS = 1024;      // per library
constexpr int EMPTY_BLOCK = 1023;
constexpr int BLOCK_GROUPS = 100;
constexpr int BLOCK_GROUP_SIZE = 40;
constexpr int BLOCKS_DESCRIPTOR_SIZE = 44;
constexpr int OLD_BLOCKS_DESCRIPTOR_SIZE = 108;

struct BlockSlot {
    uint32_t flags;
    int32_t object; // object of the library's scene, -1 none
};

struct BlockGroup {
    int32_t blockCount;
    int32_t firstBlock;
    char name[31];
    uint8_t flags; // bit 0 in use
};
static_assert(sizeof(BlockGroup) == BLOCK_GROUP_SIZE);

// Loads "<levels folder>/<name>.blocks"; 1 or 0.
int loadBlocks(const char *name);
// The two scene streams of a version-262 file (and of 260/261); 1 or 0.
int readBlockLibraries(ZnFile *file);
int readOldBlockLibraries(ZnFile *file);
void resetBlocks(void);
void recreateBlockScenes(void);
void clearBlockGroups(void);
// The surface flags the materials of the object's primitive groups select.
uint32_t blockSurfaceFlags(int object);
// Slot i of the 2048 (null out of range or without a level).
BlockSlot *getBlockSlot(int i);
// Library-2 slot i; null when i is above blockCount.
BlockSlot *getCollisionBlockSlot(int i);
// The name of slot i's object, "none" without one.
const char *getBlockName(int i);
void setBlockPlaceholder(int i);
void setCollisionBlockPlaceholder(int i);
// Editor operations: one block's scene file from the blocks folder into
// the slot the counter names (the collision form needs a plain file), a
// merge of a ".blocks" file's two streams, the writer of both libraries (1
// or a scene error code; the caller writes header, descriptor and groups
// first) and the move of a group's blocks.
int loadBlockIntoSlot(const char *name);
int loadCollisionBlockIntoSlot(const char *name);
int mergeBlocks(ZnFile *file);
int writeBlockScenes(FILE *file);
void shiftBlocks(int group, int delta);
// Re-imports every block from its own scene file in the blocks folder and
// writes each imported scene back to the current directory, listing what
// it did on the console.
void updateBlockScenes(void);
constexpr int DATA_FOLDER_BLOCKS = 6;

// Group i of the level's group table (null out of range).
BlockGroup *getBlockGroup(int i);
// The slot counter (bits 6-15 of the level's slot counter word).
int getBlockSlotCounter(void);
void setBlockSlotCounter(int counter);
// The object empty and reset slots copy. By default the object of the
// level entity's first node slot; a test or tool may name one (-2 goes
// back to the default).
void setBlockPlaceholderObject(int object);

// Shared by the level's data-file loaders: "<levels folder><name>" with
// its extension set to ext, and the 12-byte header of ".blocks" and
// ".mapblock" files (0 for a short read or wrong magics).
int levelFilePath(char *out, size_t size, const char *name, const char *ext);
// "<data folder><name>" (joinNameUnder: the name may lie in a folder of the
// data folder's, an absolute one too), with the extension of its last
// component set to ext (nullptr: the name as it is); 0 for a NULL name, a
// name with a ".." component or no room.
int dataFileInFolder(char *out, size_t size, int folder, const char *name, const char *ext);
int readLevelFileHeader(ZnFile *file, uint32_t *version);
