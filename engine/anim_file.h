// Animation files (".znAnim"): a header, the scene information and a
// sequence section; version-300 files are converted.
#pragma once

#include "engine/records.h"

// Loads an animation file's sequences into a scene, reporting each to the
// callback until it returns 0; 1 or a negative scene-file code. A
// version-300 file is written back as version 301 only over the plain
// file that was read, when its name already has the ".znAnim" extension.
int znLoadAnimFile(const char *path, int scene, int (*callback)(int sequence), ZnSceneInfo *infoOut);
// The same for a scene-format file with a listener; nothing is rewritten.
int znLoadSequenceFile(const char *path, int scene, ZnLoadListener *listener, ZnSceneInfo *infoOut);
