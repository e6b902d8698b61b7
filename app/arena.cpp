#include "app/arena.h"

#include <sys/mman.h>

ArenaBudgets arenaBudgets;

struct ArenaState {
    uint8_t *base;
    uint64_t size;
    uint8_t *cursor;
};

static ArenaState arenaState;

void setDefaultBudgets(ArenaBudgets *budgets)
{
    budgets->engine = 8499200;
    budgets->raster = 66560;
    budgets->fileSystem = 222208;
    budgets->picture = 8388640;
    budgets->entityStage1 = 1638400;
    budgets->entityStage2 = 65536;
    budgets->levelManager = 3993600;
    budgets->sound = 0;
    budgets->textureMemory = 50331648;
}

uint64_t sumBudgets(const ArenaBudgets *b)
{
    return (uint64_t)b->engine + b->raster + b->fileSystem + b->picture + b->entityStage1 + b->entityStage2 +
           b->levelManager + b->sound + b->textureMemory;
}

int reserveArena(uint64_t size)
{
    if (arenaState.base)
        return 1;
    if (size == 0)
        size = 1;
    // Anonymous pages: reserved at once, committed only where written.
    void *region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED)
        return 0;
    arenaState.base = (uint8_t *)region;
    arenaState.size = size;
    arenaState.cursor = arenaState.base;
    return 1;
}

void releaseArena(void)
{
    if (arenaState.base)
        munmap(arenaState.base, arenaState.size);
    arenaState = ArenaState{};
}

int resetArena(void)
{
    arenaState.cursor = arenaState.base;
    return 1;
}

uint8_t *arenaCursor(void)
{
    return arenaState.cursor;
}

uint64_t arenaSize(void)
{
    return arenaState.size;
}

uint64_t arenaUsed(void)
{
    return (uint64_t)(arenaState.cursor - arenaState.base);
}

uint8_t *arenaTake(uint64_t bytes)
{
    if (!arenaState.base || bytes > arenaState.size - arenaUsed())
        return nullptr;
    uint8_t *block = arenaState.cursor;
    arenaState.cursor += bytes;
    return block;
}

int arenaSetCursor(uint8_t *cursor)
{
    if (!arenaState.base || cursor < arenaState.base || cursor > arenaState.base + arenaState.size)
        return 0;
    arenaState.cursor = cursor;
    return 1;
}
