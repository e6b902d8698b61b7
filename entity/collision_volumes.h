// An entity's body and attack volumes: built each fixed step from the
// animation its nodes play, tested against each other, and the floor,
// roof and wall presets of a contact record.
#pragma once

#include <cstdint>

#include "entity/entity.h"
#include "entity/shape_pairs.h"

enum VolumeWhich { VOLUME_BODY = 0, VOLUME_ATTACK = 1 };
enum AxisPlane { AXIS_PLANE_FLOOR = 0, AXIS_PLANE_ROOF = 1, AXIS_PLANE_WALL = 2 };

// which 0 builds the body volume, any other value the attack volume, from
// the first node whose current animation has that shape. 1 when built; 0
// when no node yields one or a pointer is null.
int updateEntityCollisionVolume(Entity *entity, CollisionVolume *volume, int which);
// A box around the first node with a body shape (mesh bodies use the
// object's bounds). 1 for a box, sphere or mesh body; 0 for a point body
// or when nothing is found.
int buildMeshCollisionVolume(Entity *entity, CollisionVolume *volume);
// 1 when the volumes touch. A non-mesh pair is tested with b first, so the
// contact describes b against a. The entities are not used.
int testCollisionVolumes(Entity *entity, Entity *other, CollisionVolume *a, CollisionVolume *b,
                         ShapeContact *contact);
// A world point in the frame of an object whose 4x4 world matrix is m
// (rows 0-2 the axes, row 3 the translation): each component the dot
// product of one axis with p minus the translation; dst may be p. w kept.
void vec3ToLocalFrame(Vec4 &dst, const Vec4 &p, const float *m);
// A volume's position and end point carried into that frame (its box
// offsets are not turned).
void carryVolumeIntoFrame(CollisionVolume *volume, const float *m);
// Multiplies a volume's six box corner offsets by factor (as values,
// encoded again); the sphere radius is left as it is.
void scaleVolumeCorners(CollisionVolume *volume, float factor);
// Presets a contact as a normal-z filter: 0 floor, 1 roof, 2 wall; other
// kinds leave it untouched.
ShapeContact *makeAxisPlane(ShapeContact *contact, int kind);
