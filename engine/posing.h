// Posing of object trees from their animation sequences: binding a
// sequence to a top-level object, the start pose, the per-step pose of the
// tree at a frame, the texture animation of material channels and the two
// rotation functions both use. Frames advance one at a time: a key cursor
// moves only when the frame equals a key's frame.
#pragma once

#include "engine/records.h"

// Binds a sequence to a used top-level object; with a callback the object
// is callback-driven and only its tracks are bound. 1, or 0 for an invalid
// object or sequence (the object's sequence is cleared first).
int znSetObjectSequence(int object, int sequence, int unused, ZnFrameCallback callback);
// The bound sequence's index, or -1.
int znGetObjectSequence(int object);
// Poses the object's tree at a frame (frame 0 re-applies the start pose of
// an object that is not callback-driven); 1, or 0 without a used sequence.
int znSetObjectFrame(int object, int frame, void *value);
// out[0] the sequence length, out[1] the current frame; 1 when the object
// has a sequence, else both 0 and 0.
int znGetObjectAnimState(int object, int out[2]);

void znStartPose(ZnObject *object, ZnKeyframe *track);
void znBindCallbackPose(ZnObject *object, ZnKeyframe *track);
// Poses the object and its siblings with the track and its siblings; a
// callback-driven object ends its sibling walk with its callback's result.
int znPoseObjectTree(ZnObject *object, ZnKeyframe *track, int frame, void *value);

// Texture animation of a material channel.
void znResetChannelAnimation(ZnMaterialChannel *channel);
void znAnimateChannelPosition(ZnMaterialChannel *channel, const ZnKeyframe *track, int frame);
void znAnimateChannelRotation(ZnMaterialChannel *channel, const ZnKeyframe *track, int frame);
void znAnimateChannelScale(ZnMaterialChannel *channel, const ZnKeyframe *track, int frame);
// The texture matrix of an animated channel from its translation,
// rotation and scale.
void znBuildChannelMatrix(ZnMaterialChannel *channel);

// Euler angles in degrees to a quaternion through the sine table.
void znEulerToQuat(Quat *out, float x, float y, float z);
// Spherical interpolation through the table arcsine and the Taylor sine;
// linear weights when the rotations are within 1e-6. Not normalised.
void znQuatSlerp(Quat *out, const Quat *q0, const Quat *q1, float t);
