// Kinds whose modules are still being written register nothing yet, so no
// entity of theirs is made. Each line goes when its module lands.
#include "kinds/kinds.h"

int registerCharacterKind(void) { return 0; }
int registerCheckpointKind(void) { return 0; }
int registerBonusKind(void) { return 0; }
int registerBossKind(void) { return 0; }
