// Large blocks of address space whose pages the system commits only once
// they are written, and the operations that keep untouched pages that way.
#pragma once

#include <cstddef>
#include <cstdint>

// Reserves a region that reads as zero and costs memory only where written;
// nullptr when the system refuses. Regions live until releasePages.
void *reservePages(uint64_t bytes);
void releasePages(void *region, uint64_t bytes);

// Zeroes a block. The whole pages of it that lie in a region from
// reservePages are handed back to the system rather than written, so a
// library that clears its block at start-up does not commit it.
void clearMemory(void *block, size_t bytes);

// The bytes of a block the system holds in memory: its resident pages,
// counted for the part of each that lies in the block.
uint64_t residentBytes(const void *block, uint64_t bytes);

// Readies the C heap for a burst of allocations (a first load) while the
// caller has nothing else to do: each step grows the heap by a block whose
// pages are written now, so that the burst finds them ready instead of
// faulting each page in. Large allocations then come from the heap and the
// heap keeps its free top, so the warmed pages stay for the burst. Returns
// false once the warmed bytes reach the limit or memory is refused;
// finishHeapWarming hands the blocks back to the heap. After the burst,
// endHeapWarming lets the heap give its free pages back to the system again
// and gives back those the burst left.
bool warmHeapStep(size_t limit);
void finishHeapWarming(void);
void endHeapWarming(void);
size_t heapWarmedBytes(void);
