// make_data: builds the game's data set from the readable sources.
//
//   make_data SOURCES DATA ROOT
//
// Every source under SOURCES is compiled and the set checked; a problem
// prints "file:line: reason" and ends the build with status 1. The files
// the archive takes go under DATA (which the packer packs), the plain files
// the game reads beside the program (the SID tunes) into ROOT.
#include <cstdio>
#include <vector>

#include "controllers/controllers.h"
#include "data/gen/generator.h"
#include "entity/entity_lib.h"
#include "fs/crc.h"
#include "kinds/kinds.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_data SOURCES DATA ROOT\n");
        return 1;
    }
    crcInit();
    // The controller lists and the kinds, to resolve the controller names
    // the sources give.
    EntityLibConfig config{};
    setEntityLibDefaults(&config);
    std::vector<uint8_t> arena;
    if (sizeEntityLibStage1(&config))
        arena.assign(config.stage1Size, 0);
    uint8_t *cursor = arena.data();
    if (arena.empty() || !initEntityLibStage1(&config, 0, &cursor)) {
        std::fprintf(stderr, "make_data: cannot start the entity library\n");
        return 1;
    }
    registerAllControllers();
    registerEntityKinds();

    datagen::Diagnostics diag;
    std::vector<datagen::SourceFile> sources;
    datagen::DataSet set;
    if (datagen::readSources(argv[1], sources, diag) && datagen::buildDataSet(sources, set, diag))
        datagen::writeDataSet(set, argv[2], argv[3], diag);
    for (const std::string &e : diag.errors)
        std::fprintf(stderr, "%s\n", e.c_str());
    return diag.ok() ? 0 : 1;
}
