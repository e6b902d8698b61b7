// Requests to end the game from outside it: the signals, the window's close
// button and a lost display.
#include "app/quit_requests.h"

#include "port/glfw2.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

// Once the game runs, SIGTERM, SIGINT, SIGHUP and the window's close button
// only ask for the end; the main loop then quits as "quit" does. A signal
// during start-up ends the program at once: start-up may wait seconds on a
// level's load or a silent score server, and the settings it has only
// begun to apply are not to be saved.
namespace {

volatile sig_atomic_t quitAsked = 0;
volatile sig_atomic_t gameStarted = 0;

void askQuit(int sig)
{
    if (gameStarted) {
        quitAsked = 1;
        return;
    }
    static const char message[] = "drovek: start-up interrupted by a signal; nothing was saved\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof(message) - 1);
    (void)ignored;
    signal(sig, SIG_DFL);
    raise(sig);
}

int askQuitOnClose(void)
{
    quitAsked = 1;
    return 0; // the window stays until the quit closes it
}

void (*saveAtLostDisplay)(void);

// The display is gone (its server ended, or another client killed the
// game's connection): nothing can be drawn or read any more. Once the game
// runs, what quitting saves is saved; the program then ends with status 1.
void endOnLostDisplay(void)
{
    if (!gameStarted) {
        fprintf(stderr, "drovek: the connection to the display was lost during the start-up; nothing was saved\n");
        return;
    }
    fprintf(stderr, "drovek: the connection to the display was lost: the game ends, saving its settings and "
                    "scores\n");
    fflush(stderr);
    if (saveAtLostDisplay)
        saveAtLostDisplay();
}

} // namespace

void installQuitRequests(void (*save)(void))
{
    saveAtLostDisplay = save;
    glfwSetDisplayLostCallback(endOnLostDisplay);
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = askQuit;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
    // Past a file-size limit a write fails (the writers keep the old file)
    // instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    glfwSetWindowCloseCallback(askQuitOnClose);
}

int quitRequested(void)
{
    return quitAsked != 0;
}

void markGameStarted(void)
{
    gameStarted = 1;
}

int gameHasStarted(void)
{
    return gameStarted != 0;
}
