/*
 * Tests List, Vector and ObjectVector through one shared interface. It then checks Vector's
 * growth, offset and bounds rules, ObjectVector's copying, HashTable with its buckets and entry
 * order, and the random generator. Traversal uses an Iterator that the container fills with
 * iterateFirst, iterateLast or startForward and advances with iterateNext or iteratePrevious;
 * removing or taking at the iterator keeps the walk usable. Expected capacities, offsets and
 * bucket counts are exact numbers, so any change to a growth or rehash rule shows up here. Cases
 * that end the process run in a child through runInChild or in gtest death tests.
 */
#include "tools/timer/containers.h"
#include "tools/timer/child_process.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

namespace {

// Collects the elements front to back through an Iterator, the same walk the containers offer
// callers.
template <class C>
std::vector<int32_t> contents(C &c)
{
    std::vector<int32_t> out;
    Iterator it;
    for (int32_t *e = c.iterateFirst(&it); e != nullptr; e = c.iterateNext(&it))
        out.push_back(*e);
    return out;
}

// Appends 1 to n in order, so the expected contents are easy to predict.
template <class C>
void fill(C &c, int n)
{
    for (int32_t i = 1; i <= n; i++)
        c.add(i);
}

// Each typed test below runs once for List, Vector and ObjectVector of int32_t, so all three must
// behave the same.
template <class C>
class CommonInterfaceTest : public ::testing::Test {};
using SequenceTypes = ::testing::Types<List<int32_t>, Vector<int32_t>, ObjectVector<int32_t>>;
TYPED_TEST_SUITE(CommonInterfaceTest, SequenceTypes);

TYPED_TEST(CommonInterfaceTest, RotationsMatchTheirEquivalents)
{
    struct Case {
        bool forward;
        int32_t n;
        bool otherForward;
        int32_t otherN;
    } cases[] = {
        {true, 7, true, 2}, {true, -2, false, 2}, {false, 7, false, 2},
        {false, -3, true, 3}, {true, 5, false, 10}, {true, INT32_MIN, false, 3}, // 2^31 mod 5 = 3
    };
    // Each case rotates one copy by n and another copy by an equivalent amount. With five
    // elements, forward 7 equals forward 2, and forward -2 equals backward 2.
    for (const Case &c : cases) {
        TypeParam a, b;
        fill(a, 5);
        fill(b, 5);
        EXPECT_TRUE(c.forward ? a.rotateForward(c.n) : a.rotateBackward(c.n));
        EXPECT_TRUE(c.otherForward ? b.rotateForward(c.otherN) : b.rotateBackward(c.otherN));
        EXPECT_EQ(contents(a), contents(b)) << c.n;
    }
    TypeParam a;
    fill(a, 5);
    a.rotateForward(2);
    // Rotating forward by 2 moves the first two elements to the end.
    EXPECT_EQ(contents(a), (std::vector<int32_t>{3, 4, 5, 1, 2}));
    a.rotateBackward(1);
    EXPECT_EQ(contents(a), (std::vector<int32_t>{2, 3, 4, 5, 1}));
    // Zero steps return false, as does any rotation of a single element, though a full turn of
    // five on five elements still returns true above.
    EXPECT_FALSE(a.rotateForward(0));
    TypeParam one;
    fill(one, 1);
    EXPECT_FALSE(one.rotateForward(1));
}

TYPED_TEST(CommonInterfaceTest, EndsAndBulkOperations)
{
    TypeParam c;
    EXPECT_EQ(c.firstElement(), nullptr);
    EXPECT_FALSE(c.removeFirst());
    EXPECT_FALSE(c.removeLast());
    fill(c, 6);
    int32_t zero = 0;
    *c.addNew(nullptr) = 7;
    // Prepends the value held in zero.
    c.prepend(zero);
    // New elements made without a source read as zero.
    EXPECT_EQ(*c.prependNew(nullptr), 0);
    EXPECT_EQ(contents(c), (std::vector<int32_t>{0, 0, 1, 2, 3, 4, 5, 6, 7}));
    // Removing N from an end returns how many were removed, and zero is allowed.
    EXPECT_EQ(c.removeFirstN(2), 2);
    EXPECT_EQ(c.removeLastN(1), 1);
    EXPECT_EQ(c.removeFirstN(0), 0);
    c.keepFirst(5);
    EXPECT_EQ(contents(c), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    c.keepLast(3);
    EXPECT_EQ(contents(c), (std::vector<int32_t>{3, 4, 5}));
    TypeParam other;
    fill(other, 2);
    c.addAll(other);
    // prependAll puts the other container's elements in front one at a time, so {1, 2} arrives
    // reversed as 2, 1.
    c.prependAll(other);
    EXPECT_EQ(contents(c), (std::vector<int32_t>{2, 1, 3, 4, 5, 1, 2}));
    c.addAll(c); // appending itself copies the elements once
    // Seven elements appended to themselves give 14.
    EXPECT_EQ(c.count(), 14);
    c.addRepeated(9, 2);
    c.addOwned(new int32_t(8));
    c.prependOwned(new int32_t(-1));
    std::vector<int32_t> array((size_t)c.count());
    c.copyToArray(array.data());
    EXPECT_EQ(array.front(), -1);
    EXPECT_EQ(array.back(), 8);
    EXPECT_EQ(array[array.size() - 2], 9);
    // Asking for more than the count removes all 18 and returns the number actually removed: 14,
    // plus 2 repeated, plus 2 owned.
    EXPECT_EQ(c.removeLastN(100), 18);
    EXPECT_EQ(c.count(), 0);
}

TYPED_TEST(CommonInterfaceTest, IterationSurvivesRemovingTheCurrentElement)
{
    TypeParam c;
    fill(c, 6);
    Iterator it;
    // Removing the current element must leave iterateNext on the element after it, so no even
    // number is skipped.
    for (int32_t *e = c.iterateFirst(&it); e != nullptr; e = c.iterateNext(&it))
        if (*e % 2 == 0) {
            EXPECT_TRUE(c.removeAtIterator(&it));
        }
    EXPECT_EQ(contents(c), (std::vector<int32_t>{1, 3, 5}));
    // After the walk ends nothing is current, so removal fails.
    EXPECT_FALSE(c.removeAtIterator(&it));

    std::vector<int32_t> backward;
    for (int32_t *e = c.iterateLast(&it); e != nullptr; e = c.iteratePrevious(&it))
        backward.push_back(*e);
    EXPECT_EQ(backward, (std::vector<int32_t>{5, 3, 1}));

    // startForward positions before the first element: nothing is current until iterateNext, but
    // peekNext already sees 1.
    ASSERT_TRUE(c.startForward(&it));
    EXPECT_EQ(*c.peekNext(&it), 1);
    c.iterateNext(&it);
    EXPECT_EQ(*c.currentElement(&it), 1);
    EXPECT_EQ(*c.peekNext(&it), 3);
    EXPECT_EQ(c.peekPrevious(&it), nullptr);
    // takeAtIterator removes the current element and returns its value; the next iterateNext still
    // finds the element that followed it.
    EXPECT_EQ(c.takeAtIterator(&it), 1);
    EXPECT_EQ(*c.iterateNext(&it), 3);
    EXPECT_EQ(c.takeAtIterator(&it), 3);
    EXPECT_EQ(c.takeAtIterator(&it), 0); // nothing current
    EXPECT_EQ(contents(c), (std::vector<int32_t>{5}));
    // With one element left, randomElement can only pick it.
    EXPECT_EQ(*c.randomElement(), 5);
    c.clear();
    // On an empty container both starts report failure and randomElement gives null.
    EXPECT_FALSE(c.startForward(&it));
    EXPECT_FALSE(c.startBackward(&it));
    EXPECT_EQ(c.randomElement(), nullptr);
}

TEST(VectorTest, CapacityGrowsOneElementAtATime)
{
    Vector<int32_t> v;
    std::vector<int32_t> capacities;
    // 5694 additions end exactly at a full buffer, so the next add must grow again.
    for (int32_t i = 0; i < 5694; i++) {
        v.add(i);
        if (capacities.empty() || capacities.back() != v.capacity())
            capacities.push_back(v.capacity());
    }
    // Capacity grows to about 1.5 times the needed count (7 needed gives 10, 11 gives 16) up to
    // 1596. Past that, each step adds 2048 elements: 1597 gives 3645 and 3646 gives 5694.
    EXPECT_EQ(capacities, (std::vector<int32_t>{6, 10, 16, 25, 39, 60, 91, 138, 208, 313, 471, 708, 1063,
                                                 1596, 3645, 5694}));
    for (int32_t i = 0; i < v.count(); i++)
        ASSERT_EQ(*v.at(i), i);
    v.add(0);
    EXPECT_EQ(v.capacity(), 5695 + 2048);
}

TEST(VectorTest, RoomOnBothSides)
{
    Vector<int32_t> v;
    int32_t value = 10;
    v.insertAt(0, &value); // first buffer: offset (6 - 0 - 1) / 4 = 1
    EXPECT_EQ(v.capacity(), 6);
    EXPECT_EQ(v.offset(), 1);
    v.insertValueAt(0, 5); // uses the free slot in front
    EXPECT_EQ(v.offset(), 0);
    v.insertValueAt(0, 1); // no room in front: elements move up
    v.insertValueAt(1, 3);
    v.insertValueAt(99, 20); // clamped to the end
    v.insertValueAt(-4, 0);  // clamped to the front
    EXPECT_EQ(contents(v), (std::vector<int32_t>{0, 1, 3, 5, 10, 20}));
    v.insertValueAt(2, 2);
    v.insertValueAt(5, 7);
    EXPECT_EQ(contents(v), (std::vector<int32_t>{0, 1, 2, 3, 5, 7, 10, 20}));
    // The seventh element outgrew six slots, and 7 needed gives 10, as in the growth test.
    EXPECT_EQ(v.capacity(), 10);

    // Each range is inclusive and applies to what the previous case left. A first index below zero
    // or a last index past the end is clamped, while a first index past the end, or a first after
    // the last, removes nothing and returns false.
    struct RemoveCase {
        int32_t first, last;
        bool ok;
        std::vector<int32_t> left;
    } removes[] = {
        {-3, 0, true, {1, 2, 3, 5, 7, 10, 20}},
        {6, 99, true, {1, 2, 3, 5, 7, 10}},
        {1, 2, true, {1, 5, 7, 10}},
        {2, 2, true, {1, 5, 10}},
        {3, 5, false, {1, 5, 10}},
        {2, 1, false, {1, 5, 10}},
        {0, 2, true, {}},
    };
    for (const RemoveCase &r : removes) {
        EXPECT_EQ(v.removeRange(r.first, r.last), r.ok) << r.first;
        EXPECT_EQ(contents(v), r.left) << r.first << ".." << r.last;
    }
    EXPECT_EQ(v.capacity(), 0); // removing everything frees
}

TEST(VectorTest, ResizeResetMoveSwapSort)
{
    Vector<int32_t> v;
    fill(v, 4);
    // Growing fills the new slots with zero.
    EXPECT_TRUE(v.resize(6));
    EXPECT_EQ(contents(v), (std::vector<int32_t>{1, 2, 3, 4, 0, 0}));
    EXPECT_TRUE(v.resize(2));
    EXPECT_EQ(contents(v), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(v.resize(5000));
    // 5000 needed gives 5000 + 2048, the same large-step rule that add uses.
    EXPECT_EQ(v.capacity(), 7048);
    EXPECT_EQ(*v.at(1), 2);
    EXPECT_TRUE(v.resize(3)); // frees at least 8 KB: reallocated
    // Shrinking to 3 gives the small first capacity of 6.
    EXPECT_EQ(v.capacity(), 6);
    EXPECT_EQ(contents(v), (std::vector<int32_t>{1, 2, 0}));
    // The expected values place the elements in the middle of the spare room: (6 - 4) / 2 = 1, and
    // for 20 elements the buffer becomes 40 with offset (40 - 20) / 2 = 10.
    v.reset(4);
    EXPECT_EQ(v.count(), 4);
    EXPECT_EQ(v.offset(), 1);
    v.reset(20);
    EXPECT_EQ(v.capacity(), 40);
    EXPECT_EQ(v.offset(), 10);

    v.clear();
    fill(v, 5);
    // moveForward(0, 3) takes the element at 0 out and puts it at 3; moveBackward(1, 4) moves the
    // element at 4 to position 1.
    EXPECT_TRUE(v.moveForward(0, 3));
    EXPECT_EQ(contents(v), (std::vector<int32_t>{2, 3, 4, 1, 5}));
    EXPECT_TRUE(v.moveBackward(1, 4));
    EXPECT_EQ(contents(v), (std::vector<int32_t>{2, 5, 3, 4, 1}));
    // Equal positions and an index past the end are rejected.
    EXPECT_FALSE(v.moveForward(3, 3));
    EXPECT_FALSE(v.moveBackward(0, 5));
    EXPECT_TRUE(v.swap(0, 4));
    EXPECT_FALSE(v.swap(1, 1));
    EXPECT_FALSE(v.swap(-1, 2));
    // The comparator receives pointers to elements, in the style of qsort.
    v.sort([](const void *a, const void *b) { return *(const int32_t *)a - *(const int32_t *)b; });
    EXPECT_EQ(contents(v), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(v.takeAt(1), 2);
    // Out-of-range takes and lookups return zero or null instead of ending the program, unlike at.
    EXPECT_EQ(v.takeAt(9), 0);
    EXPECT_EQ(v.atOrNull(4), nullptr);
    EXPECT_FALSE(v.removeAt(-1));
    *v.addEmpty() = 6;
    EXPECT_EQ(contents(v), (std::vector<int32_t>{1, 3, 4, 5, 6}));
    // forget drops the elements but keeps the buffer, so capacity stays above zero.
    v.forget();
    EXPECT_EQ(v.count(), 0);
    EXPECT_GT(v.capacity(), 0);
    // takeRandom on an empty vector returns zero.
    EXPECT_EQ(v.takeRandom(), 0);
}

TEST(VectorDeathTest, IndexOutOfRangeEndsTheProgram)
{
    struct Case {
        int32_t count;
        int32_t index;
        const char *pattern;
    } cases[] = {
        {3, 3, "Vector<int>\\[3\\].*max_index = 2"},
        {3, -1, "Vector<int>\\[-1\\].*max_index = 2"},
        {0, 0, "Vector<int>\\[0\\].*max_index = -1"},
    };
    for (const Case &c : cases) {
        // EXPECT_EXIT matches the pattern against standard error, so each child first sends
        // standard output there. The report names the index and max_index, which is one less than
        // the count.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                Vector<int32_t> v;
                fill(v, c.count);
                v.at(c.index);
            },
            ::testing::ExitedWithCode(1), c.pattern);
    }
    // The read-only entry tests the same bounds.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Vector<int32_t> v;
            fill(v, 3);
            const Vector<int32_t> &seen = v;
            seen.at(3);
        },
        ::testing::ExitedWithCode(1), "Vector<int>\\[3\\].*max_index = 2");
    {
        Vector<int32_t> v;
        fill(v, 3);
        const Vector<int32_t> &seen = v;
        EXPECT_EQ(seen.at(1), v.at(1));
        EXPECT_EQ(*seen.at(2), *v.at(2));
    }
    // For ObjectVector of BucketList, the report spells out the element type as List<Bucket>.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            ObjectVector<BucketList> buckets;
            buckets.reset(2);
            buckets.at(2);
        },
        ::testing::ExitedWithCode(1), "Vector<List<Bucket>>\\[2\\].*max_index = 1");
}

TEST(ObjectVectorTest, ElementsAreCopiedObjects)
{
    // reset(2) makes two empty lists that can be filled in place.
    ObjectVector<List<int32_t>> lists;
    lists.reset(2);
    lists.at(0)->add(1);
    lists.at(1)->add(2);
    lists.at(1)->add(3);
    List<int32_t> extra;
    extra.add(9);
    // insertAt copies the list into the vector, and the later elements shift up by one.
    lists.insertAt(1, &extra);
    EXPECT_EQ(lists.count(), 3);
    EXPECT_EQ(contents(*lists.at(1)), (std::vector<int32_t>{9}));
    EXPECT_EQ(contents(*lists.at(2)), (std::vector<int32_t>{2, 3}));
    // The copy constructor copies each list, so adding to the copy leaves the source list at two
    // elements.
    ObjectVector<List<int32_t>> copy(lists);
    copy.at(2)->add(4);
    EXPECT_EQ(lists.at(2)->count(), 2);
    EXPECT_TRUE(lists.removeAt(0));
    EXPECT_EQ(contents(*lists.at(0)), (std::vector<int32_t>{9}));
    EXPECT_TRUE(lists.resize(1));
    EXPECT_EQ(lists.count(), 1);
}

// Lists keys in entry order, following nextEntry links from the first entry rather than walking
// the buckets.
std::vector<uintptr_t> tableOrder(HashTable &t)
{
    std::vector<uintptr_t> keys;
    for (Bucket *e = t.firstEntry(); e != nullptr; e = e->nextEntry)
        keys.push_back(e->key);
    return keys;
}

TEST(HashTableTest, SetFindReplace)
{
    HashTable t;
    EXPECT_FALSE(t.hashTableSet(5, 50)); // no buckets: nothing stored
    EXPECT_EQ(t.count(), 0);
    // A size that is not positive leaves the table without buckets.
    t.hashTableInit(-3);
    EXPECT_EQ(t.bucketCount(), 0);
    t.hashTableInit(4);
    EXPECT_TRUE(t.hashTableSet(5, 50));
    EXPECT_TRUE(t.hashTableSet(9, 90)); // same bucket as 5
    EXPECT_TRUE(t.hashTableSet(2, 20));
    // Setting an existing key replaces its value and returns false; the count stays at 3.
    EXPECT_FALSE(t.hashTableSet(9, 91));
    EXPECT_EQ(t.count(), 3);
    EXPECT_EQ(*t.hashTableFind(9), 91u);
    EXPECT_EQ(t.hashTableFind(13), nullptr);
    // Entry order is insertion order, whatever bucket each key falls in.
    EXPECT_EQ(tableOrder(t), (std::vector<uintptr_t>{5, 9, 2}));
    EXPECT_EQ(*t.firstElement(), 50u);
    EXPECT_EQ(*t.lastElement(), 20u);
    EXPECT_TRUE(t.removeFirst());
    EXPECT_EQ(t.hashTableFind(5), nullptr);
    EXPECT_EQ(*t.hashTableFind(9), 91u);
    Iterator it;
    EXPECT_EQ(*t.iterateFirst(&it), 91u);
    // Taking the current entry returns its value, and iteration continues with the next entry.
    EXPECT_EQ(t.takeAtIterator(&it), 91u);
    EXPECT_EQ(*t.iterateNext(&it), 20u);
    EXPECT_EQ(t.count(), 1);
    t.clear();
    EXPECT_EQ(t.count(), 0);
    // clear empties the entries but keeps the bucket array.
    EXPECT_EQ(t.bucketCount(), 4);
}

TEST(HashTableTest, RehashThresholds)
{
    // With request 0 the table picks its own size: 40 entries in 10 buckets grow to 64 while 39
    // entries stay, and a large table holding few entries shrinks. A nonzero request sets the
    // bucket count directly.
    struct Case {
        int32_t buckets;
        int32_t entries;
        int32_t request;
        int32_t bucketsAfter;
    } cases[] = {
        {10, 40, 0, 64}, {10, 39, 0, 10}, {10, 5, 0, 10}, {400, 24, 0, 38}, // sparse large table shrinks
        {400, 26, 0, 400},                                                  // 16 x 26 > 400: kept
        {10, 5, 7, 7},   {10, 5, 10, 10},
    };
    for (const Case &c : cases) {
        HashTable t;
        t.hashTableInit(c.buckets);
        for (int32_t i = 0; i < c.entries; i++)
            t.hashTableSet((uintptr_t)i * 3 + 1, (uintptr_t)i);
        bool rebuilt = t.hashTableRehash(c.request);
        EXPECT_EQ(t.bucketCount(), c.bucketsAfter) << c.buckets << "/" << c.entries;
        // The return value reports whether the bucket count changed.
        EXPECT_EQ(rebuilt, c.bucketsAfter != c.buckets);
        EXPECT_EQ(t.count(), c.entries);
        // Every key must still be found after the rebuild.
        for (int32_t i = 0; i < c.entries; i++)
            ASSERT_NE(t.hashTableFind((uintptr_t)i * 3 + 1), nullptr);
    }
}

TEST(HashTableTest, RehashOrderFollowsOldBucketsAndSortRelinks)
{
    HashTable t;
    t.hashTableInit(3);
    for (uintptr_t key : {1, 2, 3, 4, 5, 6})
        t.hashTableSet(key, key * 10);
    t.hashTableRehash(5);
    // Old buckets: {3,6} {1,4} {2,5}, each appended in list order.
    EXPECT_EQ(tableOrder(t), (std::vector<uintptr_t>{3, 6, 1, 4, 2, 5}));
    // listSort hands the comparator pointers to Bucket pointers, and after sorting the entry links
    // follow the new order.
    t.listSort([](const void *a, const void *b) {
        uintptr_t x = (*(Bucket *const *)a)->key;
        uintptr_t y = (*(Bucket *const *)b)->key;
        return x < y ? -1 : (x > y ? 1 : 0);
    });
    EXPECT_EQ(tableOrder(t), (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(t.removeLast());
    EXPECT_EQ(*t.lastElement(), 50u);
    // keepFirst trims entries from the end, and their keys drop out of the entry order.
    t.keepFirst(2);
    EXPECT_EQ(tableOrder(t), (std::vector<uintptr_t>{1, 2}));
}

TEST(HashTableDeathTest, InsertionsWithoutKeyAreInternalErrors)
{
    // Operations that add entries without a key, and the rotations, end with an internal error
    // naming kq_core.h and the number given in each case. The owned and repeated forms give the
    // same numbers as add and prepend.
    struct Case {
        void (*operation)(HashTable &);
        int line;
    } cases[] = {
        {[](HashTable &t) { t.addNew(nullptr); }, 6803},
        {[](HashTable &t) { t.add(1); }, 6804},
        {[](HashTable &t) {
             List<uintptr_t> l;
             t.addAll(l);
         },
         6805},
        {[](HashTable &t) { t.prependNew(nullptr); }, 6806},
        {[](HashTable &t) { t.prepend(1); }, 6807},
        {[](HashTable &t) {
             List<uintptr_t> l;
             t.prependAll(l);
         },
         6808},
        {[](HashTable &t) { t.rotateForward(1); }, 6809},
        {[](HashTable &t) { t.rotateBackward(1); }, 6810},
        {[](HashTable &t) { t.addOwned(new uintptr_t(1)); }, 6804},
        {[](HashTable &t) { t.addRepeated(1, 2); }, 6804},
        {[](HashTable &t) { t.prependOwned(new uintptr_t(1)); }, 6807},
    };
    for (const Case &c : cases) {
        timertest::ChildResult r = timertest::runInChild([&] {
            HashTable t;
            t.hashTableInit(2);
            c.operation(t);
            return 0;
        });
        EXPECT_EQ(r.exitCode, 1) << c.line;
        EXPECT_FALSE(r.returned);
        std::string expected = "\r\nInternal Fatal Error\r\nModule: kq_core.h\r\nLine: " + std::to_string(c.line) + "\r\n";
        EXPECT_EQ(r.output, expected);
    }
}

TEST(RandomTest, SequenceFromTheInitialState)
{
    // A fixed state gives a fixed sequence, so the first three outputs are exact.
    setRandomState(1);
    EXPECT_EQ(nextRandom(), 0x641198BEu);
    EXPECT_EQ(nextRandom(), 0x2570BD6Cu);
    EXPECT_EQ(nextRandom(), 0xB9576952u);
    // A limit of 1 or less always gives 0.
    EXPECT_EQ(randomBelow(1), 0);
    EXPECT_EQ(randomBelow(-5), 0);
    // Results for a limit of 7 stay within 0 to 6.
    for (int i = 0; i < 100; i++) {
        int32_t r = randomBelow(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
    }
}

} // namespace
