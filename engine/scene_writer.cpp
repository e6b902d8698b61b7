// Scene and animation files from a description, byte by byte at the
// offsets of the file records (pointer fields written 0).
#include "engine/scene_writer.h"
#include "engine/records.h"

#include <cstdio>
#include <cstring>

namespace scenewriter {
namespace {

// Collects the file's bytes, with every multi-byte value stored little-endian, so u32(0x11223344)
// appends 44 33 22 11.
struct Out {
    Bytes bytes;
    void u8(uint32_t v) { bytes.push_back((uint8_t)v); }
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    void f32(float f)
    {
        uint32_t bits;
        // Writes the float's bit pattern unchanged, as a u32.
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void name(const std::string &text, size_t size)
    {
        // Copies at most size - 1 characters and pads with zeros to exactly size bytes, so the
        // field always ends in a zero. With size 31, a 40-character name keeps 30 characters and
        // one zero.
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        bytes.insert(bytes.end(), text.begin(), text.begin() + (long)n);
        zeros(size - n);
    }
    // Writes exactly size bytes, truncated or zero-padded, with no terminator kept, so a name
    // filling all of them stays unterminated.
    void raw(const std::string &text, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            u8(i < text.size() ? (uint8_t)text[i] : 0);
    }
    size_t size() const { return bytes.size(); }
};

// The 16-byte file header holds the version, a zero word and two fixed words.
void header(Out &o, uint32_t version)
{
    o.u32(version);
    o.u32(0);
    o.u32(0xEEEEAAAAu);
    o.u32(0xFFFF8080u);
}

// hasMesh alone makes an object a mesh object even with no groups, and it then gets a mesh header
// of zero counts unless one is overridden.
bool objectHasMesh(const Object &object)
{
    return object.hasMesh || !object.mesh.empty();
}

struct MeshCounts {
    uint32_t vertices = 0;
    uint16_t groups = 0, triangles = 0, fans = 0, strips = 0;
};

MeshCounts countMesh(const Object &object)
{
    MeshCounts c;
    for (const Group &g : object.mesh) {
        c.vertices += (uint32_t)g.vertices.size();
        ++c.groups;
        // Every type other than triangles or fan is counted as a strip, PRIM_BOX included.
        if (g.type == PRIM_TRIANGLES)
            ++c.triangles;
        else if (g.type == PRIM_FAN)
            ++c.fans;
        else
            ++c.strips;
    }
    return c;
}

// ---- Keys ----

void key3(Out &o, const Key3 &k)
{
    // A key is 8 bytes: three packed floats, then the frame.
    o.u16(packFloat(k.x));
    o.u16(packFloat(k.y));
    o.u16(packFloat(k.z));
    o.u16(k.frame);
}

// Writes 68 bytes: eight key counts, the flag word, the sibling and child links (-1 becomes
// 0xFFFF) and 44 zero bytes.
void keyframeRecord(Out &o, const uint16_t counts[8], uint32_t flags, int16_t sibling, int16_t child)
{
    for (int i = 0; i < 8; ++i)
        o.u16(counts[i]);
    o.u32(flags);
    o.u16((uint16_t)sibling);
    o.u16((uint16_t)child);
    o.zeros(44);
}

// ---- Materials ----

bool anyAnimated(const Material &m)
{
    for (const Channel &c : m.channels)
        if (c.animated())
            return true;
    return false;
}

uint32_t materialFlags(const Material &m)
{
    // Bit layout: smooth 0, two-sided 1, unlit 2, blended 4, any animated channel 6, channel count
    // in bits 7 and 8, and shininess in bits 9 to 15. A smooth material with two channels and
    // shininess 10 gives 1 + 256 + 5120 = 5377.
    uint32_t flags = (m.smooth ? 1u : 0u) | (m.twoSided ? 2u : 0u) | (m.unlit ? 4u : 0u) | (m.blended ? 16u : 0u);
    if (anyAnimated(m))
        flags |= 1u << 6;
    flags |= (uint32_t)(m.channels.size() & 3) << 7;
    flags |= (uint32_t)(m.shininess & 0x7F) << 9;
    if (m.kept)
        flags |= ZN_MATERIAL_KEPT;
    // extraFlags can set any bit, including the ones computed above.
    return flags | m.extraFlags;
}

void channelAnimation(Out &o, const Channel &c)
{
    // Only the first three counts are set (position, rotation, scale), and the other five stay
    // zero.
    uint16_t counts[8] = {(uint16_t)c.position.size(), (uint16_t)c.rotation.size(), (uint16_t)c.scale.size()};
    keyframeRecord(o, counts, 0, -1, -1);
    for (const Key3 &k : c.position)
        key3(o, k);
    for (const Key3 &k : c.rotation)
        key3(o, k);
    for (const Key3 &k : c.scale)
        key3(o, k);
}

void channelRecord(Out &o, const Channel &c, bool animated)
{
    // The record's three fixed vectors and its 4 by 4 matrix are written as identity values; i % 5
    // == 0 picks indices 0, 5, 10 and 15, the diagonal.
    const float translation[4] = {0, 0, 0, 0}, rotation[4] = {0, 0, 0, 1}, scale[4] = {1, 1, 1, 0};
    for (float f : translation)
        o.f32(f);
    for (float f : rotation)
        o.f32(f);
    for (float f : scale)
        o.f32(f);
    for (int i = 0; i < 16; ++i)
        o.f32(i % 5 == 0 ? 1.0f : 0.0f);
    o.u8(c.envMode);
    o.u8(0);
    o.u8(c.filters[0]);
    o.u8(c.filters[1]);
    o.u8(c.wraps[0]);
    o.u8(c.wraps[1]);
    o.u16(0); // frame
    for (int i = 0; i < 4; ++i)
        o.u16(0xFFFF);
    o.zeros(12 + 4 + 4);
    // Bit 1 is always set, bit 0 holds the option, the animation length takes 15 bits from bit 2,
    // the kind starts at bit 19, single is bit 21 and animated is bit 23. A fins channel of length
    // 30 gives 2 | 30 << 2 | 2 << 19 = 1048698.
    uint32_t flags = 2u | ((c.animationLength & 0x7FFFu) << 2) | ((uint32_t)c.kind << 19) | (c.single ? 1u << 21 : 0u) |
                     (c.option ? 1u : 0u) | (animated ? 1u << 23 : 0u);
    o.u32(flags);
    o.name(c.texture, 31);
    o.u8(c.shellLayers);
    o.u16(packFloat(c.finHeight));
    o.u16(packFloat(c.finTextureScale));
    // The channel record comes to 192 bytes.
    o.zeros(4);
}

void material(Out &o, const Material &m, uint32_t version)
{
    uint32_t flags = materialFlags(m);
    o.u32(flags);
    o.u16(0);
    o.u8(m.blendSource);
    o.u8(m.blendDestination);
    // Both layouts give 16 bytes here: version 300 keeps only the diffuse alpha, while version 301
    // writes a pad and then all four diffuse values.
    if (version == 300) {
        for (int i = 0; i < 3; ++i)
            o.u16(m.ambient[i]);
        o.u16(m.diffuse[3]);
        o.zeros(8);
    } else {
        for (int i = 0; i < 3; ++i)
            o.u16(m.ambient[i]);
        o.u16(0);
        for (int i = 0; i < 4; ++i)
            o.u16(m.diffuse[i]);
    }
    for (int i = 0; i < 4; ++i)
        o.u16(m.specular[i]);
    for (int i = 0; i < 4; ++i)
        o.u16(m.emission[i]);
    o.u16(0);
    o.u16(0);
    o.u32(0);
    o.u8(m.alpha);
    // The material record is 80 bytes before its channel blocks.
    o.name(m.name, 31);
    bool animatedMaterial = (flags & (1u << 6)) != 0;
    for (size_t k = 0; k < m.channels.size(); ++k) {
        const Channel &c = m.channels[k];
        // The first channel of an animated material always carries an
        // animation block (in version 300 every channel does).
        bool block = c.animated() || (animatedMaterial && (k == 0 || version == 300));
        // A version-300 record never sets its own animated bit, so a reader has only the material
        // flag to decide whether the block follows.
        channelRecord(o, c, version == 300 ? false : block);
        if (block)
            channelAnimation(o, c);
    }
}

// ---- Objects ----

void floats(Out &o, const float *v, int n)
{
    for (int i = 0; i < n; ++i)
        o.f32(v[i]);
}

void objectRecord(Out &o, const Object &object, uint16_t chainCount, uint32_t version)
{
    const float rest[4] = {0, 0, 0, 1}, unit[4] = {1, 1, 1, 0}, zero[4] = {0, 0, 0, 0};
    floats(o, rest, 4); // placement position
    floats(o, rest, 4); // placement rotation
    floats(o, unit, 4);
    // The local position and scale get 1 and 0 as fourth components, and the rotation is written
    // as the quaternion given.
    const float local[4] = {object.position[0], object.position[1], object.position[2], 1.0f};
    const float scale[4] = {object.scale[0], object.scale[1], object.scale[2], 0.0f};
    floats(o, local, 4);
    floats(o, object.rotation, 4);
    floats(o, scale, 4);
    floats(o, zero, 4); // animated position
    floats(o, rest, 4);
    floats(o, unit, 4);
    o.u32(0);
    // Top-level objects get their chain length here, and chained objects are written with 0.
    o.u16(chainCount);
    o.u16(0);
    o.u32(0);
    bool mesh = objectHasMesh(object);
    MeshCounts c = mesh ? countMesh(object) : MeshCounts{};
    // An override of 0 or more replaces the counted vertices, so the record can disagree with the
    // mesh that follows.
    o.u32(object.vertexCountOverride >= 0 ? (uint32_t)object.vertexCountOverride : c.vertices);
    o.u16(c.groups);
    o.u16(c.triangles);
    o.u16(c.fans);
    o.u16(c.strips);
    o.u16(packFloat(object.fov));
    o.u16(0);
    o.u16(packFloat(object.nearZ));
    o.u16(packFloat(object.farZ));
    for (int i = 0; i < 3; ++i)
        o.u16((uint16_t)object.lightAmbient[i]);
    for (int i = 0; i < 3; ++i)
        o.u16((uint16_t)object.lightDiffuse[i]);
    for (int i = 0; i < 3; ++i)
        o.u16((uint16_t)object.lightSpecular[i]);
    // The same packed values are written for every object, cameras and lights alike.
    const float params[5] = {0.0f, 180.0f, 1.0f, 0.0f, 0.0f};
    for (float p : params)
        o.u16(packFloat(p));
    o.zeros(12);
    o.zeros(4 + 32 + 4);
    o.u16((uint16_t)object.sibling);
    o.u16((uint16_t)object.child);
    o.zeros(16);
    if (!object.rawName.empty())
        o.raw(object.rawName, 31);
    else
        o.name(object.name, 31);
    // The kind byte uses mesh 2, camera 4 and light 8, and an object may carry more than one.
    o.u8((mesh ? 2u : 0u) | (object.camera ? 4u : 0u) | (object.light ? 8u : 0u));
    o.u16(0);
    uint8_t state = object.stateFlags;
    // A light also sets bit 5 and puts its type in bits 6 and 7, so a spot light (type 1) over
    // stateFlags 0 gives 0x60.
    if (object.light)
        state = (uint8_t)(state | 0x20 | ((object.lightType & 3) << 6));
    o.u8(state);
    o.u8(0);
    for (int i = 0; i < 4; ++i)
        o.u8(object.colour[i]); // not read from a version-300 file
    if (version == 300)
        return; // 316 bytes
    // Version 301 adds four bytes, for 320 in all.
    o.u16(0);
    o.u16(0);
}

void mesh(Out &o, const Object &object, uint32_t version)
{
    MeshCounts c = countMesh(object);
    // The mesh header holds the group count and then the per-type counts; overrideGroupCount
    // changes only the first.
    o.u16(object.overrideGroupCount ? object.groupCount : c.groups);
    o.u16(c.triangles);
    o.u16(c.fans);
    o.u16(c.strips);
    for (const Group &g : object.mesh) {
        // overrideCount changes the written count, yet every vertex of the group is still written.
        o.u32(g.overrideCount ? (uint32_t)g.count : (uint32_t)g.vertices.size());
        o.u32((uint32_t)g.type);
        // Material names take 31 bytes in version 300 and 32 in version 301.
        o.name(g.material, version == 300 ? 31 : 32);
        for (const Vertex &v : g.vertices) {
            // Each vertex is 52 bytes: position, colour, normal, a zero pad and four texture
            // coordinate pairs.
            o.f32(v.x);
            o.f32(v.y);
            o.f32(v.z);
            for (uint8_t b : v.colour)
                o.u8(b);
            for (int8_t n : v.normal)
                o.u8((uint8_t)n);
            o.u8(0);
            for (int i = 0; i < 4; ++i) {
                o.f32(v.st[i][0]);
                o.f32(v.st[i][1]);
            }
        }
    }
}

void object(Out &o, const Object &object, uint16_t chainCount, uint32_t version)
{
    objectRecord(o, object, chainCount, version);
    // meshLeftOut writes a record that announces a mesh with no mesh bytes after it.
    if (objectHasMesh(object) && !object.meshLeftOut)
        mesh(o, object, version);
}

// ---- Sequences ----

uint16_t arrayCount(const Track &t, int array)
{
    // A count override changes only the counts written, while the keys written still come from the
    // arrays.
    if (t.countOverride[array] >= 0)
        return (uint16_t)t.countOverride[array];
    switch (array) {
    case 0: return (uint16_t)t.position.size();
    case 1: return (uint16_t)t.rotation.size();
    case 2: return (uint16_t)t.scale.size();
    case 3: return (uint16_t)t.lightColour.size();
    case 4: return (uint16_t)t.fov.size();
    case 5: return (uint16_t)t.spotCutoff.size();
    case 6: return (uint16_t)t.hidden.size();
    // Array 7 and any higher index are the scalar keys.
    default: return (uint16_t)t.scalar.size();
    }
}

void scalarKeys(Out &o, const std::vector<ScalarKey> &keys)
{
    for (const ScalarKey &k : keys) {
        // Each scalar key is 4 bytes: the packed value, then the frame.
        o.u16(packFloat(k.value));
        o.u16(k.frame);
    }
}

void sequence(Out &o, const Sequence &s, uint32_t version)
{
    // Version 300 has seven key arrays, so the scalar total and each track's scalar count are
    // written as zero.
    int arrays = version == 300 ? 7 : 8;
    uint16_t totals[8] = {};
    uint32_t all = 0;
    for (const Track &t : s.tracks)
        for (int a = 0; a < arrays; ++a) {
            totals[a] = (uint16_t)(totals[a] + arrayCount(t, a));
            all += arrayCount(t, a);
        }
    // The first field totals every key of every track across the counted arrays, cut to 16 bits.
    o.u16((uint16_t)all);
    o.u16(s.trackCountOverride >= 0 ? (uint16_t)s.trackCountOverride : (uint16_t)s.tracks.size());
    for (uint16_t total : totals)
        o.u16(total);
    o.u32(0);
    o.u32(0);
    o.u16(0);
    o.u16(0);
    o.name(s.name, 32);
    // The length takes bits 1 to 30, and the long-key flag is bit 31 only in version 301, so a
    // length of 100 writes 200.
    o.u32(((s.length & 0x3FFFFFFFu) << 1) | (s.longKeys && version != 300 ? 1u << 31 : 0u));
    // Keys follow each track record in the order position, rotation, scale, hidden, light colour,
    // field of view, spot cut-off and, in version 301, scalar.
    for (const Track &t : s.tracks) {
        uint16_t counts[8];
        for (int a = 0; a < 8; ++a)
            counts[a] = a < arrays ? arrayCount(t, a) : 0;
        // Curved tracks set bit 29 of their keyframe flags, again only in version 301.
        keyframeRecord(o, counts, t.curved && version != 300 ? 1u << 29 : 0u, t.sibling, t.child);
        bool longKeys = s.longKeys && version != 300;
        // With long keys each position key grows to 20 bytes, the 8-byte key plus a 12-byte tail
        // that is zero-filled when missing or short and cut when longer.
        for (size_t i = 0; i < t.position.size(); ++i) {
            key3(o, t.position[i]);
            if (longKeys) {
                std::vector<uint8_t> tail = i < t.longTails.size() ? t.longTails[i] : std::vector<uint8_t>();
                tail.resize(12, 0);
                for (uint8_t b : tail)
                    o.u8(b);
            }
        }
        for (const Key3 &k : t.rotation)
            key3(o, k);
        for (const Key3 &k : t.scale)
            key3(o, k);
        for (const HiddenKey &k : t.hidden)
            o.u16((uint16_t)(k.frame * 2 + (k.hidden ? 1 : 0)));
        for (const ColourKey &k : t.lightColour) {
            o.u16((uint16_t)k.r);
            o.u16((uint16_t)k.g);
            o.u16((uint16_t)k.b);
            o.u16(k.frame);
        }
        scalarKeys(o, t.fov);
        scalarKeys(o, t.spotCutoff);
        if (version != 300)
            scalarKeys(o, t.scalar);
    }
}

// The 32-byte information block. Its mesh totals cover top-level and chained objects, while its
// object count is the number of chains.
void info(Out &o, const Scene &s)
{
    uint16_t meshObjects = 0, groups = 0, triangles = 0, fans = 0, strips = 0;
    uint32_t vertices = 0;
    auto add = [&](const Object &object) {
        if (!objectHasMesh(object))
            return;
        ++meshObjects;
        MeshCounts c = countMesh(object);
        vertices += c.vertices;
        groups = (uint16_t)(groups + c.groups);
        triangles = (uint16_t)(triangles + c.triangles);
        fans = (uint16_t)(fans + c.fans);
        strips = (uint16_t)(strips + c.strips);
    };
    for (const Chain &c : s.objects) {
        add(c.top);
        for (const Object &object : c.chained)
            add(object);
    }
    o.u16(s.objectCountOverride >= 0 ? (uint16_t)s.objectCountOverride : (uint16_t)s.objects.size());
    o.u16(s.spare1);
    // The top bit of the scene word is always written clear.
    o.u32(s.sceneWord & 0x7FFFFFFFu);
    o.u16(meshObjects);
    o.u16(s.spare2);
    o.u16(s.materialCountOverride >= 0 ? (uint16_t)s.materialCountOverride : (uint16_t)s.materials.size());
    o.u16(s.sequenceCountOverride >= 0 ? (uint16_t)s.sequenceCountOverride : (uint16_t)s.sequences.size());
    o.u32(vertices);
    o.u16(groups);
    o.u16(triangles);
    o.u16(fans);
    o.u16(strips);
    // The camera index is written as a 32-bit word, so -1 becomes 0xFFFFFFFF.
    o.u32((uint32_t)s.camera);
}

} // namespace

uint16_t packFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Keeps the upper 16 bits and drops the low mantissa bits without rounding, so 1.0f
    // (0x3F800000) packs to 0x3F80.
    return (uint16_t)(bits >> 16);
}

Bytes writeScene(const Scene &s, uint32_t version)
{
    Out o;
    // Writes the header, the information block and the materials, then each top-level object
    // followed by its chained objects, then the sequences.
    header(o, version);
    info(o, s);
    for (const Material &m : s.materials)
        material(o, m, version);
    for (const Chain &c : s.objects) {
        uint16_t chainCount = c.chainCountOverride >= 0 ? (uint16_t)c.chainCountOverride : (uint16_t)c.chained.size();
        object(o, c.top, chainCount, version);
        for (const Object &chained : c.chained)
            object(o, chained, 0, version);
    }
    for (const Sequence &q : s.sequences)
        sequence(o, q, version);
    return o.bytes;
}

Bytes writeAnim(const std::vector<Sequence> &sequences, uint32_t version)
{
    // The otherwise empty scene leaves the object, material and mesh counts at zero, so only the
    // sequence count is set.
    Scene s;
    s.sequences = sequences;
    Out o;
    header(o, version);
    info(o, s);
    for (const Sequence &q : sequences)
        sequence(o, q, version);
    return o.bytes;
}

bool saveFile(const std::string &path, const Bytes &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Empty bytes still create an empty file, and a failed close also counts as failure.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0)
        ok = false;
    return ok;
}

} // namespace scenewriter
