// The 3D engine's pooled records: scenes with their list nodes, objects,
// materials and their channels, primitive groups and engine vertices,
// sequences and their keyframe tracks, the scene information record and the
// loader listener. Every record lives in a pool carved once by znInit
// (engine/engine.h) and is addressed by its index; the pointer fields are
// run-time links inside the engine block. Scene and animation files store
// these records in their 32-bit layouts, read and written field by field.
#pragma once

#include <cstdint>

#include "platform/vecmath.h"

struct ZnObject;
struct ZnMaterialChannel;
struct ZnPrimitiveGroup;
struct ZnSequence;
struct ZnKeyframe;

// ---- Scenes ----

// Node of a scene's object list; node i belongs to object slot i.
struct ZnObjectNode {
    ZnObject *object;
    ZnObjectNode *next;
};

// Node of a scene's material list.
struct ZnMaterialNode {
    ZnMaterialNode *next;
    int16_t material; // own index of the material
    uint16_t word;    // bit 0 in use; bits 1-15 the scene's references
};

// Node of a scene's sequence list.
struct ZnSequenceNode {
    ZnSequenceNode *next;
    int16_t sequence;
    uint8_t flags; // bit 0 in use
};

enum : uint32_t {
    ZN_SCENE_USED = 1u << 31,
    ZN_SCENE_WORD_MASK = 0x7FFFFFFFu,
};

enum : uint16_t {
    ZN_MATERIAL_NODE_USED = 1u << 0,
    ZN_MATERIAL_NODE_REFERENCE = 1u << 1, // one reference in the node word
};

enum : uint8_t {
    ZN_SEQUENCE_NODE_USED = 1u << 0,
};

struct ZnScene {
    uint32_t state; // bit 31 in use; bits 0-30 the summed scene words of its files
    uint16_t spare1;
    uint16_t topObjects; // objects in the object list
    uint16_t meshObjects;
    uint16_t spare2;
    uint16_t materialCount; // nodes in the material list
    uint16_t sequenceCount;
    uint32_t vertices;
    uint16_t groups;
    uint16_t triangleListGroups;
    uint16_t fanGroups;
    uint16_t stripGroups; // strip and box groups
    int32_t camera;       // object last made the camera of this scene, -1 none
    ZnObjectNode *objects;
    ZnMaterialNode *materials;
    ZnSequenceNode *sequences;
};

// The scene information section of a scene or animation file; also the
// record handed back to callers. No pointers: its layout is the file's.
struct ZnSceneInfo {
    uint16_t objectCount; // top-level objects in the object section
    uint16_t spare1;
    uint32_t sceneWord;
    uint16_t meshObjects;
    uint16_t spare2;
    uint16_t materialCount;
    uint16_t sequenceCount;
    uint32_t vertices;
    uint16_t groups;
    uint16_t triangleListGroups;
    uint16_t fanGroups;
    uint16_t stripGroups;
    int32_t camera;
};

// What the loaders and the listener walks report, by slot. A call that
// returns 0 stops further calls of that operation; a null operation is not
// called. Embed the record first in a caller's own record to carry context.
struct ZnLoadListener {
    int (*onObject)(ZnLoadListener *self, int index);
    int (*onCamera)(ZnLoadListener *self, int index);
    int (*onLight)(ZnLoadListener *self, int index);
    int (*onSequence)(ZnLoadListener *self, int index);
    int (*onMaterial)(ZnLoadListener *self, int index);
    int (*onChildObject)(ZnLoadListener *self, int index);
};

// ---- Objects ----

// Kind flags.
enum : uint8_t {
    ZN_OBJECT_HAS_MESH = 1u << 1,
    ZN_OBJECT_CAMERA = 1u << 2,
    ZN_OBJECT_LIGHT = 1u << 3,
};

// State flags.
enum : uint8_t {
    ZN_OBJECT_USED = 1u << 0,
    ZN_OBJECT_TOP_LEVEL = 1u << 1,
    ZN_OBJECT_HIDDEN = 1u << 2,
    ZN_OBJECT_CALLBACK = 1u << 3,
    ZN_OBJECT_LIGHT_ON = 1u << 5,
    ZN_OBJECT_LIGHT_TYPE_SHIFT = 6, // 0 point, 1 spot, 2 directional, 3 none
};

// Light flags.
enum : uint8_t {
    ZN_LIGHT_CASTS_SHADOW = 1u << 0,
    ZN_LIGHT_SHADOW_UNIT = 1u << 1,
};

enum {
    ZN_LIGHT_POINT = 0,
    ZN_LIGHT_SPOT = 1,
    ZN_LIGHT_DIRECTIONAL = 2,
    ZN_LIGHT_NONE = 3,
};

enum { ZN_NAME_SIZE = 31, ZN_KEY_ARRAYS = 8 };

// Callback of a callback-driven sequence, called with the caller value of
// the frame request.
using ZnFrameCallback = int (*)(ZnObject *object, void *value);

struct ZnObject {
    Vec4 placementPosition; // set by the program (w = 1)
    Quat placementRotation;
    Vec4 placementScale;
    Vec4 localPosition; // from the scene file
    Quat localRotation;
    Vec4 localScale;
    Vec4 animPosition; // written by posing
    Quat animRotation;
    Vec4 animScale;
    Mat4 *matrices; // maxPasses + 1: 0 the world matrix, k + 1 jittered pass k
    uint16_t chainCount;
    int16_t index;
    // Mesh.
    ZnPrimitiveGroup *firstGroup;
    int32_t vertexCount;
    int16_t groupCount;
    int16_t triangleListGroups;
    int16_t fanGroups;
    int16_t stripGroups;
    // Camera and light parameters (PackedFloats in plain form).
    uint16_t fov;
    uint16_t animScalar;
    uint16_t nearZ;
    uint16_t farZ;
    int16_t ambient[3];
    int16_t diffuse[3];
    int16_t specular[3];
    uint16_t lightParams[5]; // spot exponent, spot cut-off, constant, linear, quadratic
    uint8_t spare[12];
    // Animation state.
    ZnSequence *sequence;
    const uint8_t *keyCursors[ZN_KEY_ARRAYS];
    ZnKeyframe *keyframe;
    int16_t siblingIndex; // positions within the chain
    int16_t childIndex;
    ZnObject *sibling;
    ZnObject *child;
    ZnObject *next; // next object of the chain
    ZnFrameCallback frameCallback;
    char name[ZN_NAME_SIZE];
    uint8_t kindFlags;
    uint16_t currentFrame;
    uint8_t stateFlags;
    uint8_t lightFlags;
    uint8_t colour[4];
    uint16_t shadowParams[2];
};

// ---- Materials ----

enum : uint32_t {
    ZN_MATERIAL_SMOOTH = 1u << 0,
    ZN_MATERIAL_TWO_SIDED = 1u << 1,
    ZN_MATERIAL_UNLIT = 1u << 2,
    ZN_MATERIAL_BLEND_MASK = 3u << 3,
    ZN_MATERIAL_USED = 1u << 5,
    ZN_MATERIAL_ANIMATED = 1u << 6,
    ZN_MATERIAL_FILE_CHANNELS_SHIFT = 7, // 2 bits
    ZN_MATERIAL_SHININESS_SHIFT = 9,     // 7 bits
    ZN_MATERIAL_EXTRA_CHANNELS_SHIFT = 16, // 2 bits
    ZN_MATERIAL_GLOBAL = 1u << 18,
    ZN_MATERIAL_FINS = 1u << 19,
    ZN_MATERIAL_SHELLS = 1u << 20,
    ZN_MATERIAL_COMPLETE = 1u << 21,
    // Bits 22 to 29: the material's kind code.
    // Pixels kept between frames (see engine/kept_pixels.cpp): opaque
    // pieces under everything else, drawn first.
    ZN_MATERIAL_KEPT = 1u << 30,
};

enum {
    ZN_DEFAULT_MATERIAL_INDEX = 0,
    ZN_FINS_MATERIAL_INDEX = 1,
    ZN_SHELLS_MATERIAL_INDEX = 2,
};

struct ZnMaterial {
    uint32_t flags;
    int16_t index;
    uint8_t blendSource; // rasteriser blend factor indices
    uint8_t blendDestination;
    uint16_t ambient[3];
    uint16_t spare;
    uint16_t diffuse[4];
    uint16_t specular[4];
    uint16_t emission[4];
    uint16_t references;
    uint16_t frameStamp;
    ZnMaterialChannel *firstChannel;
    uint8_t alpha;
    char name[ZN_NAME_SIZE];
};

inline int znMaterialFileChannels(const ZnMaterial *m) { return (int)((m->flags >> ZN_MATERIAL_FILE_CHANNELS_SHIFT) & 3); }
inline int znMaterialExtraChannels(const ZnMaterial *m) { return (int)((m->flags >> ZN_MATERIAL_EXTRA_CHANNELS_SHIFT) & 3); }

// Channel flags.
enum : uint32_t {
    ZN_CHANNEL_OPTION = 1u << 0,
    ZN_CHANNEL_USED = 1u << 1,
    ZN_CHANNEL_LENGTH_SHIFT = 2, // 15 bits
    ZN_CHANNEL_TARGET_SHIFT = 17, // 2 bits
    ZN_CHANNEL_KIND_SHIFT = 19,   // 2 bits: 1 shells, 2 fins
    ZN_CHANNEL_SINGLE = 1u << 21,
    ZN_CHANNEL_EXTRA = 1u << 22,
    ZN_CHANNEL_ANIMATED = 1u << 23,
};

enum { ZN_LEVELS = 4 };

struct ZnMaterialChannel {
    Vec4 translation; // of the texture animation
    Quat rotation;
    Vec4 scale;
    Mat4 textureMatrix;
    uint8_t envMode;
    uint8_t spare0;
    uint8_t filters[2];
    uint8_t wraps[2];
    uint16_t frame;
    int16_t textures[ZN_LEVELS]; // one per distance level, -1 none
    const uint8_t *cursors[3];   // position, rotation and scale key cursors
    ZnKeyframe *keyframe;
    ZnMaterialChannel *next;
    uint32_t flags;
    char textureName[ZN_NAME_SIZE];
    uint8_t shellLayers;
    uint16_t finHeight; // PackedFloat
    uint16_t finTextureScale;
    uint8_t spare1[4]; // the first is 255 in channels made at run time
};

// ---- Meshes ----

enum : uint16_t {
    ZN_GROUP_USED = 1u << 0,
    ZN_GROUP_TYPE_SHIFT = 1,     // 3 bits
    ZN_GROUP_CHANNELS_SHIFT = 4, // 2 bits
    ZN_GROUP_REFS_SHIFT = 6,     // 10 bits
    ZN_GROUP_REFERENCE = 1u << 6,
    ZN_GROUP_REFS_MASK = 0xFFC0u,
};

enum {
    ZN_PRIM_TRIANGLES = 2,
    ZN_PRIM_STRIP = 3,
    ZN_PRIM_FAN = 4,
    ZN_PRIM_BOX = 7,
};

struct ZnPrimitiveGroup {
    uint16_t flags;
    uint16_t vertexCount;
    int16_t material; // own index of the material
    int16_t list;     // rasteriser list handle, -1 none
    uint8_t *vertices;
    ZnPrimitiveGroup *next;
};

inline int znGroupType(const ZnPrimitiveGroup *g) { return (g->flags >> ZN_GROUP_TYPE_SHIFT) & 7; }
inline int znGroupChannels(const ZnPrimitiveGroup *g) { return (g->flags >> ZN_GROUP_CHANNELS_SHIFT) & 3; }
inline int znGroupReferences(const ZnPrimitiveGroup *g) { return g->flags >> ZN_GROUP_REFS_SHIFT; }

// The engine vertex: these 20 bytes, then an (s, t) pair of floats per
// texture channel of its group (stride 20 + 8 x channels).
struct ZnVertex {
    float x, y, z;
    uint8_t colour[4];
    int8_t normal[3];
    uint8_t spare;
};

inline float *znVertexTexCoords(ZnVertex *v, int channel) { return reinterpret_cast<float *>(v + 1) + 2 * channel; }

// ---- Sequences ----

enum : uint32_t {
    ZN_SEQUENCE_USED = 1u << 0,
    ZN_SEQUENCE_LENGTH_SHIFT = 1, // 30 bits
    ZN_SEQUENCE_LONG_KEYS = 1u << 31,
};

struct ZnSequence {
    uint16_t totalKeys;
    uint16_t trackCount;
    uint16_t keyTotals[ZN_KEY_ARRAYS];
    ZnKeyframe *firstTrack;
    uint32_t spare;
    int16_t index;
    int16_t references;
    char name[32];
    uint32_t state;
};

inline int znSequenceLength(const ZnSequence *s) { return (int)((s->state >> ZN_SEQUENCE_LENGTH_SHIFT) & 0x3FFFFFFFu); }

enum : uint32_t {
    ZN_KEYFRAME_USED = 1u << 0,
    ZN_KEYFRAME_INDEX_SHIFT = 1, // 27 bits
    ZN_KEYFRAME_LONG_KEYS = 1u << 28,
    ZN_KEYFRAME_CURVED = 1u << 29,
};

// Key arrays in key-array order.
enum {
    ZN_KEYS_POSITION = 0,
    ZN_KEYS_ROTATION = 1,
    ZN_KEYS_SCALE = 2,
    ZN_KEYS_LIGHT_COLOUR = 3,
    ZN_KEYS_FOV = 4,
    ZN_KEYS_SPOT_CUTOFF = 5,
    ZN_KEYS_HIDDEN = 6,
    ZN_KEYS_SCALAR = 7,
};

// One animation track; also a material channel's texture animation.
struct ZnKeyframe {
    uint16_t counts[ZN_KEY_ARRAYS];
    uint32_t flags;
    int16_t siblingIndex; // positions in the sequence's track list, -1 none
    int16_t childIndex;
    ZnKeyframe *child;
    ZnKeyframe *sibling;
    ZnKeyframe *next;
    uint8_t *keys[ZN_KEY_ARRAYS];
};
