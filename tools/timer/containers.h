// The utility library's containers: List (doubly linked), Vector (plain
// values with free room on both sides), ObjectVector (exactly count
// constructed objects) and HashTable (bucket lists plus a table order),
// all behind one interface of virtual operations. Elements are
// pointer-sized, so a pointer or a value fits one; capacities are counted
// in elements.
#pragma once

#include "tools/timer/console.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// Linear congruential generator shared by the random-element operations.
uint32_t nextRandom();
// 0 .. n - 1; 0 for n < 2.
int32_t randomBelow(int32_t n);
// Test seam: the generator starts from 1.
void setRandomState(uint32_t state);

// Iteration state: node or entry pointers for lists and hash tables,
// element indices (-1 for none) for vectors. next and previous are taken
// before an element is returned, so removing the current element is safe.
struct Iterator {
    // Holds the element last returned: 0 for lists and tables, -1 for vectors, when there is none.
    // A default-built Iterator therefore names element 0 to a vector until a start or iterate call
    // resets it.
    intptr_t current = 0;
    intptr_t next = 0;
    intptr_t previous = 0;
};

// Printable element type for the out-of-range message of Vector::at.
template <class T> struct ElementTypeName { static const char *get() { return "T"; } };
template <> struct ElementTypeName<int32_t> { static const char *get() { return "int"; } };
template <> struct ElementTypeName<uint32_t> { static const char *get() { return "unsigned int"; } };
template <> struct ElementTypeName<int64_t> { static const char *get() { return "__int64"; } };
template <> struct ElementTypeName<uint64_t> { static const char *get() { return "unsigned __int64"; } };
// Every pointer element type prints as void *.
template <class T> struct ElementTypeName<T *> { static const char *get() { return "void *"; } };

// Abstract container of T values. The default methods below are built only from the pure
// operations (add, prepend, the iterator steps, removeFirst, removeLast), so every subclass gets
// them and may override them where it can do better.
template <class T>
class Container {
public:
    constexpr Container() = default;
    virtual ~Container() = default;

    virtual int32_t count() const = 0;

    virtual void add(const T &value) = 0;
    // Appends a copy of *value (a zero value when null) and returns it.
    virtual T *addNew(const T *value) = 0;
    // Appends a copy of *value, then deletes the object (allocated with new).
    virtual void addOwned(T *value)
    {
        // A null value is ignored; the copy is made before the object is deleted.
        if (value == nullptr)
            return;
        add(*value);
        delete value;
    }
    virtual void addAll(Container<T> &other)
    {
        // n is read first, so at most the starting number of elements is copied, even if other is
        // this container and grows during the loop.
        int32_t n = other.count();
        Iterator it;
        T *element = other.iterateFirst(&it);
        for (int32_t i = 0; i < n && element != nullptr; i++) {
            // Copying into a local first means add never receives a reference into storage that it
            // may move.
            T copy = *element;
            add(copy);
            element = other.iterateNext(&it);
        }
    }
    virtual void addRepeated(const T &value, int32_t n)
    {
        T copy = value;
        // n <= 0 adds nothing.
        for (int32_t i = 0; i < n; i++)
            add(copy);
    }
    virtual void copyToArray(T *out)
    {
        // out must hold count() elements; nothing checks its size.
        Iterator it;
        int32_t i = 0;
        for (T *element = iterateFirst(&it); element != nullptr; element = iterateNext(&it))
            out[i++] = *element;
    }
    virtual void clear() = 0;
    virtual bool removeAtIterator(Iterator *it) = 0;
    virtual int32_t removeFirstN(int32_t n)
    {
        int32_t removed = 0;
        // Stops early once the container runs empty and returns the number actually removed, 0 for
        // n <= 0.
        while (removed < n && removeFirst())
            removed++;
        return removed;
    }
    virtual bool removeFirst() = 0;
    virtual bool removeLast() = 0;
    virtual int32_t removeLastN(int32_t n)
    {
        int32_t removed = 0;
        while (removed < n && removeLast())
            removed++;
        return removed;
    }
    virtual T *firstElement() = 0;
    virtual T *lastElement() = 0;
    virtual T *randomElement()
    {
        // Walks index steps from the first element; index 3 means three iterateNext calls. An
        // empty container gets firstElement's null.
        int32_t n = count();
        if (n <= 1)
            return firstElement();
        int32_t index = randomBelow(n);
        Iterator it;
        T *element = iterateFirst(&it);
        for (int32_t i = 0; i < index && element != nullptr; i++)
            element = iterateNext(&it);
        return element;
    }
    virtual T *currentElement(const Iterator *it) = 0;
    virtual T *iterateFirst(Iterator *it) = 0;
    virtual bool startForward(Iterator *it) = 0;
    virtual bool startBackward(Iterator *it) = 0;
    virtual T *iterateLast(Iterator *it) = 0;
    virtual T *iterateNext(Iterator *it) = 0;
    virtual T *peekNext(const Iterator *it) = 0;
    virtual T *iteratePrevious(Iterator *it) = 0;
    virtual T *peekPrevious(const Iterator *it) = 0;
    virtual void keepFirst(int32_t n)
    {
        // A negative n counts as 0 and empties the container; the loop also ends if removeLast
        // fails.
        while (count() > (n < 0 ? 0 : n) && removeLast()) {
        }
    }
    virtual void keepLast(int32_t n)
    {
        // Removes from the front, so the last n elements remain.
        while (count() > (n < 0 ? 0 : n) && removeFirst()) {
        }
    }
    virtual T *prependNew(const T *value) = 0;
    virtual void prepend(const T &value) = 0;
    virtual void prependOwned(T *value)
    {
        if (value == nullptr)
            return;
        prepend(*value);
        delete value;
    }
    virtual void prependAll(Container<T> &other)
    {
        // Each element goes to the front in turn, so A, B, C from other end up as C, B, A ahead of
        // the old first element.
        int32_t n = other.count();
        Iterator it;
        T *element = other.iterateFirst(&it);
        for (int32_t i = 0; i < n && element != nullptr; i++) {
            T copy = *element;
            prepend(copy);
            element = other.iterateNext(&it);
        }
    }
    virtual T takeAtIterator(Iterator *it)
    {
        // With no current element, a default T comes back and nothing is removed; otherwise the
        // value is copied before removeAtIterator frees its storage.
        T *element = currentElement(it);
        if (element == nullptr)
            return T();
        T value = *element;
        removeAtIterator(it);
        return value;
    }
    // n modulo count: the first n elements move to the back; negative n rotates backward.
    virtual bool rotateForward(int32_t n) = 0;
    // The last n elements move to the front; negative n rotates forward.
    virtual bool rotateBackward(int32_t n) = 0;
};

// The rotation distance reduced to 0 .. count - 1, or -1 when there is nothing to do.
inline int32_t rotationSteps(int32_t count, int64_t n)
{
    // n is 64-bit so callers can negate INT32_MIN. Count 5 with n 7 gives 2. n 5 gives 0, which is
    // not -1, so a rotation by a multiple of count still reports true while moving nothing.
    if (count <= 1 || n == 0)
        return -1;
    return (int32_t)(n % count);
}

// ---------------------------------------------------------------- List

template <class T>
struct ListNode {
    ListNode *previous;
    ListNode *next;
    T value;
};

// Doubly linked list of separately allocated nodes. Every link change goes through unlinkNode,
// linkNodeAtEnd or linkNodeAtFront, which also keep count_, first_ and last_ in step.
template <class T>
class List final : public Container<T> {
public:
    using Node = ListNode<T>;

    constexpr List() = default;
    // Appends copies of other's values in order.
    List(const List &other) { copyFrom(other); }
    List &operator=(const List &other)
    {
        // The self-assignment check stops clear from emptying the source before it is copied.
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    ~List() override { clear(); }

    int32_t count() const override { return count_; }

    void add(const T &value) override { linkNodeAtEnd(newNode(&value)); }
    // A null value gives a default-built T. The returned pointer stays valid until that node is
    // deleted, since nodes are relinked but never moved.
    T *addNew(const T *value) override
    {
        Node *node = newNode(value);
        linkNodeAtEnd(node);
        return &node->value;
    }
    void clear() override
    {
        while (first_ != nullptr)
            deleteNode(first_);
    }
    bool removeAtIterator(Iterator *it) override
    {
        // Only current is cleared; next and previous still point at the neighbours, so a following
        // iterateNext or iteratePrevious continues from them.
        Node *node = (Node *)it->current;
        if (node == nullptr)
            return false;
        deleteNode(node);
        it->current = 0;
        return true;
    }
    bool removeFirst() override
    {
        if (first_ == nullptr)
            return false;
        deleteNode(first_);
        return true;
    }
    bool removeLast() override
    {
        if (last_ == nullptr)
            return false;
        deleteNode(last_);
        return true;
    }
    T *firstElement() override { return first_ ? &first_->value : nullptr; }
    T *lastElement() override { return last_ ? &last_->value : nullptr; }
    T *currentElement(const Iterator *it) override { return valueOf((Node *)it->current); }
    T *iterateFirst(Iterator *it) override
    {
        startForward(it);
        return iterateNext(it);
    }
    bool startForward(Iterator *it) override
    {
        it->current = 0;
        it->next = (intptr_t)first_;
        it->previous = 0;
        return first_ != nullptr;
    }
    bool startBackward(Iterator *it) override
    {
        it->current = 0;
        it->next = 0;
        it->previous = (intptr_t)last_;
        return last_ != nullptr;
    }
    T *iterateLast(Iterator *it) override
    {
        startBackward(it);
        return iteratePrevious(it);
    }
    T *iterateNext(Iterator *it) override
    {
        // Past the end, previous is set to last_, so iteratePrevious after walking off the tail
        // returns the last element.
        Node *node = (Node *)it->next;
        it->current = (intptr_t)node;
        if (node == nullptr) {
            it->previous = (intptr_t)last_;
            return nullptr;
        }
        it->next = (intptr_t)node->next;
        it->previous = (intptr_t)node->previous;
        return &node->value;
    }
    T *peekNext(const Iterator *it) override { return valueOf((Node *)it->next); }
    T *iteratePrevious(Iterator *it) override
    {
        // Before the start, next is set to first_, so a following iterateNext returns the first
        // element.
        Node *node = (Node *)it->previous;
        it->current = (intptr_t)node;
        if (node == nullptr) {
            it->next = (intptr_t)first_;
            return nullptr;
        }
        it->next = (intptr_t)node->next;
        it->previous = (intptr_t)node->previous;
        return &node->value;
    }
    T *peekPrevious(const Iterator *it) override { return valueOf((Node *)it->previous); }
    T *prependNew(const T *value) override
    {
        Node *node = newNode(value);
        linkNodeAtFront(node);
        return &node->value;
    }
    void prepend(const T &value) override { linkNodeAtFront(newNode(&value)); }
    bool rotateForward(int32_t n) override
    {
        // A negative n rotates the other way by |n|, widened to 64 bits before negation.
        if (n < 0)
            return rotateBy(-(int64_t)n, false);
        return rotateBy(n, true);
    }
    bool rotateBackward(int32_t n) override
    {
        if (n < 0)
            return rotateBy(-(int64_t)n, true);
        return rotateBy(n, false);
    }

    // Node-level access for containers built on lists (the hash table).
    Node *firstNode() const { return first_; }
    Node *lastNode() const { return last_; }
    static Node *nodeOf(T *element)
    {
        // Recovers the node from a pointer to its value by subtracting the value's offset; only
        // valid for pointers that came from a node's value field.
        return (Node *)((char *)element - offsetof(Node, value));
    }
    // Detaches a node without freeing it.
    void unlinkNode(Node *node)
    {
        // The caller then owns the node; its links are nulled and count_ drops by one.
        if (node->previous)
            node->previous->next = node->next;
        else
            first_ = node->next;
        if (node->next)
            node->next->previous = node->previous;
        else
            last_ = node->previous;
        node->previous = node->next = nullptr;
        count_--;
    }
    void linkNodeAtEnd(Node *node)
    {
        // The node must not be linked into any list, since its own links are overwritten without
        // detaching it.
        node->previous = last_;
        node->next = nullptr;
        if (last_)
            last_->next = node;
        else
            first_ = node;
        last_ = node;
        count_++;
    }
    void linkNodeAtFront(Node *node)
    {
        node->next = first_;
        node->previous = nullptr;
        if (first_)
            first_->previous = node;
        else
            last_ = node;
        first_ = node;
        count_++;
    }
    void deleteNode(Node *node)
    {
        // Unlinks the node, runs its destructor (and so T's), then frees the memory that newNode
        // allocated.
        unlinkNode(node);
        node->~Node();
        memFree(node);
    }

private:
    static T *valueOf(Node *node) { return node ? &node->value : nullptr; }
    static Node *newNode(const T *value)
    {
        // Allocation failure ends the program through fatalf; the node is built in place with null
        // links.
        void *memory = memAlloc(sizeof(Node));
        if (memory == nullptr)
            fatalf("List: out of memory");
        return new (memory) Node{nullptr, nullptr, value ? T(*value) : T()};
    }
    void copyFrom(const List &other)
    {
        for (Node *node = other.first_; node != nullptr; node = node->next)
            add(node->value);
    }
    bool rotateBy(int64_t n, bool forward)
    {
        // steps is below count_, so at most count_ - 1 nodes move. Forward with count 4 and n 6
        // gives 2 steps, turning A B C D into C D A B.
        int32_t steps = rotationSteps(count_, n);
        if (steps < 0)
            return false;
        for (int32_t i = 0; i < steps; i++) {
            if (forward) {
                Node *node = first_;
                unlinkNode(node);
                linkNodeAtEnd(node);
            } else {
                Node *node = last_;
                unlinkNode(node);
                linkNodeAtFront(node);
            }
        }
        return true;
    }

    int32_t count_ = 0;
    Node *first_ = nullptr;
    Node *last_ = nullptr;
};

// ---------------------------------------------------------------- vectors

// The operations both vector schemes share, written over a few primitives.
template <class T>
class VectorBase : public Container<T> {
public:
    // Everything here is written on the primitives plus elementAt. Vector and ObjectVector each
    // supply those and override some methods for speed.
    constexpr VectorBase() = default;

    // Primitives of each storage scheme.
    virtual T *insertRoom(int32_t index) = 0;
    // Removes elements first through last inclusive, after clamping to the valid range; false when
    // nothing is left to remove.
    virtual bool removeRange(int32_t first, int32_t last) = 0;
    // reset makes n fresh zeroed or default-built elements in place of the old ones. forget drops
    // the contents; Vector keeps its buffer. resize keeps the first elements and fills any new
    // ones.
    virtual void reset(int32_t n) = 0;
    virtual void forget() = 0;
    virtual bool resize(int32_t n) = 0;

    // Element i; an index out of range ends the program.
    virtual T *at(int32_t index)
    {
        // The unsigned cast also catches negative indices: -1 becomes 4294967295, beyond any
        // count.
        if ((uint32_t)index >= (uint32_t)this->count())
            fatalf("Vector<%s>[%d]\r\nmax_index = %d", ElementTypeName<T>::get(), index, this->count() - 1);
        return elementAt(index);
    }
    // The same bounds-tested access for a vector seen read-only.
    virtual const T *at(int32_t index) const { return const_cast<VectorBase *>(this)->at(index); }
    virtual T *atOrNull(int32_t index)
    {
        // Same unsigned test, so lastElement on an empty vector asks for index -1 and gets null.
        if ((uint32_t)index >= (uint32_t)this->count())
            return nullptr;
        return elementAt(index);
    }
    virtual bool removeAt(int32_t index) { return removeRange(index, index); }
    virtual T *addEmpty() { return insertRoom(this->count()); }
    virtual T *insertAt(int32_t index, const T *value)
    {
        // The value is copied before insertRoom, which may move or reallocate the storage that
        // value points into; null gives T().
        T copy = value ? *value : T();
        T *element = insertRoom(index);
        *element = copy;
        return element;
    }
    virtual T *insertValueAt(int32_t index, T value) { return insertAt(index, &value); }
    virtual T takeAt(int32_t index)
    {
        // An out-of-range index returns T() and removes nothing.
        T *element = atOrNull(index);
        if (element == nullptr)
            return T();
        T value = *element;
        removeRange(index, index);
        return value;
    }
    virtual T takeRandom()
    {
        if (this->count() == 0)
            return T();
        return takeAt(randomBelow(this->count()));
    }
    // For from < to: element from moves to position to, those between shift down.
    virtual bool moveForward(int32_t from, int32_t to)
    {
        // From 1 to 3, A B C D E becomes A C D B E.
        if (from < 0 || from >= to || to >= this->count())
            return false;
        T moving = *elementAt(from);
        for (int32_t i = from; i < to; i++)
            *elementAt(i) = *elementAt(i + 1);
        *elementAt(to) = moving;
        return true;
    }
    // For from < to: element to moves to position from, those between shift up.
    virtual bool moveBackward(int32_t from, int32_t to)
    {
        // From 1 to 3, A B C D E becomes A D B C E.
        if (from < 0 || from >= to || to >= this->count())
            return false;
        T moving = *elementAt(to);
        for (int32_t i = to; i > from; i--)
            *elementAt(i) = *elementAt(i - 1);
        *elementAt(from) = moving;
        return true;
    }
    // Sorts with a qsort-style comparison of two element pointers.
    virtual void sort(int (*compare)(const void *, const void *))
    {
        // Insertion sort through swap, so it is stable and quadratic; Vector replaces it with
        // qsort on its buffer.
        int32_t n = this->count();
        for (int32_t i = 1; i < n; i++)
            for (int32_t j = i; j > 0 && compare(elementAt(j - 1), elementAt(j)) > 0; j--)
                swap(j - 1, j);
    }
    virtual bool swap(int32_t i, int32_t j)
    {
        int32_t n = this->count();
        // False for any out-of-range index or for i == j, leaving the elements as they are.
        if (i < 0 || j < 0 || i >= n || j >= n || i == j)
            return false;
        T held = *elementAt(i);
        *elementAt(i) = *elementAt(j);
        *elementAt(j) = held;
        return true;
    }

    void add(const T &value) override { insertAt(this->count(), &value); }
    T *addNew(const T *value) override { return insertAt(this->count(), value); }
    void copyToArray(T *out) override
    {
        for (int32_t i = 0; i < this->count(); i++)
            out[i] = *elementAt(i);
    }
    bool removeAtIterator(Iterator *it) override
    {
        // For vectors, current holds an index; -1 or any stale index fails atOrNull.
        int32_t index = (int32_t)it->current;
        if (atOrNull(index) == nullptr)
            return false;
        removeRange(index, index);
        // Elements after the removed one shift down, so next moves back one. With current 2 and
        // next 3, next becomes 2, which now holds the element that was at 3.
        if (it->next > index)
            it->next--;
        it->current = -1;
        return true;
    }
    int32_t removeFirstN(int32_t n) override
    {
        // One removeRange call replaces n single removals; an n larger than count removes
        // everything.
        int32_t k = n < this->count() ? n : this->count();
        if (k <= 0)
            return 0;
        removeRange(0, k - 1);
        return k;
    }
    bool removeFirst() override { return removeRange(0, 0); }
    bool removeLast() override
    {
        int32_t n = this->count();
        return n > 0 && removeRange(n - 1, n - 1);
    }
    int32_t removeLastN(int32_t n) override
    {
        int32_t count = this->count();
        int32_t k = n < count ? n : count;
        if (k <= 0)
            return 0;
        // Count 10 with n 3 removes indices 7 to 9.
        removeRange(count - k, count - 1);
        return k;
    }
    T *firstElement() override { return atOrNull(0); }
    T *lastElement() override { return atOrNull(this->count() - 1); }
    T *randomElement() override
    {
        if (this->count() <= 1)
            return firstElement();
        // Direct indexing replaces the base class walk.
        return elementAt(randomBelow(this->count()));
    }
    T *currentElement(const Iterator *it) override { return atOrNull((int32_t)it->current); }
    T *iterateFirst(Iterator *it) override
    {
        startForward(it);
        return iterateNext(it);
    }
    bool startForward(Iterator *it) override
    {
        it->current = -1;
        // next is -1 on an empty vector, so the first iterateNext returns null.
        it->next = this->count() > 0 ? 0 : -1;
        it->previous = -1;
        return this->count() > 0;
    }
    bool startBackward(Iterator *it) override
    {
        it->current = -1;
        it->next = -1;
        // previous is count - 1, which is -1 on an empty vector.
        it->previous = this->count() - 1;
        return this->count() > 0;
    }
    T *iterateLast(Iterator *it) override
    {
        startBackward(it);
        return iteratePrevious(it);
    }
    T *iterateNext(Iterator *it) override { return stepTo(it, (int32_t)it->next); }
    T *peekNext(const Iterator *it) override { return atOrNull((int32_t)it->next); }
    T *iteratePrevious(Iterator *it) override { return stepTo(it, (int32_t)it->previous); }
    T *peekPrevious(const Iterator *it) override { return atOrNull((int32_t)it->previous); }
    void keepFirst(int32_t n) override
    {
        if (n < 0)
            n = 0;
        // keepFirst(3) on 10 elements removes indices 3 to 9.
        if (this->count() > n)
            removeRange(n, this->count() - 1);
    }
    void keepLast(int32_t n) override
    {
        if (n < 0)
            n = 0;
        // keepLast(3) on 10 elements removes indices 0 to 6.
        if (this->count() > n)
            removeRange(0, this->count() - n - 1);
    }
    T *prependNew(const T *value) override { return insertAt(0, value); }
    void prepend(const T &value) override { insertAt(0, &value); }
    bool rotateForward(int32_t n) override
    {
        if (n < 0)
            return rotateBy(-(int64_t)n, false);
        return rotateBy(n, true);
    }
    bool rotateBackward(int32_t n) override
    {
        if (n < 0)
            return rotateBy(-(int64_t)n, true);
        return rotateBy(n, false);
    }

protected:
    // Element i without a range check.
    virtual T *elementAt(int32_t index) = 0;

private:
    // An index outside the vector resets all three fields to -1, so unlike List a step past either
    // end leaves no way back. next is -1 at the last element, and previous is -1 at index 0.
    T *stepTo(Iterator *it, int32_t index)
    {
        int32_t n = this->count();
        if (index < 0 || index >= n) {
            it->current = -1;
            it->next = -1;
            it->previous = -1;
            return nullptr;
        }
        it->current = index;
        it->next = index + 1 < n ? index + 1 : -1;
        it->previous = index - 1;
        return elementAt(index);
    }
    // Each step removes one element at one end and reinserts it at the other, so ObjectVector
    // rebuilds its array twice per step.
    bool rotateBy(int64_t n, bool forward)
    {
        int32_t steps = rotationSteps(this->count(), n);
        if (steps < 0)
            return false;
        for (int32_t i = 0; i < steps; i++) {
            if (forward) {
                T moving = *elementAt(0);
                removeRange(0, 0);
                *insertRoom(this->count()) = moving;
            } else {
                int32_t last = this->count() - 1;
                T moving = *elementAt(last);
                removeRange(last, last);
                *insertRoom(0) = moving;
            }
        }
        return true;
    }
};

// Capacity in elements for n plain values: 3n/2, at least 6, and n + 2048
// once 3n/2 elements would take more than 8 KB at 4 bytes each.
inline int64_t vectorCapacityFor(int64_t n)
{
    // n = 1 gives 6 and n = 100 gives 150. n = 2000 gives 3000 elements, 12000 bytes at 4 bytes
    // each, so the result is 4048.
    int64_t c = (3 * n) / 2;
    if (c <= 6)
        return 6;
    if (c * 4 > 8192)
        return n + 2048;
    return c;
}

// Plain values (numbers, pointers) with free room on both sides, so that
// insertion and removal at either end are cheap.
template <class T>
class Vector final : public VectorBase<T> {
    // memmove, memset, memcpy and qsort move raw bytes, which only trivially copyable types allow.
    static_assert(std::is_trivially_copyable_v<T>, "Vector holds plain values");

public:
    constexpr Vector() = default;
    // addAll takes a non-const Container, hence the const_cast; the copy allocates its own buffer
    // as elements are added.
    Vector(const Vector &other) : VectorBase<T>() { this->addAll(const_cast<Vector &>(other)); }
    Vector &operator=(const Vector &other)
    {
        if (this != &other) {
            clear();
            this->addAll(const_cast<Vector &>(other));
        }
        return *this;
    }
    ~Vector() override { clear(); }

    int32_t count() const override { return count_; }
    int32_t capacity() const { return capacity_; }
    int32_t offset() const { return offset_; }

    // Frees the buffer, unlike forget, which keeps the buffer, offset and capacity for reuse.
    void clear() override
    {
        memFree(buffer_);
        buffer_ = nullptr;
        count_ = 0;
        offset_ = 0;
        capacity_ = 0;
    }
    void forget() override { count_ = 0; }

    T *insertRoom(int32_t index) override
    {
        if (index < 0)
            index = 0;
        if (index > count_)
            index = count_;
        // When full, the buffer grows to vectorCapacityFor(count + 1). For the first buffer the
        // offset starts at a quarter of the free room. Capacity 6 with count 0 gives offset 1,
        // leaving one slot for a prepend.
        if (count_ >= capacity_) {
            bool firstBuffer = buffer_ == nullptr;
            if (!reallocate(vectorCapacityFor((int64_t)count_ + 1)))
                return nullptr;
            if (firstBuffer)
                offset_ = (capacity_ - count_ - 1) / 4;
        }
        int32_t room = capacity_ - count_ - 1; // largest offset that leaves room
        int32_t slot;
        if (index >= count_) {
            // Appending with no slot after the last element: the elements slide down to an eighth
            // of the free room, clamped to room, and the new slot follows them.
            if (offset_ + count_ >= capacity_) {
                int32_t to = clamp((capacity_ - count_) / 8, 0, room);
                memmove(buffer_ + to, buffer_ + offset_, (size_t)count_ * sizeof(T));
                offset_ = to;
            }
            slot = offset_ + count_;
        } else if (index <= 0) {
            // Prepending uses the slot before offset_ when there is one. Otherwise everything
            // shifts up, leaving a quarter of the remaining free room ahead of the new slot.
            if (offset_ > 0) {
                offset_--;
            } else {
                int32_t to = clamp((capacity_ - count_ - 1) / 4, 0, room);
                memmove(buffer_ + to + 1, buffer_ + offset_, (size_t)count_ * sizeof(T));
                offset_ = to;
            }
            slot = offset_;
        } else {
            // For an inner index, the front part shifts down one when there is room before it and
            // the index lies in the first half, or when the tail has no room. Otherwise the tail
            // shifts up one.
            if (offset_ > 0 && (index < count_ / 2 || offset_ + count_ >= capacity_)) {
                memmove(buffer_ + offset_ - 1, buffer_ + offset_, (size_t)index * sizeof(T));
                offset_--;
            } else {
                memmove(buffer_ + offset_ + index + 1, buffer_ + offset_ + index,
                        (size_t)(count_ - index) * sizeof(T));
            }
            slot = offset_ + index;
        }
        // The returned slot holds whatever bytes were there; callers assign it.
        count_++;
        return buffer_ + slot;
    }

    bool removeRange(int32_t first, int32_t last) override
    {
        if (first < 0)
            first = 0;
        if (last > count_ - 1)
            last = count_ - 1;
        if (first > last)
            return false;
        int32_t n = last - first + 1;
        // Removing everything frees the buffer through clear.
        if (n == count_) {
            clear();
        } else if (first == 0) {
            // Dropping a prefix only advances offset_.
            offset_ += n;
        } else if (last == count_ - 1) {
            // the tail simply drops off
        } else if (first <= count_ - last) {
            // A middle range moves the shorter side. Removing 2 to 3 from 10 elements has first 2
            // <= 10 - 3, so the two front elements shift up by 2 and offset_ grows by 2.
            memmove(buffer_ + offset_ + n, buffer_ + offset_, (size_t)first * sizeof(T));
            offset_ += n;
        } else {
            memmove(buffer_ + offset_ + first, buffer_ + offset_ + last + 1,
                    (size_t)(count_ - last - 1) * sizeof(T));
        }
        // clear already set count_ to 0, so the subtraction is skipped to keep count_ from going
        // negative.
        if (count_ > 0)
            count_ -= n;
        return true;
    }

    bool resize(int32_t n) override
    {
        // n <= 0 frees the buffer.
        if (n <= 0) {
            clear();
            return true;
        }
        if (n > capacity_) {
            if (!reallocate(vectorCapacityFor(n)))
                return false;
        } else if (n < count_) {
            // Shrinking reallocates only when the saving is at least 8192 bytes at 4 bytes per
            // element, that is 2048 elements. The kept elements start a quarter of the way into
            // the new spare room.
            int64_t smaller = vectorCapacityFor(n);
            if ((capacity_ - smaller) * 4 >= 8192) {
                T *fresh = (T *)memAlloc((size_t)smaller * sizeof(T));
                if (fresh == nullptr)
                    return false;
                int32_t to = (int32_t)(smaller - n) / 4;
                memcpy(fresh + to, buffer_ + offset_, (size_t)n * sizeof(T));
                memFree(buffer_);
                buffer_ = fresh;
                capacity_ = (int32_t)smaller;
                offset_ = to;
            }
        }
        // If n elements starting at offset_ would pass the end of the buffer, the elements move to
        // start a quarter of the way into the spare room.
        if (offset_ + n > capacity_) {
            int32_t to = (capacity_ - n) / 4;
            memmove(buffer_ + to, buffer_ + offset_, (size_t)count_ * sizeof(T));
            offset_ = to;
        }
        // Elements added by growing are zeroed.
        if (n > count_)
            memset((void *)(buffer_ + offset_ + count_), 0, (size_t)(n - count_) * sizeof(T));
        count_ = n;
        return true;
    }

    void reset(int32_t n) override
    {
        if (n <= 0) {
            clear();
            return;
        }
        // If n already fits, the elements are recentred in the spare room without reallocating;
        // capacity 20 with n 10 gives offset 5.
        if (n <= capacity_) {
            offset_ = (capacity_ - n) / 2;
        } else {
            // Otherwise the buffer is replaced by one of 2n elements (at least 6), with the offset
            // a quarter of the way in. reset(10) on an empty vector gives capacity 20 and offset
            // 5. If memAlloc returns null, the vector is left empty.
            int64_t capacity = 2 * (int64_t)n;
            if (capacity < 6)
                capacity = 6;
            clear();
            if (capacity > INT32_MAX)
                fatalf("Vector: out of memory");
            buffer_ = (T *)memAlloc((size_t)capacity * sizeof(T));
            if (buffer_ == nullptr)
                return;
            capacity_ = (int32_t)capacity;
            offset_ = capacity_ / 4;
        }
        count_ = n;
        // All n elements are zeroed, so reset discards the old contents.
        memset((void *)(buffer_ + offset_), 0, (size_t)n * sizeof(T));
    }

    void sort(int (*compare)(const void *, const void *)) override
    {
        // qsort is not guaranteed to be stable, unlike the base insertion sort.
        if (count_ > 1)
            qsort(buffer_ + offset_, (size_t)count_, sizeof(T), compare);
    }

protected:
    T *elementAt(int32_t index) override { return buffer_ + offset_ + index; }

private:
    static int32_t clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }
    bool reallocate(int64_t capacity)
    {
        // Capacities above INT32_MAX are refused; on a null result the old buffer and capacity are
        // kept.
        if (capacity > INT32_MAX)
            return false;
        T *fresh = (T *)memRealloc(buffer_, (size_t)capacity * sizeof(T));
        if (fresh == nullptr)
            return false;
        buffer_ = fresh;
        capacity_ = (int32_t)capacity;
        return true;
    }

    // Elements occupy buffer_[offset_] through buffer_[offset_ + count_ - 1].
    int32_t count_ = 0;
    T *buffer_ = nullptr;
    int32_t offset_ = 0;   // buffer index of element 0
    int32_t capacity_ = 0; // in elements
};

// Objects: the array holds exactly count constructed elements, and every
// change of count builds a new array and copies the kept elements across.
template <class T>
class ObjectVector final : public VectorBase<T> {
public:
    constexpr ObjectVector() = default;
    // Copies by assignment into default-built elements.
    ObjectVector(const ObjectVector &other) : VectorBase<T>() { copyFrom(other); }
    ObjectVector &operator=(const ObjectVector &other)
    {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    ~ObjectVector() override { clear(); }

    int32_t count() const override { return count_; }

    // Exchanges the storage of two vectors without copying elements.
    void swapStorage(ObjectVector &other)
    {
        // Only the count and array pointer swap; no element is copied, moved or destroyed.
        int32_t count = count_;
        T *array = array_;
        count_ = other.count_;
        array_ = other.array_;
        other.count_ = count;
        other.array_ = array;
    }

    void clear() override { replace(nullptr, 0); }
    // Unlike Vector, forget frees the elements too.
    void forget() override { clear(); }

    T *insertRoom(int32_t index) override
    {
        if (index < 0)
            index = 0;
        if (index > count_)
            index = count_;
        // Builds count + 1 default elements and copies every old one across, skipping index.
        // Inserting at 1 into A B C gives A _ B C, where _ is a default-built T.
        T *fresh = build(count_ + 1);
        for (int32_t i = 0; i < count_; i++)
            fresh[i < index ? i : i + 1] = array_[i];
        replace(fresh, count_ + 1);
        return array_ + index;
    }

    bool removeRange(int32_t first, int32_t last) override
    {
        if (first < 0)
            first = 0;
        if (last > count_ - 1)
            last = count_ - 1;
        if (first > last)
            return false;
        int32_t n = last - first + 1;
        // The kept elements are copied into a new array of count - n; removing 1 to 2 from A B C D
        // leaves A D.
        T *fresh = build(count_ - n);
        for (int32_t i = 0, to = 0; i < count_; i++)
            if (i < first || i > last)
                fresh[to++] = array_[i];
        replace(fresh, count_ - n);
        return true;
    }

    bool resize(int32_t n) override
    {
        if (n < 0)
            n = 0;
        // Elements beyond the old count stay default-built.
        T *fresh = build(n);
        for (int32_t i = 0; i < n && i < count_; i++)
            fresh[i] = array_[i];
        replace(fresh, n);
        return true;
    }

    void reset(int32_t n) override
    {
        if (n < 0)
            n = 0;
        // All old elements are destroyed, and n default-built ones take their place.
        replace(build(n), n);
    }

protected:
    T *elementAt(int32_t index) override { return array_ + index; }

private:
    static T *build(int32_t n)
    {
        // n <= 0 gives no array; allocation failure ends the program.
        if (n <= 0)
            return nullptr;
        T *array = (T *)memAlloc((size_t)n * sizeof(T));
        if (array == nullptr)
            fatalf("ObjectVector: out of memory");
        for (int32_t i = 0; i < n; i++)
            new (array + i) T();
        return array;
    }
    void replace(T *array, int32_t n)
    {
        // Destroys and frees the old elements, then adopts array. Callers build and fill the new
        // array first, because filling it reads array_.
        for (int32_t i = 0; i < count_; i++)
            array_[i].~T();
        memFree(array_);
        array_ = array;
        count_ = n;
    }
    void copyFrom(const ObjectVector &other)
    {
        T *fresh = build(other.count_);
        for (int32_t i = 0; i < other.count_; i++)
            fresh[i] = other.array_[i];
        replace(fresh, other.count_);
    }

    // array_ holds exactly count_ constructed elements, or is null when count_ is 0.
    int32_t count_ = 0;
    T *array_ = nullptr;
};

// ---------------------------------------------------------------- HashTable

struct Bucket;
using BucketList = List<Bucket>;
// Names the bucket vector's element type in the out-of-range message of at.
template <> struct ElementTypeName<BucketList> { static const char *get() { return "List<Bucket>"; } };

// One hash table entry: lives in its bucket list and in the table order.
struct Bucket {
    uintptr_t key = 0;
    // The bucket list holding this entry's node, used to delete the node on removal.
    BucketList *owner = nullptr;
    // Links of the table order, separate from the bucket list's own links.
    Bucket *nextEntry = nullptr;
    Bucket *previousEntry = nullptr;
    uintptr_t value = 0;
};

// Module text of the internal errors raised by the unsupported insertions.
extern const char *const kCoreModule;

// Values keyed by pointer-sized keys. The common interface works over the
// values in table order; insertions that name no key are internal errors.
class HashTable final : public Container<uintptr_t> {
public:
    constexpr HashTable() = default;
    HashTable(const HashTable &) = delete;
    HashTable &operator=(const HashTable &) = delete;
    ~HashTable() override;

    // An empty table with that many empty buckets (a negative count gives 0).
    void hashTableInit(int32_t bucketCount);
    // Stores the value; true when a new entry was made, false when the key
    // existed (its value is replaced) or there are no buckets.
    bool hashTableSet(uintptr_t key, uintptr_t value);
    // Returns a pointer to the stored value, or null when the key is absent or the table has no
    // buckets. The pointer stays valid until the entry is removed, since rehashing relinks nodes
    // without moving them.
    uintptr_t *hashTableFind(uintptr_t key);
    // Rebuilds with n buckets (n <= 0: chosen from the count, or kept).
    // True when the table was rebuilt.
    virtual bool hashTableRehash(int32_t n);
    // Reorders the table order; compare receives pointers to Bucket pointers.
    virtual void listSort(int (*compare)(const void *, const void *));

    int32_t bucketCount() const { return buckets_.count(); }
    // Give the Bucket records, so callers can read keys, which the value-based Container
    // operations do not expose.
    Bucket *firstEntry() const { return first_; }
    Bucket *lastEntry() const { return last_; }

    int32_t count() const override { return count_; }
    // The keyless insertions, addAll, prependAll and both rotations raise an internal error;
    // removal and iteration work on values in table order.
    void add(const uintptr_t &value) override;
    uintptr_t *addNew(const uintptr_t *value) override;
    void addAll(Container<uintptr_t> &other) override;
    void clear() override;
    bool removeAtIterator(Iterator *it) override;
    bool removeFirst() override;
    bool removeLast() override;
    uintptr_t *firstElement() override;
    uintptr_t *lastElement() override;
    uintptr_t *currentElement(const Iterator *it) override;
    uintptr_t *iterateFirst(Iterator *it) override;
    bool startForward(Iterator *it) override;
    bool startBackward(Iterator *it) override;
    uintptr_t *iterateLast(Iterator *it) override;
    uintptr_t *iterateNext(Iterator *it) override;
    uintptr_t *peekNext(const Iterator *it) override;
    uintptr_t *iteratePrevious(Iterator *it) override;
    uintptr_t *peekPrevious(const Iterator *it) override;
    uintptr_t *prependNew(const uintptr_t *value) override;
    void prepend(const uintptr_t &value) override;
    void prependAll(Container<uintptr_t> &other) override;
    bool rotateForward(int32_t n) override;
    bool rotateBackward(int32_t n) override;

private:
    void removeEntry(Bucket *entry);
    void appendToOrder(Bucket *entry);

    // Number of entries across all buckets.
    int32_t count_ = 0;
    // Owns every entry: each Bucket is the value of a node in one of these lists.
    ObjectVector<BucketList> buckets_;
    // Ends of the table order, null when the table is empty.
    Bucket *first_ = nullptr;
    Bucket *last_ = nullptr;
};
