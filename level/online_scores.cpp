// The online high-score table: connection settings, the server list, the
// merge with the local table, uploads and the two fetched texts.
#include "level/online_scores.h"

#include "level/high_scores.h"

#include "port/shell_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct OnlineState {
    OnlineSettings settings;
    bool settingsReady;
    bool attempted;
    bool connected;
    MYSQL *connection;
    ServerScoreRow serverList[HIGH_SCORE_ROWS];
    char scroll[ONLINE_SCROLL_MAX + 1];
    bool scrollFetched;
    int scrollLength;
    char query[256];
};
OnlineState onlineState;

const char *errorText(MYSQL *connection)
{
    const char *text = mySql.mysql_error != nullptr ? mySql.mysql_error(connection) : nullptr;
    return text != nullptr ? text : "";
}

bool sameEntry(uint32_t scoreA, const char *nameA, uint32_t scoreB, const char *nameB)
{
    return scoreA == scoreB && memcmp(nameA, nameB, 6) == 0;
}

bool inServerList(const HighScoreRow &row)
{
    for (const ServerScoreRow &s : onlineState.serverList)
        if (sameEntry(row.score, row.name, s.score, s.name))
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

void prepareSettings()
{
    if (onlineState.settingsReady)
        return;
    char path[1100];
    getHighScorePath(path, sizeof(path));
    char *slash = strrchr(path, '/');
    size_t folderLength = slash != nullptr ? (size_t)(slash - path + 1) : 0;
    snprintf(path + folderLength, sizeof(path) - folderLength, "%s", "online.cfg");
    loadOnlineSettings(path, &onlineState.settings);
    onlineState.settingsReady = true;
}

// "select * from <table>" with its result; nullptr when refused or failed.
MYSQL_RES *selectAll(MYSQL *connection, const char *table)
{
    if (connection == nullptr || !isSqlIdentifier(table))
        return nullptr;
    snprintf(onlineState.query, sizeof(onlineState.query), "select * from %s", table);
    if (mySql.mysql_query(connection, onlineState.query) != 0)
        return nullptr;
    return mySql.mysql_use_result(connection);
}

// Inserts one row into the table "high" and reorders it; the name goes as a
// hexadecimal string literal, which no character of it can end early.
void uploadRow(MYSQL *connection, const HighScoreRow &row)
{
    char hex[2 * 6 + 1];
    int length = (int)strnlen(row.name, 6);
    for (int i = 0; i < length; i++)
        snprintf(hex + 2 * i, 3, "%02X", (unsigned)(uint8_t)row.name[i]);
    hex[2 * length] = '\0';
    snprintf(onlineState.query, sizeof(onlineState.query),
             "insert into high (name, score, level) values (X'%s', %u, %u)", hex, (unsigned)row.score,
             (unsigned)row.level);
    if (mySql.mysql_query(connection, onlineState.query) != 0) {
        printf("\n%s", errorText(connection));
        return;
    }
    if (mySql.mysql_query(connection, "alter table high order by score desc") != 0)
        printf("\n%s", errorText(connection));
}

bool connect(MYSQL *connection)
{
    const OnlineSettings &s = onlineState.settings;
    return mySql.mysql_real_connect(connection, s.host, s.user, s.password, s.database, ONLINE_PORT, nullptr, 0) !=
           nullptr;
}

bool clientBound()
{
    return mySql.mysql_init && mySql.mysql_real_connect && mySql.mysql_error && mySql.mysql_query &&
           mySql.mysql_use_result && mySql.mysql_num_fields && mySql.mysql_fetch_row && mySql.mysql_free_result &&
           mySql.mysql_close;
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
    FILE *in = path != nullptr ? fopen(path, "r") : nullptr;
    if (in == nullptr)
        return 0;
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
            printf("\nonline.cfg line %d is too long", number);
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
            printf("\nonline.cfg line %d: unknown setting", number);
            continue;
        }
        if (strlen(value) > ONLINE_SETTING_MAX || (field == settings->table && !isSqlIdentifier(value))) {
            printf("\nonline.cfg line %d: bad value for %s", number, key);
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
    fchmod(fd, 0600);
    FILE *out = fdopen(fd, "w");
    if (out == nullptr) {
        close(fd);
        return 0;
    }
    fprintf(out, "table %s\nhost %s\nuser %s\npassword %s\ndatabase %s\n", settings->table, settings->host,
            settings->user, settings->password, settings->database);
    return fclose(out) == 0 ? 1 : 0;
}

void setOnlineSettings(const OnlineSettings *settings)
{
    if (settings == nullptr) {
        onlineState.settingsReady = false;
        return;
    }
    onlineState.settings = *settings;
    onlineState.settingsReady = true;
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
    MYSQL_RES *result = selectAll(connection, table);
    if (result == nullptr)
        return 0;
    unsigned fields = mySql.mysql_num_fields(result);
    int kept = 0;
    MYSQL_ROW row;
    while (kept < HIGH_SCORE_ROWS && (row = mySql.mysql_fetch_row(result)) != nullptr) {
        ServerScoreRow &r = list[kept];
        memset(&r, 0, sizeof(r));
        const char *name = fields > 0 ? row[0] : nullptr;
        if (name == nullptr)
            name = " ";
        for (int i = 0; i < 6 && name[i] != '\0'; i++)
            r.name[i] = (char)toupper((unsigned char)name[i]);
        r.score = decimalField(fields > 1 ? row[1] : nullptr, 0);
        r.level = (uint8_t)decimalField(fields > 2 ? row[2] : nullptr, 1);
        const ServerScoreRow *previous = kept > 0 ? &list[kept - 1] : nullptr;
        if (previous != nullptr && previous->level == r.level && sameEntry(previous->score, previous->name, r.score, r.name))
            memset(&r, 0, sizeof(r)); // a repeat: the next row takes its place
        else
            kept++;
    }
    mySql.mysql_free_result(result);
    return 1;
}

int readServerText(MYSQL *connection, const char *table, char *out, int size)
{
    if (out == nullptr || size <= 0)
        return 0;
    MYSQL_RES *result = selectAll(connection, table);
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
        prepareSettings();
        s.connection = mySql.mysql_init(nullptr);
        if (s.connection != nullptr && connect(s.connection)) {
            s.connected = true;
        } else {
            printf("\nProblem :%s while connecting to server..\n", errorText(s.connection));
            if (s.connection != nullptr)
                mySql.mysql_close(s.connection);
            s.connection = nullptr;
        }
    }
    if (!s.connected)
        return;

    // Local clean-up: repeated rows out, filled up to ten.
    HighScoreTable &table = level->highScores;
    HighScoreTable cleaned{};
    int kept = 0;
    for (const HighScoreRow &row : table.rows) {
        bool repeated = false;
        for (int k = 0; k < kept && !repeated; k++)
            repeated = sameEntry(row.score, row.name, cleaned.rows[k].score, cleaned.rows[k].name);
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

    readServerHighScores(s.connection, s.settings.table);

    HighScoreTable merged{};
    int t = 0, v = 0;
    for (HighScoreRow &out : merged.rows) {
        const HighScoreRow *local = t < HIGH_SCORE_ROWS ? &table.rows[t] : nullptr;
        const ServerScoreRow *server = v < HIGH_SCORE_ROWS ? &s.serverList[v] : nullptr;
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
            if (sameEntry(local->score, local->name, server->score, server->name))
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

    if (!connect(s.connection))
        printf("\n%s", errorText(s.connection));
    for (const HighScoreRow &row : table.rows)
        if (!inServerList(row) && row.level != 1)
            uploadRow(s.connection, row);

    if (readServerText(s.connection, "scroll", s.scroll, sizeof(s.scroll))) {
        s.scrollFetched = true;
        s.scrollLength = (int)strlen(s.scroll);
    }
    char website[ONLINE_WEBSITE_MAX + 1];
    // Only a web address is kept for opening at exit.
    if (readServerText(s.connection, "website", website, sizeof(website)) && isOpenableUrl(website)) {
        snprintf(level->website, sizeof(level->website), "%s", website);
        level->websiteFetched = 1;
    }
    mySql.mysql_close(s.connection);
    s.connection = nullptr;
    s.connected = false;
}

void resetOnlineScores(void)
{
    OnlineState &s = onlineState;
    if (s.connection != nullptr && mySql.mysql_close != nullptr)
        mySql.mysql_close(s.connection);
    memset(&s, 0, sizeof(s));
}
