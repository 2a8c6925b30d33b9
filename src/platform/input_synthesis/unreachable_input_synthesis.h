#pragma once

#include <string>

#include "platform/input_synthesis/input_synthesis.h"

namespace wim_dax::input_synthesis {

// Where keys cannot reach other applications at all (Wayland without the portal's remote
// desktop): every key fails with `reason`, and a paste leaves the text on the clipboard.
class UnreachableInputSynthesis final : public InputSynthesis {
public:
    explicit UnreachableInputSynthesis(std::string reason) : reason_(std::move(reason)) {}

    std::expected<void, std::string> press(Key) override { return std::unexpected(reason_); }
    std::expected<void, std::string> release(Key) override { return std::unexpected(reason_); }
    std::expected<void, std::string> click(Key) override { return std::unexpected(reason_); }
    std::expected<void, std::string> type_text(std::string_view) override {
        return std::unexpected(reason_);
    }
    std::optional<PointerPosition> pointer_position() override { return std::nullopt; }
    bool reaches_front_app() override { return false; }

private:
    std::string reason_;
};

}  // namespace wim_dax::input_synthesis
