// The high-score file (write, read back, damaged files) and the insertion
// of the players' scores at game over.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <lzo1x.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "level/high_scores.h"
#include "support/score_file_writer.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

const char *const NICKS[10] = {"DROVEK", "BRICK", "BALL", "BAR", "PADDLE", "CAPSUL", "LASER", "GLUE", "MULTI", "SLOW"};

void builtInTable(HighScoreTable &table)
{
    for (int i = 0; i < HIGH_SCORE_ROWS; i++) {
        HighScoreRow &row = table.rows[i];
        memset(&row, 0, sizeof(row));
        row.score = (uint32_t)(10000 - 1000 * i);
        row.level = 1;
        strncpy(row.name, NICKS[i], 6);
    }
}

std::vector<uint8_t> tableBytes(const HighScoreTable &table)
{
    std::vector<uint8_t> out(HIGH_SCORE_TABLE_BYTES);
    packHighScoreTable(table, out.data());
    return out;
}

struct Fixture {
    TempDir dir;
    std::unique_ptr<LevelManager> level{new LevelManager()};
    Fixture()
    {
        setHighScoreFolder(dir.path().c_str());
        builtInTable(level->highScores);
        level->databaseBound = 0;
        level->highScoresSaved = 0;
    }
    ~Fixture() { setHighScoreFolder(nullptr); }
    std::string path() const { return dir.file("high.score"); }
};

std::vector<uint8_t> compressedImage(const std::vector<uint8_t> &table, uint32_t *used)
{
    std::vector<uint8_t> image(1024, 0);
    memcpy(image.data(), table.data(), table.size());
    std::vector<uint8_t> packed(1024 + 1024 / 16 + 64 + 3, 0);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint length = 0;
    EXPECT_EQ(lzo_init(), LZO_E_OK);
    EXPECT_EQ(lzo1x_1_compress(image.data(), image.size(), packed.data(), &length, work.data()), LZO_E_OK);
    *used = (uint32_t)length;
    packed.resize(1024);
    return packed;
}

const std::vector<ScoreRowSpec> SAMPLE = {{90210, "ZED", 7},   {5000, "ABCDEF", 3}, {4999, "Q", 2},
                                          {4000, "", 9},      {3000, "XY Z", 1},   {2000, "LONGNM", 4},
                                          {1500, "A", 1},     {1400, "B", 1},      {1300, "C", 1},
                                          {12, "LAST", 200}};

} // namespace

TEST(HighScoreFile, SaveWritesTheFormatAndReadsBack)
{
    Fixture f;
    std::vector<uint8_t> bytes = scoreTableBytes(SAMPLE);
    unpackHighScoreTable(bytes.data(), &f.level->highScores);
    ASSERT_EQ(saveHighScores(f.level.get()), 1);
    EXPECT_EQ(f.level->highScoresSaved, 1u);

    // The file is exactly what the writer makes from the same table.
    uint32_t used = 0;
    ScoreFileSpec spec;
    spec.payload = compressedImage(bytes, &used);
    spec.used = used;
    spec.scramble = HIGH_SCORE_SCRAMBLE;
    std::vector<uint8_t> expected = buildScoreFile(spec);
    std::string written = readFile(f.path());
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_EQ(0, memcmp(written.data(), expected.data(), expected.size()));

    builtInTable(f.level->highScores);
    loadHighScores(f.level.get());
    EXPECT_EQ(tableBytes(f.level->highScores), bytes);
    EXPECT_EQ(f.level->bestScore, 90210u);
    EXPECT_EQ(f.level->scoreToBeat, 90210u);
    EXPECT_EQ(f.level->highScores.rows[1].name[6], '\0');

    // Once per game: a second save writes nothing until the guard clears.
    ASSERT_EQ(remove(f.path().c_str()), 0);
    EXPECT_EQ(saveHighScores(f.level.get()), 1);
    EXPECT_TRUE(readFile(f.path()).empty());
}

TEST(HighScoreFile, PlainPayloadIsRead)
{
    Fixture f;
    ScoreFileSpec spec;
    spec.payload = scoreTableBytes(SAMPLE);
    spec.used = 1024;
    spec.scramble = HIGH_SCORE_SCRAMBLE;
    std::vector<uint8_t> file = buildScoreFile(spec);
    ASSERT_TRUE(writeFile(f.path(), file.data(), file.size()));
    EXPECT_EQ(readHighScoreFile(f.level.get()), 1);
    EXPECT_EQ(tableBytes(f.level->highScores), scoreTableBytes(SAMPLE));
}

TEST(HighScoreFile, AnyFlippedPayloadByteKeepsTheTable)
{
    Fixture f;
    std::vector<uint8_t> bytes = scoreTableBytes(SAMPLE);
    unpackHighScoreTable(bytes.data(), &f.level->highScores);
    ASSERT_EQ(saveHighScores(f.level.get()), 1);
    std::string good = readFile(f.path());
    ASSERT_EQ(good.size(), (size_t)HIGH_SCORE_FILE_BYTES);
    HighScoreTable builtIn;
    builtInTable(builtIn);
    testing::internal::CaptureStdout();
    for (int i = 16; i < HIGH_SCORE_FILE_BYTES; i++) {
        std::string bad = good;
        bad[i] = (char)(bad[i] ^ 0x01);
        ASSERT_TRUE(writeFile(f.path(), bad));
        f.level->highScores = builtIn;
        EXPECT_EQ(readHighScoreFile(f.level.get()), -1) << "byte " << i;
        ASSERT_EQ(tableBytes(f.level->highScores), tableBytes(builtIn)) << "byte " << i;
    }
    testing::internal::GetCapturedStdout();
}

TEST(HighScoreFile, DamagedFilesKeepTheTableWithAMessage)
{
    std::vector<uint8_t> table = scoreTableBytes(SAMPLE);
    uint32_t used = 0;
    std::vector<uint8_t> packed = compressedImage(table, &used);
    ScoreFileSpec good;
    good.payload = packed;
    good.used = used;
    good.scramble = HIGH_SCORE_SCRAMBLE;

    // Compressed data that decodes to only a few bytes, and data that is
    // not a compressed stream at all, both with a matching CRC.
    std::vector<uint8_t> shortImage(16, 0), shortPacked(64, 0), work(LZO1X_1_MEM_COMPRESS);
    lzo_uint shortLength = 0;
    lzo1x_1_compress(shortImage.data(), shortImage.size(), shortPacked.data(), &shortLength, work.data());

    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *message; // expected in the output
    };
    std::vector<Case> cases;
    auto make = [&](const char *what, auto change, const char *message) {
        ScoreFileSpec spec = good;
        change(spec);
        cases.push_back({what, buildScoreFile(spec), message});
    };
    make("magic", [](ScoreFileSpec &s) { s.magic = 0xFFAAEEBA; }, "\nInvalid high.score file:high.score");
    make("version", [](ScoreFileSpec &s) { s.version = 261; }, "\nInvalid high.score file:high.score");
    make("length above 1024", [](ScoreFileSpec &s) { s.used = 1025; }, "Invalid high.score file");
    make("huge length", [](ScoreFileSpec &s) { s.used = 0xFFFFFFFFu; }, "Invalid high.score file");
    make("zero length", [](ScoreFileSpec &s) { s.used = 0; }, "Invalid high.score file");
    make("crc", [](ScoreFileSpec &s) { s.crcOverride = true; s.crc = 0x12345678; },
         "\nBad checksum in high.score file:high.score");
    make("other scrambling byte", [](ScoreFileSpec &s) { s.scramble = HIGH_SCORE_SCRAMBLE ^ 0x80; },
         "Bad checksum");
    make("not a stream", [](ScoreFileSpec &s) {
        s.payload.assign(1024, 0xEE);
        s.used = 40;
    }, "\nProblem uncompressing high.score file:high.score");
    make("short image", [&](ScoreFileSpec &s) {
        s.payload.assign(shortPacked.begin(), shortPacked.begin() + (long)shortLength);
        s.used = (uint32_t)shortLength;
    }, "Problem uncompressing");
    std::vector<uint8_t> whole = buildScoreFile(good);
    for (size_t cut : {0ul, 3ul, 4ul, 8ul, 12ul, 15ul, 16ul, 100ul, 1039ul})
        cases.push_back({"truncated", std::vector<uint8_t>(whole.begin(), whole.begin() + (long)cut),
                         "Invalid high.score file"});

    for (const Case &c : cases) {
        Fixture f;
        ASSERT_TRUE(writeFile(f.path(), c.bytes.data(), c.bytes.size()));
        testing::internal::CaptureStdout();
        EXPECT_EQ(readHighScoreFile(f.level.get()), -1) << c.what;
        std::string out = testing::internal::GetCapturedStdout();
        HighScoreTable builtIn;
        builtInTable(builtIn);
        EXPECT_EQ(tableBytes(f.level->highScores), tableBytes(builtIn)) << c.what;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    }

    Fixture missing;
    testing::internal::CaptureStdout();
    loadHighScores(missing.level.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFile not found:high.score");
    EXPECT_EQ(missing.level->bestScore, 10000u);
}

// What a file holds for these tests: its bytes, or its kind when it is
// not a regular file.
std::string contentOf(const std::string &path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return "(none)";
    if (S_ISLNK(info.st_mode))
        return "(link)";
    if (S_ISFIFO(info.st_mode))
        return "(fifo)";
    return readFile(path);
}

// A high.score that exists but cannot be taken (unreadable, not a regular
// file, too large, damaged) is moved aside as high.score.bad before
// anything can be written over it, and that is said on standard error and
// in the console; the game goes on with the built-in table, and its next
// table is written as a new high.score.
TEST(HighScoreFile, AFileThatCannotBeTakenIsKeptAside)
{
    std::vector<uint8_t> good;
    {
        Fixture f;
        unpackHighScoreTable(scoreTableBytes(SAMPLE).data(), &f.level->highScores);
        ASSERT_EQ(saveHighScores(f.level.get()), 1);
        std::string bytes = readFile(f.path());
        good.assign(bytes.begin(), bytes.end());
    }
    struct Case {
        const char *what;
        std::function<void(const std::string &path)> make;
    } cases[] = {
        {"one flipped byte (bad checksum)",
         [&](const std::string &path) {
             std::vector<uint8_t> bad = good;
             bad[600] ^= 0x10;
             ASSERT_TRUE(writeFile(path, bad.data(), bad.size()));
         }},
        {"cannot be opened (a link to itself: no one may read it, the superuser included)",
         [](const std::string &path) { ASSERT_EQ(symlink("high.score", path.c_str()), 0); }},
        {"a FIFO", [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"larger than a score file may be",
         [&](const std::string &path) {
             std::vector<uint8_t> big = good;
             big.resize((size_t)HIGH_SCORE_MAX_FILE_BYTES + 1);
             ASSERT_TRUE(writeFile(path, big.data(), big.size()));
         }},
    };
    HighScoreTable builtIn;
    builtInTable(builtIn);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        c.make(f.path());
        std::string before = contentOf(f.path());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        loadHighScores(f.level.get());
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(err, "drovek: high.score could not be read: it is kept as high.score.bad and the built-in "
                       "table is used\n");
        EXPECT_NE(out.find("high.score could not be read: it is kept as high.score.bad"), std::string::npos) << out;
        EXPECT_EQ(tableBytes(f.level->highScores), tableBytes(builtIn));
        EXPECT_EQ(contentOf(f.path() + ".bad"), before);
        EXPECT_EQ(contentOf(f.path()), "(none)");

        // The next table is a new file; the kept one stays as it was.
        testing::internal::CaptureStdout();
        EXPECT_EQ(saveHighScores(f.level.get()), 1);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(readHighScoreFile(f.level.get()), 1);
        EXPECT_EQ(contentOf(f.path() + ".bad"), before);
    }
}

// A damaged high.score at path, and copies kept under every name it could
// be moved to.
void damagedBesideEveryCopy(const std::string &path, const std::string &damaged)
{
    ASSERT_TRUE(writeFile(path, damaged));
    for (const char *name : {".bad", ".bad2", ".bad3", ".bad4", ".bad5", ".bad6", ".bad7", ".bad8", ".bad9"})
        ASSERT_TRUE(writeFile(path + name, std::string(name)));
}

// An earlier copy is not replaced while a name is free: the next free name
// takes the file.
TEST(HighScoreFile, KeptCopiesAreNotReplacedWhileANameIsFree)
{
    Fixture f;
    std::string damaged(HIGH_SCORE_FILE_BYTES, 'x');
    ASSERT_TRUE(writeFile(f.path(), damaged));
    ASSERT_TRUE(writeFile(f.path() + ".bad", std::string("first")));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loadHighScores(f.level.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "drovek: high.score could not be read: it is kept as high.score.bad2 and the built-in table is used\n");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(f.path() + ".bad"), "first");
    EXPECT_EQ(readFile(f.path() + ".bad2"), damaged);
}

// With all nine names taken, a tenth damaged file goes in place of the
// oldest copy kept that is a file (the others stay), and the game's table
// is saved: a folder under the oldest copy's name is passed over, and so
// are folders under every name but one. Only when no copy's name holds a file
// does the damaged file stay where it is, with no table over it.
TEST(HighScoreFile, ATenthDamagedFileTakesTheOldestCopysName)
{
    const char *const names[] = {".bad", ".bad2", ".bad3", ".bad4", ".bad5", ".bad6", ".bad7", ".bad8", ".bad9"};
    std::string damaged(HIGH_SCORE_FILE_BYTES, 'x');
    struct Case {
        const char *what;
        std::vector<int> folders; // the copies (by index) that are folders
        int replaced;             // the copy the damaged file replaces, -1 none
    } cases[] = {
        {"every copy a file", {}, 3},
        {"the oldest a folder", {3}, 0},
        {"only .bad a file", {1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {"every copy a folder", {0, 1, 2, 3, 4, 5, 6, 7, 8}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        damagedBesideEveryCopy(f.path(), damaged);
        // Kept a day apart: .bad4 the oldest, then .bad, .bad2 and so on
        // to .bad9, the newest.
        for (int n = 0; n < 9; n++) {
            std::string copy = f.path() + names[n];
            int age = n == 3 ? 20 : 9 - n;
            if (std::find(c.folders.begin(), c.folders.end(), n) != c.folders.end()) {
                ASSERT_EQ(unlink(copy.c_str()), 0);
                ASSERT_EQ(mkdir(copy.c_str(), 0700), 0);
                ASSERT_TRUE(writeFile(copy + "/inside", std::string("a folder")));
            }
            timespec times[2] = {{0, UTIME_OMIT}, {(time_t)(1700000000 - age * 86400), 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        loadHighScores(f.level.get());
        f.level->highScores.rows[0].score = 99999;
        int saved = saveHighScores(f.level.get());
        std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        for (int n = 0; n < 9; n++) {
            std::string copy = f.path() + names[n];
            if (n == c.replaced)
                EXPECT_EQ(readFile(copy), damaged);
            else if (std::find(c.folders.begin(), c.folders.end(), n) != c.folders.end())
                EXPECT_EQ(readFile(copy + "/inside"), "a folder") << names[n];
            else
                EXPECT_EQ(readFile(copy), names[n]);
        }
        if (c.replaced < 0) {
            EXPECT_EQ(saved, 0);
            EXPECT_EQ(err, "drovek: high.score could not be read and cannot be moved aside (File exists): it is "
                           "kept and no table is saved over it\n"
                           "drovek: high.score could not be read and is kept: the new table is not saved\n");
            EXPECT_EQ(readFile(f.path()), damaged);
            continue;
        }
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(err, std::string("drovek: high.score could not be read: it is kept as high.score") +
                           names[c.replaced] +
                           ", in place of the oldest copy kept, and the built-in table is used\n");
        auto back = std::make_unique<LevelManager>();
        ASSERT_EQ(readHighScoreFile(back.get()), 1);
        EXPECT_EQ(back->highScores.rows[0].score, 99999u);
    }
}

// A write that fails is said in the console and on standard error, with
// why, and the file on disk stays as it was; no temporary file is left.
TEST(HighScoreFile, FailedSaveReportsAndKeepsTheOldFile)
{
    Fixture f;
    ASSERT_EQ(saveHighScores(f.level.get()), 1);
    std::string before = readFile(f.path());
    // A limit on the size of files written stands for a full disk.
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    void (*signalWas)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = {512, was.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    f.level->highScoresSaved = 0;
    f.level->highScores.rows[0].score = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int saved = saveHighScores(f.level.get());
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, signalWas);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(out, "\n Cannot saving file:" + f.path() + "\n");
    EXPECT_EQ(err, "drovek: cannot save " + f.path() + " (File too large): the file on disk is left as it was\n");
    EXPECT_EQ(f.level->highScoresSaved, 1u);
    EXPECT_EQ(readFile(f.path()), before);
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(f.dir.path()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"high.score"});
}

// Two games saving high.score in one folder at the same moments: each
// writes a temporary file of its own, so neither writes into the other's
// or renames the other's away; every save works and the file on disk is
// always whole.
TEST(HighScoreFile, TwoGamesSavingAtOnceEachWriteTheirOwnFile)
{
    Fixture f;
    ASSERT_EQ(saveHighScores(f.level.get()), 1);
    constexpr int SAVES = 400;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t games[2];
    for (int g = 0; g < 2; g++) {
        games[g] = fork();
        ASSERT_GE(games[g], 0);
        if (games[g] != 0)
            continue;
        close(start[1]);
        char go;
        if (read(start[0], &go, 1) != 0)
            _exit(3);
        int failed = 0;
        for (int i = 0; i < SAVES; i++) {
            f.level->highScores.rows[9].score = (uint32_t)(g * 100000 + i);
            f.level->highScoresSaved = 0;
            failed += saveHighScores(f.level.get()) != 1;
            auto back = std::make_unique<LevelManager>();
            failed += readHighScoreFile(back.get()) != 1;
        }
        _exit(failed == 0 ? 0 : 1);
    }
    close(start[0]);
    // Both start at once as the pipe closes.
    close(start[1]);
    for (pid_t game : games) {
        int status = -1;
        ASSERT_EQ(waitpid(game, &status, 0), game);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed or left a broken file";
    }
    ASSERT_EQ(readHighScoreFile(f.level.get()), 1);
}

namespace {

using Rows = std::vector<ScoreRowSpec>;

// The built-in table's rows.
Rows builtInRows()
{
    Rows rows;
    for (int i = 0; i < HIGH_SCORE_ROWS; i++)
        rows.push_back({(uint32_t)(10000 - 1000 * i), NICKS[i], 1});
    return rows;
}

// rows with row entered at its place (above rows of its score), the last
// row pushed off, as a game over enters it.
Rows entered(Rows rows, const ScoreRowSpec &row)
{
    size_t at = 0;
    while (at < rows.size() && rows[at].score > row.score)
        at++;
    rows.insert(rows.begin() + (long)at, row);
    rows.resize(HIGH_SCORE_ROWS);
    return rows;
}

// A high.score holding rows, as another game writes it.
void writeRows(const std::string &path, const Rows &rows)
{
    ScoreFileSpec spec;
    spec.payload = scoreTableBytes(rows);
    spec.scramble = HIGH_SCORE_SCRAMBLE;
    std::vector<uint8_t> file = buildScoreFile(spec);
    ASSERT_TRUE(writeFile(path + ".other", file.data(), file.size()));
    ASSERT_EQ(rename((path + ".other").c_str(), path.c_str()), 0);
}

// A table's rows as "NAME:score:level", so that a failure shows which.
std::vector<std::string> rowTexts(const std::vector<uint8_t> &bytes)
{
    HighScoreTable table;
    unpackHighScoreTable(bytes.data(), &table);
    std::vector<std::string> rows;
    for (const HighScoreRow &row : table.rows)
        rows.push_back(std::string(row.name) + ":" + std::to_string(row.score) + ":" + std::to_string(row.level));
    return rows;
}

// This game's table becomes rows and is saved, as at a game's end.
int saveRows(const Rows &rows, LevelManager *level)
{
    unpackHighScoreTable(scoreTableBytes(rows).data(), &level->highScores);
    level->highScoresSaved = 0;
    return saveHighScores(level);
}

} // namespace

// Two games keep high.score in one folder (each with its own runtime
// folder). Each read the file at its start; the one that saves after the
// other has written merges the table on disk with its own, so the last to
// save no longer wipes out the other's scores. Rows missing from a list
// are rows of score 0 with no name.
TEST(HighScoreFile, SavingMergesTheTableOnDisk)
{
    const Rows base = builtInRows();
    struct Case {
        const char *what;
        Rows atStart;                // the file both games read
        std::optional<Rows> onDisk;  // what the other game saved since
        Rows ours;                   // this game's table when it saves
        Rows saved;
    } cases[] = {
        {"each game's new score is kept", {}, Rows{{80, "AAA", 2}}, {{80, "BBB", 3}},
         {{80, "BBB", 3}, {80, "AAA", 2}}},
        {"more than ten: the best ten stay, each game's new row among them", base,
         entered(base, {5000, "NEW", 4}), entered(base, {2500, "MINE", 2}),
         {{10000, "DROVEK", 1}, {9000, "BRICK", 1}, {8000, "BALL", 1}, {7000, "BAR", 1}, {6000, "PADDLE", 1},
          {5000, "NEW", 4}, {5000, "CAPSUL", 1}, {4000, "LASER", 1}, {3000, "GLUE", 1}, {2500, "MINE", 2}}},
        {"the same row in both is kept once (names of any case)", base, entered(base, {4500, "abc", 4}),
         entered(base, {4500, "ABC", 4}), entered(base, {4500, "ABC", 4})},
        {"a score made twice stays twice", base, entered(base, {7000, "EVE", 2}),
         entered(entered(base, {7000, "EVE", 2}), {7000, "EVE", 2}),
         entered(entered(base, {7000, "EVE", 2}), {7000, "EVE", 2})},
        {"a row the other game pushed off stays off, its new row ranked as entered", base,
         entered(base, {1000, "NEW", 4}), base, entered(base, {1000, "NEW", 4})},
        {"no other game since: this game's table as it is", base, base, entered(base, {1000, "MINE", 2}),
         entered(base, {1000, "MINE", 2})},
        {"no file on disk any more", base, std::nullopt, {{90, "BBB", 3}}, {{90, "BBB", 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        writeRows(f.path(), c.atStart);
        testing::internal::CaptureStdout();
        loadHighScores(f.level.get());
        testing::internal::GetCapturedStdout();
        if (c.onDisk)
            writeRows(f.path(), *c.onDisk);
        else
            ASSERT_EQ(remove(f.path().c_str()), 0);

        testing::internal::CaptureStderr();
        EXPECT_EQ(saveRows(c.ours, f.level.get()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // What the game shows from now on, and what the file holds.
        std::vector<std::string> saved = rowTexts(scoreTableBytes(c.saved));
        EXPECT_EQ(rowTexts(tableBytes(f.level->highScores)), saved);
        LevelManager reader{};
        ASSERT_EQ(readHighScoreFile(&reader), 1);
        EXPECT_EQ(tableBytes(reader.highScores), scoreTableBytes(c.saved));
    }
}

// A file on disk that cannot be read when the table is saved is moved
// aside first, as at start-up, also when every name for a copy is taken.
TEST(HighScoreFile, SavingOverADamagedFileKeepsItAside)
{
    const std::string damaged(HIGH_SCORE_FILE_BYTES, 'x');
    const Rows ours = {{90, "BBB", 3}};

    Fixture f;
    ASSERT_TRUE(writeFile(f.path(), damaged));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(saveRows(ours, f.level.get()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "drovek: high.score could not be read: it is kept as "
                                                      "high.score.bad and this game's table is saved in its place\n");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(f.path() + ".bad"), damaged);
    LevelManager reader{};
    ASSERT_EQ(readHighScoreFile(&reader), 1);
    EXPECT_EQ(tableBytes(reader.highScores), scoreTableBytes(ours));

    // With every name taken, the oldest copy (the first written) gives
    // its name, and the table is still saved.
    Fixture full;
    damagedBesideEveryCopy(full.path(), damaged);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(saveRows(ours, full.level.get()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "drovek: high.score could not be read: it is kept as "
                                                      "high.score.bad, in place of the oldest copy kept, and this "
                                                      "game's table is saved in its place\n");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(full.path() + ".bad"), damaged);
    EXPECT_EQ(readFile(full.path() + ".bad2"), ".bad2");
    LevelManager fullReader{};
    ASSERT_EQ(readHighScoreFile(&fullReader), 1);
    EXPECT_EQ(tableBytes(fullReader.highScores), scoreTableBytes(ours));
}

// At exit the file is written only when the table changed since it was
// read (or last written), even after this game's save.
TEST(HighScoreFile, ExitWritesOnlyAChangedTable)
{
    Fixture f;
    testing::internal::CaptureStdout();
    loadHighScores(f.level.get()); // no file: the built-in table stands
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(saveChangedHighScores(f.level.get()), 1);
    EXPECT_NE(access(f.path().c_str(), F_OK), 0);

    f.level->highScores.rows[9].score = 12345;
    EXPECT_EQ(saveChangedHighScores(f.level.get()), 1);
    std::string written = readFile(f.path());
    ASSERT_FALSE(written.empty());
    builtInTable(f.level->highScores);
    ASSERT_EQ(readHighScoreFile(f.level.get()), 1);
    EXPECT_EQ(f.level->highScores.rows[9].score, 12345u);

    // Unchanged since that write: nothing written.
    ASSERT_EQ(remove(f.path().c_str()), 0);
    EXPECT_EQ(saveChangedHighScores(f.level.get()), 1);
    EXPECT_NE(access(f.path().c_str(), F_OK), 0);
    // A name typed after the game's save is still written.
    f.level->highScoresSaved = 1;
    f.level->highScores.rows[0].name[0] = 'Z';
    EXPECT_EQ(saveChangedHighScores(f.level.get()), 1);
    builtInTable(f.level->highScores);
    ASSERT_EQ(readHighScoreFile(f.level.get()), 1);
    EXPECT_EQ(f.level->highScores.rows[0].name[0], 'Z');
}

// The insertion at game over.
namespace {

struct Game {
    std::unique_ptr<LevelManager> level{new LevelManager()};
    Game(uint32_t type, uint32_t score1, uint32_t score2, uint8_t lives1 = 0, uint8_t lives2 = 0)
    {
        builtInTable(level->highScores);
        level->gameType = type;
        level->playerScore[0] = score1;
        level->playerScore[1] = score2;
        level->playerLives[0] = lives1;
        level->playerLives[1] = lives2;
        level->playerLevel[0] = 4;
        level->playerLevel[1] = 9;
        level->nameEntryRow[0] = level->nameEntryRow[1] = 0;
        level->highScoresSaved = 1; // no file is written by these cases
    }
    const HighScoreRow &row(int i) const { return level->highScores.rows[i]; }
};

bool unnamed(const HighScoreRow &row)
{
    return memcmp(row.name, "\0\0\0\0\0\0", 6) == 0;
}

} // namespace

TEST(HighScoreInsert, OnePlayer)
{
    Game equal(1, 7000, 0);
    insertGameOverScores(equal.level.get());
    EXPECT_EQ(equal.level->nameEntryRow[0], 3);
    EXPECT_EQ(equal.level->nameEntryRow[1], NO_NAME_ENTRY);
    EXPECT_EQ(equal.row(3).score, 7000u);
    EXPECT_TRUE(unnamed(equal.row(3)));
    EXPECT_EQ(equal.row(3).level, 5);
    EXPECT_STREQ(equal.row(4).name, "BAR");
    EXPECT_EQ(equal.row(4).score, 7000u);
    EXPECT_STREQ(equal.row(9).name, "MULTI");
    EXPECT_EQ(equal.level->previousScore[0], 7000u);

    Game low(1, 999, 0);
    insertGameOverScores(low.level.get());
    EXPECT_EQ(low.level->nameEntryRow[0], NO_NAME_ENTRY);
    EXPECT_EQ(low.level->nameEntryRow[1], NO_NAME_ENTRY);
    EXPECT_EQ(low.row(9).score, 1000u);

    Game last(1, 1000, 0);
    insertGameOverScores(last.level.get());
    EXPECT_EQ(last.level->nameEntryRow[0], 9);
    EXPECT_TRUE(unnamed(last.row(9)));
    EXPECT_STREQ(last.row(8).name, "MULTI");

    // Still playing: nothing entered, the rows left alone.
    Game alive(1, 50000, 0, 2, 0);
    insertGameOverScores(alive.level.get());
    EXPECT_EQ(alive.level->nameEntryRow[0], NO_NAME_ENTRY);
    EXPECT_EQ(alive.row(0).score, 10000u);
    EXPECT_EQ(alive.level->previousScore[0], 50000u);

    // A demo enters nothing.
    Game demo(0, 50000, 0);
    insertGameOverScores(demo.level.get());
    EXPECT_EQ(demo.level->nameEntryRow[0], 0);
    EXPECT_EQ(demo.row(0).score, 10000u);

    // The second score of a one-player game is never entered, even over
    // rows of score 0 (a merged online table can hold them).
    Game zeros(1, 5000, 0);
    for (int i = 5; i < 10; i++)
        zeros.level->highScores.rows[i].score = 0;
    insertGameOverScores(zeros.level.get());
    EXPECT_EQ(zeros.level->nameEntryRow[1], NO_NAME_ENTRY);
    EXPECT_EQ(zeros.level->nameEntryRow[0], 5);
}

TEST(HighScoreInsert, TwoPlayers)
{
    struct Case {
        uint32_t score1, score2;
        uint8_t row1, row2;
    };
    const Case cases[] = {
        {6500, 6500, 5, 4},                  // equal: player 2 listed above
        {6600, 6500, 4, 5},                  // same row, player 1 higher
        {20000, 2500, 0, 9},                 // player 1's entry pushes player 2 down
        {2500, 20000, 9, 0},                 // no interplay
        {1500, 20000, NO_NAME_ENTRY, 0},     // player 2's entry pushes player 1 out
        {1000, 1000, NO_NAME_ENTRY, 9},      // both on the last row: player 1 falls off
        {1200, 500, 9, NO_NAME_ENTRY},       // player 2 below the table
        {20000, 1000, 0, NO_NAME_ENTRY},     // player 2's last row pushed off
    };
    for (const Case &c : cases) {
        Game g(2, c.score1, c.score2);
        insertGameOverScores(g.level.get());
        SCOPED_TRACE(testing::Message() << c.score1 << " " << c.score2);
        EXPECT_EQ(g.level->nameEntryRow[0], c.row1);
        EXPECT_EQ(g.level->nameEntryRow[1], c.row2);
        if (c.row1 != NO_NAME_ENTRY) {
            EXPECT_EQ(g.row(c.row1).score, c.score1);
            EXPECT_EQ(g.row(c.row1).level, 5);
            EXPECT_TRUE(unnamed(g.row(c.row1)));
        }
        if (c.row2 != NO_NAME_ENTRY) {
            EXPECT_EQ(g.row(c.row2).score, c.score2);
            EXPECT_EQ(g.row(c.row2).level, 10);
            EXPECT_TRUE(unnamed(g.row(c.row2)));
        }
        for (int i = 0; i + 1 < HIGH_SCORE_ROWS; i++)
            EXPECT_GE(g.row(i).score, g.row(i + 1).score) << "row " << i;
    }

    // One player still has lives: the game goes on.
    Game on(2, 20000, 20000, 0, 1);
    insertGameOverScores(on.level.get());
    EXPECT_EQ(on.level->nameEntryRow[0], NO_NAME_ENTRY);
    EXPECT_EQ(on.row(0).score, 10000u);
}

TEST(HighScoreInsert, NoScoresSavesOnly)
{
    Fixture f;
    f.level->gameType = GAME_TWO_PLAYERS;
    f.level->playerScore[0] = f.level->playerScore[1] = 0;
    f.level->nameEntryRow[0] = 3;
    insertGameOverScores(f.level.get());
    EXPECT_EQ(f.level->nameEntryRow[0], 3);
    EXPECT_EQ(readFile(f.path()).size(), (size_t)HIGH_SCORE_FILE_BYTES);
}
