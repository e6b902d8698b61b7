#include "app/startup.h"

#include <cstdio>

#include "fs/crc.h"
#include "platform/math_tables.h"
#include "port/fpu.h"

int drovekMain()
{
    crcInit();
    initMathTables();
    setGameFloatMode();
    // The window, the data archive and the main loop are not built yet: say
    // so rather than pretend to start.
    std::puts("Drovek: the numeric core is ready; the game window is not built yet.");
    shutdownMathTables();
    return 0;
}
