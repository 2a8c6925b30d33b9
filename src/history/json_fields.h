#pragma once

// Reading small records from JSON text member by member: each known member at most once,
// unknown members skipped, required members checked at the end of the object.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/json_source.h"

namespace wim_dax::history {

struct JsonField {
    std::string_view key;
    bool required = false;
    std::function<json::ReadResult<void>(json::JsonSource&)> read;
};

// "duplicate field `k`" for a member given twice, "missing field `k`" for the first required
// member that did not come.
json::ReadResult<void> read_json_object(json::JsonSource& source,
                                        std::span<const JsonField> fields);

json::ReadResult<std::string> read_json_string(json::JsonSource& source);
json::ReadResult<std::optional<std::string>> read_json_optional_string(json::JsonSource& source);
json::ReadResult<bool> read_json_bool(json::JsonSource& source);
json::ReadResult<std::optional<bool>> read_json_optional_bool(json::JsonSource& source);
json::ReadResult<std::uint64_t> read_json_u64(json::JsonSource& source);
json::ReadResult<std::optional<std::uint64_t>> read_json_optional_u64(json::JsonSource& source);
// Any number, rounded to the nearest float.
json::ReadResult<float> read_json_f32(json::JsonSource& source);
json::ReadResult<std::optional<float>> read_json_optional_f32(json::JsonSource& source);

// Runs `read` over the whole text, which may end in white space only.
json::ReadResult<void> read_json_text(
    std::string_view text, const std::function<json::ReadResult<void>(json::JsonSource&)>& read);

// Binds a reader to a member variable.
template <typename T, typename Reader>
std::function<json::ReadResult<void>(json::JsonSource&)> into(T& member, Reader reader) {
    return [&member, reader](json::JsonSource& source) -> json::ReadResult<void> {
        auto value = reader(source);
        if (!value) {
            return std::unexpected(value.error());
        }
        member = std::move(*value);
        return {};
    };
}

}  // namespace wim_dax::history
