// The game's libraries with a three-part figure's data: scenes of legs
// (with a child node for the billboard), bust, head and three weapons, and
// a helper that writes a kind's "defaultConfig" naming them.
#pragma once

#include "kinds/kinds_fixture.h"
#include "kinds/scene_data.h"

#include "engine/scene.h"
#include "entity/controller.h"
#include "entity/entity_display.h"
#include "entity/entity_step.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "kinds/kind_template.h"
#include "level/instance_runtime.h"
#include "port/glfw2_fake.h"

namespace kindstest {

class FigureLibs : public GameLibs {
protected:
    void TearDown() override
    {
        glfw2FakeEnable(0);
        GameLibs::TearDown();
    }

    void writeFigureScenes()
    {
        ASSERT_TRUE(writeMarkerScene(dataPath(3, "figure_legs.znscene"), "legs", 1));
        ASSERT_TRUE(writeMarkerScene(dataPath(3, "figure_bust.znscene"), "bust"));
        ASSERT_TRUE(writeMarkerScene(dataPath(3, "figure_head.znscene"), "head"));
        for (int k = 1; k <= 3; k++)
            ASSERT_TRUE(writeMarkerScene(dataPath(3, "weapon" + std::to_string(k) + ".znscene"), "weapon"));
    }

    // The figure's object slots: legs, bust and head with small box bodies,
    // then `weapons` weapon slots.
    std::vector<writers::ObjectRecordDesc> figureSlots(int weapons)
    {
        std::vector<writers::ObjectRecordDesc> slots = {
            markerSlot("figure_legs.znscene", shapeFlags(2), {10, 10, 10}),
            markerSlot("figure_bust.znscene", 0),
            markerSlot("figure_head.znscene", 0),
        };
        for (int k = 1; k <= weapons; k++)
            slots.push_back(markerSlot("weapon" + std::to_string(k) + ".znscene", 0));
        return slots;
    }

    // Writes "defaultConfig" of a kind from a record in memory.
    void writeDefaultConfig(const KindFormat &format, const void *record, const std::vector<uint8_t> &objects)
    {
        ASSERT_TRUE(writeBytes(kindFile(format.name, std::string("defaultConfig") + format.extension),
                               writeKindConfigFile(format, record, objects, emptyEntityChunk())));
    }

    // A view along +z from the origin that holds everything 0 < z < 100000
    // inside a 45-degree cone.
    static void lookAlongZ()
    {
        EntityViewState v{};
        v.forward[2] = 1.0f;
        v.halfAngleA = v.halfAngleB = 0.7853982f;
        v.farDistance = 100000.0f;
        const float q = 0.70710678f;
        const float planes[5][3] = {{-q, 0, -q}, {0, q, -q}, {q, 0, -q}, {0, -q, -q}, {0, 0, -1}};
        std::memcpy(v.planes, planes, sizeof planes);
        *entityViewState() = v;
    }

    // Spawns instance i, placed by define(); killed entities are compacted
    // away first, so their pool entries come free.
    Entity *spawn(int i)
    {
        compactEntityLists();
        Entity *e = spawnInstance(i, nullptr);
        EXPECT_NE(e, nullptr);
        return e;
    }

    // The rotation the kind placed on node k's object.
    static Quat objectRotation(const Entity *e, int k)
    {
        NodeSlot *node = getNodeSlot(e->nodeChain, k);
        ZnObject *o = node != nullptr ? znGetObject(node->object) : nullptr;
        return o != nullptr ? o->placementRotation : Quat{};
    }
};

inline Quat unpacked(const PackedQuat &p)
{
    Quat q;
    quatUnpack(q, p);
    return q;
}

#define EXPECT_QUAT_NEAR(a, b, tolerance)                                                                              \
    do {                                                                                                               \
        Quat qa_ = (a), qb_ = (b);                                                                                     \
        EXPECT_NEAR(qa_.x, qb_.x, tolerance);                                                                          \
        EXPECT_NEAR(qa_.y, qb_.y, tolerance);                                                                          \
        EXPECT_NEAR(qa_.z, qb_.z, tolerance);                                                                          \
        EXPECT_NEAR(qa_.w, qb_.w, tolerance);                                                                          \
    } while (0)

} // namespace kindstest
