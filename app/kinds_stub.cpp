// Stand-ins for the entity kinds' registrations until the kinds library
// exists: no kind but the level registers, so no other entity is made.
#include "app/neighbours.h"

static uint32_t craftLevelCounter;

void registerCharacterKind(void) {}
void registerCameraKind(void) {}
void registerLightKind(void) {}
void registerCursorKind(void) {}
void registerCheckpointKind(void) {}
void registerBackgroundKind(void) {}
void registerBonusKind(void) {}
void registerExplosionKind(void) {}
void registerFireKind(void) {}
void registerGrenadeKind(void) {}
void registerHitKind(void) {}
void registerMissileKind(void) {}
void registerProjectileKind(void) {}
void registerSettingKind(void) {}
void registerSmokeKind(void) {}
void registerBossKind(void) {}
void registerScrollKind(void) {}
void registerCraftKind(void) {}

void resetCraftLevelCounter(void)
{
    craftLevelCounter = 0;
}
