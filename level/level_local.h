// What the level's modules share inside the library.
#pragma once

#include "level/level.h"

// Configuration records of the level kind: the built-in default, the
// level being played and the one a load takes before the current goes.
constexpr int LEVEL_CONFIG_COUNT = 4;

uint32_t levelModeOf(const LevelManager *level);

// Calls between the level's own modules.
void *loadLevelConfig(const char *name);
void *getDefaultLevelConfig(void);
void deleteLevelConfig(int slot);
int applyLevelConfig(LevelManager *level, void *record);
int storeLevelConfig(LevelManager *level, void *record);
void reloadLevelData(LevelManager *level);
void endLevelLoading(void);
void removeLevelEntities(LevelManager *level, int from, int keepInstanceBound);
void restoreAllInstances(LevelManager *level);
void updateActiveInstances(LevelManager *level, int budget);
Entity *levelInstanceEntity(LevelManager *level, int instance);
void beginLevelIntro(LevelManager *level, uint32_t show, uint32_t hold);
void loadLevel(LevelManager *level, const char *name);
void setScrollText(Entity *scroll, const char *text);
void playbackFrame(LevelManager *level);
void levelConsoleKeys(void);
int levelDisplay(LevelManager *level);
void stopLevelMusic(LevelManager *level);
void resetLevelData(LevelManager *level);
void setSoundVolume(int value, int channel);
// The edit cursor's placement mode (0..3; 0 without a cursor).
uint32_t editCursorMode(const LevelManager *level);
