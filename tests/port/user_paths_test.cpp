// Where the player's files go: beside the program when its folder is
// writable, else under the XDG folders, made private.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "port/user_paths.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

int modeOf(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (int)(info.st_mode & 07777) : -1;
}

// A program file inside root/<folder>, the folder made with mode.
std::string makeProgram(const TempDir &root, const std::string &folder, mode_t mode)
{
    std::string dir = root.file(folder);
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(testsupport::writeFile(dir + "/drovek", std::string("program")));
    EXPECT_EQ(chmod(dir.c_str(), mode), 0);
    return dir + "/drovek";
}

struct Chosen {
    int result;
    UserPaths paths;
};

Chosen choose(const std::string &program, const char *home, const char *config, const char *data,
              const char *start = "/start", const char *cache = nullptr)
{
    UserPathHost host = {program.c_str(), start, home, config, data, cache};
    Chosen chosen{};
    chosen.result = chooseUserPaths(&host, &chosen.paths);
    return chosen;
}

TEST(UserPaths, AWritableProgramFolderKeepsEverythingInTheStartDirectory)
{
    TempDir root;
    std::string program = makeProgram(root, "build", 0755);
    Chosen chosen = choose(program, "/home/p", "/cfg", "/dat", "/work/game");
    EXPECT_EQ(chosen.result, 1);
    EXPECT_EQ(chosen.paths.installed, 0);
    EXPECT_EQ(chosen.paths.privateFiles, 0);
    EXPECT_STREQ(chosen.paths.folders[USER_FOLDER_CONFIG], "/work/game/");
    EXPECT_STREQ(chosen.paths.folders[USER_FOLDER_SAVES], "/work/game/");
    EXPECT_STREQ(chosen.paths.folders[USER_FOLDER_DATA], "/work/game/");
    // The game's own cache, in a folder of its own beside the player's files.
    EXPECT_STREQ(chosen.paths.folders[USER_FOLDER_CACHE], "/work/game/cache/");
    // A program in a bin folder with no share folder beside is a build too.
    chosen = choose(makeProgram(root, "prefix/bin", 0755), "/home/p", nullptr, nullptr);
    EXPECT_EQ(chosen.paths.installed, 0);
}

TEST(UserPaths, AnInstalledProgramTakesTheShareFolderAndTheXdgFolders)
{
    struct Case {
        const char *folder;
        mode_t mode;
        bool share;        // make <prefix>/share/drovek
        const char *data;  // expected data folder under root ("" = the program's folder)
    } cases[] = {
        {"usr/games", 0555, true, "usr/share/drovek/"},
        {"usr/bin", 0555, true, "usr/share/drovek/"},
        {"local/bin", 0755, true, "local/share/drovek/"}, // a prefix the player owns
        {"opt/drovek", 0555, false, ""},
        {"opt2/bin", 0555, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        TempDir root;
        std::string program = makeProgram(root, c.folder, c.mode);
        std::string prefix = root.file(c.folder).substr(0, root.file(c.folder).rfind('/'));
        if (c.share) {
            ASSERT_TRUE(std::filesystem::create_directories(prefix + "/share/drovek"));
        }
        Chosen chosen = choose(program, "/home/p", nullptr, nullptr);
        chmod(root.file(c.folder).c_str(), 0755);
        EXPECT_EQ(chosen.result, 1);
        EXPECT_EQ(chosen.paths.installed, 1);
        EXPECT_EQ(chosen.paths.privateFiles, 1);
        std::string data = c.data[0] ? root.file(c.data) : root.file(c.folder) + "/";
        EXPECT_EQ(chosen.paths.folders[USER_FOLDER_DATA], data);
        EXPECT_STREQ(chosen.paths.folders[USER_FOLDER_CONFIG], "/home/p/.config/drovek/");
        EXPECT_STREQ(chosen.paths.folders[USER_FOLDER_SAVES], "/home/p/.local/share/drovek/");
        EXPECT_STREQ(chosen.paths.folders[USER_FOLDER_CACHE], "/home/p/.cache/drovek/");
    }
    TempDir root;
    Chosen chosen = choose(makeProgram(root, "usr/games", 0555), "/home/p", nullptr, nullptr, "/start", "/var/c/");
    chmod(root.file("usr/games").c_str(), 0755);
    EXPECT_STREQ(chosen.paths.folders[USER_FOLDER_CACHE], "/var/c/drovek/");
}

TEST(UserPaths, XdgValuesAreTakenOnlyWhenAbsolute)
{
    TempDir root;
    std::string program = makeProgram(root, "usr/games", 0555);
    std::string longValue = "/" + std::string(USER_FOLDER_LENGTH_MAX, 'x');
    struct Case {
        const char *home, *config, *data;
        int result;
        const char *wantConfig, *wantSaves;
    } cases[] = {
        {"/home/p", "/cfg", "/dat", 1, "/cfg/drovek/", "/dat/drovek/"},
        {"/home/p", "/cfg/", "/dat//", 1, "/cfg/drovek/", "/dat/drovek/"},
        {"/home/p/", nullptr, nullptr, 1, "/home/p/.config/drovek/", "/home/p/.local/share/drovek/"},
        {"/home/p", "cfg", "./dat", 1, "/home/p/.config/drovek/", "/home/p/.local/share/drovek/"},
        {"/home/p", "", "", 1, "/home/p/.config/drovek/", "/home/p/.local/share/drovek/"},
        {nullptr, "/cfg", "/dat", 1, "/cfg/drovek/", "/dat/drovek/"},
        // No usable home: the player's files stay in the start directory.
        {nullptr, nullptr, "/dat", 0, "/start/", "/start/"},
        {"home/p", nullptr, nullptr, 0, "/start/", "/start/"},
        {"/home/p", longValue.c_str(), "/dat", 0, "/start/", "/start/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.home ? c.home : "(no home)") + " " + (c.config ? c.config : "(unset)"));
        Chosen chosen = choose(program, c.home, c.config, c.data);
        EXPECT_EQ(chosen.result, c.result);
        EXPECT_STREQ(chosen.paths.folders[USER_FOLDER_CONFIG], c.wantConfig);
        EXPECT_STREQ(chosen.paths.folders[USER_FOLDER_SAVES], c.wantSaves);
    }
    // Without a home or $XDG_CACHE_HOME the cache goes under the saves.
    EXPECT_STREQ(choose(program, nullptr, "/cfg", "/dat").paths.folders[USER_FOLDER_CACHE], "/dat/drovek/cache/");
    chmod(root.file("usr/games").c_str(), 0755);
}

TEST(UserPaths, FoldersAndFilesAreMadePrivate)
{
    TempDir root;
    mode_t oldMask = umask(0);
    ASSERT_EQ(mkdir(root.file("home").c_str(), 0755), 0);
    UserPaths paths{};
    paths.installed = paths.privateFiles = 1;
    snprintf(paths.folders[USER_FOLDER_CONFIG], USER_PATH_LENGTH, "%s/", root.file("home/.config/drovek").c_str());
    snprintf(paths.folders[USER_FOLDER_SAVES], USER_PATH_LENGTH, "%s", root.file("home/.local/share/drovek").c_str());
    EXPECT_EQ(createUserFolders(&paths), 1);
    EXPECT_EQ(createUserFolders(&paths), 1); // already there
    EXPECT_EQ(modeOf(root.file("home")), 0755); // an existing folder keeps its mode
    for (const char *made : {"home/.config", "home/.config/drovek", "home/.local", "home/.local/share",
                             "home/.local/share/drovek"})
        EXPECT_EQ(modeOf(root.file(made)), 0700) << made;

    useUserPaths(&paths);
    // The cache folder, made when first needed, is private too.
    EXPECT_EQ(createUserFolder(root.file("home/.cache/drovek/").c_str()), 1);
    for (const char *made : {"home/.cache", "home/.cache/drovek"})
        EXPECT_EQ(modeOf(root.file(made)), 0700) << made;
    char path[USER_PATH_LENGTH];
    ASSERT_EQ(getUserFilePath(USER_FOLDER_CONFIG, "drovek.cfg", path, sizeof path), 1);
    EXPECT_EQ(std::string(path), root.file("home/.config/drovek/drovek.cfg"));
    EXPECT_EQ(getUserFilePath(USER_FOLDER_CONFIG, "../drovek.cfg", path, sizeof path), 0);
    EXPECT_EQ(getUserFilePath(USER_FOLDER_CONFIG, "drovek.cfg", path, 20), 0);
    // A file left with another mode becomes private when written again.
    const std::string config = root.file("home/.config/drovek/drovek.cfg");
    ASSERT_TRUE(testsupport::writeFile(config, std::string("old")));
    ASSERT_EQ(chmod(config.c_str(), 0644), 0);
    FILE *file = createUserFile(config.c_str());
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_EQ(modeOf(config), 0600);
    EXPECT_EQ(testsupport::readFile(config), "");

    // Beside the program, files get the modes they always had.
    useUserPaths(nullptr);
    EXPECT_STREQ(getUserFolder(USER_FOLDER_SAVES), "");
    file = createUserFile(root.file("plain").c_str());
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_EQ(modeOf(root.file("plain")), 0666);
    EXPECT_EQ(createUserFolder(root.file("cache").c_str()), 1);
    EXPECT_EQ(modeOf(root.file("cache")), 0777);
    umask(oldMask);

    // A file where a folder should be: the folders cannot be made.
    ASSERT_TRUE(testsupport::writeFile(root.file("blocked"), std::string("x")));
    snprintf(paths.folders[USER_FOLDER_SAVES], USER_PATH_LENGTH, "%s/", root.file("blocked/drovek").c_str());
    EXPECT_EQ(createUserFolders(&paths), 0);
    errno = 0;
    EXPECT_EQ(createUserFolder(root.file("blocked").c_str()), 0);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(createUserFolder(""), 0);
}

// A write of a path that is a symbolic link replaces the file the links
// lead to: absolute and relative links (read from their own folder), a
// chain of them, and one to a file not made yet. A loop has no file.
TEST(UserPaths, AWriteReplacesTheFileALinkLeadsTo)
{
    TempDir root;
    std::filesystem::create_directories(root.file("kept/deeper"));
    ASSERT_TRUE(testsupport::writeFile(root.file("kept/deeper/real.cfg"), std::string("x")));
    ASSERT_EQ(symlink(root.file("kept/deeper/real.cfg").c_str(), root.file("absolute.cfg").c_str()), 0);
    ASSERT_EQ(symlink("deeper/real.cfg", root.file("kept/relative.cfg").c_str()), 0);
    ASSERT_EQ(symlink("kept/relative.cfg", root.file("chain.cfg").c_str()), 0);
    ASSERT_EQ(symlink("kept/none.cfg", root.file("dangling.cfg").c_str()), 0);
    ASSERT_EQ(symlink("loop.cfg", root.file("loop.cfg").c_str()), 0);
    struct Case {
        std::string path, target;
    } cases[] = {
        {root.file("kept/deeper/real.cfg"), root.file("kept/deeper/real.cfg")},
        {root.file("missing.cfg"), root.file("missing.cfg")},
        {root.file("absolute.cfg"), root.file("kept/deeper/real.cfg")},
        {root.file("kept/relative.cfg"), root.file("kept/deeper/real.cfg")},
        {root.file("chain.cfg"), root.file("kept/deeper/real.cfg")},
        {root.file("dangling.cfg"), root.file("kept/none.cfg")},
    };
    char out[USER_PATH_LENGTH];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(resolveWriteTarget(c.path.c_str(), out, sizeof out), 1);
        EXPECT_EQ(std::filesystem::weakly_canonical(out), std::filesystem::weakly_canonical(c.target));
    }
    // A name without a folder is read from the current one.
    ASSERT_EQ(chdir(root.file("kept").c_str()), 0);
    ASSERT_EQ(resolveWriteTarget("relative.cfg", out, sizeof out), 1);
    EXPECT_STREQ(out, "deeper/real.cfg");
    ASSERT_EQ(chdir("/"), 0);
    errno = 0;
    EXPECT_EQ(resolveWriteTarget(root.file("loop.cfg").c_str(), out, sizeof out), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(resolveWriteTarget(root.file("absolute.cfg").c_str(), out, 8), 0);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

// A replacement takes the old file's place only once it is whole: one left
// unfinished or that the disk could not hold goes, the old file stays; a
// link stays a link, the file it leads to replaced.
TEST(UserPaths, AReplacementIsRenamedOverTheOldFileOnlyWhenWhole)
{
    TempDir root;
    const std::string path = root.file("scores");
    const std::string old(300, 'o');
    auto replace = [&](const std::string &bytes, bool finished) {
        ReplacementFile r;
        EXPECT_EQ(beginReplacement(path.c_str(), &r), 1);
        if (r.file == nullptr)
            return -1;
        bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), r.file) == bytes.size();
        return endReplacement(&r, finished && wrote);
    };
    ASSERT_TRUE(testsupport::writeFile(path, old));
    EXPECT_EQ(replace("half", false), 0);
    EXPECT_EQ(testsupport::readFile(path), old);
    {
        testsupport::FileSizeLimit full(100);
        ASSERT_TRUE(full.ok());
        EXPECT_EQ(replace(std::string(5000, 'n'), true), 0);
    }
    EXPECT_EQ(testsupport::readFile(path), old);
    EXPECT_TRUE(testsupport::filesEndingWith(root.path(), ".new").empty());

    EXPECT_EQ(replace("new", true), 1);
    EXPECT_EQ(testsupport::readFile(path), "new");
    EXPECT_TRUE(testsupport::filesEndingWith(root.path(), ".new").empty());

    ASSERT_EQ(symlink("scores", root.file("link").c_str()), 0);
    ReplacementFile r;
    ASSERT_EQ(beginReplacement(root.file("link").c_str(), &r), 1);
    std::fputs("through", r.file);
    EXPECT_EQ(endReplacement(&r, 1), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(root.file("link")));
    EXPECT_EQ(testsupport::readFile(path), "through");

    EXPECT_EQ(beginReplacement(root.file("no/such/folder/x").c_str(), &r), 0);
    EXPECT_EQ(r.file, nullptr);
}

// A file that may not be written is not replaced: made read-only (0444,
// which holds the superuser too) it stays as it is, also through a link,
// and nothing is left beside it; one the player may write, and a file not
// there yet, are replaced or made.
TEST(UserPaths, AWriteProtectedFileIsNotReplaced)
{
    TempDir root;
    ASSERT_TRUE(testsupport::writeFile(root.file("locked"), std::string("kept")));
    ASSERT_EQ(chmod(root.file("locked").c_str(), 0444), 0);
    ASSERT_EQ(symlink("locked", root.file("link").c_str()), 0);
    ASSERT_TRUE(testsupport::writeFile(root.file("open"), std::string("old")));
    ASSERT_EQ(chmod(root.file("open").c_str(), 0644), 0);
    struct Case {
        const char *name;
        int begun;
        const char *after; // the bytes of the file the name leads to
    } cases[] = {
        {"locked", 0, "kept"},
        {"link", 0, "kept"},
        {"open", 1, "new"},
        {"missing", 1, "new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReplacementFile r;
        errno = 0;
        EXPECT_EQ(beginReplacement(root.file(c.name).c_str(), &r), c.begun);
        if (r.file != nullptr) {
            std::fputs("new", r.file);
            EXPECT_EQ(endReplacement(&r, 1), 1);
        } else {
            EXPECT_EQ(errno, EACCES);
        }
        EXPECT_EQ(testsupport::readFile(root.file(c.name)), c.after);
    }
    EXPECT_EQ(modeOf(root.file("locked")), 0444);
    EXPECT_TRUE(testsupport::filesEndingWith(root.path(), ".new").empty());
}

// What replacements left when their game was killed before the rename
// goes: the regular files named "<file>.<process>-<n>.new" beside the file
// (beside the file a link leads to), and nothing else: no other file's,
// no other pattern, no folder.
TEST(UserPaths, LeftoversOfKilledReplacementsGo)
{
    TempDir root;
    std::filesystem::create_directories(root.file("real"));
    ASSERT_TRUE(testsupport::writeFile(root.file("real/drovek.cfg"), std::string("settings")));
    ASSERT_EQ(symlink("real/drovek.cfg", root.file("drovek.cfg").c_str()), 0);
    const char *const gone[] = {"real/drovek.cfg.4242-0.new", "real/drovek.cfg.1-99.new"};
    const char *const kept[] = {
        "real/drovek.cfg",          "drovek.cfg.4242-0.new",      "real/drovek.cfgx.1-0.new",
        "real/drovek.cfg.1-0.newer", "real/drovek.cfg.1-0.new.bak", "real/drovek.cfg.-0.new",
        "real/drovek.cfg.1-.new",    "real/drovek.cfg.1.new",     "real/drovek.cfg.a-0.new",
        "real/drovek.cfg.1-0-2.new", "real/other.cfg.1-0.new",    "real/drovek.cfg.bad",
    };
    for (const char *name : gone)
        ASSERT_TRUE(testsupport::writeFile(root.file(name), std::string("half")));
    for (const char *name : kept) {
        if (std::string(name) != "real/drovek.cfg") {
            ASSERT_TRUE(testsupport::writeFile(root.file(name), std::string("other")));
        }
    }
    std::filesystem::create_directories(root.file("real/drovek.cfg.7-7.new"));
    removeReplacementLeftovers(root.file("drovek.cfg").c_str());
    for (const char *name : gone)
        EXPECT_FALSE(std::filesystem::exists(root.file(name))) << name;
    for (const char *name : kept)
        EXPECT_TRUE(std::filesystem::exists(root.file(name))) << name;
    EXPECT_TRUE(std::filesystem::is_directory(root.file("real/drovek.cfg.7-7.new")));
    EXPECT_TRUE(std::filesystem::is_symlink(root.file("drovek.cfg")));

    // A name without a folder is looked for in the current one.
    ASSERT_TRUE(testsupport::writeFile(root.file("real/high.score.5-1.new"), std::string("half")));
    ASSERT_EQ(chdir(root.file("real").c_str()), 0);
    removeReplacementLeftovers("high.score");
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_FALSE(std::filesystem::exists(root.file("real/high.score.5-1.new")));
}

} // namespace
