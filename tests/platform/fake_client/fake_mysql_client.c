/* A stand-in client library exporting the bound client functions by name
   (all of them, or all but the one OMIT names). The bodies are never run. */
#define EXPORT __attribute__((visibility("default")))

EXPORT void mysql_close(void *mysql) { (void)mysql; }
EXPORT int mysql_query(void *mysql, const char *query) { (void)mysql; (void)query; return 1; }
EXPORT void *mysql_use_result(void *mysql) { (void)mysql; return 0; }
EXPORT void mysql_free_result(void *result) { (void)result; }
EXPORT char **mysql_fetch_row(void *result) { (void)result; return 0; }
#ifndef OMIT_NUM_ROWS
EXPORT unsigned long long mysql_num_rows(void *result) { (void)result; return 0; }
#endif
EXPORT unsigned int mysql_num_fields(void *result) { (void)result; return 0; }
EXPORT const char *mysql_error(void *mysql) { (void)mysql; return "fake"; }
EXPORT void *mysql_init(void *mysql) { return mysql; }
#ifndef OMIT_REAL_CONNECT
EXPORT void *mysql_real_connect(void *mysql, const char *host, const char *user, const char *password,
                                const char *db, unsigned int port, const char *socket, unsigned long flags)
{
    (void)host; (void)user; (void)password; (void)db; (void)port; (void)socket; (void)flags;
    return mysql;
}
#endif
#ifndef OMIT_OPTIONS
EXPORT int mysql_options(void *mysql, int option, const void *arg) { (void)mysql; (void)option; (void)arg; return 0; }
#endif
