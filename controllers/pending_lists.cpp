// Registration lists whose controllers are still being written register
// nothing yet. Each line goes when its list lands.
#include "controllers/controllers.h"

void registerPabuAnmControllers(void) {}
void registerPiratMinds(void) {}
