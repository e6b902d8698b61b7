// The level configuration file, the built-in default record and the record's
// transfer into and out of the level object.
#include "level/level_config.h"

#include "level/block_sets.h"
#include "level/level.h"
#include "level/level_local.h"

#include "entity/config_slot.h"
#include "entity/entity_lib.h"
#include "entity/entity_step.h"
#include "entity/kind_chunks.h"
#include "entity/le_bytes.h"
#include "entity/object_resources.h"
#include "entity/slot_pool.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "sound/cd_audio.h"
#include "sound/sound_layer.h"

#include <cstdio>
#include <cstring>

// LEVEL_CONFIG_SIZE is the byte stride of one record in the level kind's record array, and
// deleteLevelConfig indexes by it, so a LevelConfig that grew past it would overlap the next
// record.
static_assert(sizeof(LevelConfig) <= LEVEL_CONFIG_SIZE, "the level kind's records hold a LevelConfig");

namespace {

constexpr int PATH_BYTES = 1024;
// The 12 bytes are three 4-byte fields; readLevelConfig compares the bytes left in the file with
// this count to recognise an entity chunk that holds no records.
constexpr int CHUNK_HEADER_BYTES = 12; // tag, version, record count

// Scenes of the default record's first object slots, in slot order.
const char *const DEFAULT_SCENES[] = {
    "empty",          "point",        "col_cube",    "col_sphere",  "col_cylinder",   "point",       "col_rouge_cube",
    "col_rouge_sphere", "col_rouge_cylinder", "repere", "cursor_grid", "croix_rouge", "croix_jaune", "croix_verte",
    "croix_bleue",    "croix_blanche", "croix_orange", "croix_violette", "gridground", "zone_game"};

// Three separate buffers keep a read, the built-in default and a save from overwriting each
// other's record; each pointer handed out points into one of them and stays valid until the same
// buffer is refilled.
struct LevelConfigState {
    alignas(8) uint8_t loaded[LEVEL_CONFIG_SIZE];   // the record the last read gave
    alignas(8) uint8_t builtin[LEVEL_CONFIG_SIZE];  // the built-in default
    alignas(8) uint8_t stored[LEVEL_CONFIG_SIZE];   // what the writer is handed
};

LevelConfigState levelConfigState;

LevelConfig *recordIn(uint8_t *buffer)
{
    return reinterpret_cast<LevelConfig *>(buffer);
}

// Old record layouts: where each field that survives lies (-1: default).
struct OldLayout {
    int size;
    int entityCount, flags, musicName, slotInstance, slotCameraMode, cdTrack;
    int player1, player2, scriptName, mapblockName, blocksName, nextLevelName;
};

constexpr OldLayout LAYOUT_258 = {144, 4, 12, 13, 28, 30, 31, 32, 34, 36, 67, 98, 129};
constexpr OldLayout LAYOUT_257 = {250, 4, 12, 13, 28, 30, 246, 32, 34, 36, 68, 140, 171};
constexpr OldLayout LAYOUT_256 = {32, -1, 8, 9, 24, 26, -1, 28, -1, -1, -1, -1, -1};

// Decodes the version-259 file record of LEVEL_CONFIG_FILE_BYTES (160) bytes field by field, since
// the in-memory struct holds a pointer and so cannot match the file byte for byte; bytes 2-3, 6-11
// and 158-159 are not read, and the chain handles come from the chunks that follow.
void readCurrentRecord(LevelConfig *c, const uint8_t *p)
{
    c->objectCount = leU16(p, 0);
    c->entityCount = leU16(p, 4);
    c->flags = p[12];
    leName(c->musicName, sizeof c->musicName, p, 13, 15);
    for (int i = 0; i < 3; i++) {
        c->slotInstance[i] = leS16(p, 28 + 2 * i);
        c->slotCameraMode[i] = p[34 + i];
    }
    c->cdTrack = p[37];
    c->activeSlot = p[38];
    c->player1Instance = leS16(p, 40);
    c->player2Instance = leS16(p, 42);
    leName(c->scriptName, sizeof c->scriptName, p, 44, 31);
    leName(c->mapblockName, sizeof c->mapblockName, p, 75, 31);
    leName(c->blocksName, sizeof c->blocksName, p, 106, 31);
    leName(c->nextLevelName, sizeof c->nextLevelName, p, 137, 15);
    c->reserved1 = leS16(p, 152);
    c->reserved2 = leS16(p, 154);
    c->reserved3 = p[156];
    c->reserved4 = p[157];
}

// Only slot 0 of the three player slots exists in old records, and activeSlot and the reserved
// fields always keep their defaults; a layout with scriptName -1 (version 256) leaves all four
// names empty.
void readOldRecord(LevelConfig *c, const uint8_t *p, const OldLayout &l)
{
    c->objectCount = leU16(p, 0);
    if (l.entityCount >= 0)
        c->entityCount = leU16(p, l.entityCount);
    c->flags = p[l.flags];
    leName(c->musicName, sizeof c->musicName, p, l.musicName, 15);
    c->slotInstance[0] = leS16(p, l.slotInstance);
    c->slotCameraMode[0] = p[l.slotCameraMode];
    if (l.cdTrack >= 0)
        c->cdTrack = p[l.cdTrack];
    c->player1Instance = leS16(p, l.player1);
    if (l.player2 >= 0)
        c->player2Instance = leS16(p, l.player2);
    if (l.scriptName >= 0) {
        leName(c->scriptName, sizeof c->scriptName, p, l.scriptName, 31);
        leName(c->mapblockName, sizeof c->mapblockName, p, l.mapblockName, 31);
        leName(c->blocksName, sizeof c->blocksName, p, l.blocksName, 31);
        leName(c->nextLevelName, sizeof c->nextLevelName, p, l.nextLevelName, 15);
    }
}

// Copies a name into a fixed field, always terminated.
template <size_t N>
void copyField(char (&dst)[N], const char *src)
{
    // strnlen caps the copy at N - 1, so a longer source is cut: for N = 15, a 20-character name
    // keeps its first 14 characters and a terminator.
    size_t n = strnlen(src, N - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// Setting each handle to -1 after freeing makes a second call on the same record do nothing.
void freeConfigChains(LevelConfig *c)
{
    if (c->objectChain >= 0)
        deleteObjectSlots(c->objectChain, 0, 1);
    c->objectChain = -1;
    if (c->entityChain >= 0)
        deleteEntitySlots(c->entityChain, 0, 1);
    c->entityChain = -1;
}

// The level's music module: the mixer registers no module loader, so a
// music file that opens still gives no module.
void *loadLevelMusic(const char *name)
{
    // An empty name or a sound system that has not started ends the search before any file is
    // looked up.
    if (name[0] == '\0' || !soundSystemStarted())
        return nullptr;
    char path[PATH_BYTES];
    if (!dataFileInFolder(path, sizeof path, 8, name, nullptr))
        return nullptr;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return nullptr;
    znFileClose(file);
    return nullptr;
}

} // namespace

void setLevelConfigDefaults(LevelConfig *c)
{
    // Zeroing first leaves every name empty and every count zero; -1 then marks each chain and
    // instance as absent.
    memset(c, 0, sizeof *c);
    c->objectChain = -1;
    c->entityChain = -1;
    for (int i = 0; i < 3; i++)
        c->slotInstance[i] = -1;
    c->player1Instance = c->player2Instance = -1;
    c->reserved1 = c->reserved2 = -1;
    c->reserved3 = c->reserved4 = 1;
}

// The step counter is reset even when file is null. Neither the object chunk nor the entity chunk
// is read for a rejected header, so on each early return the file position is left wherever the
// read stopped.
LevelConfig *readLevelConfig(ZnFile *file)
{
    resetStepCounter();
    if (file == nullptr)
        return nullptr;
    uint8_t head[8];
    if (!readExact(file, head, sizeof head) || leU32(head, 0) != LEVEL_CONFIG_TAG)
        return nullptr;
    uint32_t version = leU32(head, 4);
    const OldLayout *layout = nullptr;
    int size = LEVEL_CONFIG_FILE_BYTES;
    if (version == 258)
        layout = &LAYOUT_258;
    else if (version == 257)
        layout = &LAYOUT_257;
    else if (version == 256)
        layout = &LAYOUT_256;
    else if (version != LEVEL_CONFIG_VERSION)
        return nullptr;
    if (layout != nullptr)
        size = layout->size;
    // 256 bytes hold the largest record read, version 257's 250 bytes.
    uint8_t record[256];
    if (!readExact(file, record, size))
        return nullptr;
    LevelConfig c;
    setLevelConfigDefaults(&c);
    if (layout == nullptr)
        readCurrentRecord(&c, record);
    else
        readOldRecord(&c, record, *layout);
    // A failed object chunk returns at once; no chain has been created yet, so nothing needs
    // freeing.
    c.objectChain = (int16_t)readObjectSlots(file);
    if (c.objectChain < 0)
        return nullptr;
    if (version != 256) {
        // A level without child records ends with an 'ENTI' chunk of no
        // records: its 12-byte header, which the reader answers with no
        // chain like a damaged chunk. Such a level has no entity chain.
        bool emptyChunk = znFileSize(file) - znFileTell(file) == CHUNK_HEADER_BYTES;
        c.entityChain = (int16_t)readEntitySlots(file);
        if (c.entityChain < 0 && !emptyChunk) {
            freeConfigChains(&c);
            return nullptr;
        }
        if (c.entityChain < 0)
            c.entityCount = 0;
    } else {
        c.entityCount = 0;
    }
    // Resources and entity configs are resolved only after both chains exist, so a failure above
    // never leaves half-loaded resources.
    loadObjectSlotResources(c.objectChain);
    if (version != 256)
        resolveEntitySlotConfigs(c.entityChain);
    c.music = nullptr;
    // Clearing the whole buffer zeroes the bytes between sizeof(LevelConfig) and
    // LEVEL_CONFIG_SIZE, so no bytes from the previous read remain there.
    memset(levelConfigState.loaded, 0, sizeof levelConfigState.loaded);
    memcpy(levelConfigState.loaded, &c, sizeof c);
    return recordIn(levelConfigState.loaded);
}

int levelConfigPath(char *out, size_t size, const char *name)
{
    // A name may lie in a folder of the level folder's, an absolute one
    // too; only a ".." component would lead out of it.
    if (out == nullptr || name == nullptr || name[0] == '\0')
        return 0;
    char folder[PATH_BYTES];
    const char *dir = getDataFolder(DATA_FOLDER_ENTITIES, 1);
    // With no entities folder the folder becomes "level/", relative to the working directory; a
    // result that snprintf had to cut (n >= 1024) is refused.
    int n = snprintf(folder, sizeof folder, "%slevel/", dir != nullptr ? dir : "");
    return n >= 0 && n < (int)sizeof folder && joinNameUnder(out, size, folder, name, ".level") ? 1 : 0;
}

void *loadLevelConfig(const char *name)
{
    // "defaultConfig" never names a file: that record comes from getDefaultLevelConfig instead.
    if (name == nullptr || strcmp(name, "defaultConfig") == 0)
        return nullptr;
    char path[PATH_BYTES];
    if (!levelConfigPath(path, sizeof path, name))
        return nullptr;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return nullptr;
    LevelConfig *record = readLevelConfig(file);
    // The file can be closed at once because readLevelConfig has already copied everything into
    // its static buffer.
    znFileClose(file);
    return record;
}

void *getDefaultLevelConfig(void)
{
    // Each call rebuilds the built-in record in place and creates a new object chain for it.
    LevelConfig *c = recordIn(levelConfigState.builtin);
    setLevelConfigDefaults(c);
    c->objectCount = LEVEL_DEFAULT_OBJECT_SLOTS;
    int chain = createObjectSlots(LEVEL_DEFAULT_OBJECT_SLOTS, -1);
    c->objectChain = (int16_t)chain;
    // If the pool cannot give the chain, the record is returned with a negative objectChain and no
    // resources loaded.
    if (chain < 0)
        return c;
    int handle = chain;
    // DEFAULT_SCENES names slots 0-19 of the 33; slots 20-32 keep empty scene names. The loop also
    // stops early once the chain's next index runs out.
    for (int k = 0; k < LEVEL_DEFAULT_OBJECT_SLOTS && handle >= 0; k++) {
        ObjectSlot *slot = getObjectSlot(chain, k);
        if (slot != nullptr && k < (int)(sizeof DEFAULT_SCENES / sizeof DEFAULT_SCENES[0]))
            copyField(slot->sceneName, DEFAULT_SCENES[k]);
        // Only the last slot (k = 32) gets an animation slot, whose sound name is set to
        // "bonus_vie".
        if (k == LEVEL_DEFAULT_OBJECT_SLOTS - 1 && createAnimSlots(1, handle) >= 0) {
            AnimSlot *anim = getAnimSlot(slot->animChain, 0);
            if (anim != nullptr)
                copyField(anim->soundName, "bonus_vie");
        }
        handle = getNextObjectSlotIndex(handle);
    }
    loadObjectSlotResources(chain);
    return c;
}

void deleteLevelConfig(int index)
{
    // Every record of the kind's array owns its chains (the array holds the
    // default and the levels loaded by name), so each frees its own.
    if (index < 0 || index >= LEVEL_CONFIG_COUNT)
        return;
    auto *records = static_cast<uint8_t *>(getLevelConfigArray());
    // Record 3, for example, starts at byte 3 * LEVEL_CONFIG_SIZE of the array.
    LevelConfig *c = recordIn(records + (size_t)index * LEVEL_CONFIG_SIZE);
    freeConfigChains(c);
    // No module loader exists, so a record never holds a loaded module.
    c->music = nullptr;
}

int applyLevelConfig(LevelManager *level, void *record)
{
    if (level == nullptr || record == nullptr)
        return 0;
    const LevelConfig *c = static_cast<const LevelConfig *>(record);
    // The full byte is kept in levelConfigFlags so storeLevelConfig can restore bits 5-7, which
    // have no place in the level flags.
    level->levelConfigFlags = c->flags;
    level->flags &= ~(0xFu << 5 | 1u << 9);
    // Record flags 0x1A, for example: the low nibble 0xA moves to bits 5-8 (0x140) and bit 4 to
    // bit 9 (0x200), giving 0x340 after the old bits are cleared.
    level->flags |= (uint32_t)(c->flags & 0xF) << 5 | (uint32_t)((c->flags >> 4) & 1) << 9;
    // The level holds counts in one byte, so only the low byte survives: a count of 300 becomes
    // 44.
    level->objectCount = (uint8_t)c->objectCount;
    level->objectChain = c->objectChain;
    level->entityCount = (uint8_t)c->entityCount;
    level->entityChain = c->entityChain;
    level->levelMusic = c->music;
    for (int i = 0; i < LEVEL_PLAYER_SLOTS; i++) {
        level->playerSlotInstance[i] = c->slotInstance[i];
        level->playerSlotCameraMode[i] = c->slotCameraMode[i];
    }
    level->playerSlot = c->activeSlot;
    level->reserved1 = c->reserved1;
    level->reserved2 = c->reserved2;
    level->reserved3 = c->reserved3;
    level->reserved4 = c->reserved4;
    level->playerInstance[0] = c->player1Instance;
    level->playerInstance[1] = c->player2Instance;
    copyField(level->musicName, c->musicName);
    // The handle copied from the record just above is replaced here by whatever loadLevelMusic
    // returns for the copied name.
    level->levelMusic = loadLevelMusic(level->musicName);
    level->cdTrack = c->cdTrack;
    if (level->cdTrack != 0)
        cdAudioOpen();
    copyField(level->scriptName, c->scriptName);
    copyField(level->mapblockName, c->mapblockName);
    copyField(level->blocksName, c->blocksName);
    copyField(level->nextLevelName, c->nextLevelName);
    // Clears status bit 3 and sets bit 2; no other status bit is touched.
    level->status &= ~0x8u;
    level->status |= 0x4u;
    return 1;
}

int storeLevelConfig(LevelManager *level, void *record)
{
    if (level == nullptr || record == nullptr)
        return 0;
    LevelConfig *c = static_cast<LevelConfig *>(record);
    // Mirrors applyLevelConfig: level flags 0x340 with saved config flags 0xE0 give 0xE0 | 0x10 |
    // 0xA = 0xFA.
    c->flags = (uint8_t)((level->levelConfigFlags & 0xE0) | ((level->flags >> 9) & 1) << 4 |
                         ((level->flags >> 5) & 0xF));
    c->objectCount = level->objectCount;
    c->objectChain = level->objectChain;
    c->entityCount = level->entityCount;
    c->entityChain = level->entityChain;
    for (int i = 0; i < LEVEL_PLAYER_SLOTS; i++) {
        c->slotInstance[i] = level->playerSlotInstance[i];
        c->slotCameraMode[i] = level->playerSlotCameraMode[i];
    }
    c->activeSlot = level->playerSlot;
    c->reserved1 = level->reserved1;
    c->reserved2 = level->reserved2;
    c->reserved3 = level->reserved3;
    c->reserved4 = level->reserved4;
    c->player1Instance = level->playerInstance[0];
    c->player2Instance = level->playerInstance[1];
    c->cdTrack = level->cdTrack;
    // When the sound system has not started, c->music is not written and the CD device is left as
    // it is.
    if (soundSystemStarted()) {
        // No module loader exists, so there is never a module to free.
        level->levelMusic = nullptr;
        c->music = level->levelMusic;
        if (level->cdTrack != 0) {
            cdAudioRewind();
            cdAudioClose();
        }
    }
    copyField(c->musicName, level->musicName);
    copyField(c->scriptName, level->scriptName);
    copyField(c->mapblockName, level->mapblockName);
    copyField(c->blocksName, level->blocksName);
    copyField(c->nextLevelName, level->nextLevelName);
    return 1;
}

int saveLevelConfig(LevelManager *level, const char *name)
{
    LevelConfig *c = recordIn(levelConfigState.stored);
    // Starting from the defaults means any field storeLevelConfig leaves unset, such as music
    // while sound is off, is null rather than left over from an earlier save.
    setLevelConfigDefaults(c);
    storeLevelConfig(level, c);
    char path[PATH_BYTES];
    snprintf(path, sizeof path, "level/%s", name != nullptr ? name : "");
    return 0;
}
