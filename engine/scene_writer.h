// Writer of version-301 scene files (".znscene") and animation files
// (".znAnim") from a short description, and of their version-300 form for
// conversion tests. It depends on nothing of the engine: the description
// is plain data and the output is the file's bytes, so tools that build a
// data set can use it as well as the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scenewriter {

using Bytes = std::vector<uint8_t>;

// The upper half of an IEEE single (the files' packed float).
uint16_t packFloat(float value);

// ---- Keys ----

struct Key3 { // position, rotation (degrees) or scale at a frame
    float x, y, z;
    uint16_t frame;
};
struct ColourKey {
    int16_t r, g, b;
    uint16_t frame;
};
struct ScalarKey { // field of view, spot cut-off or animated scalar
    float value;
    uint16_t frame;
};
struct HiddenKey {
    uint16_t frame;
    bool hidden;
};

// One track: its key arrays and its place in the sequence's tree
// (positions in the track list, -1 none).
struct Track {
    int16_t sibling = -1;
    int16_t child = -1;
    bool curved = false;
    std::vector<Key3> position, rotation, scale;
    std::vector<ColourKey> lightColour;
    std::vector<ScalarKey> fov, spotCutoff, scalar;
    std::vector<HiddenKey> hidden;
    // Bytes 8..19 of each long position key (12 each, zero when missing).
    std::vector<std::vector<uint8_t>> longTails;
    // Overrides of the written counts (-1: the array's size), for
    // malformed files.
    int countOverride[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

struct Sequence {
    std::string name;
    uint32_t length = 0; // frames
    bool longKeys = false;
    std::vector<Track> tracks;
    int trackCountOverride = -1;
};

// ---- Materials ----

enum ChannelKind { CHANNEL_PLAIN = 0, CHANNEL_SHELLS = 1, CHANNEL_FINS = 2 };

struct Channel {
    std::string texture; // file name in the texture folder
    uint8_t envMode = 1;
    uint8_t filters[2] = {1, 1};
    uint8_t wraps[2] = {1, 1};
    ChannelKind kind = CHANNEL_PLAIN;
    bool single = false;  // one texture for every level
    bool option = false;  // texture option bit
    uint8_t shellLayers = 0;
    float finHeight = 0.0f;
    float finTextureScale = 1.0f;
    // A texture animation (animated when any array has keys).
    uint32_t animationLength = 0;
    std::vector<Key3> position, rotation, scale;
    bool animated() const { return !position.empty() || !rotation.empty() || !scale.empty(); }
};

struct Material {
    std::string name;
    bool smooth = true;
    bool twoSided = false;
    bool unlit = false;
    bool blended = false;
    bool kept = false; // pixels kept between frames
    uint8_t blendSource = 4, blendDestination = 5;
    uint8_t shininess = 0;
    uint16_t ambient[3] = {128, 128, 128};
    uint16_t diffuse[4] = {255, 255, 255, 255};
    uint16_t specular[4] = {0, 0, 0, 255};
    uint16_t emission[4] = {0, 0, 0, 255};
    uint8_t alpha = 255;
    std::vector<Channel> channels; // at most 3
    uint32_t extraFlags = 0;       // ORed into the flag word as written
};

// ---- Objects ----

struct Vertex {
    float x, y, z;
    uint8_t colour[4] = {255, 255, 255, 255};
    int8_t normal[3] = {0, 0, 127};
    float st[4][2] = {};
};

enum { PRIM_TRIANGLES = 2, PRIM_STRIP = 3, PRIM_FAN = 4, PRIM_BOX = 7 };

struct Group {
    int32_t type = PRIM_TRIANGLES;
    std::string material;
    std::vector<Vertex> vertices;
    bool overrideCount = false; // write count instead of the vertices' number
    int32_t count = 0;
};

struct Object {
    std::string name;
    float position[3] = {0, 0, 0};   // local position
    float rotation[4] = {0, 0, 0, 1}; // local rotation quaternion
    float scale[3] = {1, 1, 1};
    bool hasMesh = false; // also set by a non-empty mesh
    std::vector<Group> mesh;
    bool overrideGroupCount = false; // write groupCount in the mesh header
    uint16_t groupCount = 0;
    int64_t vertexCountOverride = -1; // the record's vertex count as written (-1: counted)
    bool meshLeftOut = false;         // the record says mesh, no mesh section follows
    // Camera: field of view in degrees, near and far.
    bool camera = false;
    float fov = 45.0f, nearZ = 10.0f, farZ = 10000.0f;
    // Light: colours and the light type (0 point, 1 spot, 2 directional).
    bool light = false;
    int lightType = 0;
    int16_t lightAmbient[3] = {0, 0, 0}, lightDiffuse[3] = {255, 255, 255}, lightSpecular[3] = {0, 0, 0};
    uint8_t stateFlags = 0; // hidden (bit 2) and light bits as written
    uint8_t colour[4] = {255, 255, 255, 255};
    // Tree links within the chain (positions from the top-level object, 0).
    int16_t sibling = -1, child = -1;
    std::string rawName; // when not empty: the 31 name bytes as given, unterminated allowed
};

// A top-level object and the objects chained after it.
struct Chain {
    Object top;
    std::vector<Object> chained;
    int chainCountOverride = -1;
};

struct Scene {
    std::vector<Material> materials;
    std::vector<Chain> objects;
    std::vector<Sequence> sequences;
    int32_t camera = -1;
    uint32_t sceneWord = 0;
    uint16_t spare1 = 0, spare2 = 0;
    // Overrides of the information counts (-1: computed).
    int objectCountOverride = -1, materialCountOverride = -1, sequenceCountOverride = -1;
};

// The file's bytes, version 301 or 300 (the legacy layout).
Bytes writeScene(const Scene &scene, uint32_t version = 301);
// An animation file: header, information (sequence count) and sequences.
Bytes writeAnim(const std::vector<Sequence> &sequences, uint32_t version = 301);

// Writes bytes to a file; false when it cannot be written whole.
bool saveFile(const std::string &path, const Bytes &bytes);

} // namespace scenewriter
