/*
 * Random-number helpers and the out-of-line HashTable members. Each entry is a node in the bucket
 * list chosen by key modulo the bucket count. It is also linked through nextEntry/previousEntry
 * into a table order bounded by first_ and last_. hashTableSet appends to that order, removeEntry
 * unlinks an entry from both, and hashTableRehash and listSort rebuild the order. Until
 * hashTableInit gives the table buckets, hashTableSet stores nothing.
 */
#include "tools/timer/containers.h"

// Generator state shared by every caller; setRandomState overwrites it, so a fixed state replays
// the same sequence.
static uint32_t randomState = 1;

const char *const kCoreModule = "kq_core.h";

// Line numbers reported by the unsupported hash table insertions.
enum {
    kLineAddNew = 6803,
    kLineAdd,
    kLineAddAll,
    kLinePrependNew,
    kLinePrepend,
    kLinePrependAll,
    kLineRotateForward,
    kLineRotateBackward,
};

// Returns bits 16 to 30 of the advanced state, a value from 0 to 32767.
static uint32_t randomStep()
{
    randomState = randomState * 214013u + 2531011u;
    return (randomState >> 16) & 0x7FFF;
}

// c fills bits 0 to 14 and b bits 15 to 29; only the low two bits of a survive the final shift,
// landing in bits 30 and 31.
uint32_t nextRandom()
{
    uint32_t a = randomStep();
    uint32_t b = randomStep();
    uint32_t c = randomStep();
    return (((a << 15) | b) << 15) | c;
}

int32_t randomBelow(int32_t n)
{
    if (n < 2)
        return 0;
    // Masking the top bit keeps the modulo on a non-negative 31-bit value.
    return (int32_t)((nextRandom() & 0x7FFFFFFFu) % (uint32_t)n);
}

void setRandomState(uint32_t state)
{
    randomState = state;
}

HashTable::~HashTable()
{
    clear();
}

// Entries are removed first, since each entry's owner points at a list that reset destroys.
void HashTable::hashTableInit(int32_t bucketCount)
{
    clear();
    buckets_.reset(bucketCount < 0 ? 0 : bucketCount);
}

uintptr_t *HashTable::hashTableFind(uintptr_t key)
{
    int32_t n = buckets_.count();
    if (n == 0)
        return nullptr;
    // Key 37 with 16 buckets goes to bucket 5, and that bucket's whole list is walked.
    BucketList *list = buckets_.at((int32_t)(key % (uint32_t)n));
    for (BucketList::Node *node = list->firstNode(); node != nullptr; node = node->next)
        if (node->value.key == key)
            return &node->value.value;
    return nullptr;
}

bool HashTable::hashTableSet(uintptr_t key, uintptr_t value)
{
    int32_t n = buckets_.count();
    if (n == 0)
        return false;
    // Looking the key up first keeps each key in the table at most once; a new entry joins the end
    // of the table order.
    uintptr_t *existing = hashTableFind(key);
    if (existing != nullptr) {
        *existing = value;
        return false;
    }
    BucketList *list = buckets_.at((int32_t)(key % (uint32_t)n));
    Bucket *entry = list->addNew(nullptr);
    entry->key = key;
    entry->owner = list;
    entry->value = value;
    appendToOrder(entry);
    count_++;
    return true;
}

void HashTable::appendToOrder(Bucket *entry)
{
    entry->nextEntry = nullptr;
    entry->previousEntry = last_;
    if (last_)
        last_->nextEntry = entry;
    else
        first_ = entry;
    last_ = entry;
}

// The order links are repaired before the node is deleted, because they live in the node's memory.
void HashTable::removeEntry(Bucket *entry)
{
    if (entry->previousEntry)
        entry->previousEntry->nextEntry = entry->nextEntry;
    else
        first_ = entry->nextEntry;
    if (entry->nextEntry)
        entry->nextEntry->previousEntry = entry->previousEntry;
    else
        last_ = entry->previousEntry;
    entry->owner->deleteNode(BucketList::nodeOf(entry));
    count_--;
}

bool HashTable::hashTableRehash(int32_t n)
{
    int32_t buckets = buckets_.count();
    if (n <= 0) {
        // The table is kept while count_ < 4 × buckets and either buckets < 400 or 16 × count_ >
        // buckets. With 16 buckets and 70 entries, 70 >= 64, so n becomes 112. With 1000 buckets
        // and 50 entries, 800 <= 1000, so the table shrinks to 80 buckets.
        if ((int64_t)count_ < 4 * (int64_t)buckets && (buckets < 400 || 16 * (int64_t)count_ > buckets))
            return false;
        n = (int32_t)(count_ * 1.6);
        if (n < 16)
            n = 16;
    }
    if (n == buckets)
        return false;
    // After swapStorage, fresh holds the old emptied lists and destroys them on return.
    ObjectVector<BucketList> fresh;
    fresh.reset(n);
    first_ = nullptr;
    last_ = nullptr;
    // Entries move bucket by bucket, so the new table order follows the old buckets.
    for (int32_t b = 0; b < buckets; b++) {
        BucketList *list = buckets_.at(b);
        // Nodes are relinked, not copied, so pointers returned by hashTableFind still reach the
        // same entries afterwards.
        while (BucketList::Node *node = list->firstNode()) {
            list->unlinkNode(node);
            Bucket *entry = &node->value;
            BucketList *target = fresh.at((int32_t)(entry->key % (uint32_t)n));
            target->linkNodeAtEnd(node);
            entry->owner = target;
            appendToOrder(entry);
        }
    }
    buckets_.swapStorage(fresh);
    return true;
}


// Only the table order changes; the bucket lists stay as they are.
void HashTable::listSort(int (*compare)(const void *, const void *))
{
    if (count_ < 2 || compare == nullptr)
        return;
    Vector<Bucket *> order;
    for (Bucket *entry = first_; entry != nullptr; entry = entry->nextEntry)
        order.add(entry);
    order.sort(compare);
    first_ = nullptr;
    last_ = nullptr;
    for (int32_t i = 0; i < order.count(); i++)
        appendToOrder(*order.at(i));
}

void HashTable::add(const uintptr_t &)
{
    // Values can enter the table only with a key. So this method, the other keyless insertions and
    // both rotations raise an internal error.
    internalError(kCoreModule, kLineAdd);
}

uintptr_t *HashTable::addNew(const uintptr_t *)
{
    internalError(kCoreModule, kLineAddNew);
}

void HashTable::addAll(Container<uintptr_t> &)
{
    internalError(kCoreModule, kLineAddAll);
}

uintptr_t *HashTable::prependNew(const uintptr_t *)
{
    internalError(kCoreModule, kLinePrependNew);
}

void HashTable::prepend(const uintptr_t &)
{
    internalError(kCoreModule, kLinePrepend);
}

void HashTable::prependAll(Container<uintptr_t> &)
{
    internalError(kCoreModule, kLinePrependAll);
}

bool HashTable::rotateForward(int32_t)
{
    internalError(kCoreModule, kLineRotateForward);
}

bool HashTable::rotateBackward(int32_t)
{
    internalError(kCoreModule, kLineRotateBackward);
}

// The buckets stay, so hashTableSet works again without another hashTableInit.
void HashTable::clear()
{
    while (first_ != nullptr)
        removeEntry(first_);
}

static uintptr_t *valueOf(Bucket *entry)
{
    return entry ? &entry->value : nullptr;
}

// Only current is cleared; next and previous still name the neighbouring entries, so iteration
// continues.
bool HashTable::removeAtIterator(Iterator *it)
{
    Bucket *entry = (Bucket *)it->current;
    if (entry == nullptr)
        return false;
    removeEntry(entry);
    it->current = 0;
    return true;
}

bool HashTable::removeFirst()
{
    if (first_ == nullptr)
        return false;
    removeEntry(first_);
    return true;
}

bool HashTable::removeLast()
{
    if (last_ == nullptr)
        return false;
    removeEntry(last_);
    return true;
}

uintptr_t *HashTable::firstElement()
{
    return valueOf(first_);
}

uintptr_t *HashTable::lastElement()
{
    return valueOf(last_);
}

uintptr_t *HashTable::currentElement(const Iterator *it)
{
    return valueOf((Bucket *)it->current);
}

bool HashTable::startForward(Iterator *it)
{
    it->current = 0;
    it->next = (intptr_t)first_;
    it->previous = 0;
    return first_ != nullptr;
}

bool HashTable::startBackward(Iterator *it)
{
    it->current = 0;
    it->next = 0;
    it->previous = (intptr_t)last_;
    return last_ != nullptr;
}

uintptr_t *HashTable::iterateFirst(Iterator *it)
{
    startForward(it);
    return iterateNext(it);
}

uintptr_t *HashTable::iterateLast(Iterator *it)
{
    startBackward(it);
    return iteratePrevious(it);
}

uintptr_t *HashTable::iterateNext(Iterator *it)
{
    Bucket *entry = (Bucket *)it->next;
    it->current = (intptr_t)entry;
    if (entry == nullptr) {
        // Past the end, previous becomes last_, so stepping back returns the last value.
        it->previous = (intptr_t)last_;
        return nullptr;
    }
    it->next = (intptr_t)entry->nextEntry;
    it->previous = (intptr_t)entry->previousEntry;
    return &entry->value;
}

uintptr_t *HashTable::iteratePrevious(Iterator *it)
{
    Bucket *entry = (Bucket *)it->previous;
    it->current = (intptr_t)entry;
    if (entry == nullptr) {
        it->next = (intptr_t)first_;
        return nullptr;
    }
    it->next = (intptr_t)entry->nextEntry;
    it->previous = (intptr_t)entry->previousEntry;
    return &entry->value;
}

uintptr_t *HashTable::peekNext(const Iterator *it)
{
    return valueOf((Bucket *)it->next);
}

uintptr_t *HashTable::peekPrevious(const Iterator *it)
{
    return valueOf((Bucket *)it->previous);
}
