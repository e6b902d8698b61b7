// An engine started on its own block with small pools, and helpers that
// build objects and scenes the way the scene loaders do.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_local.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "platform/math_tables.h"

namespace enginetest {

inline ZnEngineConfig smallConfig()
{
    ZnEngineConfig c{};
    c.maxScenes = 4;
    c.maxObjects = 32;
    c.maxLights = 8;
    c.maxLightSets = 16;
    c.maxSequences = 8;
    c.maxKeyframes = 16;
    c.keyMemorySize = 1024;
    c.vertexMemorySize = 4096;
    c.maxMaterials = 16;
    c.maxLists = 16;
    c.maxBitmaps = 16;
    c.maxTextureUnits = 2;
    c.shadowMapsPerLight = 0;
    c.renderItemMemorySize = 40 * 8;
    c.lightListMemorySize = 24 * 8;
    c.maxChainedMaterials = 16;
    c.maxChainedChannels = 16;
    c.maxChainedSequences = 8;
    c.maxPasses = 0;
    return c;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initMathTables();
        start(smallConfig());
    }
    void TearDown() override { znShutdown(); }

    void start(ZnEngineConfig config)
    {
        ASSERT_EQ(znClampConfig(&config), 1);
        block_.assign(static_cast<size_t>(config.memorySize), 0xCD);
        config.memoryBlock = block_.data();
        ASSERT_EQ(znInit(&config), 1);
    }

    // A used top-level object made in a scene as a loader makes it.
    static int makeSceneObject(int scene, const char *name)
    {
        int index = znAllocObject();
        if (index < 0)
            return -1;
        ZnObject *o = &engineState.objects[index];
        resetRecord(o);
        std::snprintf(o->name, sizeof o->name, "%s", name);
        znLinkSceneObject(&engineState.scenes[scene], o);
        return index;
    }

    // A used chained object appended after the last object of top's chain.
    static int chainObject(int top, const char *name, int sibling = -1, int child = -1)
    {
        int index = znAllocObject();
        if (index < 0)
            return -1;
        ZnObject *o = &engineState.objects[index];
        resetRecord(o);
        o->stateFlags = ZN_OBJECT_USED;
        o->index = static_cast<int16_t>(index);
        std::snprintf(o->name, sizeof o->name, "%s", name);
        o->siblingIndex = static_cast<int16_t>(sibling);
        o->childIndex = static_cast<int16_t>(child);
        ZnObject *head = &engineState.objects[top];
        ZnObject *last = znChainObjectAt(head, head->chainCount);
        last->next = o;
        ++head->chainCount;
        return index;
    }

    // A live group of n vertices with a material, linked at the end of the
    // object's mesh.
    static ZnPrimitiveGroup *addGroup(int object, int material, int vertices, int type = ZN_PRIM_TRIANGLES)
    {
        int g = znAllocList();
        if (g < 0)
            return nullptr;
        ZnPrimitiveGroup *group = &engineState.groups[g];
        group->vertexCount = static_cast<uint16_t>(vertices);
        group->material = static_cast<int16_t>(material);
        group->flags = static_cast<uint16_t>(ZN_GROUP_USED | ZN_GROUP_REFERENCE | (type << ZN_GROUP_TYPE_SHIFT));
        ZnObject *o = &engineState.objects[object];
        ZnPrimitiveGroup **link = &o->firstGroup;
        while (*link)
            link = &(*link)->next;
        *link = group;
        o->kindFlags |= ZN_OBJECT_HAS_MESH;
        o->vertexCount += vertices;
        ++o->groupCount;
        if (type == ZN_PRIM_TRIANGLES)
            ++o->triangleListGroups;
        return group;
    }

    // A square of side `size` in the xy plane facing +z, in one colour,
    // drawn with `material`; -1 when a pool is spent.
    static int makeSquare(int scene, float size, uint8_t r, uint8_t g, uint8_t b, int material, const char *name)
    {
        int o = makeSceneObject(scene, name);
        ZnPrimitiveGroup *group = o >= 0 ? addGroup(o, material, 6) : nullptr;
        uint8_t *vertices = znAllocVertices(6, 0, 0);
        if (!group || !vertices)
            return -1;
        const float h = size * 0.5f;
        const float corners[6][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, -h}, {h, h}, {-h, h}};
        for (int i = 0; i < 6; ++i) {
            ZnVertex *v = reinterpret_cast<ZnVertex *>(vertices + i * znVertexStride(0));
            *v = ZnVertex{corners[i][0], corners[i][1], 0.0f, {r, g, b, 255}, {0, 0, 127}, 0};
        }
        group->vertices = vertices;
        group->list = (int16_t)znBuildGroupList(vertices, 6, &engineState.materials[material], 0);
        return o;
    }

    // Counts a meshed object in its scene as the loaders do.
    static void finishMesh(int scene, int object)
    {
        ZnScene *s = &engineState.scenes[scene];
        ZnObject *o = &engineState.objects[object];
        znCountObjectMesh(s, o, 1);
        ++s->meshObjects;
        znRegisterObjectMaterials(o, s);
    }

    // A used scene material of that name (not global), as the reader makes it.
    static int makeMaterial(const char *name, uint32_t extraFlags = 0)
    {
        int m = znAllocMaterial();
        if (m < 0)
            return -1;
        ZnMaterial *material = &engineState.materials[m];
        *material = ZnMaterial{};
        material->index = static_cast<int16_t>(m);
        material->flags = ZN_MATERIAL_USED | ZN_MATERIAL_COMPLETE | extraFlags;
        std::snprintf(material->name, sizeof material->name, "%s", name);
        return m;
    }

    static void resetRecord(ZnObject *o)
    {
        Mat4 *matrices = o->matrices;
        *o = ZnObject{};
        o->matrices = matrices;
        o->placementPosition = Vec4{0, 0, 0, 1};
        o->placementRotation = Quat{0, 0, 0, 1};
        o->placementScale = Vec4{1, 1, 1, 0};
        o->localPosition = Vec4{0, 0, 0, 1};
        o->localRotation = Quat{0, 0, 0, 1};
        o->localScale = Vec4{1, 1, 1, 0};
        o->animPosition = Vec4{0, 0, 0, 0};
        o->animRotation = Quat{0, 0, 0, 1};
        o->animScale = Vec4{1, 1, 1, 0};
        o->siblingIndex = -1;
        o->childIndex = -1;
    }

    std::vector<uint8_t> block_;
};

} // namespace enginetest
