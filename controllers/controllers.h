// The game-rule controllers: one registration list per group of rules, and
// the whole sequence the start-up runs after the entity engine's defaults
// and before any kind registers. Within each family the records are
// numbered in this order, so the order is part of the data format.
#pragma once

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

// Every list above in order, with the entity engine's node controllers
// after the game collisions.
void registerAllControllers(void);
