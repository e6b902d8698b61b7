// Meshes: the primitive-group pool's reference counting, the engine vertex
// strides and the mesh section of an object.
#pragma once

#include <cstdio>

#include "engine/records.h"

// Fills the vertex stride table and the key size table.
void znInitVertexTables(void);
// Bytes per engine vertex for a channel count 0-7.
int znVertexStride(int channels);
// Bytes per key of a key kind 0-8.
int znKeySize(int kind);
// Every group record free with list handle -1, vertex memory empty.
void znResetGroups(void);
// Placement and animated transforms to rest, matrix 0 to the identity.
void znResetObjectTransform(ZnObject *object);
void znRetainObjectMesh(ZnObject *object);
void znReleaseObjectMesh(ZnObject *object);
// One reference less for every group from group to the end of its list.
void znReleaseGroupChain(ZnPrimitiveGroup *group);
// The mesh section of an object (8-byte header, 40-byte group headers,
// 52-byte vertices); 1, or 0 when a write fails.
int znWriteMesh(ZnObject *object, FILE *file);
