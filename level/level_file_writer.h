// Writers for the level's own files: ".level" configuration files (record
// versions 256 to 259 followed by their 'OBJS' and 'ENTI' chunks) and
// ".script" instance scripts (versions up to 269, the 160- and 176-byte
// records), laid out byte for byte, little-endian, pointers written as 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entity/kind_file_writer.h"

namespace writers {

constexpr uint32_t TAG_LEVC = 0x4C455643;

struct LevelConfigDesc {
    uint32_t tag = TAG_LEVC;
    uint32_t version = 259;
    uint16_t objectCount = 0;
    uint16_t entityCount = 0;
    int16_t staleChain = 7;      // written into both chain handles
    uint32_t staleMusic = 0x1234; // written into the music handle
    uint8_t flags = 0;
    std::string musicName;
    int16_t slotInstance[3] = {-1, -1, -1};
    uint8_t slotCameraMode[3] = {0, 0, 0};
    uint8_t cdTrack = 0;
    uint8_t activeSlot = 0;
    int16_t player1Instance = -1;
    int16_t player2Instance = -1;
    std::string scriptName;
    std::string mapblockName;
    std::string blocksName;
    std::string nextLevelName;
    int16_t reserved1 = -1, reserved2 = -1;
    uint8_t reserved3 = 1, reserved4 = 1;
    std::vector<ObjectRecordDesc> objects; // the 'OBJS' chunk (always written)
    std::vector<EntityRecordDesc> entities; // the 'ENTI' chunk (not for 256)
    bool withChunks = true;
};

// The record sizes: 160 (259), 144 (258), 250 (257), 32 (256).
Bytes writeLevelConfigFile(const LevelConfigDesc &desc);

struct ScriptRecordDesc {
    float startPosition[4] = {0, 0, 0, 1};
    float position[4] = {9, 9, 9, 9};   // written, replaced on load
    float startLocalOrientation[4] = {0, 0, 0, 1};
    float startOrientation[4] = {0, 0, 0, 1};
    uint16_t kind = 4;
    int16_t configHandle = 5;
    int16_t startLinks[4] = {-1, -1, -1, -1};
    uint16_t startFlags = 0;
    uint16_t flags = 0x55;              // written, replaced on load
    uint8_t state = 0x3;                // dormant and used
    std::string configName;
    std::string recordingName;
};

struct ScriptFileDesc {
    uint32_t magic1 = 0xFCFCFDFD;
    uint32_t magic2 = 0xFAFAFBFB;
    uint32_t version = 269;
    int64_t count = -1;                 // -1: records.size()
    uint32_t reserved = 0;
    std::string name = "stored";
    std::vector<ScriptRecordDesc> records;
};

// Records of 160 bytes (269, 268 and versions below 266) or 176 bytes (266,
// 267); a version-268 or older record holds the start orientation at 32.
Bytes writeScriptFile(const ScriptFileDesc &desc);

} // namespace writers
