// Materials and their channels: the engine-wide material pool shared by
// name across scenes, the scene material lists with their reference
// counts, the built-in materials and the sort of the pool.
#pragma once

#include "engine/records.h"

// A free material slot counted in use (contents left to the caller), or -1.
int znAllocMaterial(void);
// A free channel (in-use flag clear) counted in use, or -1.
int znAllocChannel(void);
// The slot of the used material of that name, or -1.
int znFindMaterialSlot(const char *name);
// The own index of the used material of that name; 0 for null or unknown.
int znFindMaterial(const char *name);
// Clears every material, channel and material-list node and makes the
// three built-in materials.
void znResetMaterials(void);
// One reference per primitive group of a meshed object, in the scene's
// material list (or on the material itself for a global one).
void znRegisterObjectMaterials(ZnObject *object, ZnScene *scene);
void znReleaseObjectMaterials(ZnObject *object, ZnScene *scene);
// Drops one reference of the material from the scene's list.
void znRemoveSceneMaterial(int scene, int material);
// Releases the file and extra channels of a material: textures, keyframe
// and in-use flags.
void znReleaseMaterialChannels(ZnMaterial *material);
// Sorts the pool: opaque materials by first texture then name, blended
// ones after them, unused slots last; material 0 keeps its place.
void znSortMaterials(void);
// Asks for a sort at the next frame begin.
void znRequestMaterialSort(void);
