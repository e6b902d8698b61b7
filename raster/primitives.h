// Immediate primitives: znBegin opens a primitive, the attribute calls of
// raster/vertex_list.h send their values straight to GL until znEnd. On top
// sit the textured, per-corner coloured quads; beside them the front
// material, the material and light parameter table and the per-unit
// texture-coordinate generation that every draw path applies.
#pragma once

#include <GL/gl.h>

enum { ZN_MATERIAL_PARAMS = 11, ZN_MAX_LIGHT_POSITIONS = 8 };

// Material and light parameter names by the callers' index: 0 diffuse,
// 1 ambient, 2 emission, 3 specular, 4 spot exponent, 5 spot cut-off,
// 6..8 attenuations, 9 position, 10 spot direction.
extern const GLenum rasterMaterialParams[ZN_MATERIAL_PARAMS];

// type indexes the primitive table (a type outside 0..6 opens nothing);
// matrix is multiplied onto the cached modelview, or null.
void znBegin(int type, const float *matrix);
void znEnd(void);
// 1 between znBegin and znEnd.
int znIsImmediate(void);

// Components 0..255 (low 16 bits read as signed); which: 0 diffuse,
// 1 ambient, 2 emission, 3 specular (others ignored).
void znMaterialColor(int a, int r, int g, int b, int which);
void znMaterialShininess(float value);
// Variants the game does not call: floats alpha first for both faces, and
// a shininess byte.
void znMaterialColorF(float a, float r, float g, float b, int which);
void znMaterialShininessByte(int value);

// Texture-coordinate generation of a unit by its bind mode.
void znApplyTexGen(int unit);
void znResetTexGen(int unit);
// The view matrix reflection mapping is built from (16 floats; zero until
// set); null clears it.
void znSetReflectionViewMatrix(const float *matrix);
// The reflection matrix the generation loads for a view matrix.
void znBuildReflectionMatrix(const float *view, float *out);

// Remembers the position given to a light (the light kind calls it); the
// emboss path reads light 0's.
void znSetLightPosition(int slot, float x, float y, float z, float w);
// Position of a light slot (zeros when never set or out of range).
void znGetLightPosition(int slot, float *out);

// Quads, between znBegin (3, matrix) and znEnd.
void znSetQuadTexCoords(int unit, float s0, float t0, float s1, float t1);
void znSetQuadColor(float a, float r, float g, float b);
void znSetQuadNormal(float x, float y, float z);
void znDrawQuad(float x0, float y0, float x1, float y1, float z00, float z01, float z10, float z11);
