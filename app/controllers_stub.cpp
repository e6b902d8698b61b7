// Stand-ins for the game-rule controllers' registration lists until the
// controllers library exists: nothing registers beyond the entity engine's
// default controllers.
#include "app/neighbours.h"

void registerAnmControllers(void) {}
void registerEnvTest(void) {}
void registerDefaultMinds(void) {}
void registerGameCollisions(void) {}
void registerPabuAnmControllers(void) {}
void registerEnvPabu(void) {}
void registerPiratMinds(void) {}
void controllerSetupNoop(void) {}
void registerCraftAnmControllers(void) {}
void registerEnvCraft(void) {}
void registerCraftMinds(void) {}
void registerShootCollisions(void) {}
void registerBreakerAnmControllers(void) {}
void registerEnvArka(void) {}
void registerBreakerMinds(void) {}
void registerBreakerCollisions(void) {}
