// Kind-file chunks: 'OBJS' (with its nested 'ANMS' and 'CTRL') and 'ENTI'.
// The first byte picks the reader; the slots a chunk took are given back
// so every input starts from empty pools.
#include "entity/entity_fixture.h"
#include "entity/kind_chunks.h"
#include "entity/slot_pool.h"
#include "fs/filesystem.h"
#include "fuzz/harness.h"

namespace {

int envFuzz(Entity *, NodeSlot *, void *) { return 0; }

struct ChunkHarness : entitytest::EntityLibTest {
    void SetUp() override
    {
        EntityLibTest::SetUp();
        fuzz::startFileSystem();
        registerController(envFuzz, "ENV_FUZZ", CTRL_ENV);
    }
    // Fresh pools for the next input.
    void restart()
    {
        startLibrary();
        registerController(envFuzz, "ENV_FUZZ", CTRL_ENV);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto &harness = fuzz::startedHarness<ChunkHarness>();
    if (size < 1)
        return 0;
    static int (*const readers[])(ZnFile *) = {readObjectSlots, readAnimSlots, readCtrlSlots, readEntitySlots};
    std::string path = fuzz::writeInput("chunk.bin", data + 1, size - 1);
    ZnFile *file = znFileOpen(path.c_str());
    if (file == nullptr)
        return 0;
    readers[data[0] % 4](file);
    znFileClose(file);
    harness.restart();
    return 0;
}
