// The online high-score table on a MySQL server, reached through the
// run-time client binding (platform/mysql_binding.h): merged with the local
// table at start-up, new local rows uploaded, and the scroll message and
// exit page address fetched.
#pragma once

#include <cstdint>

#include "level/level.h"
#include "platform/mysql_binding.h"

constexpr int ONLINE_SETTING_MAX = 19;      // characters of each connection setting
constexpr int ONLINE_SCROLL_MAX = 8191;     // characters of the scroll message
constexpr int ONLINE_WEBSITE_MAX = 111;     // characters of the exit page address
constexpr unsigned ONLINE_PORT = 3306;

// The connection settings. They are kept only in their own file
// ("online.cfg" beside "high.score", mode 0600) and are never written to
// drovek.cfg or shown in listings.
struct OnlineSettings {
    char table[ONLINE_SETTING_MAX + 1];
    char host[ONLINE_SETTING_MAX + 1];
    char user[ONLINE_SETTING_MAX + 1];
    char password[ONLINE_SETTING_MAX + 1];
    char database[ONLINE_SETTING_MAX + 1];
};

// The built-in values: table "high", host "localhost", user "drovek",
// database "drovek", and no password.
void setDefaultOnlineSettings(OnlineSettings *settings);
// Reads "name value" lines (names: table, host, user, password, database)
// over the defaults; unknown names, over-long values and a table that is
// not an identifier are refused with a message. 1 when the file was read.
int loadOnlineSettings(const char *path, OnlineSettings *settings);
// Writes the settings file, readable by its owner only. 1 on success.
int saveOnlineSettings(const char *path, const OnlineSettings *settings);
// Settings for the next connection (tests); nullptr reads the file again.
void setOnlineSettings(const OnlineSettings *settings);

// True for a table name the statements may carry: a letter or '_', then
// letters, digits or '_', at most ONLINE_SETTING_MAX characters.
bool isSqlIdentifier(const char *name);

// A server row as kept in the server list.
struct ServerScoreRow {
    uint32_t score;
    char name[6];
    uint8_t level;
};

// The server list of ten rows (rows the server did not send are score 0).
const ServerScoreRow *getServerScoreList(void);
// The fetched scroll message, or nullptr when none was fetched.
const char *getOnlineScrollMessage(int *length);

// "select * from <table>" into the server list; 1 on success, 0 when the
// table name is refused, the query fails or gives no result.
int readServerHighScores(MYSQL *connection, const char *table);
// The first column of the first row of the table into out (truncated and
// terminated); 1 on success, 0 otherwise.
int readServerText(MYSQL *connection, const char *table, char *out, int size);

// The server part of the start-up load (the client library must be bound):
// connects the first time, cleans the local table, merges it with the
// server list, uploads new rows and fetches the two texts.
void mergeOnlineHighScores(LevelManager *level);
// Forgets the connection and the fetched texts (tests, shutdown).
void resetOnlineScores(void);
