// Node controllers (family 3): keyframe interpolation of an object tree's
// translation, rotation and scale toward the keys of its sequence.
#pragma once

struct Entity;
struct NodeSlot;
struct ZnObject;
struct ZnKeyframe;

// Registers "NODE_INTERPOLATION" and then "NODE_ATTACH" in family 3.
void registerNodeControllers();

// arg is the ZnObject the 3D engine is posing. Both return 1.
int NODE_INTERPOLATION(Entity *entity, NodeSlot *node, void *arg);
int NODE_ATTACH(Entity *entity, NodeSlot *node, void *arg);

// Walks the sibling chain from object paired with the keyframe chain and
// moves each running track toward its target key by frame / length.
void interpolateNodeTracks(ZnObject *object, ZnKeyframe *keyframe, int frame, int length);
void interpolateTranslationKeys(ZnObject *object, ZnKeyframe *keyframe, int frame, int length);
void interpolateRotationKeys(ZnObject *object, ZnKeyframe *keyframe, int frame, int length);
void interpolateScaleKeys(ZnObject *object, ZnKeyframe *keyframe, int frame, int length);
// Recursive walk over an object tree and its keyframes with an empty action.
void walkNodeChildren(ZnObject *object, ZnKeyframe *keyframe);
