// The level's per-frame display: banners, the frame's light, colours, fog
// and render states from the level's settings, the focus view's matrices,
// the view volume the grid drawing and the entity view test cull against,
// the edit-mode block palette and the fade.
#pragma once

#include "level/level.h"

// The view volume of the frame, kept for the grid drawing.
struct LevelViewVolume {
    float camera[16];       // the camera's world matrix
    float negFar;           // the far distance, negated
    float halfFov;          // radians
    float halfFovVertical;  // radians
    float farCorner[3];     // (-D t, D aspect t, -D)
    float corners[4][3];    // left-top, right-top, right-bottom, left-bottom
    float planes[5][3];     // left, top, right, bottom, far; normalised
    int valid;              // 1 once built from a camera
};

const LevelViewVolume *getLevelViewVolume(void);
// Puts back a view volume kept earlier (after a pass that viewed the level
// from elsewhere).
void restoreLevelViewVolume(const LevelViewVolume &volume);

// The level kind's display operation.
int levelDisplay(LevelManager *level);
// Fog from the level's settings, or off.
void applyLevelFog(LevelManager *level, int forceOff);
void drawBanners(LevelManager *level);
// The edit-mode block palette: 48 blocks from `paletteFirstBlock`, turning
// under their names, the selected one marked by the edit cursor's third
// node object.
void drawBlockPalette(LevelManager *level);
// The far distance, half angles, far corner and corner vectors for a
// field of view (degrees) of player slot 0.
void computeLevelViewNumbers(LevelManager *level, float fovDegrees);
// The view volume's directions and planes from a camera world matrix.
void buildViewVolume(const float *camera);

// tan and atan by the short series the display uses.
float levelTan(float x);
float levelAtan(float x);

// Installs the level's side of the entity drawing (grid lights, the
// level's display settings); createLevelManager calls it.
void registerLevelDisplaySeams(void);
