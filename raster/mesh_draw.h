// The draw paths of vertex lists: a table by list mode filled from the
// render path and the hardware unit count, the multipass that draws the
// units the hardware cannot apply at once, the flagged paths (mirrored,
// colour override, per-vertex matrices, emboss) and the face-normal overlay.
#pragma once

#include <cstdint>

// Flags of znDrawList.
enum {
    ZN_DRAW_COLOR = 0x01,
    ZN_DRAW_ALPHA = 0x02,
    ZN_DRAW_EMBOSS = 0x04,
    ZN_DRAW_MIRROR_X = 0x08,
    ZN_DRAW_MIRROR_Y = 0x10,
    ZN_DRAW_NO_LIGHTING = 0x20,
    ZN_DRAW_DEFORM = 0x40,
};

// Names of the draw paths, for reports and tests.
enum {
    LIST_PATH_NOTHING = 0,
    LIST_PATH_COMMANDS,
    LIST_PATH_DISPLAY,
    LIST_PATH_ARRAYS,
    LIST_PATH_ARRAYS_MULTI,
    LIST_PATH_RANGE,
    LIST_PATH_BUFFER,
    LIST_PATH_2D_IMMEDIATE,
    LIST_PATH_2D_ARRAYS,
    LIST_PATH_2D_UPLOADED,
    LIST_PATH_DEFORMED,
    LIST_PATH_EMBOSS,
    LIST_PATH_MIRRORED,
    LIST_PATH_FLAGGED,
    LIST_PATH_INDEXED_IMMEDIATE,
    LIST_PATH_INDEXED_ARRAYS,
};

// Fills both draw tables from the render path and the hardware units.
void znSelectListDrawPaths(void);
// The path the table holds for a list mode (0..7).
int znGetListDrawPath(int mode);
int znGet2DListDrawPath(int mode);
// The path znDrawList takes for a list mode and draw flags.
int znChooseListDrawPath(int mode, int flags);
// The indexed-mesh path the render path chose.
int znGetIndexedDrawPath(void);

// Draws a list's vertices in the order of count 16-bit indices as primitive
// type, under matrix (multiplied onto the modelview; null for none), by the
// render path's indexed-mesh path: immediate vertices on path 0, client
// arrays with glDrawElements above it (unit 0's coordinates only). Draws
// nothing and returns 0 when an index lies outside the list's block.
int znDrawIndexedList(int list, const uint16_t *indices, int count, int type, const float *matrix);

// The view volume of a camera at the eye-space origin looking down -z:
// near, left, right, bottom and top planes (a, b, c, d), a point inside all
// of them when a x + b y + c z + d >= 0.
struct RasterViewVolume {
    float planes[5][4];
};
// Builds the planes from the full horizontal field of view in degrees, the
// aspect (height / width) and the near distance, with the sine series the
// projections use.
void znBuildViewVolume(RasterViewVolume *out, float fov, float aspect, float nearZ);
// 0 when the three eye-space vertices all lie outside one plane, else 1.
int znTriangleInViewVolume(const RasterViewVolume *volume, const float *a, const float *b, const float *c);
// Draws at once, through znBegin with matrix, the triangles of a list range
// (triangles, strip or fan) that the view volume keeps, the vertices being
// carried into eye space by the cached modelview and matrix (null for
// none). Returns the triangles drawn.
int znDrawListInView(int list, int first, int count, int type, const float *matrix,
                     const RasterViewVolume *volume);
// 1 when any triangle of the range passes the same test; draws nothing.
int znListAnyInView(int list, int first, int count, int type, const float *matrix,
                    const RasterViewVolume *volume);

// The per-vertex matrices of deform records: count 4x4 column-major float
// matrices (null: none; the deformed path then sends positions unchanged).
void znSetDeformMatrices(const float *matrices, int count);

// A deform record: its fourth word addresses one 18-byte entry per vertex,
// whose unsigned 16-bit value at offset 2, divided by 8, numbers the
// vertex's matrix.
struct RasterDeform {
    uint32_t reserved[3];
    const uint8_t *entries;
};

// The emboss texture-coordinate shift of a vertex P toward a light L in
// object space, along its edges to the two other vertices of its triangle.
void znEmbossShift(const float *light, const float *p, const float *a, const float *b, float scale, float *ds,
                   float *dt);
// The packed float scale of znDrawList (low 16 bits: upper half of a
// single) as a float.
float znUnpackScale(int scale);
