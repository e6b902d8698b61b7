/*
 * Hands out memory from one reserved address range by moving a cursor forward; blocks are not
 * freed one by one, and the arena is only rewound or released whole. reserveArena must succeed
 * before arenaTake or arenaSetCursor will act, since both refuse while no region is held.
 * arenaMarkGrant names the span between the previous mark and the cursor, so a report can list
 * each library's share and ask arenaResidentBytes how much of it the system holds.
 */
#include "app/arena.h"

#include "port/memory.h"

ArenaBudgets arenaBudgets;

struct ArenaState {
    uint8_t *base;
    uint64_t size;
    uint8_t *cursor;
    ArenaGrant grants[ARENA_MAX_GRANTS];
    int grantCount;
    // Start of the next grant that arenaMarkGrant records.
    uint8_t *grantEnd; // where the last named grant ends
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
    // Casting the first term makes the whole sum 64-bit, so nine 32-bit budgets cannot wrap.
    return (uint64_t)b->engine + b->raster + b->fileSystem + b->picture + b->entityStage1 + b->entityStage2 +
           b->levelManager + b->sound + b->textureMemory;
}

int reserveArena(uint64_t size)
{
    if (arenaState.base)
        return 1;
    if (size == 0)
        size = 1;
    // Reserved at once, committed only where written.
    void *region = reservePages(size);
    if (!region)
        return 0;
    arenaState.base = (uint8_t *)region;
    arenaState.size = size;
    arenaState.cursor = arenaState.base;
    arenaState.grantEnd = arenaState.base;
    return 1;
}

void releaseArena(void)
{
    if (arenaState.base)
        releasePages(arenaState.base, arenaState.size);
    // Clearing every field lets a later reserveArena reserve afresh instead of keeping the old
    // region.
    arenaState = ArenaState{};
}

int resetArena(void)
{
    arenaState.cursor = arenaState.base;
    arenaState.grantEnd = arenaState.base;
    arenaState.grantCount = 0;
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
    // Testing against the remaining room avoids forming a pointer past the region. With size 100
    // and 90 used, 10 bytes succeed and 11 fail.
    if (!arenaState.base || bytes > arenaState.size - arenaUsed())
        return nullptr;
    uint8_t *block = arenaState.cursor;
    arenaState.cursor += bytes;
    return block;
}

int arenaSetCursor(uint8_t *cursor)
{
    // The region's end itself is accepted, meaning a full arena.
    if (!arenaState.base || cursor < arenaState.base || cursor > arenaState.base + arenaState.size)
        return 0;
    arenaState.cursor = cursor;
    return 1;
}

void arenaMarkGrant(const char *name)
{
    uint8_t *start = arenaState.grantEnd;
    // A cursor moved back below the last mark gives a grant that starts at the cursor with size 0.
    if (arenaState.cursor < start)
        start = arenaState.cursor;
    if (arenaState.grantCount < ARENA_MAX_GRANTS)
        arenaState.grants[arenaState.grantCount++] =
            ArenaGrant{name, start, (uint64_t)(arenaState.cursor - start)};
    // Moves even when the table is full, so the next grant still starts after this span.
    arenaState.grantEnd = arenaState.cursor;
}

int arenaGrantCount(void)
{
    return arenaState.grantCount;
}

const ArenaGrant *arenaGrant(int index)
{
    return index >= 0 && index < arenaState.grantCount ? &arenaState.grants[index] : nullptr;
}

uint64_t arenaResidentBytes(const ArenaGrant *grant)
{
    return grant ? residentBytes(grant->base, grant->size) : 0;
}
