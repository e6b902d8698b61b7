// Animation sequences, their keyframe tracks and key memory: the pools'
// allocation, release and compaction.
#pragma once

#include <cstdint>

#include "engine/records.h"

void znResetSequencePool(void);
void znResetKeyframePool(void);
// A free sequence index (rotating search) or -1; the slot is not cleared.
int znAllocSequence(void);
// A free scene sequence-list node counted in use, or null.
ZnSequenceNode *znAllocSequenceNode(void);
// A free track, cleared and counted in use (key memory compacted first), or -1.
int znAllocKeyframe(void);
// Key memory for count keys of a kind, or null (also for a count of 0).
uint8_t *znAllocKeys(int count, int kind);
int znFindSequence(const char *name);
// The k-th track of a list (null past its end).
ZnKeyframe *znKeyframeAt(ZnKeyframe *first, int k);
// The last node of a scene's sequence list, or null when it has none.
ZnSequenceNode *znLastSequenceNode(ZnScene *scene);
// Drops one reference; at zero frees its tracks and its slot.
void znReleaseSequence(int index);
void znFreeKeyframeChain(ZnKeyframe *first);
void znCompactKeyMemory(void);
