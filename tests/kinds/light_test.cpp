// The light kind without a window: its record, the light object its
// spawn finds and programs, the projector values, and the reach box
// through which other entities pick it.
#include "light_fixture.h"

#include <cstring>

#include "engine/engine.h"
#include "entity/controller.h"
#include "entity/entity_display.h"

namespace {

using lighttest::LightLibs;

class LightKind : public LightLibs {};

// The light's own flag order, colours as fractions of 255 and back.
TEST_F(LightKind, ApplyAndStore)
{
    LightConfig record = defaultRecord();
    record.common.tail.kindFlags = 0x2u | (1u << 2) | 0x10 | (1u << 6) | (1u << 10) | (5u << 22) | (1u << 26);
    record.ambientColour[0] = 51;
    record.specularColour[2] = 255;
    record.projectionParam1 = packFloatSM(-2.0f);
    int handle = writeLight("flags", record, {"lampless"});
    ASSERT_GE(handle, 0);
    LightEntity *light = spawnLight(1, handle, 0, 0, 0);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->lightFlags, 0x2 | (1 << 2) | 0x10 | (1 << 6) | LIGHT_PROJECTOR);
    EXPECT_NE(light->flags & (1u << 6), 0u);  // kindFlags bit 6
    EXPECT_NE(light->flags & (1u << 12), 0u); // kindFlags bit 10
    EXPECT_EQ(light->bounceReload, 5);
    EXPECT_FLOAT_EQ(light->ambient[0], 0.2f);
    EXPECT_FLOAT_EQ(light->specular[2], 1.0f);
    EXPECT_EQ(light->projectionParam1, -2.0f);
    EXPECT_NE(light->status & 0x8, 0u);

    light->diffuse[1] = 0.5f;
    light->lifeLength = -1;
    light->lightFlags &= (uint8_t)~LIGHT_PROJECTOR;
    LightConfig out = record;
    light->storeConfig(&out);
    EXPECT_EQ(out.diffuseColour[1], 127);
    EXPECT_EQ(out.ambientColour[0], 51);
    EXPECT_EQ(out.common.tail.lifetime, 0xFFFF);
    EXPECT_EQ(out.common.tail.lifetimeHigh, 0xFFFF);
    EXPECT_EQ(out.common.tail.kindFlags & (1u << 26), 0u);
    EXPECT_EQ(out.common.tail.kindFlags & 0x1F, 0x2u | (1u << 2) | 0x10);
    EXPECT_EQ(out.projectionParam1, packFloatSM(-2.0f));
}

// The first light object of a slot's chain is the light's; a scene without
// one leaves the node's own object; with several slots the last slot's
// light wins. The light object receives colours, type, on bit and
// parameters.
TEST_F(LightKind, SpawnFindsAndProgramsItsLightObject)
{
    LightConfig record = defaultRecord();
    record.common.tail.kindFlags |= 1u << 2; // spot
    record.ambientColour[1] = 128;
    record.linearAttenuation = 0.5f;
    int handle = writeLight("two", record, {"spot", "spot"});
    ASSERT_GE(handle, 0);
    LightEntity *light = spawnLight(1, handle, 0, 0, 0);
    ASSERT_NE(light, nullptr);
    NodeSlot *first = firstNode(light);
    NodeSlot *second = getNodeSlot(light->nodeChain, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ZnObject *copy = znGetObject(second->object);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "lamp");
    ASSERT_NE(copy->next, nullptr);
    EXPECT_EQ(first->object2, copy->next->index); // the first bulb of the last slot
    ZnObject *bulb = znGetObject(first->object2);
    EXPECT_STREQ(bulb->name, "bulb0");
    EXPECT_NE(bulb->kindFlags & ZN_OBJECT_LIGHT, 0);
    EXPECT_EQ(bulb->ambient[1], 128);
    EXPECT_EQ(bulb->diffuse[0], 255);
    EXPECT_EQ((bulb->stateFlags >> ZN_OBJECT_LIGHT_TYPE_SHIFT) & 3, ZN_LIGHT_SPOT);
    EXPECT_NE(bulb->stateFlags & ZN_OBJECT_LIGHT_ON, 0);
    EXPECT_EQ(unpackFloat(bulb->lightParams[1]), 90.0f);
    EXPECT_EQ(unpackFloat(bulb->lightParams[3]), 0.5f);
    EXPECT_EQ(light->angleTracks[4].maxSpeed, packTrackValue(8.0f));
    EXPECT_EQ(light->angleTracks[4].turnRate, packTrackValue(2.0f));

    int plain = writeLight("plain", defaultRecord(), {"lampless"});
    LightEntity *own = spawnLight(2, plain, 0, 0, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(firstNode(own)->object2, firstNode(own)->object);
    EXPECT_NE(znGetObject(firstNode(own)->object)->kindFlags & ZN_OBJECT_LIGHT, 0);
}

// A projector's node object carries the projection a camera set-up reads.
TEST_F(LightKind, ProjectorValues)
{
    LightConfig record = defaultRecord();
    record.common.tail.kindFlags |= 1u << 26;
    record.projectionFov = 60.0f;
    int handle = writeLight("projector", record, {"spot"});
    LightEntity *light = spawnLight(1, handle, 0, 0, 0);
    ASSERT_NE(light, nullptr);
    ZnObject *o = znGetObject(firstNode(light)->object);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(o->kindFlags & ZN_OBJECT_CAMERA, 0);
    EXPECT_NE(o->lightFlags & ZN_LIGHT_CASTS_SHADOW, 0);
    EXPECT_EQ(unpackFloatSM(o->fov), 60.0f);
    EXPECT_EQ(unpackFloatSM(o->nearZ), 40.0f);
    EXPECT_EQ(o->farZ, packFloatSM(10000.0f)); // PackedFloat: 9984
    EXPECT_EQ(o->shadowParams[0], 0x3F8C);
    EXPECT_EQ(o->shadowParams[1], 0x4080);
}

// The reach box of factors (1, 1, 1) in 400-unit cells: 200 each way,
// strictly. Entities inside take the light, others none; a light of mode 0
// lights nobody.
TEST_F(LightKind, ReachBoxSelectsTheEntitiesItLights)
{
    LightConfig record = defaultRecord();
    record.lightBox[2] = 2;
    int handle = writeLight("box", record, {"spot"});
    LightEntity *light = spawnLight(1, handle, 1000, 1000, 1000);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->lightBoxMin[0], -200.0f);
    EXPECT_EQ(light->lightBoxMax[1], 200.0f);
    EXPECT_EQ(light->lightBoxMin[2], 400.0f);
    EXPECT_EQ(light->lightBoxMax[2], -400.0f);
    int lightObject = firstNode(light)->object2;

    Entity *probe = spawnTarget(2, 0, 0, 0);
    ASSERT_NE(probe, nullptr);
    struct Case {
        Vec4 at;
        bool lit;
    } cases[] = {
        {{1000, 1000, 1000, 1}, true},  {{1199, 801, 1399, 1}, true}, {{1200, 1000, 1000, 1}, false},
        {{1000, 800, 1000, 1}, false},  {{1000, 1000, 600, 1}, false}, {{1000, 1000, 601, 1}, true},
    };
    for (const Case &c : cases) {
        probe->position = c.at;
        gatherEntityLights(probe);
        EXPECT_EQ(znGetLightSlot(0, nullptr), c.lit ? lightObject : -128) << c.at.x << " " << c.at.y << " " << c.at.z;
        EXPECT_EQ(znGetLightSlot(1, nullptr), -128);
    }

    light->lightFlags &= (uint8_t)~LIGHT_MODE_MASK;
    probe->position = Vec4{1000, 1000, 1000, 1};
    gatherEntityLights(probe);
    EXPECT_EQ(znGetLightSlot(0, nullptr), -128);
}

} // namespace
