// Meshes made in code: a box of one group and the pieces of the sprite
// tool (a stack of textured slices, and the sampling of a textured mesh
// into a grid of colour cells). Their groups have type 7 and no
// rasteriser list, so the render queue draws nothing for them and the
// bounds of such a mesh are not reported. The caller sets the object's
// has-mesh flag.
#pragma once

#include <cstdint>

#include "platform/vecmath.h"

struct Picture;
struct RasterBitmap;

// The box spanned by the two corners as 36 vertices (two triangles a face,
// flat normals, one colour a face); 1, or 0 when no group record or vertex
// memory is free (or the object or material index is invalid).
int znBuildBoxMesh(const float min[3], const float max[3], int object, int material);
// One four-vertex slice group per layer of the sprite material's first
// texture; 1, or 0 when a group or vertex memory is missing (the slices
// made so far stay linked).
int znBuildSpriteMesh(const float min[3], const float max[3], int object, int spriteMaterial);
// Samples the object's textured mesh into a grid of nx x ny x nz colour
// cells and forms the ".sp3" name of the result; writes nothing. Returns 0.
int znBuildSpriteViews(const float min[3], const float max[3], int object, const float scale[3],
                       const float gridSize[3], const char *name);

// The sprite tool: copies every top-level object of a used scene into a
// temporary scene, replaces each mesh by sprite slices with a new sprite
// material (sampling its views first), saves the result as fileName and
// unloads it. Returns the save result; -1023 for a null name, -1013 for an
// unusable scene or no free slot, -1015 when a copy or a mesh's bounds fail.
int znBuildSpriteScene(const char *fileName, int scene, const float scale[3], const float gridSize[3],
                       const char *viewName);

// ---- Steps of the sprite views ----

// A texture's bitmap described as a picture of the picture library's types.
void znPictureFromBitmap(const RasterBitmap *bitmap, Picture *out);
// A mesh position in grid space: scaled, then moved by offset.
void znSpriteVertex(Vec3 &out, const Vec3 &v, const Vec3 &scale, const Vec3 &offset);
// A texture coordinate brought into [0, 1] by whole steps of 1.
float znWrapTexCoord(float c);
// Half the length of the cross product of the two edges.
float znTriangleArea(const Vec3 &a, const Vec3 &b, const Vec3 &c);

// The grid the views are sampled into; cells hold 0x00BBGGRR, 0 empty.
struct ZnSpriteGrid {
    uint32_t *cells;
    int nx, ny, nz;
};
// One mapped triangle: grid positions, wrapped texture coordinates and
// vertex colours (r, g, b).
struct ZnSpriteTriangle {
    Vec3 p[3];
    float s[3], t[3];
    uint8_t colour[3][3];
};
// Samples the triangle at steps of 0.01 in both parameters into the grid:
// the texel of a 256-colour picture (null: colour 255) modulated by the
// vertex colour (mode 1) or added to it (mode 4).
void znSampleTriangle(const ZnSpriteTriangle &triangle, const Picture *picture, int envMode, ZnSpriteGrid &grid);
