/*
 * Reads JSON objects through a table of keys and reader functions, with the scalar readers serving
 * as the table's entries. Each scalar reader checks the kind of the next value before taking it,
 * and the optional variants wrap these readers to accept null. Errors travel back as unexpected
 * results, so the first failure ends the read. Values are stored as their members arrive, so a
 * failed read can leave the caller's record partly filled.
 */
#include "history/json_fields.h"

#include <fmt/core.h>

#include <vector>

#include "platform/json/json_text_source.h"

namespace wim_dax::history {

using json::JsonSource;
using Kind = json::JsonSource::Kind;

json::ReadResult<void> read_json_object(JsonSource& source, std::span<const JsonField> fields) {
    if (auto kind = json::expect_kind(source, Kind::Object, "a map"); !kind) {
        return kind;
    }
    // Tracks presence by field position, apart from the value read, so a member given as null
    // still counts as present.
    std::vector<bool> seen(fields.size(), false);
    auto read =
        json::for_each_member(source, [&](const std::string& key) -> json::ReadResult<void> {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].key != key) {
                    continue;
                }
                if (seen[i]) {
                    return std::unexpected(source.error(fmt::format("duplicate field `{}`", key)));
                }
                // Marked before the reader runs, so a second member with the same key meets the
                // duplicate check whatever value the first one held.
                seen[i] = true;
                return fields[i].read(source);
            }
            // An unknown member's value still has to be consumed, or the source would not stand at
            // the next member.
            return source.skip_value();
        });
    if (!read) {
        return read;
    }
    // Absence is known only once the object has ended. Fields are checked in table order, so with
    // two missing the error names the one listed first.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !seen[i]) {
            return std::unexpected(source.error(fmt::format("missing field `{}`", fields[i].key)));
        }
    }
    return {};
}

json::ReadResult<std::string> read_json_string(JsonSource& source) {
    if (auto kind = json::expect_kind(source, Kind::String, "a string"); !kind) {
        return std::unexpected(kind.error());
    }
    return source.take_string();
}

json::ReadResult<bool> read_json_bool(JsonSource& source) {
    if (auto kind = json::expect_kind(source, Kind::Bool, "a boolean"); !kind) {
        return std::unexpected(kind.error());
    }
    return source.take_bool();
}

json::ReadResult<std::uint64_t> read_json_u64(JsonSource& source) {
    if (auto kind = json::expect_kind(source, Kind::Number, "u64"); !kind) {
        return std::unexpected(kind.error());
    }
    auto number = source.take_number();
    if (!number) {
        return std::unexpected(number.error());
    }
    // A number of another type is refused, not converted, so a value such as 1.5 is reported as
    // invalid.
    if (number->type != json::JsonNumber::Type::Unsigned) {
        return std::unexpected(source.error(
            fmt::format("invalid value: {}, expected u64", json::describe_number(*number))));
    }
    return number->unsigned_value;
}

namespace {

// Peeking leaves the value in place, so a non-null value reaches the wrapped reader untouched.
// Null is consumed here and becomes an empty optional, while a value of the wrong kind remains an
// error.
template <typename Reader>
auto read_optional(JsonSource& source, Reader reader)
    -> json::ReadResult<std::optional<typename decltype(reader(source))::value_type>> {
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind == Kind::Null) {
        if (auto taken = source.take_null(); !taken) {
            return std::unexpected(taken.error());
        }
        return std::nullopt;
    }
    auto value = reader(source);
    if (!value) {
        return std::unexpected(value.error());
    }
    return std::move(*value);
}

}  // namespace

json::ReadResult<std::optional<std::string>> read_json_optional_string(JsonSource& source) {
    return read_optional(source, read_json_string);
}

json::ReadResult<std::optional<bool>> read_json_optional_bool(JsonSource& source) {
    return read_optional(source, read_json_bool);
}

json::ReadResult<std::optional<std::uint64_t>> read_json_optional_u64(JsonSource& source) {
    return read_optional(source, read_json_u64);
}

json::ReadResult<float> read_json_f32(JsonSource& source) {
    const auto number = json::read_number(source, "f32");
    if (!number) {
        return std::unexpected(number.error());
    }
    return static_cast<float>(*number);
}

json::ReadResult<std::optional<float>> read_json_optional_f32(JsonSource& source) {
    return read_optional(source, read_json_f32);
}

json::ReadResult<void> read_json_text(
    std::string_view text, const std::function<json::ReadResult<void>(JsonSource&)>& read) {
    json::JsonTextSource source(text);
    if (auto done = read(source); !done) {
        return done;
    }
    // Checked after a successful read, so a complete object followed by further text is still an
    // error.
    return source.finish();
}

}  // namespace wim_dax::history
