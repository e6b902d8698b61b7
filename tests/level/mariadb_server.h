// A private MariaDB server for one test program: a fresh data folder in a
// temporary folder, mariadbd on 127.0.0.1 with a free port and its own
// socket. No system service or configuration file is used or touched. The
// server runs in its own process group, which stop() ends whole; it also
// ends when the test program dies.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

class MariaDbServer {
public:
    MariaDbServer() = default;
    ~MariaDbServer() { stop(); }
    MariaDbServer(const MariaDbServer &) = delete;
    MariaDbServer &operator=(const MariaDbServer &) = delete;

    // Makes the data folder and starts the server; false when it cannot,
    // with message() holding what the server's tools said.
    bool start();
    // Stops the server and removes its folder.
    void stop();

    bool running() const { return pid_ > 0; }
    const std::string &message() const { return message_; }
    unsigned port() const { return port_; }
    const std::string &socketPath() const { return socket_; }

    // Runs SQL text as the server's administrator through the command-line
    // client; true when every statement succeeded. out receives the rows
    // (tab-separated, without column names) or the client's error.
    bool sql(const std::string &text, std::string *out = nullptr);

private:
    // Runs a program with input on its standard input and its output and
    // errors into out; its exit status, or -1 when it could not run or was
    // killed after timeoutSeconds.
    int run(const std::vector<std::string> &argv, const std::string &input, std::string *out, int timeoutSeconds);
    bool launch();
    bool waitReady(std::string *log);

    std::unique_ptr<TempDir> folder_;
    std::string socket_;
    std::string message_;
    unsigned port_ = 0;
    pid_t pid_ = -1;
};

// A TCP port on 127.0.0.1 that nothing listens on at the time of the call.
unsigned freeLocalPort();
// A socket listening on a free TCP port of 127.0.0.1, which it stores in
// port; -1 on failure. Connections to it complete (the kernel accepts them)
// even when nothing ever reads them.
int listenOnFreeLocalPort(unsigned *port);

// A score server that never finishes its greeting: it accepts connections
// on a free port of 127.0.0.1 and sends each one byte every two seconds,
// for ever (a packet header that announces 4 KiB, then filler). Every read
// of a client ends well within a per-read time-out, so only a deadline for
// the whole exchange ends the client's wait. It serves from a thread of its
// own until destroyed.
class DrippingServer {
public:
    DrippingServer();
    ~DrippingServer();
    DrippingServer(const DrippingServer &) = delete;
    DrippingServer &operator=(const DrippingServer &) = delete;

    // 0 when it could not listen.
    unsigned port() const { return port_; }
    // Connections accepted, and those the client has closed since.
    int accepted() const { return accepted_; }
    int closedByClient() const { return closed_; }

private:
    void serve();

    int listener_ = -1;
    int stop_[2] = {-1, -1};
    unsigned port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<int> closed_{0};
    std::thread thread_;
};

} // namespace testsupport
