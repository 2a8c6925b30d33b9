#include "http_api/body_fields.h"

#include <limits>

#include "history/json_fields.h"

namespace wim_dax::http_api {

using Kind = json::JsonSource::Kind;

json::ReadResult<std::int64_t> read_json_i64(json::JsonSource& source) {
    if (auto kind = json::expect_kind(source, Kind::Number, "i64"); !kind) {
        return std::unexpected(kind.error());
    }
    auto number = source.take_number();
    if (!number) {
        return std::unexpected(number.error());
    }
    using Type = json::JsonNumber::Type;
    if (number->type == Type::Signed) {
        return number->signed_value;
    }
    if (number->type == Type::Unsigned &&
        number->unsigned_value <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(number->unsigned_value);
    }
    return std::unexpected(
        source.error("invalid value: " + json::describe_number(*number) + ", expected i64"));
}

json::ReadResult<std::vector<std::string>> read_json_string_list(json::JsonSource& source) {
    if (auto kind = json::expect_kind(source, Kind::Array, "a sequence"); !kind) {
        return std::unexpected(kind.error());
    }
    if (auto begun = source.begin_array(); !begun) {
        return std::unexpected(begun.error());
    }
    std::vector<std::string> items;
    for (;;) {
        auto more = source.next_element();
        if (!more) {
            return std::unexpected(more.error());
        }
        if (!*more) {
            break;
        }
        auto item = history::read_json_string(source);
        if (!item) {
            return std::unexpected(item.error());
        }
        items.push_back(std::move(*item));
    }
    if (auto ended = source.end_array(); !ended) {
        return std::unexpected(ended.error());
    }
    return items;
}

}  // namespace wim_dax::http_api
