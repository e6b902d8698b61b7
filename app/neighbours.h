// What the program frame calls in the libraries above the entity engine
// (the level manager, the entity kinds, the game-rule controllers). Until a library
// exists, app/*_stub.cpp give its calls the least the program needs, under
// the same names, and the build leaves a stub out once the library defines
// the call.
#pragma once

#include <cstdint>

#include "entity/collision_step.h"
#include "entity/entity.h"
#include "entity/entity_step.h"
#include "entity/node_anim.h"
#include "entity/shape_pairs.h"
#include "raster/raster.h"

// ---- Game-rule controllers, in registration order ----
void registerAnmControllers(void);
void registerEnvTest(void);
void registerDefaultMinds(void);
void registerGameCollisions(void);
void registerPabuAnmControllers(void);
void registerEnvPabu(void);
void registerPiratMinds(void);
void controllerSetupNoop(void);
void registerCraftAnmControllers(void);
void registerEnvCraft(void);
void registerCraftMinds(void);
void registerShootCollisions(void);
void registerBreakerAnmControllers(void);
void registerEnvArka(void);
void registerBreakerMinds(void);
void registerBreakerCollisions(void);

// ---- Entity kinds, in registration order after the level ----
void registerCharacterKind(void);
void registerCameraKind(void);
void registerLightKind(void);
void registerCursorKind(void);
void registerCheckpointKind(void);
void registerBackgroundKind(void);
void registerBonusKind(void);
void registerExplosionKind(void);
void registerFireKind(void);
void registerGrenadeKind(void);
void registerHitKind(void);
void registerMissileKind(void);
void registerProjectileKind(void);
void registerSettingKind(void);
void registerSmokeKind(void);
void registerBossKind(void);
void registerScrollKind(void);
void registerCraftKind(void);
// The craft rules' per-level counter, reset by every level load.
void resetCraftLevelCounter(void);

// ---- Level manager ----

// The level manager's count record.
struct LevelManagerCounts {
    uint32_t instances;
    uint32_t blocks;
    uint32_t count3;
    uint32_t count4;
    uint32_t count5;
    uint32_t gridCells;
    uint32_t recordingSets;
    uint32_t extraBytes;
    uint32_t size;
    uint8_t *base;
};

// Bits of the level manager's flag word.
enum : uint32_t {
    LEVEL_FLAG_STATS = 1u << 3,
    LEVEL_FLAG_EXIT = 0x2000,
    LEVEL_FLAG_PAUSE = 0x2000000,
};

// The fields of the level object the program frame reads or writes.
struct LevelManager : Entity {
    int spawn() override;
    int preFrame() override;
    int remove() override;

    uint32_t muted;
    uint32_t recording;
    uint32_t levelFlags;
    uint32_t gamma; // hundredths
    uint32_t gameType; // 0 demo, 1 one player, 2 two players
    char scriptName[12];
    char levelName[32];
    uint32_t deviceType[2];
    int32_t configSlot;
    uint32_t websiteFetched;
    char website[256];
    LevelManagerCounts counts;
};

// The root level; every part of the game reaches it through this global.
extern LevelManager *currentLevel;

void registerLevelKind(void);
void setLevelManagerCounts(LevelManager *level, LevelManagerCounts *counts);
void computeLevelManagerArena(LevelManagerCounts *counts);
void createLevelManager(LevelManager *level, LevelManagerCounts *counts);
void setLevelDefaults(LevelManager *level);
void destroyLevelManager(LevelManager *level);
void loadHighScores(LevelManager *level);
void startLevelPlay(LevelManager *level, int mode);
void setLevelInputDevice(LevelManager *level, int type, int port);
void setLevelViewSize(LevelManager *level, const VideoModeInfo *mode);
void getLevelManagerCounts(LevelManager *level, LevelManagerCounts *out);
int finishLevelRecording(void);
void drawGameOverlay(void);
