// The game's libraries started as the program starts them, with the pool
// sizes it gives them (setEngineDefaults), on a window under the virtual
// display, and the data set built from the sources in data/src packed into
// an archive and mounted as the program mounts its own; its plain files
// (the SID tunes) lie in the data root. Sound runs on the fake device.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/arena.h"
#include "app/startup.h"
#include "controllers/controllers.h"
#include "data/gen/checker.h"
#include "data/gen/generator.h"
#include "engine/engine.h"
#include "entity/entity.h"
#include "entity/entity_lib.h"
#include "entity/entity_seams.h"
#include "entity/object_resources.h"
#include "entity/shape_pairs.h"
#include "fs/archive.h"
#include "fs/archive_builder.h"
#include "fs/crc.h"
#include "fs/filesystem.h"
#include "kinds/kinds.h"
#include "kinds/kinds_fixture.h"
#include "level/level.h"
#include "platform/math_tables.h"
#include "port/glfw2.h"
#include "port/sound_device.h"
#include "raster/raster.h"
#include "sound/sample_bank.h"
#include "sound/sid_renderer.h"
#include "sound/sound_layer.h"
#include "support/patient_connection.h"
#include "support/temp_dir.h"

namespace datatest {

// Everything the libraries printed since the fixture started.
inline std::string printed;
inline void capturePrint(const char *text)
{
    printed += text;
}

// The level music rendered by the game's own SID player for at most two
// seconds instead of the tune's full length: every level and music holder
// still loads its tune through the real render, without minutes of
// emulation under the sanitizers.
inline int shortSidRender(int argc, char **argv)
{
    for (int i = 0; i < argc; ++i)
        if (argv[i][0] == '-' && argv[i][1] == 't' && std::atoi(argv[i] + 2) > 2)
            std::snprintf(argv[i], 4, "-t2");
    return sidConsoleMain(argc, argv);
}

// The data set, built once per test program, after the first fixture has
// registered the controller lists and kinds it resolves names against.
struct BuiltSet {
    datagen::DataSet set;
    datagen::Diagnostics diag;
    bool built = false;
};

inline BuiltSet &builtSet()
{
    static BuiltSet b;
    if (!b.built) {
        b.built = true;
        std::vector<datagen::SourceFile> sources;
        if (datagen::readSources(DROVEK_SOURCE_DIR "/data/src", sources, b.diag))
            datagen::buildDataSet(sources, b.set, b.diag);
    }
    return b;
}

class GeneratedSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        printed.clear();
        setEngineDefaults();
        LibraryConfigs &c = libraryConfigs;
        crcInit();
        initMathTables();
        initCollisionTables();
        registerEngineShapeTests();

        fs = c.fileSystem;
        fsBlock.assign((size_t)fs.memorySize, 0);
        fs.memoryBlock = fsBlock.data();
        ASSERT_EQ(znFsInit(&fs), 1);
        picture = c.picture;
        pictureBlock.assign((size_t)picture.memorySize, 0);
        picture.memoryBase = pictureBlock.data();
        ASSERT_EQ(picInit(&picture), 1);

        ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
        raster = c.raster;
        setDefaultBudgets(&arenaBudgets);
        raster.memorySize = (int32_t)std::max<uint64_t>(c.rasterNeed, (uint64_t)arenaBudgets.raster +
                                                                          arenaBudgets.textureMemory);
        rasterBlock.assign((size_t)raster.memorySize, 0);
        raster.memoryBase = rasterBlock.data();
        ASSERT_EQ(znRasterInit(&raster), 1);
        ASSERT_EQ(znSetVideoMode(320, 240, 32, 0, 0), 1);
        engine = c.engine;
        engineBlock.assign((size_t)engine.memorySize, 0);
        engine.memoryBlock = engineBlock.data();
        ASSERT_EQ(znInit(&engine), 1);

        soundFakeReset();
        soundSelectBackend(SOUND_BACKEND_FAKE);
        ASSERT_EQ(initSoundSystem(44100, 0, 1, 0, 0, 64, 16), 1);

        // The entity library with the program's seams (its messages caught
        // here), its controllers and kinds.
        connectEntitySeams();
        setEntityPrintFn(capturePrint);
        entity = c.entity;
        ASSERT_TRUE(sizeEntityLibStage1(&entity));
        stage1.assign(entity.stage1Size, 0);
        uint8_t *cursor = stage1.data();
        ASSERT_TRUE(initEntityLibStage1(&entity, 0, &cursor));
        setStartDirectory((dir.path() + "/").c_str());
        setDataFolder("", DATA_FOLDER_ROOT);
        setDefaultDataFolders();
        setSampleRootFolder(getDataFolder(DATA_FOLDER_ROOT, 1));
        SidRenderer shortRender{shortSidRender, sidCaptureBuffer, SID_CAPTURE_CAPACITY, &sidCaptureBytes,
                                &sidRenderFinished, releaseSidCapture};
        setSidRenderer(&shortRender);
        registerAllControllers();
        registerEntityKinds();

        mountData();

        ASSERT_TRUE(sizeEntityLibStage2(&entity));
        stage2.assign(entity.stage2Size, 0);
        cursor = stage2.data();
        ASSERT_TRUE(initEntityLibStage2(&entity, 0, &cursor));

        level = kindstest::createTestRootLevel(defaultLevelCounts(), levelBlock);
        ASSERT_NE(level, nullptr);
    }

    void TearDown() override
    {
        destroyAllEntities();
        currentLevel = nullptr;
        setEntityPrintFn(nullptr);
        znShutdown();
        znRasterShutdown();
        glfwCloseWindow();
        shutdownSoundSystem();
        soundSelectBackend(SOUND_BACKEND_AUTO);
        SidRenderer fullRender{sidConsoleMain, sidCaptureBuffer, SID_CAPTURE_CAPACITY, &sidCaptureBytes,
                               &sidRenderFinished, releaseSidCapture};
        setSidRenderer(&fullRender);
        znUnmountArchives();
        kindstest::parkEntityLibrary();
    }

    // The set written out, its archive members packed and mounted.
    void mountData()
    {
        BuiltSet &b = builtSet();
        ASSERT_TRUE(b.diag.ok()) << b.diag.errors.front();
        std::string data = dir.path() + "/generated";
        ASSERT_TRUE(datagen::writeDataSet(b.set, data, dir.path(), b.diag));
        std::string archive = dir.path() + "/drovek.data";
        ASSERT_EQ(packCreate(archive.c_str(), datagen::ARCHIVE_MEMBERS_MAX), 1);
        for (const auto &entry : std::filesystem::recursive_directory_iterator(data))
            if (entry.is_directory())
                packAddDirectory(entry.path().c_str(), archive.c_str());
        ASSERT_EQ(znMountArchive(archive.c_str()), 1);
        for (int folder = 0; folder < 10; folder++)
            std::filesystem::create_directories(dataPath(folder, ""));
    }

    const datagen::DataSet &set() const { return builtSet().set; }

    // A plain file in data folder `folder` (0..9) of the data root.
    std::string dataPath(int folder, const std::string &name) const
    {
        return dir.path() + "/" + DEFAULT_DATA_FOLDERS[folder] + name;
    }

    testsupport::TempDir dir;
    // The libraries may keep the address of their configuration record.
    ZnFsConfig fs{};
    PicLibConfig picture{};
    RasterConfig raster{};
    ZnEngineConfig engine{};
    EntityLibConfig entity{};
    std::vector<uint8_t> fsBlock, pictureBlock, rasterBlock, engineBlock, stage1, stage2, levelBlock;
    LevelManager *level = nullptr;
};

} // namespace datatest
