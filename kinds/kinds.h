// The entity kinds: one registration call per kind, and the list the
// start-up runs (the level first, the craft last).
#pragma once

int registerCharacterKind(void);
int registerCameraKind(void);
int registerLightKind(void);
int registerCursorKind(void);
int registerCheckpointKind(void);
int registerBackgroundKind(void);
int registerBonusKind(void);
int registerExplosionKind(void);
int registerFireKind(void);
int registerGrenadeKind(void);
int registerHitKind(void);
int registerMissileKind(void);
int registerProjectileKind(void);
int registerSettingKind(void);
int registerSmokeKind(void);
int registerBossKind(void);
int registerScrollKind(void);
int registerCraftKind(void);

// Registers the nineteen kinds in start-up order: level, character, camera,
// light, cursor, checkpoint, background, bonus, explosion, fire, grenade,
// hit, missile, projectile, setting, smoke, boss, scroll, craft.
void registerEntityKinds(void);

// The craft rules' per-level counter, reset by every level load.
void resetCraftLevelCounter(void);
