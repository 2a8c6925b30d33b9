/*
 * Checks against a real database file that a Transaction keeps its writes only through a
 * successful commit, and where a second connection's lock stops it. The fixture creates the table
 * once through its writer, the cases begin transactions on that same connection, and rows are
 * counted through a freshly opened one. The count therefore shows what reached the file, not what
 * the writer alone can see.
 */
#include "platform/sqlite/transaction.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace wim_dax::sqlite {
namespace {

class SqliteTransaction : public ::testing::Test {
protected:
    SqliteTransaction() {
        EXPECT_TRUE(writer_.execute_batch("CREATE TABLE t (a INTEGER)").has_value());
    }

    Connection open(int busy_timeout_ms = 5000) {
        auto connection = Connection::open(home_.root() / "test.db", {busy_timeout_ms});
        EXPECT_TRUE(connection.has_value()) << connection.error().message;
        return std::move(*connection);
    }
    std::int64_t rows() { return (*open().query_row("SELECT COUNT(*) FROM t"))->column_int64(0); }

    // Declared before the writer, whose initializer already opens a file below this directory;
    // members are built in declaration order.
    test::TempHome home_;
    // The short wait makes the cases that meet a lock give up after about 50 ms instead of the
    // default 5000.
    Connection writer_ = open(50);
};

TEST_F(SqliteTransaction, OnlyACommitKeepsTheWrites) {
    {
        auto dropped = Transaction::begin(writer_);
        ASSERT_TRUE(dropped.has_value()) << dropped.error().message;
        ASSERT_TRUE(writer_.execute("INSERT INTO t VALUES (1)").has_value());
    }
    EXPECT_EQ(rows(), 0);

    // Beginning again on the same connection also shows that the dropped transaction was closed,
    // as SQLite refuses a BEGIN inside another.
    auto committed = Transaction::begin(writer_);
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
    ASSERT_TRUE(writer_.execute("INSERT INTO t VALUES (2)").has_value());
    ASSERT_TRUE(committed->commit().has_value());
    EXPECT_EQ(rows(), 1);
}

TEST_F(SqliteTransaction, ARefusedCommitIsRolledBackAndTheConnectionStaysUsable) {
    auto reader = open();
    // A plain BEGIN locks nothing; the SELECT takes the shared lock, which then lasts until this
    // connection's COMMIT.
    ASSERT_TRUE(reader.execute_batch("BEGIN; SELECT COUNT(*) FROM t;").has_value());
    {
        auto transaction = Transaction::begin(writer_);
        ASSERT_TRUE(transaction.has_value()) << transaction.error().message;
        ASSERT_TRUE(writer_.execute("INSERT INTO t VALUES (1)").has_value());
        // The reader holds the file, so the commit cannot take it.
        EXPECT_EQ(transaction->commit().error().message, "database is locked");
    }
    ASSERT_TRUE(reader.execute_batch("COMMIT").has_value());
    EXPECT_EQ(rows(), 0);
    auto again = Transaction::begin(writer_);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    ASSERT_TRUE(again->commit().has_value());
}

TEST_F(SqliteTransaction, AnotherWriterIsMetAtTheBeginNotAtTheCommit) {
    auto other = open();
    ASSERT_TRUE(other.execute_batch("BEGIN IMMEDIATE").has_value());
    // The refusal here shows that begin asks for the write lock at once: a deferred BEGIN would
    // succeed and fail only later.
    const auto refused = Transaction::begin(writer_);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "database is locked");
    ASSERT_TRUE(other.execute_batch("COMMIT").has_value());
    EXPECT_TRUE(Transaction::begin(writer_).has_value());
}

}  // namespace
}  // namespace wim_dax::sqlite
