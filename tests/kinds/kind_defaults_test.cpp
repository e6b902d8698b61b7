// Every kind's built-in default, the configuration of slot 0 when no
// "defaultConfig" file replaces it: it keeps through the kind's own file,
// and an entity made with it spawns with the default's objects and stays
// in play where it was put.
#include "kinds/breaker_fixture.h"

#include "kinds/bonus.h"
#include "kinds/effects.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using breakertest::BreakerLevel;

using KindDefaults = BreakerLevel;

// The kinds that keep configurations (the background keeps none of its own).
std::vector<KindModule *> configuredKinds()
{
    std::vector<KindModule *> modules;
    for (uint32_t id = 0; id <= 18; id++) {
        KindModule *module = findKindModule(id);
        if (module != nullptr && id != KIND_BACKGROUND)
            modules.push_back(module);
    }
    return modules;
}

const KindConfig *defaultOf(KindModule &module)
{
    return static_cast<const KindConfig *>(kindConfigRecord(module, 0));
}

std::vector<std::string> sceneNames(const KindConfig &config)
{
    std::vector<std::string> names;
    for (int i = 0; i < config.tail.objectSlotCount; i++) {
        const ObjectSlot *slot = getObjectSlot(config.tail.objectSlots, i);
        names.push_back(slot != nullptr ? slot->sceneName : "(no slot)");
    }
    return names;
}

// An entity of the kind made as its creators make one, with the default's
// handle where the kind takes a handle from its creator.
Entity *makeWithDefault(Entity *parent, uint8_t kind)
{
    if (kind == KIND_BONUS)
        return createBonus(parent, 0);
    if (kind == KIND_PROJECTILE)
        return createProjectile(parent, 0);
    Entity *e = createEntity(kind, parent, 0);
    if (e != nullptr && kind == KIND_EXPLOSION)
        setExplosionConfigChoice(e, 0);
    return e;
}

bool isSlotChainField(const KindField &f)
{
    return f.std == STD_OBJECT_SLOTS || f.std == STD_ENTITY_SLOTS || f.std == STD_OBJECT_SLOT_COUNT ||
           f.std == STD_ENTITY_SLOT_COUNT;
}

// Written by the kind's record writer with its objects' scenes and read by
// the kind's loader, the default comes back value for value: each of its
// values fits its field in the file.
TEST_F(KindDefaults, EachKeepsThroughItsKindsFile)
{
    for (KindModule *module : configuredKinds()) {
        const KindFormat &format = *module->format;
        SCOPED_TRACE(format.name);
        const KindConfig *built = defaultOf(*module);
        ASSERT_NE(built, nullptr);
        std::vector<std::string> scenes = sceneNames(*built);
        ASSERT_FALSE(scenes.empty()) << "the default names no object";
        EXPECT_NE(scenes[0], "") << "the default's object has no scene";

        std::vector<writers::ObjectRecordDesc> objects(scenes.size());
        for (size_t i = 0; i < scenes.size(); i++)
            objects[i].sceneName = scenes[i];
        writers::Bytes objs;
        writers::writeObjectChunk(objs, objects);
        std::vector<uint8_t> file = writeKindConfigFile(format, built, objs, {});
        ASSERT_TRUE(writeBytes(kindFile(format.name, std::string("saved") + format.extension), file));

        const KindConfig *loaded = static_cast<const KindConfig *>(loadKindConfigFile(*module, "saved"));
        ASSERT_NE(loaded, nullptr);
        for (uint32_t i = 0; i < format.fieldCount; i++) {
            const KindField &f = format.fields[i];
            if (isSlotChainField(f))
                continue;
            const uint8_t *got = reinterpret_cast<const uint8_t *>(loaded) + f.nativeOffset;
            const uint8_t *want = reinterpret_cast<const uint8_t *>(built) + f.nativeOffset;
            EXPECT_EQ(std::memcmp(got, want, f.nativeSize), 0) << f.name;
        }
        EXPECT_EQ(sceneNames(*loaded), scenes);
        deleteObjectSlots(loaded->tail.objectSlots, 0, 1);
    }
}

// An entity made with the default spawns with it, one node for each of
// its objects at the scale of 1, and, with no mind or motion of its own,
// stays in play where it stood after its spawn.
TEST_F(KindDefaults, AnEntityOfEachSpawnsWithItsObjectsAndStaysPut)
{
    for (KindModule *module : configuredKinds()) {
        const KindFormat &format = *module->format;
        SCOPED_TRACE(format.name);
        const KindConfig *built = defaultOf(*module);
        ASSERT_NE(built, nullptr);
        Entity *e = makeWithDefault(level, (uint8_t)format.id);
        ASSERT_NE(e, nullptr);
        e->position = Vec4{100, 200, 300, 1};
        e->spawn();
        ASSERT_TRUE(isEntityActive(e));
        EXPECT_EQ(e->config, built);
        int nodes = 0;
        while (getNodeSlot(e->nodeChain, nodes) != nullptr)
            nodes++;
        EXPECT_EQ(nodes, built->tail.objectSlotCount);
        for (int axis = 0; axis < 3; axis++)
            EXPECT_EQ(unpackFloatSM(e->scale[axis]), 1.0f) << axis;

        Vec4 spawned = e->position;
        for (int i = 0; i < 600; i++)
            step();
        ASSERT_TRUE(isEntityActive(e));
        EXPECT_EQ(e->position.x, spawned.x);
        EXPECT_EQ(e->position.y, spawned.y);
        EXPECT_EQ(e->position.z, spawned.z);
        killEntity(e);
        compactEntityLists();
    }
}

} // namespace
