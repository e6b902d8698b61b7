// What the files of start-up share: the arena's size, and the steps that
// grant each library its block of the arena and start it (1, or 0 after
// the fatal message).
#pragma once

#include <cstdint>

namespace grants {

// The fatal message of a start-up step that found too little memory.
void fatalNotEnoughMemory(const char *function);

// The arena's size: every library's grant, and room for the needs that
// depend on what registers during start-up.
uint64_t arenaNeed(void);

int reservePictureMemory(void);
int reserveRasterMemory(void);
int reserveFileSystemMemory(void);
int reserve3DEngineMemory(void);
int startEntityStage1(void);
int startEntityStage2(void);
// The level manager of the current level.
int initLevelManager(void);

} // namespace grants
