#pragma once

// SQLite connections and prepared statements as move-only owners. Values only ever reach a
// statement as bound parameters; SQL text is always a constant of the caller.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace wim_dax::sqlite {

// SQLite's own message for the failure ("database is locked", "file is not a database").
struct Error {
    int code = 0;
    std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

enum class StorageClass { Integer, Float, Text, Blob, Null };

// One bound parameter: NULL, an integer, a float or a text.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string_view>;

Value text_or_null(const std::optional<std::string>& text);
Value integer_or_null(const std::optional<std::int64_t>& value);
Value boolean_or_null(const std::optional<bool>& value);

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    // Binds ?1, ?2, ... in order.
    Result<void> bind_all(std::initializer_list<Value> values);
    Result<void> bind(int index, const Value& value);

    // True while a row is ready, false once the statement is done.
    Result<bool> step();
    // Steps to the end, for statements that give no rows.
    Result<void> run();
    // Makes the statement ready to run again with new bindings.
    Result<void> reset();

    int column_count() const;
    std::optional<int> column_index(std::string_view name) const;
    StorageClass column_type(int index) const;
    std::int64_t column_int64(int index) const;
    double column_double(int index) const;
    std::string column_text(int index) const;
    // The text of the current row, valid until the next step or reset.
    std::string_view column_text_view(int index) const;

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    Error last_error() const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

struct OpenOptions {
    int busy_timeout_ms = 5000;
};

class Connection {
public:
    // Read-write, created when missing; the file is made readable and writable by its owner
    // alone.
    static Result<Connection> open(const std::filesystem::path& path, OpenOptions options = {});

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    ~Connection();

    // Runs statements without parameters, one after the other.
    Result<void> execute_batch(const std::string& sql);
    Result<Statement> prepare(std::string_view sql);
    // Prepares, binds and runs a statement that gives no rows; answers the rows it changed.
    Result<std::int64_t> execute(std::string_view sql, std::initializer_list<Value> values = {});
    // Prepares, binds and steps once: the statement on its first row, or none without rows.
    Result<std::optional<Statement>> query_row(std::string_view sql,
                                               std::initializer_list<Value> values = {});

    std::int64_t last_insert_rowid() const;
    std::int64_t changes() const;

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    Error last_error() const;

    sqlite3* db_ = nullptr;
};

}  // namespace wim_dax::sqlite
