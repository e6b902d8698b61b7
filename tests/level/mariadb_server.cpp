/*
 * Runs a private MariaDB server and a peer that never finishes its greeting, for tests. start()
 * finds the tools, makes a temporary folder, builds the data folder with mariadb-install-db
 * through run(), then spawns mariadbd in a process group of its own on a free loopback port and
 * polls its Unix socket in waitReady(). stop() sends SIGTERM to that group and drops the folder.
 * sql() feeds text to the mariadb client through run(), which keeps its input and output files in
 * folder_, so it works only between start() and stop(). DrippingServer opens a listener and a stop
 * pipe in its constructor, serves from a thread until its destructor writes to the pipe, and
 * counts connections in atomics the test reads.
 */
#include "level/mariadb_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The program's path from PATH, or from the folders servers are installed
// in, which a user's PATH often lacks; empty when not found.
std::string findProgram(const char *name)
{
    // PATH comes first, then the fixed folders. Empty entries, such as those from "::" or a
    // leading ':', are skipped. The loop runs while start <= size so that the last entry is
    // handled too: "/a:/b" yields "/a", then "/b".
    std::string folders = getenv("PATH") != nullptr ? getenv("PATH") : "";
    folders += ":/usr/sbin:/usr/local/sbin:/sbin:/usr/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            std::string path = folder + "/" + name;
            if (access(path.c_str(), X_OK) == 0)
                return path;
        }
        start = end + 1;
    }
    return "";
}

// Starts argv[0] (a full path) in a process group of its own, with stdin
// from inPath (or /dev/null) and stdout and stderr into outPath. The child
// is killed when the test program dies.
pid_t spawn(const std::vector<std::string> &argv, const std::string &inPath, const std::string &outPath)
{
    // The pointers point into argv's strings, so argv must stay alive until execv. The child has
    // its own copy of them after fork.
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    const char *in = inPath.empty() ? "/dev/null" : inPath.c_str();
    // The parent's pid is taken before fork. If the parent dies before prctl takes effect, the
    // child has already been reparented, getppid() no longer matches, and the child exits instead
    // of running orphaned.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // setpgid is called in both the child and the parent. Whichever runs first, the group
        // exists before the parent can send kill(-pid).
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        int input = open(in, O_RDONLY | O_CLOEXEC);
        int output = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Any set-up or exec failure exits with 127, which run() reports as exit status 127, not
        // -1.
        if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0)
            _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid > 0)
        setpgid(pid, pid);
    return pid;
}

// Waits for the child; its wait status, or -1 when it still ran after
// timeoutSeconds (its group is then killed and it is reaped).
int waitFor(pid_t pid, double timeoutSeconds)
{
    auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        int status = 0;
        // The child is polled every 20 ms. A result of 0 means it is still running; a negative
        // result (for example, no such child) returns -1 without killing anything.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0)
            return -1;
        if (Clock::now() > deadline) {
            // The negative pid signals the whole group, so processes the child started die too.
            // The blocking waitpid then reaps the child so that no zombie is left.
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// True when something accepts a connection on the socket path. snprintf would truncate a longer
// path, which start() rules out beforehand.
bool socketAnswers(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

} // namespace

int listenOnFreeLocalPort(unsigned *port)
{
    // sin_port stays zero from the {} initialisation, so bind lets the kernel choose a port, and
    // getsockname reads back the one it chose.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// The listener is closed at once, so the port is free again but not reserved. Another program may
// take it, which is why start() retries.
unsigned freeLocalPort()
{
    unsigned port = 0;
    int fd = listenOnFreeLocalPort(&port);
    if (fd >= 0)
        close(fd);
    return port;
}

int MariaDbServer::run(const std::vector<std::string> &argv, const std::string &input, std::string *out,
                       int timeoutSeconds)
{
    // Both files live in folder_, so folder_ must be set. Each call truncates command.out.
    std::string inPath, outPath = folder_->file("command.out");
    if (!input.empty()) {
        inPath = folder_->file("command.in");
        if (!writeFile(inPath, input))
            return -1;
    }
    pid_t pid = spawn(argv, inPath, outPath);
    if (pid < 0)
        return -1;
    int status = waitFor(pid, timeoutSeconds);
    if (out != nullptr)
        *out = readFile(outPath);
    if (!inPath.empty())
        remove(inPath.c_str());
    // The result is -1 on a time-out, a death by signal or a failed spawn; otherwise it is the
    // program's exit code.
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool MariaDbServer::start()
{
    // Stopping first means a second start() does not leave an earlier server running or reuse its
    // folder.
    stop();
    message_.clear();
    std::string installer = findProgram("mariadb-install-db");
    std::string server = findProgram("mariadbd");
    if (installer.empty() || server.empty() || findProgram("mariadb").empty()) {
        message_ = "mariadb-install-db, mariadbd or mariadb not found: the package mariadb-server is needed";
        return false;
    }
    folder_ = std::make_unique<TempDir>();
    socket_ = folder_->file("mariadbd.sock");
    // sun_path must also hold the terminating zero, so the path must be strictly shorter than the
    // array.
    if (socket_.size() >= sizeof(sockaddr_un::sun_path)) {
        message_ = "the temporary folder's path is too long for a socket: " + socket_;
        folder_.reset();
        return false;
    }
    // The data folder with the system tables; root logs in by password
    // (none), not by the login user.
    std::vector<std::string> install = {installer,
                                        "--no-defaults",
                                        "--datadir=" + folder_->file("data"),
                                        "--auth-root-authentication-method=normal",
                                        "--skip-test-db",
                                        "--skip-name-resolve"};
    // mariadb-install-db and mariadbd refuse to run as root unless told to with --user=root.
    if (geteuid() == 0)
        install.push_back("--user=root");
    std::string log;
    if (run(install, "", &log, 120) != 0) {
        message_ = "mariadb-install-db failed:\n" + log;
        folder_.reset();
        return false;
    }
    // Another program may take the free port before the server binds it:
    // then a second port is tried.
    for (int attempt = 0; attempt < 3; attempt++) {
        // Each attempt takes a new port. A failure is retried only when the log says the address
        // was in use; any other failure ends the loop after one try.
        port_ = freeLocalPort();
        std::vector<std::string> argv = {server,
                                         "--no-defaults",
                                         "--datadir=" + folder_->file("data"),
                                         "--socket=" + socket_,
                                         "--port=" + std::to_string(port_),
                                         "--bind-address=127.0.0.1",
                                         "--pid-file=" + folder_->file("mariadbd.pid"),
                                         "--log-error=" + folder_->file("mariadbd.log"),
                                         "--tmpdir=" + folder_->path(),
                                         "--skip-name-resolve",
                                         "--innodb-buffer-pool-size=16M"};
        if (geteuid() == 0)
            argv.push_back("--user=root");
        // pid_ is set before waitReady(), which polls it.
        pid_ = spawn(argv, "", folder_->file("mariadbd.out"));
        if (pid_ > 0 && waitReady(&log))
            return true;
        if (log.find("Address already in use") == std::string::npos)
            break;
    }
    message_ = "mariadbd did not start:\n" + log;
    // Kills any half-started server and drops the folder.
    stop();
    return false;
}

bool MariaDbServer::waitReady(std::string *log)
{
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        int status = 0;
        // The server exited before it answered. pid_ is cleared so that stop() never signals a
        // reaped pid, which could since belong to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            *log = readFile(folder_->file("mariadbd.log")) + readFile(folder_->file("mariadbd.out"));
            return false;
        }
        if (socketAnswers(socket_))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *log = "no answer within 60 seconds\n" + readFile(folder_->file("mariadbd.log"));
    // On a time-out the server is killed here and the folder is dropped, so the later stop() in
    // start() finds nothing left to do.
    stop();
    return false;
}

void MariaDbServer::stop()
{
    if (pid_ > 0) {
        // The whole group gets SIGTERM and 30 seconds to end; after that, waitFor() kills it with
        // SIGKILL.
        kill(-pid_, SIGTERM);
        waitFor(pid_, 30);
        pid_ = -1;
    }
    // The folder is dropped even when no server ran, so start()'s failure paths can call stop()
    // freely.
    folder_.reset();
}

bool MariaDbServer::sql(const std::string &text, std::string *out)
{
    // running() only tests pid_ > 0.
    if (!running())
        return false;
    // Logs in as root over the socket with no password, as set up by the install options in
    // start().
    std::vector<std::string> argv = {findProgram("mariadb"), "--no-defaults", "--protocol=socket",
                                     "--socket=" + socket_,  "--user=root",   "--batch",
                                     "--skip-column-names"};
    // In --batch mode the client stops at the first failing statement unless --force is given, so
    // exit status 0 means every statement ran.
    return run(argv, text, out, 60) == 0;
}

DrippingServer::DrippingServer()
{
    // On failure port_ stays 0 and no thread starts, so the destructor skips the write and the
    // join.
    listener_ = listenOnFreeLocalPort(&port_);
    if (listener_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) {
        port_ = 0;
        return;
    }
    // The thread starts last, once the listener and the pipe exist.
    thread_ = std::thread([this] { serve(); });
}

DrippingServer::~DrippingServer()
{
    if (thread_.joinable()) {
        char stop = 's';
        // One byte wakes serve()'s poll on stop_[0], which ends the loop.
        ssize_t sent = write(stop_[1], &stop, 1);
        (void)sent;
        thread_.join();
    }
    // Entries still at -1, as when pipe2 failed, are skipped.
    for (int fd : {listener_, stop_[0], stop_[1]})
        if (fd >= 0)
            close(fd);
}

void DrippingServer::serve()
{
    // What each connection is sent, a byte at a time: a packet of 4096
    // bytes, sequence 0, protocol 10, then filler that never ends it.
    static const unsigned char GREETING[] = {0x00, 0x10, 0x00, 0x00, 0x0A};
    struct Client {
        int fd;
        size_t sent;
        Clock::time_point due;
    };
    std::vector<Client> clients;
    for (;;) {
        // The list is rebuilt on each pass: index 0 is the stop pipe, index 1 the listener, and
        // clients follow from index 2 in the order of clients.
        std::vector<pollfd> watched = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        // The wake-up is the earliest client due time, at most 2 seconds away.
        Clock::time_point next = Clock::now() + std::chrono::seconds(2);
        for (const Client &c : clients) {
            watched.push_back({c.fd, POLLIN, 0});
            next = std::min(next, c.due);
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        // A due time already past gives a wait of 0 rather than a negative time-out, which would
        // make poll block indefinitely.
        if (poll(watched.data(), watched.size(), (int)std::max<long long>(0, wait)) < 0 && errno != EINTR)
            break;
        if (watched[0].revents != 0)
            break;
        if ((watched[1].revents & POLLIN) != 0) {
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // The new client is due now, so its first byte goes out in this same pass.
                clients.push_back({fd, 0, Clock::now()});
                accepted_++;
            }
        }
        for (size_t i = 0; i < clients.size(); i++) {
            Client &c = clients[i];
            bool gone = false;
            // A client accepted in this pass has no poll entry yet. The bounds and fd checks give
            // it no events instead of another client's events.
            short events = i + 2 < watched.size() && watched[i + 2].fd == c.fd ? watched[i + 2].revents : 0;
            if (events != 0) {
                // Whatever the client says is not answered; an end or an
                // error means it has closed the connection.
                char ignored[256];
                ssize_t got = recv(c.fd, ignored, sizeof ignored, MSG_DONTWAIT);
                gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
            }
            if (!gone && Clock::now() >= c.due) {
                // Bytes 0 to 4 are the greeting; from byte 5 on, 'x' is sent for ever.
                unsigned char byte = c.sent < sizeof GREETING ? GREETING[c.sent] : 'x';
                // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE,
                // which would end the test program.
                gone = send(c.fd, &byte, 1, MSG_NOSIGNAL) != 1;
                c.sent++;
                c.due = Clock::now() + std::chrono::seconds(2);
            }
            if (gone) {
                close(c.fd);
                closed_++;
                clients.erase(clients.begin() + (long)i);
                // After erasing, i is stepped back so that the client that moved into slot i is
                // not skipped. When i is 0 it wraps, and the loop's i++ brings it back to 0.
                i--;
            }
        }
    }
    // Clients still connected at shutdown are closed here and are not counted in closed_.
    for (const Client &c : clients)
        close(c.fd);
}

} // namespace testsupport
