// Binding the database client library at run time.
#include "platform/mysql_binding.h"

#include <gtest/gtest.h>

#include <climits>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

std::string fakeClient(const char *variant)
{
    return std::string(FAKE_CLIENT_DIR) + "/libfake_mysql_" + variant + ".so";
}

class MySqlBinding : public testing::Test {
protected:
    void TearDown() override { setMySqlClientLibrary(nullptr); }
};

TEST_F(MySqlBinding, RealClientLibraryBinds)
{
    setMySqlClientLibrary(nullptr);
    ASSERT_EQ(loadMySqlClient(), 1);
    EXPECT_NE(mySqlLibraryHandle, nullptr);
    ASSERT_NE(mySql.mysql_init, nullptr);
    ASSERT_NE(mySql.mysql_real_connect, nullptr);
    EXPECT_NE(mySql.mysql_num_rows, nullptr);
    EXPECT_NE(mySql.mysql_options, nullptr);
    // The bound functions are the library's own: a handle can be made and
    // closed without any server.
    MYSQL *connection = mySql.mysql_init(nullptr);
    ASSERT_NE(connection, nullptr);
    mySql.mysql_close(connection);
    // The library's global state, made by mysql_init, is the test's to end.
    auto libraryEnd = reinterpret_cast<void (*)(void)>(dlsym(mySqlLibraryHandle, "mysql_server_end"));
    ASSERT_NE(libraryEnd, nullptr);
    libraryEnd();
    EXPECT_EQ(loadMySqlClient(), 1);
    freeMySqlClient();
    EXPECT_NE(mySqlLibraryHandle, nullptr);
}

TEST_F(MySqlBinding, LibraryLackingAFunctionFailsCleanly)
{
    setMySqlClientLibrary(fakeClient("no_real_connect").c_str());
    EXPECT_EQ(loadMySqlClient(), 0);
    EXPECT_NE(mySqlLibraryHandle, nullptr);
    EXPECT_NE(mySql.mysql_close, nullptr);
    EXPECT_NE(mySql.mysql_init, nullptr);
    EXPECT_EQ(mySql.mysql_real_connect, nullptr);
    EXPECT_EQ(loadMySqlClient(), 0);

    // Lacking only a function the game never calls still fails, and the
    // functions after it stay unbound.
    setMySqlClientLibrary(fakeClient("no_num_rows").c_str());
    EXPECT_EQ(loadMySqlClient(), 0);
    EXPECT_NE(mySql.mysql_fetch_row, nullptr);
    EXPECT_EQ(mySql.mysql_num_rows, nullptr);
    EXPECT_EQ(mySql.mysql_num_fields, nullptr);

    // Without the options call no timeout could be set: not used.
    setMySqlClientLibrary(fakeClient("no_options").c_str());
    EXPECT_EQ(loadMySqlClient(), 0);
    EXPECT_NE(mySql.mysql_real_connect, nullptr);
    EXPECT_EQ(mySql.mysql_options, nullptr);

    setMySqlClientLibrary(fakeClient("complete").c_str());
    EXPECT_EQ(loadMySqlClient(), 1);
}

TEST_F(MySqlBinding, NeverFromTheCurrentDirectory)
{
    char oldDir[PATH_MAX];
    ASSERT_NE(getcwd(oldDir, sizeof(oldDir)), nullptr);
    ASSERT_EQ(chdir(FAKE_CLIENT_DIR), 0);
    setMySqlClientLibrary(fakeClient("complete").c_str());
    EXPECT_EQ(loadMySqlClient(), 0);
    EXPECT_EQ(mySqlLibraryHandle, nullptr);
    setMySqlClientLibrary("./libfake_mysql_complete.so");
    EXPECT_EQ(loadMySqlClient(), 0);
    setMySqlClientLibrary("libfake_mysql_complete.so");
    EXPECT_EQ(loadMySqlClient(), 0);
    EXPECT_EQ(mySqlLibraryHandle, nullptr);
    ASSERT_EQ(chdir(oldDir), 0);

    setMySqlClientLibrary("libno_such_client.so.9");
    EXPECT_EQ(loadMySqlClient(), 0);
    EXPECT_EQ(mySqlLibraryHandle, nullptr);
}

} // namespace
