// The render queue's frame calls and the textures of the jittered and
// shadow passes.
#pragma once

// The frame's render call: empties the item and light-list memories.
void znRenderFrame(void);
// The frame's submit call; nothing is queued yet, so nothing is drawn.
void znSubmitFrame(void);
// Empties every bucket head and the light-set table.
void znResetBuckets(void);
// Shadow-map textures: all -1, then one per light slot and map of the
// screen's size; release drops them all.
void znRebuildShadowMaps(void);
void znReleaseShadowMaps(void);
void znResetShadowMaps(void);
int znGetShadowMap(int map);
// Pass tiles of 256 x 256 for the jittered passes.
void znResetPassTextures(void);
int znCreatePassTextures(void);
void znReleasePassTextures(void);
