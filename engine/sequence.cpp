// The sequence, sequence-list node and keyframe pools and key memory:
// allocation, release and compaction.
#include <cstring>

#include "engine/engine_local.h"
#include "engine/mesh.h"
#include "engine/sequence.h"

// Key arrays in allocation order (the order of a track's key block) and
// the key kind of each array.
static const int allocationOrder[ZN_KEY_ARRAYS] = {
    ZN_KEYS_POSITION, ZN_KEYS_ROTATION, ZN_KEYS_SCALE, ZN_KEYS_HIDDEN,
    ZN_KEYS_LIGHT_COLOUR, ZN_KEYS_FOV, ZN_KEYS_SPOT_CUTOFF, ZN_KEYS_SCALAR,
};
static const int arrayKind[ZN_KEY_ARRAYS] = {0, 1, 2, 3, 4, 6, 7, 5};

static int arrayKeySize(const ZnKeyframe *k, int array)
{
    if (array == ZN_KEYS_POSITION && (k->flags & ZN_KEYFRAME_LONG_KEYS))
        return znKeySize(8);
    return znKeySize(arrayKind[array]);
}

void znResetSequencePool(void)
{
    EngineState &e = engineState;
    std::memset(e.sequences, 0, sizeof(ZnSequence) * (size_t)e.config.maxSequences);
    std::memset(e.sequenceNodes, 0, sizeof(ZnSequenceNode) * (size_t)e.config.maxChainedSequences);
    e.sequencesUsed = 0;
    e.sequenceNodesUsed = 0;
    e.lastSequence = -1;
}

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

int znAllocSequence(void)
{
    EngineState &e = engineState;
    int count = e.config.maxSequences;
    int index = -1;
    int next = e.lastSequence + 1;
    if (next >= 0 && next < count && !sequenceUsed(&e.sequences[next])) {
        index = next;
    } else {
        for (int i = 0; i < count; ++i)
            if (!sequenceUsed(&e.sequences[i])) {
                index = i;
                break;
            }
    }
    if (index < 0)
        return -1;
    e.lastSequence = index;
    ++e.sequencesUsed;
    return index;
}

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

uint8_t *znAllocKeys(int count, int kind)
{
    EngineState &e = engineState;
    int size = znKeySize(kind);
    if (!e.started || count <= 0 || size == 0)
        return nullptr;
    int64_t bytes = (int64_t)size * count;
    if ((int64_t)e.keyUsed + bytes > e.config.keyMemorySize)
        return nullptr;
    uint8_t *run = e.keyTop;
    e.keyTop += bytes;
    e.keyUsed += (int32_t)bytes;
    return run;
}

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

ZnSequenceNode *znLastSequenceNode(ZnScene *scene)
{
    if (!scene || scene->sequenceCount == 0)
        return nullptr;
    ZnSequenceNode *node = scene->sequences;
    while (node && node->next)
        node = node->next;
    return node;
}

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
        int lowest = i;
        uint8_t *lowestStart = topStart;
        while (lowest > 0) {
            ZnKeyframe *below = &e.keyframes[lowest - 1];
            int64_t belowLength;
            uint8_t *belowStart = keyBlock(below, &belowLength);
            if ((below->flags & ZN_KEYFRAME_USED) || !belowStart || belowStart + belowLength != lowestStart)
                break;
            --lowest;
            lowestStart = belowStart;
        }
        uint8_t *dst = lowestStart;
        uint8_t *src = topStart + topLength;
        int64_t len = src - dst;
        std::memmove(dst, src, (size_t)(e.keyTop - src));
        e.keyTop -= len;
        e.keyUsed -= (int32_t)len;
        for (int t = 0; t < e.config.maxKeyframes; ++t) {
            ZnKeyframe *k = &e.keyframes[t];
            if (t >= lowest && t <= i)
                continue;
            for (int a = 0; a < ZN_KEY_ARRAYS; ++a)
                if (k->counts[a] != 0 && k->keys[a] && k->keys[a] >= src)
                    k->keys[a] -= len;
        }
        lowerCursors(src, len);
        for (int t = lowest; t <= i; ++t) {
            ZnKeyframe *k = &e.keyframes[t];
            for (int a = 0; a < ZN_KEY_ARRAYS; ++a) {
                k->keys[a] = nullptr;
                k->counts[a] = 0;
            }
        }
        i = lowest;
    }
}
