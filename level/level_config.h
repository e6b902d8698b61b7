// The level configuration: the record a ".level" file holds (four versions
// read, the newest kept), the built-in default, and its transfer into and
// out of the level object.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZnFile;
struct LevelManager;

constexpr uint32_t LEVEL_CONFIG_TAG = 0x4C455643; // 'LEVC'
constexpr uint32_t LEVEL_CONFIG_VERSION = 259;
constexpr int LEVEL_CONFIG_FILE_BYTES = 160;      // the version-259 file record
constexpr int LEVEL_DEFAULT_OBJECT_SLOTS = 33;

// The version-259 record as held in memory (the music handle is a pointer
// on this host, so the record is read and written field by field).
struct LevelConfig {
    uint16_t objectCount;
    int16_t objectChain;
    uint16_t entityCount;
    int16_t entityChain;
    void *music;
    uint8_t flags; // bits 0-3: entity flags 5-8, bit 4: entity flag 9
    char musicName[15];
    int16_t slotInstance[3];
    uint8_t slotCameraMode[3];
    uint8_t cdTrack;
    uint8_t activeSlot;
    int16_t player1Instance;
    int16_t player2Instance;
    char scriptName[31];
    char mapblockName[31];
    char blocksName[31];
    char nextLevelName[15];
    int16_t reserved1;
    int16_t reserved2;
    uint8_t reserved3;
    uint8_t reserved4;
};

// "<entities folder>level/<name>.level" in out (size bytes): 1, or 0 for a
// name that is empty, has a ".." component or does not fit.
int levelConfigPath(char *out, size_t size, const char *name);
// The record of level/<name>.level in the entities folder, nullptr for
// "defaultConfig", a name levelConfigPath refuses or a file that fails to
// open or read.
void *loadLevelConfig(const char *name);
// Reads a ".level" file from its start into a static record (overwritten
// by the next read); nullptr for a wrong tag, an unknown version or a
// short or malformed file, with no chain kept.
LevelConfig *readLevelConfig(ZnFile *file);
void *getDefaultLevelConfig(void);
// Frees record 0's chains and music; other indexes do nothing.
void deleteLevelConfig(int index);
int applyLevelConfig(LevelManager *level, void *record);
int storeLevelConfig(LevelManager *level, void *record);
// Stores the level into the static record and hands it to a writer that
// writes nothing; returns 0.
int saveLevelConfig(LevelManager *level, const char *name);
// The record's defaults before a file or the built-in chain fills it.
void setLevelConfigDefaults(LevelConfig *config);
