// The tests' connections to the display, made with patience.
#pragma once

#include <cstdio>
#include <unistd.h>

namespace testsupport {

// A display server can turn a new connection away for a moment: Xvfb starts
// itself anew each time its last client leaves (unless run with -noreset),
// and a connection that comes meanwhile is closed. On the display a test
// run shares, that happens whenever no test holds a connection: the more
// often the fewer tests run at once (a machine of two cores), and for
// longer on a busy host. connect (XOpenDisplay, glfwInit) is tried again for
// a few seconds, saying so on standard error, so a log shows how often it
// happened; what it returned last is returned. The game started by the
// tests is never retried: it says "cannot open the display" and ends (the
// tests hold a connection while it runs, see holdTestDisplay).
template <typename Connect> auto connectPatiently(Connect connect) -> decltype(connect())
{
    for (int attempt = 0;; attempt++) {
        auto connection = connect();
        if (connection || attempt == 19)
            return connection;
        fprintf(stderr, "test support: the display turned a connection away, trying again\n");
        usleep(250000);
    }
}

} // namespace testsupport
