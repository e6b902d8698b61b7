#include "port/memory.h"

#include <cstring>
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
