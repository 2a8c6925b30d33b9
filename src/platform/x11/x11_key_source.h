#pragma once

// The desktop's keys as the in-app back end reads them on X11: XInput 2.2 raw key and button
// events of the root window (every key, whoever has the focus), the caps lock state and the
// modifier state from XKB, and synchronous passive grabs that hold a press back until the
// listener has decided whether it is a shortcut.

#include "platform/keyboard/key_input.h"

namespace wim_dax::platform::x11 {

class X11KeyBackend final : public keyboard::KeyInputBackend {
public:
    bool global_input_possible() override;
    std::expected<std::unique_ptr<keyboard::KeyInputSource>, std::string> open() override;
};

}  // namespace wim_dax::platform::x11
