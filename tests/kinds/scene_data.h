// Small data the kind and controller tests build with the project's
// writers: scene files of marker objects, configuration chunks naming them,
// and triangle meshes hung on live engine objects (scene files with meshes
// need the rasteriser's lists, which these tests do not start).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_local.h"
#include "engine/mesh.h"
#include "engine/object.h"
#include "engine/records.h"
#include "engine/scene_writer.h"
#include "entity/controller.h"
#include "entity/kind_file_writer.h"
#include "kinds/kind_template.h"
#include "platform/vecmath.h"

namespace kindstest {

// A scene of one top-level object with `children` objects chained under it
// (child k at local x = 10 k), none with a mesh.
inline bool writeMarkerScene(const std::string &path, const std::string &name, int children = 0)
{
    scenewriter::Scene s;
    scenewriter::Chain c;
    c.top.name = name;
    for (int k = 0; k < children; k++) {
        scenewriter::Object child;
        child.name = name + "_" + std::to_string(k + 1);
        child.position[0] = 10.0f * (float)(k + 1);
        c.chained.push_back(child);
    }
    if (children > 0)
        c.top.child = 1;
    s.objects.push_back(c);
    return scenewriter::saveFile(path, scenewriter::writeScene(s));
}

// Animation flags with a body and an attack shape (1 point, 2 box, 3 sphere).
inline uint16_t shapeFlags(int body, int attack = 0)
{
    return (uint16_t)((body << 2) | (attack << 5));
}

// The family defaults as a record's controllers (no map collider, no mind,
// no entity collider).
inline void noControllers(KindTail &tail)
{
    tail.mapCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_MAP);
    tail.mindId = getControllerIdByName("MIND_CTRL_NONE", CTRL_MIND);
    tail.entityCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_ENTITY);
}

// An object slot naming a scene, with one animation of the given shapes.
inline writers::ObjectRecordDesc markerSlot(const std::string &scene, uint16_t animFlags,
                                            std::vector<int16_t> bodySize = {100, 100, 100})
{
    writers::ObjectRecordDesc o;
    o.sceneName = scene;
    writers::AnimRecordDesc a;
    a.animFlags = animFlags;
    a.bodyNode = 0;
    a.attackNode = 0;
    for (int i = 0; i < 3; i++)
        a.bodySize[i] = a.attackSize[i] = bodySize[i];
    o.anims.push_back(a);
    return o;
}

inline std::vector<uint8_t> objectChunk(const std::vector<writers::ObjectRecordDesc> &slots)
{
    writers::Bytes out;
    writers::writeObjectChunk(out, slots);
    return out;
}

inline std::vector<uint8_t> emptyEntityChunk()
{
    writers::Bytes out;
    writers::writeEntityChunk(out, {});
    return out;
}

// Mode-0 mask data: every animation allowed for every state bit, but for
// the rules given (animations allowed while the bit is set, while clear).
struct MaskRule {
    int bit;
    uint64_t whenSet, whenClear;
};

inline std::vector<uint8_t> maskData(const std::vector<MaskRule> &rules)
{
    std::vector<uint64_t> words(128, ~0ull);
    for (const MaskRule &r : rules) {
        words[2 * r.bit] = r.whenSet;
        words[2 * r.bit + 1] = r.whenClear;
    }
    std::vector<uint8_t> bytes(1024);
    for (size_t i = 0; i < words.size(); i++)
        for (int b = 0; b < 8; b++)
            bytes[8 * i + b] = (uint8_t)(words[i] >> (8 * b));
    return bytes;
}

// Replaces an object's mesh by one group of the given corners: a triangle
// list (three per triangle; the corner order gives the front) or a strip.
inline void attachTriangles(int object, const std::vector<Vec3> &corners, int type = ZN_PRIM_TRIANGLES)
{
    int g = znAllocList();
    ASSERT_GE(g, 0);
    ZnPrimitiveGroup *group = &engineState.groups[g];
    group->vertexCount = (uint16_t)corners.size();
    group->material = 0;
    group->flags = (uint16_t)(ZN_GROUP_USED | ZN_GROUP_REFERENCE | (type << ZN_GROUP_TYPE_SHIFT));
    uint8_t *v = znAllocVertices((int)corners.size(), 0, 0);
    ASSERT_NE(v, nullptr);
    for (size_t i = 0; i < corners.size(); i++) {
        float *p = reinterpret_cast<float *>(v + i * znVertexStride(0));
        p[0] = corners[i].x;
        p[1] = corners[i].y;
        p[2] = corners[i].z;
    }
    group->vertices = v;
    ZnObject *o = &engineState.objects[object];
    o->firstGroup = group;
    o->kindFlags |= ZN_OBJECT_HAS_MESH;
    o->vertexCount = (int32_t)corners.size();
    o->groupCount = 1;
    o->triangleListGroups = type == ZN_PRIM_TRIANGLES ? 1 : 0;
    o->stripGroups = type == ZN_PRIM_STRIP ? 1 : 0;
}

// The strip of a rectangle given as quad() takes it: a, b, d, c.
inline std::vector<Vec3> stripOf(const std::vector<Vec3> &quadCorners)
{
    return {quadCorners[0], quadCorners[1], quadCorners[5], quadCorners[2]};
}

// Two triangles of a rectangle: the corners a, b, c, d in order round it,
// their order giving the front.
inline std::vector<Vec3> quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d)
{
    return {a, b, c, a, c, d};
}

// A horizontal square of half size h at height z, facing up (+z) or down.
inline std::vector<Vec3> levelSquare(float h, float z, bool up)
{
    if (up)
        return quad({-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z});
    return quad({-h, -h, z}, {-h, h, z}, {h, h, z}, {h, -h, z});
}

// A vertical square of half size h in the plane x = at, facing -x.
inline std::vector<Vec3> wallFacingMinusX(float h, float at)
{
    return quad({at, -h, -h}, {at, -h, h}, {at, h, h}, {at, h, -h});
}

} // namespace kindstest
