// Private to the 3D engine: its one state record, the render queue's
// records whose pools the engine carves, and the pool helpers its files
// share.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/records.h"
#include "raster/raster.h"

struct ZnLightListNode;

// One queued primitive group.
struct ZnRenderItem {
    Mat4 *matrices; // maxPasses + 1, owned by the item slot
    uint8_t colour[4];
    ZnPrimitiveGroup *group;
    ZnRenderItem *next;
    ZnRenderItem *tail; // first item of a chain only
    uint32_t flags;
    union {
        int16_t lightObjects[ZN_MAX_LIGHTS];
        ZnLightListNode *lightList;
    } lights;
};

struct ZnLightListNode {
    ZnObject *light;
    uint16_t key[ZN_MAX_LIGHTS]; // first node only
    ZnLightListNode *next;
};

struct ZnLightSet {
    uint16_t key[ZN_MAX_LIGHTS];
    ZnRenderItem *first;
};

// The distance levels of the render buckets.
enum { ZN_BUCKET_LEVELS = 4 };
using ZnBucket = ZnRenderItem *[ZN_BUCKET_LEVELS];

// What znSubmitFrame keeps for the deferred frame besides the raster
// values held in EngineState.
struct ZnFrameSnapshot {
    int taken; // a submit has filled it since start-up
    int camera;
    float view[16];       // the rasteriser's cached modelview
    float projection[16]; // and projection
    float aspect;
    float focus;
    float aperture[2];
    float pixelJitter[2];
};

enum { ZN_TEXTURE_PATH_SIZE = 1024, ZN_MAX_TILE_COLUMNS = 16, ZN_MAX_TILE_ROWS = 8, ZN_MAX_PASS_TILES = 8 };

struct EngineState {
    int started; // znInit ran with a block
    ZnEngineConfig config; // the clamped limits
    int32_t renderItemCount;
    int32_t lightListCount;
    int32_t matrixCount;
    ZnEngineInfo info;
    RasterInfo raster;
    ZnLightOps lightOps;

    // The block and its regions.
    uint8_t *block;
    ZnScene *scenes;
    ZnObject *objects;
    ZnObjectNode *objectNodes;
    ZnPrimitiveGroup *groups;
    uint8_t *vertexMemory;
    ZnMaterial *materials;
    ZnMaterialNode *materialNodes;
    ZnMaterialChannel *channels;
    ZnSequence *sequences;
    ZnSequenceNode *sequenceNodes;
    ZnKeyframe *keyframes;
    uint8_t *keyMemory;
    ZnRenderItem *renderItems;
    ZnLightListNode *lightLists;
    int16_t *lightSlots;
    uint16_t *lightIntensities;
    ZnLightSet *lightSets;
    ZnBucket *buckets;
    Mat4 *matrices;
    int32_t *shadowMaps; // ZN_MAX_LIGHTS x shadowMapsPerLight
    float *jitter;       // tables of 2 .. 8 samples, one after the other

    // Scenes.
    int scenesUsed;
    int lastScene;
    int currentScene;
    ZnScene *currentSceneRecord;

    // Objects.
    int objectsUsed;
    int lastObject;

    // Groups and vertex memory.
    int groupsUsed;
    int lastGroup;
    uint8_t *vertexTop;
    int32_t vertexUsed;
    int32_t vertexRuns;

    // Materials.
    int materialsUsed;
    int lastMaterial;
    int channelsUsed;
    int lastChannel;
    int materialNodesUsed;
    int sortPending;
    int animationBound;
    int firstBlended;
    int currentMaterial;

    // Sequences and key memory.
    int sequencesUsed;
    int lastSequence;
    int sequenceNodesUsed;
    int keyframesUsed;
    uint8_t *keyTop;
    int32_t keyUsed;

    // Render queue memories.
    int renderItemsUsed;
    int lightListsUsed;
    ZnLightListNode *lastLightList; // the list built last, shared by the items after it
    int lightSetsUsed;
    int matrixCursor;

    // Lights.
    int lightSlotCount;
    int lightsProgrammed;
    int highestLightSlot;

    // States and options.
    int states[4];
    int textureMode;
    int extraMode;
    int lodCount;

    // Jittered passes.
    int jitterCount;
    float pixelJitter[2];
    float focus;
    float apertureX;
    float apertureY;
    ZnAccumPass accumPasses[ZN_ACCUM_PASSES];
    int16_t passTiles[ZN_MAX_PASS_TILES][ZN_MAX_TILE_COLUMNS][ZN_MAX_TILE_ROWS];
    int passColumns; // last column and row indices of the tile grid, -1 none
    int passRows;

    // Frame.
    int frameCounter;
    // The kept materials' pixels: the key of the last frame's (0 when its
    // screen was not as cleared), and whether the kept copy holds them.
    struct {
        uint64_t key;
        int kept;
    } keptPixels;
    VideoModeInfo savedMode;
    int currentCamera;
    float projection[16];   // the frame's projection
    float cameraMatrix[16]; // the matrix handed to the perspective set-up
    float snapshotMatrix[16];
    uint32_t ambient;
    uint32_t clearColor;
    uint32_t fogColor;
    float fogStart;
    float fogEnd;
    int fogEnabled;

    char texturePath[ZN_TEXTURE_PATH_SIZE];

    // The frame snapshot taken at submit beyond the raster values above
    // (snapshotMatrix, ambient, clearColor, fog*): read by the deferred frame.
    ZnFrameSnapshot snapshot;
};

extern EngineState engineState;

// Distance-level settings kept from program start (znInit leaves them).
struct EngineLodSettings {
    float distances[4];
    int textureSizeLimits[4];
    int channels[ZN_LOD_CHANNELS];
};
extern EngineLodSettings engineLod;

// Index checks, one per pool.
// The pools' rotating free search: the slot after the one taken last when it
// is free, else the first free slot from the start; -1 when none is.
template <typename Record, typename IsFree>
int znFindFreeSlot(Record *records, int count, int last, IsFree isFree)
{
    int next = last + 1;
    if (next >= 0 && next < count && isFree(&records[next]))
        return next;
    for (int i = 0; i < count; ++i)
        if (isFree(&records[i]))
            return i;
    return -1;
}

inline bool znValidScene(int i) { return (unsigned)i < (unsigned)engineState.config.maxScenes; }
inline bool znValidObject(int i) { return (unsigned)i < (unsigned)engineState.config.maxObjects; }
inline bool znValidMaterial(int i) { return (unsigned)i < (unsigned)engineState.config.maxMaterials; }
inline bool znValidSequence(int i) { return (unsigned)i < (unsigned)engineState.config.maxSequences; }
inline bool znValidLightSlot(int i) { return (unsigned)i < (unsigned)engineState.config.maxLights; }

inline bool znSceneUsed(const ZnScene *s) { return (s->state & ZN_SCENE_USED) != 0; }
inline bool znObjectUsed(const ZnObject *o) { return (o->stateFlags & ZN_OBJECT_USED) != 0; }
inline bool znMaterialUsed(const ZnMaterial *m) { return (m->flags & ZN_MATERIAL_USED) != 0; }

// Internal steps shared by the engine's files.
void znResetScenes(void);
void znResetObjects(void);
// Places the render items' matrix runs after those of the object slots.
void znAssignMatrices(void);
// The matrix run of an object slot (maxPasses + 1 matrices); nullptr when
// the region has no room for it. A slot takes it, as identities, when it
// is first allocated.
Mat4 *znObjectMatrixRun(int object);
void znResetJitterTables(void);
// Appends an object that a loader made to the end of a scene's object list
// and marks it used and top-level.
void znLinkSceneObject(ZnScene *scene, ZnObject *object);
enum { ZN_OBJECT_RECORD_SIZE = 320 };
// The scene file's object record of an object, pointer fields written 0.
void znEncodeObjectRecord(const ZnObject *object, uint8_t out[ZN_OBJECT_RECORD_SIZE]);
// Counts an object's mesh in a scene's totals (sign +1 or -1).
void znCountObjectMesh(ZnScene *scene, const ZnObject *object, int sign);
