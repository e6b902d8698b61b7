// The "g_stats" listing: the arena's budgets, what each library uses of
// them on this host, the rasteriser's and the engine's parameters, the
// mixer and the machine.
#include "app/arena.h"
#include "app/game_commands.h"
#include "app/game_commands_local.h"
#include "app/neighbours.h"
#include "app/startup.h"
#include "console/console.h"
#include "engine/engine.h"
#include "platform/sysinfo.h"
#include "raster/raster.h"
#include "sound/sound_layer.h"

#include <mikmod.h>

#include <cstring>

namespace {

// Whole kilobytes, rounded down: 1536 bytes give 1, and 1023 bytes give 0.
int kb(uint64_t bytes)
{
    return (int)(bytes / 1024);
}

// Usage in hundredths of the maximum, rounded down. A maximum of 0 gives 0, so there is no
// division by zero. For example, 3 used of 8 gives 300/8 = 37.
unsigned hundredths(uint64_t used, uint64_t max)
{
    return max ? (unsigned)(used * 100 / max) : 0u;
}

// Prints one pool row in two calls: the format takes the size and the used count, then the tail
// takes used as a share of max. Callers whose used figure is in KB pass a max in KB too. A caller
// can pass a tail with more tabs to line up its column.
void printPool(const char *format, int sizeKb, int used, uint64_t max, const char *tail = "\t(%u/100)\n")
{
    consolePrintf(format, sizeKb, used);
    consolePrintf(tail, hundredths((uint64_t)used, max));
}

} // namespace

void printGameStats(void)
{
    // The first section lists the arena's budgets as start-up set them; the second lists what each
    // library's configuration asks for now.
    const ArenaBudgets &b = arenaBudgets;
    const LibraryConfigs &c = libraryConfigs;
    // The header is the total of all budgets from sumBudgets, in KB.
    consolePrintf("game memory size:\t\t\t%d KBytes\n", kb(sumBudgets(&b)));
    consolePrintf("Memory details:\n\n");
    consolePrintf("- reserved - :\n\n");
    consolePrintf("Picture library:\t\t\t%d Kbytes\n", kb(b.picture));
    consolePrintf("ZnFileSystem library:\t\t\t%d Kbytes\n", kb(b.fileSystem));
    consolePrintf("Rasterisation library:\t\t\t%d Kbytes\n", kb(b.raster));
    consolePrintf("3D engine library:\t\t\t%d Kbytes\n", kb(b.engine));
    consolePrintf("Entity engine library(globals):\t\t%d Kbytes\n", kb(b.entityStage1));
    consolePrintf("Entity engine library(locals):\t\t%d Kbytes\n", kb(b.entityStage2));
    consolePrintf("Level manager:\t\t\t\t%d Kbytes\n", kb(b.levelManager));
    consolePrintf("Sound library:\t\t\t\t%d Kbytes\n", kb(b.sound));
    consolePrintf("\n");

    consolePrintf("- currently used - :\n\n");
    consolePrintf("Picture library:\t\t\t%d Kbytes\n", kb(c.pictureNeed));
    consolePrintf("ZnFileSystem library:\t\t\t%d Kbytes\n", kb(c.fileSystemNeed));
    consolePrintf("Rasterisation library:\t\t\t%d Kbytes\n", kb(c.rasterNeed));

    // Each info struct is zeroed before its getter runs, so any field the getter does not write
    // prints as 0.
    ZnEngineInfo engine;
    memset(&engine, 0, sizeof(engine));
    znGetEngineInfo(&engine);
    RasterInfo raster;
    memset(&raster, 0, sizeof(raster));
    znGetRasterInfo(&raster);
    // A negative memory size shows as 0 KB. The same clamp guards the other signed sizes below
    // before they are widened to 64 bits.
    consolePrintf("\n3D engine library:\t\t\t%d Kbytes\n", kb((uint64_t)(engine.memorySize > 0 ? engine.memorySize : 0)));
    printPool("\tscenes:\t\t\t\t%4d Kbytes\t used:%4d", kb(engine.scenesBytes), engine.scenesUsed, engine.maxScenes);
    printPool("\tobjects:\t\t\t%4d Kbytes\t used:%4d", kb(engine.objectsBytes), engine.objectsUsed, engine.maxObjects);
    printPool("\tsequences:\t\t\t%4d Kbytes\t used:%4d", kb(engine.sequencesBytes), engine.sequencesUsed,
              engine.maxSequences);
    // Chained sequences are a count, not bytes. The first column is the maximum itself, and the
    // share compares the nodes used with it. The chained material and channel rows work the same
    // way.
    printPool("\tchained sequences:\t\t%4d Max\t used:%4d", engine.maxChainedSequences, engine.sequenceNodesUsed,
              engine.maxChainedSequences);
    printPool("\tkeyframes:\t\t\t%4d Kbytes\t used:%4d", kb(engine.keyframesBytes), engine.keyframesUsed,
              engine.maxKeyframes);
    // Key memory is measured in bytes, so used is given in KB and max is the key memory in KB,
    // keeping both sides of the share in one unit. For example, 3072 bytes used of 8192 gives used
    // 3, max 8 and 37/100. The tail has one more tab than the default.
    printPool("\tkeys:\t\t\t\t%4d Kbytes\t used:%4d", kb(engine.keyMemorySize), kb(engine.keyBytesUsed),
              engine.keyMemorySize / 1024, "\t\t(%u/100)\n");
    printPool("\tmaterials:\t\t\t%4d Kbytes\t used:%4d", kb(engine.materialsBytes), engine.materialsUsed,
              engine.maxMaterials);
    printPool("\tchained materials:\t\t%4d Max\t used:%4d", engine.maxChainedMaterials, engine.materialNodesUsed,
              engine.maxChainedMaterials);
    printPool("\tchained channels:\t\t%4d Max\t used:%4d", engine.maxChainedChannels, engine.channelsUsed,
              engine.maxChainedChannels);
    // The bitmaps row counts textures in use against the engine's bitmap maximum, both as plain
    // counts, with the same two-call layout as printPool.
    consolePrintf("\tbitmaps:\t\t\t%4u Max\t used:%4d", (unsigned)engine.maxBitmaps, engine.texturesInUse);
    consolePrintf("\t(%u/100)\n", hundredths((uint64_t)engine.texturesInUse, (uint64_t)engine.maxBitmaps));
    // The texture row is the rasteriser's texture count times 1180 bytes, in KB. For example, 512
    // textures give 604160 bytes, or 590 KB. A negative count shows 0.
    consolePrintf("\ttextures:\t\t\t%4d Kbytes\n", kb((uint64_t)(raster.textures > 0 ? raster.textures : 0) * 1180));
    consolePrintf("\textra texture memory:\t\t%5d Kbytes\t used:%5d Kbytes", kb(b.textureMemory),
                  kb((uint64_t)(raster.keptCopies > 0 ? raster.keptCopies : 0)));
    // Kept copies are divided by the texture budget plus one, so a zero budget still divides. For
    // example, 2048 bytes kept of a 4095-byte budget gives 204800/4096 = 50.
    consolePrintf("(%u/100)\n", (unsigned)((uint64_t)(raster.keptCopies > 0 ? raster.keptCopies : 0) * 100 /
                                           ((uint64_t)b.textureMemory + 1)));
    consolePrintf("\tlists:\t\t\t\t%d Kbytes\t used:%d", kb((uint64_t)engine.listsBytes), engine.listsUsed);
    consolePrintf("\t(%u/100)\n", hundredths((uint64_t)engine.listsUsed, (uint64_t)engine.maxLists));
    // Vertex memory and its use are both in bytes, so the share is taken before either is turned
    // into KB.
    consolePrintf("\tvertice:\t\t\t%5d Kbytes\t used:%4d Kbytes", kb((uint64_t)engine.vertexMemorySize),
                  kb((uint64_t)engine.vertexBytesUsed));
    consolePrintf(" (%u/100)\n", hundredths((uint64_t)engine.vertexBytesUsed, (uint64_t)engine.vertexMemorySize));
    consolePrintf("\tsorting:\t\t\t%d Kbytes\n", kb((uint64_t)engine.sortingBytes));
    consolePrintf("\tmatrices:\t\t\t%d Kbytes\n", kb((uint64_t)engine.matricesBytes));

    // The entity library's two stages and its slot pools come from one config struct. Each slot
    // row shows its pool's bytes in KB, the slots used, and their share of the slot count.
    EntityLibConfig entity;
    memset(&entity, 0, sizeof(entity));
    getEntityLibConfig(&entity);
    consolePrintf("\nEntity engine library(globals):\t\t%d Kbytes\n", kb(entity.stage1Size));
    consolePrintf("Entity engine library(locals):\t\t%d Kbytes\n", kb(entity.stage2Size));
    // One longer tail lines up the share column of the entity rows; the masks row uses one more
    // tab still.
    const char *const tail = "\t\t\t(%u/100)\n";
    printPool("\tentity slots:\t\t\t\t\t%d Kbytes\t\t used:%d ", kb(entity.entitySlotBytes), (int)entity.entitySlotsUsed,
              entity.entitySlots, tail);
    printPool("\tobject slots:\t\t\t\t\t%d Kbytes\t\t used:%d ", kb(entity.objectSlotBytes), (int)entity.objectSlotsUsed,
              entity.objectSlots, tail);
    printPool("\tanim slots:\t\t\t\t\t%d Kbytes\t\t used:%d ", kb(entity.animSlotBytes), (int)entity.animSlotsUsed,
              entity.animSlots, tail);
    printPool("\tctrl slots:\t\t\t\t\t%d Kbytes\t\t used:%d ", kb(entity.ctrlSlotBytes), (int)entity.ctrlSlotsUsed,
              entity.ctrlSlots, tail);
    printPool("\tobject slots infos:\t\t\t%d Kbytes\t\t used:%d ", kb(entity.nodeSlotBytes), (int)entity.nodeSlotsUsed,
              entity.nodeSlots, tail);
    printPool("\tentity slots infos:\t\t\t%d Kbytes\t\t used:%d ", kb(entity.childSlotBytes), (int)entity.childSlotsUsed,
              entity.childSlots, tail);
    printPool("\tmasks:\t\t\t\t\t\t%d Kbytes\t\t used:%d ", kb(entity.maskDataBytes), (int)entity.maskSlotsUsed,
              entity.maskSlots, "\t\t\t\t(%u/100)\n");
    // The strings row prints in the other order: scratch used first, then scratch size as the max,
    // both in KB.
    consolePrintf("\tstrings:\t\t\t\t\t\t%d Kbytes\t\t max:%d Kbytes\n", kb(entity.scratchUsed), kb(entity.scratchBytes));
    // Controller families are counts only. Each row's first number is the maximum, and the share
    // is used over that maximum, which is 0 for a family whose maximum is 0.
    const struct {
        const char *format;
        uint32_t max, used;
    } families[] = {
        {"\tanimation controllers:\t\t\t%d max\t\t\t used:%d ", entity.anmControllers, entity.anmUsed},
        {"\tenvironment controllers:\t\t%d max\t\t\t used:%d ", entity.envControllers, entity.envUsed},
        {"\tmind controllers:\t\t\t\t%d max\t\t\t used:%d ", entity.mindControllers, entity.mindUsed},
        {"\tnode controllers:\t\t\t\t%d max\t\t\t used:%d ", entity.nodeControllers, entity.nodeUsed},
        {"\tbody collision controllers:\t\t%d max\t\t\t used:%d ", entity.bodyControllers, entity.bodyUsed},
        {"\tattack collision controllers:\t\t%d max\t\t\t used:%d ", entity.attackControllers, entity.attackUsed},
        {"\tmap collision controllers:\t\t%d max\t\t\t used:%d ", entity.mapControllers, entity.mapUsed},
        {"\tentity collision controllers:\t\t%d max\t\t\t used:%d ", entity.entityControllers, entity.entityUsed},
    };
    for (const auto &family : families)
        printPool(family.format, (int)family.max, (int)family.used, family.max, tail);

    // With no current level the counts stay zeroed, and the level manager shows 0 KB.
    LevelManagerCounts counts;
    memset(&counts, 0, sizeof(counts));
    if (currentLevel)
        getLevelManagerCounts(currentLevel, &counts);
    consolePrintf("Level manager:\t\t\t\t\t%d Kbytes\n", kb(counts.size));
    // The sound row is a fixed 0 and adds nothing to the total.
    consolePrintf("Sound library:\t\t\t\t\t%d Kbytes\n", 0);
    // The first term is widened before any addition, so the sum runs in 64 bits. It is turned into
    // KB once, so it can exceed the sum of the rounded rows by a few KB.
    uint64_t total = (uint64_t)c.pictureNeed + c.fileSystemNeed + c.rasterNeed +
                     (uint64_t)(engine.memorySize > 0 ? engine.memorySize : 0) + entity.stage1Size + entity.stage2Size +
                     counts.size;
    consolePrintf("Total of memory used:\t\t\t\t%d Kbytes\n", kb(total));
    consolePrintf("\n");

    // The arena's pages cost memory only once written: what each grant
    // really holds.
    consolePrintf("- resident - :\n\n");
    // Resident bytes are summed in bytes and turned into KB once at the end. The loop asks
    // arenaGrantCount on every pass and reads each grant by its index.
    uint64_t resident = 0;
    for (int i = 0; i < arenaGrantCount(); i++) {
        const ArenaGrant *grant = arenaGrant(i);
        uint64_t bytes = arenaResidentBytes(grant);
        resident += bytes;
        consolePrintf("%s:\t%d Kbytes of %d Kbytes\n", grant->name, kb(bytes), kb(grant->size));
    }
    consolePrintf("Total resident:\t\t\t\t%d Kbytes\n", kb(resident));
    consolePrintf("\n");

    consolePrintf("- libraries details - :\n\n");
    // The version figures are fixed in the text, not read from the library.
    consolePrintf("Rasterisation library version:\t%d.%d\n", 4, 6);
    consolePrintf("\nrasterDriverInfos(name):%s\n", raster.driverText);
    consolePrintf("\nrasterDriverInfos(caps):\n");
    static const char *const capsNames[] = {"\thardware acceleration\n",     "\thardware clipping\n",
                                            "\tcan render in windowed mode\n", "\ttexturing enabled\n",
                                            "\tsquare textures only\n",      "\tdirect framebuffer access\n",
                                            "\tdirect zbuffer access\n",     "\talpha testing support\n"};
    // These capability lines print as listed; only the three counts below and the texture formats
    // read the caps words.
    for (const char *name : capsNames)
        consolePrintf("%s", name);
    // These are three 3-bit fields of caps, each 0 to 7: bits 4–6 give the lights, bits 8–10 the
    // blending channels and bits 11–13 the texture channels. For example, caps 0x1A70 gives 7, 2
    // and 3.
    consolePrintf("\thardware lights supported:\t%u\n", (unsigned)((raster.caps >> 4) & 7));
    consolePrintf("\tblending channels:\t\t%u\n", (unsigned)((raster.caps >> 8) & 7));
    consolePrintf("\ttexture channels:\t\t%u\n", (unsigned)((raster.caps >> 11) & 7));
    consolePrintf("\nCombining modes supported:\n");
    consolePrintf("\tmodulate\n\tmodulate2X\n\tmodulate4X\n\tadd\n\tadd2X\n\tadd4X\n\tblend\n");
    consolePrintf("\nZ compare:\n");
    consolePrintf("\tnever\n\tless\n\tequal\n\tgreater\n\tnot equal\n\tgreater equal\n\talways\n");
    consolePrintf("\n Texture formats supported:\n");
    const struct {
        const char *name;
        uint32_t bit;
    } formats[] = {{"\t16 colors paletted textures..\t", 0x400},
                   {"\t256 colors paletted textures..\t", 0x800},
                   {"\t16bits (1555) textures..\t\t", 0x4000},
                   {"\t16bits (565) textures..\t\t", 0x8000},
                   {"\t32bits (8888) textures..\t\t", 0x10000}};
    // Each format prints [yes] when its table bit is set in caps2 and [no] otherwise.
    for (const auto &format : formats)
        consolePrintf("%s%s", format.name, (raster.caps2 & format.bit) ? "[yes]\n" : "[no]\n");
    consolePrintf("\n Rasteriser parameters:\n");
    consolePrintf("\tmax textures:\t\t\t%u\n", (unsigned)raster.textures);
    consolePrintf("\tmax textures width:\t\t%u\n", (unsigned)raster.maxTextureWidth);
    consolePrintf("\tmax textures height:\t\t%u\n", (unsigned)raster.maxTextureHeight);
    consolePrintf("\tmax prims:\t\t\t%u\n", (unsigned)raster.lists);
    consolePrintf("\tvertex cache:\t\t\t%u Kbytes\n", (unsigned)kb((uint64_t)(raster.vertexCache > 0 ? raster.vertexCache : 0)));
    // Both cache sizes are clamped at 0 before the share is taken, so a zero or negative cache
    // size gives 0/100.
    consolePrintf("\tcache utilisation:\t\t%u Kbytes (%u/100) \n",
                  (unsigned)kb((uint64_t)(raster.vertexCacheUsed > 0 ? raster.vertexCacheUsed : 0)),
                  hundredths((uint64_t)(raster.vertexCacheUsed > 0 ? raster.vertexCacheUsed : 0),
                             (uint64_t)(raster.vertexCache > 0 ? raster.vertexCache : 0)));
    // The name comes from the video commands' list-mode table. This line has no newline of its
    // own; the next section's leading newline ends it.
    consolePrintf("\tprimitives type used:\t\t%s", gamecommands::currentListModeName());

    consolePrintf("\n3D engine library version:\t%x.%x\n", 4u, 5u);
    consolePrintf("\nDriver(name):%s\n", engine.driverName);
    consolePrintf("Supported file versions: ($%x.%x) , ($%x.%x)\n", 1u, 0x45u, 1u, 0x44u);
    consolePrintf("\n 3Dengine parameters:\n");
    consolePrintf("\tmax scenes:\t\t\t%u\n", (unsigned)engine.maxScenes);
    consolePrintf("\tmax objects:\t\t\t%u\n", (unsigned)engine.maxObjects);
    consolePrintf("\tmax prims:\t\t\t%u\n", (unsigned)engine.maxLists);
    consolePrintf("\tmax materials:\t\t\t%u\n", (unsigned)engine.maxMaterials);
    consolePrintf("\tmax textures:\t\t\t%u\n", (unsigned)engine.maxBitmaps);
    consolePrintf("\tmax sequences:\t\t\t%u\n", (unsigned)engine.maxSequences);
    consolePrintf("\tmax keyframes:\t\t\t%u\n", (unsigned)engine.maxKeyframes);
    consolePrintf("\tmax keys:\t\t\t%u\n", (unsigned)kb((uint64_t)(engine.keyMemorySize > 0 ? engine.keyMemorySize : 0)));

    // The sound section, heading included, appears only when the sound layer gives a non-empty
    // driver alias. The mikmod version prints in hex, as the library returns it.
    const char *driver = soundDriverAlias();
    if (driver && driver[0]) {
        consolePrintf("\n\nSound parameters:\n");
        consolePrintf("\nLibMikmod version:%x running ", (unsigned)MikMod_GetVersion());
        consolePrintf("%s\n", driver);
    }

    // System info is zeroed before the getter runs, like the structs above.
    SystemInfo system;
    memset(&system, 0, sizeof(system));
    getSystemInfo(&system);
    consolePrintf("\n\nSystem infos:\n\n");
    consolePrintf("%s ", system.osName);
    consolePrintf("with %u %s ", (unsigned)system.processorCount, system.vendorName);
    consolePrintf("%s\n", system.modelName);
    // Zero physical memory counts as not detected. Available memory prints either way, in MB
    // rounded down: 3145728 KB gives 3072MB.
    if (system.physicalMemoryKb)
        consolePrintf("\nPhysical RAM:%dMB", (int)(system.physicalMemoryKb / 1024));
    else
        consolePrintf("\nPhysical RAM:not detected");
    consolePrintf(" available:%dMB.\n\n", (int)(system.availableMemoryKb / 1024));
    // A zero frequency replaces the whole frequency phrase with the not-detected text, and the
    // features follow on the same line.
    if (system.mhz)
        consolePrintf("CPU frequency:%u Mhz", (unsigned)system.mhz);
    else
        consolePrintf(" NOT DETECTED!!");
    consolePrintf(" - features: ");
    uint32_t features = system.features;
    // This records whether any feature name has been written. FPU takes the " + " joiner only
    // after RDTSC, and "none" closes the line when no bit is set.
    int printed = 0;
    if (features & CPU_FEATURE_RDTSC) {
        consolePrintf("RDTSC");
        printed = 1;
    }
    if (features & CPU_FEATURE_FPU) {
        consolePrintf(printed ? " + FPU" : "FPU");
        printed = 1;
    }
    const struct {
        uint32_t bit;
        const char *name;
    } more[] = {{CPU_FEATURE_MMX, "MMX"}, {CPU_FEATURE_SSE, "SSE"}, {CPU_FEATURE_3DNOW, "3DNOW"}, {CPU_FEATURE_SSE2, "SSE2"}};
    for (const auto &feature : more) {
        if (features & feature.bit) {
            consolePrintf(" + %s", feature.name);
            printed = 1;
        }
    }
    if (!printed)
        consolePrintf("none");
    consolePrintf("\n");
}
