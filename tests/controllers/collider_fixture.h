// Movers for the collider tests: entities (of the smoke kind, which has a
// large pool) whose one object slot carries a box body, spawned at a place
// with the step's movement, their nodes and body volumes built as the
// animation step leaves them.
#pragma once

#include "kinds/kinds_fixture.h"
#include "kinds/scene_data.h"

#include "engine/object.h"
#include "entity/collision_volumes.h"
#include "entity/config_slot.h"
#include "entity/controller.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "kinds/effects.h"
#include "level/instance_runtime.h"
#include "platform/motion_track.h"

namespace kindstest {

// The mover's box body: 40 units on each side, centred `moverLift()`
// (100 by default) above its feet.
constexpr float MOVER_HALF = 20.0f;
constexpr float MOVER_LIFT = 100.0f;

class ColliderLibs : public GameLibs {
protected:
    void prepareData() override
    {
        ASSERT_TRUE(writeMarkerScene(dataPath(3, "crate.znscene"), "crate"));
        SmokeConfig record{};
        fillKindRecordDefaults(SMOKE_FORMAT, &record.common);
        noControllers(record.common.tail);
        writers::ObjectRecordDesc slot = markerSlot("crate.znscene", shapeFlags(2), {40, 40, 40});
        slot.anims[0].bodyOffset[2] = (int16_t)moverLift();
        ASSERT_TRUE(writeBytes(kindFile("smoke", "defaultConfig.smoke"),
                               writeKindConfigFile(SMOKE_FORMAT, &record, objectChunk({slot}), emptyEntityChunk())));
    }

    virtual float moverLift() const { return MOVER_LIFT; }

    // Writes a named explosion configuration of one object slot and places
    // instance i of it at p (the explosion kind has five configurations).
    Entity *placeExplosion(int i, const char *name, const writers::ObjectRecordDesc &slot, Vec3 p)
    {
        EffectConfig record{};
        fillKindRecordDefaults(EXPLOSION_FORMAT, &record.common);
        noControllers(record.common.tail);
        EXPECT_TRUE(writeBytes(kindFile("explosion", std::string(name) + ".exp"),
                               writeKindConfigFile(EXPLOSION_FORMAT, &record, objectChunk({slot}),
                                                   emptyEntityChunk())));
        InstanceRecord &r = define(i, KIND_EXPLOSION, p.x, p.y, p.z);
        r.configHandle = (int16_t)acquireConfig(name, KIND_EXPLOSION);
        EXPECT_GE(r.configHandle, 0);
        Entity *e = spawnInstance(i, nullptr);
        if (e != nullptr)
            place(e, p, p);
        return e;
    }

    // A mover that went from `from` to `to` in this step.
    Entity *mover(Vec3 from, Vec3 to)
    {
        Entity *e = createEntity(KIND_SMOKE, level, 0);
        EXPECT_NE(e, nullptr);
        if (e == nullptr)
            return nullptr;
        e->position = Vec4{from.x, from.y, from.z, 1.0f};
        e->spawn();
        place(e, from, to);
        return e;
    }

    // Moves an entity: its node to `from`, its position to `to`, and its
    // stored body volume rebuilt as the animation step builds it.
    static void place(Entity *e, Vec3 from, Vec3 to)
    {
        e->prevPosition = Vec4{from.x, from.y, from.z, 1.0f};
        e->position = e->prevPosition;
        updateEntityNodeTransforms(e);
        // The game's start-up has the engine compose the matrices; here
        // the test does.
        for (int k = 0; NodeSlot *node = getNodeSlot(e->nodeChain, k); k++)
            znComputeObjectMatrix(node->object);
        e->position = Vec4{to.x, to.y, to.z, 1.0f};
        updateEntityCollisionVolume(e, &e->bodyVolume, 0);
    }

    static NodeSlot *firstNode(Entity *e)
    {
        return getNodeSlot(e->nodeChain, 0);
    }

    static float speed(const Entity *e, int axis)
    {
        return unpackTrackValue(e->speedTracks[axis].speed);
    }

    static void setSpeed(Entity *e, int axis, float v)
    {
        e->speedTracks[axis].speed = packTrackValue(v);
    }
};

} // namespace kindstest
