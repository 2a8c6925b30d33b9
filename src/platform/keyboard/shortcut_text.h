#pragma once

// The shell service's reading of a combination text: modifier words and one key named by its
// X key symbol name, in any letter case ("alt+space", "Ctrl+Shift+F5", "command+k").

#include <expected>
#include <string>
#include <string_view>

#include "platform/keyboard/global_shortcut_service.h"

namespace wim_dax::platform::keyboard {

std::expected<KeyCombination, std::string> parse_shortcut_text(std::string_view text);

// "Ctrl+Alt+Shift+Super+" before the key's symbol name with its first letter in upper case.
std::string shortcut_text(const KeyCombination& combination);

}  // namespace wim_dax::platform::keyboard
