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
#include "level/level.h"
