/*
 * Wraps SQLite's C handles in owners that finalize or close them on destruction, and turns its
 * result codes into Result values. Connection::open makes the handle, prepare compiles a Statement
 * on it, and execute and query_row chain prepare, bind and step, stopping at the first error. A
 * Statement also keeps the connection's handle, because SQLite stores error details there. Error
 * texts are copied out at once, since the next call on the same connection may replace them.
 */
#include "platform/sqlite/sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/posix/system_error.h"

namespace wim_dax::sqlite {
namespace {

// SQLite's sentence for a file it could not open, read or write leaves out why: the system's
// reason follows it, as in "unable to open database file (Permission denied)".
Error error_of(sqlite3* db, int code) {
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    Error error{code, message != nullptr ? message : sqlite3_errstr(code)};
    // Extended codes carry the primary one in their low byte: 266, a read error, is 10 + 256, and
    // masking gives 10, SQLITE_IOERR.
    const int primary = code & 0xff;
    const bool from_the_file =
        primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_FULL;
    if (db != nullptr && from_the_file) {
        if (const int system = sqlite3_system_errno(db); system != 0) {
            error.message += " (" + posix::system_error_text(system) + ")";
        }
    }
    return error;
}

}  // namespace

// The Value only views the string inside the optional, so that string must stay alive and
// unchanged until it is bound.
Value text_or_null(const std::optional<std::string>& text) {
    if (!text) {
        return nullptr;
    }
    return std::string_view(*text);
}

Value integer_or_null(const std::optional<std::int64_t>& value) {
    if (!value) {
        return nullptr;
    }
    return *value;
}

Value boolean_or_null(const std::optional<bool>& value) {
    if (!value) {
        return nullptr;
    }
    // Value has no boolean alternative, so true is bound as the integer 1 and false as 0.
    return std::int64_t{*value ? 1 : 0};
}

// The source is left with a null statement, which its destructor may finalize without effect.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = other.db_;
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Error Statement::last_error() const {
    return error_of(db_, sqlite3_errcode(db_));
}

// Parameter indexes start at 1; SQLite answers an index outside the statement's parameters with an
// error.
Result<void> Statement::bind(int index, const Value& value) {
    int code = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        code = sqlite3_bind_null(statement_, index);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        code = sqlite3_bind_int64(statement_, index, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        code = sqlite3_bind_double(statement_, index, *real);
    } else {
        const auto text = std::get<std::string_view>(value);
        // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the viewed string may go
        // away before the statement is stepped. The explicit size means it needs no terminating
        // zero.
        code = sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    if (code != SQLITE_OK) {
        return std::unexpected(error_of(db_, code));
    }
    return {};
}

// A failure stops the loop and leaves the earlier parameters bound.
Result<void> Statement::bind_all(std::initializer_list<Value> values) {
    int index = 1;
    for (const auto& value : values) {
        if (auto bound = bind(index++, value); !bound) {
            return bound;
        }
    }
    return {};
}

Result<bool> Statement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code == SQLITE_DONE) {
        return false;
    }
    return std::unexpected(last_error());
}

// Rows that do appear are stepped over and discarded; the loop ends at SQLITE_DONE or at the first
// error.
Result<void> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) {
            return std::unexpected(row.error());
        }
        if (!*row) {
            return {};
        }
    }
}

Result<void> Statement::reset() {
    // This returns the error of the last failed step again, so an error here does not mean that
    // the reset itself failed. SQLite's reset keeps the bindings, hence the separate clearing,
    // which happens in both cases.
    const int code = sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    if (code != SQLITE_OK) {
        return std::unexpected(error_of(db_, code));
    }
    return {};
}

int Statement::column_count() const {
    return sqlite3_column_count(statement_);
}

// Compares names exactly, including case; when two columns share a name, the leftmost is found.
std::optional<int> Statement::column_index(std::string_view name) const {
    const int count = column_count();
    for (int i = 0; i < count; ++i) {
        const char* column = sqlite3_column_name(statement_, i);
        if (column != nullptr && name == column) {
            return i;
        }
    }
    return std::nullopt;
}

// Ask for the type before reading the column as text: a read may convert the value, after which
// SQLite no longer defines the type it reports.
StorageClass Statement::column_type(int index) const {
    switch (sqlite3_column_type(statement_, index)) {
        case SQLITE_INTEGER:
            return StorageClass::Integer;
        case SQLITE_FLOAT:
            return StorageClass::Float;
        case SQLITE_TEXT:
            return StorageClass::Text;
        case SQLITE_BLOB:
            return StorageClass::Blob;
        default:
            return StorageClass::Null;
    }
}

std::int64_t Statement::column_int64(int index) const {
    return sqlite3_column_int64(statement_, index);
}

double Statement::column_double(int index) const {
    return sqlite3_column_double(statement_, index);
}

std::string Statement::column_text(int index) const {
    return std::string(column_text_view(index));
}

// SQL NULL gives an empty view, so only column_type tells it from an empty text.
std::string_view Statement::column_text_view(int index) const {
    const auto* text = sqlite3_column_text(statement_, index);
    if (text == nullptr) {
        return {};
    }
    // The size is read after the text, because fetching the text may convert the value and change
    // its length. It also keeps zero bytes inside the text.
    const int size = sqlite3_column_bytes(statement_, index);
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

namespace {

// The database file, made or already there, for its owner alone; SQLite gives its journal files
// the same mode. Where the file cannot be opened, SQLite's own open tells why.
void keep_file_private(const std::filesystem::path& path) {
    // The mode given to open counts only for a file it creates; the fchmod covers one that already
    // existed with wider permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)::fchmod(fd, 0600);
        ::close(fd);
    }
}

}  // namespace

Result<Connection> Connection::open(const std::filesystem::path& path, OpenOptions options) {
    keep_file_private(path);
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use it at
    // the same time. EXRESCODE gives the extended codes that error_of masks.
    const int code = sqlite3_open_v2(
        path.c_str(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    // Ownership is taken before the code is checked, because SQLite usually hands out a handle
    // even when opening fails, and that handle must be closed too.
    Connection connection(db);
    if (code != SQLITE_OK) {
        return std::unexpected(error_of(db, code));
    }
    // A locked database is retried for this long before a call fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db, options.busy_timeout_ms);
    return connection;
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    // The v2 close waits for statements still open: SQLite frees the connection when the last one
    // is finalized, so a Statement may be destroyed after its Connection.
    sqlite3_close_v2(db_);
}

Error Connection::last_error() const {
    return error_of(db_, sqlite3_errcode(db_));
}

// Execution stops at the first failing statement. Those before it keep their effect unless the
// batch or the caller has opened a transaction.
Result<void> Connection::execute_batch(const std::string& sql) {
    char* message = nullptr;
    const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (code == SQLITE_OK) {
        return {};
    }
    Error error{code, message != nullptr ? message : sqlite3_errstr(code)};
    // SQLite allocated the message, so it is freed here, after Error has copied it; freeing null
    // does nothing.
    sqlite3_free(message);
    return std::unexpected(std::move(error));
}

// Only the first statement in the text is compiled, and anything behind it is ignored without an
// error.
Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const int code =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::unexpected(error_of(db_, code));
    }
    return Statement(db_, statement);
}

Result<std::int64_t> Connection::execute(std::string_view sql,
                                         std::initializer_list<Value> values) {
    auto statement = prepare(sql);
    if (!statement) {
        return std::unexpected(statement.error());
    }
    if (auto bound = statement->bind_all(values); !bound) {
        return std::unexpected(bound.error());
    }
    if (auto ran = statement->run(); !ran) {
        return std::unexpected(ran.error());
    }
    return changes();
}

Result<std::optional<Statement>> Connection::query_row(std::string_view sql,
                                                       std::initializer_list<Value> values) {
    auto statement = prepare(sql);
    if (!statement) {
        return std::unexpected(statement.error());
    }
    if (auto bound = statement->bind_all(values); !bound) {
        return std::unexpected(bound.error());
    }
    auto row = statement->step();
    if (!row) {
        return std::unexpected(row.error());
    }
    if (!*row) {
        return std::optional<Statement>();
    }
    // The statement already stands on its first row, so its columns can be read directly; another
    // step moves on to the second row.
    return std::optional<Statement>(std::move(*statement));
}

std::int64_t Connection::last_insert_rowid() const {
    return sqlite3_last_insert_rowid(db_);
}

// Counts the latest completed INSERT, UPDATE or DELETE; other statements, such as CREATE TABLE,
// leave the earlier count in place.
std::int64_t Connection::changes() const {
    return sqlite3_changes64(db_);
}

}  // namespace wim_dax::sqlite
