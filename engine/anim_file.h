// Animation files (".znAnim"): a header, the scene information and a
// sequence section; version-300 files are converted.
#pragma once

#include "engine/records.h"

// Loads an animation file's sequences into a scene, reporting each to the
// callback until it returns 0; 1 or a negative scene-file code (a file
// without sequences is refused). A version-300 file is written anew as
// version 301, the plain file of the name read (also when that was an
// archive member), when that name lies inside the game's root data folder
// and the file there may be written.
int znLoadAnimFile(const char *path, int scene, int (*callback)(int sequence), ZnSceneInfo *infoOut);
// The same for a scene-format file with a listener; nothing is rewritten.
int znLoadSequenceFile(const char *path, int scene, ZnLoadListener *listener, ZnSceneInfo *infoOut);
