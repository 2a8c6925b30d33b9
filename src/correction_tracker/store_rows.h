#pragma once

// Reading the columns of a corrections row by name, each as the type the store keeps in it; a
// value of another type is an error rather than a silent conversion.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sqlite/sqlite.h"

namespace wim_dax::correction_tracker {

class RowReader {
public:
    explicit RowReader(const sqlite::Statement& statement) : statement_(statement) {}

    std::expected<std::string, std::string> text(std::string_view column) const;
    std::expected<std::optional<std::string>, std::string> optional_text(
        std::string_view column) const;
    std::expected<std::int64_t, std::string> integer(std::string_view column) const;
    std::expected<std::uint32_t, std::string> u32(std::string_view column) const;
    // A real, or an integer read as one.
    std::expected<double, std::string> real(std::string_view column) const;
    std::expected<bool, std::string> boolean(std::string_view column) const;

private:
    std::expected<int, std::string> index_of(std::string_view column,
                                             sqlite::StorageClass wanted) const;

    const sqlite::Statement& statement_;
};

// Moves a read value into `out`, or its error into `error`; lets a row read chain with ||.
template <typename T, typename U>
bool take(std::expected<T, std::string> value, U& out, std::string& error) {
    if (!value) {
        error = std::move(value.error());
        return false;
    }
    out = std::move(*value);
    return true;
}

}  // namespace wim_dax::correction_tracker
