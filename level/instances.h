// The level's instance table: the InstanceRecord every placed object has,
// the services that look records up, define, clear, store and restore them
// and bind their configurations and input recordings, and the level's
// sound services (mixer volumes and samples placed in the world).
#pragma once

#include <cstdint>

#include "level/level.h"

struct LevelManager;
struct Entity;

// `state` bits of an instance record.
enum : uint8_t {
    INSTANCE_DORMANT = 0x1, // no entity bound
    INSTANCE_USED = 0x2,    // the record defines an instance
    INSTANCE_MARKER = 0x4,  // entity flag bit 0
    INSTANCE_KEEPS_STATE = 0x8,
};

// Entity `flags` bits the instances read and write.
constexpr uint32_t ENTITY_FLAG_INSTANCE_MARKER = 1u << 0;
constexpr uint32_t ENTITY_FLAG_RECORDING_RUNNING = 1u << 27;
constexpr uint32_t ENTITY_FLAG_RESTART = 1u << 28;

// One placed object: the fields of the version-269 ".script" record in
// file order ("start" fields: the state the level data defines).
struct InstanceRecord {
    float startPosition[4];
    float position[4];
    float startLocalOrientation[4];
    float startOrientation[4];
    float localOrientation[4];
    float orientation[4];
    uint16_t kind;
    int16_t configHandle;
    int16_t startLinks[4]; // target, targetAux, attachTarget, attachAux
    uint16_t startFlags;
    uint16_t flags;
    Entity *entity;
    uint8_t state;
    char configName[15];
    char recordingName[16];
    int16_t recording;
    int16_t links[4];
    uint8_t reserved[2];
};
static_assert(sizeof(InstanceRecord) == INSTANCE_RECORD_SIZE, "the level arena sizes instance records");

// The input recordings the services bind by name (loaded by the recording
// module, installed at start-up). Unset entries: a load gives -1, the
// others do nothing.
struct InstanceRecordingOps {
    int (*loadInputRecording)(const char *name);
    void (*releaseInputRecording)(int index);
    void (*restartInputRecording)(Entity *entity, int index);
    void (*stepInputRecording)(Entity *entity);
    void (*updatePadEdgesAndMasks)(Entity *entity);
};
void setInstanceRecordingOps(const InstanceRecordingOps *ops); // nullptr clears
int loadInstanceRecording(const char *name);
void releaseInstanceRecording(int index);
void restartInstanceRecording(Entity *entity, int index);
// Steps the entity's recording and updates both pads' edges and masks.
void stepInstanceRecording(Entity *entity);

// Behaviour byte <-> behaviour-flag word (word bit 2 is not carried, byte
// bit 1 is always 0).
uint8_t behaviourFromFlags(uint16_t word);
uint16_t flagsFromBehaviour(uint8_t byte);
// A float's upper 16 bits and back.
void packQuatFloats(PackedQuat &out, const float q[4]);
void unpackQuatFloats(float q[4], const PackedQuat &packed);
void setIdentityQuat(float q[4]);

// The number of records the services visit: min(maxInstances, instancesInUse).
int instanceRecordLimit(const LevelManager *level);
// The record of instance i, nullptr outside 0 .. limit - 1.
InstanceRecord *getInstanceRecord(int i);
// The record of instance i for 0 <= i < maxInstances, nullptr otherwise.
InstanceRecord *instanceRecordAt(int i);

void setInstanceKind(int kind, int i);
void clearInstance(int i);
void clearAllInstances(void);
void saveInstanceStart(Entity *entity);
void saveInstancePair1(Entity *entity);
void saveInstancePair2(Entity *entity);
void saveInstanceFlags(Entity *entity);
void storeEntityInInstance(Entity *entity);
void restoreInstance(int i);
void restoreAllInstances(LevelManager *level);
int findFreeInstance(void);
void resolveInstanceConfig(int i);
void resolveAllInstanceConfigs(void);
void releaseInstanceConfig(int i);
void bindInstanceRecording(int i);
void bindAllInstanceRecordings(void);
void unbindInstanceRecording(int i);
void setInstanceRecording(int i, const char *name);
void printInstanceUsage(void);

// Sound.
void setSoundVolume(int value, int channel);
// The focus camera's follow range r, 1/r and 1/r^2 (the camera kind's).
struct LevelSoundSeams {
    int (*followRange)(Entity *camera, float *r, float *inverse, float *inverseSquared); // 0: none
};
void setLevelSoundSeams(const LevelSoundSeams *seams); // nullptr clears
const LevelSoundSeams &levelSoundSeams();
// Volume (0..1) and pan (0..1, 0.5 centred) of a sound at the entity as
// heard from the focus camera, with the pan formula of a playing voice when
// stepPan is set; 0 without a focus camera that has a follow range.
int positionalMix(Entity *entity, int stepPan, float *volume, float *pan);
int playPositionalSample(Entity *entity, int sample, uint32_t flags, int frequency);
void updatePositionalVoice(Entity *entity, int voice, int frequency);
void stopPositionalVoice(int voice);
