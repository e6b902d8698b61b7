// Requests to end the game from outside it: SIGTERM, SIGINT and SIGHUP and
// the window's close button set a flag that the main loop reads
// (quitRequested) to quit as "quit" does; a signal during the start-up
// ends the program at once, saving nothing. A lost connection to the
// display ends the game at once with status 1, once it runs saving what
// quitting saves.
#pragma once

// Installs the handlers; a file-size limit then fails a write instead of
// ending the program. save is what a lost display saves once the game runs
// (it must not use the display).
void installQuitRequests(void (*save)(void));
// The start-up is over: from now on a signal asks for the end.
void markGameStarted(void);
// 1 once the start-up is over.
int gameHasStarted(void);
// 1 once the end was asked for.
int quitRequested(void);
