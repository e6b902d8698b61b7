// Scene slots and the queries over the engine's pools: accessors that turn
// an index into a record pointer, and walks over a scene's objects,
// sequences and materials or over an object chain, through a plain
// callback or a loader listener.
#pragma once

#include <cstdint>

#include "engine/records.h"

// ---- Scene slots ----

// A cleared scene slot in use with camera -1; -1 when every slot is used.
int znNewScene(void);
// Removes every object, sequence and material reference of a used scene
// and frees its slot.
void znUnloadScene(int scene);
void znUnloadAllScenes(void);
void znReleaseSceneSequences(int scene);
int znSetCurrentScene(int scene);
int znGetCurrentScene(void);

// ---- Accessors (null for an index out of range or an unused record) ----

ZnScene *znGetScene(int scene);
ZnObject *znGetObject(int object);
ZnMaterial *znGetMaterial(int material);
ZnSequence *znGetSequence(int sequence);
// Channel n of a used material along its channel links, counting from 0,
// while n is below its file plus extra channels.
ZnMaterialChannel *znGetMaterialChannel(int material, int n);

// ---- Walks ----
// Each ends at the first call that returns 0; a null callback or listener,
// an invalid index or an unused scene or object walks nothing.

using ZnIndexFn = int (*)(int index);
using ZnNamedIndexFn = int (*)(int index, const char *name);

enum { ZN_ALL_MATERIALS = -128 };

void znForEachSceneObject(int scene, ZnIndexFn fn);
void znVisitSceneObjects(int scene, ZnLoadListener *listener);
void znForEachChainObject(int object, ZnNamedIndexFn fn);
void znVisitChainObjects(int object, ZnLoadListener *listener);
// mode 0: index is a scene; mode 1: index is an object; other modes: nothing.
void znForEachCameraObject(int index, ZnIndexFn fn, int mode);
void znVisitCameraObjects(int index, ZnLoadListener *listener, int mode);
void znForEachLightObject(int index, ZnIndexFn fn, int mode);
void znVisitLightObjects(int index, ZnLoadListener *listener, int mode);
void znForEachSceneSequence(int scene, ZnIndexFn fn);
void znVisitSceneSequences(int scene, ZnLoadListener *listener);
// index ZN_ALL_MATERIALS: every used material in pool order; otherwise
// mode 0 with a scene index: the scene's materials in list order.
void znForEachMaterial(int index, ZnIndexFn fn, int mode);
void znVisitMaterials(int index, ZnLoadListener *listener, int mode);
