// What the brick-breaker animation files share.
#pragma once

// The front-end screens' state as at program start: the attract loop
// begins with the high-score page.
void resetFrontEndState(void);
