// Start-up of the timer's utility library: installs the out-of-memory
// handler and sets up the library's global objects. Call once at the top
// of main, before anything else of the library runs.
#pragma once

void timerLibraryStartup();
