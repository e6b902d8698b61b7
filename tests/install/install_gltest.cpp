// The installed game: `cmake --install` into a temporary prefix, the
// program's folder made read-only, and the installed drovek run from
// another folder with HOME and the XDG folders in a temporary folder. It
// loads the menu with its music from the share folder, keeps its files in
// the XDG folders and reads them back on the next start.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "level/high_scores.h"
#include "level/mariadb_server.h"
#include "level/online_scores.h"
#include "support/drovek_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::now;
using testsupport::TempDir;

// Runs argv with its output and errors into out; the exit status, or -1.
int runProgram(const std::vector<std::string> &argv, std::string *out)
{
    TempDir scratch;
    std::string log = scratch.file("out");
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    if (out != nullptr)
        *out = testsupport::readFile(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int modeOf(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (int)(info.st_mode & 07777) : -1;
}

bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// One install for the whole program.
TempDir *installRoot;
std::string installProblem;

std::string prefix()
{
    return installRoot->file("prefix");
}

class InstallEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        installRoot = new TempDir;
        std::string out;
        if (runProgram({CMAKE_COMMAND, "--install", DROVEK_BINARY_DIR, "--prefix", prefix()}, &out) != 0)
            installProblem = "cmake --install failed:\n" + out;
    }
    void TearDown() override
    {
        chmod((prefix() + "/bin").c_str(), 0755);
        delete installRoot;
        installRoot = nullptr;
    }
};
testing::Environment *const installEnvironment = testing::AddGlobalTestEnvironment(new InstallEnvironment);

TEST(Install, PutsTheProgramItsDataTheDesktopEntryAndTheIconAndNothingElse)
{
    ASSERT_TRUE(installProblem.empty()) << installProblem;
    const std::regex wanted("bin/drovek|share/applications/drovek\\.desktop|"
                            "share/icons/hicolor/64x64/apps/drovek\\.png|share/drovek/level[0-9]{3}\\.sid");
    int tunes = 0;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(prefix())) {
        if (entry.is_directory())
            continue;
        std::string relative = fs::relative(entry.path(), prefix()).string();
        EXPECT_TRUE(std::regex_match(relative, wanted)) << relative;
        tunes += relative.rfind("share/drovek/", 0) == 0;
    }
    // Every plain file the data build put in the data root.
    std::string built = std::string(DROVEK_BINARY_DIR) + "/data/rootDrovek";
    EXPECT_EQ(tunes, std::distance(fs::directory_iterator(built), fs::directory_iterator{}));
    EXPECT_GT(tunes, 0);
    // The program carries its archive.
    EXPECT_EQ(fs::file_size(prefix() + "/bin/drovek"), fs::file_size(std::string(DROVEK_BINARY_DIR) + "/drovek"));
    EXPECT_NE(modeOf(prefix() + "/bin/drovek") & 0111, 0);

    std::string out;
    EXPECT_EQ(runProgram({"desktop-file-validate", prefix() + "/share/applications/drovek.desktop"}, &out), 0);
    EXPECT_EQ(out, "");

    std::string icon = testsupport::readFile(prefix() + "/share/icons/hicolor/64x64/apps/drovek.png");
    ASSERT_GE(icon.size(), 33u);
    EXPECT_EQ(icon.substr(0, 16), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    EXPECT_EQ(icon.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8)); // 64 x 64
}

// The folders of one player: home, XDG config and data, the runtime folder
// for the lock, and the folder the game is started from.
class InstalledGame : public testing::Test {
protected:
    TempDir player;
    std::string config() const { return player.file("config/drovek"); }
    std::string data() const { return player.file("data/drovek"); }
    std::string cache() const { return player.file("cache/drovek"); }
    std::string cwd() const { return player.file("cwd"); }
    std::string output() const { return player.file("stdout"); }

    void SetUp() override
    {
        ASSERT_TRUE(installProblem.empty()) << installProblem;
        for (const char *folder : {"home", "run", "cwd"})
            ASSERT_EQ(mkdir(player.file(folder).c_str(), 0700), 0);
        ASSERT_EQ(chmod((prefix() + "/bin").c_str(), 0555), 0);
    }
    void TearDown() override { chmod((prefix() + "/bin").c_str(), 0755); }

    pid_t start()
    {
        testsupport::holdTestDisplay();
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(cwd().c_str()) != 0)
                _exit(100);
            setenv("HOME", player.file("home").c_str(), 1);
            setenv("XDG_CONFIG_HOME", player.file("config").c_str(), 1);
            setenv("XDG_DATA_HOME", player.file("data").c_str(), 1);
            setenv("XDG_CACHE_HOME", player.file("cache").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", player.file("run").c_str(), 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            testsupport::useFakeOpener();
            int out = open(output().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int null = open("/dev/null", O_WRONLY);
            if (out < 0 || null < 0)
                _exit(102);
            dup2(out, 1);
            dup2(null, 2);
            std::string program = prefix() + "/bin/drovek";
            execl(program.c_str(), "drovek", (char *)nullptr);
            _exit(101);
        }
        return pid;
    }

    // The exit status, or -1 (the game killed) after timeout seconds.
    static int wait(pid_t pid, double timeout)
    {
        double end = now() + timeout;
        while (now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            usleep(50000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
};

TEST_F(InstalledGame, KeepsThePlayersFilesInTheXdgFoldersAndReadsThemBack)
{
    // A private score server whose best score the game merges into its own
    // table, so that the table changes and is written at exit.
    testsupport::MariaDbServer server;
    ASSERT_TRUE(server.start()) << server.message();
    std::string script = testsupport::readFile(std::string(DROVEK_SOURCE_DIR) + "/level/sql/online_scores.sql");
    ASSERT_TRUE(server.sql("SET @drovek_password = 'Install-7';\n" + script +
                           "\ninsert into drovek.high (name, score, level) values ('XDGTOP', 987654, 7);"));
    ASSERT_TRUE(fs::create_directories(data()));
    OnlineSettings settings;
    setDefaultOnlineSettings(&settings);
    snprintf(settings.host, sizeof settings.host, "127.0.0.1");
    snprintf(settings.password, sizeof settings.password, "Install-7");
    settings.port = server.port();
    ASSERT_EQ(saveOnlineSettings((data() + "/online.cfg").c_str(), &settings), 1);

    // First start: no configuration, no scores. The menu's music is rendered
    // from its tune in the share folder while the menu loads and kept in the
    // cache folder; once the game runs, SIGTERM ends it as "quit" does.
    pid_t pid = start();
    Display *display = testsupport::openTestDisplay();
    ASSERT_NE(display, nullptr) << "no display";
    XSetErrorHandler(testsupport::ignoreXErrors);
    bool started = testsupport::waitGameStarted(display, pid, 180) != 0;
    XCloseDisplay(display);
    kill(pid, SIGTERM);
    ASSERT_EQ(wait(pid, 120), 0);
    EXPECT_TRUE(exists(cache() + "/level101.flac")) << "the menu's music was not rendered";
    EXPECT_EQ(modeOf(cache()), 0700);
    EXPECT_TRUE(started) << "the game did not start";

    EXPECT_EQ(modeOf(config()), 0700);
    EXPECT_EQ(modeOf(config() + "/drovek.cfg"), 0600);
    std::string saved = testsupport::readFile(config() + "/drovek.cfg");
    EXPECT_EQ(saved.rfind("g_videomode ", 0), 0u) << saved;
    EXPECT_EQ(modeOf(data() + "/high.score"), 0600);
    EXPECT_NE(testsupport::readFile(output()).find("File not found:high.score"), std::string::npos);
    LevelManager level{};
    setHighScoreFolder(data().c_str());
    ASSERT_EQ(readHighScoreFile(&level), 1);
    setHighScoreFolder(nullptr);
    EXPECT_STREQ(level.highScores.rows[0].name, "XDGTOP");
    EXPECT_EQ(level.highScores.rows[0].score, 987654u);
    // Nothing lands in the start folder, the program's folder or the home.
    EXPECT_TRUE(fs::is_empty(cwd()));
    EXPECT_TRUE(fs::is_empty(player.file("home")));
    EXPECT_EQ(std::distance(fs::directory_iterator(prefix() + "/bin"), fs::directory_iterator{}), 1);

    // Second start, without the server: the configuration read from the XDG
    // folder ends the game by itself, and the scores come from its file.
    ASSERT_EQ(unlink((data() + "/online.cfg").c_str()), 0);
    std::string scores = testsupport::readFile(data() + "/high.score");
    ASSERT_TRUE(testsupport::writeFile(config() + "/drovek.cfg", saved + "g_back 0\nquit\n"));
    ASSERT_EQ(wait(start(), 180), 0);
    EXPECT_NE(testsupport::readFile(config() + "/drovek.cfg").find("g_back 0\n"), std::string::npos);
    std::string printed = testsupport::readFile(output());
    EXPECT_EQ(printed.find("File not found:high.score"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Invalid high.score"), std::string::npos) << printed;
    EXPECT_EQ(testsupport::readFile(data() + "/high.score"), scores);
    EXPECT_TRUE(fs::is_empty(cwd()));
}

} // namespace
