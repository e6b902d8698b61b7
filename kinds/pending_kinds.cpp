// Kinds whose modules are still being written register nothing yet, so no
// entity of theirs is made. Each line goes when its module lands.
#include "kinds/kinds.h"

int registerBonusKind(void) { return 0; }
