// The real program against what goes wrong around it: bad or missing
// settings files, a damaged or missing data archive, no display, a runtime
// folder that is none, an unreadable score file, a write that fails,
// special files, signals during start-up or while a level's music renders,
// settings out of range, a drovek.cfg that is a link, a display that goes
// while the game runs or opens no window, a window another program
// destroys, the score server and high.score,
// and the level music's files: a FIFO, the player's files named as the
// music is, a read-only folder, a damaged tune. Each
// row runs the program under the virtual display in a folder and runtime
// folder of its own, and checks its exit status, what it says on standard
// error and the files it leaves: nothing lost, nothing half-made.
//
// A row is one entry of FAULTS: how the run is prepared (files, program,
// environment, how it is ended), the status and report expected, and what
// the files hold afterwards.
#include <gtest/gtest.h>

#include "fs/archive.h"
#include "level/high_scores.h"
#include "level/online_scores.h"
#include "level/mariadb_server.h"
#include "sound/music_cache.h"
#include "sound/sample_bank.h"
#include "sound/sid_renderer.h"
#include "support/archive_writer.h"
#include "support/drovek_process.h"
#include "support/keys.h"
#include "support/score_file_writer.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"

#include <X11/Xlib.h>

#include <sndfile.h>

#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

const std::string PROGRAM = std::string(DROVEK_BINARY_DIR) + "/drovek";
// The program without its data archive: the archive starts where it ends.
const std::string PLAIN_PROGRAM = DROVEK_PLAIN_PROGRAM;

// How the test ends a run.
enum class End {
    BY_ITSELF,       // a "quit" in its drovek.cfg, or a failed start
    ONCE_STARTED,    // SIGTERM once the start-up has ended
    DURING_START_UP, // SIGTERM as soon as the run's `during` holds
    WHILE_MUSIC_RENDERS, // SIGTERM while level 0's music renders, its game started from the menu
    BY_THE_ROW,          // the run's `act` once the start-up has ended
    AFTER_A_GAME,        // SIGTERM once a game started from the menu and ended at once has shown `during`
};

// One run of the program.
struct FaultRun {
    testsupport::TempDir folder;  // the start directory, where the game keeps its files
    testsupport::TempDir runtime; // its XDG_RUNTIME_DIR
    testsupport::ProgramRun program;
    End end = End::BY_ITSELF;
    std::function<bool()> during;
    std::function<void(FaultRun &, pid_t, Window)> act; // End::BY_THE_ROW
    std::string displayName; // the display the run's program uses: "" for the tests' own
    std::function<void()> meanwhile;         // AFTER_A_GAME: done once the start-up has ended
    std::vector<std::shared_ptr<void>> held; // what the run needs alive (a lock, a server)
    std::map<std::string, std::string> before; // the folder's files as prepared
    std::string errors;                        // what the program wrote on standard error

    FaultRun()
    {
        program.program = PROGRAM;
        program.folder = folder.path();
        program.runtimeFolder = runtime.path();
    }
    std::string file(const std::string &name) const { return folder.file(name); }
    void write(const std::string &name, const std::string &bytes) const { ASSERT_TRUE(writeFile(file(name), bytes)); }
};

// What a folder entry holds: a regular file's bytes, else its kind (and a
// link's target), so any change shows.
std::string contentOf(const std::string &path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return "(none)";
    if (S_ISLNK(info.st_mode))
        return "(link to " + fs::read_symlink(path).string() + ")";
    if (S_ISFIFO(info.st_mode))
        return "(fifo)";
    if (S_ISDIR(info.st_mode))
        return "(folder)";
    return readFile(path);
}

std::map<std::string, std::string> filesOf(const std::string &folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = contentOf(entry.path().string());
    return files;
}

// The last line of a configuration that starts with name, "" when none.
std::string configLine(const std::string &config, const std::string &name)
{
    std::string found, line;
    std::istringstream lines(config);
    while (std::getline(lines, line))
        if (line.compare(0, name.size() + 1, name + " ") == 0)
            found = line;
    return found;
}

const std::string MODE = "g_videomode 0 640x480x24x60Hz\n";

// The program file with its archive changed by change (the archive's
// bytes, from its header on), in the run's folder; the run starts it.
void changedArchive(FaultRun &run, const std::function<void(std::string &archive)> &change)
{
    std::string whole = readFile(PROGRAM);
    uintmax_t plain = fs::file_size(PLAIN_PROGRAM);
    ASSERT_GT(whole.size(), plain + 16) << "the program carries no archive";
    std::string archive = whole.substr(plain);
    change(archive);
    std::string path = run.file("drovek");
    ASSERT_TRUE(writeFile(path, whole.substr(0, plain) + archive));
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    run.program.program = path;
}

// The bytes of the archive's header and its table of entries.
size_t headerAndTable(const std::string &archive)
{
    uint32_t count = (uint8_t)archive[12] | (uint8_t)archive[13] << 8 | (uint8_t)archive[14] << 16 |
                     (uint32_t)(uint8_t)archive[15] << 24;
    return 16 + 12 * (size_t)count;
}

// The little-endian number at in the archive's bytes.
uint32_t archiveU32(const std::string &archive, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | (uint8_t)archive[at + i];
    return v;
}

// Where the table entry of the member called name lies in the archive's
// bytes; 0 (with a failure) when there is none.
size_t memberEntry(const std::string &archive, const std::string &name)
{
    uint32_t hash = testsupport::archiveHashOf(name);
    for (size_t at = 16; at < headerAndTable(archive); at += 12)
        if (archiveU32(archive, at) == hash)
            return at;
    ADD_FAILURE() << "the archive has no " << name;
    return 0;
}

// Where the stored bytes of the first block of name lie, a block the data
// build compressed, and how many there are.
size_t compressedBlock(const std::string &archive, const std::string &name, size_t *stored)
{
    size_t offset = archiveU32(archive, memberEntry(archive, name) + 8);
    *stored = archiveU32(archive, offset);
    EXPECT_LT(*stored, archiveU32(archive, offset + 4)) << "the first block of " << name << " is not compressed";
    return offset + 8;
}

// The archive without its seal, the checksum at its end: it mounts
// unchecked, and only the reads see what is damaged.
void unsealed(std::string &archive)
{
    ASSERT_EQ(archive.compare(archive.size() - 16, 8, "ZnArcCRC"), 0) << "the archive is not sealed";
    archive.resize(archive.size() - 16);
}

// The first block of name made zero bytes, which do not decode.
void spoiled(std::string &archive, const std::string &name)
{
    size_t stored = 0;
    size_t at = compressedBlock(archive, name, &stored);
    std::fill(archive.begin() + (long)at, archive.begin() + (long)(at + stored), '\0');
}

// A drovek.cfg that quits and a high.score beside the game; a start that
// fails touches neither.
void settingsAndScoresBeside(FaultRun &run)
{
    run.write("drovek.cfg", MODE + "g_gamma 150\nquit\n");
    testsupport::ScoreFileSpec spec;
    spec.payload = testsupport::scoreTableBytes({{77777, "KEEPME", 9}});
    spec.scramble = HIGH_SCORE_SCRAMBLE;
    std::vector<uint8_t> scores = testsupport::buildScoreFile(spec);
    run.write("high.score", std::string(scores.begin(), scores.end()));
}

// The files beside the game, and its archive without its seal and with the
// first block of each member named spoiled.
void unsealedAndSpoiled(FaultRun &run, const std::vector<std::string> &names)
{
    settingsAndScoresBeside(run);
    changedArchive(run, [&](std::string &a) {
        unsealed(a);
        for (const std::string &name : names)
            spoiled(a, name);
    });
}

// A drovek.cfg that opens no window, and the game started from it: the
// first start's probe opens one, and the file's own settings stay.
void gammaWithoutMode(FaultRun &run, const std::string &before)
{
    run.write("drovek.cfg", before + "g_gamma 150\n");
    run.end = End::ONCE_STARTED;
}

void probedAndGammaKept(const FaultRun &run)
{
    std::string config = readFile(run.file("drovek.cfg"));
    EXPECT_EQ(configLine(config, "g_videomode"), "g_videomode 0 640x480x24x60Hz") << config;
    EXPECT_EQ(configLine(config, "g_gamma"), "g_gamma 150") << config;
}

void unchanged(const FaultRun &run, const std::string &name)
{
    EXPECT_EQ(contentOf(run.file(name)), run.before.at(name)) << name;
}

void settingsAndScoresKept(const FaultRun &run)
{
    unchanged(run, "drovek.cfg");
    unchanged(run, "high.score");
}

// A file named name that no one can open, the superuser included (for
// whom a mode of 000 bars nothing): a link to itself.
void unreadable(FaultRun &run, const std::string &name)
{
    ASSERT_EQ(symlink(name.c_str(), run.file(name).c_str()), 0);
}

// A high.score whose checksum fails: one byte of a good file flipped.
void damagedScores(FaultRun &run)
{
    testsupport::ScoreFileSpec spec;
    spec.payload = testsupport::scoreTableBytes({{77777, "KEEPME", 9}});
    spec.scramble = HIGH_SCORE_SCRAMBLE;
    std::vector<uint8_t> scores = testsupport::buildScoreFile(spec);
    scores[600] ^= 0x10;
    run.write("high.score", std::string(scores.begin(), scores.end()));
}

// XDG_RUNTIME_DIR names no folder (a missing one or a file); the lock
// then goes in $TMPDIR, here the run's runtime folder.
void runtimeFolderIsNone(FaultRun &run, bool aFile)
{
    if (aFile)
        run.write("runtime", "a file");
    run.program.runtimeFolder = run.file("runtime");
    run.program.setVariables.push_back({"TMPDIR", run.runtime.path()});
    run.write("drovek.cfg", MODE + "quit\n");
}

void startedWithItsLock(const FaultRun &run)
{
    EXPECT_NE(readFile(run.file("drovek.cfg")).find("g_skipFrames OFF\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(run.runtime.file("[-DROVEK-].lock")));
}

// The tunes the data build wrote beside the program, in the run's folder
// as play.sh has them; the SID player's screen (the program's standard
// output) kept in the runtime folder.
void withTunes(FaultRun &run)
{
    int tunes = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(DROVEK_BINARY_DIR)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("level", 0) == 0 && entry.path().extension() == ".sid") {
            ASSERT_TRUE(fs::copy_file(entry.path(), run.file(name)));
            tunes++;
        }
    }
    ASSERT_EQ(tunes, SID_RENDER_ROWS);
    run.program.outputFile = run.runtime.file("player-screen.txt");
}

// Whether the SID player's screen names level 0's tune, then says it renders.
bool rendersLevel000(const std::string &screen)
{
    std::string text = readFile(screen);
    size_t title = text.find("Title        : level000");
    return title != std::string::npos && text.find("Creating audio file", title) != std::string::npos;
}

// Once the game's start-up has ended, '1' is held on its window (the menu
// starts a game for one player on level 0) until its music renders;
// whether it does within timeout seconds. A menu still fading in takes no
// key: '1' is pressed again after a while.
bool startLevel000Render(Display *display, pid_t pid, const std::string &screen, double timeout)
{
    Window window = testsupport::waitGameStarted(display, pid, 180);
    if (window == 0)
        return false;
    testsupport::runTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    testsupport::KeyRepeat noRepeat(false);
    testing::AssertionResult pressed = testsupport::pressUntil(
        "1", "level 0's render", [&] { return rendersLevel000(screen); }, 5, timeout);
    if (!pressed)
        ADD_FAILURE() << pressed.message();
    return pressed;
}

// A quit during the render keeps nothing under the tune's name, and the
// next start renders the tune again, whole.
void renderedWholeNextTime(const FaultRun &run)
{
    for (const char *name : {"cache/level000.flac", "cache/level000.flac.part", "level000.wav", "cache/w.wav"})
        EXPECT_FALSE(fs::exists(run.file(name))) << name << " is left after the quit";
    Display *display = testsupport::openTestDisplay();
    ASSERT_NE(display, nullptr) << "no display";
    pid_t pid = testsupport::startProgram(run.program);
    testsupport::ProgramGuard guard{pid};
    bool rendering = pid > 0 && startLevel000Render(display, pid, run.program.outputFile, 90);
    XCloseDisplay(display);
    ASSERT_TRUE(rendering) << "the next start did not render the tune again";
    const std::string render = run.file("cache/level000.flac");
    for (double end = testsupport::now() + 120; testsupport::now() < end && !fs::exists(render);)
        usleep(50000);
    ASSERT_TRUE(fs::exists(render)) << "the render was not kept";
    kill(pid, SIGTERM);
    EXPECT_EQ(testsupport::waitProgram(pid, 60), 0);
    int64_t frames = 0;
    int rate = 0;
    EXPECT_TRUE(isMusicCacheFile(render.c_str()));
    SF_INFO info{};
    SNDFILE *file = sf_open(render.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    const char *stamp = sf_get_string(file, SF_STR_COMMENT);
    const char *key = stamp != nullptr ? std::strstr(stamp, " tune=") : nullptr;
    ASSERT_NE(key, nullptr);
    std::string keyText = key + 1;
    sf_close(file);
    int16_t *pcm = readMusicCache(render.c_str(), keyText.c_str(), SID_CAPTURE_CAPACITY / 2, &frames, &rate);
    EXPECT_NE(pcm, nullptr);
    std::free(pcm);
    // The row's seconds less its lead-in and tail, give or take the last
    // second the player writes.
    const SidRenderRow &row = sidRenderRows[0];
    EXPECT_GE(frames, (int64_t)(row.seconds - 1) * 44100 - (row.leadIn + row.tail) * 441 / 10);
    EXPECT_EQ(rate, 44100);
    EXPECT_FALSE(fs::exists(run.file("cache/w.wav")));
}

// Holds the game still (SIGSTOP) at a moment its render is under way: the
// renderer's file is there and does not yet hold the total it writes when
// the render ends (the file goes once the render is over). True once held so.
bool heldWhileRendering(pid_t pid, const std::string &rendererFile, double timeout)
{
    auto midway = [&] {
        if (!fs::exists(rendererFile))
            return false;
        std::string header = readFile(rendererFile);
        return header.empty() || (header.size() == 44 && header.compare(40, 4, std::string(4, '\0')) == 0);
    };
    for (double end = testsupport::now() + timeout; testsupport::now() < end; usleep(2000)) {
        if (!midway())
            continue;
        kill(pid, SIGSTOP);
        int status = 0;
        if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status))
            return false;
        if (midway())
            return true;
        kill(pid, SIGCONT);
    }
    return false;
}

// The tune level101.sid, damaged as a tester found it: a text info file
// the tune loader's own parser freed memory it did not own on.
const std::string DAMAGED_TUNE("SIDPLAY INFOFILE\nSIDMODEL=[Emu\xff\xff\xff\xcf", 34);

// The player's files beside the game, named as the game's music is.
const char *const PLAYERS_MUSIC_FILES[] = {"level_notes.wav", "level7.wav",    "levelmix.wav",    "w.wav",
                                           "level1.flac",     "level999.flac", "level_notes.flac"};

// The run's folder read-only, as a folder the player may not write. For a
// user, its write bits go for the run. The superuser writes regardless: its
// program starts through a wrapper that mounts the folder over itself
// read-only in a mount namespace of its own and then becomes the program,
// keeping its process.
void readOnlyFolder(FaultRun &run)
{
    if (geteuid() != 0) {
        std::string folder = run.folder.path();
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        run.held.push_back(std::shared_ptr<void>(nullptr, [folder](void *) { chmod(folder.c_str(), 0755); }));
        return;
    }
    auto wrapper = std::make_shared<testsupport::TempDir>();
    run.held.push_back(wrapper);
    const std::string script = wrapper->file("read-only-folder");
    ASSERT_TRUE(writeFile(script, "#!/bin/sh\nexec unshare --mount --propagation private sh -c "
                                  "'mount --bind -o ro \"$PWD\" \"$PWD\" && cd \"$PWD\" && exec \"$0\"' \"" +
                                      run.program.program + "\"\n"));
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    run.program.program = script;
}

// An X server of the row's own (Xvfb with extra arguments), which the row
// may end: the run's program uses it. It is ended with the run.
void ownDisplay(FaultRun &run, const std::vector<std::string> &extra = {})
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::string fd = std::to_string(ends[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], ends[1]); // kept open across the exec
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t server = -1;
    int failed = posix_spawnp(&server, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    ASSERT_EQ(failed, 0) << "Xvfb cannot run";
    run.held.push_back(std::shared_ptr<void>(nullptr, [server](void *) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }));
    // Xvfb writes its display number once it takes connections.
    std::string number;
    pollfd ready = {ends[0], POLLIN, 0};
    for (char c; poll(&ready, 1, 30000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n';)
        number += c;
    close(ends[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    run.displayName = ":" + number;
    run.program.setVariables.push_back({"DISPLAY", run.displayName});
    run.act = [server](FaultRun &, pid_t, Window) { kill(server, SIGKILL); };
}

// The settings the run's drovek.cfg holds and the game saves; what they
// read after the run: saved whole (the lines only a save writes) and kept.
const std::string SAVED_SETTINGS = MODE + "g_gamma 150\n";

void settingsSavedIn(const std::string &config)
{
    EXPECT_EQ(configLine(config, "g_gamma"), "g_gamma 150") << config;
    EXPECT_EQ(configLine(config, "g_skipFrames"), "g_skipFrames OFF") << config;
}

// Whether the rows are among the table that high.score in folder holds.
::testing::AssertionResult scoresHold(const std::string &folder, const std::vector<testsupport::ScoreRowSpec> &rows)
{
    setHighScoreFolder(folder.c_str());
    std::unique_ptr<LevelManager> level(new LevelManager());
    int read = readHighScoreFile(level.get());
    setHighScoreFolder(nullptr);
    if (read != 1)
        return ::testing::AssertionFailure() << "high.score cannot be read";
    std::string table;
    for (const HighScoreRow &row : level->highScores.rows)
        table += " " + std::string(row.name) + ":" + std::to_string(row.score);
    for (const testsupport::ScoreRowSpec &want : rows) {
        bool found = false;
        for (const HighScoreRow &row : level->highScores.rows)
            found = found || (row.score == want.score && want.name == row.name && row.level == want.level);
        if (!found)
            return ::testing::AssertionFailure() << want.name << " " << want.score << " is lost:" << table;
    }
    return ::testing::AssertionSuccess();
}

// Another game run from the same folder ends its game with a score of 80,
// names it and saves its table: the game's own load, entry and save.
void anotherGameSaves(const std::string &folder, const char *name)
{
    setHighScoreFolder(folder.c_str());
    std::unique_ptr<LevelManager> other(new LevelManager());
    loadHighScores(other.get());
    other->gameType = GAME_ONE_PLAYER;
    other->playerScore[0] = 80;
    other->playerLevel[0] = 2;
    insertGameOverScores(other.get());
    ASSERT_EQ(other->nameEntryRow[0], 0);
    memcpy(other->highScores.rows[0].name, name, strlen(name));
    EXPECT_EQ(saveHighScores(other.get()), 1);
    setHighScoreFolder(nullptr);
}

// An online.cfg, private as it must be, for a score server on port of
// 127.0.0.1.
void onlineSettingsFor(FaultRun &run, unsigned port)
{
    run.write("online.cfg", "host 127.0.0.1\nport " + std::to_string(port) + "\n");
    ASSERT_EQ(chmod(run.file("online.cfg").c_str(), 0600), 0);
}

// A private score server holding SERVER_BEST, and the online.cfg that
// leads the run's game to it: the game merges that row into its table at
// the start, so the table has changed when the game ends.
const testsupport::ScoreRowSpec SERVER_BEST = {987654, "SERVER", 7};

void scoreServerWithBest(FaultRun &run)
{
    auto server = std::make_shared<testsupport::MariaDbServer>();
    ASSERT_TRUE(server->start()) << server->message();
    run.held.push_back(server);
    std::string script = readFile(std::string(DROVEK_SOURCE_DIR) + "/level/sql/online_scores.sql");
    ASSERT_TRUE(server->sql("SET @drovek_password = 'Faults-7';\n" + script +
                            "\ninsert into drovek.high (name, score, level) values ('" + SERVER_BEST.name + "', " +
                            std::to_string(SERVER_BEST.score) + ", " + std::to_string(SERVER_BEST.level) + ");"));
    OnlineSettings settings;
    setDefaultOnlineSettings(&settings);
    snprintf(settings.host, sizeof settings.host, "127.0.0.1");
    snprintf(settings.password, sizeof settings.password, "Faults-7");
    settings.port = server->port();
    ASSERT_EQ(saveOnlineSettings(run.file("online.cfg").c_str(), &settings), 1);
}

// Once the start-up has ended (and the run's `meanwhile` is done), '1'
// starts a game of one player, held until its first level's bricks show,
// and Escape ends it, held until the run's `during` (what the save shows)
// comes: a game over with no score, which saves the table. Whether it
// came. Escape is pressed once: on the menu a second would end the program.
bool playOneGame(Display *display, pid_t pid, FaultRun &run, int errors)
{
    Window window = testsupport::waitGameStarted(display, pid, 180);
    if (window == 0)
        return false;
    if (run.meanwhile)
        run.meanwhile();
    testsupport::runTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    testsupport::KeyRepeat noRepeat(false);
    testsupport::Shot shot;
    // A menu still fading in takes no key: '1' is pressed again after a
    // while (in a game it does nothing).
    testing::AssertionResult playing = testsupport::pressUntil("1", "the first level's bricks", [&] {
        return testsupport::takeShot(window, run.runtime.path(), "game", shot) &&
               testsupport::brickColoursSeen(shot, testsupport::BRICK_COLOUR_PIXELS) >= 3;
    }, 5, 120);
    if (!playing) {
        ADD_FAILURE() << playing.message();
        return false;
    }
    testing::AssertionResult ended = testsupport::pressUntil("Escape", "the table saved at the game's end", [&] {
        testsupport::drainPipe(errors, &run.errors);
        return run.during();
    }, 0, 60);
    if (!ended)
        ADD_FAILURE() << ended.message();
    return run.during();
}

struct Fault {
    const char *name;
    std::function<void(FaultRun &)> prepare;
    int status;
    const char *report; // part of a "drovek: " line on standard error; nullptr: no such line
    std::function<void(const FaultRun &)> check;
};

void PrintTo(const Fault &fault, std::ostream *out)
{
    *out << fault.name;
}

// The lines the program wrote on standard error that start with
// "drovek: ", after the bell a finished music render rings there.
std::vector<std::string> reportLines(const std::string &errors)
{
    std::istringstream lines(errors);
    std::string line;
    std::vector<std::string> found;
    while (std::getline(lines, line)) {
        line.erase(0, line.find_first_not_of('\a'));
        if (line.rfind("drovek: ", 0) == 0)
            found.push_back(line);
    }
    return found;
}

// Whether a line the program wrote on standard error, "drovek: " and its
// report, holds text (any such line when text is empty).
bool reported(const std::string &errors, const std::string &text)
{
    for (const std::string &line : reportLines(errors))
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// How many lines the program wrote on standard error start with "drovek: ".
int reports(const std::string &errors)
{
    return (int)reportLines(errors).size();
}

const Fault FAULTS[] = {
    // A drovek.cfg that opens no window.
    {"ConfigurationWithoutVideoMode", [](FaultRun &r) { gammaWithoutMode(r, ""); }, 0, nullptr, probedAndGammaKept},
    {"ConfigurationOfGarbageBytes",
     [](FaultRun &r) {
         std::string garbage;
         for (int i = 0; i < 4096; i++)
             garbage += (char)((i * 167 + 13) % 256);
         gammaWithoutMode(r, garbage + "\n");
     },
     0, nullptr, probedAndGammaKept},
    {"ConfigurationWithAMegabyteLine",
     [](FaultRun &r) { gammaWithoutMode(r, std::string(1 << 20, 'x') + "\n"); }, 0, nullptr, probedAndGammaKept},
    {"ConfigurationOfUnknownCommands",
     [](FaultRun &r) { gammaWithoutMode(r, "hello world\nvideomode 1\n"); }, 0, nullptr, probedAndGammaKept},

    // No data archive, or one cut in its header, its table or after it, or
    // with bytes flipped: a fatal start-up error, said (what is wrong with
    // an archive that is there), status 1.
    {"NoDataArchive",
     [](FaultRun &r) {
         ASSERT_TRUE(fs::copy_file(PLAIN_PROGRAM, r.file("drovek")));
         r.program.program = r.file("drovek");
     },
     1, "fatal error:(mountGameArchive) the data archive was not found in the program file.", nullptr},
    {"ArchiveHeaderCut", [](FaultRun &r) { changedArchive(r, [](std::string &a) { a.resize(10); }); }, 1,
     "fatal error:(mountGameArchive) the data archive was not found in the program file.", nullptr},
    {"ArchiveTableCut",
     [](FaultRun &r) { changedArchive(r, [](std::string &a) { a.resize(headerAndTable(a) / 2); }); }, 1,
     "fatal error:(mountGameArchive) the data archive in the program file is damaged: its table of 1024 entries is "
     "cut short",
     nullptr},
    {"ArchiveCutAfterItsTable",
     [](FaultRun &r) { changedArchive(r, [](std::string &a) { a.resize(headerAndTable(a)); }); }, 1,
     "fatal error:(mountGameArchive) the data archive in the program file is damaged: member ", nullptr},
    {"ArchiveWithFlippedBytes",
     [](FaultRun &r) {
         changedArchive(r, [](std::string &a) {
             // One byte in a hundred of its members' data (between the
             // table and the seal that ends the archive), picked by a fixed
             // sequence.
             size_t start = headerAndTable(a), data = a.size() - ARCHIVE_SEAL_SIZE - start;
             uint32_t x = 12345;
             for (size_t n = data / 100; n > 0; n--) {
                 x = x * 1103515245u + 12345u;
                 a[start + x % data] ^= (char)0xA5;
             }
         });
     },
     1, "fatal error:(mountGameArchive) the data archive in the program file is damaged: its checksum fails", nullptr},
    // Cut in its members' data, or a few bytes flipped in a block the
    // start-up reads or in the table: the mount says what is wrong, and
    // the files beside the game stay as they were.
    {"ArchiveCutInItsData",
     [](FaultRun &r) {
         settingsAndScoresBeside(r);
         changedArchive(r, [](std::string &a) { a.resize(a.size() * 3 / 4); });
     },
     1, "fatal error:(mountGameArchive) the data archive in the program file is damaged: member ",
     [](const FaultRun &r) {
         settingsAndScoresKept(r);
         EXPECT_TRUE(reported(r.errors, "runs past the archive's end")) << r.errors;
     }},
    {"ArchiveWithBytesFlippedInACompressedBlock",
     [](FaultRun &r) {
         settingsAndScoresBeside(r);
         changedArchive(r, [](std::string &a) {
             size_t stored = 0;
             size_t at = compressedBlock(a, "menu.level", &stored);
             for (size_t i = 1; i < stored; i += stored / 3)
                 a[at + i] ^= (char)0x10;
         });
     },
     1, "fatal error:(mountGameArchive) the data archive in the program file is damaged: its checksum fails",
     settingsAndScoresKept},
    {"ArchiveWithAByteFlippedInItsTable",
     [](FaultRun &r) {
         settingsAndScoresBeside(r);
         changedArchive(r, [](std::string &a) { a[memberEntry(a, "menu.level") + 9] ^= (char)0x01; });
     },
     1, "fatal error:(mountGameArchive) the data archive in the program file is damaged: its checksum fails",
     settingsAndScoresKept},
    // Without its seal the archive mounts: a file of the start-up whose
    // block does not decode ends it, named.
    // (The console font is the one for the window's width: every size.)
    {"UnsealedArchiveWithAFontBlockThatDoesNotDecode",
     [](FaultRun &r) {
         unsealedAndSpoiled(r, {"tarnolix.fnt", "tarnolix1.fnt", "tarnolix2.fnt", "tarnolix3.fnt", "tarnolix4.fnt",
                                "tarnolix5.fnt", "tarnolix6.fnt", "tarnolix7.fnt"});
     },
     1, "fatal error:(consoleInitFont) cannot load the console font: tarnolix",
     [](const FaultRun &r) {
         settingsAndScoresKept(r);
         EXPECT_TRUE(reported(r.errors, ".fnt is damaged")) << r.errors;
     }},
    // A loading picture whose block does not decode is said, and the
    // start-up goes on without it: the game runs its drovek.cfg to the
    // quit, which saves the settings; the scores stay as they were.
    {"UnsealedArchiveWithALoadingPictureThatDoesNotDecode",
     [](FaultRun &r) { unsealedAndSpoiled(r, {"load7.GIF"}); },
     0, "(loadLoadingPictures) the loading picture load7.GIF is damaged: the loading screen goes without it",
     [](const FaultRun &r) {
         EXPECT_EQ(reports(r.errors), 1) << r.errors;
         settingsSavedIn(readFile(r.file("drovek.cfg")));
         unchanged(r, "high.score");
     }},
    {"ArchiveWithoutALoadingPicture",
     [](FaultRun &r) {
         settingsAndScoresBeside(r);
         // Its entry names another file: the picture is in no archive
         // and no folder.
         changedArchive(r, [](std::string &a) {
             unsealed(a);
             a[memberEntry(a, "load12.GIF")] ^= (char)0x01;
         });
     },
     0, "(loadLoadingPictures) the loading picture load12.GIF cannot be read: the loading screen goes without it",
     [](const FaultRun &r) {
         EXPECT_EQ(reports(r.errors), 1) << r.errors;
         settingsSavedIn(readFile(r.file("drovek.cfg")));
     }},
    {"UnsealedArchiveWithAMenuFileThatDoesNotDecode",
     [](FaultRun &r) { unsealedAndSpoiled(r, {"test.script"}); },
     1, "fatal error:(loadLevelFile) cannot load the menu level: test.script is damaged", settingsAndScoresKept},

    // No display to open a window on.
    {"NoDisplay", [](FaultRun &r) { r.program.unsetVariables.push_back("DISPLAY"); }, 1,
     "fatal error:(initGame) no display to open a window on: DISPLAY is not set", nullptr},
    {"DisplayWithoutServer", [](FaultRun &r) { r.program.setVariables.push_back({"DISPLAY", ":987"}); }, 1,
     "fatal error:(initGame) cannot open the display :987", nullptr},

    // A runtime folder that is none: the lock goes in the temporary folder
    // and the game starts.
    {"RuntimeFolderMissing", [](FaultRun &r) { runtimeFolderIsNone(r, false); }, 0, nullptr, startedWithItsLock},
    {"RuntimeFolderIsAFile", [](FaultRun &r) { runtimeFolderIsNone(r, true); }, 0, nullptr, startedWithItsLock},
    // Another instance holds the lock: this one ends at once, silent.
    {"SecondInstance",
     [](FaultRun &r) {
         int lock = open(r.runtime.file("[-DROVEK-].lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
         ASSERT_GE(lock, 0);
         ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
         r.held.push_back(std::shared_ptr<void>(nullptr, [lock](void *) { close(lock); }));
         r.write("drovek.cfg", MODE + "g_gamma 150\nquit\n");
     },
     0, nullptr, [](const FaultRun &r) { unchanged(r, "drovek.cfg"); }},

    // A high.score that exists but cannot be read is kept aside before
    // any table can replace it.
    {"ScoresUnreadable",
     [](FaultRun &r) {
         unreadable(r, "high.score");
         r.write("drovek.cfg", MODE + "quit\n");
     },
     0, "high.score could not be read: it is kept as high.score.bad and the built-in table is used",
     [](const FaultRun &r) { EXPECT_EQ(contentOf(r.file("high.score.bad")), r.before.at("high.score")); }},
    {"ScoresWithABadChecksum",
     [](FaultRun &r) {
         damagedScores(r);
         r.write("drovek.cfg", MODE + "quit\n");
     },
     0, "high.score could not be read: it is kept as high.score.bad and the built-in table is used",
     [](const FaultRun &r) { EXPECT_EQ(contentOf(r.file("high.score.bad")), r.before.at("high.score")); }},
    // An unreadable drovek.cfg: the game starts on its defaults and does
    // not replace the file at quit.
    {"ConfigurationUnreadable",
     [](FaultRun &r) {
         unreadable(r, "drovek.cfg");
         r.end = End::ONCE_STARTED;
     },
     0, "drovek.cfg cannot be read (Too many levels of symbolic links): the game starts with its defaults",
     [](const FaultRun &r) {
         unchanged(r, "drovek.cfg");
         EXPECT_TRUE(reported(r.errors, "drovek.cfg could not be read at start-up: it is kept as it is"));
     }},

    // A drovek.cfg of any size is run whole and rewritten at exit: 5 MB of
    // empty lines between its settings.
    {"ConfigurationOfFiveMegabytes",
     [](FaultRun &r) {
         r.write("drovek.cfg", MODE + std::string(5 << 20, '\n') + "g_gamma 150\n");
         r.end = End::ONCE_STARTED;
     },
     0, nullptr,
     [](const FaultRun &r) {
         std::string config = readFile(r.file("drovek.cfg"));
         settingsSavedIn(config);
         EXPECT_LT(config.size(), 4096u);
     }},

    // The configuration cannot be written at quit (a full disk): said on
    // standard error, the previous file kept.
    {"ConfigurationWriteFails",
     [](FaultRun &r) {
         r.write("drovek.cfg", MODE + "g_gamma 150\nquit\n");
         r.program.fileSizeLimit = 64;
     },
     0, ", the previous one is kept.", [](const FaultRun &r) { unchanged(r, "drovek.cfg"); }},

    // Special files are not read: the start neither spins nor waits.
    {"ConfigurationIsDevZero",
     [](FaultRun &r) {
         ASSERT_EQ(symlink("/dev/zero", r.file("drovek.cfg").c_str()), 0);
         r.end = End::ONCE_STARTED;
     },
     0, "drovek.cfg cannot be read (not a regular file)", [](const FaultRun &r) { unchanged(r, "drovek.cfg"); }},
    {"OnlineSettingsAreAFifo",
     [](FaultRun &r) {
         ASSERT_EQ(mkfifo(r.file("online.cfg").c_str(), 0600), 0);
         r.write("drovek.cfg", MODE + "quit\n");
     },
     0, "online.cfg is not a settings file (not a regular file)",
     [](const FaultRun &r) { unchanged(r, "online.cfg"); }},
    // A signal while the start-up waits on a score server that never
    // answers ends the program at once, and nothing is saved.
    {"SignalDuringStartUp",
     [](FaultRun &r) {
         unsigned port = 0;
         int server = testsupport::listenOnFreeLocalPort(&port);
         ASSERT_GE(server, 0);
         r.held.push_back(std::shared_ptr<void>(nullptr, [server](void *) { close(server); }));
         r.write("online.cfg", "host 127.0.0.1\nport " + std::to_string(port) + "\n");
         ASSERT_EQ(chmod(r.file("online.cfg").c_str(), 0600), 0);
         r.write("drovek.cfg", MODE + "g_gamma 150\n");
         r.end = End::DURING_START_UP;
         // The game is connecting: the server has a connection to accept.
         r.during = [server] {
             pollfd waiting = {server, POLLIN, 0};
             return poll(&waiting, 1, 0) > 0;
         };
     },
     128 + SIGTERM, "start-up interrupted by a signal; nothing was saved",
     [](const FaultRun &r) { unchanged(r, "drovek.cfg"); }},

    // A quit while level 0's music renders: the game ends as "quit" does,
    // nothing of the cut render is kept, the next start renders it whole.
    {"QuitWhileLevelMusicRenders",
     [](FaultRun &r) {
         withTunes(r);
         r.end = End::WHILE_MUSIC_RENDERS;
     },
     0, nullptr, renderedWholeNextTime},

    // Settings out of range: a mode number out of the list takes mode 0, a
    // gamma wraps modulo 401 ("-1e308" reads as -1, 4294967295 unsigned,
    // which wraps to 254); the flags are kept as given.
    {"SettingsOutOfRange",
     [](FaultRun &r) { r.write("drovek.cfg", "g_videomode -1\ng_gamma -1e308\ng_back 99\nquit\n"); }, 0, nullptr,
     [](const FaultRun &r) {
         std::string config = readFile(r.file("drovek.cfg"));
         EXPECT_EQ(configLine(config, "g_videomode").rfind("g_videomode 0 ", 0), 0u) << config;
         EXPECT_EQ(configLine(config, "g_gamma"), "g_gamma 254") << config;
         EXPECT_EQ(configLine(config, "g_back"), "g_back 99") << config;
     }},

    // Any full-screen value but 0 and 1 is the desktop mode, and is kept.
    {"FullScreenValueKept", [](FaultRun &r) { r.write("drovek.cfg", MODE + "g_fullscreen 7\nquit\n"); }, 0, nullptr,
     [](const FaultRun &r) {
         std::string config = readFile(r.file("drovek.cfg"));
         EXPECT_EQ(configLine(config, "g_fullscreen"), "g_fullscreen 7") << config;
         EXPECT_EQ(configLine(config, "g_videomode").rfind("g_videomode -1 ", 0), 0u) << config;
     }},

    // A drovek.cfg that is a link: the file it leads to is written (the
    // new file made beside it), the link stays. A link to no file yet
    // makes that file.
    {"ConfigurationIsALink",
     [](FaultRun &r) {
         ASSERT_TRUE(fs::create_directory(r.file("settings")));
         r.write("settings/mine.cfg", SAVED_SETTINGS + "quit\n");
         ASSERT_EQ(symlink(r.file("settings/mine.cfg").c_str(), r.file("drovek.cfg").c_str()), 0);
     },
     0, nullptr,
     [](const FaultRun &r) {
         EXPECT_EQ(contentOf(r.file("drovek.cfg")), r.before.at("drovek.cfg"));
         settingsSavedIn(readFile(r.file("settings/mine.cfg")));
         EXPECT_EQ(filesOf(r.file("settings")).size(), 1u) << "a file is left beside the link's target";
     }},
    {"ConfigurationIsALinkToNoFile",
     [](FaultRun &r) {
         ASSERT_TRUE(fs::create_directory(r.file("settings")));
         ASSERT_EQ(symlink("settings/new.cfg", r.file("drovek.cfg").c_str()), 0);
         r.end = End::ONCE_STARTED;
     },
     0, nullptr,
     [](const FaultRun &r) {
         EXPECT_EQ(contentOf(r.file("drovek.cfg")), r.before.at("drovek.cfg"));
         std::string config = readFile(r.file("settings/new.cfg"));
         EXPECT_EQ(configLine(config, "g_videomode").rfind("g_videomode 0 640x480x", 0), 0u) << config;
         EXPECT_EQ(filesOf(r.file("settings")).size(), 1u);
     }},

    // The display goes while the game runs: its server ends, or another
    // client kills the game's connection to it. The game says so, saves
    // what quitting saves and ends with status 1.
    {"DisplayServerEnds",
     [](FaultRun &r) {
         ownDisplay(r);
         r.write("drovek.cfg", SAVED_SETTINGS);
         r.end = End::BY_THE_ROW;
     },
     1, "the connection to the display was lost", [](const FaultRun &r) {
         settingsSavedIn(readFile(r.file("drovek.cfg")));
     }},
    {"DisplayConnectionKilled",
     [](FaultRun &r) {
         r.write("drovek.cfg", SAVED_SETTINGS);
         r.end = End::BY_THE_ROW;
         r.act = [](FaultRun &, pid_t, Window window) {
             EXPECT_EQ(testsupport::runTool({"xkill", "-id", std::to_string(window)}), 0);
         };
     },
     1, "the connection to the display was lost", [](const FaultRun &r) {
         settingsSavedIn(readFile(r.file("drovek.cfg")));
     }},

    // Another program destroys the game's window: the game ends as when the
    // display goes, saying so once, and saves what quitting saves: its
    // settings, and the table that took the score server's best at the start.
    {"WindowDestroyedByAnotherProgram",
     [](FaultRun &r) {
         scoreServerWithBest(r);
         r.write("drovek.cfg", SAVED_SETTINGS);
         r.end = End::BY_THE_ROW;
         r.act = [](FaultRun &, pid_t, Window window) {
             EXPECT_EQ(testsupport::runTool({"xdotool", "windowclose", std::to_string(window)}), 0);
         };
     },
     1, "the connection to the display was lost", [](const FaultRun &r) {
         EXPECT_EQ(reports(r.errors), 1) << r.errors;
         settingsSavedIn(readFile(r.file("drovek.cfg")));
         EXPECT_TRUE(scoresHold(r.folder.path(), {SERVER_BEST}));
     }},

    // The window is titled once the start-up has ended, not before: a
    // signal at the first sight of the title ends the game as "quit" does,
    // its settings saved. A saved drovek.cfg holds "g_fullscreen", which
    // runs during the start-up.
    {"TitledOnlyOnceStarted",
     [](FaultRun &r) {
         r.write("drovek.cfg", SAVED_SETTINGS + "g_fullscreen 0\n");
         r.end = End::ONCE_STARTED;
     },
     0, nullptr, [](const FaultRun &r) { settingsSavedIn(readFile(r.file("drovek.cfg"))); }},

    // A display that opens no window in any mode (its server has no GLX).
    {"NoVideoModeOpens", [](FaultRun &r) { ownDisplay(r, {"-extension", "GLX"}); }, 1,
     "fatal error:(selectVideoMode) no window could be opened", nullptr},
    // The online table's failures are said on standard error, at once.
    {"ScoreServerDown",
     [](FaultRun &r) {
         onlineSettingsFor(r, testsupport::freeLocalPort());
         r.write("drovek.cfg", MODE + "quit\n");
     },
     0, "Problem :Can't connect to server on '127.0.0.1'", nullptr},
    // A score server that sends one byte every two seconds, never a whole
    // answer: the start-up gives it up when the exchange's time is out,
    // says so, and the game starts.
    {"ScoreServerDrips",
     [](FaultRun &r) {
         auto server = std::make_shared<testsupport::DrippingServer>();
         ASSERT_NE(server->port(), 0u);
         r.held.push_back(server);
         onlineSettingsFor(r, server->port());
         r.write("drovek.cfg", MODE);
         r.end = End::ONCE_STARTED;
     },
     0, "Problem :the server did not finish answering within 3 seconds while connecting to server..",
     [](const FaultRun &r) { unchanged(r, "online.cfg"); }},
    // high.score cannot be written when a game ends (a full disk): said in
    // the console and on standard error, nothing half-made left.
    {"ScoresWriteFails",
     [](FaultRun &r) {
         r.write("drovek.cfg", MODE);
         r.program.fileSizeLimit = 64;
         r.end = End::AFTER_A_GAME;
         r.during = [&r] { return reported(r.errors, "cannot save "); };
     },
     0, "high.score (File too large): the file on disk is left as it was",
     [](const FaultRun &r) { EXPECT_FALSE(fs::exists(r.file("high.score"))); }},
    // Two games in one folder, each with its own runtime folder: the other
    // game saves its new score while this one runs, then this one's game
    // ends and saves. Both games' scores are kept.
    {"ScoresOfTwoGamesInOneFolder",
     [](FaultRun &r) {
         testsupport::ScoreFileSpec spec;
         spec.payload = testsupport::scoreTableBytes({{80, "AAA", 2}});
         spec.scramble = HIGH_SCORE_SCRAMBLE;
         std::vector<uint8_t> scores = testsupport::buildScoreFile(spec);
         r.write("high.score", std::string(scores.begin(), scores.end()));
         r.write("drovek.cfg", MODE);
         r.end = End::AFTER_A_GAME;
         auto written = std::make_shared<ino_t>(0);
         auto fileId = [&r] {
             struct stat info;
             return stat(r.file("high.score").c_str(), &info) == 0 ? info.st_ino : 0;
         };
         r.meanwhile = [&r, written, fileId] {
             anotherGameSaves(r.folder.path(), "BBB");
             *written = fileId();
         };
         // This game's save puts a new file in its place.
         r.during = [written, fileId] { return *written != 0 && fileId() != *written; };
     },
     0, nullptr,
     [](const FaultRun &r) { EXPECT_TRUE(scoresHold(r.folder.path(), {{80, "AAA", 2}, {80, "BBB", 3}})); }},

    // A FIFO named as a kept render beside the game neither holds the
    // start-up nor is touched; the menu's music renders into the game's
    // own cache folder.
    {"MusicRenderIsAFifo",
     [](FaultRun &r) {
         withTunes(r);
         ASSERT_EQ(mkfifo(r.file("level101.flac").c_str(), 0600), 0);
         r.end = End::ONCE_STARTED;
     },
     0, nullptr,
     [](const FaultRun &r) {
         unchanged(r, "level101.flac");
         EXPECT_TRUE(isMusicCacheFile(r.file("cache/level101.flac").c_str()));
     }},
    // The player's files beside the game named as the game's music is
    // survive a render (the menu's) and the trim of the cache after it.
    {"PlayersMusicFilesKept",
     [](FaultRun &r) {
         withTunes(r);
         for (const char *name : PLAYERS_MUSIC_FILES)
             r.write(name, std::string("the player's ") + name);
         r.write("drovek.cfg", MODE);
         r.end = End::ONCE_STARTED;
     },
     0, nullptr,
     [](const FaultRun &r) {
         for (const char *name : PLAYERS_MUSIC_FILES)
             unchanged(r, name);
     }},
    // In a folder the game may not write the menu's music still renders and
    // plays; it is not kept, and one line says so.
    {"ReadOnlyFolderPlaysMusic",
     [](FaultRun &r) {
         withTunes(r);
         readOnlyFolder(r);
         r.end = End::ONCE_STARTED;
     },
     0, "level101's music plays but is not kept: the folder ",
     [](const FaultRun &r) {
         // The game's cache folder in the start directory, named plainly.
         EXPECT_TRUE(reported(r.errors, "the folder " + r.folder.path() + "/cache cannot be made")) << r.errors;
         EXPECT_EQ(r.errors.find("WAV ERROR"), std::string::npos) << r.errors;
         EXPECT_EQ(filesOf(r.folder.path()), r.before);
     }},
    // What a killed render left in the game's cache folder (the renderer's
    // file, a scratch render) goes at the next start, whatever drovek.cfg
    // holds; the player's file of that name beside the game stays.
    {"KilledRenderLeftoversGo",
     [](FaultRun &r) {
         ASSERT_TRUE(fs::create_directory(r.file("cache")));
         r.write("cache/w.wav", "RIFF" + std::string(40, '\0'));
         r.write("cache/level000.flac.part", std::string(4096, 'p'));
         r.write("w.wav", "the player's w.wav");
         r.write("drovek.cfg", MODE + "quit\n");
     },
     0, nullptr,
     [](const FaultRun &r) {
         EXPECT_FALSE(fs::exists(r.file("cache/w.wav")));
         EXPECT_FALSE(fs::exists(r.file("cache/level000.flac.part")));
         unchanged(r, "w.wav");
     }},
    // What saves of drovek.cfg and high.score killed before their rename
    // left beside them goes at the next start; other files stay.
    {"KilledSaveLeftoversGo",
     [](FaultRun &r) {
         settingsAndScoresBeside(r);
         for (const char *name : {"drovek.cfg.4321-0.new", "drovek.cfg.4321-1.new", "high.score.17-0.new"})
             r.write(name, "half a file");
         for (const char *name : {"drovek.cfg.4321-0.old", "high.score.17-0.new.txt", "other.cfg.1-0.newer"})
             r.write(name, "the player's");
     },
     0, nullptr,
     [](const FaultRun &r) {
         for (const char *name : {"drovek.cfg.4321-0.new", "drovek.cfg.4321-1.new", "high.score.17-0.new"})
             EXPECT_FALSE(fs::exists(r.file(name))) << name;
         for (const char *name : {"drovek.cfg.4321-0.old", "high.score.17-0.new.txt", "other.cfg.1-0.newer"})
             unchanged(r, name);
         unchanged(r, "high.score");
     }},
    // A damaged level101.sid (the menu's tune): the menu is silent, one
    // line says why, and the game runs and ends as it should.
    {"DamagedMenuTune",
     [](FaultRun &r) {
         r.write("level101.sid", DAMAGED_TUNE);
         r.end = End::ONCE_STARTED;
     },
     0, "level101.sid is not a PSID or RSID tune that fits its file: level101's music stays silent",
     [](const FaultRun &r) {
         unchanged(r, "level101.sid");
         EXPECT_NE(readFile(r.file("drovek.cfg")).find("g_videomode "), std::string::npos);
     }},
};

class Faults : public testing::TestWithParam<Fault> {};

TEST_P(Faults, SaysWhyEndsAsExpectedAndLosesNothing)
{
    const Fault &fault = GetParam();
    FaultRun run;
    fault.prepare(run);
    ASSERT_FALSE(HasFatalFailure());
    run.before = filesOf(run.folder.path());

    Display *display = nullptr;
    if (run.end == End::ONCE_STARTED || run.end == End::WHILE_MUSIC_RENDERS || run.end == End::BY_THE_ROW ||
        run.end == End::AFTER_A_GAME) {
        ASSERT_EQ(testsupport::runTool({"xdotool", "version"}), 0) << "xdotool is missing (cmake/setup.sh installs it)";
        display = run.displayName.empty() ? testsupport::openTestDisplay() : XOpenDisplay(run.displayName.c_str());
        ASSERT_NE(display, nullptr) << "no display";
        XSetErrorHandler(testsupport::ignoreXErrors);
    }
    int errors = -1;
    pid_t pid = testsupport::startProgram(run.program, &errors);
    ASSERT_GT(pid, 0);
    testsupport::ProgramGuard guard{pid};
    if (run.end == End::ONCE_STARTED) {
        bool started = testsupport::waitGameStarted(display, pid, 180) != 0;
        XCloseDisplay(display);
        ASSERT_TRUE(started) << "the game did not start";
        kill(pid, SIGTERM);
    } else if (run.end == End::WHILE_MUSIC_RENDERS) {
        bool rendering = startLevel000Render(display, pid, run.program.outputFile, 90);
        XCloseDisplay(display);
        ASSERT_TRUE(rendering) << "level 0's music did not render: " << readFile(run.program.outputFile);
        ASSERT_TRUE(heldWhileRendering(pid, run.file("cache/w.wav"), 90)) << "the render was never seen under way";
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);
    } else if (run.end == End::BY_THE_ROW) {
        Window window = testsupport::waitGameStarted(display, pid, 180);
        XCloseDisplay(display); // before the act, which may end its server
        ASSERT_NE(window, 0u) << "the game did not start";
        run.act(run, pid, window);
    } else if (run.end == End::AFTER_A_GAME) {
        bool saved = playOneGame(display, pid, run, errors);
        XCloseDisplay(display);
        ASSERT_TRUE(saved) << "the game's end did not save the table: " << run.errors;
        kill(pid, SIGTERM);
    } else if (run.end == End::DURING_START_UP) {
        int status = -1;
        for (double end = testsupport::now() + 180; !run.during() && status < 0 && testsupport::now() < end;)
            status = testsupport::waitProgram(pid, 0.02, errors, &run.errors);
        ASSERT_TRUE(run.during()) << "the start-up never came to the moment of the signal";
        kill(pid, SIGTERM);
    }
    int status = testsupport::waitProgram(pid, 180, errors, &run.errors);
    close(errors);
    ASSERT_GE(status, 0) << "the program did not end";

    EXPECT_EQ(status, fault.status) << run.errors;
    if (fault.report != nullptr)
        EXPECT_TRUE(reported(run.errors, fault.report)) << run.errors;
    else
        EXPECT_FALSE(reported(run.errors, "")) << run.errors;
    for (const char *crash : {"terminate called", "AddressSanitizer", "runtime error"})
        EXPECT_EQ(run.errors.find(crash), std::string::npos) << run.errors;
    // Nothing half-made: no temporary file left behind.
    for (const auto &file : filesOf(run.folder.path())) {
        const std::string &name = file.first;
        for (const std::string &scratch : {std::string(".new"), std::string(".part")})
            EXPECT_FALSE(name.size() > scratch.size() && name.compare(name.size() - scratch.size(), scratch.size(),
                                                                       scratch) == 0)
                << name;
    }
    if (fault.check)
        fault.check(run);
}

INSTANTIATE_TEST_SUITE_P(Drovek, Faults, testing::ValuesIn(FAULTS),
                         [](const testing::TestParamInfo<Fault> &info) { return std::string(info.param.name); });

} // namespace
