#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "port/memory.h"

namespace {

const size_t PAGE = (size_t)sysconf(_SC_PAGESIZE);

struct Pages {
    uint8_t *base;
    size_t bytes;
    explicit Pages(size_t count) : base((uint8_t *)reservePages(count * PAGE)), bytes(count * PAGE) {}
    ~Pages() { releasePages(base, bytes); }
};

TEST(ReservedPages, CostMemoryOnlyWhereWritten)
{
    Pages region(64);
    ASSERT_NE(region.base, nullptr);
    EXPECT_EQ(residentBytes(region.base, region.bytes), 0u);
    for (size_t page : {3, 10, 11, 40})
        region.base[page * PAGE + 7] = 1;
    EXPECT_EQ(residentBytes(region.base, region.bytes), 4 * PAGE);
    // A block counts the part of each resident page that lies in it.
    EXPECT_EQ(residentBytes(region.base + 10 * PAGE + 100, PAGE), PAGE);
    EXPECT_EQ(residentBytes(region.base + 3 * PAGE + 100, 50), 50u);
    EXPECT_EQ(residentBytes(nullptr, PAGE), 0u);
}

// Clearing zeroes exactly the block, gives its whole pages back, and leaves
// the bytes around it alone, in a reserved region or in ordinary memory.
TEST(ReservedPages, ClearingZeroesTheBlockWithoutCommittingIt)
{
    Pages region(32);
    ASSERT_NE(region.base, nullptr);
    std::vector<uint8_t> heap(32 * PAGE);
    for (uint8_t *memory : {region.base, heap.data()}) {
        memset(memory, 0xAB, 32 * PAGE);
        size_t start = 2 * PAGE + 123, bytes = 20 * PAGE + 77;
        clearMemory(memory + start, bytes);
        for (size_t i = 0; i < 32 * PAGE; i++) {
            bool inside = i >= start && i < start + bytes;
            ASSERT_EQ(memory[i], inside ? 0 : 0xAB) << i;
        }
    }
    // After another clear, only the two partly kept pages stay committed,
    // plus the pages outside the block.
    memset(region.base, 0xCD, 32 * PAGE);
    clearMemory(region.base + PAGE + 1, 30 * PAGE - 2);
    EXPECT_EQ(residentBytes(region.base, region.bytes), 4 * PAGE);
    EXPECT_EQ(region.base[PAGE + 1], 0);
    EXPECT_EQ(region.base[PAGE], 0xCD);
    EXPECT_EQ(region.base[31 * PAGE - 1], 0xCD);
    EXPECT_EQ(region.base[31 * PAGE - 2], 0);
}

// Warming grows the heap a block of written pages at a time up to the
// limit; handed back, the pages stay with the heap for the allocations that
// follow (the sanitiser's allocator has a heap of its own, not warmed).
TEST(HeapWarming, StepsUpToTheLimitAndKeepsThePages)
{
    const size_t block = (size_t)1 << 20;
    size_t before = heapWarmedBytes();
    int steps = 0;
    while (warmHeapStep(before + 4 * block + block / 2))
        steps++;
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(heapWarmedBytes(), before + 4 * block);
    EXPECT_FALSE(warmHeapStep(before + 4 * block));
    finishHeapWarming();
    finishHeapWarming(); // nothing left to hand back
#if !defined(__SANITIZE_ADDRESS__)
    uint8_t *reused = (uint8_t *)malloc(3 * block);
    ASSERT_NE(reused, nullptr);
    EXPECT_GE(residentBytes(reused, 3 * block), 3 * block - 2 * PAGE);
    free(reused);
#endif
    // Once the warming ends the heap gives its free pages back: warming
    // starts again from a heap of default habits.
    endHeapWarming();
    EXPECT_TRUE(warmHeapStep(heapWarmedBytes() + block));
    endHeapWarming();
}

} // namespace
