#pragma once

// A write transaction that is rolled back unless it is committed, so that an error, an early
// return or the end of the process leaves the file as it was before.

#include "platform/sqlite/sqlite.h"

namespace wim_dax::sqlite {

class Transaction {
public:
    // Takes the write lock at once (BEGIN IMMEDIATE): a busy database is waited for before any
    // work, never at the commit.
    static Result<Transaction> begin(Connection& connection);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    Result<void> commit();

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}

    Connection* connection_ = nullptr;  // none once committed or rolled back
};

}  // namespace wim_dax::sqlite
