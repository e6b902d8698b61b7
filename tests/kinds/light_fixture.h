// Lights over the game's libraries: scenes with and without light objects
// and writers of light configurations that name them.
#pragma once

#include "view_fixture.h"

#include <string>
#include <vector>

#include "entity/config_slot.h"
#include "entity/kind_file_writer.h"
#include "kinds/light.h"

namespace lighttest {

// A scene of one lamp object with `lights` light objects chained after it.
inline scenewriter::Bytes lampScene(int lights)
{
    scenewriter::Scene s;
    scenewriter::Chain c;
    c.top.name = "lamp";
    for (int i = 0; i < lights; i++) {
        scenewriter::Object bulb;
        bulb.name = "bulb" + std::to_string(i);
        bulb.light = true;
        c.chained.push_back(bulb);
    }
    s.objects.push_back(c);
    return scenewriter::writeScene(s);
}

class LightLibs : public viewtest::ViewLibs {
protected:
    void prepareData() override
    {
        ViewLibs::prepareData();
        ASSERT_TRUE(scenewriter::saveFile(dataPath(3, "spot.znscene"), lampScene(2)));
        ASSERT_TRUE(scenewriter::saveFile(dataPath(3, "lampless.znscene"), lampScene(0)));
    }

    // A light record as the built-in default makes it.
    static LightConfig defaultRecord()
    {
        return *static_cast<const LightConfig *>(kindConfigRecord(*findKindModule(KIND_LIGHT), 0));
    }

    // Writes "<name>.light" with the record and one object slot per scene,
    // and acquires it.
    int writeLight(const std::string &name, const LightConfig &record, const std::vector<std::string> &scenes)
    {
        writers::Bytes objs, enti;
        std::vector<writers::ObjectRecordDesc> slots;
        for (const std::string &scene : scenes) {
            writers::ObjectRecordDesc d;
            d.sceneName = scene;
            slots.push_back(d);
        }
        writers::writeObjectChunk(objs, slots);
        writers::writeEntityChunk(enti, {});
        std::vector<uint8_t> file = writeKindConfigFile(LIGHT_FORMAT, &record, objs, enti);
        if (!writeBytes(kindFile("light", name + ".light"), file))
            return -1;
        return acquireConfig(name.c_str(), KIND_LIGHT);
    }

    // A light entity of a configuration at a position, from an instance.
    LightEntity *spawnLight(int instance, int handle, float x, float y, float z)
    {
        InstanceRecord &r = place(instance, KIND_LIGHT, x, y, z);
        r.configHandle = (int16_t)handle;
        return asLight(spawnInstance(instance, nullptr));
    }

    static NodeSlot *firstNode(const Entity *e)
    {
        return e->nodeChain >= 0 ? getNodeSlot(e->nodeChain, 0) : nullptr;
    }
};

} // namespace lighttest
