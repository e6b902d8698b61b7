// Display helpers shared by the kinds' display operations: the light
// choice for an entity, the sphere-against-view test and small queries.
// Services the entity library may not reach (the level's grid, the light
// kind's settings, the renderer's light slots) come through seams.
#pragma once

#include <cstdint>

struct Entity;
struct Vec4;

struct EntityDisplaySeams {
    // The three light instance indexes of the grid cell holding p; 0 when
    // p lies outside the grid (out untouched).
    int (*cellLights)(Entity *level, const Vec4 *p, int out[3]);
    // A light entity's mode (0..3) and its box (two offset triples from
    // its position); 0 when the entity has no light settings.
    int (*lightSettings)(Entity *light, int *mode, float box[6]);
    // Binds a renderer light slot; null: the 3D engine's znSetLight.
    int (*setLight)(int slot, int object, int enable, int intensity);
    // What the drawing reads of the level; 0 when there is none.
    int (*levelDisplayInfo)(Entity *level, struct EntityLevelDisplay *out);
    // Seconds of the program clock (blinking in the edit mode); null: 0.
    double (*seconds)();
    // Matrix 0 of an object: compute -1 reads the current one, 0 or 1
    // composes it first (1: the entity has no entity slots); null: the
    // engine's. nullptr when the object has none.
    const float *(*objectMatrix)(int object, int compute);
    // The object at child node n of an object (-1 none); null: getChildNodeId.
    int (*childObject)(int object, int n);
    // The 3D engine's submission; null: znDrawObject.
    void (*drawObject)(int object, int compute, int queue, int c, int d, int e, int f, int g, int h, int l,
                       int unused1, int unused2, int m);
};

// The level's side of the drawing, filled by the level's seam.
struct EntityLevelDisplay {
    uint32_t levelSuspended;   // 1: the kinds draw nothing
    uint32_t levelFlags;       // bit 1 volumes, bit 8 view volumes, bit 16 selection marker
    int32_t selectedInstance;
    int32_t editCursorMode;
    int32_t recomputeStatic;   // the level asks static entities for matrices too
    int32_t focusHasTransform; // the focus view node has a transform
    uint32_t *blinkEnabled;
    uint32_t *blinkPhase;
    double *blinkLastTime;
    double *blinkElapsed;
};
void setEntityDisplaySeams(const EntityDisplaySeams *seams); // nullptr clears
const EntityDisplaySeams &entityDisplaySeams();

// Binds the renderer's eight light slots for the entity: the lights of its
// grid cell first, then light entities whose box holds it, the rest empty.
void gatherEntityLights(Entity *entity);
// The same, reporting each slot's light object (-128 none) and intensity.
void gatherEntityLightSet(Entity *entity, int16_t objects[8], int16_t levels[8]);
// Binds one renderer light slot the way gatherEntityLights does.
int bindEntityLight(int slot, int object, int enable, int intensity);

// What the view test reads of the rasteriser's view.
struct EntityViewState {
    float right[3], up[3], forward[3]; // camera axes (rows 0..2)
    float eye[3];
    float halfAngleA, halfAngleB;      // radians
    float farDistance;
    float planes[5][3];                // N0..N4
};

// sin x by the four-term series the view test uses.
float seriesSin(float x);
// 1 when the sphere (centre p, radius r) is not strictly inside all five
// planes of the view, 0 when inside.
int sphereOutsideView(const EntityViewState &view, const float p[3], float r);

// The view volume the level's display builds each frame; the view test
// reads it.
EntityViewState *entityViewState();

// Refreshes the first node object's scale and matrix and tests the
// entity's bounding sphere against the view: 1 outside (or no matrix, or
// no first node or object slot), 0 inside.
int updateEntityBounds(Entity *entity);
// Submits the entity's node objects to the 3D engine; c..l and m go to
// the engine's arguments 4..10 and 13.
void drawEntityMeshes(Entity *entity, int queue, int compute, int c, int d, int e, int f, int g, int h, int l,
                      int m);
// Edit mode: the entity's collision volumes and view-test volumes shown
// with the level's marker objects.
void drawEntityVolumeMarkers(Entity *entity);
void updateChildBounds(Entity *entity);
// A full-screen quad in colour (r, g, b, a) over everything drawn.
void drawFadeQuad(const float colour[4]);
// The standard display operation of a kind; c and d are the kind's options.
void displayEntityStandard(Entity *entity, int c, int d);

// 1 when a node of the entity is out of view while its object slot is drawable.
int hasOutOfViewNode(Entity *entity);
// Reads nothing of consequence; kept for the kinds that call it.
int queryRasterParams();
