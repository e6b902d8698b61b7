// A level object with a small instance table over a fresh entity library
// whose test kinds stand for every placed kind, and data folders in a
// temporary directory.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/entity_fixture.h"
#include "level/instances.h"
#include "level/level.h"
#include "support/temp_dir.h"

namespace leveltest {

// Leaves the entity library initialised over storage that outlives the
// test, with no kinds, so later tests that step the level never reach the
// freed arenas of a finished fixture.
inline void parkEntityLibrary()
{
    static EntityLibConfig config;
    static std::vector<uint8_t> arena;
    setEntityLibDefaults(&config);
    if (!sizeEntityLibStage1(&config))
        return;
    arena.assign(config.stage1Size, 0);
    config.arena = arena.data();
    initEntityLibPools(&config);
}

class InstanceFixture : public entitytest::EntityLibTest {
protected:
    static constexpr int CAPACITY = 4096;

    void SetUp() override
    {
        EntityLibTest::SetUp();
        for (uint32_t id = 0; id <= 18; id++)
            if (id != KIND_LEVEL)
                registerTestKind(id);
        runStage2();
        level.reset(new LevelManager());
        table.assign(CAPACITY, InstanceRecord{});
        level->instanceTable = reinterpret_cast<uint8_t *>(table.data());
        level->maxInstances = CAPACITY;
        level->script.instancesInUse = 0;
        level->playerInstance[0] = level->playerInstance[1] = -1;
        level->entityChain = level->objectChain = level->nodeChain = -1;
        level->instance = -1;
        level->selectedInstance = -1;
        level->blocks.cellSize = 2.0f;
        currentLevel = level.get();
        setStartDirectory((dir.path() + "/").c_str());
        setDataFolder("", DATA_FOLDER_ROOT);
        for (const char *sub : {"levels/", "entities/", "demos/"})
            mkdir((dir.path() + "/" + sub).c_str(), 0755);
        setDataFolder("levels/", 0);
        setDataFolder("entities/", DATA_FOLDER_ENTITIES);
        setDataFolder("demos/", 9);
        for (int i = 0; i < CAPACITY; i++)
            clearInstance(i);
    }

    void TearDown() override
    {
        currentLevel = nullptr;
        setInstanceRecordingOps(nullptr);
        EntityLibTest::TearDown();
        parkEntityLibrary();
    }

    std::string levelsPath(const std::string &name) const { return dir.path() + "/levels/" + name; }

    // Defines instance i as a used, dormant record of kind at a position.
    InstanceRecord &define(int i, uint32_t kind, float x = 0, float y = 0, float z = 0)
    {
        if (level->script.instancesInUse <= i)
            level->script.instancesInUse = i + 1;
        setInstanceKind((int)kind, i);
        InstanceRecord &r = table[i];
        r.position[0] = r.startPosition[0] = x;
        r.position[1] = r.startPosition[1] = y;
        r.position[2] = r.startPosition[2] = z;
        r.position[3] = r.startPosition[3] = 1.0f;
        return r;
    }

    testsupport::TempDir dir;
    std::unique_ptr<LevelManager> level;
    std::vector<InstanceRecord> table;
};

} // namespace leveltest
