// Writers for the chunks of entity-kind configuration files ('OBJS' with
// its nested 'ANMS' and 'CTRL', and 'ENTI') and for ".neur" animation mask
// files, laid out byte for byte as the format tables give them (32-bit
// little-endian records; pointer fields written as 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t TAG_OBJS = 0x4F424A53;
constexpr uint32_t TAG_ANMS = 0x414E4D53;
constexpr uint32_t TAG_CTRL = 0x4354524C;
constexpr uint32_t TAG_ENTI = 0x454E5449;
constexpr uint32_t TAG_MASK = 0x4D41534B;

// Little-endian appenders shared by the writers.
void putU8(Bytes &out, uint8_t v);
void putU16(Bytes &out, uint16_t v);
void putU32(Bytes &out, uint32_t v);
void putF32(Bytes &out, float v);
// A name padded with zeros to size bytes; a name of size or more
// characters fills the field without a terminator.
void putName(Bytes &out, const std::string &name, size_t size);
void putChunkHeader(Bytes &out, uint32_t tag, uint32_t version, uint32_t count);

struct CtrlRecordDesc {
    uint16_t ctrlId = 0;
};

struct AnimRecordDesc {
    float pushVector[4] = {0, 0, 0, 0};
    int16_t bodyNode = -1;
    int16_t attackNode = -1;
    int16_t staleSound = 5;        // written where the loaded sample goes
    uint16_t soundFrame = 0;
    float volumeScale = 1.0f;
    int16_t bodySize[3] = {100, 100, 100};
    int16_t attackSize[3] = {100, 100, 100};
    uint16_t animFlags = 0;
    std::string animName;
    int8_t childGroup = -1;
    std::string soundName;
    uint16_t attackId = 0;
    uint16_t bodyId = 0;
    uint16_t nodeId = 0;
    int16_t bodyOffset[3] = {0, 0, 0};
    std::vector<CtrlRecordDesc> ctrls;   // the nested 'CTRL' chunk when not empty
    uint32_t ctrlVersion = 256;
    int ctrlCount = -1;                  // stored count; -1: ctrls.size()
};

struct ObjectRecordDesc {
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float scaleW = 0.0f;
    int16_t parentSlot = -1;
    int16_t parentNode = -1;
    int16_t staleHandle = 7;             // written into object, scene, mask fields
    uint8_t slotFlags = 0;
    uint8_t startAnim = 0;
    int16_t rootMark = -1;
    uint16_t envId = 0;                  // version 263
    std::string envName;                 // versions 260 to 262
    std::string sceneName;
    std::string maskName;
    std::string scene2Name;
    std::vector<AnimRecordDesc> anims;   // the nested 'ANMS' chunk when not empty
    int animCount = -1;                  // stored count; -1: anims.size()
};

struct EntityRecordDesc {
    float offset[4] = {0, 0, 0, 0};
    float childScale[4] = {1, 1, 1, 0};
    int32_t childOrientation[4] = {0, 0, 0, 0};
    int32_t childLocalOrientation[4] = {0, 0, 0, 0};
    float velocityStep[4] = {0, 0, 0, 0};
    float positionStep[4] = {0, 0, 0, 0};
    int16_t parentSlot = -1;
    int16_t parentNode = -1;
    int16_t chainLink = -1;
    int16_t staleHandle = 3;             // written into the handle fields
    int16_t childValues[4] = {0, 1, -1, 0};
    std::string recordingName;
    uint8_t entitySlotFlags = 0;
    std::string configName;
    uint8_t childKind = 0;
    std::string targetName;
    int16_t childParams[4] = {0, 0, 0, 0};
};

// 'CTRL' records are 12 bytes; 'ANMS' 144; 'OBJS' 144 (263), 176 (262,
// 261) or 172 (260); 'ENTI' 224 (258), 192 (257) or 176 (256).
void writeCtrlChunk(Bytes &out, const std::vector<CtrlRecordDesc> &records, uint32_t version = 256);
void writeAnimChunk(Bytes &out, const std::vector<AnimRecordDesc> &records, uint32_t version = 256);
void writeObjectChunk(Bytes &out, const std::vector<ObjectRecordDesc> &records, uint32_t version = 263);
void writeEntityChunk(Bytes &out, const std::vector<EntityRecordDesc> &records, uint32_t version = 258);

struct MaskFileDesc {
    uint32_t tag = TAG_MASK;
    uint32_t version = 257;
    std::string storedName;
    std::vector<std::string> animNames;  // count = animNames.size()
    int64_t headerCount = -1;            // -1: animNames.size()
    int storedCount = -1;                // -1: the header count (version 257)
    int mode = -1;                       // stored size mode; -1: from the count
    std::vector<uint8_t> data;           // padded or cut to the mode's size
};

// A ".neur" file: the 12-byte header, then for version 257 the 44-byte slot,
// the names and 1024 << mode bytes of data (none for a count of 0); for
// version 256 a 31-byte name, the names and 2048 bytes of data.
Bytes writeMaskFile(const MaskFileDesc &desc);

// Sets the bit of animation a in the set of a state bit (set or clear) of
// mode-0 or mode-1 mask data.
void setMaskBit(std::vector<uint8_t> &data, int mode, int stateBit, bool whenSet, int animation);

} // namespace writers
