// Animation mask files (".neur", versions 256 and 257), loaded into a mask
// slot and released again.
#include "entity/entity_fixture.h"
#include "entity/mask.h"
#include "fuzz/harness.h"

namespace {

struct MaskHarness : entitytest::EntityLibTest {
    void SetUp() override
    {
        EntityLibTest::SetUp();
        fuzz::startFileSystem();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::startedHarness<MaskHarness>();
    std::string path = fuzz::writeInput("in.neur", data, size);
    int16_t mask = loadMask(path.c_str());
    if (mask >= 0) {
        for (int i = 0; getMaskAnimationName(mask, i) != nullptr && i < 4096; i++) {
        }
        releaseMask(mask);
    }
    return 0;
}
