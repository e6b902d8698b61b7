// Kind configuration files: the first byte names the kind (its id), the
// rest is the file, read from the kind's folder by the kind's own loader
// as a configuration slot reads it. Every kind registered at start-up is
// reached, so new kinds are fuzzed as they land; the slot chains a loaded
// record took are given back.
#include "entity/entity_lib.h"
#include "entity/slot_pool.h"
#include "fuzz/harness.h"
#include "kinds/kind_template.h"
#include "kinds/kinds_fixture.h"
#include "support/temp_dir.h"

namespace {

struct KindHarness : kindstest::GameLibs {
    std::string inputPath(const KindFormat &format) const
    {
        return kindFile(format.name, std::string("in") + format.extension);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto &harness = fuzz::startedHarness<KindHarness>();
    if (size < 1)
        return 0;
    KindModule *module = findKindModule(data[0] % (KIND_CURSOR + 1));
    if (module == nullptr || module->format == nullptr)
        return 0;
    if (!testsupport::writeFile(harness.inputPath(*module->format), data + 1, size - 1))
        return 0;
    // The kind's registered loader, with the kind's own load steps.
    const KindConfig *loaded = static_cast<const KindConfig *>(findKind(module->format->id)->loadConfig("in"));
    if (loaded != nullptr) {
        if (loaded->tail.objectSlots >= 0)
            deleteObjectSlots(loaded->tail.objectSlots, 0, 1); // the whole chain
        if (loaded->tail.entitySlots >= 0)
            deleteEntitySlots(loaded->tail.entitySlots, 0, 1);
    }
    return 0;
}
