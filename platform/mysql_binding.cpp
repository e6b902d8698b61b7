// Run-time binding of the database client library.
#include "platform/mysql_binding.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

MySqlClient mySql;
void *mySqlLibraryHandle;

struct MySqlBindingState {
    char library[1024];
};

// The default library, bound by its soname until setMySqlClientLibrary chooses another.
static MySqlBindingState mySqlBindingState = {"libmariadb.so.3"};

// The names in binding order, beside the pointer each fills.
static void **const clientSlots[] = {
    reinterpret_cast<void **>(&mySql.mysql_close),       reinterpret_cast<void **>(&mySql.mysql_query),
    reinterpret_cast<void **>(&mySql.mysql_use_result),  reinterpret_cast<void **>(&mySql.mysql_free_result),
    reinterpret_cast<void **>(&mySql.mysql_fetch_row),   reinterpret_cast<void **>(&mySql.mysql_num_rows),
    reinterpret_cast<void **>(&mySql.mysql_num_fields),  reinterpret_cast<void **>(&mySql.mysql_error),
    reinterpret_cast<void **>(&mySql.mysql_init),        reinterpret_cast<void **>(&mySql.mysql_real_connect),
    reinterpret_cast<void **>(&mySql.mysql_options),
};

static const char *const bindOrder[] = {
    "mysql_close",    "mysql_query",      "mysql_use_result", "mysql_free_result", "mysql_fetch_row",
    "mysql_num_rows", "mysql_num_fields", "mysql_error",      "mysql_init",        "mysql_real_connect",
    "mysql_options",
};
// Keeps the two arrays the same length, so index i of bindOrder always fills slot i of
// clientSlots.
static_assert(sizeof(bindOrder) / sizeof(bindOrder[0]) == sizeof(clientSlots) / sizeof(clientSlots[0]));

// Reads only the slots. A slot left null by an earlier failed binding gives 0, so loadMySqlClient
// tries the lookup again.
static int allBound(void)
{
    for (void **slot : clientSlots) {
        if (!*slot)
            return 0;
    }
    return 1;
}

// Whether the loaded library's file lies in the current directory (a
// library path with an empty or "." entry would find one there).
static int loadedFromCurrentDir(void *handle)
{
    struct link_map *map = nullptr;
    // Any failure to learn the library's absolute path counts as the current directory, so the
    // caller rejects a library whose location it cannot tell.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || map->l_name[0] != '/')
        return 1;
    char libraryDir[PATH_MAX];
    char currentDir[PATH_MAX];
    if (!realpath(map->l_name, libraryDir) || !getcwd(currentDir, sizeof(currentDir)))
        return 1;
    // Cutting at the last slash leaves the library's directory; a file in the root leaves an empty
    // string, which is compared as "/" below.
    char *slash = strrchr(libraryDir, '/');
    if (!slash)
        return 1;
    *slash = '\0';
    char currentReal[PATH_MAX];
    // The working directory is resolved too, so a symbolic link on either side does not hide a
    // match.
    if (!realpath(currentDir, currentReal))
        return 1;
    return strcmp(libraryDir[0] ? libraryDir : "/", currentReal) == 0;
}

int loadMySqlClient(void)
{
    // Once every slot is filled, later calls return at once without touching the library.
    if (allBound())
        return 1;
    const char *library = mySqlBindingState.library;
    // Only a bare soname (searched in the system paths) or an absolute path.
    if (library[0] != '/' && strchr(library, '/'))
        return 0;
    // A handle kept from an earlier call is reused, so a failed symbol lookup does not open the
    // library a second time.
    if (!mySqlLibraryHandle) {
        void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return 0;
        if (loadedFromCurrentDir(handle)) {
            dlclose(handle);
            return 0;
        }
        mySqlLibraryHandle = handle;
    }
    // A name not found stops the loop; slots bound before it keep their pointers, and allBound
    // stays 0 until one pass finds all eleven.
    for (size_t i = 0; i < sizeof(bindOrder) / sizeof(bindOrder[0]); i++) {
        void *proc = dlsym(mySqlLibraryHandle, bindOrder[i]);
        *clientSlots[i] = proc;
        if (!proc)
            return 0;
    }
    return 1;
}

void freeMySqlClient(void)
{
}

void setMySqlClientLibrary(const char *library)
{
    // snprintf cuts a name longer than 1023 characters instead of writing past the buffer.
    snprintf(mySqlBindingState.library, sizeof(mySqlBindingState.library), "%s", library ? library : "libmariadb.so.3");
    // Clearing every pointer makes allBound fail, so the next loadMySqlClient binds again from the
    // newly chosen library.
    memset(&mySql, 0, sizeof(mySql));
    // Closing the old handle makes the next load open the newly named library rather than reuse
    // the old one.
    if (mySqlLibraryHandle) {
        dlclose(mySqlLibraryHandle);
        mySqlLibraryHandle = nullptr;
    }
}
