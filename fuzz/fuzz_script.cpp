// Instance scripts (".script", versions up to 269 and the older records
// converted) into a level's instance table over test kinds.
#include "fuzz/harness.h"
#include "level/instance_fixture.h"
#include "level/instance_script.h"
#include "support/temp_dir.h"

namespace {

struct ScriptHarness : leveltest::InstanceFixture {
    void SetUp() override
    {
        fuzz::startFileSystem();
        InstanceFixture::SetUp();
    }
    std::string inputPath() const { return levelsPath("in.script"); }
    void clearTable()
    {
        for (int i = 0; i < CAPACITY; i++)
            clearInstance(i);
        level->script.instancesInUse = 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto &harness = fuzz::startedHarness<ScriptHarness>();
    if (!testsupport::writeFile(harness.inputPath(), data, size))
        return 0;
    loadScript("in");
    harness.clearTable();
    return 0;
}
