/*
 * Walks a parsed JSON tree as a stream of reads. One pointer marks the current value and a stack
 * holds the open containers with their next member. next_key and next_element move the pointer,
 * the take calls read what it marks, and closing a container puts it back on that container.
 * Failures are returned as text that describes the value found.
 */
#include "settings/json_value_source.h"

#include <fmt/core.h>

#include "settings/settings_enums.h"

namespace wim_dax::settings {
namespace {

JsonNumber number_of(const nlohmann::json& value) {
    JsonNumber number;
    // Tested first because nlohmann counts unsigned values as integers too; in the other order,
    // values above the signed 64-bit maximum would come out wrong.
    if (value.is_number_unsigned()) {
        number.type = JsonNumber::Type::Unsigned;
        number.unsigned_value = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        number.type = JsonNumber::Type::Signed;
        number.signed_value = value.get<std::int64_t>();
    } else {
        number.type = JsonNumber::Type::Float;
        number.float_value = value.get<double>();
    }
    return number;
}

}  // namespace

ReadResult<JsonSource::Kind> JsonValueSource::peek() {
    // Kinds that JSON text doesn't have are folded into others: discarded reads as null and binary
    // as an array.
    switch (current_->type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded:
            return Kind::Null;
        case nlohmann::json::value_t::boolean:
            return Kind::Bool;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return Kind::Number;
        case nlohmann::json::value_t::string:
            return Kind::String;
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::binary:
            return Kind::Array;
        case nlohmann::json::value_t::object:
            break;
    }
    return Kind::Object;
}

ReadResult<JsonNumber> JsonValueSource::take_number() {
    return number_of(*current_);
}

ReadResult<void> JsonValueSource::begin_object() {
    // current_ stays on the container until next_key finds a member, so an empty object leaves it
    // unchanged.
    frames_.push_back({current_, current_->cbegin()});
    return {};
}

ReadResult<std::optional<std::string>> JsonValueSource::next_key() {
    Frame& frame = frames_.back();
    if (frame.next == frame.container->cend()) {
        return std::optional<std::string>();
    }
    // Points at this key's value for the read that follows. A value left unread needs no skipping,
    // since the iterator moves on regardless.
    current_ = &frame.next.value();
    std::string key = frame.next.key();
    ++frame.next;
    return key;
}

ReadResult<void> JsonValueSource::end_object() {
    // Keys not yet visited are ignored, unlike leftover elements in end_array.
    current_ = frames_.back().container;
    frames_.pop_back();
    return {};
}

ReadResult<void> JsonValueSource::begin_array() {
    frames_.push_back({current_, current_->cbegin()});
    return {};
}

ReadResult<bool> JsonValueSource::next_element() {
    Frame& frame = frames_.back();
    if (frame.next == frame.container->cend()) {
        return false;
    }
    current_ = &*frame.next;
    ++frame.next;
    return true;
}

ReadResult<void> JsonValueSource::end_array() {
    // Copied, not referenced, because the pop destroys the stack entry while its fields are still
    // needed.
    const Frame frame = frames_.back();
    frames_.pop_back();
    current_ = frame.container;
    // Leftover elements are an error: taking 2 of 3 gives "invalid length 3, expected fewer
    // elements in array". The frame is already closed by then.
    if (frame.next != frame.container->cend()) {
        return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array",
                                           frame.container->size()));
    }
    return {};
}

// Accepts a name as a plain string or as the only key of an object with a null value, so "a" and
// {"a": null} both match "a". The result is the index in names.
ReadResult<std::size_t> JsonValueSource::read_unit_variant(
    std::span<const std::string_view> names) {
    const nlohmann::json& value = *current_;
    const nlohmann::json* payload = nullptr;
    std::string name;
    if (value.is_string()) {
        name = value.get<std::string>();
    } else if (value.is_object()) {
        if (value.size() != 1) {
            return std::unexpected("invalid value: map, expected map with a single key");
        }
        name = value.begin().key();
        payload = &value.begin().value();
    } else {
        return std::unexpected(invalid_type("string or map"));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) {
            continue;
        }
        // Checked once the name has matched, so an unknown name is reported before a wrong
        // payload.
        if (payload != nullptr && !payload->is_null()) {
            return std::unexpected("invalid type: " + describe(*payload) + ", expected unit");
        }
        return i;
    }
    return std::unexpected(unknown_variant_message(name, names));
}

std::string JsonValueSource::invalid_type(std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(*current_), expected);
}

std::unique_ptr<JsonSource> JsonValueSource::replay(const Mark& mark) {
    // Starts a new reader at the marked node with its own empty stack; the tree isn't copied and
    // must still exist.
    return std::make_unique<JsonValueSource>(*static_cast<const nlohmann::json*>(mark.node));
}

std::string JsonValueSource::describe(const nlohmann::json& value) const {
    if (value.is_null()) {
        return "null";
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    }
    if (value.is_number()) {
        return describe_number(number_of(value));
    }
    if (value.is_string()) {
        return describe_string(value.get_ref<const std::string&>());
    }
    return value.is_object() ? "map" : "sequence";
}

}  // namespace wim_dax::settings
