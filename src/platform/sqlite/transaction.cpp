#include "platform/sqlite/transaction.h"

#include <utility>

namespace wim_dax::sqlite {

Result<Transaction> Transaction::begin(Connection& connection) {
    if (auto begun = connection.execute_batch("BEGIN IMMEDIATE"); !begun) {
        return std::unexpected(begun.error());
    }
    return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
    if (connection_ != nullptr) {
        // SQLite may have rolled back already after a full disk or an I/O error.
        (void)connection_->execute_batch("ROLLBACK");
    }
}

Result<void> Transaction::commit() {
    auto committed = connection_->execute_batch("COMMIT");
    if (committed) {
        connection_ = nullptr;
    }
    return committed;
}

}  // namespace wim_dax::sqlite
