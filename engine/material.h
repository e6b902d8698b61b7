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
// Frees the used materials that no scene and no group refers to (left by
// a load that failed after its material section).
void znReleaseOrphanMaterials(void);
// Sorts the pool: opaque materials by first texture then name, blended
// ones after them, unused slots last; material 0 keeps its place.
void znSortMaterials(void);
// Asks for a sort at the next frame begin.
void znRequestMaterialSort(void);

// ---- Drawing ----

// Sets up drawing with a material at a distance level (0-3): channel
// animation once per frame, shade model, blending, culling, lighting,
// material colours and, with texturing on, each file channel's texture.
// 1, or 0 for an invalid or unused material.
int znBindMaterial(int material, int level);
// The texture matrices of the material's file channels as this frame
// draws them (an animated material's channels step once per frame); the
// bind makes them so too.
void znUpdateChannelMatrices(ZnMaterial *material);
// One animation step of every animated channel below the animation bound.
void znAnimateMaterials(void);
// The material last bound (-1 after frame begin).
int znGetCurrentMaterial(void);

// ---- Channels, textures and variants ----

// Loads a channel's level textures from path (texture folder + name):
// shared by name when its level-0 texture exists, else from the picture
// file, one texture per level size. The last texture id made, or -1.
int znLoadChannelTexture(const char *path, ZnMaterialChannel *channel);
// The shells (kind 1) or fins (kind 2) variant "S_" / "F_" + name of a
// material, made when missing; null for another kind, a base with more
// than two file channels or an exhausted pool.
ZnMaterial *znGetFinShellMaterial(ZnMaterial *base, int kind);
// Builds again the channels of the existing variants of a material.
void znRebuildFinShellMaterials(ZnMaterial *base);
// Copies a channel for a variant: its textures by name, its animation into
// a keyframe of its own.
void znCopyMaterialChannel(ZnMaterialChannel *dst, const ZnMaterialChannel *src, ZnMaterial *material);
// The sprite material of a meshed object, or null.
ZnMaterial *znCreateSpriteMaterial(ZnObject *object);
// Adds an extra channel to a material, or removes its last one; 1 or 0.
int znAddMaterialChannel(int material);
int znRemoveMaterialChannel(int material);
// Re-applies the channel filters and wraps of a material to its level
// textures and its alpha to the vertices of its groups, re-recording them.
void znRefreshMaterial(int material);
// Binds the texture matrix, environment and level texture of each file
// channel of the current material (texturing on) and unbinds the units
// above.
void znBindCurrentMaterialTextures(void);
