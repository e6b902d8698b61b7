// Animation masks: per state bit, the animations allowed when it is set and
// when it is clear. Masks are shared by name in a small slot pool; their
// data lives in 2048-byte blocks of one compact area, their animation
// names in the library's scratch block (also lent to the scroll kind).
#pragma once

#include <cstdint>
#include <cstdio>

struct ZnFile;

constexpr uint32_t CHUNK_MASK = 0x4D41534B;
constexpr uint32_t MASK_BLOCK_BYTES = 2048;
constexpr int MASK_NAME_BYTES = 32;
constexpr int MASK_ANIM_NAME_BYTES = 31;
// A block holds modes 0 and 1: up to 128 animations.
constexpr int MASK_MAX_ANIMATIONS = 128;

struct MaskSlot {
    uint64_t *data;   // the mask's block, nullptr when none
    uint16_t count;
    uint16_t flags;   // bit 0 used; bits 1-2 size mode; bits 3-15 users (one = 8)
    char name[MASK_NAME_BYTES];
    char *names;      // count names of 31 bytes
};

inline int maskMode(const MaskSlot &m) { return (m.flags >> 1) & 3; }

int16_t loadMask(const char *path);
// Reads a 'MASK' chunk into the mask named name (shared when loaded).
int16_t readMask(ZnFile *file, const char *name);
int16_t createMask(const char *name, int count);
void releaseMask(int handle);
int16_t findMask(const char *name);
// Writes a version-257 chunk; 1 on success.
int writeMask(FILE *stream, MaskSlot *mask);
uint32_t maskDataSize(const MaskSlot *mask);
uint32_t maskWordsPerSet(const MaskSlot *mask);
const char *getMaskAnimationName(int handle, int index);
int getMaskSlot(int handle, MaskSlot *out);
int setMaskSlot(int handle, const MaskSlot *in);
// The slot record itself, nullptr unless used.
const MaskSlot *getMask(int handle);

uint8_t *allocMaskBlock();
void freeMaskBlock(MaskSlot *mask);
// Compacts the mask data area; returns the bytes moved, always 0, since
// giving a block back already moves the blocks above it down.
int compactMaskData();
void *allocEntityScratch(uint32_t bytes);
void resetEntityScratch();
