// Block sets (".blocks", versions 260 to 262): the descriptor, the groups
// and the two scene libraries of blocks and collision blocks, loaded into
// the level's block scenes as a level spawn loads them.
#include <memory>
#include <vector>

#include "engine/engine_fixture.h"
#include "engine/scene.h"
#include "fuzz/harness.h"
#include "level/block_sets.h"
#include "level/level.h"

namespace {

// Builds the engine, file system and null raster once, then wires the level to harness-owned
// storage so loadBlocks finds a block table, group descriptors and two block scenes to fill.
struct BlocksHarness : enginetest::EngineTest {
    void SetUp() override
    {
        initMathTables();
        fuzz::startFileSystem();
        fuzz::startNullRaster();
        ZnEngineConfig c = enginetest::smallConfig();
        c.maxScenes = 8;
        c.maxObjects = 4400;
        c.maxMaterials = 32;
        c.maxLists = 128;
        c.vertexMemorySize = 1 << 18;
        start(c);
        // The block table holds two slots per BLOCK_SLOTS, each starting as {0, -1}; the level
        // reads both vectors through raw byte pointers, so they must outlive every load.
        table.assign(2 * BLOCK_SLOTS, BlockSlot{0, -1});
        groups.assign(BLOCK_GROUPS, BlockGroup{});
        level->blockTable = reinterpret_cast<uint8_t *>(table.data());
        level->maxBlocks = 1024;
        level->blockDescTable = reinterpret_cast<uint8_t *>(groups.data());
        level->blockDescCount = BLOCK_GROUPS;
        level->blockScenes[0] = znNewScene();
        level->blockScenes[1] = znNewScene();
        currentLevel = level.get();
        // A third scene holds the "block_vide" object, marked top level and registered as the
        // block placeholder.
        int scene = znNewScene();
        int placeholder = makeSceneObject(scene, "block_vide");
        engineState.objects[placeholder].stateFlags |= ZN_OBJECT_TOP_LEVEL;
        setBlockPlaceholderObject(placeholder);
    }

    std::unique_ptr<LevelManager> level{new LevelManager()};
    std::vector<BlockSlot> table;
    std::vector<BlockGroup> groups;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::startedHarness<BlocksHarness>();
    fuzz::writeInput("in.blocks", data, size);
    // Takes the base name; "in.blocks" was written above.
    loadBlocks("in");
    resetBlocks();
    return 0;
}
