/*
 * Manages a table of named animation-mask slots backed by a packed run of fixed-size data blocks
 * and a scratch area filled forward for animation names, both bound through bindMaskAreas. A
 * slot's flags word holds bit 0 for in use, bits 1 and 2 for the size mode, and from bit 3 up a
 * reference count kept in steps of 8. createMask finds a slot by name and adds a reference, or
 * claims a free slot with a new block; readMask and loadMask fill it from a file; releaseMask
 * drops a reference and frees the block at zero; writeMask stores a slot in the version-257
 * layout.
 */
#include "entity/mask.h"

#include <cstring>

#include "entity/entity_local.h"
#include "entity/le_bytes.h"
#include "fs/filesystem.h"

namespace {

// Blocks from area to runEnd stay packed, so runEnd minus area is always blocksInUse blocks;
// scratch is given out from scratchFill upward and only reset all at once.
struct MaskState {
    MaskSlot *slots;
    uint8_t *area;
    uint8_t *runEnd;
    uint32_t blocksInUse;
    uint8_t *scratch;
    uint8_t *scratchFill;
};

MaskState maskState;

// Null unless the handle is within config.maskSlots and bit 0 marks the slot in use.
MaskSlot *usedMask(int handle)
{
    if (maskState.slots == nullptr || handle < 0 || (uint32_t)handle >= entityLib.config.maskSlots)
        return nullptr;
    MaskSlot *m = &maskState.slots[handle];
    return (m->flags & 1) != 0 ? m : nullptr;
}

// Smallest mode whose set width, 64 << mode animations, covers count: 64 gives 0, 65 gives 1, 200
// gives 2, 300 gives 3.
int modeForCount(int count)
{
    if (count <= 64)
        return 0;
    if (count <= 128)
        return 1;
    if (count <= 256)
        return 2;
    return 3;
}

void putU32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

void putU16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// Reads count names of 31 bytes, each forced to end within its field.
bool readNames(ZnFile *file, MaskSlot &m, uint32_t count)
{
    if (count == 0)
        return true;
    if (m.names == nullptr || !readExact(file, m.names, (int)(count * MASK_ANIM_NAME_BYTES)))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        m.names[i * MASK_ANIM_NAME_BYTES + MASK_ANIM_NAME_BYTES - 1] = '\0';
    return true;
}

} // namespace

// Sets the run and the scratch fill back to the start of the given areas; the other functions
// return null or do nothing while slots or areas are null.
void bindMaskAreas(MaskSlot *slots, uint8_t *data, uint8_t *scratch)
{
    maskState.slots = slots;
    maskState.area = data;
    maskState.runEnd = data;
    maskState.blocksInUse = 0;
    maskState.scratch = scratch;
    maskState.scratchFill = scratch;
}

// Takes the block at the end of the run; null when it would pass config.maskDataBytes.
uint8_t *allocMaskBlock()
{
    if (maskState.area == nullptr)
        return nullptr;
    uint64_t used = (uint64_t)(maskState.runEnd - maskState.area);
    if (used + MASK_BLOCK_BYTES > entityLib.config.maskDataBytes)
        return nullptr;
    uint8_t *block = maskState.runEnd;
    maskState.runEnd += MASK_BLOCK_BYTES;
    ++maskState.blocksInUse;
    entityLib.config.maskDataUsed += MASK_BLOCK_BYTES;
    return block;
}

// Closes the gap: later blocks move down one block, then every in-use slot pointing past the freed
// block is moved down too. With blocks at 0, B and 2B, freeing B moves the block at 2B to B and
// its slot's pointer with it.
void freeMaskBlock(MaskSlot *mask)
{
    if (mask == nullptr || mask->data == nullptr || maskState.area == nullptr)
        return;
    uint8_t *block = (uint8_t *)mask->data;
    // Only a block of the run can be given back.
    if (block < maskState.area || block >= maskState.runEnd || (block - maskState.area) % MASK_BLOCK_BYTES != 0)
        return;
    uint8_t *after = block + MASK_BLOCK_BYTES;
    std::memmove(block, after, (size_t)(maskState.runEnd - after));
    maskState.runEnd -= MASK_BLOCK_BYTES;
    --maskState.blocksInUse;
    entityLib.config.maskDataUsed -= MASK_BLOCK_BYTES;
    mask->data = nullptr;
    for (uint32_t i = 0; i < entityLib.config.maskSlots; ++i) {
        MaskSlot &m = maskState.slots[i];
        if ((m.flags & 1) != 0 && m.data != nullptr && (uint8_t *)m.data > block)
            m.data = (uint64_t *)((uint8_t *)m.data - MASK_BLOCK_BYTES);
    }
}

int compactMaskData()
{
    return 0;
}

// Names taken here are given back only by resetEntityScratch, not when their mask is released.
void *allocEntityScratch(uint32_t bytes)
{
    if (bytes == 0 || maskState.scratch == nullptr)
        return nullptr;
    if ((uint64_t)entityLib.config.scratchUsed + bytes > entityLib.config.scratchBytes)
        return nullptr;
    void *p = maskState.scratchFill;
    maskState.scratchFill += bytes;
    entityLib.config.scratchUsed += bytes;
    return p;
}

void resetEntityScratch()
{
    maskState.scratchFill = maskState.scratch;
    entityLib.config.scratchUsed = 0;
}

// Linear search; the first in-use slot whose name matches exactly wins.
int16_t findMask(const char *name)
{
    if (name == nullptr || maskState.slots == nullptr)
        return -1;
    for (uint32_t i = 0; i < entityLib.config.maskSlots; ++i) {
        const MaskSlot &m = maskState.slots[i];
        if ((m.flags & 1) != 0 && std::strcmp(m.name, name) == 0)
            return (int16_t)i;
    }
    return -1;
}

int16_t createMask(const char *name, int count)
{
    // A longer name would be cut into another; a block holds 128 animations.
    if (name == nullptr || maskState.slots == nullptr || std::strlen(name) >= MASK_NAME_BYTES || count < 0 ||
        count > MASK_MAX_ANIMATIONS)
        return -1;
    int16_t found = findMask(name);
    if (found >= 0) {
        MaskSlot &m = maskState.slots[found];
        // Adding 8 raises the reference count; the 0xFFF7 check keeps the 16-bit word from
        // wrapping.
        if (m.flags <= 0xFFF7)
            m.flags = (uint16_t)(m.flags + 8);
        return found;
    }
    int16_t handle = -1;
    for (uint32_t i = 0; i < entityLib.config.maskSlots; ++i) {
        if ((maskState.slots[i].flags & 1) == 0) {
            handle = (int16_t)i;
            break;
        }
    }
    if (handle < 0)
        return -1;
    MaskSlot &m = maskState.slots[handle];
    m.data = (uint64_t *)allocMaskBlock();
    // A slot is not marked used until this point, so failure leaves it free.
    if (m.data == nullptr)
        return -1;
    m.names = nullptr;
    if (count != 0) {
        m.names = (char *)allocEntityScratch((uint32_t)count * MASK_ANIM_NAME_BYTES);
        if (m.names == nullptr) {
            freeMaskBlock(&m);
            return -1;
        }
    }
    m.count = (uint16_t)count;
    // A new slot starts with one reference: count 100 gives mode 1 and flags 0x0B.
    m.flags = (uint16_t)((modeForCount(count) << 1) | 1 | 8);
    copyName(m.name, sizeof m.name, name);
    ++entityLib.config.maskSlotsUsed;
    return handle;
}

void releaseMask(int handle)
{
    MaskSlot *m = usedMask(handle);
    if (m == nullptr)
        return;
    if (m->flags >= 8)
        m->flags = (uint16_t)(m->flags - 8);
    if ((m->flags >> 3) != 0)
        return;
    // Clearing flags first makes freeMaskBlock's pointer fix-up skip this slot.
    m->flags = 0;
    freeMaskBlock(m);
    if (entityLib.config.maskSlotsUsed > 0)
        --entityLib.config.maskSlotsUsed;
}

int16_t readMask(ZnFile *file, const char *name)
{
    uint8_t h[12];
    if (!readExact(file, h, sizeof h) || leU32(h, 0) != CHUNK_MASK)
        return -1;
    uint32_t version = leU32(h, 4);
    uint32_t count = leU32(h, 8);
    if ((version != 256 && version != 257) || count > (uint32_t)MASK_MAX_ANIMATIONS)
        return -1;
    int16_t handle = createMask(name, (int)count);
    if (handle < 0)
        return -1;
    MaskSlot &m = maskState.slots[handle];
    // A count above one reference means createMask found an existing mask, so nothing more is read
    // and the file stays just after the header.
    if ((m.flags >> 3) > 1)
        return handle; // already loaded under this name
    if (version == 257) {
        uint8_t stored[44];
        if (!readExact(file, stored, sizeof stored))
            goto fail;
        uint32_t storedCount = leU16(stored, 4);
        int mode = (leU16(stored, 6) >> 1) & 3;
        // The stored slot must agree with the header and fit the block.
        if (storedCount != count || mode > 1 || count > (64u << mode))
            goto fail;
        // The slot keeps the file's base name, so the next load shares it.
        if (!readNames(file, m, count))
            goto fail;
        m.count = (uint16_t)count;
        m.flags = (uint16_t)((mode << 1) | 1 | 8);
        // The data size follows the mode just stored: mode 1 reads 2048 bytes.
        if (!readExact(file, m.data, (int)maskDataSize(&m)))
            goto fail;
        return handle;
    }
    {
        uint8_t storedName[31];
        if (!readExact(file, storedName, sizeof storedName) || !readNames(file, m, count))
            goto fail;
        m.count = (uint16_t)count;
        // 11 is in use, mode 1, one reference, so version 256 data fills one block.
        m.flags = 11;
        if (!readExact(file, m.data, (int)MASK_BLOCK_BYTES))
            goto fail;
        return handle;
    }
fail:
    // Drops the reference just taken; for a slot made by this call that frees its block.
    releaseMask(handle);
    return -1;
}

// The mask name is the base name without its last extension: "anims/run.neur" gives "run"; a name
// of MASK_NAME_BYTES or more characters fails.
int16_t loadMask(const char *path)
{
    if (path == nullptr)
        return -1;
    const char *base = path;
    for (const char *p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    const char *dot = std::strrchr(base, '.');
    size_t n = dot != nullptr ? (size_t)(dot - base) : std::strlen(base);
    if (n >= MASK_NAME_BYTES)
        return -1;
    char name[MASK_NAME_BYTES];
    std::memcpy(name, base, n);
    name[n] = '\0';
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return -1;
    int16_t handle = readMask(file, name);
    znFileClose(file);
    return handle;
}

// 1024 << mode bytes, or 0 with no animations: mode 1 gives 2048.
uint32_t maskDataSize(const MaskSlot *mask)
{
    if (mask == nullptr || mask->count == 0)
        return 0;
    return 1024u << maskMode(*mask);
}

// Mode 1 gives 2 words per set.
uint32_t maskWordsPerSet(const MaskSlot *mask)
{
    if (mask == nullptr || mask->count == 0)
        return 0;
    return 1u << maskMode(*mask);
}

// Writes a 12-byte chunk header and the 44-byte slot readMask expects for version 257, then the
// names and data. The mode is recomputed from count first, changing the slot's own flags, so the
// data size written matches count. Returns 1 on success, 0 on any failed write.
int writeMask(FILE *stream, MaskSlot *mask)
{
    // The data comes from one block: up to 128 animations.
    if (stream == nullptr || mask == nullptr || mask->count > MASK_MAX_ANIMATIONS)
        return 0;
    mask->flags = (uint16_t)((mask->flags & ~6u) | (modeForCount(mask->count) << 1));
    uint8_t head[56] = {};
    putU32(head, CHUNK_MASK);
    putU32(head + 4, 257);
    putU32(head + 8, mask->count);
    putU16(head + 16, mask->count);
    putU16(head + 18, mask->flags);
    copyName((char *)head + 20, MASK_NAME_BYTES, mask->name);
    if (std::fwrite(head, 1, sizeof head, stream) != sizeof head)
        return 0;
    static const char blank[MASK_MAX_ANIMATIONS * MASK_ANIM_NAME_BYTES] = {};
    size_t namesBytes = (size_t)mask->count * MASK_ANIM_NAME_BYTES;
    // Null names or data are written as zeros from blank.
    const char *names = mask->names != nullptr ? mask->names : blank;
    if (namesBytes != 0 && std::fwrite(names, 1, namesBytes, stream) != namesBytes)
        return 0;
    size_t dataBytes = maskDataSize(mask);
    const void *data = mask->data != nullptr ? (const void *)mask->data : (const void *)blank;
    if (dataBytes != 0 && std::fwrite(data, 1, dataBytes, stream) != dataBytes)
        return 0;
    return 1;
}

const char *getMaskAnimationName(int handle, int index)
{
    MaskSlot *m = usedMask(handle);
    // Returns a pointer into the scratch area, at the index's 31-byte field.
    if (m == nullptr || m->names == nullptr || index < 0 || index >= MASK_MAX_ANIMATIONS || index >= m->count)
        return nullptr;
    return m->names + (size_t)index * MASK_ANIM_NAME_BYTES;
}

int getMaskSlot(int handle, MaskSlot *out)
{
    MaskSlot *m = usedMask(handle);
    if (m == nullptr || out == nullptr)
        return 0;
    *out = *m;
    return 1;
}

int setMaskSlot(int handle, const MaskSlot *in)
{
    MaskSlot *m = usedMask(handle);
    if (m == nullptr || in == nullptr)
        return 0;
    *m = *in;
    m->name[MASK_NAME_BYTES - 1] = '\0';
    return 1;
}

const MaskSlot *getMask(int handle) { return usedMask(handle); }
