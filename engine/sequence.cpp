// The sequence, sequence-list node and keyframe pools and key memory:
// allocation, release and compaction.
#include <cstring>

#include "engine/engine_local.h"
#include "engine/mesh.h"
#include "engine/record_io.h"
#include "engine/scene_file.h"
#include "engine/sequence.h"

// Key arrays in allocation order (the order of a track's key block) and
// the key kind of each array.
static const int allocationOrder[ZN_KEY_ARRAYS] = {
    ZN_KEYS_POSITION, ZN_KEYS_ROTATION, ZN_KEYS_SCALE, ZN_KEYS_HIDDEN,
    ZN_KEYS_LIGHT_COLOUR, ZN_KEYS_FOV, ZN_KEYS_SPOT_CUTOFF, ZN_KEYS_SCALAR,
};
static const int arrayKind[ZN_KEY_ARRAYS] = {0, 1, 2, 3, 4, 6, 7, 5};

// Byte size of one key of an array of this track. A track flagged for long keys uses kind 8 for
// its position array, so its block is a different length from a short-key track with the same
// counts.
static int arrayKeySize(const ZnKeyframe *k, int array)
{
    if (array == ZN_KEYS_POSITION && (k->flags & ZN_KEYFRAME_LONG_KEYS))
        return znKeySize(8);
    return znKeySize(arrayKind[array]);
}

// Clears every sequence slot and list node, which drops all their used flags. It also resets
// lastSequence to -1, the start hint znAllocSequence passes to its search.
void znResetSequencePool(void)
{
    EngineState &e = engineState;
    std::memset(e.sequences, 0, sizeof(ZnSequence) * (size_t)e.config.maxSequences);
    std::memset(e.sequenceNodes, 0, sizeof(ZnSequenceNode) * (size_t)e.config.maxChainedSequences);
    e.sequencesUsed = 0;
    e.sequenceNodesUsed = 0;
    e.lastSequence = -1;
}

// Clears all tracks and rewinds the key bump pointer to the start of keyMemory, so the whole key
// area is handed out again from its beginning.
void znResetKeyframePool(void)
{
    EngineState &e = engineState;
    std::memset(e.keyframes, 0, sizeof(ZnKeyframe) * (size_t)e.config.maxKeyframes);
    e.keyframesUsed = 0;
    e.keyTop = e.keyMemory;
    e.keyUsed = 0;
}

static bool sequenceUsed(const ZnSequence *s)
{
    return (s->state & ZN_SEQUENCE_USED) != 0;
}

// Counts the slot in use but does not flag it. The caller sets ZN_SEQUENCE_USED once the slot is
// filled, as znReadSequenceSection does.
int znAllocSequence(void)
{
    EngineState &e = engineState;
    int count = e.config.maxSequences;
    int index = znFindFreeSlot(e.sequences, count, e.lastSequence,
                               [](const ZnSequence *r) { return !sequenceUsed(r); });
    if (index < 0)
        return -1;
    // Passed as the start hint of the next search.
    e.lastSequence = index;
    ++e.sequencesUsed;
    return index;
}

// First-fit search. The node is counted but not flagged: the caller sets ZN_SEQUENCE_NODE_USED
// when it links the node, and giveBackNode undoes the count when it does not.
ZnSequenceNode *znAllocSequenceNode(void)
{
    EngineState &e = engineState;
    for (int i = 0; i < e.config.maxChainedSequences; ++i) {
        ZnSequenceNode *n = &e.sequenceNodes[i];
        if (!(n->flags & ZN_SEQUENCE_NODE_USED)) {
            n->next = nullptr;
            ++e.sequenceNodesUsed;
            return n;
        }
    }
    return nullptr;
}

// Compacts first, so key memory still held by freed tracks is reclaimed before this track's keys
// are allocated. The slot is value-initialised so its keys, counts and links start empty;
// ZN_KEYFRAME_USED is left for the caller to set.
int znAllocKeyframe(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return -1;
    znCompactKeyMemory();
    for (int i = 0; i < e.config.maxKeyframes; ++i) {
        ZnKeyframe *k = &e.keyframes[i];
        if (!(k->flags & ZN_KEYFRAME_USED)) {
            *k = ZnKeyframe{};
            ++e.keyframesUsed;
            return i;
        }
    }
    return -1;
}

// Bump allocation from keyTop. Runs are never freed one by one, only reclaimed by
// znCompactKeyMemory. Example: 10 keys of a 12-byte kind take 120 bytes and move keyTop by 120;
// the request is refused when keyUsed + 120 exceeds keyMemorySize.
uint8_t *znAllocKeys(int count, int kind)
{
    EngineState &e = engineState;
    int size = znKeySize(kind);
    if (!e.started || count <= 0 || size == 0)
        return nullptr;
    // The 64-bit product keeps a large count from wrapping before the limit check.
    int64_t bytes = (int64_t)size * count;
    if ((int64_t)e.keyUsed + bytes > e.config.keyMemorySize)
        return nullptr;
    uint8_t *run = e.keyTop;
    e.keyTop += bytes;
    e.keyUsed += (int32_t)bytes;
    return run;
}

// Compares at most the name field's length and skips unused slots.
int znFindSequence(const char *name)
{
    EngineState &e = engineState;
    if (!name)
        return -1;
    for (int i = 0; i < e.config.maxSequences; ++i)
        if (sequenceUsed(&e.sequences[i]) && std::strncmp(e.sequences[i].name, name, sizeof e.sequences[i].name) == 0)
            return i;
    return -1;
}

ZnKeyframe *znKeyframeAt(ZnKeyframe *first, int k)
{
    ZnKeyframe *track = first;
    for (int i = 0; i < k && track; ++i)
        track = track->next;
    return track;
}

// Trusts sequenceCount as well as the list: a count of zero gives null.
ZnSequenceNode *znLastSequenceNode(ZnScene *scene)
{
    if (!scene || scene->sequenceCount == 0)
        return nullptr;
    ZnSequenceNode *node = scene->sequences;
    while (node && node->next)
        node = node->next;
    return node;
}

// Ignores invalid or unused indices. Each scene sharing a sequence holds one reference, and only
// the last release frees the track chain and clears state, which drops ZN_SEQUENCE_USED.
void znReleaseSequence(int index)
{
    EngineState &e = engineState;
    if (!znValidSequence(index) || !sequenceUsed(&e.sequences[index]))
        return;
    ZnSequence *s = &e.sequences[index];
    if (--s->references > 0)
        return;
    if (s->firstTrack)
        znFreeKeyframeChain(s->firstTrack);
    s->firstTrack = nullptr;
    s->state = 0;
    --e.sequencesUsed;
}

// Flags are cleared but keys and counts are kept. That lets the following compaction still find
// each freed track's key block and reclaim it.
void znFreeKeyframeChain(ZnKeyframe *first)
{
    EngineState &e = engineState;
    for (ZnKeyframe *k = first; k; k = k->next) {
        if (k->flags & ZN_KEYFRAME_USED)
            --e.keyframesUsed;
        k->flags = 0;
    }
    znCompactKeyMemory();
}

// A track's key block: its start (the first array in allocation order) and
// its length; an empty block has a null start.
static uint8_t *keyBlock(const ZnKeyframe *k, int64_t *length)
{
    uint8_t *start = nullptr;
    int64_t bytes = 0;
    // readTracks allocates a track's arrays one after another in this same order. So the first
    // non-empty array is the block's start, and the summed counts give its length.
    for (int i = 0; i < ZN_KEY_ARRAYS; ++i) {
        int array = allocationOrder[i];
        if (!k->keys[array] || k->counts[array] == 0)
            continue;
        if (!start)
            start = k->keys[array];
        bytes += (int64_t)k->counts[array] * arrayKeySize(k, array);
    }
    *length = bytes;
    return bytes > 0 ? start : nullptr;
}

// Lowers a pointer by len when it points at or above from; a null pointer stays null.
static void lowerPointer(const uint8_t **p, const uint8_t *from, int64_t len)
{
    if (*p && *p >= from)
        *p -= len;
}

// Pointers into key memory held outside the tracks: object and channel
// cursors follow the keys they point at.
static void lowerCursors(const uint8_t *from, int64_t len)
{
    EngineState &e = engineState;
    for (int i = 0; i < e.config.maxObjects; ++i)
        for (const uint8_t *&cursor : e.objects[i].keyCursors)
            lowerPointer(&cursor, from, len);
    for (int i = 0; i < e.config.maxChainedChannels; ++i)
        for (const uint8_t *&cursor : e.channels[i].cursors)
            lowerPointer(&cursor, from, len);
}

// Reclaims the key memory of freed tracks. It scans slots from the top down. For each freed track
// that still owns a block, it gathers freed neighbours below whose blocks end exactly where the
// gathered run begins. It then slides everything above the run down over it.
void znCompactKeyMemory(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    for (int i = e.config.maxKeyframes - 1; i >= 0; --i) {
        ZnKeyframe *top = &e.keyframes[i];
        int64_t topLength;
        uint8_t *topStart = keyBlock(top, &topLength);
        if ((top->flags & ZN_KEYFRAME_USED) || !topStart)
            continue;
        // Example: slots 3 and 4 are freed, with blocks at offsets 100..160 and 160..200. Slot 4
        // starts the run; slot 3 ends at 160, so lowest becomes 3. This gives dst 100, src 200 and
        // len 100.
        int lowest = i;
        uint8_t *lowestStart = topStart;
        while (lowest > 0) {
            ZnKeyframe *below = &e.keyframes[lowest - 1];
            int64_t belowLength;
            uint8_t *belowStart = keyBlock(below, &belowLength);
            // The run stops at a used track, an empty one or a gap, so only freed bytes are
            // removed.
            if ((below->flags & ZN_KEYFRAME_USED) || !belowStart || belowStart + belowLength != lowestStart)
                break;
            --lowest;
            lowestStart = belowStart;
        }
        uint8_t *dst = lowestStart;
        uint8_t *src = topStart + topLength;
        int64_t len = src - dst;
        // Moves the live keys between the run's end and keyTop down to dst. memmove is used
        // because the ranges can overlap.
        std::memmove(dst, src, (size_t)(e.keyTop - src));
        e.keyTop -= len;
        e.keyUsed -= (int32_t)len;
        // Pointers at or above src are lowered in every track outside the run. Pointers below dst
        // stay unchanged.
        for (int t = 0; t < e.config.maxKeyframes; ++t) {
            ZnKeyframe *k = &e.keyframes[t];
            if (t >= lowest && t <= i)
                continue;
            for (int a = 0; a < ZN_KEY_ARRAYS; ++a)
                if (k->counts[a] != 0 && k->keys[a] && k->keys[a] >= src)
                    k->keys[a] -= len;
        }
        // Object and channel cursors pointing into the moved keys get the same shift.
        lowerCursors(src, len);
        // The run's tracks lose their keys and counts, so they are not reclaimed twice.
        for (int t = lowest; t <= i; ++t) {
            ZnKeyframe *k = &e.keyframes[t];
            for (int a = 0; a < ZN_KEY_ARRAYS; ++a) {
                k->keys[a] = nullptr;
                k->counts[a] = 0;
            }
        }
        // The loop's decrement then resumes just below the run.
        i = lowest;
    }
}

// ---- File records ----

void znDecodeSequenceRecord(const uint8_t in[ZN_SEQUENCE_RECORD_SIZE], ZnSequence *s)
{
    *s = ZnSequence{};
    // The slot was value-initialised above, so firstTrack and every field the record lacks start
    // null or zero.
    s->totalKeys = znGetU16(in);
    s->trackCount = znGetU16(in + 2);
    for (int i = 0; i < ZN_KEY_ARRAYS; ++i)
        s->keyTotals[i] = znGetU16(in + 4 + 2 * i);
    s->spare = znGetU32(in + 24);
    // index and references are read signed, so a -1 written through the encoder's uint16 casts
    // comes back as -1.
    s->index = znGetS16(in + 28);
    s->references = znGetS16(in + 30);
    znCopyName(s->name, sizeof s->name, in + 32);
    s->state = znGetU32(in + 64);
}

void znEncodeSequenceRecord(const ZnSequence *s, uint8_t out[ZN_SEQUENCE_RECORD_SIZE])
{
    // Zeroing first leaves every byte not written as 0, including the name's tail.
    std::memset(out, 0, ZN_SEQUENCE_RECORD_SIZE);
    znPutU16(out, s->totalKeys);
    znPutU16(out + 2, s->trackCount);
    for (int i = 0; i < ZN_KEY_ARRAYS; ++i)
        znPutU16(out + 4 + 2 * i, s->keyTotals[i]);
    znPutU32(out + 24, s->spare);
    znPutU16(out + 28, (uint16_t)s->index);
    znPutU16(out + 30, (uint16_t)s->references);
    // At most size - 1 name bytes are copied, so the stored name is always followed by a zero
    // byte.
    std::memcpy(out + 32, s->name, strnlen(s->name, sizeof s->name - 1));
    znPutU32(out + 64, s->state);
}

void znDecodeKeyframeRecord(const uint8_t in[ZN_KEYFRAME_RECORD_SIZE], ZnKeyframe *k)
{
    *k = ZnKeyframe{};
    // Only counts, flags and the two tree indices are stored. Key pointers and the next, sibling
    // and child links come back null; readTracks and znLinkKeyframeTree rebuild them.
    for (int i = 0; i < ZN_KEY_ARRAYS; ++i)
        k->counts[i] = znGetU16(in + 2 * i);
    k->flags = znGetU32(in + 16);
    k->siblingIndex = znGetS16(in + 20);
    k->childIndex = znGetS16(in + 22);
}

void znEncodeKeyframeRecord(const ZnKeyframe *k, uint8_t out[ZN_KEYFRAME_RECORD_SIZE])
{
    std::memset(out, 0, ZN_KEYFRAME_RECORD_SIZE);
    for (int i = 0; i < ZN_KEY_ARRAYS; ++i)
        znPutU16(out + 2 * i, k->counts[i]);
    znPutU32(out + 16, k->flags);
    znPutU16(out + 20, (uint16_t)k->siblingIndex);
    znPutU16(out + 22, (uint16_t)k->childIndex);
}

int znArrayKeySize(int array, int longKeys)
{
    return znKeySize(znArrayKeyKind(array, longKeys));
}

int znArrayKeyKind(int array, int longKeys)
{
    // The unsigned cast rejects negative arrays along with those past the last one.
    if ((unsigned)array >= (unsigned)ZN_KEY_ARRAYS)
        return -1;
    if (array == ZN_KEYS_POSITION && longKeys)
        return 8;
    return arrayKind[array];
}

int znCheckTreeIndices(const int16_t *sibling, const int16_t *child, int n)
{
    if (n <= 0)
        return 1;
    // Every node is reached at most once from node 0, walking an explicit
    // stack: a second visit means a cycle or a shared node.
    enum { MAX_NODES = 16384 };
    // The static buffers cap n at 16384; larger inputs are rejected rather than checked.
    if (n > MAX_NODES)
        return 0;
    static uint8_t seen[MAX_NODES];
    static int16_t stack[MAX_NODES];
    // Only the first n flags are cleared, which is enough once every index is checked to be below
    // n.
    std::memset(seen, 0, (size_t)n);
    for (int i = 0; i < n; ++i) {
        // Node 0 is the root, so any link back to it closes a cycle. This pass also keeps every
        // index below n before it indexes seen. Negative values mean no link.
        if (sibling[i] >= n || child[i] >= n || sibling[i] == 0 || child[i] == 0)
            return 0;
    }
    int top = 0;
    stack[top++] = 0;
    seen[0] = 1;
    // Depth-first walk in which each node is pushed at most once, so the stack never holds more
    // than n entries. Example: n 3, siblings all -1 and child {1, 2, -1} passes; child {1, 1, -1}
    // reaches node 1 twice and fails.
    while (top > 0) {
        int node = stack[--top];
        const int16_t links[2] = {sibling[node], child[node]};
        for (int16_t next : links) {
            if (next < 0)
                continue;
            if (seen[next])
                return 0;
            seen[next] = 1;
            stack[top++] = next;
        }
    }
    return 1;
}

void znReportSequence(ZnSequenceReport *report, int sequence)
{
    // Once a call has returned 0, on stays 0 and later sequences are not reported.
    if (!report || !report->on)
        return;
    // A listener takes precedence over the callback even when its onSequence is null; in that case
    // nothing is reported.
    if (report->listener) {
        if (report->listener->onSequence && !report->listener->onSequence(report->listener, sequence))
            report->on = 0;
    } else if (report->callback) {
        if (!report->callback(sequence))
            report->on = 0;
    }
}

// Each index is resolved by walking the list from its head, so n tracks cost up to n squared
// steps. An index past the end links to null.
void znLinkKeyframeTree(ZnSequence *s)
{
    if (!s)
        return;
    for (ZnKeyframe *k = s->firstTrack; k; k = k->next) {
        k->sibling = k->siblingIndex >= 0 ? znKeyframeAt(s->firstTrack, k->siblingIndex) : nullptr;
        k->child = k->childIndex >= 0 ? znKeyframeAt(s->firstTrack, k->childIndex) : nullptr;
    }
}

// File order of a track's key arrays (also the order of its key block).
static const int fileOrder[ZN_KEY_ARRAYS] = {
    ZN_KEYS_POSITION, ZN_KEYS_ROTATION, ZN_KEYS_SCALE, ZN_KEYS_HIDDEN,
    ZN_KEYS_LIGHT_COLOUR, ZN_KEYS_FOV, ZN_KEYS_SPOT_CUTOFF, ZN_KEYS_SCALAR,
};

// Sums every array's bytes. The total does not depend on array order, so it gives the bytes to
// skip after a record.
static int64_t trackKeyBytes(const ZnKeyframe *k, int longKeys)
{
    int64_t bytes = 0;
    for (int array = 0; array < ZN_KEY_ARRAYS; ++array)
        bytes += (int64_t)k->counts[array] * znArrayKeySize(array, longKeys);
    return bytes;
}

// Used when a sequence of the same name is already loaded. Its records and keys are consumed so
// the stream stays aligned on the next sequence.
int znSkipSequenceKeyframes(ZnFile *file, int count, int longKeys)
{
    for (int t = 0; t < count; ++t) {
        uint8_t record[ZN_KEYFRAME_RECORD_SIZE];
        if (!znReadExact(file, record, sizeof record))
            return 0;
        ZnKeyframe k;
        znDecodeKeyframeRecord(record, &k);
        if (!znSkipExact(file, trackKeyBytes(&k, longKeys)))
            return 0;
    }
    return 1;
}

void znAppendSequenceNode(ZnScene *scene, ZnSequenceNode *node)
{
    node->next = nullptr;
    ZnSequenceNode **link = &scene->sequences;
    while (*link)
        link = &(*link)->next;
    *link = node;
    ++scene->sequenceCount;
}

// Undoes znAllocSequenceNode for a node that was never appended. The guard keeps the count from
// going below zero.
static void giveBackNode(ZnSequenceNode *node)
{
    node->flags = 0;
    node->next = nullptr;
    if (engineState.sequenceNodesUsed > 0)
        --engineState.sequenceNodesUsed;
}

// Reads the tracks of a new sequence into its slot; 0 on any failure (the
// caller releases the sequence).
static int readTracks(ZnSequence *s, ZnFile *file)
{
    EngineState &e = engineState;
    int longKeys = (s->state & ZN_SEQUENCE_LONG_KEYS) != 0;
    int count = s->trackCount;
    // More tracks than slots could never fit, so the read is refused before any slot is taken.
    if (count > e.config.maxKeyframes)
        return 0;
    ZnKeyframe **link = &s->firstTrack;
    for (int t = 0; t < count; ++t) {
        uint8_t record[ZN_KEYFRAME_RECORD_SIZE];
        if (!znReadExact(file, record, sizeof record))
            return 0;
        int index = znAllocKeyframe();
        if (index < 0)
            return 0;
        ZnKeyframe *k = &e.keyframes[index];
        znDecodeKeyframeRecord(record, k);
        // Keeps the curved flag and the two top bits read from the file and drops every other
        // stored flag. It then sets the in-use flag, this slot's index and the sequence's long-key
        // setting.
        k->flags = (k->flags & (ZN_KEYFRAME_CURVED | 0xC0000000u)) | ZN_KEYFRAME_USED |
                   ((uint32_t)index << ZN_KEYFRAME_INDEX_SHIFT) | (longKeys ? ZN_KEYFRAME_LONG_KEYS : 0u);
        *link = k;
        // The track is linked before its keys are read. On any later failure, the caller's
        // znReleaseSequence then frees it with the rest of the chain.
        link = &k->next;
        // Keys follow each record in fileOrder and are allocated in that order, giving the
        // contiguous block keyBlock expects.
        for (int array : fileOrder) {
            int n = k->counts[array];
            if (n == 0)
                continue;
            uint8_t *keys = znAllocKeys(n, znArrayKeyKind(array, longKeys));
            if (!keys) {
                k->counts[array] = 0;
                return 0;
            }
            k->keys[array] = keys;
            if (!znReadExact(file, keys, n * znArrayKeySize(array, longKeys))) {
                return 0;
            }
        }
    }
    // The tree of the tracks: indices within the list, no cycles.
    enum { MAX_TRACKS = 16384 };
    static int16_t siblings[MAX_TRACKS], children[MAX_TRACKS];
    int t = 0;
    // Copies indices of at most 16384 tracks, mapping any negative index to -1.
    for (ZnKeyframe *k = s->firstTrack; k && t < MAX_TRACKS; k = k->next, ++t) {
        siblings[t] = k->siblingIndex < 0 ? (int16_t)-1 : k->siblingIndex;
        children[t] = k->childIndex < 0 ? (int16_t)-1 : k->childIndex;
    }
    return znCheckTreeIndices(siblings, children, t);
}

int znReadSequenceSection(ZnScene *scene, ZnFile *file, int count, ZnSequenceReport *report)
{
    EngineState &e = engineState;
    // A zero or negative count is a failure, not an empty success.
    if (!scene || !file || count <= 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        uint8_t record[ZN_SEQUENCE_RECORD_SIZE];
        if (!znReadExact(file, record, sizeof record))
            return 0;
        ZnSequence read;
        znDecodeSequenceRecord(record, &read);
        // A name already loaded is shared rather than read again.
        int found = znFindSequence(read.name);
        // The list node is taken before either branch and given back on every failure path, so a
        // failed read leaves no extra node counted.
        ZnSequenceNode *node = znAllocSequenceNode();
        if (!node)
            return 0;
        int index = found;
        if (found < 0) {
            index = znAllocSequence();
            if (index < 0) {
                giveBackNode(node);
                return 0;
            }
            ZnSequence *s = &e.sequences[index];
            *s = read;
            s->firstTrack = nullptr;
            s->index = (int16_t)index;
            // A fresh sequence starts with this scene's one reference. It is flagged used only
            // after its slot has been filled from the record.
            s->references = 1;
            s->state |= ZN_SEQUENCE_USED;
            if (!readTracks(s, file)) {
                // The release drops that single reference to zero, which frees the partly read
                // tracks and the slot.
                znReleaseSequence(index);
                giveBackNode(node);
                return 0;
            }
            znLinkKeyframeTree(s);
        } else {
            if (!znSkipSequenceKeyframes(file, read.trackCount, (read.state & ZN_SEQUENCE_LONG_KEYS) != 0)) {
                giveBackNode(node);
                return 0;
            }
            // A shared sequence gains one reference for each scene that lists it, matched by one
            // znReleaseSequence each.
            ++e.sequences[found].references;
        }
        node->sequence = (int16_t)index;
        node->flags = ZN_SEQUENCE_NODE_USED;
        znAppendSequenceNode(scene, node);
        // Reported for new and shared sequences alike.
        znReportSequence(report, index);
    }
    return 1;
}

int znReadSceneSequences(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ZnLoadListener *listener)
{
    if (!info)
        return 0;
    // on starts at 1, so reporting runs until the listener returns 0.
    ZnSequenceReport report{listener, nullptr, 1};
    return znReadSequenceSection(scene, file, info->sequenceCount, &report);
}

int znReadAnimSequences(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, int (*callback)(int))
{
    if (!info)
        return 0;
    ZnSequenceReport report{nullptr, callback, 1};
    return znReadSequenceSection(scene, file, info->sequenceCount, &report);
}

// ---- Writing ----

static int writeSequence(const ZnSequence *s, FILE *file)
{
    uint8_t record[ZN_SEQUENCE_RECORD_SIZE];
    znEncodeSequenceRecord(s, record);
    if (!znWriteExact(file, record, sizeof record))
        return 0;
    int longKeys = (s->state & ZN_SEQUENCE_LONG_KEYS) != 0;
    int t = 0;
    // Stops at trackCount or at the end of the list, whichever comes first.
    for (const ZnKeyframe *k = s->firstTrack; k && t < s->trackCount; k = k->next, ++t) {
        uint8_t track[ZN_KEYFRAME_RECORD_SIZE];
        znEncodeKeyframeRecord(k, track);
        if (!znWriteExact(file, track, sizeof track))
            return 0;
        for (int array : fileOrder) {
            // Key runs follow each track record in fileOrder, the order readTracks reads them
            // back.
            if (k->counts[array] == 0 || !k->keys[array])
                continue;
            if (!znWriteExact(file, k->keys[array], (size_t)k->counts[array] * znArrayKeySize(array, longKeys)))
                return 0;
        }
    }
    return 1;
}

int znWriteSequenceSection(ZnSequenceNode *first, FILE *file, const ZnSceneInfo *info)
{
    EngineState &e = engineState;
    if (!first || !file || !(first->flags & ZN_SEQUENCE_NODE_USED))
        return 0;
    // The 32-byte scene info record precedes the sequences only when info is given;
    // znWriteSceneSequences passes none.
    if (info) {
        uint8_t record[32];
        znEncodeSceneInfo(info, record);
        if (!znWriteExact(file, record, sizeof record))
            return 0;
    }
    for (ZnSequenceNode *n = first; n; n = n->next) {
        // A node naming an invalid or unused sequence is skipped, and nothing is written for it.
        if (!znValidSequence(n->sequence) || !sequenceUsed(&e.sequences[n->sequence]))
            continue;
        if (!writeSequence(&e.sequences[n->sequence], file))
            return 0;
    }
    return 1;
}

int znWriteSceneSequences(ZnScene *scene, FILE *file)
{
    if (!scene || !file || !znSceneUsed(scene))
        return 0;
    // A scene without sequences succeeds without writing anything.
    if (scene->sequenceCount == 0 || !scene->sequences)
        return 1;
    return znWriteSequenceSection(scene->sequences, file, nullptr);
}
