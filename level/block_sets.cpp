// Block sets: the ".blocks" loader, the two block libraries and their slot
// table, the block groups and the surface flags of a block.
#include "level/block_sets.h"

#include "level/level.h"
#include "level/level_local.h"

#include "console/console.h"
#include "engine/mesh.h"
#include "engine/object.h"
#include "engine/records.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/sequence.h"
#include "entity/entity_lib.h"
#include "entity/object_resources.h"
#include "entity/slot_pool.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "raster/list_memory.h"
#include "raster/texture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

enum BlockListenerPurpose { LISTEN_LOAD = 0 };

// The callbacks cast the ZnLoadListener pointer they receive back to BlockListener to read
// library, which needs ops to stay the first member.
struct BlockListener {
    ZnLoadListener ops;
    int library; // 0 or 1
};

// A placeholderOverride of -2 means no override, which leaves -1 free to be set as "no
// placeholder". Each purpose keeps one listener per library so that library 0 and library 1 loads
// carry their own library field.
struct BlockSetState {
    int placeholderOverride = -2;
    BlockListener load[2];
    BlockListener merge[2];
    BlockListener replace[2];
};
BlockSetState blockSetState;

int placeholderCopy(int library);

int listenNothing(ZnLoadListener *, int)
{
    return 0;
}

// The slot counter in blockSlotWord names the slot, so objects fill slots 0, 1, 2 in stream order,
// and library 1's object n lands at BLOCK_SLOTS + n. The counter advances even when the slot is
// outside the table.
int onLoadObject(ZnLoadListener *self, int object)
{
    const BlockListener *l = reinterpret_cast<BlockListener *>(self);
    int counter = getBlockSlotCounter();
    BlockSlot *slot = getBlockSlot(l->library * BLOCK_SLOTS + counter);
    if (slot != nullptr) {
        slot->object = object;
        // A collision shape takes the surfaces of the visible block with
        // its index: the visible block's materials define them.
        const BlockSlot *visible = getBlockSlot(counter);
        slot->flags = l->library == 0 ? blockSurfaceFlags(object)
                                      : (visible != nullptr ? blockSurfaceFlags(visible->object) : 0);
    }
    setBlockSlotCounter(counter + 1);
    return 1;
}

// An object named block_vide stands for an empty block.
bool namedEmpty(int object)
{
    const ZnObject *o = znGetObject(object);
    return o != nullptr && strcmp(o->name, "block_vide") == 0;
}

// A merged block: an empty slot takes a copy, a slot holding a block keeps
// it under the keep-blocks flag, any other slot has its object replaced.
int onMergeObject(ZnLoadListener *self, int object)
{
    const BlockListener *l = reinterpret_cast<BlockListener *>(self);
    int counter = getBlockSlotCounter();
    // The counter advances before any check, so a skipped or empty object still uses up its slot
    // number.
    setBlockSlotCounter(counter + 1);
    BlockSlot *slot = getBlockSlot(l->library * BLOCK_SLOTS + counter);
    if (slot == nullptr || namedEmpty(object))
        return 1;
    int scene = currentLevel->blockScenes[l->library];
    if (slot->object >= 0) {
        if (!namedEmpty(slot->object) && currentLevel->keepBlocks)
            return 1;
        znRemoveObjectFromScene(scene, slot->object);
    }
    slot->object = znAddObjectToScene(scene, object);
    // Library 1 slots get flags 0 here, unlike a full load, which copies the visible block's
    // flags.
    slot->flags = l->library == 0 ? blockSurfaceFlags(slot->object) : 0;
    return 1;
}

// A block loaded into the slot the counter names; the flags stay.
int onReplaceObject(ZnLoadListener *self, int object)
{
    // The counter is not advanced, so when a file holds several objects each one replaces the last
    // in the same slot, and the last one stays.
    const BlockListener *l = reinterpret_cast<BlockListener *>(self);
    BlockSlot *slot = getBlockSlot(l->library * BLOCK_SLOTS + getBlockSlotCounter());
    if (slot == nullptr)
        return 1;
    if (slot->object >= 0)
        znRemoveObjectFromScene(currentLevel->blockScenes[l->library], slot->object);
    slot->object = object;
    return 1;
}

ZnLoadListener *listener(BlockListener *set, int library, int (*onObject)(ZnLoadListener *, int))
{
    BlockListener &l = set[library];
    l.ops.onObject = onObject;
    // Only objects are taken; cameras, lights, sequences, materials and child objects are accepted
    // and ignored.
    l.ops.onCamera = l.ops.onLight = l.ops.onSequence = l.ops.onMaterial = l.ops.onChildObject = listenNothing;
    l.library = library;
    return &l.ops;
}

ZnLoadListener *loadListener(int library)
{
    return listener(blockSetState.load, library, onLoadObject);
}

// The placeholder is the override when one is set, otherwise the object of the first node in the
// level's node chain, or -1 when neither exists.
int placeholderObject(void)
{
    if (blockSetState.placeholderOverride != -2)
        return blockSetState.placeholderOverride;
    if (currentLevel == nullptr || currentLevel->nodeChain < 0)
        return -1;
    const NodeSlot *node = getNodeSlot(currentLevel->nodeChain, 0);
    return node != nullptr ? node->object : -1;
}

} // namespace

namespace {

// A new copy of the placeholder in the library's scene (-1 without one).
int placeholderCopy(int library)
{
    int object = placeholderObject();
    if (object < 0 || currentLevel == nullptr)
        return -1;
    return znAddObjectToScene(currentLevel->blockScenes[library], object);
}

void replaceWithPlaceholder(int library, int i)
{
    BlockSlot *slot = getBlockSlot(library * BLOCK_SLOTS + i);
    if (slot == nullptr)
        return;
    if (slot->object >= 0)
        znRemoveObjectFromScene(currentLevel->blockScenes[library], slot->object);
    slot->object = placeholderCopy(library);
}

uint32_t readU32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

float readF32(const uint8_t *p)
{
    uint32_t u = readU32(p);
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

// Copies a name field of at most size bytes, cut at its first NUL, into a
// terminated field of capacity bytes.
void copyName(char *out, size_t capacity, const uint8_t *in, size_t size)
{
    // With size 31 and a 32-byte field, a name of 31 non-NUL bytes is copied whole and terminated
    // at byte 31.
    size_t n = 0;
    while (n < size && n + 1 < capacity && in[n] != 0)
        ++n;
    memcpy(out, in, n);
    out[n] = '\0';
}

void setDescriptorName(const char *name)
{
    snprintf(currentLevel->blocks.loadedBlocksName, sizeof(currentLevel->blocks.loadedBlocksName), "%s", name);
}

int readLibraries(ZnFile *file, int old)
{
    // Slot 2 * BLOCK_SLOTS - 1 being reachable means the table holds both libraries, so the loops
    // below can dereference every slot.
    if (currentLevel == nullptr || getBlockSlot(2 * BLOCK_SLOTS - 1) == nullptr)
        return 0;
    recreateBlockScenes();
    // The objects went with the old scenes: slots the streams do not fill
    // must not keep their indices.
    for (int i = 0; i < 2 * BLOCK_SLOTS; i++)
        *getBlockSlot(i) = BlockSlot{0, -1};
    // The counter bits are saved here and restored at the end, so loading leaves the caller's
    // counter as it was, while the low 6 bits keep their current value.
    uint16_t saved = currentLevel->blockSlotWord;
    setBlockSlotCounter(0);
    int ok = znLoadSceneStreamInto(file, currentLevel->blockScenes[0], loadListener(0), nullptr, 1) == 1;
    if (ok) {
        // Whatever library 0's stream put in the EMPTY_BLOCK slot is swapped for a placeholder
        // with no surface flags before library 1 loads, since library 1's flags are read from
        // library 0's slots.
        replaceWithPlaceholder(0, EMPTY_BLOCK);
        getBlockSlot(EMPTY_BLOCK)->flags = 0;
        setBlockSlotCounter(0);
        ok = znLoadSceneStreamInto(file, currentLevel->blockScenes[1], loadListener(1), nullptr, 0) == 1;
    }
    // Setting both indices to -1 before resetBlocks keeps recreateBlockScenes from unloading these
    // scenes a second time. resetBlocks then supplies fresh scenes, placeholders and a cleared
    // name.
    if (!ok) {
        znUnloadScene(currentLevel->blockScenes[0]);
        znUnloadScene(currentLevel->blockScenes[1]);
        currentLevel->blockScenes[0] = currentLevel->blockScenes[1] = -1;
        resetBlocks();
        return 0;
    }
    // The older formats leave library 1's EMPTY_BLOCK slot without an object, as resetBlocks does.
    if (old) {
        BlockSlot *last = getBlockSlot(BLOCK_SLOTS + EMPTY_BLOCK);
        if (last->object >= 0)
            znRemoveObjectFromScene(currentLevel->blockScenes[1], last->object);
        last->object = -1;
    }
    currentLevel->blockSlotWord = (uint16_t)((currentLevel->blockSlotWord & 0x3F) | (saved & 0xFFC0));
    return 1;
}

} // namespace

int levelFilePath(char *out, size_t size, const char *name, const char *ext)
{
    return dataFileInFolder(out, size, 0, name, ext);
}

int dataFileInFolder(char *out, size_t size, int dataFolder, const char *name, const char *ext)
{
    // Without the folder, the name is joined under an empty folder.
    const char *folder = getDataFolder(dataFolder, 1);
    if (folder == nullptr)
        folder = "";
    return joinNameUnder(out, size, folder, name, ext);
}

// Fails on a short read or when either magic word is wrong; version is written only on success.
int readLevelFileHeader(ZnFile *file, uint32_t *version)
{
    uint8_t h[12];
    if (znFileRead(h, 1, 12, file) != 12)
        return 0;
    if (readU32(h) != LEVEL_MAGIC_FC || readU32(h + 4) != LEVEL_MAGIC_FA)
        return 0;
    *version = readU32(h + 8);
    return 1;
}

void setBlockPlaceholderObject(int object)
{
    blockSetState.placeholderOverride = object;
}

// The counter is bits 6 to 15 of blockSlotWord, 0 to 1023. Setting it masks to 10 bits, so 1030
// stores 6, and leaves the low 6 bits untouched.
int getBlockSlotCounter(void)
{
    return currentLevel != nullptr ? (currentLevel->blockSlotWord >> 6) & 1023 : 0;
}

void setBlockSlotCounter(int counter)
{
    if (currentLevel != nullptr)
        currentLevel->blockSlotWord =
            (uint16_t)((currentLevel->blockSlotWord & 0x3F) | (((uint32_t)counter & 1023) << 6));
}

BlockSlot *getBlockSlot(int i)
{
    // Bounded twice: by the index range of the two libraries and by the table's byte size,
    // maxBlocks * 16, computed in 64 bits so a large index cannot wrap.
    if (currentLevel == nullptr || currentLevel->blockTable == nullptr || i < 0 || i >= 2 * BLOCK_SLOTS ||
        (uint64_t)i * sizeof(BlockSlot) + sizeof(BlockSlot) > (uint64_t)currentLevel->maxBlocks * 16)
        return nullptr;
    return reinterpret_cast<BlockSlot *>(currentLevel->blockTable) + i;
}

BlockSlot *getCollisionBlockSlot(int i)
{
    // Accepts i up to blockCount inclusive, one past the last counted block.
    if (currentLevel == nullptr || i < 0 || i > currentLevel->blocks.blockCount || i >= BLOCK_SLOTS)
        return nullptr;
    return getBlockSlot(BLOCK_SLOTS + i);
}

const char *getBlockName(int i)
{
    const BlockSlot *slot = getBlockSlot(i);
    const ZnObject *o = slot != nullptr ? znGetObject(slot->object) : nullptr;
    return o != nullptr ? o->name : "none";
}

BlockGroup *getBlockGroup(int i)
{
    if (currentLevel == nullptr || currentLevel->blockDescTable == nullptr || i < 0 || i >= BLOCK_GROUPS ||
        (uint32_t)i >= currentLevel->blockDescCount)
        return nullptr;
    return reinterpret_cast<BlockGroup *>(currentLevel->blockDescTable) + i;
}

// Each mesh group's material kind is bits 22 to 29 of its flags; kinds 0 to 10 index byKind and
// larger ones add nothing. The bits are ORed, so groups of kinds 1 and 4 give 0x100 | 0x1 = 0x101.
// The walk stops at groupCount even if the chain goes on.
uint32_t blockSurfaceFlags(int object)
{
    static const uint32_t byKind[11] = {0x2000, 0x100, 0x400, 0x800, 0x1,  0x4000,
                                        0x1000, 0x8000, 0x10000, 0x80, 0x200};
    const ZnObject *o = znGetObject(object);
    if (o == nullptr || !(o->kindFlags & ZN_OBJECT_HAS_MESH))
        return 0;
    uint32_t flags = 0;
    int n = 0;
    for (const ZnPrimitiveGroup *g = o->firstGroup; g != nullptr && n < o->groupCount; g = g->next, ++n) {
        const ZnMaterial *m = znGetMaterial(g->material);
        if (m == nullptr)
            continue;
        uint32_t kind = (m->flags >> 22) & 0xFF;
        if (kind < 11)
            flags |= byKind[kind];
    }
    return flags;
}

void setBlockPlaceholder(int i)
{
    if (i >= 0 && i < BLOCK_SLOTS)
        replaceWithPlaceholder(0, i);
}

void setCollisionBlockPlaceholder(int i)
{
    if (i >= 0 && i < BLOCK_SLOTS)
        replaceWithPlaceholder(1, i);
}

// Only bit 0 of each group's flags is cleared, the bit shiftBlocks tests; names, first blocks and
// counts stay.
void clearBlockGroups(void)
{
    for (int i = 0; i < BLOCK_GROUPS; i++)
        if (BlockGroup *g = getBlockGroup(i))
            g->flags &= (uint8_t)~1u;
    if (currentLevel != nullptr)
        currentLevel->blocks.groupCount = 0;
}

void recreateBlockScenes(void)
{
    // A negative index means there is no scene, so nothing is unloaded for it.
    if (currentLevel == nullptr)
        return;
    for (int k = 0; k < 2; k++) {
        if (currentLevel->blockScenes[k] >= 0)
            znUnloadScene(currentLevel->blockScenes[k]);
        currentLevel->blockScenes[k] = znNewScene();
    }
}

// The scenes are replaced before memory is compacted and before the slots are filled, so every
// placeholder copy lands in a new scene. Flags are cleared below EMPTY_BLOCK only, library 1's
// EMPTY_BLOCK slot is left without an object, and group counts are zeroed.
void resetBlocks(void)
{
    if (currentLevel == nullptr)
        return;
    clearBlockGroups();
    currentLevel->blocks.loadedBlocksName[0] = '\0';
    recreateBlockScenes();
    znCompactVertexMemory();
    znCompactKeyMemory();
    znCompactListMemory();
    znCompactTextureMemory();
    for (int library = 0; library < 2; library++) {
        for (int i = 0; i < BLOCK_SLOTS; i++) {
            BlockSlot *slot = getBlockSlot(library * BLOCK_SLOTS + i);
            if (slot == nullptr)
                continue;
            if (i < EMPTY_BLOCK)
                slot->flags = 0;
            // The scenes are new: the old objects went with them.
            slot->object = (library == 1 && i == EMPTY_BLOCK) ? -1 : placeholderCopy(library);
        }
    }
    for (int i = 0; i < BLOCK_GROUPS; i++)
        if (BlockGroup *g = getBlockGroup(i))
            g->blockCount = 0;
}

int readBlockLibraries(ZnFile *file)
{
    return readLibraries(file, 0);
}

int readOldBlockLibraries(ZnFile *file)
{
    return readLibraries(file, 1);
}

namespace {

// The cell size of a descriptor (offset 8); the grid divides by it, so a
// size that is not a positive number refuses the file. The inverse is
// derived here once rather than taken from the file's copy at offset 4.
bool takeCellSize(const uint8_t *raw)
{
    float size = readF32(raw + 8);
    if (!(size > 0.0f) || !std::isfinite(size)) {
        consolePrintf("(loadBlocks) Error! cell size %g refused\n", (double)size);
        return false;
    }
    currentLevel->blocks.cellSize = size;
    currentLevel->blocks.inverseCellSize = 1.0f / size;
    return true;
}

} // namespace

// Takes versions 260 to 262: 261 and 262 read the full descriptor and 260 the old one. All of them
// take the cell size from offset 8, and use the name argument rather than the file's name field as
// the loaded name. Only 262 takes the block count from the file, clamped to 0..EMPTY_BLOCK, and
// reads group records; the others count EMPTY_BLOCK blocks and load as old libraries.
int loadBlocks(const char *name)
{
    if (name == nullptr || currentLevel == nullptr)
        return 0;
    char path[DATA_FOLDER_PATH_MAX + 64];
    if (!dataFileInFolder(path, sizeof path, 0, name, ".blocks"))
        return 0;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return 0;
    uint32_t version = 0;
    if (!readLevelFileHeader(file, &version) || version > 262 || version < 260) {
        znFileClose(file);
        return 0;
    }
    LevelBlocksDesc &d = currentLevel->blocks;
    int result = 0;
    if (version >= 261) {
        uint8_t raw[BLOCKS_DESCRIPTOR_SIZE];
        if (znFileRead(raw, 1, sizeof raw, file) != (int)sizeof raw) {
            znFileClose(file);
            return 0;
        }
        int32_t count = (int32_t)readU32(raw);
        if (!takeCellSize(raw)) {
            znFileClose(file);
            return 0;
        }
        setDescriptorName(name);
        if (version == 262) {
            d.blockCount = count < 0 ? 0 : (count > EMPTY_BLOCK ? EMPTY_BLOCK : count);
            uint8_t groups = raw[43];
            clearBlockGroups();
            // The count byte can exceed BLOCK_GROUPS. Extra records are still read so the stream
            // stays in step, and groupCount is clamped afterwards.
            for (int i = 0; i < groups; i++) {
                uint8_t g[BLOCK_GROUP_SIZE];
                // A short group record fails the whole load and leaves no group in use, though the
                // cell size and name are already set.
                if (znFileRead(g, 1, sizeof g, file) != (int)sizeof g) {
                    clearBlockGroups();
                    znFileClose(file);
                    return 0;
                }
                BlockGroup *group = getBlockGroup(i);
                if (group == nullptr)
                    continue; // beyond the table: read and dropped
                group->blockCount = (int32_t)readU32(g);
                group->firstBlock = (int32_t)readU32(g + 4);
                copyName(group->name, sizeof group->name, g + 8, 31);
                group->flags = g[39];
            }
            d.groupCount = groups > BLOCK_GROUPS ? BLOCK_GROUPS : groups;
            result = readBlockLibraries(file);
        } else {
            d.blockCount = EMPTY_BLOCK;
            result = readOldBlockLibraries(file);
        }
    } else {
        uint8_t raw[OLD_BLOCKS_DESCRIPTOR_SIZE];
        if (znFileRead(raw, 1, sizeof raw, file) != (int)sizeof raw) {
            znFileClose(file);
            return 0;
        }
        if (!takeCellSize(raw)) {
            znFileClose(file);
            return 0;
        }
        setDescriptorName(name);
        d.blockCount = EMPTY_BLOCK;
        result = readOldBlockLibraries(file);
    }
    // When a library stream fails to load, readLibraries has reset the blocks, which clears the
    // name set above; the cell size stays.
    znFileClose(file);
    return result;
}

namespace {

// The slot is the one the counter names, filled through the replace listener. A library 1 file
// must exist first, so a missing collision file fails without touching the slot.
int loadIntoSlot(int library, const char *name)
{
    if (currentLevel == nullptr || currentLevel->blockScenes[library] < 0)
        return 0;
    char path[DATA_FOLDER_PATH_MAX + 64];
    if (!dataFileInFolder(path, sizeof path, DATA_FOLDER_BLOCKS, name, nullptr))
        return 0;
    if (library == 1 && !znFileExists(path))
        return 0;
    ZnLoadListener *l = listener(blockSetState.replace, library, onReplaceObject);
    return znLoadSceneFileInto(path, currentLevel->blockScenes[library], l, nullptr, library == 0) == 1;
}

// Loads one stream into a temporary scene through the library's merge
// listener, the counter starting at 0.
int mergeStream(ZnFile *file, int library)
{
    int temporary = znNewScene();
    if (temporary < 0)
        return 0;
    setBlockSlotCounter(0);
    ZnLoadListener *l = listener(blockSetState.merge, library, onMergeObject);
    int ok = znLoadSceneStreamInto(file, temporary, l, nullptr, library == 0) == 1;
    // Resetting after the load leaves the counter at 0 for the next stream, whatever the first one
    // consumed.
    setBlockSlotCounter(0);
    znUnloadScene(temporary); // nothing when a failed load has released it
    return ok;
}

void putLe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

} // namespace

int loadBlockIntoSlot(const char *name)
{
    return loadIntoSlot(0, name);
}

int loadCollisionBlockIntoSlot(const char *name)
{
    return loadIntoSlot(1, name);
}

int mergeBlocks(ZnFile *file)
{
    if (currentLevel == nullptr)
        return 0;
    // With no library scene yet, the stream is read as a full load; its result is dropped and 1 is
    // returned.
    if (currentLevel->blockScenes[0] < 0) {
        readBlockLibraries(file);
        return 1;
    }
    if (!mergeStream(file, 0))
        return 0;
    // Library 1 merges only when library 0's stream loaded.
    return mergeStream(file, 1);
}

// Writes each library as a 16-byte header of fixed values, then the scene info, the materials, the
// objects of slots 0 to count-1 in slot order, and the sequences. It returns the first error, and
// library 1 is not written after library 0 fails.
int writeBlockScenes(FILE *file)
{
    if (file == nullptr || currentLevel == nullptr || getBlockSlot(2 * BLOCK_SLOTS - 1) == nullptr)
        return ZN_ERR_SCENE;
    int count = currentLevel->blocks.blockCount;
    if (count < 0)
        count = 0;
    if (count > EMPTY_BLOCK)
        count = EMPTY_BLOCK;
    for (int library = 0; library < 2; library++) {
        ZnScene *scene = znGetScene(currentLevel->blockScenes[library]);
        if (scene == nullptr)
            return ZN_ERR_SCENE;
        uint8_t header[16];
        putLe32(header, 301);
        putLe32(header + 4, 0);
        putLe32(header + 8, 0xEEEEAAAAu);
        putLe32(header + 12, 0xFFFF8080u);
        if (fwrite(header, 1, sizeof header, file) != sizeof header)
            return ZN_ERR_HEADER;
        BlockSlot *empty = getBlockSlot(EMPTY_BLOCK);
        // The EMPTY_BLOCK placeholder is taken out of library 0's scene while it is written, then
        // a fresh copy with flags 0 goes back in whatever the result.
        if (library == 0 && empty->object >= 0) {
            znRemoveObjectFromScene(currentLevel->blockScenes[0], empty->object);
            empty->object = -1;
        }
        int result = 1;
        if (!znWriteSceneInfo(scene, file))
            result = ZN_ERR_HEADER;
        else if (!znWriteSceneMaterials(scene, file))
            result = ZN_ERR_MATERIALS;
        for (int i = 0; result == 1 && i < count; i++)
            if (!znWriteObject(getBlockSlot(library * BLOCK_SLOTS + i)->object, file))
                result = ZN_ERR_OBJECTS;
        if (result == 1 && !znWriteSceneSequences(scene, file))
            result = ZN_ERR_SEQUENCES;
        if (library == 0) {
            empty->flags = 0;
            empty->object = placeholderCopy(0);
        }
        if (result != 1)
            return result;
    }
    return 1;
}

// Moves library-1 objects by delta slots from the group's first block on.
// The objects pushed past either end are removed and the slots left behind
// get placeholders, so no object is held by two slots.
void shiftBlocks(int group, int delta)
{
    BlockGroup *g = getBlockGroup(group);
    // Checking slot BLOCK_SLOTS - 1 keeps the raw indexing of slots below, up to the end of
    // library 0, inside the table.
    if (g == nullptr || delta == 0 || getBlockSlot(BLOCK_SLOTS - 1) == nullptr)
        return;
    int first = g->firstBlock;
    if (first < 0 || first >= BLOCK_SLOTS || delta <= -BLOCK_SLOTS || delta >= BLOCK_SLOTS)
        return;
    int scene = currentLevel->blockScenes[0];
    BlockSlot *slots = getBlockSlot(0);
    // Example, first 10 and delta -3: the objects of slots 7 to 9 are removed, slots 10 onward
    // move down three, and the last three slots get placeholders (starting from slot 10 instead,
    // if that comes later).
    if (delta < 0) {
        for (int t = first + delta < 0 ? 0 : first + delta; t < first; t++)
            if (slots[t].object >= 0)
                znRemoveObjectFromScene(scene, slots[t].object);
        for (int s = first; s < BLOCK_SLOTS; s++) {
            int t = s + delta;
            if (t >= 0)
                slots[t].object = slots[s].object;
            else if (slots[s].object >= 0)
                znRemoveObjectFromScene(scene, slots[s].object);
        }
        int vacated = BLOCK_SLOTS + delta > first ? BLOCK_SLOTS + delta : first;
        for (int s = vacated; s < BLOCK_SLOTS; s++)
            slots[s].object = placeholderCopy(0);
    } else {
        // Example, first 10 and delta 2: the objects of the last two slots are removed, slots from
        // BLOCK_SLOTS-3 down to 10 move up two, and slots 10 and 11 get placeholders. Copying from
        // the top down moves each object before its slot is overwritten.
        int lost = BLOCK_SLOTS - delta > first ? BLOCK_SLOTS - delta : first;
        for (int s = lost; s < BLOCK_SLOTS; s++)
            if (slots[s].object >= 0)
                znRemoveObjectFromScene(scene, slots[s].object);
        for (int s = BLOCK_SLOTS - 1 - delta; s >= first; s--)
            slots[s + delta].object = slots[s].object;
        for (int s = first; s < first + delta && s < BLOCK_SLOTS; s++)
            slots[s].object = placeholderCopy(0);
    }
    // Every in-use group from this one on, this one included, moves its first block by delta; only
    // objects moved, so slot flags stay where they were.
    for (int i = group; i < BLOCK_GROUPS; i++)
        if (BlockGroup *used = getBlockGroup(i); used != nullptr && (used->flags & 1))
            used->firstBlock += delta;
}

namespace {

bool plainFileExists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Block names become file names in the current directory: only plain base
// names are taken.
bool baseName(const char *name)
{
    return name[0] != '\0' && strchr(name, '/') == nullptr && strchr(name, '\\') == nullptr &&
           strstr(name, "..") == nullptr;
}

// Re-imports one block: tests for the file at probe, loads it from load
// into a scene of its own, puts a placeholder in the slot, loads fileName
// into the slot from the blocks folder and writes the scene to fileName.
void updateOneBlock(int library, int b, const char *probe, const char *load, const char *fileName)
{
    if (!plainFileExists(probe)) {
        consolePrintf("Skipping.. File not found %s..\n", probe);
        return;
    }
    int temporary = znLoadSceneFile(load, nullptr, nullptr, 1);
    if (temporary < 0) {
        consolePrintf("%s", "Failed to update.. ");
        printSceneLoadError(temporary, load);
        return;
    }
    // The placeholder goes in first so the replace listener removes it. Loading goes into the slot
    // the counter names, which updateBlockScenes has set to b.
    if (library == 0) {
        setBlockPlaceholder(b);
        if (loadBlockIntoSlot(fileName))
            consolePrintf("Updating %s..\n", fileName);
        else
            consolePrintf("Failed to update %s.. ", fileName);
    } else {
        setCollisionBlockPlaceholder(b);
        if (loadCollisionBlockIntoSlot(fileName))
            consolePrintf("Updating %s..\n", fileName);
        else
            consolePrintf("Failed to update %s.. ", fileName);
    }
    // fileName has no folder, so the imported scene is saved in the current directory.
    znSaveSceneFile(temporary, fileName);
    znUnloadScene(temporary);
}

} // namespace

// For each visible block below EMPTY_BLOCK, and for its collision shape up to blockCount,
// re-imports the scene file named after the object from the blocks folder. The counter is set to b
// for each block and restored to its saved value at the end.
void updateBlockScenes(void)
{
    if (currentLevel == nullptr || getBlockSlot(2 * BLOCK_SLOTS - 1) == nullptr)
        return;
    const char *folder = getDataFolder(DATA_FOLDER_BLOCKS, 1);
    if (folder == nullptr)
        folder = "";
    int savedCounter = getBlockSlotCounter();
    consoleOutputBegin();
    consolePrintf("%s", "\n");
    for (int b = 0; b < EMPTY_BLOCK; b++) {
        setBlockSlotCounter(b);
        char name[ZN_NAME_SIZE + 8], fileName[ZN_NAME_SIZE + 16], path[DATA_FOLDER_PATH_MAX + 64];
        const BlockSlot *visible = getBlockSlot(b);
        const ZnObject *o = znGetObject(visible->object);
        if (o != nullptr && !namedEmpty(visible->object)) {
            // Names are cut to ZN_NAME_SIZE - 1 characters, and a path that snprintf would
            // truncate is skipped.
            snprintf(name, sizeof name, "%.*s", ZN_NAME_SIZE - 1, o->name);
            snprintf(fileName, sizeof fileName, "%s.znscene", name);
            if (baseName(name) && snprintf(path, sizeof path, "%s%s", folder, fileName) < (int)sizeof path)
                updateOneBlock(0, b, path, path, fileName);
        }
        // Collision shapes are handled only up to blockCount, inclusive.
        if (b > currentLevel->blocks.blockCount)
            continue;
        const BlockSlot *shape = getBlockSlot(BLOCK_SLOTS + b);
        const ZnObject *c = znGetObject(shape->object);
        if (c == nullptr)
            continue;
        if (!namedEmpty(shape->object)) {
            snprintf(name, sizeof name, "%.*s", ZN_NAME_SIZE - 1, c->name);
            snprintf(fileName, sizeof fileName, "%s.znscene", name);
            if (baseName(name) && snprintf(path, sizeof path, "%s%s", folder, fileName) < (int)sizeof path)
                updateOneBlock(1, b, path, path, fileName);
        } else if ((o = znGetObject(getBlockSlot(b)->object)) != nullptr && !namedEmpty(getBlockSlot(b)->object)) {
            // No collision shape yet: "col" and the visible block's name.
            snprintf(name, sizeof name, "col%.*s", ZN_NAME_SIZE - 1, o->name);
            snprintf(fileName, sizeof fileName, "%s.znscene", name);
            // Here the probe and load path is the bare name in the current directory, without the
            // blocks folder or an extension.
            if (baseName(name))
                updateOneBlock(1, b, name, name, fileName);
        }
    }
    consolePrintf("%s", "\n");
    consoleOutputEnd();
    setBlockSlotCounter(savedCounter);
}
