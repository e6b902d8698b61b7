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

struct ZnFile;

// Reads an object's mesh section and builds its groups, lists, flat
// normals, fins and shells; 1, or 0 on a bad or truncated section or an
// exhausted pool (the groups linked so far stay on the object).
int znReadMesh301(ZnScene *scene, ZnObject *object, ZnFile *file, int listFlag);
// The version-300 mesh section (39-byte group headers, types 2, 3 and 4,
// list flag 1, no flat normals, fins or shells).
int znReadMesh300(ZnScene *scene, ZnObject *object, ZnFile *file);
// Records a rasteriser list from count engine vertices of a material; the
// list handle or a negative value.
int znBuildGroupList(uint8_t *vertices, int count, const ZnMaterial *material, int listFlag);
// Closes the gaps of released groups in vertex memory, deletes their lists
// and re-points every live group and its list.
void znCompactVertexMemory(void);
// Gives back a vertex run just taken when nothing was allocated after it.
void znReturnVertices(uint8_t *vertices, int count, int channels);
// Flat normals of a triangle list's whole triangles.
void znFlatNormals(uint8_t *vertices, int count, int stride);
// A normal component as its signed byte (x 127 when not negative, x 128
// when negative, clamped) and back.
int8_t znEncodeNormalComponent(float c);
float znDecodeNormalByte(int8_t n);
// Axis-aligned bounds of the mesh; 1, or 0 without groups or with a box
// group (min and max as far as they got).
int znGetObjectBounds(float min[3], float max[3], ZnObject *object);
ZnPrimitiveGroup *znLastGroup(ZnObject *object);
int znGroupIndex(ZnObject *object, ZnPrimitiveGroup *group);
// The object section body of a scene: every top-level object and its chain
// in list order, transforms reset first; 1, or 0 when a write fails.
int znWriteSceneObjects(ZnScene *scene, FILE *file);
