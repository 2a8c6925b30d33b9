#pragma once

// Input synthesis that only records its calls, for running without a desktop and for tests.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/input_synthesis/input_synthesis.h"

namespace wim_dax::input_synthesis {

inline std::string key_name(const Key& key) {
    if (const auto* raw = std::get_if<RawKey>(&key))
        return fmt::format("key {}", raw->code);
    switch (std::get<NamedKey>(key)) {
        case NamedKey::Command:
            return "Command";
        case NamedKey::Shift:
            return "Shift";
        case NamedKey::Control:
            return "Control";
        case NamedKey::Return:
            return "Return";
        case NamedKey::Insert:
            return "Insert";
    }
    return "?";
}

class RecordingInputSynthesis final : public InputSynthesis {
public:
    // Steps read like "press Command", "click key 55", "type hello".
    std::vector<std::string> steps() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    // The step with this index (counting from 0) fails with `error`, and so does no other.
    void fail_step(std::size_t index, std::string error) {
        std::lock_guard lock(mutex_);
        failing_ = index;
        error_ = std::move(error);
    }

    std::expected<void, std::string> press(Key key) override {
        return record("press " + key_name(key));
    }
    std::expected<void, std::string> release(Key key) override {
        return record("release " + key_name(key));
    }
    std::expected<void, std::string> click(Key key) override {
        return record("click " + key_name(key));
    }
    std::expected<void, std::string> type_text(std::string_view text) override {
        return record("type " + std::string(text));
    }
    std::optional<PointerPosition> pointer_position() override {
        std::lock_guard lock(mutex_);
        return pointer_;
    }
    void set_pointer_position(std::optional<PointerPosition> position) {
        std::lock_guard lock(mutex_);
        pointer_ = position;
    }
    // The keys the user holds, as a keyboard of their own holds them: the releases recorded
    // here never let go of them.
    std::optional<HeldKeys> held_keys() override {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void hold_keys(std::optional<HeldKeys> held) {
        std::lock_guard lock(mutex_);
        held_ = std::move(held);
    }

private:
    std::expected<void, std::string> record(std::string step) {
        std::lock_guard lock(mutex_);
        const bool fails = failing_ == steps_.size();
        steps_.push_back(std::move(step));
        if (fails)
            return std::unexpected(error_);
        return {};
    }

    mutable std::mutex mutex_;
    std::vector<std::string> steps_;
    std::optional<std::size_t> failing_;
    std::optional<PointerPosition> pointer_;
    std::optional<HeldKeys> held_;
    std::string error_;
};

}  // namespace wim_dax::input_synthesis
