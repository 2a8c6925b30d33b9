/*
 * Reads a column of the current row by name and returns either its value or an error text that
 * names the column. The checks sit in index_of(), which finds the column and compares the storage
 * class of its value; u32() and boolean() add their own step on top of integer(). Two readers look
 * at the class beforehand to let one more through: optional_text() accepts Null and real() accepts
 * Integer. The reader keeps only a reference, so the statement must outlive it.
 */
#include "correction_tracker/store_rows.h"

#include <limits>

#include <fmt/core.h>

namespace wim_dax::correction_tracker {
namespace {

using sqlite::StorageClass;

// These names appear in error texts, where Float is called Real. Null leaves the switch and shares
// the final return.
std::string_view type_name(StorageClass type) {
    switch (type) {
        case StorageClass::Integer:
            return "Integer";
        case StorageClass::Float:
            return "Real";
        case StorageClass::Text:
            return "Text";
        case StorageClass::Blob:
            return "Blob";
        case StorageClass::Null:
            break;
    }
    return "Null";
}

}  // namespace

// SQLite types each value and not the column, so the class is checked for every read. A number
// found in a text column at index 1 gives "Invalid column type Integer at index: 1, name:
// original".
std::expected<int, std::string> RowReader::index_of(std::string_view column,
                                                    StorageClass wanted) const {
    const auto index = statement_.column_index(column);
    if (!index) {
        return std::unexpected(fmt::format("Invalid column name: {}", column));
    }
    const StorageClass type = statement_.column_type(*index);
    if (type != wanted) {
        return std::unexpected(fmt::format("Invalid column type {} at index: {}, name: {}",
                                           type_name(type), *index, column));
    }
    return *index;
}

std::expected<std::string, std::string> RowReader::text(std::string_view column) const {
    const auto index = index_of(column, StorageClass::Text);
    if (!index) {
        return std::unexpected(index.error());
    }
    return statement_.column_text(*index);
}

std::expected<std::optional<std::string>, std::string> RowReader::optional_text(
    std::string_view column) const {
    const auto index = statement_.column_index(column);
    // An unknown column is not taken for Null: it falls through to text(), which reports the name.
    if (index && statement_.column_type(*index) == StorageClass::Null) {
        return std::nullopt;
    }
    return text(column);
}

std::expected<std::int64_t, std::string> RowReader::integer(std::string_view column) const {
    const auto index = index_of(column, StorageClass::Integer);
    if (!index) {
        return std::unexpected(index.error());
    }
    return statement_.column_int64(*index);
}

std::expected<std::uint32_t, std::string> RowReader::u32(std::string_view column) const {
    const auto value = integer(column);
    if (!value) {
        return std::unexpected(value.error());
    }
    // Checked before the cast, which would wrap silently: 4294967296 would become 0, and -1 would
    // become 4294967295.
    if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(fmt::format("Integer {} out of range at column {}", *value, column));
    }
    return static_cast<std::uint32_t>(*value);
}

std::expected<double, std::string> RowReader::real(std::string_view column) const {
    const auto index = statement_.column_index(column);
    // An integer 1 is read as 1.0. A missing column or another class goes on to index_of() for its
    // error.
    if (index && statement_.column_type(*index) == StorageClass::Integer) {
        return static_cast<double>(statement_.column_int64(*index));
    }
    const auto real_index = index_of(column, StorageClass::Float);
    if (!real_index) {
        return std::unexpected(real_index.error());
    }
    return statement_.column_double(*real_index);
}

std::expected<bool, std::string> RowReader::boolean(std::string_view column) const {
    const auto value = integer(column);
    if (!value) {
        return std::unexpected(value.error());
    }
    // Every value but 0 is true, so 2 is true as well; Null has already failed in integer().
    return *value != 0;
}

}  // namespace wim_dax::correction_tracker
