/*
 * Reads single JSON values from a JsonSource and passes failures back as errors instead of
 * throwing. The readers look at the kind of the next value before taking it, so a mismatch is
 * reported by what was expected.
 */
#include "models/json_reading.h"

namespace wim_dax::models {

ReadResult<std::string> read_json_string(JsonSource& source) {
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind != JsonSource::Kind::String) {
        return std::unexpected(source.invalid_type("a string"));
    }
    return source.take_string();
}

ReadResult<bool> read_json_bool(JsonSource& source) {
    if (auto kind = json::expect_kind(source, JsonSource::Kind::Bool, "a boolean"); !kind) {
        return std::unexpected(kind.error());
    }
    return source.take_bool();
}

ReadResult<double> read_json_f64(JsonSource& source) {
    return json::read_number(source, "f64");
}

ReadResult<void> require_json_fields(
    JsonSource& source, std::initializer_list<std::pair<bool, std::string_view>> fields) {
    // The first absent field in list order is the one reported, so the caller's order decides the
    // message when several are missing.
    for (const auto& [present, name] : fields) {
        if (!present) {
            return std::unexpected(source.error(fmt::format("missing field `{}`", name)));
        }
    }
    return {};
}

namespace {

ReadResult<std::uint64_t> read_json_u64(JsonSource& source) {
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind != JsonSource::Kind::Number) {
        return std::unexpected(source.invalid_type("u64"));
    }
    auto number = source.take_number();
    if (!number) {
        return std::unexpected(number.error());
    }
    // A number of the right kind can still be unfit: 1.5 is a JSON number but not an unsigned
    // integer, and is refused, not rounded.
    if (number->type != json::JsonNumber::Type::Unsigned) {
        return std::unexpected(source.error(
            fmt::format("invalid value: {}, expected u64", json::describe_number(*number))));
    }
    return number->unsigned_value;
}

}  // namespace

// Null gives an empty optional, while 0 gives one holding 0, so callers can tell them apart.
ReadResult<std::optional<std::uint64_t>> read_json_optional_u64(JsonSource& source) {
    return read_json_nullable(source, read_json_u64);
}

}  // namespace wim_dax::models
