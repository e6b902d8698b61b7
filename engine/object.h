// Objects of the object pool: their placement setters, the composition of
// their world matrices through the shared matrix stack, attachment in
// object trees, the camera set-up, the writer of a single object and the
// engine's matrix routines. The setters do not check that the object is in
// use; an index outside the pool does nothing (or returns null / 0 / -1).
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/records.h"

// A free object slot, its animation and link fields cleared and counted in
// use; the caller sets its in-use bit. -1 when the pool is full.
int znAllocObject(void);
// Copies a used object and its chain into new slots at the end of the
// scene's object list; the new index or -1.
int znAddObjectToScene(int scene, int object);
// Removes a top-level object and its chain from the scene.
void znRemoveObjectFromScene(int scene, int object);

void znSetObjectMatrix(int object, const float m[16]);
void znSetObjectPosition(int object, const float p[3]);
void znSetObjectPosition3(int object, float x, float y, float z);
void znSetObjectPositionFromMatrix(int object, const float m[16]);
void znSetObjectRotation(int object, const float q[4]);
void znSetObjectRotationPacked(int object, const int16_t q[4]);
void znSetObjectRotationFromMatrix(int object, const float m[16]);
// Three Angles (4096ths of a turn).
void znSetObjectRotationAngles(int object, const int a[3]);
void znSetObjectRotationDegrees(int object, const float degrees[3]);
void znSetObjectRotationAxis(int object, float x, float y, float z, float radians);
// Scale and colour reach every object of the chain too.
void znSetObjectScale(int object, const float s[4]);
void znSetObjectScale3(int object, float x, float y, float z);
void znSetObjectScaleFromMatrix(int object, const float m[16]);
void znSetObjectColor(int object, const uint8_t c[4]);
void znSetObjectColorF(int object, float r, float g, float b, float a);
void znSetObjectColorPacked(int object, const uint16_t c[4]);
void znSetObjectColorShorts(int object, const int16_t c[4]);

// Readers of matrix 0: its translation (x, y, z, w), a copy, and the
// placement rotation its rotation part gives.
void znGetObjectPosition(int object, float out[4]);
void znGetObjectMatrix(int object, float out[16]);
void znGetObjectRotation(int object, float out[4]);

// Address of matrix n of a record (n not checked).
float *znObjectMatrixPtr(ZnObject *object, int n);
// Address of matrix n of an object by index (null out of range).
float *znGetObjectTransform(int object, int n);
// Composes the world matrices of a used object and its tree (the jittered
// pass matrices when jitter passes are on); matrix 0's address or null.
float *znComputeObjectMatrix(int object);
// Identity on top of the stack, then the object's tree into matrix 0.
void znUpdateObjectMatrix(int object);
void znComposeObjectTree(ZnObject *object);
void znComposeObjectTreePass(ZnObject *object, int pass);
// One object's world matrix without a parent, and with only its local and
// animated rotations (placement ignored), into matrix 0.
void znComposeObjectRoot(ZnObject *object);
void znComposeObjectLocal(ZnObject *object);

// Makes the object the camera (an invalid index gives the default
// 45-degree projection, near 10, far 100000); a and b go to the camera
// perspective when a is given. Always 1.
int znSetCamera(int object, const float *a, const float *b);
int znGetCurrentCamera(void);
// The frame's projection and the matrix handed to the perspective set-up.
const float *znGetFrameProjection(void);
const float *znGetFrameCameraMatrix(void);
// Pushes the matrix stack, loads the identity on top, forgets the camera;
// returns the previous camera.
int znPushIdentity(void);
void znPopMatrix(void);

// Child at the end of parent's child list; both used, child top-level.
int znAttachObject(int parent, int child);
int znDetachObject(int parent, int child);

// Draws a used object and its chain at once: each counted group of each
// meshed object with its material at level 0 under the object's matrix 0.
void znDrawObjectImmediate(int object);

// The object's block as the scene file holds it (record, then mesh).
int znWriteObject(int object, FILE *file);

// General 4x4 inverse by elimination with partial pivoting; out may be in.
// A singular matrix stops at the zero pivot and returns 0.
int znMatrixInverse(float out[16], const float in[16]);
// out = a x b for matrices whose fourth column is (0, 0, 0, 1); out's
// fourth column is not written. out may alias neither a nor b.
void znMatrixMulAffine(float out[16], const float a[16], const float b[16]);

// ---- Object trees (chains) ----

// The object reached by following the chain k times (k <= 0: itself).
ZnObject *znChainObjectAt(ZnObject *object, int k);
// Resolves the sibling and child indices of a chain into links.
void znLinkObjectTree(ZnObject *object);
