// The libraries' configuration records and their needs on this host, the
// arena's size, and each library's grant from it as start-up brings the
// library up.
#include "app/arena.h"
#include "app/neighbours.h"
#include "app/startup.h"
#include "app/startup_local.h"
#include "console/console.h"

// Filled by setEngineDefaults. Each reserve or start function then reads its library's record and
// need from here, and writes the granted block and size back into that record before starting the
// library.
LibraryConfigs libraryConfigs;

// Exists only to derive the level manager's need. computeLevelManagerArena stores 0 in size, so
// levelNeed is 0 and the level grant is all budget.
LevelManagerCounts defaultLevelCounts(void)
{
    LevelManagerCounts counts = {4096, 1024, 0, 0, 1024, 0x40000, 2, 25600, 0, 0, 0, nullptr};
    computeLevelManagerArena(&counts);
    return counts;
}

// The grant is the larger of the two, so a library whose sizing call asks for more than its budget
// still gets all it asked for. For example, a 1 MiB budget and a 1.5 MiB need give a 1.5 MiB
// grant.
uint32_t grantOf(uint32_t budget, uint32_t need)
{
    return need > budget ? need : budget;
}

// A library's need from the size its sizing call stored: none when that
// size is not positive.
static uint32_t needOf(int32_t memorySize)
{
    // A negative size from a failed or empty sizing call becomes a need of 0, so the grant falls
    // back to the budget.
    return memorySize > 0 ? (uint32_t)memorySize : 0;
}

// setDefaultBudgets must run first because the entity record reads arenaBudgets.sound. The raster
// record is filled before the engine record, whose list, bitmap, texture unit and shadow map
// limits copy the raster's so the two libraries agree.
void setEngineDefaults(void)
{
    LibraryConfigs &c = libraryConfigs;
    setDefaultBudgets(&arenaBudgets);

    c.picture = PicLibConfig{};
    c.picture.maxWidth = 1024;
    c.picture.maxHeight = 1024;
    c.picture.maxBytesPerPixel = 4;
    picComputeMemorySize(&c.picture);
    c.pictureNeed = needOf(c.picture.memorySize);

    c.fileSystem = ZnFsConfig{};
    c.fileSystem.directoryEntries = 1024;
    c.fileSystem.archiveCount = 1;
    c.fileSystem.archiveCapacity0 = 1024;
    c.fileSystem.archiveCapacity1 = 0;
    c.fileSystem.nameLength = 95;
    znFsComputeSize(&c.fileSystem);
    c.fileSystemNeed = needOf(c.fileSystem.memorySize);

    c.raster = RasterConfig{};
    c.raster.textures = 48;
    c.raster.textureUnits = 2;
    c.raster.shadowMaps = 0;
    c.raster.vertexMemory = 2252800;
    c.raster.lists = 400;
    znRasterMemorySize(&c.raster);
    c.rasterNeed = needOf(c.raster.memorySize);

    c.engine = ZnEngineConfig{};
    c.engine.maxScenes = 192;
    c.engine.maxObjects = 14000;
    c.engine.maxLights = 8;
    c.engine.maxLightSets = 256;
    c.engine.maxSequences = 16;
    c.engine.maxKeyframes = 64;
    c.engine.keyMemorySize = 4096;
    c.engine.vertexMemorySize = 2252800;
    c.engine.maxMaterials = 64;
    c.engine.maxLists = c.raster.lists;
    c.engine.maxBitmaps = c.raster.textures;
    c.engine.maxTextureUnits = c.raster.textureUnits;
    c.engine.shadowMapsPerLight = c.raster.shadowMaps;
    c.engine.renderItemMemorySize = 131072;
    c.engine.lightListMemorySize = 131072;
    c.engine.maxChainedMaterials = 128;
    c.engine.maxChainedChannels = 64;
    c.engine.maxChainedSequences = 16;
    c.engine.maxPasses = 0;
    znClampConfig(&c.engine);
    c.engineNeed = needOf(c.engine.memorySize);

    setEntityLibDefaults(&c.entity);
    c.entity.soundBytes = arenaBudgets.sound;
    // Sizing works on a copy, so c.entity is not altered by sizeEntityLibStage1. The stage-two
    // need stays 0 until startEntityStage2 sizes that stage at the arena cursor.
    EntityLibConfig sizing = c.entity;
    sizeEntityLibStage1(&sizing);
    c.entityStage1Need = sizing.stage1Size;
    c.entityStage2Need = 0;

    c.levelNeed = defaultLevelCounts().size;
}

namespace grants {

namespace {

// Room left in the arena for needs known only once the kinds registered.
constexpr uint64_t ARENA_SLACK = 4u << 20;

// Takes a library's grant from the arena; nullptr (with the message) when
// the arena cannot hold it.
uint8_t *takeGrant(const char *function, uint32_t budget, uint32_t need)
{
    uint8_t *block = arenaTake(grantOf(budget, need));
    if (!block)
        fatalNotEnoughMemory(function);
    return block;
}

} // namespace

// Only reports the failure; each caller returns 0 itself.
void fatalNotEnoughMemory(const char *function)
{
    consoleReport("\nfatal error:(%s) not enough memory!\n", function);
}

// The arena total, matching the grants that the reserve and start functions will compute, plus the
// sound budget and ARENA_SLACK. The picture term always equals pictureNeed: the budget is first
// lowered to the need when smaller, and grantOf then yields the need. Stage two is counted at its
// budget alone because its need is unknown here.
uint64_t arenaNeed(void)
{
    const LibraryConfigs &c = libraryConfigs;
    // Summed in 64 bits so that a large raster budget plus texture memory cannot wrap.
    uint64_t rasterBudget = (uint64_t)arenaBudgets.raster + arenaBudgets.textureMemory;
    uint32_t pictureBudget = c.pictureNeed < arenaBudgets.picture ? c.pictureNeed : arenaBudgets.picture;
    return (uint64_t)grantOf(pictureBudget, c.pictureNeed) + (rasterBudget > c.rasterNeed ? rasterBudget : c.rasterNeed) +
           grantOf(arenaBudgets.fileSystem, c.fileSystemNeed) + grantOf(arenaBudgets.engine, c.engineNeed) +
           grantOf(arenaBudgets.entityStage1, c.entityStage1Need) + grantOf(arenaBudgets.entityStage2, 0) +
           grantOf(arenaBudgets.levelManager, c.levelNeed) + arenaBudgets.sound + ARENA_SLACK;
}

// Lowers arenaBudgets.picture for good, so afterwards the picture grant equals the need. For
// example, an 8 MiB budget and a 4 MiB need become a 4 MiB budget and a 4 MiB grant.
int reservePictureMemory(void)
{
    PicLibConfig &config = libraryConfigs.picture;
    // The picture library works in a smaller block when its need is less.
    if (libraryConfigs.pictureNeed < arenaBudgets.picture)
        arenaBudgets.picture = libraryConfigs.pictureNeed;
    uint32_t grant = grantOf(arenaBudgets.picture, libraryConfigs.pictureNeed);
    config.memoryBase = takeGrant("reservePictureMemory", arenaBudgets.picture, libraryConfigs.pictureNeed);
    if (!config.memoryBase)
        return 0;
    // memorySize is written only once a block exists; picInit receives both the base and the size.
    config.memorySize = (int32_t)grant;
    arenaMarkGrant("Picture library");
    return picInit(&config);
}

int reserveRasterMemory(void)
{
    RasterConfig &config = libraryConfigs.raster;
    uint64_t budget = (uint64_t)arenaBudgets.raster + arenaBudgets.textureMemory;
    uint64_t grant = budget > libraryConfigs.rasterNeed ? budget : libraryConfigs.rasterNeed;
    // memorySize is int32_t, so a grant above 0x7FFFFFFF cannot be described to the rasteriser and
    // is refused before anything is taken.
    if (grant > 0x7FFFFFFF) {
        fatalNotEnoughMemory("reserveRasterMemory");
        return 0;
    }
    uint8_t *block = arenaTake(grant);
    if (!block) {
        fatalNotEnoughMemory("reserveRasterMemory");
        return 0;
    }
    config.memoryBase = block;
    config.memorySize = (int32_t)grant;
    arenaMarkGrant("Rasterisation library");
    if (!znRasterInit(&config)) {
        consoleReport("\nfatal error:(reserveRasterMemory) the rasteriser did not start!\n");
        return 0;
    }
    return 1;
}

int reserveFileSystemMemory(void)
{
    ZnFsConfig &config = libraryConfigs.fileSystem;
    uint8_t *block = takeGrant("reserveFileSystemMemory", arenaBudgets.fileSystem, libraryConfigs.fileSystemNeed);
    if (!block)
        return 0;
    config.memoryBlock = block;
    // Recomputed with the same grantOf call as takeGrant, so the size stated matches the block's
    // length.
    config.memorySize = (int32_t)grantOf(arenaBudgets.fileSystem, libraryConfigs.fileSystemNeed);
    arenaMarkGrant("ZnFileSystem library");
    if (!znFsInit(&config)) {
        consoleReport("\nfatal error:(reserveFileSystemMemory) the file system did not start!\n");
        return 0;
    }
    return 1;
}

int reserve3DEngineMemory(void)
{
    ZnEngineConfig &config = libraryConfigs.engine;
    // memorySize keeps the value that znClampConfig stored in setEngineDefaults. znClampConfig
    // runs again with the block set, and a failure there or in znInit returns 0.
    uint8_t *block = takeGrant("reserve3DEngineMemory", arenaBudgets.engine, libraryConfigs.engineNeed);
    if (!block)
        return 0;
    config.memoryBlock = block;
    arenaMarkGrant("3D engine library");
    if (!znClampConfig(&config) || !znInit(&config)) {
        consoleReport("\nfatal error:(reserve3DEngineMemory) the 3D engine did not start!\n");
        return 0;
    }
    return 1;
}

// A stage of the entity library, started at the arena's cursor: it sizes
// itself there, its grant must fit in the room the arena has left, and it
// moves the cursor past what it took.
static int startEntityStage(int (*size)(EntityLibConfig *), int (*init)(EntityLibConfig *, uint32_t, uint8_t **),
                            uint32_t EntityLibConfig::*stageSize, uint32_t budget, uint32_t *need,
                            const char *function, const char *grantName)
{
    // The stage is told its base before sizing so it can size itself where it will live. Its need
    // is written back into libraryConfigs. The room check uses the grant, but init receives only
    // the budget and advances the cursor itself rather than going through arenaTake.
    EntityLibConfig &config = libraryConfigs.entity;
    config.arena = arenaCursor();
    size(&config);
    *need = config.*stageSize;
    uint32_t grant = grantOf(budget, *need);
    if (grant > arenaSize() - arenaUsed()) {
        fatalNotEnoughMemory(function);
        return 0;
    }
    uint8_t *cursor = arenaCursor();
    if (!init(&config, budget, &cursor) || !arenaSetCursor(cursor)) {
        consoleReport("\nfatal error:(%s) the entity library did not start!\n", function);
        return 0;
    }
    arenaMarkGrant(grantName);
    return 1;
}

int startEntityStage1(void)
{
    return startEntityStage(sizeEntityLibStage1, initEntityLibStage1, &EntityLibConfig::stage1Size,
                            arenaBudgets.entityStage1, &libraryConfigs.entityStage1Need, "initEntityLibStage1",
                            "Entity engine library(globals)");
}

int startEntityStage2(void)
{
    return startEntityStage(sizeEntityLibStage2, initEntityLibStage2, &EntityLibConfig::stage2Size,
                            arenaBudgets.entityStage2, &libraryConfigs.entityStage2Need, "initEntityLibStage2",
                            "Entity engine library(locals)");
}

int initLevelManager(void)
{
    // currentLevel must already point at the level object; it is dereferenced without a check.
    LevelManagerCounts &counts = currentLevel->levelCounts;
    uint8_t *block = takeGrant("initLevelManager", arenaBudgets.levelManager, libraryConfigs.levelNeed);
    if (!block)
        return 0;
    // A copy of the current counts with base and size replaced by the grant. setLevelManagerCounts
    // and createLevelManager both store this request in the level.
    LevelManagerCounts request = counts;
    request.base = block;
    request.size = grantOf(arenaBudgets.levelManager, libraryConfigs.levelNeed);
    arenaMarkGrant("Level manager");
    setLevelManagerCounts(currentLevel, &request);
    createLevelManager(currentLevel, &request);
    return 1;
}

} // namespace grants
