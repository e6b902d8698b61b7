// The static arena every library's memory is carved from, once, at
// start-up, and the table of the libraries' budgets. Each library is
// granted max(its budget, its need on this host); blocks are never given
// back.
#pragma once

#include <cstdint>

// Budgets in bytes, writable at run time.
struct ArenaBudgets {
    uint32_t engine;
    uint32_t raster;
    uint32_t fileSystem;
    uint32_t picture;
    uint32_t entityStage1;
    uint32_t entityStage2;
    uint32_t levelManager;
    uint32_t sound;
    uint32_t textureMemory;
};

extern ArenaBudgets arenaBudgets;

// The budgets the game starts with.
void setDefaultBudgets(ArenaBudgets *budgets);
// Sum of the nine budgets.
uint64_t sumBudgets(const ArenaBudgets *budgets);

// Reserves the arena once (later calls keep the first region); 1 on
// success. The memory is zero-filled and committed by the system on use.
int reserveArena(uint64_t size);
// Returns the region to the system (tests only; the game never does).
void releaseArena(void);
// Cursor back to the start; 1.
int resetArena(void);
uint8_t *arenaCursor(void);
uint64_t arenaSize(void);
uint64_t arenaUsed(void);
// Takes bytes at the cursor: the block, or nullptr when the arena has no
// room left (the cursor does not move then).
uint8_t *arenaTake(uint64_t bytes);
// Moves the cursor to a point inside the arena a library advanced it to;
// 0 when the point lies outside.
int arenaSetCursor(uint8_t *cursor);

// A library's grant as the memory report names it.
struct ArenaGrant {
    const char *name;
    const uint8_t *base;
    uint64_t size;
};
enum { ARENA_MAX_GRANTS = 16 };

// Names the bytes taken since the previous grant (or the arena start) as
// one library's grant; a name beyond ARENA_MAX_GRANTS is not kept.
void arenaMarkGrant(const char *name);
int arenaGrantCount(void);
// The grant by index, nullptr out of range.
const ArenaGrant *arenaGrant(int index);
// The bytes of a grant the system holds in memory: the arena's pages are
// committed only once written, so this is what the library really uses.
uint64_t arenaResidentBytes(const ArenaGrant *grant);
