// Level loading and flow: loading a level into the one level object,
// starting play or editing, the intro, exit, banner and table sequences'
// starts, the fade, and the bindings of input devices and view size.
#pragma once

#include <cstdint>

#include "fs/filesystem.h"
#include "level/level.h"

// The menu level's configuration name: where a level that cannot be
// loaded leads back to.
extern const char *const MENU_LEVEL_NAME;

// Loads the level configuration `name` (".level" in the level kind's
// folder) and respawns the level, starting play unless it is in edit
// mode. A name without a file changes nothing; a level that cannot be
// loaded (respawnLevelChecked) leads back to the menu.
void loadLevel(LevelManager *level, const char *name);
// Gives the level the configuration `configName` (a base name) and
// respawns it, without starting play. The configuration the level already
// holds is read again from its file. 0 when the configuration cannot be
// read: a level of another configuration then stays as it was, one loaded
// again stays removed.
int respawnLevelAs(LevelManager *level, const char *configName);
// respawnLevelAs, checked: 1 when the level loaded and every file its load
// read came whole. Else 0, and the console says which file could not be
// read (the level's own when its configuration was refused); for a level
// other than the menu, which the caller then loads, standard error says
// it too, with "back to the menu".
int respawnLevelChecked(LevelManager *level, const char *configName);
// Mode 0 starts play, 1 editing; any other mode is only stored.
void startLevelPlay(LevelManager *level, int mode);
// The level-start sequence (show, hold in steps) and the music restart.
void beginLevelIntro(LevelManager *level, uint32_t show, uint32_t hold);
// The second banner and the high-score table sequences.
void startLevelBanner(uint32_t show, uint32_t hold);
void startHighScoreTable(uint32_t show, uint32_t hold);
// The exit sequence: hold steps of banner, a fade of move steps, then the
// next level; a game that is over enters its scores.
void startLevelSwitch(uint32_t move, uint32_t hold);
void setLevelFade(const float colour[4]);
void clearLevelFade(void);
void setLevelInputDevice(LevelManager *level, int type, int port);
void setLevelViewSize(LevelManager *level, const VideoModeInfo *mode);
// Blocks, script and map block, in that order: each whose configured name
// differs from the loaded one is released and, when named, loaded anew.
void reloadLevelData(LevelManager *level);
void stopLevelMusic(LevelManager *level);
// The progress callback loadLevel installs for file reads while a level
// loads (the program's loading screen); nullptr installs none.
void setLevelLoadProgress(void (*progress)(int bytes));
LoadProgressFn getLevelLoadProgress(void);
