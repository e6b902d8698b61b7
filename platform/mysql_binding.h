// The database client library, bound at run time: the client functions the
// online high-score table calls. Without the library the game runs with its
// local high-score file only.
#pragma once

#include <mariadb/mysql.h>

// One pointer per bound function, named and typed as the client library's
// function; null when not found.
struct MySqlClient {
    decltype(&::mysql_close) mysql_close;
    decltype(&::mysql_query) mysql_query;
    decltype(&::mysql_use_result) mysql_use_result;
    decltype(&::mysql_free_result) mysql_free_result;
    decltype(&::mysql_fetch_row) mysql_fetch_row;
    decltype(&::mysql_num_rows) mysql_num_rows;
    decltype(&::mysql_num_fields) mysql_num_fields;
    decltype(&::mysql_error) mysql_error;
    decltype(&::mysql_init) mysql_init;
    decltype(&::mysql_real_connect) mysql_real_connect;
    // Bound after the ten above: the connection's timeouts are set through
    // it, so a library without it is not used.
    decltype(&::mysql_options) mysql_options;
};

extern MySqlClient mySql;
// The loaded client library; null when none.
extern void *mySqlLibraryHandle;

// 1 when all eleven functions are bound, else 0 (prints nothing; a later
// call tries again). Binding stops at the first name not found. The library is looked up by soname in the system's library
// paths and never taken from the current directory.
int loadMySqlClient(void);
// Does nothing: the library stays loaded until the process ends.
void freeMySqlClient(void);

// Chooses the library to bind (a soname, or an absolute path for tests;
// NULL restores "libmariadb.so.3") and forgets any earlier binding.
void setMySqlClientLibrary(const char *library);
