// The online table against a real MariaDB server of the test's own, with
// the schema script kept in the repository and the game's least-privilege
// account: the merge, uploads, fetched texts, names of any bytes, and the
// failures that must leave the game on its local table.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game_commands.h"
#include "console/console.h"
#include "level/high_scores.h"
#include "level/mariadb_server.h"
#include "level/online_scores.h"
#include "platform/mysql_binding.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

const char *const GAME_PASSWORD = "Game-Pass_7731";

MariaDbServer *dbServer;
std::string dbProblem;

// One server for the whole program, with the game's schema and account.
class ServerEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        dbServer = new MariaDbServer;
        if (!dbServer->start()) {
            dbProblem = dbServer->message();
            return;
        }
        std::string script = readFile(std::string(DROVEK_SOURCE_DIR) + "/level/sql/online_scores.sql");
        std::string out;
        if (script.empty() ||
            !dbServer->sql("SET @drovek_password = '" + std::string(GAME_PASSWORD) + "';\n" + script, &out))
            dbProblem = "the schema script failed:\n" + out;
    }
    void TearDown() override
    {
        delete dbServer;
        dbServer = nullptr;
    }
};
testing::Environment *const serverEnvironment = testing::AddGlobalTestEnvironment(new ServerEnvironment);

// The bytes of a name in hex, without its trailing zero bytes.
std::string hexName(const char *name, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    while (size > 0 && name[size - 1] == '\0')
        size--;
    std::string hex;
    for (size_t i = 0; i < size; i++) {
        hex += digits[(uint8_t)name[i] >> 4];
        hex += digits[(uint8_t)name[i] & 15];
    }
    return hex;
}

// A row as "NAME:score:level", the name's bytes in hex, so that rows of the
// game and of the server compare byte for byte.
using RowText = std::string;

RowText rowText(const char *name, size_t size, uint32_t score, unsigned level)
{
    return hexName(name, std::min<size_t>(size, 6)) + ":" + std::to_string(score) + ":" + std::to_string(level);
}

struct Row {
    std::string name; // up to six bytes, any values
    uint32_t score;
    unsigned level;
};

std::vector<Row> baseLocalTable()
{
    return {{"ACE", 9000, 5}, {"BOB", 8000, 1}, {"CAT", 7000, 3}, {"DAN", 6000, 1}, {"EVE", 5000, 2},
            {"FOX", 4000, 1}, {"GUS", 3000, 1}, {"HAL", 2000, 4}, {"IVY", 1500, 1}, {"JOE", 1000, 1}};
}

class OnlineServer : public testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<LevelManager> level;

    void SetUp() override
    {
        ASSERT_TRUE(dbServer != nullptr && dbServer->running() && dbProblem.empty())
            << "the private database server is not available: " << dbProblem;
        ASSERT_TRUE(admin("delete from drovek.high; delete from drovek.scroll; delete from drovek.website;"));
        setHighScoreFolder(dir.path().c_str());
        ASSERT_EQ(loadMySqlClient(), 1) << "libmariadb.so.3 did not bind";
        resetOnlineScores();
        setOnlineSettings(nullptr);
        writeSettings(settingsFor(dbServer->port()));
    }
    void TearDown() override
    {
        resetOnlineScores();
        setOnlineSettings(nullptr);
        setHighScoreFolder(nullptr);
    }

    static bool admin(const std::string &statements, std::string *out = nullptr)
    {
        std::string text;
        bool ok = dbServer->sql(statements, &text);
        EXPECT_TRUE(ok) << statements << "\n" << text;
        if (out != nullptr)
            *out = text;
        return ok;
    }

    static OnlineSettings settingsFor(unsigned port)
    {
        OnlineSettings settings;
        setDefaultOnlineSettings(&settings);
        snprintf(settings.host, sizeof(settings.host), "127.0.0.1");
        snprintf(settings.password, sizeof(settings.password), "%s", GAME_PASSWORD);
        settings.port = port;
        return settings;
    }

    std::string settingsPath() const { return dir.file("online.cfg"); }
    void writeSettings(const OnlineSettings &settings)
    {
        ASSERT_EQ(saveOnlineSettings(settingsPath().c_str(), &settings), 1);
    }

    // Writes high.score holding rows (filled up to ten with zero rows).
    void writeLocalTable(const std::vector<Row> &rows)
    {
        // A new file, not merged with the one there.
        remove(dir.file("high.score").c_str());
        LevelManager writer{};
        for (size_t i = 0; i < rows.size() && i < HIGH_SCORE_ROWS; i++) {
            HighScoreRow &row = writer.highScores.rows[i];
            memcpy(row.name, rows[i].name.data(), std::min<size_t>(rows[i].name.size(), 6));
            row.score = rows[i].score;
            row.level = (uint8_t)rows[i].level;
        }
        ASSERT_EQ(saveHighScores(&writer), 1);
    }

    void insertServerRows(const std::vector<Row> &rows)
    {
        std::string statements;
        for (const Row &row : rows) {
            std::string hex = hexName(row.name.data(), row.name.size());
            statements += "insert into drovek.high (name, score, level) values (X'" + hex + "', " +
                          std::to_string(row.score) + ", " + std::to_string(row.level) + ");\n";
        }
        admin(statements);
    }

    // The rows the server holds, in the order they were added.
    static std::vector<RowText> serverRows()
    {
        std::string out;
        admin("select concat(hex(name), ':', score, ':', level) from drovek.high order by id;", &out);
        std::vector<RowText> rows;
        for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            rows.push_back(out.substr(start, end - start));
        return rows;
    }

    std::vector<RowText> table() const
    {
        std::vector<RowText> rows;
        for (const HighScoreRow &row : level->highScores.rows)
            rows.push_back(rowText(row.name, 6, row.score, row.level));
        return rows;
    }

    // One start of the game as far as the high scores go: the client bound
    // when the level manager is made, then the load. Returns what it
    // printed; errors receives what it said on standard error.
    std::string startGame()
    {
        resetOnlineScores();
        setOnlineSettings(nullptr);
        level.reset(new LevelManager());
        level->databaseBound = (uint32_t)loadMySqlClient();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        loadHighScores(level.get());
        errors = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find(GAME_PASSWORD), std::string::npos) << out;
        EXPECT_EQ(errors.find(GAME_PASSWORD), std::string::npos) << errors;
        return out;
    }
    std::string errors;
};

std::vector<RowText> texts(const std::vector<Row> &rows)
{
    std::vector<RowText> out;
    for (const Row &row : rows)
        out.push_back(rowText(row.name.data(), row.name.size(), row.score, row.level));
    return out;
}

struct MergeCase {
    const char *what;
    std::vector<Row> server; // inserted in this order
    std::vector<Row> merged;
    std::vector<Row> uploaded; // added to the server, in table order
};

TEST_F(OnlineServer, StartUpMergesWithTheServerAndUploadsNewRowsOnce)
{
    // The local table is baseLocalTable() in every case: rows of level 1
    // are never uploaded, and a row the server holds (same score and name)
    // is not uploaded again.
    const MergeCase cases[] = {
        {"server higher",
         {{"YUL", 15000, 8}, {"ZED", 20000, 9}},
         {{"ZED", 20000, 9}, {"YUL", 15000, 8}, {"ACE", 9000, 5}, {"BOB", 8000, 1}, {"CAT", 7000, 3},
          {"DAN", 6000, 1}, {"EVE", 5000, 2}, {"FOX", 4000, 1}, {"GUS", 3000, 1}, {"HAL", 2000, 4}},
         {{"ACE", 9000, 5}, {"CAT", 7000, 3}, {"EVE", 5000, 2}, {"HAL", 2000, 4}}},
        {"local higher",
         {{"LEO", 700, 1}, {"KIM", 800, 2}},
         baseLocalTable(),
         {{"ACE", 9000, 5}, {"CAT", 7000, 3}, {"EVE", 5000, 2}, {"HAL", 2000, 4}}},
        {"equal score and name: the server's row, once",
         {{"MAX", 6000, 2}, {"CAT", 7000, 6}, {"ACE", 9000, 5}},
         {{"ACE", 9000, 5}, {"BOB", 8000, 1}, {"CAT", 7000, 6}, {"MAX", 6000, 2}, {"DAN", 6000, 1},
          {"EVE", 5000, 2}, {"FOX", 4000, 1}, {"GUS", 3000, 1}, {"HAL", 2000, 4}, {"IVY", 1500, 1}},
         {{"EVE", 5000, 2}, {"HAL", 2000, 4}}},
        {"fewer than ten server rows: local rows fill the rest",
         {{"PIP", 500, 3}, {"OLA", 5500, 1}, {"NED", 8500, 2}},
         {{"ACE", 9000, 5}, {"NED", 8500, 2}, {"BOB", 8000, 1}, {"CAT", 7000, 3}, {"DAN", 6000, 1},
          {"OLA", 5500, 1}, {"EVE", 5000, 2}, {"FOX", 4000, 1}, {"GUS", 3000, 1}, {"HAL", 2000, 4}},
         {{"ACE", 9000, 5}, {"CAT", 7000, 3}, {"EVE", 5000, 2}, {"HAL", 2000, 4}}},
        {"twelve server rows stored lowest first: the ten best are read",
         {{"Q01", 11000, 2}, {"Q02", 12000, 2}, {"Q03", 13000, 2}, {"Q04", 14000, 2}, {"Q05", 15000, 2},
          {"Q06", 16000, 2}, {"Q07", 17000, 2}, {"Q08", 18000, 2}, {"Q09", 19000, 2}, {"Q10", 20000, 2},
          {"Q11", 21000, 2}, {"Q12", 22000, 2}},
         {{"Q12", 22000, 2}, {"Q11", 21000, 2}, {"Q10", 20000, 2}, {"Q09", 19000, 2}, {"Q08", 18000, 2},
          {"Q07", 17000, 2}, {"Q06", 16000, 2}, {"Q05", 15000, 2}, {"Q04", 14000, 2}, {"Q03", 13000, 2}},
         {}},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.what);
        admin("delete from drovek.high;");
        writeLocalTable(baseLocalTable());
        insertServerRows(c.server);

        EXPECT_EQ(startGame(), "");
        EXPECT_EQ(table(), texts(c.merged));
        EXPECT_EQ(level->bestScore, c.merged[0].score);
        std::vector<RowText> expected = texts(c.server);
        for (const RowText &row : texts(c.uploaded))
            expected.push_back(row);
        EXPECT_EQ(serverRows(), expected);

        // The next start (high.score unchanged) finds them all there.
        EXPECT_EQ(startGame(), "");
        EXPECT_EQ(table(), texts(c.merged));
        EXPECT_EQ(serverRows(), expected);
    }
}

// Names typed in lower case (a high.score written elsewhere) match the
// server's rows, whose names come back upper-cased: each row goes up once,
// however many times the game starts, and the table keeps one row for it.
// Rows of level 1 stay local.
TEST_F(OnlineServer, LowerCaseNamesAreUploadedOnceOverFiveStarts)
{
    std::vector<Row> server;
    for (int i = 1; i <= 10; i++)
        server.push_back({"S" + std::to_string(i), (uint32_t)(1000 * i), 2});
    insertServerRows(server);
    const std::vector<Row> local = {{"abc", 60500, 3}, {"dEf", 50000, 4}, {"ghi", 40000, 5}, {"jk", 30000, 6},
                                    {"lmn", 25000, 7}, {"opq", 20000, 8}, {"rst", 15000, 9}, {"uvw", 12000, 10},
                                    {"one", 11500, 1}, {"two", 11000, 1}};
    writeLocalTable(local);

    std::vector<size_t> rows;
    for (int start = 0; start < 5; start++) {
        EXPECT_EQ(startGame(), "");
        // The exit writes the table when the start changed it.
        ASSERT_EQ(saveChangedHighScores(level.get()), 1);
        rows.push_back(serverRows().size());
    }
    EXPECT_EQ(rows, std::vector<size_t>(5, 18u));
    EXPECT_EQ(table(), texts({{"ABC", 60500, 3}, {"DEF", 50000, 4}, {"GHI", 40000, 5}, {"JK", 30000, 6},
                              {"LMN", 25000, 7}, {"OPQ", 20000, 8}, {"RST", 15000, 9}, {"UVW", 12000, 10},
                              {"one", 11500, 1}, {"two", 11000, 1}}));
}

TEST_F(OnlineServer, NamesOfAnyBytesComeBackAsTheSameSixCharacters)
{
    const std::vector<Row> local = {
        {"A'B\"C\\", 9000, 2},
        {std::string("');DRO", 6), 8000, 2},
        {std::string("\\'\\\"\\", 5), 7000, 3},
        {std::string("\0AB\0CD", 6), 6000, 4},
        {std::string("\xE9\xFF\x80\x27\x00\x5C", 6), 5000, 5},
        {"%S%N", 4000, 6}, // typed names are capitals: the server list is upper-cased
        {std::string("X'00'", 5), 3000, 7},
        {std::string("\n\r\t;--", 6), 2000, 8},
        {std::string("\0\0\0\0\0\0", 6), 1500, 9},
        {"OK", 1000, 10},
    };
    admin("insert into drovek.scroll values ('kept'); insert into drovek.website values ('https://example.org/');");
    writeLocalTable(local);
    EXPECT_EQ(startGame(), "");
    // Every row went up as it is, and only those rows: no name changed what
    // a statement did.
    EXPECT_EQ(serverRows(), texts(local));
    EXPECT_EQ(table(), texts(local));
    std::string out;
    admin("select count(*) from drovek.scroll; select count(*) from drovek.website;", &out);
    EXPECT_EQ(out, "1\n1\n");

    // Read back from the server, the names are the same bytes, so nothing
    // goes up twice.
    EXPECT_EQ(startGame(), "");
    EXPECT_EQ(serverRows(), texts(local));
    const ServerScoreRow *list = getServerScoreList();
    for (int i = 0; i < HIGH_SCORE_ROWS; i++)
        EXPECT_EQ(rowText(list[i].name, 6, list[i].score, list[i].level), texts(local)[i]) << "row " << i;
}

TEST_F(OnlineServer, ScrollTextAndWebAddressAreFetched)
{
    struct Case {
        const char *website;
        bool used;
    } cases[] = {
        {"https://example.org/drovek", true},
        {"http://example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"https://example.org/a b", false},
    };
    writeLocalTable(baseLocalTable());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.website);
        admin("delete from drovek.scroll; delete from drovek.website;"
              "insert into drovek.scroll values ('Hello from the server: 100% \\'online\\' %s');"
              "insert into drovek.website values ('" +
              std::string(c.website) + "');");
        EXPECT_EQ(startGame(), "");
        int length = 0;
        const char *scroll = getOnlineScrollMessage(&length);
        ASSERT_NE(scroll, nullptr);
        EXPECT_STREQ(scroll, "Hello from the server: 100% 'online' %s");
        EXPECT_EQ(length, (int)strlen(scroll));
        EXPECT_EQ(level->websiteFetched, c.used ? 1u : 0u);
        EXPECT_STREQ(level->website, c.used ? c.website : "");
    }
}

// A server that accepts connections and never says a word.
struct SilentServer {
    unsigned port = 0;
    int fd = listenOnFreeLocalPort(&port);
    ~SilentServer()
    {
        if (fd >= 0)
            close(fd);
    }
};

int occurrences(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

const std::string TIME_OUT = "the server did not finish answering within " +
                             std::to_string(ONLINE_TIMEOUT_SECONDS) + " seconds";

// Each failure leaves the local table, printed once in the console and said
// once on standard error. A server that never answers, or sends a byte now
// and then, is given up once the exchange's time is out: without that
// deadline the silent server held the start-up for one read's time-out, and
// the dripping one holds it for ever (this test would hang until CTest's
// own limit).
TEST_F(OnlineServer, UnusableServerLeavesTheLocalTable)
{
    SilentServer silent;
    ASSERT_NE(silent.port, 0u);
    DrippingServer dripping;
    ASSERT_NE(dripping.port(), 0u);
    admin("create database if not exists drovek_old;"
          "create table if not exists drovek_old.high (who varchar(6), points int);"
          "grant select, insert on drovek_old.high to drovek@'%';");
    const unsigned silentPort = silent.port, drippingPort = dripping.port();
    struct Case {
        const char *what;
        std::function<void(OnlineSettings &)> change;
        std::string message; // printed once
    } cases[] = {
        {"server down", [](OnlineSettings &s) { s.port = freeLocalPort(); },
         "\nProblem :Can't connect to server on '127.0.0.1'"},
        {"wrong password", [](OnlineSettings &s) { snprintf(s.password, sizeof(s.password), "wrong"); },
         "\nProblem :Access denied for user 'drovek'"},
        {"unknown database", [](OnlineSettings &s) { snprintf(s.database, sizeof(s.database), "nosuch"); },
         "\nProblem :Access denied for user 'drovek'@'%' to database 'nosuch' while connecting to server..\n"},
        {"table without the expected columns",
         [](OnlineSettings &s) { snprintf(s.database, sizeof(s.database), "drovek_old"); },
         "\nUnknown column 'name'"},
        {"silent server", [=](OnlineSettings &s) { s.port = silentPort; },
         "\nProblem :" + TIME_OUT + " while connecting to server..\n"},
        {"dripping server", [=](OnlineSettings &s) { s.port = drippingPort; },
         "\nProblem :" + TIME_OUT + " while connecting to server..\n"},
    };
    std::vector<Row> local = baseLocalTable();
    writeLocalTable(local);
    std::string stored = readFile(dir.file("high.score"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OnlineSettings settings = settingsFor(dbServer->port());
        c.change(settings);
        writeSettings(settings);
        std::string out = startGame();
        // The message, once, and nothing else.
        bool connecting = c.message.compare(0, 10, "\nProblem :") == 0;
        EXPECT_EQ(out.find(c.message), 0u) << out;
        EXPECT_EQ(occurrences(out, "\n"), connecting ? 2 : 1) << out;
        if (connecting) {
            EXPECT_EQ(out.substr(out.size() - 30), " while connecting to server..\n");
        }
        std::string words = out.substr(1, out.size() - (connecting ? 2 : 1));
        EXPECT_EQ(errors, "drovek: " + words + "\n");
        EXPECT_EQ(table(), texts(local));
        EXPECT_EQ(level->bestScore, 9000u);
        EXPECT_EQ(readFile(dir.file("high.score")), stored);
        EXPECT_TRUE(serverRows().empty());
    }
    // The connection the game gave up is closed, not left open.
    EXPECT_EQ(dripping.accepted(), 1);
    for (int wait = 0; wait < 600 && dripping.closedByClient() < 1; wait++)
        usleep(50000);
    EXPECT_EQ(dripping.closedByClient(), 1);
    std::string rows;
    admin("select count(*) from drovek_old.high; drop database drovek_old;", &rows);
    EXPECT_EQ(rows, "0\n");
}

TEST_F(OnlineServer, SettingsFileIsPrivateOrNotUsed)
{
    writeLocalTable(baseLocalTable());
    struct stat info {};
    ASSERT_EQ(stat(settingsPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Without online.cfg the game has no server: no attempt, no message.
    ASSERT_EQ(remove(settingsPath().c_str()), 0);
    EXPECT_EQ(startGame(), "");
    EXPECT_TRUE(serverRows().empty());

    // Readable by others: refused, named in the message, and not used.
    writeSettings(settingsFor(dbServer->port()));
    for (mode_t mode : {0640, 0604, 0660}) {
        ASSERT_EQ(chmod(settingsPath().c_str(), mode), 0);
        EXPECT_EQ(startGame(), "\nonline.cfg can be read by other users and is not used (make it private: chmod 600)");
        EXPECT_TRUE(serverRows().empty());
    }
    ASSERT_EQ(chmod(settingsPath().c_str(), 0600), 0);
    EXPECT_EQ(startGame(), "");
    EXPECT_EQ(serverRows().size(), 4u);
}

TEST_F(OnlineServer, PasswordStaysInItsOwnFile)
{
    // The game's console with its commands, as at start-up; then the
    // online load, a configuration write and a listing of every command.
    consoleInit();
    registerConsoleCommands();
    writeLocalTable(baseLocalTable());
    std::string out = startGame();
    EXPECT_EQ(out, "");
    consoleWriteConfig(dir.file("drovek.cfg").c_str());
    std::string config = readFile(dir.file("drovek.cfg"));
    EXPECT_FALSE(config.empty());
    EXPECT_EQ(config.find(GAME_PASSWORD), std::string::npos);
    EXPECT_EQ(config.find("password"), std::string::npos);
    for (int i = 0; i < consoleGetCommandCount(); i++) {
        const ConsoleCommand *command = consoleGetCommand(i);
        EXPECT_EQ(strstr(command->name, "password"), nullptr);
        EXPECT_EQ(strstr(command->help, GAME_PASSWORD), nullptr);
    }
    EXPECT_NE(readFile(settingsPath()).find(GAME_PASSWORD), std::string::npos);
}

} // namespace
