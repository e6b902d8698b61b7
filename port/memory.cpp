#include "port/memory.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

enum { MAX_REGIONS = 4 };

struct Region {
    uintptr_t start;
    uintptr_t end;
};

Region regions[MAX_REGIONS];

uintptr_t pageSize()
{
    static const uintptr_t size = (uintptr_t)sysconf(_SC_PAGESIZE);
    return size;
}

bool insideRegion(uintptr_t start, uintptr_t end)
{
    for (const Region &r : regions)
        if (r.end > r.start && start >= r.start && end <= r.end)
            return true;
    return false;
}

} // namespace

void *reservePages(uint64_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX)
        return nullptr;
    void *region = mmap(nullptr, (size_t)bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
    if (region == MAP_FAILED)
        return nullptr;
    // A region the table has no room for still works; clearing in it
    // writes zeros.
    for (Region &r : regions) {
        if (r.end == r.start) {
            r.start = (uintptr_t)region;
            r.end = r.start + (uintptr_t)bytes;
            break;
        }
    }
    return region;
}

void releasePages(void *region, uint64_t bytes)
{
    if (!region)
        return;
    for (Region &r : regions)
        if (r.start == (uintptr_t)region)
            r = Region{};
    munmap(region, (size_t)bytes);
}

void clearMemory(void *block, size_t bytes)
{
    if (!block || bytes == 0)
        return;
    uintptr_t start = (uintptr_t)block, end = start + bytes;
    uintptr_t page = pageSize();
    uintptr_t first = (start + page - 1) & ~(page - 1), last = end & ~(page - 1);
    // Private anonymous pages given back read as zero again.
    if (first < last && insideRegion(first, last) && madvise((void *)first, last - first, MADV_DONTNEED) == 0) {
        memset(block, 0, first - start);
        memset((void *)last, 0, end - last);
        return;
    }
    memset(block, 0, bytes);
}

uint64_t residentBytes(const void *block, uint64_t bytes)
{
    if (!block || bytes == 0)
        return 0;
    const uintptr_t page = pageSize();
    const uintptr_t start = (uintptr_t)block, end = start + (uintptr_t)bytes;
    // A chunk of pages at a time.
    enum { CHUNK_PAGES = 4096 };
    static unsigned char resident[CHUNK_PAGES];
    uint64_t total = 0;
    for (uintptr_t first = start & ~(page - 1); first < end; first += CHUNK_PAGES * page) {
        uintptr_t pages = (end - first + page - 1) / page;
        if (pages > CHUNK_PAGES)
            pages = CHUNK_PAGES;
        if (mincore((void *)first, pages * page, resident) != 0)
            return 0;
        for (uintptr_t i = 0; i < pages; i++) {
            if (!(resident[i] & 1))
                continue;
            uintptr_t lo = first + i * page, hi = lo + page;
            total += (hi < end ? hi : end) - (lo > start ? lo : start);
        }
    }
    return total;
}

namespace {

enum { WARM_BLOCK = 1 << 20, WARM_BLOCKS = 64, TRIM_THRESHOLD_DEFAULT = 128 * 1024 };

struct HeapWarming {
    bool tuned;
    int count;
    size_t total; // bytes warmed since the start
    void *blocks[WARM_BLOCKS];
};

HeapWarming warming;

} // namespace

bool warmHeapStep(size_t limit)
{
    if (warming.total + WARM_BLOCK > limit || warming.count >= WARM_BLOCKS)
        return false;
    if (!warming.tuned) {
        // Blocks up to 32 MB from the heap rather than mappings of their
        // own (where the heap's own threshold ends up once large blocks
        // have come and gone), and up to 64 MB of free heap kept rather
        // than trimmed until the warming ends.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        warming.tuned = true;
    }
    volatile char *block = (volatile char *)malloc(WARM_BLOCK);
    if (!block)
        return false;
    for (size_t at = 0; at < WARM_BLOCK; at += pageSize())
        block[at] = 0;
    warming.blocks[warming.count++] = (void *)block;
    warming.total += WARM_BLOCK;
    return true;
}

void finishHeapWarming(void)
{
    for (int i = warming.count - 1; i >= 0; i--)
        free(warming.blocks[i]);
    warming.count = 0;
}

void endHeapWarming(void)
{
    finishHeapWarming();
    if (!warming.tuned)
        return;
    mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD_DEFAULT);
    malloc_trim(0);
    warming.tuned = false;
}

size_t heapWarmedBytes(void)
{
    return warming.total;
}
