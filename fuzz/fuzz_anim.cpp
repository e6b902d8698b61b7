// Animation files (".znAnim"): their sequences loaded into a scene made for
// them, which is then unloaded.
#include "engine/anim_file.h"
#include "engine/engine_fixture.h"
#include "engine/scene.h"
#include "fuzz/harness.h"

namespace {

struct AnimHarness : enginetest::EngineTest {
    void SetUp() override
    {
        initMathTables();
        fuzz::startFileSystem();
        ZnEngineConfig c = enginetest::smallConfig();
        c.keyMemorySize = 1 << 14;
        c.maxKeyframes = 256;
        start(c);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::startedHarness<AnimHarness>();
    std::string path = fuzz::writeInput("in.znAnim", data, size);
    int scene = znNewScene();
    if (scene < 0)
        return 0;
    znLoadAnimFile(path.c_str(), scene, nullptr, nullptr);
    znUnloadScene(scene);
    return 0;
}
