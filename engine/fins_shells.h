// Fins and shells: extra geometry generated for a mesh when it is read,
// for groups whose material has a fins or a shells channel. The generated
// groups follow the counted groups of the mesh under the "F_" and "S_"
// variant materials; they are drawn and released with the mesh but never
// written back.
#pragma once

#include "engine/records.h"

// Fins, then shells, for each counted group whose material has a channel
// of that kind; results are ignored.
void znBuildFinsAndShells(ZnObject *object);
// One fin group (a quad per triangle edge) for a triangle list or strip;
// 1 when built and linked.
int znBuildFins(ZnObject *object, ZnMaterial *material, ZnMaterialChannel *channel, ZnPrimitiveGroup *group);
// N shell groups (the triangles pushed out along the normals); 1 when all
// were built, also for N = 0.
int znBuildShells(ZnObject *object, ZnMaterial *material, ZnMaterialChannel *channel, ZnPrimitiveGroup *group);
