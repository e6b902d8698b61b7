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

#include <cstdio>

struct ZnFile;

enum { ZN_SEQUENCE_RECORD_SIZE = 68, ZN_KEYFRAME_RECORD_SIZE = 68 };

// The file records of sequences and tracks, field by field; pointer fields
// are written 0 and come back null.
void znDecodeSequenceRecord(const uint8_t in[ZN_SEQUENCE_RECORD_SIZE], ZnSequence *out);
void znEncodeSequenceRecord(const ZnSequence *s, uint8_t out[ZN_SEQUENCE_RECORD_SIZE]);
void znDecodeKeyframeRecord(const uint8_t in[ZN_KEYFRAME_RECORD_SIZE], ZnKeyframe *out);
void znEncodeKeyframeRecord(const ZnKeyframe *k, uint8_t out[ZN_KEYFRAME_RECORD_SIZE]);
// Bytes of one key of a key array in key-array order (position keys of a
// long-key track are 20 bytes).
int znArrayKeySize(int array, int longKeys);
// The key kind of a key array.
int znArrayKeyKind(int array, int longKeys);
// 1 when sibling and child indices of n nodes form one tree under node 0:
// each index negative or 1 .. n - 1, every node reached at most once.
int znCheckTreeIndices(const int16_t *sibling, const int16_t *child, int n);
// The same check over an object chain as loaded (siblings and children of
// each record after the top); 1 when the tree is sound.
int znCheckChainTree(ZnObject *top);

// Who hears of the sequences a reader creates or shares: a listener's
// onSequence or a plain callback, until one call returns 0.
struct ZnSequenceReport {
    ZnLoadListener *listener;
    int (*callback)(int sequence);
    int on;
};
void znReportSequence(ZnSequenceReport *report, int sequence);

// Resolves the sibling and child indices of a sequence's tracks.
void znLinkKeyframeTree(ZnSequence *sequence);
// Reads past count tracks and their keys; 1 when all were there.
int znSkipSequenceKeyframes(ZnFile *file, int count, int longKeys);
// Appends a used node to a scene's sequence list and counts it.
void znAppendSequenceNode(ZnScene *scene, ZnSequenceNode *node);
// The sequence section: n records with their tracks and keys (info gives
// n); 1 or 0. The second form reports to a callback.
int znReadSceneSequences(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ZnLoadListener *listener);
int znReadAnimSequences(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, int (*callback)(int));
int znReadSequenceSection(ZnScene *scene, ZnFile *file, int count, ZnSequenceReport *report);
// Writes a scene's sequences (nothing when it has none); 1, or 0 when a
// write fails.
int znWriteSceneSequences(ZnScene *scene, FILE *file);
// Writes info (when given) and the sequences from a node on; 1, or 0 for
// a null stream or node, an unused node or a failed write.
int znWriteSequenceSection(ZnSequenceNode *first, FILE *file, const ZnSceneInfo *info);
