/*
 * Registers the nineteen entity kinds by calling each kind's register function once, in a fixed
 * order that starts with the level kind; it takes no input and returns nothing.
 */
#include "kinds/kinds.h"

#include "level/level.h"

void registerEntityKinds(void)
{
    registerLevelKind();
    registerCharacterKind();
    registerCameraKind();
    registerLightKind();
    registerCursorKind();
    registerCheckpointKind();
    registerBackgroundKind();
    registerBonusKind();
    registerExplosionKind();
    registerFireKind();
    registerGrenadeKind();
    registerHitKind();
    registerMissileKind();
    registerProjectileKind();
    registerSettingKind();
    registerSmokeKind();
    registerBossKind();
    registerScrollKind();
    registerCraftKind();
}
