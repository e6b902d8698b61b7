// Requests to end the game from outside it: SIGTERM, SIGINT and SIGHUP and
// the window's close button set a flag that the main loop reads
// (quitRequested) to quit as "quit" does; a signal during the start-up
// ends the program at once, saving nothing.
#pragma once

// Installs the handlers; a file-size limit then fails a write instead of
// ending the program.
void installQuitRequests(void);
// The start-up is over: from now on a signal asks for the end.
void markGameStarted(void);
// 1 once the start-up is over.
int gameHasStarted(void);
// 1 once the end was asked for.
int quitRequested(void);
