// The online high-score table: connection settings, the server list, the
// merge with the local table, uploads and the two fetched texts.
#include "level/online_scores.h"

#include "level/high_scores.h"

#include "console/console.h"
#include "port/shell_open.h"
#include "port/user_paths.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

struct OnlineState {
    OnlineSettings settings;
    bool settingsReady;
    bool settingsFound;
    bool attempted;
    bool connected;
    MYSQL *connection;
    ServerScoreRow serverList[HIGH_SCORE_ROWS];
    char scroll[ONLINE_SCROLL_MAX + 1];
    bool scrollFetched;
    int scrollLength;
    char query[256];
    // The whole exchange with the server ends by this time (CLOCK_MONOTONIC
    // milliseconds); timedOut once a wait met it, reported once said.
    long long deadline;
    bool timedOut;
    bool timeOutReported;
    // The server's name could not be turned into an address: why, or "".
    char lookupProblem[96];
};
OnlineState onlineState;

// The name lookup the connection uses; getaddrinfo unless a test gives
// its own.
HostLookup hostLookup = getaddrinfo;

long long monotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// What went wrong with the server: the game's own words when the exchange
// ran out of time (the library's would name only the read it gave up), else
// the client library's.
const char *errorText(MYSQL *connection)
{
    if (onlineState.lookupProblem[0] != '\0') {
        onlineState.timeOutReported = true;
        return onlineState.lookupProblem;
    }
    if (onlineState.timedOut) {
        static char late[96];
        snprintf(late, sizeof(late), "the server did not finish answering within %u seconds",
                 ONLINE_TIMEOUT_SECONDS);
        onlineState.timeOutReported = true;
        return late;
    }
    const char *text = mySql.mysql_error != nullptr && connection != nullptr ? mySql.mysql_error(connection) : nullptr;
    return text != nullptr ? text : "";
}

// The client library's wait for its socket, in place of its own
// (MARIADB_OPT_IO_WAIT): the same wait, but never past the exchange's
// deadline. Its time-outs count per read, so a server that sends a byte
// now and then would hold the start-up for ever; the deadline bounds the
// exchange as a whole. >0 ready, 0 timed out, <0 failed, as poll says.
int waitForServer(my_socket socket, my_bool reading, int timeout)
{
    for (;;) {
        long long left = onlineState.deadline - monotonicMilliseconds();
        if (left <= 0) {
            onlineState.timedOut = true;
            return 0;
        }
        int wait = timeout >= 0 && timeout < left ? timeout : (int)left;
        pollfd ready = {socket, (short)(reading ? POLLIN : POLLOUT), 0};
        int got = poll(&ready, 1, wait);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 && wait == left)
            onlineState.timedOut = true;
        return got;
    }
}

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

bool inServerList(const HighScoreRow &row)
{
    for (const ServerScoreRow &s : onlineState.serverList)
        if (sameHighScoreEntry(row.score, row.name, s.score, s.name))
            return true;
    return false;
}

// A decimal field: missing or malformed text gives fallback; values beyond
// 32 bits are clamped.
uint32_t decimalField(const char *text, uint32_t fallback)
{
    if (text == nullptr)
        return fallback;
    errno = 0;
    char *end = nullptr;
    unsigned long long value = strtoull(text, &end, 10);
    if (end == text)
        return 0;
    if (errno == ERANGE || value > 0xFFFFFFFFull || text[0] == '-')
        return text[0] == '-' ? 0 : 0xFFFFFFFFu;
    return (uint32_t)value;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A name sent as hexadecimal text into six bytes, zero-padded, upper-cased;
// decoding stops at the first character that is not a pair of digits.
// Only ASCII letters change case, so no other byte depends on the locale.
void decodeName(const char *hex, char name[6])
{
    memset(name, 0, 6);
    for (int i = 0; i < 6; i++) {
        int high = hexDigit(hex[2 * i]);
        if (high < 0)
            break;
        int low = hexDigit(hex[2 * i + 1]);
        if (low < 0)
            break;
        name[i] = upperAscii((char)(high << 4 | low));
    }
}

bool prepareSettings()
{
    if (!onlineState.settingsReady) {
        char path[1100];
        getHighScorePath(path, sizeof(path));
        char *slash = strrchr(path, '/');
        size_t folderLength = slash != nullptr ? (size_t)(slash - path + 1) : 0;
        snprintf(path + folderLength, sizeof(path) - folderLength, "%s", "online.cfg");
        onlineState.settingsFound = loadOnlineSettings(path, &onlineState.settings) == 1;
        onlineState.settingsReady = true;
    }
    return onlineState.settingsFound;
}

// Runs "select <columns> from <table> <rest>", where only the table name
// varies; its result, or nullptr when the name is refused or the query
// fails.
MYSQL_RES *selectFrom(MYSQL *connection, const char *columns, const char *table, const char *rest)
{
    if (connection == nullptr || !isSqlIdentifier(table))
        return nullptr;
    snprintf(onlineState.query, sizeof(onlineState.query), "select %s from %s %s", columns, table, rest);
    if (mySql.mysql_query(connection, onlineState.query) != 0)
        return nullptr;
    return mySql.mysql_use_result(connection);
}

// Inserts one row into the table "high". The name goes as a hexadecimal
// string literal, which no byte of it can end early; its trailing zero
// bytes are padding and stay behind.
void uploadRow(MYSQL *connection, const HighScoreRow &row)
{
    int length = 6;
    while (length > 0 && row.name[length - 1] == '\0')
        length--;
    char hex[2 * 6 + 1];
    for (int i = 0; i < length; i++)
        snprintf(hex + 2 * i, 3, "%02X", (unsigned)(uint8_t)row.name[i]);
    hex[2 * length] = '\0';
    snprintf(onlineState.query, sizeof(onlineState.query),
             "insert into high (name, score, level) values (X'%s', %u, %u)", hex, (unsigned)row.score,
             (unsigned)row.level);
    if (mySql.mysql_query(connection, onlineState.query) != 0)
        consoleReport("\n%s", errorText(connection));
}

// A name lookup on a thread of its own, so that the game waits for it no
// longer than the exchange's deadline: the resolver's own time-outs may be
// far longer, and the client library resolves before its time-outs apply.
// The waiting game and the lookup's thread each hold the job; the last to
// let go of it frees it, so a lookup given up on ends on its own.
struct LookupJob {
    pthread_mutex_t lock;
    pthread_cond_t finished;
    HostLookup lookup;
    char host[ONLINE_SETTING_MAX + 1];
    addrinfo *found;
    int status;
    bool done;
    int holders;
};

void letGoOfLookup(LookupJob *job)
{
    pthread_mutex_lock(&job->lock);
    bool last = --job->holders == 0;
    pthread_mutex_unlock(&job->lock);
    if (!last)
        return;
    if (job->found != nullptr)
        freeaddrinfo(job->found);
    pthread_cond_destroy(&job->finished);
    pthread_mutex_destroy(&job->lock);
    delete job;
}

void *runLookup(void *arg)
{
    LookupJob *job = static_cast<LookupJob *>(arg);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    int status = job->lookup(job->host, nullptr, &hints, &found);
    pthread_mutex_lock(&job->lock);
    job->found = status == 0 ? found : nullptr;
    job->status = status;
    job->done = true;
    pthread_cond_signal(&job->finished);
    pthread_mutex_unlock(&job->lock);
    letGoOfLookup(job);
    return nullptr;
}

// The addresses of host, looked up by the deadline: the list (freed with
// freeaddrinfo), or nullptr with the reason in lookupProblem (and timedOut
// set when the deadline came first).
addrinfo *lookUpServer(const char *host)
{
    OnlineState &s = onlineState;
    LookupJob *job = new (std::nothrow) LookupJob{};
    if (job == nullptr) {
        snprintf(s.lookupProblem, sizeof(s.lookupProblem), "the server's address cannot be looked up (%s)",
                 strerror(ENOMEM));
        return nullptr;
    }
    pthread_mutex_init(&job->lock, nullptr);
    pthread_condattr_t clock;
    pthread_condattr_init(&clock);
    pthread_condattr_setclock(&clock, CLOCK_MONOTONIC);
    pthread_cond_init(&job->finished, &clock);
    pthread_condattr_destroy(&clock);
    job->lookup = hostLookup;
    snprintf(job->host, sizeof(job->host), "%s", host);
    job->holders = 2;
    pthread_attr_t detached;
    pthread_attr_init(&detached);
    pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int started = pthread_create(&thread, &detached, runLookup, job);
    pthread_attr_destroy(&detached);
    if (started != 0) {
        job->holders = 1;
        letGoOfLookup(job);
        snprintf(s.lookupProblem, sizeof(s.lookupProblem), "the server's address cannot be looked up (%s)",
                 strerror(started));
        return nullptr;
    }
    timespec until{};
    until.tv_sec = (time_t)(s.deadline / 1000);
    until.tv_nsec = (long)(s.deadline % 1000) * 1000000L;
    pthread_mutex_lock(&job->lock);
    while (!job->done && pthread_cond_timedwait(&job->finished, &job->lock, &until) != ETIMEDOUT) {
    }
    addrinfo *found = nullptr;
    if (!job->done) {
        s.timedOut = true;
        snprintf(s.lookupProblem, sizeof(s.lookupProblem), "the server's address was not found within %u seconds",
                 ONLINE_TIMEOUT_SECONDS);
    } else if (job->status != 0) {
        snprintf(s.lookupProblem, sizeof(s.lookupProblem), "the server's address cannot be found (%s)",
                 gai_strerror(job->status));
    } else {
        found = job->found;
        job->found = nullptr;
    }
    pthread_mutex_unlock(&job->lock);
    letGoOfLookup(job);
    return found;
}

// True for a host the client library takes without a name lookup: none or
// "localhost" (the local server's socket), or a numeric address.
bool needsNoLookup(const char *host)
{
    if (host[0] == '\0' || strcmp(host, "localhost") == 0)
        return true;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0)
        return false;
    freeaddrinfo(found);
    return true;
}

bool connect(MYSQL *connection, const char *host)
{
    const OnlineSettings &s = onlineState.settings;
    unsigned timeout = ONLINE_TIMEOUT_SECONDS;
    // The server may not ask the client for a local file either.
    unsigned localFiles = 0;
    // The per-read time-outs also make the library wait through
    // waitForServer, which holds the deadline of the whole exchange.
    if (mySql.mysql_options(connection, MYSQL_OPT_CONNECT_TIMEOUT, &timeout) != 0 ||
        mySql.mysql_options(connection, MYSQL_OPT_READ_TIMEOUT, &timeout) != 0 ||
        mySql.mysql_options(connection, MYSQL_OPT_WRITE_TIMEOUT, &timeout) != 0 ||
        mySql.mysql_options(connection, MYSQL_OPT_LOCAL_INFILE, &localFiles) != 0 ||
        mySql.mysql_options(connection, MARIADB_OPT_IO_WAIT, reinterpret_cast<const void *>(&waitForServer)) != 0)
        return false;
    return mySql.mysql_real_connect(connection, host, s.user, s.password, s.database, s.port, nullptr, 0) !=
           nullptr;
}

// Connects onlineState.connection to the server: a name is looked up by
// the exchange's deadline and each of its addresses tried in turn (a new
// handle for each), as the library tries them. False when no connection
// was made; the handle left says why.
bool connectToServer()
{
    OnlineState &s = onlineState;
    const char *host = s.settings.host;
    if (needsNoLookup(host))
        return connect(s.connection, host);
    addrinfo *found = lookUpServer(host);
    bool connected = false, tried = false;
    for (const addrinfo *a = found; a != nullptr && !connected && !s.timedOut; a = a->ai_next) {
        char numeric[NI_MAXHOST];
        if (getnameinfo(a->ai_addr, a->ai_addrlen, numeric, sizeof(numeric), nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        if (tried) {
            mySql.mysql_close(s.connection);
            s.connection = mySql.mysql_init(nullptr);
            if (s.connection == nullptr)
                break;
        }
        tried = true;
        connected = connect(s.connection, numeric);
    }
    if (found != nullptr)
        freeaddrinfo(found);
    return connected;
}

bool clientBound()
{
    return mySql.mysql_init && mySql.mysql_real_connect && mySql.mysql_options && mySql.mysql_error &&
           mySql.mysql_query && mySql.mysql_use_result && mySql.mysql_num_fields && mySql.mysql_fetch_row &&
           mySql.mysql_free_result && mySql.mysql_close;
}

// Repeated rows out, filled up to ten with the built-in row.
void cleanLocalTable(HighScoreTable &table)
{
    HighScoreTable cleaned{};
    int kept = 0;
    for (const HighScoreRow &row : table.rows) {
        bool repeated = false;
        for (int k = 0; k < kept && !repeated; k++)
            repeated = sameHighScoreEntry(row.score, row.name, cleaned.rows[k].score, cleaned.rows[k].name);
        if (!repeated)
            cleaned.rows[kept++] = row;
    }
    for (; kept < HIGH_SCORE_ROWS; kept++) {
        HighScoreRow &row = cleaned.rows[kept];
        memset(&row, 0, sizeof(row));
        memcpy(row.name, "DROVEK", 6);
        row.score = 1000;
        row.level = 1;
    }
    table = cleaned;
}

// Ten rows taken position by position from the table and the server list:
// the higher score first; a local row the server also holds gives way to
// the server's.
void mergeServerList(HighScoreTable &table)
{
    const ServerScoreRow *serverList = onlineState.serverList;
    HighScoreTable merged{};
    int t = 0, v = 0;
    for (HighScoreRow &out : merged.rows) {
        const HighScoreRow *local = t < HIGH_SCORE_ROWS ? &table.rows[t] : nullptr;
        const ServerScoreRow *server = v < HIGH_SCORE_ROWS ? &serverList[v] : nullptr;
        if (local == nullptr && server == nullptr)
            break;
        bool takeLocal;
        if (local == nullptr)
            takeLocal = false;
        else if (server == nullptr)
            takeLocal = true;
        else if (local->score > server->score)
            takeLocal = true;
        else {
            if (sameHighScoreEntry(local->score, local->name, server->score, server->name))
                t++;
            takeLocal = false;
        }
        if (takeLocal) {
            out = *local;
            t++;
        } else {
            memset(&out, 0, sizeof(out));
            memcpy(out.name, server->name, 6);
            out.score = server->score;
            out.level = server->level;
            v++;
        }
    }
    table = merged;
}

} // namespace

void setDefaultOnlineSettings(OnlineSettings *settings)
{
    if (settings == nullptr)
        return;
    memset(settings, 0, sizeof(*settings));
    snprintf(settings->table, sizeof(settings->table), "high");
    snprintf(settings->host, sizeof(settings->host), "localhost");
    snprintf(settings->user, sizeof(settings->user), "drovek");
    snprintf(settings->database, sizeof(settings->database), "drovek");
    settings->port = ONLINE_PORT;
}

bool isSqlIdentifier(const char *name)
{
    if (name == nullptr || !(isalpha((unsigned char)name[0]) || name[0] == '_'))
        return false;
    int i = 0;
    for (; name[i] != '\0'; i++) {
        if (i >= ONLINE_SETTING_MAX)
            return false;
        unsigned char c = (unsigned char)name[i];
        if (!(isalnum(c) || c == '_') || c >= 0x80)
            return false;
    }
    return true;
}

int loadOnlineSettings(const char *path, OnlineSettings *settings)
{
    if (settings == nullptr)
        return 0;
    setDefaultOnlineSettings(settings);
    if (path == nullptr)
        return 0;
    const char *slash = strrchr(path, '/');
    const char *fileName = slash != nullptr ? slash + 1 : path;
    FILE *in = openUserFile(path, ONLINE_SETTINGS_MAX_BYTES);
    if (in == nullptr) {
        if (errno != ENOENT)
            consoleReport("\n%s is not a settings file (%s)", fileName, userFileError(errno));
        return 0;
    }
    struct stat info {};
    // It holds the password: a file others may read is not trusted with it.
    if (fstat(fileno(in), &info) != 0 || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        fclose(in);
        consoleReport("\n%s can be read by other users and is not used (make it private: chmod 600)", fileName);
        return 0;
    }
    char line[256];
    int number = 0;
    while (fgets(line, sizeof(line), in) != nullptr) {
        number++;
        size_t length = strlen(line);
        bool whole = length > 0 && line[length - 1] == '\n';
        if (!whole && !feof(in)) {
            // Too long for any setting: skip the rest of the line.
            int c;
            while ((c = fgetc(in)) != EOF && c != '\n') {
            }
            consoleReport("\n%s line %d is too long", fileName, number);
            continue;
        }
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        char *p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0' || *p == '#')
            continue;
        char *key = p;
        while (*p != '\0' && *p != ' ' && *p != '\t')
            p++;
        if (*p != '\0')
            *p++ = '\0';
        while (*p == ' ' || *p == '\t')
            p++;
        const char *value = p;
        if (strcmp(key, "port") == 0) {
            char *end = nullptr;
            unsigned long port = isdigit((unsigned char)value[0]) ? strtoul(value, &end, 10) : 0;
            if (end == nullptr || *end != '\0' || port == 0 || port > 65535)
                consoleReport("\n%s line %d: bad value for %s", fileName, number, key);
            else
                settings->port = (unsigned)port;
            continue;
        }
        char *field = nullptr;
        if (strcmp(key, "table") == 0)
            field = settings->table;
        else if (strcmp(key, "host") == 0)
            field = settings->host;
        else if (strcmp(key, "user") == 0)
            field = settings->user;
        else if (strcmp(key, "password") == 0)
            field = settings->password;
        else if (strcmp(key, "database") == 0)
            field = settings->database;
        if (field == nullptr) {
            consoleReport("\n%s line %d: unknown setting", fileName, number);
            continue;
        }
        if (strlen(value) > ONLINE_SETTING_MAX || (field == settings->table && !isSqlIdentifier(value))) {
            consoleReport("\n%s line %d: bad value for %s", fileName, number, key);
            continue;
        }
        size_t valueLength = strlen(value);
        memcpy(field, value, valueLength);
        field[valueLength] = '\0';
    }
    fclose(in);
    return 1;
}

int saveOnlineSettings(const char *path, const OnlineSettings *settings)
{
    if (path == nullptr || settings == nullptr)
        return 0;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    // An older file keeps its mode through O_CREAT: make it private too.
    if (fchmod(fd, 0600) != 0) {
        close(fd);
        return 0;
    }
    FILE *out = fdopen(fd, "w");
    if (out == nullptr) {
        close(fd);
        return 0;
    }
    fprintf(out, "table %s\nhost %s\nport %u\nuser %s\npassword %s\ndatabase %s\n", settings->table, settings->host,
            settings->port, settings->user, settings->password, settings->database);
    return fclose(out) == 0 ? 1 : 0;
}

void setOnlineSettings(const OnlineSettings *settings)
{
    if (settings == nullptr) {
        onlineState.settingsReady = false;
        onlineState.settingsFound = false;
        return;
    }
    onlineState.settings = *settings;
    onlineState.settingsReady = true;
    onlineState.settingsFound = true;
}

bool onlineSettingsFound(void)
{
    return prepareSettings();
}

const ServerScoreRow *getServerScoreList(void)
{
    return onlineState.serverList;
}

const char *getOnlineScrollMessage(int *length)
{
    if (!onlineState.scrollFetched)
        return nullptr;
    if (length != nullptr)
        *length = onlineState.scrollLength;
    return onlineState.scroll;
}

int readServerHighScores(MYSQL *connection, const char *table)
{
    ServerScoreRow *list = onlineState.serverList;
    memset(list, 0, sizeof(onlineState.serverList));
    // Read in score order, so the table's stored order does not matter.
    MYSQL_RES *result = selectFrom(connection, "hex(name), score, level", table, "order by score desc limit 10");
    if (result == nullptr)
        return 0;
    unsigned fields = mySql.mysql_num_fields(result);
    int kept = 0;
    MYSQL_ROW row;
    while (kept < HIGH_SCORE_ROWS && (row = mySql.mysql_fetch_row(result)) != nullptr) {
        ServerScoreRow &r = list[kept];
        memset(&r, 0, sizeof(r));
        const char *name = fields > 0 ? row[0] : nullptr;
        if (name != nullptr)
            decodeName(name, r.name);
        else
            r.name[0] = ' ';
        r.score = decimalField(fields > 1 ? row[1] : nullptr, 0);
        r.level = (uint8_t)decimalField(fields > 2 ? row[2] : nullptr, 1);
        const ServerScoreRow *previous = kept > 0 ? &list[kept - 1] : nullptr;
        if (previous != nullptr && previous->level == r.level &&
            sameHighScoreEntry(previous->score, previous->name, r.score, r.name))
            memset(&r, 0, sizeof(r)); // a repeat: the next row takes its place
        else
            kept++;
    }
    mySql.mysql_free_result(result);
    // A list cut short by the deadline is not the server's list.
    return onlineState.timedOut ? 0 : 1;
}

int readServerText(MYSQL *connection, const char *table, char *out, int size)
{
    if (out == nullptr || size <= 0)
        return 0;
    MYSQL_RES *result = selectFrom(connection, "*", table, "limit 1");
    if (result == nullptr)
        return 0;
    MYSQL_ROW row = mySql.mysql_fetch_row(result);
    int ok = 0;
    if (row != nullptr && mySql.mysql_num_fields(result) > 0) {
        snprintf(out, (size_t)size, "%s", row[0] != nullptr ? row[0] : "");
        ok = 1;
    }
    mySql.mysql_free_result(result);
    return ok;
}

void mergeOnlineHighScores(LevelManager *level)
{
    if (level == nullptr || !clientBound())
        return;
    OnlineState &s = onlineState;
    if (!s.attempted) {
        s.attempted = true;
        // Without a settings file there is no server to ask: nothing is
        // tried and nothing printed.
        if (!prepareSettings())
            return;
        s.deadline = monotonicMilliseconds() + 1000LL * ONLINE_TIMEOUT_SECONDS;
        s.timedOut = s.timeOutReported = false;
        s.lookupProblem[0] = '\0';
        s.connection = mySql.mysql_init(nullptr);
        if (s.connection != nullptr && connectToServer()) {
            s.connected = true;
        } else {
            consoleReport("\nProblem :%s while connecting to server..\n", errorText(s.connection));
            if (s.connection != nullptr)
                mySql.mysql_close(s.connection);
            s.connection = nullptr;
        }
    }
    if (!s.connected)
        return;

    // Without the server's list nothing can be merged, and an upload could
    // repeat rows the server already holds: the local table stays as it is.
    // Once the deadline has passed nothing more is asked.
    if (readServerHighScores(s.connection, s.settings.table)) {
        HighScoreTable &table = level->highScores;
        cleanLocalTable(table);
        mergeServerList(table);
        for (const HighScoreRow &row : table.rows)
            if (!s.timedOut && !inServerList(row) && row.level != 1)
                uploadRow(s.connection, row);
    } else {
        consoleReport("\n%s", errorText(s.connection));
    }

    if (!s.timedOut && readServerText(s.connection, "scroll", s.scroll, sizeof(s.scroll))) {
        s.scrollFetched = true;
        s.scrollLength = (int)strlen(s.scroll);
    }
    char website[ONLINE_WEBSITE_MAX + 1];
    // Only a web address is kept for opening at exit.
    if (!s.timedOut && readServerText(s.connection, "website", website, sizeof(website)) &&
        isOpenableUrl(website)) {
        snprintf(level->website, sizeof(level->website), "%s", website);
        level->websiteFetched = 1;
    }
    // The texts have no message of their own when they fail; running out
    // of time is said all the same.
    if (s.timedOut && !s.timeOutReported)
        consoleReport("\n%s", errorText(s.connection));
    mySql.mysql_close(s.connection);
    s.connection = nullptr;
    s.connected = false;
}

void setHostLookup(HostLookup lookup)
{
    hostLookup = lookup != nullptr ? lookup : getaddrinfo;
}

void resetOnlineScores(void)
{
    OnlineState &s = onlineState;
    if (s.connection != nullptr && mySql.mysql_close != nullptr)
        mySql.mysql_close(s.connection);
    memset(&s, 0, sizeof(s));
}
