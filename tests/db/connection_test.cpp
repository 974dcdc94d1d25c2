/*
 * Tests db::Connection: opening a local fresh database file, replacing it with another, closing,
 * and the text of open failures. A fixture repeats the checks against a test server reached over
 * TCP. That fixture is skipped unless the test script's environment variables are set.
 */
#include "db/connection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "db/error.h"
#include "db/query.h"
#include "support/fresh_db.h"

namespace {

using testing_support::FreshDatabase;

// Returns the failure's message, or "opened" if open succeeded, and checks that each failure
// leaves the connection closed.
std::string failureOf(const db::ConnectionParams& p) {
    db::Connection conn;
    try {
        conn.open(p);
    } catch (const db::Error& e) {
        EXPECT_FALSE(conn.connected());
        return e.what();
    }
    return "opened";
}

TEST(Connection, LocalOpensTheFileInProcessAndReopensAnother) {
    FreshDatabase a, b;
    db::Connection conn;
    conn.open(a.params());
    EXPECT_TRUE(conn.connected());
    db::Query(conn, "insert into loja (cdloja, fantasia) values ('001', 'A')").execSql();
    conn.open(b.params());  // a second login replaces the first database
    db::Query q(conn, "select count(*) from loja");
    q.open();
    // b is a fresh database, so the row inserted into a is absent.
    EXPECT_EQ(q.fieldByName("COUNT").asInteger(), 0);
    conn.close();
    EXPECT_FALSE(conn.connected());
    // A query on a closed connection throws db::Error.
    EXPECT_THROW(db::Query(conn, "select 1 from rdb$database").open(), db::Error);
}

TEST(Connection, FailuresSayWhatWentWrong) {
    FreshDatabase store;
    db::ConnectionParams missing = store.params();
    missing.database = "/nao/existe/dados/estoque.fdb";
    db::ConnectionParams unknownProtocol = store.params();
    unknownProtocol.protocol = "NetBEUI";
    db::ConnectionParams noServer = store.params();
    noServer.protocol = "TCPIP";
    noServer.server = "127.0.0.1";
    noServer.port = "1";  // nothing listens there

    // Each message must name what was wrong: the path, the protocol or the server address.
    EXPECT_NE(failureOf(missing).find("/nao/existe/dados/estoque.fdb"), std::string::npos);
    EXPECT_NE(failureOf(unknownProtocol).find("NetBEUI"), std::string::npos);
    EXPECT_NE(failureOf(noServer).find("127.0.0.1"), std::string::npos);
}

// A Firebird server that the test script starts on 127.0.0.1 (scripts/firebird-test-server).
class ServerConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* port = std::getenv("FB_TEST_PORT");
        const char* dir = std::getenv("FB_TEST_DIR");
        // Without the port and folder the test is skipped, and SetUp returns before filling
        // params.
        if (!port || !dir) GTEST_SKIP() << "no test server: run the tests with scripts/test";
        // The fresh database is copied into the server's folder under the test's own name, so
        // tests never share a file.
        std::filesystem::copy_file(store.path(), std::filesystem::path(dir) / name(),
                                   std::filesystem::copy_options::overwrite_existing);
        params.protocol = "TCPIP";
        params.server = std::getenv("FB_TEST_SERVER");
        params.port = port;
        params.database = (std::filesystem::path(dir) / name()).string();
        params.user = std::getenv("FB_TEST_USER");
        params.password = std::getenv("FB_TEST_PASSWORD");
    }
    void TearDown() override {
        // database stays empty when SetUp skipped, so no file is removed in that case.
        if (!params.database.empty()) std::filesystem::remove(params.database);
    }
    static std::string name() {
        return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               ".fdb";
    }

    FreshDatabase store;
    db::ConnectionParams params;
};

TEST_F(ServerConnection, RunsStatementsOverTcp) {
    db::Connection conn;
    conn.open(params);
    // Uses a named parameter and a returning clause, whose value is read like a field after
    // execSql.
    db::Query ins(conn, "insert into cidade (cidade, estado) values (:c, 'SP') returning codcid");
    ins.setParam("c", "SÃO PAULO");
    ins.execSql();
    EXPECT_GT(ins.fieldByName("CODCID").asInteger(), 0);
    db::Query q(conn, "select cidade from cidade");
    q.open();
    EXPECT_EQ(q.fieldByName("CIDADE").asString(), "SÃO PAULO");
}

TEST_F(ServerConnection, WrongPasswordIsRefused) {
    params.password = "not-the-password";
    EXPECT_NE(failureOf(params).find("user name and password"), std::string::npos);
}

}  // namespace
