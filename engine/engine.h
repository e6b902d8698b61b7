// The 3D engine's frame: its configuration and the memory need computed
// from it, the pools carved once from the block start-up hands over, the
// information record with its per-frame counters, the four engine states,
// light slots, jitter tables, distance levels, the texture folder, the
// per-frame begin and end and the settings of the jittered passes.
// Scenes and queries are in engine/scene.h, objects and the camera in
// engine/object.h, the pooled records in engine/records.h, bitmap text in
// engine/text.h.
//
// Engine indices are checked against 0 .. count - 1 of their pool; an
// invalid index makes an operation do nothing. Nothing prints.
#pragma once

#include <cstdint>

#include "engine/records.h"

// 21 fields in this order; the clamps are applied by znClampConfig and
// again by znInit (a value above its limit becomes the limit).
struct ZnEngineConfig {
    int32_t maxScenes;           // 32767
    int32_t maxObjects;          // 32767; also the object-list nodes
    int32_t maxLights;           // 8
    int32_t maxLightSets;        // 1024
    int32_t maxSequences;        // 32767
    int32_t maxKeyframes;        // 16384
    int32_t keyMemorySize;       // bytes, a multiple of 16
    int32_t vertexMemorySize;    // bytes, a multiple of 32
    int32_t maxMaterials;        // 32767
    int32_t maxLists;            // 16384 primitive-group records
    int32_t maxBitmaps;          // 32767, statistics only
    int32_t maxTextureUnits;     // 8
    int32_t shadowMapsPerLight;  // 8
    int32_t renderItemMemorySize; // its fortieth part is the render-item count
    int32_t lightListMemorySize;  // its 24th part is the light-list node count
    int32_t maxChainedMaterials;  // 0x3FFF0001 scene material-list nodes
    int32_t maxChainedChannels;   // 0x3FFF8 material channels
    int32_t maxChainedSequences;  // 0x3FFF0001 scene sequence-list nodes
    int32_t maxPasses;            // 7 extra jittered passes
    int32_t memorySize;           // out: the bytes the engine needs on this host
    void *memoryBlock;            // in: the block, at least memorySize bytes
};

enum { ZN_ENGINE_LIMITS = 19 };

// The regions carved from the block, in carving order.
enum {
    ZN_REGION_SCENES,
    ZN_REGION_OBJECTS,
    ZN_REGION_OBJECT_NODES,
    ZN_REGION_LISTS,
    ZN_REGION_VERTEX_MEMORY,
    ZN_REGION_MATERIALS,
    ZN_REGION_MATERIAL_NODES,
    ZN_REGION_CHANNELS,
    ZN_REGION_SEQUENCES,
    ZN_REGION_SEQUENCE_NODES,
    ZN_REGION_KEYFRAMES,
    ZN_REGION_KEY_MEMORY,
    ZN_REGION_RENDER_ITEMS,
    ZN_REGION_LIGHT_LISTS,
    ZN_REGION_LIGHT_SLOTS,
    ZN_REGION_LIGHT_INTENSITIES,
    ZN_REGION_LIGHT_SETS,
    ZN_REGION_BUCKETS,
    ZN_REGION_MATRICES,
    ZN_REGION_SHADOW_MAPS,
    ZN_REGION_JITTER,
    ZN_REGION_COUNT
};

enum { ZN_DRIVER_NAME_SIZE = 96 };

struct ZnEngineInfo {
    int32_t driver; // always 0
    char driverName[ZN_DRIVER_NAME_SIZE];
    int32_t memorySize;
    void *memoryBlock;
    // The 19 limits as configured (clamped).
    int32_t maxScenes, maxObjects, maxLights, maxLightSets, maxSequences, maxKeyframes;
    int32_t keyMemorySize, vertexMemorySize, maxMaterials, maxLists, maxBitmaps, maxTextureUnits;
    int32_t shadowMapsPerLight, renderItemMemorySize, lightListMemorySize, maxChainedMaterials;
    int32_t maxChainedChannels, maxChainedSequences, maxPasses;
    // Region sizes in bytes.
    int32_t scenesBytes;
    int32_t objectsBytes;   // objects and object-list nodes
    int32_t lightSlotBytes; // the two light-slot arrays
    int32_t sequencesBytes;
    int32_t keyframesBytes;
    int32_t listsBytes;
    int32_t materialsBytes; // materials, material-list nodes, channels
    int32_t sortingBytes;   // buckets, light sets, light lists, render items
    int32_t matricesBytes;
    // Counters copied by znEndFrame.
    int32_t scenesUsed;
    int32_t objectsUsed;
    int32_t reserved0;
    int32_t sequencesUsed;
    int32_t keyframesUsed;
    int32_t keyBytesUsed;
    int32_t vertexBytesUsed;
    int32_t materialsUsed;
    int32_t channelsUsed;
    int32_t reserved1;
    int32_t listsUsed;
    int32_t texturesInUse;
    int32_t renderItemBytesUsed;
    int32_t lightListBytesUsed;
    int32_t materialNodesUsed;
    int32_t channelsUsed2;
    int32_t sequenceNodesUsed;
    int32_t listsDrawn;
    int32_t elementsDrawn;
    int32_t drawsType2;
    int32_t drawsType3;
    int32_t drawsType4;
    int32_t drawsType0;
    int32_t materialsUsed2;
    int32_t lightSlotCount;
    int32_t lightsProgrammed;
    int32_t highestLightSlot;
    int32_t lightSetsBuilt;
    int32_t textureBinds;
    int32_t unitsBound;
    int32_t reserved2;
    int32_t textureMemoryBytes;
};

// Engine states (znEnableState, znDisableState, znGetState).
enum {
    ZN_MATERIAL_LIGHTING = 0,
    ZN_MATERIAL_TEXTURING = 1,
    ZN_SORT_LIGHTS = 2,
    ZN_PARALLELISM = 3,
};

enum { ZN_MAX_LIGHTS = 8, ZN_MAX_PASSES = 7, ZN_ACCUM_PASSES = 5, ZN_LOD_CHANNELS = 6 };

// ---- Configuration, memory and start-up ----

// Clamps the limits, computes the need on this host into memorySize;
// 1, or 0 for a null record or a need beyond 32 bits (memorySize -1).
int znClampConfig(ZnEngineConfig *config);
// Each region's reservation in bytes (alignment slack included) for a
// clamped configuration; returns the total.
int64_t znEngineRegionSizes(const ZnEngineConfig *config, int64_t out[ZN_REGION_COUNT]);
// Starts the engine on config->memoryBlock; 0 for a null record or a
// configuration whose need does not fit 32 bits, else 1.
int znInit(ZnEngineConfig *config);
void znShutdown(void);
void znGetEngineInfo(ZnEngineInfo *out);
void znEnumDrivers(void (*fn)(ZnEngineInfo *info));

void znEnableState(int code);
void znDisableState(int code);
int znGetState(int code);

// ---- Lights ----

// The OpenGL light setters, owned by the light kind and handed over at
// start-up. k of setLightColor: 0 diffuse, 1 ambient, 2 emission,
// 3 specular; of setLightScalar: spot exponent, spot cut-off, constant,
// linear, quadratic attenuation; of setLightVector: 0 position,
// 1 spot direction. A null table or entry programs nothing.
struct ZnLightOps {
    void (*setLightColor)(int slot, int k, float alpha, float red, float green, float blue);
    void (*setLightScalar)(int slot, int k, float value);
    void (*setLightVector)(int slot, int k, float x, float y, float z, float w);
    void (*enableLight)(int slot, int on);
};
void znSetLightOps(const ZnLightOps *ops);

// Binds a light slot to a light object; an object index out of range or
// not in use frees the slot and switches its light off. A slot outside
// 0 .. maxLights - 1 does nothing. Returns the slot's object index.
int znSetLight(int slot, int objectIndex, int enable, int intensity);
// Programs OpenGL light slot from a light object's colours, parameters
// and matrix 0.
void znApplyLight(int slot, ZnObject *object);
// The object index and intensity of a light slot (-1 / 0 out of range).
int znGetLightSlot(int slot, int *intensity);

// ---- Jitter, distance levels, texture options ----

struct ZnJitterTable {
    const float *samples; // count (x, y) pairs in [0, 1)
    int count;
};
// The table of n + 1 samples for n = 1..7 and 1; {null, 0} and 0 otherwise.
int znGetJitterTable(int n, ZnJitterTable *out);
int znGetJitterCount(void);
void znSetJitterCount(int n);

void znSetLodCount(int n);
void znGetLodCount(int *out);
void znSetLodDistance(int i, float distance);
void znGetLodDistance(int i, float *out);
int znSetTextureSizeLimit(int i, int n);
void znGetTextureSizeLimit(int i, int *out);
void znSetLodChannel(int i, int n);
void znGetLodChannel(int i, int *out);
int znSetTextureOptions(int type, int levelCount, int value);
int znGetTextureMode(void);
int znSetTexturePath(const char *path);
const char *znGetTexturePath(void);

// ---- Pool allocators ----

// A free primitive-group record, cleared, list handle -1; -1 when none.
int znAllocList(void);
// n vertices of the stride of a channel count from the top of vertex
// memory; null when the runs or the bytes would pass their limits.
uint8_t *znAllocVertices(int n, int channels, int unused);
// n consecutive matrices from the matrix pool; null when they do not fit.
Mat4 *znAllocMatrices(int n);

// ---- Frames ----

void znBeginFrame(void);
int znEndFrame(void);
int znGetFrameCounter(void);

void znSetPixelJitter(float a, float b);
void znSetDepthOfField(float focus, float apertureX, float apertureY);
void znGetDepthOfField(float out[3]);
void znSetAccumPass(int i, float weight, int kind, float a, float r, float g, float b);

struct ZnAccumPass {
    uint32_t word; // kind in bits 3-5
    uint32_t colour;
    float weight;
};
void znGetAccumPass(int i, ZnAccumPass *out);
