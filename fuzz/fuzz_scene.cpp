// Scene files (".znscene", versions 301 and 300): loaded into a new scene
// with its meshes, materials and sequences, then unloaded, so each input
// starts from empty pools.
#include "engine/engine_fixture.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "fuzz/harness.h"

namespace {

struct SceneHarness : enginetest::EngineTest {
    void SetUp() override
    {
        initMathTables();
        fuzz::startFileSystem();
        fuzz::startNullRaster();
        ZnEngineConfig c = enginetest::smallConfig();
        c.maxObjects = 256;
        c.maxLists = 128;
        c.vertexMemorySize = 1 << 18;
        c.keyMemorySize = 1 << 14;
        c.maxKeyframes = 256;
        start(c);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::startedHarness<SceneHarness>();
    std::string path = fuzz::writeInput("in.znscene", data, size);
    int scene = znLoadSceneFile(path.c_str(), nullptr, nullptr, 1);
    if (scene >= 0)
        znUnloadScene(scene);
    return 0;
}
