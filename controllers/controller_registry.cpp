#include "controllers/controllers.h"

#include "entity/node_anim.h"

void registerAllControllers(void)
{
    registerAnmControllers();
    registerEnvTest();
    registerDefaultMinds();
    registerGameCollisions();
    registerNodeControllers();
    registerPabuAnmControllers();
    registerEnvPabu();
    registerPiratMinds();
    controllerSetupNoop();
    registerCraftAnmControllers();
    registerEnvCraft();
    registerCraftMinds();
    registerShootCollisions();
    registerBreakerAnmControllers();
    registerEnvArka();
    registerBreakerMinds();
    registerBreakerCollisions();
}
