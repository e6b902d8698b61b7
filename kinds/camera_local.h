// What the camera kind's modules (kind, modes, minds) share: the level's
// edit state, keys and console, and small node and track helpers.
#pragma once

#include <cstdint>

#include "kinds/camera.h"
#include "platform/vecmath.h"

struct LevelManager;
struct NodeSlot;

namespace camerakind {

// The level entity's mode is the edit mode (bits 1-2 of its flags are 1).
bool levelInEditMode();
Entity *focusCamera();
Entity *editCamera();
Entity *editCursor();
// The entity of the level's edited instance, nullptr when none.
Entity *editedEntity();
bool consoleShown();
bool rightShiftHeld();
bool rightShiftPressed();

NodeSlot *firstNode(const Entity *entity);
int nodeObject(const NodeSlot *node);
void setObjectRotation(int object, const Quat &q);
void setObjectRotationPacked(int object, const PackedQuat &q);

// The rotation whose third axis is the unit vector v and whose first axis
// is horizontal (world Z up), and its three angles in 4096ths of a turn.
void facingFrame(Mat4 &m, const Vec3 &v);
void facingAngles(int angles[3], const Vec3 &v);
// Those angles as a quaternion from the sine table.
void anglesToQuat(Quat &q, const int angles[3]);

// Distances by the table square root.
float tableDistance(const Vec4 &a, const Vec4 &b);

} // namespace camerakind
