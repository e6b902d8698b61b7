// Program entry, start-up and shutdown: one instance at a time, every
// library brought up in a fixed order with its memory carved from the
// arena, the main loop until the window closes, then shutdown in order and
// the exit page. The libraries' records, needs and grants are in
// library_grants.cpp, the signals and the close button in quit_requests.cpp,
// the rest in startup.cpp.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "entity/entity_lib.h"
#include "fs/filesystem.h"
#include "picture/picture.h"
#include "raster/raster.h"

// The libraries' configuration records and their needs on this host.
struct LibraryConfigs {
    PicLibConfig picture;
    ZnFsConfig fileSystem;
    RasterConfig raster;
    ZnEngineConfig engine;
    EntityLibConfig entity;
    uint32_t pictureNeed;
    uint32_t fileSystemNeed;
    uint32_t rasterNeed;
    uint32_t engineNeed;
    uint32_t entityStage1Need;
    uint32_t entityStage2Need;
    uint32_t levelNeed;
};

extern LibraryConfigs libraryConfigs;

// Where the program file is (its archive is mounted from it), and the name
// of the single-instance lock.
extern const char *const GAME_PROGRAM_FILE;
extern const char *const GAME_INSTANCE_LOCK;
// The file whose appended archive start-up mounts: the program file unless
// set (a test or benchmark run inside another executable points it at the
// packed program); nullptr restores the program file.
void setGameArchiveFile(const char *path);

// Fills every configuration record and computes each library's need.
void setEngineDefaults(void);
struct LevelManagerCounts;
// The level manager's counts with its computed need.
LevelManagerCounts defaultLevelCounts(void);
// The bytes granted to a library: max(budget, need).
uint32_t grantOf(uint32_t budget, uint32_t need);

// Points the entity library's seams at the console (its messages), the
// sample bank (its slots and sounds) and the engine (the texture folder).
void connectEntitySeams(void);

// The start-up sequence; 1 when the game can run, 0 after the error exit.
int initGame(const char *title);
// The shutdown sequence after the main loop.
void shutdownGame(void);
// The 640x480 probe run when there is no configuration file: a window on
// the arcade monitor; 1, or 0 when no mode opened a window.
int selectVideoMode(void);
// Its probe of the modes alone, with the monitor and the full-screen flag
// as they are (a configuration file that opened no window set them); 1,
// or 0 when no mode opened a window.
int probeVideoMode(void);

// Runs the game; returns the process exit code: 0 after a game (or when
// another instance runs), 1 when it cannot start, having said why on
// standard error.
int drovekMain(void);
