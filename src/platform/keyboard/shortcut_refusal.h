#pragma once

#include <string>

namespace wim_dax::platform::keyboard {

// Why the desktop would not let the app have a key combination.
struct ShortcutRefusal {
    std::string reason;
    // Another program holds the combination; another combination would work.
    bool taken = false;

    bool operator==(const ShortcutRefusal&) const = default;
};

}  // namespace wim_dax::platform::keyboard
