// The real program renders a level's music the first time the level loads
// and keeps the render in the player's folder. Asked to quit (SIGTERM)
// while it renders, it still quits with 0 and keeps nothing under the
// tune's name; the next start renders the tune again, whole.
#include "sound/music_cache.h"
#include "sound/sample_bank.h"
#include "sound/sid_renderer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

const std::string PROGRAM = std::string(DROVEK_BINARY_DIR) + "/drovek";

double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Runs a program found on the PATH, no shell; its exit status, or -1. Its
// standard output goes to *out when given, else is dropped.
int runTool(const std::vector<std::string> &args, std::string *out = nullptr)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    if (out != nullptr && pipe(pipeEnds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out != nullptr) {
        close(pipeEnds[1]);
        char buffer[256];
        ssize_t n;
        while (!failed && (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0)
            if (n > 0)
                out->append(buffer, (size_t)n);
            else if (errno != EINTR)
                break;
        close(pipeEnds[0]);
    }
    if (failed)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The game started in a folder of its own, its standard output (where the
// SID player's screen goes) read through a pipe.
class Game {
public:
    Game(const std::string &folder, const std::string &lockFolder)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(100);
            setenv("XDG_RUNTIME_DIR", lockFolder.c_str(), 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            dup2(out[1], 1);
            int devNull = open("/dev/null", O_WRONLY);
            if (devNull >= 0)
                dup2(devNull, 2);
            close(out[0]);
            execl(PROGRAM.c_str(), "drovek", (char *)nullptr);
            _exit(101);
        }
        close(out[1]);
        output = out[0];
        fcntl(output, F_SETFL, O_NONBLOCK);
    }
    ~Game()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output >= 0)
            close(output);
    }

    // Everything the game printed so far.
    const std::string &printed()
    {
        char buffer[4096];
        ssize_t n;
        while ((n = read(output, buffer, sizeof buffer)) > 0)
            text.append(buffer, (size_t)n);
        return text;
    }

    // The exit status, or -1 when the game still runs after timeout seconds.
    int wait(double timeout)
    {
        for (double end = now() + timeout; now() < end; usleep(20000)) {
            printed(); // a full pipe would hold the game up
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }

    // Presses '1' on its window (the menu starts a game for one player) until
    // the SID player's screen shows it rendering level000's tune; false when
    // it does not within timeout seconds.
    bool startLevel000(double timeout)
    {
        for (double end = now() + timeout; now() < end;) {
            if (rendering("level000"))
                return true;
            std::string window;
            if (runTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &window) == 0 &&
                runTool({"xdotool", "windowfocus", "--sync", window.substr(0, window.find('\n'))}) == 0) {
                runTool({"xdotool", "keydown", "1"});
                usleep(150000);
                runTool({"xdotool", "keyup", "1"});
            }
            for (double next = now() + 1.0; now() < next && !rendering("level000");)
                usleep(5000);
        }
        return rendering("level000");
    }

    pid_t pid = -1;

private:
    // The player's screen names the tune, then says it renders.
    bool rendering(const std::string &tune)
    {
        size_t title = printed().find("Title        : " + tune);
        return title != std::string::npos && text.find("Creating audio file", title) != std::string::npos;
    }

    int output = -1;
    std::string text;
};

TEST(DrovekMusic, AQuitDuringALevelsMusicRenderKeepsNothingAndTheNextStartRendersItWhole)
{
    ASSERT_EQ(runTool({"xdotool", "version"}), 0) << "xdotool is missing (cmake/setup.sh installs it)";
    testsupport::TempDir folder;
    testsupport::TempDir lockFolder;
    // The tunes the data build wrote beside the program, as play.sh has them.
    int tunes = 0;
    for (const auto &entry : fs::directory_iterator(DROVEK_BINARY_DIR)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("level", 0) == 0 && entry.path().extension() == ".sid") {
            fs::copy_file(entry.path(), folder.file(name));
            tunes++;
        }
    }
    ASSERT_EQ(tunes, SID_RENDER_ROWS);
    const std::string render = folder.file("level000.flac");

    {
        Game game(folder.path(), lockFolder.path());
        ASSERT_GT(game.pid, 0);
        ASSERT_TRUE(game.startLevel000(90)) << game.printed();
        usleep(100000);
        kill(game.pid, SIGTERM);
        EXPECT_EQ(game.wait(60), 0);
    }
    for (const char *name : {"level000.flac", "level000.flac.part", "level000.wav", "w.wav"})
        EXPECT_FALSE(fs::exists(folder.file(name))) << name << " is left after the quit";

    {
        Game game(folder.path(), lockFolder.path());
        ASSERT_GT(game.pid, 0);
        ASSERT_TRUE(game.startLevel000(90)) << "the next start did not render the tune again";
        for (double end = now() + 120; now() < end && !fs::exists(render);)
            usleep(50000);
        EXPECT_TRUE(fs::exists(render));
        kill(game.pid, SIGTERM);
        EXPECT_EQ(game.wait(60), 0);
    }
    int64_t frames = 0;
    int rate = 0;
    int16_t *pcm = readMusicCache(render.c_str(), SID_CAPTURE_CAPACITY / 2, &frames, &rate);
    EXPECT_NE(pcm, nullptr);
    std::free(pcm);
    // The row's seconds less its lead-in and tail, give or take the last
    // second the player writes.
    const SidRenderRow &row = sidRenderRows[0];
    EXPECT_GE(frames, (int64_t)(row.seconds - 1) * 44100 - (row.leadIn + row.tail) * 441 / 10);
    EXPECT_EQ(rate, 44100);
    EXPECT_FALSE(fs::exists(folder.file("w.wav")));
}

} // namespace
