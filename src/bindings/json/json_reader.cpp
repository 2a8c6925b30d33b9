/*
 * Reads scalars and words the errors for the reader templates, which call these plain functions so
 * that the code is not repeated for every type. Each read checks the kind of the next value before
 * taking it and hands on the source's error if either step fails. Errors found here are wrapped by
 * the source through error or invalid_type.
 */
#include "bindings/json/json_reader.h"

#include <fmt/core.h>

#include "platform/file_access/caller_files.h"

namespace wim_dax::bindings::json_read {

using Kind = JsonSource::Kind;

Done read_bool(JsonSource& source, bool& out) {
    if (auto kind = json::expect_kind(source, Kind::Bool, "a boolean"); !kind) {
        return kind;
    }
    auto value = source.take_bool();
    if (!value) {
        return std::unexpected(value.error());
    }
    out = *value;
    return {};
}

Done read_string(JsonSource& source, std::string& out) {
    if (auto kind = json::expect_kind(source, Kind::String, "a string"); !kind) {
        return kind;
    }
    auto value = source.take_string();
    if (!value) {
        return std::unexpected(value.error());
    }
    out = std::move(*value);
    return {};
}

Done read_path(JsonSource& source, std::filesystem::path& out) {
    if (auto kind = json::expect_kind(source, Kind::String, "path string"); !kind) {
        return kind;
    }
    auto value = source.take_string();
    if (!value) {
        return std::unexpected(value.error());
    }
    // A JSON string may hold an escaped NUL, while system calls take a path as a C string that
    // ends at the first one, so such text is refused before it becomes a path.
    if (auto whole = file_access::check_no_nul(*value); !whole) {
        return std::unexpected(source.error(whole.error()));
    }
    out = std::filesystem::path(std::move(*value));
    return {};
}

Done read_float(JsonSource& source, std::string_view expected, json::JsonNumber& out) {
    if (auto kind = json::expect_kind(source, Kind::Number, expected); !kind) {
        return kind;
    }
    auto number = source.take_number();
    if (!number) {
        return std::unexpected(number.error());
    }
    out = *number;
    return {};
}

// Takes a number and checks it by the form in which it was parsed. For a u8 (min 0, max 255), 256
// fails as an invalid value, -1 fails because it lies below min, and 1.5 fails as an invalid type.
Done read_integer(JsonSource& source, std::int64_t min, std::uint64_t max,
                  std::string_view expected, json::JsonNumber& out) {
    if (auto kind = json::expect_kind(source, Kind::Number, expected); !kind) {
        return kind;
    }
    auto number = source.take_number();
    if (!number) {
        return std::unexpected(number.error());
    }
    const auto fail = [&](std::string_view what) {
        return std::unexpected(source.error(fmt::format("invalid {}: {}, expected {}", what,
                                                        json::describe_number(*number), expected)));
    };
    // Set before the range check, so after a failure `out` may hold the rejected number; read_int
    // converts it only on success.
    out = *number;
    switch (number->type) {
        case json::JsonNumber::Type::Unsigned:
            // No test against min is needed: read_int passes the lowest value of an integer type,
            // which is never above zero.
            return number->unsigned_value > max ? fail("value") : Done{};
        case json::JsonNumber::Type::Signed:
            // A value built in code may hold a positive number as signed.
            if (number->signed_value < min ||
                (number->signed_value > 0 &&
                 static_cast<std::uint64_t>(number->signed_value) > max)) {
                return fail("value");
            }
            return {};
        case json::JsonNumber::Type::Float:
            break;
    }
    // Only the Float case gets here; a fraction is never rounded to fit an integer.
    return fail("type");
}

Done duplicate_field(JsonSource& source, std::string_view key) {
    return std::unexpected(source.error(fmt::format("duplicate field `{}`", key)));
}

Done missing_field(JsonSource& source, std::string_view key) {
    return std::unexpected(source.error(fmt::format("missing field `{}`", key)));
}

// Reports an array that ran out before a field that must be present. With length 1 and count 3 the
// message reads "invalid length 1, expected struct ... with 3 elements". The outcome of end_array
// is dropped because the length error is returned either way.
Done short_array(JsonSource& source, std::size_t length, std::string_view record,
                 std::size_t count) {
    (void)source.end_array();
    return std::unexpected(
        source.error(fmt::format("invalid length {}, expected struct {} with {} element{}", length,
                                 record, count, count == 1 ? "" : "s")));
}

Done not_a_record(JsonSource& source, std::string_view record) {
    return std::unexpected(source.invalid_type(fmt::format("struct {}", record)));
}

}  // namespace wim_dax::bindings::json_read
