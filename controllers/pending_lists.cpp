// Registration lists whose controllers are still being written register
// nothing yet. Each line goes when its list lands.
#include "controllers/controllers.h"

void registerEnvTest(void) {}
void registerDefaultMinds(void) {}
void registerGameCollisions(void) {}
void registerPabuAnmControllers(void) {}
void registerEnvPabu(void) {}
void registerPiratMinds(void) {}
void registerCraftAnmControllers(void) {}
void registerEnvCraft(void) {}
void registerCraftMinds(void) {}
void registerShootCollisions(void) {}
void registerBreakerAnmControllers(void) {}
void registerEnvArka(void) {}
void registerBreakerMinds(void) {}
