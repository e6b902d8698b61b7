// The console's drawing and font, carried out by the rasteriser and the 3D
// engine's bitmap text.
#pragma once

// Installs the draw interface of console/console_screen.h.
void installConsoleDraw(void);
