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
constexpr unsigned ONLINE_PORT = 3306;      // the default port
// A settings file longer than this is not read.
constexpr long ONLINE_SETTINGS_MAX_BYTES = 64 * 1024;
// The whole exchange with the server at start-up (looking up its name,
// connecting, the list, the uploads, the texts and the goodbye) ends within
// this many seconds: a slow, silent or dripping server, or a name server
// that does not answer, never holds the game for longer. Running out of
// time is said once, as the other failures are.
constexpr unsigned ONLINE_TIMEOUT_SECONDS = 3;

// The connection settings. They are kept only in their own file
// ("online.cfg" beside "high.score", mode 0600) and are never written to
// drovek.cfg or shown in listings.
struct OnlineSettings {
    char table[ONLINE_SETTING_MAX + 1];
    char host[ONLINE_SETTING_MAX + 1];
    char user[ONLINE_SETTING_MAX + 1];
    char password[ONLINE_SETTING_MAX + 1];
    char database[ONLINE_SETTING_MAX + 1];
    unsigned port;
};

// The built-in values: table "high", host "localhost", user "drovek",
// database "drovek", no password and port 3306.
void setDefaultOnlineSettings(OnlineSettings *settings);
// Reads "name value" lines (names: table, host, user, password, database,
// port) over the defaults; unknown names, over-long values, a table that is
// not an identifier and a port outside 1..65535 are refused with a message.
// 1 when the file was read; 0 when it is missing, or refused with a message
// because users other than its owner may read it or it is not a regular
// file of at most ONLINE_SETTINGS_MAX_BYTES.
int loadOnlineSettings(const char *path, OnlineSettings *settings);
// Writes the settings file, readable by its owner only. 1 on success.
int saveOnlineSettings(const char *path, const OnlineSettings *settings);
// Settings for the next connection (tests); nullptr reads the file again.
void setOnlineSettings(const OnlineSettings *settings);
// Whether there are settings to connect with: the file beside "high.score",
// read the first time, or those set for tests.
bool onlineSettingsFound(void);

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

// The ten best rows of the table, highest score first, into the server
// list (names travel as hexadecimal text so that every byte comes back);
// 1 on success, 0 when the table name is refused, the query fails or gives
// no result, or the exchange ran out of time while the rows came.
int readServerHighScores(MYSQL *connection, const char *table);
// The first column of the first row of the table into out (truncated and
// terminated); 1 on success, 0 otherwise.
int readServerText(MYSQL *connection, const char *table, char *out, int size);

// The server part of the start-up load (the client library must be bound):
// without a settings file it does nothing; else it connects the first time,
// reads the server list, cleans the local table, merges the two, uploads
// new rows and fetches the two texts. When the server list cannot be read
// the local table is kept as it is and nothing is uploaded. Each failure is
// said in the console and on standard error.
void mergeOnlineHighScores(LevelManager *level);
// Forgets the connection and the fetched texts (tests, shutdown).
void resetOnlineScores(void);

// The lookup of the server's name (getaddrinfo's form, called on a thread
// of its own): tests give one they control; nullptr gives getaddrinfo back.
struct addrinfo;
using HostLookup = int (*)(const char *host, const char *service, const struct addrinfo *hints,
                           struct addrinfo **found);
void setHostLookup(HostLookup lookup);
