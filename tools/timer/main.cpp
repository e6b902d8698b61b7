/*
 * Sets up the library, then returns the timer's result as exit code.
 */
#include "tools/timer/library.h"
#include "tools/timer/timer.h"

int main(int argc, char **argv)
{
    timerLibraryStartup();
    return timerMain(argc, argv);
}
