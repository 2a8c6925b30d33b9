#pragma once

// Where the readers of this program's records take their JSON from: an already parsed value, or
// JSON text read straight into the records. Every reader is written once against this interface.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wim_dax::json {

template <typename T>
using ReadResult = std::expected<T, std::string>;

struct JsonNumber {
    enum class Type { Unsigned, Signed, Float };
    Type type = Type::Unsigned;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0.0;
};

class JsonSource {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    virtual ~JsonSource() = default;

    // The kind of the next value, which stays unread.
    virtual ReadResult<Kind> peek() = 0;

    // Each reads the next value, which `peek` said is of that kind.
    virtual ReadResult<void> take_null() = 0;
    virtual ReadResult<bool> take_bool() = 0;
    virtual ReadResult<JsonNumber> take_number() = 0;
    virtual ReadResult<std::string> take_string() = 0;

    // Enter the object or array that `peek` announced. After `next_key` the member's value
    // is the next value; `end_object` follows a `next_key` that gave none.
    virtual ReadResult<void> begin_object() = 0;
    virtual ReadResult<std::optional<std::string>> next_key() = 0;
    virtual ReadResult<void> end_object() = 0;
    virtual ReadResult<void> begin_array() = 0;
    // True when another element follows, which is then the next value.
    virtual ReadResult<bool> next_element() = 0;
    // Fails when elements are left that no reader took.
    virtual ReadResult<void> end_array() = 0;

    virtual ReadResult<void> skip_value() = 0;

    // A variant without payload: a name, or an object with one member naming it whose value
    // is null. Gives the index of the name in `names`.
    virtual ReadResult<std::size_t> read_unit_variant(std::span<const std::string_view> names) = 0;

    // "invalid type: <the next value>, expected <expected>", taking the value when it is a
    // scalar. Ends with the place in the text where there is one.
    virtual std::string invalid_type(std::string_view expected) = 0;
    // A reader's own message, with the place in the text where there is one.
    virtual std::string error(std::string message) = 0;

    // Skips the next value, keeping a way back to it for `replay`.
    struct Mark {
        std::size_t offset = 0;
        const void* node = nullptr;
    };
    virtual ReadResult<Mark> mark_and_skip() = 0;
    // A source that reads the marked value.
    virtual std::unique_ptr<JsonSource> replay(const Mark& mark) = 0;
};

// How messages show an unexpected value: null, boolean `true`, integer `5`, floating point
// `1.5`, string "text", sequence, map.
std::string describe_string(std::string_view text);
std::string describe_number(const JsonNumber& number);

// "unknown variant `x`, expected one of `a`, `b`, `c`" (or "expected `a` or `b`").
std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> names);

// Fails with the invalid-type message unless the next value is of `kind`.
ReadResult<void> expect_kind(JsonSource& source, JsonSource::Kind kind, std::string_view expected);

// Any JSON number, held in double precision; another kind fails as not `expected`.
ReadResult<double> read_number(JsonSource& source, std::string_view expected);

// Enters the object that comes next, calls `each(key)` with the source standing before each
// member's value, and leaves the object.
template <typename Each>
ReadResult<void> for_each_member(JsonSource& source, Each&& each) {
    if (auto begun = source.begin_object(); !begun) {
        return begun;
    }
    for (;;) {
        auto key = source.next_key();
        if (!key) {
            return std::unexpected(key.error());
        }
        if (!*key) {
            return source.end_object();
        }
        if (auto done = each(std::move(**key)); !done) {
            return done;
        }
    }
}

// Enters the array that comes next, calls `each()` before each element, and leaves it.
template <typename Each>
ReadResult<void> for_each_element(JsonSource& source, Each&& each) {
    if (auto begun = source.begin_array(); !begun) {
        return begun;
    }
    for (;;) {
        auto more = source.next_element();
        if (!more) {
            return std::unexpected(more.error());
        }
        if (!*more) {
            return source.end_array();
        }
        if (auto done = each(); !done) {
            return done;
        }
    }
}

}  // namespace wim_dax::json
