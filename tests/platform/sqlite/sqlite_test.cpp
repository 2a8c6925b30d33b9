/*
 * Checks the SQLite wrapper against real files: binding and reading values, the error texts it
 * passes on, and waiting for a lock held by another connection. Calls return either a value or an
 * error, and the tests read whichever they expect.
 */
#include "platform/sqlite/sqlite.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_home.h"

namespace wim_dax::sqlite {
namespace {

class SqliteTest : public ::testing::Test {
protected:
    Connection open() {
        auto connection = Connection::open(home_.root() / "test.db");
        EXPECT_TRUE(connection.has_value()) << connection.error().message;
        return std::move(*connection);
    }
    // Belongs to the fixture and so outlives the connections, which are local to the test bodies.
    test::TempHome home_;
};

TEST_F(SqliteTest, BoundValuesNeverBecomeSql) {
    auto db = open();
    ASSERT_TRUE(db.execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER, "
                                 "x REAL);")
                    .has_value());
    // Pasted into the statement, this text would close the string and drop the table; bound to ?1,
    // it is read back unchanged.
    const std::string hostile = "x'); DROP TABLE t; --";
    auto inserted = db.execute("INSERT INTO t (name, n, x) VALUES (?1, ?2, ?3)",
                               {std::string_view(hostile), std::int64_t{-7}, 0.5});
    // A failed insert becomes 0 here and cannot pass for one changed row.
    ASSERT_EQ(inserted.value_or(0), 1);
    ASSERT_TRUE(db.execute("INSERT INTO t (name, n, x) VALUES (?1, ?2, ?3)",
                           {text_or_null(std::nullopt), integer_or_null(std::nullopt),
                            boolean_or_null(true)})
                    .has_value());
    // An INTEGER PRIMARY KEY left out of the insert takes the next rowid, so the two rows get 1
    // and 2.
    EXPECT_EQ(db.last_insert_rowid(), 2);

    auto select = db.prepare("SELECT name, n, x FROM t ORDER BY id");
    ASSERT_TRUE(select.has_value());
    // step() gives true while there is a row, so with two rows the third call gives false.
    ASSERT_TRUE(select->step().value());
    EXPECT_EQ(select->column_text(*select->column_index("name")), hostile);
    EXPECT_EQ(select->column_int64(1), -7);
    EXPECT_EQ(select->column_double(2), 0.5);
    ASSERT_TRUE(select->step().value());
    EXPECT_EQ(select->column_type(0), StorageClass::Null);
    EXPECT_EQ(select->column_type(1), StorageClass::Null);
    EXPECT_EQ(select->column_type(2), StorageClass::Float);  // REAL affinity of `x`
    EXPECT_EQ(select->column_double(2), 1.0);
    EXPECT_FALSE(select->step().value());
    EXPECT_EQ(select->column_index("missing"), std::nullopt);
}

TEST_F(SqliteTest, ErrorsCarrySqliteMessages) {
    auto db = open();
    EXPECT_EQ(db.prepare("SELEC 1").error().message, "near \"SELEC\": syntax error");
    EXPECT_EQ(db.execute_batch("CREATE TABLE t (a); CREATE TABLE t (a);").error().message,
              "table t already exists");
    std::ofstream(home_.root() / "garbage.db") << std::string(512, 'g');
    auto garbage = Connection::open(home_.root() / "garbage.db");
    ASSERT_TRUE(garbage.has_value());
    EXPECT_EQ(garbage->execute_batch("PRAGMA user_version").error().message,
              "file is not a database");
    // Opening creates a missing file, as it does for test.db, but not missing folders.
    EXPECT_EQ(Connection::open(home_.root() / "no/such/folder/x.db").error().message,
              "unable to open database file (No such file or directory)");
}

TEST_F(SqliteTest, BusyWriterIsWaitedForThenReported) {
    auto first = open();
    // BEGIN IMMEDIATE takes the write lock at once, before anything is written.
    ASSERT_TRUE(first.execute_batch("CREATE TABLE t (a); BEGIN IMMEDIATE;").has_value());
    // The short timeout keeps the test quick: the insert waits about 50 ms for the lock and then
    // reports it.
    auto second = Connection::open(home_.root() / "test.db", {.busy_timeout_ms = 50});
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->execute("INSERT INTO t VALUES (1)").error().message, "database is locked");
    ASSERT_TRUE(first.execute_batch("COMMIT").has_value());
    // The same insert goes through after the commit, so the earlier failure left the connection
    // usable.
    EXPECT_EQ(second->execute("INSERT INTO t VALUES (1)").value_or(0), 1);
}

}  // namespace
}  // namespace wim_dax::sqlite
