#pragma once

// Small loops for reading outside JSON answers straight from their text with exact messages.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "platform/json/json_source.h"

namespace wim_dax::models {

using json::JsonSource;
using json::ReadResult;

ReadResult<std::string> read_json_string(JsonSource& source);
ReadResult<bool> read_json_bool(JsonSource& source);
// Any JSON number, held in double precision.
ReadResult<double> read_json_f64(JsonSource& source);

// Fails naming the first of the required fields that did not occur (flag false).
ReadResult<void> require_json_fields(
    JsonSource& source, std::initializer_list<std::pair<bool, std::string_view>> fields);
// An unsigned integer, or none for null.
ReadResult<std::optional<std::uint64_t>> read_json_optional_u64(JsonSource& source);

// Calls `member(key)` for each member, which reads or skips the value.
template <typename Member>
ReadResult<void> read_json_object(JsonSource& source, std::string_view expected, Member member) {
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind != JsonSource::Kind::Object) {
        return std::unexpected(source.invalid_type(expected));
    }
    if (auto begun = source.begin_object(); !begun) {
        return begun;
    }
    while (true) {
        auto key = source.next_key();
        if (!key) {
            return std::unexpected(key.error());
        }
        if (!*key) {
            return source.end_object();
        }
        if (auto read = member(**key); !read) {
            return read;
        }
    }
}

template <typename Element>
ReadResult<void> read_json_array(JsonSource& source, Element element) {
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind != JsonSource::Kind::Array) {
        return std::unexpected(source.invalid_type("a sequence"));
    }
    if (auto begun = source.begin_array(); !begun) {
        return begun;
    }
    while (true) {
        auto more = source.next_element();
        if (!more) {
            return std::unexpected(more.error());
        }
        if (!*more) {
            return source.end_array();
        }
        if (auto read = element(); !read) {
            return read;
        }
    }
}

// None for null, else what `reader` reads.
template <typename Reader>
auto read_json_nullable(JsonSource& source, Reader reader)
    -> ReadResult<std::optional<typename std::invoke_result_t<Reader&, JsonSource&>::value_type>> {
    using Value = typename std::invoke_result_t<Reader&, JsonSource&>::value_type;
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind == JsonSource::Kind::Null) {
        if (auto taken = source.take_null(); !taken) {
            return std::unexpected(taken.error());
        }
        return std::optional<Value>();
    }
    auto value = reader(source);
    if (!value) {
        return std::unexpected(value.error());
    }
    return std::optional<Value>(std::move(*value));
}

// An array whose elements `reader` reads, in order.
template <typename Reader>
auto read_json_list(JsonSource& source, Reader reader)
    -> ReadResult<std::vector<typename std::invoke_result_t<Reader&, JsonSource&>::value_type>> {
    std::vector<typename std::invoke_result_t<Reader&, JsonSource&>::value_type> list;
    auto read = read_json_array(source, [&]() -> ReadResult<void> {
        auto element = reader(source);
        if (!element) {
            return std::unexpected(element.error());
        }
        list.push_back(std::move(*element));
        return {};
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    return list;
}

// Reads a member's value into a field that may be set once.
template <typename T, typename Reader>
ReadResult<void> read_json_field_once(JsonSource& source, std::string_view key,
                                      std::optional<T>& field, Reader reader) {
    if (field) {
        return std::unexpected(source.error(fmt::format("duplicate field `{}`", key)));
    }
    auto value = reader(source);
    if (!value) {
        return std::unexpected(value.error());
    }
    field = std::move(*value);
    return {};
}

}  // namespace wim_dax::models
