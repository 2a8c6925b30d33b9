#pragma once

// Input synthesis through a virtual keyboard of the Wayland seat (virtual keyboard protocol), on
// a connection of its own. The keyboard lives as long as this object: a seat whose keyboards
// come and go makes clients bind their keyboard anew, and keys sent meanwhile are lost.
//
// Keys are sent with a full keymap of the configured layout (XKB_DEFAULT_LAYOUT, else "us"), so
// clients resolve shortcuts such as Control+V as they do for a real keyboard. Text is typed on
// the layout's keys, and characters the layout lacks on keys the keymap adds to it for them.
// Command stands for Control here.

#include <expected>
#include <memory>
#include <string>

#include "platform/input_synthesis/input_synthesis.h"

namespace wim_dax::input_synthesis {

class VirtualKeyboardInputSynthesis final : public InputSynthesis {
public:
    // Fails with a sentence when no compositor answers or it offers no virtual keyboard.
    static std::expected<std::unique_ptr<VirtualKeyboardInputSynthesis>, std::string> open();
    ~VirtualKeyboardInputSynthesis() override;
    VirtualKeyboardInputSynthesis(const VirtualKeyboardInputSynthesis&) = delete;
    VirtualKeyboardInputSynthesis& operator=(const VirtualKeyboardInputSynthesis&) = delete;

    std::expected<void, std::string> press(Key key) override;
    std::expected<void, std::string> release(Key key) override;
    std::expected<void, std::string> type_text(std::string_view text) override;
    // Wayland tells no client where the pointer is.
    std::optional<PointerPosition> pointer_position() override;

private:
    struct Keyboard;
    explicit VirtualKeyboardInputSynthesis(std::unique_ptr<Keyboard> keyboard);
    std::unique_ptr<Keyboard> keyboard_;
};

// The factory for `InputSynthesisState`.
InputSynthesisFactory virtual_keyboard_input_synthesis_factory();

}  // namespace wim_dax::input_synthesis
