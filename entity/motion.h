// Motion controllers: turning an orientation toward a target through its
// three angle tracks, and the small operations that fill tracks from
// orientations. The track records and their steps are platform/motion_track.h.
#pragma once

#include <cstdint>

#include "platform/motion_track.h"
#include "platform/vecmath.h"

struct Entity;

constexpr int MOTION_CONTROLLER_COUNT = 7;

// (current orientation, target orientation, x, y, z track) -> 1 on arrival.
// Only the tracks are changed; the quaternions are working copies.
using MotionControllerFn = int (*)(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y,
                                   SpeedTrack *z);

extern const MotionControllerFn motionControllers[MOTION_CONTROLLER_COUNT];

int motionDone(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z);
int motionTurnAccel(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z);
int motionTurnAccelDegrees(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z);
int motionTurnExact(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z);
int motionTurnExactStop(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z);
int motionTurnAllAxes(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z);
int motionTurnImpulse(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z);

// For each axis whose angles differ in sign, 4096 is added to the negative
// one unless the unchanged pair is strictly closer.
void wrapShortestAngles(int current[3], int target[3]);
// accel = +-turnRate toward the target; 1 when |d| <= turnRate (accel then 0).
int axisTurnStep(int current, int target, float tolerance, SpeedTrack *track);
// 1 only when d is 0 and the tolerance is not negative (nothing written).
int axisTurnStepExact(int current, int target, float tolerance, SpeedTrack *track);
int axesTurnStep(const int current[3], const int target[3], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z);
// impulse = sqrt(2.1 x decel x |d|) with the sign of d, per axis.
void axesStopImpulse(const int current[3], const int target[3], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z);

// Whole Euler angles in 4096ths (the quatToEuler computation).
void quatToAngles(int out[3], const float q[4]);
// Whole Euler angles in degrees converted to whole 4096ths.
void quatToDegreeAngles(int out[3], const float q[4]);
int degreesToAngles(float degrees);
int anglesToDegrees(int angles);

// Index 7 (the flag bits can hold it) and anything else outside 0..6 runs
// motionDone: the orientation snaps to its target.
int runMotionController(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z,
                        int index);
int runMotionControllerPacked(const PackedQuat &current, const float target[4], SpeedTrack *x, SpeedTrack *y,
                              SpeedTrack *z, int index);
int turnTowardTarget(const PackedQuat &current, const PackedQuat &target, SpeedTrack *x, SpeedTrack *y,
                     SpeedTrack *z, int index);

AngleTrack *setAngleTrackValues(AngleTrack *a, AngleTrack *b, AngleTrack *c, float va, float vb, float vc);
void copySpeedTrack(SpeedTrack *destination, const SpeedTrack *source);
// Only for a track with bit 4 of trackFlags: speed += the other's speed.
void addTrackImpulse(SpeedTrack *track, const SpeedTrack *other);
void addTrackValue(SpeedTrack *track, float value);
void quatToAngleTracks(AngleTrack *a, AngleTrack *b, AngleTrack *c, const float q[4]);
void packedQuatToAngleTracks(AngleTrack *a, AngleTrack *b, AngleTrack *c, const PackedQuat &q);
// Targets = orientations; track values = their Euler angles (world, local, animation).
void syncEntityRotationTracks(Entity *entity);

// One translation step: each moving track is stepped with updateAxisSpeed
// and the speeds, rotated by q, are added to position.
void applyTranslationTracks(Vec4 &position, const Quat &q, SpeedTrack *x, SpeedTrack *y, SpeedTrack *z);
// Unit direction of one translation step (steps the real tracks).
void getTrackDirection(Vec3 &out, Entity *entity);
// Largest plain-packed stopping speed sqrt(2.1 x decel x |b - a|) of the axes.
int16_t stopImpulseSize(const Vec3 &a, const Vec3 &b, const SpeedTrack *x, const SpeedTrack *y,
                        const SpeedTrack *z);
