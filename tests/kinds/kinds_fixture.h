// The game's libraries started as the program starts them, without a
// window: the 3D engine's pools, the file system, the entity library with
// every controller list and kind registered and every default
// configuration acquired, and the root level over its own arena, with the
// data folders in a temporary directory. Kind and controller tests build
// their files there with the project's writers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "controllers/controllers.h"
#include "engine/engine.h"
#include "entity/config_slot.h"
#include "entity/controller.h"
#include "entity/entity.h"
#include "entity/entity_lib.h"
#include "entity/entity_seams.h"
#include "entity/kind_file_writer.h"
#include "entity/shape_pairs.h"
#include "entity/slot_pool.h"
#include "fs/crc.h"
#include "fs/filesystem.h"
#include "kinds/kind_template.h"
#include "kinds/kinds.h"
#include "level/instances.h"
#include "level/level.h"
#include "platform/math_tables.h"
#include "support/temp_dir.h"

namespace kindstest {

// Everything the entity library printed since the fixture started.
inline std::string printed;
inline void capturePrint(const char *text)
{
    printed += text;
}

// A node slot of no object, scene or mask, at a frame of an animation of
// `length` frames: what the animation controllers are handed.
inline NodeSlot detachedNode(uint16_t frame, uint16_t length)
{
    NodeSlot n{};
    n.object = n.object2 = n.auxObject = -1;
    n.scene = n.mask = n.animChain = -1;
    n.frame = frame;
    n.length = length;
    return n;
}

// The root level, created as the start-up creates it, over an arena of
// the counts' size; the current level. nullptr when a step fails.
inline LevelManager *createTestRootLevel(LevelManagerCounts counts, std::vector<uint8_t> &arena)
{
    Entity *root = createEntity(KIND_LEVEL, nullptr, 0);
    if (root == nullptr)
        return nullptr;
    LevelManager *level = static_cast<LevelManager *>(root);
    level->level = level;
    level->parent = level;
    level->flags &= ~ENTITY_FLAG_PARENT_MODE;
    level->configSlot = -1;
    currentLevel = level;
    computeLevelManagerArena(&counts);
    arena.assign(counts.size, 0);
    counts.base = arena.data();
    LevelManagerCounts request = counts;
    if (setLevelManagerCounts(level, &request) != 1 || createLevelManager(level, &counts) != 1)
        return nullptr;
    setLevelDefaults(level);
    return level;
}

// Leaves the entity library initialised over storage that outlives the
// test, with no kinds, so nothing reaches the test's freed arenas.
inline void parkEntityLibrary()
{
    static EntityLibConfig parked;
    static std::vector<uint8_t> parkedArena;
    setEntityLibDefaults(&parked);
    if (sizeEntityLibStage1(&parked)) {
        parkedArena.assign(parked.stage1Size, 0);
        parked.arena = parkedArena.data();
        initEntityLibPools(&parked);
    }
}

class GameLibs : public ::testing::Test {
protected:
    void SetUp() override
    {
        printed.clear();
        crcInit();
        initMathTables();
        initCollisionTables();
        registerEngineShapeTests();

        ZnEngineConfig engine{};
        engine.maxScenes = 192;
        engine.maxObjects = 4000;
        engine.maxLights = 8;
        engine.maxLightSets = 64;
        engine.maxSequences = 16;
        engine.maxKeyframes = 64;
        engine.keyMemorySize = 4096;
        engine.vertexMemorySize = 1 << 18;
        engine.maxMaterials = 64;
        engine.maxLists = 64;
        engine.maxBitmaps = 48;
        engine.maxTextureUnits = 2;
        engine.renderItemMemorySize = 1 << 14;
        engine.lightListMemorySize = 1 << 14;
        engine.maxChainedMaterials = 64;
        engine.maxChainedChannels = 64;
        engine.maxChainedSequences = 16;
        ASSERT_EQ(znClampConfig(&engine), 1);
        engineBlock.assign((size_t)engine.memorySize, 0);
        engine.memoryBlock = engineBlock.data();
        ASSERT_EQ(znInit(&engine), 1);

        ZnFsConfig fs{256, 2, 1024, 64, 95, 0, nullptr};
        ASSERT_EQ(znFsComputeSize(&fs), 1);
        fsBlock.assign((size_t)fs.memorySize, 0);
        fs.memoryBlock = fsBlock.data();
        ASSERT_EQ(znFsInit(&fs), 1);

        setEntityPrintFn(capturePrint);
        setEntityLibDefaults(&config);
        ASSERT_TRUE(sizeEntityLibStage1(&config));
        arena1.assign(config.stage1Size, 0);
        uint8_t *cursor = arena1.data();
        ASSERT_TRUE(initEntityLibStage1(&config, 0, &cursor));
        setStartDirectory((dir.path() + "/").c_str());
        setDataFolder("", DATA_FOLDER_ROOT);
        setDefaultDataFolders();
        makeDataFolders();

        registerAllControllers();
        registerEntityKinds();
        prepareData();
        ASSERT_TRUE(sizeEntityLibStage2(&config));
        arena2.assign(config.stage2Size, 0);
        cursor = arena2.data();
        ASSERT_TRUE(initEntityLibStage2(&config, 0, &cursor));

        LevelManagerCounts counts = {4096, 1024, 0, 0, 1024, 0x40000, 2, 25600, 0, 0, 0, nullptr};
        level = createTestRootLevel(counts, levelArena);
        ASSERT_NE(level, nullptr);
        for (int i = 0; i < 4096; i++)
            clearInstance(i);
        printed.clear();
    }

    void TearDown() override
    {
        destroyAllEntities();
        currentLevel = nullptr;
        setEntityPrintFn(nullptr);
        znShutdown();
        parkEntityLibrary();
    }

    // Called between kind registration and the default configurations: a
    // test writes its "defaultConfig" files here.
    virtual void prepareData() {}

    void makeDataFolders()
    {
        for (int folder = 0; folder < 10; folder++)
            std::filesystem::create_directories(dataPath(folder, ""));
        std::string entities = dataPath(DATA_FOLDER_ENTITIES, "");
        for (const char *kind : {"character", "camera", "background", "checkpoint", "setting", "light", "bonus",
                                 "projectile", "explosion", "smoke", "fire", "grenade", "hit", "missile", "boss",
                                 "scroll", "craft", "level", "cursor"})
            std::filesystem::create_directories(entities + kind);
    }

    // A file in data folder `folder` (0..9) of the temporary data root.
    std::string dataPath(int folder, const std::string &name) const
    {
        return dir.path() + "/" + DEFAULT_DATA_FOLDERS[folder] + name;
    }

    // The path of a kind configuration file in the entity folder.
    std::string kindFile(const char *kind, const std::string &name) const
    {
        return dataPath(DATA_FOLDER_ENTITIES, std::string(kind) + "/" + name);
    }

    bool writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) const
    {
        return testsupport::writeFile(path, bytes.data(), bytes.size());
    }

    // Defines instance i as a used, dormant record of a kind at a position.
    InstanceRecord &define(int i, uint32_t kind, float x = 0, float y = 0, float z = 0)
    {
        if (level->script.instancesInUse <= i)
            level->script.instancesInUse = i + 1;
        setInstanceKind((int)kind, i);
        InstanceRecord &r = *instanceRecordAt(i);
        r.position[0] = r.startPosition[0] = x;
        r.position[1] = r.startPosition[1] = y;
        r.position[2] = r.startPosition[2] = z;
        r.position[3] = r.startPosition[3] = 1.0f;
        return r;
    }

    testsupport::TempDir dir;
    EntityLibConfig config{};
    std::vector<uint8_t> engineBlock, fsBlock, arena1, arena2, levelArena;
    LevelManager *level = nullptr;
};

} // namespace kindstest
