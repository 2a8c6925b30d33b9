/*
 * Declares a reader over a JSON tree held in memory, whose whole state is a cursor and a stack of
 * open containers.
 */
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "settings/json_source.h"

namespace wim_dax::settings {

// Reads a parsed JSON value. Object members come in ascending byte order of their names, each
// name once; messages carry no place.
class JsonValueSource final : public JsonSource {
public:
    // Keeps only the address, so the root must outlive the reader and the marks taken from it.
    explicit JsonValueSource(const nlohmann::json& root) : current_(&root) {}

    ReadResult<Kind> peek() override;
    // Nothing to consume: next_key and next_element do the moving.
    ReadResult<void> take_null() override { return {}; }
    // nlohmann's get throws on a value of another type, so the kind must be known first, for
    // instance from peek.
    ReadResult<bool> take_bool() override { return current_->get<bool>(); }
    ReadResult<JsonNumber> take_number() override;
    ReadResult<std::string> take_string() override { return current_->get<std::string>(); }
    ReadResult<void> begin_object() override;
    ReadResult<std::optional<std::string>> next_key() override;
    ReadResult<void> end_object() override;
    ReadResult<void> begin_array() override;
    ReadResult<bool> next_element() override;
    ReadResult<void> end_array() override;
    ReadResult<void> skip_value() override { return {}; }
    ReadResult<std::size_t> read_unit_variant(std::span<const std::string_view> names) override;
    std::string invalid_type(std::string_view expected) override;
    std::string error(std::string message) override { return message; }
    // The node alone identifies the place; replay reads nothing else from the mark.
    ReadResult<Mark> mark_and_skip() override { return Mark{0, current_}; }
    std::unique_ptr<JsonSource> replay(const Mark& mark) override;

private:
    // One open array or object, with next at the first member not yet handed out, or at cend.
    struct Frame {
        const nlohmann::json* container;
        nlohmann::json::const_iterator next;
    };

    std::string describe(const nlohmann::json& value) const;

    const nlohmann::json* current_;
    std::vector<Frame> frames_;
};

}  // namespace wim_dax::settings
