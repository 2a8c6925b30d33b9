#pragma once

// Input synthesis through the XTest extension on an X connection of its own. Command stands
// for Control here. Characters the keyboard layout lacks are typed through spare keycodes
// that are bound to them for the moment.

#include <expected>
#include <memory>
#include <string>

#include "platform/input_synthesis/input_synthesis.h"

namespace wim_dax::input_synthesis {

class XTestInputSynthesis final : public InputSynthesis {
public:
    // Fails with a sentence when there is no X display or it lacks XTest.
    static std::expected<std::unique_ptr<XTestInputSynthesis>, std::string> open();
    ~XTestInputSynthesis() override;
    XTestInputSynthesis(const XTestInputSynthesis&) = delete;
    XTestInputSynthesis& operator=(const XTestInputSynthesis&) = delete;

    std::expected<void, std::string> press(Key key) override;
    std::expected<void, std::string> release(Key key) override;
    std::expected<void, std::string> type_text(std::string_view text) override;
    std::optional<PointerPosition> pointer_position() override;
    // Every key the server has down, from any keyboard.
    std::optional<HeldKeys> held_keys() override;

private:
    struct Connection;
    class Typist;
    explicit XTestInputSynthesis(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

// The factory for `InputSynthesisState`.
InputSynthesisFactory xtest_input_synthesis_factory();

}  // namespace wim_dax::input_synthesis
