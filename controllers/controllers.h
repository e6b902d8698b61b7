// The game-rule controllers: one registration list (a table of rows) per
// group of controllers, next to their code, and the sequence the start-up
// runs after the entity engine's defaults and before any kind registers.
#pragma once

void registerAnmControllers(void);
void registerEnvControllers(void);
void registerDefaultMinds(void);
void registerGameCollisions(void);
void registerPlatformAnmControllers(void);
void registerPlatformMinds(void);
void registerShooterAnmControllers(void);
void registerShooterMinds(void);
void registerShooterCollisions(void);
void registerBreakerAnmControllers(void);
void registerBreakerMinds(void);
void registerCapsuleEffects(void);
void registerBreakerCollisions(void);
void registerCameraMinds(void);

// Every list above in the order of registerAllControllers, with the entity
// engine's node controllers after the game collisions; then the
// brick-breaker's rules the kinds call up to (breaker_rules.h).
void registerAllControllers(void);
