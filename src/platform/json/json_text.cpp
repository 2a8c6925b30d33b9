#include "platform/json/json_text.h"

#include <set>

#include "platform/json/json_text_source.h"

namespace wim_dax::json {
namespace {

using Kind = JsonSource::Kind;

enum class Keys { LastWins, Unique };

ReadResult<nlohmann::json> read_tree(JsonSource& source, Keys keys);

ReadResult<nlohmann::json> read_scalar(JsonSource& source, Kind kind) {
    switch (kind) {
        case Kind::Null:
            if (auto null = source.take_null(); !null) {
                return std::unexpected(null.error());
            }
            return nlohmann::json();
        case Kind::Bool: {
            auto value = source.take_bool();
            if (!value) {
                return std::unexpected(value.error());
            }
            return nlohmann::json(*value);
        }
        case Kind::Number: {
            auto number = source.take_number();
            if (!number) {
                return std::unexpected(number.error());
            }
            if (number->type == JsonNumber::Type::Unsigned) {
                return nlohmann::json(number->unsigned_value);
            }
            if (number->type == JsonNumber::Type::Signed) {
                return nlohmann::json(number->signed_value);
            }
            return nlohmann::json(number->float_value);
        }
        default:
            break;
    }
    auto text = source.take_string();
    if (!text) {
        return std::unexpected(text.error());
    }
    return nlohmann::json(std::move(*text));
}

ReadResult<nlohmann::json> read_array(JsonSource& source, Keys keys) {
    nlohmann::json array = nlohmann::json::array();
    auto read = for_each_element(source, [&]() -> ReadResult<void> {
        auto element = read_tree(source, keys);
        if (!element) {
            return std::unexpected(element.error());
        }
        array.push_back(std::move(*element));
        return {};
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    return array;
}

ReadResult<nlohmann::json> read_object(JsonSource& source, Keys keys) {
    nlohmann::json object = nlohmann::json::object();
    auto read = for_each_member(source, [&](std::string key) -> ReadResult<void> {
        if (keys == Keys::Unique && object.contains(key)) {
            return std::unexpected(source.error("duplicate field `" + key + "`"));
        }
        auto value = read_tree(source, keys);
        if (!value) {
            return std::unexpected(value.error());
        }
        object[std::move(key)] = std::move(*value);
        return {};
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    return object;
}

// Nesting is bounded by the source's depth limit, so the recursion is too.
ReadResult<nlohmann::json> read_tree(JsonSource& source, Keys keys) {
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind == Kind::Array) {
        return read_array(source, keys);
    }
    if (*kind == Kind::Object) {
        return read_object(source, keys);
    }
    return read_scalar(source, *kind);
}

}  // namespace

// Only the keys are kept: a large value is passed over, not copied.
ReadResult<void> skip_json_value(JsonSource& source) {
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind == Kind::Array) {
        return for_each_element(source, [&] { return skip_json_value(source); });
    }
    if (*kind != Kind::Object) {
        return source.skip_value();
    }
    std::set<std::string> keys;
    return for_each_member(source, [&](std::string key) -> ReadResult<void> {
        if (!keys.insert(key).second) {
            return std::unexpected(source.error("duplicate field `" + key + "`"));
        }
        return skip_json_value(source);
    });
}

// A key given twice is refused here as records refuse theirs ("duplicate field `k`"), so that
// what a request holds is never two things to two readers.
ReadResult<nlohmann::json> read_json_value(JsonSource& source) {
    return read_tree(source, Keys::Unique);
}

std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text) {
    JsonTextSource source(text);
    auto value = read_tree(source, Keys::LastWins);
    if (!value) {
        return value;
    }
    if (auto finished = source.finish(); !finished) {
        return std::unexpected(finished.error());
    }
    return value;
}

std::string dump_json_text(const nlohmann::json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string dump_json_text(const nlohmann::ordered_json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace wim_dax::json
