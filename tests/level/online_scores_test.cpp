// The online table through a fake client bound in place of the library:
// connection failure, the merge, uploads, the fetched texts, the server
// rows' parsing and the connection settings file.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <netdb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "level/high_scores.h"
#include "level/online_scores.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

using Cell = std::optional<std::string>;

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
using Table = std::vector<std::vector<Cell>>;

// A scripted server: tables answer "select <columns> from <name> ...",
// inserts into "high" are logged. The score statement gets its first column
// hex-encoded, as the server's hex() gives it, unless hexNames is cleared.
struct FakeServer {
    bool connectOk = true;
    std::string refusedHost; // a host whose connection fails
    bool insertOk = true;
    bool hexNames = true;
    std::string error = "no route %s%n";
    std::map<std::string, std::pair<unsigned, Table>> tables;
    std::vector<std::string> queries;
    int inits = 0, connects = 0, closes = 0, frees = 0;
    std::string host, user, password, database;
    unsigned port = 0;
    // Options in force when mysql_real_connect ran (the wait in place of
    // the library's own as 1).
    std::map<int, unsigned> options, optionsAtConnect;
    int (*ioWait)(my_socket, my_bool, int) = nullptr;
    // Where the fake waits for a server that stops answering, as the
    // library would, through the wait it was given: "connect", or a table
    // whose rows never come.
    std::string stallAt;
    int stalls = 0;

    // The result being read.
    bool pending = false;
    std::string table;
    unsigned fields = 0;
    Table rows;
    size_t next = 0;
    std::vector<char *> row;
};
FakeServer *server;
char connectionObject, resultObject;

MYSQL *fakeInit(MYSQL *)
{
    server->inits++;
    return reinterpret_cast<MYSQL *>(&connectionObject);
}
int fakeOptions(MYSQL *, enum mysql_option option, const void *arg)
{
    if (option == MARIADB_OPT_IO_WAIT) {
        server->ioWait = reinterpret_cast<int (*)(my_socket, my_bool, int)>(const_cast<void *>(arg));
        server->options[option] = 1;
        return 0;
    }
    server->options[option] = *static_cast<const unsigned *>(arg);
    return 0;
}

// Waits for a server that has stopped answering: a socket nothing is ever
// written to, with no limit of its own (-1), so only the game's wait can
// end it. True when the wait gave up.
bool stall()
{
    server->stalls++;
    int ends[2];
    if (server->ioWait == nullptr || socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return false;
    int ready = server->ioWait(ends[0], 1, -1);
    close(ends[0]);
    close(ends[1]);
    return ready == 0;
}
MYSQL *fakeConnect(MYSQL *m, const char *host, const char *user, const char *password, const char *db,
                   unsigned port, const char *, unsigned long)
{
    server->connects++;
    server->host = host, server->user = user, server->password = password, server->database = db;
    server->port = port;
    server->optionsAtConnect = server->options;
    if (server->stallAt == "connect" && stall())
        return nullptr;
    return server->connectOk && server->host != server->refusedHost ? m : nullptr;
}
const char *fakeError(MYSQL *)
{
    return server->error.c_str();
}
int fakeQuery(MYSQL *, const char *q)
{
    server->queries.push_back(q);
    std::string text = q;
    size_t from = text.find(" from ");
    if (text.rfind("select ", 0) == 0 && from != std::string::npos) {
        std::string name = text.substr(from + 6);
        name = name.substr(0, name.find(' '));
        auto it = server->tables.find(name);
        if (it == server->tables.end())
            return 1;
        server->pending = true;
        server->table = name;
        server->fields = it->second.first;
        server->rows = it->second.second;
        server->next = 0;
        if (server->hexNames && text.rfind("select hex(name)", 0) == 0)
            for (auto &cells : server->rows)
                if (!cells.empty() && cells[0])
                    cells[0] = hex(*cells[0]);
        return 0;
    }
    if (text.rfind("insert", 0) == 0)
        return server->insertOk ? 0 : 1;
    return 0;
}
MYSQL_RES *fakeUseResult(MYSQL *)
{
    if (!server->pending)
        return nullptr;
    server->pending = false;
    return reinterpret_cast<MYSQL_RES *>(&resultObject);
}
unsigned fakeNumFields(MYSQL_RES *)
{
    return server->fields;
}
MYSQL_ROW fakeFetchRow(MYSQL_RES *)
{
    if (server->next >= server->rows.size())
        return nullptr;
    if (server->stallAt == server->table && stall())
        return nullptr;
    auto &cells = server->rows[server->next++];
    server->row.assign(server->fields, nullptr);
    for (size_t i = 0; i < server->fields && i < cells.size(); i++)
        server->row[i] = cells[i] ? cells[i]->data() : nullptr;
    return server->row.data();
}
void fakeFreeResult(MYSQL_RES *)
{
    server->frees++;
}
void fakeClose(MYSQL *)
{
    server->closes++;
}

struct Online {
    FakeServer fake;
    TempDir dir;
    std::unique_ptr<LevelManager> level{new LevelManager()};
    MySqlClient saved = mySql;
    Online()
    {
        server = &fake;
        resetOnlineScores();
        mySql = MySqlClient{};
        mySql.mysql_init = fakeInit;
        mySql.mysql_options = fakeOptions;
        mySql.mysql_real_connect = fakeConnect;
        mySql.mysql_error = fakeError;
        mySql.mysql_query = fakeQuery;
        mySql.mysql_use_result = fakeUseResult;
        mySql.mysql_num_fields = fakeNumFields;
        mySql.mysql_fetch_row = fakeFetchRow;
        mySql.mysql_free_result = fakeFreeResult;
        mySql.mysql_close = fakeClose;
        OnlineSettings settings;
        setDefaultOnlineSettings(&settings);
        snprintf(settings.table, sizeof(settings.table), "scores");
        snprintf(settings.password, sizeof(settings.password), "pw");
        setOnlineSettings(&settings);
        setHighScoreFolder(dir.path().c_str());
        level->databaseBound = 1;
        const char *names[10] = {"DROVEK", "BRICK", "BRICK", "ACE", "BAR", "PADDLE", "CAPSUL", "LASER", "GLUE", "MULTI"};
        const uint32_t scores[10] = {10000, 9000, 9000, 8500, 7000, 6000, 5000, 4000, 3000, 2000};
        const uint8_t levels[10] = {1, 1, 1, 5, 1, 1, 1, 3, 1, 1};
        for (int i = 0; i < 10; i++) {
            HighScoreRow &row = level->highScores.rows[i];
            memset(&row, 0, sizeof(row));
            strncpy(row.name, names[i], 6);
            row.score = scores[i];
            row.level = levels[i];
        }
    }
    ~Online()
    {
        resetOnlineScores();
        setOnlineSettings(nullptr);
        setHighScoreFolder(nullptr);
        mySql = saved;
        server = nullptr;
    }
    // What the load printed; errors receives what it said on standard
    // error.
    std::string load()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        loadHighScores(level.get());
        errors = testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout();
    }
    std::string errors;
    int count(const std::string &prefix) const
    {
        int n = 0;
        for (const std::string &q : fake.queries)
            n += q.rfind(prefix, 0) == 0;
        return n;
    }
};

std::string rowText(const HighScoreRow &row)
{
    return std::string(row.name, strnlen(row.name, 6)) + ":" + std::to_string(row.score) + ":" +
           std::to_string(row.level);
}

} // namespace

TEST(OnlineScores, UnreachableServerKeepsTheTable)
{
    Online o;
    o.fake.connectOk = false;
    HighScoreTable before = o.level->highScores;
    std::string out = o.load();
    EXPECT_NE(out.find("\nProblem :no route %s%n while connecting to server..\n"), std::string::npos) << out;
    EXPECT_EQ(0, memcmp(&before, &o.level->highScores, sizeof(before)));
    EXPECT_EQ(o.level->bestScore, 10000u);
    EXPECT_TRUE(o.fake.queries.empty());
    EXPECT_EQ(o.fake.closes, 1);
    EXPECT_EQ(o.fake.host, "localhost");
    EXPECT_EQ(o.fake.port, 3306u);
    // The timeouts are set before connecting, and the server may not ask
    // for local files.
    std::map<int, unsigned> expected = {{MYSQL_OPT_CONNECT_TIMEOUT, ONLINE_TIMEOUT_SECONDS},
                                        {MYSQL_OPT_READ_TIMEOUT, ONLINE_TIMEOUT_SECONDS},
                                        {MYSQL_OPT_WRITE_TIMEOUT, ONLINE_TIMEOUT_SECONDS},
                                        {MYSQL_OPT_LOCAL_INFILE, 0},
                                        {MARIADB_OPT_IO_WAIT, 1}};
    EXPECT_EQ(o.fake.optionsAtConnect, expected);
    EXPECT_NE(o.fake.ioWait, nullptr);

    // Printed once: a later load does not try again.
    out = o.load();
    EXPECT_EQ(out.find("Problem :"), std::string::npos);
    EXPECT_EQ(o.fake.connects, 1);
}

TEST(OnlineScores, MergesUploadsAndFetchesTexts)
{
    Online o;
    o.fake.tables["scores"] = {3, {{"zorro", "12000", "8"}, {"drovek", "10000", "1"}, {"Ace", "8500", "5"},
                                   {"foo", "100", "2"}}};
    o.fake.tables["scroll"] = {1, {{"Hello %s from the server"}, {"second row"}}};
    o.fake.tables["website"] = {1, {{"https://example.org/drovek"}}};
    std::string out = o.load();
    EXPECT_EQ(out, "\nFile not found:high.score");

    const char *expected[10] = {"ZORRO:12000:8", "DROVEK:10000:1", "BRICK:9000:1", "ACE:8500:5",
                                "BAR:7000:1",    "PADDLE:6000:1",  "CAPSUL:5000:1", "LASER:4000:3",
                                "GLUE:3000:1",   "MULTI:2000:1"};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(rowText(o.level->highScores.rows[i]), expected[i]) << "row " << i;
    EXPECT_EQ(o.level->bestScore, 12000u);
    EXPECT_EQ(o.level->scoreToBeat, 12000u);

    // The list is asked for in score order; only the local row of a level
    // above 1 that the server lacks goes up, its name as a hexadecimal
    // literal, and nothing reorders the table.
    EXPECT_EQ(o.fake.queries.front(), "select hex(name), score, level from scores order by score desc limit 10");
    ASSERT_EQ(o.count("insert"), 1);
    EXPECT_EQ(o.count("alter"), 0);
    auto insert = std::find_if(o.fake.queries.begin(), o.fake.queries.end(),
                               [](const std::string &q) { return q.rfind("insert", 0) == 0; });
    EXPECT_EQ(*insert, "insert into high (name, score, level) values (X'4C41534552', 4000, 3)");
    EXPECT_EQ(o.fake.queries.back(), "select * from website limit 1");
    // One connection serves the whole load.
    EXPECT_EQ(o.fake.connects, 1);
    EXPECT_EQ(o.fake.password, "pw");

    int length = 0;
    const char *scroll = getOnlineScrollMessage(&length);
    ASSERT_NE(scroll, nullptr);
    EXPECT_STREQ(scroll, "Hello %s from the server");
    EXPECT_EQ(length, 24);
    EXPECT_EQ(o.level->websiteFetched, 1u);
    EXPECT_STREQ(o.level->website, "https://example.org/drovek");
    EXPECT_EQ(o.fake.closes, 1);
    EXPECT_EQ(o.fake.frees, 3);
}

TEST(OnlineScores, UnreadableServerListKeepsTheTableAndUploadsNothing)
{
    Online o;
    o.fake.error = "Unknown column 'name' in 'field list'";
    o.fake.tables["website"] = {1, {{"file:///etc/passwd"}}};
    // No "scores" table: the list cannot be read.
    o.level->highScores.rows[2] = o.level->highScores.rows[1]; // a repeat the clean-up would drop
    HighScoreTable before = o.level->highScores;
    std::string out = o.load();
    EXPECT_EQ(out, "\nFile not found:high.score\nUnknown column 'name' in 'field list'");
    EXPECT_EQ(0, memcmp(&before, &o.level->highScores, sizeof(before)));
    EXPECT_EQ(o.count("insert"), 0);
    // The texts are still asked for; a page that is not a web address is
    // not kept.
    EXPECT_EQ(getOnlineScrollMessage(nullptr), nullptr);
    EXPECT_EQ(o.level->websiteFetched, 0u);
    EXPECT_EQ(o.fake.closes, 1);
}

TEST(OnlineScores, FailingInsertsArePrintedAndTheNextRowTried)
{
    Online o;
    o.fake.insertOk = false;
    o.level->highScores.rows[9].level = 7; // a second row to upload
    o.fake.tables["scores"] = {3, {}};
    std::string out = o.load();
    // ACE, LASER and MULTI: the server sent no rows to match them.
    EXPECT_EQ(o.count("insert"), 3);
    size_t reports = 0;
    for (size_t at = out.find("\nno route %s%n"); at != std::string::npos; at = out.find("\nno route %s%n", at + 1))
        reports++;
    EXPECT_EQ(reports, 3u) << out;
    // With no server rows the local table, cleaned and filled, stays.
    EXPECT_EQ(rowText(o.level->highScores.rows[2]), "ACE:8500:5");
    EXPECT_EQ(rowText(o.level->highScores.rows[9]), "DROVEK:1000:1");
}

// The library's time-outs count per read; the game's wait ends the whole
// exchange at its deadline. A server that stops answering at any step
// (here with no limit of the library's own: without the deadline these
// cases would hang) ends the load there, with one message, nothing asked
// after it, and the connection closed.
TEST(OnlineScores, RunningOutOfTimeEndsTheExchangeWithOneMessage)
{
    const std::string late =
        "the server did not finish answering within " + std::to_string(ONLINE_TIMEOUT_SECONDS) + " seconds";
    struct Case {
        const char *stallAt;
        std::string message;
        std::vector<std::string> queries; // their first words
        const char *row0;                 // the table's best row afterwards
    } cases[] = {
        {"connect", "\nProblem :" + late + " while connecting to server..\n", {}, "DROVEK:10000:1"},
        {"scores", "\n" + late, {"select hex(name)"}, "DROVEK:10000:1"},
        {"scroll",
         "\n" + late,
         {"select hex(name)", "insert", "insert", "select * from scroll"},
         "ZED:20000:4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stallAt);
        Online o;
        o.fake.stallAt = c.stallAt;
        o.fake.tables["scores"] = {3, {{"ZED", "20000", "4"}}};
        o.fake.tables["scroll"] = {1, {{"Hello"}}};
        o.fake.tables["website"] = {1, {{"https://example.org/"}}};
        std::string out = o.load();
        EXPECT_EQ(o.fake.stalls, 1);
        EXPECT_EQ(out, "\nFile not found:high.score" + c.message);
        std::string words = c.message.substr(1, c.message.size() - 1 - (c.message.back() == '\n'));
        EXPECT_EQ(o.errors, "drovek: " + words + "\n");
        ASSERT_EQ(o.fake.queries.size(), c.queries.size());
        for (size_t i = 0; i < c.queries.size(); i++)
            EXPECT_EQ(o.fake.queries[i].rfind(c.queries[i], 0), 0u) << o.fake.queries[i];
        EXPECT_EQ(rowText(o.level->highScores.rows[0]), c.row0);
        EXPECT_EQ(getOnlineScrollMessage(nullptr), nullptr);
        EXPECT_EQ(o.level->websiteFetched, 0u);
        EXPECT_EQ(o.fake.closes, 1);
    }
}

namespace {

// The tests' name server: "scores.test" has two addresses, 127.0.0.2 then
// 127.0.0.1; "slow.test" is looked up until the test lets it go (a minute
// at most); any other name is unknown.
struct NameServer {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> asked;
    bool letGo = false, slowEnded = false;
};
NameServer *names;

int testLookup(const char *host, const char *, const addrinfo *hints, addrinfo **found)
{
    std::unique_lock<std::mutex> hold(names->lock);
    names->asked.push_back(host);
    if (strcmp(host, "slow.test") == 0) {
        names->changed.wait_for(hold, std::chrono::seconds(60), [] { return names->letGo; });
        names->slowEnded = true;
        names->changed.notify_all();
        return EAI_AGAIN;
    }
    if (strcmp(host, "scores.test") != 0)
        return EAI_NONAME;
    addrinfo numeric = *hints;
    numeric.ai_flags = AI_NUMERICHOST;
    addrinfo *second = nullptr;
    if (getaddrinfo("127.0.0.2", nullptr, &numeric, found) != 0 ||
        getaddrinfo("127.0.0.1", nullptr, &numeric, &second) != 0)
        return EAI_FAIL;
    (*found)->ai_next = second;
    return 0;
}

} // namespace

// The server's name is looked up within the exchange's time, and each of
// its addresses tried in turn; "localhost" and numeric addresses go to the
// library as they are. A name server that does not answer holds the
// start-up no longer than the exchange's time: the game goes on while the
// lookup still waits.
TEST(OnlineScores, TheServersNameIsLookedUpWithinTheExchangesTime)
{
    NameServer server;
    names = &server;
    setHostLookup(testLookup);
    const std::string problem = "\nFile not found:high.score\nProblem :";
    const std::string connecting = " while connecting to server..\n";
    struct Case {
        const char *host;
        std::vector<std::string> asked;     // the names looked up
        std::vector<std::string> connected; // the hosts handed to the library, in turn
        std::string out;
    } cases[] = {
        {"localhost", {}, {"localhost"}, "\nFile not found:high.score"},
        {"127.0.0.1", {}, {"127.0.0.1"}, "\nFile not found:high.score"},
        {"::1", {}, {"::1"}, "\nFile not found:high.score"},
        {"scores.test", {"scores.test"}, {"127.0.0.2", "127.0.0.1"}, "\nFile not found:high.score"},
        {"nowhere.test", {"nowhere.test"}, {}, problem + "the server's address cannot be found (" +
                                                  gai_strerror(EAI_NONAME) + ")" + connecting},
        {"slow.test", {"slow.test"}, {}, problem + "the server's address was not found within " +
                                             std::to_string(ONLINE_TIMEOUT_SECONDS) + " seconds" + connecting},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        server.asked.clear();
        Online o;
        o.fake.tables["scores"] = {3, {{"ZED", "20000", "4"}}};
        o.fake.refusedHost = "127.0.0.2";
        OnlineSettings settings;
        setDefaultOnlineSettings(&settings);
        snprintf(settings.table, sizeof(settings.table), "scores");
        snprintf(settings.host, sizeof(settings.host), "%s", c.host);
        setOnlineSettings(&settings);
        std::string out = o.load();
        {
            std::lock_guard<std::mutex> hold(server.lock);
            EXPECT_FALSE(server.slowEnded) << "the load waited for the lookup";
            EXPECT_EQ(server.asked, c.asked);
        }
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(o.fake.connects, (int)c.connected.size());
        if (!c.connected.empty()) {
            EXPECT_EQ(o.fake.host, c.connected.back());
        }
        bool merged = rowText(o.level->highScores.rows[0]) == "ZED:20000:4";
        EXPECT_EQ(merged, out == "\nFile not found:high.score");
        // Every handle made is closed.
        EXPECT_EQ(o.fake.closes, o.fake.inits);
    }
    // The lookup given up on ends on its own once the name server answers.
    {
        std::unique_lock<std::mutex> hold(server.lock);
        server.letGo = true;
        server.changed.notify_all();
        EXPECT_TRUE(server.changed.wait_for(hold, std::chrono::seconds(60), [&] { return server.slowEnded; }));
    }
    setHostLookup(nullptr);
    names = nullptr;
}

TEST(OnlineScores, SettingsComeOnlyFromAPrivateFile)
{
    Online o;
    std::string path = o.dir.file("online.cfg");
    struct Case {
        const char *what;
        bool write;
        mode_t mode;
        const char *message;
        int connects;
    } cases[] = {
        {"no file: the server part is off, silently", false, 0600, "", 0},
        {"readable by the group", true, 0640, "\nonline.cfg can be read by other users and is not used", 0},
        {"readable by all", true, 0604, "\nonline.cfg can be read by other users and is not used", 0},
        {"private", true, 0600, "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        o.fake = FakeServer{};
        o.fake.tables["scores"] = {3, {}};
        resetOnlineScores();
        setOnlineSettings(nullptr);
        remove(path.c_str());
        if (c.write) {
            ASSERT_TRUE(writeFile(path, "host 127.0.0.1\nport 3307\npassword Sesame-42\n"));
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        std::string out = o.load();
        EXPECT_EQ(out.substr(out.find("high.score") + 10).substr(0, strlen(c.message)), c.message) << out;
        EXPECT_EQ(o.fake.inits, c.connects);
        EXPECT_EQ(o.fake.connects, c.connects);
        EXPECT_EQ(out.find("Sesame-42"), std::string::npos);
        if (c.connects > 0) {
            EXPECT_EQ(o.fake.host, "127.0.0.1");
            EXPECT_EQ(o.fake.port, 3307u);
            EXPECT_EQ(o.fake.password, "Sesame-42");
        }
    }
}

TEST(OnlineScores, ServerRowsAreParsedWithinBounds)
{
    Online o;
    MYSQL *connection = reinterpret_cast<MYSQL *>(&connectionObject);
    Table rows = {
        {"abcdefghij", "4294967295", "300"},
        {std::nullopt, std::nullopt, std::nullopt},
        {"dup", "50", "2"},
        {"DUP", "50", "2"},
        {"x", "99999999999", "-1"},
        {"y", "12abc", "abc"},
    };
    for (int i = 0; i < 8; i++)
        rows.push_back({"r" + std::to_string(i), std::to_string(10 - i), "1"});
    rows.push_back({"last", "1", "1"});
    rows.push_back({"last", "1", "1"});
    o.fake.tables["scores"] = {3, rows};
    ASSERT_EQ(readServerHighScores(connection, "scores"), 1);
    const ServerScoreRow *list = getServerScoreList();
    auto text = [&](int i) {
        return std::string(list[i].name, strnlen(list[i].name, 6)) + ":" + std::to_string(list[i].score) + ":" +
               std::to_string(list[i].level);
    };
    EXPECT_EQ(text(0), "ABCDEF:4294967295:44");
    EXPECT_EQ(text(1), " :0:1");
    EXPECT_EQ(text(2), "DUP:50:2");
    EXPECT_EQ(text(3), "X:4294967295:0");
    EXPECT_EQ(text(4), "Y:12:0");
    EXPECT_EQ(text(9), "R4:6:1");

    // Fewer columns than three, and a repeat as the last row sent.
    o.fake.tables["short"] = {1, {{"solo"}, {"pair"}, {"pair"}}};
    ASSERT_EQ(readServerHighScores(connection, "short"), 1);
    EXPECT_EQ(text(0), "SOLO:0:1");
    EXPECT_EQ(text(1), "PAIR:0:1");
    EXPECT_EQ(text(2), ":0:0");

    // Hexadecimal names from a hostile server: decoding stops at the first
    // character that is not a digit pair, and never runs past six bytes.
    o.fake.hexNames = false;
    o.fake.tables["odd"] = {3, {{"41ZZ42", "9", "1"}, {"4", "8", "1"}, {"616263646566676869", "7", "1"},
                                {"00410042", "6", "1"}, {"", "5", "1"}}};
    ASSERT_EQ(readServerHighScores(connection, "odd"), 1);
    EXPECT_EQ(std::string(list[0].name, 6), std::string("A\0\0\0\0\0", 6));
    EXPECT_EQ(std::string(list[1].name, 6), std::string(6, '\0'));
    EXPECT_EQ(std::string(list[2].name, 6), "ABCDEF");
    EXPECT_EQ(std::string(list[3].name, 6), std::string("\0A\0B\0\0", 6));
    EXPECT_EQ(std::string(list[4].name, 6), std::string(6, '\0'));

    // Names that are not identifiers never reach the server.
    size_t before = o.fake.queries.size();
    char out[16];
    for (const char *bad : {"high; drop table high", "", "1abc", "a b", "name'", "averyveryverylongname"}) {
        EXPECT_EQ(readServerHighScores(connection, bad), 0) << bad;
        EXPECT_EQ(readServerText(connection, bad, out, sizeof(out)), 0) << bad;
    }
    EXPECT_EQ(o.fake.queries.size(), before);
    EXPECT_EQ(readServerHighScores(connection, "missing"), 0);

    // Texts are cut to the buffer; an empty table gives 0.
    o.fake.tables["scroll"] = {2, {{"0123456789abcdefghij", "x"}}};
    ASSERT_EQ(readServerText(connection, "scroll", out, sizeof(out)), 1);
    EXPECT_STREQ(out, "0123456789abcde");
    o.fake.tables["empty"] = {1, {}};
    EXPECT_EQ(readServerText(connection, "empty", out, sizeof(out)), 0);
}

TEST(OnlineSettingsFile, ReadsAndWritesPrivately)
{
    TempDir dir;
    std::string path = dir.file("online.cfg");
    OnlineSettings settings;
    EXPECT_EQ(loadOnlineSettings(path.c_str(), &settings), 0);
    EXPECT_STREQ(settings.table, "high");
    EXPECT_STREQ(settings.password, "");
    EXPECT_EQ(settings.port, 3306u);

    ASSERT_TRUE(writeFile(path, "# online table\n"
                                "host db.example.org\n"
                                "user  player\r\n"
                                "password 12345678901234567890\n"
                                "table high;drop\n"
                                "database scores\n"
                                "colour red\n"
                                "table " + std::string(300, 'a') + "\n"
                                "password secret\n"
                                "port 0\n"
                                "port 70000\n"
                                "port 33o6\n"
                                "port 3307"));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadOnlineSettings(path.c_str(), &settings), 1);
    std::string errors = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(settings.host, "db.example.org");
    EXPECT_STREQ(settings.user, "player");
    EXPECT_STREQ(settings.database, "scores");
    EXPECT_STREQ(settings.table, "high");
    EXPECT_STREQ(settings.password, "secret");
    EXPECT_EQ(settings.port, 3307u);
    EXPECT_NE(out.find("line 4"), std::string::npos) << out;
    EXPECT_NE(out.find("line 5"), std::string::npos) << out;
    EXPECT_NE(out.find("line 7"), std::string::npos) << out;
    EXPECT_NE(out.find("line 8"), std::string::npos) << out;
    for (const char *line : {"line 10: bad value for port", "line 11: bad value", "line 12: bad value"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    EXPECT_EQ(out.find("line 13"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos);
    // Each refused line is also one line on standard error.
    int lines = 0;
    for (size_t at = errors.find("drovek: online.cfg line "); at != std::string::npos;
         at = errors.find("drovek: online.cfg line ", at + 1))
        lines++;
    EXPECT_EQ(lines, 7) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 7) << errors;
    EXPECT_EQ(errors.find("secret"), std::string::npos);

    // Written private, also over an older file that others could read.
    std::string saved = dir.file("saved.cfg");
    ASSERT_TRUE(writeFile(saved, "old"));
    ASSERT_EQ(chmod(saved.c_str(), 0644), 0);
    ASSERT_EQ(saveOnlineSettings(saved.c_str(), &settings), 1);
    struct stat info {};
    ASSERT_EQ(stat(saved.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    OnlineSettings again;
    ASSERT_EQ(loadOnlineSettings(saved.c_str(), &again), 1);
    EXPECT_EQ(0, memcmp(&settings, &again, sizeof(settings)));
}

// online.cfg is read only as a regular file of a settings file's size: a
// FIFO (which would hold the start-up until something writes to it), a
// device or a huge file is refused with a message, in the console and on
// standard error.
TEST(OnlineSettingsFile, OnlyARegularFileOfBoundedSizeIsRead)
{
    TempDir dir;
    std::string path = dir.file("online.cfg");
    struct Case {
        const char *what;
        std::function<bool()> make;
        const char *reason;
    } cases[] = {
        {"a FIFO", [&] { return mkfifo(path.c_str(), 0600) == 0; }, "not a regular file"},
        {"a link to /dev/zero", [&] { return symlink("/dev/zero", path.c_str()) == 0; }, "not a regular file"},
        {"a folder", [&] { return mkdir(path.c_str(), 0700) == 0; }, "not a regular file"},
        {"too large",
         [&] {
             return writeFile(path, "host db.example.org\n" + std::string(ONLINE_SETTINGS_MAX_BYTES, '#')) &&
                    chmod(path.c_str(), 0600) == 0;
         },
         "too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        ASSERT_TRUE(c.make());
        OnlineSettings settings;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(loadOnlineSettings(path.c_str(), &settings), 0);
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("\nonline.cfg is not a settings file (") + c.reason + ")");
        EXPECT_EQ(errors, std::string("drovek: online.cfg is not a settings file (") + c.reason + ")\n");
        EXPECT_STREQ(settings.host, "localhost");
    }
}
