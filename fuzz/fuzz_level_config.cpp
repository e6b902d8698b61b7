// Level configurations (".level", record versions 256 to 259 and their
// 'OBJS' and 'ENTI' chunks), read from the level kind's folder as the
// configuration slots read them. The library starts afresh for each input.
#include <sys/stat.h>

#include "entity/entity_fixture.h"
#include "fs/filesystem.h"
#include "fuzz/harness.h"
#include "level/level.h"
#include "level/level_config.h"

namespace {

struct ConfigHarness : entitytest::EntityLibTest {
    void SetUp() override
    {
        fuzz::startFileSystem();
        mkdir((fuzz::scratchFolder() + "entities").c_str(), 0755);
        mkdir((fuzz::scratchFolder() + "entities/level").c_str(), 0755);
        restart();
    }
    void restart()
    {
        EntityLibTest::SetUp();
        registerTestKind(4);
        registerLevelKind();
        runStage2();
        setDataFolder("entities/", DATA_FOLDER_ENTITIES);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto &harness = fuzz::startedHarness<ConfigHarness>();
    fuzz::writeInput("entities/level/in.level", data, size);
    loadLevelConfig("in");
    harness.restart();
    return 0;
}
