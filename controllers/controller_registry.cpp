#include "controllers/controllers.h"

#include "controllers/breaker_rules.h"
#include "entity/node_anim.h"

// Within each family a controller's record index is its place in this
// sequence, and configurations and entities hold those indexes: the order
// is append-only. A new controller is a new row at the end of the last
// list that registers its family (or a new list at the end here); no row
// is moved or removed. tests/controllers/controller_ids_test.cpp holds the
// expected index and id of every row. Last, the rules the kinds call up
// to are installed.
void registerAllControllers(void)
{
    registerAnmControllers();
    registerEnvControllers();
    registerDefaultMinds();
    registerGameCollisions();
    registerNodeControllers();
    registerPlatformAnmControllers();
    registerPlatformMinds();
    registerShooterAnmControllers();
    registerShooterMinds();
    registerShooterCollisions();
    registerBreakerAnmControllers();
    registerBreakerMinds();
    registerCapsuleEffects();
    registerBreakerCollisions();
    registerCameraMinds();
    installBreakerRules();
}
